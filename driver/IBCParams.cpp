/*
 * Holds the values for a statement's placeholders and turns a statement text into the form the
 * server takes. ParseSQL scans the text, rebuilds the collection with one parameter per
 * placeholder occurrence, carries old values over by name and returns the text with "?" marks. A
 * parameter keeps its value either in FValue or, for the BLOB and memo types, as bytes in FBlob;
 * FDataType says which one counts, so the order of type and value changes matters. Writes pass
 * through StoreValue, and the typed getters convert what GetValue returns at the moment of
 * reading.
 */
#include "driver/IBCParams.h"

#include "driver/IBCValues.h"
#include "rtl/Exceptions.h"

#include <QBuffer>
#include <QFileDevice>
#include <QIODevice>

// ---------------------------------------------------------------------------
// TIBCBlob

void TIBCBlob::LoadFromStream(QIODevice* AStream)
{
    if (!AStream)
        throw EReadError(QStringLiteral("Stream read error"));
    // A seekable stream is read from its start, wherever its position stands. A sequential one
    // cannot go back, so it gives what is left in it.
    if (!AStream->isSequential())
        AStream->seek(0);
    const qint64 size = AStream->isSequential() ? -1 : AStream->size();
    // The bytes gather in a local array and reach FData after the last read, so an exception on
    // the way leaves the old content and the null flag untouched.
    QByteArray data;
    if (size >= 0) {
        data.resize(size);
        qint64 done = 0;
        // One read may deliver less than was asked for: 10 bytes can arrive as 6 and then 4. A
        // result of 0 or below before size is reached counts as an error, not as a shorter
        // content.
        while (done < size) {
            const qint64 n = AStream->read(data.data() + done, size - done);
            if (n <= 0)
                throw EReadError(QStringLiteral("Stream read error"));
            done += n;
        }
    } else {
        data = AStream->readAll();
    }
    FData = std::move(data);
    // A stream of no bytes still ends here, which makes the BLOB empty but not null.
    FNull = false;
}

void TIBCBlob::SaveToStream(QIODevice* AStream) const
{
    if (!AStream)
        throw EWriteError(QStringLiteral("Stream write error"));
    // Writing 3 bytes over an old content of 10 would leave 7 stale bytes behind them. QIODevice
    // has no common call for truncation, so buffers and files are emptied in their own ways.
    if (auto* buffer = qobject_cast<QBuffer*>(AStream)) {
        buffer->buffer().clear();
        buffer->seek(0);
    } else if (auto* file = qobject_cast<QFileDevice*>(AStream)) {
        file->resize(0);
        file->seek(0);
    } else if (!AStream->isSequential()) {
        AStream->seek(0);
    }
    // A partial write fails the comparison just as the -1 of an outright error does.
    if (AStream->write(FData) != FData.size())
        throw EWriteError(QStringLiteral("Stream write error"));
}

// ---------------------------------------------------------------------------
// TIBCParam

TIBCParam::TIBCParam() = default;

TIBCParam::~TIBCParam() = default;

// The position is searched for on each call instead of being stored, so removing a parameter needs
// no renumbering of those behind it.
int TIBCParam::GetIndex() const
{
    if (!FCollection)
        return -1;
    for (int i = 0; i < FCollection->GetCount(); ++i)
        if (FCollection->GetParam(i) == this)
            return i;
    return -1;
}

bool TIBCParam::IsBlobType(TFieldType AType)
{
    return AType == TFieldType::ftBlob || AType == TFieldType::ftMemo || AType == TFieldType::ftWideMemo;
}

QByteArray TIBCParam::BlobBytes(TFieldType AType, const QVariant& AValue, const char* AMethod) const
{
    if (AValue.typeId() == QMetaType::QByteArray)
        return AValue.toByteArray();
    // Text into a BLOB that is not text: one byte per character, as it reads.
    if (AType == TFieldType::ftBlob)
        return ibcvalues::BinaryBlobBytes(AValue.toString(), AMethod, ibcvalues::TBlobOwner::Parameter, FName);
    return AValue.toString().toUtf8();
}

