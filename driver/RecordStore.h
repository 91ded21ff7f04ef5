#pragma once
// The fetched records of a dataset, each kept in the bytes it really uses.
//
// A statement fetches a row into its row buffer, where every column has room
// for its described maximum. The store keeps a record as a null bitmap
// followed, for each column that is not null, by its fixed-size bytes, or
// for VARYING text by its 2-byte length and that many bytes. Records are
// packed one after another into blocks that never move (so a record's place
// stays valid while more are appended), and are reached by slot, from 0 in
// the order appended. Unpack writes a record back in the row buffer's
// layout, where the value decoders read it.

#include "driver/IBCColumn.h"

#include <cstddef>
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

    int GetCount() const { return static_cast<int>(FRecords.size()); }
    // Bytes the records take, with their slot index.
    std::size_t GetBytesUsed() const { return FBytesUsed + FRecords.size() * sizeof(const char*); }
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

    std::vector<TColumnLayout> FColumns;
    int FBitmapBytes = 0;
    std::size_t FMaxRecord = 0;  // the bytes of a record with every value at its maximum
    std::vector<std::unique_ptr<char[]>> FBlocks;
    std::size_t FBlockSize = 0;
    std::size_t FBlockUsed = 0;
    std::size_t FBlocksHeld = 0;
    std::size_t FBytesUsed = 0;
    std::vector<const char*> FRecords;
};
