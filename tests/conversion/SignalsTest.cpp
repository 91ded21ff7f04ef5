// SIGINT and SIGTERM sent to the program at each phase of a conversion (the
// wait for a killed leftover server, the wait for the private server, the
// read of the old accounts, the creation), with and without its window,
// against a private Firebird 3.0 server as the target and the stand-in legacy
// server. Run as processes of their own; the installation folders are found
// through PROGRAMFILES, so that the window's run takes the same paths.

#include "support/LogIn.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString Interrupted = QStringLiteral("zelmora: la conversión se interrumpió antes de empezar.");
const QString CreationCancelled = QStringLiteral("Se canceló la creación de las cuentas en Firebird 3.0.");

enum class TPhase { Leftover, ServerWait, Read, Creation };

bool Accepts(int APort)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(APort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

bool Alive(qint64 APid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(APid));
    return stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z ");
}

class Signals : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const QString foreign = zuntest::ForeignLegacyProcesses();
        ASSERT_TRUE(foreign.isEmpty()) << foreign.toStdString();
        FWork = std::make_unique<QTemporaryDir>();
        // The target, where the standard installation folder would have it.
        FTargetRoot = FWork->filePath(QStringLiteral("pf/Firebird/Firebird_3_0"));
        QString out;
        ASSERT_EQ(zuntest::RunFbServerScript({QStringLiteral("start"), FTargetRoot, QString::number(::getpid())}, &out), 0)
            << out.toStdString();
        FTarget = zuntest::ReadServerInfo(FTargetRoot);
        FLoginDatabase = zuntest::CreateDatabase(FTarget, QStringLiteral("login.fdb"));
        FLegacyPort = zuntest::FreePort();
        const QString legacyPassword = QStringLiteral("leg%1").arg(QRandomGenerator::global()->generate());
        ASSERT_EQ(zuntest::RunFbServerScript(
                      {QStringLiteral("legacy"), FWork->path(), QString::number(FLegacyPort), legacyPassword}, &out),
                  0)
            << out.toStdString();
        FLegacyRoot = FWork->filePath(QStringLiteral("Firebird-2.5.8.27089-0.amd64"));
        // The stand-in as started: it leaves its process id behind, and with
        // "hold" in its folder never starts to serve.
        QFile script(FLegacyRoot + QStringLiteral("/bin/fbserver-zun-migr2019.exe"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\n"
                     "here=$(cd \"$(dirname \"$0\")/..\" && pwd)\n"
                     "echo $$ > \"$here/started\"\n"
                     "[ -f \"$here/hold\" ] && exec sleep 600\n"
                     "[ -n \"${FIREBIRD_LOCK:-}\" ] || { FIREBIRD_LOCK=\"$FIREBIRD/lock\"; export FIREBIRD_LOCK; }\n"
                     "exec \"$here/libexec/fbserver-zun-migr2019.exe\" \"$@\"\n");
        script.close();
        QFile ini(FWork->filePath(QStringLiteral("Zelmora.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Firebird25]\npuerto=%1\nsysdba_password=%2\n"
                                 "[Firebird30]\nsysdba_password=%3\npasswords=random\n")
                      .arg(FLegacyPort)
                      .arg(legacyPassword, FTarget.Password)
                      .toUtf8());
    }
    static void TearDownTestSuite()
    {
        KillLegacy();
        zuntest::RunFbServerScript({QStringLiteral("stop"), FTargetRoot});
        FWork.reset();
    }
    void TearDown() override { EXPECT_FALSE(KillLegacy()) << "a private legacy server was left running"; }

    static bool KillLegacy()
    {
        bool any = false;
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
            const bool ours = exe.startsWith(FLegacyRoot + QLatin1Char('/'))
                              || exe.startsWith(FWork->filePath(QStringLiteral("leftover/")));
            if (!FLegacyRoot.isEmpty() && ours && Alive(pid.toLongLong())) {
                ::kill(pid.toInt(), SIGKILL);
                any = true;
            }
        }
        if (QFile started(FLegacyRoot + QStringLiteral("/started")); started.open(QIODevice::ReadOnly)) {
            const qint64 pid = started.readAll().trimmed().toLongLong();
            if (pid > 0 && Alive(pid)) {
                ::kill(static_cast<pid_t>(pid), SIGKILL);
                any = true;
            }
        }
        return any;
    }

    static QString OldDatabase() { return FWork->filePath(QStringLiteral("pf/Firebird/Firebird_2_5/security2.fdb")); }

    // An old database whose account table is a view that takes seconds to
    // give its first row.
    static void SlowOldDatabase(const QString& AName)
    {
        QDir().mkpath(QFileInfo(OldDatabase()).path());
        QFile::remove(OldDatabase());
        const QString sql = QStringLiteral(
                                "create database %1 user 'SYSDBA';\n"
                                "set term ^;\n"
                                "create procedure LENTO returns (N varchar(31)) as\n"
                                "  declare i integer = 0;\n"
                                "begin\n"
                                "  while (i < 40000000) do i = i + 1;\n"
                                "  N = %2; suspend;\n"
                                "end^\n"
                                "set term ;^\n"
                                "create view RDB$USERS (RDB$USER_NAME) as select N from LENTO;\n"
                                "commit;\n")
                                .arg(zuntest::SqlText(OldDatabase()), zuntest::SqlText(AName));
        QProcess isql;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FIREBIRD"), FLegacyRoot);
        env.insert(QStringLiteral("FIREBIRD_LOCK"), FLegacyRoot + QStringLiteral("/lock"));
        isql.setProcessEnvironment(env);
        isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-bail")});
        isql.write(sql.toUtf8());
        isql.closeWriteChannel();
        ASSERT_TRUE(isql.waitForFinished(60000));
        ASSERT_EQ(isql.exitCode(), 0) << isql.readAll().toStdString();
    }

    static QProcessEnvironment Environment(bool AWindow)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ISC_USER", "ISC_PASSWORD"})
            env.remove(QLatin1String(v));
        env.insert(QStringLiteral("PROGRAMFILES"), FWork->filePath(QStringLiteral("pf")));
        env.insert(QStringLiteral("FIREBIRD"), FTargetRoot);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FWork->path());
        if (AWindow) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            env.insert(QStringLiteral("ZUN_DEMO_AUTORUN"), QStringLiteral("1"));
        }
        return env;
    }

    static QStringList PasswordFiles()
    {
        return QDir(FWork->path()).entryList({QStringLiteral("Zelmora-passwords-*.csv")}, QDir::Files, QDir::Name);
    }

    // The rows of a file of name,value lines after its header.
    static std::vector<QStringList> Rows(const QString& APath, bool AMark)
    {
        std::vector<QStringList> rows;
        QFile f(APath);
        if (!f.open(QIODevice::ReadOnly))
            return rows;
        QByteArray bytes = f.readAll();
        if (AMark) {
            EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
            bytes = bytes.mid(3);
        }
        QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
        EXPECT_TRUE(lines.size() >= 2 && lines.back().isEmpty()) << "not whole lines: " << APath.toStdString();
        for (qsizetype i = 1; i + 1 < lines.size(); ++i)
            rows.push_back(lines[i].split(QLatin1Char(',')));
        return rows;
    }

    static QSet<QString> TargetUsers()
    {
        QString out;
        const QString script = QStringLiteral("set list on;\nconnect %1 user 'SYSDBA' password %2;\n"
                                              "select '<' || trim(trailing from sec$user_name) || '>' as U from sec$users;\n")
                                   .arg(zuntest::SqlText(FTarget.Dsn(FTarget.File(QStringLiteral("security3.fdb")))),
                                        zuntest::SqlText(FTarget.Password));
        EXPECT_EQ(zuntest::RunIsql(script, &out), 0) << out.toStdString();
        QSet<QString> users;
        for (const QString& line : out.split(QLatin1Char('\n'))) {
            if (line.startsWith(QStringLiteral("U ")))
                users << line.mid(line.indexOf(QLatin1Char('<')) + 1).chopped(1);
        }
        return users;
    }

    static std::unique_ptr<QTemporaryDir> FWork;
    static QString FTargetRoot;
    static zuntest::ServerInfo FTarget;
    static QString FLoginDatabase;
    static QString FLegacyRoot;
    static int FLegacyPort;
};

