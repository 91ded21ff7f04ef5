/*
 * Gives a test its own connection and transaction on the shared server, from a new database built
 * with a schema or from an existing file. Both ways tie the transaction to the connection before
 * opening it. Queries then borrow that pair by raw pointer, so the Env must stay alive while they
 * run.
 */
#include "DataServer.h"

#include "driver/FbClient.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <vector>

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
    // Parameterized tests have slashes in their names: Suite/0 becomes Suite_0, so the result
    // stays one file name.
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
    // Also commits pending work of other queries on this Env, as they share the transaction.
    Tr->Commit();
}

void Env::ExecWithId(const QString& ASql, short ASqlType, const ISC_QUAD& AId) const
{
    const auto lib = Db->GetClientLib();
    ISC_QUAD id = AId;
    std::vector<char> area(XSQLDA_LENGTH(1));
    auto* in = reinterpret_cast<XSQLDA*>(area.data());
    in->version = SQLDA_VERSION1;
    in->sqln = in->sqld = 1;
    short notNull = 0;
    // The low bit marks the value as nullable, so the client reads the indicator, where 0 means
    // not null.
    in->sqlvar[0].sqltype = static_cast<ISC_SHORT>(ASqlType | 1);
    in->sqlvar[0].sqllen = sizeof id;
    in->sqlvar[0].sqldata = reinterpret_cast<char*>(&id);
    in->sqlvar[0].sqlind = &notNull;
    const QByteArray sql = ASql.toUtf8();
    ISC_STATUS_ARRAY st = {};
    // Left uncommitted for the caller; length 0 means the text is null-terminated.
    lib->isc_dsql_execute_immediate(st, Db->GetHandle(), Tr->GetHandle(), 0, sql.constData(), SQL_DIALECT_V6, in);
    lib->Check(st);
}

}  // namespace datatest
