// The layer's connection and transaction components without a server:
// defaults, property names over the base's, ownership between them.

#include "dataaccess/DAIBCDatabase.h"
#include "driver/IBCError.h"
#include "rtl/Exceptions.h"
#include "support/PlainDataSet.h"
#include "support/QtPrint.h"

#include <QMetaProperty>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Looks up the property at run time and returns Qt's STORED flag. An unknown name adds a failure
// of its own; otherwise a misspelt name would return false and pass in the lists of names expected
// not to be stored.
bool IsStored(const QObject& AObject, const char* AName)
{
    const QMetaObject* mo = AObject.metaObject();
    const int i = mo->indexOfProperty(AName);
    EXPECT_GE(i, 0) << AName;
    return i >= 0 && mo->property(i).isStored();
}

TEST(TzunDADatabase, NewConnectionHasTheLayersDefaults)
{
    TzunDADatabase db;
    EXPECT_FALSE(db.GetConnected());
    EXPECT_FALSE(db.TestConnected());
    EXPECT_EQ(db.GetLibraryName(), QStringLiteral("fbclient.dll"));
    EXPECT_FALSE(db.GetUseLoginPrompt());
    EXPECT_FALSE(db.GetLoginPrompt());
    ASSERT_NE(db.GetOptions(), nullptr);
    EXPECT_TRUE(db.GetOptions()->GetEnableBCD());
    EXPECT_FALSE(db.GetOptions()->GetKeepDesignConnected());
    EXPECT_EQ(db.GetOptions()->parent(), &db);
    // The base sees the layer's options class through its own factory.
    EXPECT_NE(qobject_cast<TzunDAConnectionOptions*>(static_cast<TIBCConnection&>(db).GetOptions()), nullptr);
    // This stops the test when the map is empty, because the rule at index 0 is read next.
    ASSERT_EQ(db.GetDataTypeMap()->GetCount(), 1);
    const TDataTypeRule& rule = db.GetDataTypeMap()->GetRule(0);
    EXPECT_EQ(rule.DBType, 417);
    EXPECT_EQ(rule.FieldType, TFieldType::ftMemo);
    EXPECT_FALSE(rule.IgnoreErrors);
    EXPECT_TRUE(rule.Format.isEmpty());
    EXPECT_EQ(db.GetDefaultTransaction(), nullptr);
    EXPECT_EQ(db.GetDBParams()->GetCount(), 0);
    EXPECT_EQ(db.GetTimeout(), 0);
    EXPECT_EQ(db.GetWaitForRestoreConnect(), 0);
    EXPECT_EQ(db.GetDataSetCount(), 0);

    // A plain driver connection keeps the driver's own defaults.
    TIBCConnection base;
    // The layer reverses each of these: it turns the login prompt off, BCD on and
    // KeepDesignConnected off, and adds one type rule. A change to the driver's defaults must not
    // leak into the layer, nor the other way round.
    EXPECT_TRUE(base.GetLoginPrompt());
    EXPECT_FALSE(base.GetOptions()->GetEnableBCD());
    EXPECT_TRUE(base.GetOptions()->GetKeepDesignConnected());
    EXPECT_EQ(base.GetDataTypeMap()->GetCount(), 0);
}

