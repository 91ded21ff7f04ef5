#include "driver/IBCValues.h"

#include "driver/IBCParams.h"
#include "driver/IBCSQL.h"
#include "rtl/Exceptions.h"


#include <cmath>
#include <cstring>
#include <limits>

namespace ibcvalues {

namespace {

constexpr int kCharSetNone = 0;
constexpr int kCharSetOctets = 1;
constexpr qint64 kJulianOfZero = 2400001;  // QDate Julian day of 1858-11-17

template <typename T>
T Load(const char* AData)
{
    T v;
    std::memcpy(&v, AData, sizeof v);
    return v;
}

template <typename T>
void Store(QByteArray& AOut, T AValue)
{
    AOut.resize(sizeof AValue);
    std::memcpy(AOut.data(), &AValue, sizeof AValue);
}

bool IsValidUtf8(const char* AData, int ALength)
{
    const auto* p = reinterpret_cast<const unsigned char*>(AData);
    int i = 0;
    while (i < ALength) {
        const unsigned char c = p[i];
        int extra;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
        } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
            extra = 3;
        } else {
            return false;
        }
        if (i + extra >= ALength)
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

const qint64 kPow10[] = {1LL,
                         10LL,
                         100LL,
                         1000LL,
                         10000LL,
                         100000LL,
                         1000000LL,
                         10000000LL,
                         100000000LL,
                         1000000000LL,
                         10000000000LL,
                         100000000000LL,
                         1000000000000LL,
                         10000000000000LL,
                         100000000000000LL,
                         1000000000000000LL,
                         10000000000000000LL,
                         100000000000000000LL,
                         1000000000000000000LL};

// Dates and times by hand: QDateTime's formatting looks up the local time
// zone for every value.
int PutDigits(char* AOut, int AValue, int ADigits)
{
    for (int i = ADigits - 1; i >= 0; --i) {
        AOut[i] = static_cast<char>('0' + AValue % 10);
        AValue /= 10;
    }
    return ADigits;
}

int PutDate(char* AOut, const QDate& ADate)
{
    int y = 0, m = 0, d = 0;
    ADate.getDate(&y, &m, &d);
    int n = 0;
    if (y < 0) {
        AOut[n++] = '-';
        y = -y;
    }
    n += PutDigits(AOut + n, y, y > 9999 ? 5 : 4);
    AOut[n++] = '-';
    n += PutDigits(AOut + n, m, 2);
    AOut[n++] = '-';
    n += PutDigits(AOut + n, d, 2);
    return n;
}

int PutTime(char* AOut, const QTime& ATime, bool AAlwaysMsec)
{
    int n = PutDigits(AOut, ATime.hour(), 2);
    AOut[n++] = ':';
    n += PutDigits(AOut + n, ATime.minute(), 2);
    AOut[n++] = ':';
    n += PutDigits(AOut + n, ATime.second(), 2);
    if (AAlwaysMsec || ATime.msec()) {
        AOut[n++] = '.';
        n += PutDigits(AOut + n, ATime.msec(), 3);
    }
    return n;
}

QString FormatDate(const QDate& ADate)
{
    char buf[16];
    return QString::fromLatin1(buf, PutDate(buf, ADate));
}

QString FormatTime(const QTime& ATime)
{
    char buf[16];
    return QString::fromLatin1(buf, PutTime(buf, ATime, false));
}

QString FormatTimestamp(const QDate& ADate, const QTime& ATime)
{
    char buf[40];
    int n = PutDate(buf, ADate);
    buf[n++] = ' ';
    n += PutTime(buf + n, ATime, false);
    return QString::fromLatin1(buf, n);
}

}  // namespace

QDateTime MakeDateTime(const QDate& ADate, const QTime& ATime)
{
    return QDateTime(ADate, ATime, Qt::UTC);
}

QString DateText(const QDate& ADate)
{
    return FormatDate(ADate);
}

QString TimeText(const QTime& ATime)
{
    return FormatTime(ATime);
}

QString DateTimeText(const QDateTime& AValue)
{
    if (!AValue.date().isValid() || !AValue.time().isValid())
        return QString();
    return FormatTimestamp(AValue.date(), AValue.time());
}

QDateTime ParseDateTime(const QString& AText)
{
    const QString t = AText.trimmed();
    qsizetype sep = t.indexOf(QLatin1Char('T'));
    if (sep < 0)
        sep = t.indexOf(QLatin1Char(' '));
    const QDate date = QDate::fromString(sep < 0 ? t : t.left(sep), Qt::ISODate);
    const QTime time = sep < 0 ? QTime(0, 0) : QTime::fromString(t.mid(sep + 1).trimmed(), Qt::ISODate);
    if (date.isValid() && time.isValid())
        return MakeDateTime(date, time);
    // One with an offset or a zone designator keeps it.
    return QDateTime::fromString(t, Qt::ISODate);
}

TFieldType FieldTypeOf(const TIBCColumn& AColumn)
{
    switch (AColumn.SqlType) {
    case SQL_TEXT:
    case SQL_VARYING: return TFieldType::ftString;
    case SQL_SHORT:
        return AColumn.Scale < 0 ? TFieldType::ftBCD : TFieldType::ftSmallint;
    case SQL_LONG:
        return AColumn.Scale < 0 ? TFieldType::ftBCD : TFieldType::ftInteger;
    case SQL_INT64:
        return AColumn.Scale < 0 ? TFieldType::ftBCD : TFieldType::ftLargeint;
    case SQL_FLOAT:
    case SQL_DOUBLE: return TFieldType::ftFloat;
    case SQL_TYPE_DATE: return TFieldType::ftDate;
    case SQL_TYPE_TIME: return TFieldType::ftTime;
    case SQL_TIMESTAMP: return TFieldType::ftDateTime;
    case SQL_BOOLEAN: return TFieldType::ftBoolean;
    case SQL_BLOB: return AColumn.SubType == 1 ? TFieldType::ftMemo : TFieldType::ftBlob;
    default: return TFieldType::ftUnknown;
    }
}

bool IsNull(const TIBCColumn& AColumn, const char* ARow)
{
    return Load<short>(ARow + AColumn.NullOffset) < 0;
}

QString DecodeText(const char* AData, int ALength, int ACharSet)
{
    if (ACharSet == kCharSetOctets || (ACharSet == kCharSetNone && !IsValidUtf8(AData, ALength)))
        return QString::fromLatin1(AData, ALength);
    return QString::fromUtf8(AData, ALength);
}

QString Text(const TIBCColumn& AColumn, const char* ARow)
{
    const char* data = ARow + AColumn.DataOffset;
    int len = Load<unsigned short>(data);
    const char* text = data + 2;
    if (AColumn.FixedChar && AColumn.CharSet != kCharSetOctets)
        while (len > 0 && text[len - 1] == ' ')
            --len;
    return DecodeText(text, len, AColumn.CharSet);
}

qint64 RawInteger(const TIBCColumn& AColumn, const char* ARow)
{
    const char* data = ARow + AColumn.DataOffset;
    switch (AColumn.SqlType) {
    case SQL_SHORT: return Load<short>(data);
    case SQL_LONG: return Load<qint32>(data);
    case SQL_INT64: return Load<qint64>(data);
    case SQL_BOOLEAN: return *data ? 1 : 0;
    default: return 0;
    }
}

QString ScaledToString(qint64 AValue, int AScale)
{
    if (AScale >= 0) {
        QString s = QString::number(AValue);
        if (AScale > 0)
            s += QString(AScale, QLatin1Char('0'));
        return s;
    }
    const int decimals = -AScale;
    const bool negative = AValue < 0;
    // The magnitude as unsigned, so that the smallest value has one.
    quint64 mag = negative ? quint64(0) - quint64(AValue) : quint64(AValue);
    char digits[48];
    int n = 0;
    while (mag > 0 || n <= decimals) {
        digits[n++] = static_cast<char>('0' + mag % 10);
        mag /= 10;
    }
    // digits holds the number backwards, with at least one integer digit.
    char out[64];
    int o = 0;
    if (negative)
        out[o++] = '-';
    for (int i = n - 1; i >= decimals; --i)
        out[o++] = digits[i];
    int last = 0;  // trailing zeros of the fraction are dropped
    while (last < decimals && digits[last] == '0')
        ++last;
    if (last < decimals) {
        out[o++] = '.';
        for (int i = decimals - 1; i >= last; --i)
            out[o++] = digits[i];
    }
    return QString::fromLatin1(out, o);
}

bool StringToScaled(const QString& AText, int AScale, qint64& AResult)
{
    const QString t = AText.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    quint64 mag = 0;
    int decimals = 0;
    bool point = false;
    bool roundUp = false;
    bool any = false;
    constexpr quint64 kLimit = quint64(std::numeric_limits<qint64>::max()) + 1;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == QLatin1Char('.') || c == QLatin1Char(',')) {
            if (point)
                return false;
            point = true;
            continue;
        }
        if (!c.isDigit())
            return false;
        any = true;
        const int d = c.digitValue();
        if (point && decimals >= AScale) {
            if (decimals == AScale && d >= 5)
                roundUp = true;
            ++decimals;
            continue;
        }
        if (mag > (kLimit - quint64(d)) / 10)
            return false;
        mag = mag * 10 + quint64(d);
        if (point)
            ++decimals;
    }
    if (!any)
        return false;
    for (int k = std::min(decimals, AScale); k < AScale; ++k) {
        if (mag > kLimit / 10)
            return false;
        mag *= 10;
    }
    if (roundUp)
        ++mag;
    if (mag > kLimit || (!negative && mag == kLimit))
        return false;
    AResult = negative ? qint64(quint64(0) - mag) : qint64(mag);
    return true;
}

