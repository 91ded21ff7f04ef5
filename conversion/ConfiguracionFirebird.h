#pragma once
// A Firebird server's configuration file (firebird.conf) read the way the
// server reads it: lines of "key = value", keys without regard to letter
// case, "#" beginning a comment outside double quotes, a value's enclosing
// double quotes dropped, "include FILE" read in its place (a relative FILE
// beside the including file, "*" and "?" in its last part matching every
// such file, $(this) the including file's folder), and a key set twice
// taking its last value. Lines the server would refuse are skipped. Only
// reading: nothing is written.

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
    // The files that could not be read, the main one first when it is one.
    const QStringList& Ilegibles() const { return FIlegibles; }

    // The names of a list of plugins, as the server splits it: at blanks,
    // tabs, commas and semicolons.
    static QStringList Lista(const QString& AValor);

private:
    bool LeerArchivo(const QString& ARuta, int AProfundidad);
    void Incluir(const QString& AArchivo, const QString& AInclusion, int AProfundidad);

    QHash<QString, TAjusteFirebird> FAjustes;
    QStringList FIlegibles;
};
