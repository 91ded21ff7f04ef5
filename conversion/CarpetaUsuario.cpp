/*
 * Settles the working folder of a start from the desktop menu: finds its path, makes the folder
 * and its commented settings file when they are missing, and enters it. Entering matters because
 * the conversion looks for its settings, and makes its passwords file, in the current folder. A
 * step that fails puts its reason in the result's Error and returns at once, so the later steps do
 * not run.
 */
#include "conversion/CarpetaUsuario.h"

#include "conversion/ConversionUsuarios.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

QString RutaCarpetaUsuario()
{
    // GenericDataLocation holds no application or organisation name, so the folder does not change
    // with what the program calls itself to Qt.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/zelmora");
}

QString TextoIniComentado()
{
    // Each setting starts with ';', so an untouched file sets nothing and LeerConfiguracion falls
    // back on its defaults; puerto has none there and reads as empty text.
    return QStringLiteral(
        "; Zelmora.ini: la configuración de la conversión de usuarios a Firebird 3.0.\n"
        "; Esta es la carpeta de trabajo de zelmora --user-folder (el menú del escritorio).\n"
        "; Guarda contraseñas: déjela legible solo por su usuario.\n"
        ";\n"
        "; En esta carpeta va también el servidor privado de Firebird 2.5:\n"
        ";   Firebird-2.5.8.27089-0.amd64/bin/fbserver-zun-migr2019.exe\n"
        ";\n"
        "; La herramienta lee las bases de datos de usuarios de /var/lib/firebird: ejecútela\n"
        "; como root o como miembro del grupo firebird.\n"
        ";\n"
        "; Quite el ';' de cada línea que complete.\n"
        "\n"
        "[Firebird25]\n"
        "; Puerto libre de 127.0.0.1 en el que atiende el servidor privado de Firebird 2.5.\n"
        ";puerto=3051\n"
        "; Contraseña de SYSDBA del servidor privado.\n"
        ";sysdba_password=\n"
        "\n"
        "[Firebird30]\n"
        "; Contraseña de SYSDBA del servidor Firebird 3.0 en ejecución.\n"
        ";sysdba_password=\n"
        "; Primera contraseña de cada cuenta nueva: name (su nombre), random (aleatoria,\n"
        "; escrita en Zelmora-passwords-FECHA-HORA.csv en esta carpeta) o keep (la de la\n"
        "; cuenta anterior, que entra por Legacy_Auth).\n"
        ";passwords=name\n"
        "; Gestor de usuarios de las cuentas nuevas: Srp o Legacy_UserManager (para los\n"
        "; programas con clientes Firebird 2.x; keep siempre lo usa).\n"
        ";usermanager=Srp\n"
        "; El firebird.conf del servidor Firebird 3.0, que se revisa antes de crear cuentas\n"
        "; de Legacy_UserManager.\n"
        ";firebird_conf=/etc/firebird/3.0/firebird.conf\n");
}

QString TextoCarpetaCreada(const QString& ARuta)
{
    return QStringLiteral("Se creó la carpeta de trabajo %1 con un archivo Zelmora.ini comentado.\r"
                          "Complete Zelmora.ini y coloque en esa carpeta el servidor privado de Firebird 2.5 "
                          "antes de convertir.")
        .arg(ARuta);
}

TCarpetaUsuario PrepararCarpetaUsuario()
{
    TCarpetaUsuario c;
    c.Ruta = RutaCarpetaUsuario();
    const QFileDevice::Permissions soloUsuario = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QDir carpeta(c.Ruta);
    if (!carpeta.exists()) {
        // Two steps, because the mode is for the last folder alone: cleanPath turns
        // ".../share/zelmora/.." into ".../share", mkpath makes that with the usual permissions,
        // and mkdir then makes the folder itself closed to others. ExeOwner is what lets the owner
        // enter it.
        if (!QDir().mkpath(QDir::cleanPath(c.Ruta + QStringLiteral("/..")))
            || !QDir().mkdir(c.Ruta, soloUsuario | QFileDevice::ExeOwner)) {
            c.Error = QStringLiteral("No es posible crear la carpeta de trabajo %1.").arg(c.Ruta);
            return c;
        }
    }
    const QString ini = carpeta.filePath(TConversionUsuarios::NombreConfiguracion());
    if (!QFile::exists(ini)) {
        QFile archivo(ini);
        const QByteArray texto = TextoIniComentado().toUtf8();
        // NewOnly refuses a file that appeared since the check above, so none is overwritten. The
        // flush brings a write error out here, while it can still be reported.
        if (!archivo.open(QIODevice::WriteOnly | QIODevice::NewOnly, soloUsuario)
            || archivo.write(texto) != texto.size() || !archivo.flush()) {
            c.Error = QStringLiteral("No es posible escribir %1: %2").arg(ini, archivo.errorString());
            return c;
        }
        c.Creada = true;
    }
    // Done on each start, also when folder and file were there already.
    if (!QDir::setCurrent(c.Ruta)) {
        c.Error = QStringLiteral("No es posible entrar en la carpeta de trabajo %1.").arg(c.Ruta);
        return c;
    }
    return c;
}
