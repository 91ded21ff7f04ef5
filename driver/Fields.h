#pragma once
// Fields of an open dataset: one per result column, reading the dataset's
// current record. A field converts its value only when it is read; it holds
// no copy of it (only the buffer of the last text it gave, for the next).

#include "driver/DB.h"
#include "driver/IBCColumn.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

class TCustomDADataSet;
class TFields;
class TFoldedName;

class TField : public QObject {
    Q_OBJECT
public:
    TField(TCustomDADataSet* ADataSet, int AIndex, const TIBCColumn& AColumn, TFieldType ADataType);
    ~TField() override;

    TCustomDADataSet* GetDataSet() const { return FDataSet; }
    const QString& GetFieldName() const { return FFieldName; }
    void SetFieldName(const QString& AValue);
    // Position among the dataset's fields, from 0.
    int GetIndex() const { return FIndex; }
    // Position of the result column, from 1.
    int GetFieldNo() const { return FIndex + 1; }
    TFieldType GetDataType() const { return FDataType; }
    // Characters of a text column (bytes for other kinds).
    int GetSize() const;
    // "RELATION.FIELD" of the origin column, empty for an expression.
    QString GetOrigin() const;
    const TIBCColumn& GetColumn() const { return FColumn; }

    // The column's default value as an SQL expression ("0", "'N'",
    // "CURRENT_DATE"); filled from the server when the dataset's options ask
    // for it.
    QString GetDefaultExpression() const { return FDefaultExpression; }
    void SetDefaultExpression(const QString& AValue) { FDefaultExpression = AValue; }
    bool GetRequired() const { return FRequired; }
    void SetRequired(bool AValue) { FRequired = AValue; }
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool AValue) { FReadOnly = AValue; }

    // --- reading the current record ----------------------------------------
    bool GetIsNull() const;
    QString GetAsString() const;
    // A whole number; EConvertError when the value is not one or out of range.
    int GetAsInteger() const;
    qint64 GetAsLargeInt() const;
    double GetAsFloat() const;
    bool GetAsBoolean() const;
    QDateTime GetAsDateTime() const;
    QByteArray GetAsBytes() const;
    QVariant GetAsVariant() const;
    QVariant GetValue() const { return GetAsVariant(); }
    // The value the record had before the edit in progress.
    QVariant GetOldValue() const;
    // The value (AOld: before the edit in progress) as a statement hands it
    // back to the server: an array that the edit did not replace as the
    // array the server holds (a TIBCArrayRef), whose elements are not read;
    // anything else as GetAsVariant or GetOldValue gives it.
    QVariant GetServerValue(bool AOld) const;

    // --- writing (the dataset must be in edit or insert state) -------------
    // Text written to a BLOB that is not text is one byte per character, as
    // it reads (the driver error for a character above U+00FF).
    void SetAsString(const QString& AValue);
    void SetAsInteger(int AValue);
    void SetAsLargeInt(qint64 AValue);
    void SetAsFloat(double AValue);
    void SetAsBoolean(bool AValue);
    void SetAsDateTime(const QDateTime& AValue);
    void SetAsBytes(const QByteArray& AValue);
    void SetAsVariant(const QVariant& AValue);
    void SetValue(const QVariant& AValue) { SetAsVariant(AValue); }
    void Clear() { SetAsVariant(QVariant()); }

private:
    friend class TFields;
    // The value, from a variant held in place of the fetched one or from
    // the record; an array's elements read.
    QVariant RawVariant(bool AOld) const;
    // SetAsVariant, with the method to name in an error.
    void StoreValue(const QVariant& AValue, const char* AMethod);

    TCustomDADataSet* FDataSet;
    TFields* FFields = nullptr;  // the collection that holds the field
    int FIndex;
    TIBCColumn FColumn;
    TFieldType FDataType;
    QString FFieldName;
    // The last text read, whose buffer the next read reuses once the reader
    // has let go of it.
    mutable QString FText;
    QString FDefaultExpression;
    bool FRequired = false;
    bool FReadOnly = false;
};

class TFields {
public:
    explicit TFields(TCustomDADataSet* ADataSet) : FDataSet(ADataSet) {}
    TFields(const TFields&) = delete;
    TFields& operator=(const TFields&) = delete;

    int GetCount() const { return static_cast<int>(FItems.size()); }
    // EArgumentOutOfRangeException outside 0..Count-1.
    TField* GetField(int AIndex) const;
    TField* operator[](int AIndex) const { return GetField(AIndex); }
    // The field of a name: the first spelled exactly so, else the first
    // whose name differs from it only in letter case; or none. In constant
    // time, whatever the order and spelling of the names asked for.
    TField* FindField(const QString& AFieldName) const;
    // As FindField; EDatabaseError "Field '%s' not found" when missing.
    TField* FieldByName(const QString& AFieldName) const
    {
        if (TField* f = FindField(AFieldName))
            return f;
        NotFound(AFieldName);
    }

    void Add(std::unique_ptr<TField> AField);
    void Clear();

private:
    friend class TField;
    // A field's name changed: the lookup table is built anew when next used.
    void NamesChanged() { FLookupBuilt = false; }
    [[noreturn]] void NotFound(const QString& AFieldName) const;
    void BuildLookup() const;
    void InsertLookup(int AIndex) const;
    void GrowLookup() const;

    TCustomDADataSet* FDataSet;
    std::vector<std::unique_ptr<TField>> FItems;

    // The lookup: a hash table of the names folded as a comparison without
    // regard to letter case folds them, built at the first lookup after the
    // list or a name changed, and kept up to date as fields are added. Its
    // slots hold the first field of each folded name, with that name in
    // words of four UTF-16 units to compare with; the later fields whose
    // names fold the same are chained from it in field order (FSameFolded).
    // A name spelled exactly as a field's gives the first field of that
    // spelling, any other spelling the first of the folded name.
    struct TNameSlot {
        quint32 Hash = 0;
        int Field = -1;      // -1: empty
        size_t Units = 0;    // of the folded name
        size_t WordsAt = 0;  // where its words start in FFoldedWords
    };
    bool SameFolded(const TNameSlot& ASlot, const TFoldedName& AName) const;
    mutable std::vector<TNameSlot> FNameTable;  // size a power of two, at most half full
    mutable std::vector<quint64> FFoldedWords;  // the folded names of the slots
    mutable std::vector<int> FSameFolded;       // per field: the next of its folded name, or -1
    // Per field: no field before it has exactly its name.
    mutable std::vector<char> FFirstOfSpelling;
    // Per field: no other field's name folds as its name does.
    mutable std::vector<char> FAloneFolded;
    mutable bool FLookupBuilt = false;
    // Readers mostly ask for the same fields in the same order record after
    // record: the field asked for after the one found last, the previous
    // time that one was found (at first the field after it), is tried
    // first, by its exact spelling, or without regard to the case of ASCII
    // letters where its folded name is its own.
    mutable int FLastFound = -1;
    mutable std::vector<int> FAskedNext;   // per field: the one found after it, or -1
};
