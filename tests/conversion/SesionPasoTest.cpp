// A step's session on a server whose commit fails: the step's own failure is
// the one that reaches the caller, the release still happens, and a step that
// succeeded hears of the failed commit.

#include "conversion/SesionPaso.h"
#include "dataaccess/DAIBCDatabase.h"
#include "dataaccess/DAIBCQuery.h"
#include "driver/IBCError.h"
#include "support/TestDatabase.h"
#include "support/TestServer.h"

#include "support/QtPrint.h"

#include <gtest/gtest.h>

namespace {

// A database whose commits fail while the table holds the row 99.
const QString KSql = QStringLiteral(
    "create table t (id integer);\n"
    "create exception no_commit 'commit refused';\n"
    "set term ^;\n"
    "create trigger refuse_commit on transaction commit as begin\n"
    "  if (exists(select 1 from t where id = 99)) then exception no_commit;\n"
    "end^\n"
    "set term ;^\n");

// The attachments of the database other than the watcher's own.
int OtherAttachments(TzunDADatabase& AWatch)
{
    TzunDATransaction t;
    t.SetDefaultDatabase(&AWatch);
    TzunDAQuery q;
    q.SetDatabase(&AWatch);
    q.SetTransaction(&t);
    t.StartTransaction();
    q.GetSQL()->Add(QStringLiteral("select count(*) as N from mon$attachments where mon$attachment_id <> "
                                   "current_connection and mon$remote_protocol is not null"));
    q.ExecQuery();
    const int n = q.FieldByName(QStringLiteral("N"))->GetAsInteger();
    q.Close();
    t.Commit();
    return n;
}

TEST(SesionPaso, TheStepsOwnFailureWinsOverTheFailedCommitOfTheRelease)
{
    const zuntest::ServerInfo& server = zuntest::SharedServer();
    const QString dsn = zuntest::MakeDatabase(server, KSql);
    auto watch = zuntest::NewConnection(server, dsn);
    watch->Open();

    // The step fails after a change whose commit the server refuses.
    try {
        TSesionPaso sesion(QStringLiteral("fbclient30.dll"), dsn, QStringLiteral("SYSDBA"), server.Password);
        sesion.GetDatabase().Open();
        sesion.GetTransaction().StartTransaction();
        sesion.Ejecutar(QStringLiteral("insert into t values (99)"));
        sesion.GetQuery().GetSQL()->Clear();
        sesion.Ejecutar(QStringLiteral("select * from no_such_table"));
        ADD_FAILURE() << "the statement ran";
    } catch (const EIBCError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("NO_SUCH_TABLE"))) << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains(QStringLiteral("commit refused"))) << e.Message().toStdString();
    }
    EXPECT_EQ(OtherAttachments(*watch), 0);

    // A step that succeeded: Terminar raises the refused commit, and releases.
    TSesionPaso sesion(QStringLiteral("fbclient30.dll"), dsn, QStringLiteral("SYSDBA"), server.Password);
    sesion.GetDatabase().Open();
    sesion.GetTransaction().StartTransaction();
    sesion.Ejecutar(QStringLiteral("insert into t values (99)"));
    try {
        sesion.Terminar();
        ADD_FAILURE() << "the commit passed";
    } catch (const EIBCError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("commit refused"))) << e.Message().toStdString();
    }
    EXPECT_EQ(OtherAttachments(*watch), 0);
}

}  // namespace
