// SIGINT, SIGTERM and SIGHUP sent to the program at each phase of a
// conversion (the wait for a killed leftover server, the wait for the
// private server, the read of the old accounts, the creation), with and
// without its window, and the terminal it runs in closed under it, against a
// private Firebird 3.0 server as the target and the stand-in legacy server;
// a target that stops answering (SIGSTOP) under a run called off, and a
// second request to a run that cannot act on the first. Run as processes of
// their own; the installation folders are found through PROGRAMFILES, so
// that the window's run takes the same paths.

#include "support/LegacySite.h"
#include "support/ProgramSite.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString Interrupted = QStringLiteral("zelmora: la conversión se interrumpió antes de empezar.");
const QString CreationCancelled = QStringLiteral("Se canceló la creación de las cuentas en Firebird 3.0.");
const QString EndedWithoutWaiting = QStringLiteral("zelmora: la conversión se interrumpió sin esperar al paso en curso");

// The phase decides how the old database is made, which sign is polled for and what may exist
// afterwards: only Creation may leave accounts and a passwords file.
enum class TPhase { Leftover, ServerWait, Read, Creation };

// Tells whether something listens on the port by connecting over the loopback address and closing
// at once. If the socket can't be made, connect fails too and the answer is false.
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

// The program as a process of its own: its output through pipes, or with
// ATerminal on a pseudo-terminal of its own (its controlling terminal),
// which HangUp closes as a terminal window that is closed would.
class TProgram {
public:
    TProgram(const QString& AWorkDir, const QProcessEnvironment& AEnvironment, const QStringList& AArgs,
             bool ATerminal)
        : FTerminal(ATerminal)
    {
        const QString program = zuntest::BinDir() + QStringLiteral("/zelmora");
        if (!ATerminal) {
            FProcess.setWorkingDirectory(AWorkDir);
            FProcess.setProcessEnvironment(AEnvironment);
            FProcess.start(program, AArgs);
            FProcess.waitForStarted();
            FPid = static_cast<pid_t>(FProcess.processId());
            return;
        }
        // Everything the child needs is made before the fork.
        std::vector<QByteArray> args{program.toLocal8Bit()};
        for (const QString& a : AArgs)
            args.push_back(a.toLocal8Bit());
        std::vector<QByteArray> env;
        for (const QString& e : AEnvironment.toStringList())
            env.push_back(e.toLocal8Bit());
        std::vector<char*> argv, envp;
        for (QByteArray& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (QByteArray& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const QByteArray dir = QFile::encodeName(AWorkDir);
        FPid = ::forkpty(&FMaster, nullptr, nullptr, nullptr);
        if (FPid == 0) {
            if (::chdir(dir.constData()) == 0)
                ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        if (FPid > 0)
            ::fcntl(FMaster, F_SETFL, ::fcntl(FMaster, F_GETFL) | O_NONBLOCK);
    }
    ~TProgram()
    {
        if (Running())
            ::kill(FPid, SIGKILL);
        if (FTerminal) {
            HangUp();
            if (FPid > 0 && !FEnded)
                ::waitpid(FPid, &FStatus, 0);
        }
    }
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    pid_t Pid() const { return FPid; }
    bool Running()
    {
        if (!FTerminal)
            return FProcess.state() == QProcess::Running;
        Pump();
        if (FEnded || FPid <= 0)
            return false;
        if (::waitpid(FPid, &FStatus, WNOHANG) == FPid)
            FEnded = true;
        return !FEnded;
    }
    void Signal(int ASignal) { ::kill(FPid, ASignal); }
    // The terminal goes away: its master side is closed.
    void HangUp()
    {
        Pump();
        if (FMaster >= 0)
            ::close(FMaster);
        FMaster = -1;
    }
    bool WaitFinished(int AMilliseconds)
    {
        if (!FTerminal)
            return FProcess.waitForFinished(AMilliseconds);
        QElapsedTimer waited;
        waited.start();
        while (Running() && waited.elapsed() < AMilliseconds)
            QThread::msleep(10);
        return !Running();
    }
    bool NormalExit() const
    {
        return FTerminal ? FEnded && WIFEXITED(FStatus) : FProcess.exitStatus() == QProcess::NormalExit;
    }
    int ExitCode() const { return FTerminal ? WEXITSTATUS(FStatus) : FProcess.exitCode(); }
    // What it wrote: on a terminal both streams, up to the hangup.
    QString Out()
    {
        if (FTerminal)
            return QString::fromUtf8(FOutput);
        FOut += FProcess.readAllStandardOutput();
        return QString::fromUtf8(FOut);
    }
    QString Err()
    {
        if (FTerminal)
            return QString::fromUtf8(FOutput);
        FErr += FProcess.readAllStandardError();
        return QString::fromUtf8(FErr);
    }

private:
    // The terminal is read as the program writes, or a full terminal would
    // hold it.
    void Pump()
    {
        if (FMaster < 0)
            return;
        char buffer[4096];
        for (ssize_t n; (n = ::read(FMaster, buffer, sizeof buffer)) > 0;)
            FOutput.append(buffer, n);
    }

    bool FTerminal;
    QProcess FProcess;
    pid_t FPid = 0;
    int FMaster = -1;
    int FStatus = 0;
    bool FEnded = false;
    QByteArray FOutput;
    QByteArray FOut;
    QByteArray FErr;
};

class Signals : public testing::Test {
protected:
    // The order matters: the ini needs the password of the target, which is there once the site
    // has started. An ASSERT that fails returns from here and leaves the rest undone.
    static void SetUpTestSuite()
    {
        // The target where the standard installation folder would have it.
        FSite = std::make_unique<zuntest::TLegacySite>();
        const QString error = FSite->Start(zuntest::TLegacySite::TTarget::StandardFolder);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // The stand-in as started: it leaves its process id behind, and while
        // held never starts to serve.
        const QString recording = FSite->RecordLegacyStarts();
        ASSERT_TRUE(recording.isEmpty()) << recording.toStdString();
        // Random passwords make the run write a passwords file, and the growth of that file is how
        // the Creation phase is recognised.
        ASSERT_TRUE(FSite->WriteIni(FSite->TargetInfo().Password, QStringLiteral("passwords=random\n")));
    }
    static void TearDownTestSuite() { FSite.reset(); }
    void TearDown() override { EXPECT_FALSE(KillLegacy()) << "a private legacy server was left running"; }

    // Kills and reports in one call: true means there was something to kill. Without a site it
    // returns false.
    static bool KillLegacy() { return FSite && !FSite->KillLegacy().isEmpty(); }

    static QString OldDatabase() { return FSite->StandardOldDatabase(); }

    // An old database whose account table is a view that takes seconds to
    // give its first row.
    static void SlowOldDatabase(const QString& AName)
    {
        QDir().mkpath(QFileInfo(OldDatabase()).path());
        // The file is removed first because create database refuses one that exists.
        QFile::remove(OldDatabase());
        // The procedure counts to 40,000,000 before its single suspend, so a reader of the view
        // waits for the first row. Both marks are filled by one call of arg, so a percent sign in
        // the path isn't taken for the second mark.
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
        // Points isql at the installation of the legacy server and at that server's own lock
        // folder, away from those of the machine.
        env.insert(QStringLiteral("FIREBIRD"), FSite->LegacyRoot());
        env.insert(QStringLiteral("FIREBIRD_LOCK"), FSite->LegacyRoot() + QStringLiteral("/lock"));
        isql.setProcessEnvironment(env);
        // With -bail isql stops at the first error and exits with a code other than zero, which
        // the check below relies on.
        isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-bail")});
        isql.write(sql.toUtf8());
        // Gives isql the end of its input; without it isql would go on waiting for statements
        // until the timeout.
        isql.closeWriteChannel();
        ASSERT_TRUE(isql.waitForFinished(60000));
        ASSERT_EQ(isql.exitCode(), 0) << isql.readAll().toStdString();
    }

    static QProcessEnvironment Environment(bool AWindow, const zuntest::TLegacySite* ASite = nullptr)
    {
        const zuntest::TLegacySite& site = ASite ? *ASite : *FSite;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ISC_USER", "ISC_PASSWORD"})
            env.remove(QLatin1String(v));
        env.insert(QStringLiteral("PROGRAMFILES"), site.ProgramFiles());
        env.insert(QStringLiteral("FIREBIRD"), site.TargetInfo().Root);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), site.WorkPath());
        if (AWindow) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            env.insert(QStringLiteral("ZUN_DEMO_AUTORUN"), QStringLiteral("1"));
        }
        return env;
    }

