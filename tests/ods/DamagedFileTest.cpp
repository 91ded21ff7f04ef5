// The file reader on damaged copies of real files, each damage made where
// it belongs by a walk of the file (FileWalk.h): every one fails with the
// message of the check that finds it, naming the file, and the conversion's
// own read of such a file gives no account.

#include "FileWalk.h"

#include "conversion/LecturaArchivo.h"
#include "ods/DatabaseFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using odstest::DataFile;
using odstest::TFileImage;

namespace {

// USER_NAME's descriptor in the stored format of USERS: VARCHAR (type 3),
// scale 0, 130 bytes, character set 2 (ASCII).
const QByteArray kUserNameDescriptor = QByteArray::fromHex("0300820002000000");

// A metadata name as a CHAR(31) field stores it.
QByteArray Padded(const char* AName)
{
    // The blanks make a search match the whole name only: "USERS" with 26 blanks after it is not
    // found in a longer name that begins with the same letters. A name over 31 characters would
    // come back unpadded, not cut.
    QByteArray name(AName);
    return name + QByteArray(31 - name.size(), ' ');
}

// The one account relation of the old security database, and its SYSDBA row.
struct TAccounts {
    // The number goes into the search for the row, and is also the key to the relation's pointer
    // pages and its rows of RDB$FORMATS.
    int Relation;
    // Its Offset is absolute in the file and leads to the record's header; the damages write there
    // directly: transaction at +0, older version's page at +4 and line at +8, flags at +10.
    TFileImage::TRecord Record;
    QByteArray Data;           // unpacked
    // The name is a VARCHAR, so its two length bytes lie just before, at Name - 2.
    qsizetype Name;            // where the name's bytes begin in Data
};

// The steps depend on each other: the relation's number is needed to find the record, and the
// record to unpack its data. What it returns is a snapshot; a change to Data reaches the file only
// through Rewrite.
TAccounts Accounts(const TFileImage& AImage)
{
    TAccounts a;
    a.Relation = AImage.UserRelationHolding("SYSDBA");
    a.Record = AImage.RecordHolding(a.Relation, "SYSDBA", &a.Name);
    a.Data = AImage.Unpacked(a.Record);
    return a;
}

// The row of RDB$RELATIONS whose RDB$RELATION_NAME is the name given (its
// stored form follows two binary fields, never a name's letter).
std::pair<TFileImage::TRecord, qsizetype> RelationRow(const TFileImage& AImage, const char* AName)
{
    // Blobs, older versions, fragments and incomplete records are passed over, as their bytes are
    // not one whole current row.
    for (const TFileImage::TRecord& r : AImage.Records(odstest::kRelRelations)) {
        if (r.Flags & (odstest::kRecBlob | odstest::kRecChain | odstest::kRecFragment | odstest::kRecIncomplete))
            continue;
        const QByteArray data = AImage.Unpacked(r);
        // The condition at > 0 ends the loop when nothing more is found (-1) and also keeps
        // data[at - 1] within the data. For "USERS", the end of a stored "RDB$USERS" matches too,
        // but the '$' before it rules it out and the search goes on one byte further.
        for (qsizetype at = data.indexOf(Padded(AName)); at > 0; at = data.indexOf(Padded(AName), at + 1)) {
            const char before = data[at - 1];
            if (!QChar::fromLatin1(before).isLetterOrNumber() && before != '$' && before != '_')
                return {r, at};
        }
    }
    // A missing row is an exception and not an empty result, so that the test reports that the
    // damage could not be made instead of reading an undamaged file.
    throw std::runtime_error(std::string("no row of RDB$RELATIONS names ") + AName);
}

// The row of RDB$PAGES (page, relation, sequence, type after 4 bytes of
// null flags, as every ODS lays it out) that lists a page of a type.
TFileImage::TRecord PagesRow(const TFileImage& AImage, uint32_t APage, int AType)
{
    for (const TFileImage::TRecord& r : AImage.Records(odstest::kRelPages)) {
        if (r.Flags & (odstest::kRecBlob | odstest::kRecChain | odstest::kRecFragment | odstest::kRecIncomplete))
            continue;
        // The row needs 18 bytes for its type at 16 to be there. The page number is put together
        // from bytes 4 to 7, lowest first, each taken as unsigned so that a byte over 127 does not
        // spread its sign into the others.
        const QByteArray d = AImage.Unpacked(r);
        if (d.size() >= 18 && uint32_t(quint8(d[4]) | (quint8(d[5]) << 8) | (quint8(d[6]) << 16) | (quint8(d[7]) << 24)) == APage &&
            quint8(d[16]) == AType)
            return r;
    }
    throw std::runtime_error("no row of RDB$PAGES lists page " + std::to_string(APage));
}

// Lowest byte first, as the file stores numbers: 300 is written as 2C 01. This one changes
// unpacked row data, which then goes back through Rewrite; the image's own Put16 writes straight
// into the file's bytes.
void Put16(QByteArray& AData, qsizetype AAt, uint16_t AValue)
{
    AData[AAt] = char(AValue & 0xFF);
    AData[AAt + 1] = char(AValue >> 8);
}

// A copy of the record at a new line of its page, in the page's free room.
int CopyToNewLine(TFileImage& AImage, const TFileImage::TRecord& ARecord)
{
    // The page's header holds its count of lines at byte 22. Each line's entry is two 16-bit
    // numbers, the record's offset in the page and its length.
    const qint64 page = AImage.At(ARecord.Page);
    const int count = AImage.Get16(page + 22);
    // Starting from the page's size, the loop finds where the lowest record begins; the copy goes
    // below it. An entry with offset 0 has no record and must not count, or the lowest would be 0
    // and the copy would land before the page.
    int lowest = AImage.PageSize();
    for (int line = 0; line < count; ++line)
        if (const int offset = AImage.Get16(AImage.LineEntry(ARecord.Page, line)))
            lowest = std::min(lowest, offset);
    // Rounded down to a multiple of 8: with the lowest record at 900 and a length of 61, 839
    // becomes 832. The page must have room there for the copy and for one more line entry.
    const int start = (lowest - ARecord.Length) & ~7;
    // As many bytes are replaced as are put in, so nothing after them in the file moves. The
    // record's header is copied with its data, so the copy has the same transaction, flags and
    // older version.
    AImage.Bytes().replace(page + start, ARecord.Length, AImage.Bytes().mid(ARecord.Offset, ARecord.Length));
    // Lines count from 0, so the old count is the number of the new line, and the value returned.
    AImage.Put16(page + 22, uint16_t(count + 1));
    AImage.Put16(AImage.LineEntry(ARecord.Page, count), uint16_t(start));
    AImage.Put16(AImage.LineEntry(ARecord.Page, count) + 2, uint16_t(ARecord.Length));
    return count;
}

// The copy CopyToNewLine makes, as a record of its own.
TFileImage::TRecord CopyOf(TFileImage& AImage, const TFileImage::TRecord& ARecord)
{
    // Page, length and flags stay those of the original; only the line and the offset differ. The
    // offset can be read only after the copy is made, as that is what writes the line's entry. A
    // Rewrite of the result changes the copy and leaves the original alone.
    TFileImage::TRecord copy = ARecord;
    copy.Line = CopyToNewLine(AImage, ARecord);
    copy.Offset = AImage.At(ARecord.Page) + AImage.Get16(AImage.LineEntry(ARecord.Page, copy.Line));
    return copy;
}

// The row of RDB$FORMATS (relation and format number after 4 bytes of null
// flags, in ODS 10) of a relation's format.
TFileImage::TRecord FormatRow(const TFileImage& AImage, int ARelation, int AFormat)
{
    for (const TFileImage::TRecord& r : AImage.Records(odstest::kRelFormats)) {
        if (r.Flags & (odstest::kRecBlob | odstest::kRecChain | odstest::kRecFragment | odstest::kRecIncomplete))
            continue;
        // The relation's number is in bytes 4 and 5 and the format's in 6 and 7, hence the 8 bytes
        // a row needs to be compared.
        const QByteArray d = AImage.Unpacked(r);
        if (d.size() >= 8 && (quint8(d[4]) | (quint8(d[5]) << 8)) == ARelation &&
            (quint8(d[6]) | (quint8(d[7]) << 8)) == AFormat)
            return r;
    }
    throw std::runtime_error("no row of RDB$FORMATS gives format " + std::to_string(AFormat) + " of relation " +
                             std::to_string(ARelation));
}

// A transaction that never ended: after the last one the header names, the
// inventory holds it as active.
uint32_t ActiveTransaction(const TFileImage& AImage) { return AImage.Get32(0x24) + 1; }

// One row of the test's table. Apply changes a fresh image in memory and may throw when it does
// not find its place. At least one of the two expected texts must be given, as the conversion's
// check reads the first character of the one chosen.
struct TDamage {
    const char* What;
    std::function<void(TFileImage&)> Apply;
    // The message of the check that finds it: of the reader, and of the
    // conversion's read where that differs (the reader gives what a file
    // may hold, the conversion refuses it as an account).
    const char* Expected;
    // Null means the same message as the reader's. A text that begins with '=' is no message: the
    // read must succeed and give one account of that name, marked as invalid.
    const char* ExpectedConversion = nullptr;
};

}  // namespace

