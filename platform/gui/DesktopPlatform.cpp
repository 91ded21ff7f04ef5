#include "platform/gui/DesktopPlatform.h"

#include "platform/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {

bool HasWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

QWidget* DialogParent() { return HasWidgets() ? QApplication::activeWindow() : nullptr; }

}  // namespace

void TDesktopPlatform::ShowMessageBox(TMessageKind AKind, const QString& AText)
{
    if (!HasWidgets()) {
        TNativePlatform::ShowMessageBox(AKind, AText);
        return;
    }
    QMessageBox box(AKind == TMessageKind::Error ? QMessageBox::Critical : QMessageBox::Information,
                    platform::MessageBoxCaption(AKind), platform::MessageBoxText(AText), QMessageBox::Ok,
                    DialogParent());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool TDesktopPlatform::ExecuteOpenDialog(TOpenDialog& ADialog)
{
    if (!HasWidgets())
        return false;
    QFileDialog dialog(DialogParent(), ADialog.GetTitle());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!ADialog.GetInitialDir().isEmpty())
        dialog.setDirectory(ADialog.GetInitialDir());
    dialog.setNameFilters(ADialog.NameFilters());
    dialog.setDefaultSuffix(ADialog.GetDefaultExt());
    if (!ADialog.GetFileName().isEmpty())
        dialog.selectFile(ADialog.GetFileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    ADialog.SetFileName(dialog.selectedFiles().constFirst());
    return true;
}