QDate DecodeDate(qint32 ADays)
{
    return QDate::fromJulianDay(qint64(ADays) + kJulianOfZero);
}

qint32 EncodeDate(const QDate& ADate)
{
    return static_cast<qint32>(ADate.toJulianDay() - kJulianOfZero);
}

QTime DecodeTime(quint32 AFractions)
{
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(AFractions / 10));
}

quint32 EncodeTime(const QTime& ATime)
{
    return static_cast<quint32>(ATime.msecsSinceStartOfDay()) * 10;
}

QDateTime AsDateTime(const TIBCColumn& AColumn, const char* ARow)
{
    const char* data = ARow + AColumn.DataOffset;
    switch (AColumn.SqlType) {
    case SQL_TYPE_DATE: return MakeDateTime(DecodeDate(Load<qint32>(data)), QTime(0, 0));
    case SQL_TYPE_TIME: return MakeDateTime(QDate(1899, 12, 30), DecodeTime(Load<quint32>(data)));
    case SQL_TIMESTAMP:
        return MakeDateTime(DecodeDate(Load<qint32>(data)), DecodeTime(Load<quint32>(data + 4)));
    case SQL_TEXT:
    case SQL_VARYING: {
        const QDateTime dt = ParseDateTime(Text(AColumn, ARow));
        if (!dt.isValid())
            throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(Text(AColumn, ARow)));
        return dt;
    }
    default:
        throw EConvertError(QStringLiteral("Cannot convert the value of '%1' to a date and time").arg(AColumn.Name));
    }
}

