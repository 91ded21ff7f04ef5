#pragma once

// The text of stored values: numbers exact to their scale, dates and times,
// strings decoded from their character set.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace ods {

// A string in the Firebird character set of the given id (NONE, OCTETS
// and any id the reader does not know as Latin-1).
QString DecodeText(const char* bytes, qsizetype length, int charsetId);
QString DecodeText(const QByteArray& bytes, int charsetId);


// A value of a record format's data type that is not a blob or an array.
QString ScalarText(uint8_t dtype, int scale, int length, const char* value, int charsetId);

}  // namespace ods
