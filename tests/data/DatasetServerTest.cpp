// Parameters, editing, the life-cycle hooks and the default-values cache of
// the layer's datasets, against the private server.

#include "DataServer.h"

#include "driver/IBCError.h"
#include "rtl/Exceptions.h"

#include <gtest/gtest.h>

#include "driver/FbClient.h"

#include <QBuffer>
#include <QStringList>

using datatest::Connect;

namespace {

const char* const kItems =
    "create table ITEMS (ID integer not null primary key, NAME varchar(40) default 'sin nombre', "
    "QTY integer default 0, PRICE numeric(9,2), DATA blob sub_type 0, "
    "STAMP varchar(20) default 'x');\n"
    "insert into ITEMS (ID, NAME, QTY, PRICE) values (1, 'uno', 10, 1.50);\n"
    "insert into ITEMS (ID, NAME, QTY, PRICE) values (2, 'dos', 20, 2.25);\n"
    "insert into ITEMS (ID, NAME, QTY, PRICE) values (3, 'tres', 30, null);\n"
    "commit;\n";

QStringList Names(TzunDAQuery& q)
{
    QStringList names;
    while (!q.GetEof()) {
        names << q.FieldByName(QStringLiteral("NAME"))->GetAsString();
        q.Next();
    }
    return names;
}

}  // namespace

TEST(DatasetParams, BoundByNameAndPositionRepeatedAndNull)
{
    auto env = Connect(QString::fromUtf8(kItems));
    auto q = env.Query(QStringLiteral("SELECT NAME FROM ITEMS WHERE ID = :ID OR QTY = :ID * 10 OR PRICE = :P "
                                      "ORDER BY ID"));
    ASSERT_EQ(q->GetParams()->GetCount(), 3);
    q->ParamByName(QStringLiteral("id"))->SetAsInteger(1);
    q->ParamByName(QStringLiteral("P"))->SetAsBCD(QStringLiteral("2.25"));
    q->ExecQuery();
    EXPECT_EQ(Names(*q), (QStringList{QStringLiteral("uno"), QStringLiteral("dos")}));

    // By position: the second ":ID" is reached as the first one.
    q->SetParamValue(1, 3);
    q->SetParamValue(2, QVariant());
    q->ExecQuery();
    EXPECT_EQ(q->ParamByName(QStringLiteral("ID"))->GetAsInteger(), 3);
    EXPECT_EQ(Names(*q), QStringList{QStringLiteral("tres")});

    EXPECT_THROW(q->SetParamValue(3, 1), EArgumentOutOfRangeException);
    EXPECT_THROW(q->ParamByName(QStringLiteral("NOPE")), EDatabaseError);
    EXPECT_EQ(q->FindParam(QStringLiteral("NOPE")), nullptr);

    // NULL parameters are written as NULL.
    auto ins = env.Query(QStringLiteral("INSERT INTO ITEMS (ID, NAME, PRICE) VALUES (:ID, :NAME, :PRICE)"));
    ins->ParamByName(QStringLiteral("ID"))->SetAsInteger(9);
    ins->ParamByName(QStringLiteral("NAME"))->Clear();
    ins->ParamByName(QStringLiteral("PRICE"))->SetAsString(QStringLiteral("12345.675"));
    ins->ExecQuery();
    auto check = env.Query(QStringLiteral("SELECT NAME, PRICE FROM ITEMS WHERE ID = 9"));
    check->ExecQuery();
    EXPECT_TRUE(check->FieldByName(QStringLiteral("NAME"))->GetIsNull());
    EXPECT_EQ(check->FieldByName(QStringLiteral("PRICE"))->GetAsString(), QStringLiteral("12345.68"));
}

