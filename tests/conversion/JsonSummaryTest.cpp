// zelmora --no-window --json down every way a run ends (success, preview,
// failed step, command line that cannot be used, accounts not created,
// called off), run as a process of its own against a private Firebird 3.0
// server and the stand-in legacy server: standard output is exactly one
// object that docs/zelmora-summary.schema.json accepts (checked by
// check_summary.py with python3-jsonschema, which also matches the counts
// against the accounts), and its values are the run's.

#include "support/LegacySite.h"
#include "support/ProgramSite.h"
#include "support/TestServer.h"

#include "support/QtPrint.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <tuple>

namespace {

const QString Success = QStringLiteral("La conversión de usuarios Firebird terminó correctamente.");

struct TRun : zuntest::TProgramRun {
    QJsonObject Summary;
};

// One entry of the summary's accounts: name, state, reason (empty for null).
struct TAccount {
    QString Name, State, Reason;
    bool operator==(const TAccount&) const = default;
    bool operator<(const TAccount& AOther) const
    {
        return std::tie(Name, State, Reason) < std::tie(AOther.Name, AOther.State, AOther.Reason);
    }
};

void PrintTo(const TAccount& A, std::ostream* AOut)
{
    *AOut << '{' << QJsonDocument(QJsonArray{A.Name, A.State, A.Reason}).toJson(QJsonDocument::Compact).toStdString()
          << '}';
}

// The summary's accounts, sorted.
std::vector<TAccount> Accounts(const QJsonObject& ASummary)
{
    std::vector<TAccount> result;
    for (const QJsonValue& v : ASummary.value(QLatin1String("accounts")).toArray()) {
        const QJsonObject a = v.toObject();
        result.push_back({a.value(QLatin1String("name")).toString(), a.value(QLatin1String("state")).toString(),
                          a.value(QLatin1String("reason")).toString()});
    }
    std::sort(result.begin(), result.end());
    return result;
}

std::vector<TAccount> Sorted(std::vector<TAccount> AAccounts)
{
    std::sort(AAccounts.begin(), AAccounts.end());
    return AAccounts;
}

QString Text(const QJsonObject& AObject, const char* AKey) { return AObject.value(QLatin1String(AKey)).toString(); }
int Count(const QJsonObject& ASummary, const char* AKey)
{
    return ASummary.value(QLatin1String("counts")).toObject().value(QLatin1String(AKey)).toInt(-1);
}
bool IsNull(const QJsonObject& AObject, const char* AKey) { return AObject.value(QLatin1String(AKey)).isNull(); }

class JsonSummary : public zuntest::TProgramSite {
protected:
    // What a finished run printed, with its summary checked against the
    // schema and parsed. ASecrets: texts no output may hold, beside the
    // administrators' passwords.
    static TRun Finish(QProcess& AProcess, const QStringList& ASecrets = {})
    {
        TRun r;
        static_cast<zuntest::TProgramRun&>(r) = TProgramSite::Finish(AProcess, ASecrets);
        QProcess check;
        check.setProcessChannelMode(QProcess::MergedChannels);
        check.start(QStringLiteral("python3"),
                    {zuntest::SourceDir() + QStringLiteral("/tests/conversion/check_summary.py"),
                     zuntest::SourceDir() + QStringLiteral("/docs/zelmora-summary.schema.json")});
        check.write(r.OutBytes);
        check.closeWriteChannel();
        EXPECT_TRUE(check.waitForFinished(60000));
        EXPECT_EQ(check.exitCode(), 0) << "the summary does not hold: " << check.readAll().toStdString()
                                       << "\nstdout: " << r.Out.toStdString();
        r.Summary = QJsonDocument::fromJson(r.OutBytes).object();
        EXPECT_EQ(Text(r.Summary, "version"), QStringLiteral(ZUN_TEST_VERSION));
        return r;
    }

