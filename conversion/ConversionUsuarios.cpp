#include "conversion/ConversionUsuarios.h"

#include "conversion/ArchivoPasswords.h"
#include "conversion/ConfiguracionFirebird.h"
#include "conversion/InformeConversion.h"
#include "conversion/LecturaArchivo.h"
#include "conversion/SesionPaso.h"
#include "conversion/TextosConversion.h"
#include "dataaccess/DAIBCDatabase.h"
#include "dataaccess/DAIBCQuery.h"
#include "driver/IBCError.h"
#include "platform/IniFiles.h"
#include "rtl/Exceptions.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifndef ZUN_FB25_DEFAULT_PASSWORD
#error "ZUN_FB25_DEFAULT_PASSWORD must be defined by the build"
#endif

namespace {

using textosconversion::TextoCrearUsuarios;

const char* const CarpetaFirebird25 = "Firebird/Firebird_2_5/";
const char* const CarpetaFirebird30 = "Firebird/Firebird_3_0/";
const char* const CarpetaDistribucion25 = "/var/lib/firebird/2.5/system/";
const char* const CarpetaDistribucion30 = "/var/lib/firebird/3.0/system/";
const char* const Administrador = "sysdba";

const QString TextoAnteriorNoEncontrada = QStringLiteral(
    "No es posible encontrar la base de datos de usuarios\rde la versión anterior de Firebird o no es la correcta.");
const QString TextoNuevaNoEncontrada =
    QStringLiteral("No es posible encontrar la base de datos de usuarios\rFirebird 3.0 o no es la correcta.");
const QString TextoConexionAnterior = QStringLiteral(
    "No es posible conectarse a la base de datos de seguridad de la versión anterior de Firebird.\rError: ");

// The first folder of the standard installation that exists, or empty.
QString BuscarInstalacion(TPlatform& APlatform, const QString& ACarpeta, const QString& ADistribucion)
{
    const QChar sep = APlatform.PathDelimiter();
    const QStringList candidatas{
        APlatform.GetEnvironmentVariable(QStringLiteral("PROGRAMFILES")) + sep + ACarpeta,
        APlatform.GetEnvironmentVariable(QStringLiteral("ProgramW6432")) + sep + ACarpeta,
        ADistribucion,
    };
    for (const QString& c : candidatas) {
        if (APlatform.DirectoryExists(c))
            return c;
    }
    return {};
}

// A path that this user cannot reach gets a line that says how to run the
// tool so that it can.
QString ConPermisos(TPlatform& APlatform, const QString& ATexto, const QString& ARuta)
{
    QString grupo;
    const QString carpeta = APlatform.UnsearchableFolder(ARuta, &grupo);
    if (carpeta.isEmpty())
        return ATexto;
    return ATexto
           + QStringLiteral("\rEl usuario actual no puede entrar en la carpeta %1: ejecute esta herramienta como root "
                            "o como miembro del grupo %2.")
                 .arg(carpeta, grupo);
}

// The operating system refused the server the file: an I/O error whose
// system error is EACCES. A local server gives the error number; one reached
// over the network gives the system's text for it instead.
bool AccesoDenegado(const EIBCError& AError)
{
    if (!AError.HasErrorNumber(isc_io_error))
        return false;
    const QByteArray texto = QByteArray(std::strerror(EACCES));
    for (const EIBCError::TStatusItem& item : AError.GetStatusItems()) {
        if (item.Kind == isc_arg_unix && item.Number == EACCES)
            return true;
        if (item.Kind == isc_arg_interpreted && (item.Text == "Permission denied" || item.Text == texto))
            return true;
    }
    return false;
}

// The server refused the login: user name or password.
bool LoginRechazado(const EIBCError& AError) { return AError.HasErrorNumber(isc_login); }

// The server refuses remote connections to that database (RemoteAccess =
// false in its databases.conf): "no permission for remote access to ...".
bool SinAccesoRemoto(const EIBCError& AError)
{
    if (!AError.HasErrorNumber(isc_no_priv))
        return false;
    for (const EIBCError::TStatusItem& item : AError.GetStatusItems()) {
        if (item.Kind == isc_arg_string && item.Text == "remote")
            return true;
    }
    return false;
}

// The server refused the account because one of that name exists already.
bool CuentaExistente(const EIBCError& AError) { return AError.HasErrorNumber(isc_unique_key_violation); }

// The names of the accounts of one user manager, through the open session,
// in a transaction of their own: Legacy_UserManager's straight from its
// table (which also holds them when the server's UserManager does not name
// it), Srp's from SEC$USERS. For Legacy_UserManager, ASysdbaDeFabrica tells
// whether its SYSDBA has the stock password.
QSet<QString> CuentasDelGestor(TSesionPaso& ASesion, TGestorUsuarios AGestor, bool& ASysdbaDeFabrica)
{
    TzunDAQuery& q = ASesion.GetQuery();
    const bool legacy = AGestor == TGestorUsuarios::Legacy;
    const QString columna = legacy ? QStringLiteral("PLG$USER_NAME") : QStringLiteral("SEC$USER_NAME");
    ASesion.GetTransaction().StartTransaction();
    q.GetSQL()->Clear();
    ASesion.Ejecutar(legacy ? QStringLiteral("SELECT PLG$USER_NAME FROM PLG$USERS")
                            : QStringLiteral("SELECT SEC$USER_NAME FROM SEC$USERS WHERE SEC$PLUGIN = 'Srp'"));
    QSet<QString> nombres;
    while (!q.GetEof()) {
        nombres.insert(TConversionUsuarios::NombreAlmacenado(q.FieldByName(columna)->GetAsString()));
        q.Next();
    }
    q.Close();
    ASysdbaDeFabrica = false;
    if (legacy) {
        q.GetSQL()->Clear();
        ASesion.Ejecutar(QStringLiteral("SELECT PLG$PASSWD FROM PLG$USERS WHERE PLG$USER_NAME = 'SYSDBA'"));
        if (!q.GetEof()) {
            ASysdbaDeFabrica = TConversionUsuarios::EsPasswordDeFabrica(
                q.FieldByName(QStringLiteral("PLG$PASSWD"))->GetAsString().toLatin1());
        }
        q.Close();
    }
    q.GetSQL()->Clear();
    ASesion.GetTransaction().Commit();
    return nombres;
}


// A setting of the Firebird 3.0 server's configuration as the box names it:
// where it is set and to what, or that it is not set and what the server
// then takes.
QString LineaAjuste(const std::optional<TAjusteFirebird>& AAjuste, const QString& AArchivo, const QString& AClave,
                    const QString& APorDefecto, const QString& ANuevo)
{
    const QString nueva = AClave + QStringLiteral(" = ") + ANuevo;
    if (!AAjuste) {
        return QStringLiteral("%1 no define %2 (Firebird 3.0 toma entonces %3): agregue la línea %4")
            .arg(AArchivo, AClave, APorDefecto, nueva);
    }
    return QStringLiteral("%1, línea %2: %3 = %4; cámbiela por %5")
        .arg(AAjuste->Archivo)
        .arg(AAjuste->Linea)
        .arg(AAjuste->Clave, AAjuste->Valor, nueva);
}

// The session of a step on the new security database, not yet open.
void PrepararSesion30(std::optional<TSesionPaso>& ASesion, const QString& ARuta, const QString& APassword)
{
    ASesion.emplace(QStringLiteral("fbclient30.dll"), TConversionUsuarios::CadenaConexionLocal30(ARuta),
                    QLatin1String(Administrador), APassword);
}

}  // namespace