// An EXECUTE BLOCK takes only its header's placeholders; the names of its
// body are its own variables. EXECUTE PROCEDURE gives its outputs as output
// parameters, also on a second run and beside an input of the same name.
TEST(DatasetParams, ExecuteBlockAndProcedureOutputs)
{
    auto env = Connect(QString::fromUtf8(kItems) + QStringLiteral(
        "set term ^;\n"
        "create procedure TOTAL (ID integer) returns (ID_OUT integer, NAME varchar(40), QTY integer) as\n"
        "begin select ID, NAME, QTY from ITEMS where ID = :ID into :ID_OUT, :NAME, :QTY; end^\n"
        "set term ;^\ncommit;\n"));
    auto block = env.Query(QStringLiteral(
        "EXECUTE BLOCK (LIMIT integer = :LIMIT) RETURNS (N integer) AS\n"
        "DECLARE VARIABLE Q integer;\n"
        "BEGIN N = 0; FOR SELECT QTY FROM ITEMS INTO :Q DO IF (:Q <= :LIMIT) THEN N = N + 1; SUSPEND; END"));
    ASSERT_EQ(block->GetParams()->GetCount(), 1);
    block->ParamByName(QStringLiteral("LIMIT"))->SetAsInteger(20);
    block->ExecQuery();
    ASSERT_TRUE(block->GetOpen());
    EXPECT_EQ(block->FieldByName(QStringLiteral("N"))->GetAsInteger(), 2);

    auto proc = env.Query(QStringLiteral("EXECUTE PROCEDURE TOTAL :ID"));
    for (int id : {2, 3}) {
        proc->ParamByName(QStringLiteral("ID"))->SetAsInteger(id);
        proc->ExecProc();
        EXPECT_FALSE(proc->GetOpen());
        ASSERT_EQ(proc->GetParams()->GetCount(), 4);
        EXPECT_EQ(proc->ParamByName(QStringLiteral("ID_OUT"))->GetAsInteger(), id);
        EXPECT_EQ(proc->ParamByName(QStringLiteral("ID_OUT"))->GetParamType(), TParamType::ptOutput);
        EXPECT_EQ(proc->ParamByName(QStringLiteral("NAME"))->GetAsString(), id == 2 ? "dos" : "tres");
        EXPECT_EQ(proc->ParamByName(QStringLiteral("QTY"))->GetAsInteger(), id * 10);
    }
    // A procedure that finds nothing gives NULL outputs.
    proc->ParamByName(QStringLiteral("ID"))->SetAsInteger(99);
    proc->ExecProc();
    EXPECT_TRUE(proc->ParamByName(QStringLiteral("NAME"))->GetIsNull());
    EXPECT_EQ(proc->ParamByName(QStringLiteral("ID"))->GetAsInteger(), 99);
}

TEST(DatasetParams, BlobThroughLoadFromStreamAndBack)
{
    auto env = Connect(QString::fromUtf8(kItems));
    QByteArray bytes;
    for (int i = 0; i < 100000; ++i)
        bytes.append(static_cast<char>(i * 7));
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    auto upd = env.Query(QStringLiteral("UPDATE ITEMS SET DATA = :DATA WHERE ID = :ID"));
    upd->ParamByName(QStringLiteral("DATA"))->LoadFromStream(&source);
    upd->ParamByName(QStringLiteral("ID"))->SetAsInteger(2);
    upd->ExecQuery();
    // An empty BLOB is not NULL.
    QByteArray none;
    QBuffer empty(&none);
    empty.open(QIODevice::ReadOnly);
    upd->ParamByName(QStringLiteral("DATA"))->LoadFromStream(&empty);
    upd->ParamByName(QStringLiteral("ID"))->SetAsInteger(3);
    upd->ExecQuery();

    auto q = env.Query(QStringLiteral("SELECT ID, DATA FROM ITEMS ORDER BY ID"));
    q->ExecQuery();
    EXPECT_TRUE(q->FieldByName(QStringLiteral("DATA"))->GetIsNull());
    q->Next();
    EXPECT_EQ(q->FieldByName(QStringLiteral("DATA"))->GetAsBytes(), bytes);
    EXPECT_EQ(q->FieldByName(QStringLiteral("DATA"))->GetDataType(), TFieldType::ftBlob);
    q->Next();
    EXPECT_FALSE(q->FieldByName(QStringLiteral("DATA"))->GetIsNull());
    EXPECT_EQ(q->FieldByName(QStringLiteral("DATA"))->GetAsBytes(), QByteArray());
    q->Close();
    env.Tr->Commit();

    // A segment longer than the read buffer comes back whole. The driver
    // writes shorter ones, so this BLOB is written through the client's API.
    QByteArray segment(60000, '\0');
    for (int i = 0; i < segment.size(); ++i)
        segment[i] = static_cast<char>(i % 251);
    auto lib = env.Db->GetClientLib();
    env.Tr->StartTransaction();
    ISC_STATUS_ARRAY st = {};
    isc_blob_handle blob = 0;
    ISC_QUAD id = {};
    lib->isc_create_blob2(st, env.Db->GetHandle(), env.Tr->GetHandle(), &blob, &id, 0, nullptr);
    lib->Check(st);
    lib->isc_put_segment(st, &blob, static_cast<unsigned short>(segment.size()), segment.constData());
    lib->Check(st);
    lib->isc_close_blob(st, &blob);
    lib->Check(st);
    env.ExecWithId(QStringLiteral("UPDATE ITEMS SET DATA = ? WHERE ID = 1"), SQL_BLOB, id);
    env.Tr->Commit();
    q->ExecQuery();
    EXPECT_EQ(q->FieldByName(QStringLiteral("DATA"))->GetAsBytes(), segment);
}

