/*
 * Reads and writes one result column of a dataset's current record, and finds a column by name. A
 * read first asks the dataset for a variant held in place of the fetched value, then decodes the
 * row buffer and converts; a write passes through StoreValue to the dataset, so a field keeps no
 * value of its own. Getters with a direct path from the row use it and otherwise go through
 * RawVariant. The collection owns the fields; FindField first tries a guess at the next field,
 * then a hash table of case-folded names built on first use. A rename or Clear makes that table
 * stale, while Add extends it in place.
 */
#include "driver/Fields.h"

#include "driver/IBCDataSet.h"
#include "driver/IBCValues.h"
#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"

#include <QSet>
#include <QVariantList>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Serves string reads and error messages alike. A null variant falls to the default case and gives
// an empty text.
QString VariantText(const QVariant& AValue)
{
    switch (AValue.typeId()) {
    case QMetaType::Bool: return AValue.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    // Bytes of no character set: one 8-bit character each.
    case QMetaType::QByteArray: return QString::fromLatin1(AValue.toByteArray());
    // An array's elements.
    case QMetaType::QVariantList: {
        // Nested lists come out flat, because the recursion adds only commas: ((1,2),(3)) gives
        // "1,2,3". A null element leaves its place empty, as in "1,,3".
        QString text;
        const QVariantList elements = AValue.toList();
        for (qsizetype i = 0; i < elements.size(); ++i) {
            if (i)
                text += QLatin1Char(',');
            text += VariantText(elements[i]);
        }
        return text;
    }
    // Seven digits are about what a float holds; with the 15 used for a double, 0.1 would read as
    // 0.100000001490116.
    case QMetaType::Float: return QString::number(AValue.toFloat(), 'g', 7);
    case QMetaType::QDateTime: return ibcvalues::DateTimeText(AValue.toDateTime());
    case QMetaType::QDate: return ibcvalues::DateText(AValue.toDate());
    case QMetaType::QTime: return AValue.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Double: return QString::number(AValue.toDouble(), 'g', 15);
    default: return AValue.toString();
    }
}

// The whole text has to be an integer within 64 bits: "12" gives 12, while "1.5" or an empty text
// throws EConvertError.
qint64 TextToLargeInt(const QString& AText)
{
    bool ok = false;
    const qint64 v = AText.toLongLong(&ok);
    if (!ok)
        throw EConvertError(rtl::InvalidIntegerText(AText));
    return v;
}

}  // namespace

// No QObject parent is given, since the TFields that takes the field owns it through a unique_ptr.
// FFields stays null until TFields::Add sets it.
TField::TField(TCustomDADataSet* ADataSet, int AIndex, const TIBCColumn& AColumn, TFieldType ADataType)
    : QObject(nullptr), FDataSet(ADataSet), FIndex(AIndex), FColumn(AColumn), FDataType(ADataType),
      FFieldName(AColumn.Name)
{
}

TField::~TField() = default;

void TField::SetFieldName(const QString& AValue)
{
    // Lookup entries are made from the names, so a rename has to mark them stale. A field not yet
    // in a collection has none to mark.
    FFieldName = AValue;
    if (FFields)
        FFields->NamesChanged();
}

int TField::GetSize() const
{
    // The column's length counts bytes here, so a varying column of length 40 in character set 4
    // has size 10.
    if (FColumn.SqlType == SQL_VARYING && FColumn.CharSet == 4)
        return FColumn.Length / 4;
    if (FColumn.SqlType == SQL_VARYING && FColumn.CharSet == 3)
        return FColumn.Length / 3;
    return FColumn.Length;
}

QString TField::GetOrigin() const
{
    // Built from the column's description and not from FFieldName, so SetFieldName does not change
    // the origin.
    if (FColumn.RelationName.isEmpty() || FColumn.FieldName.isEmpty())
        return QString();
    return FColumn.RelationName + QLatin1Char('.') + FColumn.FieldName;
}

