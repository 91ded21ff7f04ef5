#include "conversion/ArchivoPasswords.h"

#include "conversion/InformeConversion.h"
#include "platform/Platform.h"
#include "rtl/Exceptions.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// The system's words for the last error.
QString ErrorDelSistema() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Writes ABytes at the file's end and puts them on disk (fsync). False, with
// the reason in AMotivo, when the system refuses; a short write goes on until
// the system says why it stopped.
bool EscribirEnDisco(int AArchivo, const QByteArray& ABytes, QString& AMotivo)
{
    const char* datos = ABytes.constData();
    size_t quedan = static_cast<size_t>(ABytes.size());
    while (quedan > 0) {
        const ssize_t escritos = ::write(AArchivo, datos, quedan);
        if (escritos < 0 && errno == EINTR)
            continue;
        if (escritos <= 0) {
            AMotivo = escritos < 0 ? ErrorDelSistema() : QString::fromLocal8Bit(std::strerror(EIO));
            return false;
        }
        datos += escritos;
        quedan -= static_cast<size_t>(escritos);
    }
    if (::fsync(AArchivo) != 0) {
        AMotivo = ErrorDelSistema();
        return false;
    }
    return true;
}

// Cuts the file back to ATamano bytes and puts that on disk.
bool CortarEnDisco(int AArchivo, off_t ATamano, QString& AMotivo)
{
    if (::ftruncate(AArchivo, ATamano) != 0 || ::lseek(AArchivo, ATamano, SEEK_SET) < 0 || ::fsync(AArchivo) != 0) {
        AMotivo = ErrorDelSistema();
        return false;
    }
    return true;
}

}  // namespace

TArchivoPasswords::TArchivoPasswords() = default;

TArchivoPasswords::~TArchivoPasswords() = default;

QString TArchivoPasswords::NombreArchivo(const QDateTime& AMomento)
{
    return QStringLiteral("Zelmora-passwords-") + AMomento.toString(QStringLiteral("yyyyMMdd-HHmmss"))
           + QStringLiteral(".csv");
}

QString TArchivoPasswords::PasswordAleatoria()
{
    static const char Simbolos[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr quint32 Cuantos = sizeof Simbolos - 1;
    QString password;
    password.reserve(20);
    QRandomGenerator* fuente = QRandomGenerator::system();
    for (int i = 0; i < 20; ++i)
        password += QLatin1Char(Simbolos[fuente->bounded(Cuantos)]);
    return password;
}

QString TArchivoPasswords::Nota(const QString& ARuta)
{
    if (ARuta.isEmpty())
        return {};
    return tr("\rLas contraseñas de las cuentas nuevas están en %1: entréguelas a sus usuarios y borre el archivo.")
        .arg(ARuta);
}

bool TArchivoPasswords::Crear(QString& AError)
{
    TPlatform& p = TPlatform::Current();
    FRuta = p.GetCurrentDir() + p.PathDelimiter() + NombreArchivo(QDateTime::currentDateTime());
    FArchivo = std::make_unique<QFile>(FRuta);
    // Made here and only here, readable by its owner alone from the start.
    // Written through its descriptor, unbuffered: a line the disk refuses is
    // not kept to be written later.
    if (!FArchivo->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        // Named for the second the run started: another run started in the
        // same second made it, and holds it.
        AError = QFileInfo::exists(FRuta)
                     ? tr("El archivo de contraseñas %1 ya existe: lo tiene otra ejecución de zelmora, empezada en el "
                          "mismo segundo. Espere a que termine y vuelva a convertir; esta no creó ninguna cuenta.")
                           .arg(FRuta)
                     : tr("No es posible crear el archivo de contraseñas %1: %2").arg(FRuta, FArchivo->errorString());
        FArchivo.reset();
        FRuta.clear();
        return false;
    }
    QString motivo;
    if (!EscribirEnDisco(FArchivo->handle(), "usuario,password\r\n", motivo)) {
        AError = tr("No es posible escribir el archivo de contraseñas %1: %2").arg(FRuta, motivo);
        return false;
    }
    return true;
}

void TArchivoPasswords::AgregarCuenta(const QString& ANombre, const QString& APassword)
{
    const QByteArray fila = (CampoCsvExacto(ANombre) + QLatin1Char(',') + APassword + QStringLiteral("\r\n")).toUtf8();
    const int fd = FArchivo->handle();
    const off_t antes = ::lseek(fd, 0, SEEK_CUR);
    FAntesDeLaUltima = -1;
    QString motivo;
    if (antes < 0 || !EscribirEnDisco(fd, fila, motivo)) {
        if (antes < 0)
            motivo = ErrorDelSistema();
        // What part of the line reached the file goes again; cutting needs no room.
        QString sinUso;
        if (antes >= 0)
            CortarEnDisco(fd, antes, sinUso);
        throw Exception(tr("No es posible escribir el archivo de contraseñas %1: %2").arg(FRuta, motivo));
    }
    FAntesDeLaUltima = antes;
}

void TArchivoPasswords::QuitarUltimaCuenta()
{
    if (FAntesDeLaUltima < 0)
        return;
    const off_t antes = static_cast<off_t>(FAntesDeLaUltima);
    FAntesDeLaUltima = -1;
    QString motivo;
    if (!CortarEnDisco(FArchivo->handle(), antes, motivo))
        throw Exception(tr("No es posible corregir el archivo de contraseñas %1: %2").arg(FRuta, motivo));
}
