// Platform services that need no window: message texts, image names, the INI
// reader, and the process services on real processes (copies of /bin/sleep
// under names of their own, so that nothing else running is touched).

#include "platform/IniFiles.h"
#include "platform/NativePlatform.h"
#include "support/QtPrint.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <functional>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Both strings are UTF-8; the test decodes them before comparing.
struct TextCase {
    const char* Input;
    const char* Expected;
};

// GoogleTest finds this by its name and the argument's namespace, and uses it to show the
// parameter. Line breaks are written as escapes, so that the forms under test can be told apart in
// the output.
void PrintTo(const TextCase& c, std::ostream* os)
{
    for (const char* p = c.Input; *p; ++p)
        *os << (*p == '\r' ? std::string("\\r") : *p == '\n' ? std::string("\\n") : std::string(1, *p));
}

class PlatformMessageBoxText : public testing::TestWithParam<TextCase> {};

// CR and LF next to each other, in either order, are one break; the same character twice is two.
TEST_P(PlatformMessageBoxText, EachLineBreakFormIsOneBreak)
{
    EXPECT_EQ(platform::MessageBoxText(QString::fromUtf8(GetParam().Input)), QString::fromUtf8(GetParam().Expected));
}

// In "a\n\r\nb" the first two characters form a pair and the last \n stands alone, which makes two
// breaks. Breaks at the start and the end of a text are kept too.
INSTANTIATE_TEST_SUITE_P(LineBreaks, PlatformMessageBoxText,
                         testing::Values(TextCase{"a\rb", "a\nb"}, TextCase{"a\nb", "a\nb"},
                                         TextCase{"a\r\nb", "a\nb"}, TextCase{"a\n\rb", "a\nb"},
                                         TextCase{"a\r\rb", "a\n\nb"}, TextCase{"a\n\r\nb", "a\n\nb"},
                                         TextCase{"\r\nversión ó\r", "\nversión ó\n"}, TextCase{"", ""}));

TEST(PlatformImageName, LastComponentOrWholeNameIgnoringCase)
{
    const QString image = QStringLiteral("fbserver-zun-migr2019.exe");
    // The process id is a filler, as these cases differ in their names alone.
    auto entry = [](QStringList names) { return TProcessEntry{1, std::move(names)}; };
    EXPECT_TRUE(platform::MatchesImageName(entry({QStringLiteral("/opt/x/libexec/FBSERVER-ZUN-MIGR2019.EXE")}), image));
    // An entry may carry several names, and a match on a later one is enough.
    EXPECT_TRUE(platform::MatchesImageName(entry({QStringLiteral("/bin/dash"), QStringLiteral("fbserver-zun-migr2019.exe")}), image));
    // A name with folders is compared with the whole path, again ignoring case.
    EXPECT_TRUE(platform::MatchesImageName(entry({QStringLiteral("/a/b")}), QStringLiteral("/A/B")));
    // The image name must be the entire last component: neither a longer file name that starts
    // with it nor a folder of that name counts.
    EXPECT_FALSE(platform::MatchesImageName(entry({QStringLiteral("/opt/fbserver-zun-migr2019.exe.old")}), image));
    EXPECT_FALSE(platform::MatchesImageName(entry({QStringLiteral("/opt/fbserver-zun-migr2019.exe/x")}), image));
    EXPECT_FALSE(platform::MatchesImageName(entry({}), image));
}

// Each test gets its own folder with its own copy of sleep, whose argument sets how long the
// process lives.
class PlatformProcess : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // The test's process id in the name keeps KillProcessesByImageName away from the processes
        // of another test run on the same machine.
        FImage = QStringLiteral("zun-probe-%1.exe").arg(::getpid());
        FProgram = FDir.filePath(FImage);
        // QFile::copy carries the permissions over, so the copy can be executed.
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), FProgram));
    }

    // Asks the platform's own snapshot, which leaves out zombies; ProcEntryExists sees them as
    // well.
    bool Listed(qint64 APid)
    {
        for (const TProcessEntry& e : FPlatform.ProcessSnapshot())
            if (e.ProcessId == APid)
                return true;
        return false;
    }
    // The entry lasts until the parent has reaped the child, so false means ended and reaped.
    static bool ProcEntryExists(qint64 APid) { return QFileInfo::exists(QStringLiteral("/proc/%1").arg(APid)); }

    QTemporaryDir FDir;
    QString FImage;
    QString FProgram;
    TNativePlatform FPlatform;
};

