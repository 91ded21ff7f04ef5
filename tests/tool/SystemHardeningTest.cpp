// Platform services against what another user or a site's system can put in
// their way: configuration files that are not regular files or are huge.

#include "platform/IniFiles.h"
#include "rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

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
        const QByteArray head = "[Firebird25]\npuerto=3051\n;";
        f.write(head + QByteArray(size - head.size(), 'x'));
    }
    for (const QString& path : {fifo, zero, big}) {
        SCOPED_TRACE(path.toStdString());
        try {
            const TIniFile ini(path);
            ADD_FAILURE() << "read";
        } catch (const EFOpenError& e) {
            EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
        }
    }
    const TIniFile ini(edge);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Firebird25"), QStringLiteral("puerto"), QString()),
              QStringLiteral("3051"));
}

}  // namespace

#include "driver/FbClient.h"

namespace {

// Whether a file of that name is mapped into this process.
bool Mapped(const QByteArray& AName)
{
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
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(Mapped("libfbclient.so"));
    // Loaded again, it is the same image.
    EXPECT_NO_THROW(TFbClient::Load(QStringLiteral("fbclient25.dll"))->GetClientVersion());
}

}  // namespace
