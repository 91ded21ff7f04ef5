// The database file reader on real files of every on-disk structure it
// reads, and on damaged copies of them.

#include "FileWalk.h"

#include "ods/DatabaseFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

using odstest::DataFile;

namespace {

// A null value becomes the text "<null>", so a comparison or a failure message can show it without
// touching an empty optional, which would be undefined behaviour to dereference.
QString Text(const std::optional<QString>& value)
{
    return value ? *value : QStringLiteral("<null>");
}

using TRows = std::vector<std::vector<std::optional<QString>>>;

// The column of a named field in rows of a relation.
int Column(const ods::TDatabaseFile& file, const QString& relation, const QString& field)
{
    // indexOf gives -1 for a field the relation lacks. Cast to size_t as a row index, that would
    // point far past the row, so a result needs a check before it is used.
    return int(file.FieldNames(relation).indexOf(field));
}

// A data file and what its header must say: the two parts of the structure version and the page
// size in bytes.
struct TFixture {
    const char* Name;
    int Major;
    int Minor;
    int PageSize;
};

// Each structure from 10.0 to 12.0 named here has at least one file, and the last one alone has
// pages of 8192 bytes. Three tests loop over this table, so a file added here is opened, read page
// by page and read field by field without further code.
const TFixture Fixtures[] = {
    {"isc-ods10.0.gdb", 10, 0, 4096},       {"as3ap-ods10.1.fdb", 10, 1, 4096},
    {"fbtest-ods11.0.fdb", 11, 0, 4096},    {"core1331-ods11.0.fdb", 11, 0, 4096},
    {"fbtest21-ods11.1.fdb", 11, 1, 4096},  {"fbtest25-ods11.2.fdb", 11, 2, 4096},
    {"core2026-ods11.2.fdb", 11, 2, 4096},  {"core2026-ods12.0.fdb", 12, 0, 4096},
    {"fbtest30-ods12.0.fdb", 12, 0, 8192},
};

}  // namespace