// Runs each damage of the table on its own copy of the same file: apply, save, read with the
// reader, read with the conversion. A new damage needs only a new row, with a message particular
// enough that no other check's message contains it.
TEST(DamagedFile, EachDamageFailsWithTheMessageOfItsOwnCheck)
{
    const QString base = DataFile(QStringLiteral("isc-ods10.0.gdb"));
    const TDamage damages[] = {
        {"a stored format gives a field another type",
         [](TFileImage& f) {
             // For this blob, the place found counts from the record's Offset in the file, so
             // single bytes can be changed there without unpacking or rewriting anything.
             qsizetype at = 0;
             const auto blob = f.RecordHolding(odstest::kRelFormats, kUserNameDescriptor, &at);
             f.Bytes()[blob.Offset + at] = 1;   // VARCHAR to CHAR
         },
         "da al campo USER_NAME un valor de tipo 1 y 130 bytes, y su dominio USER_NAME es de tipo 3 y 130 bytes"},
        {"a stored format gives a type no engine writes",
         [](TFileImage& f) {
             qsizetype at = 0;
             const auto blob = f.RecordHolding(odstest::kRelFormats, kUserNameDescriptor, &at);
             f.Bytes()[blob.Offset + at] = char(252);
         },
         "da el tipo 252, que no existe"},
        {"a stored format moves a field by a byte",
         [](TFileImage& f) {
             qsizetype at = 0;
             const auto blob = f.RecordHolding(odstest::kRelFormats, kUserNameDescriptor, &at);
             // The field's place in the record follows the 8 bytes of its descriptor. USER_NAME
             // goes from byte 4, just after the null flags, to byte 5.
             f.Bytes()[blob.Offset + at + 8] = char(f.Bytes()[blob.Offset + at + 8] + 1);
         },
         "pone un campo en el byte 5 y no en el 4 (campo USER_NAME)"},
        {"a stored format gives a field another character set",
         [](TFileImage& f) {
             qsizetype at = 0;
             const auto blob = f.RecordHolding(odstest::kRelFormats, kUserNameDescriptor, &at);
             // Byte 4 of the descriptor is the character set, so 2 becomes 3 while type and length
             // still agree with the domain.
             f.Bytes()[blob.Offset + at + 4] = 3;
         },
         "da al campo USER_NAME el juego de caracteres 3, y su dominio USER_NAME el 2"},
        {"a domain of a type no engine writes",
         [](TFileImage& f) {
             qsizetype at = 0;
             const auto row = f.RecordHolding(odstest::kRelFields, Padded("USER_NAME"), &at);
             QByteArray d = f.Unpacked(row);
             // The search starts at the name, so that an equal run of bytes earlier in the row is
             // not taken; the 4 bytes skipped are the length and the scale.
             const qsizetype type = d.indexOf(QByteArray::fromHex("800000002500"), at) + 4;   // length 128, scale 0, VARCHAR
             Put16(d, type, 99);
             f.Rewrite(row, d);
         },
         "el campo USER_NAME de la relación USERS es de un tipo 99 desconocido"},
        {"a domain's length that its fields' stored format does not give",
         [](TFileImage& f) {
             qsizetype at = 0;
             const auto row = f.RecordHolding(odstest::kRelFields, Padded("USER_NAME"), &at);
             QByteArray d = f.Unpacked(row);
             // The length leads the pattern, so nothing is skipped. A VARCHAR takes two bytes more
             // than its text for its length: the domain now gives 100 + 2 = 102, while the stored
             // format still gives 128 + 2 = 130.
             Put16(d, d.indexOf(QByteArray::fromHex("800000002500"), at), 100);
             f.Rewrite(row, d);
         },
         "da al campo USER_NAME un valor de tipo 3 y 130 bytes, y su dominio USER_NAME es de tipo 3 y 102 bytes"},
        {"a name's stored length beyond its field",
         [](TFileImage& f) {
             TAccounts a = Accounts(f);
             // 200 is over the 128 characters of the field, although the record itself keeps its
             // right size.
             Put16(a.Data, a.Name - 2, 200);
             f.Rewrite(a.Record, a.Data);
         },
         "el campo USER_NAME del registro de la línea 0: un VARCHAR(128) dice tener 200 bytes"},
        {"a name's stored length longer than the name",
         [](TFileImage& f) {
             TAccounts a = Accounts(f);
             Put16(a.Data, a.Name - 2, 8);   // "SYSDBA" and two NUL bytes
             f.Rewrite(a.Record, a.Data);
         },
         // Read, but never as the administrator nor as a name to create: an
         // account not created, under its escaped form.
         nullptr, "=SYSDBA\\x00\\x00"},
        {"a record longer than its format",
         [](TFileImage& f) {
             TAccounts a = Accounts(f);
             f.Rewrite(a.Record, a.Data + QByteArray(1, '\0'));
         },
         "el registro de la línea 0 mide 747 bytes y su formato 1 da 746"},
        {"the relation lost from RDB$RELATIONS",
         [](TFileImage& f) {
             auto [row, at] = RelationRow(f, "USERS");
             QByteArray d = f.Unpacked(row);
             // The fifth letter changes, USERS to USERX, in this row only; the rows of
             // RDB$RELATION_FIELDS still say USERS.
             d[at + 4] = 'X';
             f.Rewrite(row, d);
         },
         "RDB$RELATION_FIELDS da campos de la relación USERS, que RDB$RELATIONS no tiene"},
        {"two rows of RDB$RELATIONS with one number",
         [](TFileImage& f) {
             const auto [row, at] = RelationRow(f, "USERS");
             // The copy gets another name but keeps the number 129, so the clash is of the numbers
             // and not of the names.
             const TFileImage::TRecord copy = CopyOf(f, row);
             QByteArray d = f.Unpacked(copy);
             d[at] = 'X';   // XSERS
             f.Rewrite(copy, d);
         },
         "de RDB$RELATIONS tienen el mismo número 129"},
        {"two rows of RDB$RELATIONS with one name",
         [](TFileImage& f) {
             const auto [row, at] = RelationRow(f, "USERS");
             const TFileImage::TRecord copy = CopyOf(f, row);
             QByteArray d = f.Unpacked(copy);
             // Here the name stays and the number changes, so that the check of equal numbers does
             // not find the pair first.
             Put16(d, at - 10, 300);   // RDB$RELATION_ID, three shorts before RDB$FORMAT
             f.Rewrite(copy, d);
         },
         "RDB$RELATIONS tiene dos relaciones USERS"},
        {"two rows of RDB$RELATION_FIELDS for one field",
         [](TFileImage& f) { CopyOf(f, f.RecordHolding(odstest::kRelRelationFields, Padded("USER_NAME"))); },
         "los campos USER_NAME y USER_NAME de la relación USERS tienen el mismo número"},
        {"a field's domain lost from RDB$FIELDS",
         [](TFileImage& f) {
             qsizetype at = 0;
             const auto row = f.RecordHolding(odstest::kRelFields, Padded("USER_NAME"), &at);
             QByteArray d = f.Unpacked(row);
             // The domain becomes XSER_NAME, while the field's own row goes on asking for
             // USER_NAME.
             d[at] = 'X';
             f.Rewrite(row, d);
         },
         "falta en RDB$FIELDS el dominio USER_NAME del campo USER_NAME de la relación USERS"},
        {"two rows of RDB$FIELDS for one domain",
         [](TFileImage& f) { CopyOf(f, f.RecordHolding(odstest::kRelFields, Padded("USER_NAME"))); },
         "RDB$FIELDS tiene dos dominios USER_NAME"},
        {"two rows of RDB$FORMATS for one format",
         [](TFileImage& f) { CopyOf(f, FormatRow(f, Accounts(f).Relation, 1)); },
         "RDB$FORMATS tiene dos formatos 1 de la relación USERS"},
        {"the relation's current format missing",
         [](TFileImage& f) {
             auto [row, at] = RelationRow(f, "USERS");
             QByteArray d = f.Unpacked(row);
             Put16(d, at - 4, 9);   // RDB$FORMAT, then RDB$FIELD_ID, before the name
             f.Rewrite(row, d);
         },
         "falta en RDB$FORMATS el formato actual 9 de la relación USERS"},
        {"the relation's pointer page lost from RDB$PAGES",
         [](TFileImage& f) {
             const TAccounts a = Accounts(f);
             const auto row = PagesRow(f, f.PointerPages(a.Relation).at(0), odstest::kPagePointer);
             QByteArray d = f.Unpacked(row);
             // Bytes 8 and 9 hold the relation's number. The page is now listed for relation 1000,
             // which leaves USERS without any.
             Put16(d, 8, 1000);
             f.Rewrite(row, d);
         },
         "la relación USERS (número 129) no tiene página de punteros en RDB$PAGES"},
        {"a gap in the relation's pointer pages",
         [](TFileImage& f) {
             const TAccounts a = Accounts(f);
             const auto row = PagesRow(f, f.PointerPages(a.Relation).at(0), odstest::kPagePointer);
             QByteArray d = f.Unpacked(row);
             d[12] = 1;   // its sequence
             f.Rewrite(row, d);
         },
         "falta la página de punteros 0 de la relación USERS (RDB$PAGES da la 1)"},
        {"a gap in the transaction inventory",
         [](TFileImage& f) {
             // Page 0 is the file's header, so the search starts at 1. Only the first inventory
             // page is changed, and only its sequence in RDB$PAGES; the page itself stays as it
             // was.
             for (uint32_t p = 1; p < f.PageCount(); ++p)
                 if (f.PageType(p) == odstest::kPageTip) {
                     const auto row = PagesRow(f, p, odstest::kPageTip);
                     QByteArray d = f.Unpacked(row);
                     d[12] = 5;
                     f.Rewrite(row, d);
                     return;
                 }
         },
         "falta la página 0 del inventario de transacciones (RDB$PAGES da la 5)"},
        {"a pointer page out of its place",
         [](TFileImage& f) { f.Put32(f.At(f.PointerPages(Accounts(f).Relation).at(0)) + 16, 3); },
         "la página de punteros dice ser la 3 de su relación y es la 0"},
        {"a data page out of its place",
         [](TFileImage& f) { f.Put32(f.At(Accounts(f).Record.Page) + 16, 7); },
         "la página de datos dice ser la 7 de su relación y su página de punteros la pone en el lugar 0"},
        {"a record of a transaction beyond the inventory",
         [](TFileImage& f) { f.Put32(Accounts(f).Record.Offset, 0x7FFFFFF0); },
         "un registro es de la transacción 2147483632, más allá del inventario de transacciones"},
        {"two lines on one record",
         [](TFileImage& f) {
             const TAccounts a = Accounts(f);
             const int line = CopyToNewLine(f, a.Record);
             f.Put16(f.LineEntry(a.Record.Page, line), f.Get16(f.LineEntry(a.Record.Page, a.Record.Line)));
         },
         "las líneas 0 y 1 señalan el mismo registro"},
        {"two records on overlapping bytes",
         [](TFileImage& f) {
             const TAccounts a = Accounts(f);
             const int line = CopyToNewLine(f, a.Record);
             // The new line begins 8 bytes before the original and has the same length, so the two
             // share all but 8 bytes without starting at the same place.
             f.Put16(f.LineEntry(a.Record.Page, line), uint16_t(f.Get16(f.LineEntry(a.Record.Page, a.Record.Line)) - 8));
         },
         "los registros de las líneas 0 y 1 se solapan"},
        {"a record marked damaged",
         [](TFileImage& f) {
             const qint64 flags = Accounts(f).Record.Offset + 10;
             // The flag is added to those already set, so the record is otherwise read as before.
             f.Put16(flags, f.Get16(flags) | odstest::kRecDamaged);
         },
         "el registro de la línea 0 está marcado como dañado"},
        {"a back version that is another record",
         [](TFileImage& f) {
             // The account's record made a version no transaction committed,
             // its older version a record of its own.
             const TAccounts a = Accounts(f);
             // The copy is made before the header changes, so it keeps the original's committed
             // transaction and lacks the mark of an older version, which is what the check must
             // find. The reader comes to it because the account's own record is now of a
             // transaction still active.
             const int other = CopyToNewLine(f, a.Record);
             f.Put32(a.Record.Offset, ActiveTransaction(f));
             f.Put32(a.Record.Offset + 4, a.Record.Page);
             f.Put16(a.Record.Offset + 8, uint16_t(other));
         },
         "la línea 1, versión anterior de un registro, no está marcada como tal"},
        {"a loop of back versions",
         [](TFileImage& f) {
             const TAccounts a = Accounts(f);
             const int older = CopyToNewLine(f, a.Record);
             // The copy's absolute place in the file, needed because its header is changed as
             // well.
             const qint64 o = f.At(a.Record.Page) + f.Get16(f.LineEntry(a.Record.Page, older));
             f.Put32(a.Record.Offset, ActiveTransaction(f));
             f.Put32(a.Record.Offset + 4, a.Record.Page);
             f.Put16(a.Record.Offset + 8, uint16_t(older));
             // The older version, not committed either, is its own older one.
             f.Put32(o, ActiveTransaction(f));
             // Without this mark the chain would fail as in the damage before, on a line that is
             // not marked as an older version, and the loop would never be reached.
             f.Put16(o + 10, f.Get16(o + 10) | odstest::kRecChain);
             f.Put32(o + 4, a.Record.Page);
             f.Put16(o + 8, uint16_t(older));
         },
         "la versión anterior de la línea 1 es de dos registros, o su cadena tiene un ciclo"},
        {"a blob that holds more than it declares",
         [](TFileImage& f) {
             const auto blob = f.RecordHolding(odstest::kRelFormats, kUserNameDescriptor);
             // The blob's header gives its total length at byte 20. The data stay at 146 bytes and
             // the declared length falls to 145.
             f.Put32(blob.Offset + 20, f.Get32(blob.Offset + 20) - 1);
         },
         "tiene más datos de los 145 bytes que declara"},
        {"a blob that holds less than it declares",
         [](TFileImage& f) {
             const auto blob = f.RecordHolding(odstest::kRelFormats, kUserNameDescriptor);
             // The opposite case: 146 + 10 = 156 bytes declared, with the same 146 present.
             f.Put32(blob.Offset + 20, f.Get32(blob.Offset + 20) + 10);
         },
         "declara 156 bytes y tiene 146"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const TDamage& damage : damages) {
        SCOPED_TRACE(damage.What);
        // Loaded again for each damage, so that no damage adds to an earlier one.
        TFileImage image(base);
        try {
            damage.Apply(image);
        } catch (const std::exception& e) {
            // FAIL leaves the whole test, so the damages after this one are not tried; a wrong
            // message further down is only recorded and the loop goes on.
            FAIL() << "the damage could not be made: " << e.what();
        }
        const QString path = image.Save(dir, QStringLiteral("damaged.fdb"));
        // Without a message for the reader, the file is one it may read, and only the conversion
        // is checked.
        if (damage.Expected) {
            try {
                // Opening and reading are in one try because some damages may show on either. An
                // exception of another type is not caught here and fails the test as well.
                const ods::TDatabaseFile file(path);
                file.ReadRows(QStringLiteral("USERS"));
                ADD_FAILURE() << "the reader read the damaged file";
            } catch (const ods::EOdsError& e) {
                EXPECT_TRUE(e.Message().startsWith(path + QLatin1Char(':'))) << e.what();
                // Only a part of the message is compared, since the rest may name pages and other
                // details. The table's texts have accented letters in UTF-8 and must be decoded as
                // such.
                EXPECT_TRUE(e.Message().contains(QString::fromUtf8(damage.Expected))) << e.what();
            }
        }
        const char* conversion = damage.ExpectedConversion ? damage.ExpectedConversion : damage.Expected;
        // Had the altered name passed for the administrator's, the account would have been left
        // out and the list empty. ASSERT_EQ stops the test before the first element of an empty
        // list is used. The backslashes in the expected name are real characters, the escaped
        // form, and not NUL bytes.
        if (conversion[0] == '=') {
            const TCuentasDelArchivo cuentas = LeerCuentasDelArchivo(path, true);
            ASSERT_EQ(cuentas.Cuentas.size(), 1u);
            EXPECT_EQ(cuentas.Cuentas[0].Nombre, QString::fromUtf8(conversion + 1));
            EXPECT_FALSE(cuentas.Cuentas[0].Invalida.isEmpty());
            continue;
        }
        try {
            const TCuentasDelArchivo cuentas = LeerCuentasDelArchivo(path, true);
            ADD_FAILURE() << "the conversion read " << cuentas.Cuentas.size() << " accounts of the damaged file";
        } catch (const ods::EOdsError& e) {
            EXPECT_TRUE(e.Message().startsWith(path + QLatin1Char(':'))) << e.what();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(conversion))) << e.what();
        }
    }
}

