#pragma once
// What the conversion's steps (ConversionUsuarios.cpp) and its fixed names and
// texts (TextosConversion.cpp) share.

#include <QString>

namespace textosconversion {

// The private legacy server's distribution, in the working folder.
extern const char* const CarpetaServidor25Relativa;
// The box of a creation that could not run, and the first line of the list
// of accounts not created.
QString TextoCrearUsuarios();

}  // namespace textosconversion
