/*
 * Exercises the store's file loading and saving against real files in a temporary directory.
 * Escribe puts exact bytes on disk, the store loads or saves, and Lee brings the result back for a
 * byte-by-byte comparison. The cases cover which encoding a save uses, what happens to content and
 * objects on a load, and which failures return false with a message and which throw. They also fix
 * the state that a failed operation leaves behind.
 */
#include "capture/ParametrosCapturaZun.h"
#include "rtl/Exceptions.h"

#include "CaptureTestUtil.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;
using capturetest::Contado;

namespace {

using capturetest::PrintTo;

// Compared as a whole, so a change of wording in the store has to be made here too.
const QString kListaVacia =
    QStringLiteral("No fue posible guardar el archivo, debido a que la lista de parámetros se encuentra vacía");

// The length is passed explicitly because UTF-16 data holds zero bytes, at which a plain C string
// would end.
QByteArray Bytes(const std::string& AText) { return QByteArray(AText.data(), static_cast<qsizetype>(AText.size())); }

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper; the
// calling test is marked as failed but goes on.
void Escribe(const QString& AFileName, const QByteArray& ADatos)
{
    QFile f(AFileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(ADatos), ADatos.size());
}

QByteArray Lee(const QString& AFileName)
{
    QFile f(AFileName);
    // The marker text tells a file that is absent or cannot be opened from an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<no existe>");
    return f.readAll();
}

// GoogleTest builds a new fixture for every test, so each gets its own directory, and
// QTemporaryDir removes it with its files afterwards. A failed ASSERT in SetUp keeps the test body
// from running.
class ArchivosParametros : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    QString Ruta(const QString& AName) const { return FDir.filePath(AName); }
    QTemporaryDir FDir;
};

// ---------------------------------------------------------------------------
// Encodings: a file "A=ñ" is loaded, "B=é" is added and the store is saved
// again; the saved file must be in the loaded file's encoding, with its mark.

struct CodificacionCase {
    const char* Caso;
    // The raw bytes of the file before loading and after saving; std::string can hold the embedded
    // zeros.
    std::string Cargado;
    std::string Guardado;
};

// Joins the directory fixture with the parameter interface, so every encoding case runs in a
// directory of its own.
class Codificaciones : public ArchivosParametros, public ::testing::WithParamInterface<CodificacionCase> {};

TEST_P(Codificaciones, LoadedEncodingIsWrittenAgain)
{
    const QString entrada = Ruta("entrada.txt");
    const QString salida = Ruta("salida.txt");
    Escribe(entrada, Bytes(GetParam().Cargado));

    TzunParametrosCaptura p;
    EXPECT_TRUE(p.LoadFromFile(entrada));
    ASSERT_EQ(p.GetCount(), 1);
    EXPECT_EQ(p.GetParamValue("A"), QString("ñ"));

    // The added value is not ASCII, so its bytes show which encoding the save used: C3 A9 in
    // UTF-8, E9 00 or 00 E9 in UTF-16.
    p.SetParamValue("B", "é");
    QString msg = "previo";
    EXPECT_TRUE(p.SaveToFile(salida, msg));
    // A successful save leaves the caller's message alone.
    EXPECT_EQ(msg, QString("previo"));
    EXPECT_EQ(Lee(salida).toHex(' '), Bytes(GetParam().Guardado).toHex(' '));

    TzunParametrosCaptura copia;
    EXPECT_TRUE(copia.LoadFromFile(salida));
    EXPECT_EQ(copia.GetParamsText(), p.GetParamsText());
}

// The literals are split after the marks because a hex escape takes in every hex digit that
// follows: "\xBFA" would be read as one escape. The s suffix keeps the zero bytes, which would
// otherwise end the text. The case without a mark holds UTF-8 bytes too and must come back without
// one.
INSTANTIATE_TEST_SUITE_P(
    Archivos, Codificaciones,
    ::testing::Values(
        CodificacionCase{"Ansi", "A=\xC3\xB1\r\n"s, "A=\xC3\xB1\r\nB=\xC3\xA9\r\n"s},
        CodificacionCase{"Utf8Bom", "\xEF\xBB\xBF"s + "A=\xC3\xB1\r\n"s,
                         "\xEF\xBB\xBF"s + "A=\xC3\xB1\r\nB=\xC3\xA9\r\n"s},
        CodificacionCase{"Utf16LE", "\xFF\xFE"s + "A\0=\0\xF1\0\r\0\n\0"s,
                         "\xFF\xFE"s + "A\0=\0\xF1\0\r\0\n\0"s + "B\0=\0\xE9\0\r\0\n\0"s},
        CodificacionCase{"Utf16BE", "\xFE\xFF"s + "\0A\0=\0\xF1\0\r\0\n"s,
                         "\xFE\xFF"s + "\0A\0=\0\xF1\0\r\0\n"s + "\0B\0=\0\xE9\0\r\0\n"s}));

