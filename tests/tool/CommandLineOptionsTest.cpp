// The program's command line: what it accepts and what it refuses.

#include "tool/LineaComandos.h"

#include "support/QtPrint.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// Puts a program name in front, as in a real argument list, and fixes the working folder, so that
// the expected paths do not depend on where the test runs.
TOpcionesZelmora Analizar(const QStringList& AArgs)
{
    return AnalizarLineaComandos(QStringList{QStringLiteral("zelmora")} + AArgs, QStringLiteral("/trabajo"));
}

TEST(CommandLine, NoOptionsIsTheWindow)
{
    const TOpcionesZelmora o = Analizar({});
    EXPECT_TRUE(o.Error.isEmpty());
    EXPECT_FALSE(o.SinVentana);
    EXPECT_FALSE(o.Ayuda || o.Version || o.VistaPrevia);
}

TEST(CommandLine, ConversionWithoutAWindow)
{
    // Mixes the two spellings of a value, after a space and after an equals sign, with a relative
    // path, an absolute one that has a space and a letter outside ASCII, and one that climbs out
    // of the working folder.
    const TOpcionesZelmora o = Analizar({QStringLiteral("--no-window"), QStringLiteral("--old"),
                                         QStringLiteral("viejo/security2.fdb"), QStringLiteral("--new=/a b/ñ.fdb"),
                                         QStringLiteral("--dry-run"), QStringLiteral("--report"),
                                         QStringLiteral("../informe.csv")});
    EXPECT_TRUE(o.Error.isEmpty()) << o.Error.toStdString();
    EXPECT_TRUE(o.SinVentana);
    EXPECT_TRUE(o.VistaPrevia);
    EXPECT_EQ(o.Anterior, QStringLiteral("/trabajo/viejo/security2.fdb"));  // relative to the working folder
    EXPECT_EQ(o.Nueva, QStringLiteral("/a b/ñ.fdb"));
    // The parent step is resolved in the text: /trabajo/../informe.csv becomes /informe.csv.
    EXPECT_EQ(o.Informe, QStringLiteral("/informe.csv"));
}

TEST(CommandLine, PasswordsChoice)
{
    // Each accepted word must give its own value and no error. Letter case counts:
    // UnusableCommandLinesSayWhy has Random refused.
    for (const auto& [word, value] : {std::pair{"name", TModoPasswords::Nombre}, std::pair{"random", TModoPasswords::Aleatoria},
                                      std::pair{"keep", TModoPasswords::Conservada}}) {
        const TOpcionesZelmora o = Analizar({QStringLiteral("--no-window"), QStringLiteral("--passwords"), QLatin1String(word)});
        EXPECT_TRUE(o.Error.isEmpty()) << o.Error.toStdString();
        EXPECT_EQ(o.Passwords, value) << word;
    }
    EXPECT_FALSE(Analizar({QStringLiteral("--no-window")}).Passwords);  // the configuration decides
}

TEST(CommandLine, UserManagerChoice)
{
    // The words are Firebird's own plugin names, spelled in full; the short form legacy is refused
    // in UnusableCommandLinesSayWhy.
    for (const auto& [word, value] :
         {std::pair{"Srp", TGestorUsuarios::Srp}, std::pair{"Legacy_UserManager", TGestorUsuarios::Legacy}}) {
        const TOpcionesZelmora o =
            Analizar({QStringLiteral("--no-window"), QStringLiteral("--usermanager"), QLatin1String(word)});
        EXPECT_TRUE(o.Error.isEmpty()) << o.Error.toStdString();
        EXPECT_EQ(o.GestorUsuarios, value) << word;
    }
    EXPECT_FALSE(Analizar({QStringLiteral("--no-window")}).GestorUsuarios);  // the configuration decides
}

TEST(CommandLine, UserFolderGoesWithTheWindowAndWithout)
{
    // Most options here are refused without --no-window; this one must be accepted on its own as
    // well.
    for (const QStringList& args : {QStringList{QStringLiteral("--user-folder")},
                                    QStringList{QStringLiteral("--user-folder"), QStringLiteral("--no-window")}}) {
        const TOpcionesZelmora o = Analizar(args);
        EXPECT_TRUE(o.Error.isEmpty()) << o.Error.toStdString();
        EXPECT_TRUE(o.CarpetaUsuario);
    }
    EXPECT_FALSE(Analizar({}).CarpetaUsuario);
}

