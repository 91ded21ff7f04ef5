#include "ods/ValueText.h"

#include <QDate>

#include <cstring>

namespace ods {

namespace {

// WIN1252's letters in 0x80..0x9F, where it differs from Latin-1.
constexpr char16_t Win1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

template <typename T> T Load(const char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// An integer scaled by 10^scale, exact: -1250 at scale -2 is "-12.50".
QString Scaled(qint64 value, int scale)
{
    const bool negative = value < 0;
    // The magnitude as unsigned, which holds the smallest value too.
    quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
    QString digits = QString::number(magnitude);
    if (scale > 0) {
        digits += QString(scale, QLatin1Char('0'));
    } else if (scale < 0) {
        const int places = -scale;
        if (digits.size() <= places)
            digits = QString(places + 1 - digits.size(), QLatin1Char('0')) + digits;
        digits.insert(digits.size() - places, QLatin1Char('.'));
    }
    return negative ? QLatin1Char('-') + digits : digits;
}

QString DateText(qint32 days)
{
    // Days since 17 November 1858.
    const QDate date = QDate::fromJulianDay(qint64(days) + 2400001);
    if (!date.isValid())
        return QString::number(days);
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString TimeText(quint32 units)
{
    // Ten-thousandths of a second since midnight.
    const quint32 seconds = units / 10000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(seconds / 3600 % 100, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg(units % 10000, 4, 10, QLatin1Char('0'));
}

}  // namespace

QString DecodeText(const QByteArray& bytes, int charsetId)
{
    switch (charsetId) {
    case 3:    // UNICODE_FSS
    case 4:    // UTF8
        return QString::fromUtf8(bytes);
    case 53: { // WIN1252
        QString text;
        text.reserve(bytes.size());
        for (char c : bytes) {
            const uint8_t b = uint8_t(c);
            text += (b >= 0x80 && b < 0xA0) ? QChar(Win1252High[b - 0x80]) : QChar(b);
        }
        return text;
    }
    default:
        return QString::fromLatin1(bytes);
    }
}

QString ScalarText(uint8_t dtype, int scale, int length, const char* value, int charsetId)
{
    switch (dtype) {
    case 1: {   // CHAR
        int n = length;
        while (n > 0 && value[n - 1] == ' ')
            --n;
        return DecodeText(QByteArray(value, n), charsetId);
    }
    case 2: {   // zero-terminated string
        const int n = int(strnlen(value, size_t(length)));
        return DecodeText(QByteArray(value, n), charsetId);
    }
    case 3: {   // VARCHAR
        if (length < 2)
            return QString();
        int n = Load<quint16>(value);
        if (n > length - 2)
            n = length - 2;
        return DecodeText(QByteArray(value + 2, n), charsetId);
    }
    case 7:
        return Scaled(Load<qint8>(value), scale);
    case 8:
        return Scaled(Load<qint16>(value), scale);
    case 9:
        return Scaled(Load<qint32>(value), scale);
    case 10:    // the old 64-bit quad: high long, low unsigned long
    case 19:
        if (dtype == 10)
            return Scaled(qint64((quint64(Load<quint32>(value)) << 32) | Load<quint32>(value + 4)), scale);
        return Scaled(Load<qint64>(value), scale);
    case 11:
        return QString::number(double(Load<float>(value)), 'g', 17);
    case 12:
    case 13:
        return QString::number(Load<double>(value), 'g', 17);
    case 14:
        return DateText(Load<qint32>(value));
    case 15:
        return TimeText(Load<quint32>(value));
    case 16:
        return DateText(Load<qint32>(value)) + QLatin1Char(' ') + TimeText(Load<quint32>(value + 4));
    case 21:
        return value[0] ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    default:
        return QStringLiteral("<tipo %1>").arg(dtype);
    }
}

}  // namespace ods
