#pragma once
// A Firebird server's configuration file (firebird.conf) read the way the
// server reads it: lines of "key = value", keys without regard to letter
// case, "#" beginning a comment outside double quotes, a value's enclosing
// double quotes dropped, "include FILE" read in its place (a relative FILE
// beside the including file, "*" and "?" in its last part matching every
// such file, $(this) the including file's folder), and a key set twice
// taking its last value. Lines the server would refuse are skipped. Only
// reading: nothing is written.
//
// A file is followed at most once along one chain of includes (a file that
// includes itself, or one that includes it, is read once and not again), and
// what one reading takes is bounded: at most MaxArchivos files read and
// MaxBytes bytes in all; whatever lies past a bound is not read, and the file
// the reading stopped at counts as one that could not be read.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

struct TAjusteFirebird {
    QString Clave;    // as the file writes it
    QString Valor;
    QString Archivo;  // the file that set it (the main one or an included one)
    int Linea = 0;    // its line there, from 1
};

class TConfiguracionFirebird {
public:
    // Reads ARuta and whatever it includes. False when ARuta itself cannot be
    // read; an included file that cannot be read is listed in Ilegibles and
    // the rest is read.
    bool Leer(const QString& ARuta);
    // The last setting of a key, or none.
    std::optional<TAjusteFirebird> Ajuste(const QString& AClave) const;
    // The files that could not be read, each once, the main one first when
    // it is one.
    const QStringList& Ilegibles() const { return FIlegibles; }
    // How many files the reading read (a file read twice counts twice), and
    // how many bytes.
    int ArchivosLeidos() const { return FArchivosLeidos; }
    qint64 BytesLeidos() const { return FBytesLeidos; }

    // The names of a list of plugins, as the server splits it: at blanks,
    // tabs, commas and semicolons.
    static QStringList Lista(const QString& AValor);

    // The bounds of one reading.
    static constexpr int MaxArchivos = 1000;
    static constexpr qint64 MaxBytes = 256 * 1024 * 1024;
    // Of a longer line only this much is read (a setting or an include is
    // far shorter; the rest is a comment or junk).
    static constexpr qint64 MaxLinea = 64 * 1024;

private:
    bool LeerArchivo(const QString& ARuta);
    void Incluir(const QString& AArchivo, const QString& AInclusion);
    void Ilegible(const QString& ANombre);

    QHash<QString, TAjusteFirebird> FAjustes;
    QStringList FIlegibles;
    // The files being read, from the main one down to the one in hand.
    QStringList FCadena;
    int FArchivosLeidos = 0;
    qint64 FBytesLeidos = 0;
    // A bound was reached: nothing more is read.
    bool FAgotada = false;
    QByteArray FLinea;
};
