// SIGINT and SIGTERM sent to the program at each phase of a conversion (the
// wait for a killed leftover server, the wait for the private server, the
// read of the old accounts, the creation), with and without its window,
// against a private Firebird 3.0 server as the target and the stand-in legacy
// server. Run as processes of their own; the installation folders are found
// through PROGRAMFILES, so that the window's run takes the same paths.

#include "support/LegacySite.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString Interrupted = QStringLiteral("zelmora: la conversión se interrumpió antes de empezar.");
const QString CreationCancelled = QStringLiteral("Se canceló la creación de las cuentas en Firebird 3.0.");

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

// Holds the site as a static, so it outlives the single tests. After each test TearDown fails it
// if a legacy server was still there to be killed.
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

    static QProcessEnvironment Environment(bool AWindow)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // What the tester's own session sets must not leak in: a display, or the default user and
        // password that the Firebird client takes from ISC_USER and ISC_PASSWORD.
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ISC_USER", "ISC_PASSWORD"})
            env.remove(QLatin1String(v));
        env.insert(QStringLiteral("PROGRAMFILES"), FSite->ProgramFiles());
        env.insert(QStringLiteral("FIREBIRD"), FSite->TargetInfo().Root);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FSite->WorkPath());
        // The offscreen platform lets the window exist without a display, and the autorun variable
        // makes it start the conversion without a click.
        if (AWindow) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            env.insert(QStringLiteral("ZUN_DEMO_AUTORUN"), QStringLiteral("1"));
        }
        return env;
    }

    static QStringList PasswordFiles()
    {
        return QDir(FSite->WorkPath())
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

    static QSet<QString> TargetUsers()
    {
        QString error;
        const QStringList users = FSite->TargetUsers(false, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return QSet<QString>(users.begin(), users.end());
    }

    static std::unique_ptr<zuntest::TLegacySite> FSite;
};

std::unique_ptr<zuntest::TLegacySite> Signals::FSite;

TEST_F(Signals, EachPhaseEndsAsCalledOffWithWhatWasDoneRecordedAndNothingLeftRunning)
{
    struct Case {
        const char* Name;
        TPhase Phase;
        int Signal;
        bool Window;
    };
    // Both signals appear in the windowed and the windowless runs, though not every phase is tried
    // in all four combinations.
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
        // Accounts made by earlier cases stay on the target, so each case has names of its own,
        // such as sig9_0 in the ninth.
        const QString prefix = QStringLiteral("sig%1_").arg(number);
        // A passwords file or a start record from the previous case would make the phase look
        // reached before the run had got there.
        for (const QString& f : PasswordFiles())
            QFile::remove(FSite->WorkFile(f));
        QFile::remove(FSite->LegacyStartedFile());
        // Lifts the hold that a server wait case may have left in place.
        ASSERT_TRUE(FSite->HoldLegacy(false));
        QStringList names;
        if (c.Phase == TPhase::Read) {
            SlowOldDatabase(prefix + QStringLiteral("lento"));
            names << prefix + QStringLiteral("lento");
        } else {
            // 300 accounts leave room for the signal to fall in the middle of the creation. Three
            // are enough for the phases that must end before any is created.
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
        // Started before the program, so that the run finds it and kills it; its end is the sign
        // polled for below.
        if (c.Phase == TPhase::Leftover) {
            const QString image = FSite->LeftoverProgram();
            ASSERT_FALSE(image.isEmpty());
            leftover.start(image, {QStringLiteral("600")});
            ASSERT_TRUE(leftover.waitForStarted());
        }
        const QString report = FSite->WorkFile(QStringLiteral("informe.csv"));
        // Removed so that a report found afterwards can only come from this run.
        QFile::remove(report);

        QProcess p;
        p.setWorkingDirectory(FSite->WorkPath());
        p.setProcessEnvironment(Environment(c.Window));
        QStringList args;
        if (!c.Window)
            args << QStringLiteral("--no-window") << QStringLiteral("--report") << report;
        p.start(zuntest::BinDir() + QStringLiteral("/zelmora"), args);
        ASSERT_TRUE(p.waitForStarted());

        // Until the phase is under way.
        bool reached = false;
        // 6,000 rounds of 10 ms allow at least a minute for the phase to begin.
        for (int i = 0; i < 6000 && p.state() == QProcess::Running && !reached; ++i) {
            switch (c.Phase) {
            case TPhase::Leftover:
                // No event loop runs here, so the end of the leftover is noticed through
                // waitForFinished; a timeout of zero looks without waiting.
                reached = leftover.state() == QProcess::NotRunning || leftover.waitForFinished(0);
                break;
            case TPhase::ServerWait:
                reached = QFile::exists(FSite->LegacyStartedFile());
                break;
            case TPhase::Read:
                // The start record alone would also be true during the server wait. The read can
                // begin only once the port accepts connections.
                reached = QFile::exists(FSite->LegacyStartedFile()) && Accepts(FSite->LegacyPort());
                break;
            case TPhase::Creation:
                // Ten rows prove that the creation is well under way, and the lower bound on the
                // accounts created rests on them.
                reached = !PasswordFiles().isEmpty()
                          && Rows(FSite->WorkFile(PasswordFiles().front()), false).size() >= 10;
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
        // A process ended by the signal itself would count as crashed, so NormalExit shows that
        // the program caught the signal and left by its own path.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        // The failure texts begin with these words; a run that was called off must not be shown as
        // one that failed.
        EXPECT_FALSE(out.contains(QStringLiteral("No es posible")) || err.contains(QStringLiteral("No es posible")));

        const QSet<QString> users = TargetUsers();
        QSet<QString> created;
        // Only the names of this case count, since the target also holds its own users and those
        // of earlier cases.
        for (const QString& n : names) {
            if (users.contains(n))
                created << n;
        }
        if (c.Phase == TPhase::Creation) {
            // The windowed run writes the text of its message box to standard output behind
            // [Error], the other one writes it bare to standard error.
            const QString cancelled = c.Window ? QStringLiteral("[Error] ") + CreationCancelled : CreationCancelled;
            EXPECT_TRUE((c.Window ? out : err).contains(cancelled));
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
            // Equal sets rule out both an account whose password was not recorded and a recorded
            // password without an account.
            EXPECT_EQ(inFile, created);
            EXPECT_GE(created.size(), 10);
            // Fewer than 300 shows that the signal did cut the creation short.
            EXPECT_LT(created.size(), 300);
            if (!c.Window) {
                // The report: every account, each as it ended.
                const auto reported = Rows(report, true);
                // The sizes must agree before the loop indexes names by the row of the report,
                // which keeps the order of the old database.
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
                // Checked apart from the rows, because Rows returns none for a missing file as
                // well.
                EXPECT_TRUE(QFile::exists(report));
                EXPECT_TRUE(Rows(report, true).empty());
            }
        }
        // Checked per case, so that a server left behind is charged to the case that left it and
        // is gone before the next one.
        EXPECT_FALSE(KillLegacy()) << "left running";
        EXPECT_TRUE(zuntest::ForeignLegacyProcesses().isEmpty());
    }
}

TEST_F(Signals, TheWindowWithNoRunClosesOnEither)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QProcessEnvironment env = Environment(true);
        // Without autorun the window starts no conversion and waits for the user.
        env.remove(QStringLiteral("ZUN_DEMO_AUTORUN"));
        QProcess p;
        p.setWorkingDirectory(FSite->WorkPath());
        p.setProcessEnvironment(env);
        p.start(zuntest::BinDir() + QStringLiteral("/zelmora"), {});
        ASSERT_TRUE(p.waitForStarted());
        // waitForFinished returns false on its timeout, so this passes when the program is still
        // running after 1.5 seconds.
        ASSERT_FALSE(p.waitForFinished(1500));  // the window is up and waits
        ::kill(static_cast<pid_t>(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
    }
}

}  // namespace
