#include "conversion/ConfiguracionFirebird.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Deeper than this, an include is taken for a loop and not followed.
constexpr int MaxProfundidad = 8;
// A configuration file larger than this is no configuration file.
constexpr qint64 MaxTamano = 4 * 1024 * 1024;

// A line without its comment: from the first "#" outside double quotes.
QString SinComentario(const QString& ALinea)
{
    bool comillas = false;
    for (qsizetype i = 0; i < ALinea.size(); ++i) {
        if (ALinea[i] == QLatin1Char('"'))
            comillas = !comillas;
        else if (ALinea[i] == QLatin1Char('#') && !comillas)
            return ALinea.left(i);
    }
    return ALinea;
}

}  // namespace

QStringList TConfiguracionFirebird::Lista(const QString& AValor)
{
    static const QRegularExpression separadores(QStringLiteral("[ \t,;]+"));
    return AValor.split(separadores, Qt::SkipEmptyParts);
}

bool TConfiguracionFirebird::Leer(const QString& ARuta)
{
    FAjustes.clear();
    FIlegibles.clear();
    return LeerArchivo(ARuta, 0);
}

std::optional<TAjusteFirebird> TConfiguracionFirebird::Ajuste(const QString& AClave) const
{
    const auto it = FAjustes.constFind(AClave.toLower());
    if (it == FAjustes.cend())
        return std::nullopt;
    return *it;
}

bool TConfiguracionFirebird::LeerArchivo(const QString& ARuta, int AProfundidad)
{
    QFile f(ARuta);
    // Only a regular file: a FIFO would block the read, a device be endless.
    const QFileInfo info(ARuta);
    if (!info.isFile() || info.size() > MaxTamano || !f.open(QIODevice::ReadOnly)) {
        FIlegibles << ARuta;
        return false;
    }
    const QStringList lineas = QString::fromUtf8(f.read(MaxTamano)).split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lineas.size(); ++n) {
        const QString linea = SinComentario(lineas[n]).trimmed();
        if (linea.isEmpty())
            continue;
        // "include" and a blank begin an include, whatever follows.
        if (linea.size() > 8 && linea.left(7).compare(QLatin1String("include"), Qt::CaseInsensitive) == 0
            && (linea[7] == QLatin1Char(' ') || linea[7] == QLatin1Char('\t'))) {
            Incluir(ARuta, linea.mid(8).trimmed(), AProfundidad);
            continue;
        }
        const qsizetype igual = linea.indexOf(QLatin1Char('='));
        if (igual <= 0)
            continue;
        const QString clave = linea.left(igual).trimmed();
        QString valor = linea.mid(igual + 1).trimmed();
        if (clave.isEmpty() || clave.contains(QLatin1Char('"')))
            continue;
        while (valor.startsWith(QLatin1Char('"')))
            valor.remove(0, 1);
        while (valor.endsWith(QLatin1Char('"')))
            valor.chop(1);
        FAjustes.insert(clave.toLower(), {clave, valor, ARuta, static_cast<int>(n + 1)});
    }
    return true;
}

void TConfiguracionFirebird::Incluir(const QString& AArchivo, const QString& AInclusion, int AProfundidad)
{
    const QString carpeta = QFileInfo(AArchivo).absolutePath();
    QString ruta = AInclusion;
    ruta.replace(QStringLiteral("$(this)"), carpeta, Qt::CaseInsensitive);
    if (ruta.contains(QStringLiteral("$(")) || AProfundidad >= MaxProfundidad) {
        // A folder macro only the server knows, or a loop: not followed.
        FIlegibles << AInclusion;
        return;
    }
    if (QFileInfo(ruta).isRelative())
        ruta = carpeta + QLatin1Char('/') + ruta;
    const QFileInfo destino(ruta);
    if (!destino.fileName().contains(QLatin1Char('*')) && !destino.fileName().contains(QLatin1Char('?'))) {
        LeerArchivo(QDir::cleanPath(ruta), AProfundidad + 1);
        return;
    }
    const QDir dir(destino.absolutePath());
    for (const QString& nombre : dir.entryList({destino.fileName()}, QDir::Files, QDir::Name))
        LeerArchivo(dir.filePath(nombre), AProfundidad + 1);
}
