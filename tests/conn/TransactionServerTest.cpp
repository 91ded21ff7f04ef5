// The transaction against the private Firebird 3.0 server.

#include "ServerHelpers.h"
#include "driver/IBCError.h"
#include "rtl/Exceptions.h"

#include <gtest/gtest.h>

using conntest::CountRows;
using conntest::Execute;
using zuntest::MakeDatabase;
using zuntest::NewConnection;
using conntest::QueryNumber;

namespace {

// Runs transactions against a real server and checks them from outside. Most tests build a Pair:
// the transaction under test works through one connection, while a second one counts the rows, so
// uncommitted work stays invisible to the count. Errors are expected as exceptions, and after each
// refusal the tests also check that the state did not change. The two tests that stop the server
// start one of their own, because the shared one serves the other tests. Connections are declared
// before the transactions that use them, so that the transactions are destroyed first.
const zuntest::ServerInfo& Server() { return zuntest::SharedServer(); }

const QString KTable = QStringLiteral("create table t (id integer);");

// Two open connections to one fresh database and a transaction on the first.
struct Pair {
    // ASuffix goes to MakeDatabase. A test that builds one Pair after another in a loop passes a
    // different suffix each time.
    explicit Pair(const QString& ASuffix = {})
    {
        const QString dsn = MakeDatabase(Server(), KTable, ASuffix);
        Work = NewConnection(Server(), dsn);
        Watch = NewConnection(Server(), dsn);
        Transaction = std::make_unique<TzunDATransaction>();
        // The link is made in both directions: the transaction gets its connection, and the
        // connection gets its default transaction. It is done while both are idle, since an active
        // transaction refuses a new connection.
        Transaction->SetDefaultDatabase(Work.get());
        Work->SetDefaultTransaction(Transaction.get());
        Work->Open();
        Watch->Open();
    }
    ~Pair()
    {
        // The transaction goes while its connection still exists, then Work goes, and Watch
        // follows as an ordinary member. Resetting a pointer that a test has already emptied does
        // nothing, so tests may destroy either one early.
        Transaction.reset();
        Work.reset();
    }
    // Counts through Watch and without the transaction under test, so the result holds committed
    // rows, not the pending ones of Work.
    qint64 Seen() { return CountRows(*Watch, QStringLiteral("t")); }
    // Runs inside the Pair's transaction. The row stays pending until the test ends or retains
    // that transaction.
    void Insert(int AId) { Execute(*Work, *Transaction, QStringLiteral("insert into t values (%1)").arg(AId)); }