// Post runs the update statement with new and old values, then re-reads the
// record through the refresh statement before AfterPost fires.
TEST(DatasetEditing, PostRefreshesBeforeAfterPost)
{
    auto env = Connect(QString::fromUtf8(kItems));
    auto q = env.Query(QStringLiteral("SELECT ID, NAME, QTY FROM ITEMS ORDER BY ID"));
    q->GetUpdateSQL()->Add(QStringLiteral("UPDATE ITEMS SET NAME = :NAME, QTY = QTY + 1 WHERE ID = :OLD_ID"));
    q->GetRefreshSQL()->Add(QStringLiteral("SELECT NAME, QTY FROM ITEMS WHERE ID = :ID"));
    QStringList seen;
    q->AfterPost = [&](TDataSet* ds) {
        auto* d = static_cast<TzunDADataset*>(ds);
        seen << d->FieldByName(QStringLiteral("NAME"))->GetAsString() + QLatin1Char('/') +
                    d->FieldByName(QStringLiteral("QTY"))->GetAsString();
    };
    q->ExecQuery();
    q->Next();
    q->Edit();
    q->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("DOS"));
    EXPECT_TRUE(q->GetModified());
    EXPECT_EQ(q->FieldByName(QStringLiteral("NAME"))->GetOldValue().toString(), QStringLiteral("dos"));
    q->Post();
    // QTY was changed by the server only: the refresh brought it.
    EXPECT_EQ(seen, QStringList{QStringLiteral("DOS/21")});
    EXPECT_FALSE(q->GetModified());
    EXPECT_EQ(q->FieldByName(QStringLiteral("QTY"))->GetAsInteger(), 21);

    // Without the switch (or without a refresh text) there is no re-read.
    q->SetRefreshAfterPost(false);
    q->Edit();
    q->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Dos"));
    q->Post();
    EXPECT_EQ(seen.last(), QStringLiteral("Dos/21"));
    q->SetRefreshAfterPost(true);
    q->GetRefreshSQL()->Clear();
    q->Edit();
    q->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("dOS"));
    q->Post();
    EXPECT_EQ(seen.last(), QStringLiteral("dOS/21"));

    // Insert and delete; the server holds what was posted.
    q->GetInsertSQL()->Add(QStringLiteral("INSERT INTO ITEMS (ID, NAME) VALUES (:ID, :NAME)"));
    q->GetDeleteSQL()->Add(QStringLiteral("DELETE FROM ITEMS WHERE ID = :OLD_ID"));
    q->Append();
    q->FieldByName(QStringLiteral("ID"))->SetAsInteger(4);
    q->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("cuatro"));
    q->Post();
    q->First();
    q->Delete();
    EXPECT_EQ(q->FieldByName(QStringLiteral("ID"))->GetAsInteger(), 2);
    auto check = env.Query(QStringLiteral("SELECT NAME FROM ITEMS ORDER BY ID"));
    check->ExecQuery();
    EXPECT_EQ(Names(*check),
              (QStringList{QStringLiteral("dOS"), QStringLiteral("tres"), QStringLiteral("cuatro")}));
}

