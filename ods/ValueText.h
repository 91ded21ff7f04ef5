#pragma once

// The text of stored values: numbers exact to their scale, dates and times,
// strings decoded from their character set.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace ods {

// A string in the character set of the given id (NONE and OCTETS as
// Latin-1).
QString DecodeText(const QByteArray& bytes, int charsetId);

// A value of a record format's data type that is not a blob or an array.
QString ScalarText(uint8_t dtype, int scale, int length, const char* value, int charsetId);

}  // namespace ods