double AsFloat(const TIBCColumn& AColumn, const char* ARow)
{
    const char* data = ARow + AColumn.DataOffset;
    switch (AColumn.SqlType) {
    case SQL_FLOAT: return Load<float>(data);
    case SQL_DOUBLE: return Load<double>(data);
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        if (AColumn.Scale < 0)
            return static_cast<double>(RawInteger(AColumn, ARow)) / static_cast<double>(kPow10[-AColumn.Scale]);
        return static_cast<double>(RawInteger(AColumn, ARow));
    case SQL_BOOLEAN: return *data ? 1 : 0;
    case SQL_TEXT:
    case SQL_VARYING: {
        bool ok = false;
        const QString s = Text(AColumn, ARow);
        const double v = s.trimmed().toDouble(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
        return v;
    }
    default:
        throw EConvertError(QStringLiteral("Cannot convert the value of '%1' to a number").arg(AColumn.Name));
    }
}

QString AsString(const TIBCColumn& AColumn, const char* ARow)
{
    if (IsNull(AColumn, ARow))
        return QString();
    const char* data = ARow + AColumn.DataOffset;
    switch (AColumn.SqlType) {
    case SQL_TEXT:
    case SQL_VARYING: return Text(AColumn, ARow);
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: return ScaledToString(RawInteger(AColumn, ARow), AColumn.Scale);
    case SQL_FLOAT: return QString::number(Load<float>(data), 'g', 7);
    case SQL_DOUBLE: return QString::number(Load<double>(data), 'g', 15);
    case SQL_TYPE_DATE: return FormatDate(DecodeDate(Load<qint32>(data)));
    case SQL_TYPE_TIME: return FormatTime(DecodeTime(Load<quint32>(data)));
    case SQL_TIMESTAMP: return FormatTimestamp(DecodeDate(Load<qint32>(data)), DecodeTime(Load<quint32>(data + 4)));
    case SQL_BOOLEAN: return *data ? QStringLiteral("True") : QStringLiteral("False");
    default: return QString();
    }
}

QVariant AsVariant(const TIBCColumn& AColumn, const char* ARow)
{
    if (IsNull(AColumn, ARow))
        return QVariant();
    const char* data = ARow + AColumn.DataOffset;
    switch (AColumn.SqlType) {
    case SQL_TEXT:
    case SQL_VARYING: return Text(AColumn, ARow);
    case SQL_SHORT:
    case SQL_LONG:
        if (AColumn.Scale < 0)
            return ScaledToString(RawInteger(AColumn, ARow), AColumn.Scale);
        return static_cast<int>(RawInteger(AColumn, ARow));
    case SQL_INT64:
        if (AColumn.Scale < 0)
            return ScaledToString(RawInteger(AColumn, ARow), AColumn.Scale);
        return RawInteger(AColumn, ARow);
    case SQL_FLOAT: return static_cast<double>(Load<float>(data));
    case SQL_DOUBLE: return Load<double>(data);
    case SQL_TYPE_DATE: return DecodeDate(Load<qint32>(data));
    case SQL_TYPE_TIME: return DecodeTime(Load<quint32>(data));
    case SQL_TIMESTAMP: return AsDateTime(AColumn, ARow);
    case SQL_BOOLEAN: return *data != 0;
    default: return QVariant();
    }
}

bool EncodeParam(const TIBCParam* AParam, short ASqlType, short AScale, QByteArray& AOut)
{
    const QVariant v = AParam->GetValue();
    auto integer = [&](qint64 AMin, qint64 AMax) -> qint64 {
        qint64 r = 0;
        bool ok = false;
        switch (v.typeId()) {
        case QMetaType::Bool: r = v.toBool() ? 1 : 0; ok = true; break;
        case QMetaType::Float:
        case QMetaType::Double: {
            const double d = std::round(v.toDouble() * static_cast<double>(kPow10[std::min(-AScale, 18)]));
            ok = std::isfinite(d) && d >= -9.2e18 && d <= 9.2e18;
            r = ok ? static_cast<qint64>(d) : 0;
            break;
        }
        default: ok = StringToScaled(v.toString(), AScale < 0 ? -AScale : 0, r); break;
        }
        if (!ok || r < AMin || r > AMax)
            throw EConvertError(QStringLiteral("'%1' is not a valid value for parameter '%2'")
                                    .arg(v.toString(), AParam->GetName()));
        return r;
    };
    switch (ASqlType) {
    case SQL_SHORT:
        Store<short>(AOut, static_cast<short>(integer(std::numeric_limits<short>::min(),
                                                      std::numeric_limits<short>::max())));
        return true;
    case SQL_LONG:
        Store<qint32>(AOut, static_cast<qint32>(integer(std::numeric_limits<qint32>::min(),
                                                        std::numeric_limits<qint32>::max())));
        return true;
    case SQL_INT64:
        Store<qint64>(AOut, integer(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()));
        return true;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        bool ok = false;
        const double d = v.typeId() == QMetaType::Bool ? (v.toBool() ? 1.0 : 0.0) : v.toDouble(&ok);
        if (!ok && v.typeId() != QMetaType::Bool)
            throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
        if (ASqlType == SQL_FLOAT)
            Store<float>(AOut, static_cast<float>(d));
        else
            Store<double>(AOut, d);
        return true;
    }
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TIMESTAMP: {
        // The wall-clock date and time: a local value in a daylight-saving
        // gap is not a valid QDateTime, yet it holds both parts.
        QDate date;
        QTime time(0, 0);
        switch (v.typeId()) {
        case QMetaType::QDate: date = v.toDate(); break;
        case QMetaType::QTime: date = QDate(1899, 12, 30); time = v.toTime(); break;
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            date = dt.date();
            time = dt.time();
            break;
        }
        default:
            // Texts are handed to the server, which knows its own formats.
            return false;
        }
        if (!date.isValid() || !time.isValid())
            throw EConvertError(QStringLiteral("Invalid date and time in parameter '%1'").arg(AParam->GetName()));
        if (ASqlType == SQL_TYPE_DATE) {
            Store<qint32>(AOut, EncodeDate(date));
        } else if (ASqlType == SQL_TYPE_TIME) {
            Store<quint32>(AOut, EncodeTime(time));
        } else {
            AOut.resize(8);
            const qint32 days = EncodeDate(date);
            const quint32 fractions = EncodeTime(time);
            std::memcpy(AOut.data(), &days, 4);
            std::memcpy(AOut.data() + 4, &fractions, 4);
        }
        return true;
    }
    case SQL_BOOLEAN: {
        bool b;
        if (v.typeId() == QMetaType::QString)
            b = AParam->GetAsBoolean();
        else
            b = v.toBool();
        AOut.resize(1);
        AOut[0] = b ? 1 : 0;
        return true;
    }
    default: return false;
    }
}

QByteArray ParamText(const TIBCParam* AParam)
{
    const QVariant v = AParam->GetValue();
    switch (v.typeId()) {
    case QMetaType::QByteArray: return v.toByteArray();
    case QMetaType::Bool: return v.toBool() ? QByteArrayLiteral("TRUE") : QByteArrayLiteral("FALSE");
    case QMetaType::QDateTime: return DateTimeText(v.toDateTime()).toUtf8();
    case QMetaType::QDate: return FormatDate(v.toDate()).toUtf8();
    case QMetaType::QTime: {
        char buf[16];
        return QByteArray(buf, PutTime(buf, v.toTime(), true));
    }
    case QMetaType::Double: return QByteArray::number(v.toDouble(), 'g', 17);
    default: return v.toString().toUtf8();
    }
}

QString DefaultExpressionOf(const QString& ADefaultSource)
{
    QString s = ADefaultSource.trimmed();
    if (s.startsWith(QLatin1String("DEFAULT"), Qt::CaseInsensitive) &&
        (s.size() == 7 || s[7].isSpace() || s[7] == QLatin1Char('\'') || s[7] == QLatin1Char('(')))
        s = s.mid(7).trimmed();
    return s;
}

}  // namespace ibcvalues
