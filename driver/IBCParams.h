#pragma once
// Statement parameters: the values that the placeholders of a statement take.
//
// TDAParams is the general parameter collection, TIBCParam the Firebird
// parameter with its BLOB object (TIBCBlob). A collection creates its items
// through an item factory, so that a subclass of the collection makes the
// parameters of its own class whether it parses a statement or a caller adds
// one.

#include "driver/DB.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class TDAParams;

enum class TParamType : int { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };
enum class TParamsChangeType : int { ctGenerated, ctUsers, ctUserChecked };

// The content of a BLOB parameter, kept on the client until the statement
// that uses it is executed.
class TIBCBlob {
public:
    TIBCBlob() = default;

    // Empties the BLOB, then fills it with every byte of AStream from its
    // beginning. A stream that cannot be read to its end raises EReadError
    // and leaves the BLOB as it was.
    void LoadFromStream(QIODevice* AStream);
    // Truncates AStream to nothing and writes the BLOB's bytes into it; the
    // stream is left at its end. A failed write raises EWriteError.
    void SaveToStream(QIODevice* AStream) const;

    QByteArray GetAsBytes() const { return FData; }
    void SetAsBytes(const QByteArray& AData)
    {
        FData = AData;
        FNull = false;
    }
    qint64 GetSize() const { return FData.size(); }
    // A BLOB that was never given content (or was cleared) is null; an empty
    // content is not.
    bool GetIsNull() const { return FNull; }
    void Clear()
    {
        FData.clear();
        FNull = true;
    }

private:
    QByteArray FData;
    bool FNull = true;
};

class TIBCParam {
public:
    TIBCParam();
    virtual ~TIBCParam();
    TIBCParam(const TIBCParam&) = delete;
    TIBCParam& operator=(const TIBCParam&) = delete;

    TDAParams* GetCollection() const { return FCollection; }
    // Position in the collection, or -1 when the parameter belongs to none.
    int GetIndex() const;

    QString GetName() const { return FName; }
    void SetName(const QString& AValue) { FName = AValue; }
    TFieldType GetDataType() const { return FDataType; }
    // Changing the type keeps a value that converts to it and clears one that
    // does not.
    void SetDataType(TFieldType AValue);
    TParamType GetParamType() const { return FParamType; }
    void SetParamType(TParamType AValue) { FParamType = AValue; }
    int GetSize() const { return FSize; }
    void SetSize(int AValue) { FSize = AValue; }

    // The value. A BLOB parameter gives its bytes (ftBlob) or its text (memo
    // types); text written to an ftBlob parameter is one byte per character,
    // as its text reads (the driver error for a character above U+00FF).
    // Writing a value to a parameter of no type gives it the value's type;
    // writing null keeps the type.
    QVariant GetValue() const;
    void SetValue(const QVariant& AValue);

    bool GetIsNull() const;
    void Clear();

    QString GetAsString() const;
    void SetAsString(const QString& AValue);
    int GetAsInteger() const;
    void SetAsInteger(int AValue);
    void SetAsSmallInt(int AValue);
    qint64 GetAsLargeInt() const;
    void SetAsLargeInt(qint64 AValue);
    double GetAsFloat() const;
    void SetAsFloat(double AValue);
    // Exact decimal text ("-12.3400"); stored as a text so no digit is lost.
    void SetAsBCD(const QString& AValue);
    bool GetAsBoolean() const;
    void SetAsBoolean(bool AValue);
    QDateTime GetAsDateTime() const;
    void SetAsDateTime(const QDateTime& AValue);
    void SetAsDate(const QDate& AValue);
    void SetAsTime(const QTime& AValue);
    QByteArray GetAsBytes() const;
    void SetAsBlob(const QByteArray& AValue);
    void SetAsMemo(const QString& AValue);

    // The BLOB object of a BLOB or memo parameter; a parameter of no type
    // becomes ftBlob first. Any other type has none (nullptr).
    TIBCBlob* GetAsIbBlob();
    const TIBCBlob* FindIbBlob() const { return FBlob.get(); }

