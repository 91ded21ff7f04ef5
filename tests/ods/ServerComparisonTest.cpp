// Files written by a Firebird 3.0 server, read by the file reader, against
// what that server returns for them through the access layer: every column
// type, record formats left by ALTER TABLE, long and many records, committed
// and uncommitted changes of a server killed in the middle, and the ODS 12
// files of the test data.
//
// The server's values are converted to the reader's texts (ServerSide.cpp);
// FLOAT and DOUBLE PRECISION are compared as the same binary value, printed
// with 17 significant digits on both sides. The reader only ever sees a copy
// made once no server held the file.

#include "FileWalk.h"
#include "ServerSide.h"

#include "conversion/ConversionUsuarios.h"
#include "conversion/LecturaArchivo.h"
#include "ods/DatabaseFile.h"
#include "support/QtPrint.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <signal.h>

using odstest::TRows;
using odstest::TServerSide;

namespace {

// Compares one relation field by field; stops after a few differences.
void ExpectSameRelation(const ods::TDatabaseFile& AFile, const TServerSide& AServer, const QString& ARelation)
{
    SCOPED_TRACE(ARelation.toStdString());
    const QStringList names = AServer.FieldNames(ARelation);
    const TRows expected = AServer.Rows(ARelation);
    TRows got;
    try {
        EXPECT_EQ(AFile.FieldNames(ARelation), names);
        got = AFile.ReadRows(ARelation);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the reader failed on " << ARelation.toStdString() << ": " << e.what();
        return;
    }
    EXPECT_EQ(got.size(), expected.size()) << "rows of " << ARelation.toStdString();
    int differences = 0;
    for (size_t r = 0; r < std::min(got.size(), expected.size()); ++r) {
        if (got[r].size() != expected[r].size()) {
            ADD_FAILURE() << ARelation.toStdString() << " row " << r << ": " << got[r].size() << " values, the server "
                          << expected[r].size();
            return;
        }
        for (size_t c = 0; c < got[r].size(); ++c) {
            if (got[r][c] == expected[r][c])
                continue;
            ADD_FAILURE() << ARelation.toStdString() << " row " << r << " field " << names.value(int(c)).toStdString()
                          << ": reader " << odstest::Shown(got[r][c]).toStdString() << ", server "
                          << odstest::Shown(expected[r][c]).toStdString();
            if (++differences == 8)
                return;
        }
    }
}

// Each field of a relation read alone (its records unpacked only as far as
// that field) gives its column of the whole rows.
void ExpectEachFieldAlone(const QString& APath, const QString& ARelation)
{
    SCOPED_TRACE(ARelation.toStdString());
    try {
        const ods::TDatabaseFile file(APath);
        const QStringList fields = file.FieldNames(ARelation);
        const TRows whole = file.ReadRows(ARelation);
        ASSERT_FALSE(whole.empty());
        for (int c = 0; c < fields.size(); ++c) {
            const TRows alone = file.ReadRows(ARelation, {fields[c]});
            ASSERT_EQ(alone.size(), whole.size()) << fields[c].toStdString();
            for (size_t r = 0; r < whole.size(); ++r)
                ASSERT_EQ(alone[r][0], whole[r][size_t(c)]) << fields[c].toStdString() << " row " << r;
        }
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the reader failed on " << ARelation.toStdString() << ": " << e.what();
    }
}

// Every relation the server lists is there; the tables read as the server
// reads them; views and external tables give no rows. AOnly, when given,
// limits the tables compared.
void ExpectSameDatabase(const ods::TDatabaseFile& AFile, const TServerSide& AServer, const QStringList& AOnly = {})
{
    const odstest::TRelations relations = AServer.Relations();
    QStringList listed = AFile.RelationNames();
    QStringList all = relations.All;
    listed.sort();
    all.sort();
    EXPECT_EQ(listed, all);
    for (const QString& r : relations.Stored)
        if (AOnly.isEmpty() || AOnly.contains(r))
            ExpectSameRelation(AFile, AServer, r);
    for (const QString& r : relations.NoRows) {
        try {
            EXPECT_TRUE(AFile.ReadRows(r).empty()) << r.toStdString() << " is a view or an external table";
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the reader failed on " << r.toStdString() << ": " << e.what();
        }
    }
}

// A database of the shared server made by ASql, then left alone until the
// server has closed it, and a copy of it for the reader.
struct TWritten {
    QTemporaryDir Dir;
    QString Path;  // the server's file
    QString Copy;  // the reader's
};

std::unique_ptr<TWritten> Written(const QString& AName, int APageSize, const QString& ASql)
{
    auto w = std::make_unique<TWritten>();
    const zuntest::ServerInfo& server = zuntest::SharedServer();
    w->Path = odstest::CreateDatabase(server, AName, APageSize, ASql);
    odstest::WaitUntilClosed(odstest::SharedServerPid(), w->Path);
    w->Copy = odstest::CopyInto(w->Path, w->Dir);
    return w;
}

const char* const kColumnTypes = R"SQL(
create table T_NUMBERS (
  S smallint, I integer, B bigint,
  N41 numeric(4,1), N92 numeric(9,2), N184 numeric(18,4), D93 decimal(9,3), N1818 numeric(18,18), D180 decimal(18,0),
  F float, DP double precision);
insert into T_NUMBERS values (-32768, -2147483648, -9223372036854775808,
  -999.9, -12.50, -92233720368547.5808, -0.001, -0.123456789012345678, -999999999999999999,
  -3.4e38, -1.7976931348623157e308);
insert into T_NUMBERS values (32767, 2147483647, 9223372036854775807,
  0.5, 0.05, 12345678901234.5678, 7, 0.000000000000000001, 1,
  1.1, 0.1);
insert into T_NUMBERS values (0, -1, 1, -0.5, -0.05, -1, 0, 0, 0, 1e-40, 1e-300);
insert into T_NUMBERS values (-1, 1, -1, 1.0, 100, 0.0001, 123456.789, -0.5, -1, -0.0, 3.141592653589793);
insert into T_NUMBERS values (null, null, null, null, null, null, null, null, null, null, null);

create table T_TEXTS (
  CU char(10) character set utf8, VU varchar(20) character set utf8,
  CW char(8) character set win1252, VW varchar(20) character set win1252,
  CA char(8) character set ascii, VA varchar(20) character set ascii,
  CN char(6) character set none, VN varchar(12) character set none,
  CO char(4) character set octets, VO varchar(8) character set octets,
  CF char(6) character set unicode_fss, VF varchar(10) character set unicode_fss,
  VL varchar(10) character set iso8859_1);
insert into T_TEXTS values ('Ñandú', 'añb€ çé', 'Ñandú', '€uro ©', 'Nandu', 'euro (c)', 'abc', 'Ñandú', x'41',
                            x'00FF4120', 'ÿÀ', 'ßñ€', 'ÿÀ');
insert into T_TEXTS values ('', 'ab  ', '', '  ', '', '  ', '', 'x  ', x'', x'', '', '  ', '');
insert into T_TEXTS values ('exactly 10', 'twenty characters ok', 'eight ch', 'x', 'eight ch', 'x', 'six ch', '  lead',
                            x'01020304', x'2020', 'z', 'z', 'z ');
insert into T_TEXTS values (null, null, null, null, null, null, null, null, null, null, null, null, null);

create table T_TIMES (D date, T time, TS timestamp);
insert into T_TIMES values ('0001-01-01', '00:00:00.0000', '0001-01-01 00:00:00.0000');
insert into T_TIMES values ('1858-11-16', '23:59:59.9999', '1858-11-16 23:59:59.9999');
insert into T_TIMES values ('1858-11-17', '12:34:56.0001', '1858-11-17 12:34:56.0001');
insert into T_TIMES values ('2024-02-29', '08:00:00.1234', '2024-02-29 08:00:00.1230');
insert into T_TIMES values ('9999-12-31', '23:59:59.0000', '9999-12-31 23:59:59.9999');
insert into T_TIMES values (null, null, null);

create table T_BOOLEANS (ID integer, B boolean);
insert into T_BOOLEANS values (1, true);
insert into T_BOOLEANS values (2, false);
insert into T_BOOLEANS values (3, null);

create table T_BLOBS (ID integer,
  TU blob sub_type text character set utf8, TF blob sub_type text character set unicode_fss,
  TN blob sub_type text character set none, BIN blob sub_type binary, TW blob sub_type text character set win1252);
insert into T_BLOBS values (1, 'Ñandú añb', '€uro ©', 'Ñandú', x'000102FF', 'Ñandú €uro ©');
insert into T_BLOBS values (2, '', '', '', x'', '');
insert into T_BLOBS values (3, null, null, null, null, null);
set term ^;
execute block as
  declare v varchar(10000) character set none;
  declare b blob sub_type text character set utf8;
  declare i integer = 0;
begin
  -- pages of one pointer page (level 1), then more than one pointer page
  -- can name (level 2 at 4096-byte pages); no two pieces alike
  v = lpad(cast('' as varchar(1) character set none), 10000, uuid_to_char(gen_uuid()));
  insert into T_BLOBS values (4, :v, :v, :v || :v || :v, :v || :v, :v);
  b = v;
  while (i < 9) do begin
    b = b || b || '#' || i || uuid_to_char(gen_uuid());
    i = i + 1;
  end
  insert into T_BLOBS values (5, :b, null, null, :b, null);
end^
set term ;^

create table T_ARRAYS (ID integer, A integer[3], V varchar(5)[2:3]);
insert into T_ARRAYS (ID) values (1);

create table T_COMPUTED (A integer, B integer, N varchar(10), S computed by (A + B), U computed by (upper(N)));
insert into T_COMPUTED (A, B, N) values (1, 2, 'abc');
insert into T_COMPUTED (A, B, N) values (null, 5, null);

create view V_NUMBERS (S, I) as select S, I from T_NUMBERS;
create table T_EXTERNAL external file 'zun_ods_external.dat' (A char(10));
)SQL";

}  // namespace

