#pragma once
// The program's command line, and the conversion run without a window: the
// same steps as the window's, the texts of its boxes on the console, a
// progress line, a summary, an optional report, and an exit status.

#include "conversion/PlanConversion.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <optional>

// The texts of the command line and of the run without a window.
struct TLineaComandos {
    Q_DECLARE_TR_FUNCTIONS(TLineaComandos)
};

// Exit statuses of the program.
enum TEstadoSalida : int {
    SalidaCorrecta = 0,          // the run ended as the success box would
    SalidaPasoFallido = 1,       // a step failed (its box told why), or the run was called off
    SalidaUso = 2,               // the command line could not be used
    SalidaCuentasNoCreadas = 3,  // everything ran, but some accounts were not created
};

struct TOpcionesZelmora {
    bool Ayuda = false;
    bool Version = false;
    bool SinVentana = false;
    bool VistaPrevia = false;
    bool CarpetaUsuario = false;  // --user-folder: the per-user working folder (conversion/CarpetaUsuario.h)
    QString Anterior;  // --old, made absolute; empty: the standard folders
    QString Nueva;     // --new, made absolute; empty: the standard folders
    QString Informe;   // --report
    bool InformeLegible = false;  // --report-mode 644: readable by all (else 0600)
    // --passwords, --reader, --usermanager; none: the configuration's.
    std::optional<TModoPasswords> Passwords;
    std::optional<TModoLectura> Lectura;
    std::optional<TGestorUsuarios> GestorUsuarios;
    std::optional<TModoDetalles> Detalles;  // --details
    bool Json = false;  // --json: one JSON summary on standard output instead of the listing and summary lines
    // Why the command line cannot be used; empty when it can.
    QString Error;
};

// Reads the program's arguments (the program's name first, as in argv).
// Relative paths are taken from AWorkingDir. Choices that contradict each
// other are a command line that cannot be used. Json is set whenever --json
// is among them, also when they cannot be used.
TOpcionesZelmora AnalizarLineaComandos(const QStringList& AArgumentos, const QString& AWorkingDir);

// The text of --help, and of --version.
QString TextoAyuda();
QString TextoVersion();

// What the program says when it has no display to open the window on.
QString TextoSinPantalla();
// What it says when the display that the settings (AAjustes, as
// "DISPLAY=:1") name cannot be opened. Both are said in the language of the
// TIdioma that lives, also while Qt starts its window system.
QString TextoPantallaInutilizable(const QString& AAjustes);

// Whether a window can be opened: a Qt platform was chosen explicitly, or
// there is an X or Wayland display to talk to.
bool HayPantalla();

// What the program answers without any conversion, under an application
// without a window system (so that its catalogue speaks): a command line
// that cannot be used, --help, --version, and a window asked for with no
// display. Prints the answer and gives the exit status; none when the run
// goes on without a window. With --json a command line that cannot be used
// also gets its summary on standard output.
std::optional<int> ResponderSinConversion(const TOpcionesZelmora& AOpciones);

// Runs the conversion (or with VistaPrevia, the preview) as the options say,
// with the console as the platform's message boxes. Needs a QCoreApplication;
// Ctrl+C and a polite kill call the run off once main has handed them to the
// platform (platform::WatchTerminationRequests).
// Returns the exit status. With Json every message box goes to standard
// error and the run ends with its JSON summary (tool/ResumenJson.h) on
// standard output, whichever way it ends.
int EjecutarSinVentana(const TOpcionesZelmora& AOpciones);
