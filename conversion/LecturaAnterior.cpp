#include "conversion/LecturaAnterior.h"

#include "conversion/ConversionUsuarios.h"
#include "conversion/LecturaArchivo.h"
#include "conversion/SesionPaso.h"
#include "dataaccess/DAIBCDatabase.h"
#include "dataaccess/DAIBCQuery.h"
#include "driver/IBCError.h"
#include "platform/Platform.h"
#include "rtl/Exceptions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSet>

#include <cerrno>
#include <cstring>

namespace {

const char* const Administrador = "sysdba";

// %1: the reason.
QString TextoConexionAnterior()
{
    return TLecturaServidor25::tr(
        "No es posible conectarse a la base de datos de seguridad de la versión anterior de Firebird.\rError: %1");
}

// A read of the file connects to nothing: its own first line.
QString TextoArchivoAnterior()
{
    return TLecturaArchivo::tr(
        "No es posible leer el archivo de la base de datos de usuarios de la versión anterior de Firebird.\rError: %1");
}

QString TextoEnUso()
{
    return TLecturaAnterior::tr(
        "No es posible leer la base de datos de usuarios de la versión anterior de Firebird (2.x ó 1.5).\n\r"
        "Es posible que la base de datos esté en uso.\n\r"
        "Verifique que el servicio de Firebird anterior (2.x ó 1.5) esté detenido.");
}

}  // namespace

QString TLecturaServidor25::DescripcionPuerto(const QString& APuerto)
{
    if (APuerto.trimmed().isEmpty()) {
        //: [Firebird25] puerto stays as it is: the section and key of Zelmora.ini.
        return tr("3050 (el de omisión, porque [Firebird25] puerto de %1 está vacío)")
            .arg(TConversionUsuarios::NombreConfiguracion());
    }
    const int numero = platform::PortNumber(APuerto);
    return tr("%1 ([Firebird25] puerto de %2)")
        .arg(numero ? QString::number(numero) : APuerto, TConversionUsuarios::NombreConfiguracion());
}

namespace {

// Where the private server's own port is set.
QString ConfiguracionServidor25()
{
    return TConversionUsuarios::CarpetaServidor25() + TPlatform::Current().PathDelimiter() + QStringLiteral("firebird.conf");
}

// What the user may do when the file cannot be read for want of rights: the
// owner, group and mode of the file, and who may read it.
QString LineaPermisosArchivo(const QString& ARuta)
{
    const QFileInfo info(ARuta);
    if (!info.exists() || info.isReadable())
        return {};
    if (info.permission(QFileDevice::ReadGroup)) {
        return TLecturaArchivo::tr(
                   "\rEl usuario actual no puede leer %1 (del usuario %2 y del grupo %3): ejecute esta "
                   "herramienta como root o como miembro del grupo %3.")
            .arg(ARuta, info.owner(), info.group());
    }
    if (info.owner() != QLatin1String("root")) {
        return TLecturaArchivo::tr(
                   "\rEl usuario actual no puede leer %1 (del usuario %2 y del grupo %3): ejecute esta "
                   "herramienta como root o como el usuario %2.")
            .arg(ARuta, info.owner(), info.group());
    }
    return TLecturaArchivo::tr(
               "\rEl usuario actual no puede leer %1 (del usuario %2 y del grupo %3): ejecute esta "
               "herramienta como root.")
        .arg(ARuta, info.owner(), info.group());
}

// A process (other than this one) that has the file open, as a message names it.
QString ProcesoQueLoTiene(const TFileHolders& ATienen)
{
    for (const TProcessEntry& e : ATienen.Processes) {
        if (e.ProcessId == QCoreApplication::applicationPid())
            continue;
        //: A process that has the file open: its program, and its process id.
        return TLecturaArchivo::tr("%1 (proceso %2)")
            .arg(e.ExeFiles.isEmpty() ? QStringLiteral("?") : e.ExeFiles.constFirst(), QString::number(e.ProcessId));
    }
    return {};
}

// Whether a process this user cannot look into could be a Firebird server.
bool ServidorFirebirdOculto(TPlatform& APlatform)
{
    static const char* const Nombres[] = {"firebird", "fbserver", "fb_inet_server", "fb_smp_server", "fbguard"};
    for (const TProcessEntry& e : APlatform.ProcessSnapshot()) {
        if (APlatform.OtherUserOf(e.ProcessId).isEmpty())
            continue;
        if (platform::MatchesImageName(e, TConversionUsuarios::NombreImagenServidor25()))
            return true;
        for (const char* n : Nombres) {
            if (platform::MatchesImageName(e, QLatin1String(n)))
                return true;
        }
    }
    return false;
}

void MostrarError(const QString& ATexto) { TPlatform::Current().ShowMessageBox(TMessageKind::Error, ATexto); }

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

}  // namespace

