#include "DataServer.h"

#include "support/TestServer.h"

#include <gtest/gtest.h>

namespace datatest {

QString TestDatabaseName(const QString& APrefix)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QStringLiteral("%1_%2_%3.fdb")
        .arg(APrefix, QString::fromLatin1(info->test_suite_name()), QString::fromLatin1(info->name()))
        .replace(QLatin1Char('/'), QLatin1Char('_'));
}

Env Connect(const QString& ASchema)
{
    return Open(zuntest::CreateDatabase(zuntest::SharedServer(), TestDatabaseName(QStringLiteral("data")), ASchema));
}

Env Open(const QString& APath)
{
    const zuntest::ServerInfo& server = zuntest::SharedServer();
    Env env;
    env.Path = APath;
    env.Db = std::make_unique<TzunDADatabase>();
    env.Tr = std::make_unique<TzunDATransaction>();
    env.Tr->SetDefaultDatabase(env.Db.get());
    env.Db->SetDefaultTransaction(env.Tr.get());
    env.Db->SetLibraryName(QStringLiteral("fbclient30.dll"));
    env.Db->SetDatabase(server.Dsn(env.Path));
    env.Db->SetUsername(QStringLiteral("SYSDBA"));
    env.Db->SetPassword(server.Password);
    env.Db->Open();
    return env;
}

std::unique_ptr<TzunDAQuery> Env::Query(const QString& ASql) const
{
    auto q = std::make_unique<TzunDAQuery>();
    q->SetDatabase(Db.get());
    q->SetTransaction(Tr.get());
    if (!ASql.isEmpty())
        q->GetSQL()->Add(ASql);
    return q;
}

void Env::Exec(const QString& ASql) const
{
    auto q = Query(ASql);
    q->ExecQuery();
    Tr->Commit();
}

}  // namespace datatest