TEST_F(PlatformProcess, StartedProcessIsListedUnderItsImageAndTerminateReapsIt)
{
    auto p = FPlatform.StartProcess(FProgram, {QStringLiteral("60")}, FDir.path(), false);
    ASSERT_NE(p, nullptr);
    const qint64 pid = p->ProcessId();
    EXPECT_TRUE(p->Running());
    bool found = false;
    for (const TProcessEntry& e : FPlatform.ProcessSnapshot())
        if (e.ProcessId == pid) {
            found = true;
            EXPECT_TRUE(e.ExeFiles.contains(FProgram)) << e.ExeFiles.join(QLatin1Char(' ')).toStdString();
            // The upper-case name shows that a real snapshot entry is matched without regard to
            // case.
            EXPECT_TRUE(platform::MatchesImageName(e, FImage.toUpper()));
        }
    EXPECT_TRUE(found);
    // Both sides are made canonical, since the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).canonicalFilePath(), QDir(FDir.path()).canonicalPath());

    FPlatform.TerminateProcess(*p, 0);
    EXPECT_FALSE(p->Running());
    EXPECT_FALSE(ProcEntryExists(pid));  // reaped: no zombie left
    FPlatform.TerminateProcess(*p, 0);   // a second time does nothing
}

// The "./" counts from the folder passed to StartProcess, not from the folder the tests run in,
// where no such program was put.
TEST_F(PlatformProcess, RelativeProgramIsFoundInTheWorkingFolder)
{
    auto p = FPlatform.StartProcess(QStringLiteral("./") + FImage, {QStringLiteral("60")}, FDir.path(), false);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->Running());
    FPlatform.TerminateProcess(*p, 0);
}

// A failed start is reported by a null pointer, so callers have to test the handle before using
// it.
TEST_F(PlatformProcess, MissingProgramGivesNoHandle)
{
    EXPECT_EQ(FPlatform.StartProcess(FDir.filePath(QStringLiteral("absent.exe")), {}, FDir.path(), false), nullptr);
}

TEST_F(PlatformProcess, KillToolEndsEveryProcessOfTheImageAndLeavesNoZombie)
{
    auto a = FPlatform.StartProcess(FProgram, {QStringLiteral("60")}, FDir.path(), false);
    auto b = FPlatform.StartProcess(FProgram, {QStringLiteral("60")}, FDir.path(), false);
    ASSERT_TRUE(a && b);
    // A third process under another image name shows that the kill goes by name and not by parent
    // or folder.
    const QString other = FDir.filePath(QStringLiteral("zun-other-%1.exe").arg(::getpid()));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), other));
    auto c = FPlatform.StartProcess(other, {QStringLiteral("60")}, FDir.path(), false);
    ASSERT_TRUE(c);

    FPlatform.KillProcessesByImageName(FImage.toUpper());
    // The /proc checks come before Running, which reaps an ended child itself and would hide a
    // zombie left by the kill.
    EXPECT_FALSE(ProcEntryExists(a->ProcessId()));
    EXPECT_FALSE(ProcEntryExists(b->ProcessId()));
    EXPECT_FALSE(a->Running());
    EXPECT_TRUE(c->Running());
    EXPECT_TRUE(Listed(c->ProcessId()));
    FPlatform.TerminateProcess(*a, 0);  // already gone: nothing happens
    FPlatform.TerminateProcess(*c, 0);
}

