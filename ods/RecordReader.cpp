#include "ods/RecordReader.h"

#include "ods/Layout.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>
#include <optional>

namespace ods {

namespace {

using layout::TPointerPage;

// The longest chain of versions one record may have.
constexpr int MaxVersionChain = 100000;

constexpr int LineOffset(int line)
{
    return int(offsetof(layout::TDataPage, Lines) + size_t(line) * sizeof(layout::TDataPage::TLine));
}

}  // namespace

TDataPageView::TDataPageView(const TPageSource& source, uint32_t number, const char* bytes, int relationId)
    : FSource(source), FNumber(number), FBytes(bytes), FCount(ODS_FIELD(layout::TDataPage, Count, bytes))
{
    const int relation = ODS_FIELD(layout::TDataPage, Relation, bytes);
    if (relation != relationId)
        source.Fail(number, QCoreApplication::translate("ods", "la página de datos es de la relación %1 y no de la %2")
                                .arg(relation)
                                .arg(relationId));
    const int pageSize = source.PageSize();
    const int indexEnd = LineOffset(FCount);
    if (indexEnd > pageSize)
        source.Fail(number,
                    QCoreApplication::translate("ods", "la página de datos dice tener %n registros", nullptr, FCount));
    // Every record lies past the index, inside the page, on bytes of its own.
    struct TSpan {
        int Offset, Length, Line;
    };
    std::vector<TSpan> spans;
    spans.reserve(size_t(FCount));
    for (int line = 0; line < FCount; ++line) {
        const char* entry = bytes + LineOffset(line);
        const int offset = ODS_FIELD(layout::TDataPage::TLine, Offset, entry);
        const int length = ODS_FIELD(layout::TDataPage::TLine, Length, entry);
        if (!offset)
            continue;
        if (offset < indexEnd || offset + length > pageSize)
            source.Fail(number, QCoreApplication::translate("ods", "el registro %1 está fuera de la página").arg(line));
        if (length < int(offsetof(layout::TRecordHeader, Data)))
            source.Fail(number,
                        QCoreApplication::translate("ods", "el registro %1 mide %n bytes", nullptr, length).arg(line));
        spans.push_back({offset, length, line});
    }
    // The engine stores records from the end of the page backwards, so the
    // lines are mostly in falling order already.
    if (!std::is_sorted(spans.begin(), spans.end(), [](const TSpan& a, const TSpan& b) { return a.Offset > b.Offset; }))
        std::sort(spans.begin(), spans.end(), [](const TSpan& a, const TSpan& b) { return a.Offset > b.Offset; });
    for (size_t i = 1; i < spans.size(); ++i) {
        const TSpan& a = spans[i];
        const TSpan& b = spans[i - 1];
        if (b.Offset == a.Offset)
            source.Fail(number, QCoreApplication::translate("ods", "las líneas %1 y %2 señalan el mismo registro")
                                    .arg(std::min(a.Line, b.Line))
                                    .arg(std::max(a.Line, b.Line)));
        if (b.Offset < a.Offset + a.Length)
            source.Fail(number, QCoreApplication::translate("ods", "los registros de las líneas %1 y %2 se solapan")
                                    .arg(std::min(a.Line, b.Line))
                                    .arg(std::max(a.Line, b.Line)));
    }
}

const char* TDataPageView::Line(int line, int* length) const
{
    if (line < 0 || line >= FCount)
        //: %n is the number of lines the page has.
        FSource.Fail(FNumber,
                     QCoreApplication::translate("ods", "la línea %1 no existe (la página tiene %n)", nullptr, FCount)
                         .arg(line));
    const char* entry = FBytes + LineOffset(line);
    const int offset = ODS_FIELD(layout::TDataPage::TLine, Offset, entry);
    *length = ODS_FIELD(layout::TDataPage::TLine, Length, entry);
    return offset ? FBytes + offset : nullptr;
}

TRecordReader::TRecordReader(const TPageSource& source, int odsMajor, uint32_t dataPagesPerPointer)
    : FSource(source), FMajor(odsMajor), FDataPagesPerPointer(dataPagesPerPointer)
{
}

TRecordHead TRecordReader::Head(const TDataPageView& page, int line, const char* record, int length) const
{
    TRecordHead h;
    h.Flags = ODS_FIELD(layout::TRecordHeader, Flags, record);
    h.Transaction = ODS_FIELD(layout::TRecordHeader, Transaction, record);
    h.BackPage = ODS_FIELD(layout::TRecordHeader, BackPage, record);
    h.BackLine = ODS_FIELD(layout::TRecordHeader, BackLine, record);
    h.Format = ODS_FIELD(layout::TRecordHeader, Format, record);
    h.Size = int(offsetof(layout::TRecordHeader, Data));
    // The high word of the transaction is there only when the flag says
    // so; else those bytes are padding, whatever they hold.
    const bool longTransaction = FMajor >= 12 && (h.Flags & layout::RecordLongTransaction);
    if (h.Flags & layout::RecordIncomplete) {
        h.Size = int(offsetof(layout::TFragmentedRecordHeader, Data));
        if (length < h.Size)
            FSource.Fail(page.Number(),
                         QCoreApplication::translate("ods", "registro cortado en la línea %1").arg(line));
        h.FragmentPage = ODS_FIELD(layout::TFragmentedRecordHeader, FragmentPage, record);
        h.FragmentLine = ODS_FIELD(layout::TFragmentedRecordHeader, FragmentLine, record);
        if (longTransaction)
            h.Transaction |= uint64_t(ODS_FIELD(layout::TFragmentedRecordHeader, TransactionHigh, record)) << 32;
    } else if (longTransaction) {
        h.Size = int(offsetof(layout::TLongRecordHeader, Data));
        if (length < h.Size)
            FSource.Fail(page.Number(),
                         QCoreApplication::translate("ods", "registro cortado en la línea %1").arg(line));
        h.Transaction |= uint64_t(ODS_FIELD(layout::TLongRecordHeader, TransactionHigh, record)) << 32;
    }
    return h;
}

void TRecordReader::CheckPointerRelation(uint32_t number, const char* pointerPage, int relationId) const
{
    const int relation = ODS_FIELD(TPointerPage, Relation, pointerPage);
    if (relation != relationId)
        FSource.Fail(number, QCoreApplication::translate("ods", "la página de punteros es de la relación %1 y no de la %2")
                                 .arg(relation)
                                 .arg(relationId));
}

void TRecordReader::CheckDataSequence(uint32_t number, const char* dataPage, uint64_t expected) const
{
    const uint32_t claimed = ODS_FIELD(layout::TDataPage, Sequence, dataPage);
    if (claimed != expected)
        FSource.Fail(number, QCoreApplication::translate(
                                 "ods",
                                 "la página de datos dice ser la %1 de su relación y su página de punteros "
                                 "la pone en el lugar %2")
                                 .arg(claimed)
                                 .arg(expected));
}

TPage TRecordReader::DataPageAt(int relationId, uint32_t pointerPage, uint32_t pointerSequence,
                                uint32_t slot) const
{
    const TPage pp = FSource.Page(pointerPage, layout::PagePointer);
    const char* p = pp.Data();
    CheckPointerRelation(pointerPage, p, relationId);
    if (slot >= std::min<uint32_t>(ODS_FIELD(TPointerPage, Count, p), FDataPagesPerPointer))
        FSource.Fail(pointerPage,
                     QCoreApplication::translate("ods", "la entrada %1 de la página de punteros está vacía").arg(slot));
    const uint32_t number = U32(p + offsetof(TPointerPage, Pages) + slot * 4);
    if (!number)
        FSource.Fail(pointerPage,
                     QCoreApplication::translate("ods", "la entrada %1 de la página de punteros está vacía").arg(slot));
    TPage data = FSource.Page(number, layout::PageData);
    CheckDataSequence(number, data.Data(), uint64_t(pointerSequence) * FDataPagesPerPointer + slot);
    return data;
}

void TRecordReader::Scan(int relationId, const std::vector<uint32_t>& pointerPages, qsizetype limit,
                         const TVisit& visit) const
{
    TRecordImage row;
    std::set<uint32_t> seenData;
    // The back versions and fragments met: each belongs to one record.
    std::set<std::pair<uint32_t, int>> used;
    TPageSource::TRun run(FSource);
    std::vector<uint32_t> dataPages;
    std::vector<uint32_t> slotNumbers;
    for (size_t sequence = 0; sequence < pointerPages.size(); ++sequence) {
        const uint32_t pointer = pointerPages[sequence];
        const TPage pp = FSource.Page(pointer, layout::PagePointer);
        const char* p = pp.Data();
        CheckPointerRelation(pointer, p, relationId);
        if (ODS_FIELD(TPointerPage, Sequence, p) != sequence)
            FSource.Fail(pointer, QCoreApplication::translate(
                                      "ods", "la página de punteros dice ser la %1 de su relación y es la %2")
                                      .arg(ODS_FIELD(TPointerPage, Sequence, p))
                                      .arg(sequence));
        const uint32_t count = ODS_FIELD(TPointerPage, Count, p);
        if (count > FDataPagesPerPointer)
            FSource.Fail(pointer, QCoreApplication::translate("ods", "la página de punteros tiene %n entradas", nullptr,
                                                              PluralCount(count)));
        dataPages.clear();
        slotNumbers.clear();
        for (uint32_t slot = 0; slot < count; ++slot) {
            const uint32_t dataPage = U32(p + offsetof(TPointerPage, Pages) + slot * 4);
            if (!dataPage)
                continue;
            if (!seenData.insert(dataPage).second)
                FSource.Fail(
                    pointer,
                    QCoreApplication::translate("ods", "la página de datos %1 aparece dos veces").arg(dataPage));
            FSource.CheckInFile(dataPage);
            dataPages.push_back(dataPage);
            slotNumbers.push_back(slot);
        }
        for (size_t i = 0; i < dataPages.size(); ++i) {
            const TDataPageView page(FSource, dataPages[i], run.Get(dataPages, i), relationId);
            CheckDataSequence(page.Number(), page.Bytes(),
                              uint64_t(sequence) * FDataPagesPerPointer + slotNumbers[i]);
            for (int line = 0; line < page.Count(); ++line) {
                int length = 0;
                const char* record = page.Line(line, &length);
                if (!record)
                    continue;
                const uint16_t flags = ODS_FIELD(layout::TRecordHeader, Flags, record);
                // Older versions, fragments and blobs are reached from their records.
                if (flags & (layout::RecordChain | layout::RecordFragment | layout::RecordBlob))
                    continue;
                if (flags & layout::RecordDamaged)
                    FSource.Fail(page.Number(), QCoreApplication::translate(
                                                    "ods", "el registro de la línea %1 está marcado como dañado")
                                                    .arg(line));
                if (VisibleVersion(page, line, record, length, relationId, row, limit, used))
                    visit(row);
            }
        }
    }
}

bool TRecordReader::VisibleVersion(const TDataPageView& first, int line, const char* primary, int primaryLength,
                                   int relationId, TRecordImage& row, qsizetype limit,
                                   std::set<std::pair<uint32_t, int>>& used) const
{
    QByteArray& image = row.Data;
    QByteArray base;   // the newer version a difference record applies to
    bool haveBase = false;
    TPage held;
    std::optional<TDataPageView> other;
    const TDataPageView* page = &first;
    uint32_t number = first.Number();
    int at = line;
    for (int step = 0; step < MaxVersionChain; ++step) {
        if (step > 0) {
            // Every older version belongs to this record alone: one met
            // before is a loop of the chain, or another record's.
            if (!used.insert({number, at}).second)
                FSource.Fail(number,
                             QCoreApplication::translate("ods",
                                                         "la versión anterior de la línea %1 es de dos registros, o su "
                                                         "cadena tiene un ciclo")
                                 .arg(at));
            held = FSource.Page(number, layout::PageData);
            other.emplace(FSource, number, held.Data(), relationId);
            page = &*other;
        }
        int length = primaryLength;
        const char* record = step == 0 ? primary : page->Line(at, &length);
        if (!record)
            FSource.Fail(number, QCoreApplication::translate("ods", "la versión de registro %1 no existe").arg(at));
        const TRecordHead head = Head(*page, at, record, length);
        if (step > 0 && !(head.Flags & layout::RecordChain))
            FSource.Fail(number, QCoreApplication::translate(
                                     "ods", "la línea %1, versión anterior de un registro, no está marcada como tal")
                                     .arg(at));
        if (head.Flags & layout::RecordFragment)
            FSource.Fail(number,
                         QCoreApplication::translate("ods", "la línea %1 es un fragmento y no un registro").arg(at));
        const bool visible = !FInventory || FInventory->Committed(head.Transaction, number);
        // A deleted version that counts needs no data: the row is gone.
        if (visible && (head.Flags & layout::RecordDeleted))
            return false;
        if (!visible && !head.BackPage)
            return false;
        // Only the version given back may be cut short: an older one is
        // made from the whole of the newer.
        qsizetype whole = RecordData(*page, at, relationId, record, length, head, image,
                                     visible && !haveBase ? limit : Unbounded, used);
        if (haveBase) {
            // A difference record: runs of bytes that replace the newer
            // version's, and counts of bytes it keeps; it never reaches
            // past the newer version's end.
            QByteArray older = base;
            qsizetype to = 0;
            const char* p = image.constData();
            const char* end = p + image.size();
            while (p < end) {
                const int n = int(int8_t(*p++));
                if (n > 0) {
                    if (end - p < n)
                        FSource.Fail(
                            number, QCoreApplication::translate("ods", "registro de diferencias cortado en la línea %1")
                                        .arg(at));
                    if (to + n > older.size())
                        FSource.Fail(number, QCoreApplication::translate(
                                                 "ods",
                                                 "el registro de diferencias de la línea %1 va más allá del "
                                                 "registro")
                                                 .arg(at));
                    std::memcpy(older.data() + to, p, size_t(n));
                    p += n;
                    to += n;
                } else {
                    to += -n;
                    if (to > older.size())
                        FSource.Fail(number, QCoreApplication::translate(
                                                 "ods",
                                                 "el registro de diferencias de la línea %1 va más allá del "
                                                 "registro")
                                                 .arg(at));
                }
            }
            image = older;
            whole = to;
        }
        if (visible) {
            row.Format = head.Format;
            row.Length = whole;
            row.Page = first.Number();
            row.Line = line;
            return true;
        }
        haveBase = (head.Flags & layout::RecordDelta) != 0;
        if (haveBase)
            base = image;
        number = head.BackPage;
        at = head.BackLine;
    }
    FSource.Fail(number,
                 QCoreApplication::translate("ods", "la cadena de versiones de un registro es demasiado larga"));
}

qsizetype TRecordReader::RecordData(const TDataPageView& page, int line, int relationId, const char* record,
                                    int length, const TRecordHead& head, QByteArray& out, qsizetype limit,
                                    std::set<std::pair<uint32_t, int>>& used) const
{
    out.resize(0);
    qsizetype whole = 0;
    int piece = line;   // the line of the piece being unpacked
    // The compressed runs: a positive count of literal bytes, or a negative
    // count of repeats of the one byte that follows. Every run is counted,
    // so that the record's whole length is known; only those that begin
    // before the limit are unpacked, into one growth of the buffer.
    auto unpack = [&](uint32_t at, const char* p, int size) {
        const char* end = p + size;
        qsizetype total = 0;
        // The runs to unpack: those that begin before the limit.
        const char* q = p;
        while (q < end && whole + total < limit) {
            const int n = int(int8_t(*q));
            q += n < 0 ? 2 : n + 1;
            total += n < 0 ? -n : n;
        }
        const char* copyEnd = q;
        const qsizetype copied = total;
        // The rest only counted.
        while (q < end) {
            const int n = int(int8_t(*q));
            q += n < 0 ? 2 : n + 1;
            total += n < 0 ? -n : n;
        }
        // A run whose bytes go past the end of the record.
        if (q != end)
            FSource.Fail(
                at,
                QCoreApplication::translate("ods", "el registro comprimido de la línea %1 está cortado").arg(piece));
        if (whole + total > MaxRecordLength)
            FSource.Fail(
                at, QCoreApplication::translate("ods", "registro de más de %n bytes", nullptr, int(MaxRecordLength)));
        const qsizetype start = out.size();
        out.resize(start + copied);
        char* o = out.data() + start;
        while (p < copyEnd) {
            const int n = int(int8_t(*p++));
            if (n < 0) {
                // Long runs come as many runs of one byte: fill them at once.
                const char fill = *p++;
                size_t count = size_t(-n);
                while (copyEnd - p >= 2 && int8_t(p[0]) < 0 && p[1] == fill) {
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
        whole += total;
    };
    unpack(page.Number(), record + head.Size, length - head.Size);
    if (!(head.Flags & layout::RecordIncomplete))
        return whole;
    uint32_t nextPage = head.FragmentPage;
    int nextLine = head.FragmentLine;
    TPage held;
    while (nextPage) {
        if (out.size() >= limit)
            return -1;
        if (!used.insert({nextPage, nextLine}).second)
            FSource.Fail(nextPage, QCoreApplication::translate(
                                       "ods",
                                       "el fragmento de la línea %1 es de dos registros, o su cadena tiene "
                                       "un ciclo")
                                       .arg(nextLine));
        held = FSource.Page(nextPage, layout::PageData);
        const TDataPageView fragmentPage(FSource, nextPage, held.Data(), relationId);
        int size = 0;
        const char* r = fragmentPage.Line(nextLine, &size);
        if (!r)
            FSource.Fail(nextPage, QCoreApplication::translate("ods", "el fragmento %1 no existe").arg(nextLine));
        const TRecordHead fragment = Head(fragmentPage, nextLine, r, size);
        if (!(fragment.Flags & layout::RecordFragment))
            FSource.Fail(nextPage,
                         QCoreApplication::translate("ods", "se esperaba un fragmento en la línea %1").arg(nextLine));
        piece = nextLine;
        unpack(nextPage, r + fragment.Size, size - fragment.Size);
        if (fragment.Flags & layout::RecordIncomplete) {
            nextPage = fragment.FragmentPage;
            nextLine = fragment.FragmentLine;
        } else {
            nextPage = 0;
        }
    }
    return whole;
}

}  // namespace ods
