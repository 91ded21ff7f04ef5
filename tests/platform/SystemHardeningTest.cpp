// Platform services against what another user or a site's system can put in
// their way: configuration files that are not regular files or are huge.

#include "platform/IniFiles.h"
#include "rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Plants four paths in a temporary folder and opens each through TIniFile: the FIFO, the link to
// the device and the oversized file must throw EFOpenError, while the file of exactly MaxFileSize
// bytes must still yield its value. The two sizes one byte apart pin the bound as inclusive.
TEST(SystemHardeningIni, OnlyARegularFileOfAtMostTheBoundIsRead)
{
    QTemporaryDir dir;
    // A FIFO that nobody writes to would block the read for ever.
    const QString fifo = dir.filePath(QStringLiteral("fifo.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A link to an endless device would grow without end.
    const QString zero = dir.filePath(QStringLiteral("zero.ini"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    // A regular file just past the bound, and one at it.
    const QString big = dir.filePath(QStringLiteral("big.ini"));
    const QString edge = dir.filePath(QStringLiteral("edge.ini"));
    for (const auto& [path, size] : {std::pair{big, TIniFile::MaxFileSize + 1}, std::pair{edge, TIniFile::MaxFileSize}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The head is 26 bytes and ends in a semicolon, so the filler becomes one long comment
        // line. The edge file thus gets MaxFileSize - 26 filler bytes and still holds just one
        // key.
        const QByteArray head = "[Firebird25]\npuerto=3051\n;";
        f.write(head + QByteArray(size - head.size(), 'x'));
    }
    for (const QString& path : {fifo, zero, big}) {
        SCOPED_TRACE(path.toStdString());
        try {
            const TIniFile ini(path);
            // Reached only when the constructor returned without throwing. ADD_FAILURE does not
            // leave the test, so the remaining paths are still tried.
            ADD_FAILURE() << "read";
        } catch (const EFOpenError& e) {
            EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
        }
    }
    const TIniFile ini(edge);
    // The default is an empty string, so 3051 can only have come from the file.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Firebird25"), QStringLiteral("puerto"), QString()),
              QStringLiteral("3051"));
}

}  // namespace

#include "driver/FbClient.h"

namespace {

// Whether a file of that name is mapped into this process.
bool Mapped(const QByteArray& AName)
{
    // On Linux this lists the path behind each file mapping. The search is for a substring, so a
    // name with a version suffix matches too; a list that cannot be opened counts as not mapped.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(AName);
}

TEST(SystemHardeningClient, TheClientLibraryStaysLoadedOnceItsLastUserIsGone)
{
    // The client leaves signal handlers and threads behind: were it unloaded,
    // a later signal would jump into unmapped memory.
    std::weak_ptr<TFbClient> weak;
    {
        const std::shared_ptr<TFbClient> lib = TFbClient::Load(QStringLiteral("fbclient30.dll"));
        weak = lib;
        ASSERT_TRUE(Mapped("libfbclient.so"));
    }
    // Shows that no hidden shared_ptr keeps the client object alive, so the mapping found next
    // outlives the object itself.
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(Mapped("libfbclient.so"));
    // Loaded again, it is the same image.
    EXPECT_NO_THROW(TFbClient::Load(QStringLiteral("fbclient25.dll"))->GetClientVersion());
}

}  // namespace

#include "conversion/ConversionUsuarios.h"
#include "platform/NativePlatform.h"

#include <QDir>
#include <unistd.h>

namespace {

const uid_t Nobody = 65534;

// A program file in a folder tree of its own, laid out like the private
// legacy server's below the working folder.
struct TProgramTree {
    QTemporaryDir Dir;
    QString Top() const { return Dir.filePath(QStringLiteral("Firebird-2.5.8.27089-0.amd64")); }
    QString Bin() const { return Top() + QStringLiteral("/bin"); }
    QString Program() const { return Bin() + QStringLiteral("/fbserver-zun-migr2019.exe"); }
    // The planted script creates this file, so its presence tells that the program ran.
    QString Marker() const { return Dir.filePath(QStringLiteral("ran")); }
    TProgramTree()
    {
        QDir().mkpath(Bin());
        QFile f(Program());
        f.open(QIODevice::WriteOnly);
        // The marker comes first, then exec replaces the shell, so the sleeping process keeps the
        // process id that was started.
        f.write("#!/bin/sh\ntouch " + QFile::encodeName(Marker()) + "\nexec sleep 30\n");
        // Linux refuses to execute a file still open for writing, and the script's text must be
        // flushed before anyone runs it.
        f.close();
        ::chmod(QFile::encodeName(Program()).constData(), 0755);
    }
};

// A failed ASSERT in this helper returns from the helper only; the calling test records the
// failure and goes on.
void ChangeMode(const QString& APath, mode_t AMode) { ASSERT_EQ(::chmod(QFile::encodeName(APath).constData(), AMode), 0); }
void ChangeOwner(const QString& APath, uid_t AOwner)
{
    // lchown changes a link itself rather than its target, and a group of -1 leaves the group as
    // it is.
    ASSERT_EQ(::lchown(QFile::encodeName(APath).constData(), AOwner, static_cast<gid_t>(-1)), 0);
}

TEST(SystemHardeningProgram, AProgramAnotherUserCouldHaveChangedIsNamedWithTheReason)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to another user";
    struct Case {
        const char* Name;
        std::function<void(const TProgramTree&)> Plant;
        std::function<QString(const TProgramTree&)> Untrusted;  // empty: trusted
        // Expected WritableByOthers, compared only when a path is reported. It also selects the
        // expected owner: the mode cases leave the file root's, the ownership cases give it to
        // nobody.
        bool Writable;
    };
    const auto none = [](const TProgramTree&) { return QString(); };
    const std::vector<Case> cases{
        {"as laid out (below the sticky /tmp)", [](const TProgramTree&) {}, none, false},
        {"program owned by another user", [](const TProgramTree& t) { ChangeOwner(t.Program(), Nobody); },
         [](const TProgramTree& t) { return t.Program(); }, false},
        {"program writable by its group", [](const TProgramTree& t) { ChangeMode(t.Program(), 0775); },
         [](const TProgramTree& t) { return t.Program(); }, true},
        {"folder above writable by anyone", [](const TProgramTree& t) { ChangeMode(t.Top(), 0777); },
         [](const TProgramTree& t) { return t.Top(); }, true},
        {"folder above owned by another user", [](const TProgramTree& t) { ChangeOwner(t.Bin(), Nobody); },
         [](const TProgramTree& t) { return t.Bin(); }, false},
        {"sticky folder open to anyone, our own entry", [](const TProgramTree& t) { ChangeMode(t.Top(), 01777); },
         none, false},
        {"sticky folder open to anyone, another user's entry",
         [](const TProgramTree& t) {
             // In a sticky folder, an entry can be renamed or removed only by its owner, the
             // folder's owner or root. Root's bin therefore passes in the case above, while a bin
             // owned by nobody is reported here.
             ChangeMode(t.Top(), 01777);
             ChangeOwner(t.Bin(), Nobody);
         },
         [](const TProgramTree& t) { return t.Bin(); }, false},
        {"bin a link to another user's folder",
         [](const TProgramTree& t) {
             const QString other = t.Dir.filePath(QStringLiteral("otro"));
             // The real folder moves away first to free the name for the link. The link stays
             // root's and only its target changes owner, so the expected path is the target, not
             // the link.
             QDir(t.Bin()).rename(t.Bin(), other);
             ChangeOwner(other, Nobody);
             QFile::link(other, t.Bin());
         },
         [](const TProgramTree& t) { return t.Dir.filePath(QStringLiteral("otro")); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new tree for each case keeps one case's modes and owners out of the next.
        TProgramTree tree;
        c.Plant(tree);
        TNativePlatform p;
        const TUntrustedFile u = p.UntrustedProgram(tree.Program());
        EXPECT_EQ(u.Path.toStdString(), c.Untrusted(tree).toStdString());
        if (!u.Path.isEmpty()) {
            EXPECT_EQ(u.WritableByOthers, c.Writable);
            EXPECT_EQ(u.Owner, c.Writable ? QStringLiteral("root") : QStringLiteral("nobody"));
        }
    }
}

TEST(SystemHardeningProgram, TheConversionDoesNotRunSuchAServerAndSaysWhichFileAndWhy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to another user";
    struct TRecording : TNativePlatform {
        QString Folder;
        QStringList Boxes;
        QString GetCurrentDir() override { return Folder; }
        void ShowMessageBox(TMessageKind, const QString& AText) override { Boxes << AText; }
    } platform;
    TPlatform* const previous = TPlatform::SetCurrent(&platform);
    TProgramTree tree;
    ChangeOwner(tree.Program(), Nobody);
    // The tree's root poses as the working folder, so the planted distribution lies directly below
    // it when the configuration is read.
    platform.Folder = tree.Dir.path();
    TConversionUsuarios conversion;
    // No Zelmora.ini: the private server's distribution is there, so reader=auto takes it.
    ASSERT_TRUE(conversion.LeerConfiguracion());
    const bool read = conversion.LeerSeguridadAnterior();
    TPlatform::SetCurrent(previous);
    EXPECT_FALSE(read);
    EXPECT_FALSE(conversion.GetServidor25Registrado());
    EXPECT_FALSE(QFile::exists(tree.Marker())) << "the program ran";
    // An ASSERT, because the checks below index the first box.
    ASSERT_EQ(platform.Boxes.size(), 1);
    EXPECT_TRUE(platform.Boxes[0].contains(tree.Program())) << platform.Boxes[0].toStdString();
    EXPECT_TRUE(platform.Boxes[0].contains(QStringLiteral("nobody"))) << platform.Boxes[0].toStdString();
}

}  // namespace