    // Takes over name, types, size and value of ASource.
    virtual void Assign(const TIBCParam& ASource);

private:
    friend class TDAParams;
    static bool IsBlobType(TFieldType AType);
    // The bytes a BLOB parameter of type AType holds for AValue: bytes as
    // they are, text as UTF-8 in a memo and one byte per character in
    // ftBlob (the driver error, naming AMethod, for a character that is not
    // one byte).
    QByteArray BlobBytes(TFieldType AType, const QVariant& AValue, const char* AMethod) const;
    // SetValue, with the method to name in an error.
    void StoreValue(const QVariant& AValue, const char* AMethod);

    TDAParams* FCollection = nullptr;
    QString FName;
    TFieldType FDataType = TFieldType::ftUnknown;
    TParamType FParamType = TParamType::ptUnknown;
    int FSize = 0;
    QVariant FValue;
    std::unique_ptr<TIBCBlob> FBlob;
};

class TDAParams : public QObject {
    Q_OBJECT
public:
    using TItemFactory = std::function<std::unique_ptr<TIBCParam>()>;

    // AOwner is the object the collection belongs to (a statement); it is also
    // the Qt parent that frees the collection.
    explicit TDAParams(QObject* AOwner = nullptr);
    ~TDAParams() override;

    QObject* GetOwner() const { return FOwner; }

    int GetCount() const { return static_cast<int>(FItems.size()); }
    // The parameter at a position itself; EArgumentOutOfRangeException outside.
    TIBCParam* GetParam(int AIndex) const;
    // Item access: the parameter at a position, or, when it has a name, the
    // first parameter of that name (so that a placeholder used twice reads
    // one value). EArgumentOutOfRangeException outside 0..Count-1.
    TIBCParam* GetItem(int AIndex) const;
    // Copies ASource into the parameter at a position (not the object itself).
    void SetItem(int AIndex, const TIBCParam* ASource);

    // The first parameter whose name equals AValue regardless of letter case.
    TIBCParam* FindParam(const QString& AValue) const;
    // As FindParam; EDatabaseError "Parameter '%s' not found" when missing.
    TIBCParam* ParamByName(const QString& AValue) const;

    // A new parameter of the collection's item class, appended.
    TIBCParam* Add();
    TIBCParam* CreateParam(TFieldType AFieldType, const QString& AName, TParamType AParamType);
    void RemoveParam(TIBCParam* AParam);
    void Clear();
    // Copies every parameter of ASource, replacing this collection's.
    void Assign(const TDAParams& ASource);
    // Takes the values of the same-named parameters of ASource.
    void AssignValues(const TDAParams& ASource);

    // Rebuilds the collection from the placeholders of a statement text
    // (values of parameters whose name survives are kept), and returns the
    // text the server is sent, with "?" in place of each placeholder.
    QString ParseSQL(const QString& ASQL, bool ADoCreate);

    TParamsChangeType GetParamsChangeType() const { return FParamsChangeType; }
    void SetParamsChangeType(TParamsChangeType AValue) { FParamsChangeType = AValue; }
    bool GetNeedsUpdateItem() const { return FNeedsUpdateItem; }

protected:
    // The item class: how the collection makes each new parameter.
    void SetItemFactory(TItemFactory AFactory) { FItemFactory = std::move(AFactory); }
    void SetNeedsUpdateItem(bool AValue) { FNeedsUpdateItem = AValue; }

private:
    void CheckIndex(int AIndex) const;
    std::unique_ptr<TIBCParam> NewItem() const;

    QObject* FOwner = nullptr;
    bool FNeedsUpdateItem = false;
    TParamsChangeType FParamsChangeType = TParamsChangeType::ctGenerated;
    TItemFactory FItemFactory;
    std::vector<std::unique_ptr<TIBCParam>> FItems;
};

// The placeholders of a statement text, in order: a ":NAME" (or ':"Quoted
// Name"') or a "?" outside string literals, quoted identifiers and comments.
struct TSQLPlaceholder {
    QString Name;   // empty for "?"
    int Start = 0;  // position of ':' or '?'
    int Length = 0;
};
std::vector<TSQLPlaceholder> ParseSQLPlaceholders(const QString& ASQL);
// The text with every placeholder replaced by "?".
QString ReplacePlaceholders(const QString& ASQL, const std::vector<TSQLPlaceholder>& APlaceholders);
