#pragma once
// The window is laid out for Tahoma at fixed pixel positions. Linux systems
// rarely have it installed as a system font; Debian's fonts-wine ships a
// metric-compatible Tahoma that fontconfig does not list, so the program
// registers it itself, before the window is made.

#include <QStringList>

namespace platform {

// Where a Tahoma may lie when the system does not list one: the program's own
// "fonts" folder first, then the Wine fonts of the distribution.
QStringList TahomaFontFiles(const QString& AProgramDir);

// Registers the first Tahoma found with the application unless the system
// already has the family. Needs a QGuiApplication. True when Tahoma is
// available afterwards.
bool RegisterTahoma();

}  // namespace platform
