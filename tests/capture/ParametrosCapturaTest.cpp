/*
 * Fixes the behaviour of the capture-parameter store in memory, mostly by comparing its whole text
 * form after a few calls. That form shows the order of lines, the encoded line breaks and the
 * "@Pre:" marks at once, so a stray or lost entry is noticed. Errors are turned into plain texts
 * by MensajeDe, and object ownership is followed through Contado's destruction counters. Tests
 * that attach a local object must detach it before the store is destroyed, because the store's
 * destructor frees what is still attached.
 */
#include "capture/ParametrosCapturaZun.h"
#include "rtl/Exceptions.h"

#include "CaptureTestUtil.h"

#include <gtest/gtest.h>

#include <functional>

using capturetest::Contado;
using capturetest::kSep;

namespace {

using capturetest::PrintTo;

// The placeholder takes the name exactly as the caller passed it, not in its stored form.
const QString kNoExiste = QStringLiteral("Error en TzunParametrosCaptura.SetParamPrecedencia, el parámetro %1 no existe.");
const QString kPrecedenciaIncorrecta =
    QStringLiteral("Error en TzunParametrosCaptura.SetParamPrecedencia, la precedencia es incorrecta.");
// The store's own range error, which differs from the text TStringList raises for a bad index.
const QString kFueraDeRango = QStringLiteral("Error en TzunParametrosCaptura. Indice fuera de rango.");

// Runs AAction and returns the message of the store's error it raised, or a
// marker text when it raised none.
QString MensajeDe(const std::function<void()>& AAction)
{
    // Only Exception and its descendants are turned into text; anything else passes through and
    // fails the test.
    try {
        AAction();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<sin error>");
}

TEST(ParametrosCaptura, NewStoreIsEmptyWithDefaults)
{
    // Looking up a name that is not there is no error: the value comes back empty and the object
    // null.
    TzunParametrosCaptura p;
    EXPECT_EQ(p.GetCount(), 0);
    EXPECT_FALSE(p.GetCaseSensitive());
    EXPECT_EQ(p.GetPrecedenciaDefault(), QString("U"));
    EXPECT_EQ(p.GetParamsText(), QString());
    EXPECT_EQ(p.GetParamValue("X"), QString());
    EXPECT_FALSE(p.ParamExists("X"));
    EXPECT_EQ(p.GetParamObject("X"), nullptr);
}

// ---------------------------------------------------------------------------
// Line breaks inside values

struct SaltoCase {
    const char* Caso;
    const char* Valor;
    // A QString because the expected lines are put together with kSep; the other texts are read as
    // UTF-8 in the test.
    QString Linea;   // the stored line for the name N
    // Not always equal to Valor: a lone CR or LF is read back as CR LF.
    const char* Leido;
};

class SaltosEnValores : public ::testing::TestWithParam<SaltoCase> {};

TEST_P(SaltosEnValores, AreStoredAsSeparatorsAndReadAsCrLf)
{
    TzunParametrosCaptura p;
    p.SetParamValue("N", QString::fromUtf8(GetParam().Valor));
    ASSERT_EQ(p.GetCount(), 1);
    EXPECT_EQ(p.GetParamsText(), GetParam().Linea + "\r\n");
    EXPECT_EQ(p.GetParamValue("N"), QString::fromUtf8(GetParam().Leido));

    // The text form carries the separators unchanged.
    TzunParametrosCaptura copia;
    // The separator holds neither CR nor LF, so splitting the text into lines cannot cut the
    // value, and the copy again has one entry.
    copia.SetParamsText(p.GetParamsText());
    EXPECT_EQ(copia.GetCount(), 1);
    EXPECT_EQ(copia.GetParamValue("N"), QString::fromUtf8(GetParam().Leido));
}

// Breaks are counted from left to right with CR LF as one. "\n\r" is an LF and then a CR, so two
// separators; "\r\r\n" is a CR and then a pair, also two.
INSTANTIATE_TEST_SUITE_P(
    Valores, SaltosEnValores,
    ::testing::Values(SaltoCase{"TresSaltos", "a\r\nb\rc\nd", "N=a" + kSep + "b" + kSep + "c" + kSep + "d", "a\r\nb\r\nc\r\nd"},
                      SaltoCase{"LfCr", "\n\r", "N=" + kSep + kSep, "\r\n\r\n"},
                      SaltoCase{"CrCrLf", "\r\r\n", "N=" + kSep + kSep, "\r\n\r\n"},
                      SaltoCase{"CrLfAlFinal", "x\r\n", "N=x" + kSep, "x\r\n"},
                      SaltoCase{"SinSaltos", "sin saltos", "N=sin saltos", "sin saltos"}));

TEST(ParametrosCaptura, NameWithCrLfIsStoredEncodedAndNotFoundByTheCallersName)
{
    TzunParametrosCaptura p;
    // Storing encodes the line break in the name, but a lookup takes the caller's name as it is.
    // The entry is therefore found only by the name that already holds the separator.
    p.SetParamValue("A\r\nB", "1");
    EXPECT_EQ(p.GetParamsText(), "A" + kSep + "B=1\r\n");
    EXPECT_FALSE(p.ParamExists("A\r\nB"));
    EXPECT_EQ(p.GetParamValue("A" + kSep + "B"), QString("1"));

    // With a precedence the value entry is stored, then the mark is refused.
    TzunParametrosCaptura q;
    // The mark is refused because its check looks for the unencoded name, and the message quotes
    // that name. The value written before it stays.
    EXPECT_EQ(MensajeDe([&] { q.SetParamValue("X\r\nY", "2", "P"); }), kNoExiste.arg("X\r\nY"));
    EXPECT_EQ(q.GetParamsText(), "X" + kSep + "Y=2\r\n");
}

// ---------------------------------------------------------------------------
// Adding, replacing and looking up

TEST(ParametrosCaptura, ReplacingKeepsPositionObjectAndEmptyValueKeepsTheLine)
{
    int destruidos = 0;
    Contado objeto(&destruidos);
    TzunParametrosCaptura p;
    p.SetParamValue("A", "1");
    p.SetParamValue("B", "");
    p.SetParamValue("C", "3");
    p.SetParamObject("A", &objeto);
    EXPECT_EQ(p.GetParamsText(), QString("A=1\r\nB=\r\nC=3\r\n"));

    p.SetParamValue("A", "nuevo");
    // An empty value keeps the line as "C=", unlike TStringList::SetValue, which would delete it.
    p.SetParamValue("C", "");
    EXPECT_EQ(p.GetParamsText(), QString("A=nuevo\r\nB=\r\nC=\r\n"));
    EXPECT_TRUE(p.ParamExists("C"));
    EXPECT_EQ(p.GetParamObject("A"), &objeto);
    // The object is a local, and the store's destructor would delete it; Clear(false) lets go of
    // the pointer first.
    p.Clear(false);
}

TEST(ParametrosCaptura, LetterCaseCountsOnlyWhenCaseSensitive)
{
    TzunParametrosCaptura p;
    p.SetParamValue("Año", "1");
    // Differs from the stored name only in letter case, with a letter outside ASCII, so it
    // replaces the value instead of adding a line.
    p.SetParamValue("AÑO", "2");
    EXPECT_EQ(p.GetParamsText(), QString("Año=2\r\n"));  // first spelling kept
    EXPECT_EQ(p.GetParamValue("año"), QString("2"));

    p.SetCaseSensitive(true);
    EXPECT_TRUE(p.GetCaseSensitive());
    // The lookup now needs the exact spelling, so the next call adds a second line beside "Año=2".
    EXPECT_FALSE(p.ParamExists("año"));
    p.SetParamValue("AÑO", "3");
    EXPECT_EQ(p.GetParamsText(), QString("Año=2\r\nAÑO=3\r\n"));
    EXPECT_EQ(p.GetParamValue("AÑO"), QString("3"));

    // Switching back leaves both lines; the first one wins.
    p.SetCaseSensitive(false);
    EXPECT_EQ(p.GetCount(), 2);
    EXPECT_EQ(p.GetParamValue("AÑO"), QString("2"));
}

struct BusquedaCase {
    const char* Caso;
    const char* Nombre;
    bool Existe;
    // The text expected from GetParamValue, which is empty when the name is not found.
    const char* Valor;
};

class Busqueda : public ::testing::TestWithParam<BusquedaCase> {};

// Lines: "AB=1", " C=2", "D=x=y", "=vacio", "E=1", "E=2", "sin igual".
TEST_P(Busqueda, FindsTheFirstLineWhoseNameIsFollowedByEquals)
{
    TzunParametrosCaptura p;
    p.SetParamsText("AB=1\r\n C=2\r\nD=x=y\r\n=vacio\r\nE=1\r\nE=2\r\nsin igual\r\n");
    const QString nombre = QString::fromUtf8(GetParam().Nombre);
    EXPECT_EQ(p.ParamExists(nombre), GetParam().Existe);
    EXPECT_EQ(p.GetParamValue(nombre), QString::fromUtf8(GetParam().Valor));
}

// A name matches when a line begins with it and "=" comes next, wherever the line's other "="
// stand. So "D=x=y" answers to "D" with "x=y" and to "D=x" with "y". TStringList::IndexOfName
// compares only the text before the first "=" and would miss the second.
INSTANTIATE_TEST_SUITE_P(
    Nombres, Busqueda,
    ::testing::Values(BusquedaCase{"Exacto", "AB", true, "1"}, BusquedaCase{"OtraCaja", "ab", true, "1"},
                      BusquedaCase{"Prefijo", "A", false, ""},        // a prefix of a name is not the name
                      BusquedaCase{"MasLargo", "ABC", false, ""},
                      BusquedaCase{"SinEspacio", "C", false, ""},        // spaces count
                      BusquedaCase{"ConEspacio", " C", true, "2"},
                      BusquedaCase{"IgualEnValor", "D", true, "x=y"},      // later "=" belong to the value
                      BusquedaCase{"IgualEnNombre", "D=x", true, "y"},      // a name may itself hold "="
                      BusquedaCase{"NombreVacio", "", true, "vacio"},
                      BusquedaCase{"PrimeraGana", "E", true, "1"},        // the first line of a name wins
                      BusquedaCase{"LineaSinIgual", "sin igual", false, ""}));

TEST(ParametrosCaptura, NameHoldingEqualsIsReadByPositionUpToItsFirstEquals)
{
    TzunParametrosCaptura p;
    // The stored line is "a=b=1". By position the name ends at the first "=", giving "a", and the
    // value is then looked up under "a", giving "b=1".
    p.SetParamValue("a=b", "1");
    EXPECT_EQ(p.GetParamName(0), QString("a"));
    EXPECT_EQ(p.GetParamValue(0), QString("b=1"));

    // Replacing its value keeps the whole name, so it is still found by it.
    p.SetParamValue("a=b", "2");
    EXPECT_EQ(p.GetParamsText(), QString("a=b=2\r\n"));
    EXPECT_EQ(p.GetParamValue("a=b"), QString("2"));
}

// ---------------------------------------------------------------------------
// Precedence marks

TEST(ParametrosCaptura, ValueWithPrecedenceAddsTheValueEntryThenTheMark)
{
    TzunParametrosCaptura p;
    p.SetParamValue("Campo", "v", "P");
    EXPECT_EQ(p.GetCount(), 2);
    EXPECT_EQ(p.GetParamName(0), QString("Campo"));
    EXPECT_EQ(p.GetParamName(1), QString("@Pre:Campo"));
    EXPECT_EQ(p.GetParamPrecedencia("Campo"), QString("P"));
    // Position 1 is the mark line itself, and reading its precedence gives its own value.
    EXPECT_EQ(p.GetParamPrecedencia(1), QString("P"));
    EXPECT_EQ(p.GetParamsText(), QString("Campo=v\r\n@Pre:Campo=P\r\n"));

    // An empty precedence leaves the mark as it is; a new one replaces it.
    p.SetParamValue("Campo", "w");
    EXPECT_EQ(p.GetParamPrecedencia("Campo"), QString("P"));
    p.SetParamValue("Campo", "w", "U");
    EXPECT_EQ(p.GetParamsText(), QString("Campo=w\r\n@Pre:Campo=U\r\n"));
}

struct PrecedenciaCase {
    const char* Caso;
    const char* Precedencia;
    bool Aceptada;
};

class AceptacionDePrecedencia : public ::testing::TestWithParam<PrecedenciaCase> {};

TEST_P(AceptacionDePrecedencia, OnlyAnUpperCasePOrUFirstCharacterIsAccepted)
{
    TzunParametrosCaptura p;
    // The mark starts as "U", so a refused text can be told from one that replaced it.
    p.SetParamValue("A", "1", "U");
    const QString prec = QString::fromUtf8(GetParam().Precedencia);
    const QString mensaje = MensajeDe([&] { p.SetParamPrecedencia("A", prec); });
    if (GetParam().Aceptada) {
        EXPECT_EQ(mensaje, QString("<sin error>"));
        // Only the first character is checked; the text is neither shortened nor changed.
        EXPECT_EQ(p.GetParamPrecedencia("A"), prec);  // stored whole
    } else {
        EXPECT_EQ(mensaje, kPrecedenciaIncorrecta);
        EXPECT_EQ(p.GetParamPrecedencia("A"), QString("U"));  // earlier mark kept
    }
    // The value and one mark: an accepted precedence replaces the mark line and does not add
    // another.
    EXPECT_EQ(p.GetCount(), 2);
}

// The empty text is refused here, although SetParamValue with an empty precedence raises nothing
// and simply leaves the mark alone.
INSTANTIATE_TEST_SUITE_P(
    Textos, AceptacionDePrecedencia,
    ::testing::Values(PrecedenciaCase{"P", "P", true}, PrecedenciaCase{"U", "U", true},
                      PrecedenciaCase{"Preferente", "Preferente", true}, PrecedenciaCase{"Ux", "Ux", true},
                      PrecedenciaCase{"MinusculaP", "p", false}, PrecedenciaCase{"MinusculaU", "u", false},
                      PrecedenciaCase{"X", "X", false}, PrecedenciaCase{"EspacioP", " P", false},
                      PrecedenciaCase{"Vacia", "", false}));

TEST(ParametrosCaptura, RefusedPrecedenceLeavesTheValueStored)
{
    TzunParametrosCaptura p;
    p.SetParamValue("A", "viejo", "P");
    // The value is written before the precedence is checked, so the error does not undo it: A has
    // its new value beside the old mark, and B is added without one.
    EXPECT_EQ(MensajeDe([&] { p.SetParamValue("A", "nuevo", "x"); }), kPrecedenciaIncorrecta);
    EXPECT_EQ(MensajeDe([&] { p.SetParamValue("B", "b", "q"); }), kPrecedenciaIncorrecta);
    EXPECT_EQ(p.GetParamsText(), QString("A=nuevo\r\n@Pre:A=P\r\nB=b\r\n"));
}

TEST(ParametrosCaptura, PrecedenceForAMissingParameterNamesIt)
{
    TzunParametrosCaptura p;
    p.SetParamValue("Otro", "1");
    EXPECT_EQ(MensajeDe([&] { p.SetParamPrecedencia("Falta", "P"); }), kNoExiste.arg("Falta"));
    // The missing name is reported before a bad precedence.
    EXPECT_EQ(MensajeDe([&] { p.SetParamPrecedencia("Falta", "z"); }), kNoExiste.arg("Falta"));
    // Neither failed call leaves a mark line for the missing name.
    EXPECT_EQ(p.GetCount(), 1);
}

TEST(ParametrosCaptura, PrecedenceDefaultsAndMarkNames)
{
    TzunParametrosCaptura p;
    p.SetParamValue("SinMarca", "1");
    // Only the first character has to be P or U, so "Pz" is accepted and can be recognised when it
    // is read back below.
    p.SetParamValue("ConMarca", "2", "Pz");
    EXPECT_EQ(p.GetParamPrecedencia("SinMarca"), QString("U"));
    // A parameter that is not stored gets the default too, so this reading does not tell whether
    // it exists.
    EXPECT_EQ(p.GetParamPrecedencia("NoGuardado"), QString("U"));
    p.SetPrecedenciaDefault("P");
    EXPECT_EQ(p.GetParamPrecedencia("NoGuardado"), QString("P"));

    // A name beginning "@Pre:" reads that mark line itself, with no default.
    EXPECT_EQ(p.GetParamPrecedencia("@Pre:ConMarca"), QString("Pz"));
    // No such mark line exists, and asking for it by its own name gives an empty text instead of
    // the default.
    EXPECT_EQ(p.GetParamPrecedencia("@Pre:SinMarca"), QString());
    // "@pre:" in other letter case is an ordinary name.
    EXPECT_EQ(p.GetParamPrecedencia("@pre:SinMarca"), QString("P"));
}

TEST(ParametrosCaptura, PrecedenceWithLineBreakStaysOneLineOfTheTextForm)
{
    TzunParametrosCaptura p;
    // Accepted because it begins with P. The break is encoded as in a value; otherwise the text
    // form would split the mark into two lines and the copy would count 3.
    p.SetParamValue("A", "1", "P\r\nx");
    EXPECT_EQ(p.GetParamPrecedencia("A"), QString("P\r\nx"));
    TzunParametrosCaptura copia;
    copia.SetParamsText(p.GetParamsText());
    EXPECT_EQ(copia.GetCount(), 2);
    EXPECT_EQ(copia.GetParamPrecedencia("A"), QString("P\r\nx"));
}

// ---------------------------------------------------------------------------
// CalcParamDefault

struct DefaultCase {
    const char* Caso;
    const char* Guardado;     // nullptr: not stored
    const char* Precedencia;  // nullptr: no mark
    // The second argument of CalcParamDefault, which competes with the stored value.
    const char* Ultimo;
    const char* Esperado;
};

class CalcDefault : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(CalcDefault, ProposesTheValueThePrecedenceChooses)
{
    const DefaultCase& c = GetParam();
    TzunParametrosCaptura p;
    // Another parameter with its own value and mark comes first, so an answer taken from the wrong
    // line would show.
    QString texto = "Otro=ruido\r\n@Pre:Otro=P\r\n";
    // The mark goes in through the text because SetParamPrecedencia refuses a parameter without a
    // value entry, and one case needs a mark alone.
    if (c.Precedencia)
        texto += "@Pre:F=" + QString::fromUtf8(c.Precedencia) + "\r\n";
    // Replaces the whole content, so it has to come before the value is stored.
    p.SetParamsText(texto);
    if (c.Guardado)
        p.SetParamValue("F", QString::fromUtf8(c.Guardado));
    EXPECT_EQ(p.CalcParamDefault("F", QString::fromUtf8(c.Ultimo)), QString::fromUtf8(c.Esperado));
}

// The rules the rows trace, in order: a stored "@NULL" in any letter case proposes an empty text,
// whatever else is given. With the mark exactly "P" the stored value wins unless it is empty. With
// any other mark, or none under the default "U", the second argument wins unless it is empty, and
// then the stored value is used.
INSTANTIATE_TEST_SUITE_P(
    Tabla, CalcDefault,
    ::testing::Values(DefaultCase{"NullP", "@NULL", "P", "ultimo", ""},
                      DefaultCase{"NullMinusculaU", "@null", "U", "ultimo", ""},
                      DefaultCase{"NullMixtoSinMarca", "@Null", nullptr, "", ""},
                      DefaultCase{"NullConEspacios", " @NULL", "P", "ultimo", " @NULL"},   // spaces do not match
                      DefaultCase{"UConUltimo", "guardado", "U", "ultimo", "ultimo"},
                      DefaultCase{"USinUltimo", "guardado", "U", "", "guardado"},
                      DefaultCase{"PConUltimo", "guardado", "P", "ultimo", "guardado"},
                      DefaultCase{"PValorVacio", "", "P", "ultimo", "ultimo"},
                      DefaultCase{"PMarcaSola", nullptr, "P", "ultimo", "ultimo"},     // a mark alone
                      DefaultCase{"PxActuaComoU", "guardado", "Px", "ultimo", "ultimo"}, // only "P" itself is P
                      DefaultCase{"SinNadaConUltimo", nullptr, nullptr, "ultimo", "ultimo"},
                      DefaultCase{"SinNada", nullptr, nullptr, "", ""},
                      DefaultCase{"PDecodificado", "a\r\nb", "P", "ultimo", "a\r\nb"}));  // decoded

TEST(ParametrosCaptura, DefaultPrecedenceAppliesToParametersWithoutAMark)
{
    TzunParametrosCaptura p;
    p.SetParamValue("F", "guardado");
    p.SetParamValue("G", "guardado", "U");
    // Set after both values are stored: the default is looked up on reading, not copied into
    // entries. F has no mark and changes sides, while G's own "U" outranks it.
    p.SetPrecedenciaDefault("P");
    EXPECT_EQ(p.CalcParamDefault("F", "ultimo"), QString("guardado"));
    EXPECT_EQ(p.CalcParamDefault("G", "ultimo"), QString("ultimo"));
}

// ---------------------------------------------------------------------------
// Reading by position

TEST(ParametrosCaptura, PositionOutsideTheListRaisesTheRangeError)
{
    TzunParametrosCaptura p;
    p.SetParamValue("A", "1");
    p.SetParamValue("B", "2", "P");
    // The store holds three entries, A, B and B's mark, so 2 is the last valid position and 3 the
    // first bad one.
    for (int bad : {-1, 3, 100}) {
        EXPECT_EQ(MensajeDe([&] { p.GetParamName(bad); }), kFueraDeRango) << bad;
        EXPECT_EQ(MensajeDe([&] { p.GetParamValue(bad); }), kFueraDeRango) << bad;
        EXPECT_EQ(MensajeDe([&] { p.GetParamPrecedencia(bad); }), kFueraDeRango) << bad;
        EXPECT_EQ(MensajeDe([&] { p.GetParamObject(bad); }), kFueraDeRango) << bad;
    }
    EXPECT_EQ(p.GetParamName(2), QString("@Pre:B"));
    // In an empty store even position 0 is out of range.
    EXPECT_EQ(MensajeDe([] { TzunParametrosCaptura().GetParamName(0); }), kFueraDeRango);
}

TEST(ParametrosCaptura, ByPositionReadsGoThroughTheNameAtThatPosition)
{
    int destruidos = 0;
    Contado uno(&destruidos);
    TzunParametrosCaptura p;
    // Two lines share the name A. Reading by position takes the name found there and then looks it
    // up, so position 1 answers with the first A line: its value, its object and the mark of A.
    p.SetParamsText("A=1\r\nA=2\r\nsin igual\r\n=vacio\r\n@Pre:A=P\r\n");
    p.SetParamObject("A", &uno);
    EXPECT_EQ(p.GetParamValue(1), QString("1"));  // the first line of the name
    EXPECT_EQ(p.GetParamObject(1), &uno);
    EXPECT_EQ(p.GetParamPrecedencia(1), QString("P"));
    // A line without "=" has the empty name, which finds the line "=vacio".
    EXPECT_EQ(p.GetParamName(2), QString());
    EXPECT_EQ(p.GetParamValue(2), QString("vacio"));
    // The name at position 4 is "@Pre:A", so the value is the mark's text, and the precedence
    // reads that same line.
    EXPECT_EQ(p.GetParamValue(4), QString("P"));
    EXPECT_EQ(p.GetParamPrecedencia(4), QString("P"));
    // Detaches the local object before the store's destructor could delete it.
    p.Clear(false);
}

// ---------------------------------------------------------------------------
// Deleting and attached objects

TEST(ParametrosCaptura, DeleteRemovesOnlyTheValueEntry)
{
    int destruidos = 0;
    Contado objeto(&destruidos);
    TzunParametrosCaptura p;
    p.SetParamValue("A", "1", "P");
    p.SetParamValue("B", "2");
    p.SetParamObject("A", &objeto);
    // Found in spite of the letter case. The mark line stays, so the precedence can still be read
    // without the value, and the object is let go but not freed. No Clear(false) is needed at the
    // end, as nothing is attached any more.
    p.DeleteParam("a");
    EXPECT_FALSE(p.ParamExists("A"));
    EXPECT_EQ(p.GetCount(), 2);
    EXPECT_EQ(p.GetParamPrecedencia("A"), QString("P"));
    EXPECT_EQ(p.GetParamsText(), QString("@Pre:A=P\r\nB=2\r\n"));
    EXPECT_EQ(destruidos, 0);

    // Deleting an unknown name does nothing and raises no error.
    p.DeleteParam("NoEsta");
    EXPECT_EQ(p.GetCount(), 2);
}

TEST(ParametrosCaptura, SetParamObjectAddsAnEmptyEntryAndNeverFreesTheOldObject)
{
    int destruidos = 0;
    Contado primero(&destruidos);
    Contado segundo(&destruidos);
    Contado marca(&destruidos);
    TzunParametrosCaptura p;
    // Creates the entry "Nuevo=" to hold the object; the next call fills in its value and does not
    // add a second line.
    p.SetParamObject("Nuevo", &primero);
    p.SetParamValue("Nuevo", "1", "U");
    EXPECT_EQ(p.GetParamsText(), QString("Nuevo=1\r\n@Pre:Nuevo=U\r\n"));
    p.SetParamObject("Nuevo", &segundo);
    // A mark line is an entry like the others and can hold an object of its own.
    p.SetParamObject("@Pre:Nuevo", &marca);
    EXPECT_EQ(p.GetParamObject("nuevo"), &segundo);
    EXPECT_EQ(p.GetParamObject(1), &marca);
    EXPECT_EQ(p.GetCount(), 2);
    // Null detaches the object and keeps the entry. The mark still holds a local object, hence the
    // Clear(false) at the end.
    p.SetParamObject("Nuevo", nullptr);
    EXPECT_EQ(p.GetParamObject("Nuevo"), nullptr);
    EXPECT_EQ(destruidos, 0);
    p.Clear(false);
}

// Each way of emptying the store, and whether it frees the attached objects.
struct LiberacionCase {
    const char* Caso;
    // Takes the owning pointer by reference so that a case can also destroy the store with
    // reset().
    std::function<void(std::unique_ptr<TzunParametrosCaptura>&)> Vaciar;
    // When false the store must only let go of the objects, and the test has to delete them.
    bool Libera;
};

class Liberacion : public ::testing::TestWithParam<LiberacionCase> {};

TEST_P(Liberacion, FreesAttachedObjectsOnlyWhereItShould)
{
    int destruidos = 0;
    // Allocated with new because the store deletes them in some of the cases; the locals used in
    // other tests could not be handed over like this.
    auto* a = new Contado(&destruidos);
    auto* b = new Contado(&destruidos);
    auto p = std::make_unique<TzunParametrosCaptura>();
    p->SetParamObject("A", a);
    p->SetParamValue("B", "2");
    p->SetParamObject("B", b);
    // An entry without an object, which emptying has to pass over.
    p->SetParamValue("C", "3");

    GetParam().Vaciar(p);
    if (GetParam().Libera) {
        EXPECT_EQ(destruidos, 2);
    } else {
        EXPECT_EQ(destruidos, 0);
        // The store has dropped its pointers without deleting, so these are the only deletes and
        // no object is freed twice.
        delete a;
        delete b;
    }
    // Null after the case that destroys the store. In the others A is either gone or, after
    // SetParamsText, a new line without an object.
    if (p) {
        EXPECT_EQ(p->GetParamObject("A"), nullptr);
    }
}

// Replacing the content by SetParamsText frees the objects, whereas a failed LoadFromFile empties
// the store without freeing them.
INSTANTIATE_TEST_SUITE_P(
    Operaciones, Liberacion,
    ::testing::Values(
        LiberacionCase{"ClearTrue", [](auto& p) { p->Clear(true); }, true},
        LiberacionCase{"ClearFalse", [](auto& p) { p->Clear(false); }, false},
        LiberacionCase{"SetParamsText", [](auto& p) { p->SetParamsText("A=1\r\n"); }, true},
        LiberacionCase{"Destructor", [](auto& p) { p.reset(); }, true},
        LiberacionCase{"LoadFromFileMissing",
                       [](auto& p) { EXPECT_THROW(p->LoadFromFile("/nonexistent/capture.txt"), EFOpenError); },
                       false}));

TEST(ParametrosCaptura, ObjectOnTwoLinesOrChildOfAnotherIsFreedOnce)
{
    int compartido = 0;
    int padre = 0;
    int hijo = 0;
    auto* objCompartido = new Contado(&compartido);
    auto* objPadre = new Contado(&padre);
    // The parent sits on an earlier line than the child, so deleting it also destroys an object
    // the store still lists. Clear(true) must notice this and not delete the child again.
    auto* objHijo = new Contado(&hijo, objPadre);  // freed with its parent
    {
        TzunParametrosCaptura p;
        p.SetParamObject("A", objCompartido);
        p.SetParamObject("B", objPadre);
        p.SetParamObject("C", objCompartido);
        p.SetParamObject("D", objHijo);
        p.Clear(true);
        EXPECT_EQ(p.GetCount(), 0);
        // A second delete of the shared object would take its counter to 2.
        EXPECT_EQ(compartido, 1);
        EXPECT_EQ(padre, 1);
        EXPECT_EQ(hijo, 1);
    }
    // Checked after the block, when the store's destructor has run as well: nothing was left for
    // it to free.
    EXPECT_EQ(compartido, 1);
}

// ---------------------------------------------------------------------------
// Text form

TEST(ParametrosCaptura, TextFormPutsCrLfAfterEveryLine)
{
    TzunParametrosCaptura p;
    p.SetParamValue("A", "1");
    p.SetParamValue("B", "");
    EXPECT_EQ(p.GetParamsText(), QString("A=1\r\nB=\r\n"));
}

struct TextoCase {
    const char* Caso;
    const char* Texto;
    const char* Lineas;  // the lines again, as the text form writes them
};

class LecturaDeTexto : public ::testing::TestWithParam<TextoCase> {};

TEST_P(LecturaDeTexto, SplitsAtEveryLineBreak)
{
    TzunParametrosCaptura p;
    p.SetParamsText(QString::fromUtf8(GetParam().Texto));
    // Writing always puts CR LF, so whichever break was read, the result shows only where the text
    // was split.
    EXPECT_EQ(p.GetParamsText(), QString::fromUtf8(GetParam().Lineas));
}

// A missing final break makes no difference, and an empty text has no lines. A break alone is one
// empty line, and two breaks in a row enclose one.
INSTANTIATE_TEST_SUITE_P(
    Textos, LecturaDeTexto,
    ::testing::Values(TextoCase{"CrLf", "A=1\r\nB=\r\n", "A=1\r\nB=\r\n"},
                      TextoCase{"Lf", "A=1\nB=\n", "A=1\r\nB=\r\n"}, TextoCase{"Cr", "A=1\rB=\r", "A=1\r\nB=\r\n"},
                      TextoCase{"SinSaltoFinal", "A=1\r\nB=", "A=1\r\nB=\r\n"},
                      TextoCase{"LineaVacia", "A=1\n\nB=2", "A=1\r\n\r\nB=2\r\n"}, TextoCase{"Vacio", "", ""},
                      TextoCase{"SoloSalto", "\r\n", "\r\n"}));

TEST(ParametrosCaptura, EmptyLineInTheMiddleIsAnEntryWithAnEmptyName)
{
    TzunParametrosCaptura p;
    p.SetParamsText("A=1\n\nB=2\n");
    // The empty line keeps its own position 1, so B is the third entry and is still found by name.
    ASSERT_EQ(p.GetCount(), 3);
    EXPECT_EQ(p.GetParamName(1), QString());
    EXPECT_EQ(p.GetParamValue("B"), QString("2"));
}

}  // namespace
