/*
 * Holds a whole database file in memory, finds its pages and records by what is stored in them,
 * and changes them there; nothing reaches the disk before Save. The lookups build on each other:
 * pointer pages lead to data pages, and their line indexes to records, whose data is unpacked,
 * changed, packed again and put back. All of it works on one byte array by absolute offsets and
 * keeps no index, so each lookup sees earlier changes. A TRecord is a snapshot, to be fetched
 * again once its record has been moved or resized.
 */
#include "FileWalk.h"

#include "support/TestServer.h"

#include <QFile>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace odstest {

QString DataFile(const QString& AName)
{
    return zuntest::SourceDir() + QStringLiteral("/tests/ods/data/") + AName;
}

TFileImage::TFileImage(const QString& APath)
{
    QFile f(APath);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + APath.toStdString());
    FBytes = f.readAll();
}

int TFileImage::PageSize() const { return Get16(0x10); }
// The top bit is masked off, as it is not part of the number: 0x800C gives 12.
int TFileImage::OdsMajor() const { return Get16(0x12) & 0x7FFF; }

// The casts to uint8_t keep a byte of 0x80 or more from widening to a negative number, which would
// fill the high byte with ones. Offsets are not checked and must lie inside the image.
uint16_t TFileImage::Get16(qint64 AAt) const { return uint16_t(uint8_t(FBytes[AAt]) | (uint8_t(FBytes[AAt + 1]) << 8)); }
uint32_t TFileImage::Get32(qint64 AAt) const { return uint32_t(Get16(AAt)) | (uint32_t(Get16(AAt + 2)) << 16); }

void TFileImage::Put16(qint64 AAt, uint16_t AValue)
{
    FBytes[AAt] = char(AValue & 0xFF);
    FBytes[AAt + 1] = char(AValue >> 8);
}

void TFileImage::Put32(qint64 AAt, uint32_t AValue)
{
    Put16(AAt, uint16_t(AValue & 0xFFFF));
    Put16(AAt + 2, uint16_t(AValue >> 16));
}

std::vector<uint32_t> TFileImage::PointerPages(int ARelation) const
{
    // The map sorts by the sequence number stored in each page, since pages need not lie in the
    // file in that order.
    std::map<uint32_t, uint32_t> bySequence;
    for (uint32_t p = 1; p < PageCount(); ++p)
        if (PageType(p) == kPagePointer && Get16(At(p) + 26) == ARelation)
            bySequence[Get32(At(p) + 16)] = p;
    std::vector<uint32_t> pages;
    for (const auto& [sequence, page] : bySequence)
        pages.push_back(page);
    return pages;
}

std::vector<uint32_t> TFileImage::DataPages(int ARelation) const
{
    std::vector<uint32_t> pages;
    for (uint32_t pointer : PointerPages(ARelation)) {
        // The count includes empty slots, which hold zero and are skipped.
        const int count = Get16(At(pointer) + 24);
        for (int slot = 0; slot < count; ++slot)
            if (const uint32_t page = Get32(At(pointer) + 32 + slot * 4))
                pages.push_back(page);
    }
    return pages;
}

std::vector<TFileImage::TRecord> TFileImage::Records(int ARelation) const
{
    std::vector<TRecord> records;
    for (uint32_t page : DataPages(ARelation)) {
        const int count = Get16(At(page) + 22);
        for (int line = 0; line < count; ++line) {
            const int offset = Get16(LineEntry(page, line));
            // A line with a zero offset is unused. All others are listed, including old versions
            // and fragments, so a caller has to look at the flags.
            if (!offset)
                continue;
            TRecord r;
            r.Page = page;
            r.Line = line;
            r.Offset = At(page) + offset;
            r.Length = Get16(LineEntry(page, line) + 2);
            r.Flags = Get16(r.Offset + 10);
            records.push_back(r);
        }
    }
    return records;
}

// For example, 03 a b c FB x gives abcxxxxx: three literal bytes, then five repeats, as FB is -5.
// The input must end with a complete run, because the length is checked only before each count.
QByteArray Unpack(const char* AData, qsizetype ALength)
{
    QByteArray out;
    for (qsizetype i = 0; i < ALength;) {
        const int n = int(int8_t(AData[i++]));
        if (n < 0) {
            out.append(-n, AData[i++]);
        } else {
            out.append(AData + i, n);
            i += n;
        }
    }
    return out;
}

QByteArray Pack(const QByteArray& AData)
{
    QByteArray out;
    qsizetype i = 0;
    while (i < AData.size()) {
        qsizetype run = 1;
        // Runs stop at 128 and literals at 127, the limits of a signed count byte.
        while (i + run < AData.size() && run < 128 && AData[i + run] == AData[i])
            ++run;
        // A run of two takes two bytes either way, so only three or more are worth a count of
        // their own.
        if (run >= 3) {
            out.append(char(-int(run)));
            out.append(AData[i]);
            i += run;
            continue;
        }
        // Literal bytes up to the next run of three.
        qsizetype n = 0;
        // At least one byte is taken, as three equal bytes at i would have been a run above, so
        // the outer loop always advances. For example, abccc becomes 02 a b FD c.
        while (i + n < AData.size() && n < 127 &&
               !(i + n + 2 < AData.size() && AData[i + n] == AData[i + n + 1] && AData[i + n] == AData[i + n + 2]))
            ++n;
        out.append(char(n));
        out.append(AData.constData() + i, n);
        i += n;
    }
    return out;
}