// Moves the value between the two stores as the type changes. Going from one BLOB type to another
// leaves the bytes as they are: a memo turned into ftBlob then reads as its UTF-8 bytes.
void TIBCParam::SetDataType(TFieldType AValue)
{
    if (AValue == FDataType)
        return;
    // GetValue interprets the stores by FDataType, so the old value has to be read before the type
    // changes.
    const QVariant old = GetValue();
    if (IsBlobType(AValue)) {
        if (!IsBlobType(FDataType)) {
            // Built aside, because BlobBytes may throw for a character that does not fit one byte.
            // The parameter then still has its former type and value.
            auto blob = std::make_unique<TIBCBlob>();
            if (!old.isNull())
                blob->SetAsBytes(BlobBytes(AValue, old, "TIBCParam.SetDataType"));
            FBlob = std::move(blob);
            FValue.clear();
        }
        FDataType = AValue;
        return;
    }
    FDataType = AValue;
    FBlob.reset();
    FValue = old;
}

// A BLOB object without content reads as an invalid QVariant, an empty content as a valid one, so
// GetIsNull tells the two apart.
QVariant TIBCParam::GetValue() const
{
    if (IsBlobType(FDataType)) {
        if (!FBlob || FBlob->GetIsNull())
            return QVariant();
        if (FDataType == TFieldType::ftBlob)
            return FBlob->GetAsBytes();
        return QString::fromUtf8(FBlob->GetAsBytes());
    }
    return FValue;
}

void TIBCParam::SetValue(const QVariant& AValue)
{
    StoreValue(AValue, "TIBCParam.SetValue");
}

void TIBCParam::StoreValue(const QVariant& AValue, const char* AMethod)
{
    if (IsBlobType(FDataType)) {
        if (AValue.isNull()) {
            // The object is emptied, not replaced, so a pointer obtained from GetAsIbBlob stays
            // usable after a null is stored.
            if (FBlob)
                FBlob->Clear();
            else
                FBlob = std::make_unique<TIBCBlob>();
            return;
        }
        // Converted before FBlob is touched: if the text is refused, the previous content remains.
        const QByteArray bytes = BlobBytes(FDataType, AValue, AMethod);
        if (!FBlob)
            FBlob = std::make_unique<TIBCBlob>();
        FBlob->SetAsBytes(bytes);
        return;
    }
    // The value's type is adopted while the parameter has none. After a first value of 5 the type
    // is ftInteger, and a text passed to SetValue later is stored under that same type.
    if (FDataType == TFieldType::ftUnknown && !AValue.isNull()) {
        switch (AValue.typeId()) {
        case QMetaType::Bool: FDataType = TFieldType::ftBoolean; break;
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar: FDataType = TFieldType::ftSmallint; break;
        case QMetaType::Int:
        case QMetaType::UInt: FDataType = TFieldType::ftInteger; break;
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: FDataType = TFieldType::ftLargeint; break;
        case QMetaType::Float:
        case QMetaType::Double: FDataType = TFieldType::ftFloat; break;
        case QMetaType::QDate: FDataType = TFieldType::ftDate; break;
        case QMetaType::QTime: FDataType = TFieldType::ftTime; break;
        case QMetaType::QDateTime: FDataType = TFieldType::ftDateTime; break;
        case QMetaType::QByteArray:
            FDataType = TFieldType::ftBlob;
            // With the type now ftBlob, this second call takes the BLOB branch at the top and goes
            // no deeper.
            StoreValue(AValue, AMethod);
            return;
        default: FDataType = TFieldType::ftString; break;
        }
    }
    // Stored as given, without conversion to FDataType; a getter that needs another type converts
    // on reading and reports a value it cannot convert.
    FValue = AValue;
}

bool TIBCParam::GetIsNull() const
{
    return GetValue().isNull();
}

// Drops the value and keeps the type, since storing null does not change FDataType.
void TIBCParam::Clear()
{
    SetValue(QVariant());
}

QString TIBCParam::GetAsString() const
{
    const QVariant v = GetValue();
    // Bytes of no character set (a BLOB that is not text): one 8-bit
    // character each.
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(v.toByteArray());
    // QVariant would spell these "true" and "false"; GetAsBoolean accepts either spelling.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.typeId() == QMetaType::QDateTime) {
        // The wall clock in ISO form, without a zone: also for a value read
        // from the server (UTC) or a local one in a daylight-saving gap.
        const QDateTime dt = v.toDateTime();
        if (!dt.date().isValid() || !dt.time().isValid())
            return QString();
        // Date and time are formatted apart, so no zone rule can move the clock: 2024-03-31 02:30
        // gives "2024-03-31T02:30:00.000" even where that hour is skipped.
        return dt.date().toString(Qt::ISODate) + QLatin1Char('T') + dt.time().toString(Qt::ISODateWithMs);
    }
    return v.toString();
}

