#pragma once
// The description of one result column as a statement fetches it: what the
// value decoders, the fields and the record store read a row by.

#include "driver/DB.h"

#include <ibase.h>

#include <QMetaType>
#include <QString>

struct TIBCColumn {
    QString Name;          // the column's name in the result (its alias)
    QString FieldName;     // the origin column's name, empty for an expression
    QString RelationName;  // the origin table, empty for an expression
    short SqlType = 0;     // as fetched, without the null flag
    short SubType = 0;
    short Scale = 0;
    short Length = 0;      // bytes of data (VARCHAR: without the length word)
    short CharSet = 0;     // character set of a text column or text BLOB
    bool Nullable = true;
    bool FixedChar = false;  // CHAR(n), fetched as VARYING and trimmed
    TFieldType FieldType = TFieldType::ftUnknown;
    int DataOffset = 0;    // position of the data in the row buffer
    int NullOffset = 0;    // position of the null indicator (a short)
};

// An array as the server keeps it: the id a row holds, standing for the
// elements until they are read. A value of a record that stands in place of
// the fetched one (a re-read) keeps an array this way, so that an edit can
// hand the array back unchanged.
struct TIBCArrayRef {
    ISC_QUAD Id{};
};
Q_DECLARE_METATYPE(TIBCArrayRef)
