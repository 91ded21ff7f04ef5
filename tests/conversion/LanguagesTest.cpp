// The program in each language, as a process of its own on the conversion's
// site: --help, a command line that cannot be used, a dry run, a conversion
// with its report, a failed step (with and without --json) and a run called
// off, each under LANG=en_US.UTF-8, LANGUAGE=en, LANG=es_ES.UTF-8 and the C
// locale. The English runs say everything in English (no Spanish word of the
// source texts is left outside what machines read), the Spanish ones what
// the program always said, and what machines read (exit statuses, the
// listing's words, the report, the JSON's keys and states) is the same in
// every language.

#include "support/LegacySite.h"
#include "support/TestServer.h"

#include "support/QtPrint.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <functional>

namespace {

using zuntest::Delimited;

struct TLocale {
    const char* Nombre;
    std::vector<std::pair<const char*, const char*>> Variables;
    bool Ingles;
};

const TLocale Locales[] = {
    {"LANG=en_US.UTF-8", {{"LANG", "en_US.UTF-8"}}, true},
    {"LANGUAGE=en", {{"LANGUAGE", "en"}, {"LANG", "C.UTF-8"}}, true},
    {"LANG=es_ES.UTF-8", {{"LANG", "es_ES.UTF-8"}}, false},
    {"C", {{"LC_ALL", "C"}}, false},
};

// Words of the Spanish source texts that no English text of the program
// holds; the lines machines read are taken out before they are looked for.
const char* const PalabrasEspanolas[] = {
    "cuenta",  "cuentas",   "creadas",  "existían",    "ninguna",  "servidor", "conversión", "usuarios",
    "contraseña", "archivo", "posible", "encontrar",   "versión",  "anterior", "ventana",    "carpeta",
    "datos",   "Uso",       "Opciones", "información", "Vista",    "previa",   "terminó",    "correctamente",
    "interrumpió", "salida", "informe", "de",          "la",       "el",       "los",        "las",
    "que",     "por",       "una",      "sin",         "más",      "ya",       "existen",    "crear",
    "creó",    "es",        "en",       "y",           "o",        "del",      "se",
};

// What one run gave.
struct TSalida {
    int Estado = -1;
    QString Out;
    QString Err;
    QByteArray Informe;
};

// The lines machines read: the dry run's listing (its "lectura:" line and
// one line per account, state and name parted by a tab).
bool LineaDeMaquina(const QString& ALinea)
{
    return ALinea.startsWith(QLatin1String("lectura: ")) || ALinea.contains(QLatin1Char('\t'));
}

QStringList LineasDeMaquina(const QString& ATexto)
{
    QStringList lineas;
    for (const QString& l : ATexto.split(QLatin1Char('\n')))
        if (LineaDeMaquina(l))
            lineas << l;
    return lineas;
}

// The Spanish words left in a text once the lines machines read are out.
QStringList Espanol(const QString& ATexto)
{
    QString texto;
    for (const QString& l : ATexto.split(QLatin1Char('\n')))
        if (!LineaDeMaquina(l))
            texto += l + QLatin1Char('\n');
    QStringList encontradas;
    for (const char* palabra : PalabrasEspanolas) {
        const QRegularExpression re(QStringLiteral("(?<![\\w-])%1(?![\\w-])").arg(QString::fromUtf8(palabra)),
                                    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        if (re.match(texto).hasMatch())
            encontradas << QString::fromUtf8(palabra);
    }
    return encontradas;
}

// The JSON summary less its texts, which follow the language.
QJsonObject SinTextos(const QString& AJson)
{
    QJsonObject o = QJsonDocument::fromJson(AJson.toUtf8()).object();
    o.remove(QStringLiteral("error"));
    o.remove(QStringLiteral("warnings"));
    return o;
}

class Languages : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FSite = std::make_unique<zuntest::TLegacySite>();
        const QString error = FSite->Start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_TRUE(FSite->WriteIni(FSite->TargetInfo().Password));
        QString fallo;
        FOld = FSite->OldDatabase(QStringLiteral("idiomas.fdb"), QStringLiteral("2x"), Cuentas(), &fallo);
        ASSERT_TRUE(fallo.isEmpty()) << fallo.toStdString();
        // One of them is on the target already.
        QString out;
        ASSERT_TRUE(FSite->RunIsqlOnTarget(QStringLiteral("create user %1 password 'x';").arg(Delimited(QStringLiteral("dora"))),
                                           &out))
            << out.toStdString();
    }
    static void TearDownTestSuite() { FSite.reset(); }
    void TearDown() override { EXPECT_TRUE(FSite->KillLegacy().isEmpty()) << "a private legacy server was left running"; }