// A BLOB or memo parameter keeps its type and takes the text as bytes. Another type, ftInteger for
// instance, becomes ftString.
void TIBCParam::SetAsString(const QString& AValue)
{
    if (!IsBlobType(FDataType))
        FDataType = TFieldType::ftString;
    StoreValue(AValue, "TIBCParam.SetAsString");
}

int TIBCParam::GetAsInteger() const
{
    const QVariant v = GetValue();
    // Null reads as 0, as in the other numeric getters, so a caller that must tell it from a real
    // 0 asks GetIsNull first. An empty text is not null and raises EConvertError.
    if (v.isNull())
        return 0;
    bool ok = false;
    const int r = v.toInt(&ok);
    if (!ok)
        throw EConvertError(rtl::InvalidIntegerText(v.toString()));
    return r;
}

void TIBCParam::SetAsInteger(int AValue)
{
    // The type is set before the value so that StoreValue puts the number into FValue and has no
    // type left to infer. The other typed setters that assign FDataType directly rely on the same
    // order.
    FDataType = TFieldType::ftInteger;
    SetValue(AValue);
}

void TIBCParam::SetAsSmallInt(int AValue)
{
    FDataType = TFieldType::ftSmallint;
    SetValue(AValue);
}

qint64 TIBCParam::GetAsLargeInt() const
{
    const QVariant v = GetValue();
    if (v.isNull())
        return 0;
    bool ok = false;
    const qint64 r = v.toLongLong(&ok);
    if (!ok)
        throw EConvertError(rtl::InvalidIntegerText(v.toString()));
    return r;
}

void TIBCParam::SetAsLargeInt(qint64 AValue)
{
    FDataType = TFieldType::ftLargeint;
    SetValue(AValue);
}

double TIBCParam::GetAsFloat() const
{
    const QVariant v = GetValue();
    if (v.isNull())
        return 0;
    bool ok = false;
    const double r = v.toDouble(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
    return r;
}

void TIBCParam::SetAsFloat(double AValue)
{
    FDataType = TFieldType::ftFloat;
    SetValue(AValue);
}

void TIBCParam::SetAsBCD(const QString& AValue)
{
    FDataType = TFieldType::ftBCD;
    SetValue(AValue);
}

// Text counts as a boolean when it spells True or False in any letter case, so "1" raises an
// error. Other values go through QVariant: a number other than 0 is true, and null is false.
bool TIBCParam::GetAsBoolean() const
{
    const QVariant v = GetValue();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
        throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(s));
    }
    return v.toBool();
}

void TIBCParam::SetAsBoolean(bool AValue)
{
    FDataType = TFieldType::ftBoolean;
    SetValue(AValue);
}

QDateTime TIBCParam::GetAsDateTime() const
{
    const QVariant v = GetValue();
    switch (v.typeId()) {
    case QMetaType::QDate: return ibcvalues::MakeDateTime(v.toDate(), QTime(0, 0));
    // A time without a date is placed on the zero day of the TDateTime calendar: 14:30 becomes
    // 1899-12-30 14:30. A date without a time gets midnight.
    case QMetaType::QTime: return ibcvalues::MakeDateTime(QDate(1899, 12, 30), v.toTime());
    case QMetaType::QString: return ibcvalues::ParseDateTime(v.toString());
    default: return v.toDateTime();
    }
}

void TIBCParam::SetAsDateTime(const QDateTime& AValue)
{
    FDataType = TFieldType::ftDateTime;
    SetValue(AValue);
}

void TIBCParam::SetAsDate(const QDate& AValue)
{
    FDataType = TFieldType::ftDate;
    SetValue(AValue);
}

void TIBCParam::SetAsTime(const QTime& AValue)
{
    FDataType = TFieldType::ftTime;
    SetValue(AValue);
}

QByteArray TIBCParam::GetAsBytes() const
{
    // Memo bytes are returned as stored. Going through GetValue would decode and encode them again
    // and alter any that are not valid UTF-8.
    if (IsBlobType(FDataType))
        return FBlob ? FBlob->GetAsBytes() : QByteArray();
    const QVariant v = GetValue();
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
}