const TDisposicionSeguridad& TDisposicionSeguridad::Version2x()
{
    static const TDisposicionSeguridad d{QStringLiteral("RDB$USERS"),       QStringLiteral("RDB$USER_NAME"),
                                         QStringLiteral("RDB$PASSWD"),      QStringLiteral("RDB$FIRST_NAME"),
                                         QStringLiteral("RDB$MIDDLE_NAME"), QStringLiteral("RDB$LAST_NAME"),
                                         QStringLiteral("RDB$COMMENT"),     QStringLiteral("RDB$UID"),
                                         QStringLiteral("RDB$GID"),         QStringLiteral("RDB$GROUP_NAME"),
                                         true};
    return d;
}

const TDisposicionSeguridad& TDisposicionSeguridad::Version15()
{
    static const TDisposicionSeguridad d{QStringLiteral("USERS"),       QStringLiteral("USER_NAME"),
                                         QStringLiteral("PASSWD"),      QStringLiteral("FIRST_NAME"),
                                         QStringLiteral("MIDDLE_NAME"), QStringLiteral("LAST_NAME"),
                                         QStringLiteral("COMMENT"),     QStringLiteral("UID"),
                                         QStringLiteral("GID"),         QStringLiteral("GROUP_NAME"),
                                         false};
    return d;
}

QStringList TDisposicionSeguridad::ColumnasDetalles() const
{
    return {ColumnaPrimerNombre, ColumnaSegundoNombre, ColumnaApellido, ColumnaComentario,
            ColumnaUid,          ColumnaGid,           ColumnaGrupo};
}

bool EsConcesionDeAdministrador(const QString& ARelacion, const QString& APrivilegio, const QString& ATipoUsuario)
{
    return ARelacion == QLatin1String("RDB$ADMIN") && APrivilegio == QLatin1String("M")
           && ATipoUsuario == QLatin1String("8");
}

QStringList TDetallesCuenta::Elementos() const
{
    QStringList e;
    if (!PrimerNombre.isEmpty() || !SegundoNombre.isEmpty() || !Apellido.isEmpty())
        e << QStringLiteral("nombres");
    if (Administrador)
        e << QStringLiteral("administrador");
    if (!Comentario.isEmpty())
        e << QStringLiteral("comentario");
    if (Uid)
        e << QStringLiteral("uid");
    if (Gid)
        e << QStringLiteral("gid");
    if (!Grupo.isEmpty())
        e << QStringLiteral("grupo");
    return e;
}

std::unique_ptr<TLecturaAnterior> TLecturaAnterior::Para(TModoLectura AModo)
{
    if (AModo == TModoLectura::Servidor)
        return std::make_unique<TLecturaServidor25>();
    return std::make_unique<TLecturaArchivo>();
}

// ---------------------------------------------------------------------------
// From the file

bool TLecturaArchivo::Leer(const TPlanConversion& APlan, const TPedidoLectura& APedido, TCuentasAnteriores& AResultado)
{
    TPlatform& p = TPlatform::Current();
    // A running server writes the file's pages as it pleases: never read a
    // file that a process has open.
    const TFileHolders tienen = p.ProcessesHoldingFile(APlan.SecurityAnterior);
    const QString proceso = ProcesoQueLoTiene(tienen);
    if (!proceso.isEmpty()) {
        MostrarError(TextoEnUso() + tr("\n\rTiene abierto el archivo %1: %2.").arg(APlan.SecurityAnterior, proceso));
        return false;
    }
    if (!tienen.Complete && ServidorFirebirdOculto(p)) {
        p.ShowMessageBox(
            TMessageKind::Warning,
            tr("No es posible saber si un servidor Firebird tiene abierto %1: corre uno de otro usuario "
               "cuyos archivos abiertos este usuario no puede ver. Si es el servicio anterior, deténgalo; la "
               "lectura sigue.")
                .arg(APlan.SecurityAnterior));
    }
    try {
        TCuentasDelArchivo leidas = LeerCuentasDelArchivo(APlan.SecurityAnterior, APedido.Passwords);
        AResultado.Ods = QStringLiteral("%1.%2").arg(leidas.OdsMajor).arg(leidas.OdsMinor);
        AResultado.Lectura = QStringLiteral("archivo (ODS %1)").arg(AResultado.Ods);
        AResultado.Cuentas = std::move(leidas.Cuentas);
        return true;
    } catch (const std::exception& e) {
        // Asked to end meanwhile: called off, with no box of its own.
        if (!p.TerminationRequested())
            MostrarError(TextoArchivoAnterior().arg(rtl::MessageOf(e)) + LineaPermisosArchivo(APlan.SecurityAnterior));
    }
    return false;
}