TEST_F(ArchivosParametros, NewStoreWritesTheTextFormWithoutMarkAndKeepsSeparators)
{
    // The line break inside the value is saved as the separator, so the value stays on one line of
    // the file. The precedence is a second line, which is why the copy counts 2 entries.
    TzunParametrosCaptura p;
    p.SetParamValue("Nota", "línea 1\r\nlínea 2", "P");
    QString msg;
    ASSERT_TRUE(p.SaveToFile(Ruta("nuevo.txt"), msg));
    EXPECT_EQ(Lee(Ruta("nuevo.txt")), QString("Nota=línea 1\u001Ezun\u001Flínea 2\r\n@Pre:Nota=P\r\n").toUtf8());

    TzunParametrosCaptura copia;
    ASSERT_TRUE(copia.LoadFromFile(Ruta("nuevo.txt")));
    EXPECT_EQ(copia.GetCount(), 2);
    EXPECT_EQ(copia.GetParamValue("Nota"), QString("línea 1\r\nlínea 2"));
    EXPECT_EQ(copia.GetParamPrecedencia("Nota"), QString("P"));
}

TEST_F(ArchivosParametros, LoadingAFileWithoutMarkForgetsTheEarlierEncoding)
{
    // "1" starts a new literal because "\01" would be read as a single octal escape.
    Escribe(Ruta("utf16.txt"), Bytes("\xFF\xFE"s + "A\0=\0"s + "1\0\r\0\n\0"s));
    Escribe(Ruta("ansi.txt"), Bytes("A=2\r\n"s));
    TzunParametrosCaptura p;
    ASSERT_TRUE(p.LoadFromFile(Ruta("utf16.txt")));
    EXPECT_EQ(p.GetParamValue("A"), QString("1"));
    ASSERT_TRUE(p.LoadFromFile(Ruta("ansi.txt")));
    QString msg;
    ASSERT_TRUE(p.SaveToFile(Ruta("salida.txt"), msg));
    EXPECT_EQ(Lee(Ruta("salida.txt")), QByteArray("A=2\r\n"));
}

TEST_F(ArchivosParametros, OnlyTheFirstByteOrderMarkIsTakenOff)
{
    // The second mark stays in the text as U+FEFF and becomes the first character of the name.
    Escribe(Ruta("doble.txt"), Bytes("\xEF\xBB\xBF\xEF\xBB\xBF"s + "A=1\n"s));
    TzunParametrosCaptura p;
    ASSERT_TRUE(p.LoadFromFile(Ruta("doble.txt")));
    ASSERT_EQ(p.GetCount(), 1);
    EXPECT_EQ(p.GetParamName(0), QString(QChar(0xFEFF)) + "A");
}

TEST_F(ArchivosParametros, SequenceCutShortAtTheEndIsKeptAsAReplacementCharacter)
{
    // Each text ends in the middle of a character: a lead byte without its continuation in UTF-8,
    // half of a two-byte unit in UTF-16. The entry before it must still read normally.
    const std::pair<const char*, std::string> casos[] = {
        {"Ansi", "A=1\r\nB=\xC3"s},
        {"Utf8Bom", "\xEF\xBB\xBF"s + "A=1\r\nB=\xC3"s},
        {"Utf16LE", "\xFF\xFE"s + "A\0=\0"s + "1\0\r\0\n\0"s + "B\0=\0x"s},
        {"Utf16BE", "\xFE\xFF"s + "\0A\0=\0"s + "1\0\r\0\n"s + "\0B\0=\0"s},
    };
    for (const auto& [caso, datos] : casos) {
        Escribe(Ruta("cortado.txt"), Bytes(datos));
        TzunParametrosCaptura p;
        ASSERT_TRUE(p.LoadFromFile(Ruta("cortado.txt")));
        ASSERT_EQ(p.GetCount(), 2) << caso;
        EXPECT_EQ(p.GetParamValue("A"), QString("1")) << caso;
        EXPECT_EQ(p.GetParamValue("B"), QString(QChar(QChar::ReplacementCharacter))) << caso;
    }
}

TEST_F(ArchivosParametros, EncodingIsRememberedUntilTheNextLoadOnly)
{
    Escribe(Ruta("be.txt"), Bytes("\xFE\xFF"s + "\0A\0=\0"s + "1\0\r\0\n"s));
    TzunParametrosCaptura p;
    ASSERT_TRUE(p.LoadFromFile(Ruta("be.txt")));
    // Emptying or replacing the content is not loading a file.
    p.Clear(false);
    p.SetParamsText("X=1\r\n");
    QString msg;
    ASSERT_TRUE(p.SaveToFile(Ruta("salida.txt"), msg));
    EXPECT_EQ(Lee(Ruta("salida.txt")).toHex(' '), Bytes("\xFE\xFF"s + "\0X\0=\0"s + "1\0\r\0\n"s).toHex(' '));
    // A file that cannot be opened is not loaded either.
    EXPECT_THROW(p.LoadFromFile(Ruta("no_existe.txt")), EFOpenError);
    // The failed load has emptied the store, so X is gone from the next save, yet the big-endian
    // encoding of the last successful load still applies.
    p.SetParamValue("Y", "2");
    ASSERT_TRUE(p.SaveToFile(Ruta("salida.txt"), msg));
    EXPECT_EQ(Lee(Ruta("salida.txt")).toHex(' '), Bytes("\xFE\xFF"s + "\0Y\0=\0"s + "2\0\r\0\n"s).toHex(' '));
}