void TIBCParam::SetAsBlob(const QByteArray& AValue)
{
    SetDataType(TFieldType::ftBlob);
    SetValue(AValue);
}

// The text is held as UTF-8 in FBlob, so GetAsBytes and the BLOB's GetSize count bytes, not
// characters: "é" counts as 2.
void TIBCParam::SetAsMemo(const QString& AValue)
{
    SetDataType(TFieldType::ftMemo);
    SetValue(AValue);
}

// The parameter owns the returned object. The pointer ends with a change to a type that is not a
// BLOB, with Assign into this parameter or with its destruction. Asking for the object does not
// give it content, so a null parameter stays null.
TIBCBlob* TIBCParam::GetAsIbBlob()
{
    if (FDataType == TFieldType::ftUnknown)
        SetDataType(TFieldType::ftBlob);
    if (!IsBlobType(FDataType))
        return nullptr;
    if (!FBlob)
        FBlob = std::make_unique<TIBCBlob>();
    return FBlob.get();
}

// FCollection is left alone: the target stays in its own collection. BLOB bytes go into an object
// of the target's own, so later edits of one parameter do not show in the other.
void TIBCParam::Assign(const TIBCParam& ASource)
{
    // Without this test FBlob.reset below would destroy the content that is about to be copied.
    if (&ASource == this)
        return;
    const QVariant value = ASource.GetValue();
    FName = ASource.FName;
    FParamType = ASource.FParamType;
    FSize = ASource.FSize;
    FBlob.reset();
    FValue.clear();
    FDataType = ASource.FDataType;
    if (IsBlobType(FDataType)) {
        FBlob = std::make_unique<TIBCBlob>();
        if (ASource.FBlob && !ASource.FBlob->GetIsNull())
            FBlob->SetAsBytes(ASource.FBlob->GetAsBytes());
    } else {
        FValue = value;
    }
}

// ---------------------------------------------------------------------------
// TDAParams

TDAParams::TDAParams(QObject* AOwner) : QObject(AOwner), FOwner(AOwner)
{
    // The default item class. A subclass swaps the factory through SetItemFactory; parameters made
    // before that keep the class they have.
    FItemFactory = [] { return std::make_unique<TIBCParam>(); };
}

TDAParams::~TDAParams() = default;

void TDAParams::CheckIndex(int AIndex) const
{
    if (AIndex < 0 || AIndex >= GetCount())
        throw EArgumentOutOfRangeException(QStringLiteral("Argument out of range"));
}

std::unique_ptr<TIBCParam> TDAParams::NewItem() const
{
    return FItemFactory();
}

TIBCParam* TDAParams::GetParam(int AIndex) const
{
    CheckIndex(AIndex);
    return FItems[static_cast<size_t>(AIndex)].get();
}

// In "A = :ID OR B = :ID" both items are named ID, so GetItem(1) returns the item at 0 while
// GetParam(1) returns the second one itself. Unnamed "?" items are reached by position alone.
TIBCParam* TDAParams::GetItem(int AIndex) const
{
    TIBCParam* p = GetParam(AIndex);
    if (p->GetName().isEmpty())
        return p;
    return ParamByName(p->GetName());
}

// The index is checked even when ASource is null, in which case nothing is copied. Assign brings
// the source's name along, so the item may be found under another name afterwards.
void TDAParams::SetItem(int AIndex, const TIBCParam* ASource)
{
    TIBCParam* p = GetParam(AIndex);
    if (ASource)
        p->Assign(*ASource);
}

TIBCParam* TDAParams::FindParam(const QString& AValue) const
{
    for (const auto& p : FItems)
        if (QString::localeAwareCompare(p->GetName().toUpper(), AValue.toUpper()) == 0)
            return p.get();
    return nullptr;
}

TIBCParam* TDAParams::ParamByName(const QString& AValue) const
{
    TIBCParam* p = FindParam(AValue);
    if (!p)
        throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(AValue));
    return p;
}

TIBCParam* TDAParams::Add()
{
    auto item = NewItem();
    // GetIndex depends on this back pointer, so it is set before the item joins the list.
    item->FCollection = this;
    FItems.push_back(std::move(item));
    return FItems.back().get();
}

