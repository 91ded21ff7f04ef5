// The user's language: which catalogue the locale's languages choose, the
// catalogue read before any application exists, and installed in one, with
// the plural forms of the language and the texts machines read untouched.

#include "conversion/ConversionUsuarios.h"
#include "ods/DatabaseFile.h"
#include "ods/OdsError.h"
#include "platform/Platform.h"
#include "tool/Idioma.h"
#include "tool/LineaComandos.h"

#include "support/QtPrint.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(Idioma, TheFirstLanguageWithACatalogueWinsAndCSpeaksTheSource)
{
    struct Case {
        QStringList Idiomas;
        const char* Elegido;
    };
    const Case cases[] = {
        {{QStringLiteral("en-US")}, "en"},
        {{QStringLiteral("en")}, "en"},
        {{QStringLiteral("en-GB")}, "en"},
        {{QStringLiteral("es-ES")}, "es"},
        {{QStringLiteral("es-AR")}, "es"},
        // The C locale and a language without a catalogue: the source texts.
        {{QStringLiteral("C")}, ""},
        {{QStringLiteral("fr-FR")}, ""},
        {{}, ""},
        // LANGUAGE's list: the first language that has a catalogue.
        {{QStringLiteral("fr-FR"), QStringLiteral("en")}, "en"},
        {{QStringLiteral("de-DE"), QStringLiteral("es-MX"), QStringLiteral("en")}, "es"},
        {{QStringLiteral("C"), QStringLiteral("en")}, ""},
    };
    for (const Case& c : cases) {
        const TIdioma idioma(c.Idiomas);
        EXPECT_EQ(idioma.Idioma(), QLatin1String(c.Elegido)) << c.Idiomas.join(QLatin1Char(':')).toStdString();
    }
}

// Before any application exists, as while Qt starts its window system.
TEST(Idioma, TheCatalogueSpeaksWithoutAnApplication)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    {
        const TIdioma ingles({QStringLiteral("en")});
        EXPECT_EQ(TextoPantallaInutilizable(QStringLiteral("DISPLAY=:9")),
                  QStringLiteral("zelmora: cannot open the display (DISPLAY=:9), so the window cannot be opened.\n"
                                 "To convert the accounts without a window, run:\n"
                                 "  zelmora --no-window [--old PATH] [--new PATH] [--dry-run] [--report FILE]\n"
                                 "More information: zelmora --help\n"));
    }
    // No catalogue lives: the source.
    EXPECT_TRUE(TextoPantallaInutilizable(QStringLiteral("DISPLAY=:9"))
                    .startsWith(QStringLiteral("zelmora: no es posible abrir la pantalla (DISPLAY=:9)")));
}

// Installed in an application, the catalogue speaks for every layer, its
// plural forms those of its language; what machines read stays.
TEST(Idioma, InstalledItTranslatesEveryLayerWithItsPluralForms)
{
    int argc = 1;
    char nombre[] = "idioma_test";
    char* argv[] = {nombre, nullptr};
    QCoreApplication app(argc, argv);
    std::vector<TCuentaConvertida> cuentas;
    for (int i = 0; i < 22; ++i)
        cuentas.push_back({QStringLiteral("n%1").arg(i), TEstadoCuenta::NoCreada, QStringLiteral("x")});
    {
        TIdioma ingles({QStringLiteral("en-US")});
        ingles.Instalar(false);
        EXPECT_EQ(platform::MessageBoxCaption(TMessageKind::Warning), QStringLiteral("Warning"));
        EXPECT_TRUE(TConversionUsuarios::TextoCuentasNoCreadas(cuentas).endsWith(
            QStringLiteral("\rand 2 more accounts that were not created.")));
        cuentas.pop_back();
        EXPECT_TRUE(TConversionUsuarios::TextoCuentasNoCreadas(cuentas).endsWith(
            QStringLiteral("\rand 1 more account that was not created.")));
        EXPECT_EQ(OpcionPasswords().TextoNoValida(true, QStringLiteral("x")),
                  QStringLiteral("The option --passwords takes name, random or keep, not 'x'."));
        // The file reader's messages, from the bottom of the layers.
        QTemporaryDir carpeta;
        QFile corto(carpeta.filePath(QStringLiteral("corto.fdb")));
        ASSERT_TRUE(corto.open(QIODevice::WriteOnly) && corto.write("no es una base") > 0);
        corto.close();
        try {
            const ods::TDatabaseFile archivo(corto.fileName());
            ADD_FAILURE() << "a file of 14 bytes was read";
        } catch (const ods::EOdsError& e) {
            EXPECT_EQ(e.Message(), corto.fileName() + QStringLiteral(": page 0: the file is too short for a Firebird database"));
        }
        EXPECT_EQ(ods::NonRegularFileKind(carpeta.path()), QStringLiteral("a folder"));
        // The words of a listing and a report.
        EXPECT_EQ(TextoEstadoCuenta(TEstadoCuenta::PorCrear), QStringLiteral("por crear"));
        EXPECT_EQ(TextoEstadoCuenta(TEstadoCuenta::YaExistia), QStringLiteral("ya existía"));
    }
    // Taken out again with its TIdioma: the source.
    EXPECT_EQ(platform::MessageBoxCaption(TMessageKind::Warning), QStringLiteral("Aviso"));
    {
        TIdioma espanol({QStringLiteral("es-ES")});
        espanol.Instalar(false);
        EXPECT_TRUE(TConversionUsuarios::TextoCuentasNoCreadas(cuentas).endsWith(
            QStringLiteral("\ry 1 cuenta más que no se creó.")));
        cuentas.push_back(cuentas.back());
        EXPECT_TRUE(TConversionUsuarios::TextoCuentasNoCreadas(cuentas).endsWith(
            QStringLiteral("\ry 2 cuentas más que no se crearon.")));
    }
}

}  // namespace