// ---------------------------------------------------------------------------
// Through the private legacy server

TLecturaServidor25::TLecturaServidor25() = default;

TLecturaServidor25::~TLecturaServidor25() { TerminarServidor25(); }

qint64 TLecturaServidor25::GetProcIdFBServer25() const
{
    return FProcIdFBServer25 ? FProcIdFBServer25->ProcessId() : 0;
}

void TLecturaServidor25::TerminarServidor25() noexcept
{
    if (!FProcIdFBServer25)
        return;
    try {
        TPlatform::Current().TerminateProcess(*FProcIdFBServer25, 0);
    } catch (...) {
    }
    FProcIdFBServer25.reset();
}

void TLecturaServidor25::MostrarFallo(const EIBCError& AError)
{
    if (AccesoDenegado(AError) || AError.GetErrorCode() == -551) {
        MostrarError(
            tr("No es posible leer la base de datos de usuarios de la versión anterior de Firebird (2.x ó 1.5).\n\r"
               "Es necesario ejecutar esta herramienta con permisos de administrador."));
    } else if (LoginRechazado(AError)) {
        // A refused login is -902 as well, but nothing is in use: the
        // connection box, with the setting to mend.
        MostrarError(TextoConexionAnterior().arg(AError.Message())
                     + tr("\rEl servidor privado anterior rechazó la contraseña de administrador de %1 ([Firebird25] "
                          "sysdba_password).")
                           .arg(TConversionUsuarios::NombreConfiguracion()));
    } else if (AError.GetErrorCode() == -902 && !AError.HasErrorNumber(isc_network_error)) {
        // A server that is not there gives -902 as well: that is no database
        // in use but a failed connection, reported below as such.
        MostrarError(TextoEnUso());
    } else {
        MostrarError(TextoConexionAnterior().arg(AError.Message()));
    }
}