QString TextoEstadoCuenta(TEstadoCuenta AEstado)
{
    switch (AEstado) {
    case TEstadoCuenta::Pendiente:
        return QStringLiteral("pendiente");
    case TEstadoCuenta::Creada:
        return QStringLiteral("creada");
    case TEstadoCuenta::YaExistia:
        return QStringLiteral("ya existía");
    case TEstadoCuenta::NoCreada:
        return QStringLiteral("no creada");
    case TEstadoCuenta::PorCrear:
        return QStringLiteral("por crear");
    case TEstadoCuenta::Existente:
        return QStringLiteral("ya existe");
    case TEstadoCuenta::SinPassword:
        return QStringLiteral("sin contraseña");
    }
    return {};
}

TConversionUsuarios::TConversionUsuarios(QObject* AOwner)
    : QObject(AOwner), FListaUsuarios(std::make_unique<TStringList>())
{
}

TConversionUsuarios::~TConversionUsuarios() { TerminarServidor25(); }

void TConversionUsuarios::BuscarInstalaciones()
{
    TPlatform& p = TPlatform::Current();
    FRuta25x = BuscarInstalacion(p, QLatin1String(CarpetaFirebird25), QLatin1String(CarpetaDistribucion25));
    FSecurityAnterior = FRuta25x.isEmpty() ? QString() : FRuta25x + QStringLiteral("security2.fdb");
    FRuta30x = BuscarInstalacion(p, QLatin1String(CarpetaFirebird30), QLatin1String(CarpetaDistribucion30));
    FSecurity30 = FRuta30x.isEmpty() ? QString() : FRuta30x + QStringLiteral("security3.fdb");
}

void TConversionUsuarios::TerminarServidor25() noexcept
{
    if (!FProcIdFBServer25)
        return;
    try {
        TPlatform::Current().TerminateProcess(*FProcIdFBServer25, 0);
    } catch (...) {
    }
    FProcIdFBServer25.reset();
}

qint64 TConversionUsuarios::GetProcIdFBServer25() const
{
    return FProcIdFBServer25 ? FProcIdFBServer25->ProcessId() : 0;
}

void TConversionUsuarios::NoCreadasLasPendientes(const QString& AMotivo)
{
    for (TCuentaConvertida& c : FCuentas) {
        if (c.Estado == TEstadoCuenta::Pendiente) {
            c.Estado = TEstadoCuenta::NoCreada;
            c.Motivo = AMotivo;
        }
    }
}

int TConversionUsuarios::ContarCuentas(TEstadoCuenta AEstado) const
{
    int n = 0;
    for (const TCuentaConvertida& c : FCuentas)
        n += c.Estado == AEstado ? 1 : 0;
    return n;
}

void TConversionUsuarios::MostrarError(const QString& ATexto)
{
    TPlatform::Current().ShowMessageBox(TMessageKind::Error, ATexto);
}

void TConversionUsuarios::MostrarInformacion(const QString& ATexto)
{
    TPlatform::Current().ShowMessageBox(TMessageKind::Information, ATexto);
}

void TConversionUsuarios::MostrarAviso(const QString& ATexto)
{
    TPlatform::Current().ShowMessageBox(TMessageKind::Warning, ATexto);
}

// A request to end the program (Ctrl+C, a polite kill) calls the run off
// like the user's cancel: after the account in hand, or at the next pause.
void TConversionUsuarios::DoProgreso(int AHechas, int ATotal, bool& ACancelar)
{
    if (OnProgreso)
        OnProgreso(*this, AHechas, ATotal, ACancelar);
    if (TPlatform::Current().TerminationRequested())
        ACancelar = true;
}

