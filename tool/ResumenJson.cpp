#include "tool/ResumenJson.h"

#include "tool/LineaComandos.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#ifndef ZUN_VERSION
#error "ZUN_VERSION must be defined by the build"
#endif

namespace {

QJsonValue TextoONulo(const QString& ATexto) { return ATexto.isEmpty() ? QJsonValue() : QJsonValue(ATexto); }

QString Desenlace(const TResumenEjecucion& AResumen)
{
    switch (AResumen.EstadoSalida) {
    case SalidaCorrecta:
        return QStringLiteral("success");
    case SalidaUso:
        return QStringLiteral("usage_error");
    case SalidaCuentasNoCreadas:
        return QStringLiteral("accounts_not_created");
    default:
        break;
    }
    return AResumen.Cancelada ? QStringLiteral("cancelled") : QStringLiteral("step_failed");
}

int Contar(const std::vector<TCuentaConvertida>& ACuentas, std::initializer_list<TEstadoCuenta> AEstados)
{
    int n = 0;
    for (const TCuentaConvertida& c : ACuentas)
        n += std::find(AEstados.begin(), AEstados.end(), c.Estado) != AEstados.end() ? 1 : 0;
    return n;
}

}  // namespace

QByteArray TextoResumenJson(const TResumenEjecucion& AResumen)
{
    QJsonObject lectura;
    lectura[QLatin1String("kind")] = !AResumen.Lectura ? QJsonValue()
                                     : *AResumen.Lectura == TModoLectura::Archivo ? QJsonValue(QStringLiteral("file"))
                                                                                 : QJsonValue(QStringLiteral("server"));
    lectura[QLatin1String("ods")] =
        AResumen.Lectura == TModoLectura::Archivo ? TextoONulo(AResumen.Ods) : QJsonValue();

    const std::vector<TCuentaConvertida>& cuentas = AResumen.Cuentas;
    QJsonObject cuentasContadas;
    cuentasContadas[QLatin1String("created")] = Contar(cuentas, {TEstadoCuenta::Creada});
    cuentasContadas[QLatin1String("existing")] = Contar(cuentas, {TEstadoCuenta::YaExistia, TEstadoCuenta::Existente});
    cuentasContadas[QLatin1String("not_created")] = Contar(cuentas, {TEstadoCuenta::NoCreada});
    cuentasContadas[QLatin1String("without_password")] = Contar(cuentas, {TEstadoCuenta::SinPassword});
    cuentasContadas[QLatin1String("to_create")] = Contar(cuentas, {TEstadoCuenta::PorCrear});

    QJsonArray lista;
    for (const TCuentaConvertida& c : cuentas) {
        QJsonObject cuenta;
        // The name as the server has it, every character kept: JSON escapes
        // what needs escaping.
        cuenta[QLatin1String("name")] = c.Nombre;
        cuenta[QLatin1String("state")] = TextoEstadoCuenta(c.Estado);
        cuenta[QLatin1String("reason")] = TextoONulo(c.Motivo);
        lista.append(cuenta);
    }

    QJsonObject o;
    o[QLatin1String("version")] = QStringLiteral(ZUN_VERSION);
    o[QLatin1String("exit_status")] = AResumen.EstadoSalida;
    o[QLatin1String("outcome")] = Desenlace(AResumen);
    o[QLatin1String("dry_run")] = AResumen.VistaPrevia;
    o[QLatin1String("reader")] = lectura;
    // The choices by the words Zelmora.ini and the command line give them.
    const auto palabra = [](const auto& AOpcion, const auto& AValor) {
        return AValor ? QJsonValue(AOpcion.Palabra(*AValor)) : QJsonValue();
    };
    o[QLatin1String("passwords")] = palabra(OpcionPasswords(), AResumen.Passwords);
    o[QLatin1String("usermanager")] = palabra(OpcionGestor(), AResumen.GestorUsuarios);
    o[QLatin1String("details")] = palabra(OpcionDetalles(), AResumen.Detalles);
    o[QLatin1String("old_database")] = TextoONulo(AResumen.Anterior);
    o[QLatin1String("new_database")] = TextoONulo(AResumen.Nueva);
    o[QLatin1String("report")] = TextoONulo(AResumen.Informe);
    o[QLatin1String("passwords_file")] = TextoONulo(AResumen.ArchivoPasswords);
    o[QLatin1String("counts")] = cuentasContadas;
    o[QLatin1String("accounts")] = lista;
    o[QLatin1String("error")] = TextoONulo(AResumen.Error);
    o[QLatin1String("warnings")] = QJsonArray::fromStringList(AResumen.Avisos);
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

TResumenEjecucion ResumenSinConversion(int AEstadoSalida, bool AVistaPrevia, const QString& AError)
{
    TResumenEjecucion r;
    r.EstadoSalida = AEstadoSalida;
    r.VistaPrevia = AVistaPrevia;
    r.Error = AError;
    return r;
}

TResumenEjecucion ResumenDeConversion(const TConversionUsuarios& AConversion, int AEstadoSalida,
                                      TResultadoConversion AResultado, bool AVistaPrevia, const QString& AInforme,
                                      const QString& AMensajeFinal, const TMensajesResumen& AMensajes)
{
    TResumenEjecucion r;
    r.EstadoSalida = AEstadoSalida;
    r.Cancelada = AResultado == TResultadoConversion::Cancelada;
    r.VistaPrevia = AVistaPrevia;
    if (!AConversion.GetLecturaHecha().isEmpty()) {
        r.Ods = AConversion.GetOdsLeida();
        r.Lectura = AConversion.GetPlan().Lectura;
    }
    if (AConversion.GetConfiguracionLeida()) {
        r.Passwords = AConversion.GetPlan().Passwords;
        r.GestorUsuarios = AConversion.GetPlan().Gestor;
        r.Detalles = AConversion.GetPlan().Detalles;
    }
    r.Anterior = AConversion.GetElecciones().SecurityAnterior;
    r.Nueva = AConversion.GetElecciones().Security30;
    r.Informe = AInforme;
    // Named only while it is there: a file that could not be made is none.
    const QString passwords = AConversion.GetArchivoPasswords();
    if (!passwords.isEmpty() && QFileInfo::exists(passwords))
        r.ArchivoPasswords = QFileInfo(passwords).absoluteFilePath();
    r.Cuentas = AConversion.GetCuentas();
    r.Error = AMensajeFinal.isEmpty() ? AMensajes.UltimoError() : AMensajeFinal;
    r.Avisos = AMensajes.Avisos();
    return r;
}

// ---------------------------------------------------------------------------
// The boxes of a run with a summary

TMensajesResumen::TMensajesResumen() : FAnterior(TPlatform::SetCurrent(this)) {}

TMensajesResumen::~TMensajesResumen() { TPlatform::SetCurrent(FAnterior); }

void TMensajesResumen::ShowMessageBox(TMessageKind AKind, const QString& AText)
{
    switch (AKind) {
    case TMessageKind::Information:
        platform::WriteConsoleText(stderr, AText);
        return;
    case TMessageKind::Warning:
        FAvisos << platform::MessageBoxText(AText);
        break;
    case TMessageKind::Error:
        FUltimoError = platform::MessageBoxText(AText);
        break;
    }
    FAnterior->ShowMessageBox(AKind, AText);
}

QString TMensajesResumen::GetEnvironmentVariable(const QString& AName)
{
    return FAnterior->GetEnvironmentVariable(AName);
}
bool TMensajesResumen::DirectoryExists(const QString& APath) { return FAnterior->DirectoryExists(APath); }
bool TMensajesResumen::FileExists(const QString& APath) { return FAnterior->FileExists(APath); }
QString TMensajesResumen::GetCurrentDir() { return FAnterior->GetCurrentDir(); }
QChar TMensajesResumen::PathDelimiter() const { return FAnterior->PathDelimiter(); }
TUnsearchableFolder TMensajesResumen::UnsearchableFolder(const QString& APath)
{
    return FAnterior->UnsearchableFolder(APath);
}
TFileHolders TMensajesResumen::ProcessesHoldingFile(const QString& APath)
{
    return FAnterior->ProcessesHoldingFile(APath);
}
TUntrustedFile TMensajesResumen::UntrustedProgram(const QString& AFileName)
{
    return FAnterior->UntrustedProgram(AFileName);
}
std::vector<TProcessEntry> TMensajesResumen::ProcessSnapshot() { return FAnterior->ProcessSnapshot(); }
QString TMensajesResumen::OtherUserOf(qint64 AProcessId) { return FAnterior->OtherUserOf(AProcessId); }
std::unique_ptr<TProcessHandle> TMensajesResumen::StartProcess(const QString& AFileName, const QStringList& AArguments,
                                                               const QString& AWorkingDir, bool AShowWindow,
                                                               const QProcessEnvironment* AEnvironment)
{
    return FAnterior->StartProcess(AFileName, AArguments, AWorkingDir, AShowWindow, AEnvironment);
}
bool TMensajesResumen::WaitForInputIdle(TProcessHandle& AProcess, const QString& APort)
{
    return FAnterior->WaitForInputIdle(AProcess, APort);
}
bool TMensajesResumen::LocalPortInUse(const QString& APort) { return FAnterior->LocalPortInUse(APort); }
void TMensajesResumen::TerminateProcess(TProcessHandle& AProcess, int AExitCode)
{
    FAnterior->TerminateProcess(AProcess, AExitCode);
}
void TMensajesResumen::KillProcessesByImageName(const QString& AImageName)
{
    FAnterior->KillProcessesByImageName(AImageName);
}
void TMensajesResumen::Sleep(int AMilliseconds) { FAnterior->Sleep(AMilliseconds); }
void TMensajesResumen::ProcessMessages() { FAnterior->ProcessMessages(); }
bool TMensajesResumen::TerminationRequested() { return FAnterior->TerminationRequested(); }
bool TMensajesResumen::ExecuteOpenDialog(TOpenDialogSettings& ASettings)
{
    return FAnterior->ExecuteOpenDialog(ASettings);
}
