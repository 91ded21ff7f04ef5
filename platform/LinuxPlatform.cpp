// The platform services on Linux: /proc for the process snapshot, posix_spawn
// and pidfds for started processes, the console for message boxes.

#include "platform/NativePlatform.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// StartProcess hands this block to posix_spawn when its caller gives no environment.
extern char** environ;

namespace {

// Gives -1 when the headers lack the call or the kernel refuses it; callers then go by the process
// number. A pidfd keeps meaning the same process even after its number is given to another one.
int OpenPidFd(pid_t APid)
{
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, APid, 0);
    return fd < 0 ? -1 : static_cast<int>(fd);
#else
    (void)APid;
    return -1;
#endif
}

// With a pidfd the signal cannot reach a stranger that has inherited the number; kill by number
// serves only where there is no descriptor.
bool SendSignal(pid_t APid, int APidFd, int ASignal)
{
#ifdef SYS_pidfd_send_signal
    if (APidFd >= 0)
        return ::syscall(SYS_pidfd_send_signal, APidFd, ASignal, nullptr, 0) == 0;
#else
    (void)APidFd;
#endif
    return ::kill(APid, ASignal) == 0;
}

// The processes StartProcess made that have not been ended or let go, for
// the end without waiting. A pidfd where there is one (a process id may be
// taken by another process once its own has been collected elsewhere).
constexpr int MaxStarted = 16;
struct TStarted {
    pid_t Pid = 0;
    int PidFd = -1;
};
std::mutex GStartedLock;
TStarted GStarted[MaxStarted];

void RegisterStartedProcess(qint64 AProcessId, int APidFd)
{
    const std::lock_guard<std::mutex> guard(GStartedLock);
    for (TStarted& s : GStarted) {
        if (s.Pid == 0) {
            s = {static_cast<pid_t>(AProcessId), APidFd};
            return;
        }
    }
}

void ForgetStartedProcess(qint64 AProcessId)
{
    const std::lock_guard<std::mutex> guard(GStartedLock);
    for (TStarted& s : GStarted) {
        if (s.Pid == static_cast<pid_t>(AProcessId))
            s = {};
    }
}

// Waits for the end of one of our own children and collects it; a process that
// is not our child is left alone.
void Reap(pid_t APid)
{
    int status = 0;
    // Only an interrupted wait is repeated. For a process that is not our child waitpid fails with
    // ECHILD, which ends the loop at once.
    while (::waitpid(APid, &status, 0) < 0 && errno == EINTR) {
    }
}

class TLinuxProcess final : public TProcessHandle {
public:
    explicit TLinuxProcess(pid_t APid) : FPid(APid), FPidFd(OpenPidFd(APid))
    {
        RegisterStartedProcess(FPid, FPidFd);
    }
    ~TLinuxProcess() override
    {
        if (!FEnded)
            ForgetStartedProcess(FPid);
        if (FPidFd >= 0)
            ::close(FPidFd);
    }
    TLinuxProcess(const TLinuxProcess&) = delete;
    TLinuxProcess& operator=(const TLinuxProcess&) = delete;

    qint64 ProcessId() const override { return FPid; }

    bool Running() override
    {
        if (FEnded)
            return false;
        int status = 0;
        const pid_t r = ::waitpid(FPid, &status, WNOHANG);
        if (r == 0)
            return true;
        if (r == FPid) {
            Ended();
            return false;
        }
        // Collected elsewhere (the kill tool reaps what it kills).
        if (FPidFd >= 0) {
            pollfd p{FPidFd, POLLIN, 0};
            if (::poll(&p, 1, 0) == 0)
                return true;
        }
        Ended();
        return false;
    }

    void Kill()
    {
        if (!Running())
            return;
        SendSignal(FPid, FPidFd, SIGKILL);
        Reap(FPid);
        Ended();
    }

private:
    void Ended()
    {
        FEnded = true;
        ForgetStartedProcess(FPid);
    }

    pid_t FPid;
    int FPidFd;
    bool FEnded = false;
};

