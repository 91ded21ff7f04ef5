#include "platform/Platform.h"

#include "platform/NativePlatform.h"

namespace {

TPlatform* GCurrent = nullptr;

TPlatform& Native()
{
    static TNativePlatform native;
    return native;
}

}  // namespace

TPlatform& TPlatform::Current() { return GCurrent ? *GCurrent : Native(); }

bool TPlatform::TerminationRequested() { return platform::TerminationRequested(); }

TPlatform* TPlatform::SetCurrent(TPlatform* APlatform)
{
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
    if (APort.isEmpty())
        return 3050;
    bool ok = false;
    const int port = APort.trimmed().toInt(&ok);
    return ok && port > 0 && port < 65536 ? port : 0;
}

QString MessageBoxCaption(TMessageKind AKind)
{
    switch (AKind) {
    case TMessageKind::Error:
        return QStringLiteral("Error");
    case TMessageKind::Warning:
        return QStringLiteral("Aviso");
    case TMessageKind::Information:
        break;
    }
    return QStringLiteral("Información");
}

}  // namespace platform