// The process ends at once, and nothing asks its handle about it, so it stays a zombie until
// Running is called below.
TEST_F(PlatformProcess, EndedButUnreapedProcessIsNotListed)
{
    auto p = FPlatform.StartProcess(FProgram, {QStringLiteral("0")}, FDir.path(), false);
    ASSERT_NE(p, nullptr);
    const qint64 pid = p->ProcessId();
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // At most 200 looks 10 ms apart, about two seconds.
    for (int i = 0; i < 200; ++i) {  // until it is a zombie
        stat.open(QIODevice::ReadOnly);
        const QByteArray s = stat.readAll();
        stat.close();
        // The state letter follows the program name, which stands in parentheses and may itself
        // contain one, hence the last ')'. In "12 (x.exe) Z 1" the letter is two places after it.
        if (s.mid(s.lastIndexOf(')') + 2, 1) == "Z")
            break;
        QThread::msleep(10);
    }
    // The order of these four checks is the test: the entry still exists, the snapshot leaves it
    // out, Running reaps it, and then the entry is gone.
    EXPECT_TRUE(ProcEntryExists(pid));
    EXPECT_FALSE(Listed(pid));
    EXPECT_FALSE(p->Running());  // and now it is reaped
    EXPECT_FALSE(ProcEntryExists(pid));
}

// A loopback socket bound to a free port, listening or not.
struct TLoopbackSocket {
    explicit TLoopbackSocket(bool AListen)
    {
        Fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, which lets the system choose a free one.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(Fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // Reads back the port that bind chose; the field is in network byte order.
        socklen_t len = sizeof addr;
        ::getsockname(Fd, reinterpret_cast<sockaddr*>(&addr), &len);
        Port = ntohs(addr.sin_port);
        // Without listen, connections are refused while the port stays taken, so no other program
        // can start to answer on it during the test.
        if (AListen)
            ::listen(Fd, 4);
    }
    ~TLoopbackSocket() { ::close(Fd); }
    int Fd = -1;
    int Port = 0;
};

TEST_F(PlatformProcess, WaitForInputIdleEndsWhenThePortAcceptsOrTheProcessEnds)
{
    auto p = FPlatform.StartProcess(FProgram, {QStringLiteral("60")}, FDir.path(), false);
    ASSERT_NE(p, nullptr);
    {
        // The block closes the listening socket before the cases that need no listener.
        TLoopbackSocket listening(true);
        EXPECT_TRUE(FPlatform.WaitForInputIdle(*p, QString::number(listening.Port)));
    }
    // The process still runs here, so the false result comes from the port text.
    EXPECT_FALSE(FPlatform.WaitForInputIdle(*p, QStringLiteral("not a port")));
    FPlatform.TerminateProcess(*p, 0);

    // Nothing listens: the wait ends with the process, a short while after it
    // and not at the time limit.
    TLoopbackSocket closed(false);
    // With "0" the process is over at about the time the wait begins; with "0.2" it ends during
    // the wait.
    for (const char* lifetime : {"0", "0.2"}) {
        SCOPED_TRACE(lifetime);
        auto q = FPlatform.StartProcess(FProgram, {QString::fromLatin1(lifetime)}, FDir.path(), false);
        ASSERT_NE(q, nullptr);
        QElapsedTimer waited;
        waited.start();
        EXPECT_FALSE(FPlatform.WaitForInputIdle(*q, QString::number(closed.Port)));
        static_assert(TNativePlatform::InputIdleTimeoutMs > 5000, "the bound lies well below the wait's limit");
        // Far below the time limit, so passing shows that the end of the process stopped the wait.
        EXPECT_LT(waited.elapsed(), 5000);
        EXPECT_FALSE(q->Running());
    }
}

TEST_F(PlatformProcess, WaitForInputIdleEndsAtItsLimitWhileTheProcessRunsAndNothingListens)
{
    auto p = FPlatform.StartProcess(FProgram, {QStringLiteral("60")}, FDir.path(), false);
    ASSERT_NE(p, nullptr);
    TLoopbackSocket closed(false);
    // Set on the fixture's own platform object, so the other tests keep the default limit.
    FPlatform.SetInputIdleTimeout(400);
    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(FPlatform.WaitForInputIdle(*p, QString::number(closed.Port)));
    // The lower bound shows that the wait used its whole limit; the upper one is wide to allow for
    // a slow machine. That the process still runs rules out the other way to end.
    EXPECT_GE(waited.elapsed(), 400);
    EXPECT_LT(waited.elapsed(), 5000);
    EXPECT_TRUE(p->Running());
    FPlatform.TerminateProcess(*p, 0);
}

// What AWork gives when it runs in a child process as user nobody (without
// groups), or a null array when the child cannot become nobody.
QByteArray AsNobody(const std::function<QByteArray()>& AWork)
{
    // Carries the result from the child to the parent: the child writes to channel[1] and the
    // parent reads from channel[0].
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        // The user id goes last, because dropping the groups and changing the group id need the
        // root rights that setuid gives up. The child leaves through _exit, so the parent's
        // destructors and the test framework's cleanup do not run twice.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const QByteArray result = AWork();
        // The exit code is 0 just when the whole result was written, so a shortened one is not
        // taken for an answer.
        const ssize_t n = ::write(channel[1], result.constData(), static_cast<size_t>(result.size()));
        ::_exit(n == result.size() ? 0 : 3);
    }
    ::close(channel[1]);
    // The parent has closed its writing end, so read returns 0 once the child is gone. Reading
    // comes before waitpid, because a child blocked on a full pipe would not end.
    QByteArray result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, n);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives a null array too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? result : QByteArray();
}