QString ReadLink(const QString& APath)
{
    const QString target = QFile::symLinkTarget(APath);
    // The kernel adds this suffix to /proc/PID/exe once the program file has been removed or
    // replaced: "/opt/x/server (deleted)" becomes "/opt/x/server", and the process can still be
    // matched by name.
    static const QString deleted = QStringLiteral(" (deleted)");
    return target.endsWith(deleted) ? target.chopped(deleted.size()) : target;
}

// The state letter of /proc/PID/stat ('Z' for a zombie), or 0 when unreadable.
char ProcessState(const QString& AProcDir)
{
    QFile f(AProcDir + QStringLiteral("/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // The command name stands in parentheses and may itself hold blanks and parentheses, so only
    // the last ')' ends it. In "12 (a) b) S 1" that is index 8, and the state 'S' is at index 10.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0 || close + 2 >= stat.size())
        return 0;
    return stat[close + 2];
}

QString FirstArgument(const QString& AProcDir)
{
    QFile f(AProcDir + QStringLiteral("/cmdline"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray cmdline = f.read(4096);
    // The arguments are separated by NUL bytes. An empty file, as kernel threads have, gives an
    // empty text, and a first argument beyond 4096 bytes is cut.
    const qsizetype nul = cmdline.indexOf('\0');
    return QString::fromLocal8Bit(nul < 0 ? cmdline : cmdline.left(nul));
}

sockaddr_in Loopback(int APort)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(APort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

// Makes a real connection and drops it at once, so the server sees a client that comes and goes
// without sending anything.
bool AcceptsConnections(int APort)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    const sockaddr_in addr = Loopback(APort);
    const bool ok = ::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(s);
    return ok;
}

// Whether a socket can be bound to APort on the loopback address: it cannot
// while anything listens there or holds the port bound (on this address or on
// every address). Connections still closing (TIME_WAIT) do not count.
bool CanBind(int APort)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return true;
    // Without this option, connections left in TIME_WAIT would make the bind fail.
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in addr = Loopback(APort);
    const bool ok = ::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(s);
    return ok;
}

// A user's name, or its number when the system has none for it.
QString UserName(uid_t AUid)
{
    struct passwd entrada {};
    struct passwd* encontrada = nullptr;
    char buffer[4096];
    // An unknown user is no error: the call returns 0 and leaves the result pointer null, hence
    // both tests. The name points into buffer and has to be copied before returning.
    if (::getpwuid_r(AUid, &entrada, buffer, sizeof buffer, &encontrada) == 0 && encontrada)
        return QString::fromLocal8Bit(encontrada->pw_name);
    return QString::number(AUid);
}

// A group's name, or its number when the system has none for it.
QString GroupName(gid_t AGid)
{
    struct group entrada {};
    struct group* encontrada = nullptr;
    char buffer[16384];
    if (::getgrgid_r(AGid, &entrada, buffer, sizeof buffer, &encontrada) == 0 && encontrada)
        return QString::fromLocal8Bit(encontrada->gr_name);
    return QString::number(AGid);
}

// The arrays own the text, so the block must outlive the char pointers that StartProcess takes
// from it.
std::vector<QByteArray> EnvironmentBlock(const QProcessEnvironment& AEnvironment)
{
    std::vector<QByteArray> block;
    for (const QString& entry : AEnvironment.toStringList())
        block.push_back(entry.toLocal8Bit());
    return block;
}

// The processes' folders of /proc, with their process ids.
std::vector<std::pair<qint64, QString>> ProcessFolders()
{
    std::vector<std::pair<qint64, QString>> folders;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        if (numeric)
            folders.emplace_back(pid, QStringLiteral("/proc/") + name);
    }
    return folders;
}

// A process as the snapshot lists it: its program's file, then its first
// argument when that names something else.
TProcessEntry EntryOf(qint64 APid, const QString& AFolder)
{
    TProcessEntry entry;
    entry.ProcessId = APid;
    const QString exe = ReadLink(AFolder + QStringLiteral("/exe"));
    if (!exe.isEmpty())
        entry.ExeFiles << exe;
    const QString argv0 = FirstArgument(AFolder);
    if (!argv0.isEmpty() && argv0 != exe)
        entry.ExeFiles << argv0;
    return entry;
}

}  // namespace

QString TNativePlatform::GetEnvironmentVariable(const QString& AName)
{
    return qEnvironmentVariable(AName.toLocal8Bit().constData());
}

bool TNativePlatform::DirectoryExists(const QString& APath) { return !APath.isEmpty() && QFileInfo(APath).isDir(); }

// Anything that is not a folder counts, devices included. A link whose target is missing does not
// exist here.
bool TNativePlatform::FileExists(const QString& APath)
{
    const QFileInfo info(APath);
    return !APath.isEmpty() && info.exists() && !info.isDir();
}

QString TNativePlatform::GetCurrentDir() { return QDir::currentPath(); }

QChar TNativePlatform::PathDelimiter() const { return QLatin1Char('/'); }

TUnsearchableFolder TNativePlatform::UnsearchableFolder(const QString& APath)
{
    const QString absolute = QFileInfo(APath).absoluteFilePath();
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString folder;
    // Every folder on the way, from the root down to the file's own folder.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        folder += QLatin1Char('/') + parts[i];
        const QByteArray name = QFile::encodeName(folder);
        struct stat st {};
        if (::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return {};  // absent, or not a folder: nothing further to search
        if (::access(name.constData(), X_OK) != 0) {
            TUnsearchableFolder result;
            result.Path = folder;
            result.Owner = UserName(st.st_uid);
            if ((st.st_mode & S_IXGRP) != 0)
                result.Group = GroupName(st.st_gid);
            return result;
        }
    }
    return {};
}

TFileHolders TNativePlatform::ProcessesHoldingFile(const QString& APath)
{
    TFileHolders result;
    struct stat file {};
    if (::stat(QFile::encodeName(APath).constData(), &file) != 0)
        return result;  // no such file: nobody holds it
    for (const auto& [pid, dir] : ProcessFolders()) {
        const QByteArray fds = QFile::encodeName(dir + QStringLiteral("/fd"));
        DIR* d = ::opendir(fds.constData());
        if (!d) {
            // A process that ended in between holds nothing; one this user
            // may not look into may hold anything.
            if (errno != ENOENT && errno != ESRCH)
                result.Complete = false;
            continue;
        }
        bool holds = false;
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            // The open file itself, through its link, whatever its name.
            struct stat open {};
            if (::fstatat(::dirfd(d), e->d_name, &open, 0) == 0 && open.st_dev == file.st_dev
                && open.st_ino == file.st_ino) {
                holds = true;
                break;
            }
        }
        ::closedir(d);
        if (!holds)
            continue;
        result.Processes.push_back(EntryOf(pid, dir));
    }
    return result;
}