    std::unique_ptr<TzunDADatabase> Work;
    std::unique_ptr<TzunDADatabase> Watch;
    std::unique_ptr<TzunDATransaction> Transaction;
};

TEST(TransactionServer, CommitAndRollbackAsSeenFromASecondConnection)
{
    Pair p;
    TzunDATransaction& t = *p.Transaction;
    t.StartTransaction();
    EXPECT_TRUE(t.GetInTransaction());
    // GetHandle gives a pointer to the handle, hence the dereference. The handle is nonzero once
    // the server has started the transaction.
    EXPECT_NE(*t.GetHandle(), 0u);
    p.Insert(1);
    EXPECT_EQ(p.Seen(), 0);
    t.Commit();
    EXPECT_FALSE(t.GetInTransaction());
    EXPECT_EQ(p.Seen(), 1);

    t.StartTransaction();
    p.Insert(2);
    t.Rollback();
    EXPECT_FALSE(t.GetInTransaction());
    // Row 2 was rolled back, so the count is still the 1 left by the first commit.
    EXPECT_EQ(p.Seen(), 1);

    t.StartTransaction();
    p.Insert(3);
    // Commits row 3 but keeps the transaction open, so the next insert needs no new start. Watch
    // now sees rows 1 and 3.
    t.CommitRetaining();
    EXPECT_TRUE(t.GetInTransaction());
    EXPECT_EQ(p.Seen(), 2);
    p.Insert(4);
    // Undoes the work since the last retaining commit, which is row 4 alone. Row 3 was already
    // committed and stays, so the count remains 2.
    t.RollbackRetaining();
    EXPECT_TRUE(t.GetInTransaction());
    EXPECT_EQ(p.Seen(), 2);
    // Nothing is pending any more. This ends the transaction without changing the count.
    t.Commit();
    EXPECT_EQ(p.Seen(), 2);
}

TEST(TransactionServer, StartingTwiceOrChangingIsolationWhileActiveIsRefused)
{
    Pair p;
    TzunDATransaction& t = *p.Transaction;
    t.StartTransaction();
    // Writing the level it already has is refused all the same.
    for (auto attempt : {0, 1, 2, 3}) {
        SCOPED_TRACE(attempt);
        try {
            if (attempt == 0)
                t.StartTransaction();
            else if (attempt == 1)
                t.SetTPBMode(tpbRepeatableRead);
            else if (attempt == 2)
                t.SetTPBMode(tpbReadCommitted);
            else
                t.SetIsolationLevel(iblReadCommitted);
            ADD_FAILURE() << "accepted";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Can't perform operation on active transaction"));
        }
    }
    // Attempt 1 asked for repeatable read. The old level must survive the refusal, and the
    // transaction must still be open for the commit.
    EXPECT_EQ(t.GetTPBMode(), tpbReadCommitted);
    EXPECT_TRUE(t.GetInTransaction());
    t.Commit();
}

TEST(TransactionServer, ActiveTransactionRefusesANewConnectionAndNeitherSideKeepsIt)
{
    Pair p;
    TzunDATransaction& t = *p.Transaction;
    t.StartTransaction();
    // The connection's side: its default transaction stays none.
    EXPECT_THROW(p.Watch->SetDefaultTransaction(&t), EDatabaseError);
    // The setter must leave nothing half done: neither the default nor the list of transactions on
    // this connection may keep t.
    EXPECT_EQ(p.Watch->GetDefaultTransaction(), nullptr);
    EXPECT_EQ(p.Watch->GetTransactionsCount(), 0);
    t.Rollback();

    // The transaction's side: running on a connection it has no default for.
    TzunDATransaction other;
    // Work already has a default transaction. A second one can still be added to it and started,
    // without becoming its default.
    other.AddConnection(p.Work.get());
    other.StartTransaction();
    EXPECT_THROW(other.SetDefaultDatabase(p.Watch.get()), EDatabaseError);
    EXPECT_EQ(other.GetDefaultDatabase(), nullptr);
    // The one connection is Work, added above. The refused Watch was not added to the list.
    EXPECT_EQ(other.GetConnectionsCount(), 1);
    EXPECT_EQ(p.Watch->GetTransactionsCount(), 0);
    other.Rollback();
    // Idle, the same writes go through both ways.
    other.SetDefaultDatabase(p.Watch.get());
    EXPECT_EQ(other.GetDefaultDatabase(), p.Watch.get());
    // Setting the default database also registers the transaction with that connection, so the
    // count goes from 0 to 1.
    EXPECT_EQ(p.Watch->GetTransactionsCount(), 1);
}

TEST(TransactionServer, IsolationLevelsBehaveAsMapped)
{
    Pair p;
    TzunDATransaction& t = *p.Transaction;
    // Writes through Watch, so its commits come from outside t and show what each level of t lets
    // through.
    TIBCTransaction other;
    other.SetDefaultConnection(p.Watch.get());

    // Snapshot: a commit made after the start stays unseen.
    t.SetTPBMode(tpbRepeatableRead);
    t.StartTransaction();
    // The count before the foreign insert is 0. The same query after the foreign commit must give
    // 0 again, because the snapshot dates from the start of t.
    EXPECT_EQ(QueryNumber(*p.Work, t, QStringLiteral("select count(*) from t")), 0);
    other.StartTransaction();
    Execute(*p.Watch, other, QStringLiteral("insert into t values (1)"));
    other.Commit();
    EXPECT_EQ(QueryNumber(*p.Work, t, QStringLiteral("select count(*) from t")), 0);
    t.Commit();

    // Read committed: it is seen at once.
    t.SetTPBMode(tpbReadCommitted);
    t.StartTransaction();
    other.StartTransaction();
    Execute(*p.Watch, other, QStringLiteral("insert into t values (2)"));
    other.Commit();
    // Both foreign rows count: row 1 from the snapshot part, now visible to a new transaction, and
    // row 2, committed after this one started.
    EXPECT_EQ(QueryNumber(*p.Work, t, QStringLiteral("select count(*) from t")), 2);
    t.Commit();

    // A read-only level refuses writes; custom lines can make it nowait.
    t.SetIsolationLevel(iblReadOnlyReadCommitted);
    t.StartTransaction();
    EXPECT_THROW(p.Insert(3), EIBCError);
    // The refused insert does not end the transaction. It has to be closed here before the level
    // can be changed again.
    t.Rollback();

    // With the default mode the parameters come from the lines added below. The monitoring tables
    // then show what the server really received, with current_transaction picking this
    // transaction's own row.
    t.SetTPBMode(tpbDefault);
    t.GetTRParams()->Add(QStringLiteral("isc_tpb_concurrency"));
    t.GetTRParams()->Add(QStringLiteral("nowait"));
    t.StartTransaction();
    EXPECT_EQ(QueryNumber(*p.Work, t, QStringLiteral("select mon$isolation_mode from mon$transactions "
                                                     "where mon$transaction_id = current_transaction")),
              1);  // concurrency
    EXPECT_EQ(QueryNumber(*p.Work, t, QStringLiteral("select mon$lock_timeout from mon$transactions "
                                                     "where mon$transaction_id = current_transaction")),
              0);  // no wait
    t.Commit();
    // The lines stay in the list from one start to the next. Without the clearing, nowait would
    // still be there beside the timeout.
    t.GetTRParams()->Clear();
    t.GetTRParams()->Add(QStringLiteral("lock_timeout=7"));
    // A custom line also takes effect together with a named mode: the timeout of 7 reaches the
    // server although the mode is read committed.
    t.SetTPBMode(tpbReadCommitted);
    t.StartTransaction();
    EXPECT_EQ(QueryNumber(*p.Work, t, QStringLiteral("select mon$lock_timeout from mon$transactions "
                                                     "where mon$transaction_id = current_transaction")),
              7);
    t.Commit();
}

TEST(TransactionServer, SavepointsUndoPartOfTheWork)
{
    Pair p;
    TzunDATransaction& t = *p.Transaction;
    t.StartTransaction();
    p.Insert(1);
    t.SetSavePoint(QStringLiteral("SP1"));
    p.Insert(2);
    // Undoes row 2, inserted after SP1, and leaves row 1 and the transaction alone, so the count
    // inside the transaction is 1.
    t.RollBackToSavePoint(QStringLiteral("SP1"));
    EXPECT_TRUE(t.GetInTransaction());
    EXPECT_EQ(QueryNumber(*p.Work, t, QStringLiteral("select count(*) from t")), 1);
    // A name in double quotes may contain a blank. The quotes are part of the argument.
    t.SetSavePoint(QStringLiteral("\"Punto 2\""));
    p.Insert(3);
    // Releasing gives up the savepoint but not the work done since, so row 3 stays.
    t.ReleaseSavepoint(QStringLiteral("\"Punto 2\""));

    // The server refuses a savepoint that does not exist.
    try {
        t.RollBackToSavePoint(QStringLiteral("NO_SUCH"));
        ADD_FAILURE() << "accepted";
    } catch (const EIBCError& e) {
        // The refusal comes from the server and therefore carries its error code.
        EXPECT_NE(e.GetErrorCode(), 0);
    }
    // A name that is not an identifier never reaches the server as SQL.
    EXPECT_THROW(t.SetSavePoint(QStringLiteral("SP9; delete from t")), EDatabaseError);
    EXPECT_TRUE(t.GetInTransaction());
    t.Commit();
    // Rows 1 and 3 remain. The count also shows that the delete inside the bad savepoint name was
    // not run.
    EXPECT_EQ(p.Seen(), 2);
}

// A close action and the number of rows Watch must see after one insert and a Reset.
struct ResetCase {
    TIBCTransactionAction Action;
    qint64 RowsAfter;
};

// GoogleTest finds this by argument-dependent lookup and shows the action's number in messages
// instead of raw bytes.
void PrintTo(const ResetCase& c, std::ostream* os) { *os << "action " << int(c.Action); }

class TransactionReset : public ::testing::TestWithParam<ResetCase> {};

TEST_P(TransactionReset, EndsByTheCloseActionAndLeavesItIdle)
{
    Pair p;
    TzunDATransaction& t = *p.Transaction;
    t.SetTimeoutAction(GetParam().Action);
    // Counts the calls, to show that holders are told once when an active transaction ends and not
    // at all when it was idle.
    struct Holder : IServerStateHolder {
        int Released = 0;
        void ReleaseServerState() noexcept override { ++Released; }
    } holder;
    t.AddStateHolder(&holder);
    EXPECT_NO_THROW(t.Reset());  // idle: nothing to do
    EXPECT_EQ(holder.Released, 0);
    t.StartTransaction();
    p.Insert(1);
    t.Reset();
    // Holds for the retaining actions too: Reset has to end the transaction, so they must not
    // leave it open here.
    EXPECT_FALSE(t.GetInTransaction());
    EXPECT_EQ(holder.Released, 1);
    EXPECT_EQ(p.Seen(), GetParam().RowsAfter);
    t.StartTransaction();  // usable again
    t.Rollback();
}

// The retaining actions expect the same rows as their plain forms: 1 after a commit, 0 after a
// rollback.
INSTANTIATE_TEST_SUITE_P(Actions, TransactionReset,
                         ::testing::Values(ResetCase{taCommit, 1}, ResetCase{taRollback, 0},
                                           ResetCase{taCommitRetaining, 1}, ResetCase{taRollbackRetaining, 0}));

TEST(TransactionServer, DestroyedWhileActiveEndsByItsCloseActionNeverASilentCommit)
{
    for (auto [action, rows] : {std::pair{taRollback, 0}, std::pair{taCommit, 1}}) {
        SCOPED_TRACE(int(action));
        // The action's number is the suffix, which gives each round a database of its own. A row
        // committed in one round cannot disturb the count of the other.
        Pair p(QString::number(int(action)));
        p.Transaction->SetTimeoutAction(action);
        p.Transaction->StartTransaction();
        p.Insert(1);
        // Destroys the transaction while it is active. Its destructor has to apply the close
        // action and take itself off the connection, or Work would keep a dangling default.
        p.Transaction.reset();
        EXPECT_EQ(p.Work->GetDefaultTransaction(), nullptr);
        EXPECT_EQ(p.Seen(), rows);
        // the connection detaches cleanly afterwards
        p.Work->Close();
        EXPECT_FALSE(p.Work->GetConnected());
    }
}

TEST(TransactionServer, DestroyedConnectionEndsItsTransactionFirst)
{
    Pair p;
    p.Transaction->SetTimeoutAction(taCommit);
    p.Transaction->StartTransaction();
    p.Insert(1);
    // The connection goes first this time. The row is seen afterwards, so the close action, here a
    // commit, ran before the connection detached.
    p.Work.reset();
    EXPECT_FALSE(p.Transaction->GetInTransaction());
    EXPECT_EQ(p.Transaction->GetDefaultDatabase(), nullptr);
    EXPECT_EQ(p.Seen(), 1);
    // The transaction outlives its connection but has none left, so a new start is refused.
    EXPECT_THROW(p.Transaction->StartTransaction(), EDatabaseError);
}

TEST(TransactionServer, EventsFireAfterEachStepAndOnErrorCanSwallow)
{
    Pair p;
    TzunDATransaction& t = *p.Transaction;
    QStringList seen;
    // The handler receives the transaction that raised the event.
    t.OnStart = [&](TIBCTransaction* s) { seen << QStringLiteral("start") ; EXPECT_EQ(s, &t); };
    t.OnCommit = [&](TIBCTransaction*) { seen << QStringLiteral("commit"); };
    t.OnRollback = [&](TIBCTransaction*) { seen << QStringLiteral("rollback"); };
    t.OnCommitRetaining = [&](TIBCTransaction*) { seen << QStringLiteral("commitretaining"); };
    t.OnRollbackRetaining = [&](TIBCTransaction*) { seen << QStringLiteral("rollbackretaining"); };
    t.StartTransaction();
    t.CommitRetaining();
    t.RollbackRetaining();
    t.Commit();
    t.StartTransaction();
    t.Rollback();
    // One entry for each successful step, in call order. The retaining calls raise their own
    // events and not the plain ones as well, and they cause no second start.
    EXPECT_EQ(seen, (QStringList{"start", "commitretaining", "rollbackretaining", "commit", "start", "rollback"}));

    int errors = 0;
    t.OnError = [&](TIBCTransaction*, const EIBCError& e, bool& fail) {
        ++errors;
        EXPECT_NE(e.GetErrorCode(), 0);
        // Clearing the flag makes the failing call return normally, which is why the next
        // savepoint call must not throw.
        fail = false;
    };
    t.StartTransaction();
    EXPECT_NO_THROW(t.RollBackToSavePoint(QStringLiteral("NO_SUCH")));
    EXPECT_EQ(errors, 1);
    // The swallowed error left the transaction open, so it still has to be ended.
    t.Rollback();
}

TEST(TransactionServer, OneTransactionOverTwoDatabases)
{
    const QString dsnA = MakeDatabase(Server(), KTable, QStringLiteral("a"));
    const QString dsnB = MakeDatabase(Server(), KTable, QStringLiteral("b"));
    auto a = NewConnection(Server(), dsnA);
    auto b = NewConnection(Server(), dsnB);
    a->Open();
    b->Open();
    TIBCTransaction t;
    // No default database is set. Adding the connections is enough to start one transaction over
    // both.
    t.AddConnection(a.get());
    t.AddConnection(b.get());
    t.StartTransaction();
    Execute(*a, t, QStringLiteral("insert into t values (1)"));
    Execute(*b, t, QStringLiteral("insert into t values (2)"));
    // A connection cannot leave while the transaction is active on it. The commit below therefore
    // still covers both databases.
    EXPECT_THROW(t.RemoveConnection(b.get()), EDatabaseError);
    t.Commit();
    EXPECT_EQ(CountRows(*a, QStringLiteral("t")), 1);
    EXPECT_EQ(CountRows(*b, QStringLiteral("t")), 1);
}

TEST(TransactionServer, StartNeedsConnectedConnections)
{
    const QString dsn = MakeDatabase(Server(), KTable);
    auto db = NewConnection(Server(), dsn);
    TzunDATransaction t;
    t.SetDefaultDatabase(db.get());
    // The connection is known but not open. The failed start must leave the transaction idle, so
    // that the same object can start once the connection is open.
    EXPECT_THROW(t.StartTransaction(), EDatabaseError);
    EXPECT_FALSE(t.GetInTransaction());
    db->Open();
    t.StartTransaction();
    EXPECT_TRUE(t.GetInTransaction());
    t.Commit();
}

TEST(TransactionServer, ServerThatGoesAwayUnderAnOpenTransaction)
{
    zuntest::PrivateServer server;
    const QString dsn = MakeDatabase(server.Info(), KTable);
    auto db = NewConnection(server.Info(), dsn);
    TzunDATransaction t;
    t.SetDefaultDatabase(db.get());
    db->Open();
    t.StartTransaction();
    Execute(*db, t, QStringLiteral("insert into t values (1)"));
    // From here on each call that needs the server fails, while the objects on this side still
    // hold their old state.
    server.Stop();

    // The connection has not noticed yet.
    EXPECT_TRUE(db->TestConnected());
    EXPECT_THROW(Execute(*db, t, QStringLiteral("insert into t values (2)")), EIBCError);
    // The server can no longer end the transaction, yet Reset must not throw and must leave it
    // idle on this side.
    EXPECT_NO_THROW(t.Reset());
    EXPECT_FALSE(t.GetInTransaction());
    EXPECT_THROW(db->GetUserNames(), EIBCError);
    // Closing must work without the server too, otherwise the object would stay marked as
    // connected for good.
    EXPECT_NO_THROW(db->Close());
    EXPECT_FALSE(db->GetConnected());
    try {
        db->Open();
        ADD_FAILURE() << "opened";
    } catch (const EIBCError& e) {
        EXPECT_EQ(e.GetErrorCode(), -902);
    }
    // The failed attempt to open leaves the connection closed and not half open.
    EXPECT_FALSE(db->GetConnected());
}

TEST(TransactionServer, ConnectionClosedWhenTheServerIsGoneLeavesTheTransactionIdle)
{
    zuntest::PrivateServer server;
    const QString dsn = MakeDatabase(server.Info(), KTable);
    auto db = NewConnection(server.Info(), dsn);
    TzunDATransaction t;
    t.SetDefaultDatabase(db.get());
    // A commit is the harder case: it cannot reach the stopped server, and Close still has to
    // finish without an exception.
    t.SetTimeoutAction(taCommit);
    db->Open();
    t.StartTransaction();
    server.Stop();
    EXPECT_NO_THROW(db->Close());
    EXPECT_FALSE(t.GetInTransaction());
    EXPECT_FALSE(db->GetConnected());
}

}  // namespace