std::unique_ptr<QTemporaryDir> Signals::FWork;
QString Signals::FTargetRoot;
zuntest::ServerInfo Signals::FTarget;
QString Signals::FLoginDatabase;
QString Signals::FLegacyRoot;
int Signals::FLegacyPort = 0;

TEST_F(Signals, EachPhaseEndsAsCalledOffWithWhatWasDoneRecordedAndNothingLeftRunning)
{
    struct Case {
        const char* Name;
        TPhase Phase;
        int Signal;
        bool Window;
    };
    const Case cases[] = {
        {"leftover wait, SIGINT", TPhase::Leftover, SIGINT, false},
        {"leftover wait, SIGTERM, window", TPhase::Leftover, SIGTERM, true},
        {"server wait, SIGINT", TPhase::ServerWait, SIGINT, false},
        {"server wait, SIGTERM", TPhase::ServerWait, SIGTERM, false},
        {"server wait, SIGTERM, window", TPhase::ServerWait, SIGTERM, true},
        {"server wait, SIGINT, window", TPhase::ServerWait, SIGINT, true},
        {"read, SIGINT", TPhase::Read, SIGINT, false},
        {"read, SIGTERM, window", TPhase::Read, SIGTERM, true},
        {"creation, SIGINT", TPhase::Creation, SIGINT, false},
        {"creation, SIGTERM", TPhase::Creation, SIGTERM, false},
        {"creation, SIGTERM, window", TPhase::Creation, SIGTERM, true},
        {"creation, SIGINT, window", TPhase::Creation, SIGINT, true},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ++number;
        const QString prefix = QStringLiteral("sig%1_").arg(number);
        for (const QString& f : PasswordFiles())
            QFile::remove(FWork->filePath(f));
        QFile::remove(FLegacyRoot + QStringLiteral("/started"));
        QFile::remove(FLegacyRoot + QStringLiteral("/hold"));
        QStringList names;
        if (c.Phase == TPhase::Read) {
            SlowOldDatabase(prefix + QStringLiteral("lento"));
            names << prefix + QStringLiteral("lento");
        } else {
            for (int i = 0; i < (c.Phase == TPhase::Creation ? 300 : 3); ++i)
                names << prefix + QString::number(i);
            QString out;
            ASSERT_EQ(zuntest::RunFbServerScript(
                          QStringList{QStringLiteral("oldsecdb"), FLegacyRoot, OldDatabase(), QStringLiteral("2x")} + names,
                          &out),
                      0)
                << out.toStdString();
        }
        if (c.Phase == TPhase::ServerWait)
            QFile(FLegacyRoot + QStringLiteral("/hold")).open(QIODevice::WriteOnly);
        QProcess leftover;
        if (c.Phase == TPhase::Leftover) {
            const QString image = FWork->filePath(QStringLiteral("leftover/fbserver-zun-migr2019.exe"));
            QDir().mkpath(QFileInfo(image).path());
            QFile::remove(image);
            ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), image));
            leftover.start(image, {QStringLiteral("600")});
            ASSERT_TRUE(leftover.waitForStarted());
        }
        const QString report = FWork->filePath(QStringLiteral("informe.csv"));
        QFile::remove(report);

        QProcess p;
        p.setWorkingDirectory(FWork->path());
        p.setProcessEnvironment(Environment(c.Window));
        QStringList args;
        if (!c.Window)
            args << QStringLiteral("--no-window") << QStringLiteral("--report") << report;
        p.start(zuntest::BinDir() + QStringLiteral("/zelmora"), args);
        ASSERT_TRUE(p.waitForStarted());

        // Until the phase is under way.
        bool reached = false;
        for (int i = 0; i < 6000 && p.state() == QProcess::Running && !reached; ++i) {
            switch (c.Phase) {
            case TPhase::Leftover:
                reached = leftover.state() == QProcess::NotRunning || leftover.waitForFinished(0);
                break;
            case TPhase::ServerWait:
                reached = QFile::exists(FLegacyRoot + QStringLiteral("/started"));
                break;
            case TPhase::Read:
                reached = QFile::exists(FLegacyRoot + QStringLiteral("/started")) && Accepts(FLegacyPort);
                break;
            case TPhase::Creation:
                reached = !PasswordFiles().isEmpty()
                          && Rows(FWork->filePath(PasswordFiles().front()), false).size() >= 10;
                break;
            }
            if (!reached)
                QThread::msleep(10);
        }
        ASSERT_TRUE(reached) << "the phase was not reached: " << p.readAllStandardError().toStdString();
        // Well inside it: the leftover wait lasts five seconds, the read
        // about three.
        if (c.Phase != TPhase::Creation)
            QThread::msleep(c.Phase == TPhase::Read ? 800 : 300);
        ASSERT_EQ(p.state(), QProcess::Running) << "the run ended before the signal";
        ::kill(static_cast<pid_t>(p.processId()), c.Signal);
        ASSERT_TRUE(p.waitForFinished(60000)) << "the run did not end";
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        SCOPED_TRACE("stdout: " + out.toStdString() + "\nstderr: " + err.toStdString());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_FALSE(out.contains(QStringLiteral("No es posible")) || err.contains(QStringLiteral("No es posible")));

        const QSet<QString> users = TargetUsers();
        QSet<QString> created;
        for (const QString& n : names) {
            if (users.contains(n))
                created << n;
        }
        if (c.Phase == TPhase::Creation) {
            const QString cancelled = c.Window ? QStringLiteral("[Error] ") + CreationCancelled : CreationCancelled;
            EXPECT_TRUE((c.Window ? out : err).contains(cancelled));
            // The passwords file lists exactly the accounts created, and each logs in.
            ASSERT_EQ(PasswordFiles().size(), 1);
            const auto rows = Rows(FWork->filePath(PasswordFiles().front()), false);
            QSet<QString> inFile;
            for (const QStringList& r : rows) {
                inFile << r.value(0);
                QString reason;
                EXPECT_EQ(zuntest::LogIn(FTarget, FLoginDatabase, r.value(0), r.value(1), &reason),
                          zuntest::TLogIn::Accepted)
                    << r.value(0).toStdString() << ' ' << reason.toStdString();
            }
            EXPECT_EQ(inFile, created);
            EXPECT_GE(created.size(), 10);
            EXPECT_LT(created.size(), 300);
            if (!c.Window) {
                // The report: every account, each as it ended.
                const auto reported = Rows(report, true);
                ASSERT_EQ(reported.size(), size_t(names.size()));
                for (size_t i = 0; i < reported.size(); ++i) {
                    EXPECT_EQ(reported[i].value(0), names[static_cast<int>(i)]);
                    EXPECT_EQ(reported[i].value(1), created.contains(reported[i].value(0))
                                                        ? QStringLiteral("creada")
                                                        : QStringLiteral("no creada"));
                }
                EXPECT_TRUE(err.contains(QStringLiteral("Cuentas: %1 creadas").arg(created.size())) ||
                            out.contains(QStringLiteral("Cuentas: %1 creadas").arg(created.size())));
            }
        } else {
            EXPECT_TRUE(created.isEmpty());
            EXPECT_TRUE(PasswordFiles().isEmpty());
            if (c.Window) {
                EXPECT_TRUE(out.isEmpty());  // no box
            } else {
                EXPECT_TRUE(err.contains(Interrupted));
                EXPECT_TRUE(QFile::exists(report));
                EXPECT_TRUE(Rows(report, true).empty());
            }
        }
        EXPECT_FALSE(KillLegacy()) << "left running";
        EXPECT_TRUE(zuntest::ForeignLegacyProcesses().isEmpty());
    }
}

TEST_F(Signals, TheWindowWithNoRunClosesOnEither)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QProcessEnvironment env = Environment(true);
        env.remove(QStringLiteral("ZUN_DEMO_AUTORUN"));
        QProcess p;
        p.setWorkingDirectory(FWork->path());
        p.setProcessEnvironment(env);
        p.start(zuntest::BinDir() + QStringLiteral("/zelmora"), {});
        ASSERT_TRUE(p.waitForStarted());
        ASSERT_FALSE(p.waitForFinished(1500));  // the window is up and waits
        ::kill(static_cast<pid_t>(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
    }
}

}  // namespace