QVariant TField::RawVariant(bool AOld) const
{
    const QVariant v = GetServerValue(AOld);
    // GetServerValue gives an array only as a reference; the elements are fetched here, for
    // readers that want the value itself.
    if (v.metaType() == QMetaType::fromType<TIBCArrayRef>())
        return FDataSet->ReadArray(FIndex, v.value<TIBCArrayRef>().Id);
    return v;
}

QVariant TField::GetServerValue(bool AOld) const
{
    // A held variant wins over the row, even when it is null: the test is on the pointer, not on
    // the value.
    if (const QVariant* v = FDataSet->ValueOverride(FIndex, AOld))
        return *v;
    // AOld no longer matters from here on: with no variant held, the old and the current value are
    // both the fetched one.
    const char* row = FDataSet->CurrentRow();
    if (!row || ibcvalues::IsNull(FColumn, row))
        return QVariant();
    if (FColumn.SqlType == SQL_ARRAY) {
        TIBCArrayRef array;
        // Copied with memcpy because the offset in the row buffer need not suit the alignment of
        // the type. Only the array's id is taken, so no elements are read.
        std::memcpy(&array.Id, row + FColumn.DataOffset, sizeof array.Id);
        return QVariant::fromValue(array);
    }
    if (FColumn.SqlType == SQL_BLOB) {
        ISC_QUAD id;
        std::memcpy(&id, row + FColumn.DataOffset, sizeof id);
        const QByteArray bytes = FDataSet->ReadBlob(id);
        // Only subtype 1 is decoded as text by the column's character set; other BLOBs stay bytes,
        // which VariantText later shows one character per byte.
        if (FColumn.SubType == 1)
            return ibcvalues::DecodeText(bytes.constData(), static_cast<int>(bytes.size()), FColumn.CharSet);
        return bytes;
    }
    return ibcvalues::AsVariant(FColumn, row);
}

// Looks only at the held variant or the row's null mark, so testing a BLOB or array column does
// not read its contents.
bool TField::GetIsNull() const
{
    if (const QVariant* v = FDataSet->ValueOverride(FIndex, false))
        return v->isNull();
    const char* row = FDataSet->CurrentRow();
    return !row || ibcvalues::IsNull(FColumn, row);
}

QString TField::GetAsString() const
{
    // Plain columns are turned into text straight from the row, without a variant in between.
    // BLOBs and arrays need a further read through the dataset and take the path below.
    if (!FDataSet->ValueOverride(FIndex, false) && FColumn.SqlType != SQL_BLOB && FColumn.SqlType != SQL_ARRAY) {
        const char* row = FDataSet->CurrentRow();
        if (row && ibcvalues::AssignString(FColumn, row, FText))
            return FText;
        return QString();
    }
    return VariantText(RawVariant(false));
}

qint64 TField::GetAsLargeInt() const
{
    // With no held variant, unscaled integers and text are converted straight from the row; what
    // is left breaks out of the switch to the variant path.
    if (!FDataSet->ValueOverride(FIndex, false)) {
        const char* row = FDataSet->CurrentRow();
        if (!row || ibcvalues::IsNull(FColumn, row))
            return 0;
        switch (FColumn.SqlType) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
        case SQL_BOOLEAN:
            // A negative scale means the stored integer counts decimal fractions: 1234 at scale -2
            // stands for 12.34, so the raw number would be wrong here.
            if (FColumn.Scale >= 0)
                return ibcvalues::RawInteger(FColumn, row);
            break;
        case SQL_TEXT:
        case SQL_VARYING: return TextToLargeInt(ibcvalues::Text(FColumn, row));
        default: break;
        }
    }
    const QVariant v = RawVariant(false);
    if (v.isNull())
        return 0;
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::LongLong: return v.toLongLong();
    case QMetaType::Double: {
        // Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
        const double d = std::round(v.toDouble());
        // The limits lie just inside the 64-bit range (about 9.223e18), so the cast below cannot
        // overflow. Written as a negated test, it also refuses NaN, which fails both comparisons.
        if (!(d >= -9.2e18 && d <= 9.2e18))
            throw EConvertError(rtl::InvalidIntegerText(VariantText(v)));
        return static_cast<qint64>(d);
    }
    case QMetaType::QString:
        if (FColumn.Scale < 0) {
            // An exact decimal: rounded to the nearest whole number.
            qint64 r = 0;
            if (ibcvalues::StringToScaled(v.toString(), 0, r))
                return r;
        }
        // Reached by text of an unscaled column, and by text that could not be read as a decimal.
        return TextToLargeInt(v.toString());
    default: throw EConvertError(rtl::InvalidIntegerText(VariantText(v)));
    }
}

