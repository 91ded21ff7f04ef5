/*
 * Keeps the lines and their attached object pointers together in one vector, so a position
 * addresses both. A method that edits lines calls Changing, alters FItems and then calls Changed,
 * so a handler that throws from OnChanging leaves the list as it was. FUpdateCount ties the two
 * notifiers together: while it is above zero, OnChanging is skipped and OnChange is put off until
 * the last EndUpdate. Name=value writing and the text form are built on the basic edits and notify
 * through them.
 */
#include "rtl/StringList.h"

#include "rtl/Exceptions.h"

TStringList::TStringList(const QStringList& ALines)
{
    FItems.reserve(ALines.size());
    for (const QString& s : ALines)
        FItems.push_back({s, nullptr});
}

void TStringList::CheckIndex(int AIndex) const
{
    if (AIndex < 0 || AIndex >= GetCount())
        throw EStringListError(rtl::ListIndexErrorText(AIndex));
}

QString TStringList::GetString(int AIndex) const
{
    CheckIndex(AIndex);
    return FItems[AIndex].S;
}

void TStringList::SetString(int AIndex, const QString& AValue)
{
    CheckIndex(AIndex);
    Changing();
    FItems[AIndex].S = AValue;
    Changed();
}

QObject* TStringList::GetObject(int AIndex) const
{
    CheckIndex(AIndex);
    return FItems[AIndex].O;
}

void TStringList::SetObject(int AIndex, QObject* AObject)
{
    CheckIndex(AIndex);
    FItems[AIndex].O = AObject;
}

int TStringList::Add(const QString& S) { return AddObject(S, nullptr); }

int TStringList::AddObject(const QString& S, QObject* AObject)
{
    Changing();
    FItems.push_back({S, AObject});
    Changed();
    return GetCount() - 1;
}

void TStringList::Insert(int AIndex, const QString& S) { InsertObject(AIndex, S, nullptr); }

void TStringList::InsertObject(int AIndex, const QString& S, QObject* AObject)
{
    // Count itself is a valid position here and appends, so CheckIndex, which stops at Count-1,
    // would be too strict.
    if (AIndex < 0 || AIndex > GetCount())
        throw EStringListError(rtl::ListIndexErrorText(AIndex));
    Changing();
    FItems.insert(FItems.begin() + AIndex, Item{S, AObject});
    Changed();
}

void TStringList::Delete(int AIndex)
{
    CheckIndex(AIndex);
    Changing();
    FItems.erase(FItems.begin() + AIndex);
    Changed();
}

void TStringList::Clear()
{
    // An already empty list returns before either handler runs.
    if (FItems.empty())
        return;
    Changing();
    FItems.clear();
    Changed();
}

void TStringList::Move(int ACurIndex, int ANewIndex)
{
    if (ACurIndex == ANewIndex)
        return;
    CheckIndex(ACurIndex);
    CheckIndex(ANewIndex);
    Changing();
    Item item = FItems[ACurIndex];
    // ANewIndex is the line's final position, counted after the removal: moving 0 to 2 in a, b, c,
    // d first leaves b, c, d and then gives b, c, a, d.
    FItems.erase(FItems.begin() + ACurIndex);
    FItems.insert(FItems.begin() + ANewIndex, item);
    Changed();
}

void TStringList::Assign(const TStringList& ASource)
{
    if (&ASource == this)
        return;
    Changing();
    FItems = ASource.FItems;
    Changed();
}

void TStringList::AssignOrClear(const TStringList* ASource)
{
    if (ASource)
        Assign(*ASource);
    else
        Clear();
}

void TStringList::Assign(const QStringList& ALines)
{
    Changing();
    FItems.clear();
    for (const QString& s : ALines)
        FItems.push_back({s, nullptr});
    Changed();
}

void TStringList::AddStrings(const TStringList& ASource)
{
    Changing();
    const std::vector<Item> copy = ASource.FItems;  // ASource may be this list
    // Inserting from the vector's own iterators would read storage that the growth may move. With
    // the copy, a, b added to itself gives a, b, a, b.
    FItems.insert(FItems.end(), copy.begin(), copy.end());
    Changed();
}

// Compares the texts exactly, whatever FCaseSensitive says, and ignores the attached objects.
bool TStringList::Equals(const TStringList& AOther) const
{
    if (GetCount() != AOther.GetCount())
        return false;
    for (int i = 0; i < GetCount(); ++i)
        if (FItems[i].S != AOther.FItems[i].S)
            return false;
    return true;
}

