#pragma once

// The codes of the reader, named once: the data types of record formats
// (with the length of those of one length), the field types of RDB$FIELDS, the character sets it treats apart, the
// system relations it needs before any metadata and the relation types.

#include <cstdint>

namespace ods {

// A field's data type in a record format (the engine's dtype).
namespace dtype {
enum : uint8_t {
    Text = 1,        // CHAR: fixed length, blank-padded
    CString = 2,     // zero-terminated
    Varying = 3,     // VARCHAR: a 2-byte length, then the bytes
    Packed = 6,
    Byte = 7,
    Short = 8,
    Long = 9,
    Quad = 10,       // the old 64-bit integer: high long, then low unsigned long
    Real = 11,
    Double = 12,
    DFloat = 13,
    Date = 14,       // days since 17 November 1858
    Time = 15,       // ten-thousandths of a second since midnight
    Timestamp = 16,  // a date, then a time
    Blob = 17,
    Array = 18,
    Int64 = 19,
    DbKey = 20,
    Boolean = 21,    // ODS 12
};

// The length every value of a type has, whatever its field; 0 for the
// types of any length (and for codes that are no type). The layout check
// of a record format and the value reader both go by it.
constexpr int FixedLength(uint8_t type)
{
    switch (type) {
    case Byte:
    case Boolean: return 1;
    case Short: return 2;
    case Long:
    case Real:
    case Date:
    case Time: return 4;
    case Quad:
    case Double:
    case DFloat:
    case Timestamp:
    case Int64:
    case Blob:
    case Array:
    case DbKey: return 8;
    }
    return 0;
}
}  // namespace dtype

// RDB$FIELDS.RDB$FIELD_TYPE.
namespace fieldtype {
enum : int {
    Smallint = 7,
    Integer = 8,
    Quad = 9,
    Float = 10,
    DFloat = 11,
    Date = 12,
    Time = 13,
    Char = 14,
    Bigint = 16,
    Boolean = 23,
    Double = 27,
    Timestamp = 35,
    Varchar = 37,
    CString = 40,
    BlobId = 45,
    Blob = 261,
};
}  // namespace fieldtype

// Character set ids the reader treats apart; ValueText.cpp has the others.
namespace charset {
enum : int {
    None = 0,
    Octets = 1,
    Ascii = 2,
    UnicodeFss = 3,
    Utf8 = 4,
    Latin1 = 21,
};
}  // namespace charset

// The relations read by built-in formats, before any metadata is known.
namespace relation {
enum : int {
    Pages = 0,
    Fields = 2,
    RelationFields = 5,
    Relations = 6,
    Formats = 8,
    FirstUser = 128,   // below: system relations
};
}  // namespace relation

// RDB$RELATIONS.RDB$RELATION_TYPE (from ODS 11.1; before it every relation
// is persistent, a view or external by its own fields).
namespace relationtype {
enum : int {
    Persistent = 0,
    View = 1,
    External = 2,
    Virtual = 3,                 // the monitoring tables: no pages
    GlobalTemporaryPreserve = 4, // temporary tables: no pages in the file
    GlobalTemporaryDelete = 5,
};
}  // namespace relationtype

}  // namespace ods