    static QStringList Cuentas()
    {
        return {QStringLiteral("ana"), QStringLiteral("bruno"), QStringLiteral("carla"), QStringLiteral("dora")};
    }

    // The site's shell with the locale's variables and no others.
    static QProcessEnvironment Entorno(const TLocale& ALocale)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "PROGRAMFILES", "ProgramW6432", "LANGUAGE",
                              "LC_ALL", "LC_MESSAGES", "LANG"})
            env.remove(QLatin1String(v));
        env.insert(QStringLiteral("FIREBIRD"), FSite->TargetInfo().Root);
        for (const auto& [nombre, valor] : ALocale.Variables)
            env.insert(QLatin1String(nombre), QLatin1String(valor));
        return env;
    }

    // Runs the program; AMientras, when given, is called once it runs and
    // before it is waited for.
    static TSalida Zelmora(const TLocale& ALocale, const QStringList& AArgumentos,
                           const std::function<void(QProcess&)>& AMientras = {})
    {
        const QString informe = FSite->WorkFile(QStringLiteral("idiomas.csv"));
        QFile::remove(informe);
        QProcess p;
        p.setWorkingDirectory(FSite->WorkPath());
        p.setProcessEnvironment(Entorno(ALocale));
        p.start(zuntest::BinDir() + QStringLiteral("/zelmora"), AArgumentos);
        EXPECT_TRUE(p.waitForStarted());
        if (AMientras)
            AMientras(p);
        EXPECT_TRUE(p.waitForFinished(180000)) << "zelmora did not end";
        TSalida s;
        s.Estado = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 1000;
        // Paths of this site are the same in every run; nothing else varies.
        s.Out = QString::fromUtf8(p.readAllStandardOutput());
        s.Err = QString::fromUtf8(p.readAllStandardError());
        QFile f(informe);
        if (f.open(QIODevice::ReadOnly))
            s.Informe = f.readAll();
        return s;
    }

    // The accounts a conversion made go again, so that the next language's
    // run finds the target as the first found it.
    static void QuitarCreadas()
    {
        QString out;
        for (const QString& c : Cuentas().mid(0, 3))
            FSite->RunIsqlOnTarget(QStringLiteral("drop user %1;").arg(Delimited(c)), &out);
    }

    static QStringList Conversion(const QStringList& AMas = {})
    {
        return QStringList{QStringLiteral("--no-window"), QStringLiteral("--reader"), QStringLiteral("file"),
                           QStringLiteral("--old"), FOld, QStringLiteral("--new"), FSite->Target()}
               + AMas;
    }

    static std::unique_ptr<zuntest::TLegacySite> FSite;
    static QString FOld;
};

std::unique_ptr<zuntest::TLegacySite> Languages::FSite;
QString Languages::FOld;