int TField::GetAsInteger() const
{
    const qint64 v = GetAsLargeInt();
    // Checked on the 64-bit value before narrowing: 3000000000 throws instead of wrapping to a
    // negative number.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw EConvertError(rtl::InvalidIntegerText(QString::number(v)));
    return static_cast<int>(v);
}

double TField::GetAsFloat() const
{
    if (!FDataSet->ValueOverride(FIndex, false) && FColumn.SqlType != SQL_BLOB) {
        const char* row = FDataSet->CurrentRow();
        if (!row || ibcvalues::IsNull(FColumn, row))
            return 0;
        return ibcvalues::AsFloat(FColumn, row);
    }
    const QVariant v = RawVariant(false);
    if (v.isNull())
        return 0;
    // QVariant returns 0 for a value it cannot convert, so only the flag tells a real zero from a
    // failure.
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(VariantText(v)));
    return d;
}

bool TField::GetAsBoolean() const
{
    const QVariant v = RawVariant(false);
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString) {
        // Letter case and surrounding blanks do not matter, so " true " is accepted. Other text,
        // the empty one included, throws rather than counting as false.
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1"))
            return true;
        if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0"))
            return false;
        throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(s));
    }
    return v.toBool();
}

QDateTime TField::GetAsDateTime() const
{
    // The row is decoded directly; a held variant may be of another type, such as text the caller
    // assigned, and is converted by its type below.
    if (!FDataSet->ValueOverride(FIndex, false)) {
        const char* row = FDataSet->CurrentRow();
        if (!row || ibcvalues::IsNull(FColumn, row))
            return QDateTime();
        return ibcvalues::AsDateTime(FColumn, row);
    }
    const QVariant v = RawVariant(false);
    switch (v.typeId()) {
    case QMetaType::QDate: return ibcvalues::MakeDateTime(v.toDate(), QTime(0, 0));
    // A time alone is put on 30 December 1899, day zero of Delphi's TDateTime, so 06:00 reads as
    // 1899-12-30 06:00.
    case QMetaType::QTime: return ibcvalues::MakeDateTime(QDate(1899, 12, 30), v.toTime());
    case QMetaType::QString: {
        const QDateTime dt = ibcvalues::ParseDateTime(v.toString());
        if (!dt.isValid())
            throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(v.toString()));
        return dt;
    }
    default: return v.toDateTime();
    }
}

QByteArray TField::GetAsBytes() const
{
    // Bytes are returned unchanged. Any other value becomes the UTF-8 form of its text, whatever
    // the column's character set; a null gives an empty array.
    const QVariant v = RawVariant(false);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return VariantText(v).toUtf8();
}

QVariant TField::GetAsVariant() const
{
    return RawVariant(false);
}

QVariant TField::GetOldValue() const
{
    return RawVariant(true);
}

void TField::SetAsVariant(const QVariant& AValue)
{
    StoreValue(AValue, "TField.SetAsVariant");
}

// Every setter ends here. AMethod only names the caller's method in an error from the conversion
// to bytes.
void TField::StoreValue(const QVariant& AValue, const char* AMethod)
{
    // Text into a BLOB that is not text: one byte per character, as it
    // reads, so the record holds what the server will. An empty text stays
    // text for the dataset's empty-text option.
    if (FColumn.SqlType == SQL_BLOB && FColumn.SubType != 1 && AValue.typeId() == QMetaType::QString &&
        !AValue.toString().isEmpty()) {
        FDataSet->SetFieldValue(
            FIndex, ibcvalues::BinaryBlobBytes(AValue.toString(), AMethod, ibcvalues::TBlobOwner::Field, FFieldName));
        return;
    }
    // Everything else is passed on as it came; this layer does not convert it to the column's
    // type.
    FDataSet->SetFieldValue(FIndex, AValue);
}