TEST_F(ArchivosParametros, LoadReplacesTheContentAndDropsObjectsWithoutFreeingThem)
{
    // A lone CR, a CR LF and an empty line: the three entries are "X=1", "Y=" and "".
    Escribe(Ruta("carga.txt"), Bytes("X=1\rY=\r\n\r\n"s));
    int destruidos = 0;
    // A local object, so the store must not delete it; the load has to drop the pointer before p
    // is destroyed.
    Contado objeto(&destruidos);
    TzunParametrosCaptura p;
    p.SetParamValue("Viejo", "v");
    p.SetParamObject("Viejo", &objeto);
    ASSERT_TRUE(p.LoadFromFile(Ruta("carga.txt")));
    EXPECT_EQ(destruidos, 0);
    EXPECT_EQ(p.GetParamsText(), QString("X=1\r\nY=\r\n\r\n"));
    for (int i = 0; i < p.GetCount(); ++i)
        EXPECT_EQ(p.GetParamObject(i), nullptr);
}

// ---------------------------------------------------------------------------
// Saving: the empty store, overwriting, and files that cannot be written

TEST_F(ArchivosParametros, EmptyStoreIsNotSavedAndTouchesNoFile)
{
    TzunParametrosCaptura p;
    QString msg = "previo";
    EXPECT_FALSE(p.SaveToFile(Ruta("vacio.txt"), msg));
    EXPECT_EQ(msg, kListaVacia);
    EXPECT_FALSE(QFileInfo::exists(Ruta("vacio.txt")));

    // The refusal must come before the file is opened for writing, or the old content would be cut
    // off.
    Escribe(Ruta("existente.txt"), "contenido");
    EXPECT_FALSE(p.SaveToFile(Ruta("existente.txt"), msg));
    EXPECT_EQ(Lee(Ruta("existente.txt")), QByteArray("contenido"));
}

TEST_F(ArchivosParametros, StoreOfMarksAloneIsSavedOverALongerFile)
{
    // The old file is longer than the new content, so bytes left behind by a save that did not
    // truncate would show.
    Escribe(Ruta("marcas.txt"), QByteArray(200, 'x'));
    TzunParametrosCaptura p;
    p.SetParamsText("@Pre:A=P");
    QString msg;
    EXPECT_TRUE(p.SaveToFile(Ruta("marcas.txt"), msg));
    EXPECT_EQ(msg, QString());
    EXPECT_EQ(Lee(Ruta("marcas.txt")), QByteArray("@Pre:A=P\r\n"));
}

TEST_F(ArchivosParametros, UnwritableFileRaisesTheCreateErrorAndKeepsTheMessage)
{
    TzunParametrosCaptura p;
    p.SetParamValue("A", "1");
    QDir(FDir.path()).mkdir("carpeta");
    // A missing parent directory and a path that is itself a directory both fail when the file is
    // opened.
    QStringList destinos = {Ruta("no/existe/archivo.txt"), Ruta("carpeta")};
    if (QFileInfo::exists("/dev/full"))
        destinos << "/dev/full";  // opens, but every write fails
    for (const QString& destino : destinos) {
        QString msg = "previo";
        try {
            p.SaveToFile(destino, msg);
            ADD_FAILURE() << "no error for " << destino.toStdString();
        } catch (const EFCreateError& e) {
            // The prefix is built with an empty reason; a message longer than that must carry the
            // reason as well.
            const QString prefijo = rtl::FileCreateErrorText(destino, QString());
            EXPECT_TRUE(e.Message().startsWith(prefijo)) << e.what();
            EXPECT_GT(e.Message().size(), prefijo.size()) << "no reason given: " << e.what();
        }
        EXPECT_EQ(msg, QString("previo"));
    }
    // A failed save leaves the content in memory as it was.
    EXPECT_EQ(p.GetCount(), 1);
}

// ---------------------------------------------------------------------------
// Loading files that cannot be read

TEST_F(ArchivosParametros, UnreadableFileRaisesTheOpenErrorAndLeavesTheStoreEmpty)
{
    QDir(FDir.path()).mkdir("carpeta");
    for (const QString& origen : {Ruta("no_existe.txt"), Ruta("carpeta")}) {
        TzunParametrosCaptura p;
        // Stores two entries, the value and its mark, so the counts of 0 below show that a failed
        // load clears them both.
        p.SetParamValue("A", "1", "P");
        try {
            p.LoadFromFile(origen);
            ADD_FAILURE() << "no error for " << origen.toStdString();
        } catch (const EFOpenError& e) {
            const QString prefijo = rtl::FileOpenErrorText(origen, QString());
            EXPECT_TRUE(e.Message().startsWith(prefijo)) << e.what();
            EXPECT_GT(e.Message().size(), prefijo.size()) << "no reason given: " << e.what();
        }
        EXPECT_EQ(p.GetCount(), 0);
        EXPECT_EQ(p.GetParamsText(), QString());
    }
}

}  // namespace
