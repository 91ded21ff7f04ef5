/*
 * Reads a Firebird database file of ODS 10 to 12 directly from its pages and turns the rows of its
 * relations into text. Opening runs in a fixed order: the header gives the page size, the pages
 * relation gives the pointer and inventory pages, and only then can the metadata relations be
 * scanned. A scan goes from pointer pages to data pages to record lines, picks for each record the
 * version a committed transaction left, unpacks it, and finds its fields through the record's
 * format. Page access goes through one checked path over either an in-memory image or a small
 * cache. Errors are thrown, and the caches are filled as reads need them.
 */
#include "ods/Database.h"

#include "ods/ValueText.h"

#include <QSet>

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>

namespace ods {

namespace {

// Page types.
constexpr int PageHeader = 1;
constexpr int PageTip = 3;
constexpr int PagePointer = 4;
constexpr int PageData = 5;
constexpr int PageBlob = 8;

// Record header flags.
constexpr uint16_t RecDeleted = 1;
// This bit and the next two mark lines a scan must not take as rows: back versions, later
// fragments and blobs. They are reached by following a pointer from the record or value that owns
// them.
constexpr uint16_t RecChain = 2;
constexpr uint16_t RecFragment = 4;
constexpr uint16_t RecIncomplete = 8;
constexpr uint16_t RecBlob = 16;
// Has this meaning only on a blob's header. On a record the same bit is RecDelta, so RecBlob has
// to be known before the bit is interpreted.
constexpr uint16_t RecStreamBlob = 32;
// Set on the newer version and says how its back version is stored: as differences against this
// one, not as a whole record.
constexpr uint16_t RecDelta = 32;
constexpr uint16_t RecDamaged = 128;
constexpr uint16_t RecLongTransaction = 1024;

// The basic header ends at byte 13. The long one adds the high transaction word at byte 14 and
// ends at 16; the fragment one also holds the next page at 16 and the next line at 20, so it ends
// at 22. Data starts right after whichever header applies.
constexpr int RecordHeaderSize = 13;
constexpr int LongRecordHeaderSize = 16;
constexpr int FragmentHeaderSize = 22;
constexpr int BlobHeaderSize = 28;
constexpr int BlobPageDataOffset = 28;
constexpr int DataPageIndexOffset = 24;
constexpr int PointerPageVectorOffset = 32;
constexpr int TipTransactionsOffset = 20;
// The two-bit state of a committed transaction in the inventory; the other three values all make a
// record version invisible.
constexpr int TipCommitted = 3;

// Bounds on what one file may ask of the reader.
constexpr int MaxRecordLength = 1 << 20;
// A second stop besides the cycle check: a chain of distinct versions may still be absurdly long.
constexpr int MaxVersionChain = 100000;
constexpr uint32_t MaxBlobLength = 256u << 20;
constexpr int MaxCachedPages = 256;
constexpr size_t MaxReservedRows = 1u << 20;

// The relations the reader needs before it can read any metadata.
constexpr int RelPages = 0;
constexpr int RelFields = 2;
constexpr int RelRelationFields = 5;
constexpr int RelRelations = 6;
constexpr int RelFormats = 8;
// Relations below this id may be read by a built-in format; from it on, a record's format must be
// among the stored ones.
constexpr int FirstUserRelation = 128;

// Data types of a record format.
constexpr uint8_t DText = 1, DVarying = 3, DShort = 8, DLong = 9, DQuad = 10, DReal = 11,
                  DDouble = 12, DDate = 14, DTime = 15, DTimestamp = 16, DBlob = 17,
                  DArray = 18, DInt64 = 19, DBoolean = 21;

// A number outside lo..hi counts as 0, as a text that reads as no number.
qint64 InRange(qint64 v, qint64 lo, qint64 hi) { return v < lo || v > hi ? 0 : v; }

// The bytes are joined low byte first, one at a time, so the result depends neither on the
// machine's byte order nor on the alignment of the address.
uint16_t U16(const char* p) { return uint16_t(uint8_t(p[0]) | (uint8_t(p[1]) << 8)); }
uint32_t U32(const char* p)
{
    return uint32_t(uint8_t(p[0])) | (uint32_t(uint8_t(p[1])) << 8) |
           (uint32_t(uint8_t(p[2])) << 16) | (uint32_t(uint8_t(p[3])) << 24);
}

// The field lists of the bootstrap relations as the engine of each
// on-disk structure lays them out: (data type, length of fields.h).
struct TSysField { uint8_t DType; uint16_t Length; };
// The stored bytes of a metadata name. It is not a multiple of any alignment, so a number that
// follows a name is usually preceded by padding.
constexpr uint16_t Name = 31;

// A field's place in the list is its field id, and its length decides where all later fields
// start, so neither order nor lengths may change. An empty result means the relation is not one of
// the five and must be described by its own metadata.
std::vector<TSysField> BootstrapFields(int relationId, int major, int minorOriginal)
{
    // The layout goes by the minor version the file was created with, not by its present one.
    const bool ods111 = major > 11 || (major == 11 && minorOriginal >= 1);
    const bool ods12 = major >= 12;
    std::vector<TSysField> f;
    switch (relationId) {
    case RelPages:
        f = {{DLong, 4}, {DShort, 2}, {DLong, 4}, {DShort, 2}};
        break;
    case RelRelations:
        f = {{DBlob, 8}, {DBlob, 8}, {DBlob, 8}, {DShort, 2}, {DShort, 2}, {DShort, 2},
             {DShort, 2}, {DShort, 2}, {DText, Name}, {DText, Name}, {DVarying, 255},
             {DBlob, 8}, {DBlob, 8}, {DText, Name}, {DText, Name}, {DShort, 2}};
        // The list so far has 16 fields, ids 0 to 15; this one gets id 16. Being last, it moves no
        // earlier field.
        if (ods111)
            f.push_back({DShort, 2});
        break;
    case RelFields:
        f = {{DText, Name}, {DText, Name}, {DBlob, 8}, {DBlob, 8}, {DBlob, 8}, {DBlob, 8},
             {DBlob, 8}, {DBlob, 8}, {DShort, 2}, {DShort, 2}, {DShort, 2}, {DShort, 2},
             {DBlob, 8}, {DBlob, 8}, {DBlob, 8}, {DShort, 2}, {DBlob, 8}, {DShort, 2},
             {DVarying, 127}, {DShort, 2}, {DShort, 2}, {DShort, 2}, {DShort, 2},
             {DShort, 2}, {DShort, 2}, {DShort, 2}, {DShort, 2}, {DShort, 2}};
        // With these two the list grows from 28 to 30 fields. That still fits one 32-bit word of
        // null flags, so the earlier offsets stay the same in every structure.
        if (ods12) {
            f.push_back({DText, Name});
            f.push_back({DText, Name});
        }
        break;
    case RelRelationFields:
        f = {{DText, Name}, {DText, Name}, {DText, Name}, {DText, Name}, {DText, Name},
             {DVarying, 127}, {DShort, 2}, {DBlob, 8}, {DShort, 2}, {DShort, 2},
             {DShort, 2}, {DBlob, 8}, {DBlob, 8}, {DShort, 2}, {DText, Name},
             {DText, Name}, {DShort, 2}, {DBlob, 8}, {DShort, 2}};
        if (ods12) {
            f.push_back({DText, Name});
            f.push_back({DShort, 2});
        }
        break;
    case RelFormats:
        f = {{DShort, 2}, {DShort, 2}, {DBlob, 8}};
        break;
    }
    return f;
}

// The data type and stored length of a field of a given RDB$FIELD_TYPE.
bool TypeOf(int fieldType, int length, uint8_t* dtype, uint16_t* storedLength)
{
    // Fixed-size types ignore the length given. Only the two character types take it, cut to 16
    // bits; for them it is the stored length before SystemFormat makes its own adjustments.
    switch (fieldType) {
    case 7: *dtype = DShort; *storedLength = 2; return true;
    case 8: *dtype = DLong; *storedLength = 4; return true;
    case 9: *dtype = DQuad; *storedLength = 8; return true;
    case 10: *dtype = DReal; *storedLength = 4; return true;
    case 12: *dtype = DDate; *storedLength = 4; return true;
    case 13: *dtype = DTime; *storedLength = 4; return true;
    case 14: *dtype = DText; *storedLength = uint16_t(length); return true;
    case 16: *dtype = DInt64; *storedLength = 8; return true;
    case 23: *dtype = DBoolean; *storedLength = 1; return true;
    case 27: *dtype = DDouble; *storedLength = 8; return true;
    case 35: *dtype = DTimestamp; *storedLength = 8; return true;
    case 37: *dtype = DVarying; *storedLength = uint16_t(length); return true;
    case 261: *dtype = DBlob; *storedLength = 8; return true;
    }
    // The outputs are left as they were, so the caller must test the result before using them.
    return false;
}

}  // namespace

// A file larger than the limit leaves FBytes null. That is the switch every reader tests: with it
// set, pages are views into FImage; without it, they come from the file through the FPages cache.
TDatabase::TDatabase(const QString& fileName, qint64 wholeFileLimit) : FFileName(fileName), FFile(fileName)
{
    if (!FFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        Fail(QStringLiteral("no se puede abrir el archivo: %1").arg(FFile.errorString()));
    FFileSize = FFile.size();
    // A file of a usual size gets room for all of it, filled a piece at a
    // time as its pages are first asked for: most of a file (its indexes,
    // the relations not read) is never read nor given memory. It is not
    // mapped: a file cut short while mapped would kill the process with
    // SIGBUS instead of failing the read.
    if (FFileSize > 0 && FFileSize <= wholeFileLimit) {
        // The contents are undefined until ReadFile fills them. No byte may be used before the
        // FPieceRead entry of its piece is set, which is why access goes through Bytes or follows
        // InImage.
        FImage = QByteArray(FFileSize, Qt::Uninitialized);
        FUnread = FImage.data();
        FBytes = FUnread;
        // The count is rounded up so that a last piece shorter than PieceSize has its own entry.
        FPieceRead.assign(size_t((FFileSize + PieceSize - 1) / PieceSize), false);
    }
    Open();
}

// FPieceRead stays empty here, and the loops in Bytes and InImage stop at its size, so the whole
// image counts as already read. FBytes points into FImage, so FImage has to be initialised first
// and must not be reallocated afterwards.
TDatabase::TDatabase(const QString& fileName, const QByteArray& image)
    : FFileName(fileName), FImage(image), FBytes(FImage.constData()), FFileSize(image.size())
{
    Open();
}

// Delivers exactly the length asked for or fails. A single read may return fewer bytes than
// wanted, hence the loop; a read of zero bytes means the file ended early. The page number serves
// only to name the place in the error.
void TDatabase::ReadFile(uint32_t page, qint64 at, char* to, qint64 length) const
{
    if (!FFile.seek(at))
        Fail(page, QStringLiteral("no se puede leer: %1").arg(FFile.errorString()));
    qint64 done = 0;
    while (done < length) {
        const qint64 n = FFile.read(to + done, length - done);
        if (n < 0)
            Fail(page, QStringLiteral("no se puede leer: %1").arg(FFile.errorString()));
        if (n == 0)
            Fail(page, QStringLiteral("la página está fuera del archivo (archivo truncado)"));
        done += n;
    }
}

// Answers without reading anything, unlike Bytes. ForEachRow uses it to choose between the image
// and its own buffer. A page can lie across two pieces, so each piece from its first to its last
// byte is tested.
bool TDatabase::InImage(qint64 at, qint64 size) const
{
    if (!FBytes)
        return false;
    const size_t last = size_t((at + size - 1) / PieceSize);
    for (size_t piece = size_t(at / PieceSize); piece <= last && piece < FPieceRead.size(); ++piece)
        if (!FPieceRead[piece])
            return false;
    return true;
}

// Returns a pointer into the image after reading the pieces the range touches that are still
// missing. The caller must have checked that the range lies within the file. The pointer stays
// good as long as FImage keeps its storage, since pieces are filled in place.
const char* TDatabase::Bytes(uint32_t page, qint64 at, qint64 size) const
{
    const size_t last = size_t((at + size - 1) / PieceSize);
    for (size_t piece = size_t(at / PieceSize); piece <= last && piece < FPieceRead.size(); ++piece) {
        if (FPieceRead[piece])
            continue;
        const qint64 from = qint64(piece) * PieceSize;
        // The last piece may run past the end of the file, so only what remains is asked for;
        // otherwise ReadFile would report a truncated file.
        ReadFile(page, from, FUnread + from, std::min<qint64>(PieceSize, FFileSize - from));
        // Set only after the read succeeded: if ReadFile throws, the piece remains unread and a
        // later call tries again.
        FPieceRead[piece] = true;
    }
    return FBytes + at;
}

// Throws and never returns. Callers rely on that: the code after a failed check uses the value as
// valid, and some functions end in a call to it with no return statement.
void TDatabase::Fail(uint32_t page, const QString& what) const
{
    throw EOdsError(QStringLiteral("%1: página %2: %3").arg(FFileName).arg(page).arg(what)
                        .toStdString());
}

void TDatabase::Fail(const QString& what) const
{
    throw EOdsError(QStringLiteral("%1: %2").arg(FFileName, what).toStdString());
}

// The order is fixed. Page numbers mean nothing before the page size is known, and the metadata
// scans need both the pointer pages and the transaction inventory that the pages relation
// supplies.
void TDatabase::Open()
{
    ReadHeader();
    ReadPagesRelation();
    ReadMetadata();
}

void TDatabase::ReadHeader()
{
    QByteArray head;
    if (FBytes) {
        const qint64 size = std::min<qint64>(FFileSize, 1024);
        head = QByteArray(Bytes(0, 0, size), size);
    } else {
        if (!FFile.seek(0))
            Fail(0, QStringLiteral("no se puede leer: %1").arg(FFile.errorString()));
        head = FFile.read(1024);
    }
    // 96 bytes cover the fields used up to the page size check. The two words at 124 and 126 are
    // read only after the file is known to be at least one page long, and a page is at least 1024
    // bytes.
    if (head.size() < 96)
        Fail(0, QStringLiteral("el archivo es demasiado corto para una base de datos Firebird"));
    const char* h = head.constData();
    if (h[0] != PageHeader)
        Fail(0, QStringLiteral("no es la página de cabecera de una base de datos Firebird"));
    FPageSize = U16(h + 0x10);
    const uint16_t rawMajor = U16(h + 0x12);
    // The top bit of the major version is a flag and not part of the number: a raw 0x800B is
    // version 11 with the flag set. From 11 on the flag is required; version 10 is accepted
    // without it.
    FMajor = rawMajor & 0x7FFF;
    const bool firebirdFlag = (rawMajor & 0x8000) != 0;
    // ODS 12 is read as having one minor version, at 0x40, used for both fields. Earlier
    // structures keep the current one at 0x3E and the one the file was created with at 0x40.
    if (FMajor >= 12) {
        FMinor = U16(h + 0x40);
        FMinorOriginal = FMinor;
    } else {
        FMinor = U16(h + 0x3E);
        FMinorOriginal = U16(h + 0x40);
    }
    const QString version = QStringLiteral("ODS %1.%2").arg(FMajor).arg(FMinor);
    if (FMajor > 12)
        Fail(0, QStringLiteral("%1, escrito por Firebird 4 o posterior: no se puede leer").arg(version));
    if (FMajor < 10 || (FMajor >= 11 && !firebirdFlag))
        Fail(0, QStringLiteral("%1: estructura desconocida, no se puede leer").arg(version));
    // Keeps the minor version of creation from exceeding the current one, because the layouts of
    // system records are chosen by it.
    if (FMinor > 15 || FMinorOriginal > FMinor)
        FMinorOriginal = std::min(FMinorOriginal, FMinor);
    if (FMajor < 12 && FMinor > 2)
        Fail(0, QStringLiteral("%1: estructura desconocida, no se puede leer").arg(version));
    if (FPageSize != 1024 && FPageSize != 2048 && FPageSize != 4096 && FPageSize != 8192 &&
        FPageSize != 16384)
        Fail(0, QStringLiteral("tamaño de página %1 no válido").arg(FPageSize));
    if (FFileSize < FPageSize)
        Fail(0, QStringLiteral("el archivo está truncado"));
    const uint16_t flags = U16(h + 42);
    if (FMajor >= 12 && (flags & 0x40))
        Fail(0, QStringLiteral("la base de datos está cifrada"));
    FPagesRelationPage = U32(h + 0x14);
    // The oldest interesting and the most recently started transaction;
    // ODS 12 keeps their high words beside the crypt plugin's name.
    FOldestTransaction = U32(h + 28);
    FNextTransaction = U32(h + 36);
    // The low 32 bits were read above. Before ODS 12 these two places are not read and the
    // counters stay 32 bits wide.
    if (FMajor >= 12) {
        FNextTransaction |= uint64_t(U16(h + 124)) << 32;
        FOldestTransaction |= uint64_t(U16(h + 126)) << 32;
    }
    if (FOldestTransaction > FNextTransaction)
        Fail(0, QStringLiteral("la transacción más antigua de interés (%1) es posterior a la última (%2)")
                    .arg(FOldestTransaction).arg(FNextTransaction));
    // For ODS 10 this is only a first guess, which ReadMetadata may replace with 8 once it has
    // tried to read RDB$RELATIONS.
    FSystemAlignment = FMajor >= 11 ? 8 : 4;
    // Each data page takes a 4-byte number in the pointer page plus some bits: 8 in ODS 12,
    // rounded down to a multiple of 8 entries, and 2 before. With 4096-byte pages that gives 4064
    // * 8 / 40 = 812, cut to 808, or 4064 * 8 / 34 = 956. BlobData divides record numbers by this
    // figure, so it must be exact.
    if (FMajor >= 12)
        FDataPagesPerPointer = ((FPageSize - PointerPageVectorOffset) * 8 / 40) & ~7u;
    else
        FDataPagesPerPointer = (FPageSize - PointerPageVectorOffset) * 8 / 34;
    // How many records of no data at all would fit: 4 bytes of index and 13 of header each. A
    // 4096-byte page gives 4068 / 17 = 239. It is the unit of record numbering in BlobData, not a
    // count of what a page really holds.
    FMaxRecordsPerPage = (FPageSize - 28) / (4 + RecordHeaderSize);
}

// Gives one page after checking that it lies in the file and has the type expected; type 0 skips
// the type check. The result may be a raw view into the image, which does not own its bytes, so it
// must not outlive this object.
QByteArray TDatabase::Page(uint32_t number, int type) const
{
    // Page 0 is the header, and a zero page number elsewhere stands for no page. Refusing it here
    // lets callers pass on a number from an empty slot and get an error.
    if (number == 0 && type != PageHeader)
        Fail(number, QStringLiteral("la cabecera no puede ser una página de datos"));
    const qint64 at = qint64(number) * FPageSize;
    if (at + FPageSize > FFileSize)
        Fail(number, QStringLiteral("la página está fuera del archivo (archivo truncado)"));
    QByteArray page;
    if (FBytes) {
        page = QByteArray::fromRawData(Bytes(number, at, FPageSize), FPageSize);
    } else {
        auto found = FPages.constFind(number);
        if (found == FPages.constEnd()) {
            if (!FFile.seek(at))
                Fail(number, QStringLiteral("no se puede leer: %1").arg(FFile.errorString()));
            QByteArray bytes = FFile.read(FPageSize);
            if (bytes.size() != FPageSize)
                Fail(number, QStringLiteral("no se puede leer la página entera"));
            // A small cache: the pages in use stay alive in their holders.
            if (FPages.size() >= MaxCachedPages)
                FPages.clear();
            found = FPages.insert(number, bytes);
        }
        page = found.value();
    }
    // Read through constData() only: a raw view must never detach.
    CheckPage(number, page.constData(), type);
    return page;
}

// Kept apart from Page because ForEachRow reads pages into its own buffer and must apply the same
// checks to them.
void TDatabase::CheckPage(uint32_t number, const char* bytes, int type) const
{
    if (type && bytes[0] != char(type))
        Fail(number, QStringLiteral("se esperaba una página de tipo %1 y es de tipo %2")
                         .arg(type).arg(int(uint8_t(bytes[0]))));
    if (FMajor >= 12 && (uint8_t(bytes[1]) & 0x80) && (type == PageData || type == PageBlob))
        Fail(number, QStringLiteral("la página está cifrada"));
}

// Lists the pointer pages in sequence order. RDB$PAGES needs its own route, since its rows are
// what fills the map used for every other relation. A relation without entries gives an empty
// list, which a scan treats as no rows.
std::vector<uint32_t> TDatabase::PointerPages(int relationId) const
{
    std::vector<uint32_t> pages;
    if (relationId == RelPages) {
        // Its own pointer pages are chained from the header on.
        std::set<uint32_t> seen;
        uint32_t next = FPagesRelationPage;
        while (next) {
            if (!seen.insert(next).second)
                Fail(next, QStringLiteral("la cadena de páginas de punteros tiene un ciclo"));
            const QByteArray page = Page(next, PagePointer);
            pages.push_back(next);
            // The link is read before the end flag is looked at, but used only when the flag in
            // byte 1 is clear: on the last page of the chain its value does not count.
            const uint32_t following = U32(page.constData() + 20);
            if (uint8_t(page[1]) & 1)
                break;
            next = following;
        }
        return pages;
    }
    auto found = FPointerPages.find(relationId);
    if (found == FPointerPages.end())
        return pages;
    for (const auto& [sequence, number] : found->second)
        pages.push_back(number);
    return pages;
}

// Decides whether a record version counts, by the transaction that wrote it. Needs FTipPages
// filled, so RDB$PAGES itself is scanned without asking here.
bool TDatabase::Committed(uint64_t transaction) const
{
    // The system transaction, and any transaction older than the oldest
    // interesting one, committed: the server reads them so.
    if (transaction == 0 || transaction < FOldestTransaction)
        return true;
    // Otherwise the inventory says. The header's next transaction may lag
    // behind the inventory (a server killed before it wrote the header), so
    // it does not bound the lookup; a transaction no inventory page covers
    // never started.
    const uint64_t perPage = uint64_t(FPageSize - TipTransactionsOffset) * 4;
    const uint64_t sequence = transaction / perPage;
    if (sequence >= FTipPages.size()) {
        if (transaction <= FNextTransaction)
            Fail(QStringLiteral("falta la página de inventario de transacciones %1").arg(sequence));
        return false;
    }
    // Most records of a scan ask the same inventory page.
    if (sequence != FTipSequence) {
        // The page is kept between calls. If Page throws, FTipSequence still names the old page,
        // which FTipPage still holds.
        FTipPage = Page(FTipPages[sequence], PageTip);
        FTipSequence = sequence;
    }
    const uint64_t index = transaction % perPage;
    const uint8_t byte = uint8_t(FTipPage.constData()[TipTransactionsOffset + index / 4]);
    // The lowest two bits belong to the first of the four transactions. Index 1091 is in byte 20 +
    // 272 = 292, and as 1091 % 4 is 3 its state is in the top two bits.
    return ((byte >> ((index % 4) * 2)) & 3) == TipCommitted;
}

void TDatabase::RecordData(uint32_t page, int line, int relationId, const char* first, int length,
                           int headerSize, uint32_t nextPage, int nextLine, QByteArray& out,
                           qsizetype limit) const
{
    // The buffer is reused from record to record, and the unpacking below appends to what it
    // holds, so it has to start empty.
    out.resize(0);
    // The compressed runs: a positive count of literal bytes, or a
    // negative count of repeats of the one byte that follows. The length
    // comes first, so that the bytes go in with a single growth; runs past
    // the limit are neither counted nor unpacked.
    auto unpack = [&](uint32_t at, const char* p, int size) {
        const char* end = p + size;
        const qsizetype start = out.size();
        qsizetype total = 0;
        // The first pass only measures and checks; the second relies on it and tests no bounds
        // itself. Bytes 03 41 42 43 FC 20 measure 3 literals and 4 repeats, 7 in all.
        for (const char* q = p; q < end;) {
            if (start + total >= limit) {
                // Cuts the input at a run boundary, so the second pass stops exactly where the
                // counting did. The run that crosses the limit is still taken whole: the output
                // may be longer than the limit, never cut inside a run.
                end = q;
                break;
            }
            const int n = int(int8_t(*q++));
            const int step = n < 0 ? 1 : n;
            // A literal run needs all of its bytes present and a repeat run needs its one byte; a
            // count at the very end of the data has neither.
            if (end - q < step || (n < 0 && q >= end))
                Fail(at, QStringLiteral("registro comprimido cortado"));
            total += n < 0 ? -n : n;
            q += step;
        }
        if (start + total > MaxRecordLength)
            Fail(at, QStringLiteral("registro demasiado largo"));
        out.resize(start + total);
        char* o = out.data() + start;
        while (p < end) {
            const int n = int(int8_t(*p++));
            if (n < 0) {
                // Long runs come as many runs of one byte: fill them at once.
                const char fill = *p++;
                size_t count = size_t(-n);
                // Only neighbouring runs of the same byte are joined, and their lengths were
                // already counted in the total, so the fill cannot pass the end of the output.
                while (end - p >= 2 && int8_t(p[0]) < 0 && p[1] == fill) {
                    count += size_t(-int(int8_t(p[0])));
                    p += 2;
                }
                std::memset(o, fill, count);
                o += count;
            } else {
                std::memcpy(o, p, size_t(n));
                p += n;
                o += n;
            }
        }
    };
    unpack(page, first + headerSize, length - headerSize);
    // Once enough bytes are out, the remaining fragments are not visited, nor are their pages
    // read.
    if (!nextPage || out.size() >= limit)
        return;
    // Fragments are identified by page and line. The first piece is entered too, so a chain that
    // leads back to the start of the record is caught as well.
    std::set<std::pair<uint32_t, int>> seen{{page, line}};
    while (nextPage && out.size() < limit) {
        if (!seen.insert({nextPage, nextLine}).second)
            Fail(nextPage, QStringLiteral("la cadena de fragmentos de un registro tiene un ciclo"));
        const QByteArray data = Page(nextPage, PageData);
        const char* d = data.constData();
        if (U16(d + 20) != relationId)
            Fail(nextPage, QStringLiteral("la página de un fragmento es de otra relación"));
        const int count = U16(d + 22);
        if (nextLine >= count || DataPageIndexOffset + (nextLine + 1) * 4 > FPageSize)
            Fail(nextPage, QStringLiteral("el fragmento %1 no existe").arg(nextLine));
        const int offset = U16(d + DataPageIndexOffset + nextLine * 4);
        const int size = U16(d + DataPageIndexOffset + nextLine * 4 + 2);
        if (!offset || offset + size > FPageSize || size < RecordHeaderSize)
            Fail(nextPage, QStringLiteral("el fragmento %1 está fuera de la página").arg(nextLine));
        const char* r = d + offset;
        const uint16_t flags = U16(r + 10);
        if (!(flags & RecFragment))
            Fail(nextPage, QStringLiteral("se esperaba un fragmento en la línea %1").arg(nextLine));
        // The number of the page in hand is kept because nextPage is about to move on, and later
        // errors must still name this page.
        const uint32_t at = nextPage;
        int header = RecordHeaderSize;
        // An incomplete fragment has another after it and says where. One without the flag is the
        // last, and setting nextPage to 0 ends the loop.
        if (flags & RecIncomplete) {
            if (size < FragmentHeaderSize)
                Fail(nextPage, QStringLiteral("fragmento cortado"));
            header = FragmentHeaderSize;
            nextPage = U32(r + 16);
            nextLine = U16(r + 20);
        } else {
            if (FMajor >= 12 && (flags & RecLongTransaction))
                header = LongRecordHeaderSize;
            nextPage = 0;
        }
        if (size < header)
            Fail(at, QStringLiteral("fragmento cortado"));
        unpack(at, r + header, size - header);
    }
}

// Walks from the newest version of a record back to the first whose transaction committed, and
// leaves its data and format in the row. Returns false when the row does not exist for the reader:
// the committed version is a deletion, or no version was ever committed. For example, a change by
// an uncommitted transaction 120 over a version by a committed 90 gives the version of 90.
bool TDatabase::VisibleVersion(uint32_t page, int line, int relationId, bool everyVersionCommitted,
                               TRecordImage& row, qsizetype limit, const QByteArray& firstPage) const
{
    QByteArray& image = row.Data;
    QByteArray base;          // the newer version a difference record applies to
    bool haveBase = false;
    // The versions met, kept from the first back version on (most records
    // have none).
    std::set<std::pair<uint32_t, int>> seen;
    const std::pair<uint32_t, int> primary{page, line};
    // Each turn handles one version. Even one that is not visible is unpacked, because the older
    // version may be stored as differences from it.
    for (int step = 0; step < MaxVersionChain; ++step) {
        if (step == 1)
            seen.insert(primary);
        if (step > 0 && !seen.insert({page, line}).second)
            Fail(page, QStringLiteral("la cadena de versiones de un registro tiene un ciclo"));
        // The scan has the first page at hand, checked.
        const QByteArray data = step == 0 ? firstPage : Page(page, PageData);
        const char* d = data.constData();
        if (U16(d + 20) != relationId)
            Fail(page, QStringLiteral("la página de datos es de la relación %1 y no de la %2")
                           .arg(U16(d + 20)).arg(relationId));
        const int count = U16(d + 22);
        if (line >= count || DataPageIndexOffset + (line + 1) * 4 > FPageSize)
            Fail(page, QStringLiteral("la versión de registro %1 no existe").arg(line));
        const int offset = U16(d + DataPageIndexOffset + line * 4);
        const int length = U16(d + DataPageIndexOffset + line * 4 + 2);
        if (!offset || offset + length > FPageSize || length < RecordHeaderSize)
            Fail(page, QStringLiteral("el registro %1 está fuera de la página").arg(line));
        const char* r = d + offset;
        const uint16_t flags = U16(r + 10);
        const bool longTransaction = FMajor >= 12 && (flags & RecLongTransaction);
        uint64_t transaction = U32(r);
        int header = RecordHeaderSize;
        uint32_t nextPage = 0;
        int nextLine = 0;
        if (flags & RecIncomplete) {
            if (length < FragmentHeaderSize)
                Fail(page, QStringLiteral("registro cortado en la línea %1").arg(line));
            header = FragmentHeaderSize;
            nextPage = U32(r + 16);
            nextLine = U16(r + 20);
            // The high word is there only when the flag says so; else
            // those two bytes are padding, whatever they hold.
            if (longTransaction)
                transaction |= uint64_t(U16(r + 14)) << 32;
        } else if (longTransaction) {
            if (length < LongRecordHeaderSize)
                Fail(page, QStringLiteral("registro cortado en la línea %1").arg(line));
            header = LongRecordHeaderSize;
            transaction |= uint64_t(U16(r + 14)) << 32;
        }
        // The back pointer is at the same place in all header forms, before the parts that vary,
        // as are the flags at byte 10 and the format number at byte 12.
        const uint32_t backPage = U32(r + 4);
        const int backLine = U16(r + 8);
        const int format = uint8_t(r[12]);
        const bool visible = everyVersionCommitted || Committed(transaction);
        // A deleted version that counts needs no data: the row is gone.
        if (visible && (flags & RecDeleted))
            return false;
        // The oldest version was written by a transaction that did not commit: the row was
        // inserted but never came to exist.
        if (!visible && !backPage)
            return false;
        // Only the version given back may be cut short: an older one is
        // made from the whole of the newer.
        RecordData(page, line, relationId, r, length, header, nextPage, nextLine, image,
                   visible && !haveBase ? limit : MaxUnpacked);
        if (haveBase) {
            // A difference record: runs of bytes that replace the newer
            // version's, and counts of bytes it keeps.
            QByteArray older = base;
            qsizetype at = 0;
            const char* p = image.constData();
            const char* end = p + image.size();
            while (p < end) {
                const int n = int(int8_t(*p++));
                if (n > 0) {
                    if (end - p < n)
                        Fail(page, QStringLiteral("registro de diferencias cortado"));
                    if (at + n > older.size()) {
                        if (at + n > MaxRecordLength)
                            Fail(page, QStringLiteral("registro de diferencias demasiado largo"));
                        // The older version may be longer than the newer. Room is added as runs
                        // reach past the end, and any gap left by a kept stretch is filled with
                        // zeros.
                        older.resize(at + n, '\0');
                    }
                    std::memcpy(older.data() + at, p, size_t(n));
                    p += n;
                    at += n;
                } else {
                    at += -n;
                }
            }
            image = older;
        }
        if (visible) {
            row.Format = format;
            return true;
        }
        // The flag of this version describes the next one to be read, so it is noted before moving
        // back. The image is by now the full record, with differences already applied, and that is
        // what the next difference record must start from.
        haveBase = (flags & RecDelta) != 0;
        if (haveBase)
            base = image;
        page = backPage;
        line = backLine;
    }
    Fail(page, QStringLiteral("la cadena de versiones de un registro es demasiado larga"));
}

// Calls the visitor for each row that exists, in the order of pointer pages, slots and lines. The
// same row object is reused for every call, so a visitor that keeps the data must copy it. An
// exception from the visitor ends the scan.
void TDatabase::ForEachRow(int relationId, bool everyVersionCommitted,
                           const std::function<void(const TRecordImage&)>& visit, qsizetype limit) const
{
    TRecordImage row;
    // Shared by all the pointer pages of the relation: a data page listed twice, even by different
    // pointer pages, would give its rows twice.
    std::set<uint32_t> seenData;
    // Data pages not yet in the image are read, a run of neighbours at a
    // time, into this room and used there: a scan gives no memory to pages
    // it reads once.
    const int runPages = std::max(1, int(RunSize / FPageSize));
    QByteArray run;
    std::vector<uint32_t> dataPages;
    for (uint32_t pointer : PointerPages(relationId)) {
        const QByteArray pp = Page(pointer, PagePointer);
        const char* p = pp.constData();
        if (U16(p + 26) != relationId)
            Fail(pointer, QStringLiteral("la página de punteros es de la relación %1 y no de la %2")
                              .arg(U16(p + 26)).arg(relationId));
        const int count = U16(p + 24);
        if (count > int(FDataPagesPerPointer))
            Fail(pointer, QStringLiteral("la página de punteros tiene %1 entradas").arg(count));
        dataPages.clear();
        for (int slot = 0; slot < count; ++slot) {
            // Slots may be empty, so the list is packed before reading. Neighbours in it can then
            // be recognised as neighbours in the file.
            const uint32_t dataPage = U32(p + PointerPageVectorOffset + slot * 4);
            if (!dataPage)
                continue;
            if (!seenData.insert(dataPage).second)
                Fail(pointer, QStringLiteral("la página de datos %1 aparece dos veces").arg(dataPage));
            if (qint64(dataPage) * FPageSize + FPageSize > FFileSize)
                Fail(dataPage, QStringLiteral("la página está fuera del archivo (archivo truncado)"));
            dataPages.push_back(dataPage);
        }
        size_t runFirst = 0;
        size_t runSize = 0;
        for (size_t i = 0; i < dataPages.size(); ++i) {
            const uint32_t dataPage = dataPages[i];
            const qint64 at = qint64(dataPage) * FPageSize;
            QByteArray data;
            if (i >= runFirst && i < runFirst + runSize) {
                data = QByteArray::fromRawData(run.constData() + (i - runFirst) * FPageSize, FPageSize);
            } else if (InImage(at, FPageSize)) {
                data = QByteArray::fromRawData(FBytes + at, FPageSize);
            } else {
                // The pages that follow on, one after the other in the file too.
                runFirst = i;
                runSize = 1;
                // The run stops at a gap in page numbers, at a page the image already has, at the
                // buffer's size or at the end of the list. For pages 40, 41, 42, 50 it takes the
                // first three in one read and begins another run at 50.
                while (runSize < size_t(runPages) && i + runSize < dataPages.size() &&
                       dataPages[i + runSize] == dataPage + runSize &&
                       !InImage(at + qint64(runSize) * FPageSize, FPageSize))
                    ++runSize;
                // Grows straight to the full size of a run, so later runs do not allocate again.
                // Views of the buffer from the previous run are no longer in use when it is
                // overwritten.
                if (run.size() < qsizetype(runSize) * FPageSize)
                    run.resize(qsizetype(runPages) * FPageSize);
                ReadFile(dataPage, at, run.data(), qint64(runSize) * FPageSize);
                data = QByteArray::fromRawData(run.constData(), FPageSize);
            }
            const char* d = data.constData();
            CheckPage(dataPage, d, PageData);
            if (U16(d + 20) != relationId)
                Fail(dataPage, QStringLiteral("la página de datos es de la relación %1 y no de la %2")
                                   .arg(U16(d + 20)).arg(relationId));
            const int lines = U16(d + 22);
            if (DataPageIndexOffset + lines * 4 > FPageSize)
                Fail(dataPage, QStringLiteral("la página de datos dice tener %1 registros").arg(lines));
            for (int line = 0; line < lines; ++line) {
                const int offset = U16(d + DataPageIndexOffset + line * 4);
                const int length = U16(d + DataPageIndexOffset + line * 4 + 2);
                // A line with no offset holds no record; its number is just unused.
                if (!offset)
                    continue;
                if (offset + length > FPageSize || length < RecordHeaderSize)
                    Fail(dataPage, QStringLiteral("el registro %1 está fuera de la página").arg(line));
                const uint16_t flags = U16(d + offset + 10);
                // Deleted records are not skipped here. A deletion that never committed leaves the
                // older version valid, which only VisibleVersion can tell.
                if (flags & (RecChain | RecFragment | RecBlob | RecDamaged))
                    continue;
                if (VisibleVersion(dataPage, line, relationId, everyVersionCommitted, row, limit, data))
                    visit(row);
            }
        }
    }
}

std::vector<TRecordImage> TDatabase::ScanRelation(int relationId, bool everyVersionCommitted) const
{
    std::vector<TRecordImage> rows;
    ForEachRow(relationId, everyVersionCommitted, [&](const TRecordImage& row) {
        // The data is copied out because the scan overwrites its row for the next record. The copy
        // also leaves the scan's buffer unshared.
        rows.push_back(TRecordImage{row.Format, QByteArray(row.Data.constData(), row.Data.size())});
    });
    return rows;
}

// Works out a system relation's layout once and keeps it. The five bootstrap relations come from
// the fixed lists, so they can be read before any metadata is known; the others need FRelations
// and FRelationFields filled. A relation found in neither gets a format without fields.
const TFormat& TDatabase::SystemFormat(int relationId) const
{
    auto found = FSystemFormats.find(relationId);
    if (found != FSystemFormats.end())
        return found->second;
    std::vector<TSysField> fields = BootstrapFields(relationId, FMajor, FMinorOriginal);
    if (fields.empty()) {
        // Any other system relation: its fields as its metadata describes
        // them, in field id order.
        for (const TRelationInfo& rel : FRelations) {
            if (rel.Id != relationId)
                continue;
            auto rf = FRelationFields.find(rel.Name);
            if (rf == FRelationFields.end())
                break;
            // A sorted copy, since the kept list is in position order while the layout follows
            // field ids.
            std::vector<TFieldInfo> byId = rf->second;
            std::sort(byId.begin(), byId.end(),
                      [](const TFieldInfo& a, const TFieldInfo& b) { return a.Id < b.Id; });
            for (const TFieldInfo& f : byId) {
                TSysField s{0, 0};
                if (!TypeOf(f.Type, f.Length, &s.DType, &s.Length))
                    Fail(QStringLiteral("tipo %1 desconocido en %2.%3").arg(f.Type).arg(rel.Name, f.Name));
                if (f.Source == QLatin1String("RDB$CONTEXT_NAME") &&
                    (FMajor < 11 || (FMajor == 11 && FMinorOriginal < 2)))
                    s.Length = Name;
                if (f.Source == QLatin1String("RDB$MESSAGE") && FMajor < 11)
                    s.Length = 80 + 2;
                fields.push_back(s);
            }
            break;
        }
    }
    TFormat format;
    // From ODS 11.2 on, the lengths given for varying fields leave out their two-byte count, which
    // is added below. Before that they are taken as the complete stored length.
    const bool fullVarying = FMajor > 11 || (FMajor == 11 && FMinorOriginal >= 2);
    // The null flags come first, in whole 32-bit words.
    uint32_t offset = uint32_t((fields.size() + 31) / 32 * 4);
    for (const TSysField& s : fields) {
        TFieldDesc desc;
        desc.DType = s.DType;
        desc.Length = s.Length;
        if (s.DType == DVarying && fullVarying)
            desc.Length += 2;
        uint32_t alignment = desc.Length;
        if (s.DType == DText)
            alignment = 1;
        else if (s.DType == DVarying)
            alignment = 2;
        // Numbers align to their own size, within the limit of the engine's platform. For
        // RDB$RELATIONS, whose 16 fields need 4 bytes of flags, the first 8-byte blob id lands at
        // 8 with alignment 8 but at 4 with alignment 4, and everything after it may move too.
        alignment = std::min<uint32_t>(std::max<uint32_t>(alignment, 1), FSystemAlignment);
        // Rounds up to the next multiple. The four fields of RDB$PAGES, of 4, 2, 4 and 2 bytes,
        // come to offsets 4, 8, 12 and 16: two bytes of padding precede the third.
        offset = (offset + alignment - 1) / alignment * alignment;
        desc.Offset = offset;
        if (s.DType == DText || s.DType == DVarying)
            desc.SubType = 3;   // metadata names in UNICODE_FSS
        offset += desc.Length;
        format.Fields.push_back(desc);
    }
    return FSystemFormats.emplace(relationId, std::move(format)).first->second;
}

// A stored format wins over the built-in one even for a system relation. For a user relation
// nothing can replace a missing format, as the record's bytes could not be located.
const TFormat& TDatabase::Format(int relationId, int number) const
{
    if (relationId < FirstUserRelation) {
        auto found = FFormats.find({relationId, number});
        if (found != FFormats.end())
            return found->second;
        return SystemFormat(relationId);
    }
    auto found = FFormats.find({relationId, number});
    if (found == FFormats.end())
        Fail(QStringLiteral("falta el formato %1 de la relación %2").arg(number).arg(relationId));
    return found->second;
}

// The value of one field of a row, as text (nullopt for NULL).
std::optional<QString> TDatabase::FieldValue(const TRecordImage& row, int relationId, int fieldId,
                                             const TFieldInfo* info) const
{
    return FieldValue(row, Format(relationId, row.Format), relationId, fieldId, info);
}

std::optional<QString> TDatabase::FieldValue(const TRecordImage& row, const TFormat& format, int relationId,
                                             int fieldId, const TFieldInfo* info) const
{
    // A data type of 0 marks an id that the format has no value for, and counts the same as an id
    // past its end.
    if (fieldId >= 0 && size_t(fieldId) < format.Fields.size() && format.Fields[size_t(fieldId)].DType)
        return StoredValue(row, format.Fields[size_t(fieldId)], fieldId, relationId, info);
    return MissingValue(relationId, fieldId, info);
}

// Gives no value in three cases: the image ends before the flag, the flag is set, or the image
// ends before the field does. The last makes it possible to read a short record by a longer
// format.
std::optional<QString> TDatabase::StoredValue(const TRecordImage& row, const TFieldDesc& desc, int fieldId,
                                              int relationId, const TFieldInfo* info) const
{
    const int nullByte = fieldId / 8;
    if (nullByte >= row.Data.size())
        return std::nullopt;
    // A set bit means NULL. Field 10 is bit 2 of byte 1, mask 4.
    if (uint8_t(row.Data[nullByte]) & (1 << (fieldId % 8)))
        return std::nullopt;
    if (qint64(desc.Offset) + desc.Length > row.Data.size())
        return std::nullopt;   // a record shorter than its format: the field is absent
    return ValueText(desc, row.Data.constData() + desc.Offset, relationId, info);
}

std::optional<QString> TDatabase::MissingValue(int relationId, int fieldId, const TFieldInfo* info) const
{
    // A field added after this record's format: the default the newest
    // format keeps for it, else NULL.
    if (relationId < FirstUserRelation)
        return std::nullopt;
    // The current format number is looked up in the relation's row. A relation without one keeps
    // 0, and if no such format is stored the field is NULL.
    int current = 0;
    for (const TRelationInfo& rel : FRelations)
        if (rel.Id == relationId)
            current = rel.CurrentFormat;
    auto cf = FFormats.find({relationId, current});
    if (cf == FFormats.end())
        return std::nullopt;
    auto d = cf->second.Defaults.find(fieldId);
    if (d == cf->second.Defaults.end())
        return std::nullopt;
    const TFieldDesc& desc = d->second.first;
    if (d->second.second.size() < desc.Length)
        return std::nullopt;
    return ValueText(desc, d->second.second.constData(), relationId, info);
}

// Reads a number without going through text where it can. No value means NULL or absent; a value
// that is there but does not read as a number gives 0, so callers can tell the two apart.
std::optional<qint64> TDatabase::IntegerValue(const TRecordImage& row, int relationId, int fieldId) const
{
    const TFormat& format = Format(relationId, row.Format);
    if (fieldId < 0 || size_t(fieldId) >= format.Fields.size() || !format.Fields[size_t(fieldId)].DType)
        return std::nullopt;
    const TFieldDesc& desc = format.Fields[size_t(fieldId)];
    if (fieldId / 8 >= row.Data.size() || (uint8_t(row.Data[fieldId / 8]) & (1 << (fieldId % 8))))
        return std::nullopt;
    if (qint64(desc.Offset) + desc.Length > row.Data.size())
        return std::nullopt;
    const char* value = row.Data.constData() + desc.Offset;
    // A scaled number does not qualify: its raw integer is not its value, so it takes the way
    // through text below.
    if (desc.Scale == 0) {
        switch (desc.DType) {
        case DShort: return qint64(int16_t(U16(value)));
        case DLong: return qint64(int32_t(U32(value)));
        case DInt64: return qint64(uint64_t(U32(value)) | (uint64_t(U32(value + 4)) << 32));
        }
    }
    // Anything else reads as its text would.
    const std::optional<QString> text = StoredValue(row, desc, fieldId, relationId, nullptr);
    return text ? text->toLongLong() : 0;
}

// The text of a value that is there (not NULL), of length desc.Length.
std::optional<QString> TDatabase::ValueText(const TFieldDesc& desc, const char* value, int relationId,
                                            const TFieldInfo* info) const
{
    // The field's declared character set is preferred. Without field information, as while the
    // metadata itself is being read, the low byte of the format's subtype serves.
    const int charset = info ? info->CharsetId : (desc.SubType & 0xFF);
    if (info && info->Array)
        return QStringLiteral("<array>");
    switch (desc.DType) {
    case DBlob: {
        uint32_t total = 0;
        // Only text blobs are fetched in full. For the others the length in the blob's header is
        // enough for the placeholder, and their pages are not read.
        const bool text = info ? info->SubType == 1 : desc.SubType == 1;
        QByteArray data = BlobData(value, relationId, &total, text);
        if (text)
            return DecodeText(data, charset);
        return QStringLiteral("<blob %1 bytes>").arg(total);
    }
    case DArray:
        return QStringLiteral("<array>");
    default:
        return ScalarText(desc.DType, desc.Scale, desc.Length, value, charset);
    }
}

// Finds a blob from its 8-byte id: the relation in the first two bytes and a record number in the
// rest. The number is split into pointer page, slot and line, as a row's would be. The length is
// always reported; the data only when it is wanted.
QByteArray TDatabase::BlobData(const char* quad, int relationHint, uint32_t* totalLength,
                               bool wantData) const
{
    *totalLength = 0;
    const int relationId = U16(quad);
    uint64_t number = U32(quad + 4);
    // From ODS 11 on, byte 2 of the id extends the record number to 40 bits; before that it is
    // ignored.
    if (FMajor >= 11)
        number |= uint64_t(uint8_t(quad[2])) << 32;
    if (relationId == 0 && number == 0)
        return {};
    Q_UNUSED(relationHint);
    const uint64_t line = number % FMaxRecordsPerPage;
    const uint64_t sequence = number / FMaxRecordsPerPage;
    const uint64_t slot = sequence % FDataPagesPerPointer;
    const uint64_t pointerSequence = sequence / FDataPagesPerPointer;
    auto pointers = FPointerPages.find(relationId);
    if (pointers == FPointerPages.end())
        Fail(QStringLiteral("un blob apunta a la relación %1, que no tiene páginas").arg(relationId));
    auto pp = pointers->second.find(uint32_t(pointerSequence));
    if (pp == pointers->second.end() || pointerSequence > 0xFFFFFFFFu)
        Fail(QStringLiteral("un blob apunta fuera de la relación %1").arg(relationId));
    const QByteArray pointer = Page(pp->second, PagePointer);
    if (slot >= U16(pointer.constData() + 24))
        Fail(pp->second, QStringLiteral("un blob apunta a una entrada vacía"));
    // An unused slot gives page 0, which Page refuses.
    const uint32_t dataPage = U32(pointer.constData() + PointerPageVectorOffset + slot * 4);
    const QByteArray data = Page(dataPage, PageData);
    const char* d = data.constData();
    if (U16(d + 20) != relationId)
        Fail(dataPage, QStringLiteral("la página de un blob es de otra relación"));
    if (line >= U16(d + 22))
        Fail(dataPage, QStringLiteral("el blob de la línea %1 no existe").arg(line));
    // The line is a remainder of FMaxRecordsPerPage, so its index entry lies within the page
    // whatever count the page states.
    const int offset = U16(d + DataPageIndexOffset + line * 4);
    const int length = U16(d + DataPageIndexOffset + line * 4 + 2);
    if (!offset || offset + length > FPageSize || length < BlobHeaderSize)
        Fail(dataPage, QStringLiteral("el blob de la línea %1 está fuera de la página").arg(line));
    const char* b = d + offset;
    const uint16_t flags = U16(b + 10);
    if (!(flags & RecBlob))
        Fail(dataPage, QStringLiteral("la línea %1 no es un blob").arg(line));
    const int level = uint8_t(b[12]);
    const uint32_t total = U32(b + 20);
    // The length comes from the file, so it is held to a fixed bound and to the file's own size
    // before anything relies on it.
    if (total > MaxBlobLength || (FFileSize > 0 && total > uint64_t(FFileSize)))
        Fail(dataPage, QStringLiteral("blob de %1 bytes, más que el archivo").arg(total));
    *totalLength = total;
    if (!wantData)
        return {};
    QByteArray stream;
    // The level says what follows the header: at 0 the data itself, at 1 the numbers of the pages
    // with the data, at 2 the numbers of pages that in turn list those pages.
    if (level == 0) {
        stream = QByteArray(b + BlobHeaderSize, length - BlobHeaderSize);
    } else if (level == 1 || level == 2) {
        std::vector<uint32_t> pages;
        for (int at = BlobHeaderSize; at + 4 <= length; at += 4)
            pages.push_back(U32(b + at));
        if (level == 2) {
            std::vector<uint32_t> dataPages;
            for (uint32_t pointerPage : pages) {
                const QByteArray bp = Page(pointerPage, PageBlob);
                const int bytes = U16(bp.constData() + 24);
                if (BlobPageDataOffset + bytes > FPageSize)
                    Fail(pointerPage, QStringLiteral("página de blob con %1 bytes").arg(bytes));
                // Only whole 4-byte numbers are taken, and the order of the lists is kept, since
                // it is the order of the data.
                for (int at = 0; at + 4 <= bytes; at += 4)
                    dataPages.push_back(U32(bp.constData() + BlobPageDataOffset + at));
                // Checked after each list page, so the list cannot grow much beyond the number of
                // pages the file has.
                if (dataPages.size() > size_t(FFileSize / FPageSize) + 1)
                    Fail(pointerPage, QStringLiteral("blob con más páginas que el archivo"));
            }
            pages = dataPages;
        }
        for (uint32_t blobPage : pages) {
            const QByteArray bp = Page(blobPage, PageBlob);
            const int bytes = U16(bp.constData() + 24);
            if (BlobPageDataOffset + bytes > FPageSize)
                Fail(blobPage, QStringLiteral("página de blob con %1 bytes").arg(bytes));
            if (uint64_t(stream.size()) + bytes > uint64_t(total) + 2u * (pages.size() + 1) * FPageSize)
                Fail(blobPage, QStringLiteral("el blob es más largo de lo que dice"));
            stream.append(bp.constData() + BlobPageDataOffset, bytes);
        }
    } else {
        Fail(dataPage, QStringLiteral("blob de nivel %1").arg(level));
    }
    // A stream blob is plain data. It is cut to the stated length, as the last page may hold more.
    if (flags & RecStreamBlob)
        return stream.left(int(total));
    QByteArray out;
    int at = 0;
    // The other kind is a series of segments, each after a two-byte length. Bytes 03 00 61 62 63
    // 02 00 64 65 give the five bytes "abcde". The segment boundaries are not kept, and a single
    // byte left over at the end is ignored.
    while (at + 2 <= stream.size()) {
        const int n = U16(stream.constData() + at);
        at += 2;
        if (at + n > stream.size())
            Fail(dataPage, QStringLiteral("segmento de blob cortado"));
        out.append(stream.constData() + at, n);
        at += n;
    }
    return out;
}

// Fills FPointerPages and FTipPages, which all later scans depend on. Every version is taken as
// committed, because the inventory that could say otherwise is what is being looked for. The
// alignment still in doubt for ODS 10 does no harm here: the fields are at most 4 bytes long and
// lie the same with 4 or 8.
void TDatabase::ReadPagesRelation()
{
    ForEachRow(RelPages, true, [&](const TRecordImage& row) {
        auto number = IntegerValue(row, RelPages, 0);
        auto relation = IntegerValue(row, RelPages, 1);
        auto sequence = IntegerValue(row, RelPages, 2);
        auto type = IntegerValue(row, RelPages, 3);
        // A row with any of the four missing cannot name a page, so it is passed over.
        if (!number || !relation || !sequence || !type)
            return;
        const uint32_t page = uint32_t(InRange(*number, 0, UINT32_MAX));
        const int rel = int(InRange(*relation, INT_MIN, INT_MAX));
        const uint32_t seq = uint32_t(InRange(*sequence, 0, UINT32_MAX));
        const int t = int(InRange(*type, INT_MIN, INT_MAX));
        if (t == PagePointer)
            FPointerPages[rel][seq] = page;
        else if (t == PageTip && rel == 0) {
            // An inventory cannot have more pages than the file. Without this bound a wild
            // sequence number would make the resize below ask for a huge vector.
            if (seq > uint32_t(FFileSize / FPageSize))
                Fail(page, QStringLiteral("número de página de transacciones %1 imposible").arg(seq));
            // Rows may come in any order. The places opened here hold 0 until their own row
            // arrives, and any that still hold it after the scan are reported as missing.
            if (FTipPages.size() <= seq)
                FTipPages.resize(seq + 1, 0);
            FTipPages[seq] = page;
        }
    });
    for (uint32_t page : FTipPages)
        if (!page)
            Fail(QStringLiteral("falta una página del inventario de transacciones"));
    if (FTipPages.empty())
        Fail(QStringLiteral("no se encuentra el inventario de transacciones"));
    // The pages relation's own pointer pages come from its chain.
    FPointerPages[RelPages].clear();
    uint32_t seq = 0;
    for (uint32_t page : PointerPages(RelPages))
        FPointerPages[RelPages][seq++] = page;
}

// Reads the relations first, then the domains, then the fields, which copy from the domains, and
// last the formats. User relations cannot be read until the formats are in.
void TDatabase::ReadMetadata()
{
    auto text = [&](const TRecordImage& row, int rel, int field) {
        auto v = FieldValue(row, rel, field, nullptr);
        return v ? *v : QString();
    };
    auto number = [&](const TRecordImage& row, int rel, int field, int otherwise) {
        auto v = IntegerValue(row, rel, field);
        return v ? int(InRange(*v, INT_MIN, INT_MAX)) : otherwise;
    };
    // Looks only at the null flag, so a blob field can be tested without reading the blob. An id
    // the format lacks, or a record too short for the flag, counts as not set.
    auto isSet = [&](const TRecordImage& row, int rel, int field) {
        const TFormat& f = Format(rel, row.Format);
        if (size_t(field) >= f.Fields.size() || row.Data.size() <= field / 8)
            return false;
        return !(uint8_t(row.Data[field / 8]) & (1 << (field % 8)));
    };

    // RDB$RELATIONS. In ODS 10 the engine that wrote the file aligned
    // the system records by its own platform's rule: take the one whose
    // rows name the relations table itself.
    std::vector<TRecordImage> relations;
    const int alignments[] = {FSystemAlignment, FSystemAlignment == 4 ? 8 : 4};
    // From ODS 11 on the first pass always ends the loop. In ODS 10 a wrong alignment puts the
    // names and ids at wrong offsets, so the row that should describe relation 6 is not recognised
    // and the other alignment is tried.
    for (int alignment : alignments) {
        FSystemAlignment = alignment;
        // The formats kept so far were laid out with the previous alignment and would otherwise be
        // used again.
        FSystemFormats.clear();
        relations = ScanRelation(RelRelations, false);
        bool found = false;
        for (const TRecordImage& row : relations)
            if (number(row, RelRelations, 3, -1) == RelRelations &&
                text(row, RelRelations, 8) == QLatin1String("RDB$RELATIONS"))
                found = true;
        if (found || FMajor >= 11)
            break;
    }
    for (const TRecordImage& row : relations) {
        TRelationInfo rel;
        rel.Name = text(row, RelRelations, 8);
        rel.Id = number(row, RelRelations, 3, -1);
        rel.CurrentFormat = number(row, RelRelations, 6, 0);
        rel.View = isSet(row, RelRelations, 0);
        rel.External = isSet(row, RelRelations, 10);
        // A row without id or name can be neither looked up nor scanned.
        if (rel.Id < 0 || rel.Name.isEmpty())
            continue;
        FRelations.push_back(rel);
    }
    if (FRelations.empty())
        Fail(QStringLiteral("no se encuentra ninguna relación en RDB$RELATIONS"));

    // RDB$FIELDS: the domains, by name.
    QHash<QString, TFieldInfo> domains;
    // Kept by name only for the length of this function: each field of a relation takes its type,
    // length, scale and character set from here.
    ForEachRow(RelFields, false, [&](const TRecordImage& row) {
        TFieldInfo f;
        f.Source = text(row, RelFields, 0);
        f.Computed = isSet(row, RelFields, 4);
        f.Length = number(row, RelFields, 8, 0);
        f.Scale = number(row, RelFields, 9, 0);
        f.Type = number(row, RelFields, 10, 0);
        f.SubType = number(row, RelFields, 11, 0);
        f.Array = isSet(row, RelFields, 22) && number(row, RelFields, 22, 0) > 0;
        f.CharsetId = number(row, RelFields, 26, 0);
        domains.insert(f.Source, f);
    });

    // RDB$RELATION_FIELDS.
    ForEachRow(RelRelationFields, false, [&](const TRecordImage& row) {
        const QString relation = text(row, RelRelationFields, 1);
        // The domain's description is copied and then completed with what belongs to the field.
        // When no domain has that name, the copy is an empty description with type 0.
        TFieldInfo f = domains.value(text(row, RelRelationFields, 2));
        f.Name = text(row, RelRelationFields, 0);
        f.Source = text(row, RelRelationFields, 2);
        f.Position = number(row, RelRelationFields, 6, 0);
        f.Id = number(row, RelRelationFields, 9, 0);
        FRelationFields[relation].push_back(f);
    });
    // The order callers see columns in. The id settles equal positions, so the result does not
    // depend on the order in which the rows were stored.
    for (auto& [name, fields] : FRelationFields)
        std::stable_sort(fields.begin(), fields.end(), [](const TFieldInfo& a, const TFieldInfo& b) {
            return a.Position != b.Position ? a.Position < b.Position : a.Id < b.Id;
        });

    // RDB$FORMATS.
    ForEachRow(RelFormats, false, [&](const TRecordImage& row) {
        const int relation = number(row, RelFormats, 0, -1);
        const int formatNumber = number(row, RelFormats, 1, -1);
        if (relation < 0 || formatNumber < 0 || !isSet(row, RelFormats, 2))
            return;
        const TFormat& self = Format(RelFormats, row.Format);
        // The blob id is taken straight from the record's bytes, without the checks StoredValue
        // makes, so its 8 bytes must be shown to be there first.
        if (self.Fields.size() < 3 || self.Fields[2].Offset + 8 > uint32_t(row.Data.size()))
            return;
        uint32_t total = 0;
        const QByteArray blob = BlobData(row.Data.constData() + self.Fields[2].Offset, RelFormats,
                                         &total, true);
        TFormat format;
        // One field is 12 bytes: type, scale, length, subtype and, from byte 8, the offset in the
        // record. Bytes 6 and 7 are not used. The caller checks that all twelve are present.
        auto readDesc = [&](int at) {
            TFieldDesc desc;
            const char* p = blob.constData() + at;
            desc.DType = uint8_t(p[0]);
            desc.Scale = int8_t(p[1]);
            desc.Length = U16(p + 2);
            desc.SubType = int16_t(U16(p + 4));
            desc.Offset = U32(p + 8);
            return desc;
        };
        int at = 0;
        int count = 0;
        // Before ODS 12 the blob holds descriptors alone, so its size gives the count: 60 bytes
        // are 5 fields. From 12 on it starts with a count, and a list of default values may follow
        // the descriptors.
        if (FMajor >= 12) {
            if (blob.size() < 2)
                Fail(QStringLiteral("formato %1 de la relación %2 cortado").arg(formatNumber).arg(relation));
            count = U16(blob.constData());
            at = 2;
        } else {
            count = int(blob.size() / 12);
        }
        if (at + qint64(count) * 12 > blob.size())
            Fail(QStringLiteral("formato %1 de la relación %2 cortado").arg(formatNumber).arg(relation));
        for (int i = 0; i < count; ++i, at += 12)
            format.Fields.push_back(readDesc(at));
        // With 3 fields the descriptors end at 2 + 36 = 38; the count of defaults is there and the
        // first one starts at 40. Each has a 2-byte field id, a 12-byte descriptor and then as
        // many value bytes as the descriptor's length says.
        if (FMajor >= 12 && at + 2 <= blob.size()) {
            int defaults = U16(blob.constData() + at);
            at += 2;
            while (defaults-- > 0) {
                if (at + 14 > blob.size())
                    Fail(QStringLiteral("formato %1 de la relación %2 cortado").arg(formatNumber).arg(relation));
                const int field = U16(blob.constData() + at);
                TFieldDesc desc = readDesc(at + 2);
                at += 14;
                if (at + desc.Length > blob.size())
                    Fail(QStringLiteral("formato %1 de la relación %2 cortado").arg(formatNumber).arg(relation));
                format.Defaults[field] = {desc, blob.mid(at, desc.Length)};
                at += desc.Length;
            }
        }
        // Offsets come from the file, so each is held to the longest record the reader will
        // unpack. Fields of type 0 are exempt, as their place is never read.
        for (const TFieldDesc& desc : format.Fields)
            if (desc.DType && qint64(desc.Offset) + desc.Length > MaxRecordLength)
                Fail(QStringLiteral("formato %1 de la relación %2 no válido").arg(formatNumber).arg(relation));
        FFormats[{relation, formatNumber}] = std::move(format);
    });
}

// Compares names exactly, including case. The pointer leads into FRelations, which is filled on
// opening, and is null when there is no such relation; each caller decides whether that is an
// error.
const TRelationInfo* TDatabase::Relation(const QString& name) const
{
    for (const TRelationInfo& rel : FRelations)
        if (rel.Name == name)
            return &rel;
    return nullptr;
}

QStringList TDatabase::RelationNames() const
{
    QStringList names;
    for (const TRelationInfo& rel : FRelations)
        names << rel.Name;
    return names;
}

// Returns a copy in position order, empty when the metadata lists no fields for the relation.
std::vector<TFieldInfo> TDatabase::Fields(const TRelationInfo& relation) const
{
    auto found = FRelationFields.find(relation.Name);
    if (found == FRelationFields.end())
        return {};
    return found->second;
}

QStringList TDatabase::FieldNames(const QString& relation) const
{
    const TRelationInfo* rel = Relation(relation);
    if (!rel)
        Fail(QStringLiteral("no existe la relación %1").arg(relation));
    QStringList names;
    for (const TFieldInfo& f : Fields(*rel))
        names << f.Name;
    return names;
}

std::vector<std::vector<std::optional<QString>>> TDatabase::ReadRows(const QString& relation) const
{
    return ReadRows(relation, FieldNames(relation));
}

int TDatabase::CharacterSet(const QString& relation, const QString& field) const
{
    const TRelationInfo* rel = Relation(relation);
    if (!rel)
        Fail(QStringLiteral("no existe la relación %1").arg(relation));
    for (const TFieldInfo& f : Fields(*rel))
        if (f.Name == field)
            return f.CharsetId;
    Fail(QStringLiteral("la relación %1 no tiene el campo %2").arg(relation, field));
}

// Collects all rows in memory; VisitRows does the reading and the checks on the names. An unknown
// relation is not reported at the lookup here, since VisitRows fails on it.
std::vector<std::vector<std::optional<QString>>> TDatabase::ReadRows(const QString& relation,
                                                                     const QStringList& names) const
{
    std::vector<std::vector<std::optional<QString>>> rows;
    const TRelationInfo* rel = Relation(relation);
    if (rel && !rel->View && !rel->External) {
        // Room for as many rows as the data pages have records: the rows
        // vector then grows once, and the memory it leaves behind need not
        // be touched.
        size_t records = 0;
        for (uint32_t pointer : PointerPages(rel->Id)) {
            const QByteArray pp = Page(pointer, PagePointer);
            const int count = std::min<int>(U16(pp.constData() + 24), int(FDataPagesPerPointer));
            // Counts lines, not rows: lines of blobs, fragments and old versions are included, so
            // this is an estimate. MaxReservedRows limits what is set aside for it.
            for (int slot = 0; slot < count; ++slot)
                if (const uint32_t dataPage = U32(pp.constData() + PointerPageVectorOffset + slot * 4))
                    records += U16(Page(dataPage, 0).constData() + 22);
        }
        rows.reserve(std::min<size_t>(records, MaxReservedRows));
    }
    VisitRows(relation, names, [&](std::vector<std::optional<QString>>& row) { rows.push_back(std::move(row)); });
    return rows;
}

// Gives the visitor one row at a time, with values in the order of the names asked for; a name
// given twice fills two columns. Names are checked before anything is read, so a wrong one fails
// even for a view or an external relation, which otherwise have no rows here.
void TDatabase::VisitRows(const QString& relation, const QStringList& names, const TRowVisitor& visit) const
{
    const TRelationInfo* rel = Relation(relation);
    if (!rel)
        Fail(QStringLiteral("no existe la relación %1").arg(relation));
    const std::vector<TFieldInfo> all = Fields(*rel);
    std::vector<TFieldInfo> fields;
    fields.reserve(size_t(names.size()));
    for (const QString& name : names) {
        auto found = std::find_if(all.begin(), all.end(), [&](const TFieldInfo& f) { return f.Name == name; });
        if (found == all.end())
            Fail(QStringLiteral("la relación %1 no tiene el campo %2").arg(relation, name));
        fields.push_back(*found);
    }
    if (rel->View || rel->External)
        return;
    // The bytes of a record the named fields need: their null flags and
    // their values, as far as any format of the relation lays them out. A
    // metadata relation may be read by its built-in format, which is not
    // among the stored ones: its records are unpacked whole.
    qsizetype limit = rel->Id < FirstUserRelation ? MaxUnpacked : 0;
    // The largest need over all stored formats is used, since a scan meets records of several. If
    // the fields end at byte 44 in one format and at 60 in another, every record is unpacked to
    // 60. With no stored format the limit stays 0, and Format fails on the first row.
    for (auto at = FFormats.lower_bound({rel->Id, 0});
         limit != MaxUnpacked && at != FFormats.end() && at->first.first == rel->Id; ++at) {
        const std::vector<TFieldDesc>& stored = at->second.Fields;
        for (const TFieldInfo& f : fields)
            if (f.Id >= 0 && size_t(f.Id) < stored.size()) {
                const TFieldDesc& desc = stored[size_t(f.Id)];
                limit = std::max<qsizetype>(limit, qsizetype(desc.Offset) + desc.Length);
            }
        // The null flags are needed even when a format lacks all the fields asked for: 20 fields
        // take 3 bytes.
        limit = std::max<qsizetype>(limit, qsizetype(stored.size() + 7) / 8);
    }
    // For each record format met, where each field's value comes from: the
    // record (its descriptor), or a text that is the same in every row (a
    // computed field, a field the format lacks).
    struct TColumn {
        const TFieldDesc* Stored = nullptr;
        std::optional<QString> Constant;
    };
    // Worked out once for each format number and kept for the scan. Neighbouring rows mostly share
    // a format, so the last plan is tried before the map, whose entries stay in place as others
    // are added.
    std::map<int, std::vector<TColumn>> plans;
    const std::vector<TColumn>* plan = nullptr;
    int planFormat = -1;
    std::vector<std::optional<QString>> row(fields.size());
    ForEachRow(rel->Id, false, [&](const TRecordImage& image) {
        if (image.Format != planFormat || !plan) {
            auto found = plans.find(image.Format);
            if (found == plans.end()) {
                const TFormat& format = Format(rel->Id, image.Format);
                std::vector<TColumn> columns(fields.size());
                for (size_t c = 0; c < fields.size(); ++c) {
                    const TFieldInfo& f = fields[c];
                    // Tested first, because a computed field has no value in the record whatever
                    // the format may say about its id.
                    if (f.Computed)
                        columns[c].Constant = QStringLiteral("<computed>");
                    else if (f.Id >= 0 && size_t(f.Id) < format.Fields.size() && format.Fields[size_t(f.Id)].DType)
                        columns[c].Stored = &format.Fields[size_t(f.Id)];
                    else
                        columns[c].Constant = MissingValue(rel->Id, f.Id, &f);
                }
                found = plans.emplace(image.Format, std::move(columns)).first;
            }
            plan = &found->second;
            planFormat = image.Format;
        }
        // The visitor gets the row by reference and may move its contents away, as ReadRows does,
        // so the size is restored before each use.
        row.resize(fields.size());
        for (size_t c = 0; c < fields.size(); ++c) {
            const TColumn& column = (*plan)[c];
            if (column.Stored)
                row[c] = StoredValue(image, *column.Stored, fields[c].Id, rel->Id, &fields[c]);
            else
                row[c] = column.Constant;
        }
        visit(row);
    }, limit);
}

}  // namespace ods
