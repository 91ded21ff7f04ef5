/*
 * Packs fetched rows into compact records and unpacks them again. Reset takes the column layout
 * and must come before the first append. Append and AppendNull then ask Room for the space a
 * record may need, write into it and let Taken record its offset and the bytes really used. Unpack
 * finds a record through RecordAt and reads it back by the same layout, so the writing and the
 * reading loop must change together.
 */
#include "driver/RecordStore.h"

#include <ibase.h>

#include <algorithm>
#include <cstring>

namespace {

// Blocks start small (a result of a few rows stays small) and double up to
// this size; a record larger than that gets a block of its own size.
constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kLargestBlock = std::size_t(1) << 20;

// A fixed-size value: the common sizes as one move each.
inline void CopyFixed(char* ATarget, const char* ASource, int ASize)
{
    switch (ASize) {
    case 4: std::memcpy(ATarget, ASource, 4); break;
    case 8: std::memcpy(ATarget, ASource, 8); break;
    case 2: std::memcpy(ATarget, ASource, 2); break;
    default: std::memcpy(ATarget, ASource, static_cast<std::size_t>(ASize)); break;
    }
}

}  // namespace

// Clear comes first because records packed under the old layout cannot be read with the new one.
// Each VARYING column counts two extra bytes for its length, and nine columns need (9 + 7) / 8 = 2
// bitmap bytes.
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
    FBlockFirst.clear();
    FBlockFirst.shrink_to_fit();
    FOffsets.clear();
    FOffsets.shrink_to_fit();
}

// Gives room for ABytes without claiming it, so Taken must follow before the next call. Block
// sizes go 4096, 8192 and so on up to 1 MiB, or ABytes when that is larger. A new block stores
// GetCount() as its first slot, the very slot Taken is about to give.
char* TRecordStore::Room(std::size_t ABytes)
{
    if (FBlocks.empty() || FBlockSize - FBlockUsed < ABytes) {
        std::size_t size = FBlocks.empty() ? kFirstBlock : std::min(FBlockSize * 2, kLargestBlock);
        size = std::max(size, ABytes);
        FBlocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        FBlockFirst.push_back(GetCount());
        FBlockSize = size;
        FBlockUsed = 0;
        FBlocksHeld += size;
    }
    return FBlocks.back().get() + FBlockUsed;
}

int TRecordStore::Taken(char* AStart, std::size_t ABytes)
{
    FOffsets.push_back(static_cast<std::uint32_t>(AStart - FBlocks.back().get()));
    FBlockUsed += ABytes;
    FBytesUsed += ABytes;
    return GetCount() - 1;
}

// With first slots 0, 40 and 90, slot 40 gives upper_bound index 2 and so block 1. ASlot must be
// below GetCount().
const char* TRecordStore::RecordAt(int ASlot) const
{
    // The last block whose first slot is not after ASlot.
    const auto block = std::upper_bound(FBlockFirst.begin(), FBlockFirst.end(), ASlot) - FBlockFirst.begin() - 1;
    return FBlocks[static_cast<std::size_t>(block)].get() + FOffsets[static_cast<std::size_t>(ASlot)];
}

int TRecordStore::Append(const char* ARow)
{
    // Room for the worst case; only what the record uses is taken.
    char* const start = Room(FMaxRecord);
    unsigned char* const bitmap = reinterpret_cast<unsigned char*>(start);
    for (int i = 0; i < FBitmapBytes; ++i)
        bitmap[i] = 0;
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
            // The cut to the column's size keeps the record within the FMaxRecord bytes asked of
            // Room. A length of 300 is then written as 0xAC and 0x02: its low seven bits, 44, with
            // the high bit set, then 300 >> 7.
            len = std::min<unsigned short>(len, static_cast<unsigned short>(c.Size));
            if (len < 0x80) {
                *p++ = static_cast<char>(len);
            } else {
                *p++ = static_cast<char>(0x80 | (len & 0x7F));
                *p++ = static_cast<char>(len >> 7);
            }
            std::memcpy(p, data + 2, len);
            p += len;
        } else {
            CopyFixed(p, data, c.Size);
            p += c.Size;
        }
    }
    return Taken(start, static_cast<std::size_t>(p - start));
}

// Asks for the bitmap alone, since Unpack reads no data for a null column.
int TRecordStore::AppendNull()
{
    char* const start = Room(static_cast<std::size_t>(FBitmapBytes));
    std::memset(start, 0, static_cast<std::size_t>(FBitmapBytes));
    for (std::size_t i = 0; i < FColumns.size(); ++i)
        start[i >> 3] = static_cast<char>(static_cast<unsigned char>(start[i >> 3]) | (1u << (i & 7)));
    return Taken(start, static_cast<std::size_t>(FBitmapBytes));
}

void TRecordStore::Unpack(int ASlot, char* ARow) const
{
    const char* const start = RecordAt(ASlot);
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
            // The bytes 0xAC and 0x02 give 44 | (2 << 7) = 300 back.
            unsigned short len = static_cast<unsigned char>(*p++);
            if (len >= 0x80)
                len = static_cast<unsigned short>((len & 0x7F) | (static_cast<unsigned char>(*p++) << 7));
            std::memcpy(data, &len, sizeof len);
            std::memcpy(data + 2, p, len);
            p += len;
        } else {
            CopyFixed(data, p, c.Size);
            p += c.Size;
        }
    }
}

std::size_t TRecordStore::GetBytesHeld() const
{
    return FBlocksHeld + FOffsets.capacity() * sizeof(std::uint32_t) + FBlockFirst.capacity() * sizeof(int);
}
