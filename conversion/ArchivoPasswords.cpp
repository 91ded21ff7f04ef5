#include "conversion/ArchivoPasswords.h"

#include "conversion/InformeConversion.h"
#include "platform/Platform.h"
#include "rtl/Exceptions.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>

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
    return QStringLiteral("\rLas contraseñas de las cuentas nuevas están en %1: entréguelas a sus usuarios y borre "
                          "el archivo.")
        .arg(ARuta);
}

bool TArchivoPasswords::Crear(QString& AError)
{
    TPlatform& p = TPlatform::Current();
    FRuta = p.GetCurrentDir() + p.PathDelimiter() + NombreArchivo(QDateTime::currentDateTime());
    FArchivo = std::make_unique<QFile>(FRuta);
    // Made here and only here, readable by its owner alone from the start.
    if (!FArchivo->open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        AError = QStringLiteral("No es posible crear el archivo de contraseñas %1: %2").arg(FRuta, FArchivo->errorString());
        FArchivo.reset();
        FRuta.clear();
        return false;
    }
    const QByteArray cabecera = "usuario,password\r\n";
    if (FArchivo->write(cabecera) != cabecera.size() || !FArchivo->flush()) {
        AError = QStringLiteral("No es posible escribir el archivo de contraseñas %1: %2").arg(FRuta, FArchivo->errorString());
        return false;
    }
    return true;
}

void TArchivoPasswords::AgregarCuenta(const QString& ANombre, const QString& APassword)
{
    const QByteArray fila = (CampoCsv(ANombre) + QLatin1Char(',') + APassword + QStringLiteral("\r\n")).toUtf8();
    if (FArchivo->write(fila) != fila.size() || !FArchivo->flush()) {
        throw Exception(
            QStringLiteral("No es posible escribir el archivo de contraseñas %1: %2").arg(FRuta, FArchivo->errorString()));
    }
}