// The layer's names are second names for the base's values, not copies. Each value is therefore
// set through one name and read through the other, in both directions and through Qt's property
// system.
TEST(TzunDADatabase, LayerNamesReadAndWriteTheBaseProperties)
{
    TzunDADatabase db;
    db.SetDBName(QStringLiteral("localhost/1:/a.fdb"));
    EXPECT_EQ(db.GetDatabase(), QStringLiteral("localhost/1:/a.fdb"));
    db.SetDatabase(QStringLiteral("localhost/2:/b.fdb"));
    EXPECT_EQ(db.GetDBName(), QStringLiteral("localhost/2:/b.fdb"));
    EXPECT_EQ(db.property("DatabaseName").toString(), QStringLiteral("localhost/2:/b.fdb"));
    db.setProperty("DatabaseName", QStringLiteral("x.fdb"));
    EXPECT_EQ(db.GetDatabase(), QStringLiteral("x.fdb"));

    db.SetClientLibrary(QStringLiteral("fbclient30.dll"));
    EXPECT_EQ(db.GetLibraryName(), QStringLiteral("fbclient30.dll"));
    db.SetUseLoginPrompt(true);
    EXPECT_TRUE(db.GetLoginPrompt());
    // Both getters return the same list object, so an entry added through one is seen through the
    // other.
    EXPECT_EQ(db.GetDBParams(), db.GetParams());

    TStringList source;
    source.Add(QStringLiteral("sql_role_name=R"));
    db.SetDBParams(&source);
    // Added after the assignment, this entry must not reach the connection: SetDBParams takes over
    // the contents, not the list itself.
    source.Add(QStringLiteral("later"));
    EXPECT_EQ(db.GetParams()->ToQStringList(), QStringList{QStringLiteral("sql_role_name=R")});

    TzunDAConnectionOptions other(nullptr);
    other.SetEnableBCD(false);
    other.SetKeepDesignConnected(true);
    TzunDAConnectionOptions* own = db.GetOptions();
    db.SetOptions(&other);
    // SetOptions copies the values into the object the connection already has. Pointers to its
    // options stay valid, and the caller keeps ownership of the object passed in.
    EXPECT_EQ(db.GetOptions(), own);
    EXPECT_FALSE(own->GetEnableBCD());
    EXPECT_TRUE(own->GetKeepDesignConnected());
}

TEST(TzunDADatabase, DatabaseTextLosesSurroundingBlanksAndControlCharacters)
{
    TzunDADatabase db;
    // Blanks and control characters, 7F included, go from both ends, but the blank inside "a
    // b.fdb" has to stay since it is part of the path.
    db.SetDatabase(QStringLiteral(" \t\r\n localhost/3050:/data/a b.fdb \x7f\x01\n"));
    EXPECT_EQ(db.GetDBName(), QStringLiteral("localhost/3050:/data/a b.fdb"));
    // With nothing but control characters the trimming runs to the end and leaves an empty name.
    db.SetDatabase(QStringLiteral("\t\n"));
    EXPECT_EQ(db.GetDBName(), QString());
}

TEST(TzunDADatabase, PersistedNamesAreTheLayers)
{
    TzunDADatabase db;
    for (const char* name : {"DBName", "Options", "LibraryName", "UseLoginPrompt", "DefaultTransaction", "DBParams",
                             "Timeout", "WaitForRestoreConnect", "Username"})
        EXPECT_TRUE(IsStored(db, name)) << name;
    // These remain readable as properties but are not saved. Most are second names for a value
    // saved under the layer's name, which would otherwise be written twice; the versions are only
    // information, and the password stays out of saved text.
    for (const char* name : {"Database", "ClientLibrary", "LoginPrompt", "Params", "DatabaseName", "ServerVersion",
                             "ClientVersion", "Password"})
        EXPECT_FALSE(IsStored(db, name)) << name;
    TzunDATransaction t;
    for (const char* name : {"TPBMode", "TRParams", "DefaultDatabase", "TimeoutAction"})
        EXPECT_TRUE(IsStored(t, name)) << name;
    for (const char* name : {"IsolationLevel", "Params", "DefaultConnection", "DefaultCloseAction", "InTransaction"})
        EXPECT_FALSE(IsStored(t, name)) << name;
}

TEST(TzunDADatabase, InformationOfAClosedConnection)
{
    TzunDADatabase db;
    EXPECT_EQ(db.GetServerVersion(), QString());
    // A closed connection does not answer in one uniform way: the version text is empty, the major
    // number is 0, the minor number is -1, and the calls below throw. Callers have to handle each
    // of these.
    EXPECT_EQ(db.GetServerMajorVersion(), 0);
    EXPECT_EQ(db.GetServerMinorVersion(), -1);
    EXPECT_THROW(db.GetServerRelease(), EStringListError);
    EXPECT_THROW(db.GetClientVersion(), EDatabaseError);
    EXPECT_THROW(db.GetODSMajorVersion(), EDatabaseError);
    EXPECT_THROW(db.GetUserNames(), EDatabaseError);
}