TEST(PlatformFolders, AFolderThatCannotBeEnteredNamesItsOwnerAndItsGroupOnlyWhenTheGroupMayEnter)
{
    // Both chown to another group and the change to nobody in AsNobody need root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make folders of other owners";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // QTemporaryDir makes its folder for the owner alone. Without this, nobody would be stopped
    // there and not at the folder under test.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    // The group's number differs between systems; 1 is the fallback where no group of that name
    // exists.
    const gid_t group = ::getgrnam("daemon") ? ::getgrnam("daemon")->gr_gid : 1;
    struct Case {
        const char* Name;
        mode_t Mode;
        const char* Owner;
        const char* Group;  // expected, empty when the group may not enter
    };
    // To enter a folder takes the execute bit, the 1 in the group's digit: 5 and 1 have it, 6 is
    // read and write without it. Hence 0760 names no group and 0710 does.
    const Case cases[] = {
        {"solo-el-dueno", 0700, "root", ""},
        {"dueno-y-grupo", 0750, "root", "daemon"},
        {"grupo-sin-entrar", 0760, "root", ""},
        {"grupo-solo-entra", 0710, "root", "daemon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString folder = dir.filePath(QLatin1String(c.Name));
        // The closed folder lies two levels above the file, so the answer has to name that folder
        // and not "dentro".
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/dentro")));
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, group), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.Mode), 0);
        const QString file = folder + QStringLiteral("/dentro/security2.fdb");
        // The three fields are joined by bars to pass through the pipe as one text. The file
        // itself is not created, as the question is about the folders on the way to it.
        const QByteArray seen = AsNobody([&file] {
            TNativePlatform p;
            const TUnsearchableFolder f = p.UnsearchableFolder(file);
            return (f.Path + QLatin1Char('|') + f.Owner + QLatin1Char('|') + f.Group).toUtf8();
        });
        // The name is looked up by number, as the fallback group may be called something else;
        // "daemon" in the table merely marks that a group is expected.
        const QString daemon = QString::fromLocal8Bit(::getgrgid(group)->gr_name);
        EXPECT_EQ(QString::fromUtf8(seen),
                  QStringLiteral("%1|%2|%3").arg(folder, QLatin1String(c.Owner), *c.Group ? daemon : QString()));
    }
    // Root enters every folder.
    TNativePlatform p;
    // This is the 0700 folder of the first case, which nobody could not enter.
    EXPECT_TRUE(p.UnsearchableFolder(dir.filePath(QStringLiteral("solo-el-dueno/dentro/x"))).Path.isEmpty());
}