// A refresh that fails reaches the caller of Post: the record stays posted
// and AfterPost does not fire. A refused update leaves the edit in place.
TEST(DatasetEditing, FailuresInPost)
{
    auto env = Connect(QString::fromUtf8(kItems));
    auto q = env.Query(QStringLiteral("SELECT ID, NAME FROM ITEMS ORDER BY ID"));
    q->GetUpdateSQL()->Add(QStringLiteral("UPDATE ITEMS SET NAME = :NAME WHERE ID = :OLD_ID"));
    q->GetRefreshSQL()->Add(QStringLiteral("SELECT NAME FROM ITEMS WHERE ID = -1"));
    int afterPost = 0;
    q->AfterPost = [&](TDataSet*) { ++afterPost; };
    q->ExecQuery();
    q->Edit();
    q->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("UNO"));
    EXPECT_THROW(q->Post(), EDatabaseError);
    EXPECT_EQ(afterPost, 0);
    EXPECT_EQ(q->GetState(), TDataSetState::dsBrowse);
    EXPECT_EQ(q->FieldByName(QStringLiteral("NAME"))->GetAsString(), QStringLiteral("UNO"));

    q->GetUpdateSQL()->Clear();
    q->GetUpdateSQL()->Add(QStringLiteral("UPDATE ITEMS SET NAME = :NAME, ID = NULL WHERE ID = :OLD_ID"));
    q->Edit();
    q->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("otro"));
    EXPECT_THROW(q->Post(), EIBCError);
    EXPECT_EQ(q->GetState(), TDataSetState::dsEdit);
    EXPECT_EQ(q->FieldByName(QStringLiteral("NAME"))->GetAsString(), QStringLiteral("otro"));
    q->Cancel();
    EXPECT_EQ(q->FieldByName(QStringLiteral("NAME"))->GetAsString(), QStringLiteral("UNO"));
    // Writing a field outside edit mode is refused.
    EXPECT_THROW(q->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("x")), EDatabaseError);
}

// The filter-record handler runs after each move, before AfterScroll, and
// after AfterOpen on an open with rows; its accept flag hides nothing.
TEST(DatasetHooks, FilterRecordAfterEachMove)
{
    auto env = Connect(QString::fromUtf8(kItems));
    auto q = env.Query(QStringLiteral("SELECT ID FROM ITEMS ORDER BY ID"));
    QStringList calls;
    q->AfterOpen = [&](TDataSet*) { calls << QStringLiteral("open"); };
    q->AfterScroll = [&](TDataSet*) { calls << QStringLiteral("scroll"); };
    q->OnFilterRecord = [&](TDataSet* ds, bool& accept) {
        EXPECT_TRUE(accept);
        accept = false;
        calls << QStringLiteral("filter%1").arg(
                     static_cast<TzunDAQuery*>(ds)->FieldByName(QStringLiteral("ID"))->GetAsInteger());
    };
    q->ExecQuery();
    q->Next();
    q->Last();
    q->Next();  // already past the last: no move
    EXPECT_EQ(calls, (QStringList{QStringLiteral("open"), QStringLiteral("filter1"), QStringLiteral("scroll"),
                                  QStringLiteral("filter2"), QStringLiteral("scroll"), QStringLiteral("filter3"),
                                  QStringLiteral("scroll")}));
    EXPECT_EQ(q->GetRecordCount(), 3);

    calls.clear();
    q->SetLegacyFilterRecord(false);
    q->First();
    EXPECT_EQ(calls, QStringList{QStringLiteral("scroll")});

    // No records: no call at all.
    calls.clear();
    q->SetLegacyFilterRecord(true);
    q->GetSQL()->Clear();
    q->GetSQL()->Add(QStringLiteral("SELECT ID FROM ITEMS WHERE ID < 0"));
    q->ExecQuery();
    EXPECT_EQ(calls, QStringList{QStringLiteral("open")});

    // A handler that fails stops the move's step before AfterScroll.
    q->GetSQL()->Clear();
    q->GetSQL()->Add(QStringLiteral("SELECT ID FROM ITEMS ORDER BY ID"));
    q->OnFilterRecord = [](TDataSet*, bool&) { throw EDatabaseError(QStringLiteral("no")); };
    calls.clear();
    EXPECT_THROW(q->ExecQuery(), EDatabaseError);
    EXPECT_EQ(calls, QStringList{QStringLiteral("open")});
}