TEST(TzunDADatabase, OpenWithAMissingLibraryFailsAndStaysClosed)
{
    TzunDADatabase db;
    db.SetLibraryName(QStringLiteral("fbclient99.dll"));
    db.SetDatabase(QStringLiteral("localhost/1:/nowhere.fdb"));
    try {
        db.Open();
        FAIL() << "opened";
    } catch (const EIBCError& e) {
        EXPECT_EQ(e.GetErrorCode(), 0);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("fbclient99.dll")));
    }
    EXPECT_FALSE(db.GetConnected());
    // The failed attempt leaves no client behind and the handle at 0, but the configured library
    // name is kept, so the settings are still there for another attempt.
    EXPECT_EQ(db.GetClientLib(), nullptr);
    EXPECT_EQ(db.GetLibraryName(), QStringLiteral("fbclient99.dll"));
    EXPECT_EQ(*db.GetHandle(), 0u);
}

// --- transaction ---------------------------------------------------------------

TEST(TzunDATransaction, NewTransactionHasTheBaseDefaults)
{
    TzunDATransaction t;
    // Mode and level are two views of one setting, as are the two close actions below, so each
    // pair has to agree from the start.
    EXPECT_EQ(t.GetTPBMode(), tpbReadCommitted);
    EXPECT_EQ(t.GetIsolationLevel(), iblReadCommitted);
    EXPECT_EQ(t.GetTimeoutAction(), taRollback);
    EXPECT_EQ(t.GetDefaultCloseAction(), taRollback);
    EXPECT_EQ(t.GetTRParams()->GetCount(), 0);
    EXPECT_EQ(t.GetDefaultDatabase(), nullptr);
    EXPECT_FALSE(t.GetInTransaction());
    EXPECT_EQ(t.MainDatabase(), nullptr);
}

TEST(TzunDATransaction, TPBModeMapsOntoIsolationLevel)
{
    struct Case {
        TTPBMode Mode;
        TIBCIsolationLevel Level;
    };
    for (const Case& c : {Case{tpbDefault, iblCustom}, Case{tpbReadCommitted, iblReadCommitted},
                          Case{tpbRepeatableRead, iblSnapshot}}) {
        TzunDATransaction t;
        // The starting level belongs to none of the three modes, so each pass shows that
        // SetTPBMode really wrote the level.
        t.SetIsolationLevel(iblTableStability);
        t.SetTPBMode(c.Mode);
        EXPECT_EQ(t.GetIsolationLevel(), c.Level);
        EXPECT_EQ(t.GetTPBMode(), c.Mode);
    }
    // These levels have no mode of their own and all read back as tpbDefault.
    for (TIBCIsolationLevel level : {iblReadOnlyReadCommitted, iblTableStability, iblReadOnlyTableStability, iblCustom}) {
        TzunDATransaction t;
        t.SetIsolationLevel(level);
        EXPECT_EQ(t.GetTPBMode(), tpbDefault) << int(level);
        // Writing back the mode just read is not neutral: iblTableStability, for instance, reads
        // as tpbDefault and then becomes iblCustom. Code that copies the mode loses the finer
        // level.
        t.SetTPBMode(t.GetTPBMode());
        EXPECT_EQ(t.GetIsolationLevel(), iblCustom);
    }
    TzunDATransaction t;
    t.SetTPBMode(tpbRepeatableRead);
    t.SetTPBMode(static_cast<TTPBMode>(3));
    // The value 3 matches none of the modes above, and the level set before it stays.
    EXPECT_EQ(t.GetIsolationLevel(), iblSnapshot);
}