// Two ways into the metadata are set against each other: the names the reader's catalogue gives,
// and the same names read as plain rows of RDB$RELATIONS and RDB$RELATION_FIELDS. An error in one
// of them shows as a difference, with no list of expected names kept for each file.
TEST(DatabaseFile, EveryFixtureOpensAndEveryRelationReads)
{
    for (const TFixture& f : Fixtures) {
        SCOPED_TRACE(f.Name);
        const ods::TDatabaseFile file(DataFile(QString::fromLatin1(f.Name)));
        EXPECT_EQ(file.OdsMajor(), f.Major);
        EXPECT_EQ(file.OdsMinor(), f.Minor);
        EXPECT_EQ(file.PageSize(), f.PageSize);
        const QStringList relations = file.RelationNames();
        EXPECT_TRUE(relations.contains(QStringLiteral("RDB$RELATIONS")));
        // The metadata as rows of the system tables, read like any table,
        // against what the catalogue found on its own way (stored names
        // compared as bytes, only the rows of the relation asked for).
        QStringList listed;
        for (const auto& row : file.ReadRows(QStringLiteral("RDB$RELATIONS"), {QStringLiteral("RDB$RELATION_NAME")}))
            listed << Text(row[0]);
        // The lists are compared with their order, so RelationNames must give the relations in the
        // order in which ReadRows finds their rows.
        EXPECT_EQ(listed, relations);
        std::map<QString, std::vector<std::pair<int, QString>>> fieldsOf;
        // One pass over RDB$RELATION_FIELDS groups the fields of all relations by name, which
        // saves reading that table again for each relation. A null position counts as 0.
        for (const auto& row : file.ReadRows(QStringLiteral("RDB$RELATION_FIELDS"),
                                             {QStringLiteral("RDB$RELATION_NAME"), QStringLiteral("RDB$FIELD_NAME"),
                                              QStringLiteral("RDB$FIELD_POSITION")}))
            fieldsOf[Text(row[0])].push_back({row[2] ? row[2]->toInt() : 0, Text(row[1])});
        for (const QString& relation : relations) {
            SCOPED_TRACE(relation.toStdString());
            // For a relation without field rows the map makes an empty list here, and FieldNames
            // must then be empty too.
            std::vector<std::pair<int, QString>> declared = fieldsOf[relation];
            // The rows come in storage order, not in field order. The sort must be stable: fields
            // with equal positions, such as several nulls taken as 0, keep the order of their
            // rows, and the comparison below depends on it.
            std::stable_sort(declared.begin(), declared.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            QStringList expected;
            for (const auto& [position, name] : declared)
                expected << name;
            EXPECT_EQ(file.FieldNames(relation), expected);
            // Only the absence of an error is checked here, for all fields of all rows; the values
            // themselves are checked by the tests on known rows.
            EXPECT_NO_THROW(file.ReadRows(relation));
        }
    }
}

// A file too large to be read whole is read page by page through a small
// cache: both ways give the same relations, fields and rows.
TEST(DatabaseFile, PageByPageReadsAsTheWholeFile)
{
    for (const TFixture& f : Fixtures) {
        SCOPED_TRACE(f.Name);
        const QString path = DataFile(QString::fromLatin1(f.Name));
        const ods::TDatabaseFile whole(path);
        ods::TDatabaseFile::TOptions byPage;
        // With a limit of zero every fixture counts as too large to be read whole, so small files
        // go through the page cache as well.
        byPage.WholeFileLimit = 0;
        const ods::TDatabaseFile paged(path, byPage);
        const QStringList relations = whole.RelationNames();
        // A fatal check, since the loop below asks both readers for the same names.
        ASSERT_EQ(paged.RelationNames(), relations);
        for (const QString& relation : relations) {
            SCOPED_TRACE(relation.toStdString());
            EXPECT_EQ(paged.FieldNames(relation), whole.FieldNames(relation));
            // The comparison covers the rows' order as well as their values. Written as
            // EXPECT_TRUE, a mismatch prints the expression and the traces (file and relation)
            // instead of the rows.
            EXPECT_TRUE(paged.ReadRows(relation) == whole.ReadRows(relation));
        }
    }
}

// A read of some fields unpacks each record only as far as those fields
// go: each field read alone gives its column of the whole rows.
TEST(DatabaseFile, EachFieldAloneReadsAsInTheWholeRow)
{
    for (const TFixture& f : Fixtures) {
        SCOPED_TRACE(f.Name);
        const ods::TDatabaseFile file(DataFile(QString::fromLatin1(f.Name)));
        for (const QString& relation : file.RelationNames()) {
            SCOPED_TRACE(relation.toStdString());
            const QStringList fields = file.FieldNames(relation);
            const TRows whole = file.ReadRows(relation);
            for (int c = 0; c < fields.size(); ++c) {
                // The field list has one name, so each row that comes back has one value, at index
                // 0, to set against column c of the whole row.
                const TRows alone = file.ReadRows(relation, {fields[c]});
                // Equal sizes must hold before the loop, which indexes both results with the same
                // r. A fatal failure here or in the loop ends the whole test, so only the first
                // mismatch is reported.
                ASSERT_EQ(alone.size(), whole.size());
                for (size_t r = 0; r < whole.size(); ++r)
                    ASSERT_EQ(alone[r][0], whole[r][size_t(c)]) << fields[c].toStdString() << " row " << r;
            }
        }
    }
}

// The pages of a file are read when first needed, not at its opening: a
// file cut short after it was opened fails the read of what is gone, and
// what was read before stays.
TEST(DatabaseFile, FileCutShortAfterItsOpeningFailsTheRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.fdb"));
    ASSERT_TRUE(QFile::copy(DataFile(QStringLiteral("fbtest30-ods12.0.fdb")), path));
    // QFile::copy carries the source's permissions over, so a copy of a read-only data file could
    // not be resized below without this.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const ods::TDatabaseFile file(path);
    const TRows relations = file.ReadRows(QStringLiteral("RDB$RELATIONS"));
    ASSERT_FALSE(relations.empty());
    // The relation's metadata is read when it is first asked for.
    ASSERT_EQ(file.FieldNames(QStringLiteral("EMPLOYEE")).size(), 11);
    // The four pages left, 0 to 3 (32768 bytes at 8192 each), still include the header. As the
    // fields of EMPLOYEE were loaded above, what fails next is the reading of its rows and not of
    // its metadata.
    ASSERT_TRUE(QFile::resize(path, 8192 * 4));
    // A try block instead of EXPECT_THROW, because the message is examined too. ADD_FAILURE
    // records the failure without throwing, so it does not end up in the handler.
    try {
        file.ReadRows(QStringLiteral("EMPLOYEE"));
        ADD_FAILURE() << "the rows of a file cut short were read";
    } catch (const ods::EOdsError& e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QLatin1String("truncado")), -1) << e.what();
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(path), -1) << e.what();
    }
    // The failed read must leave the reader usable: the fields loaded before the cut are still
    // answered.
    EXPECT_EQ(file.FieldNames(QStringLiteral("EMPLOYEE")).size(), 11);
}

