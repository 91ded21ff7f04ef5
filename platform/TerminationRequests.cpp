// Requests to end the program on Linux: SIGINT and SIGTERM. They are blocked
// in every thread from the start of main (threads inherit the mask, the
// client library's among them, so that no handler that library installs ever
// runs) and taken by one thread of our own with sigwait.

#include "platform/Platform.h"

#include <atomic>
#include <csignal>
#include <mutex>
#include <pthread.h>

namespace {

std::atomic<bool> GRequested{false};
std::mutex GHandlerLock;

std::function<void()>& Handler()
{
    static std::function<void()> handler;
    return handler;
}

sigset_t TerminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

extern "C" void* Watch(void*)
{
    const sigset_t set = TerminationSignals();
    for (;;) {
        int signal = 0;
        if (::sigwait(&set, &signal) != 0)
            continue;
        GRequested = true;
        const std::lock_guard<std::mutex> guard(GHandlerLock);
        if (Handler())
            Handler()();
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

bool TerminationRequested() { return GRequested; }

}  // namespace platform