TEST(DatasetHooks, FieldLookupsAndDefaults)
{
    auto env = Connect(QString::fromUtf8(kItems));
    TzunDADataset ds;
    EXPECT_FALSE(ds.GetAutoCommit());
    EXPECT_FALSE(ds.GetLocalConstraints());
    EXPECT_TRUE(ds.GetRefreshAfterPost());
    EXPECT_TRUE(ds.GetLegacyFilterRecord());
    EXPECT_TRUE(ds.GetDefaultValuesZun());
    const TzunDADatasetOptions* o = ds.GetOptions();
    EXPECT_TRUE(o->GetSetEmptyStrToNull() && !o->GetSetFieldsReadOnly() && !o->GetRequiredFields() &&
                o->GetDefaultValues() && !o->GetStrictUpdate() && o->GetAutoPrepare() &&
                !o->GetQueryRowsAffected() && !o->GetCacheBlobs() && !o->GetCacheArrays() &&
                o->GetDeferredBlobRead());
    TzunDAQuery query;
    EXPECT_FALSE(query.GetOptions()->GetDefaultValues());
    EXPECT_FALSE(query.GetDefaultValuesZun());
    EXPECT_FALSE(query.GetOpen());
    EXPECT_FALSE(query.GetOpen());  // reading it opens nothing

    ds.SetDatabase(env.Db.get());
    ds.SetTransaction(env.Tr.get());
    EXPECT_EQ(ds.GetConnection(), env.Db.get());
    EXPECT_EQ(ds.GetSelectSQL(), ds.GetSQL());
    ds.GetSelectSQL()->Add(QStringLiteral("SELECT ID, NAME FROM ITEMS"));
    ds.Open();
    int index = 77;
    EXPECT_FALSE(ds.FieldExist(QStringLiteral("MISSING"), index));
    EXPECT_EQ(index, 77);
    EXPECT_TRUE(ds.FieldExist(QStringLiteral("name"), index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(ds.GetFieldIndex(QStringLiteral("ID")), 0);
    EXPECT_EQ(ds.GetFieldIndex(QStringLiteral("MISSING")), -1);
    ds.RecordModified(true);
    EXPECT_TRUE(ds.GetModified());
    // DefaultValues cannot change while open.
    EXPECT_THROW(ds.GetOptions()->SetDefaultValues(false), EDatabaseError);
    EXPECT_TRUE(ds.GetOptions()->GetDefaultValues());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->GetDefaultExpression(), QStringLiteral("'sin nombre'"));
}

// The cache's whole run, counted by the dataset's requests for defaults.
TEST(DefaultValuesCache, FirstOpenAsksLaterOpensRestoreAChangedTextAsksAgain)
{
    auto env = Connect(QString::fromUtf8(kItems));
    TzunDADataset ds;
    ds.SetDatabase(env.Db.get());
    ds.SetTransaction(env.Tr.get());
    ds.GetSQL()->Add(QStringLiteral("SELECT ID, NAME, QTY"));
    ds.GetSQL()->Add(QStringLiteral("FROM ITEMS"));
    const TzunDADefaultValuesBuffer* cache = ds.GetDefaultValuesBuffer();
    auto defaults = [&] {
        QStringList d;
        for (int i = 0; i < ds.GetFieldCount(); ++i)
            d << ds.GetFields()->GetField(i)->GetDefaultExpression();
        return d;
    };
    const QStringList expected{QString(), QStringLiteral("'sin nombre'"), QStringLiteral("0")};

    EXPECT_FALSE(cache->GetDefaultsGuardados());
    ds.Open();
    EXPECT_EQ(ds.GetDefaultValuesRequestCount(), 1);
    EXPECT_TRUE(ds.GetOptions()->GetDefaultValues());
    EXPECT_EQ(defaults(), expected);
    EXPECT_FALSE(cache->GetDefaultsGuardados());
    ds.Close();
    EXPECT_TRUE(cache->GetDefaultsGuardados());
    EXPECT_EQ(cache->GetSQLStringAlGuardar(), QStringLiteral("SELECT ID, NAME, QTY\r\nFROM ITEMS\r\n"));
    EXPECT_EQ(cache->GetParametrosCaptura().GetCount(), 2);
    EXPECT_EQ(cache->GetParametrosCaptura().GetParamName(0), QStringLiteral("NAME"));

    for (int round = 0; round < 2; ++round) {
        ds.Open();
        EXPECT_FALSE(ds.GetOptions()->GetDefaultValues());
        EXPECT_EQ(ds.GetDefaultValuesRequestCount(), 1);
        EXPECT_EQ(defaults(), expected);
        // A change made now is not remembered by the next close.
        ds.FieldByName(QStringLiteral("QTY"))->SetDefaultExpression(QStringLiteral("99"));
        ds.Close();
    }
    ds.Open();
    EXPECT_EQ(defaults(), expected);
    ds.Close();

    // One more space is another text: the server is asked again.
    ds.GetSQL()->SetString(1, QStringLiteral("FROM  ITEMS"));
    ds.Open();
    EXPECT_TRUE(ds.GetOptions()->GetDefaultValues());
    EXPECT_FALSE(cache->GetDefaultsGuardados());
    EXPECT_EQ(ds.GetDefaultValuesRequestCount(), 2);
    ds.Close();
    EXPECT_EQ(cache->GetSQLStringAlGuardar(), QStringLiteral("SELECT ID, NAME, QTY\r\nFROM  ITEMS\r\n"));
    ds.Open();
    EXPECT_EQ(ds.GetDefaultValuesRequestCount(), 2);
    ds.Close();

    // A query at its defaults never asks nor caches.
    auto q = env.Query(QStringLiteral("SELECT ID, NAME FROM ITEMS"));
    q->ExecQuery();
    q->Close();
    q->ExecQuery();
    EXPECT_EQ(q->GetDefaultValuesRequestCount(), 0);
    EXPECT_FALSE(q->GetDefaultValuesBuffer()->GetDefaultsGuardados());
    EXPECT_EQ(q->FieldByName(QStringLiteral("NAME"))->GetDefaultExpression(), QString());
}

// Changing the text of an open dataset closes it first: its before-close
// step remembers the defaults under the text they belong to, and the new
// text asks the server.
TEST(DefaultValuesCache, TextChangedWhileOpenIsAnotherText)
{
    auto env = Connect(QString::fromUtf8(kItems));
    TzunDADataset ds;
    ds.SetDatabase(env.Db.get());
    ds.SetTransaction(env.Tr.get());
    ds.GetSQL()->Add(QStringLiteral("SELECT ID, NAME FROM ITEMS"));
    QStringList closing;
    ds.BeforeClose = [&](TDataSet*) { closing << ds.GetSQL()->GetText(); };
    ds.Open();
    ds.GetSQL()->SetString(0, QStringLiteral("SELECT ID, STAMP AS NAME FROM ITEMS"));
    EXPECT_FALSE(ds.GetActive());
    EXPECT_EQ(closing, QStringList{QStringLiteral("SELECT ID, NAME FROM ITEMS\r\n")});
    EXPECT_EQ(ds.GetDefaultValuesBuffer()->GetSQLStringAlGuardar(), QStringLiteral("SELECT ID, NAME FROM ITEMS\r\n"));
    ds.Open();
    EXPECT_EQ(ds.GetDefaultValuesRequestCount(), 2);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->GetDefaultExpression(), QStringLiteral("'x'"));
}