bool TLecturaServidor25::Leer(const TPlanConversion& APlan, const TPedidoLectura& APedido,
                              TCuentasAnteriores& AResultado)
{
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
        const TUntrustedFile dudoso = p.UntrustedProgram(TConversionUsuarios::RutaServidor25());
        if (!dudoso.Path.isEmpty()) {
            throw Exception(dudoso.WritableByOthers
                                ? tr("No se inicia el servidor privado de Firebird 2.5: otro usuario podría haberlo "
                                     "cambiado, porque otros usuarios además de %1 pueden modificar %2.")
                                      .arg(dudoso.Owner, dudoso.Path)
                                : tr("No se inicia el servidor privado de Firebird 2.5: otro usuario podría haberlo "
                                     "cambiado, porque %1 pertenece al usuario %2.")
                                      .arg(dudoso.Path, dudoso.Owner));
        }
        // Another program on the port would answer in the private server's
        // place (and be handed the administrator's login): start nothing.
        // The port as the messages name it: the number the setting gives, or
        // the setting itself when it is none.
        const QString puerto = DescripcionPuerto(APlan.Puerto25);
        if (p.LocalPortInUse(APlan.Puerto25)) {
            // A leftover private server that the kill before the run could
            // not end: it runs as another user.
            for (const TProcessEntry& e : p.ProcessSnapshot()) {
                const QString usuario = platform::MatchesImageName(e, TConversionUsuarios::NombreImagenServidor25())
                                            ? p.OtherUserOf(e.ProcessId)
                                            : QString();
                if (!usuario.isEmpty()) {
                    throw Exception(tr("El puerto %1 está en uso por un servidor privado de Firebird 2.5 que quedó "
                                       "de una ejecución anterior y es del usuario %2, así que esta herramienta no "
                                       "puede detenerlo: deténgalo como %2 o como root, o ejecute esta herramienta "
                                       "como root.")
                                        .arg(puerto, usuario));
                }
            }
            throw Exception(tr("El puerto %1 ya está en uso por otro programa; el servidor privado de Firebird 2.5 "
                               "no puede usarlo. Elija un puerto libre en [Firebird25] puerto y ponga el mismo en "
                               "RemoteServicePort de %2.")
                                .arg(puerto, ConfiguracionServidor25()));
        }
        // The server finds its own distribution through FIREBIRD, and takes
        // nothing of this process's Firebird settings or credentials.
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        for (const char* nombre : {"FIREBIRD", "FIREBIRD_LOCK", "FIREBIRD_TMP", "ISC_USER", "ISC_PASSWORD"})
            entorno.remove(QLatin1String(nombre));
        entorno.insert(QStringLiteral("FIREBIRD"), TConversionUsuarios::CarpetaServidor25());
        std::unique_ptr<TProcessHandle> proceso = p.StartProcess(TConversionUsuarios::RutaServidor25(),
                                                                 {QStringLiteral("-a")}, p.GetCurrentDir(), true, &entorno);
        if (proceso) {
            const bool listo = p.WaitForInputIdle(*proceso, APlan.Puerto25);
            FProcIdFBServer25 = std::move(proceso);
            if (!listo && p.TerminationRequested()) {
                // Called off while it started: no failure to report.
                TerminarServidor25();
                return false;
            }
            if (!listo) {
                throw Exception(tr("El servidor privado de Firebird 2.5 terminó o no empezó a atender en el puerto "
                                   "%1. Su propio puerto es RemoteServicePort de %2: debe ser el mismo.")
                                    .arg(puerto, ConfiguracionServidor25()));
            }
        }
        TCuentasAnteriores cuentas;
        Consultar(APlan, APedido, cuentas);
        if (FProcIdFBServer25)
            p.TerminateProcess(*FProcIdFBServer25, 0);
        FProcIdFBServer25.reset();
        cuentas.Lectura = QStringLiteral("servidor privado");
        AResultado = std::move(cuentas);
        return true;
    } catch (const EIBCError& e) {
        if (!cancelada())
            MostrarFallo(e);
    } catch (const std::exception& e) {
        if (!cancelada())
            MostrarError(TextoConexionAnterior().arg(rtl::MessageOf(e)));
    }
    return false;
}