// The undamaged file the damages start from reads exactly: its one account,
// the administrator's, which the conversion leaves out.
TEST(DamagedFile, TheUndamagedSecurityDatabaseReadsExactly)
{
    const QString base = DataFile(QStringLiteral("isc-ods10.0.gdb"));
    const ods::TDatabaseFile file(base);
    const auto rows = file.ReadRows(QStringLiteral("USERS"), {QStringLiteral("USER_NAME"), QStringLiteral("UID")});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], QStringLiteral("SYSDBA"));
    // A null field comes as no value at all, which is not the same as an empty text.
    EXPECT_EQ(rows[0][1], std::nullopt);
    const TCuentasDelArchivo cuentas = LeerCuentasDelArchivo(base, true);
    EXPECT_EQ(cuentas.OdsMajor, 10);
    EXPECT_TRUE(cuentas.Cuentas.empty());
}

// A text whose stored bytes are no text of its character set (a UTF8 field
// here) is given as such, with its bytes, never as a repaired text.
TEST(DamagedFile, TextNotValidInItsCharacterSetIsGivenWithItsBytes)
{
    TFileImage image(DataFile(QStringLiteral("core1331-ods11.0.fdb")));
    // Five Cyrillic letters of two bytes each, 10 bytes in all, searched for as they are stored.
    const QByteArray milan = QStringLiteral("милан").toUtf8();
    qsizetype at = 0;
    const int relation = image.UserRelationHolding(milan);
    const auto record = image.RecordHolding(relation, milan, &at);
    QByteArray data = image.Unpacked(record);
    // 0xFF occurs nowhere in valid UTF-8. One byte takes the place of another, so the text's
    // stored length still holds and only its validity is lost.
    data[at + 1] = char(0xFF);   // the second byte of "м"
    image.Rewrite(record, data);
    QTemporaryDir dir;
    const ods::TDatabaseFile file(image.Save(dir, QStringLiteral("invalid.fdb")));
    ASSERT_EQ(file.CharacterSet(QStringLiteral("T1"), QStringLiteral("OPIS")), 4);
    std::vector<ods::TValue> values;
    file.VisitRows(QStringLiteral("T1"), {QStringLiteral("OPIS")},
                   [&](ods::TDatabaseFile::TRow& row) { values.push_back(row[0]); });
    // The undamaged first row shows that one bad text does not affect its neighbour; the checks by
    // index below need exactly these two rows.
    ASSERT_EQ(values.size(), 2u);
    EXPECT_TRUE(values[0].Valid);
    EXPECT_EQ(values[0].Text, QStringLiteral("ASCII"));
    // The stored bytes are given only for a text that is not valid.
    EXPECT_TRUE(values[0].Stored.isEmpty());
    const ods::TValue& damaged = values[1];
    EXPECT_FALSE(damaged.Null);
    EXPECT_FALSE(damaged.Valid);
    QByteArray stored = milan;
    stored[1] = char(0xFF);
    EXPECT_EQ(damaged.Stored, stored);
    // Each byte that is not ASCII is written as \x and two hex digits, the good letters' bytes
    // included: "м" was d0 bc and is now d0 ff, and "и" stays d0 b8.
    EXPECT_EQ(damaged.Text, QStringLiteral("\\xd0\\xff\\xd0\\xb8\\xd0\\xbb\\xd0\\xb0\\xd0\\xbd"));
    // U+FFFD is what a plain UTF-8 decoding puts in place of a bad byte, and the original byte
    // could not be told from it.
    EXPECT_FALSE(damaged.Text.contains(QChar(0xFFFD)));
    // The rows' texts say the same.
    const auto rows = file.ReadRows(QStringLiteral("T1"));
    // ReadRows gives plain texts without the Valid mark, so the escaped form is all its caller
    // sees of the damage.
    EXPECT_EQ(rows[1][0], damaged.Text);
}