void TConversionUsuarios::DoEspera(bool& ACancelar)
{
    if (OnEspera)
        OnEspera(*this, ACancelar);
    if (TPlatform::Current().TerminationRequested())
        ACancelar = true;
}

// ---------------------------------------------------------------------------
// The runs

bool TConversionUsuarios::EsperarServidorAnterior()
{
    TPlatform& p = TPlatform::Current();
    if (!ProcesoEnEjecucion(NombreImagenServidor25()))
        return true;
    DetenerServidor25();
    for (int i = 0; i < 50; ++i) {
        bool cancelar = false;
        DoEspera(cancelar);
        if (cancelar)
            return false;
        p.Sleep(100);
        p.ProcessMessages();
    }
    // Called off during the last pause.
    bool cancelar = false;
    DoEspera(cancelar);
    return !cancelar;
}

bool TConversionUsuarios::PasosPrevios()
{
    // A request to end the program stops the run after the step in hand.
    const auto sigue = [] { return !TPlatform::Current().TerminationRequested(); };
    return ValidarBasesDeDatos() && LeerConfiguracion() && sigue() && VerificarVersionServidor()
           && VerificarConfiguracion30() && sigue() && LeerSeguridadAnterior() && sigue();
}

TResultadoConversion TConversionUsuarios::ResultadoPasosPrevios() const
{
    return TPlatform::Current().TerminationRequested() ? TResultadoConversion::Cancelada
                                                       : TResultadoConversion::PasoFallido;
}

TResultadoConversion TConversionUsuarios::Convertir()
{
    FCuentas.clear();
    if (!EsperarServidorAnterior())
        return TResultadoConversion::Cancelada;
    if (!PasosPrevios())
        return ResultadoPasosPrevios();
    if (!CrearUsuarios30())
        return FResultadoCreacion;
    MostrarInformacion(QStringLiteral("La conversión de usuarios Firebird terminó correctamente.")
                       + TArchivoPasswords::Nota(FArchivoPasswords) + NotaPasswordsConservadas()
                       + NotaSysdbaDeFabrica());
    return TResultadoConversion::Correcta;
}

TResultadoConversion TConversionUsuarios::VistaPrevia()
{
    FCuentas.clear();
    if (!EsperarServidorAnterior())
        return TResultadoConversion::Cancelada;
    if (!PasosPrevios())
        return ResultadoPasosPrevios();
    if (!BuscarUsuarios30())
        return TResultadoConversion::PasoFallido;
    return TResultadoConversion::Correcta;
}

// ---------------------------------------------------------------------------
// Preliminary checks and configuration

bool TConversionUsuarios::ValidarBasesDeDatos()
{
    TPlatform& p = TPlatform::Current();
    // No path at all: no standard folder was found, perhaps because this user
    // cannot enter the distribution's; the line about rights then names it.
    const auto donde = [](const QString& ARuta, const char* ADistribucion, const char* AArchivo) {
        return ARuta.isEmpty() ? QLatin1String(ADistribucion) + QLatin1String(AArchivo) : ARuta;
    };
    const QString anterior = GetSecurityAnterior();
    if (!p.FileExists(anterior)) {
        MostrarError(ConPermisos(p, TextoAnteriorNoEncontrada, donde(anterior, CarpetaDistribucion25, "security2.fdb")));
        return false;
    }
    const QString nueva = GetSecurity30();
    if (!p.FileExists(nueva)) {
        MostrarError(ConPermisos(p, TextoNuevaNoEncontrada, donde(nueva, CarpetaDistribucion30, "security3.fdb")));
        return false;
    }
    return true;
}

