#pragma once
// The platform with a window system: message boxes and file-open dialogs are
// Qt widgets. The window's program installs it over the console platform.

#include "platform/NativePlatform.h"

class TDesktopPlatform : public TNativePlatform {
public:
    void ShowMessageBox(TMessageKind AKind, const QString& AText) override;
    bool ExecuteOpenDialog(TOpenDialogSettings& ASettings) override;
};
