/*
 * Shows message boxes and the file-open dialog as Qt widgets. Both first check that the running
 * application object is a QApplication. Without one, messages go to the base class and the open
 * dialog answers as if the user had cancelled.
 */
#include "platform/gui/DesktopPlatform.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {

// The cast gives null both when no application object exists and when it is a plain
// QCoreApplication.
bool HasWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

QWidget* DialogParent() { return HasWidgets() ? QApplication::activeWindow() : nullptr; }

}  // namespace

void TDesktopPlatform::ShowMessageBox(TMessageKind AKind, const QString& AText)
{
    // Once the program was asked to end, nobody waits at the window: the
    // text goes to the console.
    if (!HasWidgets() || TerminationRequested()) {
        TNativePlatform::ShowMessageBox(AKind, AText);
        return;
    }
    const QMessageBox::Icon icono = AKind == TMessageKind::Error     ? QMessageBox::Critical
                                    : AKind == TMessageKind::Warning ? QMessageBox::Warning
                                                                     : QMessageBox::Information;
    QMessageBox box(icono,
                    platform::MessageBoxCaption(AKind), platform::MessageBoxText(AText), QMessageBox::Ok,
                    DialogParent());
    // Without this Qt guesses the format, and a text containing tags could be shown as rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool TDesktopPlatform::ExecuteOpenDialog(TOpenDialogSettings& ASettings)
{
    if (!HasWidgets())
        return false;
    QFileDialog dialog(DialogParent(), ASettings.Title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile also accepts a name that does not exist yet, so a true result does not prove the
    // file is there.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!ASettings.InitialDir.isEmpty())
        dialog.setDirectory(ASettings.InitialDir);
    dialog.setNameFilters(ASettings.NameFilters);
    dialog.setDefaultSuffix(ASettings.DefaultExt);
    if (!ASettings.FileName.isEmpty())
        dialog.selectFile(ASettings.FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    ASettings.FileName = dialog.selectedFiles().constFirst();
    return true;
}
