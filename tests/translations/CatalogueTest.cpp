// The catalogues (translations/*.ts) against the sources, through lupdate:
// what lupdate makes of the sources is what the catalogues hold, every text
// is translated (none unfinished, none the sources dropped), and each
// translation keeps what the program and the user rely on: its placeholders,
// its line breaks, its blanks at the ends, its access key.

#include "support/QtPrint.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <map>

namespace {

struct TMensaje {
    QString Contexto;
    QString Fuente;
    bool Numerus = false;
    QString Tipo;              // the translation's type: empty, "unfinished", "vanished", "obsolete"
    QStringList Traducciones;  // one, or one per plural form
};

// The text of an element of a catalogue, where lupdate writes a CR (which
// XML would turn into a line feed) as <byte value="xd"/>.
QString Texto(QXmlStreamReader& AXml)
{
    QString texto;
    const QString fin = AXml.name().toString();
    while (!AXml.atEnd()) {
        AXml.readNext();
        if (AXml.isCharacters())
            texto += AXml.text();
        else if (AXml.isStartElement() && AXml.name() == QLatin1String("byte"))
            texto += QChar(AXml.attributes().value(QLatin1String("value")).toString().mid(1).toUInt(nullptr, 16));
        else if (AXml.isEndElement() && AXml.name() == fin)
            break;
    }
    return texto;
}

std::vector<TMensaje> Leer(const QString& ARuta)
{
    QFile f(ARuta);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << ARuta.toStdString();
    QXmlStreamReader xml(&f);
    std::vector<TMensaje> mensajes;
    QString contexto;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            contexto = Texto(xml);
        } else if (xml.name() == QLatin1String("message")) {
            mensajes.push_back({contexto, {}, xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes"),
                                {}, {}});
        } else if (xml.name() == QLatin1String("source")) {
            mensajes.back().Fuente = Texto(xml);
        } else if (xml.name() == QLatin1String("translation")) {
            TMensaje& m = mensajes.back();
            m.Tipo = xml.attributes().value(QLatin1String("type")).toString();
            if (!m.Numerus)
                m.Traducciones << Texto(xml);
        } else if (xml.name() == QLatin1String("numerusform")) {
            mensajes.back().Traducciones << Texto(xml);
        }
    }
    EXPECT_FALSE(xml.hasError()) << ARuta.toStdString() << ": " << xml.errorString().toStdString();
    return mensajes;
}

QString Catalogo(const char* ANombre)
{
    return QStringLiteral(ZUN_TRANSLATIONS_DIR) + QLatin1Char('/') + QLatin1String(ANombre);
}

// lupdate run on the sources into a copy of the catalogue ANombre; the copy's
// path. It keeps what the sources dropped, marked as such.
QString Actualizada(const QTemporaryDir& ACarpeta, const char* ANombre, const QStringList& AOpciones)
{
    const QString copia = ACarpeta.filePath(QLatin1String(ANombre));
    EXPECT_TRUE(QFile::copy(Catalogo(ANombre), copia));
    QStringList argumentos = QStringLiteral(ZUN_LUPDATE_OPTIONS).split(QLatin1Char(' '));
    argumentos.removeAll(QStringLiteral("-no-obsolete"));
    argumentos << AOpciones << QStringLiteral("-I") << zuntest::SourceDir()
               << QStringLiteral("@") + QStringLiteral(ZUN_LUPDATE_LIST) << QStringLiteral("-ts") << copia;
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral(ZUN_LUPDATE), argumentos);
    EXPECT_TRUE(lupdate.waitForFinished(120000));
    const QString salida = QString::fromLocal8Bit(lupdate.readAll());
    EXPECT_EQ(lupdate.exitCode(), 0) << salida.toStdString();
    // A tr() lupdate cannot place goes to a context the program never asks.
    EXPECT_FALSE(salida.contains(QLatin1String("lacks Q_OBJECT"))) << salida.toStdString();
    EXPECT_FALSE(salida.contains(QLatin1String("unknown namespace/class"))) << salida.toStdString();
    return copia;
}

