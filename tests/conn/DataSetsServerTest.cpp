// The connection's datasets and its own statement.

#include "ServerHelpers.h"
#include "driver/IBCDataSet.h"
#include "driver/IBCParams.h"
#include "driver/IBCSQL.h"
#include "rtl/Exceptions.h"
#include "support/PlainDataSet.h"

#include <gtest/gtest.h>

using zuntest::MakeDatabase;
using zuntest::NewConnection;

namespace {

const zuntest::ServerInfo& Server() { return zuntest::SharedServer(); }

using zuntest::PlainDataSet;

// A query of the driver's family whose closing fails.
class RefusingQuery : public TIBCQuery {
public:
    using TIBCQuery::TIBCQuery;
    // Starts as true so that the first closing round fails. It has to be switched off before this
    // query can be closed.
    bool Refuse = true;

protected:
    // Throws ahead of the inherited step, so the closing is broken off and the query stays active.
    void DoBeforeClose() override
    {
        if (Refuse)
            throw EDatabaseError(QStringLiteral("refused"));
        TIBCQuery::DoBeforeClose();
    }
};

TEST(DataSetsServer, CloseDataSetsClosesTheFamilyLastToFirstAndStopsAtAFailure)
{
    const QString dsn = MakeDatabase(Server());
    auto db = NewConnection(Server(), dsn);
    TzunDATransaction t;
    t.SetDefaultDatabase(db.get());
    db->SetDefaultTransaction(&t);
    db->Open();
    t.StartTransaction();

    // Setting the connection is what puts a query on the connection's dataset list, so the order
    // of these calls fixes the closing order.
    auto query = [&](TIBCQuery* q) {
        q->SetConnection(db.get());
        q->SetTransaction(&t);
        q->GetSQL()->Add(QStringLiteral("select rdb$relation_name from rdb$relations"));
        q->Open();
        EXPECT_TRUE(q->GetActive());
    };
    TIBCQuery first;
    RefusingQuery refusing;
    PlainDataSet plain;
    TIBCQuery last;
    query(&first);
    query(&refusing);
    plain.Open();
    // The plain dataset isn't of the driver's family and is attached by hand. It lands third,
    // between refusing and last.
    db->AttachDataSet(&plain);
    query(&last);
    ASSERT_EQ(db->GetDataSetCount(), 4);

    // The walk goes backwards: last is closed, plain is skipped as a stranger, refusing throws,
    // and the exception ends the walk before first.
    EXPECT_THROW(db->CloseDataSets(), EDatabaseError);
    EXPECT_FALSE(last.GetActive());
    EXPECT_TRUE(plain.GetActive());
    EXPECT_TRUE(refusing.GetActive());
    EXPECT_TRUE(first.GetActive());  // not reached

    // With the refusal gone a second call finishes the job. It meets last already closed and must
    // cope with that.
    refusing.Refuse = false;
    db->CloseDataSets();
    EXPECT_FALSE(refusing.GetActive());
    EXPECT_FALSE(first.GetActive());
    EXPECT_TRUE(plain.GetActive());
    EXPECT_EQ(db->GetDataSetCount(), 4);  // closing detaches nothing
    db->DetachDataSet(&plain);
    t.Commit();
}

TEST(DataSetsServer, ParamByNameFindsTheParametersOfTheConnectionsOwnStatement)
{
    TzunDADatabase db;
    TIBCSQL* sql = db.GetSQL();
    EXPECT_EQ(db.GetSQL(), sql);
    sql->GetSQL()->Add(QStringLiteral("update t set name = :Name where id = :ID"));
    // The database is never opened here, so the parameters must come from the statement's text
    // alone. The lookup ignores case: id finds :ID.
    TIBCParam* id = db.ParamByName(QStringLiteral("id"));
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id, sql->ParamByName(QStringLiteral("ID")));
    EXPECT_NE(db.ParamByName(QStringLiteral("NAME")), id);
    try {
        db.ParamByName(QStringLiteral("Other"));
        FAIL() << "found";
    } catch (const EDatabaseError& e) {
        // The message repeats the name as the caller wrote it.
        EXPECT_EQ(e.Message(), QStringLiteral("Parameter 'Other' not found"));
    }
}

TEST(DataSetsServer, ConnectionsOwnStatementRunsOnItAndOutlivesACloseAndReopen)
{
    const QString dsn = MakeDatabase(Server(), QStringLiteral("create table t (id integer);"));
    auto db = NewConnection(Server(), dsn);
    TzunDATransaction t;
    t.SetDefaultDatabase(db.get());
    db->SetDefaultTransaction(&t);
    db->Open();
    TIBCSQL* sql = db->GetSQL();
    sql->GetSQL()->Add(QStringLiteral("insert into t values (:ID)"));
    t.StartTransaction();
    // Executed once per attachment, with 7 and then 8, so two rows at the end mean that both runs
    // reached the table.
    db->ParamByName(QStringLiteral("ID"))->SetValue(7);
    sql->Execute();
    t.Commit();
    db->Close();  // releases the statement's server state
    db->Open();
    t.StartTransaction();
    // Text and parameters survive the close, so only the value is set again. The statement itself
    // has to be prepared anew, as its old handle belonged to the closed attachment.
    db->ParamByName(QStringLiteral("ID"))->SetValue(8);
    sql->Execute();
    t.Commit();
    EXPECT_EQ(conntest::CountRows(*db, QStringLiteral("t")), 2);
}

}  // namespace
