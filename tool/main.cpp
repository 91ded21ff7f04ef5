// The program: with no options, the conversion window and its message loop;
// with --no-window, the same conversion on the console (see zelmora --help).
// With --user-folder (the desktop entry's command) both work in the per-user
// working folder, which the first start makes with a commented Zelmora.ini.
//
// ZUN_DEMO_AUTORUN=1 runs the window's conversion once without a person at it
// (for checking the demo): the convert button is pressed as soon as the window
// shows, every message box is written to standard output instead of shown, and
// the exit status tells whether the run ended with the success box.

#include "tool/Pantalla.h"
#include "tool/ZelmoraFrm.h"
#include "conversion/CarpetaUsuario.h"
#include "tool/LineaComandos.h"
#include "tool/ResumenJson.h"
#include "dataaccess/DAIBCDatabase.h"
#include "platform/gui/DesktopPlatform.h"
#include "platform/gui/Fonts.h"

#include <QApplication>
#include <QMetaObject>
#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <optional>

namespace {

class TAutorunPlatform : public TDesktopPlatform {
public:
    bool Succeeded = false;
    void ShowMessageBox(TMessageKind AKind, const QString& AText) override
    {
        std::printf("[%s] %s\n", platform::MessageBoxCaption(AKind).toUtf8().constData(),
                    platform::MessageBoxText(AText).toUtf8().constData());
        std::fflush(stdout);
        Succeeded = AKind == TMessageKind::Information;
    }
};

// AAviso: a text the window shows in an information box when it opens.
// AError: why the window cannot be worked in (the working folder): shown in
// an error box in its place, for a start from the desktop menu, which has no
// terminal to read standard error on.
int Ventana(int argc, char* argv[], const QString& AAviso, const QString& AError = {})
{
    // Qt aborts, in English, where the display cannot be opened: the tool's
    // own text and status instead.
    std::optional<TArranquePantalla> arranque(std::in_place, SalidaUso);
    QApplication app(argc, argv);
    arranque.reset();
    const QString title = QStringLiteral("Convertir los usuarios a Firebird 3.0");
    // The application name is also its display name. Setting the display name
    // itself would make Qt append it to every window caption, so that the
    // boxes would no longer read just "Error" or "Información".
    QApplication::setApplicationName(title);
    platform::RegisterTahoma();

    const bool autorun = qEnvironmentVariable("ZUN_DEMO_AUTORUN") == QLatin1String("1");
    TDesktopPlatform desktop;
    TAutorunPlatform autorunPlatform;
    TPlatform* const previous = TPlatform::SetCurrent(autorun ? &autorunPlatform : &desktop);
    if (!AError.isEmpty()) {
        TPlatform::Current().ShowMessageBox(TMessageKind::Error, AError);
        TPlatform::SetCurrent(previous);
        return SalidaPasoFallido;
    }

    int status = 0;
    {
        TZelmoraForm form;
        // Ctrl+C or a polite kill closes the window: a run under way stops at
        // its next step, wait or account (the conversion asks the platform),
        // its boxes go to the console, and the private server is stopped.
        platform::SetTerminationHandler([&form] {
            QMetaObject::invokeMethod(
                &form,
                [&form] {
                    form.close();
                    QCoreApplication::exit(SalidaPasoFallido);
                },
                Qt::QueuedConnection);
        });
        if (platform::TerminationRequested())
            return SalidaPasoFallido;
        form.show();
        if (!AAviso.isEmpty())
            TPlatform::Current().ShowMessageBox(TMessageKind::Information, AAviso);
        if (autorun) {
            QTimer::singleShot(0, &form, [&form] {
                form.btnConvertir->click();
                form.close();
            });
        }
        status = QApplication::exec();
        platform::SetTerminationHandler({});
    }
    TPlatform::SetCurrent(previous);
    if (platform::TerminationRequested())
        return SalidaPasoFallido;
    if (autorun)
        return autorunPlatform.Succeeded ? 0 : 1;
    return status;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Before any thread starts (Qt's, the Firebird client's): SIGINT,
    // SIGTERM and SIGHUP go to the platform's own thread and never to a
    // handler that a library installs.
    platform::WatchTerminationRequests();
    // A run asked to end that is still held in a call to a server a second
    // later has that call broken off, and ends through its cancel; a second
    // request ends the program without waiting for it any further.
    platform::SetCancelHandler([] { TzunDADatabase::AbortAllOperations(); });
    platform::SetForcedEndText(QStringLiteral(
        "zelmora: la conversión se interrumpió sin esperar al paso en curso, que no respondía; las cuentas ya creadas "
        "en Firebird 3.0 quedan creadas y no se escribió el informe."));
    QStringList argumentos;
    for (int i = 0; i < argc; ++i)
        argumentos << QString::fromLocal8Bit(argv[i]);
    const TOpcionesZelmora opciones = AnalizarLineaComandos(argumentos, QDir::currentPath());
    if (const std::optional<int> estado = ResponderSinAplicacion(opciones))
        return *estado;
    QString aviso;
    if (opciones.CarpetaUsuario) {
        const TCarpetaUsuario carpeta = PrepararCarpetaUsuario();
        if (!carpeta.Error.isEmpty()) {
            std::fprintf(stderr, "zelmora: %s\n", carpeta.Error.toUtf8().constData());
            if (opciones.Json) {
                std::fputs(TextoResumenJson(ResumenSinConversion(SalidaPasoFallido, opciones.VistaPrevia, carpeta.Error))
                               .constData(),
                           stdout);
            }
            if (opciones.SinVentana || !HayPantalla())
                return SalidaPasoFallido;
            return Ventana(argc, argv, {}, carpeta.Error);
        }
        if (carpeta.Creada)
            aviso = TextoCarpetaCreada(carpeta.Ruta);
    }
    if (opciones.SinVentana) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("zelmora"));
        if (!aviso.isEmpty())
            std::fprintf(stderr, "%s\n", aviso.replace(QLatin1Char('\r'), QLatin1Char('\n')).toUtf8().constData());
        try {
            return EjecutarSinVentana(opciones);
        } catch (...) {
            // Nothing may end the program without a word: EjecutarSinVentana
            // gives every failure of the run its box; this is what is left.
            std::fputs("zelmora: error desconocido.\n", stderr);
            return SalidaPasoFallido;
        }
    }
    return Ventana(argc, argv, aviso);
}