TEST_F(Languages, EachRunSpeaksTheLocalesLanguageAndMachinesReadTheSameInAll)
{
    struct TEscenario {
        const char* Nombre;
        std::function<TSalida(const TLocale&)> Correr;
        int Estado;
        // Texts each language's run says.
        QStringList Espanol;
        QStringList Ingles;
        bool Json = false;
        // How many lines machines read each run prints (the listing's), and
        // whether it writes the report.
        qsizetype Lineas = 0;
        bool Informe = false;
    };
    const TEscenario escenarios[] = {
        {"--help", [](const TLocale& l) { return Zelmora(l, {QStringLiteral("--help")}); }, 0, {QStringLiteral("Uso: zelmora")},
         {QStringLiteral("Usage: zelmora")}},
        {"a command line that cannot be used",
         [](const TLocale& l) {
             return Zelmora(l, {QStringLiteral("--no-window"), QStringLiteral("--passwords"), QStringLiteral("nada")});
         },
         2, {QStringLiteral("zelmora: La opción --passwords admite name, random o keep, no «nada».")},
         {QStringLiteral("zelmora: The option --passwords takes name, random or keep, not 'nada'.")}},
        {"a dry run", [](const TLocale& l) { return Zelmora(l, Conversion({QStringLiteral("--dry-run")})); }, 0,
         {QStringLiteral("Vista previa: 3 cuentas por crear, 1 ya existen; no se creó ninguna.")},
         {QStringLiteral("Preview: 3 accounts to create, 1 exists already; none was created.")}, false, 5},
        {"a conversion with its report",
         [](const TLocale& l) {
             const TSalida s = Zelmora(l, Conversion({QStringLiteral("--report"), QStringLiteral("idiomas.csv")}));
             QuitarCreadas();
             return s;
         },
         0,
         {QStringLiteral("La conversión de usuarios Firebird terminó correctamente."),
          QStringLiteral("Cuentas: 3 creadas, 1 ya existían, 0 no creadas.")},
         {QStringLiteral("The conversion of the Firebird users ended successfully."),
          QStringLiteral("Accounts: 3 created, 1 existed already, 0 not created.")},
         false, 0, true},
        {"a failed step",
         [](const TLocale& l) {
             return Zelmora(l, {QStringLiteral("--no-window"), QStringLiteral("--old"), FSite->WorkFile(QStringLiteral("no.fdb")),
                                QStringLiteral("--new"), FSite->Target()});
         },
         1, {QStringLiteral("No es posible encontrar la base de datos de usuarios")},
         {QStringLiteral("Cannot find the user database")}},
        {"a failed step with --json",
         [](const TLocale& l) {
             return Zelmora(l, {QStringLiteral("--no-window"), QStringLiteral("--json"), QStringLiteral("--old"),
                                FSite->WorkFile(QStringLiteral("no.fdb")), QStringLiteral("--new"), FSite->Target()});
         },
         1, {QStringLiteral("No es posible encontrar la base de datos de usuarios")},
         {QStringLiteral("Cannot find the user database")}, true},
        {"a run called off",
         [](const TLocale& l) {
             // A leftover server to wait for; the run is called off in the wait.
             QProcess sobrante;
             sobrante.start(FSite->LeftoverProgram(), {QStringLiteral("600")});
             EXPECT_TRUE(sobrante.waitForStarted());
             return Zelmora(l, Conversion(), [&sobrante](QProcess& p) {
                 EXPECT_TRUE(sobrante.waitForFinished(30000)) << "the run did not kill the leftover server";
                 QThread::msleep(300);
                 EXPECT_EQ(p.state(), QProcess::Running);
                 ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
             });
         },
         1,
         {QStringLiteral("zelmora: la conversión se interrumpió antes de empezar."),
          QStringLiteral("Cuentas: 0 creadas, 0 ya existían, 0 no creadas.")},
         {QStringLiteral("zelmora: the conversion was called off before it began."),
          QStringLiteral("Accounts: 0 created, 0 existed already, 0 not created.")}},
    };
    for (const TEscenario& e : escenarios) {
        SCOPED_TRACE(e.Nombre);
        std::vector<TSalida> salidas;
        for (const TLocale& l : Locales) {
            SCOPED_TRACE(l.Nombre);
            TSalida s = e.Correr(l);
            SCOPED_TRACE("stdout: " + s.Out.toStdString() + "\nstderr: " + s.Err.toStdString());
            EXPECT_EQ(s.Estado, e.Estado);
            for (const QString& texto : l.Ingles ? e.Ingles : e.Espanol)
                EXPECT_TRUE((s.Out + s.Err).contains(texto)) << texto.toStdString();
            if (l.Ingles) {
                EXPECT_EQ(Espanol(s.Out + s.Err), QStringList())
                    << "Spanish words in the English run";
            }
            salidas.push_back(std::move(s));
        }
        // Each language's runs say the same; the two languages differ.
        EXPECT_EQ(salidas[1].Out, salidas[0].Out);
        EXPECT_EQ(salidas[1].Err, salidas[0].Err);
        EXPECT_EQ(salidas[3].Out, salidas[2].Out);
        EXPECT_EQ(salidas[3].Err, salidas[2].Err);
        EXPECT_NE(salidas[0].Out + salidas[0].Err, salidas[2].Out + salidas[2].Err);
        // What machines read, the same in all, and there where the run gives it.
        EXPECT_EQ(LineasDeMaquina(salidas[0].Out).size(), e.Lineas);
        if (e.Informe) {
            EXPECT_TRUE(salidas[0].Informe.startsWith("\xEF\xBB\xBFusuario,estado,motivo,lectura,detalles\r\n"));
            EXPECT_EQ(salidas[0].Informe.count("\r\n"), 5) << salidas[0].Informe.toStdString();
        } else {
            EXPECT_TRUE(salidas[0].Informe.isEmpty());
        }
        for (size_t i = 1; i < salidas.size(); ++i) {
            EXPECT_EQ(LineasDeMaquina(salidas[i].Out), LineasDeMaquina(salidas[0].Out));
            EXPECT_EQ(salidas[i].Informe, salidas[0].Informe);
            if (e.Json) {
                EXPECT_EQ(SinTextos(salidas[i].Out), SinTextos(salidas[0].Out));
            }
        }
        if (e.Json) {
            // Its error is the box's text, in the language.
            const QJsonObject ingles = QJsonDocument::fromJson(salidas[0].Out.toUtf8()).object();
            EXPECT_EQ(ingles.value(QStringLiteral("outcome")).toString(), QStringLiteral("step_failed"));
            EXPECT_TRUE(ingles.value(QStringLiteral("error")).toString().startsWith(e.Ingles.front()));
        }
    }
}

}  // namespace
