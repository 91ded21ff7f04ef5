#include "conversion/ConversionUsuarios.h"

#include "conversion/ConfiguracionFirebird.h"
#include "conversion/DetallesCuentas.h"
#include "conversion/GestorCuentas.h"
#include "conversion/LecturaArchivo.h"
#include "conversion/PrimeraPassword.h"
#include "conversion/SesionPaso.h"
#include "conversion/TextosConversion.h"
#include "dataaccess/DAIBCDatabase.h"
#include "dataaccess/DAIBCQuery.h"
#include "driver/IBCError.h"
#include "ods/DatabaseFile.h"
#include "rtl/Exceptions.h"

#include <QSet>

#include <optional>

namespace {

using textosconversion::TextoCrearUsuarios;

// The four folders end in "/" because BuscarInstalaciones appends the database's file name without
// a separator of its own.
const char* const CarpetaFirebird25 = "Firebird/Firebird_2_5/";
const char* const CarpetaFirebird30 = "Firebird/Firebird_3_0/";
const char* const CarpetaDistribucion25 = "/var/lib/firebird/2.5/system/";
const char* const CarpetaDistribucion30 = "/var/lib/firebird/3.0/system/";
// The login of the sessions on both servers; they differ in the password, FPassword25 or
// FPassword30.
const char* const Administrador = "sysdba";

QString TextoAnteriorNoEncontrada()
{
    return TConversionUsuarios::tr(
        "No es posible encontrar la base de datos de usuarios\rde la versión anterior de Firebird o no es la "
        "correcta.");
}

QString TextoNuevaNoEncontrada()
{
    return TConversionUsuarios::tr(
        "No es posible encontrar la base de datos de usuarios\rFirebird 3.0 o no es la correcta.");
}

// The first folder of the standard installation that exists, or empty.
QString BuscarInstalacion(TPlatform& APlatform, const QString& ACarpeta, const QString& ADistribucion)
{
    const QChar sep = APlatform.PathDelimiter();
    // The order decides when several exist: the two program-folder variables come before the
    // distribution's folder. With "/" as separator and an empty variable, the candidate is
    // "/Firebird/Firebird_2_5/", which the existence test drops where there is no such folder.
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
// tool so that it can: as root, or as a member of the folder's group when
// that group may enter it, else as its owner.
QString ConPermisos(TPlatform& APlatform, const QString& ATexto, const QString& ARuta)
{
    const TUnsearchableFolder carpeta = APlatform.UnsearchableFolder(ARuta);
    if (carpeta.Path.isEmpty())
        return ATexto;
    if (!carpeta.Group.isEmpty()) {
        return ATexto
               + TConversionUsuarios::tr(
                     "\rEl usuario actual no puede entrar en la carpeta %1: ejecute esta "
                     "herramienta como root o como miembro del grupo %2.")
                     .arg(carpeta.Path, carpeta.Group);
    }
    if (carpeta.Owner != QLatin1String("root")) {
        return ATexto
               + TConversionUsuarios::tr(
                     "\rEl usuario actual no puede entrar en la carpeta %1: ejecute esta "
                     "herramienta como root o como el usuario %2.")
                     .arg(carpeta.Path, carpeta.Owner);
    }
    return ATexto
           + TConversionUsuarios::tr(
                 "\rEl usuario actual no puede entrar en la carpeta %1: ejecute esta herramienta "
                 "como root.")
                 .arg(carpeta.Path);
}

// The server refuses remote connections to that database (RemoteAccess =
// false in its databases.conf): "no permission for remote access to ...".
bool SinAccesoRemoto(const EIBCError& AError)
{
    // The same error number covers other missing privileges, on a table for instance; the argument
    // "remote" singles out this one.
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

// The session of a step on the new security database, not yet open.
void PrepararSesion30(std::optional<TSesionPaso>& ASesion, const QString& ARuta, const QString& APassword)
{
    ASesion.emplace(QStringLiteral("fbclient30.dll"), TConversionUsuarios::CadenaConexionLocal30(ARuta),
                    QLatin1String(Administrador), APassword);
    ASesion->GetDatabase().GetParams()->Add(
        QStringLiteral("connect_timeout=%1").arg(TConversionUsuarios::SegundosConexion30));
}

// A step's failure after the program was asked to end: the call was broken
// off (or the server stopped answering), and the run is called off, with no
// box of its own.
bool Pedido() { return TPlatform::Current().TerminationRequested(); }

}  // namespace

QString TextoEstadoCuenta(TEstadoCuenta AEstado)
{
    // There is no default branch, so a compiler can warn about a state added without its word; the
    // empty text at the end answers a value outside the list.
    switch (AEstado) {
    case TEstadoCuenta::Pendiente:
        return QStringLiteral("pendiente");
    case TEstadoCuenta::Creada:
        return QStringLiteral("creada");
    case TEstadoCuenta::YaExistia:
        return QStringLiteral("ya existía");
    case TEstadoCuenta::NoCreada:
        return QStringLiteral("no creada");
    // This state and the two below come from BuscarUsuarios30, which creates nothing; the four
    // above come from CrearUsuarios30.
    case TEstadoCuenta::PorCrear:
        return QStringLiteral("por crear");
    case TEstadoCuenta::Existente:
        return QStringLiteral("ya existe");
    case TEstadoCuenta::SinPassword:
        return QStringLiteral("sin contraseña");
    }
    return {};
}

// Until LeerConfiguracion makes a plan, the steps work with the default one.
TConversionUsuarios::TConversionUsuarios(QObject* AOwner) : QObject(AOwner) { CrearLosModos(); }

void TConversionUsuarios::CrearLosModos()
{
    if (!FLecturaFijada)
        FLectura = TLecturaAnterior::Para(FPlan.Lectura);
    FPasswords = TPrimeraPassword::Para(FPlan.Passwords);
    FGestor = TGestorCuentas::Para(FPlan);
    FDetalles = TDetallesCuentas::Para(FPlan.Detalles);
}

QString TConversionUsuarios::AvisoDetalles() const { return FDetalles->AvisoNoLlevados(FListaUsuarios); }

QString TConversionUsuarios::MuestraDetalles(const TCuentaAnterior& ACuenta) const { return FDetalles->Muestra(ACuenta); }

// The read's destructor ends a private legacy server it left registered.
TConversionUsuarios::~TConversionUsuarios() = default;

TInstalaciones TConversionUsuarios::BuscarInstalaciones()
{
    TPlatform& p = TPlatform::Current();
    TInstalaciones i;
    i.Ruta25x = BuscarInstalacion(p, QLatin1String(CarpetaFirebird25), QLatin1String(CarpetaDistribucion25));
    i.SecurityAnterior = i.Ruta25x.isEmpty() ? QString() : i.Ruta25x + QStringLiteral("security2.fdb");
    i.Ruta30x = BuscarInstalacion(p, QLatin1String(CarpetaFirebird30), QLatin1String(CarpetaDistribucion30));
    i.Security30 = i.Ruta30x.isEmpty() ? QString() : i.Ruta30x + QStringLiteral("security3.fdb");
    return i;
}

void TConversionUsuarios::FijarLectura(std::unique_ptr<TLecturaAnterior> ALectura)
{
    FLecturaFijada = ALectura != nullptr;
    FLectura = std::move(ALectura);
}

void TConversionUsuarios::TerminarServidor25() noexcept
{
    if (FLectura)
        FLectura->TerminarServidor25();
}

bool TConversionUsuarios::GetServidor25Registrado() const { return FLectura && FLectura->GetServidor25Registrado(); }

qint64 TConversionUsuarios::GetProcIdFBServer25() const { return FLectura ? FLectura->GetProcIdFBServer25() : 0; }

QString TConversionUsuarios::GetArchivoPasswords() const { return FPasswords ? FPasswords->Archivo() : QString(); }

QStringList TConversionUsuarios::NombresAnteriores() const
{
    QStringList nombres;
    for (const TCuentaAnterior& c : FListaUsuarios)
        nombres << c.Nombre;
    return nombres;
}

void TConversionUsuarios::NoCreadasLasPendientes(const QString& AMotivo)
{
    // Closes the entries that a stopped creation did not reach. Those with an outcome already keep
    // it, and their own reason with it.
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
    // Asked after the handler, so that a handler writing false into ACancelar cannot undo the
    // request to end.
    if (TPlatform::Current().TerminationRequested())
        ACancelar = true;
}

void TConversionUsuarios::DoFinCreacion()
{
    if (OnFinCreacion)
        OnFinCreacion(*this);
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
    // A server that survives this is not reported here; LeerSeguridadAnterior meets it later, when
    // it finds the port in use.
    DetenerServidor25();
    // Fifty pauses of 100 ms, 5 seconds in all, give the killed server time to let go of its port
    // and of the database. A cancel is asked about before each pause and, below, once after the
    // last.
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
    // The && chain stops at the first step that fails. The order is needed: the version check logs
    // in with the password LeerConfiguracion read, VerificarConfiguracion30 depends on the user
    // manager chosen there, and the old accounts are read once the new server has passed.
    return ValidarBasesDeDatos() && LeerConfiguracion() && sigue() && VerificarVersionServidor()
           && VerificarConfiguracion30() && sigue() && LeerSeguridadAnterior() && sigue();
}

TResultadoConversion TConversionUsuarios::ResultadoPasosPrevios() const
{
    // A step cut short by the request to end returns false just as a failed one does, so the
    // request decides the result, also when a step failed by itself before it.
    return TPlatform::Current().TerminationRequested() ? TResultadoConversion::Cancelada
                                                       : TResultadoConversion::PasoFallido;
}

TResultadoConversion TConversionUsuarios::Convertir(const TEleccionesConversion& AElecciones)
{
    FElecciones = AElecciones;
    FConfiguracionLeida = false;
    FCuentas.clear();
    if (!EsperarServidorAnterior())
        return TResultadoConversion::Cancelada;
    if (!PasosPrevios())
        return ResultadoPasosPrevios();
    if (!CrearUsuarios30())
        return FResultadoCreacion;
    MostrarInformacion(tr("La conversión de usuarios Firebird terminó correctamente.") + FPasswords->NotaArchivo()
                       + FPasswords->NotaAcceso(*FGestor) + NotaSysdbaDeFabrica() + AvisoDetalles());
    return TResultadoConversion::Correcta;
}

TResultadoConversion TConversionUsuarios::VistaPrevia(const TEleccionesConversion& AElecciones)
{
    FElecciones = AElecciones;
    FConfiguracionLeida = false;
    FCuentas.clear();
    if (!EsperarServidorAnterior())
        return TResultadoConversion::Cancelada;
    if (!PasosPrevios())
        return ResultadoPasosPrevios();
    if (!BuscarUsuarios30())
        return ResultadoPasosPrevios();
    // An old account that no server could create is one a run would not
    // create either.
    return ContarCuentas(TEstadoCuenta::NoCreada) > 0 ? TResultadoConversion::CuentasNoCreadas
                                                      : TResultadoConversion::Correcta;
}

// ---------------------------------------------------------------------------
// Preliminary checks and the plan

bool TConversionUsuarios::ValidarBasesDeDatos()
{
    TPlatform& p = TPlatform::Current();
    // No path at all: no standard folder was found, perhaps because this user
    // cannot enter the distribution's; the line about rights then names it.
    const auto donde = [](const QString& ARuta, const char* ADistribucion, const char* AArchivo) {
        return ARuta.isEmpty() ? QLatin1String(ADistribucion) + QLatin1String(AArchivo) : ARuta;
    };
    const QString anterior = FElecciones.SecurityAnterior;
    if (!p.FileExists(anterior)) {
        MostrarError(
            ConPermisos(p, TextoAnteriorNoEncontrada(), donde(anterior, CarpetaDistribucion25, "security2.fdb")));
        return false;
    }
    // A FIFO, a device or a socket is no database: said before anything
    // opens it (an open could block for ever).
    if (const QString tipo = ods::NonRegularFileKind(anterior); !tipo.isEmpty() && !LeeCualquierArchivo()) {
        //: %2 names what the path is instead, as the file reader names it ("una tubería con nombre (FIFO)").
        MostrarError(TextoAnteriorNoEncontrada()
                     + tr("\r%1 es %2, no un archivo de base de datos.").arg(anterior, tipo));
        return false;
    }
    const QString nueva = FElecciones.Security30;
    if (!p.FileExists(nueva)) {
        MostrarError(ConPermisos(p, TextoNuevaNoEncontrada(), donde(nueva, CarpetaDistribucion30, "security3.fdb")));
        return false;
    }
    return true;
}

bool TConversionUsuarios::LeerConfiguracion()
{
    FConfiguracionLeida = false;
    try {
        FPlan = HacerPlan(FElecciones, HayServidor25());
    } catch (const std::exception& e) {
        MostrarError(tr("No es posible leer el archivo de configuración de la herramienta de conversión de usuarios. "
                        "´Asegúrese que el archivo Zelmora.ini existe y no está dañado.\rError: %1")
                         .arg(rtl::MessageOf(e)));
        return false;
    }
    CrearLosModos();
    FConfiguracionLeida = true;
    return true;
}

bool TConversionUsuarios::VerificarConfiguracion30()
{
    if (!FGestor->RevisaConfiguracion())
        return true;
    TConfiguracionFirebird conf;
    const bool leida = conf.Leer(FPlan.FirebirdConf);
    if (!conf.Ilegibles().isEmpty()) {
        MostrarAviso(
            tr("No es posible leer %1 de la configuración del servidor Firebird 3.0 ([Firebird30] "
               "firebird_conf de %3), así que no se comprobó que acepte los inicios de sesión de %2 (AuthServer "
               "= Srp, Legacy_Auth; WireCrypt distinto de Required). La conversión sigue.")
                .arg(conf.Ilegibles().join(QStringLiteral(", ")), FGestor->Nombre(), NombreConfiguracion()));
    }
    if (!leida)
        return true;
    const QStringList lineas = FGestor->AjustesQueFaltan(conf, FPlan.FirebirdConf);
    if (lineas.isEmpty())
        return true;
    //: %2 is one line per setting to change, each after a line break.
    MostrarError(tr("Las cuentas nuevas van a %1, pero la configuración del servidor Firebird 3.0 no lo permite. No se "
                    "creó ninguna cuenta.\r%2\rDespués de cambiarlo, reinicie el servidor Firebird 3.0.")
                     .arg(FGestor->Nombre(), lineas.join(QLatin1Char('\r'))));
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
        PrepararSesion30(sesion, FPlan.Security30, FPlan.Password30);
        TzunDADatabase& db = sesion->GetDatabase();
        db.Open();
        const TVersionServidor v = LeerVersionServidor(db);
        if (v.Major * 1000 + v.Minor * 100 + v.Release >= 3000) {
            resultado = true;
        } else {
            MostrarError(
                tr("No es posible iniciar la conversión.\rLa conversión requiere un servidor Firebird\rversión "
                   "3.0 o posterior ejecutándose."));
        }
    } catch (const std::exception& e) {
        if (Pedido())
            return false;
        QString texto = TextoNuevaNoEncontrada() + tr("\rError: %1").arg(rtl::MessageOf(e));
        const auto* error = dynamic_cast<const EIBCError*>(&e);
        if (error && SinAccesoRemoto(*error)) {
            texto += tr("\rEl servidor Firebird 3.0 no admite conexiones a esta base de datos por la red local: en "
                        "su databases.conf, ponga RemoteAccess = true en la entrada de %1 y reinicie el servidor.")
                         .arg(FPlan.Security30);
        } else if (error && error->HasErrorNumber(isc_login)) {
            TPlatform& p = TPlatform::Current();
            const QString configuracion = p.GetCurrentDir() + p.PathDelimiter() + NombreConfiguracion();
            texto += FPlan.Password30.isEmpty()
                         ? tr("\rEl servidor Firebird 3.0 rechazó la cuenta %1 con la contraseña de [Firebird30] "
                              "sysdba_password de %2, que está vacía.")
                               .arg(QLatin1String(Administrador), configuracion)
                         : tr("\rEl servidor Firebird 3.0 rechazó la cuenta %1 con la contraseña de [Firebird30] "
                              "sysdba_password de %2.")
                               .arg(QLatin1String(Administrador), configuracion);
        }
        MostrarError(texto);
        resultado = false;
    }
    return resultado;
}

// ---------------------------------------------------------------------------
// Legacy server and the old accounts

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

bool TConversionUsuarios::HayServidor25()
{
    const QChar sep = TPlatform::Current().PathDelimiter();
    return TPlatform::Current().FileExists(CarpetaServidor25() + sep + QStringLiteral("bin") + sep
                                           + NombreImagenServidor25());
}

bool TConversionUsuarios::LeerSeguridadAnterior()
{
    FLecturaHecha.clear();
    FOdsLeida.clear();
    TCuentasAnteriores leidas;
    if (!FLectura->Leer(FPlan, {FPasswords->NecesitaPasswordsAnteriores()}, leidas))
        return false;
    FListaUsuarios = std::move(leidas.Cuentas);
    FLecturaHecha = leidas.Lectura;
    FOdsLeida = leidas.Ods;
    return true;
}

// ---------------------------------------------------------------------------
// Account creation

bool TConversionUsuarios::CrearUsuarios30()
{
    FResultadoCreacion = TResultadoConversion::PasoFallido;
    FSysdbaDeFabrica = false;
    FCuentas.clear();
    for (const TCuentaAnterior& c : FListaUsuarios)
        FCuentas.push_back({c.Nombre, TEstadoCuenta::Pendiente, {}, {}});
    const int total = static_cast<int>(FCuentas.size());
    bool resultado = false;
    int actual = -1;
    TPrimeraPassword& passwords = *FPasswords;
    {
        QString error;
        if (!passwords.Preparar(error)) {
            // Not one account was tried: none is reported.
            FCuentas.clear();
            MostrarError(TextoCrearUsuarios() + QLatin1Char('\r') + error);
            return false;
        }
    }
    // The commit of the account in hand is under way.
    bool confirmando = false;
    const auto mostrarCancelada = [&] {
        DoFinCreacion();
        FResultadoCreacion = TResultadoConversion::Cancelada;
        //: The reason of an account in the report: the creation was cancelled before it came to that account.
        NoCreadasLasPendientes(tr("la creación se canceló antes de llegar a ella"));
        //: %n is the number of accounts the creation had to make, %1 how many of them it made.
        MostrarError(
            tr("Se canceló la creación de las cuentas en Firebird 3.0.\rSe crearon %1 de %n cuentas.", nullptr, total)
                .arg(ContarCuentas(TEstadoCuenta::Creada))
            + passwords.NotaArchivo());
    };
    // What was recorded for the account in hand before its commit is taken
    // back when the run stops there.
    const auto quitarPendiente = [&passwords]() noexcept {
        if (!passwords.HayPendiente())
            return;
        try {
            passwords.NoConfirmada();
        } catch (...) {
            // The box of the failure that stopped the run is shown either way.
        }
    };
    std::optional<TSesionPaso> sesion;
    try {
        PrepararSesion30(sesion, FPlan.Security30, FPlan.Password30);
        TzunDADatabase& db = sesion->GetDatabase();
        TzunDATransaction& transaccion = sesion->GetTransaction();
        db.Open();
        // A manager that holds accounts the server may not name is looked up
        // first, and an account that is there already is left as it is.
        const QSet<QString> existentes =
            FGestor->BuscaAntesDeCrear() ? FGestor->Cuentas(*sesion, FSysdbaDeFabrica) : QSet<QString>();
        bool cancelar = false;
        DoProgreso(0, total, cancelar);
        // Why the passwords' record refused an account: that account is
        // rolled back and the creation stops there.
        QString archivoRechazo;
        for (int i = 0; i < total && !cancelar; ++i) {
            actual = i;
            TCuentaConvertida& cuenta = FCuentas[static_cast<size_t>(i)];
            const TCuentaAnterior& anterior = FListaUsuarios[static_cast<size_t>(i)];
            // A name that is no text is created by no one, whatever the target holds.
            const bool invalida = !anterior.Invalida.isEmpty();
            const bool existe = !invalida && existentes.contains(cuenta.Nombre);
            const std::optional<QString> noCreable = invalida ? std::optional<QString>(anterior.Invalida)
                                                     : existe ? std::nullopt
                                                              : passwords.MotivoNoCreable(anterior);
            if (existe || noCreable) {
                cuenta.Estado = existe ? TEstadoCuenta::YaExistia : TEstadoCuenta::NoCreada;
                cuenta.Motivo = noCreable.value_or(QString());
                actual = -1;
                DoProgreso(i + 1, total, cancelar);
                continue;
            }
            try {
                transaccion.StartTransaction();
                TCuentaNueva nueva = passwords.CuentaNueva(anterior);
                nueva.Detalles = FDetalles->Llevados(anterior);
                FGestor->Crear(*sesion, nueva);
                sesion->Ejecutar(SentenciaOtorgarCreacion(cuenta.Nombre));
                archivoRechazo = passwords.AntesDeConfirmar(anterior);
                if (archivoRechazo.isEmpty()) {
                    confirmando = true;
                    transaccion.Commit();
                    confirmando = false;
                    passwords.Confirmada();
                    cuenta.Estado = TEstadoCuenta::Creada;
                    cuenta.Detalles = nueva.Detalles ? nueva.Detalles->Elementos() : QStringList();
                } else {
                    transaccion.Rollback();
                    cuenta.Estado = TEstadoCuenta::NoCreada;
                    cuenta.Motivo = archivoRechazo;
                }
            } catch (const EIBCError& e) {
                cuenta.Estado = TEstadoCuenta::NoCreada;
                cuenta.Motivo = LineaEspecifica(e.Message());
                if (confirmando && Pedido()) {
                    // The commit was broken off while the server had it: it
                    // may yet have made the account, so what was recorded for
                    // it stays.
                    passwords.Confirmada();
                    cuenta.Motivo = passwords.Archivo().isEmpty()
                                        ? tr(
                                            "se pidió terminar mientras el servidor confirmaba la cuenta, que pudo "
                                            "quedar creada: compruébelo")
                                        : tr(
                                            "se pidió terminar mientras el servidor confirmaba la cuenta, que pudo "
                                            "quedar creada: compruébelo (su contraseña está en el archivo de "
                                            "contraseñas)");
                } else {
                    passwords.NoConfirmada();
                }
                confirmando = false;
                // Called off: a connection broken off takes no rollback.
                if (Pedido()) {
                    transaccion.Reset();
                    cancelar = true;
                } else {
                    transaccion.Rollback();
                }
                if (CuentaExistente(e)) {
                    cuenta.Estado = TEstadoCuenta::YaExistia;
                    cuenta.Motivo.clear();
                }
            } catch (const ECuentaNoAdmitida& e) {
                // Refused before any statement reached the server.
                cuenta.Estado = TEstadoCuenta::NoCreada;
                cuenta.Motivo = e.Message();
                transaccion.Rollback();
            }
            if (!archivoRechazo.isEmpty())
                break;
            actual = -1;
            DoProgreso(i + 1, total, cancelar);
        }
        db.Close();
        DoFinCreacion();
        if (!archivoRechazo.isEmpty()) {
            NoCreadasLasPendientes(tr("la conversión se detuvo antes de llegar a ella"));
            MostrarError(TextoCrearUsuarios()
                         + tr("\rLa cuenta %1 no se creó y la conversión se detuvo en ella: %2")
                               .arg(NombreVisible(FCuentas[static_cast<size_t>(actual)].Nombre), archivoRechazo)
                         + passwords.NotaArchivo());
        } else if (cancelar) {
            mostrarCancelada();
        } else if (ContarCuentas(TEstadoCuenta::NoCreada) == 0) {
            FResultadoCreacion = TResultadoConversion::Correcta;
            resultado = true;
        } else {
            FResultadoCreacion = TResultadoConversion::CuentasNoCreadas;
            MostrarError(TextoCuentasNoCreadas(FCuentas) + passwords.NotaArchivo() + NotaSysdbaDeFabrica());
        }
    } catch (const std::exception& e) {
        // The connection, or the rollback of an account, failed: the run
        // stops here. What was committed before stays.
        if (actual >= 0) {
            TCuentaConvertida& c = FCuentas[static_cast<size_t>(actual)];
            if (c.Estado != TEstadoCuenta::Creada) {
                c.Estado = TEstadoCuenta::NoCreada;
                c.Motivo = LineaEspecifica(rtl::MessageOf(e));
                quitarPendiente();
            }
        }
        // Asked to end while it was under way: called off.
        if (Pedido()) {
            mostrarCancelada();
            return false;
        }
        DoFinCreacion();
        NoCreadasLasPendientes(tr("la conversión se detuvo antes de llegar a ella"));
        MostrarError(TextoCrearUsuarios() + passwords.NotaArchivo());
        resultado = false;
    } catch (...) {
        quitarPendiente();
        DoFinCreacion();
        MostrarError(TextoCrearUsuarios());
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
        PrepararSesion30(sesion, FPlan.Security30, FPlan.Password30);
        sesion->GetDatabase().Open();
        // An account exists when the user manager that would get it has it.
        const QSet<QString> existentes = FGestor->Cuentas(*sesion, FSysdbaDeFabrica);
        sesion->GetDatabase().Close();
        FCuentas.clear();
        for (const TCuentaAnterior& anterior : FListaUsuarios) {
            if (!anterior.Invalida.isEmpty()) {
                FCuentas.push_back({anterior.Nombre, TEstadoCuenta::NoCreada, anterior.Invalida, {}});
                continue;
            }
            TEstadoCuenta estado = existentes.contains(anterior.Nombre) ? TEstadoCuenta::Existente
                                                                         : TEstadoCuenta::PorCrear;
            if (estado == TEstadoCuenta::PorCrear && FPasswords->MotivoNoCreable(anterior))
                estado = TEstadoCuenta::SinPassword;
            FCuentas.push_back({anterior.Nombre, estado, {}, {}});
        }
        resultado = true;
    } catch (const std::exception& e) {
        if (Pedido())
            return false;
        MostrarError(tr("No es posible leer las cuentas de la base de datos de seguridad de Firebird 3.0.\rError: %1")
                         .arg(rtl::MessageOf(e)));
    }
    return resultado;
}
