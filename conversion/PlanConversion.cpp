#include "conversion/PlanConversion.h"

#include "platform/IniFiles.h"
#include "platform/Platform.h"
#include "rtl/Exceptions.h"

#include <QDir>

#ifndef ZUN_FB25_DEFAULT_PASSWORD
#error "ZUN_FB25_DEFAULT_PASSWORD must be defined by the build"
#endif

namespace {

const char* const Firebird25 = "Firebird25";
const char* const Firebird30 = "Firebird30";

// Kept passwords exist only in the legacy form, which Srp cannot take.
bool Contradicen(std::optional<TModoPasswords> APasswords, std::optional<TGestorUsuarios> AGestor)
{
    return APasswords == TModoPasswords::Conservada && AGestor == TGestorUsuarios::Srp;
}

// An option's value: the face's choice, else Zelmora.ini's word (ADefecto
// when the key is absent or empty); a word the option does not know fails,
// unless the face fixed the choice and the file's word is never used.
template <class T>
std::optional<T> Elegir(const TIniFile& AIni, const TOpcion<T>& AOpcion, std::optional<T> AFijado,
                        std::optional<T> ADefecto)
{
    const QString palabra =
        AIni.ReadString(QLatin1String(AOpcion.Seccion), QLatin1String(AOpcion.Clave), QString());
    if (AFijado)
        return AFijado;
    if (palabra.isEmpty())
        return ADefecto;
    const std::optional<T> valor = AOpcion.De(palabra);
    if (!valor)
        throw Exception(AOpcion.TextoNoValida(false, palabra));
    return valor;
}

}  // namespace

const TOpcion<TModoLectura>& OpcionLectura()
{
    static const TOpcion<TModoLectura> opcion{Firebird25,
                                              "reader",
                                              {{"auto", TModoLectura::Automatica},
                                               {"server", TModoLectura::Servidor},
                                               {"file", TModoLectura::Archivo}}};
    return opcion;
}

const TOpcion<TModoPasswords>& OpcionPasswords()
{
    static const TOpcion<TModoPasswords> opcion{Firebird30,
                                                "passwords",
                                                {{"name", TModoPasswords::Nombre},
                                                 {"random", TModoPasswords::Aleatoria},
                                                 {"keep", TModoPasswords::Conservada}}};
    return opcion;
}

const TOpcion<TGestorUsuarios>& OpcionGestor()
{
    static const TOpcion<TGestorUsuarios> opcion{
        Firebird30, "usermanager", {{"Srp", TGestorUsuarios::Srp}, {"Legacy_UserManager", TGestorUsuarios::Legacy}}};
    return opcion;
}

const TOpcion<TModoDetalles>& OpcionDetalles()
{
    static const TOpcion<TModoDetalles> opcion{
        Firebird30, "details", {{"none", TModoDetalles::Ninguno}, {"keep", TModoDetalles::Conservar}}};
    return opcion;
}

QString ContradiccionElecciones(const TEleccionesConversion& AElecciones)
{
    if (!Contradicen(AElecciones.Passwords, AElecciones.Gestor))
        return {};
    return QCoreApplication::translate("TPlanConversion",
                                       "Las opciones --passwords keep y --usermanager Srp no van juntas: las "
                                       "contraseñas anteriores solo sirven en Legacy_UserManager. Quite --usermanager "
                                       "Srp o elija --passwords name o --passwords random.");
}

QString FirebirdConfPorDefecto() { return QStringLiteral("/etc/firebird/3.0/firebird.conf"); }

TPlanConversion HacerPlan(const TEleccionesConversion& AElecciones, bool AHayServidor25)
{
    TPlatform& p = TPlatform::Current();
    const TIniFile ini(p.GetCurrentDir() + p.PathDelimiter() + QStringLiteral("Zelmora.ini"));
    TPlanConversion plan;
    plan.SecurityAnterior = AElecciones.SecurityAnterior;
    plan.Security30 = AElecciones.Security30;
    plan.Puerto25 = ini.ReadString(QLatin1String(Firebird25), QStringLiteral("puerto"), QString());
    plan.Password25 = ini.ReadString(QLatin1String(Firebird25), QStringLiteral("sysdba_password"),
                                     QStringLiteral(ZUN_FB25_DEFAULT_PASSWORD));
    plan.Password30 = ini.ReadString(QLatin1String(Firebird30), QStringLiteral("sysdba_password"), QString());
    plan.Passwords = *Elegir(ini, OpcionPasswords(), AElecciones.Passwords,
                             std::optional<TModoPasswords>(TModoPasswords::Nombre));
    const std::optional<TGestorUsuarios> gestor =
        Elegir(ini, OpcionGestor(), AElecciones.Gestor, std::optional<TGestorUsuarios>());
    if (Contradicen(plan.Passwords, gestor)) {
        throw Exception(QCoreApplication::translate(
            "TPlanConversion",
            "Las contraseñas anteriores (passwords=keep) solo sirven en Legacy_UserManager, pero usermanager es Srp: "
            "quite usermanager=Srp (o --usermanager Srp) o elija passwords=name o passwords=random."));
    }
    // Kept passwords always go to Legacy_UserManager.
    plan.Gestor = plan.Passwords == TModoPasswords::Conservada ? TGestorUsuarios::Legacy
                                                               : gestor.value_or(TGestorUsuarios::Srp);
    plan.Detalles = *Elegir(ini, OpcionDetalles(), AElecciones.Detalles,
                            std::optional<TModoDetalles>(TModoDetalles::Ninguno));
    plan.FirebirdConf =
        ini.ReadString(QLatin1String(Firebird30), QStringLiteral("firebird_conf"), FirebirdConfPorDefecto());
    const TModoLectura lectura = *Elegir(ini, OpcionLectura(), AElecciones.Lectura,
                                         std::optional<TModoLectura>(TModoLectura::Automatica));
    plan.Lectura = lectura == TModoLectura::Automatica
                       ? (AHayServidor25 ? TModoLectura::Servidor : TModoLectura::Archivo)
                       : lectura;
    // The port matters only to the private server: a read of the file never
    // uses it.
    if (plan.Lectura == TModoLectura::Servidor && platform::PortNumber(plan.Puerto25) == 0) {
        //: puerto stays as it is: the key of Zelmora.ini.
        throw Exception(QCoreApplication::translate("TPlanConversion",
                                                    "El valor de puerto en [Firebird25] es «%1»; debe ser un número "
                                                    "de puerto de 1 a 65535 o el nombre de un servicio TCP del "
                                                    "sistema.")
                            .arg(plan.Puerto25));
    }
    return plan;
}

QString RutaAbsoluta(const QString& ARuta, const QString& AWorkingDir)
{
    if (ARuta.isEmpty())
        return ARuta;
    return QDir::cleanPath(QDir(AWorkingDir).absoluteFilePath(ARuta));
}
