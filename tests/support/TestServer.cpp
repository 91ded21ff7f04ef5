/*
 * Starts and stops Firebird servers for tests by running fbserver.sh, and works on their databases
 * by feeding scripts to isql-fb. A server's folder holds its port, password and pid as small text
 * files: ReadServerInfo turns the first two into a ServerInfo, from which connection strings and
 * file paths are built, and PrivateServer::Launch adds the pid once the start script has returned.
 * A positive pid marks a server that is still to be stopped. Unreadable files and failed starts
 * throw std::runtime_error, while the two run functions hand back the program's exit code, or -1
 * after a crash.
 */
#include "support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <stdexcept>

namespace zuntest {

namespace {

// A variable set to the empty string counts as unset.
QString EnvOr(const char* AName, const char* ADefault)
{
    const QByteArray v = qgetenv(AName);
    return v.isEmpty() ? QString::fromUtf8(ADefault) : QString::fromLocal8Bit(v);
}

QString ReadTrimmed(const QString& APath)
{
    QFile f(APath);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + APath.toStdString());
    return QString::fromUtf8(f.readAll()).trimmed();
}

QString SqlQuote(const QString& AText)
{
    // Doubling each apostrophe keeps the text a single literal: O'Brien becomes 'O''Brien'.
    QString s = AText;
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

}  // namespace

int FreePort()
{
    // The port in addr is left at 0, so bind lets the system choose a free one and getsockname
    // tells which. The socket is closed before the return so that the caller's server can bind the
    // port itself.
    for (;;) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
        ::close(s);
        const int port = ntohs(addr.sin_port);
        // 3050 is Firebird's usual port, where an installed server would listen; the loop draws
        // again.
        if (port != 3050)
            return port;
    }
}

QString SqlText(const QString& AText) { return SqlQuote(AText); }

QString Delimited(const QString& AName)
{
    QString s = AName;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Compares the file name of each process's executable and of its first argument with the image
// name, whatever the letter case. Both are needed: the exe link of another user's process may be
// unreadable, and for a script it leads to the interpreter.
QString ForeignLegacyProcesses()
{
    const QString image = QStringLiteral("fbserver-zun-migr2019.exe");
    QStringList found;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        // Processes are the numeric entries; /proc has other folders too, such as sys and net.
        pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z "))
            continue;  // gone, or a zombie that holds nothing
        QStringList names{QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))};
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly))
            names << QString::fromLocal8Bit(cmdline.readAll().split('\0').value(0));
        for (const QString& n : names) {
            if (n.section(QLatin1Char('/'), -1).compare(image, Qt::CaseInsensitive) == 0) {
                found << QStringLiteral("%1 (%2)").arg(pid, n);
                // One match is enough; going on would list a process twice when both of its names
                // match.
                break;
            }
        }
    }
    if (found.isEmpty())
        return {};
    return QStringLiteral("processes under the legacy image name %1 are running that these tests did not start: %2. "
                          "The conversion kills every one of them; stop them first.")
        .arg(image, found.join(QStringLiteral(", ")));
}

QString ServerInfo::Dsn(const QString& APath) const
{
    // The path goes in last, so a percent sign in it is not taken for a place marker.
    return QStringLiteral("localhost/%1:%2").arg(Port).arg(APath);
}

QString SourceDir() { return EnvOr("ZUN_SOURCE_DIR", ZUN_DEFAULT_SOURCE_DIR); }
QString BinDir() { return EnvOr("ZUN_BIN_DIR", ZUN_DEFAULT_BIN_DIR); }
QString ScriptsDir() { return SourceDir() + QStringLiteral("/scripts"); }

ServerInfo ReadServerInfo(const QString& ARoot)
{
    ServerInfo info;
    info.Root = QDir(ARoot).absolutePath();
    info.Port = ReadTrimmed(info.File(QStringLiteral("port"))).toInt();
    info.Password = ReadTrimmed(info.File(QStringLiteral("password")));
    return info;
}

