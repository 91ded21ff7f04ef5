#pragma once
// The plan of a run: every choice of the conversion settled once, before its
// steps use any of them, from what a face fixed (the command line's options,
// the window's boxes) and Zelmora.ini. Each option's words are read by one
// parser, the same for Zelmora.ini and the command line, with one text for a
// word it does not know; every contradiction between the choices is refused
// here. The steps then take each choice from the plan and never decide it
// again.

#include <QCoreApplication>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

// How the old accounts are read: through the private legacy server, straight
// from the old security database's file, or (Automatica) through the server
// when its distribution is in the working folder and from the file otherwise.
enum class TModoLectura { Automatica, Servidor, Archivo };

// The first password of a new account: its own name (as the conversion has
// always done), a random one written once to a private file, or the old
// account's own (Conservada: its stored form copied to the Legacy_UserManager's
// table, for logins through Legacy_Auth).
enum class TModoPasswords { Nombre, Aleatoria, Conservada };

// The user manager of the Firebird 3.0 server that gets the new accounts:
// Srp (the server's default), or Legacy_UserManager (table PLG$USERS, whose
// accounts log in through Legacy_Auth, as Firebird 2.x clients do).
enum class TGestorUsuarios { Srp, Legacy };

// What an old account brings besides its name and password: nothing (the
// names alone, as the conversion has always done), or its details (first,
// middle and last name, comment, Unix ids and group, the administrator role).
enum class TModoDetalles { Ninguno, Conservar };

// One option of Zelmora.ini and of the command line: its key in its section
// of the file, which after "--" is also its name on the command line, and its
// words with what each stands for.
template <class T>
struct TOpcion {
    const char* Seccion;
    const char* Clave;
    std::vector<std::pair<const char*, T>> Palabras;

    std::optional<T> De(const QString& APalabra) const
    {
        for (const auto& [palabra, valor] : Palabras) {
            if (APalabra == QLatin1String(palabra))
                return valor;
        }
        return std::nullopt;
    }
    QString Palabra(T AValor) const
    {
        for (const auto& [palabra, valor] : Palabras) {
            if (valor == AValor)
                return QLatin1String(palabra);
        }
        return {};
    }
    // The words as a text lists them: "name, random o keep".
    QString Lista() const
    {
        QString lista;
        for (size_t i = 0; i + 1 < Palabras.size(); ++i)
            lista += (i > 0 ? QStringLiteral(", ") : QString()) + QLatin1String(Palabras[i].first);
        if (Palabras.size() < 2)
            return lista + (Palabras.empty() ? QString() : QLatin1String(Palabras.back().first));
        //: The last two of a list of words: "name, random o keep".
        return QCoreApplication::translate("TOpcion", "%1 o %2").arg(lista, QLatin1String(Palabras.back().first));
    }
    // The option as a text names it on the command line ("--passwords") and
    // in Zelmora.ini ("passwords en [Firebird30]").
    QString EnLineaComandos() const { return QStringLiteral("--") + QLatin1String(Clave); }
    QString EnConfiguracion() const
    {
        //: A key of Zelmora.ini in its section: "passwords en [Firebird30]".
        return QCoreApplication::translate("TOpcion", "%1 en [%2]").arg(QLatin1String(Clave), QLatin1String(Seccion));
    }
    // Why AValor is none of the option's words, for a value given on the
    // command line or in Zelmora.ini.
    QString TextoNoValida(bool ALineaComandos, const QString& AValor) const
    {
        //: %1 is the option ("--passwords"), %2 its words ("name, random o keep"), %3 the value given.
        return ALineaComandos ? QCoreApplication::translate("TOpcion", "La opción %1 admite %2, no «%3».")
                                    .arg(EnLineaComandos(), Lista(), AValor)
                              //: %1 is the key in its section ("passwords en [Firebird30]"), %2 its words,
                              //: %3 the value Zelmora.ini gives.
                              : QCoreApplication::translate("TOpcion", "El valor de %1 admite %2, no «%3».")
                                    .arg(EnConfiguracion(), Lista(), AValor);
    }
};

const TOpcion<TModoLectura>& OpcionLectura();
const TOpcion<TModoPasswords>& OpcionPasswords();
const TOpcion<TGestorUsuarios>& OpcionGestor();
const TOpcion<TModoDetalles>& OpcionDetalles();

// What a face fixes before a run: the two security databases (the paths to
// use, absolute) and the choices it gives; a choice it leaves open is
// Zelmora.ini's.
struct TEleccionesConversion {
    QString SecurityAnterior;
    QString Security30;
    std::optional<TModoLectura> Lectura;
    std::optional<TModoPasswords> Passwords;
    std::optional<TGestorUsuarios> Gestor;
    std::optional<TModoDetalles> Detalles = {};
};

// Why the choices a face fixed cannot go together (its usage error, naming
// both); empty when they can.
QString ContradiccionElecciones(const TEleccionesConversion& AElecciones);

// The settled choices of a run.
struct TPlanConversion {
    QString SecurityAnterior;
    QString Security30;
    // [Firebird25] puerto and sysdba_password, [Firebird30] sysdba_password
    // and firebird_conf.
    QString Puerto25;
    QString Password25;
    QString Password30;
    QString FirebirdConf;
    // Servidor or Archivo: Automatica is decided when the plan is made.
    TModoLectura Lectura = TModoLectura::Archivo;
    TModoPasswords Passwords = TModoPasswords::Nombre;
    TGestorUsuarios Gestor = TGestorUsuarios::Srp;
    TModoDetalles Detalles = TModoDetalles::Ninguno;
};

// Makes the plan of a run from the face's choices and Zelmora.ini in the
// working folder (a file that does not exist gives every key its default).
// AHayServidor25: whether the private legacy server's distribution is in the
// working folder, which Automatica reads by. Raises Exception with the reason
// when Zelmora.ini cannot be read or its choices cannot be used.
TPlanConversion HacerPlan(const TEleccionesConversion& AElecciones, bool AHayServidor25);

// The Firebird 3.0 server's configuration file when [Firebird30]
// firebird_conf names none.
QString FirebirdConfPorDefecto();

// A path as a person types it in a box or on the command line: a relative one
// is taken from AWorkingDir (the server would take it from its own); nothing
// typed stays nothing.
QString RutaAbsoluta(const QString& ARuta, const QString& AWorkingDir);
