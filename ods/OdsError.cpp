#include "ods/OdsError.h"

#include <QCoreApplication>

namespace ods {

namespace {

QString MessageOf(const QString& file, std::optional<uint32_t> page, const QString& what)
{
    if (page)
        return QCoreApplication::translate("ods", "%1: página %2: %3").arg(file).arg(*page).arg(what);
    return QCoreApplication::translate("ods", "%1: %2").arg(file, what);
}

}  // namespace

EOdsError::EOdsError(const QString& file, std::optional<uint32_t> page, const QString& what)
    : std::runtime_error(MessageOf(file, page, what).toStdString())
{
}

}  // namespace ods