bool TConversionUsuarios::LeerConfiguracion()
{
    FConfiguracionLeida = false;
    try {
        TPlatform& p = TPlatform::Current();
        const QString archivo = p.GetCurrentDir() + p.PathDelimiter() + NombreConfiguracion();
        const TIniFile ini(archivo);
        FPuerto25 = ini.ReadString(QStringLiteral("Firebird25"), QStringLiteral("puerto"), QString());
        if (platform::PortNumber(FPuerto25) == 0) {
            throw Exception(QStringLiteral("El valor de puerto en [Firebird25] es «%1»; debe ser un número de puerto "
                                           "de 1 a 65535 o el nombre de un servicio TCP del sistema.")
                                .arg(FPuerto25));
        }
        FPassword25 = ini.ReadString(QStringLiteral("Firebird25"), QStringLiteral("sysdba_password"),
                                     QStringLiteral(ZUN_FB25_DEFAULT_PASSWORD));
        FPassword30 = ini.ReadString(QStringLiteral("Firebird30"), QStringLiteral("sysdba_password"), QString());
        const QString modo = ini.ReadString(QStringLiteral("Firebird30"), QStringLiteral("passwords"), QString());
        const std::optional<TModoPasswords> leido =
            modo.isEmpty() ? std::optional<TModoPasswords>(TModoPasswords::Nombre) : ModoPasswordsDe(modo);
        if (!leido && !FModoPasswordsFijado) {
            throw Exception(QStringLiteral("El valor de passwords en [Firebird30] es «%1»; debe ser name, random o keep.")
                                .arg(modo));
        }
        FModoPasswords = FModoPasswordsFijado ? *FModoPasswordsFijado : *leido;
        const QString gestor = ini.ReadString(QStringLiteral("Firebird30"), QStringLiteral("usermanager"), QString());
        const std::optional<TGestorUsuarios> gestorLeido = GestorUsuariosDe(gestor);
        if (!gestor.isEmpty() && !gestorLeido && !FGestorUsuariosFijado) {
            throw Exception(
                QStringLiteral("El valor de usermanager en [Firebird30] es «%1»; debe ser Srp o Legacy_UserManager.")
                    .arg(gestor));
        }
        // Kept passwords exist only in the legacy form: an explicit Srp
        // cannot take them.
        const std::optional<TGestorUsuarios> gestorElegido = FGestorUsuariosFijado ? FGestorUsuariosFijado : gestorLeido;
        if (FModoPasswords == TModoPasswords::Conservada && gestorElegido == TGestorUsuarios::Srp) {
            throw Exception(QStringLiteral(
                "Las contraseñas anteriores (passwords=keep) solo sirven en Legacy_UserManager, pero usermanager es "
                "Srp: quite usermanager=Srp (o --usermanager Srp) o elija passwords=name o passwords=random."));
        }
        FGestorUsuarios = FModoPasswords == TModoPasswords::Conservada ? TGestorUsuarios::Legacy
                                                                       : gestorElegido.value_or(TGestorUsuarios::Srp);
        FFirebirdConf = ini.ReadString(QStringLiteral("Firebird30"), QStringLiteral("firebird_conf"),
                                       FirebirdConfPorDefecto());
        const QString lectura = ini.ReadString(QStringLiteral("Firebird25"), QStringLiteral("reader"), QString());
        const std::optional<TModoLectura> lecturaLeida =
            lectura.isEmpty() ? std::optional<TModoLectura>(TModoLectura::Automatica) : ModoLecturaDe(lectura);
        if (!lecturaLeida && !FModoLecturaFijado) {
            throw Exception(
                QStringLiteral("El valor de reader en [Firebird25] es «%1»; debe ser auto, server o file.").arg(lectura));
        }
        FModoLectura = FModoLecturaFijado ? *FModoLecturaFijado : *lecturaLeida;
        FConfiguracionLeida = true;
        return true;
    } catch (const std::exception& e) {
        MostrarError(QStringLiteral("No es posible leer el archivo de configuración de la herramienta de "
                                    "conversión de usuarios. ´Asegúrese que el archivo Zelmora.ini existe y no "
                                    "está dañado.\rError: ")
                     + rtl::MessageOf(e));
        return false;
    }
}

bool TConversionUsuarios::VerificarConfiguracion30()
{
    if (FGestorUsuarios != TGestorUsuarios::Legacy)
        return true;
    TConfiguracionFirebird conf;
    const bool leida = conf.Leer(FFirebirdConf);
    if (!conf.Ilegibles().isEmpty()) {
        MostrarAviso(QStringLiteral("No es posible leer %1 de la configuración del servidor Firebird 3.0, así que no se "
                                    "comprobó que acepte los inicios de sesión de Legacy_UserManager (AuthServer = Srp, "
                                    "Legacy_Auth; WireCrypt distinto de Required). La conversión sigue.")
                         .arg(conf.Ilegibles().join(QStringLiteral(", "))));
    }
    if (!leida)
        return true;
    QStringList lineas;
    // What Firebird 3.0 takes for a key that is not set (or set empty).
    const auto ajuste = [&conf](const char* AClave) {
        std::optional<TAjusteFirebird> a = conf.Ajuste(QLatin1String(AClave));
        if (a && a->Valor.trimmed().isEmpty())
            a.reset();
        return a;
    };
    const std::optional<TAjusteFirebird> auth = ajuste("AuthServer");
    const QStringList autenticacion = auth ? TConfiguracionFirebird::Lista(auth->Valor) : QStringList{QStringLiteral("Srp")};
    if (!autenticacion.contains(QLatin1String("Legacy_Auth"))) {
        lineas << LineaAjuste(auth, FFirebirdConf, QStringLiteral("AuthServer"), QStringLiteral("Srp"),
                              (autenticacion + QStringList{QStringLiteral("Legacy_Auth")}).join(QStringLiteral(", ")));
    }
    // The server takes any value but Disabled and Enabled for Required.
    const std::optional<TAjusteFirebird> cifrado = ajuste("WireCrypt");
    const QString valorCifrado = cifrado ? cifrado->Valor.trimmed() : QString();
    if (valorCifrado.compare(QLatin1String("Enabled"), Qt::CaseInsensitive) != 0
        && valorCifrado.compare(QLatin1String("Disabled"), Qt::CaseInsensitive) != 0) {
        lineas << LineaAjuste(cifrado, FFirebirdConf, QStringLiteral("WireCrypt"), QStringLiteral("Required"),
                              QStringLiteral("Enabled"));
    }
    // CREATE USER ... USING PLUGIN reaches only the managers UserManager
    // names; kept passwords are written into the table itself.
    if (FModoPasswords != TModoPasswords::Conservada) {
        const std::optional<TAjusteFirebird> gestor = ajuste("UserManager");
        const QStringList gestores = gestor ? TConfiguracionFirebird::Lista(gestor->Valor) : QStringList{QStringLiteral("Srp")};
        if (!gestores.contains(QLatin1String("Legacy_UserManager"))) {
            lineas << LineaAjuste(gestor, FFirebirdConf, QStringLiteral("UserManager"), QStringLiteral("Srp"),
                                  (gestores + QStringList{QStringLiteral("Legacy_UserManager")}).join(QStringLiteral(", ")));
        }
    }
    if (lineas.isEmpty())
        return true;
    MostrarError(QStringLiteral("Las cuentas nuevas van a Legacy_UserManager, pero la configuración del servidor "
                                "Firebird 3.0 no lo permite. No se creó ninguna cuenta.\r")
                 + lineas.join(QLatin1Char('\r'))
                 + QStringLiteral("\rDespués de cambiarlo, reinicie el servidor Firebird 3.0."));
    return false;
}