// The two files hold the same user tables in different structures, so each serves as the expected
// result of the other.
TEST(DatabaseFile, QaDatabaseReadsTheSameInOds11AndOds12)
{
    const ods::TDatabaseFile old(DataFile(QStringLiteral("core2026-ods11.2.fdb")));
    const ods::TDatabaseFile current(DataFile(QStringLiteral("core2026-ods12.0.fdb")));
    int compared = 0;
    for (const QString& relation : old.RelationNames()) {
        // System tables differ from one structure to the next and are left out. The names come
        // from the older file, so the SEC$ tables that ODS 12 adds do not come up.
        if (relation.startsWith(QLatin1String("RDB$")) || relation.startsWith(QLatin1String("MON$")))
            continue;
        SCOPED_TRACE(relation.toStdString());
        ASSERT_TRUE(current.RelationNames().contains(relation));
        EXPECT_EQ(old.FieldNames(relation), current.FieldNames(relation));
        EXPECT_EQ(old.ReadRows(relation), current.ReadRows(relation));
        ++compared;
    }
    // Without this the test would pass with nothing compared, if every relation were skipped or
    // the list were empty.
    EXPECT_GT(compared, 0);
}

TEST(DatabaseFile, Ods10SecurityDatabaseHasTheOldUsersTable)
{
    const ods::TDatabaseFile file(DataFile(QStringLiteral("isc-ods10.0.gdb")));
    const QStringList relations = file.RelationNames();
    EXPECT_TRUE(relations.contains(QStringLiteral("USERS")));
    EXPECT_FALSE(relations.contains(QStringLiteral("RDB$USERS")));
    const int name = Column(file, QStringLiteral("USERS"), QStringLiteral("USER_NAME"));
    ASSERT_GE(name, 0);
    const int fullName = Column(file, QStringLiteral("USERS"), QStringLiteral("FULL_NAME"));
    const TRows rows = file.ReadRows(QStringLiteral("USERS"));
    // The row count is fatal, as the next lines index the first row.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Text(rows[0][size_t(name)]), QStringLiteral("SYSDBA"));
    // A computed field has no stored value; the reader gives this fixed text for it, which sets it
    // apart from a null.
    EXPECT_EQ(Text(rows[0][size_t(fullName)]), QStringLiteral("<computed>"));
}

// Known rows of the employee samples, the same in each structure.
TEST(DatabaseFile, EmployeeSamplesGiveKnownValues)
{
    for (const char* name : {"fbtest-ods11.0.fdb", "fbtest21-ods11.1.fdb", "fbtest25-ods11.2.fdb",
                             "fbtest30-ods12.0.fdb"}) {
        SCOPED_TRACE(name);
        const ods::TDatabaseFile file(DataFile(QString::fromLatin1(name)));
        const TRows employees = file.ReadRows(QStringLiteral("EMPLOYEE"));
        // Checked before employees[0] is used. The first row is the first in storage order, as
        // nothing sorts the rows.
        ASSERT_EQ(employees.size(), 42u);
        QStringList first;
        for (const auto& value : employees[0])
            first << Text(value);
        // EMP_NO SMALLINT, names VARCHAR, HIRE_DATE TIMESTAMP, SALARY NUMERIC(10,2),
        // FULL_NAME computed.
        EXPECT_EQ(first.join(QLatin1Char('|')),
                  QStringLiteral("2|Robert|Nelson|250|1988-12-28 00:00:00.0000|600|VP|2|USA|"
                                 "105900.00|<computed>"));

        // A text blob of more than one line.
        const TRows jobs = file.ReadRows(QStringLiteral("JOB"));
        // The column is looked up by name, so the check does not depend on where the field stands
        // in the table.
        const int requirement = Column(file, QStringLiteral("JOB"), QStringLiteral("JOB_REQUIREMENT"));
        ASSERT_GE(requirement, 0);
        EXPECT_EQ(Text(jobs[0][0]), QStringLiteral("CEO"));
        // The line break at the end belongs to the stored text and must be kept.
        EXPECT_EQ(Text(jobs[0][size_t(requirement)]), QStringLiteral("No specific requirements.\n"));
        // A FLOAT as the double it widens to.
        const TRows sales = file.ReadRows(QStringLiteral("SALES"));
        const int discount = Column(file, QStringLiteral("SALES"), QStringLiteral("DISCOUNT"));
        // 0.1 has no exact binary form: the nearest float, widened to a double, shows its error in
        // the ninth decimal. Plain "0.1" would mean that the value was rounded on the way.
        EXPECT_EQ(Text(sales[0][size_t(discount)]), QStringLiteral("0.10000000149011612"));
        EXPECT_EQ(Text(sales[0][0]), QStringLiteral("V91E0210"));
    }
}

