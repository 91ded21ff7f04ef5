#pragma once
// The report of a run: one CSV line per account of the old database, with its
// state, for an account that was not created the reason, the way the old
// accounts were read, and what a created account carried of its old details
// (its words separated by blanks).

#include "conversion/ConversionUsuarios.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <vector>

// Writes the report: UTF-8 with a byte-order mark (so that spreadsheets take
// it as UTF-8), a header line, fields separated by commas and quoted where
// they need it, lines ended by CR LF. A field that a spreadsheet would take
// for a formula (it begins with =, +, -, @, a tab or a carriage return) is
// written behind an apostrophe. ALectura (the conversion's GetLecturaHecha)
// fills the last column of every line. False when the device refuses the
// bytes.
bool EscribirInformeCsv(QIODevice& ADestino, const std::vector<TCuentaConvertida>& ACuentas,
                        const QString& ALectura);

// How every report begins: the byte-order mark and the header line.
QByteArray CabeceraInformeCsv();

// One field as the report writes it.
QString CampoCsv(const QString& AValor);
// One field exactly as it is, in double quotes (its own doubled) where CSV
// needs them, with no formula guard: for a file whose fields are typed in
// elsewhere as they stand (the passwords file's names).
QString CampoCsvExacto(const QString& AValor);