TEST(TzunDATransaction, LayerNamesReadAndWriteTheBaseProperties)
{
    TzunDATransaction t;
    EXPECT_EQ(t.GetTRParams(), t.GetParams());
    TStringList source;
    source.Add(QStringLiteral("nowait"));
    t.SetTRParams(&source);
    // Clearing the source shows that the transaction holds its own copy of the entries.
    source.Clear();
    EXPECT_EQ(t.GetParams()->ToQStringList(), QStringList{QStringLiteral("nowait")});

    for (TIBCTransactionAction a : {taCommit, taRollback, taCommitRetaining, taRollbackRetaining}) {
        t.SetTimeoutAction(a);
        EXPECT_EQ(t.GetTimeoutAction(), a);
        EXPECT_EQ(t.GetDefaultCloseAction(), a);
    }
    // The numeric values and the one-byte sizes are fixed here. An enumerator inserted before the
    // last one, or a wider underlying type, breaks these checks.
    EXPECT_EQ(int(taCommit), 0);
    EXPECT_EQ(int(taRollbackRetaining), 3);
    EXPECT_EQ(sizeof(TIBCTransactionAction), 1u);
    EXPECT_EQ(sizeof(TTPBMode), 1u);
}

TEST(TzunDATransaction, SavepointsNeedATransactionInProgress)
{
    TzunDATransaction t;
    // Both methods have the same signature, so one loop can call them through a member pointer and
    // expect the same message.
    for (auto call : {&TzunDATransaction::SetSavePoint, &TzunDATransaction::RollBackToSavePoint}) {
        try {
            (t.*call)(QStringLiteral("SP1"));
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Can't perform operation on inactive transaction"));
        }
    }
    EXPECT_THROW(t.Commit(), EDatabaseError);
    EXPECT_THROW(t.Rollback(), EDatabaseError);
    // Unlike Commit and Rollback, Reset is allowed when no transaction is running and does nothing
    // visible.
    EXPECT_NO_THROW(t.Reset());
    EXPECT_FALSE(t.GetInTransaction());
    // No connection to start on.
    EXPECT_THROW(t.StartTransaction(), EDatabaseError);
    // A failed start must not leave the transaction marked as running.
    EXPECT_FALSE(t.GetInTransaction());
}

TEST(Ownership, DestroyedConnectionIsForgottenByItsTransactions)
{
    TzunDATransaction t;
    auto db = std::make_unique<TzunDADatabase>();
    t.SetDefaultDatabase(db.get());
    db->SetDefaultTransaction(&t);
    EXPECT_EQ(t.GetDefaultConnection(), db.get());
    EXPECT_EQ(t.GetDefaultDatabase(), db.get());
    // The two are linked from both sides, yet the connection is counted once.
    EXPECT_EQ(t.GetConnectionsCount(), 1);
    // The connection goes first while the transaction lives on, so any pointer the transaction
    // still kept would dangle from here.
    db.reset();
    EXPECT_EQ(t.GetDefaultDatabase(), nullptr);
    EXPECT_EQ(t.GetDefaultConnection(), nullptr);
    EXPECT_EQ(t.GetConnectionsCount(), 0);
    EXPECT_EQ(t.MainDatabase(), nullptr);
}

TEST(Ownership, DestroyedTransactionIsForgottenByItsConnections)
{
    TzunDADatabase db;
    auto t = std::make_unique<TzunDATransaction>();
    db.SetDefaultTransaction(t.get());
    EXPECT_EQ(db.GetDefaultTransaction(), t.get());
    EXPECT_EQ(t->GetConnectionsCount(), 1);
    EXPECT_EQ(t->MainDatabase(), &db);
    t.reset();
    EXPECT_EQ(db.GetDefaultTransaction(), nullptr);
    // The internal transaction that the driver falls back on is not included in this count.
    EXPECT_EQ(db.GetTransactionsCount(), 0);
    // The driver's view: the internal transaction stands in.
    TIBCTransaction* internal = static_cast<TIBCConnection&>(db).GetDefaultTransaction();
    ASSERT_NE(internal, nullptr);
    EXPECT_EQ(internal->GetDefaultConnection(), &db);
}

