#pragma once
// The summary of a run without a window for programs that drive the tool
// (--json): one JSON object on standard output when the run ends, whichever
// way it ends. Its keys are English and fixed (docs/zelmora-summary.schema.json
// describes them); its texts are the tool's own. It never holds a password or
// a stored password: only names, states, reasons, paths and the boxes' texts.

#include "conversion/ConversionUsuarios.h"
#include "platform/Platform.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// How a run ended, as plain facts; TextoResumenJson turns it into the object.
struct TResumenEjecucion {
    int EstadoSalida = 1;    // the program's exit status (TEstadoSalida)
    bool Cancelada = false;  // called off (Ctrl+C, SIGTERM): exit status 1 without a failed step
    bool VistaPrevia = false;
    // How the old accounts were read (Servidor or Archivo); none when no
    // read happened. After a read from the file, its on-disk structure's
    // version ("11.2").
    std::optional<TModoLectura> Lectura;
    QString Ods;
    // The choices of the run once they were settled (the configuration was
    // read); none before that.
    std::optional<TModoPasswords> Passwords;
    std::optional<TGestorUsuarios> GestorUsuarios;
    std::optional<TModoDetalles> Detalles;
    // Paths; empty where there is none: the report and the passwords file
    // only when this run wrote them.
    QString Anterior;
    QString Nueva;
    QString Informe;
    QString ArchivoPasswords;
    std::vector<TCuentaConvertida> Cuentas;
    // The text of the failure the run ended with (the failed step's box, or
    // the command line's message); empty when none.
    QString Error;
    // The text of every warning box, in order.
    QStringList Avisos;
};

// The object, on one line that ends with a line break.
QByteArray TextoResumenJson(const TResumenEjecucion& AResumen);

// A run that ended before any conversion began: the command line could not
// be used, or the working folder could not be made.
TResumenEjecucion ResumenSinConversion(int AEstadoSalida, bool AVistaPrevia, const QString& AError);

// While it lives, it stands in for the current platform, passing every
// service on to it but the message boxes: those all go to standard error
// (information too, which would otherwise take standard output from the
// summary), and the texts of the error and warning boxes are kept.
class TMensajesResumen : public TPlatform {
public:
    TMensajesResumen();
    ~TMensajesResumen() override;
    TMensajesResumen(const TMensajesResumen&) = delete;
    TMensajesResumen& operator=(const TMensajesResumen&) = delete;

    // The text of the last error box, as the console shows it; empty when
    // none was shown.
    QString UltimoError() const { return FUltimoError; }
    QStringList Avisos() const { return FAvisos; }

    QString GetEnvironmentVariable(const QString& AName) override;
    bool DirectoryExists(const QString& APath) override;
    bool FileExists(const QString& APath) override;
    QString GetCurrentDir() override;
    QChar PathDelimiter() const override;
    TUnsearchableFolder UnsearchableFolder(const QString& APath) override;
    TFileHolders ProcessesHoldingFile(const QString& APath) override;
    TUntrustedFile UntrustedProgram(const QString& AFileName) override;
    std::vector<TProcessEntry> ProcessSnapshot() override;
    QString OtherUserOf(qint64 AProcessId) override;
    std::unique_ptr<TProcessHandle> StartProcess(const QString& AFileName, const QStringList& AArguments,
                                                 const QString& AWorkingDir, bool AShowWindow,
                                                 const QProcessEnvironment* AEnvironment = nullptr) override;
    bool WaitForInputIdle(TProcessHandle& AProcess, const QString& APort) override;
    bool LocalPortInUse(const QString& APort) override;
    void TerminateProcess(TProcessHandle& AProcess, int AExitCode) override;
    void KillProcessesByImageName(const QString& AImageName) override;
    void Sleep(int AMilliseconds) override;
    void ProcessMessages() override;
    bool TerminationRequested() override;
    void ShowMessageBox(TMessageKind AKind, const QString& AText) override;
    bool ExecuteOpenDialog(TOpenDialogSettings& ASettings) override;

private:
    TPlatform* FAnterior;
    QString FUltimoError;
    QStringList FAvisos;
};

// The summary of a run from the conversion's state after it: AEstadoSalida
// and AResultado as the run ended, the report's path when it was written,
// AMensajeFinal the run's last failure that was no box (it wins over the
// boxes), and the boxes AMensajes kept.
TResumenEjecucion ResumenDeConversion(const TConversionUsuarios& AConversion, int AEstadoSalida,
                                      TResultadoConversion AResultado, bool AVistaPrevia, const QString& AInforme,
                                      const QString& AMensajeFinal, const TMensajesResumen& AMensajes);
