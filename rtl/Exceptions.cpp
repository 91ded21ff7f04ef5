/*
 * Keeps every message both as a QString and as UTF-8 bytes, and words the runtime's common error
 * texts.
 */
#include "rtl/Exceptions.h"

Exception::Exception(const QString& AMessage) : FMessage(AMessage), FUtf8(AMessage.toUtf8()) {}

// The pointer belongs to this object and is good only until SetMessage or its destruction.
const char* Exception::what() const noexcept { return FUtf8.constData(); }

void Exception::SetMessage(const QString& AMessage)
{
    // Both forms change together, or what() and Message() would disagree.
    FMessage = AMessage;
    FUtf8 = AMessage.toUtf8();
}

namespace rtl {

QString ListIndexErrorText(int AIndex)
{
    return QStringLiteral("List index out of bounds (%1)").arg(AIndex);
}

QString MessageOf(const std::exception& AError)
{
    // The runtime's own errors give their text directly, without a detour through UTF-8.
    if (const auto* e = dynamic_cast<const Exception*>(&AError))
        return e->Message();
    return QString::fromUtf8(AError.what());
}

QString InvalidIntegerText(const QString& AText)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(AText);
}

QString FileOpenErrorText(const QString& AFileName, const QString& AReason)
{
    return QStringLiteral("Cannot open file \"%1\". %2").arg(AFileName, AReason);
}

QString FileCreateErrorText(const QString& AFileName, const QString& AReason)
{
    return QStringLiteral("Cannot create file \"%1\". %2").arg(AFileName, AReason);
}

}  // namespace rtl