void TField::SetAsString(const QString& AValue)
{
    StoreValue(AValue, "TField.SetAsString");
}

void TField::SetAsInteger(int AValue)
{
    // The typed setters wrap their value in a variant and share this route, so an error raised in
    // StoreValue on their behalf names SetAsVariant.
    SetAsVariant(AValue);
}

void TField::SetAsLargeInt(qint64 AValue)
{
    SetAsVariant(AValue);
}

void TField::SetAsFloat(double AValue)
{
    SetAsVariant(AValue);
}

void TField::SetAsBoolean(bool AValue)
{
    SetAsVariant(AValue);
}

void TField::SetAsDateTime(const QDateTime& AValue)
{
    SetAsVariant(AValue);
}

void TField::SetAsBytes(const QByteArray& AValue)
{
    SetAsVariant(AValue);
}

// ---------------------------------------------------------------------------

TField* TFields::GetField(int AIndex) const
{
    if (AIndex < 0 || AIndex >= GetCount())
        throw EArgumentOutOfRangeException(QStringLiteral("Argument out of range"));
    // The pointer stays valid as more fields are added, since the vector moves only the
    // unique_ptrs; Clear ends it.
    return FItems[static_cast<size_t>(AIndex)].get();
}


namespace {

// Reads a T from an address of any alignment. The overlapping reads below start at such offsets,
// where a cast pointer would be undefined behaviour.
template <typename T>
T LoadAt(const char* AData)
{
    T v;
    std::memcpy(&v, AData, sizeof v);
    return v;
}

// The same name, letter by letter. Names are short: up to eight letters are
// compared as two words that overlap.
inline bool SameName(const QString& AName, const QString& AOther)
{
    const qsizetype n = AName.size();
    if (n != AOther.size())
        return false;
    const auto* a = reinterpret_cast<const char*>(AName.constData());
    const auto* b = reinterpret_cast<const char*>(AOther.constData());
    const auto bytes = static_cast<size_t>(n) * sizeof(QChar);
    if (bytes > 16)
        return std::memcmp(a, b, bytes) == 0;
    // Five letters are 10 bytes: the words cover bytes 0-7 and 2-9. The overlap is harmless and
    // avoids a loop over the rest.
    if (bytes >= 8)
        return LoadAt<quint64>(a) == LoadAt<quint64>(b) &&
               LoadAt<quint64>(a + bytes - 8) == LoadAt<quint64>(b + bytes - 8);
    if (bytes >= 4)
        return LoadAt<quint32>(a) == LoadAt<quint32>(b) &&
               LoadAt<quint32>(a + bytes - 4) == LoadAt<quint32>(b + bytes - 4);
    return bytes == 0 || LoadAt<quint16>(a) == LoadAt<quint16>(b);
}

// Reads a name code point by code point, each folded as QString's comparison
// without regard to letter case folds it (simple case folding).
class TFoldedReader {
public:
    // Keeps pointers into AName's buffer, so the string must outlive the reader and stay
    // unchanged.
    explicit TFoldedReader(const QString& AName)
        : FAt(reinterpret_cast<const char16_t*>(AName.constData())), FEnd(FAt + AName.size())
    {
    }
    bool AtEnd() const { return FAt == FEnd; }
    char32_t Next()
    {
        // Must not be called at the end. A surrogate without its partner is taken as a code point
        // of its own, so a malformed name still advances one unit at a time.
        const char16_t c = *FAt++;
        if (QChar::isHighSurrogate(c) && FAt != FEnd && QChar::isLowSurrogate(*FAt))
            return QChar::toCaseFolded(QChar::surrogateToUcs4(c, *FAt++));
        return QChar::toCaseFolded(char32_t(c));
    }

private:
    const char16_t* FAt;
    const char16_t* FEnd;
};

// Bits 7 to 15 of each 16-bit unit: a word that has none of them set is ASCII throughout.
constexpr quint64 kNotAscii = 0xFF80FF80FF80FF80ull;

// Four UTF-16 units of ASCII, each folded: A-Z to a-z, lane by lane.
inline quint64 FoldAsciiWord(quint64 AWord)
{
    // A lane holds at most 0x7F, so the sums carry into no other lane; bit
    // 7 of a lane is set from 'A' (0x41) up, and from '[' (0x5B) up.
    const quint64 fromA = AWord + 0x003F003F003F003Full;
    const quint64 pastZ = AWord + 0x0025002500250025ull;
    // 'A' (0x41) gives 0x80 in fromA and 0x66 in pastZ, so bit 7 stays set; shifted right by two
    // it is 0x20, and 0x41 becomes 0x61, 'a'. '[' sets bit 7 in both sums and is left as it is.
    const quint64 upper = fromA & ~pastZ & 0x0080008000800080ull;
    return AWord | (upper >> 2);
}

// The last 1 to 3 units of a name, zero-filled to a word.
inline quint64 TailWord(const char* AData, size_t AUnits)
{
    // A full 8-byte read could run past the end of the string, so just the bytes that are there
    // are copied.
    quint64 w = 0;
    switch (AUnits) {
    case 1: std::memcpy(&w, AData, 2); break;
    case 2: std::memcpy(&w, AData, 4); break;
    case 3: std::memcpy(&w, AData, 6); break;
    default: break;
    }
    return w;
}

// The multiplication carries differences only upwards; the shift brings them back to the low bits.
// The result depends on the order of the words.
inline quint64 MixWord(quint64 AHash, quint64 AWord)
{
    const quint64 h = (AHash ^ AWord) * 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 31);
}

