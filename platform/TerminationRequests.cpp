// Requests to end the program on Linux: SIGINT, SIGTERM and SIGHUP. They are
// blocked in every thread from the start of main (threads inherit the mask,
// the client library's among them, so that no handler that library installs
// ever runs) and taken by one thread of our own with sigtimedwait, which also
// keeps the two deadlines of a request: the cancel of what the run cannot
// leave by itself, and the end without waiting after a second request.
//
// SIGPIPE is ignored: a terminal or pipe that went away makes a write fail
// with EPIPE instead of ending the program.

#include "platform/NativePlatform.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

std::atomic<bool> GRequested{false};
std::mutex GHandlerLock;

std::function<void()>& Handler()
{
    static std::function<void()> handler;
    return handler;
}

std::function<void()>& CancelHandler()
{
    static std::function<void()> handler;
    return handler;
}

// What is written before the program ends without waiting; set before the
// requests can come, read only by the watching thread.
std::mutex GTextLock;
QByteArray& ForcedEndText()
{
    static QByteArray text;
    return text;
}

sigset_t TerminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

void RunHandler(std::function<void()>& (*AHandler)())
{
    const std::lock_guard<std::mutex> guard(GHandlerLock);
    if (AHandler())
        AHandler()();
}

[[noreturn]] void EndNow()
{
    QByteArray text;
    {
        const std::lock_guard<std::mutex> guard(GTextLock);
        text = ForcedEndText();
    }
    if (!text.isEmpty())
        platform::WriteAll(STDERR_FILENO, text + '\n');
    platform::KillStartedProcesses();
    // No exit handlers: the thread that holds the run may hold any lock.
    ::_exit(1);
}

timespec Until(TClock::time_point ADeadline)
{
    const auto left = std::max(ADeadline - TClock::now(), TClock::duration::zero());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    timespec t{};
    t.tv_sec = static_cast<time_t>(seconds.count());
    t.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
    return t;
}

extern "C" void* Watch(void*)
{
    const sigset_t set = TerminationSignals();
    std::optional<TClock::time_point> first;   // the first request
    std::optional<TClock::time_point> cancel;  // the next cancel
    std::optional<TClock::time_point> end;     // the end without waiting
    for (;;) {
        std::optional<TClock::time_point> next = cancel;
        if (end && (!next || *end < *next))
            next = end;
        int signal = 0;
        if (next) {
            const timespec wait = Until(*next);
            signal = ::sigtimedwait(&set, nullptr, &wait);
        } else if (::sigwait(&set, &signal) != 0) {
            signal = -1;
        }
        const TClock::time_point now = TClock::now();
        if (signal > 0) {
            if (!first) {
                first = now;
                cancel = now + std::chrono::milliseconds(platform::CancelDelayMs);
                GRequested = true;
            } else if (!end) {
                end = std::max(now, *first + std::chrono::milliseconds(platform::ForcedEndDelayMs));
            }
            RunHandler(Handler);
        }
        if (end && now >= *end)
            EndNow();
        if (cancel && now >= *cancel) {
            RunHandler(CancelHandler);
            cancel = TClock::now() + std::chrono::milliseconds(platform::CancelDelayMs);
        }
    }
    return nullptr;
}

}  // namespace

namespace platform {

bool WatchTerminationRequests()
{
    static bool watching = false;
    if (watching)
        return true;
    ::signal(SIGPIPE, SIG_IGN);
    const sigset_t set = TerminationSignals();
    if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        return false;
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, Watch, nullptr) != 0) {
        ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return false;
    }
    ::pthread_detach(thread);
    watching = true;
    return true;
}

void SetTerminationHandler(std::function<void()> AHandler)
{
    const std::lock_guard<std::mutex> guard(GHandlerLock);
    Handler() = std::move(AHandler);
}

void SetCancelHandler(std::function<void()> AHandler)
{
    const std::lock_guard<std::mutex> guard(GHandlerLock);
    CancelHandler() = std::move(AHandler);
}

void SetForcedEndText(const QString& AText)
{
    const std::lock_guard<std::mutex> guard(GTextLock);
    ForcedEndText() = AText.toUtf8();
}

bool TerminationRequested() { return GRequested; }

}  // namespace platform
