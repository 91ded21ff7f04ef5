#include "ods/ValueText.h"

#include <QDate>
#include <QStringDecoder>

#include <cstring>
#include <memory>

namespace ods {

namespace {

// Firebird's character sets by id, under the names Qt's converters (ICU
// in Debian's Qt) know them by. NONE, OCTETS, ASCII and ISO8859_1 are
// Latin-1, UNICODE_FSS and UTF8 are UTF-8; any id not listed is read as
// Latin-1 too. NEXT (19) has no converter: Latin-1 as well.
struct TCharset {
    int Id;
    const char* Name;
};
constexpr TCharset Charsets[] = {
    {5, "Shift_JIS"},      {6, "EUC-JP"},        {9, "IBM737"},        {10, "IBM437"},
    {11, "IBM850"},        {12, "IBM865"},       {13, "IBM860"},       {14, "IBM863"},
    {15, "IBM775"},        {16, "IBM00858"},     {17, "IBM862"},       {18, "IBM864"},
    {22, "ISO-8859-2"},    {23, "ISO-8859-3"},   {34, "ISO-8859-4"},   {35, "ISO-8859-5"},
    {36, "ISO-8859-6"},    {37, "ISO-8859-7"},   {38, "ISO-8859-8"},   {39, "ISO-8859-9"},
    {40, "ISO-8859-13"},   {44, "windows-949"},  {45, "IBM852"},       {46, "IBM857"},
    {47, "IBM861"},        {48, "IBM866"},       {49, "IBM869"},
    {50, "windows-1251"},  // CYRL: the same table as WIN1251
    {51, "windows-1250"},  {52, "windows-1251"}, {53, "windows-1252"}, {54, "windows-1253"},
    {55, "windows-1254"},  {56, "Big5"},         {57, "GB2312"},       {58, "windows-1255"},
    {59, "windows-1256"},  {60, "windows-1257"}, {61, "UTF-16LE"},     {62, "UTF-32LE"},
    {63, "KOI8-R"},        {64, "KOI8-U"},       {65, "windows-1258"}, {66, "TIS-620"},
    {67, "GBK"},           {68, "ibm-943_P15A-2003"},  // CP943C
    {69, "GB18030"},
};
constexpr int MaxCharsetId = 128;

const char* CharsetName(int charsetId)
{
    for (const TCharset& c : Charsets)
        if (c.Id == charsetId)
            return c.Name;
    return nullptr;
}

// One decoder per character set and thread, made when first needed (an
// ICU converter is dear to open); stateless, so each value stands alone.
QStringDecoder* Decoder(int charsetId)
{
    struct TDecoders {
        std::unique_ptr<QStringDecoder> Of[MaxCharsetId];
        bool Tried[MaxCharsetId] = {};
    };
    thread_local TDecoders decoders;
    if (charsetId < 0 || charsetId >= MaxCharsetId)
        return nullptr;
    if (!decoders.Tried[charsetId]) {
        decoders.Tried[charsetId] = true;
        if (const char* name = CharsetName(charsetId)) {
            auto decoder = std::make_unique<QStringDecoder>(name, QStringConverter::Flag::Stateless);
            if (decoder->isValid())
                decoders.Of[charsetId] = std::move(decoder);
        }
    }
    return decoders.Of[charsetId].get();
}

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

QString DecodeText(const char* bytes, qsizetype length, int charsetId)
{
    switch (charsetId) {
    case 0:    // NONE
    case 1:    // OCTETS
    case 2:    // ASCII
    case 21:   // ISO8859_1
        return QString::fromLatin1(bytes, length);
    case 3:    // UNICODE_FSS
    case 4: {  // UTF8
        // Most names and texts are ASCII, which reads the same as Latin-1
        // and goes in faster that way.
        qsizetype ascii = 0;
        while (ascii < length && uchar(bytes[ascii]) < 0x80)
            ++ascii;
        if (ascii == length)
            return QString::fromLatin1(bytes, length);
        return QString::fromUtf8(bytes, length);
    }
    default:
        if (QStringDecoder* decoder = Decoder(charsetId)) {
            QString text = decoder->decode(QByteArrayView(bytes, length));
            decoder->resetState();
            return text;
        }
        return QString::fromLatin1(bytes, length);
    }
}

QString DecodeText(const QByteArray& bytes, int charsetId)
{
    return DecodeText(bytes.constData(), bytes.size(), charsetId);
}

QString ScalarText(uint8_t dtype, int scale, int length, const char* value, int charsetId)
{
    switch (dtype) {
    case 1: {   // CHAR
        int n = length;
        while (n > 0 && value[n - 1] == ' ')
            --n;
        return DecodeText(value, n, charsetId);
    }
    case 2: {   // zero-terminated string
        const int n = int(strnlen(value, size_t(length)));
        return DecodeText(value, n, charsetId);
    }
    case 3: {   // VARCHAR
        if (length < 2)
            return QString();
        int n = Load<quint16>(value);
        if (n > length - 2)
            n = length - 2;
        return DecodeText(value + 2, n, charsetId);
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