// Folds the high half into the low one before cutting to 32 bits, because the table picks its slot
// by the lowest bits.
inline quint32 FinishHash(quint64 AHash)
{
    AHash ^= AHash >> 32;
    AHash *= 0xD6E8FEB86659FD93ull;
    return static_cast<quint32>(AHash ^ (AHash >> 32));
}

// Two words of UTF-16 units the same, or the same but for the case of ASCII
// letters.
inline bool SameWordFolded(quint64 AWord, quint64 AOther)
{
    // A word with a non-ASCII unit matches only when identical, even if just an ASCII letter
    // beside it differs in case. Such a miss costs FindField a table search, not a wrong answer.
    // Narrower values widen with zero units, which folding leaves at zero.
    return AWord == AOther || (!((AWord | AOther) & kNotAscii) && FoldAsciiWord(AWord) == FoldAsciiWord(AOther));
}

// The same name letter by letter, or two names the same but for the case
// of ASCII letters (false for two that differ in the case of others). As
// SameName, in words that overlap.
inline bool SameOrAsciiFolded(const QString& AName, const QString& AOther)
{
    const qsizetype n = AName.size();
    if (n != AOther.size())
        return false;
    const auto* a = reinterpret_cast<const char*>(AName.constData());
    const auto* b = reinterpret_cast<const char*>(AOther.constData());
    const auto bytes = static_cast<size_t>(n) * sizeof(QChar);
    if (bytes > 16) {
        // Stops before the last word, which is read from the end instead: 10 letters are 20 bytes,
        // compared at offsets 0, 8 and 12.
        for (size_t i = 0; i + 8 < bytes; i += 8)
            if (!SameWordFolded(LoadAt<quint64>(a + i), LoadAt<quint64>(b + i)))
                return false;
        return SameWordFolded(LoadAt<quint64>(a + bytes - 8), LoadAt<quint64>(b + bytes - 8));
    }
    if (bytes >= 8)
        return SameWordFolded(LoadAt<quint64>(a), LoadAt<quint64>(b)) &&
               SameWordFolded(LoadAt<quint64>(a + bytes - 8), LoadAt<quint64>(b + bytes - 8));
    if (bytes >= 4)
        return SameWordFolded(LoadAt<quint32>(a), LoadAt<quint32>(b)) &&
               SameWordFolded(LoadAt<quint32>(a + bytes - 4), LoadAt<quint32>(b + bytes - 4));
    return bytes == 0 || SameWordFolded(LoadAt<quint16>(a), LoadAt<quint16>(b));
}

}  // namespace