TConversionUsuarios::TVersionServidor TConversionUsuarios::VersionDe(TzunDADatabase& ADatabase)
{
    return {ADatabase.GetServerMajorVersion(), ADatabase.GetServerMinorVersion(), ADatabase.GetServerRelease()};
}

TConversionUsuarios::TVersionServidor TConversionUsuarios::LeerVersionServidor(TzunDADatabase& ADatabase)
{
    return VersionDe(ADatabase);
}

bool TConversionUsuarios::VerificarVersionServidor()
{
    std::optional<TSesionPaso> sesion;
    bool resultado = false;
    try {
        PrepararSesion30(sesion, GetSecurity30(), FPassword30);
        TzunDADatabase& db = sesion->GetDatabase();
        db.Open();
        const TVersionServidor v = LeerVersionServidor(db);
        if (v.Major * 1000 + v.Minor * 100 + v.Release >= 3000) {
            resultado = true;
        } else {
            MostrarError(QStringLiteral("No es posible iniciar la conversión.\rLa conversión requiere un servidor "
                                        "Firebird\rversión 3.0 o posterior ejecutándose."));
        }
    } catch (const std::exception& e) {
        QString texto = TextoNuevaNoEncontrada + QStringLiteral("\rError: ") + rtl::MessageOf(e);
        const auto* error = dynamic_cast<const EIBCError*>(&e);
        if (error && SinAccesoRemoto(*error)) {
            texto += QStringLiteral("\rEl servidor Firebird 3.0 no admite conexiones a esta base de datos por la red "
                                    "local: en su databases.conf, ponga RemoteAccess = true en la entrada de %1 y "
                                    "reinicie el servidor.")
                         .arg(GetSecurity30());
        }
        MostrarError(texto);
        resultado = false;
    }
    return resultado;
}

// ---------------------------------------------------------------------------
// Legacy server

bool TConversionUsuarios::ProcesoEnEjecucion(const QString& ANombreImagen)
{
    bool resultado = false;
    for (const TProcessEntry& e : TPlatform::Current().ProcessSnapshot()) {
        if (platform::MatchesImageName(e, ANombreImagen))
            resultado = true;
    }
    return resultado;
}

void TConversionUsuarios::DetenerServidor25()
{
    try {
        TPlatform::Current().KillProcessesByImageName(NombreImagenServidor25());
    } catch (...) {
        // Nothing to report: a server that cannot be stopped shows up later.
    }
}

bool TConversionUsuarios::HayServidor25() const
{
    const QChar sep = TPlatform::Current().PathDelimiter();
    return TPlatform::Current().FileExists(CarpetaServidor25() + sep + QStringLiteral("bin") + sep
                                           + NombreImagenServidor25());
}