TUntrustedFile TNativePlatform::UntrustedProgram(const QString& AFileName)
{
    const QString absolute = QDir::cleanPath(QDir(GetCurrentDir()).absoluteFilePath(AFileName));
    // The path as given (links as such), then the one its links lead to.
    QStringList paths{absolute};
    // Empty when the file does not exist; then only the path as given is walked.
    const QString real = QFileInfo(absolute).canonicalFilePath();
    if (!real.isEmpty() && real != absolute)
        paths << real;
    const uid_t self = ::geteuid();
    for (const QString& path : paths) {
        const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QString current = QStringLiteral("/");
        // Index -1 stands for the root itself. "/usr/bin/x" is checked as "/", "/usr", "/usr/bin"
        // and "/usr/bin/x"; at index 0 the "/" is replaced, not extended, which avoids "//usr".
        for (qsizetype i = -1; i < parts.size(); ++i) {
            if (i >= 0)
                current = (i == 0 ? QString() : current) + QLatin1Char('/') + parts[i];
            struct stat st {};
            if (::lstat(QFile::encodeName(current).constData(), &st) != 0)
                break;  // not there: the start fails and says so
            auto untrusted = [&](bool AWritable) {
                TUntrustedFile u;
                u.Path = current;
                u.WritableByOthers = AWritable;
                u.Owner = UserName(st.st_uid);
                return u;
            };
            if (st.st_uid != 0 && st.st_uid != self)
                return untrusted(false);
            // Linux shows links with every permission bit set, so testing the mode would reject
            // each one; for a link only the owner above counts.
            if (!S_ISLNK(st.st_mode)) {
                // A /tmp with mode 1777 passes, a folder with mode 0775 is reported. On a plain
                // file the sticky bit excuses nothing.
                const bool sticky = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0;
                // The entries of a sticky folder count by their owners alone.
                if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !sticky)
                    return untrusted(true);
            }
        }
    }
    return {};
}

