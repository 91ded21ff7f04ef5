/*
 * Makes the Tahoma family available to the application, trying the system's fonts first and then
 * known files.
 */
#include "platform/gui/Fonts.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>

namespace platform {

QStringList TahomaFontFiles(const QString& AProgramDir)
{
    QStringList files;
    for (const QString& dir : {AProgramDir + QStringLiteral("/fonts"), QStringLiteral("/usr/share/wine/fonts")})
        for (const char* name : {"tahoma.ttf", "tahomabd.ttf"})
            files << dir + QLatin1Char('/') + QLatin1String(name);
    return files;
}

bool RegisterTahoma()
{
    const QString family = QStringLiteral("Tahoma");
    if (QFontDatabase::hasFamily(family))
        return true;
    // The loop does not stop at a hit, because the family is spread over two files.
    for (const QString& file : TahomaFontFiles(QCoreApplication::applicationDirPath()))
        if (QFile::exists(file))
            QFontDatabase::addApplicationFont(file);
    // Asking again, not counting files, makes an unreadable font file give false.
    return QFontDatabase::hasFamily(family);
}

}  // namespace platform
