#pragma once

// The on-disk layout of the pages and records the reader takes, as the
// engine of ODS 10 to 12 lays them out: one structure per page or record
// kind, its members at the offsets the engine writes them, checked here at
// compile time. The structures are never laid over the bytes: each member
// is read through ODS_FIELD, little-endian, at its offset (ByteOrder.h).
// Where ODS 12 changed a layout, both forms are named.

#include "ods/ByteOrder.h"

#include <cstddef>
#include <cstdint>

// The member Member of the layout Layout in the bytes at Bytes, of its own type.
#define ODS_FIELD(Layout, Member, Bytes) \
    (::ods::Le<decltype(Layout::Member)>(static_cast<const char*>(Bytes) + offsetof(Layout, Member)))

namespace ods::layout {

// Page types (the first byte of every page).
enum : uint8_t {
    PageHeader = 1,
    PageInventory = 2,
    PageTransactions = 3,
    PagePointer = 4,
    PageData = 5,
    PageIndexRoot = 6,
    PageIndex = 7,
    PageBlob = 8,
    PageGenerators = 9,
    PageScn = 10,
};

// What every page begins with. ODS 10 and 11 keep a checksum in Reserved
// (never checked by their engines) and nothing in PageNumber.
struct TPageHeader {
    uint8_t Type;
    uint8_t Flags;
    uint16_t Reserved;
    uint32_t Generation;
    uint32_t Scn;
    uint32_t PageNumber;
};
static_assert(sizeof(TPageHeader) == 16);
static_assert(offsetof(TPageHeader, Flags) == 1);

// ODS 12: a data or blob page whose contents are encrypted.
constexpr uint8_t PageFlagEncrypted = 0x80;

// The header page (page 0), as far as ODS 10 and 11 share it with ODS 12.
struct THeaderPage {
    TPageHeader Header;
    uint16_t PageSize;
    uint16_t OdsVersion;          // the major version, with OdsFirebirdFlag from ODS 11 on
    uint32_t PagesRelationPage;   // the first pointer page of RDB$PAGES
    uint32_t NextHeaderPage;
    uint32_t OldestTransaction;   // the oldest interesting transaction
    uint32_t OldestActive;
    uint32_t NextTransaction;     // the number of the last transaction started
    uint16_t Sequence;
    uint16_t Flags;
    int32_t CreationDate[2];
    uint32_t AttachmentId;
    int32_t ShadowCount;
};
static_assert(offsetof(THeaderPage, PageSize) == 0x10);
static_assert(offsetof(THeaderPage, OdsVersion) == 0x12);
static_assert(offsetof(THeaderPage, PagesRelationPage) == 0x14);
static_assert(offsetof(THeaderPage, OldestTransaction) == 0x1C);
static_assert(offsetof(THeaderPage, NextTransaction) == 0x24);
static_assert(offsetof(THeaderPage, Flags) == 0x2A);
static_assert(offsetof(THeaderPage, ShadowCount) == 0x38);
static_assert(sizeof(THeaderPage) == 0x3C);

// The rest of the header page in ODS 10 and 11.
struct THeaderPage11 {
    THeaderPage Common;
    int16_t Implementation;
    uint16_t OdsMinor;            // 0x3E
    uint16_t OdsMinorOriginal;    // 0x40: the minor version the file was created with
    uint16_t End;
};
static_assert(offsetof(THeaderPage11, Implementation) == 0x3C);
static_assert(offsetof(THeaderPage11, OdsMinor) == 0x3E);
static_assert(offsetof(THeaderPage11, OdsMinorOriginal) == 0x40);

// The rest of the header page in ODS 12.
struct THeaderPage12 {
    THeaderPage Common;
    uint8_t Cpu;
    uint8_t Os;
    uint8_t Compiler;
    uint8_t CompatibilityFlags;
    uint16_t OdsMinor;            // 0x40
    uint16_t End;
    uint32_t PageBuffers;
    uint32_t OldestSnapshot;
    int32_t BackupPages;
    uint32_t CryptPage;
    uint32_t TopCrypt;
    char CryptPlugin[32];
    int32_t AttachmentHigh;
    uint16_t NextTransactionHigh;     // the high words of the transaction counters
    uint16_t OldestTransactionHigh;
    uint16_t OldestActiveHigh;
    uint16_t OldestSnapshotHigh;
};
static_assert(offsetof(THeaderPage12, OdsMinor) == 0x40);
static_assert(offsetof(THeaderPage12, CryptPlugin) == 0x58);
static_assert(offsetof(THeaderPage12, NextTransactionHigh) == 0x7C);
static_assert(offsetof(THeaderPage12, OldestTransactionHigh) == 0x7E);

constexpr uint16_t OdsFirebirdFlag = 0x8000;
constexpr uint16_t HeaderFlagEncrypted = 0x40;   // ODS 12

// A pointer page: the data pages of one relation, in sequence. ODS 12
// follows the page vector with one byte of flags per data page (ODS 10 and
// 11: two bits), which the reader does not need.
struct TPointerPage {
    TPageHeader Header;
    uint32_t Sequence;   // the pointer page's place in its relation's list
    uint32_t Next;       // the next pointer page of the relation
    uint16_t Count;      // slots in use
    uint16_t Relation;
    uint16_t MinSpace;
    uint16_t MaxSpace;   // ODS 10 and 11; padding in ODS 12
    uint32_t Pages[1];
};
static_assert(offsetof(TPointerPage, Sequence) == 16);
static_assert(offsetof(TPointerPage, Next) == 20);
static_assert(offsetof(TPointerPage, Count) == 24);
static_assert(offsetof(TPointerPage, Relation) == 26);
static_assert(offsetof(TPointerPage, Pages) == 32);

// The pointer page's flag: the last of its relation.
constexpr uint8_t PointerFlagLast = 1;

// A transaction inventory page: two bits per transaction.
struct TTransactionsPage {
    TPageHeader Header;
    uint32_t Next;
    uint8_t Transactions[1];
};
static_assert(offsetof(TTransactionsPage, Next) == 16);
static_assert(offsetof(TTransactionsPage, Transactions) == 20);

// A transaction's state in the inventory.
enum : uint8_t { TransactionActive = 0, TransactionLimbo = 1, TransactionDead = 2, TransactionCommitted = 3 };

// A data page: the line index of its records, then the records, stored
// from the end of the page backwards.
struct TDataPage {
    TPageHeader Header;
    uint32_t Sequence;   // the data page's place in its relation
    uint16_t Relation;
    uint16_t Count;      // lines in the index
    struct TLine {
        uint16_t Offset;   // 0: an empty line
        uint16_t Length;
    } Lines[1];
};
static_assert(offsetof(TDataPage, Sequence) == 16);
static_assert(offsetof(TDataPage, Relation) == 20);
static_assert(offsetof(TDataPage, Count) == 22);
static_assert(offsetof(TDataPage, Lines) == 24);
static_assert(sizeof(TDataPage::TLine) == 4);
static_assert(sizeof(TDataPage) == 28);
static_assert(offsetof(TDataPage::TLine, Length) == 2);

// A blob page: a piece of a blob's data, or (level 2) a list of its pages.
struct TBlobPage {
    TPageHeader Header;
    uint32_t LeadPage;
    uint32_t Sequence;
    uint16_t Length;     // bytes of data on the page
    uint16_t Pad;
    uint32_t Pages[1];   // the data, or the page numbers
};
static_assert(offsetof(TBlobPage, Length) == 24);
static_assert(offsetof(TBlobPage, Pages) == 28);

// The blob page's flag: a level-2 blob's page of page numbers, not data.
constexpr uint8_t BlobFlagPointers = 1;

// The header of a record (or a record version) on a data page.
struct TRecordHeader {
    uint32_t Transaction;   // the low word of the number of the transaction that wrote it
    uint32_t BackPage;      // the older version, when there is one
    uint16_t BackLine;
    uint16_t Flags;
    uint8_t Format;         // the record format it follows
    uint8_t Data[1];
};
static_assert(offsetof(TRecordHeader, BackPage) == 4);
static_assert(offsetof(TRecordHeader, BackLine) == 8);
static_assert(offsetof(TRecordHeader, Flags) == 10);
static_assert(offsetof(TRecordHeader, Format) == 12);
static_assert(offsetof(TRecordHeader, Data) == 13);

// ODS 12, with RecordLongTransaction: the transaction's high word too.
struct TLongRecordHeader {
    uint32_t Transaction;
    uint32_t BackPage;
    uint16_t BackLine;
    uint16_t Flags;
    uint8_t Format;
    uint16_t TransactionHigh;
    uint8_t Data[1];
};
static_assert(offsetof(TLongRecordHeader, TransactionHigh) == 14);
static_assert(offsetof(TLongRecordHeader, Data) == 16);

// A record whose data goes on in a fragment elsewhere (RecordIncomplete).
// TransactionHigh counts only in ODS 12 with RecordLongTransaction.
struct TFragmentedRecordHeader {
    uint32_t Transaction;
    uint32_t BackPage;
    uint16_t BackLine;
    uint16_t Flags;
    uint8_t Format;
    uint16_t TransactionHigh;
    uint32_t FragmentPage;
    uint16_t FragmentLine;
    uint8_t Data[1];
};
static_assert(offsetof(TFragmentedRecordHeader, FragmentPage) == 16);
static_assert(offsetof(TFragmentedRecordHeader, FragmentLine) == 20);
static_assert(offsetof(TFragmentedRecordHeader, Data) == 22);

// The header of a blob, stored as a record of its relation (RecordBlob).
struct TBlobHeader {
    uint32_t LeadPage;
    uint32_t MaxSequence;
    uint16_t MaxSegment;
    uint16_t Flags;
    uint8_t Level;          // 0: the data follows; 1: data pages; 2: pages of data pages
    uint32_t Count;         // segments
    uint32_t Length;        // bytes of data, segment lengths not counted
    uint16_t SubType;
    uint8_t Charset;
    uint8_t Unused;
    uint32_t Pages[1];
};
static_assert(offsetof(TBlobHeader, Flags) == 10);
static_assert(offsetof(TBlobHeader, Level) == 12);
static_assert(offsetof(TBlobHeader, Count) == 16);
static_assert(offsetof(TBlobHeader, Length) == 20);
static_assert(offsetof(TBlobHeader, Pages) == 28);

// Record header flags (also those of a blob header).
enum : uint16_t {
    RecordDeleted = 1,
    RecordChain = 2,            // an older version
    RecordFragment = 4,         // the rest of a record stored elsewhere
    RecordIncomplete = 8,       // followed by a fragment
    RecordBlob = 16,
    RecordStreamBlob = 32,      // of a blob header
    RecordDelta = 32,           // of an older version: differences from the newer one
    RecordLarge = 64,
    RecordDamaged = 128,
    RecordLongTransaction = 1024,   // ODS 12
};

// A field's descriptor in a stored record format (RDB$FORMATS).
struct TStoredDescriptor {
    uint8_t DType;
    int8_t Scale;
    uint16_t Length;
    int16_t SubType;
    uint16_t Flags;
    uint32_t Offset;
};
static_assert(sizeof(TStoredDescriptor) == 12);
static_assert(offsetof(TStoredDescriptor, Length) == 2);
static_assert(offsetof(TStoredDescriptor, SubType) == 4);
static_assert(offsetof(TStoredDescriptor, Offset) == 8);

// The blob id of a record: the relation and the record number of the blob's
// header (from ODS 11 on, NumberHigh is a fifth byte of that number).
struct TBlobId {
    uint16_t Relation;
    uint8_t Reserved;
    uint8_t NumberHigh;
    uint32_t Number;
};
static_assert(sizeof(TBlobId) == 8);
static_assert(offsetof(TBlobId, NumberHigh) == 3);
static_assert(offsetof(TBlobId, Number) == 4);

}  // namespace ods::layout