int TStringList::CompareStrings(const QString& A, const QString& B) const
{
    if (FCaseSensitive)
        return QString::localeAwareCompare(A, B);
    return QString::localeAwareCompare(A.toUpper(), B.toUpper());
}

void TStringList::SetCaseSensitive(bool AValue) { FCaseSensitive = AValue; }

int TStringList::IndexOf(const QString& S) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (CompareStrings(FItems[i].S, S) == 0)
            return i;
    return -1;
}

int TStringList::IndexOfObject(const QObject* AObject) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (FItems[i].O == AObject)
            return i;
    return -1;
}

QString TStringList::GetName(int AIndex) const
{
    const QString s = GetString(AIndex);
    const qsizetype p = s.indexOf(u'=');
    return p < 0 ? QString() : s.left(p);
}

QString TStringList::GetValueFromIndex(int AIndex) const
{
    const QString s = GetString(AIndex);
    const qsizetype p = s.indexOf(u'=');
    return p < 0 ? QString() : s.mid(p + 1);
}

int TStringList::IndexOfName(const QString& AName) const
{
    for (int i = 0; i < GetCount(); ++i) {
        const QString& s = FItems[i].S;
        const qsizetype p = s.indexOf(u'=');
        // p may be 0: a line "=x" has the empty name and is found by it, while a line without "="
        // is passed over.
        if (p >= 0 && CompareStrings(s.left(p), AName) == 0)
            return i;
    }
    return -1;
}

QString TStringList::GetValue(const QString& AName) const
{
    const int i = IndexOfName(AName);
    return i < 0 ? QString() : GetValueFromIndex(i);
}

void TStringList::SetValue(const QString& AName, const QString& AValue)
{
    const int i = IndexOfName(AName);
    // An empty value removes the line instead of storing "A=". Otherwise an existing line is
    // rewritten with the caller's spelling of the name and keeps its object, since SetString
    // touches only the text.
    if (AValue.isEmpty()) {
        if (i >= 0)
            Delete(i);
    } else if (i < 0) {
        Add(AName + u'=' + AValue);
    } else {
        SetString(i, AName + u'=' + AValue);
    }
}

QString TStringList::GetText() const
{
    QString result;
    qsizetype size = 0;
    // The 2 is the CR LF after each line: "A=1" and "B=" need 5 + 4 = 9 characters.
    for (const Item& it : FItems)
        size += it.S.size() + 2;
    result.reserve(size);
    for (const Item& it : FItems) {
        result += it.S;
        result += QLatin1String("\r\n");
    }
    return result;
}

QStringList TStringList::SplitLines(const QString& AText)
{
    QStringList lines;
    const qsizetype n = AText.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = AText[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(AText.mid(start, i - start));
            // A CR LF pair is stepped over as one break. In "a\r\n\nb" the pair ends "a", the next
            // LF ends an empty line, and the result is "a", "", "b".
            if (c == u'\r' && i + 1 < n && AText[i + 1] == u'\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    // After a final line break start equals n, so no empty line is added; an empty text gives no
    // lines at all.
    if (start < n)
        lines.append(AText.mid(start));
    return lines;
}

void TStringList::SetText(const QString& AText) { Assign(SplitLines(AText)); }

QString TStringList::Join(const QString& ASeparator) const { return ToQStringList().join(ASeparator); }

QStringList TStringList::ToQStringList() const
{
    QStringList out;
    out.reserve(GetCount());
    for (const Item& it : FItems)
        out.append(it.S);
    return out;
}

void TStringList::BeginUpdate()
{
    // Only the outermost call resets the flag, so a nested one keeps a change already recorded.
    if (FUpdateCount == 0)
        FChangedWhileUpdating = false;
    ++FUpdateCount;
}

void TStringList::EndUpdate()
{
    // A surplus EndUpdate is ignored and never takes the count below zero.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FChangedWhileUpdating) {
        FChangedWhileUpdating = false;
        if (OnChange)
            OnChange();
    }
}

void TStringList::Changing()
{
    if (FUpdateCount == 0 && OnChanging)
        OnChanging();
}

void TStringList::Changed()
{
    if (FUpdateCount > 0) {
        FChangedWhileUpdating = true;
        return;
    }
    if (OnChange)
        OnChange();
}
