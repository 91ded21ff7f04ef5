#pragma once

// The record reader: the line index of a data page, record headers,
// fragments, the run-length compression, back versions (whole or as
// differences) and which version a committed scan sees.

#include "ods/PageSource.h"
#include "ods/TransactionInventory.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <vector>

namespace ods {

// The most bytes a record of any format unpacks to (the engine's limit on a
// record format's length).
constexpr qsizetype MaxRecordLength = 65535;
// No bound on the bytes of a record to unpack.
constexpr qsizetype Unbounded = std::numeric_limits<qsizetype>::max();

// A record version as a scan gives it: its bytes unpacked (all of them, or
// at least as far as asked), the format they follow and where it lies.
struct TRecordImage {
    int Format = 0;
    QByteArray Data;
    // The length of the whole record unpacked, when known (-1: its
    // fragments beyond what was asked were not read).
    qsizetype Length = -1;
    uint32_t Page = 0;
    int Line = 0;
};

// One data page of a relation, its line index checked once: every line
// inside the page, past the index, and no two lines on the same bytes.
class TDataPageView {
public:
    TDataPageView(const TPageSource& source, uint32_t number, const char* bytes, int relationId);

    uint32_t Number() const { return FNumber; }
    const char* Bytes() const { return FBytes; }
    int Count() const { return FCount; }
    // The record at a line: its bytes and length; nullptr for an empty
    // line. A line past the index fails.
    const char* Line(int line, int* length) const;

private:
    const TPageSource& FSource;
    uint32_t FNumber;
    const char* FBytes;
    int FCount;
};

// A record header, whichever of its three forms the flags give.
struct TRecordHead {
    uint64_t Transaction = 0;
    uint32_t BackPage = 0;
    int BackLine = 0;
    uint16_t Flags = 0;
    int Format = 0;
    int Size = 0;               // the header's bytes: the data follows
    uint32_t FragmentPage = 0;  // with RecordIncomplete: where the data goes on
    int FragmentLine = 0;
};

class TRecordReader {
public:
    TRecordReader(const TPageSource& source, int odsMajor, uint32_t dataPagesPerPointer);

    // The inventory that decides what committed; until it is set, every
    // version counts as committed (the scan of RDB$PAGES that finds it).
    void SetInventory(const TTransactionInventory* inventory) { FInventory = inventory; }

    // The header of the record at line, checked against its length.
    TRecordHead Head(const TDataPageView& page, int line, const char* record, int length) const;

    // Every committed row of a relation whose pointer pages are given, in
    // storage order, handed one by one to visit (the image is reused for the
    // next row). A row's bytes may end soon after limit when the fields
    // beyond it are not needed.
    using TVisit = std::function<void(const TRecordImage&)>;
    void Scan(int relationId, const std::vector<uint32_t>& pointerPages, qsizetype limit,
              const TVisit& visit) const;

    // The data page at a slot of a relation's pointer page, checked to be
    // that relation's and in that place.
    TPage DataPageAt(int relationId, uint32_t pointerPage, uint32_t pointerSequence, uint32_t slot) const;

private:
    // Fails unless the pointer page (its bytes at pointerPage) is the
    // relation's.
    void CheckPointerRelation(uint32_t number, const char* pointerPage, int relationId) const;
    // Fails unless the data page (its bytes at dataPage) claims the place
    // its pointer page gives it among the relation's data pages.
    void CheckDataSequence(uint32_t number, const char* dataPage, uint64_t expected) const;
    // The version of the record at page/line that a committed scan sees,
    // into row; false when there is none (deleted, or never committed).
    // The scan has the primary record of the line at hand.
    bool VisibleVersion(const TDataPageView& first, int line, const char* primary, int primaryLength, int relationId,
                        TRecordImage& row, qsizetype limit, std::set<std::pair<uint32_t, int>>& used) const;
    // The record's data, its fragments joined, unpacked into out: all of
    // it, or at least its first limit bytes. Returns the whole length when
    // every fragment was read, else -1.
    qsizetype RecordData(const TDataPageView& page, int line, int relationId, const char* record, int length,
                         const TRecordHead& head, QByteArray& out, qsizetype limit,
                         std::set<std::pair<uint32_t, int>>& used) const;

    const TPageSource& FSource;
    const TTransactionInventory* FInventory = nullptr;
    int FMajor;
    uint32_t FDataPagesPerPointer;
};

}  // namespace ods