    static TRun Zelmora(const QStringList& AArgs, const QStringList& ASecrets = {})
    {
        QProcess p;
        p.setWorkingDirectory(FSite->WorkPath());
        p.setProcessEnvironment(Environment());
        p.start(zuntest::BinDir() + QStringLiteral("/zelmora"), AArgs);
        return Finish(p, ASecrets);
    }

    // The arguments of a run on the old database AOld and the target, with
    // the summary.
    static QStringList Run(const QString& AOld, const QStringList& AMore = {})
    {
        return QStringList{QStringLiteral("--no-window"), QStringLiteral("--json"), QStringLiteral("--old"), AOld,
                           QStringLiteral("--new"), Target()}
               + AMore;
    }
};

TEST_F(JsonSummary, ARunAndItsPreviewGiveEveryNameExactlyWithItsState)
{
    CreateOnTarget(QStringLiteral("ya_js"), QStringLiteral("suya"));
    const QStringList names{QStringLiteral("O'Brien_js"), QStringLiteral("di\"jo_js"), QStringLiteral("ñandú Pérez_js"),
                            QStringLiteral("tab\tjs"), QStringLiteral(" borde_js"), QStringLiteral("Zoë €uro_js"),
                            QStringLiteral("ya_js")};
    const QString old = OldDatabase(QStringLiteral("js_ok.fdb"), QStringLiteral("2x"), names);
    const QString report = FSite->WorkFile(QStringLiteral("js informe.csv"));
    const auto expected = [&names](const char* AState, const char* AExisting) {
        std::vector<TAccount> accounts;
        for (const QString& n : names)
            accounts.push_back({n, QString::fromUtf8(n == QLatin1String("ya_js") ? AExisting : AState), {}});
        return Sorted(accounts);
    };

    // The preview, through the server and from the file.
    for (const char* reader : {"server", "file"}) {
        SCOPED_TRACE(reader);
        const TRun r = Zelmora(Run(old, {QStringLiteral("--dry-run"), QStringLiteral("--reader"),
                                         QLatin1String(reader), QStringLiteral("--report"), report}));
        ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
        EXPECT_TRUE(r.Err.isEmpty()) << r.Err.toStdString();
        EXPECT_EQ(Text(r.Summary, "outcome"), QStringLiteral("success"));
        EXPECT_TRUE(r.Summary.value(QLatin1String("dry_run")).toBool());
        const QJsonObject read = r.Summary.value(QLatin1String("reader")).toObject();
        const bool file = QLatin1String(reader) == QLatin1String("file");
        EXPECT_EQ(Text(read, "kind"), QLatin1String(reader));
        EXPECT_EQ(read.value(QLatin1String("ods")), file ? QJsonValue(QStringLiteral("12.0")) : QJsonValue());
        EXPECT_EQ(Text(r.Summary, "passwords"), QStringLiteral("name"));
        EXPECT_EQ(Text(r.Summary, "usermanager"), QStringLiteral("Srp"));
        EXPECT_EQ(Text(r.Summary, "details"), QStringLiteral("none"));
        EXPECT_EQ(Text(r.Summary, "old_database"), old);
        EXPECT_EQ(Text(r.Summary, "new_database"), Target());
        EXPECT_EQ(Text(r.Summary, "report"), report);
        EXPECT_EQ(Accounts(r.Summary), expected("por crear", "ya existe"));
        EXPECT_EQ(Count(r.Summary, "to_create"), 6);
        EXPECT_EQ(Count(r.Summary, "existing"), 1);
    }
    EXPECT_FALSE(TargetUsers().contains(QStringLiteral("O'Brien_js")));

    // The run: the success box on standard error, the summary alone on
    // standard output, a tab escaped in it as JSON escapes it.
    const TRun r = Zelmora(Run(old, {QStringLiteral("--report"), report}));
    ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Err, Success + QLatin1Char('\n'));
    EXPECT_TRUE(r.Out.contains(QStringLiteral("\"tab\\tjs\""))) << r.Out.toStdString();
    EXPECT_FALSE(r.Out.contains(QLatin1Char('\t')));
    EXPECT_EQ(Text(r.Summary, "outcome"), QStringLiteral("success"));
    EXPECT_FALSE(r.Summary.value(QLatin1String("dry_run")).toBool());
    EXPECT_EQ(Text(r.Summary.value(QLatin1String("reader")).toObject(), "kind"), QStringLiteral("server"));
    EXPECT_TRUE(IsNull(r.Summary, "error"));
    EXPECT_TRUE(IsNull(r.Summary, "passwords_file"));
    EXPECT_EQ(r.Summary.value(QLatin1String("warnings")).toArray(), QJsonArray());
    EXPECT_EQ(Accounts(r.Summary), expected("creada", "ya existía"));
    EXPECT_EQ(Count(r.Summary, "created"), 6);
    for (const QString& n : names) {
        if (n != QLatin1String("ya_js")) {
            QString reason;
            EXPECT_EQ(FSite->LogIn(n, n, &reason), zuntest::TLogIn::Accepted) << n.toStdString() << reason.toStdString();
        }
    }

