#pragma once

// The text of stored values: numbers exact to their scale, dates and times,
// strings decoded from their character set, and whether a string's bytes
// are valid in it at all.

#include "ods/Value.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace ods {

// A string in the Firebird character set of the given id, into text (NONE,
// OCTETS and any id the reader does not know as Latin-1). False when the
// bytes are not valid in that character set; text is then undefined.
bool DecodeText(const char* bytes, qsizetype length, int charsetId, QString& text);

// Bytes as printable text: printable ASCII as it is, a backslash doubled,
// every other byte as \xNN. The form of a text whose bytes are not valid.
QString EscapedBytes(const char* bytes, qsizetype length);

// A value of a record format's data type that is not a blob or an array,
// length bytes at value, into out (not NULL). An empty result, or what is
// wrong with a value that cannot be read at all (a type no engine writes, a
// length its field cannot hold).
QString ScalarText(uint8_t dtype, int scale, int length, const char* value, int charsetId, TValue& out);
// A string's text into out, valid or not, as ScalarText gives it.
void StringText(const char* bytes, qsizetype length, int charsetId, TValue& out);

}  // namespace ods