    static QStringList PasswordFiles(const zuntest::TLegacySite* ASite = nullptr)
    {
        return QDir((ASite ? ASite : FSite.get())->WorkPath())
            .entryList({QStringLiteral("Zelmora-passwords-*.csv")}, QDir::Files, QDir::Name);
    }

    // The rows of a file of name,value lines after its header.
    static std::vector<QStringList> Rows(const QString& APath, bool AMark)
    {
        std::vector<QStringList> rows;
        QFile f(APath);
        // A file that can't be opened gives no rows, just like one with a header alone, so a
        // caller that must tell them apart checks for the file itself.
        if (!f.open(QIODevice::ReadOnly))
            return rows;
        QByteArray bytes = f.readAll();
        if (AMark) {
            EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
            bytes = bytes.mid(3);
        }
        QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
        // Whole lines end in CR LF, so the last piece of the split is empty. A header and one row
        // split into three pieces, and the loop below takes only the middle one.
        EXPECT_TRUE(lines.size() >= 2 && lines.back().isEmpty()) << "not whole lines: " << APath.toStdString();
        // The split knows nothing of quotes, so it suits only rows whose wanted columns come
        // before any comma inside a field.
        for (qsizetype i = 1; i + 1 < lines.size(); ++i)
            rows.push_back(lines[i].split(QLatin1Char(',')));
        return rows;
    }

