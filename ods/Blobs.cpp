/*
 * Follows an 8-byte blob id to its header record, checks the header against the file, and gathers
 * the blob's bytes when they are wanted. The id's record number is split into a pointer page, a
 * slot in it and a line on the data page found there. The bytes are first joined exactly as
 * stored, whatever the level, and only then are the segment lengths taken out, so a segment may
 * run across pages. Each inconsistency ends in FSource.Fail, and the code after such a call relies
 * on it not returning.
 */
#include "ods/Blobs.h"

#include "ods/Layout.h"

#include <QCoreApplication>
#include <set>

namespace ods {

namespace {

// 256 MiB. A declared length above this is refused before memory is reserved for it, even when the
// file is larger.
constexpr uint32_t MaxBlobLength = 256u << 20;

}  // namespace

// The source and the record reader are kept by reference, so both must outlive this object; the
// pointer-page lookup is moved in and owned.
TBlobReader::TBlobReader(const TPageSource& source, const TRecordReader& records, int odsMajor,
                         uint32_t dataPagesPerPointer, TPointerPage pointerPage)
    : FSource(source), FRecords(records), FMajor(odsMajor), FDataPagesPerPointer(dataPagesPerPointer),
      // As the engine numbers records: the page less a data page with one
      // line, over a line and a record header.
      FMaxRecordsPerPage(uint32_t(source.PageSize() - sizeof(layout::TDataPage)) /
                         uint32_t(sizeof(layout::TDataPage::TLine) + offsetof(layout::TRecordHeader, Data))),
      FPointerPage(std::move(pointerPage))
{
}

// An id whose relation and number are both zero gives an empty blob of length 0, not a failure.
TBlobReader::TBlob TBlobReader::Read(const char* blobId, bool wantData) const
{
    TBlob blob;
    const int relationId = ODS_FIELD(layout::TBlobId, Relation, blobId);
    uint64_t number = ODS_FIELD(layout::TBlobId, Number, blobId);
    // Below major 11 the high part is ignored, so the number stays within its low field.
    if (FMajor >= 11)
        number |= uint64_t(ODS_FIELD(layout::TBlobId, NumberHigh, blobId)) << 32;
    if (relationId == 0 && number == 0)
        return blob;
    // The record number gives the data page (its sequence in the relation)
    // and the line.
    const uint64_t line = number % FMaxRecordsPerPage;
    const uint64_t sequence = number / FMaxRecordsPerPage;
    const uint64_t pointerSequence = sequence / FDataPagesPerPointer;
    const uint32_t slot = uint32_t(sequence % FDataPagesPerPointer);
    // A sequence beyond 32 bits counts as having no pointer page; the cast alone would wrap it
    // round to some other, existing one.
    const uint32_t pointer = pointerSequence > 0xFFFFFFFFu ? 0 : FPointerPage(relationId, uint32_t(pointerSequence));
    if (!pointer)
        FSource.Fail(std::nullopt,
                     QCoreApplication::translate(
                         "ods", "un blob apunta a la página %1 de datos de la relación %2, que no la tiene")
                         .arg(sequence)
                         .arg(relationId));
    const TPage data = FRecords.DataPageAt(relationId, pointer, uint32_t(pointerSequence), slot);
    const TDataPageView page(FSource, data.Number(), data.Data(), relationId);
    int length = 0;
    // The line is compared in 64 bits before it is narrowed to int.
    const char* b = line < uint64_t(page.Count()) ? page.Line(int(line), &length) : nullptr;
    if (!b)
        FSource.Fail(data.Number(), QCoreApplication::translate("ods", "el blob de la línea %1 no existe").arg(line));
    constexpr int headerSize = int(offsetof(layout::TBlobHeader, Pages));
    // This must come before the header fields are read, as a shorter line does not hold them all.
    if (length < headerSize)
        FSource.Fail(
            data.Number(),
            QCoreApplication::translate("ods", "el blob de la línea %1 mide %n bytes", nullptr, length).arg(line));
    const uint16_t flags = ODS_FIELD(layout::TBlobHeader, Flags, b);
    if (!(flags & layout::RecordBlob))
        FSource.Fail(data.Number(), QCoreApplication::translate("ods", "la línea %1 no es un blob").arg(line));
    const int level = ODS_FIELD(layout::TBlobHeader, Level, b);
    const uint32_t total = ODS_FIELD(layout::TBlobHeader, Length, b);
    const uint32_t segments = ODS_FIELD(layout::TBlobHeader, Count, b);
    const bool stream = flags & layout::RecordStreamBlob;
    // What the blob's pages hold: its bytes, and a 2-byte length before
    // each segment of a segmented blob.
    const uint64_t stored = stream ? uint64_t(total) : uint64_t(total) + 2 * uint64_t(segments);
    // Applies to length-only calls too. The sum is made in 64 bits because twice the segment count
    // can overflow 32.
    if (total > MaxBlobLength || stored > uint64_t(FSource.FileSize()))
        //: The plural form follows %2, the number of bytes.
        FSource.Fail(data.Number(),
                     QCoreApplication::translate("ods", "el blob de la línea %1 dice tener %2 bytes, más que el archivo",
                                                 nullptr, PluralCount(stored))
                         .arg(line)
                         .arg(stored));
    blob.Length = total;
    // Stops before the contents are touched, so a length-only call does not verify the blob's
    // pages or segments.
    if (!wantData)
        return blob;

    QByteArray bytes;
    // Checks before appending, so bytes never grows past stored, however many pages the blob
    // lists.
    auto take = [&](uint32_t at, const char* p, qsizetype n) {
        if (uint64_t(bytes.size()) + uint64_t(n) > stored)
            //: The plural form follows %3, the number of bytes.
            FSource.Fail(at, QCoreApplication::translate("ods",
                                                         "el blob de la página %1, línea %2, tiene más datos de los %3 "
                                                         "bytes que declara",
                                                         nullptr, PluralCount(stored))
                                 .arg(data.Number())
                                 .arg(line)
                                 .arg(stored));
        bytes.append(p, n);
    };
    if (level == 0) {
        take(data.Number(), b + headerSize, length - headerSize);
    } else if (level == 1 || level == 2) {
        // Shared by pointer and data pages, so a page listed again in either role fails.
        std::set<uint32_t> seen;
        auto blobPage = [&](uint32_t number) {
            if (!seen.insert(number).second)
                FSource.Fail(data.Number(), QCoreApplication::translate(
                                                "ods", "la página %1 aparece dos veces en el blob de la línea %2")
                                                .arg(number)
                                                .arg(line));
            return FSource.Page(number, layout::PageBlob);
        };
        auto dataPage = [&](uint32_t number) {
            const TPage page = blobPage(number);
            const int n = ODS_FIELD(layout::TBlobPage, Length, page.Data());
            // The length comes from the page itself; unchecked, it could make take read past the
            // page's end.
            if (int(offsetof(layout::TBlobPage, Pages)) + n > FSource.PageSize())
                FSource.Fail(number, QCoreApplication::translate("ods", "página de blob con %n bytes", nullptr, n));
            take(number, page.Data() + offsetof(layout::TBlobPage, Pages), n);
        };
        // At levels 1 and 2 the header is followed by 4-byte page numbers, in the order their
        // bytes are joined.
        for (int at = headerSize; at + 4 <= length; at += 4) {
            const uint32_t number = U32(b + at);
            if (level == 1) {
                dataPage(number);
                continue;
            }
            const TPage pointers = blobPage(number);
            // Pointer and data pages share one page type, and this flag tells them apart.
            if (!(ODS_FIELD(layout::TPageHeader, Flags, pointers.Data()) & layout::BlobFlagPointers))
                FSource.Fail(number, QCoreApplication::translate("ods", "se esperaba una página de punteros de blob"));
            const int n = ODS_FIELD(layout::TBlobPage, Length, pointers.Data());
            if (int(offsetof(layout::TBlobPage, Pages)) + n > FSource.PageSize())
                FSource.Fail(number, QCoreApplication::translate("ods", "página de blob con %n bytes", nullptr, n));
            // Here the page's length counts bytes of page numbers: 12 means three data pages.
            for (int i = 0; i + 4 <= n; i += 4)
                dataPage(U32(pointers.Data() + offsetof(layout::TBlobPage, Pages) + i));
        }
    } else {
        FSource.Fail(data.Number(),
                     QCoreApplication::translate("ods", "blob de nivel %1 en la línea %2").arg(level).arg(line));
    }
    // Only too few bytes can get here, since take has refused any excess.
    if (uint64_t(bytes.size()) != stored)
        //: The plural form follows %2, the number of bytes declared.
        FSource.Fail(data.Number(),
                     QCoreApplication::translate("ods", "el blob de la línea %1 declara %2 bytes y tiene %3", nullptr,
                                                 PluralCount(stored))
                         .arg(line)
                         .arg(stored)
                         .arg(bytes.size()));
    if (stream) {
        blob.Data = bytes;
        return blob;
    }
    blob.Data.reserve(total);
    qsizetype at = 0;
    // The bytes 03 00 61 62 63 02 00 64 65 give segments of 3 and 2 bytes: at goes 0, 5, 9 and
    // Data holds 5 bytes. An empty segment still advances at by 2, so the loop ends.
    while (at + 2 <= bytes.size()) {
        const int n = U16(bytes.constData() + at);
        at += 2;
        if (at + n > bytes.size())
            FSource.Fail(data.Number(),
                         QCoreApplication::translate("ods", "segmento cortado en el blob de la línea %1").arg(line));
        blob.Data.append(bytes.constData() + at, n);
        at += n;
    }
    // The first test catches a lone byte left after the last segment, the second a wrong segment
    // count: one length prefix more than declared leaves Data 2 bytes short of total.
    if (at != bytes.size() || blob.Data.size() != qsizetype(total))
        //: The plural form follows %2, the number of bytes.
        FSource.Fail(data.Number(), QCoreApplication::translate("ods",
                                                                "los segmentos del blob de la línea %1 no suman los %2 "
                                                                "bytes que declara",
                                                                nullptr, PluralCount(total))
                                        .arg(line)
                                        .arg(total));
    return blob;
}

}  // namespace ods