QByteArray Contenido(const QString& ARuta)
{
    QFile f(ARuta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a translation must keep of its source, as a text that compares: its
// placeholders, the lines of a box, the blanks and line breaks at its ends.
QString Forma(const QString& ATexto)
{
    static const QRegularExpression marcas(QStringLiteral("%(?:[1-9][0-9]?|n|v|m)"));
    QStringList partes;
    QRegularExpressionMatchIterator it = marcas.globalMatch(ATexto);
    QStringList encontradas;
    while (it.hasNext())
        encontradas << it.next().captured();
    encontradas.sort();
    partes << encontradas.join(QLatin1Char(' '));
    // A box's lines are parted by CR; other texts wrap as their language needs.
    partes << QStringLiteral("CR %1").arg(ATexto.count(QLatin1Char('\r')));
    // The blanks and line breaks at its ends, which the texts around it need.
    static const QRegularExpression inicio(QStringLiteral("^\\s*")), final(QStringLiteral("\\s*$"));
    partes << QStringLiteral("[%1][%2]")
                  .arg(inicio.match(ATexto).captured().toUtf8().toHex(), final.match(ATexto).captured().toUtf8().toHex());
    return partes.join(QStringLiteral(" | "));
}

TEST(Catalogues, AreWhatLupdateMakesOfTheSourcesWithNothingUnfinishedOrDropped)
{
    QTemporaryDir carpeta;
    ASSERT_TRUE(carpeta.isValid());
    const struct {
        const char* Nombre;
        QStringList Opciones;
    } catalogos[] = {{"zelmora_en.ts", {}}, {"zelmora_es.ts", {QStringLiteral("-pluralonly")}}};
    for (const auto& c : catalogos) {
        SCOPED_TRACE(c.Nombre);
        const QString copia = Actualizada(carpeta, c.Nombre, c.Opciones);
        for (const TMensaje& m : Leer(copia)) {
            EXPECT_TRUE(m.Tipo.isEmpty()) << m.Tipo.toStdString() << " [" << m.Contexto.toStdString() << "] "
                                          << m.Fuente.toStdString();
        }
        // Translators' comments and texts as the sources have them now.
        EXPECT_EQ(Contenido(copia), Contenido(Catalogo(c.Nombre)))
            << "run: cmake --build build --target update_translations";
    }
}

TEST(Catalogues, EveryEnglishTranslationKeepsWhatItsSourceNeeds)
{
    const std::vector<TMensaje> mensajes = Leer(Catalogo("zelmora_en.ts"));
    ASSERT_GT(mensajes.size(), 200u);
    for (const TMensaje& m : mensajes) {
        SCOPED_TRACE("[" + m.Contexto.toStdString() + "] " + m.Fuente.toStdString());
        ASSERT_EQ(m.Traducciones.size(), m.Numerus ? 2 : 1);  // English: one and other
        for (const QString& t : m.Traducciones) {
            EXPECT_FALSE(t.trimmed().isEmpty());
            EXPECT_EQ(Forma(t), Forma(m.Fuente)) << t.toStdString();
            // One access key, where the source has one.
            if (m.Contexto == QLatin1String("TZelmoraForm")) {
                EXPECT_EQ(t.count(QLatin1Char('&')), m.Fuente.count(QLatin1Char('&'))) << t.toStdString();
            }
        }
    }
}

// What the program shows in a Spanish locale is what it always showed: the
// Spanish catalogue gives every form as the source says it.
TEST(Catalogues, TheSpanishPluralFormsAreTheSourceTexts)
{
    const std::vector<TMensaje> mensajes = Leer(Catalogo("zelmora_es.ts"));
    const std::vector<TMensaje> ingles = Leer(Catalogo("zelmora_en.ts"));
    QSet<QString> plurales;
    for (const TMensaje& m : ingles) {
        if (m.Numerus)
            plurales << m.Contexto + QLatin1Char('\x1f') + m.Fuente;
    }
    QSet<QString> enEspanol;
    for (const TMensaje& m : mensajes) {
        SCOPED_TRACE(m.Fuente.toStdString());
        EXPECT_TRUE(m.Numerus);
        EXPECT_EQ(m.Traducciones, QStringList({m.Fuente, m.Fuente}));
        enEspanol << m.Contexto + QLatin1Char('\x1f') + m.Fuente;
    }
    EXPECT_EQ(enEspanol, plurales);
}

// The access keys of the window are distinct in each language.
TEST(Catalogues, TheWindowsAccessKeysDifferInEachLanguage)
{
    for (const bool ingles : {false, true}) {
        std::map<QChar, QString> teclas;
        for (const TMensaje& m : Leer(Catalogo("zelmora_en.ts"))) {
            if (m.Contexto != QLatin1String("TZelmoraForm"))
                continue;
            const QString texto = ingles ? m.Traducciones.value(0) : m.Fuente;
            const qsizetype i = texto.indexOf(QLatin1Char('&'));
            if (i < 0 || i + 1 >= texto.size())
                continue;
            const QChar tecla = texto[i + 1].toLower();
            EXPECT_TRUE(teclas.emplace(tecla, texto).second)
                << texto.toStdString() << " and " << teclas[tecla].toStdString() << " share Alt+" << QString(tecla).toStdString();
        }
        EXPECT_EQ(teclas.size(), 5u);
    }
}

}  // namespace
