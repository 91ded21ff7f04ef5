// The connection against the private Firebird 3.0 server.

#include "ServerHelpers.h"
#include "driver/IBCError.h"
#include "rtl/ComponentStream.h"
#include "rtl/Exceptions.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

using zuntest::MakeDatabase;
using zuntest::NewConnection;

namespace {

// Each test takes a DSN from MakeDatabase, builds one or more connections on it with
// NewConnection, drives them through open and close, and reads the result back through getters or
// a query. Server() hands the same server description to every test except the one that breaks off
// a waiting call: that test suspends the server process, so it starts a PrivateServer of its own.
// Failures are expected as EIBCError, whose codes are compared. Transactions are declared after
// the connection they use, so they are destroyed before it.
const zuntest::ServerInfo& Server() { return zuntest::SharedServer(); }

// The server engine's own version number, asked of the server program.
QString EngineVersionNumber()
{
    QProcess p;
    p.start(QStringLiteral("/usr/sbin/firebird"), {QStringLiteral("-z")});
    p.waitForFinished(30000);
    const QString out = QString::fromLocal8Bit(p.readAll());
    const auto m = QRegularExpression(QStringLiteral("V(\\d+\\.\\d+\\.\\d+\\.\\d+)")).match(out);
    return m.hasMatch() ? m.captured(1) : QString();
}

TEST(ConnectionServer, OpensReadsVersionsAndCloses)
{
    const QString dsn = MakeDatabase(Server());
    auto db = NewConnection(Server(), dsn);
    db->Open();
    ASSERT_TRUE(db->GetConnected());
    EXPECT_TRUE(db->TestConnected());
    // GetHandle returns a pointer to the handle, so the value behind it is what must be non-zero
    // while attached.
    EXPECT_NE(*db->GetHandle(), 0u);
    ASSERT_NE(db->GetClientLib(), nullptr);
    // While connected the library name is the name it was loaded by, and a
    // saved description keeps that name rather than the file's path.
    EXPECT_EQ(db->GetLibraryName(), QStringLiteral("fbclient30.dll"));
    EXPECT_EQ(db->GetIConnection()->GetLoadedPath(), zuntest::BinDir() + QStringLiteral("/fbclient30.dll"));
    db->setObjectName(QStringLiteral("db1"));
    const QString saved = rtl::ComponentToText(db.get());
    // The line breaks and indent are part of the search text, so the property has to stand alone
    // on its line with exactly this value.
    EXPECT_TRUE(saved.contains(QStringLiteral("\n  LibraryName = 'fbclient30.dll'\n"))) << saved.toStdString();
    EXPECT_FALSE(saved.contains(zuntest::BinDir())) << saved.toStdString();

    const QString version = db->GetServerVersion();
    const QString engine = EngineVersionNumber();
    // Stops the test here, because an empty text would give no elements 2 and 3 in the split
    // below.
    ASSERT_FALSE(engine.isEmpty());
    EXPECT_EQ(version, engine);
    const QStringList numbers = engine.split(QLatin1Char('.'));
    EXPECT_EQ(db->GetServerMajorVersion(), 3);
    EXPECT_EQ(db->GetServerMinorVersion(), 0);
    EXPECT_EQ(db->GetServerRelease(), numbers[2].toInt());
    EXPECT_EQ(db->GetServerBuild(), numbers[3].toInt());
    EXPECT_TRUE(db->GetFBVersion().contains(engine)) << db->GetFBVersion().toStdString();
    EXPECT_TRUE(db->GetClientVersion().contains(QStringLiteral("Firebird 3.0"))) << db->GetClientVersion().toStdString();
    // Databases created by Firebird 3.0 have on-disk structure 12.0.
    EXPECT_EQ(db->GetODSMajorVersion(), 12);
    EXPECT_EQ(db->GetODSMinorVersion(), 0);

    db->Close();
    EXPECT_FALSE(db->GetConnected());
    EXPECT_FALSE(db->TestConnected());
    EXPECT_EQ(db->GetClientLib(), nullptr);
    EXPECT_EQ(db->GetLibraryName(), QStringLiteral("fbclient30.dll"));
    EXPECT_EQ(db->GetServerVersion(), QString());
    EXPECT_EQ(db->GetServerMajorVersion(), 0);
    // Zero is a real minor number, as the open connection showed, so the closed state reads -1
    // here while the major number reads 0.
    EXPECT_EQ(db->GetServerMinorVersion(), -1);
    // Closing a connection that is already closed must do nothing and not throw.
    EXPECT_NO_THROW(db->Close());

    db->Open();  // open again after a close
    EXPECT_EQ(db->GetServerVersion(), engine);
}

TEST(ConnectionServer, UserNamesHasOneNamePerAttachmentInOneList)
{
    const QString dsn = MakeDatabase(Server());
    auto a = NewConnection(Server(), dsn);
    auto b = NewConnection(Server(), dsn);
    a->Open();
    b->Open();
    TStrings* names = a->GetUserNames();
    // Both attachments log in as the same user, so the name appears twice: the list is per
    // attachment, not per distinct user.
    EXPECT_EQ(names->ToQStringList(), (QStringList{QStringLiteral("SYSDBA"), QStringLiteral("SYSDBA")}));
    b->Close();
    TStrings* again = a->GetUserNames();
    // The second call refills the same list object, so the pointer from the first call now shows
    // the new content. A caller who needs the old names must copy them first.
    EXPECT_EQ(again, names);
    EXPECT_EQ(names->ToQStringList(), QStringList{QStringLiteral("SYSDBA")});
}

TEST(ConnectionServer, RefusedOpensGiveTheDriverErrorAndLeaveItClosed)
{
    const QString dsn = MakeDatabase(Server());
    // One refused open: the settings to try, and the two codes the exception must carry. Name only
    // labels the case in failure output.
    struct Case {
        const char* Name;
        QString Database;
        QString User;
        QString Password;
        int Code;
        ISC_STATUS Number;
    };
    // Code is -902 in every case, so only Number separates a refused login from a database file
    // that cannot be opened.
    const Case cases[] = {
        {"wrong password", dsn, QStringLiteral("SYSDBA"), QStringLiteral("wrong"), -902, isc_login},
        {"empty password", dsn, QStringLiteral("SYSDBA"), QString(), -902, isc_login},
        {"user name with quotes", dsn, QStringLiteral("O'Brien\"; --"), QStringLiteral("x"), -902, isc_login},
        {"missing database", Server().Dsn(Server().File(QStringLiteral("conn_no_such.fdb"))), QStringLiteral("SYSDBA"),
         Server().Password, -902, isc_io_error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto db = NewConnection(Server(), c.Database);
        db->SetUsername(c.User);
        db->SetPassword(c.Password);
        // Caught by hand rather than with EXPECT_THROW so that both codes and the message can be
        // checked on the exception.
        try {
            db->Open();
            ADD_FAILURE() << "opened";
        } catch (const EIBCError& e) {
            EXPECT_EQ(e.GetErrorCode(), c.Code) << e.what();
            EXPECT_EQ(e.GetErrorNumber(), c.Number) << e.what();
            EXPECT_FALSE(e.Message().isEmpty());
        }
        EXPECT_FALSE(db->GetConnected());
        // A failed open must also let go of the client library it loaded for the attempt.
        EXPECT_EQ(db->GetClientLib(), nullptr);
        // The same component opens once it is given the right settings.
        db->SetDatabase(dsn);
        db->SetUsername(QStringLiteral("SYSDBA"));
        db->SetPassword(Server().Password);
        EXPECT_NO_THROW(db->Open());
        EXPECT_TRUE(db->GetConnected());
    }
}

TEST(ConnectionServer, DatabaseTextWithSurroundingBlanksAndControlsOpens)
{
    const QString dsn = MakeDatabase(Server());
    // The trailing \x01 is not white space, so this passes only if control characters are trimmed
    // as well as blanks.
    auto db = NewConnection(Server(), QStringLiteral("  \t") + dsn + QStringLiteral(" \r\n\x01"));
    EXPECT_EQ(db->GetDBName(), dsn);
    db->Open();
    EXPECT_TRUE(db->GetConnected());
}

TEST(ConnectionServer, ChangingDatabaseOrLibraryClosesAndSameValueDoesNot)
{
    const QString dsn = MakeDatabase(Server());
    auto db = NewConnection(Server(), dsn);
    db->Open();
    db->SetDatabase(QStringLiteral(" ") + dsn);  // the same text once trimmed
    EXPECT_TRUE(db->GetConnected());
    db->SetLibraryName(QStringLiteral("fbclient30.dll"));
    EXPECT_TRUE(db->GetConnected());

    // A different name closes the connection at once, and the new library is used from the next
    // Open.
    db->SetLibraryName(QStringLiteral("fbclient25.dll"));
    EXPECT_FALSE(db->GetConnected());
    db->Open();
    EXPECT_EQ(db->GetClientLibrary(), QStringLiteral("fbclient25.dll"));
    EXPECT_EQ(db->GetIConnection()->GetLoadedPath(), zuntest::BinDir() + QStringLiteral("/fbclient25.dll"));
    // Only the closing matters here; this altered name is never opened and is replaced below.
    db->SetDBName(dsn + QStringLiteral("x"));
    EXPECT_FALSE(db->GetConnected());

    // No name set: the driver's default library, read by its name while connected.
    db->SetDBName(dsn);
    db->SetLibraryName(QString());
    db->Open();
    EXPECT_EQ(db->GetLibraryName(), QStringLiteral("libfbclient.so.2"));
    db->Close();
    EXPECT_EQ(db->GetLibraryName(), QString());
}

TEST(ConnectionServer, ClientLibraryStaysLoadedWhileAttachedAndIsSharedByFile)
{
    const QString dsn = MakeDatabase(Server());
    auto a = NewConnection(Server(), dsn);
    auto b = NewConnection(Server(), dsn);
    b->SetLibraryName(QStringLiteral("fbclient25.dll"));
    a->Open();
    b->Open();
    // The two connections name different libraries yet get the same client object, so sharing does
    // not go by the name.
    EXPECT_EQ(a->GetClientLib(), b->GetClientLib());
    // A weak pointer watches the library without keeping it loaded; a shared pointer held here
    // would stop it from ever expiring.
    std::weak_ptr<TFbClient> lib = a->GetClientLib();
    a->Close();
    EXPECT_FALSE(lib.expired());  // b still attached through it
    EXPECT_NO_THROW(b->GetServerVersion());
    b->Close();
    EXPECT_TRUE(lib.expired());
    a->Open();  // loads again
    EXPECT_TRUE(a->GetConnected());
}

TEST(ConnectionServer, ParamLinesReachTheAttachment)
{
    const QString dsn = MakeDatabase(Server());
    auto db = NewConnection(Server(), dsn);
    // With both properties empty, the login can come only from the parameter lines below.
    db->SetUsername(QString());
    db->SetPassword(QString());
    db->GetDBParams()->Add(QStringLiteral("user_name=SYSDBA"));
    // This line carries the isc_dpb_ prefix and the user name line does not, so both spellings
    // have to be accepted.
    db->GetDBParams()->Add(QStringLiteral("isc_dpb_password=") + Server().Password);
    db->GetDBParams()->Add(QStringLiteral("lc_ctype=UNICODE_FSS"));
    db->Open();
    ASSERT_TRUE(db->GetConnected());
    TIBCTransaction t;
    t.SetDefaultConnection(db.get());
    t.StartTransaction();
    // Filtering on current_connection reads the row of the very attachment that runs the query, so
    // other attachments cannot affect the answer.
    const QString charset = QStringLiteral("select mon$character_set_id from mon$attachments "
                                           "where mon$attachment_id = current_connection");
    EXPECT_EQ(conntest::QueryNumber(*db, t, charset), 3);  // UNICODE_FSS, as the line asks
    t.Commit();
    db->Close();
    // Removes the login and character set lines together, so the second open depends on the
    // properties and the default character set.
    db->GetDBParams()->Clear();
    db->SetUsername(QStringLiteral("SYSDBA"));
    db->SetPassword(Server().Password);
    db->Open();
    t.StartTransaction();
    EXPECT_EQ(conntest::QueryNumber(*db, t, charset), 4);  // UTF8 otherwise
    t.Commit();
}

// Counts the release calls, so a test can tell one release from none or from a repeated one.
struct Holder : IServerStateHolder {
    int Released = 0;
    void ReleaseServerState() noexcept override { ++Released; }
};

TEST(ConnectionServer, CloseEndsTransactionsAndReleasesServerState)
{
    const QString dsn = MakeDatabase(Server(), QStringLiteral("create table t (id integer);"));
    auto db = NewConnection(Server(), dsn);
    TzunDATransaction t;
    t.SetDefaultDatabase(db.get());
    // Decides what Close does with the transaction still open: with taCommit the inserted row is
    // kept, which the count of 1 after reopening confirms.
    t.SetTimeoutAction(taCommit);
    db->Open();
    Holder onConnection, onTransaction;
    db->AddStateHolder(&onConnection);
    t.AddStateHolder(&onTransaction);
    t.StartTransaction();
    conntest::Execute(*db, t, QStringLiteral("insert into t values (1)"));
    db->Close();
    EXPECT_FALSE(t.GetInTransaction());
    EXPECT_EQ(onConnection.Released, 1);
    EXPECT_EQ(onTransaction.Released, 1);
    db->Open();
    EXPECT_EQ(conntest::CountRows(*db, QStringLiteral("t")), 1);  // ended by its close action
    db->RemoveStateHolder(&onConnection);
    db->Close();
    // Still 1 from the first close: a holder that was removed is not called again.
    EXPECT_EQ(onConnection.Released, 1);
}

// A server that stops answering (stopped by SIGSTOP) holds a call until the
// call is broken off from another thread; every attachment of the process
// is, and each connection can then only be closed.
TEST(ConnectionServer, AbortFromAnotherThreadFreesACallWaitingForAServerThatDoesNotAnswer)
{
    using namespace std::chrono_literals;
    zuntest::PrivateServer server;
    const pid_t pid = static_cast<pid_t>(server.Pid());
    // The pid must be positive, since kill treats 0 and negative values as process groups or as
    // every process it may signal.
    ASSERT_GT(pid, 0);
    // The server runs on again whatever happens below.
    const zuntest::TResumeOnExit resume(pid);
    const QString dsn = MakeDatabase(server.Info(), QStringLiteral("create table t (id integer);"));
    // Three states are set up: one connection that will wait in a call, one attached but idle, and
    // one already closed. AbortAllOperations must therefore report 2.
    auto held = NewConnection(server.Info(), dsn);
    auto idle = NewConnection(server.Info(), dsn);
    auto closed = NewConnection(server.Info(), dsn);
    held->Open();
    idle->Open();
    closed->Open();
    closed->Close();
    TzunDATransaction t;
    t.SetDefaultDatabase(held.get());
    // Started while the server still answers, so that the insert is the call left waiting.
    t.StartTransaction();

    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    // Starts at -1 so that an abort that never ran differs from one that found nothing to break
    // off, which gives 0.
    std::atomic<int> broken{-1};
    std::thread canceller([&broken] {
        // Gives the main thread time to get into the insert before the abort comes.
        std::this_thread::sleep_for(300ms);
        broken = TzunDADatabase::AbortAllOperations();
    });
    // Should the abort free nothing, the server answers again after a while
    // and the statement runs: the test fails instead of hanging.
    std::mutex lock;
    std::condition_variable wake;
    bool done = false;
    std::thread guard([&] {
        std::unique_lock<std::mutex> l(lock);
        // Returns false only if 30 seconds pass with done still unset. The predicate also covers
        // early wake-ups and a done set before the wait begins.
        if (!wake.wait_for(l, 30s, [&done] { return done; }))
            ::kill(pid, SIGCONT);
    });
    try {
        conntest::Execute(*held, t, QStringLiteral("insert into t values (1)"));
        ADD_FAILURE() << "the statement ran";
    } catch (const EIBCError& e) {
        EXPECT_EQ(e.GetErrorCode(), -902) << e.Message().toStdString();
    }
    // Joined before broken is compared, so the abort has returned and stored its count.
    canceller.join();
    {
        const std::lock_guard<std::mutex> l(lock);
        // Set under the mutex so the guard cannot check done, miss the change and then sleep
        // through the notification.
        done = true;
    }
    wake.notify_all();
    // The guard refers to the mutex, condition and flag on this stack frame, so it must end before
    // they go out of scope.
    guard.join();
    EXPECT_EQ(broken, 2);
    // The idle attachment was broken off too: its next call fails at once.
    EXPECT_THROW(idle->GetUserNames(), EIBCError);
    // The attachment is broken, so the transaction is dropped with Reset rather than committed,
    // before its connection is closed.
    EXPECT_NO_THROW(t.Reset());
    EXPECT_NO_THROW(held->Close());
    EXPECT_NO_THROW(idle->Close());
    EXPECT_FALSE(held->GetConnected());
    // Closed connections leave nothing to break off.
    EXPECT_EQ(TzunDADatabase::AbortAllOperations(), 0);
}

}  // namespace
