// Reading results through the layer's query against the private server.

#include "DataServer.h"

#include "driver/FbClient.h"
#include "driver/IBCError.h"
#include "rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <utility>

using datatest::Connect;

namespace {

const char* const kUsers =
    "create table USERS (ID integer not null primary key, USER_NAME varchar(31), "
    "CODE char(4), NOTE varchar(10) character set none);\n"
    "insert into USERS values (1, 'SYSDBA', 'A', 'x');\n"
    "insert into USERS values (2, 'ANA', 'BB', 'y');\n"
    "insert into USERS values (3, 'MARÍA JOSÉ', 'ñ', null);\n"
    "commit;\n";

// The local time zone for the time of a test.
class TScopedZone {
public:
    explicit TScopedZone(const char* AZone)
    {
        if (const char* old = std::getenv("TZ"))
            FOld = old;
        ::setenv("TZ", AZone, 1);
        ::tzset();
    }
    ~TScopedZone()
    {
        if (FOld)
            ::setenv("TZ", FOld->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    TScopedZone(const TScopedZone&) = delete;
    TScopedZone& operator=(const TScopedZone&) = delete;

private:
    std::optional<std::string> FOld;
};

}  // namespace

// The conversion tool's path: a count by field name, then names until Eof.
TEST(QueryRead, ToolPathReadsByFieldNameUntilEof)
{
    auto env = Connect(QString::fromUtf8(kUsers));
    {
        auto q = env.Query();
        q->GetSQL()->Add(QStringLiteral("SELECT COUNT(*) AS COUNT_TABLE FROM RDB$RELATIONS"));
        q->GetSQL()->Add(QStringLiteral("WHERE RDB$RELATION_NAME = 'USERS'"));
        q->ExecQuery();
        EXPECT_TRUE(q->GetOpen());
        EXPECT_EQ(q->FieldByName(QStringLiteral("COUNT_TABLE"))->GetAsInteger(), 1);
        q->Close();
        EXPECT_FALSE(q->GetOpen());
    }
    auto q = env.Query(QStringLiteral("SELECT USER_NAME FROM USERS ORDER BY ID"));
    q->ExecQuery();
    QStringList names;
    while (!q->GetEof()) {
        names << q->FieldByName(QStringLiteral("user_name"))->GetAsString();
        q->Next();
    }
    q->Close();
    EXPECT_EQ(names, (QStringList{QStringLiteral("SYSDBA"), QStringLiteral("ANA"), QString::fromUtf8("MARÍA JOSÉ")}));
    env.Tr->Commit();
}

TEST(QueryRead, StatementWithoutRowsLeavesQueryClosed)
{
    auto env = Connect(QString::fromUtf8(kUsers));
    auto q = env.Query(QStringLiteral("UPDATE USERS SET USER_NAME = 'X' WHERE ID = 2"));
    q->ExecQuery();
    EXPECT_FALSE(q->GetOpen());
    EXPECT_FALSE(q->GetActive());
    // An empty result opens the query, which is at Eof at once.
    q->GetSQL()->Clear();
    q->GetSQL()->Add(QStringLiteral("SELECT * FROM USERS WHERE ID < 0"));
    q->ExecQuery();
    EXPECT_TRUE(q->GetOpen());
    EXPECT_TRUE(q->GetEof());
    EXPECT_TRUE(q->FieldByName(QStringLiteral("ID"))->GetIsNull());
}

// Fixed-length UTF8 text is cut to its characters and trimmed; NONE bytes that
// are not UTF-8 read as Latin-1; NULLs are empty texts and zero numbers.
TEST(QueryRead, TextConversions)
{
    auto env = Connect(QString::fromUtf8(kUsers));
    env.Exec(QStringLiteral("UPDATE USERS SET NOTE = cast(x'E9' as varchar(10) character set none) WHERE ID = 2"));
    env.Exec(QStringLiteral("INSERT INTO USERS VALUES (4, 'BLANK', '    ', 'z')"));
    auto q = env.Query(QStringLiteral("SELECT ID, CODE, NOTE FROM USERS ORDER BY ID"));
    q->ExecQuery();
    EXPECT_EQ(q->FieldByName(QStringLiteral("CODE"))->GetAsString(), QStringLiteral("A"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("NOTE"))->GetAsString(), QStringLiteral("x"));
    q->Next();
    EXPECT_EQ(q->FieldByName(QStringLiteral("CODE"))->GetAsString(), QStringLiteral("BB"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("NOTE"))->GetAsString(), QString(QChar(0xE9)));
    q->Next();
    EXPECT_EQ(q->FieldByName(QStringLiteral("CODE"))->GetAsString(), QString::fromUtf8("ñ"));
    EXPECT_TRUE(q->FieldByName(QStringLiteral("NOTE"))->GetIsNull());
    EXPECT_EQ(q->FieldByName(QStringLiteral("NOTE"))->GetAsString(), QString());
    q->Next();
    // CHAR of blanks only: empty, not NULL.
    EXPECT_FALSE(q->FieldByName(QStringLiteral("CODE"))->GetIsNull());
    EXPECT_EQ(q->FieldByName(QStringLiteral("CODE"))->GetAsString(), QString());
    q->Next();
    EXPECT_TRUE(q->GetEof());
}

// A BLOB that is not text reads as text of 8-bit characters, one per byte,
// also where its bytes happen to be well-formed UTF-8; a text BLOB by its
// character set.
TEST(QueryRead, BinaryBlobReadsOneCharacterPerByte)
{
    auto env = Connect(QString());
    auto q = env.Query(QStringLiteral("SELECT cast(x'C0FFEE41' as blob sub_type binary) AS B, "
                                      "cast(x'C3B1' as blob sub_type binary) AS U, "
                                      "cast(_utf8 'a\u00F1' as blob sub_type text character set utf8) AS T "
                                      "FROM RDB$DATABASE"));
    q->ExecQuery();
    TField* b = q->FieldByName(QStringLiteral("B"));
    EXPECT_EQ(b->GetAsString(), QString(QChar(0xC0)) + QChar(0xFF) + QChar(0xEE) + QLatin1Char('A'));
    EXPECT_EQ(b->GetAsBytes(), QByteArray::fromHex("C0FFEE41"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("U"))->GetAsString(), QString(QChar(0xC3)) + QChar(0xB1));
    EXPECT_EQ(q->FieldByName(QStringLiteral("T"))->GetAsString(), QStringLiteral("a\u00F1"));
}

// NUMERIC keeps every digit (no detour through double), whatever its size.
TEST(QueryRead, ExactNumbersAndDates)
{
    auto env = Connect(QStringLiteral(
        "create table T (A numeric(18,4), B numeric(4,2), C decimal(9,3), D date, E timestamp, F double precision, "
        "G boolean, H bigint);\n"
        "insert into T values (12345678901234.5678, -0.05, 123456.789, '2019-03-04', '2019-03-04 05:06:07.890', 0.1, "
        "true, 9223372036854775807);\n"
        "commit;\n"));
    auto q = env.Query(QStringLiteral("SELECT * FROM T"));
    q->ExecQuery();
    EXPECT_EQ(q->FieldByName(QStringLiteral("A"))->GetAsString(), QStringLiteral("12345678901234.5678"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("A"))->GetAsVariant().toString(), QStringLiteral("12345678901234.5678"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("B"))->GetAsString(), QStringLiteral("-0.05"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("B"))->GetDataType(), TFieldType::ftBCD);
    // As a float the scale divides, whatever its sign says.
    EXPECT_DOUBLE_EQ(q->FieldByName(QStringLiteral("B"))->GetAsFloat(), -0.05);
    EXPECT_DOUBLE_EQ(q->FieldByName(QStringLiteral("C"))->GetAsFloat(), 123456.789);
    EXPECT_EQ(q->FieldByName(QStringLiteral("C"))->GetAsString(), QStringLiteral("123456.789"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("C"))->GetAsInteger(), 123457);
    EXPECT_EQ(q->FieldByName(QStringLiteral("D"))->GetAsDateTime().date(), QDate(2019, 3, 4));
    EXPECT_EQ(q->FieldByName(QStringLiteral("E"))->GetAsString(), QStringLiteral("2019-03-04 05:06:07.890"));
    EXPECT_DOUBLE_EQ(q->FieldByName(QStringLiteral("F"))->GetAsFloat(), 0.1);
    EXPECT_TRUE(q->FieldByName(QStringLiteral("G"))->GetAsBoolean());
    EXPECT_EQ(q->FieldByName(QStringLiteral("H"))->GetAsLargeInt(), 9223372036854775807LL);
    EXPECT_THROW(q->FieldByName(QStringLiteral("H"))->GetAsInteger(), EConvertError);
}

TEST(QueryRead, BadInput)
{
    auto env = Connect(QString::fromUtf8(kUsers));
    auto q = env.Query(QStringLiteral("SELECT NO_SUCH_COLUMN FROM USERS"));
    try {
        q->ExecQuery();
        FAIL() << "the server accepted an unknown column";
    } catch (const EIBCError& e) {
        EXPECT_EQ(e.GetErrorCode(), -206);
    }
    EXPECT_FALSE(q->GetOpen());
    q->GetSQL()->Clear();
    q->GetSQL()->Add(QStringLiteral("SELECT ID FROM USERS"));
    q->ExecQuery();
    try {
        q->FieldByName(QStringLiteral("NAME"));
        FAIL() << "an unknown field was found";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Field 'NAME' not found"));
    }
    EXPECT_EQ(q->FindField(QStringLiteral("NAME")), nullptr);
    // The query keeps working after the failures.
    EXPECT_EQ(q->FieldByName(QStringLiteral("ID"))->GetAsInteger(), 1);
}

// Running the same query again closes its cursor first, also when the
// transaction's commit closed it on the server already.
TEST(QueryRead, ReExecuteAfterCommit)
{
    auto env = Connect(QString::fromUtf8(kUsers));
    auto q = env.Query(QStringLiteral("SELECT ID FROM USERS ORDER BY ID"));
    for (int round = 0; round < 3; ++round) {
        q->ExecQuery();
        ASSERT_TRUE(q->GetOpen());
        EXPECT_EQ(q->FieldByName(QStringLiteral("ID"))->GetAsInteger(), 1);
        env.Tr->Commit();
    }
    q->ExecQuery();
    EXPECT_EQ(q->GetRecordCount(), 3);
    q->Last();
    EXPECT_EQ(q->FieldByName(QStringLiteral("ID"))->GetAsInteger(), 3);
    q->First();
    EXPECT_EQ(q->FieldByName(QStringLiteral("ID"))->GetAsInteger(), 1);
}

// A transaction reset or a connection closed under an open query takes its
// cursor away: what was fetched stays readable, the query reaches Eof, and
// it runs again afterwards. Freeing the connection first leaves the query
// safe to free.
TEST(QueryRead, ServerStateReleasedUnderAnOpenQuery)
{
    auto env = Connect(QString::fromUtf8(kUsers));
    auto q = env.Query(QStringLiteral("SELECT ID FROM USERS ORDER BY ID"));
    q->ExecQuery();
    env.Tr->Reset();
    EXPECT_EQ(q->FieldByName(QStringLiteral("ID"))->GetAsInteger(), 1);
    q->Next();
    EXPECT_TRUE(q->GetEof());
    q->ExecQuery();
    q->Next();
    EXPECT_EQ(q->FieldByName(QStringLiteral("ID"))->GetAsInteger(), 2);

    env.Db->Close();
    EXPECT_EQ(q->FieldByName(QStringLiteral("ID"))->GetAsInteger(), 2);
    q->Next();
    EXPECT_TRUE(q->GetEof());
    env.Db->CloseDataSets();
    EXPECT_FALSE(q->GetActive());
    env.Db->Open();
    q->ExecQuery();
    EXPECT_EQ(q->GetRecordCount(), 3);

    env.Tr.reset();
    env.Db.reset();
    EXPECT_THROW(q->ExecQuery(), EDatabaseError);
    q.reset();
}

// TIMESTAMP, DATE and TIME have no zone: a wall-clock value that the local
// zone skips (a daylight-saving gap) or passes twice (the repeated hour)
// reads as itself and writes back unchanged, through fields, variants and
// parameters, also from a local value a caller made in the gap.
TEST(QueryRead, DateTimesIgnoreTheLocalZonesDaylightSaving)
{
    struct Case {
        const char* Zone;
        const char* Stamp;  // the TIMESTAMP; its date is the DATE
        bool InGap;         // the stamp's wall clock does not exist locally
    };
    const Case cases[] = {
        {"Europe/Madrid", "2019-03-31 02:30:00", true},
        {"Europe/Madrid", "2019-10-27 02:30:00", false},
        // Midnight itself skipped: the DATE read as a date and time.
        {"America/Sao_Paulo", "2018-11-04 00:00:00", true},
    };
    auto env = Connect(QStringLiteral("create table T (ID integer, TS timestamp, D date, TM time);\ncommit;\n"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Zone) + " " + c.Stamp);
        const TScopedZone zone(c.Zone);
        const QString stamp = QString::fromLatin1(c.Stamp);
        const QDate date = QDate::fromString(stamp.left(10), Qt::ISODate);
        const QTime time = QTime::fromString(stamp.mid(11), Qt::ISODate);
        // The zone is in force: the wall clock is missing where the case says.
        ASSERT_EQ(QDateTime(date, time).isValid(), !c.InGap);
        env.Exec(QStringLiteral("DELETE FROM T"));
        env.Exec(QStringLiteral("INSERT INTO T VALUES (1, '%1', '%2', '%3')")
                     .arg(stamp, stamp.left(10), stamp.mid(11)));

        auto q = env.Query(QStringLiteral("SELECT ID, TS, D, TM FROM T"));
        q->ExecQuery();
        TField* ts = q->FieldByName(QStringLiteral("TS"));
        TField* d = q->FieldByName(QStringLiteral("D"));
        TField* tm = q->FieldByName(QStringLiteral("TM"));
        for (const QDateTime& v : {ts->GetAsDateTime(), ts->GetAsVariant().toDateTime()}) {
            EXPECT_TRUE(v.isValid());
            EXPECT_EQ(v.date(), date);
            EXPECT_EQ(v.time(), time);
        }
        EXPECT_EQ(ts->GetAsString(), stamp);
        EXPECT_TRUE(d->GetAsDateTime().isValid());
        EXPECT_EQ(d->GetAsDateTime().date(), date);
        EXPECT_EQ(d->GetAsDateTime().time(), QTime(0, 0));
        EXPECT_EQ(tm->GetAsDateTime().time(), time);

        // Written back from what was read, and from a caller's local value.
        auto ins = env.Query(QStringLiteral("INSERT INTO T VALUES (:ID, :TS, :D, :TM)"));
        ins->ParamByName(QStringLiteral("ID"))->SetAsInteger(2);
        ins->ParamByName(QStringLiteral("TS"))->SetAsDateTime(ts->GetAsDateTime());
        EXPECT_EQ(ins->ParamByName(QStringLiteral("TS"))->GetAsString(), stamp.left(10) + QLatin1Char('T') +
                                                                             stamp.mid(11) + QStringLiteral(".000"));
        ins->ParamByName(QStringLiteral("D"))->SetValue(d->GetAsVariant());
        ins->ParamByName(QStringLiteral("TM"))->SetAsDateTime(tm->GetAsDateTime());
        q->Close();
        ins->ExecQuery();
        ins->ParamByName(QStringLiteral("ID"))->SetAsInteger(3);
        ins->ParamByName(QStringLiteral("TS"))->SetAsDateTime(QDateTime(date, time));
        ins->ParamByName(QStringLiteral("D"))->SetAsDateTime(QDateTime(date, QTime(0, 0)));
        ins->ParamByName(QStringLiteral("TM"))->SetAsTime(time);
        ins->ExecQuery();
        // A value given as text is the server's to read.
        ins->ParamByName(QStringLiteral("ID"))->SetAsInteger(4);
        ins->ParamByName(QStringLiteral("TS"))->SetAsString(stamp);
        ins->ExecQuery();
        env.Tr->Commit();

        auto back = env.Query(QStringLiteral(
            "SELECT ID, CAST(TS AS VARCHAR(30)) AS TS, CAST(D AS VARCHAR(12)) AS D, CAST(TM AS VARCHAR(16)) AS TM "
            "FROM T ORDER BY ID"));
        back->ExecQuery();
        int rows = 0;
        for (; !back->GetEof(); back->Next(), ++rows) {
            SCOPED_TRACE(back->FieldByName(QStringLiteral("ID"))->GetAsInteger());
            EXPECT_EQ(back->FieldByName(QStringLiteral("TS"))->GetAsString(), stamp + QStringLiteral(".0000"));
            EXPECT_EQ(back->FieldByName(QStringLiteral("D"))->GetAsString(), stamp.left(10));
            EXPECT_EQ(back->FieldByName(QStringLiteral("TM"))->GetAsString(), stamp.mid(11) + QStringLiteral(".0000"));
        }
        EXPECT_EQ(rows, 4);
        back->Close();
        env.Tr->Commit();
    }
}

namespace {

const char* const kManyRows =
    "create table MANY (ID integer not null primary key, NAME varchar(40), NOTE varchar(100));\n"
    "commit;\n"
    "set term ^;\n"
    "execute block as declare i integer = 1; begin\n"
    "  while (i <= 3000) do begin\n"
    "    insert into MANY values (:i, 'row ' || :i, iif(mod(:i, 3) = 0, null, 'note ' || :i));\n"
    "    i = i + 1;\n"
    "  end\n"
    "end^\n"
    "set term ;^\n"
    "commit;\n";

}  // namespace

// A Commit or Rollback while a query is still reading ends its cursor: the
// query fetches the rest first, so the reader still gets every row, in order,
// with nothing raised. The same for a forward-only read, which keeps those
// rows only until they are read. A failure met while fetching the rest is
// raised by the move that reaches it, after the rows before it.
TEST(QueryRead, TransactionEndedWhileReading)
{
    auto env = Connect(QString::fromUtf8(kManyRows));
    for (const bool uni : {false, true})
        for (const bool commit : {true, false}) {
            SCOPED_TRACE(std::string(uni ? "unidirectional " : "cached ") + (commit ? "commit" : "rollback"));
            auto q = env.Query(QStringLiteral("SELECT ID, NAME, NOTE FROM MANY ORDER BY ID"));
            q->SetUniDirectional(uni);
            q->ExecQuery();
            int expected = 1;
            for (; expected <= 10; ++expected, q->Next())
                ASSERT_EQ(q->FieldByName(QStringLiteral("ID"))->GetAsInteger(), expected);
            commit ? env.Tr->Commit() : env.Tr->Rollback();
            EXPECT_FALSE(env.Tr->GetActive());
            for (; !q->GetEof(); ++expected, q->Next()) {
                ASSERT_EQ(q->FieldByName(QStringLiteral("ID"))->GetAsInteger(), expected);
                ASSERT_EQ(q->FieldByName(QStringLiteral("NAME"))->GetAsString(), QStringLiteral("row %1").arg(expected));
                ASSERT_EQ(q->FieldByName(QStringLiteral("NOTE"))->GetIsNull(), expected % 3 == 0);
            }
            EXPECT_EQ(expected, 3001);
            EXPECT_EQ(q->GetRecordCount(), 3000);
            // The query runs again in a new transaction.
            q->ExecQuery();
            EXPECT_EQ(q->FieldByName(QStringLiteral("ID"))->GetAsInteger(), 1);
            q->Close();
            env.Tr->Commit();
        }

    auto readUntilFailure = [&](TzunDAQuery& AQuery, bool ACommit) {
        AQuery.ExecQuery();
        int rows = 0;
        try {
            for (; !AQuery.GetEof(); AQuery.Next()) {
                ++rows;
                if (rows == 5 && ACommit)
                    env.Tr->Commit();
            }
        } catch (const EIBCError& e) {
            return std::make_pair(rows, e.GetErrorCode());
        }
        return std::make_pair(rows, 0);
    };
    for (const bool uni : {false, true}) {
        SCOPED_TRACE(uni ? "unidirectional" : "cached");
        auto q = env.Query(QStringLiteral("SELECT ID, 1 / (ID - 2500) AS R FROM MANY ORDER BY ID"));
        q->SetUniDirectional(uni);
        const auto plain = readUntilFailure(*q, false);
        q->Close();
        env.Tr->Commit();
        EXPECT_EQ(plain.second, -802);
        EXPECT_GT(plain.first, 5);
        EXPECT_EQ(readUntilFailure(*q, true), plain);
        EXPECT_FALSE(env.Tr->GetActive());
    }
}

// Fields asked for in any order and spelling give the current row's values,
// row after row, cached or forward-only. A name met again gets "_1", "_2"...
// on its later fields, whatever its letter case; of two names that differ
// only in letter case (after a rename), the exact spelling wins.
TEST(QueryRead, FieldsByNameInAnyOrderAndSpelling)
{
    auto env = Connect(QString::fromUtf8(kManyRows));
    for (const bool uni : {false, true}) {
        SCOPED_TRACE(uni ? "unidirectional" : "cached");
        auto q = env.Query(QStringLiteral("SELECT ID, NAME, NOTE, ID * 2 AS ID, ID + 1 AS \"id\" FROM MANY ORDER BY 1"));
        q->SetUniDirectional(uni);
        q->ExecQuery();
        QStringList names;
        for (int i = 0; i < q->GetFields()->GetCount(); ++i)
            names << q->GetFields()->GetField(i)->GetFieldName();
        EXPECT_EQ(names.join(QLatin1Char(' ')), QStringLiteral("ID NAME NOTE ID_1 id_2"));
        EXPECT_EQ(q->FieldByName(QStringLiteral("id"))->GetIndex(), 0);
        q->GetFields()->GetField(4)->SetFieldName(QStringLiteral("id"));
        int expected = 1;
        for (; !q->GetEof(); ++expected, q->Next()) {
            ASSERT_EQ(q->FieldByName(QStringLiteral("id"))->GetAsInteger(), expected + 1);
            ASSERT_EQ(q->FieldByName(QStringLiteral("Id"))->GetAsInteger(), expected);
            ASSERT_EQ(q->FieldByName(QStringLiteral("id_1"))->GetAsInteger(), expected * 2);
            ASSERT_EQ(q->FieldByName(QStringLiteral("note"))->GetIsNull(), expected % 3 == 0);
            ASSERT_EQ(q->FieldByName(QStringLiteral("name"))->GetAsString(), QStringLiteral("row %1").arg(expected));
            ASSERT_EQ(q->FieldByName(QStringLiteral("ID"))->GetAsInteger(), expected);
        }
        EXPECT_EQ(expected, 3001);
        q->Close();
        env.Tr->Commit();
    }
}

// A forward-only read keeps only its current record: moving back and
// editing are refused, Last and RecNo move forward, RecordCount gives the
// rows fetched so far.
TEST(QueryRead, UniDirectionalReadsForwardOnly)
{
    auto env = Connect(QString::fromUtf8(kManyRows));
    auto q = env.Query(QStringLiteral("SELECT ID, NAME FROM MANY WHERE ID <= 50 ORDER BY ID"));
    EXPECT_FALSE(q->GetUniDirectional());
    q->SetUniDirectional(true);
    q->ExecQuery();
    EXPECT_THROW(q->SetUniDirectional(false), EDatabaseError);
    EXPECT_EQ(q->GetRecordCount(), 1);
    // Not moved yet: First and Prior stay where they are.
    q->First();
    q->Prior();
    EXPECT_TRUE(q->GetBof());
    EXPECT_EQ(q->GetRecNo(), 1);
    q->Next();
    q->Next();
    EXPECT_EQ(q->FieldByName(QStringLiteral("ID"))->GetAsInteger(), 3);
    EXPECT_EQ(q->GetRecNo(), 3);
    EXPECT_EQ(q->GetRecordCount(), 3);
    const auto refused = [&](const std::function<void()>& AMove) {
        try {
            AMove();
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return QStringLiteral("nothing raised");
    };
    const QString text = QStringLiteral("Operation not allowed on a unidirectional dataset");
    EXPECT_EQ(refused([&] { q->First(); }), text);
    EXPECT_EQ(refused([&] { q->Prior(); }), text);
    EXPECT_EQ(refused([&] { q->SetRecNo(2); }), text);
    EXPECT_EQ(refused([&] { q->Edit(); }), text);
    EXPECT_EQ(refused([&] { q->Insert(); }), text);
    EXPECT_EQ(refused([&] { q->Append(); }), text);
    EXPECT_EQ(refused([&] { q->Delete(); }), text);
    // Still on its record after the refusals.
    EXPECT_EQ(q->FieldByName(QStringLiteral("NAME"))->GetAsString(), QStringLiteral("row 3"));
    q->SetRecNo(10);
    EXPECT_EQ(q->FieldByName(QStringLiteral("ID"))->GetAsInteger(), 10);
    q->Last();
    EXPECT_TRUE(q->GetEof());
    EXPECT_EQ(q->FieldByName(QStringLiteral("ID"))->GetAsInteger(), 50);
    EXPECT_EQ(q->GetRecordCount(), 50);
    q->Next();
    EXPECT_EQ(q->FieldByName(QStringLiteral("NAME"))->GetAsString(), QStringLiteral("row 50"));
    // Reopened, it reads from the start again.
    q->ExecQuery();
    EXPECT_EQ(q->FieldByName(QStringLiteral("ID"))->GetAsInteger(), 1);
    q->Close();
    q->SetUniDirectional(false);
    q->ExecQuery();
    q->Last();
    q->First();
    EXPECT_EQ(q->FieldByName(QStringLiteral("ID"))->GetAsInteger(), 1);
}

// Definitions and grants without parameters run in one call, not prepared:
// inside the query's transaction (a rollback undoes them), failing with the
// same error as when prepared first, and leaving the query closed.
TEST(QueryRead, DefinitionsAndGrantsRunInOneCall)
{
    auto env = Connect(QString::fromUtf8(kUsers));
    auto lib = env.Db->GetClientLib();
    auto q = env.Query();
    const auto run = [&](const QString& ASql) {
        q->GetSQL()->Clear();
        q->GetSQL()->Add(ASql);
        const TFbClient::TCallCounts before = lib->GetCallCounts();
        q->ExecQuery();
        const TFbClient::TCallCounts after = lib->GetCallCounts();
        EXPECT_FALSE(q->GetOpen());
        EXPECT_EQ(after.Prepare - before.Prepare, 0u) << ASql.toStdString();
        EXPECT_EQ(after.Execute - before.Execute, 1u) << ASql.toStdString();
    };
    run(QStringLiteral("/* made here */ CREATE TABLE T2 (A integer)"));
    run(QStringLiteral("-- to everyone\nGRANT SELECT ON T2 TO PUBLIC"));
    env.Tr->Rollback();
    run(QStringLiteral("create sequence S1"));
    env.Tr->Commit();
    auto check = env.Query(QStringLiteral("SELECT (SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'T2'), "
                                          "(SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'S1') "
                                          "FROM RDB$DATABASE"));
    check->ExecQuery();
    EXPECT_EQ(check->GetFields()->GetField(0)->GetAsInteger(), 0);
    EXPECT_EQ(check->GetFields()->GetField(1)->GetAsInteger(), 1);
    check->Close();
    env.Tr->Commit();

    // The account statements of the conversion, and the same failures as a
    // prepared run gives (an account that exists already among them).
    run(QStringLiteral("CREATE USER ZUN_IMMEDIATE PASSWORD 'zun_immediate'"));
    run(QStringLiteral("GRANT CREATE DATABASE TO USER ZUN_IMMEDIATE"));
    env.Tr->Commit();
    struct TFailure {
        int Code = 0;
        std::vector<ISC_STATUS> Numbers;
        QString Message;
        bool operator==(const TFailure&) const = default;
    };
    const auto failure = [&](const QString& ASql, bool APrepareFirst) {
        q->GetSQL()->Clear();
        q->GetSQL()->Add(ASql);
        TFailure f;
        try {
            if (APrepareFirst)
                q->Prepare();
            q->ExecQuery();
            env.Tr->Commit();
        } catch (const EIBCError& e) {
            env.Tr->Rollback();
            f = {e.GetErrorCode(), e.GetErrorNumbers(), e.Message()};
        }
        return f;
    };
    for (const char* sql : {"CREATE TABLE USERS (A integer)", "CREATE USER ZUN_IMMEDIATE PASSWORD 'x'",
                            "CREATE USER \"\" PASSWORD 'x'", "GRANT SELEC ON USERS TO PUBLIC"}) {
        SCOPED_TRACE(sql);
        const TFailure immediate = failure(QString::fromLatin1(sql), false);
        EXPECT_NE(immediate.Code, 0);
        EXPECT_EQ(immediate, failure(QString::fromLatin1(sql), true));
    }
    EXPECT_EQ(failure(QStringLiteral("CREATE TABLE USERS (A integer)"), false).Code, -607);
    run(QStringLiteral("DROP USER ZUN_IMMEDIATE"));
    env.Tr->Commit();
    // Statements that give rows or take parameters are prepared as before.
    q->GetSQL()->Clear();
    q->GetSQL()->Add(QStringLiteral("SELECT COUNT(*) FROM USERS"));
    EXPECT_FALSE(q->GetSQLObject()->GetRunsImmediately());
    q->GetSQL()->Clear();
    q->GetSQL()->Add(QStringLiteral("ALTER SEQUENCE S1 RESTART WITH :N"));
    EXPECT_FALSE(q->GetSQLObject()->GetRunsImmediately());
}
