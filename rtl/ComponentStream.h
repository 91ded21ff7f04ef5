#pragma once
// The saved description of a component: a small text form written and read
// through Qt's property system.
//
//   object IBCConnection1: TzunDADatabase
//     DBName = 'localhost/3050:/data/base.fdb'
//     Options.KeepDesignConnected = True
//     LibraryName = 'fbclient30.dll'
//     DefaultTransaction = IBCTransaction1
//     DBParams.Strings = (
//       'lc_ctype=UTF8'
//       'sql_role_name=R')
//     Timeout = 0
//   end
//
// Writing: for each property name the most-derived declaration is used; only
// STORED ones are written, and not when the value equals the class's
// Q_CLASSINFO("StreamDefault:<Prop>", "<value as written, without quotes>").
// Values: texts in single quotes with '' for a quote and #N outside the quotes
// for control characters ('a'#13#10'b'); booleans True/False; enumerations by
// key name; whole numbers in decimal; string lists as a parenthesised list of
// texts under "<Prop>.Strings"; an object owned by the component and without a
// name of its own (an options object) as "<Prop>.<SubProp> = value" lines;
// any other object as a reference by its objectName. An empty reference is
// not written.
//
// Reading: references are resolved against a lookup root (the root itself or
// one of its descendants by objectName) after every other property is read. A
// property named in Q_CLASSINFO("StreamDeferred:<Prop>", "<gate>") is set
// last, and only when the gate, a path of properties from the component to a
// boolean ("Options.KeepDesignConnected"), reads true; an empty gate always
// lets it through.
//
// Errors: EWriteError for a value that cannot be written, EReadError for a
// text that does not follow the form, an unknown property, a value of the
// wrong kind or a reference that cannot be resolved.

#include <QIODevice>
#include <QObject>
#include <QString>

namespace rtl {

void WriteComponent(QIODevice* AStream, const QObject* AComponent);
QString ComponentToText(const QObject* AComponent);

// Reads one block into AComponent, whose class must be the block's; the
// block's name becomes the component's objectName.
void ReadComponent(QIODevice* AStream, QObject* AComponent, QObject* ALookupRoot = nullptr);
void TextToComponent(const QString& AText, QObject* AComponent, QObject* ALookupRoot = nullptr);

// A text in the form's quoting, and back (for tests and other writers).
QString QuoteStreamText(const QString& AText);

}  // namespace rtl