TEST(PlatformFileHolders, TheProcessesThatHoldAFileByAnyNameAndWhetherAllCouldBeSeen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("security2.fdb"));
    const QString other = dir.filePath(QStringLiteral("otro-nombre.fdb"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    // A hard link gives the same file a second name, so a holder has to be found by the file's
    // identity and not by the path it was opened with.
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()), 0);
    TNativePlatform p;
    const auto holds = [](const TFileHolders& AHolders, qint64 APid) {
        return std::any_of(AHolders.Processes.begin(), AHolders.Processes.end(),
                           [APid](const TProcessEntry& e) { return e.ProcessId == APid; });
    };
    // A file that nobody has open and a file that does not exist both give an empty list.
    EXPECT_TRUE(p.ProcessesHoldingFile(file).Processes.empty());
    EXPECT_TRUE(p.ProcessesHoldingFile(dir.filePath(QStringLiteral("absent.fdb"))).Processes.empty());

    // From here the test process itself is the holder to be found.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    for (const QString& name : {file, other}) {
        SCOPED_TRACE(name.toStdString());
        const TFileHolders holders = p.ProcessesHoldingFile(name);
        EXPECT_TRUE(holds(holders, ::getpid()));
        EXPECT_EQ(holders.Processes.size(), 1u);
        // An ordinary user cannot read the descriptors of other users' processes, so a complete
        // answer is expected from root alone.
        if (::geteuid() == 0) {
            EXPECT_TRUE(holders.Complete);
        }
    }
    f.close();

    // Another user sees only its own processes' files: the answer says so.
    if (::geteuid() == 0) {
        // Lets nobody reach and read the file, so that the result depends on which processes it
        // can see and not on access to the file.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
        const QByteArray seen = AsNobody([&file] {
            const TFileHolders h = TNativePlatform().ProcessesHoldingFile(file);
            return QByteArray(h.Complete ? "complete" : "incomplete");
        });
        EXPECT_EQ(seen, QByteArray("incomplete"));
    }
}

TEST(PlatformPort, EmptyPortIsTheClientsDefaultAndAnythingElseMustBeAPortNumber)
{
    // An empty text gives the default, but blanks alone give 0, so emptiness is judged before the
    // blanks are cut. 0 also stands for everything refused, 65536 and "30a" included; 1 and 65535
    // are the outermost ports accepted.
    const std::pair<const char*, int> cases[] = {
        {"", 3050},   {"3051", 3051}, {" 3052 ", 3052}, {"1", 1},      {"65535", 65535},
        {"0", 0},     {"65536", 0},   {"-1", 0},        {"   ", 0},    {"30a", 0},
        {"3050x", 0}, {"x", 0}};
    for (const auto& [text, port] : cases)
        EXPECT_EQ(platform::PortNumber(QString::fromLatin1(text)), port) << "'" << text << "'";
}

TEST(PlatformPort, AServiceNameIsThePortTheSystemGivesIt)
{
    for (const char* name : {"gds_db", "ssh"}) {
        const servent* s = ::getservbyname(name, "tcp");
        // Not every system's services list has both names, so a missing one is passed over.
        if (!s)
            continue;
        // s_port is in network byte order and has to be turned before the comparison.
        EXPECT_EQ(platform::PortNumber(QString::fromLatin1(name)), ntohs(static_cast<uint16_t>(s->s_port))) << name;
        EXPECT_EQ(platform::PortNumber(QStringLiteral(" %1 ").arg(QLatin1String(name))), ntohs(static_cast<uint16_t>(s->s_port)));
    }
    EXPECT_EQ(platform::PortNumber(QStringLiteral("no-such-service-zun")), 0);
}