// Destroying an open dataset runs no before-close step, so nothing is saved
// into the cache being freed.
TEST(DefaultValuesCache, DestroyingAnOpenDatasetRunsNoBeforeClose)
{
    auto env = Connect(QString::fromUtf8(kItems));
    int beforeClose = 0;
    {
        auto ds = std::make_unique<TzunDADataset>();
        ds->SetDatabase(env.Db.get());
        ds->SetTransaction(env.Tr.get());
        ds->GetSQL()->Add(QStringLiteral("SELECT * FROM ITEMS"));
        ds->BeforeClose = [&](TDataSet*) { ++beforeClose; };
        ds->Open();
        ds.reset();
    }
    EXPECT_EQ(beforeClose, 0);
    EXPECT_EQ(env.Db->GetDataSetCount(), 0);
}

// Remembered expressions come back with CR LF at every line break. A name
// that the list gives back only up to its "=" finds no field and is skipped,
// the other fields still get theirs. A statement without defaults is
// remembered as such, and going back to an earlier text asks the server again.
TEST(DefaultValuesCache, LineBreaksNamesWithoutAFieldAndTextsWithoutDefaults)
{
    auto env = Connect(QString::fromUtf8(kItems));
    env.Exec(QStringLiteral("ALTER TABLE ITEMS ALTER STAMP SET DEFAULT 'l1\rl2\nl3'"));
    TzunDADataset ds;
    ds.SetDatabase(env.Db.get());
    ds.SetTransaction(env.Tr.get());
    const QString first = QStringLiteral("SELECT ID, NAME AS \"A=B\", STAMP, QTY FROM ITEMS");
    ds.GetSQL()->Add(first);
    const TzunDADefaultValuesBuffer* cache = ds.GetDefaultValuesBuffer();
    auto defaultOf = [&](const char* AName) {
        return ds.FieldByName(QString::fromLatin1(AName))->GetDefaultExpression();
    };

    ds.Open();
    EXPECT_EQ(defaultOf("A=B"), QStringLiteral("'sin nombre'"));
    EXPECT_EQ(defaultOf("STAMP"), QStringLiteral("'l1\rl2\nl3'"));
    ds.Close();
    EXPECT_EQ(cache->GetParametrosCaptura().GetCount(), 3);
    ds.Open();
    EXPECT_EQ(ds.GetDefaultValuesRequestCount(), 1);
    EXPECT_EQ(defaultOf("A=B"), QString());
    EXPECT_EQ(defaultOf("STAMP"), QStringLiteral("'l1\r\nl2\r\nl3'"));
    EXPECT_EQ(defaultOf("QTY"), QStringLiteral("0"));
    EXPECT_EQ(defaultOf("ID"), QString());
    ds.Close();

    ds.GetSQL()->Clear();
    ds.GetSQL()->Add(QStringLiteral("SELECT ID, PRICE FROM ITEMS"));
    ds.Open();
    EXPECT_EQ(ds.GetDefaultValuesRequestCount(), 2);
    ds.Close();
    EXPECT_TRUE(cache->GetDefaultsGuardados());
    EXPECT_EQ(cache->GetParametrosCaptura().GetCount(), 0);
    ds.Open();
    EXPECT_FALSE(ds.GetOptions()->GetDefaultValues());
    EXPECT_EQ(ds.GetDefaultValuesRequestCount(), 2);
    EXPECT_EQ(defaultOf("ID"), QString());
    EXPECT_EQ(defaultOf("PRICE"), QString());
    ds.Close();

    ds.GetSQL()->Clear();
    ds.GetSQL()->Add(first);
    ds.Open();
    EXPECT_TRUE(ds.GetOptions()->GetDefaultValues());
    EXPECT_EQ(ds.GetDefaultValuesRequestCount(), 3);
    EXPECT_EQ(defaultOf("A=B"), QStringLiteral("'sin nombre'"));
    EXPECT_EQ(defaultOf("STAMP"), QStringLiteral("'l1\rl2\nl3'"));
}