    // The real InterBase 6 security database, read from the file: SYSDBA only.
    const QString isc = FSite->WorkFile(QStringLiteral("isc.gdb"));
    QFile::remove(isc);
    ASSERT_TRUE(QFile::copy(zuntest::SourceDir() + QStringLiteral("/tests/ods/data/isc-ods10.0.gdb"), isc));
    const TRun real = Zelmora(Run(isc, {QStringLiteral("--reader"), QStringLiteral("file")}));
    ASSERT_EQ(real.Status, 0) << real.Err.toStdString();
    EXPECT_EQ(real.Summary.value(QLatin1String("reader")).toObject(),
              (QJsonObject{{QStringLiteral("kind"), QStringLiteral("file")}, {QStringLiteral("ods"), QStringLiteral("10.0")}}));
    EXPECT_TRUE(Accounts(real.Summary).empty());
    EXPECT_TRUE(IsNull(real.Summary, "report"));
}

TEST_F(JsonSummary, RandomPasswordsNameTheirFileAndNoneIsInTheSummary)
{
    const QStringList names{QStringLiteral("uno_jsr"), QStringLiteral("dos_jsr")};
    const QString old = OldDatabase(QStringLiteral("js_rp.fdb"), QStringLiteral("15"), names);
    for (const QString& f : PasswordFiles())
        QFile::remove(FSite->WorkFile(f));
    QProcess p;
    p.setWorkingDirectory(FSite->WorkPath());
    p.setProcessEnvironment(Environment());
    p.start(zuntest::BinDir() + QStringLiteral("/zelmora"),
            Run(old, {QStringLiteral("--passwords"), QStringLiteral("random"), QStringLiteral("--details"),
                      QStringLiteral("keep")}));
    ASSERT_TRUE(p.waitForFinished(180000));
    ASSERT_EQ(PasswordFiles().size(), 1);
    const QString file = FSite->WorkFile(PasswordFiles().front());
    const auto rows = ReadPasswords(file);
    ASSERT_EQ(rows.size(), size_t(2));
    QStringList secrets;
    for (const auto& row : rows)
        secrets << row.second;
    const TRun r = Finish(p, secrets);
    ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
    EXPECT_EQ(Text(r.Summary, "passwords"), QStringLiteral("random"));
    EXPECT_EQ(Text(r.Summary, "details"), QStringLiteral("keep"));  // the run below asks for them
    EXPECT_EQ(Text(r.Summary, "passwords_file"), file);
    EXPECT_TRUE(r.Err.contains(file)) << r.Err.toStdString();  // the success text names it, on standard error
    EXPECT_EQ(Count(r.Summary, "created"), 2);
    EXPECT_TRUE(QFile::remove(file));
}