// The same Zelmora.ini in each encoding a Windows editor saves it in.
TEST(PlatformIniFile, ReadsUtf8AndUtf16WithTheirByteOrderMarksAlike)
{
    // The euro sign and ñ take several bytes in UTF-8, and U+1D11E takes a surrogate pair in
    // UTF-16. The quoted value begins and ends with a blank, which the reader must keep while
    // removing the quotes.
    const QString text = QStringLiteral("[Firebird25]\r\npuerto=3051\r\nsysdba_password=contraseña\r\n"
                                        "[Firebird30]\r\nsysdba_password=\" ñu € \U0001D11E \"\r\n");
    struct Case {
        const char* Name;
        QStringConverter::Encoding Encoding;
        bool Mark;
    };
    // UTF-8 is the one encoding tried without a mark; both UTF-16 forms carry theirs.
    const Case cases[] = {{"UTF-8", QStringConverter::Utf8, false},
                          {"UTF-8 with mark", QStringConverter::Utf8, true},
                          {"UTF-16 LE with mark", QStringConverter::Utf16LE, true},
                          {"UTF-16 BE with mark", QStringConverter::Utf16BE, true}};
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = dir.filePath(QString::fromLatin1(c.Name) + QStringLiteral(".ini"));
        QStringEncoder encoder(c.Encoding, c.Mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(encoder.encode(text));
        f.close();
        const TIniFile ini(file);
        // The default "-" occurs nowhere as a value, so a section or key that was not found shows
        // up as a failure.
        EXPECT_EQ(ini.ReadString(QStringLiteral("Firebird25"), QStringLiteral("puerto"), QStringLiteral("-")),
                  QStringLiteral("3051"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("Firebird25"), QStringLiteral("sysdba_password"), QStringLiteral("-")),
                  QStringLiteral("contraseña"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("Firebird30"), QStringLiteral("sysdba_password"), QStringLiteral("-")),
                  QStringLiteral(" ñu € \U0001D11E "));
    }
    // Half a character at the end of a UTF-16 file is not lost silently.
    EXPECT_EQ(TIniFile::DecodeText(QByteArray("\xFF\xFE" "a\0b", 5)), QStringLiteral("a\uFFFD"));
    // A second mark after the first is text.
    EXPECT_EQ(TIniFile::DecodeText(QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFk")), QStringLiteral("\uFEFFk"));
}

TEST(PlatformFiles, FilesFoldersAndEnvironment)
{
    TNativePlatform p;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.fdb"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // A symbolic link inside the folder that points back to the folder itself.
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath(QStringLiteral("link"))));
    EXPECT_TRUE(p.FileExists(file));
    // A folder is no file, and further down a file is no folder: each question is about the kind
    // as well as the existence.
    EXPECT_FALSE(p.FileExists(dir.path()));
    EXPECT_FALSE(p.FileExists(dir.filePath(QStringLiteral("b.fdb"))));
    EXPECT_FALSE(p.FileExists(QString()));
    // A trailing slash is accepted, and in the next check a symbolic link to a folder counts as a
    // folder.
    EXPECT_TRUE(p.DirectoryExists(dir.path() + QLatin1Char('/')));
    EXPECT_TRUE(p.DirectoryExists(dir.filePath(QStringLiteral("link/"))));
    EXPECT_FALSE(p.DirectoryExists(file));
    EXPECT_FALSE(p.DirectoryExists(QString()));

    qputenv("ZUN_PLATFORM_PROBE", "valor ñ");
    EXPECT_EQ(p.GetEnvironmentVariable(QStringLiteral("ZUN_PLATFORM_PROBE")), QStringLiteral("valor ñ"));
    // The variable belongs to the whole test process, so it is removed again; reading it
    // afterwards shows that an unset variable gives an empty string.
    qunsetenv("ZUN_PLATFORM_PROBE");
    EXPECT_EQ(p.GetEnvironmentVariable(QStringLiteral("ZUN_PLATFORM_PROBE")), QString());
}

}  // namespace