std::vector<TProcessEntry> TNativePlatform::ProcessSnapshot()
{
    std::vector<TProcessEntry> result;
    for (const auto& [pid, dir] : ProcessFolders()) {
        const char state = ProcessState(dir);
        if (state == 0 || state == 'Z' || state == 'X')
            continue;
        TProcessEntry entry = EntryOf(pid, dir);
        if (!entry.ExeFiles.isEmpty())
            result.push_back(std::move(entry));
    }
    return result;
}

QString TNativePlatform::OtherUserOf(qint64 AProcessId)
{
    struct stat st {};
    if (::stat(QFile::encodeName(QStringLiteral("/proc/%1").arg(AProcessId)).constData(), &st) != 0
        || st.st_uid == ::getuid())
        return {};
    return UserName(st.st_uid);
}

std::unique_ptr<TProcessHandle> TNativePlatform::StartProcess(const QString& AFileName, const QStringList& AArguments,
                                                              const QString& AWorkingDir, bool AShowWindow,
                                                              const QProcessEnvironment* AEnvironment)
{
    const QByteArray file = QFile::encodeName(AFileName);
    const QByteArray dir = QFile::encodeName(AWorkingDir.isEmpty() ? QDir::currentPath() : AWorkingDir);
    std::vector<QByteArray> args;
    args.push_back(file);
    for (const QString& a : AArguments)
        args.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    // The pointers are taken once args is complete, and args must live until the spawn returns.
    // The non-const data() gives each array bytes of its own to point to.
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envBlock;
    std::vector<char*> envp;
    if (AEnvironment) {
        envBlock = EnvironmentBlock(*AEnvironment);
        for (QByteArray& e : envBlock)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }
    char** const env = AEnvironment ? envp.data() : environ;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // The child changes folder before it opens the program, so a relative name containing a slash
    // is looked up from there.
    posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!AShowWindow) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // A child inherits the signal mask, and WatchTerminationRequests blocks SIGINT and SIGTERM in
    // this process. Without an empty mask the started program would not react to them; ignored
    // signals would likewise stay ignored without the reset to default.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // The mask and the defaults set above take effect only through these flags.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    // A name without a slash is searched for along PATH.
    const int rc = file.contains('/') ? ::posix_spawn(&pid, file.constData(), &actions, &attr, argv.data(), env)
                                      : ::posix_spawnp(&pid, file.constData(), &actions, &attr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return nullptr;
    return std::make_unique<TLinuxProcess>(pid);
}

bool TNativePlatform::WaitForInputIdle(TProcessHandle& AProcess, const QString& APort)
{
    const int port = platform::PortNumber(APort);
    if (port == 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FInputIdleTimeoutMs);
    // A server is usually ready a few milliseconds after its start: the
    // first looks come soon after each other, later ones less often.
    int pause = InputIdleFirstPollMs;
    for (;;) {
        // The answer counts only while the process runs: a process that died
        // (on a port taken by another program, say) has not become ready.
        if (AcceptsConnections(port))
            return AProcess.Running();
        const auto now = std::chrono::steady_clock::now();
        if (!AProcess.Running() || now >= deadline || TerminationRequested())
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        QThread::msleep(static_cast<unsigned long>(std::min<long long>(pause, std::max<long long>(left, 1))));
        pause = std::min(pause * 2, InputIdlePollMs);
    }
}

