#include "conversion/CarpetaUsuario.h"

#include "conversion/ConversionUsuarios.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

QString RutaCarpetaUsuario()
{
    // GenericDataLocation holds no application or organisation name, so the folder does not change
    // with what the program calls itself to Qt.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/zelmora");
}

namespace {

// A text as comment lines of Zelmora.ini: "; " before each line, a line of
// its own ";" where the text has an empty one.
QString Comentario(const QString& ATexto)
{
    QString lineas;
    for (const QString& linea : ATexto.split(QLatin1Char('\n')))
        lineas += (linea.isEmpty() ? QStringLiteral(";") : QStringLiteral("; ") + linea) + QLatin1Char('\n');
    return lineas;
}

}  // namespace

// The comments are the user's language; the sections and the keys with their
// values are the file's own words, which no catalogue touches.
QString TextoIniComentado()
{
    //: Each line becomes a comment line of Zelmora.ini (keep them under 80 characters). The file's own words
    //: (keys, values, options, paths) stay as they are.
    const char* const Cabecera =
        QT_TRANSLATE_NOOP("TCarpetaUsuario",
                          "Zelmora.ini: la configuración de la conversión de usuarios a Firebird 3.0.\n"
                          "Esta es la carpeta de trabajo de zelmora --user-folder (el menú del escritorio).\n"
                          "Guarda contraseñas: déjela legible solo por su usuario.\n"
                          "\n"
                          "Lo único imprescindible es la contraseña de SYSDBA del servidor Firebird 3.0\n"
                          "([Firebird30] sysdba_password, abajo).\n"
                          "\n"
                          "La base de datos de usuarios anterior (security2.fdb de 2.x o la de 1.5) se lee\n"
                          "directamente de su archivo, sin servidor: la ventana propone\n"
                          "/var/lib/firebird/2.5/system/security2.fdb cuando existe, y se puede escribir o\n"
                          "elegir otra con Examinar (sin ventana: --old RUTA). El servicio anterior debe\n"
                          "estar detenido mientras se lee. Solo con reader=server hace falta, en esta\n"
                          "carpeta, el servidor privado de Firebird 2.5:\n"
                          "  Firebird-2.5.8.27089-0.amd64/bin/fbserver-zun-migr2019.exe\n"
                          "\n"
                          "Las bases de datos de /var/lib/firebird son del usuario firebird: ejecute la\n"
                          "herramienta como root o como miembro del grupo firebird.\n"
                          "\n"
                          "Quite el ';' de cada línea que complete.");
    const auto texto = [](const char* ATexto) {
        return Comentario(QCoreApplication::translate("TCarpetaUsuario", ATexto));
    };
    return texto(Cabecera) + QStringLiteral("\n[Firebird25]\n")
           + texto(QT_TRANSLATE_NOOP("TCarpetaUsuario",
                                     "Cómo se leen las cuentas anteriores: file (del archivo, sin servidor), server\n"
                                     "(con el servidor privado) o auto (con el servidor cuando está en esta carpeta)."))
           + QStringLiteral(";reader=auto\n")
           + texto(QT_TRANSLATE_NOOP("TCarpetaUsuario",
                                     "Solo con el servidor privado: el puerto libre de 127.0.0.1 en el que atiende\n"
                                     "(3050 si se deja vacío) y su contraseña de SYSDBA."))
           + QStringLiteral(";puerto=3051\n;sysdba_password=\n\n[Firebird30]\n")
           + texto(QT_TRANSLATE_NOOP("TCarpetaUsuario", "Contraseña de SYSDBA del servidor Firebird 3.0 en ejecución."))
           + QStringLiteral(";sysdba_password=\n")
           + texto(QT_TRANSLATE_NOOP("TCarpetaUsuario",
                                     "Primera contraseña de cada cuenta nueva: name (su nombre), random (aleatoria,\n"
                                     "escrita en Zelmora-passwords-FECHA-HORA.csv en esta carpeta) o keep (la de la\n"
                                     "cuenta anterior, que entra por Legacy_Auth)."))
           + QStringLiteral(";passwords=name\n")
           + texto(QT_TRANSLATE_NOOP("TCarpetaUsuario",
                                     "Gestor de usuarios de las cuentas nuevas: Srp o Legacy_UserManager (para los\n"
                                     "programas con clientes Firebird 2.x; keep siempre lo usa)."))
           + QStringLiteral(";usermanager=Srp\n")
           + texto(
               QT_TRANSLATE_NOOP("TCarpetaUsuario",
                                 "Qué más lleva cada cuenta nueva: none (solo su nombre, lo de siempre) o keep\n"
                                 "(también nombre, segundo nombre y apellido, comentario, uid, gid, grupo y el rol\n"
                                 "de administrador, con el que la cuenta puede gestionar las demás)."))
           + QStringLiteral(";details=none\n")
           + texto(
               QT_TRANSLATE_NOOP("TCarpetaUsuario",
                                 "El firebird.conf del servidor Firebird 3.0, que se revisa antes de crear cuentas\n"
                                 "de Legacy_UserManager."))
           + QStringLiteral(";firebird_conf=") + FirebirdConfPorDefecto() + QLatin1Char('\n');
}

QString TextoCarpetaCreada(const QString& ARuta)
{
    return QCoreApplication::translate(
               "TCarpetaUsuario",
               "Se creó la carpeta de trabajo %1 con un archivo Zelmora.ini comentado.\rAntes de convertir, escriba en "
               "Zelmora.ini la contraseña de SYSDBA del servidor Firebird 3.0 ([Firebird30] sysdba_password). La base "
               "de datos de usuarios anterior se lee directamente de su archivo, con el servicio anterior detenido; el "
               "servidor privado de Firebird 2.5 solo hace falta con [Firebird25] reader=server.")
        .arg(ARuta);
}

TCarpetaUsuario PrepararCarpetaUsuario()
{
    TCarpetaUsuario c;
    c.Ruta = RutaCarpetaUsuario();
    const QFileDevice::Permissions soloUsuario = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QDir carpeta(c.Ruta);
    if (!carpeta.exists()) {
        if (!QDir().mkpath(QDir::cleanPath(c.Ruta + QStringLiteral("/..")))
            || !QDir().mkdir(c.Ruta, soloUsuario | QFileDevice::ExeOwner)) {
            c.Error = QCoreApplication::translate("TCarpetaUsuario", "No es posible crear la carpeta de trabajo %1.")
                          .arg(c.Ruta);
            return c;
        }
    }
    const QString ini = carpeta.filePath(TConversionUsuarios::NombreConfiguracion());
    if (!QFile::exists(ini)) {
        QFile archivo(ini);
        const QByteArray texto = TextoIniComentado().toUtf8();
        if (!archivo.open(QIODevice::WriteOnly | QIODevice::NewOnly, soloUsuario)
            || archivo.write(texto) != texto.size() || !archivo.flush()) {
            c.Error = QCoreApplication::translate("TCarpetaUsuario", "No es posible escribir %1: %2")
                          .arg(ini, archivo.errorString());
            return c;
        }
        c.Creada = true;
    }
    if (!QDir::setCurrent(c.Ruta)) {
        c.Error = QCoreApplication::translate("TCarpetaUsuario", "No es posible entrar en la carpeta de trabajo %1.")
                      .arg(c.Ruta);
        return c;
    }
    return c;
}
