// The requests to end the program as the platform takes them, in a program
// of their own (termination_probe, see TerminationProbe.cpp): SIGHUP is one,
// the cancel handler runs while the program is held after a request, a
// second request ends it with the forced-end text and kills what it started,
// and a console that went away does not end it.

#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;

// The probe, its standard input, output and error as pipes of this process.
class TProbe {
public:
    TProbe()
    {
        int in[2], out[2], err[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            posix_spawn_file_actions_addclose(&actions, fd);
        const QByteArray program = (zuntest::BinDir() + QStringLiteral("/termination_probe")).toLocal8Bit();
        char* argv[] = {const_cast<char*>(program.constData()), nullptr};
        if (::posix_spawn(&FPid, program.constData(), &actions, nullptr, argv, environ) != 0)
            FPid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        FIn = in[1];
        FOut = out[0];
        FErr = err[0];
    }
    ~TProbe()
    {
        for (int fd : {FIn, FOut, FErr})
            if (fd >= 0)
                ::close(fd);
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
        if (FChild > 0)
            ::kill(FChild, SIGKILL);
    }
    TProbe(const TProbe&) = delete;
    TProbe& operator=(const TProbe&) = delete;

    pid_t Pid() const { return FPid; }
    // The sleeping child the probe started.
    pid_t Child() const { return FChild; }

    // Until the probe says it is ready; false when it does not.
    bool Ready()
    {
        const QByteArray line = Line(FOut, 10000);
        if (!line.startsWith("ready "))
            return false;
        FChild = static_cast<pid_t>(line.mid(6).trimmed().toLong());
        return FChild > 0;
    }
    // The next line of its standard output (or error), empty when none
    // comes within AMilliseconds.
    QByteArray OutLine(int AMilliseconds) { return Line(FOut, AMilliseconds); }
    QByteArray Error(int AMilliseconds)
    {
        QByteArray all;
        const auto deadline = TClock::now() + std::chrono::milliseconds(AMilliseconds);
        while (TClock::now() < deadline) {
            const QByteArray chunk = Read(FErr, 100);
            if (chunk.isNull())
                break;
            all += chunk;
        }
        return all;
    }
    void Say(const char* ACommand) { EXPECT_GT(::write(FIn, ACommand, std::strlen(ACommand)), 0); }
    void CloseOutputs()
    {
        ::close(FOut);
        ::close(FErr);
        FOut = FErr = -1;
    }
    // Its end within AMilliseconds: the wait status, or -1 while it runs.
    int Ended(int AMilliseconds)
    {
        const auto deadline = TClock::now() + std::chrono::milliseconds(AMilliseconds);
        for (;;) {
            int status = 0;
            const pid_t r = ::waitpid(FPid, &status, WNOHANG);
            if (r == FPid) {
                FPid = 0;
                return status;
            }
            if (TClock::now() >= deadline)
                return -1;
            ::usleep(10000);
        }
    }

private:
    // What comes on AFd within AMilliseconds: a null array at its end.
    static QByteArray Read(int AFd, int AMilliseconds)
    {
        pollfd p{AFd, POLLIN, 0};
        if (::poll(&p, 1, AMilliseconds) <= 0)
            return QByteArray("");
        char buffer[4096];
        const ssize_t n = ::read(AFd, buffer, sizeof buffer);
        return n <= 0 ? QByteArray() : QByteArray(buffer, n);
    }
    QByteArray Line(int AFd, int AMilliseconds)
    {
        QByteArray& pending = AFd == FOut ? FPendingOut : FPendingErr;
        const auto deadline = TClock::now() + std::chrono::milliseconds(AMilliseconds);
        while (!pending.contains('\n') && TClock::now() < deadline) {
            const QByteArray chunk = Read(AFd, 50);
            if (chunk.isNull())
                break;
            pending += chunk;
        }
        const qsizetype end = pending.indexOf('\n');
        if (end < 0)
            return {};
        const QByteArray line = pending.left(end);
        pending.remove(0, end + 1);
        return line;
    }

    pid_t FPid = 0;
    pid_t FChild = 0;
    int FIn = -1;
    int FOut = -1;
    int FErr = -1;
    QByteArray FPendingOut;
    QByteArray FPendingErr;
};

bool Alive(pid_t APid) { return APid > 0 && ::kill(APid, 0) == 0; }

TEST(TerminationRequests, AHeldRequestIsCancelledAndASecondOneEndsTheProgramWithWhatItStarted)
{
    for (const int first : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(first);
        TProbe probe;
        ASSERT_GT(probe.Pid(), 0);
        ASSERT_TRUE(probe.Ready());
        ::kill(probe.Pid(), first);
        // The run does not end by itself (the probe is held in its read): the
        // cancel handler runs, and runs again while it is held.
        EXPECT_EQ(probe.OutLine(10000), QByteArray("cancel"));
        EXPECT_EQ(probe.OutLine(10000), QByteArray("cancel"));
        EXPECT_EQ(probe.Ended(0), -1) << "one request alone ended it";
        EXPECT_TRUE(Alive(probe.Child()));

        ::kill(probe.Pid(), first == SIGHUP ? SIGINT : SIGHUP);
        const int status = probe.Ended(15000);
        ASSERT_NE(status, -1) << "a second request did not end it";
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_TRUE(probe.Error(500).contains("probe: forced end"));
        // Killed and collected: not left behind as an orphan.
        EXPECT_FALSE(Alive(probe.Child()));
    }
}

TEST(TerminationRequests, WithoutARequestTheProgramRunsOnAndAConsoleThatWentAwayDoesNotEndIt)
{
    TProbe probe;
    ASSERT_GT(probe.Pid(), 0);
    ASSERT_TRUE(probe.Ready());
    probe.Say("box\n");
    EXPECT_EQ(probe.OutLine(10000), QByteArray("información"));
    EXPECT_EQ(probe.OutLine(10000), QByteArray("segunda línea"));
    EXPECT_TRUE(probe.Error(300).contains("shown"));
    // Nobody reads its output any more: each box's write fails, the program
    // goes on and ends as it was told to.
    probe.CloseOutputs();
    probe.Say("box\n");
    probe.Say("box\n");
    probe.Say("end\n");
    const int status = probe.Ended(10000);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(Alive(probe.Child()));
}

}  // namespace
