#include "DataServer.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace datatest {

namespace {
// The connection to ADsn with its default transaction, opened.
Env Attach(const QString& ADsn)
{
    Env env;
    env.Dsn = ADsn;
    env.Db = zuntest::NewConnection(zuntest::SharedServer(), env.Dsn);
    env.Tr = std::make_unique<TzunDATransaction>();
    env.Tr->SetDefaultDatabase(env.Db.get());
    env.Db->SetDefaultTransaction(env.Tr.get());
    env.Db->Open();
    return env;
}
}  // namespace

QString TestDatabaseName(const QString& APrefix)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QStringLiteral("%1_%2_%3.fdb")
        .arg(APrefix, QString::fromLatin1(info->test_suite_name()), QString::fromLatin1(info->name()))
        .replace(QLatin1Char('/'), QLatin1Char('_'));
}

Env Connect(const QString& ASchema)
{
    return Attach(zuntest::MakeDatabase(zuntest::SharedServer(), ASchema));
}

Env Open(const QString& APath)
{
    return Attach(zuntest::SharedServer().Dsn(APath));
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
