#include "conversion/ConfiguracionFirebird.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Deeper than this the server itself refuses an include.
constexpr int MaxProfundidad = 64;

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

// Whether the raw line holds nothing but blanks, or blanks and a comment:
// most lines of a configuration file, which need no decoding then.
bool SoloComentario(const char* ALinea, qint64 ALongitud)
{
    for (qint64 i = 0; i < ALongitud; ++i) {
        const char c = ALinea[i];
        if (c == '#')
            return true;
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

// A regular file opened for reading, or -1: a FIFO would block the open and
// the read, a device be endless.
int AbrirRegular(const QString& ARuta)
{
    const int fd = ::open(QFile::encodeName(ARuta).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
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
    FCadena.clear();
    FArchivosLeidos = 0;
    FBytesLeidos = 0;
    FAgotada = false;
    return LeerArchivo(ARuta);
}

std::optional<TAjusteFirebird> TConfiguracionFirebird::Ajuste(const QString& AClave) const
{
    const auto it = FAjustes.constFind(AClave.toLower());
    if (it == FAjustes.cend())
        return std::nullopt;
    return *it;
}

void TConfiguracionFirebird::Ilegible(const QString& ANombre)
{
    if (!FIlegibles.contains(ANombre))
        FIlegibles << ANombre;
}

bool TConfiguracionFirebird::LeerArchivo(const QString& ARuta)
{
    // One file by whatever name: a file on the chain already includes
    // itself through it, and is not read again.
    const QString canonica = QFileInfo(ARuta).canonicalFilePath();
    const QString clave = canonica.isEmpty() ? QDir::cleanPath(QFileInfo(ARuta).absoluteFilePath()) : canonica;
    if (FCadena.contains(clave))
        return true;
    if (FAgotada)
        return false;
    if (FArchivosLeidos >= MaxArchivos || FBytesLeidos >= MaxBytes) {
        // Named once, where the reading stopped.
        FAgotada = true;
        Ilegible(ARuta);
        return false;
    }
    const int fd = AbrirRegular(ARuta);
    QFile f;
    if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        Ilegible(ARuta);
        return false;
    }
    ++FArchivosLeidos;
    FCadena << clave;
    // One buffer for every file of the reading: an include's file reads its
    // lines into it once the including line has been taken.
    if (FLinea.size() != MaxLinea + 1)
        FLinea = QByteArray(MaxLinea + 1, '\0');
    QByteArray& linea = FLinea;
    for (int n = 1;; ++n) {
        const qint64 leidos = f.readLine(linea.data(), linea.size());
        if (leidos <= 0)
            break;
        FBytesLeidos += leidos;
        qint64 longitud = leidos;
        // The rest of a line longer than the bound is passed over.
        if (linea[longitud - 1] != '\n') {
            char c = 0;
            while (f.getChar(&c)) {
                ++FBytesLeidos;
                if (c == '\n')
                    break;
            }
        }
        if (FBytesLeidos > MaxBytes) {
            FAgotada = true;
            Ilegible(ARuta);
            break;
        }
        if (SoloComentario(linea.constData(), longitud))
            continue;
        const QString texto = SinComentario(QString::fromUtf8(linea.constData(), longitud)).trimmed();
        if (texto.isEmpty())
            continue;
        // "include" and a blank begin an include, whatever follows.
        if (texto.size() > 8 && texto.left(7).compare(QLatin1String("include"), Qt::CaseInsensitive) == 0
            && (texto[7] == QLatin1Char(' ') || texto[7] == QLatin1Char('\t'))) {
            Incluir(ARuta, texto.mid(8).trimmed());
            continue;
        }
        const qsizetype igual = texto.indexOf(QLatin1Char('='));
        if (igual <= 0)
            continue;
        const QString nombre = texto.left(igual).trimmed();
        QString valor = texto.mid(igual + 1).trimmed();
        if (nombre.isEmpty() || nombre.contains(QLatin1Char('"')))
            continue;
        while (valor.startsWith(QLatin1Char('"')))
            valor.remove(0, 1);
        while (valor.endsWith(QLatin1Char('"')))
            valor.chop(1);
        FAjustes.insert(nombre.toLower(), {nombre, valor, ARuta, n});
    }
    FCadena.removeLast();
    return true;
}

void TConfiguracionFirebird::Incluir(const QString& AArchivo, const QString& AInclusion)
{
    const QString carpeta = QFileInfo(AArchivo).absolutePath();
    QString ruta = AInclusion;
    ruta.replace(QStringLiteral("$(this)"), carpeta, Qt::CaseInsensitive);
    if (ruta.contains(QStringLiteral("$(")) || FCadena.size() >= MaxProfundidad) {
        // A folder macro only the server knows, or a chain the server refuses:
        // not followed.
        Ilegible(AInclusion);
        return;
    }
    if (QFileInfo(ruta).isRelative())
        ruta = carpeta + QLatin1Char('/') + ruta;
    const QFileInfo destino(ruta);
    if (!destino.fileName().contains(QLatin1Char('*')) && !destino.fileName().contains(QLatin1Char('?'))) {
        LeerArchivo(QDir::cleanPath(ruta));
        return;
    }
    const QDir dir(destino.absolutePath());
    for (const QString& nombre : dir.entryList({destino.fileName()}, QDir::Files, QDir::Name))
        LeerArchivo(dir.filePath(nombre));
}
