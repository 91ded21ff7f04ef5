/*
 * Passes the dialog's settings to the current platform and turns the filter string into Qt name
 * filters.
 */
#include "platform/Dialogs.h"

#include "platform/Platform.h"

#include <QStringList>

bool TOpenDialog::Execute()
{
    TOpenDialogSettings settings{FTitle, FInitialDir, FFileName, FDefaultExt, NameFilters()};
    if (!TPlatform::Current().ExecuteOpenDialog(settings))
        return false;
    // Reached only on confirmation, so a cancelled dialog keeps the proposed name.
    FFileName = settings.FileName;
    return true;
}

QStringList TOpenDialog::NameFilters() const
{
    QStringList result;
    const QStringList parts = FFilter.split(QLatin1Char('|'));
    // A description without a pattern list is dropped: "A|*.a|B" gives only "A (*.a)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns)
            p = p.trimmed();
        result << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return result;
}