TEST(ServerComparison, EveryColumnType)
{
    auto w = Written(QStringLiteral("ods_column_types.fdb"), 4096, QString::fromUtf8(kColumnTypes));
    const ods::TDatabaseFile file(w->Copy);
    EXPECT_EQ(file.OdsMajor(), 12);
    EXPECT_EQ(file.OdsMinor(), 0);
    EXPECT_EQ(file.PageSize(), 4096);
    const TServerSide server(zuntest::SharedServer(), w->Path);
    // The texts the comparison rests on, spelled out once.
    const TRows numbers = server.Rows(QStringLiteral("T_NUMBERS"));
    ASSERT_EQ(numbers.size(), 5u);
    EXPECT_EQ(numbers[0][4], QStringLiteral("-12.50"));
    EXPECT_EQ(numbers[2][5], QStringLiteral("-1.0000"));
    EXPECT_EQ(numbers[1][9], QStringLiteral("1.1000000238418579"));
    const TRows times = server.Rows(QStringLiteral("T_TIMES"));
    EXPECT_EQ(times[2][1], QStringLiteral("12:34:56.0001"));
    EXPECT_EQ(times[0][2], QStringLiteral("0001-01-01 00:00:00.0000"));
    ExpectSameDatabase(file, server);
}

// Fields added, dropped and retyped after rows existed: every record is read
// by the format it was written in.
TEST(ServerComparison, RecordFormatsOfAlterTable)
{
    auto w = Written(QStringLiteral("ods_formats.fdb"), 8192, QStringLiteral(R"SQL(
create table T_ALTERED (ID integer, NAME varchar(20), GONE integer, SMALL smallint);
insert into T_ALTERED values (1, 'uno', 10, 1);
insert into T_ALTERED values (2, 'dos', 20, -2);
commit;
alter table T_ALTERED add PLAIN integer;
alter table T_ALTERED add WITH_DEFAULT varchar(12) default 'por omisión';
alter table T_ALTERED add REQUIRED integer default 42 not null;
commit;
insert into T_ALTERED (ID, NAME, GONE, SMALL, PLAIN) values (3, 'tres', 30, 3, 300);
update T_ALTERED set NAME = 'dos bis' where ID = 2;
commit;
alter table T_ALTERED drop GONE;
alter table T_ALTERED alter SMALL type bigint;
alter table T_ALTERED alter NAME type varchar(40);
alter table T_ALTERED add LATE numeric(9,2) default -1.25;
commit;
insert into T_ALTERED (ID, NAME, SMALL) values (4, 'cuatro', 9000000000);
)SQL"));
    const ods::TDatabaseFile file(w->Copy);
    const TServerSide server(zuntest::SharedServer(), w->Path);
    const TRows rows = server.Rows(QStringLiteral("T_ALTERED"));
    ASSERT_EQ(rows.size(), 4u);
    ExpectSameDatabase(file, server, {QStringLiteral("T_ALTERED")});
    ExpectEachFieldAlone(w->Copy, QStringLiteral("T_ALTERED"));
}

// Many rows over many data pages, records longer than a page, at each page
// size a Firebird 3.0 server writes.
class ServerComparisonPages : public ::testing::TestWithParam<int> {};

TEST_P(ServerComparisonPages, ManyRowsAndLongRecords)
{
    const int pageSize = GetParam();
    auto w = Written(QStringLiteral("ods_pages_%1.fdb").arg(pageSize), pageSize, QStringLiteral(R"SQL(
create table T_MANY (ID integer not null, NAME varchar(40), AMOUNT numeric(15,2), CREATED timestamp);
create table T_LONG (ID integer, RAW varchar(20000) character set none, WIDE varchar(8000) character set utf8,
                     TAIL integer);
set term ^;
execute block as
  declare i integer = 0;
begin
  while (i < 6000) do begin
    insert into T_MANY values (:i, iif(mod(:i, 7) = 0, null, 'fila ' || :i || ' ñ'),
      (mod(:i * 7919, 2000000) - 1000000) * 0.01, dateadd(:i * 37 second to timestamp '2015-03-01 08:00:00'));
    i = i + 1;
  end
  i = 0;
  while (i < 12) do begin
    -- a pattern of 36 characters: nothing for the run-length compression
    insert into T_LONG values (:i, lpad('', 1000 * (:i + 1) + 7, uuid_to_char(gen_uuid())),
      iif(mod(:i, 3) = 0, null, lpad('', 600 * :i, 'ñ€' || uuid_to_char(gen_uuid()))), -:i);
    i = i + 1;
  end
end^
set term ;^
commit;
delete from T_MANY where mod(ID, 11) = 0;
update T_LONG set RAW = 'short now' where ID = 5;
)SQL"));
    const ods::TDatabaseFile file(w->Copy);
    EXPECT_EQ(file.PageSize(), pageSize);
    const TServerSide server(zuntest::SharedServer(), w->Path);
    ExpectSameDatabase(file, server, {QStringLiteral("T_MANY"), QStringLiteral("T_LONG")});
    ExpectEachFieldAlone(w->Copy, QStringLiteral("T_MANY"));
    ExpectEachFieldAlone(w->Copy, QStringLiteral("T_LONG"));
}

INSTANTIATE_TEST_SUITE_P(PageSizes, ServerComparisonPages, ::testing::Values(4096, 8192, 16384));

// Committed updates and deletes, then an update and a delete of a
// transaction that never ended: its server was killed. The reader sees the
// file as the server sees it after a restart.
TEST(ServerComparison, KilledServerWithAnOpenTransaction)
{
    const QString marker = QStringLiteral("PENDIENTE-SIN-CONFIRMAR");
    QTemporaryDir copies;
    QString killedCopy;
    {
        zuntest::PrivateServer killed;
        const QString path = odstest::CreateDatabase(killed.Info(), QStringLiteral("killed.fdb"), 8192, QStringLiteral(R"SQL(
create table T_CHANGED (ID integer, NAME varchar(60), PAD varchar(3000) character set none, QTY integer);
set term ^;
execute block as
  declare i integer = 0;
begin
  while (i < 40) do begin
    insert into T_CHANGED values (:i, 'nombre ' || :i, lpad('', 2000, uuid_to_char(gen_uuid())), :i);
    i = i + 1;
  end
end^
set term ;^
commit;
update T_CHANGED set NAME = 'cambiado', QTY = -QTY where mod(ID, 5) = 1;
delete from T_CHANGED where mod(ID, 5) = 2;
commit;
update T_CHANGED set NAME = 'otra vez' where ID = 1;
commit;
)SQL"));
        // The open transaction: a small change to long records (their old
        // versions are kept as differences), a delete, an update of a row
        // updated before.
        const TServerSide open(killed.Info(), path);
        open.Exec(QStringLiteral("update T_CHANGED set NAME = '%1', QTY = QTY + 1000 where ID in (3, 1, 10)").arg(marker),
                  false);
        open.Exec(QStringLiteral("delete from T_CHANGED where ID in (4, 11)"), false);
        // Another transaction commits a change on the same pages, which
        // writes them to the file with the open transaction's versions.
        {
            const TServerSide other(killed.Info(), path);
            other.Exec(QStringLiteral("update T_CHANGED set QTY = QTY + 1 where ID between 20 and 39"));
        }
        ASSERT_EQ(::kill(static_cast<pid_t>(killed.Pid()), SIGKILL), 0);
        odstest::WaitUntilClosed(killed.Pid(), path);
        killedCopy = odstest::CopyInto(path, copies);
        QFile f(killedCopy);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_TRUE(f.readAll().contains(marker.toLatin1()))
            << "the open transaction's versions did not reach the file: nothing to pass over";
    }
    // The reader on the killed file, the server on a copy of it after a restart.
    const ods::TDatabaseFile file(killedCopy);
    zuntest::PrivateServer restarted;
    const QString served = restarted.Info().File(QStringLiteral("killed.fdb"));
    ASSERT_TRUE(QFile::copy(killedCopy, served));
    const TServerSide server(restarted.Info(), served);
    const TRows rows = server.Rows(QStringLiteral("T_CHANGED"));
    EXPECT_EQ(rows.size(), 32u);
    for (const auto& row : rows)
        EXPECT_NE(row[1], marker);
    ExpectSameDatabase(file, server, {QStringLiteral("T_CHANGED")});
    ExpectEachFieldAlone(killedCopy, QStringLiteral("T_CHANGED"));
}

// Old-layout security databases as the private legacy server's stand-in
// makes them, with names that are easy to get wrong: the reader gives the
// rows the server gives, and the conversion's own read of the file
// (LeerCuentasDelArchivo: the table of the layout, every name but SYSDBA,
// NONE text decoded as the client decodes it, storage order) gives the
// account names the conversion reads through the server.
class ServerComparisonSecurity : public ::testing::TestWithParam<const char*> {};

TEST_P(ServerComparisonSecurity, AccountNamesReadBothWays)
{
    const QString layout = QString::fromLatin1(GetParam());
    const bool rdb = layout == QLatin1String("2x");
    const QString table = rdb ? QStringLiteral("RDB$USERS") : QStringLiteral("USERS");
    const QString column = rdb ? QStringLiteral("RDB$USER_NAME") : QStringLiteral("USER_NAME");
    const QStringList names{QStringLiteral("ana"), QStringLiteral("O'Brien"), QStringLiteral("José Núñez"),
                            QStringLiteral("sysdba"), QStringLiteral(" con blancos "), QStringLiteral("\"entre\""),
                            QStringLiteral("SYSDBA2"), QStringLiteral("ÑANDÚ")};
    const zuntest::ServerInfo& shared = zuntest::SharedServer();
    const QString path = shared.File(QStringLiteral("ods_security_%1.fdb").arg(layout));
    QString out;
    ASSERT_EQ(zuntest::RunFbServerScript(QStringList{QStringLiteral("oldsecdb"), shared.Root, path, layout} + names, &out),
              0)
        << out.toStdString();
    // What the next reads of the accounts take besides the names: an
    // integer, a text blob, and a user's rights in RDB$USER_PRIVILEGES.
    const QString prefix = rdb ? QStringLiteral("RDB$") : QString();
    {
        const TServerSide writer(shared, path);
        writer.Exec(QStringLiteral("UPDATE %1 SET %2UID = 7, %2COMMENT = 'comentario ñ€' WHERE %3 = 'ana'")
                        .arg(table, prefix, column));
        writer.Exec(QStringLiteral("GRANT SELECT ON %1 TO \"ana\"").arg(table));
    }
    odstest::WaitUntilClosed(odstest::SharedServerPid(), path);
    QTemporaryDir dir;
    const QString copy = odstest::CopyInto(path, dir);
    const ods::TDatabaseFile file(copy);
    const TServerSide server(shared, path);
    ExpectSameDatabase(file, server, {table, QStringLiteral("RDB$USER_PRIVILEGES")});
    ExpectEachFieldAlone(copy, table);
    QStringList ana;
    file.VisitRows(table, {column, prefix + QStringLiteral("UID"), prefix + QStringLiteral("COMMENT")},
                   [&](ods::TDatabaseFile::TRow& row) {
                       if (row[0].Text == QLatin1String("ana"))
                           ana << row[1].Text << row[2].Text;
                   });
    // The 1.5 layout's text is of character set NONE: its bytes as they are.
    const QString comment = QStringLiteral("comentario ñ€");
    EXPECT_EQ(ana, (QStringList{QStringLiteral("7"), rdb ? comment : QString::fromLatin1(comment.toUtf8())}));
    bool granted = false;
    file.VisitRows(QStringLiteral("RDB$USER_PRIVILEGES"),
                   {QStringLiteral("RDB$USER"), QStringLiteral("RDB$RELATION_NAME"), QStringLiteral("RDB$PRIVILEGE")},
                   [&](ods::TDatabaseFile::TRow& row) {
                       if (row[0].Text == QLatin1String("ana") && row[1].Text == table && row[2].Text == QLatin1String("S"))
                           granted = true;
                   });
    EXPECT_TRUE(granted);
    // The 2.x layout's USERS is a view of RDB$USERS; the 1.5 layout's a table.
    EXPECT_EQ(file.Kind(QStringLiteral("USERS")), rdb ? ods::TRelationKind::View : ods::TRelationKind::Table);
    EXPECT_EQ(file.HasRelation(QStringLiteral("RDB$USERS")), rdb);

    QStringList served = server.Texts(QStringLiteral("SELECT %1 FROM %2 WHERE %1 <> 'SYSDBA'").arg(column, table));
    EXPECT_EQ(served, names);
    // As both reads of the conversion give them: as the server stores names,
    // without trailing blanks.
    for (QString& n : served)
        n = TConversionUsuarios::NombreAlmacenado(n);
    try {
        const TCuentasDelArchivo read = LeerCuentasDelArchivo(copy, false);
        EXPECT_EQ(odstest::Names(read), served);
        EXPECT_EQ(read.OdsMajor, 12);
        // With the stored passwords: one for each name, none set here.
        const TCuentasDelArchivo kept = LeerCuentasDelArchivo(copy, true);
        EXPECT_EQ(odstest::Names(kept), served);
        for (const TCuentaAnterior& c : kept.Cuentas)
            EXPECT_TRUE(c.Password.isEmpty()) << c.Nombre.toStdString();
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ServerComparisonSecurity, ::testing::Values("2x", "15"),
                         [](const ::testing::TestParamInfo<const char*>& AInfo) {
                             return AInfo.index == 0 ? std::string("Firebird2x") : std::string("Firebird15");
                         });

// The ODS 12 files of the test data (written elsewhere by Firebird 3.0):
// every table, the system tables included.
class ServerComparisonFixtures : public ::testing::TestWithParam<const char*> {};

TEST_P(ServerComparisonFixtures, ReadAsTheServerReadsThem)
{
    const QString name = QString::fromLatin1(GetParam());
    const QString source = odstest::DataFile(name);
    ASSERT_TRUE(QFile::exists(source)) << source.toStdString();
    QTemporaryDir dir;
    const ods::TDatabaseFile file(odstest::CopyInto(source, dir));
    EXPECT_EQ(file.OdsMajor(), 12);
    const zuntest::ServerInfo& shared = zuntest::SharedServer();
    const QString served = shared.File(QStringLiteral("fixture_") + name);
    QFile::remove(served);
    ASSERT_TRUE(QFile::copy(source, served));
    QFile::setPermissions(served, QFile::ReadOwner | QFile::WriteOwner);
    const TServerSide server(shared, served);
    ExpectSameDatabase(file, server);
}

INSTANTIATE_TEST_SUITE_P(Ods12, ServerComparisonFixtures,
                         ::testing::Values("fbtest30-ods12.0.fdb", "core2026-ods12.0.fdb"),
                         [](const ::testing::TestParamInfo<const char*>& AInfo) {
                             return AInfo.index == 0 ? std::string("Employee") : std::string("QaDatabase");
                         });
