/*
 * Keeps the platform in use as one pointer that every call of Current() reads, with a native
 * instance standing in while none is installed. The free functions below it keep no state of their
 * own and turn message texts, port settings and message kinds into the form their callers need.
 */
#include "platform/Platform.h"

#include "platform/NativePlatform.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netdb.h>

namespace {

// Null stands for the native platform. Nothing here deletes the target, so an installed platform
// must outlive its use.
TPlatform* GCurrent = nullptr;

TPlatform& Native()
{
    static TNativePlatform native;
    return native;
}

}  // namespace

TPlatform& TPlatform::Current() { return GCurrent ? *GCurrent : Native(); }

// The qualifier is needed: the bare name would find this member again and recurse without end.
bool TPlatform::TerminationRequested() { return platform::TerminationRequested(); }

TPlatform* TPlatform::SetCurrent(TPlatform* APlatform)
{
    // Never null, so a caller can hand the result back later to restore what was there.
    TPlatform* previous = GCurrent ? GCurrent : &Native();
    GCurrent = APlatform;
    return previous;
}

namespace platform {

QString MessageBoxText(const QString& AText)
{
    QString result;
    result.reserve(AText.size());
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            const QChar other = c == QLatin1Char('\r') ? QLatin1Char('\n') : QLatin1Char('\r');
            // Only two different characters pair up: CR LF LF gives two breaks, and so does LF LF.
            if (i + 1 < AText.size() && AText[i + 1] == other)
                ++i;
            result += QLatin1Char('\n');
        } else {
            result += c;
        }
    }
    return result;
}

int PortNumber(const QString& APort)
{
    // Tested before trimming, so a text of blanks gives 0, not 3050.
    if (APort.isEmpty())
        return 3050;
    const QString texto = APort.trimmed();
    bool ok = false;
    const int port = texto.toInt(&ok);
    // A number out of range, such as 70000, ends here as 0 and is not tried as a service name.
    if (ok)
        return port > 0 && port < 65536 ? port : 0;
    // Not a number: a service name, looked up as the client looks it up.
    if (texto.isEmpty())
        return 0;
    struct servent entrada {};
    struct servent* encontrada = nullptr;
    char buffer[1024];
    const QByteArray servicio = texto.toLocal8Bit();
    // An unknown name can also return 0 with a null result, hence both tests.
    if (::getservbyname_r(servicio.constData(), "tcp", &entrada, buffer, sizeof buffer, &encontrada) != 0 || !encontrada)
        return 0;
    return ntohs(static_cast<uint16_t>(encontrada->s_port));
}

QString MessageBoxCaption(TMessageKind AKind)
{
    switch (AKind) {
    case TMessageKind::Error:
        //: The caption of an error box.
        return QCoreApplication::translate("TPlatform", "Error");
    case TMessageKind::Warning:
        //: The caption of a warning box.
        return QCoreApplication::translate("TPlatform", "Aviso");
    case TMessageKind::Information:
        break;
    }
    //: The caption of an information box.
    return QCoreApplication::translate("TPlatform", "Información");
}

}  // namespace platform