const ServerInfo& SharedServer()
{
    // Read once, on the first call. If the lambda throws, the static stays unset and the next call
    // tries again.
    static const ServerInfo info = [] {
        const QByteArray root = qgetenv("ZUN_TEST_FB_ROOT");
        if (root.isEmpty())
            throw std::runtime_error("ZUN_TEST_FB_ROOT is not set: run the tests through ctest");
        return ReadServerInfo(QString::fromLocal8Bit(root));
    }();
    return info;
}

int RunIsql(const QString& AScript, QString* AOutput, const QStringList& AArgs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("isql-fb"), QStringList{QStringLiteral("-q")} + AArgs);
    if (!p.waitForStarted(10000))
        throw std::runtime_error("cannot start isql-fb");
    p.write(AScript.toUtf8());
    // End of input is what makes isql-fb leave; with the channel open it would wait for more
    // statements.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    if (AOutput)
        *AOutput = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString CreateDatabase(const ServerInfo& AServer, const QString& AName, const QString& ASql)
{
    const QString path = AServer.File(AName);
    // create database refuses a file that already exists, so one from an earlier run goes first.
    QFile::remove(path);
    QString script = QStringLiteral("set names utf8;\ncreate database %1 user 'SYSDBA' password %2 default character set utf8;\n")
                         .arg(SqlQuote(AServer.Dsn(path)), SqlQuote(AServer.Password));
    script += ASql;
    script += QStringLiteral("\ncommit;\n");
    QString out;
    // With -bail the first failing statement ends isql-fb with a code other than 0, so an error in
    // ASql throws here with the printed output.
    if (RunIsql(script, &out, {QStringLiteral("-bail")}) != 0)
        throw std::runtime_error("cannot create " + path.toStdString() + ": " + out.toStdString());
    return path;
}

int RunFbServerScript(const QStringList& AArgs, QString* AOutput, const QStringList& AEnvironment)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // setEnvironment replaces the whole environment, hence the inherited entries in front of the
    // added ones.
    if (!AEnvironment.isEmpty())
        p.setEnvironment(QProcess::systemEnvironment() + AEnvironment);
    p.start(ScriptsDir() + QStringLiteral("/fbserver.sh"), AArgs);
    p.waitForFinished(180000);
    if (AOutput)
        *AOutput = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The folder is a member, so it is removed only after the destructor's body has stopped the server
// that uses it.
PrivateServer::PrivateServer(bool ALegacyAuth)
    : FDir(std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zun-fbserver-XXXXXX")))
{
    if (!FDir->isValid())
        throw std::runtime_error("cannot make a temporary folder");
    Launch(FDir->path(), ALegacyAuth);
}

PrivateServer::PrivateServer(const QString& ARoot, bool ALegacyAuth) { Launch(ARoot, ALegacyAuth); }

void PrivateServer::Launch(const QString& ARoot, bool ALegacyAuth)
{
    QString out;
    // This process owns the server: should it die without stopping it, the
    // script's watchdog does.
    const QStringList environment{QStringLiteral("ZUN_FB_LEGACY_AUTH=%1").arg(ALegacyAuth ? 1 : 0)};
    if (RunFbServerScript({QStringLiteral("start"), ARoot, QString::number(::getpid())}, &out, environment) != 0)
        throw std::runtime_error("cannot start a private server: " + out.toStdString());
    FInfo = ReadServerInfo(ARoot);
    FPid = ReadTrimmed(FInfo.File(QStringLiteral("pid"))).toLongLong();
}

PrivateServer::~PrivateServer()
{
    // An exception leaving a destructor would end the whole test program.
    try {
        Stop();
    } catch (...) {
    }
}

// Signal 0 delivers nothing and only asks whether the process exists; one that ended but was not
// yet collected by its parent still counts.
bool PrivateServer::Running() const { return FPid > 0 && ::kill(static_cast<pid_t>(FPid), 0) == 0; }

void PrivateServer::Stop()
{
    // Makes a second call harmless, such as the destructor's after a test's own Stop().
    if (FPid <= 0)
        return;
    RunFbServerScript({QStringLiteral("stop"), FInfo.Root});
    FPid = 0;
}

TResumeOnExit::~TResumeOnExit()
{
    // kill would take 0 for the caller's whole process group and -1 for every process it may
    // signal.
    if (FProcessId > 0)
        ::kill(static_cast<pid_t>(FProcessId), SIGCONT);
}

}  // namespace zuntest