TIBCParam* TDAParams::CreateParam(TFieldType AFieldType, const QString& AName, TParamType AParamType)
{
    TIBCParam* p = Add();
    p->SetName(AName);
    p->SetDataType(AFieldType);
    p->SetParamType(AParamType);
    return p;
}

// Erasing destroys the parameter, and AParam must not be used afterwards. A pointer that is not in
// the collection is ignored.
void TDAParams::RemoveParam(TIBCParam* AParam)
{
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if (it->get() == AParam) {
            FItems.erase(it);
            return;
        }
}

void TDAParams::Clear()
{
    FItems.clear();
}

void TDAParams::Assign(const TDAParams& ASource)
{
    if (&ASource == this)
        return;
    // The copies are complete before FItems is replaced, so an exception keeps the old list.
    // Afterwards pointers to the former parameters are no longer valid.
    std::vector<std::unique_ptr<TIBCParam>> items;
    for (const auto& src : ASource.FItems) {
        auto p = NewItem();
        p->FCollection = this;
        p->Assign(*src);
        items.push_back(std::move(p));
    }
    FItems = std::move(items);
}

// Besides the value, Assign copies type, direction and size. Parameters without a counterpart in
// ASource stay as they are.
void TDAParams::AssignValues(const TDAParams& ASource)
{
    for (const auto& p : FItems)
        if (const TIBCParam* src = ASource.FindParam(p->GetName()))
            p->Assign(*src);
}

// With ADoCreate false the collection is not touched and just the rewritten text is returned.
QString TDAParams::ParseSQL(const QString& ASQL, bool ADoCreate)
{
    const std::vector<TSQLPlaceholder> holders = ParseSQLPlaceholders(ASQL);
    if (ADoCreate) {
        std::vector<std::unique_ptr<TIBCParam>> old = std::move(FItems);
        FItems.clear();
        for (const TSQLPlaceholder& h : holders) {
            TIBCParam* p = Add();
            p->SetName(h.Name);
            p->SetParamType(TParamType::ptInput);
            if (h.Name.isEmpty())
                continue;
            // Output parameters are passed over, so a result returned by an earlier execution does
            // not become the input of a placeholder with the same name.
            for (const auto& o : old)
                if (o->GetParamType() != TParamType::ptOutput &&
                    o->GetName().compare(h.Name, Qt::CaseInsensitive) == 0) {
                    p->Assign(*o);
                    // Assign has just copied the old spelling of the name; the spelling in the new
                    // text wins.
                    p->SetName(h.Name);
                    break;
                }
        }
    }
    return ReplacePlaceholders(ASQL, holders);
}

// ---------------------------------------------------------------------------
// Placeholder parsing