TEST(CommandLine, ReaderChoice)
{
    // All three words are tried together with --no-window, since --reader without it is an error.
    for (const auto& [word, value] : {std::pair{"auto", TModoLectura::Automatica}, std::pair{"server", TModoLectura::Servidor},
                                      std::pair{"file", TModoLectura::Archivo}}) {
        const TOpcionesZelmora o = Analizar({QStringLiteral("--no-window"), QStringLiteral("--reader"), QLatin1String(word)});
        EXPECT_TRUE(o.Error.isEmpty()) << o.Error.toStdString();
        EXPECT_EQ(o.Lectura, value) << word;
    }
    EXPECT_FALSE(Analizar({QStringLiteral("--no-window")}).Lectura);  // the configuration decides
}

TEST(CommandLine, DetailsChoice)
{
    // Any other word, such as all, is refused rather than read as one of these two.
    for (const auto& [word, value] :
         {std::pair{"none", TModoDetalles::Ninguno}, std::pair{"keep", TModoDetalles::Conservar}}) {
        const TOpcionesZelmora o = Analizar({QStringLiteral("--no-window"), QStringLiteral("--details"), QLatin1String(word)});
        EXPECT_TRUE(o.Error.isEmpty()) << o.Error.toStdString();
        EXPECT_EQ(o.Detalles, value) << word;
    }
    EXPECT_FALSE(Analizar({QStringLiteral("--no-window")}).Detalles);  // the configuration decides
}

TEST(CommandLine, ReportModeGoesWithTheReport)
{
    // One command line with --report and, unless Mode is null, a --report-mode; Readable is the
    // flag expected from it.
    struct Case {
        const char* Mode;  // nullptr: no --report-mode
        bool Readable;
    };
    // Leaving the mode out must give the same as 600, so a report becomes readable to others only
    // when 644 is asked for. Another mode (640), or a mode without --report, is an error tested in
    // UnusableCommandLinesSayWhy.
    for (const Case& c : {Case{nullptr, false}, Case{"600", false}, Case{"644", true}}) {
        // The null pointer of the first case cannot be printed as a text, so it gets a word of its
        // own.
        SCOPED_TRACE(c.Mode ? c.Mode : "none");
        QStringList args{QStringLiteral("--no-window"), QStringLiteral("--report"), QStringLiteral("r.csv")};
        if (c.Mode)
            args << QStringLiteral("--report-mode") << QLatin1String(c.Mode);
        const TOpcionesZelmora o = Analizar(args);
        EXPECT_TRUE(o.Error.isEmpty()) << o.Error.toStdString();
        EXPECT_EQ(o.Informe, QStringLiteral("/trabajo/r.csv"));
        EXPECT_EQ(o.InformeLegible, c.Readable);
    }
}

TEST(CommandLine, HelpAndVersion)
{
    // Help and version are asked for alone, without --no-window, in their long and short forms.
    EXPECT_TRUE(Analizar({QStringLiteral("--help")}).Ayuda);
    EXPECT_TRUE(Analizar({QStringLiteral("-h")}).Ayuda);
    EXPECT_TRUE(Analizar({QStringLiteral("--version")}).Version);
    EXPECT_TRUE(Analizar({QStringLiteral("-v")}).Version);
    // The space is part of the check: the name has to end there and something else has to follow
    // on the line.
    EXPECT_TRUE(TextoVersion().startsWith(QStringLiteral("zelmora ")));
    // This list is kept by hand. An option missing from both the list and the help text goes
    // unnoticed, so a new option belongs here too.
    for (const char* option : {"--no-window", "--old", "--new", "--dry-run", "--report", "--passwords", "--reader",
                               "--usermanager", "--user-folder", "--json", "--details", "--report-mode"})
        EXPECT_TRUE(TextoAyuda().contains(QLatin1String(option))) << option;
}