// Qt deletes children in the order in which they were added to the parent, so the order of
// creation decides which of the two goes first.
TEST(Ownership, OwnerFreesBothInEitherOrder)
{
    for (bool transactionFirst : {true, false}) {
        SCOPED_TRACE(transactionFirst);
        auto owner = std::make_unique<QObject>();
        TzunDATransaction* t = nullptr;
        TzunDADatabase* db = nullptr;
        if (transactionFirst) {
            t = new TzunDATransaction(owner.get());
            db = new TzunDADatabase(owner.get());
        } else {
            db = new TzunDADatabase(owner.get());
            t = new TzunDATransaction(owner.get());
        }
        t->SetDefaultDatabase(db);
        db->SetDefaultTransaction(t);
        // When the first of the two is gone, the other has already forgotten it.
        int checked = 0;
        // The destroyed signal comes from the QObject destructor, after the component's own
        // destructor has run. By then the links must already be undone. The other component was
        // created second and is still alive, so the handler may call it.
        if (transactionFirst)
            QObject::connect(t, &QObject::destroyed, [&] {
                EXPECT_EQ(db->GetDefaultTransaction(), nullptr);
                EXPECT_EQ(db->GetTransactionsCount(), 0);
                ++checked;
            });
        else
            QObject::connect(db, &QObject::destroyed, [&] {
                EXPECT_EQ(t->GetDefaultDatabase(), nullptr);
                EXPECT_EQ(t->GetConnectionsCount(), 0);
                ++checked;
            });
        owner.reset();
        // Without this count the test would also pass if the handler had never run.
        EXPECT_EQ(checked, 1);
    }
}

TEST(Ownership, MainDatabaseFindsTheConnectionThatHasThisAsDefault)
{
    TzunDATransaction t;
    TzunDADatabase a, b, c;
    t.AddConnection(&a);
    t.AddConnection(&b);
    t.AddConnection(&c);
    EXPECT_EQ(t.MainDatabase(), nullptr);  // none has it as its default transaction
    c.SetDefaultTransaction(&t);
    b.SetDefaultTransaction(&t);
    // The order of adding decides, not the order in which the connections took the transaction: c
    // did so first, but b was added before it.
    EXPECT_EQ(t.MainDatabase(), &b);  // the first added of those
    t.SetDefaultDatabase(&c);
    // An explicit default database goes before that search, so c now wins over b.
    EXPECT_EQ(t.MainDatabase(), &c);
    // Changing the default connection takes the old one out both ways.
    t.SetDefaultDatabase(&a);
    EXPECT_EQ(t.GetDefaultDatabase(), &a);
    EXPECT_EQ(c.GetDefaultTransaction(), nullptr);
    // c was removed when a took its place, which leaves a and b.
    EXPECT_EQ(t.GetConnectionsCount(), 2);
    t.RemoveConnection(&b);
    EXPECT_EQ(t.GetConnectionsCount(), 1);
    EXPECT_EQ(t.GetConnection(0), &a);
    // One connection is left, so index 1 is the first one out of range.
    EXPECT_THROW(t.GetConnection(1), EArgumentOutOfRangeException);
}

using zuntest::PlainDataSet;

// CloseDataSets also has to cope with an empty list, which is tried first. The data set attached
// after that is of the support library's plain kind.
TEST(TzunDADatabase, CloseDataSetsLeavesOtherDataSetsOpen)
{
    TzunDADatabase db;
    EXPECT_NO_THROW(db.CloseDataSets());
    PlainDataSet plain;
    plain.Open();
    db.AttachDataSet(&plain);
    // Attaching the same data set again has no effect, so the count stays at 1 and a single detach
    // is enough later.
    db.AttachDataSet(&plain);
    EXPECT_EQ(db.GetDataSetCount(), 1);
    db.CloseDataSets();
    EXPECT_TRUE(plain.GetActive());
    // The data set that was passed over also stays attached; only DetachDataSet takes it off the
    // list.
    EXPECT_EQ(db.GetDataSetCount(), 1);
    db.DetachDataSet(&plain);
    EXPECT_EQ(db.GetDataSetCount(), 0);
}

}  // namespace
