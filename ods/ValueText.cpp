#include "ods/ValueText.h"

#include "ods/ByteOrder.h"
#include "ods/Types.h"

#include <QCoreApplication>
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
struct TDecoders {
    std::unique_ptr<QStringDecoder> Of[MaxCharsetId];
    bool Tried[MaxCharsetId] = {};
};
thread_local TDecoders decoders;

QStringDecoder* Decoder(int charsetId)
{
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

bool DecodeText(const char* bytes, qsizetype length, int charsetId, QString& text)
{
    // An empty text (the blank names of most accounts) needs no decoder.
    if (length == 0) {
        text.clear();
        return true;
    }
    switch (charsetId) {
    case charset::None:
    case charset::Octets:
    case charset::Latin1:
        text = QString::fromLatin1(bytes, length);
        return true;
    case charset::Ascii:
        text = QString::fromLatin1(bytes, length);
        for (qsizetype i = 0; i < length; ++i)
            if (uchar(bytes[i]) >= 0x80)
                return false;
        return true;
    case charset::UnicodeFss:
    case charset::Utf8: {
        // Most names and texts are ASCII, which reads the same as Latin-1
        // and goes in faster that way.
        qsizetype ascii = 0;
        while (ascii < length && uchar(bytes[ascii]) < 0x80)
            ++ascii;
        if (ascii == length) {
            text = QString::fromLatin1(bytes, length);
            return true;
        }
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(QByteArrayView(bytes, length));
        return !utf8.hasError();
    }
    default:
        if (QStringDecoder* decoder = Decoder(charsetId)) {
            text = decoder->decode(QByteArrayView(bytes, length));
            if (decoder->hasError()) {
                // Qt's ICU decoders keep their error through resetState():
                // the next value gets a new one.
                decoders.Of[charsetId].reset();
                decoders.Tried[charsetId] = false;
                return false;
            }
            decoder->resetState();
            return true;
        }
        text = QString::fromLatin1(bytes, length);
        return true;
    }
}

QString EscapedBytes(const char* bytes, qsizetype length)
{
    QString out;
    out.reserve(length);
    for (qsizetype i = 0; i < length; ++i) {
        const uchar c = uchar(bytes[i]);
        if (c == '\\')
            out += QLatin1String("\\\\");
        else if (c >= 0x20 && c < 0x7F)
            out += QLatin1Char(char(c));
        else
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    }
    return out;
}

void StringText(const char* bytes, qsizetype length, int charsetId, TValue& out)
{
    out.Null = false;
    out.Valid = DecodeText(bytes, length, charsetId, out.Text);
    if (out.Valid) {
        out.Stored.clear();
    } else {
        out.Stored = QByteArray(bytes, length);
        out.Text = EscapedBytes(bytes, length);
    }
}

QString ScalarText(uint8_t type, int scale, int length, const char* value, int charsetId, TValue& out)
{
    // Blobs, arrays and DB_KEYs are no values read here, whatever their
    // length: they get the unknown type's message below.
    const bool scalar = type != dtype::Blob && type != dtype::Array && type != dtype::DbKey;
    const int fixed = scalar ? dtype::FixedLength(type) : 0;
    if (fixed && length != fixed)
        return QCoreApplication::translate("ods", "un valor de tipo %1 mide %n bytes y no %2", nullptr, length)
            .arg(type)
            .arg(fixed);
    switch (type) {
    case dtype::Text: {
        int n = length;
        while (n > 0 && value[n - 1] == ' ')
            --n;
        StringText(value, n, charsetId, out);
        return {};
    }
    case dtype::CString:
        StringText(value, qsizetype(strnlen(value, size_t(length))), charsetId, out);
        return {};
    case dtype::Varying: {
        if (length < 2)
            return QCoreApplication::translate("ods", "un VARCHAR de %n bytes", nullptr, length);
        const int n = U16(value);
        if (n > length - 2)
            return QCoreApplication::translate("ods", "un VARCHAR(%1) dice tener %n bytes", nullptr, n).arg(length - 2);
        StringText(value + 2, n, charsetId, out);
        return {};
    }
    }
    out.Null = false;
    out.Valid = true;
    out.Stored.clear();
    switch (type) {
    case dtype::Byte: out.Text = Scaled(I8(value), scale); break;
    case dtype::Short: out.Text = Scaled(I16(value), scale); break;
    case dtype::Long: out.Text = Scaled(I32(value), scale); break;
    // The old 64-bit quad: the high long first, then the low unsigned one.
    case dtype::Quad: out.Text = Scaled(qint64((quint64(U32(value)) << 32) | U32(value + 4)), scale); break;
    case dtype::Int64: out.Text = Scaled(I64(value), scale); break;
    case dtype::Real: out.Text = QString::number(double(F32(value)), 'g', 17); break;
    case dtype::Double:
    case dtype::DFloat: out.Text = QString::number(F64(value), 'g', 17); break;
    case dtype::Date: out.Text = DateText(I32(value)); break;
    case dtype::Time: out.Text = TimeText(U32(value)); break;
    case dtype::Timestamp: out.Text = DateText(I32(value)) + QLatin1Char(' ') + TimeText(U32(value + 4)); break;
    case dtype::Boolean: out.Text = value[0] ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); break;
    default:
        return QCoreApplication::translate("ods", "tipo de dato %1 desconocido").arg(type);
    }
    return {};
}

}  // namespace ods