int TFileImage::HeaderSize(const TRecord& ARecord) const
{
    // ODS 12 keeps a transaction's high word after the format byte.
    return OdsMajor() >= 12 && (ARecord.Flags & 1024) ? 16 : 13;
}

QByteArray TFileImage::Unpacked(const TRecord& ARecord) const
{
    // An incomplete record holds only part of its data, and a blob's bytes are not run-length
    // packed.
    if (ARecord.Flags & (kRecIncomplete | kRecBlob))
        throw std::runtime_error("a record with a fragment or a blob is not unpacked here");
    return Unpack(FBytes.constData() + ARecord.Offset + HeaderSize(ARecord), ARecord.Length - HeaderSize(ARecord));
}

void TFileImage::Rewrite(const TRecord& ARecord, const QByteArray& AUnpacked)
{
    // The header is copied unchanged, so the record keeps its flags and transaction.
    Place(ARecord, FBytes.mid(ARecord.Offset, HeaderSize(ARecord)) + Pack(AUnpacked));
}

void TFileImage::Place(const TRecord& ARecord, const QByteArray& ABytes)
{
    qint64 at = ARecord.Offset;
    if (ABytes.size() > ARecord.Length) {
        // The free room lies between the line index and the lowest record.
        const qint64 page = At(ARecord.Page);
        const int count = Get16(page + 22);
        // The search for the lowest used offset starts from the page's end and includes the record
        // being replaced, whose old bytes stay where they are.
        int lowest = PageSize();
        for (int line = 0; line < count; ++line)
            if (const int offset = Get16(LineEntry(ARecord.Page, line)))
                lowest = std::min(lowest, offset);
        // Rounded down to a multiple of 8: with the lowest record at 1001 and 50 bytes to place,
        // 951 becomes 944.
        const int start = (lowest - int(ABytes.size())) & ~7;
        // The record must not run into the line index, which begins at byte 24 with four bytes a
        // line.
        if (start < 24 + count * 4)
            throw std::runtime_error("no room on the page for the rewritten record");
        at = page + start;
        Put16(LineEntry(ARecord.Page, ARecord.Line), uint16_t(start));
    }
    // As many bytes go out as come in, so the file's length and all other offsets stay the same.
    FBytes.replace(at, ABytes.size(), ABytes);
    Put16(LineEntry(ARecord.Page, ARecord.Line) + 2, uint16_t(ABytes.size()));
}

TFileImage::TRecord TFileImage::RecordHolding(int ARelation, const QByteArray& ABytes, qsizetype* APosition) const
{
    for (const TRecord& r : Records(ARelation)) {
        // Incomplete records are skipped also because Unpacked would throw on them and end the
        // search.
        if (r.Flags & (kRecChain | kRecFragment | kRecIncomplete))
            continue;
        // A blob is searched from its header on, so its APosition counts the header; for other
        // records it counts from the unpacked data.
        const QByteArray data = (r.Flags & kRecBlob) ? FBytes.mid(r.Offset, r.Length) : Unpacked(r);
        const qsizetype at = data.indexOf(ABytes);
        if (at >= 0) {
            if (APosition)
                *APosition = at;
            return r;
        }
    }
    throw std::runtime_error("no record of relation " + std::to_string(ARelation) + " holds " +
                             ABytes.toHex().toStdString());
}

int TFileImage::UserRelationHolding(const QByteArray& ABytes) const
{
    for (uint32_t p = 1; p < PageCount(); ++p) {
        if (PageType(p) != kPageData || Get16(At(p) + 20) < 128)
            continue;
        const int relation = Get16(At(p) + 20);
        // RecordHolding throws when it finds nothing, which here only means going on to the next
        // data page.
        try {
            RecordHolding(relation, ABytes);
            return relation;
        } catch (const std::runtime_error&) {
        }
    }
    throw std::runtime_error("no user relation holds " + ABytes.toStdString());
}

uint32_t TFileImage::AppendPage()
{
    // Taken before the append, the page count is the new page's number. No pointer page lists it
    // yet, and its type is zero until the caller fills it in.
    const uint32_t page = PageCount();
    FBytes.append(QByteArray(PageSize(), '\0'));
    return page;
}

QString TFileImage::Save(const QTemporaryDir& ADir, const QString& AName) const
{
    const QString path = ADir.filePath(AName);
    QFile f(path);
    // A short write counts as a failure too. The file is closed when f goes out of scope, so the
    // caller can open the path at once.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(FBytes) != FBytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

}  // namespace odstest
