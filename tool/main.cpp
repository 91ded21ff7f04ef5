// The program: with no options, the conversion window and its message loop;
// with --no-window, the same conversion on the console (see zelmora --help).
// With --user-folder (the desktop entry's command) both work in the per-user
// working folder, which the first start makes with a commented Zelmora.ini.
//
// ZUN_DEMO_AUTORUN=1 runs the window's conversion once without a person at it
// (for checking the demo): the convert button is pressed as soon as the window
// shows, every message box is written to standard output instead of shown, and
// the exit status tells whether the run ended with the success box.

#include "tool/Idioma.h"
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

// Said by the platform's thread at any time, an application or none.
QString TextoFinForzado()
{
    return TIdioma::Traducir("TLineaComandos",
                             QT_TRANSLATE_NOOP("TLineaComandos",
                                               "zelmora: la conversión se interrumpió sin esperar al paso en curso, "
                                               "que no respondía; las cuentas ya creadas en Firebird 3.0 quedan "
                                               "creadas y no se escribió el informe."));
}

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

// The window: its catalogues and Qt's before anything is said in it, then,
// with ACarpetaUsuario, the per-user working folder (a folder just made is
// announced in a box when the window opens; one that cannot be made is said
// in an error box in the window's place, for a start from the desktop menu,
// which has no terminal to read standard error on).
int Ventana(int argc, char* argv[], TIdioma& AIdioma, bool ACarpetaUsuario)
{
    // Qt aborts, in English, where the display cannot be opened: the tool's
    // own text and status instead, in the catalogue's language.
    std::optional<TArranquePantalla> arranque(std::in_place, SalidaUso);
    QApplication app(argc, argv);
    arranque.reset();
    AIdioma.Instalar(true);
    // The application name is also its display name. Setting the display name
    // itself would make Qt append it to every window caption, so that the
    // boxes would no longer read just "Error" or "Información".
    QApplication::setApplicationName(TZelmoraForm::Titulo());
    platform::RegisterTahoma();

    QString aviso;
    QString error;
    if (ACarpetaUsuario) {
        const TCarpetaUsuario carpeta = PrepararCarpetaUsuario();
        error = carpeta.Error;
        if (!error.isEmpty())
            std::fprintf(stderr, "zelmora: %s\n", error.toUtf8().constData());
        else if (carpeta.Creada)
            aviso = TextoCarpetaCreada(carpeta.Ruta);
    }

    const bool autorun = qEnvironmentVariable("ZUN_DEMO_AUTORUN") == QLatin1String("1");
    TDesktopPlatform desktop;
    TAutorunPlatform autorunPlatform;
    TPlatform* const previous = TPlatform::SetCurrent(autorun ? &autorunPlatform : &desktop);
    if (!error.isEmpty()) {
        TPlatform::Current().ShowMessageBox(TMessageKind::Error, error);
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
        if (!aviso.isEmpty())
            TPlatform::Current().ShowMessageBox(TMessageKind::Information, aviso);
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

// Whether the run goes to the window: a command line that can be used,
// neither --help nor --version nor --no-window, and a display.
bool AbreVentana(const TOpcionesZelmora& AOpciones)
{
    return AOpciones.Error.isEmpty() && !AOpciones.Ayuda && !AOpciones.Version && !AOpciones.SinVentana
           && HayPantalla();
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
    // The user's language, chosen from the locale before anything is said.
    TIdioma idioma;
    platform::SetForcedEndText(TextoFinForzado());
    QStringList argumentos;
    for (int i = 0; i < argc; ++i)
        argumentos << QString::fromLocal8Bit(argv[i]);
    // The first reading only chooses the application: the window's, or one
    // without a window system. What the command line says is read again
    // below, once the catalogue is installed, in the user's language.
    const TOpcionesZelmora eleccion = AnalizarLineaComandos(argumentos, QDir::currentPath());
    if (AbreVentana(eleccion))
        return Ventana(argc, argv, idioma, eleccion.CarpetaUsuario);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelmora"));
    idioma.Instalar(false);
    const TOpcionesZelmora opciones = AnalizarLineaComandos(argumentos, QDir::currentPath());
    if (const std::optional<int> estado = ResponderSinConversion(opciones))
        return *estado;
    if (opciones.CarpetaUsuario) {
        const TCarpetaUsuario carpeta = PrepararCarpetaUsuario();
        if (!carpeta.Error.isEmpty()) {
            std::fprintf(stderr, "zelmora: %s\n", carpeta.Error.toUtf8().constData());
            if (opciones.Json) {
                std::fputs(TextoResumenJson(ResumenSinConversion(SalidaPasoFallido, opciones.VistaPrevia, carpeta.Error))
                               .constData(),
                           stdout);
            }
            return SalidaPasoFallido;
        }
        if (carpeta.Creada) {
            QString aviso = TextoCarpetaCreada(carpeta.Ruta);
            std::fprintf(stderr, "%s\n", aviso.replace(QLatin1Char('\r'), QLatin1Char('\n')).toUtf8().constData());
        }
    }
    try {
        return EjecutarSinVentana(opciones);
    } catch (...) {
        // Nothing may end the program without a word: EjecutarSinVentana
        // gives every failure of the run its box; this is what is left.
        std::fputs((TLineaComandos::tr("zelmora: error desconocido.") + QLatin1Char('\n')).toUtf8().constData(),
                   stderr);
        return SalidaPasoFallido;
    }
}