// A name folded as a comparison without regard to letter case folds it,
// read as UTF-16 units four to a word (the last word zero-filled), and its
// hash over those words. A name of ASCII is folded word by word as it is
// read; any other is folded by Qt code point by code point, once.
class TFoldedName {
public:
    // Points into AName's buffer as long as the name is ASCII, so AName must outlive this object.
    explicit TFoldedName(const QString& AName)
        : FData(reinterpret_cast<const char*>(AName.constData())), FUnits(static_cast<size_t>(AName.size()))
    {
        // The length seeds the hash. FoldByQt has to use the same seed and mixing, since a
        // non-ASCII name can fold to an ASCII one: the Kelvin sign folds to "k".
        quint64 h = FUnits * 0x9E3779B97F4A7C15ull;
        const size_t words = GetWords();
        for (size_t i = 0; i < words; ++i) {
            const quint64 w = Raw(i);
            // One such unit sends the whole name to Qt; the hash and kept words made so far are
            // dropped and made again there.
            if (w & kNotAscii) {
                FoldByQt(AName);
                return;
            }
            const quint64 folded = FoldAsciiWord(w);
            if (i < kKept)
                FKept[i] = folded;
            h = MixWord(h, folded);
        }
        Hash = FinishHash(h);
    }

    size_t GetUnits() const { return FUnits; }
    size_t GetWords() const { return (FUnits + 3) / 4; }
    quint64 Word(size_t AIndex) const
    {
        // AIndex must be below GetWords(); kept words beyond that are not set.
        if (AIndex < kKept)
            return FKept[AIndex];
        return FFold ? FoldAsciiWord(Raw(AIndex)) : Raw(AIndex);
    }

    quint32 Hash = 0;

private:
    static constexpr size_t kKept = 4;  // the words of names up to 16 units are kept

    quint64 Raw(size_t AIndex) const
    {
        const char* p = FData + 8 * AIndex;
        // A name of 5 units has two words: the first is loaded whole, the second holds one unit
        // and three zeros.
        return 4 * AIndex + 4 <= FUnits ? LoadAt<quint64>(p) : TailWord(p, FUnits - 4 * AIndex);
    }

    Q_NEVER_INLINE void FoldByQt(const QString& AName)
    {
        FFolded.reserve(AName.size());
        for (TFoldedReader r(AName); !r.AtEnd();) {
            const char32_t c = r.Next();
            if (QChar::requiresSurrogates(c)) {
                FFolded.append(QChar(QChar::highSurrogate(c)));
                FFolded.append(QChar(QChar::lowSurrogate(c)));
            } else {
                FFolded.append(QChar(static_cast<char16_t>(c)));
            }
        }
        // From here on Raw reads the folded copy. The unit count is taken again from it, and FFold
        // is cleared so that Word does not fold it a second time.
        FData = reinterpret_cast<const char*>(FFolded.constData());
        FUnits = static_cast<size_t>(FFolded.size());
        FFold = false;
        quint64 h = FUnits * 0x9E3779B97F4A7C15ull;
        const size_t words = GetWords();
        for (size_t i = 0; i < words; ++i) {
            const quint64 w = Raw(i);
            if (i < kKept)
                FKept[i] = w;
            h = MixWord(h, w);
        }
        Hash = FinishHash(h);
    }

    const char* FData;
    size_t FUnits;
    bool FFold = true;  // the words are ASCII, folded as read
    quint64 FKept[kKept];
    QString FFolded;    // the name folded by Qt
};