bool TConversionUsuarios::LeerSeguridadAnterior()
{
    FLecturaHecha.clear();
    FOdsLeida.clear();
    if (FModoLectura == TModoLectura::Archivo || (FModoLectura == TModoLectura::Automatica && !HayServidor25()))
        return LeerArchivoAnterior();
    TPlatform& p = TPlatform::Current();
    // A read that fails after the program was asked to end (Ctrl+C, a polite
    // kill) was called off: its failure is none to report.
    const auto cancelada = [&] {
        if (!p.TerminationRequested())
            return false;
        TerminarServidor25();
        return true;
    };
    try {
        // Root would run whatever another user put in the server's place.
        const TUntrustedFile dudoso = p.UntrustedProgram(RutaServidor25());
        if (!dudoso.Path.isEmpty()) {
            const QString motivo =
                dudoso.WritableByOthers
                    ? QStringLiteral("otros usuarios además de %1 pueden modificar %2").arg(dudoso.Owner, dudoso.Path)
                    : QStringLiteral("%1 pertenece al usuario %2").arg(dudoso.Path, dudoso.Owner);
            throw Exception(QStringLiteral("No se inicia el servidor privado de Firebird 2.5: otro usuario podría "
                                           "haberlo cambiado, porque %1.")
                                .arg(motivo));
        }
        // Another program on the port would answer in the private server's
        // place (and be handed the administrator's login): start nothing.
        // The port as the messages name it: the number the setting gives, or
        // the setting itself when it is none.
        const int numero = platform::PortNumber(FPuerto25);
        const QString puerto = numero ? QString::number(numero) : FPuerto25;
        if (p.LocalPortInUse(FPuerto25)) {
            // A leftover private server that the kill before the run could
            // not end: it runs as another user.
            for (const TProcessEntry& e : p.ProcessSnapshot()) {
                const QString usuario =
                    platform::MatchesImageName(e, NombreImagenServidor25()) ? p.OtherUserOf(e.ProcessId) : QString();
                if (!usuario.isEmpty()) {
                    throw Exception(QStringLiteral("El puerto %1 está en uso por un servidor privado de Firebird 2.5 "
                                                   "que quedó de una ejecución anterior y es del usuario %2, así que "
                                                   "esta herramienta no puede detenerlo: deténgalo como %2 o como "
                                                   "root, o ejecute esta herramienta como root.")
                                        .arg(puerto, usuario));
                }
            }
            throw Exception(QStringLiteral("El puerto %1 ya está en uso por otro programa; el servidor privado de "
                                           "Firebird 2.5 no puede usarlo.")
                                .arg(puerto));
        }
        // The server finds its own distribution through FIREBIRD, and takes
        // nothing of this process's Firebird settings or credentials.
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        for (const char* nombre : {"FIREBIRD", "FIREBIRD_LOCK", "FIREBIRD_TMP", "ISC_USER", "ISC_PASSWORD"})
            entorno.remove(QLatin1String(nombre));
        entorno.insert(QStringLiteral("FIREBIRD"), CarpetaServidor25());
        std::unique_ptr<TProcessHandle> proceso =
            p.StartProcess(RutaServidor25(), {QStringLiteral("-a")}, p.GetCurrentDir(), true, &entorno);
        if (proceso) {
            const bool listo = p.WaitForInputIdle(*proceso, FPuerto25);
            FProcIdFBServer25 = std::move(proceso);
            if (!listo && p.TerminationRequested()) {
                // Called off while it started: no failure to report.
                TerminarServidor25();
                return false;
            }
            if (!listo) {
                throw Exception(QStringLiteral("El servidor privado de Firebird 2.5 terminó o no empezó a atender "
                                               "en el puerto %1.")
                                    .arg(puerto));
            }
        }
        LeerUsuariosAnteriores();
        if (FProcIdFBServer25)
            p.TerminateProcess(*FProcIdFBServer25, 0);
        FProcIdFBServer25.reset();
        FLecturaHecha = QStringLiteral("servidor privado");
        return true;
    } catch (const EIBCError& e) {
        if (cancelada())
            return false;
        if (AccesoDenegado(e) || e.GetErrorCode() == -551) {
            MostrarError(QStringLiteral(
                "No es posible leer la base de datos de usuarios de la versión anterior de Firebird (2.x ó 1.5).\n\r"
                "Es necesario ejecutar esta herramienta con permisos de administrador."));
        } else if (e.GetErrorCode() == -902 && !e.HasErrorNumber(isc_network_error)) {
            // A server that is not there gives -902 as well: that is no
            // database in use but a failed connection, reported below as such.
            QString texto = QStringLiteral(
                "No es posible leer la base de datos de usuarios de la versión anterior de Firebird (2.x ó 1.5).\n\r"
                "Es posible que la base de datos esté en uso.\n\r"
                "Verifique que el servicio de Firebird anterior (2.x ó 1.5) esté detenido.");
            // A refused login is -902 as well: the box alone would send the
            // user looking for a server that is not there.
            if (LoginRechazado(e)) {
                texto += QStringLiteral("\n\rEl servidor privado anterior rechazó la contraseña de administrador de "
                                        "%1 ([Firebird25] sysdba_password).")
                             .arg(NombreConfiguracion());
            }
            MostrarError(texto);
        } else {
            MostrarError(TextoConexionAnterior + e.Message());
        }
    } catch (const std::exception& e) {
        if (cancelada())
            return false;
        MostrarError(TextoConexionAnterior + rtl::MessageOf(e));
    }
    return false;
}

void TConversionUsuarios::LeerUsuariosAnteriores() { LeerUsuariosDelServidorAnterior(); }

bool TConversionUsuarios::LeerArchivoAnterior()
{
    try {
        LeerUsuariosDelArchivoAnterior();
        return true;
    } catch (const std::exception& e) {
        MostrarError(TextoConexionAnterior + rtl::MessageOf(e));
    }
    return false;
}

void TConversionUsuarios::LeerUsuariosDelArchivoAnterior()
{
    const TCuentasDelArchivo cuentas =
        LeerCuentasDelArchivo(GetSecurityAnterior(), FModoPasswords == TModoPasswords::Conservada);
    FListaUsuarios->Clear();
    for (const QString& nombre : cuentas.Nombres)
        FListaUsuarios->Add(NombreAlmacenado(nombre));
    FPasswordsAnteriores = cuentas.Passwords;
    FOdsLeida = QStringLiteral("%1.%2").arg(cuentas.OdsMajor).arg(cuentas.OdsMinor);
    FLecturaHecha = QStringLiteral("archivo (ODS %1)").arg(FOdsLeida);
}

