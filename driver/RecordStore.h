#pragma once
// The fetched records of a dataset, each kept in the bytes it really uses.
//
// A statement fetches a row into its row buffer, where every column has room
// for its described maximum. The store keeps a record as a null bitmap
// followed, for each column that is not null, by its fixed-size bytes, or
// for VARYING text by its length (one byte below 128, else two) and that
// many bytes. Records are packed one after another into blocks that never
// move (so a record's place stays valid while more are appended), and are
// reached by slot, from 0 in the order appended: a slot's record is at a
// 4-byte offset in the block that holds it, found among the blocks by their
// first slots. Unpack writes a record back in the row buffer's layout, where
// the value decoders read it.

#include "driver/IBCColumn.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TRecordStore {
public:
    TRecordStore() = default;
    TRecordStore(const TRecordStore&) = delete;
    TRecordStore& operator=(const TRecordStore&) = delete;

    // Takes the layout of the rows to come and drops every record.
    void Reset(const std::vector<TIBCColumn>& AColumns);
    // Drops every record (and the memory they used); the layout stays.
    void Clear();

    // Appends a row in the row buffer's layout; gives its slot.
    int Append(const char* ARow);
    // Appends a record whose columns are all null; gives its slot.
    int AppendNull();
    // Writes the record of a slot into ARow (a row buffer's layout): each
    // column's null indicator, and the data of those that are not null.
    void Unpack(int ASlot, char* ARow) const;

    int GetCount() const { return static_cast<int>(FOffsets.size()); }
    // Bytes the records take, with their slot index.
    std::size_t GetBytesUsed() const
    {
        return FBytesUsed + FOffsets.size() * sizeof(std::uint32_t) + FBlockFirst.size() * sizeof(int);
    }
    // Bytes held: the blocks allocated (the last one partly filled) and the
    // slot index.
    std::size_t GetBytesHeld() const;

private:
    struct TColumnLayout {
        int DataOffset;
        int NullOffset;
        int Size;  // fixed bytes, or the maximum text bytes of VARYING
        bool Varying;
    };
    char* Room(std::size_t ABytes);
    int Taken(char* AStart, std::size_t ABytes);
    const char* RecordAt(int ASlot) const;

    std::vector<TColumnLayout> FColumns;
    int FBitmapBytes = 0;
    std::size_t FMaxRecord = 0;  // the bytes of a record with every value at its maximum
    std::vector<std::unique_ptr<char[]>> FBlocks;
    std::size_t FBlockSize = 0;
    std::size_t FBlockUsed = 0;
    std::size_t FBlocksHeld = 0;
    std::size_t FBytesUsed = 0;
    std::vector<int> FBlockFirst;          // per block: the slot of its first record
    std::vector<std::uint32_t> FOffsets;   // per slot: its record's offset in its block
};

// The order of a dataset's records: the slot of each, by position. Records
// mostly stay in the order fetched, slot i at position i; the order keeps
// only their count then, and a list of slots from the first insertion or
// removal that breaks it.
class TRecordOrder {
public:
    std::size_t size() const { return FCount; }
    bool empty() const { return FCount == 0; }
    int operator[](std::size_t APos) const { return FSlots.empty() ? static_cast<int>(APos) : FSlots[APos]; }

    void push_back(int ASlot) { insert(FCount, ASlot); }
    void insert(std::size_t APos, int ASlot)
    {
        if (FSlots.empty() && APos == FCount && ASlot == static_cast<int>(FCount)) {
            ++FCount;
            return;
        }
        Listed();
        FSlots.insert(FSlots.begin() + static_cast<std::ptrdiff_t>(APos), ASlot);
        ++FCount;
    }
    void erase(std::size_t APos)
    {
        if (!FSlots.empty() || APos + 1 != FCount) {
            Listed();
            FSlots.erase(FSlots.begin() + static_cast<std::ptrdiff_t>(APos));
        }
        --FCount;
    }
    // The position of a slot, or -1.
    int find(int ASlot) const
    {
        if (FSlots.empty())
            return ASlot >= 0 && ASlot < static_cast<int>(FCount) ? ASlot : -1;
        for (std::size_t i = 0; i < FSlots.size(); ++i)
            if (FSlots[i] == ASlot)
                return static_cast<int>(i);
        return -1;
    }
    void clear()
    {
        FSlots.clear();
        FCount = 0;
    }
    void shrink_to_fit() { FSlots.shrink_to_fit(); }

private:
    void Listed()
    {
        if (!FSlots.empty() || FCount == 0)
            return;
        FSlots.resize(FCount);
        for (std::size_t i = 0; i < FCount; ++i)
            FSlots[i] = static_cast<int>(i);
    }

    std::size_t FCount = 0;
    std::vector<int> FSlots;  // empty: slot i at position i
};
