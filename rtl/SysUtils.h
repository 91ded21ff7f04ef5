#pragma once
// Small conversions the runtime offers and Qt words differently.

#include <QString>
#include <cstdint>

namespace rtl {

// Decimal digits with an optional leading sign, as a 32-bit signed number.
// Anything else (blanks, an empty text, an overflow) raises EConvertError
// "'<text>' is not a valid integer value".
int32_t StrToInt(const QString& AText);

// Upper-casing by culture-invariant rules.
QString UpperCaseInvariant(const QString& AText);

}  // namespace rtl
