#pragma once
// An ordered list of text lines with one attached object per line: the string
// list that the components share (statement texts, parameter lines, the
// capture-parameter store's entries, name lists).
//
// The list never owns the attached objects. Comparison of lines follows
// CaseSensitive: locale-aware either way, with or without regard to letter case.
// The text form puts CR LF after every line; reading a text splits it at every
// CR LF pair, lone CR and lone LF, and a final line break adds no line.

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TStringList {
public:
    TStringList() = default;
    explicit TStringList(const QStringList& ALines);
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;
    virtual ~TStringList() = default;

    int GetCount() const { return static_cast<int>(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }

    // Lines and objects by position; an index outside 0..Count-1 raises
    // EStringListError "List index out of bounds (i)".
    QString GetString(int AIndex) const;
    void SetString(int AIndex, const QString& AValue);
    QObject* GetObject(int AIndex) const;
    void SetObject(int AIndex, QObject* AObject);

    int Add(const QString& S);
    int AddObject(const QString& S, QObject* AObject);
    void Insert(int AIndex, const QString& S);
    void InsertObject(int AIndex, const QString& S, QObject* AObject);
    void Delete(int AIndex);
    void Clear();
    void Move(int ACurIndex, int ANewIndex);

    // Replaces the lines (and objects) with a copy of another list's.
    void Assign(const TStringList& ASource);
    void Assign(const QStringList& ALines);
    // Assign from ASource, or Clear when it is null: what a property setter
    // of a list does with the value it is given.
    void AssignOrClear(const TStringList* ASource);
    void AddStrings(const TStringList& ASource);
    bool Equals(const TStringList& AOther) const;

    int IndexOf(const QString& S) const;
    int IndexOfObject(const QObject* AObject) const;
    // Name=value access: the name of a line is its text before the first "=".
    int IndexOfName(const QString& AName) const;
    QString GetName(int AIndex) const;
    QString GetValueFromIndex(int AIndex) const;
    QString GetValue(const QString& AName) const;
    void SetValue(const QString& AName, const QString& AValue);

    // 0 when equal, <0 / >0 otherwise, honouring CaseSensitive.
    int CompareStrings(const QString& A, const QString& B) const;
    bool GetCaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool AValue);

    QString GetText() const;
    void SetText(const QString& AText);
    // Lines joined by a separator, without one after the last (for messages).
    QString Join(const QString& ASeparator) const;
    QStringList ToQStringList() const;

    // Fired after every change of the lines (not of attached objects); during
    // BeginUpdate/EndUpdate only once, at the last EndUpdate.
    std::function<void()> OnChange;
    // Fired before a change, so that an owner can refuse it by throwing.
    std::function<void()> OnChanging;
    void BeginUpdate();
    void EndUpdate();

    // Splits a text into lines as the text form does.
    static QStringList SplitLines(const QString& AText);

protected:
    void Changing();
    void Changed();

private:
    struct Item {
        QString S;
        QObject* O = nullptr;
    };
    void CheckIndex(int AIndex) const;

    std::vector<Item> FItems;
    bool FCaseSensitive = false;
    int FUpdateCount = 0;
    bool FChangedWhileUpdating = false;
};

using TStrings = TStringList;

Q_DECLARE_METATYPE(TStringList*)
