// The program: with no options, the conversion window and its message loop;
// with --no-window, the same conversion on the console (see zelmora --help).
//
// ZUN_DEMO_AUTORUN=1 runs the window's conversion once without a person at it
// (for checking the demo): the convert button is pressed as soon as the window
// shows, every message box is written to standard output instead of shown, and
// the exit status tells whether the run ended with the success box.

#include "tool/ZelmoraFrm.h"
#include "conversion/LineaComandos.h"
#include "platform/gui/DesktopPlatform.h"
#include "platform/gui/Fonts.h"

#include <QApplication>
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

int Ventana(int argc, char* argv[])
{
    QApplication app(argc, argv);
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

    int status = 0;
    {
        TZelmoraForm form;
        form.show();
        if (autorun) {
            QTimer::singleShot(0, &form, [&form] {
                form.btnConvertir->click();
                form.close();
            });
        }
        status = QApplication::exec();
    }
    TPlatform::SetCurrent(previous);
    if (autorun)
        return autorunPlatform.Succeeded ? 0 : 1;
    return status;
}

}  // namespace

int main(int argc, char* argv[])
{
    QStringList argumentos;
    for (int i = 0; i < argc; ++i)
        argumentos << QString::fromLocal8Bit(argv[i]);
    const TOpcionesZelmora opciones = AnalizarLineaComandos(argumentos, QDir::currentPath());
    if (const std::optional<int> estado = ResponderSinAplicacion(opciones))
        return *estado;
    if (opciones.SinVentana) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("zelmora"));
        try {
            return EjecutarSinVentana(opciones);
        } catch (...) {
            // Nothing may end the program without a word: EjecutarSinVentana
            // gives every failure of the run its box; this is what is left.
            std::fputs("zelmora: error desconocido.\n", stderr);
            return SalidaPasoFallido;
        }
    }
    return Ventana(argc, argv);
}