// The defaults come from one statement that the connection prepares once:
// a reopen without the cache runs it and the dataset's own statement and
// prepares nothing, reads no BLOB. A column's own default stands before its
// domain's; a source too long to come as text comes as its BLOB.
TEST(DatasetHooks, DefaultsReadByOneStatementPreparedOncePerConnection)
{
    const QString longText(9000, QLatin1Char('d'));
    auto env = Connect(QString::fromUtf8(kItems) + QStringLiteral(
        "create domain D_QTY integer default 5;\n"
        "create table MORE (ID integer, A D_QTY, B D_QTY default 6);\n"
        "create table LONGDEF (L varchar(10000) character set none default '%1');\n"
        "commit;\n").arg(longText));
    TzunDADataset ds;
    ds.SetDatabase(env.Db.get());
    ds.SetTransaction(env.Tr.get());
    ds.SetDefaultValuesZun(false);
    ds.GetSQL()->Add(QStringLiteral("SELECT I.ID, I.NAME, I.QTY, M.A, M.B FROM ITEMS I LEFT JOIN MORE M ON M.ID = I.ID"));
    auto defaults = [&] {
        QStringList d;
        for (int i = 0; i < ds.GetFieldCount(); ++i)
            d << ds.GetFields()->GetField(i)->GetDefaultExpression();
        return d;
    };
    const QStringList expected{QString(), QStringLiteral("'sin nombre'"), QStringLiteral("0"), QStringLiteral("5"),
                               QStringLiteral("6")};
    ds.Open();
    EXPECT_EQ(defaults(), expected);
    ds.Close();
    auto lib = env.Db->GetClientLib();
    const TFbClient::TCallCounts before = lib->GetCallCounts();
    ds.Open();
    const TFbClient::TCallCounts after = lib->GetCallCounts();
    EXPECT_EQ(defaults(), expected);
    EXPECT_EQ(ds.GetDefaultValuesRequestCount(), 2);
    EXPECT_EQ(after.Prepare - before.Prepare, 0u);
    EXPECT_EQ(after.Blob - before.Blob, 0u);
    EXPECT_EQ(after.Execute - before.Execute, 2u);
    ds.Close();

    ds.GetSQL()->Clear();
    ds.GetSQL()->Add(QStringLiteral("SELECT L FROM LONGDEF"));
    ds.Open();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("L"))->GetDefaultExpression(), QLatin1Char('\'') + longText + QLatin1Char('\''));
}