bool TNativePlatform::LocalPortInUse(const QString& APort)
{
    const int port = platform::PortNumber(APort);
    // Connecting finds a server that answers; binding finds a port held without one. A bind
    // refused for another reason, such as missing rights, counts as in use too.
    return port != 0 && (AcceptsConnections(port) || !CanBind(port));
}

void TNativePlatform::TerminateProcess(TProcessHandle& AProcess, int AExitCode)
{
    (void)AExitCode;  // a killed process has no exit code of its own choosing here
    // A handle of another class, such as one made by a test, is left alone.
    if (auto* p = dynamic_cast<TLinuxProcess*>(&AProcess))
        p->Kill();
}

void TNativePlatform::KillProcessesByImageName(const QString& AImageName)
{
    const qint64 self = ::getpid();
    std::vector<pid_t> killed;
    for (const TProcessEntry& e : ProcessSnapshot()) {
        if (e.ProcessId != self && platform::MatchesImageName(e, AImageName)
            && ::kill(static_cast<pid_t>(e.ProcessId), SIGKILL) == 0)
            killed.push_back(static_cast<pid_t>(e.ProcessId));
    }
    // Collecting waits for each end, so it comes after all signals are sent. A TLinuxProcess whose
    // child is collected here learns of it through the failed waitpid in Running.
    for (pid_t pid : killed)
        Reap(pid);  // returns at once for processes that are not ours
}

void TNativePlatform::Sleep(int AMilliseconds) { QThread::msleep(static_cast<unsigned long>(AMilliseconds)); }

void TNativePlatform::ProcessMessages()
{
    // Without an application object there is no event queue to serve.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void TNativePlatform::ShowMessageBox(TMessageKind AKind, const QString& AText)
{
    platform::WriteConsoleText(AKind == TMessageKind::Information ? stdout : stderr, AText);
}

// Answers like a cancelled dialog and leaves the settings untouched.
bool TNativePlatform::ExecuteOpenDialog(TOpenDialogSettings&) { return false; }

namespace platform {

void WriteAll(int AFd, const QByteArray& ABytes) noexcept
{
    qsizetype done = 0;
    while (done < ABytes.size()) {
        const ssize_t n = ::write(AFd, ABytes.constData() + done, static_cast<size_t>(ABytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

void WriteConsoleText(std::FILE* AStream, const QString& AText)
{
    const QByteArray bytes = MessageBoxText(AText).toUtf8() + '\n';
    // What the stream holds goes first.
    if (std::fflush(AStream) != 0)
        std::clearerr(AStream);
    WriteAll(::fileno(AStream), bytes);
}

void KillStartedProcesses() noexcept
{
    // The thread of the run may hold the lock for a moment, or for ever when
    // it was stopped in between: then the slots are read as they are.
    std::unique_lock<std::mutex> guard(GStartedLock, std::try_to_lock);
    for (int i = 0; i < 100 && !guard.owns_lock(); ++i) {
        ::usleep(1000);
        guard.try_lock();
    }
    for (const TStarted& s : GStarted) {
        if (s.Pid <= 0)
            continue;
        SendSignal(s.Pid, s.PidFd, SIGKILL);
    }
    // Gone before this process is: whoever looks next finds none of them.
    for (const TStarted& s : GStarted) {
        for (int i = 0; s.Pid > 0 && i < 1000; ++i) {
            int status = 0;
            const pid_t r = ::waitpid(s.Pid, &status, WNOHANG);
            if (r != 0 && !(r < 0 && errno == EINTR))
                break;
            ::usleep(1000);
        }
    }
}

bool MatchesImageName(const TProcessEntry& AEntry, const QString& AImageName)
{
    const QString wanted = rtl::UpperCaseInvariant(AImageName);
    for (const QString& e : AEntry.ExeFiles) {
        // Without a slash lastIndexOf gives -1, so the text is taken from index 0, whole.
        // "/opt/x/Server" matches both "SERVER" and its full path in any letter case.
        const QString f = e.mid(e.lastIndexOf(QLatin1Char('/')) + 1);
        if (rtl::UpperCaseInvariant(f) == wanted || rtl::UpperCaseInvariant(e) == wanted)
            return true;
    }
    return false;
}

}  // namespace platform
