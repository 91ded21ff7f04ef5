// The conversion's own texts: names as messages show them, the reason of a
// refused account, the box of the accounts not created, and the CSV report.

#include "conversion/ArchivoPasswords.h"
#include "conversion/ConversionUsuarios.h"
#include "conversion/InformeConversion.h"
#include "conversion/LecturaAnterior.h"
#include "conversion/PlanConversion.h"

#include "support/QtPrint.h"
#include "support/TestPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <QBuffer>
#include <QDateTime>
#include <QSet>

namespace {

// Quotes appear just for an empty name or a blank at either edge, the cases a reader could not see
// in a message. Inner blanks, accents, backslashes and a name's own quotes pass through unescaped,
// so a name that itself reads "x" is shown exactly as it stands.
TEST(ConversionTexts, NamesInQuotesOnlyWhereTheirEdgesWouldVanish)
{
    struct Case {
        const char* Name;
        const char* Shown;
    };
    for (const Case& c : {Case{"ana", "ana"}, Case{"", "\"\""}, Case{" ana", "\" ana\""}, Case{"ana ", "\"ana \""},
                          Case{"María José", "María José"}, Case{"\"x\"", "\"x\""}, Case{"a\\b", "a\\b"}}) {
        EXPECT_EQ(TConversionUsuarios::NombreVisible(QString::fromUtf8(c.Name)), QString::fromUtf8(c.Shown)) << c.Name;
    }
}

// A control or direction character anywhere switches the whole name to the quoted form, and there
// a quote and a backslash are escaped as well, so that an escape in the text cannot be mistaken
// for characters of the name. Without one, the same quote and backslash stay bare, as in the test
// above.
TEST(ConversionTexts, NamesWithControlCharactersShownEscaped)
{
    struct Case {
        const char* Name;
        const char* Shown;
    };
    for (const Case& c : {Case{"\t", "\"\\t\""}, Case{"linea\npor crear\tfalsa", "\"linea\\npor crear\\tfalsa\""},
                          Case{"a\rb", "\"a\\rb\""}, Case{"\x1b[2Jrojo", "\"\\x1b[2Jrojo\""},
                          Case{"del\x7f", "\"del\\x7f\""}, Case{"c1\xc2\x9b", "\"c1\\x9b\""},
                          Case{"\xe2\x80\xae" "abc", "\"\\u202eabc\""},
                          Case{"di\"jo\\\n", "\"di\\\"jo\\\\\\n\""}}) {
        const QString shown = TConversionUsuarios::NombreVisible(QString::fromUtf8(c.Name));
        EXPECT_EQ(shown, QString::fromUtf8(c.Shown)) << c.Name;
        // Checked apart from the exact text, so that a wrong expectation in the table cannot let a
        // raw control character through. U+202E belongs to another category, Other_Format, and is
        // covered by the comparison above alone.
        EXPECT_FALSE(std::any_of(shown.begin(), shown.end(), [](QChar ch) { return ch.category() == QChar::Other_Control; }));
    }
}

TEST(ConversionTexts, TheMostSpecificLineOfAServerMessageIsItsLast)
{
    // The text ends in a line break, so splitting it leaves an empty piece at the end; the answer
    // has to be the last line that holds something.
    EXPECT_EQ(TConversionUsuarios::LineaEspecifica(QStringLiteral(
                  "Dynamic SQL Error\nSQL error code = -104\nName longer than database column size\n")),
              QStringLiteral("Name longer than database column size"));
    // Windows line ends, blanks around the line and empty lines after it all have to go: "  dos  "
    // followed by two line ends still gives "dos".
    EXPECT_EQ(TConversionUsuarios::LineaEspecifica(QStringLiteral("uno\r\n  dos  \r\n\r\n")), QStringLiteral("dos"));
    EXPECT_EQ(TConversionUsuarios::LineaEspecifica(QStringLiteral("sola")), QStringLiteral("sola"));
    EXPECT_EQ(TConversionUsuarios::LineaEspecifica(QString()), QString());
}

TEST(ConversionTexts, TheBoxOfRefusedAccountsListsTwentyAndCountsTheRest)
{
    const QString head = QStringLiteral(
        "No es posible crear los usuarios en la base de datos de seguridad de Firebird 3.0.x\rCuentas no creadas:\r");
    // One account of three was refused, so the box holds one line: created accounts and those that
    // already existed are left out. The refused one has an empty name, which shows as two quotes
    // before its reason.
    std::vector<TCuentaConvertida> cuentas{{QStringLiteral("hecha"), TEstadoCuenta::Creada, {}},
                                           {QString(), TEstadoCuenta::NoCreada, QStringLiteral("Zero length")},
                                           {QStringLiteral("ya"), TEstadoCuenta::YaExistia, {}}};
    EXPECT_EQ(TConversionUsuarios::TextoCuentasNoCreadas(cuentas), head + QStringLiteral("\"\": Zero length"));

    // The totals stand on both sides of the limit: 20 fills the list with no closing line, 21
    // leaves one over and needs the singular sentence, and 400 leaves 400 - 20 = 380 for the
    // plural one.
    for (int total : {20, 21, 400}) {
        std::vector<TCuentaConvertida> muchas;
        for (int i = 0; i < total; ++i)
            muchas.push_back({QStringLiteral("n%1").arg(i), TEstadoCuenta::NoCreada, QStringLiteral("motivo")});
        // Lines in a box are parted by a carriage return alone. Cutting off the head first leaves
        // the accounts, plus the closing count if there is one.
        const QStringList lines = TConversionUsuarios::TextoCuentasNoCreadas(muchas).mid(head.size()).split('\r');
        const int listed = std::min(total, TConversionUsuarios::MaxCuentasListadas);
        // This has to stop the test on failure, because the checks below index the list by the
        // expected number of lines. For 21 accounts that is 20 names and one closing line.
        ASSERT_EQ(lines.size(), listed + (total > listed ? 1 : 0)) << total;
        EXPECT_EQ(lines.front(), QStringLiteral("n0: motivo"));
        EXPECT_EQ(lines[listed - 1], QStringLiteral("n%1: motivo").arg(listed - 1));
        if (total == 21) {
            EXPECT_EQ(lines.back(), QStringLiteral("y 1 cuenta más que no se creó."));
        }
        if (total == 400) {
            EXPECT_EQ(lines.back(), QStringLiteral("y 380 cuentas más que no se crearon."));
        }
    }
}

TEST(ConversionPasswords, RandomPasswordsAreTwentyLettersAndDigitsAndDiffer)
{
    QSet<QString> seen;
    QSet<QChar> symbols;
    for (int i = 0; i < 200; ++i) {
        const QString p = TArchivoPasswords::PasswordAleatoria();
        ASSERT_EQ(p.size(), 20);
        for (QChar c : p) {
            // The ranges are spelled out because QChar's own test for letters would also accept ñ
            // or Greek letters, and passwords are to stay within the 62 ASCII letters and digits.
            ASSERT_TRUE((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << p.toStdString();
            symbols.insert(c);
        }
        seen.insert(p);
    }
    // A set drops repeats, so a size of 200 means that no two of the 200 passwords were equal.
    EXPECT_EQ(seen.size(), 200);
    // With even draws, a given symbol is missed with probability (61/62)^4000, about 10^-28, so a
    // failure here points to a symbol that the generator cannot reach and not to bad luck.
    EXPECT_EQ(symbols.size(), 62);  // 4,000 draws reach every letter and digit
}

TEST(ConversionPasswords, FilesAndStatements)
{
    // Month, day, hour, minute and second are padded to two digits: 9 March 2026 at 7:05:04
    // becomes 20260309-070504. The fixed width also makes the files sort by time when sorted by
    // name.
    EXPECT_EQ(TArchivoPasswords::NombreArchivo(QDateTime(QDate(2026, 3, 9), QTime(7, 5, 4))),
              QStringLiteral("Zelmora-passwords-20260309-070504.csv"));
    // The name goes in as a delimited identifier, where an apostrophe needs no escape and letter
    // case is kept; the password is a string literal in single quotes.
    EXPECT_EQ(TConversionUsuarios::SentenciaCrearUsuario(QStringLiteral("O'Brien"), QStringLiteral("Ab9")),
              QStringLiteral("CREATE USER \"O'Brien\" PASSWORD 'Ab9'"));
    // Without a password the name serves as its own. The same O'Brien then stands twice in one
    // statement under two rules: untouched between double quotes, and with its apostrophe doubled
    // inside the literal.
    EXPECT_EQ(TConversionUsuarios::SentenciaCrearUsuario(QStringLiteral("O'Brien")),
              QStringLiteral("CREATE USER \"O'Brien\" PASSWORD 'O''Brien'"));
}

// Every word of every option, read by the one parser that Zelmora.ini and the
// command line share: exact, letter case and all.
TEST(ConversionOptions, EachWordIsReadAsItsValueAndNothingElseIs)
{
    // One column for each option, holding the value that its parser must give for the word. An
    // empty column means that the parser must refuse it, so a row also checks that a word of one
    // option is not taken by another.
    struct Case {
        const char* Word;
        std::optional<int> Passwords, Gestor, Lectura, Detalles;
    };
    // The options have different enum types; turning each value into an int lets them share one
    // table and one comparison.
    const auto n = [](auto AValor) { return std::optional<int>(static_cast<int>(AValor)); };
    const std::vector<Case> cases{
        {"name", n(TModoPasswords::Nombre), {}, {}, {}},
        {"random", n(TModoPasswords::Aleatoria), {}, {}, {}},
        {"keep", n(TModoPasswords::Conservada), {}, {}, n(TModoDetalles::Conservar)},
        {"Srp", {}, n(TGestorUsuarios::Srp), {}, {}},
        {"Legacy_UserManager", {}, n(TGestorUsuarios::Legacy), {}, {}},
        {"auto", {}, {}, n(TModoLectura::Automatica), {}},
        {"server", {}, {}, n(TModoLectura::Servidor), {}},
        {"file", {}, {}, n(TModoLectura::Archivo), {}},
        {"none", {}, {}, {}, n(TModoDetalles::Ninguno)},
        {"", {}, {}, {}, {}},
        {"None", {}, {}, {}, {}},
        {"Keep", {}, {}, {}, {}},
        {"Name", {}, {}, {}, {}},
        {"RANDOM", {}, {}, {}, {}},
        {" keep", {}, {}, {}, {}},
        {"aleatoria", {}, {}, {}, {}},
        {"srp", {}, {}, {}, {}},
        {"legacy_usermanager", {}, {}, {}, {}},
        {"Legacy", {}, {}, {}, {}},
        {"File", {}, {}, {}, {}},
    };
    const auto valor = [](const auto& AOpcion, const char* APalabra) {
        const auto v = AOpcion.De(QLatin1String(APalabra));
        return v ? std::optional<int>(static_cast<int>(*v)) : std::nullopt;
    };
    // Each word goes through all four parsers. "keep" is the one that two of them accept, as kept
    // passwords and as kept details, so the meaning of a word depends on the option it is given
    // to.
    for (const Case& c : cases) {
        EXPECT_EQ(valor(OpcionPasswords(), c.Word), c.Passwords) << c.Word;
        EXPECT_EQ(valor(OpcionGestor(), c.Word), c.Gestor) << c.Word;
        EXPECT_EQ(valor(OpcionLectura(), c.Word), c.Lectura) << c.Word;
        EXPECT_EQ(valor(OpcionDetalles(), c.Word), c.Detalles) << c.Word;
    }
    // And each value back to its word.
    for (TModoPasswords m : {TModoPasswords::Nombre, TModoPasswords::Aleatoria, TModoPasswords::Conservada})
        EXPECT_EQ(OpcionPasswords().De(OpcionPasswords().Palabra(m)), m);
    // The flag picks how the option is named: true gives the command-line switch, false the key
    // and its section in the ini file. The words admitted are listed in both, and the refused one
    // is quoted as typed.
    EXPECT_EQ(OpcionPasswords().TextoNoValida(true, QStringLiteral("Random")),
              QStringLiteral("La opción --passwords admite name, random o keep, no «Random»."));
    EXPECT_EQ(OpcionLectura().TextoNoValida(false, QStringLiteral("disk")),
              QStringLiteral("El valor de reader en [Firebird25] admite auto, server o file, no «disk»."));
}

// The private server's port as every message names it: where it is set, and
// that an empty setting is the default a user never typed.
TEST(ConversionTexts, ThePrivateServersPortIsNamedWithItsSetting)
{
    EXPECT_EQ(TLecturaServidor25::DescripcionPuerto(QStringLiteral("3051")),
              QStringLiteral("3051 ([Firebird25] puerto de Zelmora.ini)"));
    EXPECT_EQ(TLecturaServidor25::DescripcionPuerto(QString()),
              QStringLiteral("3050 (el de omisión, porque [Firebird25] puerto de Zelmora.ini está vacío)"));
    // A service name of the system is named by its number.
    if (const int gds = platform::PortNumber(QStringLiteral("gds_db"))) {
        EXPECT_EQ(TLecturaServidor25::DescripcionPuerto(QStringLiteral("gds_db")),
                  QStringLiteral("%1 ([Firebird25] puerto de Zelmora.ini)").arg(gds));
    }
}

// Kept passwords exist only in the legacy form: the choices that a face fixed
// are refused together, naming both; any other pair goes.
TEST(ConversionOptions, KeptPasswordsAndAnExplicitSrpAreRefusedTogether)
{
    for (std::optional<TModoPasswords> p : {std::optional<TModoPasswords>(), std::optional(TModoPasswords::Nombre),
                                            std::optional(TModoPasswords::Aleatoria),
                                            std::optional(TModoPasswords::Conservada)}) {
        for (std::optional<TGestorUsuarios> g : {std::optional<TGestorUsuarios>(), std::optional(TGestorUsuarios::Srp),
                                                 std::optional(TGestorUsuarios::Legacy)}) {
            // The braces fill the choices by position: both databases and the reading mode stay at
            // their defaults, then come the passwords and the manager.
            const QString texto = ContradiccionElecciones({{}, {}, {}, p, g});
            // An empty optional equals no value, so a choice left open does not count as a
            // contradiction. Of the 4 x 3 = 12 pairs, just Conservada with Srp is refused.
            const bool contradice = p == TModoPasswords::Conservada && g == TGestorUsuarios::Srp;
            EXPECT_EQ(texto.isEmpty(), !contradice);
            if (contradice) {
                EXPECT_TRUE(texto.contains(QStringLiteral("--passwords keep y --usermanager Srp"))) << texto.toStdString();
            }
        }
    }
}

TEST(ConversionReport, FieldsAreQuotedWhereNeededAndNeverReadAsFormulas)
{
    struct Case {
        const char* Value;
        const char* Written;
    };
    // A value that starts with =, +, - or @ gets an apostrophe in front, so that a spreadsheet
    // takes it as text. The apostrophe goes in before the quoting: =a,b first becomes '=a,b and is
    // then quoted whole for its comma.
    for (const Case& c : {Case{"ana", "ana"}, Case{"", ""}, Case{"a,b", "\"a,b\""}, Case{"di\"jo", "\"di\"\"jo\""},
                          Case{"=1+1", "'=1+1"}, Case{"+34", "'+34"}, Case{"-x", "'-x"}, Case{"@SUM(A1)", "'@SUM(A1)"},
                          Case{"a\nb", "\"a\nb\""}, Case{" ana", "\" ana\""}, Case{"ñandú", "ñandú"},
                          Case{"=a,b", "\"'=a,b\""}}) {
        EXPECT_EQ(CampoCsv(QString::fromUtf8(c.Value)), QString::fromUtf8(c.Written)) << c.Value;
    }
}

TEST(ConversionReport, ExactFieldsAreQuotedWhereNeededAndKeptAsTheyAre)
{
    struct Case {
        const char* Value;
        const char* Written;
    };
    // Quoting follows the same rules as CampoCsv, for commas, quotes and edge blanks, but no
    // apostrophe is added. A CSV reader therefore gets back the very same text, and =1+1 stays
    // =1+1.
    for (const Case& c : {Case{"ana", "ana"}, Case{"=1+1", "=1+1"}, Case{"@x", "@x"}, Case{"-x", "-x"},
                          Case{"a,b", "\"a,b\""}, Case{"=a,b", "\"=a,b\""}, Case{"di\"jo", "\"di\"\"jo\""},
                          Case{" ana", "\" ana\""}}) {
        EXPECT_EQ(CampoCsvExacto(QString::fromUtf8(c.Value)), QString::fromUtf8(c.Written)) << c.Value;
    }
}

TEST(ConversionNames, AsTheServerStoresThemWithoutTrailingBlanks)
{
    struct Case {
        const char* Read;
        const char* Stored;
    };
    // Blanks are cut at the end alone: a leading blank is part of the name, and so is a trailing
    // tab. A name made of blanks comes out empty.
    for (const Case& c : {Case{"ana", "ana"}, Case{"ana  ", "ana"}, Case{" ana ", " ana"}, Case{"a b ", "a b"},
                          Case{"   ", ""}, Case{"ana\t", "ana\t"}}) {
        EXPECT_EQ(TConversionUsuarios::NombreAlmacenado(QString::fromUtf8(c.Read)), QString::fromUtf8(c.Stored))
            << c.Read;
    }
}

TEST(ConversionReport, OneLinePerAccountUnderAHeaderInUtf8)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(EscribirInformeCsv(out, {{QStringLiteral("ana"), TEstadoCuenta::Creada, {},
                                          {QStringLiteral("nombres"), QStringLiteral("administrador")}},
                                         {QStringLiteral("O'Brien"), TEstadoCuenta::YaExistia, {}},
                                         {QStringLiteral("largo"), TEstadoCuenta::NoCreada,
                                          QStringLiteral("Name longer than database column size")},
                                         {QStringLiteral("Pérez"), TEstadoCuenta::PorCrear, {}},
                                         {QStringLiteral("x"), TEstadoCuenta::Existente, {}}},
                                   QStringLiteral("archivo (ODS 11.2)")));
    // The comparison is byte by byte: the UTF-8 mark EF BB BF first, then lines ended by CR LF,
    // the last one included. The kinds of detail share one field, parted by blanks, and the
    // reading is repeated on each line; empty fields keep their commas, so each line has five
    // columns.
    EXPECT_EQ(out.data(), QByteArray("\xEF\xBB\xBF"
                                     "usuario,estado,motivo,lectura,detalles\r\n"
                                     "ana,creada,,archivo (ODS 11.2),nombres administrador\r\n"
                                     "O'Brien,ya existía,,archivo (ODS 11.2),\r\n"
                                     "largo,no creada,Name longer than database column size,archivo (ODS 11.2),\r\n"
                                     "Pérez,por crear,,archivo (ODS 11.2),\r\n"
                                     "x,ya existe,,archivo (ODS 11.2),\r\n"));
}

// The test platform on which every path lies behind the folder it is given.
class TCarpetaCerrada : public TTestPlatform {
public:
    explicit TCarpetaCerrada(TUnsearchableFolder ACarpeta) : FCarpeta(std::move(ACarpeta)) {}

    // The path asked about is ignored, so the answer does not depend on the folders of the machine
    // or on the rights of the user who runs the tests.
    TUnsearchableFolder UnsearchableFolder(const QString&) override { return FCarpeta; }

private:
    TUnsearchableFolder FCarpeta;
};

TEST(ConversionTexts, AFolderThatCannotBeEnteredSaysWhoMay)
{
    const QString closed = QStringLiteral("/var/lib/firebird/2.5");
    const QString head = QStringLiteral("No es posible encontrar la base de datos de usuarios\rde la versión anterior de "
                                        "Firebird o no es la correcta.\rEl usuario actual no puede entrar en la carpeta "
                                        "/var/lib/firebird/2.5: ejecute esta herramienta como root");
    struct Case {
        TUnsearchableFolder Folder;
        QString Box;
    };
    // The way in offered besides root depends on the folder's data: a group gives its members, and
    // an owner other than root gives that user. Root with no group leaves root alone, and an empty
    // record falls back to the plain message about the database.
    const Case cases[] = {
        {{closed, QStringLiteral("root"), QStringLiteral("firebird")}, head + QStringLiteral(" o como miembro del grupo firebird.")},
        {{closed, QStringLiteral("firebird"), QString()}, head + QStringLiteral(" o como el usuario firebird.")},
        {{closed, QStringLiteral("root"), QString()}, head + QLatin1Char('.')},
        {{}, QStringLiteral("No es posible encontrar la base de datos de usuarios\rde la versión anterior de Firebird o "
                            "no es la correcta.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Box.toStdString());
        // It is not handed to the conversion, yet it collects the conversion's boxes, so it has to
        // exist before the validation runs and outlive it.
        TCarpetaCerrada platform(c.Folder);
        TConversionUsuarios conversion;
        TEleccionesConversion elecciones;
        elecciones.SecurityAnterior = closed + QStringLiteral("/zun-absent/security2.fdb");
        conversion.FijarElecciones(elecciones);
        EXPECT_FALSE(conversion.ValidarBasesDeDatos());
        // Stops here if there is no box, since the next lines read the first one. A second box
        // would also fail: one bad path is to be reported once.
        ASSERT_EQ(platform.Boxes.size(), 1u);
        EXPECT_EQ(platform.Boxes[0].Kind, TMessageKind::Error);
        EXPECT_EQ(platform.Boxes[0].Text, c.Box);
    }
}

}  // namespace