    static QSet<QString> TargetUsers(const zuntest::TLegacySite* ASite = nullptr)
    {
        return zuntest::TargetUserSet(ASite ? *ASite : *FSite);
    }

    static std::unique_ptr<zuntest::TLegacySite> FSite;
};

std::unique_ptr<zuntest::TLegacySite> Signals::FSite;

TEST_F(Signals, EachPhaseEndsAsCalledOffWithWhatWasDoneRecordedAndNothingLeftRunning)
{
    // Signal 0: the terminal the program runs in is closed under it (the
    // kernel sends SIGHUP), and its output can no longer be written.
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
        {"server wait, SIGHUP", TPhase::ServerWait, SIGHUP, false},
        {"server wait, SIGTERM, window", TPhase::ServerWait, SIGTERM, true},
        {"server wait, SIGINT, window", TPhase::ServerWait, SIGINT, true},
        {"read, SIGINT", TPhase::Read, SIGINT, false},
        {"read, SIGTERM, window", TPhase::Read, SIGTERM, true},
        {"read, terminal closed", TPhase::Read, 0, false},
        {"creation, SIGINT", TPhase::Creation, SIGINT, false},
        {"creation, SIGTERM", TPhase::Creation, SIGTERM, false},
        {"creation, terminal closed", TPhase::Creation, 0, false},
        {"creation, SIGTERM, window", TPhase::Creation, SIGTERM, true},
        {"creation, SIGINT, window", TPhase::Creation, SIGINT, true},
        {"creation, SIGHUP, window", TPhase::Creation, SIGHUP, true},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ++number;
        const QString prefix = QStringLiteral("sig%1_").arg(number);
        for (const QString& f : PasswordFiles())
            QFile::remove(FSite->WorkFile(f));
        QFile::remove(FSite->LegacyStartedFile());
        ASSERT_TRUE(FSite->HoldLegacy(false));
        QStringList names;
        if (c.Phase == TPhase::Read) {
            SlowOldDatabase(prefix + QStringLiteral("lento"));
            names << prefix + QStringLiteral("lento");
        } else {
            for (int i = 0; i < (c.Phase == TPhase::Creation ? 300 : 3); ++i)
                names << prefix + QString::number(i);
            QString error;
            FSite->OldDatabase(OldDatabase(), QStringLiteral("2x"), names, &error);
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        }
        if (c.Phase == TPhase::ServerWait) {
            ASSERT_TRUE(FSite->HoldLegacy(true));
        }
        QProcess leftover;
        if (c.Phase == TPhase::Leftover) {
            const QString image = FSite->LeftoverProgram();
            ASSERT_FALSE(image.isEmpty());
            leftover.start(image, {QStringLiteral("600")});
            ASSERT_TRUE(leftover.waitForStarted());
        }
        const QString report = FSite->WorkFile(QStringLiteral("informe.csv"));
        QFile::remove(report);

        QStringList args;
        if (!c.Window)
            args << QStringLiteral("--no-window") << QStringLiteral("--report") << report;
        const bool hangUp = c.Signal == 0;
        TProgram p(FSite->WorkPath(), Environment(c.Window), args, hangUp);
        ASSERT_GT(p.Pid(), 0);

        // Until the phase is under way.
        bool reached = false;
        for (int i = 0; i < 6000 && p.Running() && !reached; ++i) {
            switch (c.Phase) {
            case TPhase::Leftover:
                reached = leftover.state() == QProcess::NotRunning || leftover.waitForFinished(0);
                break;
            case TPhase::ServerWait:
                reached = QFile::exists(FSite->LegacyStartedFile());
                break;
            case TPhase::Read:
                reached = QFile::exists(FSite->LegacyStartedFile()) && Accepts(FSite->LegacyPort());
                break;
            case TPhase::Creation:
                reached = !PasswordFiles().isEmpty()
                          && Rows(FSite->WorkFile(PasswordFiles().front()), false).size() >= 10;
                break;
            }
            if (!reached)
                QThread::msleep(10);
        }
        ASSERT_TRUE(reached) << "the phase was not reached: " << p.Err().toStdString();
        // Well inside it: the leftover wait lasts five seconds, the read
        // about three.
        if (c.Phase != TPhase::Creation)
            QThread::msleep(c.Phase == TPhase::Read ? 800 : 300);
        ASSERT_TRUE(p.Running()) << "the run ended before the signal";
        if (hangUp)
            p.HangUp();
        else
            p.Signal(c.Signal);
        ASSERT_TRUE(p.WaitFinished(60000)) << "the run did not end";
        const QString out = p.Out();
        const QString err = p.Err();
        SCOPED_TRACE("stdout: " + out.toStdString() + "\nstderr: " + err.toStdString());
        EXPECT_TRUE(p.NormalExit());
        EXPECT_EQ(p.ExitCode(), 1);
        EXPECT_FALSE(out.contains(QStringLiteral("No es posible")) || err.contains(QStringLiteral("No es posible")));

        const QSet<QString> users = TargetUsers();
        QSet<QString> created;
        for (const QString& n : names) {
            if (users.contains(n))
                created << n;
        }
        if (c.Phase == TPhase::Creation) {
            // On a terminal that went away nothing can be read any more.
            const QString cancelled = c.Window ? QStringLiteral("[Error] ") + CreationCancelled : CreationCancelled;
            EXPECT_TRUE(hangUp || (c.Window ? out : err).contains(cancelled));
            // The passwords file lists exactly the accounts created, and each logs in.
            ASSERT_EQ(PasswordFiles().size(), 1);
            const auto rows = Rows(FSite->WorkFile(PasswordFiles().front()), false);
            QSet<QString> inFile;
            for (const QStringList& r : rows) {
                inFile << r.value(0);
                QString reason;
                EXPECT_EQ(FSite->LogIn(r.value(0), r.value(1), &reason), zuntest::TLogIn::Accepted)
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
                EXPECT_TRUE(hangUp || err.contains(QStringLiteral("Cuentas: %1 creadas").arg(created.size()))
                            || out.contains(QStringLiteral("Cuentas: %1 creadas").arg(created.size())));
            }
        } else {
            EXPECT_TRUE(created.isEmpty());
            EXPECT_TRUE(PasswordFiles().isEmpty());
            if (c.Window) {
                EXPECT_TRUE(out.isEmpty());  // no box
            } else {
                EXPECT_TRUE(hangUp || err.contains(Interrupted));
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
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QProcessEnvironment env = Environment(true);
        env.remove(QStringLiteral("ZUN_DEMO_AUTORUN"));
        QProcess p;
        p.setWorkingDirectory(FSite->WorkPath());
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

// A target that stops answering in the middle of the creation (SIGSTOP)
// holds the run in a call to it: Ctrl+C, then SIGTERM, end it all the same
// through its cancel, with the report of what was done, while the target is
// still stopped.
TEST_F(Signals, ATargetThatStopsAnsweringDoesNotHoldARunCalledOff)
{
    zuntest::TLegacySite site;
    const QString error = site.Start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const pid_t target = static_cast<pid_t>(site.TargetPid());
    ASSERT_GT(target, 0);
    // The target runs on again whatever happens below.
    const zuntest::TResumeOnExit resume(target);
    ASSERT_TRUE(site.WriteIni(site.TargetInfo().Password, QStringLiteral("passwords=random\n")));
    QStringList names;
    for (int i = 0; i < 300; ++i)
        names << QStringLiteral("stop%1").arg(i);
    QString made;
    const QString old = site.OldDatabase(QStringLiteral("security2.fdb"), QStringLiteral("2x"), names, &made);
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    const QString report = site.WorkFile(QStringLiteral("informe.csv"));

    TProgram p(site.WorkPath(), Environment(false, &site),
               {QStringLiteral("--no-window"), QStringLiteral("--reader"), QStringLiteral("file"), QStringLiteral("--old"),
                old, QStringLiteral("--new"), site.Target(), QStringLiteral("--report"), report},
               false);
    ASSERT_GT(p.Pid(), 0);
    bool reached = false;
    for (int i = 0; i < 6000 && p.Running() && !reached; ++i) {
        reached = !PasswordFiles(&site).isEmpty()
                  && Rows(site.WorkFile(PasswordFiles(&site).front()), false).size() >= 10;
        if (!reached)
            QThread::msleep(10);
    }
    ASSERT_TRUE(reached) << "the creation was not reached: " << p.Err().toStdString();
    ASSERT_EQ(::kill(target, SIGSTOP), 0);
    QThread::msleep(300);  // the run now waits for the target
    QElapsedTimer ending;
    ending.start();
    p.Signal(SIGINT);
    QThread::msleep(500);
    p.Signal(SIGTERM);
    ASSERT_TRUE(p.WaitFinished(10000)) << "the run did not end";
    EXPECT_LT(ending.elapsed(), 10000);
    const QString err = p.Err();
    SCOPED_TRACE("stderr: " + err.toStdString());
    EXPECT_TRUE(p.NormalExit());
    EXPECT_EQ(p.ExitCode(), 1);
    EXPECT_TRUE(err.contains(CreationCancelled));
    EXPECT_FALSE(err.contains(EndedWithoutWaiting));
    EXPECT_FALSE(err.contains(QStringLiteral("No es posible")));

    // Every account in the report, as it ended; what it calls created is on
    // the target and in the passwords file once the target answers again.
    // Only the one whose commit was under way can be in doubt, and it says so.
    ::kill(target, SIGCONT);
    const auto reported = Rows(report, true);
    ASSERT_EQ(reported.size(), size_t(names.size()));
    QSet<QString> created, doubtful;
    for (size_t i = 0; i < reported.size(); ++i) {
        EXPECT_EQ(reported[i].value(0), names[static_cast<int>(i)]);
        if (reported[i].value(1) == QStringLiteral("creada"))
            created << reported[i].value(0);
        else if (reported[i].join(QLatin1Char(',')).contains(QStringLiteral("compruébelo")))
            doubtful << reported[i].value(0);
        else
            EXPECT_EQ(reported[i].value(1), QStringLiteral("no creada"));
    }
    // Ten lines were in the file when the target stopped: the tenth may be
    // the account whose statements or commit were under way.
    EXPECT_GE(created.size(), 9);
    EXPECT_LE(doubtful.size(), 1);
    QSet<QString> inFile;
    for (const QStringList& r : Rows(site.WorkFile(PasswordFiles(&site).front()), false))
        inFile << r.value(0);
    EXPECT_EQ(inFile, created + doubtful);
    QSet<QString> onTarget;
    for (const QString& u : TargetUsers(&site)) {
        if (names.contains(u))
            onTarget << u;
    }
    EXPECT_TRUE(QSet<QString>(created).subtract(onTarget).isEmpty()) << "reported as created, not on the target";
    EXPECT_TRUE(QSet<QString>(onTarget).subtract(created + doubtful).isEmpty())
        << "on the target, not reported as created";
}

// A run that cannot act on the first request (held in the open of a FIFO
// given as the old database, or in the attach to a target that stopped
// answering before it took the connection) ends at the second one, with the
// text that says so, a few seconds after the first.
TEST_F(Signals, ASecondRequestEndsARunThatCannotActOnTheFirst)
{
    zuntest::TLegacySite site;
    const QString error = site.Start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const pid_t target = static_cast<pid_t>(site.TargetPid());
    const zuntest::TResumeOnExit resume(target);
    ASSERT_TRUE(site.WriteIni(site.TargetInfo().Password));
    QString made;
    const QString old = site.OldDatabase(QStringLiteral("security2.fdb"), QStringLiteral("2x"),
                                         {QStringLiteral("segunda")}, &made);
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    const QString fifo = site.WorkFile(QStringLiteral("fifo.fdb"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    struct Case {
        const char* Name;
        QString Old;
        bool StopTarget;
        int Second;  // milliseconds after the first
    };
    const Case cases[] = {
        {"open of a FIFO, at once", fifo, false, 300},
        {"open of a FIFO, later", fifo, false, 6000},
        {"attach to a stopped target", old, true, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.StopTarget) {
            ASSERT_EQ(::kill(target, SIGSTOP), 0);
        }
        // The file reader refuses a FIFO at once: a test seam lets it open
        // one, as it would block on a file that stops answering.
        QProcessEnvironment env = Environment(false, &site);
        env.insert(QStringLiteral("ZUN_TEST_ANY_OLD_FILE"), QStringLiteral("1"));
        TProgram p(site.WorkPath(), env,
                   {QStringLiteral("--no-window"), QStringLiteral("--reader"), QStringLiteral("file"),
                    QStringLiteral("--old"), c.Old, QStringLiteral("--new"), site.Target()},
                   false);
        ASSERT_GT(p.Pid(), 0);
        QThread::msleep(1500);  // held where it is held
        ASSERT_TRUE(p.Running()) << p.Err().toStdString();
        QElapsedTimer ending;
        ending.start();
        p.Signal(SIGINT);
        QThread::msleep(static_cast<unsigned long>(c.Second));
        ASSERT_TRUE(p.Running()) << "the first request ended it";
        p.Signal(SIGTERM);
        ASSERT_TRUE(p.WaitFinished(15000)) << "the second request did not end it";
        EXPECT_LT(ending.elapsed(), 10000);
        const QString err = p.Err();
        SCOPED_TRACE("stderr: " + err.toStdString());
        EXPECT_TRUE(p.NormalExit());
        EXPECT_EQ(p.ExitCode(), 1);
        EXPECT_TRUE(err.contains(EndedWithoutWaiting));
        if (c.StopTarget) {
            ::kill(target, SIGCONT);
        }
        EXPECT_FALSE(TargetUsers(&site).contains(QStringLiteral("segunda")));
    }
}

}  // namespace
