#pragma once
// The layer's statement parameters: TzunDAParam adds the variant name of the
// value and loading and saving a BLOB value through streams; TzunDAParams is
// the collection whose items are TzunDAParam, with lookups typed to it.

#include "driver/IBCParams.h"

#include <QObject>
#include <QString>
#include <QVariant>

class QIODevice;

class TzunDAParam : public TIBCParam {
public:
    QVariant GetAsVariant() const { return GetValue(); }
    void SetAsVariant(const QVariant& AValue) { SetValue(AValue); }

    // Replaces the BLOB content with the whole content of the stream, read
    // from its beginning; the stream is left at its end. A stream that cannot
    // be read to its end raises EReadError and leaves the parameter as it
    // was. A parameter of no type becomes ftBlob; one of a type that is not a
    // BLOB type raises EDatabaseError.
    void LoadFromStream(QIODevice* value);
    // Replaces the stream's content with the BLOB content; the stream is left
    // at its end. Raises EDatabaseError for a parameter of a non-BLOB type.
    void SaveToStream(QIODevice* value);
};

class TzunDAParams : public TDAParams {
    Q_OBJECT
public:
    // AOwner: the statement object the collection belongs to (it frees it).
    explicit TzunDAParams(QObject* AOwner);

    // EDatabaseError "Parameter '%s' not found" when there is none.
    TzunDAParam* ParamByName(const QString& Value) const;
    TzunDAParam* FindParam(const QString& Value) const;

    // The parameter at a position, or the first one of its name (see
    // TDAParams::GetItem); EArgumentOutOfRangeException outside the range.
    TzunDAParam* GetItem(int Index) const;
    // Copies Value's settings and value into the parameter at a position.
    void SetItem(int Index, const TzunDAParam* Value);
    TzunDAParam* operator[](int Index) const { return GetItem(Index); }
    TzunDAParam* GetVar(int Index) const { return GetItem(Index); }
    void SetVar(int Index, const TzunDAParam* Value) { SetItem(Index, Value); }
    TzunDAParam* GetByName(const QString& name) const { return ParamByName(name); }
    // Copies Value into the parameter of that name, as SetItem does at a
    // position; EDatabaseError when there is none.
    void SetByName(const QString& name, const TzunDAParam* Value);
};