void TConversionUsuarios::LeerUsuariosDelServidorAnterior()
{
    TSesionPaso sesion(QStringLiteral("fbclient25.dll"), CadenaConexionServidor25(FPuerto25, GetSecurityAnterior()),
                       QLatin1String(Administrador), FPassword25);
    TzunDADatabase& db = sesion.GetDatabase();
    TzunDATransaction& tr = sesion.GetTransaction();
    TzunDAQuery& q = sesion.GetQuery();
    // A server that takes the connection and never answers holds the run no
    // longer than this (the client's own bound is minutes).
    db.GetParams()->Add(QStringLiteral("connect_timeout=%1").arg(SegundosConexionServidor25));
    QElapsedTimer conexion;
    conexion.start();
    try {
        db.Open();
    } catch (const EIBCError& e) {
        // The client says only that the connection was rejected or failed.
        if (conexion.elapsed() < (SegundosConexionServidor25 - 1) * 1000 || e.GetErrorCode() == -551
            || LoginRechazado(e))
            throw;
        const int numero = platform::PortNumber(FPuerto25);
        throw Exception(QStringLiteral("El servidor privado de Firebird 2.5 acepta conexiones en el puerto %1 pero no "
                                       "respondió en %2 segundos.")
                            .arg(numero ? QString::number(numero) : FPuerto25)
                            .arg(SegundosConexionServidor25));
    }
    tr.StartTransaction();

    QString tabla;
    QString columna;
    sesion.Ejecutar(QStringLiteral("SELECT COUNT(*) AS COUNT_TABLE FROM RDB$RELATIONS R WHERE "
                                   "R.RDB$RELATION_NAME = 'RDB$USERS' "));
    if (q.FieldByName(QStringLiteral("COUNT_TABLE"))->GetAsInteger() != 0) {
        tabla = QStringLiteral("RDB$USERS");
        columna = QStringLiteral("RDB$USER_NAME");
    } else {
        q.Close();
        q.GetSQL()->Clear();
        sesion.Ejecutar(QStringLiteral("SELECT COUNT(*) AS COUNT_TABLE FROM RDB$RELATIONS R WHERE "
                                       "R.RDB$RELATION_NAME = 'USERS' "));
        if (q.FieldByName(QStringLiteral("COUNT_TABLE"))->GetAsInteger() > 0) {
            tabla = QStringLiteral("USERS");
            columna = QStringLiteral("USER_NAME");
        } else {
            throw Exception(QStringLiteral("No se pudo determinar el nombre de la tabla de usuarios."));
        }
    }
    q.Close();
    q.GetSQL()->Clear();
    // With kept passwords the stored password comes along (PASSWD in 1.5).
    const bool conPasswords = FModoPasswords == TModoPasswords::Conservada;
    const QString columnaPassword = tabla == QLatin1String("RDB$USERS") ? QStringLiteral("RDB$PASSWD")
                                                                        : QStringLiteral("PASSWD");
    sesion.Ejecutar(QStringLiteral("SELECT ") + columna + (conPasswords ? QStringLiteral(", ") + columnaPassword : QString())
                    + QStringLiteral(" FROM ") + tabla + QStringLiteral(" WHERE ") + columna
                    + QStringLiteral(" <> 'SYSDBA'"));
    FListaUsuarios->Clear();
    FPasswordsAnteriores.clear();
    while (!q.GetEof()) {
        FListaUsuarios->Add(NombreAlmacenado(q.FieldByName(columna)->GetAsString()));
        if (conPasswords)
            FPasswordsAnteriores << q.FieldByName(columnaPassword)->GetAsString().toLatin1();
        q.Next();
    }
    q.Close();
    tr.Commit();
    db.Close();
    // A failure above leaves the release to the session and goes on to the
    // caller; here the release's own failure does.
    sesion.Terminar();
}

// ---------------------------------------------------------------------------
// Account creation

