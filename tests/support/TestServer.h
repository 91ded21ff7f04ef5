#pragma once
// Private Firebird 3.0 servers for tests. The shared one is started by the CTest
// fixture (see tests/CMakeLists.txt); a test that must stop or break its server
// starts a PrivateServer of its own. Both listen on 127.0.0.1 only.

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace zuntest {

struct ServerInfo {
    QString Root;      // the server's folder
    int Port = 0;
    QString Password;  // SYSDBA's

    // "localhost/PORT:PATH", the TCP connection string of a database file.
    QString Dsn(const QString& APath) const;
    // A file name inside the server's folder.
    QString File(const QString& AName) const { return Root + QLatin1Char('/') + AName; }
};

QString SourceDir();
QString BinDir();
QString ScriptsDir();

// The server of the CTest fixture. Fails the calling test (throws) when the
// fixture did not run.
const ServerInfo& SharedServer();

// A port on 127.0.0.1 that nothing holds right now (never 3050).
int FreePort();
// A text as an SQL string literal, and a name as a delimited identifier (as a
// login gives it to keep its letter case).
QString SqlText(const QString& AText);
QString Delimited(const QString& AName);

// Runs isql-fb with the script on its standard input; returns its exit code and
// fills AOutput with what it printed (stdout and stderr).
int RunIsql(const QString& AScript, QString* AOutput = nullptr, const QStringList& AArgs = {});

// Creates (or recreates) a database file in the server's folder and returns its
// path. ASql, when given, runs in it right after creation.
QString CreateDatabase(const ServerInfo& AServer, const QString& AName, const QString& ASql = {});

// Runs fbserver.sh with arguments (and AEnvironment added to this process's
// environment); returns its exit code.
int RunFbServerScript(const QStringList& AArgs, QString* AOutput = nullptr, const QStringList& AEnvironment = {});

// A server of its own in a temporary folder, stopped by the destructor or Stop().
// With ALegacyAuth it also takes logins through Legacy_Auth and has the
// Legacy_UserManager.
class PrivateServer {
public:
    explicit PrivateServer(bool ALegacyAuth = false);
    // In the folder ARoot (made when missing), which the caller owns.
    explicit PrivateServer(const QString& ARoot, bool ALegacyAuth = false);
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    const ServerInfo& Info() const { return FInfo; }
    void Stop();
    bool Running() const;
    qint64 Pid() const { return FPid; }

private:
    void Launch(const QString& ARoot, bool ALegacyAuth);

    std::unique_ptr<QTemporaryDir> FDir;
    ServerInfo FInfo;
    qint64 FPid = 0;
};

// Sends SIGCONT to a process when it goes, so that a process a test stopped
// (SIGSTOP) runs on again whatever the test does after stopping it. A process
// id that is not positive is left alone.
class TResumeOnExit {
public:
    explicit TResumeOnExit(qint64 AProcessId) : FProcessId(AProcessId) {}
    ~TResumeOnExit();
    TResumeOnExit(const TResumeOnExit&) = delete;
    TResumeOnExit& operator=(const TResumeOnExit&) = delete;

private:
    qint64 FProcessId;
};

// What the conversion tests would kill if they ran now: every running process
// under the private legacy server's image name, as a message that names each
// (empty when there is none). The tests refuse to run rather than kill
// processes they did not start.
QString ForeignLegacyProcesses();

// Reads a server folder left by fbserver.sh (port, password).
ServerInfo ReadServerInfo(const QString& ARoot);

}  // namespace zuntest