namespace {

TEST(TransactionServer, CommitRefusedByTheServerAtCloseLeavesNoAttachmentBehind)
{
    // The trigger raises an exception at commit whenever t holds a row with id 99, so a test can
    // make the server refuse a commit at will. The script changes the terminator to ^ so that the
    // semicolons inside the trigger body do not end the statement early.
    const QString sql = QStringLiteral(
        "create table t (id integer);\n"
        "create exception no_commit 'refused';\n"
        "set term ^;\n"
        "create trigger refuse_commit on transaction commit as begin\n"
        "  if (exists(select 1 from t where id = 99)) then exception no_commit;\n"
        "end^\n"
        "set term ;^\n");
    const QString dsn = MakeDatabase(Server(), sql);
    auto work = NewConnection(Server(), dsn);
    auto watch = NewConnection(Server(), dsn);
    work->Open();
    watch->Open();
    TzunDATransaction t;
    t.SetDefaultDatabase(work.get());
    t.SetTimeoutAction(taCommit);
    t.StartTransaction();
    Execute(*work, t, QStringLiteral("insert into t values (99)"));
    EXPECT_THROW(t.Commit(), EIBCError);
    // A refused commit leaves the transaction active. This is an ASSERT because closing the
    // connection would test nothing if the transaction were already over.
    ASSERT_TRUE(t.GetInTransaction());
    work->Close();  // its close action fails again
    EXPECT_FALSE(t.GetInTransaction());
    EXPECT_FALSE(work->GetConnected());
    TzunDATransaction look;
    look.SetDefaultDatabase(watch.get());
    look.StartTransaction();
    // Counts attachments other than its own. The protocol condition leaves out the server's
    // internal ones, so any number above 0 would be the connection that work should have given up.
    EXPECT_EQ(QueryNumber(*watch, look, QStringLiteral("select count(*) from mon$attachments "
                                                       "where mon$attachment_id <> current_connection "
                                                       "and mon$remote_protocol is not null")),
              0);
    // The row with id 99 was never committed, so it is gone with its connection.
    EXPECT_EQ(QueryNumber(*watch, look, QStringLiteral("select count(*) from t")), 0);
    look.Commit();
}

}  // namespace