TEST(CommandLine, UnusableCommandLinesSayWhy)
{
    // A command line that must be refused, and a piece of the message that tells the user why.
    struct Case {
        QStringList Args;
        // Compared as UTF-8 and as a part of the message, so the wording around it may change.
        const char* Says;
    };
    // The cases cover unknown options, missing and empty values, an option given twice, a stray
    // argument, words outside an option's list, options that need another one beside them, and two
    // choices that exclude each other. Where the window would open, the message has to name
    // --no-window, the option that is lacking. A wrong word has to be quoted back as it was typed,
    // so Random and not random.
    const std::vector<Case> cases{
        {{QStringLiteral("--frobnicate")}, "frobnicate"},
        {{QStringLiteral("--no-window"), QStringLiteral("--old")}, "old"},
        {{QStringLiteral("--no-window"), QStringLiteral("--old=")}, "--old necesita un valor"},
        {{QStringLiteral("--no-window"), QStringLiteral("--new"), QStringLiteral("a"), QStringLiteral("--new"),
          QStringLiteral("b")},
         "--new se dio más de una vez"},
        {{QStringLiteral("--no-window"), QStringLiteral("sobrante")}, "sobrante"},
        {{QStringLiteral("--dry-run")}, "--no-window"},
        {{QStringLiteral("--old"), QStringLiteral("/x.fdb")}, "--no-window"},
        {{QStringLiteral("--report"), QStringLiteral("r.csv")}, "--no-window"},
        {{QStringLiteral("--passwords"), QStringLiteral("random")}, "--no-window"},
        {{QStringLiteral("--no-window"), QStringLiteral("--passwords"), QStringLiteral("Random")}, "«Random»"},
        {{QStringLiteral("--no-window"), QStringLiteral("--passwords=")}, "--passwords necesita un valor"},
        {{QStringLiteral("--reader"), QStringLiteral("file")}, "--no-window"},
        {{QStringLiteral("--no-window"), QStringLiteral("--reader"), QStringLiteral("disk")}, "«disk»"},
        {{QStringLiteral("--usermanager"), QStringLiteral("Srp")}, "--no-window"},
        {{QStringLiteral("--no-window"), QStringLiteral("--usermanager"), QStringLiteral("legacy")}, "«legacy»"},
        // Kept passwords exist only in the legacy form: both choices are named.
        {{QStringLiteral("--no-window"), QStringLiteral("--passwords"), QStringLiteral("keep"),
          QStringLiteral("--usermanager"), QStringLiteral("Srp")},
         "--passwords keep y --usermanager Srp"},
        {{QStringLiteral("--json")}, "--no-window"},
        {{QStringLiteral("--details"), QStringLiteral("keep")}, "--no-window"},
        {{QStringLiteral("--no-window"), QStringLiteral("--details"), QStringLiteral("all")}, "«all»"},
        {{QStringLiteral("--no-window"), QStringLiteral("--report-mode"), QStringLiteral("600")},
         "La opción --report-mode solo vale junto con --report."},
        {{QStringLiteral("--no-window"), QStringLiteral("--report"), QStringLiteral("X"), QStringLiteral("--report-mode"),
          QStringLiteral("640")},
         "La opción --report-mode admite 600 o 644, no «640»."},
    };
    // A message that lacks its piece does not end the loop: the remaining cases still run, and the
    // failure prints the arguments beside the message they got.
    for (const Case& c : cases) {
        const TOpcionesZelmora o = Analizar(c.Args);
        EXPECT_TRUE(o.Error.contains(QString::fromUtf8(c.Says))) << c.Args.join(QLatin1Char(' ')).toStdString() << " -> " << o.Error.toStdString();
    }
}

TEST(CommandLine, TheSummaryIsAskedForAlsoWhereTheRestCannotBeUsed)
{
    // --json is seen wherever it stands, so that a refused command line
    // still gets its summary; without it nothing changes.
    struct Case {
        // Json is the flag expected after parsing and Usable tells whether Error must be empty;
        // the two vary independently.
        QStringList Args;
        bool Json;
        bool Usable;
    };
    // In the fourth case --json comes right after --old and is therefore its value, a file name:
    // no summary is asked for and the line is usable. In the fifth, --reader already has disk as
    // its value, so --json counts as an option although disk gets the line refused. The last is
    // refused for its missing --no-window.
    const std::vector<Case> cases{
        {{QStringLiteral("--no-window"), QStringLiteral("--json")}, true, true},
        {{QStringLiteral("--no-window")}, false, true},
        {{QStringLiteral("--json"), QStringLiteral("--no-window"), QStringLiteral("--frobnicate")}, true, false},
        {{QStringLiteral("--no-window"), QStringLiteral("--old"), QStringLiteral("--json")}, false, true},
        {{QStringLiteral("--no-window"), QStringLiteral("--reader"), QStringLiteral("disk"), QStringLiteral("--json")},
         true, false},
        {{QStringLiteral("--json"), QStringLiteral("--dry-run")}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args.join(QLatin1Char(' ')).toStdString());
        const TOpcionesZelmora o = Analizar(c.Args);
        // Checked for refused lines as well, where a parser that stopped at the first error would
        // lose the flag.
        EXPECT_EQ(o.Json, c.Json);
        EXPECT_EQ(o.Error.isEmpty(), c.Usable) << o.Error.toStdString();
    }
    // The refusal does not wipe what was read: --dry-run is still recorded beside the error.
    EXPECT_TRUE(Analizar({QStringLiteral("--json"), QStringLiteral("--dry-run")}).VistaPrevia);
}

}  // namespace