TEST_F(JsonSummary, FailuresCarryTheirMessageAndWhatWasSettled)
{
    const QString old = OldDatabase(QStringLiteral("js_fail.fdb"), QStringLiteral("2x"), {QStringLiteral("nunca_js")});

    // A step before the configuration: nothing is settled yet.
    TRun r = Zelmora(Run(FSite->WorkFile(QStringLiteral("no-hay.fdb"))));
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(Text(r.Summary, "outcome"), QStringLiteral("step_failed"));
    EXPECT_EQ(Text(r.Summary, "error"), QStringLiteral("No es posible encontrar la base de datos de usuarios\nde la "
                                                       "versión anterior de Firebird o no es la correcta."));
    EXPECT_TRUE(r.Err.contains(Text(r.Summary, "error")));
    EXPECT_TRUE(IsNull(r.Summary, "passwords") && IsNull(r.Summary, "usermanager") && IsNull(r.Summary, "details"));

    // A step after it: the choices are those of the configuration and the
    // command line.
    WriteIni(QStringLiteral("passwords=random\n"), QStringLiteral("no-es-la-clave"));
    r = Zelmora(Run(old, {QStringLiteral("--usermanager"), QStringLiteral("Legacy_UserManager")}));
    WriteIni(QString());
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(Text(r.Summary, "outcome"), QStringLiteral("step_failed"));
    EXPECT_TRUE(Text(r.Summary, "error").startsWith(QStringLiteral("No es posible encontrar la base de datos de "
                                                                   "usuarios\nFirebird 3.0 o no es la correcta.\nError: ")))
        << Text(r.Summary, "error").toStdString();
    EXPECT_EQ(Text(r.Summary, "passwords"), QStringLiteral("random"));
    EXPECT_EQ(Text(r.Summary, "usermanager"), QStringLiteral("Legacy_UserManager"));
    EXPECT_TRUE(IsNull(r.Summary.value(QLatin1String("reader")).toObject(), "kind"));
    EXPECT_TRUE(IsNull(r.Summary, "passwords_file"));

    // Command lines that cannot be used, once --json is seen.
    const QString notAReport = FSite->WorkFile(QStringLiteral("notas.txt"));
    {
        QFile f(notAReport);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("lo que no es un informe\n");
    }
    struct Case {
        QStringList Args;
        QString Says;
        bool DryRun;
    };
    const std::vector<Case> cases{
        {{QStringLiteral("--no-window"), QStringLiteral("--json"), QStringLiteral("--passwords"),
          QStringLiteral("aleatoria")},
         QStringLiteral("La opción --passwords admite name, random o keep, no «aleatoria»."), false},
        {{QStringLiteral("--json"), QStringLiteral("--dry-run")}, QStringLiteral("solo valen junto con --no-window"),
         true},
        {{QStringLiteral("--no-window"), QStringLiteral("--json"), QStringLiteral("--frobnicate")},
         QStringLiteral("frobnicate"), false},
        {Run(old, {QStringLiteral("--report"), notAReport}),
         QStringLiteral("no se escribe el informe %1: ya existe y no es un informe de zelmora").arg(notAReport), false},
        {Run(old, {QStringLiteral("--report"), FSite->WorkFile(QStringLiteral("no-hay/r.csv"))}),
         QStringLiteral("no es posible escribir el informe %1").arg(FSite->WorkFile(QStringLiteral("no-hay/r.csv"))),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args.join(QLatin1Char(' ')).toStdString());
        r = Zelmora(c.Args);
        EXPECT_EQ(r.Status, 2);
        EXPECT_EQ(Text(r.Summary, "outcome"), QStringLiteral("usage_error"));
        EXPECT_TRUE(Text(r.Summary, "error").contains(c.Says)) << Text(r.Summary, "error").toStdString();
        EXPECT_TRUE(r.Err.contains(c.Says)) << r.Err.toStdString();
        EXPECT_EQ(r.Summary.value(QLatin1String("dry_run")).toBool(), c.DryRun);
        EXPECT_TRUE(IsNull(r.Summary, "report"));
        EXPECT_TRUE(Accounts(r.Summary).empty());
    }
    QFile f(notAReport);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("lo que no es un informe\n"));
    EXPECT_FALSE(TargetUsers().contains(QStringLiteral("nunca_js")));
}

