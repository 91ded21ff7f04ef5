#include "driver/RecordStore.h"

#include <ibase.h>

#include <algorithm>
#include <cstring>

namespace {

// Blocks start small (a result of a few rows stays small) and double up to
// this size; a record larger than that gets a block of its own size.
constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kLargestBlock = std::size_t(1) << 20;

}  // namespace

void TRecordStore::Reset(const std::vector<TIBCColumn>& AColumns)
{
    Clear();
    FColumns.clear();
    FColumns.reserve(AColumns.size());
    FMaxRecord = 0;
    for (const TIBCColumn& c : AColumns) {
        const bool varying = c.SqlType == SQL_VARYING;
        FColumns.push_back({c.DataOffset, c.NullOffset, static_cast<int>(c.Length), varying});
        FMaxRecord += static_cast<std::size_t>(c.Length) + (varying ? 2 : 0);
    }
    FBitmapBytes = static_cast<int>((FColumns.size() + 7) / 8);
    FMaxRecord += static_cast<std::size_t>(FBitmapBytes);
}

void TRecordStore::Clear()
{
    FBlocks.clear();
    FBlockSize = 0;
    FBlockUsed = 0;
    FBlocksHeld = 0;
    FBytesUsed = 0;
    FRecords.clear();
    FRecords.shrink_to_fit();
}

char* TRecordStore::Room(std::size_t ABytes)
{
    if (FBlocks.empty() || FBlockSize - FBlockUsed < ABytes) {
        std::size_t size = FBlocks.empty() ? kFirstBlock : std::min(FBlockSize * 2, kLargestBlock);
        size = std::max(size, ABytes);
        FBlocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        FBlockSize = size;
        FBlockUsed = 0;
        FBlocksHeld += size;
    }
    return FBlocks.back().get() + FBlockUsed;
}

int TRecordStore::Append(const char* ARow)
{
    // Room for the worst case; only what the record uses is taken.
    char* const start = Room(FMaxRecord);
    unsigned char* const bitmap = reinterpret_cast<unsigned char*>(start);
    std::memset(bitmap, 0, static_cast<std::size_t>(FBitmapBytes));
    char* p = start + FBitmapBytes;
    for (std::size_t i = 0; i < FColumns.size(); ++i) {
        const TColumnLayout& c = FColumns[i];
        short ind;
        std::memcpy(&ind, ARow + c.NullOffset, sizeof ind);
        if (ind < 0) {
            bitmap[i >> 3] |= static_cast<unsigned char>(1u << (i & 7));
            continue;
        }
        const char* data = ARow + c.DataOffset;
        if (c.Varying) {
            unsigned short len;
            std::memcpy(&len, data, sizeof len);
            len = std::min<unsigned short>(len, static_cast<unsigned short>(c.Size));
            std::memcpy(p, &len, sizeof len);
            std::memcpy(p + 2, data + 2, len);
            p += 2 + len;
        } else {
            std::memcpy(p, data, static_cast<std::size_t>(c.Size));
            p += c.Size;
        }
    }
    FBlockUsed += static_cast<std::size_t>(p - start);
    FBytesUsed += static_cast<std::size_t>(p - start);
    FRecords.push_back(start);
    return static_cast<int>(FRecords.size()) - 1;
}

int TRecordStore::AppendNull()
{
    char* const start = Room(static_cast<std::size_t>(FBitmapBytes));
    std::memset(start, 0, static_cast<std::size_t>(FBitmapBytes));
    for (std::size_t i = 0; i < FColumns.size(); ++i)
        start[i >> 3] = static_cast<char>(static_cast<unsigned char>(start[i >> 3]) | (1u << (i & 7)));
    FBlockUsed += static_cast<std::size_t>(FBitmapBytes);
    FBytesUsed += static_cast<std::size_t>(FBitmapBytes);
    FRecords.push_back(start);
    return static_cast<int>(FRecords.size()) - 1;
}

void TRecordStore::Unpack(int ASlot, char* ARow) const
{
    const char* const start = FRecords[static_cast<std::size_t>(ASlot)];
    const auto* const bitmap = reinterpret_cast<const unsigned char*>(start);
    const char* p = start + FBitmapBytes;
    for (std::size_t i = 0; i < FColumns.size(); ++i) {
        const TColumnLayout& c = FColumns[i];
        const short ind = (bitmap[i >> 3] & (1u << (i & 7))) ? -1 : 0;
        std::memcpy(ARow + c.NullOffset, &ind, sizeof ind);
        if (ind < 0)
            continue;
        char* data = ARow + c.DataOffset;
        if (c.Varying) {
            unsigned short len;
            std::memcpy(&len, p, sizeof len);
            std::memcpy(data, p, 2 + static_cast<std::size_t>(len));
            p += 2 + len;
        } else {
            std::memcpy(data, p, static_cast<std::size_t>(c.Size));
            p += c.Size;
        }
    }
}

std::size_t TRecordStore::GetBytesHeld() const
{
    return FBlocksHeld + FRecords.capacity() * sizeof(const char*);
}