inline bool TFields::SameFolded(const TNameSlot& ASlot, const TFoldedName& AName) const
{
    // The unit count is needed besides the words: zero filling would make a name equal to the same
    // name with a trailing zero character. The hash rules out most other names cheaply.
    if (ASlot.Hash != AName.Hash || ASlot.Units != AName.GetUnits())
        return false;
    const quint64* w = FFoldedWords.data() + ASlot.WordsAt;
    const size_t words = AName.GetWords();
    for (size_t i = 0; i < words; ++i)
        if (w[i] != AName.Word(i))
            return false;
    return true;
}

// Starts afresh from the current names. FLastFound may stay as it is, because a rename does not
// change positions and Clear has reset it.
void TFields::BuildLookup() const
{
    const size_t count = FItems.size();
    // A power of two lets the mask replace a division: 8 fields get 16 slots, 9 get 32. With at
    // least half the slots empty, every probe comes to an end.
    size_t size = 16;
    while (size < 2 * count)
        size *= 2;
    FNameTable.assign(size, TNameSlot());
    FFoldedWords.clear();
    FSameFolded.assign(count, -1);
    FFirstOfSpelling.assign(count, 1);
    FAloneFolded.assign(count, 0);
    FAskedNext.assign(count, -1);
    FLookupBuilt = true;
    for (size_t i = 0; i < count; ++i)
        InsertLookup(static_cast<int>(i));
}

void TFields::GrowLookup() const
{
    std::vector<TNameSlot> old = std::move(FNameTable);
    FNameTable.assign(old.size() * 2, TNameSlot());
    const size_t mask = FNameTable.size() - 1;
    for (const TNameSlot& s : old) {
        if (s.Field < 0)
            continue;
        // The stored hash places the slot again without folding the name. No names are compared,
        // as the slots hold distinct folded names, and WordsAt still fits because FFoldedWords is
        // untouched.
        size_t at = s.Hash & mask;
        while (FNameTable[at].Field >= 0)
            at = (at + 1) & mask;
        FNameTable[at] = s;
    }
}

// Fields must be inserted in index order: a slot keeps the first field of its folded name and the
// chain grows at its end, so field order follows from call order.
void TFields::InsertLookup(int AIndex) const
{
    const QString& name = FItems[static_cast<size_t>(AIndex)]->GetFieldName();
    const TFoldedName folded(name);
    const size_t mask = FNameTable.size() - 1;
    for (size_t at = folded.Hash & mask;; at = (at + 1) & mask) {
        TNameSlot& s = FNameTable[at];
        if (s.Field < 0) {
            s.Hash = folded.Hash;
            s.Field = AIndex;
            s.Units = folded.GetUnits();
            s.WordsAt = FFoldedWords.size();
            for (size_t i = 0; i < folded.GetWords(); ++i)
                FFoldedWords.push_back(folded.Word(i));
            // Claiming an empty slot shows that no earlier field folds the same; a later one that
            // does clears the mark again.
            FAloneFolded[static_cast<size_t>(AIndex)] = 1;
            break;
        }
        if (!SameFolded(s, folded))
            continue;
        // A later field of a folded name already there: the end of its chain.
        FAloneFolded[static_cast<size_t>(s.Field)] = 0;
        int last = s.Field;
        // Walks the chain to its end and on the way checks for an earlier field of exactly this
        // spelling. With "Name", "NAME", "Name", the third field loses its first-of-spelling mark.
        for (;;) {
            if (FFirstOfSpelling[static_cast<size_t>(AIndex)] &&
                FItems[static_cast<size_t>(last)]->GetFieldName() == name)
                FFirstOfSpelling[static_cast<size_t>(AIndex)] = 0;
            if (FSameFolded[static_cast<size_t>(last)] < 0)
                break;
            last = FSameFolded[static_cast<size_t>(last)];
        }
        FSameFolded[static_cast<size_t>(last)] = AIndex;
        return;
    }
    // Counts fields, which are at least as many as the used slots: adding a ninth field to 16
    // slots doubles them to 32. A chained field takes no slot and has returned already.
    if (2 * (static_cast<size_t>(AIndex) + 1) > FNameTable.size())
        GrowLookup();
}

