#pragma once
// The capture-parameter store: an ordered list of named text values, each with
// an optional precedence mark and an optional attached object.
//
// Everything is kept as lines "name=value" of one string list, so that the
// whole store turns into one text (ParamsText) or a file and back. A capture
// parameter "X" is its value line "X=..." plus, when it has one, its precedence
// mark "@Pre:X=P" (or "U..."). Line breaks inside values are stored as the
// line-break separator (U+001E "zun" U+001F), so a value never spans two lines;
// reading a value turns every separator back into CR LF.
//
// Lookup by name: the first line, in list order, whose leading characters
// equal the name over the name's whole length (by the list's comparison:
// locale-aware, letter case counting only when CaseSensitive is on) and whose
// next character is "=". The list is never sorted and may hold two lines of
// the same name; the first one wins.
//
// Attached objects are not owned by the list. The store frees them only in
// Clear(true), SetParamsText and its destructor; an object attached to several
// lines is freed once, and an object already destroyed (for instance as the
// Qt child of another freed object) is not freed again.
//
// Failures raise the runtime's Exception with fixed Spanish messages; file
// failures raise EFCreateError / EFOpenError. Nothing is caught here.

#include "rtl/StringList.h"

#include <QObject>
#include <QString>
#include <QStringConverter>

class TzunParametrosCaptura {
public:
    TzunParametrosCaptura();
    TzunParametrosCaptura(const TzunParametrosCaptura&) = delete;
    TzunParametrosCaptura& operator=(const TzunParametrosCaptura&) = delete;
    // Frees every attached object, as Clear(true) does.
    ~TzunParametrosCaptura();

    // Adds or replaces the value line of AParamName; with a non-empty
    // APrecedencia, then writes the parameter's precedence mark.
    void SetParamValue(const QString& AParamName, const QString& AParamValue,
                       const QString& APrecedencia = QString());
    // Writes the precedence mark of an existing capture parameter. The
    // precedence must begin with "P" or "U".
    void SetParamPrecedencia(const QString& AParamName, const QString& APrecedencia);
    // Attaches AObjeto to the line of AParamName (adding "AParamName=" first
    // when there is none). The object held before is not freed.
    void SetParamObject(const QString& AParamName, QObject* AObjeto);

    // Text of the line before its first "=" (empty without one).
    QString GetParamName(int Index) const;
    // The value, decoded; empty when the name is not found.
    QString GetParamValue(const QString& AParamName) const;
    QString GetParamValue(int Index) const;
    // The precedence mark's text, or PrecedenciaDefault when there is none.
    // For a name beginning "@Pre:", the text of that mark line itself.
    QString GetParamPrecedencia(const QString& AParamName) const;
    QString GetParamPrecedencia(int Index) const;
    QObject* GetParamObject(const QString& AParamName) const;
    QObject* GetParamObject(int Index) const;

    // Removes the value line only (not its precedence mark); frees nothing.
    void DeleteParam(const QString& AParamName);
    // Removes every line, freeing the attached objects first when asked to.
    void Clear(bool LiberarObjetos);

    // The default to propose for a capture parameter, given the value last
    // captured for it.
    QString CalcParamDefault(const QString& AParamName, const QString& UltimoValorCapturado) const;

    QString GetParamsText() const;
    // Replaces the whole content (freeing the attached objects) with the lines
    // of a text form.
    void SetParamsText(const QString& Value);

    bool ParamExists(const QString& AParamName) const;

    // Writes the text form. An empty store writes nothing: false, with the
    // reason in AMsgError. A file that cannot be written raises EFCreateError.
    bool SaveToFile(const QString& AFileName, QString& AMsgError);
    // Replaces the content with the lines of a file (attached objects are
    // dropped, not freed). A file that cannot be read raises EFOpenError and
    // leaves the store empty.
    bool LoadFromFile(const QString& AFileName);

    QString GetPrecedenciaDefault() const { return FPrecedenciaDefault; }
    void SetPrecedenciaDefault(const QString& AValue) { FPrecedenciaDefault = AValue; }
    int GetCount() const { return FLista.GetCount(); }
    bool GetCaseSensitive() const { return FLista.GetCaseSensitive(); }
    void SetCaseSensitive(bool AValue) { FLista.SetCaseSensitive(AValue); }

    // Prefix of precedence-mark lines and the separator that stands for a line
    // break inside a stored value.
    static const QString PrefijoPrecedencia;
    static const QString SeparadorLinea;

private:
    int IndexOfParam(const QString& AParamName) const;
    void AgregaOReemplaza(const QString& ANombre, const QString& AValor);
    void LiberaObjetos();
    static QString CodificaSaltos(const QString& AValue);
    static QString DecodificaSaltos(const QString& AValue);

    TStringList FLista;
    QString FPrecedenciaDefault;
    // Encoding of the file last loaded, written again by SaveToFile: the
    // system's 8-bit encoding without a byte-order mark, or the UTF-8 / UTF-16
    // encoding that the file's byte-order mark named.
    QStringConverter::Encoding FCodificacion = QStringConverter::System;
    bool FConBOM = false;
};
