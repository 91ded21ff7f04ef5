#pragma once
// Whether the window can be opened here.

#include <QString>

// Tries, in a child process, to start Qt's window system as the window would
// (the display, the Qt platform and its plugin that the environment names),
// so that Qt's abort and its own words stay in that child. Call it before
// the process starts any thread.
bool PantallaUtilizable(int argc, char* argv[]);

// The settings that chose the display, as "DISPLAY=:1, QT_QPA_PLATFORM=xcb".
QString AjustesDePantalla();