// Although const, this updates the lookup and the remembered order, so threads must not search one
// TFields at the same time.
TField* TFields::FindField(const QString& AFieldName) const
{
    if (!FLookupBuilt)
        BuildLookup();
    const int count = GetCount();
    if (FLastFound >= 0 && count > 0) {
        const int asked = FAskedNext[static_cast<size_t>(FLastFound)];
        // With six fields read as 0, 3, 5 for each record, the first round learns 3 after 0 and 5
        // after 3; after 5 the guess wraps to 0, so later rounds need no hashing.
        const int next = asked >= 0 ? asked : FLastFound + 1 < count ? FLastFound + 1 : 0;
        TField* f = FItems[static_cast<size_t>(next)].get();
        // Spelled exactly so and the first so; or the one field of its
        // folded name, which then also holds any exact spelling.
        if (FAloneFolded[static_cast<size_t>(next)] ? SameOrAsciiFolded(f->GetFieldName(), AFieldName)
                                                    : FFirstOfSpelling[static_cast<size_t>(next)] &&
                                                          SameName(f->GetFieldName(), AFieldName)) {
            FLastFound = next;
            return f;
        }
    }
    const TFoldedName folded(AFieldName);
    const size_t mask = FNameTable.size() - 1;
    for (size_t at = folded.Hash & mask;; at = (at + 1) & mask) {
        const TNameSlot& s = FNameTable[at];
        // An empty slot ends the probe sequence, so the name is not there. A failed search leaves
        // FLastFound and the learned order unchanged.
        if (s.Field < 0)
            return nullptr;
        if (!SameFolded(s, folded))
            continue;
        // The head of the chain is the answer unless an exact spelling follows: with "Name" and
        // "NAME", asking for "NAME" gives the second and "nAME" the first.
        int found = s.Field;
        // Names that differ only in letter case: the exact spelling first.
        if (FSameFolded[static_cast<size_t>(found)] >= 0 && FItems[static_cast<size_t>(found)]->GetFieldName() != AFieldName)
            for (int i = FSameFolded[static_cast<size_t>(found)]; i >= 0; i = FSameFolded[static_cast<size_t>(i)])
                if (FItems[static_cast<size_t>(i)]->GetFieldName() == AFieldName) {
                    found = i;
                    break;
                }
        // Only table searches teach a successor; a guess that was right needs no correction.
        if (FLastFound >= 0)
            FAskedNext[static_cast<size_t>(FLastFound)] = found;
        FLastFound = found;
        return FItems[static_cast<size_t>(found)].get();
    }
}

void TFields::NotFound(const QString& AFieldName) const
{
    // A named dataset is put in front, as in "Orders: Field 'ID' not found".
    const QString name = FDataSet ? FDataSet->objectName() : QString();
    const QString msg = QStringLiteral("Field '%1' not found").arg(AFieldName);
    throw EDatabaseError(name.isEmpty() ? msg : name + QStringLiteral(": ") + msg);
}

void TFields::Add(std::unique_ptr<TField> AField)
{
    // Set before the move below, which leaves AField empty.
    AField->FFields = this;
    FItems.push_back(std::move(AField));
    FLastFound = -1;
    if (FLookupBuilt) {
        // The per-field lists must reach the new count before InsertLookup indexes them. If no
        // lookup exists, BuildLookup will size them later.
        FSameFolded.push_back(-1);
        FFirstOfSpelling.push_back(1);
        FAloneFolded.push_back(0);
        FAskedNext.push_back(-1);
        InsertLookup(GetCount() - 1);
    }
}

void TFields::Clear()
{
    FItems.clear();
    // The remembered position would otherwise point past the emptied list when new fields are
    // searched.
    FLastFound = -1;
    // The old table may keep its contents for now: FindField rebuilds it before reading it.
    FLookupBuilt = false;
}
