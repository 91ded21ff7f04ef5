// The program: the conversion window and the message loop.
//
// ZUN_DEMO_AUTORUN=1 runs the conversion once without a person at the window
// (for checking the demo): the convert button is pressed as soon as the window
// shows, every message box is written to standard output instead of shown, and
// the exit status tells whether the run ended with the success box.

#include "ZelmoraFrm.h"
#include "platform/Fonts.h"
#include "platform/NativePlatform.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

namespace {

class TAutorunPlatform : public TNativePlatform {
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

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QString title = QStringLiteral("Convertir los usuarios a Firebird 3.0");
    // The application name is also its display name. Setting the display name
    // itself would make Qt append it to every window caption, so that the
    // boxes would no longer read just "Error" or "Información".
    QApplication::setApplicationName(title);
    platform::RegisterTahoma();

    const bool autorun = qEnvironmentVariable("ZUN_DEMO_AUTORUN") == QLatin1String("1");
    TAutorunPlatform autorunPlatform;
    if (autorun)
        TPlatform::SetCurrent(&autorunPlatform);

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
    if (autorun) {
        TPlatform::SetCurrent(nullptr);
        return autorunPlatform.Succeeded ? 0 : 1;
    }
    return status;
}