TEST_F(JsonSummary, AccountsNotCreatedKeepTheirNamesAndReasons)
{
    const QString escaped = QStringLiteral("\x1b]2;largo_js\x07") + QString(40, QLatin1Char('n'));
    const QString forged = QStringLiteral("linea_js\nya existe\tSYSDBA");
    const QString old = OldDatabase(QStringLiteral("js_nc.fdb"), QStringLiteral("2x"), {escaped, forged, QString()});
    const TRun r = Zelmora(Run(old));
    EXPECT_EQ(r.Status, 3) << r.Err.toStdString();
    EXPECT_EQ(Text(r.Summary, "outcome"), QStringLiteral("accounts_not_created"));
    EXPECT_EQ(Accounts(r.Summary),
              Sorted({{escaped, QStringLiteral("no creada"), QStringLiteral("Name longer than database column size")},
                      {forged, QStringLiteral("creada"), {}},
                      {QString(), QStringLiteral("no creada"), QStringLiteral("Zero length identifiers are not allowed")}}));
    EXPECT_EQ(Count(r.Summary, "not_created"), 2);
    // The box lists them escaped; the summary escapes as JSON does.
    EXPECT_TRUE(Text(r.Summary, "error").startsWith(QStringLiteral("No es posible crear los usuarios")));
    EXPECT_TRUE(Text(r.Summary, "error").contains(QStringLiteral("\"\\x1b]2;largo_js\\x07")));
    EXPECT_FALSE(r.Out.contains(QLatin1Char('\x1b')) || r.Out.contains(QLatin1Char('\n') + QStringLiteral("ya existe")));
    EXPECT_TRUE(r.Out.contains(QStringLiteral("\\u001b]2;largo_js\\u0007"))) << r.Out.toStdString();

    // Kept passwords with none stored: the preview counts them, the run
    // does not create them; a configuration file that cannot be read is a
    // warning of both.
    const QString conf = FSite->WorkFile(QStringLiteral("no-hay-firebird.conf"));
    const QString keep = OldDatabase(QStringLiteral("js_keep.fdb"), QStringLiteral("15"), {QStringLiteral("KEEP_JS")});
    WriteIni(QStringLiteral("firebird_conf=%1\n").arg(conf));
    const TRun dry = Zelmora(Run(keep, {QStringLiteral("--dry-run"), QStringLiteral("--passwords"), QStringLiteral("keep")}));
    const TRun run = Zelmora(Run(keep, {QStringLiteral("--passwords"), QStringLiteral("keep")}));
    WriteIni(QString());
    EXPECT_EQ(dry.Status, 0) << dry.Err.toStdString();
    EXPECT_EQ(Accounts(dry.Summary), (std::vector<TAccount>{{QStringLiteral("KEEP_JS"), QStringLiteral("sin contraseña"), {}}}));
    EXPECT_EQ(Count(dry.Summary, "without_password"), 1);
    EXPECT_EQ(run.Status, 3) << run.Err.toStdString();
    EXPECT_EQ(Accounts(run.Summary), (std::vector<TAccount>{{QStringLiteral("KEEP_JS"), QStringLiteral("no creada"),
                                                            QStringLiteral("sin contraseña en la base anterior")}}));
    for (const TRun* x : {&dry, &run}) {
        EXPECT_EQ(Text(x->Summary, "passwords"), QStringLiteral("keep"));
        EXPECT_EQ(Text(x->Summary, "usermanager"), QStringLiteral("Legacy_UserManager"));
        const QJsonArray warnings = x->Summary.value(QLatin1String("warnings")).toArray();
        // The preview's notes are warnings too: here, the legacy SYSDBA's
        // stock password (a run says it in its final box).
        ASSERT_EQ(warnings.size(), x == &dry ? 2 : 1) << QJsonDocument(warnings).toJson().toStdString();
        if (x == &dry) {
            EXPECT_TRUE(warnings[1].toString().contains(QStringLiteral("masterkey")));
        }
        EXPECT_TRUE(warnings[0].toString().startsWith(
            QStringLiteral("No es posible leer %1 de la configuración del servidor Firebird 3.0").arg(conf)));
        EXPECT_TRUE(x->Err.contains(warnings[0].toString()));
    }
}