TEST(DatabaseFile, TextIsDecodedFromItsCharacterSet)
{
    const ods::TDatabaseFile file(DataFile(QStringLiteral("core1331-ods11.0.fdb")));
    const TRows rows = file.ReadRows(QStringLiteral("T1"));
    ASSERT_EQ(rows.size(), 2u);
    // Cyrillic letters tell a real decoding from bytes passed on as Latin-1, which could not give
    // these characters.
    EXPECT_EQ(Text(rows[1][0]), QString::fromUtf8("милан"));
}

TEST(DatabaseFile, UnknownRelationFails)
{
    const ods::TDatabaseFile file(DataFile(QStringLiteral("isc-ods10.0.gdb")));
    try {
        file.ReadRows(QStringLiteral("NO_SUCH"));
        ADD_FAILURE() << "read a relation the file lacks";
    } catch (const ods::EOdsError& e) {
        // Only the end of the message is compared, which leaves out the part before it.
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral(": no existe la relación NO_SUCH"))) << e.what();
    }
}

namespace {

// Low byte first, as the file stores numbers: 0x800D is written as 0D 80. Bits above the sixteenth
// are dropped, so 0xFFFF fits although v is a signed int.
void PutU16(QByteArray& b, qint64 at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
void PutU32(QByteArray& b, qint64 at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}
quint32 U32(const QByteArray& b, qint64 at)
{
    // Built from the highest byte down, so the bytes 78 56 34 12 give 0x12345678. The cast to
    // quint8 matters: where char is signed, a byte such as 0xFF would widen to -1 and set all the
    // higher bits.
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

// One row of the damage table. Apply changes the bytes of a fresh copy of Base in memory, and may
// shorten them; What names the case in the trace.
struct TDamage {
    const char* What;
    const char* Base;
    std::function<void(QByteArray&)> Apply;
    const char* Expected;   // a part of the message
};

}  // namespace

// Each damage of a real file's header and pages fails with the reader's
// error, naming the file and the page, in the words of the check that finds
// it (damages to records, metadata and blobs: DamagedFileTest.cpp).
TEST(DatabaseFile, DamagedFilesFailCleanly)
{
    // The page size of isc-ods10.0.gdb, on which the cases that count in ps are made.
    const int ps = 4096;
    // The pointer page of the pages relation, and its first data page.
    auto pagesPointer = [](const QByteArray& b) { return qint64(U32(b, 0x14)); };
    // Offset 32 of a pointer page is the first slot of its list of data pages, each slot a page
    // number of four bytes.
    auto pagesData = [&](const QByteArray& b) { return qint64(U32(b, pagesPointer(b) * ps + 32)); };
    // The first data page of a file of any page size.
    auto firstData = [](const QByteArray& b) {
        // The page size takes two bytes at 0x10 and the structure version follows at 0x12, so the
        // mask drops the version that U32 reads along with it.
        const qint64 size = U32(b, 0x10) & 0xFFFF;
        // The search begins at page 1, as page 0 is the header, and steps by whole pages to look
        // at their first byte, the page type; 5 is a data page.
        for (qint64 at = size; at < b.size(); at += size)
            if (b[at] == 5)
                return at;
        // The 0 returned after this failure is the header's offset, so the damage then goes to the
        // header, but the test has already failed.
        ADD_FAILURE() << "no data page";
        return qint64(0);
    };
    // The cases do not build on each other. In the version field the top bit is not part of the
    // number: 0x800D is ODS 13, as 0x800D & 0x7FFF = 13. Other values are picked to be out of
    // range whatever the file holds: a record offset of 0xFFF0 (65520) lies past a page of 4096
    // bytes, and 0x00FFFFFF is page 16777215 in the message.
    const TDamage damages[] = {
        {"empty file", "isc-ods10.0.gdb", [](QByteArray& b) { b.clear(); },
         "página 0: el archivo es demasiado corto para una base de datos Firebird"},
        {"cut inside the header", "isc-ods10.0.gdb", [](QByteArray& b) { b.truncate(50); },
         "página 0: el archivo es demasiado corto para una base de datos Firebird"},
        {"cut after the header", "isc-ods10.0.gdb", [&](QByteArray& b) { b.truncate(ps + 100); },
         "la página está fuera del archivo (archivo truncado)"},
        {"cut to half", "fbtest25-ods11.2.fdb", [](QByteArray& b) { b.truncate(b.size() / 2); },
         "la página está fuera del archivo (archivo truncado)"},
        {"not a header", "isc-ods10.0.gdb", [](QByteArray& b) { b[0] = 5; },
         "página 0: no es la página de cabecera de una base de datos Firebird"},
        {"ODS 13", "fbtest30-ods12.0.fdb", [](QByteArray& b) { PutU16(b, 0x12, 0x800D); },
         "página 0: ODS 13.0, escrito por Firebird 4 o posterior: no se puede leer"},
        {"ODS 9", "isc-ods10.0.gdb", [](QByteArray& b) { PutU16(b, 0x12, 9); },
         "página 0: ODS 9.0: estructura desconocida, no se puede leer"},
        {"odd page size", "isc-ods10.0.gdb", [](QByteArray& b) { PutU16(b, 0x10, 3000); },
         "página 0: tamaño de página 3000 no válido"},
        {"a header and less than a page", "isc-ods10.0.gdb", [](QByteArray& b) { b.truncate(1000); },
         "página 0: el archivo está truncado"},
        {"ODS 12 encrypted", "fbtest30-ods12.0.fdb", [](QByteArray& b) { b[0x2A] = char(b[0x2A] | 0x40); },
         "página 0: la base de datos está cifrada"},
        {"an ODS 12 data page encrypted", "fbtest30-ods12.0.fdb",
         [&](QByteArray& b) {
             // This file has pages of 8192 bytes, so the place comes from firstData, which steps
             // by the header's own page size, and not from ps.
             const qint64 at = firstData(b);
             b[at + 1] = char(b[at + 1] | 0x80);
         },
         ": la página está cifrada"},
        {"oldest transaction after the next", "isc-ods10.0.gdb",
         [](QByteArray& b) {
             // The two numbers differ by one, the smallest breach of the order, so a check that
             // let equal or nearly equal numbers pass wrongly would show.
             PutU32(b, 0x1C, 101);
             PutU32(b, 0x24, 100);
         },
         "página 0: la transacción más antigua de interés (101) es posterior a la última (100)"},
        {"pages relation points outside", "isc-ods10.0.gdb",
         [](QByteArray& b) { PutU32(b, 0x14, 0x00FFFFFF); },
         "página 16777215: la página está fuera del archivo (archivo truncado)"},
        {"pages relation on a wrong page type", "isc-ods10.0.gdb",
         [&](QByteArray& b) { b[pagesPointer(b) * ps] = 7; }, "se esperaba una página de tipo 4 y es de tipo 7"},
        {"loop in the pointer page chain", "isc-ods10.0.gdb",
         [&](QByteArray& b) {
             const qint64 p = pagesPointer(b) * ps;
             // With the mark of the last page left on, a reader could stop here and not follow the
             // link written next.
             b[p + 1] = 0;   // not the last
             // The page names itself as the next one, the shortest loop possible.
             PutU32(b, p + 20, quint32(pagesPointer(b)));
         },
         "la cadena de páginas de punteros tiene un ciclo"},
        {"data page of another relation", "isc-ods10.0.gdb",
         [&](QByteArray& b) { PutU16(b, pagesData(b) * ps + 20, 77); },
         "la página de datos es de la relación 77 y no de la 0"},
        {"record outside its page", "isc-ods10.0.gdb",
         [&](QByteArray& b) { PutU16(b, pagesData(b) * ps + 24, 0xFFF0); }, "el registro 0 está fuera de la página"},
        {"record count beyond the page", "isc-ods10.0.gdb",
         [&](QByteArray& b) { PutU16(b, pagesData(b) * ps + 22, 0xFFFF); },
         "la página de datos dice tener 65535 registros"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const TDamage& damage : damages) {
        SCOPED_TRACE(damage.What);
        QFile source(DataFile(QString::fromLatin1(damage.Base)));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QByteArray bytes = source.readAll();
        damage.Apply(bytes);
        // The name is the same for every case; the file is truncated when opened, so a short copy
        // keeps no tail of a longer one before it.
        const QString path = dir.filePath(QStringLiteral("damaged.fdb"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        // Closing writes out what QFile still buffers. Without it the reader could see an
        // incomplete file and fail for a reason other than the damage.
        out.close();
        try {
            const ods::TDatabaseFile file(path);
            // Header damages throw in the constructor, others only when the damaged page is
            // reached, so every relation is read. Which of these calls throws does not matter to
            // the test.
            for (const QString& relation : file.RelationNames())
                file.ReadRows(relation);
            ADD_FAILURE() << "read without error";
        } catch (const ods::EOdsError& e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.contains(path)) << e.what();
            EXPECT_TRUE(message.contains(QString::fromUtf8(damage.Expected))) << e.what();
        }
    }
}

namespace {

// A copy of a test data file with some bytes changed, read back.
TRows RowsOfChangedCopy(const QString& base, const std::function<void(QByteArray&)>& change,
                        const QString& relation)
{
    QFile source(DataFile(base));
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns rows.
    EXPECT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray bytes = source.readAll();
    change(bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("changed.fdb"));
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    // The reader is a temporary that ends with this statement, before the folder is removed; the
    // rows are returned by value and outlive both.
    return ods::TDatabaseFile(path).ReadRows(relation);
}

}  // namespace

// In the ODS 12 employee sample the last transaction started (the header's
// next transaction, 5858) deleted the one row of T2 and committed: the
// inventory decides, also where the header lags behind it.
TEST(DatabaseFile, TheTransactionInventoryDecidesWhatCommitted)
{
    const QString employee = QStringLiteral("fbtest30-ods12.0.fdb");
    const int ps = 8192;
    const quint32 deleter = 5858;
    auto unchanged = [](QByteArray&) {};
    auto headerLagging = [&](QByteArray& b) {
        // Confirms that the fixture still has the number the test is built on. A fatal failure
        // leaves only this lambda, not the test.
        ASSERT_EQ(U32(b, 36), deleter);
        // The header now gives 5838 as the next transaction, so the deleter, 5858, lies beyond it.
        PutU32(b, 36, deleter - 20);
    };
    // The deleter's two bits on the first inventory page set to active.
    auto deleterActive = [&](QByteArray& b) {
        for (qint64 page = 1; page < b.size() / ps; ++page)
            if (b[page * ps] == 3) {
                // Each transaction has two bits, four to a byte, after 20 bytes of page header.
                // For 5858 that is byte 5858 / 4 = 1464, and 5858 % 4 = 2 gives a shift of 4, so
                // the mask 0xCF clears bits 4 and 5 alone. A page of 8192 bytes covers 8172 * 4 =
                // 32688 transactions, so the first inventory page is the right one.
                b[page * ps + 20 + deleter / 4] &= char(~(3 << ((deleter % 4) * 2)));
                return;
            }
        ADD_FAILURE() << "no inventory page";
    };
    EXPECT_EQ(RowsOfChangedCopy(employee, unchanged, QStringLiteral("T2")).size(), 0u);
    EXPECT_EQ(RowsOfChangedCopy(employee, headerLagging, QStringLiteral("T2")).size(), 0u);
    // A deletion by a transaction that is still active does not count, so the row it marked comes
    // back.
    const TRows undeleted = RowsOfChangedCopy(employee, deleterActive, QStringLiteral("T2"));
    ASSERT_EQ(undeleted.size(), 1u);
    EXPECT_EQ(Text(undeleted[0][0]), QStringLiteral("3"));
}

TEST(DatabaseFile, MissingFileFails)
{
    try {
        const ods::TDatabaseFile file(QStringLiteral("/nonexistent/x.fdb"));
        ADD_FAILURE() << "opened a file that is not there";
    } catch (const ods::EOdsError& e) {
        // The text after the last colon is left unchecked; only the path and the reader's own
        // words are fixed.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("/nonexistent/x.fdb: no se puede abrir el archivo: ")))
            << e.what();
    }
}
