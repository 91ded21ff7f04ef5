// The processes that have a file open, against a private Firebird server
// that has its database open while a connection is attached to it.

#include "platform/NativePlatform.h"
#include "support/TestDatabase.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <unistd.h>

namespace {

bool Holds(const TFileHolders& AHolders, qint64 APid)
{
    return std::any_of(AHolders.Processes.begin(), AHolders.Processes.end(),
                       [APid](const TProcessEntry& e) { return e.ProcessId == APid; });
}

TEST(FileHoldersServer, AServerWithTheDatabaseOpenIsFoundByEitherNameAndNotOnceItClosedIt)
{
    zuntest::PrivateServer server;
    ASSERT_TRUE(server.Running());
    const QString dsn = zuntest::MakeDatabase(server.Info(), QStringLiteral("create table t (id integer);\n"));
    const QString file = dsn.mid(dsn.indexOf(QLatin1Char(':')) + 1);
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    // The same file by a second name.
    const QString other = server.Info().File(QStringLiteral("second-name.fdb"));
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()), 0);

    TNativePlatform platform;
    auto db = zuntest::NewConnection(server.Info(), dsn);
    db->Open();
    for (const QString& name : {file, other}) {
        SCOPED_TRACE(name.toStdString());
        const TFileHolders holders = platform.ProcessesHoldingFile(name);
        EXPECT_TRUE(Holds(holders, server.Pid()));
        for (const TProcessEntry& e : holders.Processes) {
            const QString names = e.ExeFiles.join(QLatin1Char(' '));
            if (e.ProcessId == server.Pid()) {
                EXPECT_TRUE(names.contains(QStringLiteral("firebird"))) << names.toStdString();
            }
        }
    }
    db->Close();
    // The server lets the file go with its last attachment.
    bool released = false;
    for (int i = 0; i < 100 && !released; ++i) {
        released = !Holds(platform.ProcessesHoldingFile(file), server.Pid());
        if (!released)
            ::usleep(50000);
    }
    EXPECT_TRUE(released);
}

}  // namespace
