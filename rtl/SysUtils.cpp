/*
 * Converts text by fixed rules that do not depend on the user's locale, and reports bad numbers by
 * throwing.
 */
#include "rtl/SysUtils.h"

#include "rtl/Exceptions.h"

namespace rtl {

int32_t StrToInt(const QString& AText)
{
    const int n = AText.size();
    int i = 0;
    bool negative = false;
    if (i < n && (AText[i] == u'+' || AText[i] == u'-')) {
        negative = AText[i] == u'-';
        ++i;
    }
    if (i == n)
        throw EConvertError(InvalidIntegerText(AText));
    int64_t value = 0;
    for (; i < n; ++i) {
        const QChar c = AText[i];
        if (c < u'0' || c > u'9')
            throw EConvertError(InvalidIntegerText(AText));
        value = value * 10 + (c.unicode() - u'0');
        // One more than INT32_MAX is let through so that "-2147483648" can be read; without a
        // minus sign the later range check refuses it. Testing after every digit keeps value far
        // from int64_t overflow.
        if (value > int64_t(INT32_MAX) + 1)
            throw EConvertError(InvalidIntegerText(AText));
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        throw EConvertError(InvalidIntegerText(AText));
    return static_cast<int32_t>(value);
}

QString UpperCaseInvariant(const QString& AText) { return AText.toUpper(); }

}  // namespace rtl
