#pragma once
// The per-user working folder, for a start from the desktop menu
// (zelmora --user-folder): $XDG_DATA_HOME/zelmora, ~/.local/share/zelmora
// without it. The first start makes it with a commented Zelmora.ini.

#include <QString>

struct TCarpetaUsuario {
    QString Ruta;         // the folder
    bool Creada = false;  // this start wrote its Zelmora.ini
    QString Error;        // why the folder cannot be used; empty when it can
};

// The folder's path for the current user.
QString RutaCarpetaUsuario();

// Makes the folder (mode 0700) when it is missing and a commented Zelmora.ini
// in it (mode 0600) when that is missing (an existing one is never touched),
// and makes it the current folder.
TCarpetaUsuario PrepararCarpetaUsuario();

// The commented Zelmora.ini of a new folder.
QString TextoIniComentado();

// What the program says after it made the folder's Zelmora.ini.
QString TextoCarpetaCreada(const QString& ARuta);