bool TConversionUsuarios::CrearUsuarios30()
{
    FResultadoCreacion = TResultadoConversion::PasoFallido;
    FSysdbaDeFabrica = false;
    FCuentas.clear();
    for (int i = 0; i < FListaUsuarios->GetCount(); ++i)
        FCuentas.push_back({NombreAlmacenado(FListaUsuarios->GetString(i)), TEstadoCuenta::Pendiente, {}});
    const int total = static_cast<int>(FCuentas.size());
    bool resultado = false;
    int actual = -1;
    FArchivoPasswords.clear();
    TArchivoPasswords passwords;
    const bool aleatorias = FModoPasswords == TModoPasswords::Aleatoria;
    const bool conservadas = FModoPasswords == TModoPasswords::Conservada;
    if (aleatorias) {
        QString error;
        const bool creado = passwords.Crear(error);
        FArchivoPasswords = passwords.GetRuta();
        if (!creado) {
            MostrarError(TextoCrearUsuarios + QLatin1Char('\r') + error);
            return false;
        }
    }
    // The line of the account in hand is in the file, its commit not yet done.
    bool filaSinConfirmar = false;
    const auto quitarFilaSinConfirmar = [&]() noexcept {
        if (!filaSinConfirmar)
            return;
        filaSinConfirmar = false;
        try {
            passwords.QuitarUltimaCuenta();
        } catch (...) {
            // The box of the failure that stopped the run is shown either way.
        }
    };
    std::optional<TSesionPaso> sesion;
    try {
        PrepararSesion30(sesion, GetSecurity30(), FPassword30);
        TzunDADatabase& db = sesion->GetDatabase();
        TzunDATransaction& tr = sesion->GetTransaction();
        TzunDAQuery& q = sesion->GetQuery();
        db.Open();
        // Accounts that go to Legacy_UserManager are looked up in its table
        // first, and one that is there already is left as it is.
        const bool legacy = FGestorUsuarios == TGestorUsuarios::Legacy;
        const QSet<QString> existentes = legacy ? CuentasDelGestor(*sesion, FGestorUsuarios, FSysdbaDeFabrica)
                                                : QSet<QString>();
        bool cancelar = false;
        DoProgreso(0, total, cancelar);
        // Why the passwords file refused an account's line: that account is
        // rolled back and the creation stops there.
        QString archivoRechazo;
        for (int i = 0; i < total && !cancelar; ++i) {
            actual = i;
            TCuentaConvertida& cuenta = FCuentas[static_cast<size_t>(i)];
            const QString password = aleatorias ? TArchivoPasswords::PasswordAleatoria() : cuenta.Nombre;
            const QByteArray guardada = conservadas ? FPasswordsAnteriores.value(i) : QByteArray();
            const bool existe = existentes.contains(cuenta.Nombre);
            if (existe || (conservadas && guardada.isEmpty())) {
                cuenta.Estado = existe ? TEstadoCuenta::YaExistia : TEstadoCuenta::NoCreada;
                cuenta.Motivo = existe ? QString() : MotivoSinPassword();
                actual = -1;
                DoProgreso(i + 1, total, cancelar);
                continue;
            }
            try {
                tr.StartTransaction();
                q.GetSQL()->Clear();
                if (conservadas) {
                    q.GetSQL()->Add(SentenciaConservarCuenta());
                    q.ParamByName(QStringLiteral("NOMBRE"))->SetAsString(cuenta.Nombre);
                    q.ParamByName(QStringLiteral("PASSWD"))->SetAsString(QString::fromLatin1(guardada));
                    q.ExecQuery();
                } else {
                    sesion->Ejecutar(SentenciaCrearUsuario(cuenta.Nombre, password, FGestorUsuarios));
                }
                q.GetSQL()->Clear();
                sesion->Ejecutar(SentenciaOtorgarCreacion(cuenta.Nombre));
                // The password is on disk before its account exists.
                if (aleatorias) {
                    try {
                        passwords.AgregarCuenta(cuenta.Nombre, password);
                        filaSinConfirmar = true;
                    } catch (const std::exception& e) {
                        archivoRechazo = rtl::MessageOf(e);
                    }
                }
                if (archivoRechazo.isEmpty()) {
                    tr.Commit();
                    filaSinConfirmar = false;
                    cuenta.Estado = TEstadoCuenta::Creada;
                } else {
                    tr.Rollback();
                    cuenta.Estado = TEstadoCuenta::NoCreada;
                    cuenta.Motivo = archivoRechazo;
                }
            } catch (const EIBCError& e) {
                cuenta.Estado = TEstadoCuenta::NoCreada;
                cuenta.Motivo = LineaEspecifica(e.Message());
                if (filaSinConfirmar) {
                    filaSinConfirmar = false;
                    passwords.QuitarUltimaCuenta();
                }
                tr.Rollback();
                if (CuentaExistente(e)) {
                    cuenta.Estado = TEstadoCuenta::YaExistia;
                    cuenta.Motivo.clear();
                }
            }
            if (!archivoRechazo.isEmpty())
                break;
            actual = -1;
            DoProgreso(i + 1, total, cancelar);
        }
        db.Close();
        if (!archivoRechazo.isEmpty()) {
            NoCreadasLasPendientes(QStringLiteral("la conversión se detuvo antes de llegar a ella"));
            MostrarError(TextoCrearUsuarios
                         + QStringLiteral("\rLa cuenta %1 no se creó y la conversión se detuvo en ella: %2")
                               .arg(NombreVisible(FCuentas[static_cast<size_t>(actual)].Nombre), archivoRechazo)
                         + TArchivoPasswords::Nota(FArchivoPasswords));
        } else if (cancelar) {
            FResultadoCreacion = TResultadoConversion::Cancelada;
            NoCreadasLasPendientes(QStringLiteral("la creación se canceló antes de llegar a ella"));
            MostrarError(QStringLiteral("Se canceló la creación de las cuentas en Firebird 3.0.\r"
                                        "Se crearon %1 de %2 cuentas.")
                             .arg(ContarCuentas(TEstadoCuenta::Creada))
                             .arg(total)
                         + TArchivoPasswords::Nota(FArchivoPasswords));
        } else if (ContarCuentas(TEstadoCuenta::NoCreada) == 0) {
            FResultadoCreacion = TResultadoConversion::Correcta;
            resultado = true;
        } else {
            FResultadoCreacion = TResultadoConversion::CuentasNoCreadas;
            MostrarError(TextoCuentasNoCreadas(FCuentas) + TArchivoPasswords::Nota(FArchivoPasswords)
                         + NotaSysdbaDeFabrica());
        }
    } catch (const std::exception& e) {
        // The connection, or the rollback of an account, failed: the run
        // stops here. What was committed before stays.
        if (actual >= 0) {
            TCuentaConvertida& c = FCuentas[static_cast<size_t>(actual)];
            if (c.Estado != TEstadoCuenta::Creada) {
                c.Estado = TEstadoCuenta::NoCreada;
                c.Motivo = LineaEspecifica(rtl::MessageOf(e));
                quitarFilaSinConfirmar();
            }
        }
        NoCreadasLasPendientes(QStringLiteral("la conversión se detuvo antes de llegar a ella"));
        MostrarError(TextoCrearUsuarios + TArchivoPasswords::Nota(FArchivoPasswords));
        resultado = false;
    } catch (...) {
        quitarFilaSinConfirmar();
        MostrarError(TextoCrearUsuarios);
        resultado = false;
    }
    return resultado;
}

bool TConversionUsuarios::BuscarUsuarios30()
{
    std::optional<TSesionPaso> sesion;
    bool resultado = false;
    FSysdbaDeFabrica = false;
    try {
        PrepararSesion30(sesion, GetSecurity30(), FPassword30);
        sesion->GetDatabase().Open();
        // An account exists when the user manager that would get it has it.
        const QSet<QString> existentes = CuentasDelGestor(*sesion, FGestorUsuarios, FSysdbaDeFabrica);
        const bool conservadas = FModoPasswords == TModoPasswords::Conservada;
        sesion->GetDatabase().Close();
        FCuentas.clear();
        for (int i = 0; i < FListaUsuarios->GetCount(); ++i) {
            const QString nombre = NombreAlmacenado(FListaUsuarios->GetString(i));
            TEstadoCuenta estado = existentes.contains(nombre) ? TEstadoCuenta::Existente : TEstadoCuenta::PorCrear;
            if (conservadas && estado == TEstadoCuenta::PorCrear && FPasswordsAnteriores.value(i).isEmpty())
                estado = TEstadoCuenta::SinPassword;
            FCuentas.push_back({nombre, estado, {}});
        }
        resultado = true;
    } catch (const std::exception& e) {
        MostrarError(QStringLiteral("No es posible leer las cuentas de la base de datos de seguridad de Firebird "
                                    "3.0.\rError: ")
                     + rtl::MessageOf(e));
    }
    return resultado;
}