void TLecturaServidor25::Consultar(const TPlanConversion& APlan, const TPedidoLectura& APedido,
                                   TCuentasAnteriores& AResultado)
{
    TSesionPaso sesion(QStringLiteral("fbclient25.dll"),
                       TConversionUsuarios::CadenaConexionServidor25(APlan.Puerto25, APlan.SecurityAnterior),
                       QLatin1String(Administrador), APlan.Password25);
    TzunDADatabase& db = sesion.GetDatabase();
    TzunDATransaction& transaccion = sesion.GetTransaction();
    TzunDAQuery& q = sesion.GetQuery();
    // A server that takes the connection and never answers holds the run no
    // longer than this (the client's own bound is minutes).
    db.GetParams()->Add(QStringLiteral("connect_timeout=%1").arg(SegundosConexion));
    QElapsedTimer conexion;
    conexion.start();
    try {
        db.Open();
    } catch (const EIBCError& e) {
        // The client says only that the connection was rejected or failed.
        if (conexion.elapsed() < (SegundosConexion - 1) * 1000 || e.GetErrorCode() == -551 || LoginRechazado(e))
            throw;
        throw Exception(tr("El servidor privado de Firebird 2.5 acepta conexiones en el puerto %1 pero no respondió en "
                           "%n segundos.",
                           nullptr, SegundosConexion)
                            .arg(DescripcionPuerto(APlan.Puerto25)));
    }
    transaccion.StartTransaction();

    // The table of the accounts: the server's catalogue says which layout the
    // database has.
    const auto tiene = [&](const QString& ATabla) {
        sesion.Ejecutar(QStringLiteral("SELECT COUNT(*) AS COUNT_TABLE FROM RDB$RELATIONS R WHERE "
                                       "R.RDB$RELATION_NAME = '%1' ")
                            .arg(ATabla));
        return q.FieldByName(QStringLiteral("COUNT_TABLE"))->GetAsInteger() > 0;
    };
    const TDisposicionSeguridad* d = nullptr;
    if (tiene(TDisposicionSeguridad::Version2x().Tabla))
        d = &TDisposicionSeguridad::Version2x();
    else if (tiene(TDisposicionSeguridad::Version15().Tabla))
        d = &TDisposicionSeguridad::Version15();
    else
        throw Exception(TLecturaAnterior::tr("No se pudo determinar el nombre de la tabla de usuarios."));
    // Of the details, the columns the table has.
    sesion.Ejecutar(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) AS CAMPO FROM RDB$RELATION_FIELDS WHERE "
                                   "RDB$RELATION_NAME = '%1'")
                        .arg(d->Tabla));
    QSet<QString> campos;
    while (!q.GetEof()) {
        campos.insert(q.FieldByName(QStringLiteral("CAMPO"))->GetAsString());
        q.Next();
    }
    QStringList detalles;
    for (const QString& c : d->ColumnasDetalles())
        detalles << (campos.contains(c) ? c : QString());
    QString columnas = d->ColumnaNombre;
    if (APedido.Passwords)
        columnas += QStringLiteral(", ") + d->ColumnaPassword;
    for (const QString& c : detalles) {
        if (!c.isEmpty())
            columnas += QStringLiteral(", ") + c;
    }
    sesion.Ejecutar(QStringLiteral("SELECT ") + columnas + QStringLiteral(" FROM ") + d->Tabla + QStringLiteral(" WHERE ")
                    + d->ColumnaNombre + QStringLiteral(" <> 'SYSDBA'"));
    const auto texto = [&](const QString& AColumna) {
        return AColumna.isEmpty() ? QString() : q.FieldByName(AColumna)->GetAsString();
    };
    const auto numero = [&](const QString& AColumna) -> std::optional<qint64> {
        if (AColumna.isEmpty() || q.FieldByName(AColumna)->GetIsNull())
            return std::nullopt;
        return q.FieldByName(AColumna)->GetAsInteger();
    };
    AResultado.Cuentas.clear();
    while (!q.GetEof()) {
        TCuentaAnterior cuenta;
        cuenta.Nombre = TConversionUsuarios::NombreAlmacenado(q.FieldByName(d->ColumnaNombre)->GetAsString());
        if (APedido.Passwords)
            cuenta.Password = q.FieldByName(d->ColumnaPassword)->GetAsString().toLatin1();
        TDetallesCuenta& dt = cuenta.Detalles;
        dt.PrimerNombre = texto(detalles[0]);
        dt.SegundoNombre = texto(detalles[1]);
        dt.Apellido = texto(detalles[2]);
        dt.Comentario = texto(detalles[3]);
        dt.Uid = numero(detalles[4]);
        dt.Gid = numero(detalles[5]);
        dt.Grupo = texto(detalles[6]);
        AResultado.Cuentas.push_back(std::move(cuenta));
        q.Next();
    }
    // The administrator role: its grants, in the database's catalogue.
    if (d->RolAdministrador) {
        sesion.Ejecutar(QStringLiteral("SELECT RDB$USER, RDB$RELATION_NAME, RDB$PRIVILEGE, RDB$USER_TYPE FROM "
                                       "RDB$USER_PRIVILEGES WHERE RDB$RELATION_NAME = 'RDB$ADMIN'"));
        QSet<QString> administradores;
        while (!q.GetEof()) {
            const auto valor = [&](const char* AColumna) {
                return q.FieldByName(QLatin1String(AColumna))->GetAsString().trimmed();
            };
            if (EsConcesionDeAdministrador(valor("RDB$RELATION_NAME"), valor("RDB$PRIVILEGE"), valor("RDB$USER_TYPE")))
                administradores.insert(TConversionUsuarios::NombreAlmacenado(texto(QStringLiteral("RDB$USER"))));
            q.Next();
        }
        for (TCuentaAnterior& c : AResultado.Cuentas)
            c.Detalles.Administrador = administradores.contains(c.Nombre);
    }
    q.Close();
    transaccion.Commit();
    db.Close();
    // A failure above leaves the release to the session and goes on to the
    // caller; here the release's own failure does.
    sesion.Terminar();
}
