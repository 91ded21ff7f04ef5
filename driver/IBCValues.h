#pragma once
// Conversions between the client's wire formats and the driver's values:
// what a fetched column holds, read as text, number, date or variant, and a
// parameter's value written in the form the statement described.

#include "driver/DB.h"

#include <ibase.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>

struct TIBCColumn;
class TIBCParam;

namespace ibcvalues {

// The field type a column gets before the connection's data-type map.
TFieldType FieldTypeOf(const TIBCColumn& AColumn);

// Reading a column of a row buffer (no BLOB contents: those need the server).
bool IsNull(const TIBCColumn& AColumn, const char* ARow);
// Text columns: trailing blanks of CHAR cut, the character set decoded (a
// column of character set NONE whose bytes are not UTF-8 reads as Latin-1).
QString Text(const TIBCColumn& AColumn, const char* ARow);
// A whole-number or scaled column as its raw integer (the scale not applied).
qint64 RawInteger(const TIBCColumn& AColumn, const char* ARow);
// The column as text, exactly (scaled numbers by their digits, never through
// a floating-point value). BLOBs give an empty text.
QString AsString(const TIBCColumn& AColumn, const char* ARow);
// The same text into AOut, written into AOut's own buffer when no other
// string shares it and it is large enough: a reader that keeps no text of a
// column from one row to the next allocates nothing for it. False for NULL
// (AOut is left as it is).
bool AssignString(const TIBCColumn& AColumn, const char* ARow, QString& AOut);
// The column as a variant of its natural type; scaled numbers (NUMERIC and
// DECIMAL) as their exact decimal text, which converts to a number on demand.
QVariant AsVariant(const TIBCColumn& AColumn, const char* ARow);
double AsFloat(const TIBCColumn& AColumn, const char* ARow);
QDateTime AsDateTime(const TIBCColumn& AColumn, const char* ARow);

// Arrays: the bytes of a slice of a whole array as the descriptor gives it
// (elements in row-major order), and its elements as values of their
// natural type, as AsVariant gives a column's (texts decoded as DecodeText
// does for bytes of no known character set; AFixedText cuts their trailing
// blanks). EConvertError for an element type it does not know.
qsizetype ArraySliceLength(const ISC_ARRAY_DESC& ADesc);
QVariantList DecodeArray(const ISC_ARRAY_DESC& ADesc, const QByteArray& ASlice, bool AFixedText);

// Decoding of text bytes by character set id.
QString DecodeText(const char* AData, int ALength, int ACharSet);
// A text of the client or of a server's answer outside a column (messages,
// names in information replies): UTF-8 when it is valid UTF-8, else Latin-1.
QString DecodeText(const QByteArray& ABytes);
// The bytes of a text written into a BLOB that is not text, the inverse of
// its reading: each character U+0000..U+00FF is one byte. A character above
// U+00FF raises the driver error "Error en <AMethod>, el parámetro <AName>
// es un BLOB binario y el carácter U+XXXX no cabe en un byte." (or "el
// campo" for a field), in the user's language.
enum class TBlobOwner { Parameter, Field };
QByteArray BinaryBlobBytes(const QString& AText, const char* AMethod, TBlobOwner AOwner, const QString& AName);

// Scaled integers and their decimal text.
QString ScaledToString(qint64 AValue, int AScale);
// Parses a decimal text (optional sign, digits, optional point and digits)
// into an integer of AScale decimals, rounding half away from zero. False
// when the text is not such a number or does not fit.
bool StringToScaled(const QString& AText, int AScale, qint64& AResult);

// Dates and times carry no zone on the server: they are made in UTC, so that
// no local-time rule (a daylight-saving gap or a repeated hour) can shift or
// void a value, and written back from the wall-clock date and time a value
// holds in its own zone (UTC, local or an offset).
QDateTime MakeDateTime(const QDate& ADate, const QTime& ATime);
// "yyyy-MM-dd", "HH:mm:ss[.zzz]" and "yyyy-MM-dd HH:mm:ss[.zzz]" of the
// wall-clock parts, also for a local value that falls in a gap.
QString DateText(const QDate& ADate);
QString TimeText(const QTime& ATime);
QString DateTimeText(const QDateTime& AValue);
// An ISO date and time text ("2019-03-31 02:30:00", "2019-03-31T02:30",
// "2019-03-31"); a text without an offset is taken as a wall-clock value.
// Invalid when the text is none of these.
QDateTime ParseDateTime(const QString& AText);

// Server date and time encodings.
QDate DecodeDate(qint32 ADays);
qint32 EncodeDate(const QDate& ADate);
QTime DecodeTime(quint32 AFractions);
quint32 EncodeTime(const QTime& ATime);

// Writes a parameter's value in the described server type (numbers, dates,
// booleans) into AOut. False when the type is not one of those; raises
// EConvertError when the value does not convert.
bool EncodeParam(const TIBCParam* AParam, short ASqlType, short AScale, QByteArray& AOut);
// A parameter's value as the UTF-8 text the server converts.
QByteArray ParamText(const TIBCParam* AParam);

// Default expression as a column's stored default source gives it: the text
// after the leading DEFAULT keyword, trimmed.
QString DefaultExpressionOf(const QString& ADefaultSource);

}  // namespace ibcvalues