TEST_F(JsonSummary, ACalledOffRunCountsWhatWasDone)
{
    struct Case {
        const char* Name;
        bool Creation;  // else: during the wait for a killed leftover server
    };
    for (const Case& c : {Case{"creation", true}, Case{"leftover wait", false}}) {
        SCOPED_TRACE(c.Name);
        for (const QString& f : PasswordFiles())
            QFile::remove(FSite->WorkFile(f));
        QStringList names;
        for (int i = 0; i < (c.Creation ? 300 : 3); ++i)
            names << QStringLiteral("corte_%1_%2").arg(c.Creation ? 'c' : 'l').arg(i, 3, 10, QLatin1Char('0'));
        const QString old = OldDatabase(QStringLiteral("js_cut.fdb"), QStringLiteral("2x"), names);
        QProcess leftover;
        if (!c.Creation) {
            const QString image = FSite->LeftoverProgram();
            ASSERT_FALSE(image.isEmpty());
            leftover.start(image, {QStringLiteral("600")});
            ASSERT_TRUE(leftover.waitForStarted());
        }
        QProcess p;
        p.setWorkingDirectory(FSite->WorkPath());
        p.setProcessEnvironment(Environment());
        p.start(zuntest::BinDir() + QStringLiteral("/zelmora"),
                Run(old, {QStringLiteral("--reader"), QStringLiteral("file"), QStringLiteral("--passwords"),
                          QStringLiteral("random")}));
        ASSERT_TRUE(p.waitForStarted());
        bool reached = false;
        for (int i = 0; i < 6000 && p.state() == QProcess::Running && !reached; ++i) {
            reached = c.Creation ? !PasswordFiles().isEmpty()
                                       && ReadPasswords(FSite->WorkFile(PasswordFiles().front()), false).size() >= 10
                                 : leftover.waitForFinished(0) || leftover.state() == QProcess::NotRunning;
            if (!reached)
                QThread::msleep(10);
        }
        ASSERT_TRUE(reached) << "the phase was not reached";
        if (!c.Creation)
            QThread::msleep(300);  // inside the five seconds' wait
        ASSERT_EQ(p.state(), QProcess::Running) << "the run ended before the signal";
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        ASSERT_TRUE(p.waitForFinished(60000));
        QStringList secrets;
        const QString file = PasswordFiles().isEmpty() ? QString() : FSite->WorkFile(PasswordFiles().front());
        for (const auto& row : ReadPasswords(file))
            secrets << row.second;
        const TRun r = Finish(p, secrets);
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(Text(r.Summary, "outcome"), QStringLiteral("cancelled"));
        if (c.Creation) {
            EXPECT_TRUE(Text(r.Summary, "error").startsWith(QStringLiteral("Se canceló la creación de las cuentas")));
            EXPECT_EQ(Text(r.Summary, "passwords_file"), file);
            EXPECT_EQ(Count(r.Summary, "created"), static_cast<int>(secrets.size()));
            EXPECT_GE(Count(r.Summary, "created"), 10);
            EXPECT_EQ(Count(r.Summary, "created") + Count(r.Summary, "not_created"), 300);
            EXPECT_TRUE(QFile::remove(file));
        } else {
            EXPECT_EQ(Text(r.Summary, "error"), QStringLiteral("la conversión se interrumpió antes de empezar."));
            EXPECT_TRUE(Accounts(r.Summary).empty());
            EXPECT_TRUE(IsNull(r.Summary, "passwords"));
            EXPECT_TRUE(PasswordFiles().isEmpty());
        }
    }
}

}  // namespace