namespace {
bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Position after the blanks and comments that start at AFrom.
int SkipBlanksAndComments(const QString& ASQL, int AFrom)
{
    const int n = static_cast<int>(ASQL.size());
    int i = AFrom;
    while (i < n) {
        // Blanks and both comment styles may follow one another in any order, so the loop goes on
        // until something else appears. An unclosed block comment runs to the end of the text.
        if (ASQL[i].isSpace()) {
            ++i;
        } else if (ASQL[i] == QLatin1Char('-') && i + 1 < n && ASQL[i + 1] == QLatin1Char('-')) {
            while (i < n && ASQL[i] != QLatin1Char('\n') && ASQL[i] != QLatin1Char('\r'))
                ++i;
        } else if (ASQL[i] == QLatin1Char('/') && i + 1 < n && ASQL[i + 1] == QLatin1Char('*')) {
            const int end = ASQL.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    return i;
}

// Matches the keyword AWord at AFrom (whole word, any letter case); gives the
// position after it, or -1.
int MatchKeyword(const QString& ASQL, int AFrom, QLatin1String AWord)
{
    const int end = AFrom + static_cast<int>(AWord.size());
    if (end > ASQL.size() || QStringView(ASQL).mid(AFrom, AWord.size()).compare(AWord, Qt::CaseInsensitive) != 0)
        return -1;
    // Rejects a longer word that merely begins with the keyword, such as EXECUTED for EXECUTE.
    if (end < ASQL.size() && IsNameChar(ASQL[end]))
        return -1;
    return end;
}

// True for an EXECUTE BLOCK statement: its placeholders are those of the
// header only; after the header's AS, ":NAME" is one of the block's own
// variables.
bool IsExecuteBlock(const QString& ASQL)
{
    int i = MatchKeyword(ASQL, SkipBlanksAndComments(ASQL, 0), QLatin1String("EXECUTE"));
    if (i < 0)
        return false;
    const int j = SkipBlanksAndComments(ASQL, i);
    // At least one blank or comment must separate the two words, hence j > i.
    return j > i && MatchKeyword(ASQL, j, QLatin1String("BLOCK")) >= 0;
}
}  // namespace

// A single pass from left to right that steps over quoted text and comments as units, so a ":" or
// "?" inside them is not seen. Results come out in text order and do not overlap, which
// ReplacePlaceholders depends on.
std::vector<TSQLPlaceholder> ParseSQLPlaceholders(const QString& ASQL)
{
    std::vector<TSQLPlaceholder> result;
    const int n = static_cast<int>(ASQL.size());
    const bool executeBlock = IsExecuteBlock(ASQL);
    int depth = 0;  // parentheses, for the block header's AS
    int i = 0;
    while (i < n) {
        const QChar c = ASQL[i];
        if (executeBlock && IsNameChar(c)) {
            int j = i + 1;
            while (j < n && IsNameChar(ASQL[j]))
                ++j;
            // "EXECUTE BLOCK (X INTEGER = :X) AS ... :Y" yields X alone. Words are taken whole, so
            // the "as" in "BASE" does not match, and an AS within parentheses does not end the
            // header.
            if (depth == 0 && j - i == 2 && MatchKeyword(ASQL, i, QLatin1String("AS")) == j)
                break;  // the body: no more placeholders
            i = j;
        } else if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
            depth += c == QLatin1Char('(') ? 1 : -1;
            ++i;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A literal or a quoted identifier; a doubled quote stays inside.
            ++i;
            while (i < n) {
                if (ASQL[i] == c) {
                    if (i + 1 < n && ASQL[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && ASQL[i + 1] == QLatin1Char('-')) {
            while (i < n && ASQL[i] != QLatin1Char('\n') && ASQL[i] != QLatin1Char('\r'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && ASQL[i + 1] == QLatin1Char('*')) {
            const int end = ASQL.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('?')) {
            result.push_back({QString(), i, 1});
            ++i;
        } else if (c == QLatin1Char(':')) {
            if (i + 1 < n && ASQL[i + 1] == QLatin1Char(':')) {
                // A doubled colon is stepped over as a pair; otherwise the second one would start
                // a placeholder.
                i += 2;
                continue;
            }
            if (i + 1 < n && ASQL[i + 1] == QLatin1Char('"')) {
                const int end = ASQL.indexOf(QLatin1Char('"'), i + 2);
                // For :"A b" at position 10 the closing quote is at 15: the name has 15 - 10 - 2 =
                // 3 characters and the placeholder 6. An empty or unclosed name gives none; just
                // the colon is skipped, and the quote is then scanned as ordinary quoted text.
                if (end > i + 2) {
                    result.push_back({ASQL.mid(i + 2, end - i - 2), i, end - i + 1});
                    i = end + 1;
                    continue;
                }
                ++i;
                continue;
            }
            int j = i + 1;
            while (j < n && IsNameChar(ASQL[j]))
                ++j;
            // A colon with no name character after it gives no placeholder; j is already past it,
            // so the scan still advances.
            if (j > i + 1)
                result.push_back({ASQL.mid(i + 1, j - i - 1), i, j - i});
            i = j;
        } else {
            ++i;
        }
    }
    return result;
}

// Start and Length must come from parsing this same ASQL. In "a=:ID and b=?" the placeholders are
// (2, 3) and (12, 1); the pieces "a=" and " and b=" are copied between the marks, giving "a=? and
// b=?".
QString ReplacePlaceholders(const QString& ASQL, const std::vector<TSQLPlaceholder>& APlaceholders)
{
    if (APlaceholders.empty())
        return ASQL;
    QString out;
    out.reserve(ASQL.size());
    int pos = 0;
    for (const TSQLPlaceholder& h : APlaceholders) {
        out += QStringView(ASQL).mid(pos, h.Start - pos);
        out += QLatin1Char('?');
        pos = h.Start + h.Length;
    }
    out += QStringView(ASQL).mid(pos);
    return out;
}
