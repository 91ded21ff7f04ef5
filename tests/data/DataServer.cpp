#include "DataServer.h"

#include "support/TestDatabase.h"

namespace datatest {

Env Connect(const QString& ASchema)
{
    const zuntest::ServerInfo& server = zuntest::SharedServer();
    Env env;
    env.Dsn = zuntest::MakeDatabase(server, ASchema);
    env.Db = zuntest::NewConnection(server, env.Dsn);
    env.Tr = std::make_unique<TzunDATransaction>();
    env.Tr->SetDefaultDatabase(env.Db.get());
    env.Db->SetDefaultTransaction(env.Tr.get());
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
