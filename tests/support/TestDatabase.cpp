#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace zuntest {

QString MakeDatabase(const ServerInfo& AServer, const QString& ASql, const QString& ASuffix)
{
    // The executable's name keeps apart the databases of tests of the same
    // name in two executables that share a server.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QString name = QStringLiteral("%1_%2_%3%4.fdb")
                       .arg(QString::fromLocal8Bit(program_invocation_short_name),
                            QString::fromUtf8(info->test_suite_name()), QString::fromUtf8(info->name()), ASuffix);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return AServer.Dsn(CreateDatabase(AServer, name, ASql));
}

std::unique_ptr<TzunDADatabase> NewConnection(const ServerInfo& AServer, const QString& ADsn, QObject* AOwner)
{
    auto db = std::make_unique<TzunDADatabase>(AOwner);
    db->SetLibraryName(QStringLiteral("fbclient30.dll"));
    db->SetDatabase(ADsn);
    db->SetUsername(QStringLiteral("SYSDBA"));
    db->SetPassword(AServer.Password);
    return db;
}

}  // namespace zuntest
