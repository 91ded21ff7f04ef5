// The program without a window, end to end: zelmora --no-window run as a
// separate process with no display at all, against a private Firebird 3.0
// server of this executable (the target) and the stand-in legacy server. Every
// run is checked for the administrators' passwords in what it printed.

#include "dataaccess/DAIBCDatabase.h"
#include "driver/IBCError.h"
#include "support/LegacySite.h"
#include "support/ProgramSite.h"
#include "support/TestServer.h"

#include "support/QtPrint.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <map>
#include <optional>
#include <set>

#include <arpa/inet.h>
#include <cerrno>
#include <crypt.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using zuntest::Delimited;
using zuntest::SqlText;

// Runs zelmora as a child process against a target Firebird 3.0 server and compares its exit
// status, its two output streams and its CSV report with expected Spanish texts, then asks the
// target which accounts exist and which passwords log in. The usual path is OldDatabase, which
// makes the old users database, Zelmora, which starts the program in the work folder, ReadReport
// or ReadPasswords for the files it wrote, and TargetUsers and CanLogIn for the server's side. The
// tests share one site through FSite, so accounts made by one stay for the next; names therefore
// carry suffixes of their own test. A test that rewrites Zelmora.ini puts the plain one back with
// WriteIni(QString()), and one that gets a passwords file removes it, because others count such
// files.
const QString Success = QStringLiteral("La conversión de usuarios Firebird terminó correctamente.");

using TRun = zuntest::TProgramRun;

// One line of the report: name, state, reason.
struct TRow {
    // The values as ReadReport gives them: quotes of the CSV are gone, but an apostrophe the
    // report puts before a name that begins with = is kept, so that name appears here as
    // '=suma_ns. Reason is empty for accounts that were created, that existed or that a preview
    // lists.
    QString Name, State, Reason;
    // Compares the three fields together, which lets a whole vector of rows be checked with one
    // EXPECT_EQ.
    bool operator==(const TRow&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show a row in a failure
// message, as {name|state|reason}. It has to stay in the namespace of TRow to be found; otherwise
// the message would show the bytes of the object.
void PrintTo(const TRow& ARow, std::ostream* AOut)
{
    *AOut << '{' << ARow.Name.toStdString() << '|' << ARow.State.toStdString() << '|' << ARow.Reason.toStdString()
          << '}';
}

// Reads the report back the way a spreadsheet would (quoted fields, doubled
// quotes, CR LF lines), skipping the byte-order mark and the header; every
// line must name AReading as the way the old accounts were read.
std::vector<TRow> ReadReport(const QString& APath, const QString& AReading = QStringLiteral("servidor privado"))
{
    // A file that cannot be opened gives an empty list without a failure here. The caller sees the
    // same result as for a report that holds only its header, so a test that needs rows must check
    // their number or contents.
    QFile f(APath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // The first three bytes are dropped even when the check above failed, since EXPECT does not
    // leave the function. The text is decoded only after that, so the mark never becomes part of
    // the first column's name.
    const QString text = QString::fromUtf8(bytes.mid(3));
    std::vector<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    // One pass with a single state, inside quotes or not. For "di""jo_cl",creada the first quote
    // sets quoted, d and i are copied, the doubled quote adds one quote and skips a character,
    // jo_cl is copied, the quote before the comma clears quoted, and the comma closes the field as
    // di"jo_cl.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the single one, or the first of the pair
            // would end the field. Commas and line breaks inside quotes fall to the last branch
            // and are kept as data.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            // A comma closes the field even when nothing was read, so an empty reason between two
            // commas still counts as a column.
            fields << field;
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            // Only CR directly followed by LF ends a record outside quotes. The last field is
            // closed here, as no comma follows it, and a lone CR or LF is taken as part of the
            // field.
            fields << field;
            field.clear();
            records.push_back(fields);
            fields.clear();
            // Steps over the LF, which would otherwise begin the next record's first field.
            ++i;
        } else {
            field += c;
        }
    }
    // Text left over means that the last record was not closed by CR LF. Such a record is not in
    // records and gives no row, so the failure is told here.
    EXPECT_TRUE(fields.isEmpty() && field.isEmpty()) << "the report does not end with a line break";
    std::vector<TRow> rows;
    EXPECT_FALSE(records.empty());
    // EXPECT_FALSE goes on after a failure, and front() of an empty vector is undefined, hence the
    // return.
    if (records.empty())
        return rows;
    EXPECT_EQ(records.front(), (QStringList{QStringLiteral("usuario"), QStringLiteral("estado"), QStringLiteral("motivo"),
                                            QStringLiteral("lectura"), QStringLiteral("detalles")}));
    // Starts at 1 because record 0 is the header. value() gives an empty string for a column that
    // is not there, so a short record fails the checks and does not read out of range.
    for (size_t i = 1; i < records.size(); ++i) {
        EXPECT_EQ(records[i].size(), 5);
        EXPECT_EQ(records[i].value(3), AReading);
        // The fourth column has just been compared with AReading and the fifth is only counted;
        // neither goes into the row, which keeps the callers' expected rows to three values.
        rows.push_back({records[i].value(0), records[i].value(1), records[i].value(2)});
    }
    return rows;
}

// The fixture adds to the site the ways to run the program and to try a login. Its helpers are
// static and work on the inherited FSite, so there is one site for the suite and not a new one for
// each test.
class CommandLine : public zuntest::TProgramSite {
protected:
    // The site's shell with Firebird's own login variables set: the program
    // must not take them for the administrators'.
    static QProcessEnvironment Environment()
    {
        // The base class's function is named in full because this one hides it; a plain
        // Environment() would call itself without end.
        QProcessEnvironment env = TProgramSite::Environment();
        env.insert(QStringLiteral("ISC_USER"), QStringLiteral("intruso"));
        env.insert(QStringLiteral("ISC_PASSWORD"), QStringLiteral("secreto-del-entorno"));
        return env;
    }

    // Runs the program in the working folder, optionally behind a command
    // that changes the process's rights (setpriv ...).
    static TRun Zelmora(const QStringList& AArgs, const QStringList& APrefix = {},
                        const QProcessEnvironment& AEnv = Environment(), const QString& AWorkDir = {})
    {
        // The default arguments give the common run: no prefix, the environment with the
        // misleading login variables, the site's work folder. A caller that changes only the
        // folder or the environment must still pass the arguments before it, as {} for the prefix.
        const QString program = zuntest::BinDir() + QStringLiteral("/zelmora");
        QProcess p;
        // The working folder decides where relative paths of the command line lead, and the
        // Zelmora.ini of the run is taken from there too, as the test with the small disk shows by
        // copying it into its own folder.
        p.setWorkingDirectory(AWorkDir.isEmpty() ? FSite->WorkPath() : AWorkDir);
        p.setProcessEnvironment(AEnv);
        // With a prefix its first word is the program that is started and the rest goes before
        // zelmora: {setpriv, --clear-groups} and {--version} give setpriv --clear-groups zelmora
        // --version. Without one, front() would have nothing to take.
        if (APrefix.isEmpty())
            p.start(program, AArgs);
        else
            p.start(APrefix.front(), APrefix.mid(1) + QStringList{program} + AArgs);
        // Finish turns the started process into a TRun with exit status and both outputs. Tests
        // that must act while the program runs start a QProcess of their own and do not come
        // through here.
        return Finish(p);
    }

    // Empty parts are skipped, so the final line break adds no entry and a text of one line has
    // size 1. Blank lines in the output cannot be seen through this function.
    static QStringList Lines(const QString& AText) { return AText.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    // Only a refused login counts as "cannot log in"; any other failure fails
    // the test.
    static bool CanLogIn(const QString& AName, const QString& APassword)
    {
        // A login that failed for another reason than a refusal returns false as well, but it is
        // recorded as a failure first. So EXPECT_FALSE(CanLogIn(...)) cannot pass just because the
        // server is down.
        QString reason;
        const zuntest::TLogIn r = FSite->LogIn(AName, APassword, &reason);
        EXPECT_NE(r, zuntest::TLogIn::Failed) << reason.toStdString();
        return r == zuntest::TLogIn::Accepted;
    }
};

// For each layout the same command runs twice on the same old database. The first pass must create
// every account and the second must find every one there, and the second report replaces the first
// under the same name, which contains a blank.
TEST_F(CommandLine, ConvertsBothLayoutsAndTheReportMatchesTheServer)
{
    struct Case {
        // Handed to OldDatabase to choose the layout, and used again in the names of the database
        // and the report so that the two cases do not share files.
        const char* Layout;
        QStringList Names;
    };
    // The names hold what needs quoting in SQL, in CSV or in both: an apostrophe, a double quote,
    // a blank and letters outside ASCII. The first pass expects sysdba in lower case to be
    // created, so it is an account apart from SYSDBA and must not be on the target yet.
    const std::vector<Case> cases{
        {"2x", {QStringLiteral("ana_cl"), QStringLiteral("O'Brien_cl"), QStringLiteral("di\"jo_cl"),
                QStringLiteral("ñandú Pérez_cl"), QStringLiteral("sysdba")}},
        {"15", {QStringLiteral("pepe_cl15"), QStringLiteral("Mixto_cl15")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Layout);
        const QString old = OldDatabase(QStringLiteral("cl_%1.fdb").arg(QLatin1String(c.Layout)),
                                        QLatin1String(c.Layout), c.Names);
        const QString report = FSite->WorkFile(QStringLiteral("informe %1.csv").arg(QLatin1String(c.Layout)));
        for (const char* state : {"creada", "ya existía"}) {
            const TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--old"), old, QStringLiteral("--new"),
                                    Target(), QStringLiteral("--report"), report});
            ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
            const QStringList out = Lines(r.Out);
            ASSERT_EQ(out.size(), 2) << r.Out.toStdString();
            EXPECT_EQ(out[0], Success);
            const bool first = QLatin1String(state) == QLatin1String("creada");
            // With the five names of the first layout the first pass expects "5 creadas, 0 ya
            // existían" and the second "0 creadas, 5 ya existían".
            EXPECT_EQ(out[1], QStringLiteral("Cuentas: %1 creadas, %2 ya existían, 0 no creadas.")
                                  .arg(first ? c.Names.size() : 0)
                                  .arg(first ? 0 : c.Names.size()));
            EXPECT_TRUE(r.Err.isEmpty()) << r.Err.toStdString();  // not a terminal: no progress line

            std::vector<TRow> rows = ReadReport(report);
            std::vector<TRow> expected;
            for (const QString& n : c.Names)
                expected.push_back({n, QString::fromUtf8(state), {}});
            auto byName = [](const TRow& a, const TRow& b) { return a.Name < b.Name; };
            // Both lists are sorted by name, so this comparison checks the contents of the report
            // and leaves its order open. The order is checked where the two readers are compared.
            std::sort(rows.begin(), rows.end(), byName);
            std::sort(expected.begin(), expected.end(), byName);
            EXPECT_EQ(rows, expected);
        }
        const QSet<QString> users = TargetUsers();
        for (const QString& n : c.Names) {
            EXPECT_TRUE(users.contains(n)) << n.toStdString();
            // Without --passwords an account's password is its own name, so the name serves as
            // both arguments.
            EXPECT_TRUE(CanLogIn(n, n)) << n.toStdString();
        }
        QFile f(report);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // Searches the raw bytes because ReadReport does not give back the details column, where a
        // password could also turn up.
        EXPECT_FALSE(bytes.contains(FSite->LegacyPassword().toUtf8()) || bytes.contains(FSite->TargetInfo().Password.toUtf8()));
    }
}

// One account exists beforehand with a password of its own. The set of users is taken before and
// after the run, so an account created by the preview would show even if the output did not
// mention it.
TEST_F(CommandLine, DryRunListsTheOldAccountsWithTheirStateAndCreatesNothing)
{
    CreateOnTarget(QStringLiteral("ya_dr"), QStringLiteral("suya"));
    const QString old = OldDatabase(QStringLiteral("cl_dry.fdb"), QStringLiteral("2x"),
                                    {QStringLiteral("nuevo_dr"), QStringLiteral("ya_dr"), QStringLiteral(" borde_dr")});
    // Taken after ya_dr was created and before the program starts; a later snapshot would already
    // include anything the run had added.
    const QSet<QString> before = TargetUsers();
    const QString report = FSite->WorkFile(QStringLiteral("dry.csv"));
    const TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--dry-run"), QStringLiteral("--old"), old,
                            QStringLiteral("--new"), Target(), QStringLiteral("--report"), report});
    ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
    QStringList out = Lines(r.Out);
    // Five lines: how the old accounts were read, three accounts and the summary. The size is
    // asserted first because takeFirst and takeLast need a list that is not empty.
    ASSERT_EQ(out.size(), 5) << r.Out.toStdString();
    EXPECT_EQ(out.takeFirst(), QStringLiteral("lectura: servidor privado"));
    EXPECT_EQ(out.takeLast(), QStringLiteral("Vista previa: 2 cuentas por crear, 1 ya existen; no se creó ninguna."));
    out.sort();
    // On the console a name that begins with a blank is put in quotes, so that the blank can be
    // seen. The report below holds the same name without added quotes.
    EXPECT_EQ(out, (QStringList{QStringLiteral("por crear\t\" borde_dr\""), QStringLiteral("por crear\tnuevo_dr"),
                                QStringLiteral("ya existe\tya_dr")}));
    EXPECT_EQ(TargetUsers(), before);
    std::vector<TRow> rows = ReadReport(report);
    std::sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) { return a.Name < b.Name; });
    EXPECT_EQ(rows, (std::vector<TRow>{{QStringLiteral(" borde_dr"), QStringLiteral("por crear"), {}},
                                       {QStringLiteral("nuevo_dr"), QStringLiteral("por crear"), {}},
                                       {QStringLiteral("ya_dr"), QStringLiteral("ya existe"), {}}}));
    // ya_dr still logs in with suya, so the preview did not reset the password of the account it
    // found.
    EXPECT_TRUE(CanLogIn(QStringLiteral("ya_dr"), QStringLiteral("suya")));
}

// The names of a report in its order.
QStringList ReportNames(const std::vector<TRow>& ARows)
{
    QStringList names;
    for (const TRow& r : ARows)
        names << r.Name;
    return names;
}

TEST_F(CommandLine, TheFileReaderGivesTheServersNamesAndEveryAccountLogsIn)
{
    // Read both ways, the same names in the same order; then a conversion
    // that reads the file starts no server and creates every account.
    struct Case {
        const char* Layout;
        QStringList Names;
    };
    // Besides quotes and accents the names have a leading blank, two blanks in a row, a euro sign,
    // which Latin-1 does not have, and an apostrophe at the start. A reader that trims, joins
    // blanks or decodes wrongly would give other names than the server.
    const std::vector<Case> cases{
        {"2x", {QStringLiteral("ana_fr"), QStringLiteral("O'Brien_fr"), QStringLiteral("di\"jo_fr"),
                QStringLiteral("ñandú Pérez_fr"), QStringLiteral("sysdba"), QStringLiteral("Sysdba_fr"),
                QStringLiteral(" blanco_fr"), QStringLiteral("dos  blancos_fr"), QStringLiteral("Zoë €uro_fr")}},
        {"15", {QStringLiteral("pepe_fr15"), QStringLiteral("ñu_fr15"), QStringLiteral("sysDBA"),
                QStringLiteral("' comilla_fr15")}},
    };
    const QString marker = FSite->WorkFile(QStringLiteral("started_fr"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Layout);
        const QString old = OldDatabase(QStringLiteral("fr_%1.fdb").arg(QLatin1String(c.Layout)),
                                        QLatin1String(c.Layout), c.Names);
        const QString report = FSite->WorkFile(QStringLiteral("fr.csv"));
        const QStringList dry{QStringLiteral("--no-window"), QStringLiteral("--dry-run"), QStringLiteral("--old"),
                              old, QStringLiteral("--new"), Target(), QStringLiteral("--report"), report};
        TRun r = Zelmora(dry + QStringList{QStringLiteral("--reader"), QStringLiteral("server")});
        ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
        EXPECT_EQ(Lines(r.Out).value(0), QStringLiteral("lectura: servidor privado"));
        // Kept in the report's order as the reference for the file reader. A sorted copy is
        // compared with the names of the case, whose order in the old database is not assumed.
        const QStringList byServer = ReportNames(ReadReport(report));
        QStringList sorted = byServer;
        QStringList expected = c.Names;
        sorted.sort();
        expected.sort();
        EXPECT_EQ(sorted, expected);

        // The program in the stand-in's place leaves a mark should it start.
        zuntest::TLegacyProgramSwap swap(*FSite, QStringLiteral("#!/bin/sh\ntouch '%1'\nexit 3\n").arg(marker));
        ASSERT_TRUE(swap.Error().isEmpty()) << swap.Error().toStdString();
        // The same dry arguments and report path as before, with only the reader changed, so a
        // difference in the names can come only from the way of reading.
        r = Zelmora(dry + QStringList{QStringLiteral("--reader"), QStringLiteral("file")});
        ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
        EXPECT_EQ(Lines(r.Out).value(0), QStringLiteral("lectura: archivo (ODS 12.0)"));
        // Compared without sorting: the file reader must give the names in the same order as the
        // server did, not just the same set.
        EXPECT_EQ(ReportNames(ReadReport(report, QStringLiteral("archivo (ODS 12.0)"))), byServer);

        // "sysdba" may be there from an earlier run of the suite.
        const QSet<QString> before = TargetUsers();
        // Counting beforehand keeps the summary exact whether or not sysdba is there: of nine
        // names with one present, the run must say 8 created and 1 existing.
        qsizetype existed = 0;
        for (const QString& n : c.Names)
            existed += before.contains(n) ? 1 : 0;
        r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--reader"), QStringLiteral("file"),
                     QStringLiteral("--old"), old, QStringLiteral("--new"), Target()});
        ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
        EXPECT_EQ(Lines(r.Out), (QStringList{Success, QStringLiteral("Cuentas: %1 creadas, %2 ya existían, 0 no creadas.")
                                                          .arg(c.Names.size() - existed)
                                                          .arg(existed)}));
        // The script in the server's place would have made this file on being started. It covers
        // the preview and the conversion, as both ran while the script was in place.
        EXPECT_FALSE(QFileInfo::exists(marker)) << "the private legacy server was started";
        // Put back before the next case, whose first run reads through the server again and needs
        // the real program.
        ASSERT_TRUE(swap.Restore());
        const QSet<QString> users = TargetUsers();
        for (const QString& n : c.Names) {
            EXPECT_TRUE(users.contains(n)) << n.toStdString();
            EXPECT_TRUE(CanLogIn(n, n)) << n.toStdString();
        }
    }
}

TEST_F(CommandLine, AutoReadsThroughTheServerWhenItsDistributionIsThereAndTheFileOtherwise)
{
    // The runs are previews, so auto_1 is never created and the expected output differs between
    // cases only in its first line.
    const QString old = OldDatabase(QStringLiteral("auto.fdb"), QStringLiteral("2x"), {QStringLiteral("auto_1")});
    const QStringList dry{QStringLiteral("--no-window"), QStringLiteral("--dry-run"), QStringLiteral("--old"), old,
                          QStringLiteral("--new"), Target()};
    struct Case {
        // What goes into the ini section, the option on the command line and whether the server's
        // program is in place together decide the reading; the columns below hold one combination
        // per line.
        QString Ini;       // [Firebird25] reader, or none
        QStringList Args;  // --reader, which wins
        bool Distribution;
        const char* Reading;
    };
    // With nothing set, the presence of the distribution decides. reader=file wins over a
    // distribution that is there, and --reader auto wins over reader=file, so the fourth case goes
    // back to the server.
    const std::vector<Case> cases{
        {{}, {}, true, "servidor privado"},
        {{}, {}, false, "archivo (ODS 12.0)"},
        {QStringLiteral("reader=file\n"), {}, true, "archivo (ODS 12.0)"},
        {QStringLiteral("reader=file\n"), {QStringLiteral("--reader"), QStringLiteral("auto")}, true, "servidor privado"},
        {QStringLiteral("reader=auto\n"), {}, false, "archivo (ODS 12.0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Ini.toStdString() + c.Args.join(QLatin1Char(' ')).toStdString());
        ASSERT_TRUE(FSite->WriteIni(FSite->TargetInfo().Password, {}, c.Ini));
        // An optional, because the program is to be moved aside only in some cases and the object
        // must live until the run is over.
        std::optional<zuntest::TLegacyProgramSwap> aside;
        if (!c.Distribution) {
            aside.emplace(*FSite);
            ASSERT_TRUE(aside->Error().isEmpty()) << aside->Error().toStdString();
        }
        const TRun r = Zelmora(dry + c.Args);
        EXPECT_EQ(r.Status, 0) << r.Err.toStdString();
        EXPECT_EQ(Lines(r.Out), (QStringList{QStringLiteral("lectura: ") + QString::fromUtf8(c.Reading),
                                             QStringLiteral("por crear\tauto_1"),
                                             QStringLiteral("Vista previa: 1 cuentas por crear, 0 ya existen; no se "
                                                            "creó ninguna.")}));
        // The program returns to its place inside the loop, since the next case may expect the
        // distribution to be there.
        if (aside) {
            ASSERT_TRUE(aside->Restore());
        }
    }
    WriteIni(QString());
}

TEST_F(CommandLine, TheFileReaderReadsARealOldSecurityDatabaseAndReportsWhatItCannotRead)
{
    // The InterBase 6 security database (ODS 10.0, table USERS): SYSDBA only.
    const QString isc = FSite->WorkFile(QStringLiteral("isc.gdb"));
    // QFile::copy does not replace a file that exists, so a copy left by an earlier run has to go
    // first.
    QFile::remove(isc);
    ASSERT_TRUE(QFile::copy(zuntest::SourceDir() + QStringLiteral("/tests/ods/data/isc-ods10.0.gdb"), isc));
    TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--dry-run"), QStringLiteral("--reader"),
                      QStringLiteral("file"), QStringLiteral("--old"), isc, QStringLiteral("--new"), Target()});
    EXPECT_EQ(r.Status, 0) << r.Err.toStdString();
    // The old database's one account is SYSDBA and the preview counts 0 to create and 0 existing:
    // that account is left out of the list altogether.
    EXPECT_EQ(Lines(r.Out), (QStringList{QStringLiteral("lectura: archivo (ODS 10.0)"),
                                         QStringLiteral("Vista previa: 0 cuentas por crear, 0 ya existen; no se creó "
                                                        "ninguna.")}));

    // What the reader cannot read gets the connection box with its reason.
    const QString none = OldDatabase(QStringLiteral("fr_none.fdb"), QStringLiteral("none"), {});
    const QString text = FSite->WorkFile(QStringLiteral("texto.fdb"));
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    // 8192 bytes of the letter x: large enough to be read as pages, but with no valid database
    // header.
    t.write(QByteArray(8192, 'x'));
    t.close();
    const QString truncated = FSite->WorkFile(QStringLiteral("cortada.gdb"));
    QFile::remove(truncated);
    ASSERT_TRUE(QFile::copy(isc, truncated));
    // Cuts the copy to 12288 bytes, so it still begins like a database and ends too early. The
    // reader has to report this and not return the accounts it found so far.
    ASSERT_TRUE(QFile::resize(truncated, 3 * 4096));
    struct Case {
        QString Old;
        QString Says;
    };
    // For the last two files the text looked for is the file's own path, because the reason must
    // name the file; for the database without a users table it is the message itself.
    for (const Case& c : {Case{none, QStringLiteral("No se pudo determinar el nombre de la tabla de usuarios.")},
                          Case{text, text}, Case{truncated, truncated}}) {
        SCOPED_TRACE(c.Old.toStdString());
        r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--reader"), QStringLiteral("file"),
                     QStringLiteral("--old"), c.Old, QStringLiteral("--new"), Target()});
        EXPECT_EQ(r.Status, 1);
        const QStringList err = Lines(r.Err);
        // The two checks that follow read err[0] and err[1], so the size is asserted and not just
        // expected.
        ASSERT_GE(err.size(), 2) << r.Err.toStdString();
        // The file read connects to nothing: a first line of its own.
        EXPECT_EQ(err[0], QStringLiteral("No es posible leer el archivo de la base de datos de usuarios de la versión "
                                         "anterior de Firebird."));
        EXPECT_TRUE(err[1].startsWith(QStringLiteral("Error: "))) << r.Err.toStdString();
        EXPECT_TRUE(r.Err.contains(c.Says)) << r.Err.toStdString();
        EXPECT_TRUE(r.Out.isEmpty()) << r.Out.toStdString();
    }
}

// The stored forms of a password as Firebird wrote them, from the published
// algorithm. The client sends the DES crypt of the password with the salt
// "9z", less the salt (11 characters); 1.5 stored the same crypt of that
// again, 2.x a 12-character salt and the base-64 SHA-1 of salt, user name and
// what the client sends.
QByteArray ClientCrypt(const QByteArray& APassword)
{
    // crypt_r wants its work area zeroed before the first call, which the empty braces do.
    struct crypt_data data {};
    const char* c = ::crypt_r(APassword.constData(), "9z", &data);
    // The result points into data, so it is copied into the QByteArray before data goes out of
    // scope. Of the 13 characters mid(2) drops the salt and leaves 11; a null result gives an
    // empty array.
    return c ? QByteArray(c).mid(2) : QByteArray();
}

// The second pass takes the 11 characters of the first as its password. DES crypt uses only the
// first eight characters of a password, so the last three have no effect on the result.
QByteArray Crypt15(const QByteArray& APassword) { return ClientCrypt(ClientCrypt(APassword)); }

// The salt stands in clear before the hash because the server needs it to repeat the calculation.
// 12 characters of salt and 28 of base-64 for the 20 bytes of SHA-1 make 40 in all.
QByteArray Hash2x(const QByteArray& AUser, const QByteArray& APassword, const QByteArray& ASalt)
{
    return ASalt + QCryptographicHash::hash(ASalt + AUser + ClientCrypt(APassword), QCryptographicHash::Sha1).toBase64();
}

// Stored passwords are written into the old database by hand, then the accounts are converted with
// --passwords keep. A login with the original password shows that the stored form arrived
// unchanged, since the program is never given the password itself.
TEST_F(CommandLine, KeptPasswordsLogInThroughLegacyAuth)
{
    // Checks the helper first: if crypt_r gave nothing for this salt, the stored values would be
    // wrong and the logins would fail for a reason outside the program.
    EXPECT_EQ(ClientCrypt("masterkey").size(), 11);
    struct Account {
        QString Name;
        QByteArray Stored;
        QString Password;  // what logs in; empty: none is stored
    };
    // One stored value in the 2.x form, one in the 1.5 form although the table has the 2.x layout,
    // and one account with none. The third cannot be carried over and makes the runs end with
    // status 3.
    const std::vector<Account> accounts{
        {QStringLiteral("KEEP_DOSX"), Hash2x("KEEP_DOSX", "clave2x", "AbCdEfGhIjKl"), QStringLiteral("clave2x")},
        {QStringLiteral("KEEP_QUINCE"), Crypt15("uno-cinco"), QStringLiteral("uno-cinco")},
        {QStringLiteral("KEEP_NADA"), QByteArray(), QString()},
    };
    QStringList names;
    for (const Account& a : accounts)
        names << a.Name;
    const QString old = OldDatabase(QStringLiteral("keep.fdb"), QStringLiteral("2x"), names);
    // OldDatabase takes only names, so the stored passwords are set afterwards through isql on the
    // same file. The account without one gets no update.
    QString sql = QStringLiteral("connect %1 user 'SYSDBA';\n").arg(SqlText(old));
    for (const Account& a : accounts) {
        if (!a.Stored.isEmpty())
            sql += QStringLiteral("update RDB$USERS set RDB$PASSWD = %1 where RDB$USER_NAME = %2;\n")
                       .arg(SqlText(QString::fromLatin1(a.Stored)), SqlText(a.Name));
    }
    sql += QStringLiteral("commit;\n");
    QProcess isql;
    // Starts from the plain system environment, because the fixture's Environment() sets ISC_USER
    // and ISC_PASSWORD to a login that does not exist. FIREBIRD and FIREBIRD_LOCK then point isql
    // to the legacy folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), FSite->LegacyRoot());
    env.insert(QStringLiteral("FIREBIRD_LOCK"), FSite->LegacyRoot() + QStringLiteral("/lock"));
    isql.setProcessEnvironment(env);
    isql.setProcessChannelMode(QProcess::MergedChannels);
    // With -bail isql stops at the first failing statement and ends with a status other than 0,
    // which the check of the exit code needs in order to notice a failed update.
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-bail")});
    isql.write(sql.toUtf8());
    // Closing its input is what ends isql; without it the wait below would run into its limit of
    // 60 seconds.
    isql.closeWriteChannel();
    ASSERT_TRUE(isql.waitForFinished(60000));
    ASSERT_EQ(isql.exitCode(), 0) << isql.readAll().toStdString();

    // The order matters. The file reader goes first and creates two accounts; the server reader
    // then finds those two, and both must report the third as having no password.
    for (const char* reader : {"file", "server"}) {
        SCOPED_TRACE(reader);
        const TRun dry = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--dry-run"), QStringLiteral("--passwords"),
                                  QStringLiteral("keep"), QStringLiteral("--reader"), QLatin1String(reader),
                                  QStringLiteral("--old"), old, QStringLiteral("--new"), Target()});
        ASSERT_EQ(dry.Status, 0) << dry.Err.toStdString();
        // Skips the line with the reading and takes the three account lines, leaving out the
        // summary.
        QStringList listed = Lines(dry.Out).mid(1, 3);
        listed.sort();
        const bool first = QLatin1String(reader) == QLatin1String("file");
        const QString state = first ? QStringLiteral("por crear") : QStringLiteral("ya existe");
        QStringList expected{state + QStringLiteral("\tKEEP_DOSX"), QStringLiteral("sin contraseña\tKEEP_NADA"),
                             state + QStringLiteral("\tKEEP_QUINCE")};
        expected.sort();
        EXPECT_EQ(listed, expected);

        const QString report = FSite->WorkFile(QStringLiteral("keep.csv"));
        const TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--passwords"), QStringLiteral("keep"),
                                QStringLiteral("--reader"), QLatin1String(reader), QStringLiteral("--old"), old,
                                QStringLiteral("--new"), Target(), QStringLiteral("--report"), report});
        // Status 3 in both rounds, because KEEP_NADA is refused each time, even when the other two
        // already exist.
        EXPECT_EQ(r.Status, 3) << r.Err.toStdString();
        EXPECT_TRUE(r.Err.contains(QStringLiteral("KEEP_NADA: sin contraseña en la base anterior"))) << r.Err.toStdString();
        EXPECT_EQ(Lines(r.Out).value(0), QStringLiteral("Cuentas: %1 creadas, %2 ya existían, 1 no creadas.")
                                             .arg(first ? 2 : 0)
                                             .arg(first ? 0 : 2));
        QFile f(report);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        for (const Account& a : accounts) {
            // An empty array is contained in any text, so the account without a stored password
            // would fail the search below for no reason.
            if (a.Stored.isEmpty())
                continue;
            // The stored form opens a login through the legacy protocol just as it is, so it must
            // appear neither on the console, in the preview included, nor in the report.
            EXPECT_FALSE(r.Out.toUtf8().contains(a.Stored) || r.Err.toUtf8().contains(a.Stored)
                         || dry.Out.toUtf8().contains(a.Stored) || bytes.contains(a.Stored));
        }
    }
    for (const Account& a : accounts) {
        SCOPED_TRACE(a.Name.toStdString());
        if (a.Password.isEmpty()) {
            EXPECT_FALSE(TargetUsers().contains(a.Name));
            continue;
        }
        EXPECT_TRUE(CanLogIn(a.Name, a.Password));
        // The password must be the kept one alone. If the program had fallen back to the name as
        // password, this login would be accepted.
        EXPECT_FALSE(CanLogIn(a.Name, a.Name));
    }
    // With true, TargetUsers lists only the accounts that hold the right to create databases, so
    // the new account must have been given it too.
    EXPECT_TRUE(TargetUsers(true).contains(QStringLiteral("KEEP_DOSX")));
}

// The accounts of the target whose names begin with APrefix, each as
// "NAME|PLUGIN" (the user manager that holds it), sorted.
QStringList AccountsWithPlugins(const zuntest::TLegacySite& ASite, const QString& APrefix)
{
    // The query puts ROW: before each value so that rows can be told from the headings and blank
    // lines of isql. An account held by two user managers gives two entries.
    QString out;
    EXPECT_TRUE(ASite.RunIsqlOnTarget(QStringLiteral("select 'ROW:' || trim(sec$user_name) || '|' || trim(sec$plugin) "
                                                     "from sec$users where sec$user_name starting with %1;")
                                          .arg(SqlText(APrefix)),
                                      &out))
        << out.toStdString();
    QStringList rows;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const qsizetype at = line.indexOf(QStringLiteral("ROW:"));
        // A line that has ROW: within apostrophes is the text of the statement and not a result.
        // From ROW:LUM_SRP|Srp the part after the four characters is kept, LUM_SRP|Srp.
        if (at >= 0 && !line.contains(QStringLiteral("'ROW:'")))
            rows << line.mid(at + 4).trimmed();
    }
    rows.sort();
    return rows;
}

// Two of the four old names are on the target beforehand, one held by the legacy manager and one
// by the default manager. Only the first counts as existing when the new accounts go to
// Legacy_UserManager.
TEST_F(CommandLine, LegacyUserManagerTakesTheAccountsAndLeavesItsOwnAsTheyAre)
{
    QString out;
    ASSERT_TRUE(FSite->RunIsqlOnTarget(
        QStringLiteral("create user LUM_YA password 'suya' using plugin Legacy_UserManager;\n"
                       "create user LUM_SRP password 'desrp';\n"),
        &out))
        << out.toStdString();
    const QStringList names{QStringLiteral("LUM_UNO"), QStringLiteral("LUM_DOS"), QStringLiteral("LUM_YA"),
                            QStringLiteral("LUM_SRP")};
    const QString old = OldDatabase(QStringLiteral("lum.fdb"), QStringLiteral("2x"), names);
    WriteIni(QStringLiteral("usermanager=Legacy_UserManager\npasswords=random\n"));

    // An Srp account of the same name is no account of the legacy manager.
    const TRun dry = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--dry-run"), QStringLiteral("--old"), old,
                              QStringLiteral("--new"), Target()});
    ASSERT_EQ(dry.Status, 0) << dry.Err.toStdString();
    QStringList listed = Lines(dry.Out).mid(1, 4);
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("por crear\tLUM_DOS"), QStringLiteral("por crear\tLUM_SRP"),
                                   QStringLiteral("por crear\tLUM_UNO"), QStringLiteral("ya existe\tLUM_YA")}));
    EXPECT_EQ(Lines(dry.Out).constLast(),
              QStringLiteral("Vista previa: 3 cuentas por crear, 1 ya existen; no se creó ninguna."));

    // The rerun (names as passwords this time: no second file) finds them all.
    for (const char* passwords : {"random", "name"}) {
        SCOPED_TRACE(passwords);
        // The random round comes first and makes 3 accounts besides the one that exists. The round
        // with names then finds 4, which shows that the rerun looks in the legacy manager too.
        const bool first = QLatin1String(passwords) == QLatin1String("random");
        const TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--old"), old, QStringLiteral("--new"),
                                Target(), QStringLiteral("--passwords"), QLatin1String(passwords)});
        ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
        EXPECT_TRUE(r.Out.contains(QStringLiteral("Las cuentas nuevas son de Legacy_UserManager"))) << r.Out.toStdString();
        EXPECT_EQ(Lines(r.Out).constLast(), first ? QStringLiteral("Cuentas: 3 creadas, 1 ya existían, 0 no creadas.")
                                                  : QStringLiteral("Cuentas: 0 creadas, 4 ya existían, 0 no creadas."));
    }
    // The ini goes back to its plain form before the checks, so a failed ASSERT further down
    // leaves no setting behind for the next test.
    WriteIni(QString());
    // Five entries for four names: LUM_SRP is now held by both managers, and its Srp entry was not
    // replaced.
    EXPECT_EQ(AccountsWithPlugins(*FSite, QStringLiteral("LUM_")),
              (QStringList{QStringLiteral("LUM_DOS|Legacy_UserManager"), QStringLiteral("LUM_SRP|Legacy_UserManager"),
                           QStringLiteral("LUM_SRP|Srp"), QStringLiteral("LUM_UNO|Legacy_UserManager"),
                           QStringLiteral("LUM_YA|Legacy_UserManager")}));
    // Exactly one file, although two runs were made: only the random round writes passwords. It is
    // removed after reading because later tests assert that there is none.
    const QStringList files = PasswordFiles();
    ASSERT_EQ(files.size(), 1);
    const std::vector<std::pair<QString, QString>> rows = ReadPasswords(FSite->WorkFile(files.front()));
    EXPECT_TRUE(QFile::remove(FSite->WorkFile(files.front())));
    // The three accounts that were created, LUM_SRP among them. That name therefore logs in with
    // its random password and, as checked below, still with desrp.
    ASSERT_EQ(rows.size(), size_t(3));
    for (const auto& [name, password] : rows) {
        EXPECT_TRUE(CanLogIn(name, password)) << name.toStdString();  // only Legacy_Auth knows it
        EXPECT_FALSE(CanLogIn(name, name)) << name.toStdString();
    }
    EXPECT_TRUE(CanLogIn(QStringLiteral("LUM_YA"), QStringLiteral("suya")));
    EXPECT_TRUE(CanLogIn(QStringLiteral("LUM_SRP"), QStringLiteral("desrp")));
    // Asks about the two accounts that did not exist in any manager before the run.
    const QSet<QString> creators = TargetUsers(true);
    for (const char* n : {"LUM_UNO", "LUM_DOS"})
        EXPECT_TRUE(creators.contains(QLatin1String(n))) << n;
}

TEST_F(CommandLine, ATargetThatWouldRefuseLegacyLoginsGetsTheBoxAndNothingIsCreated)
{
    struct Case {
        const char* Name;
        // Written to the file that firebird_conf in Zelmora.ini points to, so the checks of the
        // configuration can be tried without touching the running target's own file.
        QByteArray Conf;       // the firebird.conf the run is pointed at; empty: none there
        QStringList Options;   // beside --passwords
        int Status;
        QStringList Says;      // in what the run printed on standard error
    };
    const QString conf = FSite->WorkFile(QStringLiteral("otro-firebird.conf"));
    // The cases cover a value that lacks the legacy plugin, a file whose one line is commented out
    // and so sets nothing, and a key given twice with different letter case, where the last line
    // counts and its number is told. The contradictory options end with 2, the others with 1.
    const std::vector<Case> cases{
        {"only Srp", "AuthServer = Srp\nWireCrypt = Enabled\n", {QStringLiteral("keep")}, 1,
         {QStringLiteral("%1, línea 1: AuthServer = Srp; cámbiela por AuthServer = Srp, Legacy_Auth").arg(conf),
          QStringLiteral("No se creó ninguna cuenta.")}},
        {"nothing set", "# AuthServer = Srp, Legacy_Auth\n", {QStringLiteral("random"), QStringLiteral("--usermanager"),
                                                                QStringLiteral("Legacy_UserManager")}, 1,
         {QStringLiteral("%1 no define AuthServer (Firebird 3.0 toma entonces Srp): agregue la línea AuthServer = Srp, "
                         "Legacy_Auth").arg(conf),
          QStringLiteral("%1 no define WireCrypt (Firebird 3.0 toma entonces Required): agregue la línea WireCrypt = "
                         "Enabled").arg(conf),
          QStringLiteral("%1 no define UserManager (Firebird 3.0 toma entonces Srp): agregue la línea UserManager = Srp, "
                         "Legacy_UserManager").arg(conf)}},
        {"wire crypt required at last", "AuthServer = Srp, Legacy_Auth\nWireCrypt = Enabled\nwirecrypt = REQUIRED\n",
         {QStringLiteral("keep")}, 1,
         {QStringLiteral("%1, línea 3: wirecrypt = REQUIRED; cámbiela por WireCrypt = Enabled").arg(conf)}},
        // Both on the command line: a command line that cannot be used.
        {"both user managers asked for", "AuthServer = Srp, Legacy_Auth\nWireCrypt = Enabled\n",
         {QStringLiteral("keep"), QStringLiteral("--usermanager"), QStringLiteral("Srp")}, 2,
         {QStringLiteral("--passwords keep y --usermanager Srp")}},
    };
    const QString old = OldDatabase(QStringLiteral("lum_box.fdb"), QStringLiteral("2x"), {QStringLiteral("LUMBOX_UNO")});
    WriteIni(QStringLiteral("firebird_conf=%1\n").arg(conf));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile f(conf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(c.Conf), c.Conf.size());
        f.close();
        // Preview and real run must refuse alike. The empty string stands for no option and is
        // tested by its first character, so no empty argument reaches the program.
        for (const char* dry : {"--dry-run", ""}) {
            QStringList args{QStringLiteral("--no-window"), QStringLiteral("--old"), old, QStringLiteral("--new"),
                             Target(), QStringLiteral("--passwords")};
            args << c.Options;
            if (*dry)
                args << QLatin1String(dry);
            const TRun r = Zelmora(args);
            EXPECT_EQ(r.Status, c.Status) << r.Err.toStdString();
            for (const QString& s : c.Says)
                EXPECT_TRUE(r.Err.contains(s)) << s.toStdString() << "\n in: " << r.Err.toStdString();
            EXPECT_TRUE(r.Out.isEmpty()) << r.Out.toStdString();
        }
    }
    // Srp from Zelmora.ini: the configuration's box, which names both keys.
    WriteIni(QStringLiteral("firebird_conf=%1\nusermanager=Srp\n").arg(conf));
    // Here the contradiction lies between the option keep and the ini's usermanager=Srp. With one
    // side in the file it is a configuration error with status 1, and not the status 2 of two
    // options that exclude each other.
    for (const char* dry : {"--dry-run", ""}) {
        QStringList args{QStringLiteral("--no-window"), QStringLiteral("--old"), old, QStringLiteral("--new"), Target(),
                         QStringLiteral("--passwords"), QStringLiteral("keep")};
        if (*dry)
            args << QLatin1String(dry);
        const TRun r = Zelmora(args);
        EXPECT_EQ(r.Status, 1) << r.Err.toStdString();
        for (const char* says : {"No es posible leer el archivo de configuración", "passwords=keep", "usermanager es Srp"})
            EXPECT_TRUE(r.Err.contains(QString::fromUtf8(says))) << says << "\n in: " << r.Err.toStdString();
    }
    WriteIni(QStringLiteral("firebird_conf=%1\n").arg(conf));
    // Checked after the refused runs together: had one of them gone on, the account would be
    // there. The run with random passwords must not have left a file either.
    EXPECT_FALSE(TargetUsers().contains(QStringLiteral("LUMBOX_UNO")));
    EXPECT_TRUE(PasswordFiles().isEmpty());

    // A file that cannot be read: named in a warning, and the run goes on.
    ASSERT_TRUE(QFile::remove(conf));
    const TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--old"), old, QStringLiteral("--new"), Target(),
                            QStringLiteral("--passwords"), QStringLiteral("keep")});
    WriteIni(QString());
    // The run got as far as the accounts, which shows that the unreadable firebird.conf only gave
    // a warning. Status 3 comes from the one account, whose password is not stored.
    EXPECT_EQ(r.Status, 3) << r.Err.toStdString();  // the old account has no stored password
    EXPECT_TRUE(r.Err.startsWith(QStringLiteral("No es posible leer %1 de la configuración del servidor Firebird 3.0 "
                                                "([Firebird30] firebird_conf de Zelmora.ini)")
                                     .arg(conf)))
        << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains(QStringLiteral("LUMBOX_UNO: sin contraseña en la base anterior"))) << r.Err.toStdString();
}

TEST_F(CommandLine, TheStockMasterkeyOfTheLegacySysdbaIsToldAndLeftAlone)
{
    // Both stored values use the same user and salt, so the two rounds differ only in the password
    // behind them.
    const QByteArray stock = Hash2x("SYSDBA", "masterkey", "Zq3Rt7Uv9Wx1");
    const QByteArray other = Hash2x("SYSDBA", "no-es-la-de-fabrica", "Zq3Rt7Uv9Wx1");
    const QString old = OldDatabase(QStringLiteral("lum_mk.fdb"), QStringLiteral("2x"), {QStringLiteral("MK_UNO")});
    const QString statement = QStringLiteral("ALTER USER SYSDBA PASSWORD '…' USING PLUGIN Legacy_UserManager");
    QString out;
    for (const QByteArray& stored : {stock, other}) {
        const bool isStock = stored == stock;
        SCOPED_TRACE(isStock ? "masterkey" : "another password");
        // The row is written straight into the manager's table, which allows a stored form of the
        // test's choice. The delete clears the row of the round before, or the insert would meet
        // an existing SYSDBA.
        ASSERT_TRUE(FSite->RunIsqlOnTarget(QStringLiteral("delete from plg$users where plg$user_name = 'SYSDBA';\n"
                                                          "insert into plg$users (plg$user_name, plg$passwd) values "
                                                          "('SYSDBA', %1);")
                                               .arg(SqlText(QString::fromLatin1(stored))),
                                           &out))
            << out.toStdString();
        const TRun dry = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--dry-run"), QStringLiteral("--old"), old,
                                  QStringLiteral("--new"), Target(), QStringLiteral("--usermanager"),
                                  QStringLiteral("Legacy_UserManager")});
        const TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--old"), old, QStringLiteral("--new"),
                                Target(), QStringLiteral("--usermanager"), QStringLiteral("Legacy_UserManager")});
        ASSERT_EQ(dry.Status, 0) << dry.Err.toStdString();
        ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
        // Compared with isStock and not just expected: the advice must appear for masterkey and
        // must be absent for the other password, in the preview as well as in the real run.
        EXPECT_EQ(dry.Out.contains(statement), isStock) << dry.Out.toStdString();
        EXPECT_EQ(r.Out.contains(statement), isStock) << r.Out.toStdString();
        if (isStock) {
            EXPECT_TRUE(dry.Out.contains(QStringLiteral("contraseña de fábrica (masterkey)")));
            EXPECT_TRUE(CanLogIn(QStringLiteral("SYSDBA"), QStringLiteral("masterkey")));  // still so: never changed
        }
        // The stored form is searched in both runs and both streams, because a message about this
        // password is where it might slip out.
        for (const TRun* run : {&dry, &r})
            EXPECT_FALSE(run->Out.toUtf8().contains(stored) || run->Err.toUtf8().contains(stored));
    }
    // Takes the legacy SYSDBA away again, so later runs with this user manager do not meet it.
    EXPECT_TRUE(FSite->RunIsqlOnTarget(QStringLiteral("delete from plg$users where plg$user_name = 'SYSDBA';"), &out))
        << out.toStdString();
}

TEST_F(CommandLine, ExitStatusesFromRealCauses)
{
    // 3: everything ran, but the server refused an account.
    const QString tooLong = QStringLiteral("largo_cl_") + QString(40, QLatin1Char('n'));
    // One name of 49 characters, more than the 31 that Firebird 3.0 allows, one that is accepted
    // and one that is empty. The refusals come from the server itself and must not keep corto_cl
    // from being created between them.
    const QString old = OldDatabase(QStringLiteral("cl_fail.fdb"), QStringLiteral("2x"),
                                    {tooLong, QStringLiteral("corto_cl"), QString()});
    const QString report = FSite->WorkFile(QStringLiteral("fail.csv"));
    TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--old"), old, QStringLiteral("--new"), Target(),
                      QStringLiteral("--report"), report});
    EXPECT_EQ(r.Status, 3);
    // The refused accounts are listed in the order of the old database, with the server's own
    // reason. The empty name is shown as a pair of quotes, as nothing would stand before the colon
    // otherwise.
    EXPECT_EQ(Lines(r.Err), (QStringList{
                                QStringLiteral("No es posible crear los usuarios en la base de datos de seguridad de "
                                               "Firebird 3.0.x"),
                                QStringLiteral("Cuentas no creadas:"),
                                tooLong + QStringLiteral(": Name longer than database column size"),
                                QStringLiteral("\"\": Zero length identifiers are not allowed")}));
    // One line only: the sentence of success is missing when an account was refused.
    EXPECT_EQ(Lines(r.Out), QStringList{QStringLiteral("Cuentas: 1 creadas, 0 ya existían, 2 no creadas.")});
    std::vector<TRow> rows = ReadReport(report);
    std::sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) { return a.Name < b.Name; });
    // Sorted by name, the empty one comes first, then corto_cl, then largo. In the report the
    // empty name is an empty field, without the quotes of the console.
    EXPECT_EQ(rows, (std::vector<TRow>{{QString(), QStringLiteral("no creada"),
                                        QStringLiteral("Zero length identifiers are not allowed")},
                                       {QStringLiteral("corto_cl"), QStringLiteral("creada"), {}},
                                       {tooLong, QStringLiteral("no creada"),
                                        QStringLiteral("Name longer than database column size")}}));
    EXPECT_TRUE(CanLogIn(QStringLiteral("corto_cl"), QStringLiteral("corto_cl")));

    // 1: a step failed, and its box is on standard error, one line per break.
    r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--old"), FSite->WorkFile(QStringLiteral("no-hay.fdb")),
                 QStringLiteral("--new"), Target()});
    // A failed step gives 1 and not 3: no account was tried, so there is no summary and standard
    // output stays empty.
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(Lines(r.Err), (QStringList{QStringLiteral("No es posible encontrar la base de datos de usuarios"),
                                         QStringLiteral("de la versión anterior de Firebird o no es la correcta.")}));
    EXPECT_TRUE(r.Out.isEmpty());

    // 2: the command line cannot be used; nothing runs.
    for (const QStringList& args :
         {QStringList{QStringLiteral("--frobnicate")}, QStringList{QStringLiteral("--no-window"), QStringLiteral("--old")},
          QStringList{QStringLiteral("--dry-run")},
          QStringList{QStringLiteral("--no-window"), QStringLiteral("--report"),
                      FSite->WorkFile(QStringLiteral("no-such-folder/r.csv"))}}) {
        // An unknown option, --old without its value, --dry-run without --no-window and a report
        // in a folder that does not exist. These are found before the conversion begins, and the
        // message starts with the program's name and not with a box.
        r = Zelmora(args);
        EXPECT_EQ(r.Status, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.Err.startsWith(QStringLiteral("zelmora: "))) << r.Err.toStdString();
        EXPECT_TRUE(r.Out.isEmpty());
    }
    r = Zelmora({QStringLiteral("--version")});
    EXPECT_EQ(r.Status, 0);
    EXPECT_TRUE(r.Out.startsWith(QStringLiteral("zelmora "))) << r.Out.toStdString();
}

TEST_F(CommandLine, WithoutADisplayTheWindowIsNotOpenedButExplained)
{
    // No arguments ask for the window, and the environment has no display. The program must notice
    // this itself, because Qt would end the process by an abort, which shells show as 128 + 6 =
    // 134.
    const TRun r = Zelmora({});
    EXPECT_EQ(r.Status, 2);  // not Qt's abort (134)
    EXPECT_TRUE(r.Err.contains(QStringLiteral("no hay una pantalla disponible"))) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains(QStringLiteral("zelmora --no-window"))) << r.Err.toStdString();
}

TEST_F(CommandLine, PathsWithBlanksAndNonAsciiLettersGivenRelative)
{
    // The folder has to be there before OldDatabase can create the file in it.
    ASSERT_TRUE(QDir(FSite->WorkPath()).mkpath(QStringLiteral("datos con espacio")));
    OldDatabase(QStringLiteral("datos con espacio/señal ñ.fdb"), QStringLiteral("2x"), {QStringLiteral("rel_cl")});
    // The path is passed as it is, relative, so it can be found only from the working folder that
    // Zelmora sets for the child process.
    const TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--old"),
                            QStringLiteral("datos con espacio/señal ñ.fdb"), QStringLiteral("--new"), Target()});
    EXPECT_EQ(r.Status, 0) << r.Err.toStdString();
    EXPECT_TRUE(CanLogIn(QStringLiteral("rel_cl"), QStringLiteral("rel_cl")));
}

TEST_F(CommandLine, RandomPasswordsGoOnlyToAPrivateFile)
{
    CreateOnTarget(QStringLiteral("exist_rp"), QStringLiteral("suya"));
    const QStringList names{QStringLiteral("uno_rp"), QStringLiteral("O'Brien_rp"), QStringLiteral("exist_rp")};
    const QString old = OldDatabase(QStringLiteral("cl_rp.fdb"), QStringLiteral("2x"), names);
    const QString report = FSite->WorkFile(QStringLiteral("rp.csv"));
    // The check for exactly one file after the run needs a folder without any before it.
    ASSERT_TRUE(PasswordFiles().isEmpty());
    const TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--passwords"), QStringLiteral("random"),
                            QStringLiteral("--old"), old, QStringLiteral("--new"), Target(), QStringLiteral("--report"),
                            report});
    ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
    const QStringList files = PasswordFiles();
    ASSERT_EQ(files.size(), 1);
    const QString file = FSite->WorkFile(files.front());
    // Qt's flags hold one hex digit each for owner, current user, group and others. Mode 0600 seen
    // by its owner is 0x6600, read and write in the first two digits; a bit for group or others
    // would make the comparison fail.
    EXPECT_EQ(QFileInfo(file).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(Lines(r.Out), (QStringList{Success,
                                         QStringLiteral("Las contraseñas de las cuentas nuevas están en %1: "
                                                        "entréguelas a sus usuarios y borre el archivo.")
                                             .arg(file),
                                         QStringLiteral("Cuentas: 2 creadas, 1 ya existían, 0 no creadas.")}));

    std::vector<std::pair<QString, QString>> rows = ReadPasswords(file);
    // Sorted so that the fixed positions below hold: the capital O comes before the small u.
    std::sort(rows.begin(), rows.end());
    ASSERT_EQ(rows.size(), size_t(2));  // the account that existed is not in it
    EXPECT_EQ(rows[0].first, QStringLiteral("O'Brien_rp"));
    EXPECT_EQ(rows[1].first, QStringLiteral("uno_rp"));
    QFile reportFile(report);
    ASSERT_TRUE(reportFile.open(QIODevice::ReadOnly));
    const QByteArray reportBytes = reportFile.readAll();
    for (const auto& [name, password] : rows) {
        EXPECT_EQ(password.size(), 20);
        EXPECT_TRUE(CanLogIn(name, password)) << name.toStdString();
        EXPECT_FALSE(CanLogIn(name, name)) << name.toStdString();
        // Standard output names the file but never a password, and neither the error stream nor
        // the report has one, so the file is the only place to find them.
        EXPECT_FALSE(r.Out.contains(password) || r.Err.contains(password) || reportBytes.contains(password.toUtf8()));
    }
    EXPECT_TRUE(CanLogIn(QStringLiteral("exist_rp"), QStringLiteral("suya")));  // untouched
    // Removed because the following tests assert that no passwords file is there when they begin.
    EXPECT_TRUE(QFile::remove(file));
}

TEST_F(CommandLine, NamesAsTheServerStoresThemAndExactInThePasswordsFile)
{
    // Trailing blanks, a leading = that a spreadsheet would take as a formula, and a comma, which
    // forces quotes in a CSV field.
    const QString old = OldDatabase(QStringLiteral("cl_ns.fdb"), QStringLiteral("2x"),
                                    {QStringLiteral("cola_ns  "), QStringLiteral("=suma_ns"), QStringLiteral("c,oma_ns")});
    const QString report = FSite->WorkFile(QStringLiteral("ns.csv"));
    TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--passwords"), QStringLiteral("random"),
                      QStringLiteral("--old"), old, QStringLiteral("--new"), Target(), QStringLiteral("--report"), report});
    ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
    ASSERT_EQ(PasswordFiles().size(), 1);
    const QString file = FSite->WorkFile(PasswordFiles().front());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Split by hand and not read with ReadPasswords, since the test is about the exact characters
    // of each line. Header and three accounts make four lines.
    QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    std::map<QString, QString> passwords;
    // Cut at the last comma, because a name may hold commas itself: the line for c,oma_ns gives
    // the key "c,oma_ns" with its quotes, which is why the lookup below writes them.
    for (const QString& l : lines.mid(1))
        passwords[l.left(l.lastIndexOf(QLatin1Char(',')))] = l.mid(l.lastIndexOf(QLatin1Char(',')) + 1);
    // Each name as it logs in: no blanks after it, no apostrophe before it.
    ASSERT_EQ(passwords.size(), size_t(3));
    EXPECT_TRUE(CanLogIn(QStringLiteral("cola_ns"), passwords[QStringLiteral("cola_ns")]));
    EXPECT_TRUE(CanLogIn(QStringLiteral("=suma_ns"), passwords[QStringLiteral("=suma_ns")]));
    EXPECT_TRUE(CanLogIn(QStringLiteral("c,oma_ns"), passwords[QStringLiteral("\"c,oma_ns\"")]));
    EXPECT_TRUE(QFile::remove(file));
    // The report keeps its formula guard.
    std::vector<TRow> rows = ReadReport(report);
    std::sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) { return a.Name < b.Name; });
    // The apostrophe sorts before the letters, so the guarded name is first. cola_ns has lost its
    // two trailing blanks in the report as well.
    EXPECT_EQ(rows, (std::vector<TRow>{{QStringLiteral("'=suma_ns"), QStringLiteral("creada"), {}},
                                       {QStringLiteral("c,oma_ns"), QStringLiteral("creada"), {}},
                                       {QStringLiteral("cola_ns"), QStringLiteral("creada"), {}}}));

    // The preview finds all of them on the server.
    r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--dry-run"), QStringLiteral("--old"), old,
                 QStringLiteral("--new"), Target()});
    ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
    QStringList out = Lines(r.Out);
    ASSERT_EQ(out.size(), 5) << r.Out.toStdString();
    EXPECT_EQ(out.takeFirst(), QStringLiteral("lectura: servidor privado"));
    // The old database still has cola_ns with its blanks, yet it counts as existing; compared with
    // the blanks it would be listed as still to be created.
    EXPECT_EQ(out.takeLast(), QStringLiteral("Vista previa: 0 cuentas por crear, 3 ya existen; no se creó ninguna."));
    out.sort();
    EXPECT_EQ(out, (QStringList{QStringLiteral("ya existe\t=suma_ns"), QStringLiteral("ya existe\tc,oma_ns"),
                                QStringLiteral("ya existe\tcola_ns")}));
}

TEST_F(CommandLine, ControlCharactersOfNamesReachTheConsoleEscaped)
{
    // A name with a line break followed by text that looks like a line of the preview. Printed as
    // it is, it would show an account SYSDBA that the old database does not have.
    const QString forged = QStringLiteral("linea_cc\nya existe\tSYSDBA");
    // Begins with the terminal sequence that sets a window title. With 53 characters it is also
    // too long, so it appears in the list of refused accounts, while the 25 of the other name are
    // accepted.
    const QString tooLong = QStringLiteral("\x1b]2;largo_cc\x07") + QString(40, QLatin1Char('n'));
    const QString old = OldDatabase(QStringLiteral("cl_cc.fdb"), QStringLiteral("2x"), {forged, tooLong});
    TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--dry-run"), QStringLiteral("--old"), old,
                      QStringLiteral("--new"), Target()});
    ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
    QStringList out = Lines(r.Out);
    // Reading, two accounts and summary. A line break printed unescaped would make it five.
    ASSERT_EQ(out.size(), 4) << r.Out.toStdString();
    EXPECT_EQ(out.takeFirst(), QStringLiteral("lectura: servidor privado"));
    out.removeLast();
    out.sort();
    // The names are quoted and their control characters written as \x1b, \x07, \n and \t. The tab
    // after the state is the separator of the preview and stays a real one.
    EXPECT_EQ(out, (QStringList{QStringLiteral("por crear\t\"\\x1b]2;largo_cc\\x07%1\"").arg(QString(40, QLatin1Char('n'))),
                                QStringLiteral("por crear\t\"linea_cc\\nya existe\\tSYSDBA\"")}));

    r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--old"), old, QStringLiteral("--new"), Target()});
    EXPECT_EQ(r.Status, 3) << r.Err.toStdString();
    EXPECT_EQ(Lines(r.Err), (QStringList{QStringLiteral("No es posible crear los usuarios en la base de datos de "
                                                        "seguridad de Firebird 3.0.x"),
                                         QStringLiteral("Cuentas no creadas:"),
                                         QStringLiteral("\"\\x1b]2;largo_cc\\x07%1\": Name longer than database "
                                                        "column size")
                                             .arg(QString(40, QLatin1Char('n')))}));
    // The escape character itself must be missing from both streams; the comparison above covers
    // only the text of the error stream.
    EXPECT_FALSE(r.Err.contains(QLatin1Char('\x1b')) || r.Out.contains(QLatin1Char('\x1b')));
    EXPECT_EQ(Lines(r.Out), QStringList{QStringLiteral("Cuentas: 1 creadas, 0 ya existían, 1 no creadas.")});
}

TEST_F(CommandLine, PasswordsSettingOfTheConfigurationAndTheOptionOverIt)
{
    // The file asks for random passwords, the command line for names: names win.
    WriteIni(QStringLiteral("passwords=random\n"));
    const QString old = OldDatabase(QStringLiteral("cl_rp_ini.fdb"), QStringLiteral("2x"), {QStringLiteral("ini_rp")});
    TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--passwords"), QStringLiteral("name"),
                      QStringLiteral("--old"), old, QStringLiteral("--new"), Target()});
    EXPECT_EQ(r.Status, 0) << r.Err.toStdString();
    // No file, so the option name replaced the setting random completely and did not just add to
    // it.
    EXPECT_TRUE(PasswordFiles().isEmpty());
    EXPECT_TRUE(CanLogIn(QStringLiteral("ini_rp"), QStringLiteral("ini_rp")));

    // The file alone decides.
    const QString old2 = OldDatabase(QStringLiteral("cl_rp_ini2.fdb"), QStringLiteral("2x"), {QStringLiteral("ini2_rp")});
    r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--old"), old2, QStringLiteral("--new"), Target()});
    EXPECT_EQ(r.Status, 0) << r.Err.toStdString();
    ASSERT_EQ(PasswordFiles().size(), 1);
    const QString file = FSite->WorkFile(PasswordFiles().front());
    const auto rows = ReadPasswords(file);
    ASSERT_EQ(rows.size(), size_t(1));
    // The account was created with the password in the file, which shows that the setting alone,
    // without the option, chose random passwords.
    EXPECT_TRUE(CanLogIn(QStringLiteral("ini2_rp"), rows[0].second));
    EXPECT_TRUE(QFile::remove(file));

    // A value that is neither: the configuration's box, nothing started.
    WriteIni(QStringLiteral("passwords=aleatoria\n"));
    const QString old3 = OldDatabase(QStringLiteral("cl_rp_ini3.fdb"), QStringLiteral("2x"), {QStringLiteral("ini3_rp")});
    r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--old"), old3, QStringLiteral("--new"), Target()});
    // Put back before the checks, so that a failure in them does not leave the invalid value for
    // the next test.
    WriteIni(QString());
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(r.Err.startsWith(QStringLiteral("No es posible leer el archivo de configuración"))) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains(QStringLiteral("«aleatoria»"))) << r.Err.toStdString();
    EXPECT_TRUE(PasswordFiles().isEmpty());
    EXPECT_FALSE(TargetUsers().contains(QStringLiteral("ini3_rp")));
}

// The program is killed in the middle of creating 300 accounts. The file of random passwords must
// then be usable as it stands, and a second run with names as passwords must add only what is
// missing.
TEST_F(CommandLine, ARunKilledInTheMiddleLeavesAFileWhoseRowsAllLogInAndARerunFinishes)
{
    // One account existed before, without the right to create databases.
    CreateOnTarget(QStringLiteral("kill_000"), QStringLiteral("previa"));
    QStringList names;
    // The number is padded to three digits, kill_000 to kill_299, so the order by name is the
    // order by number.
    for (int i = 0; i < 300; ++i)
        names << QStringLiteral("kill_%1").arg(i, 3, 10, QLatin1Char('0'));
    const QString old = OldDatabase(QStringLiteral("cl_kill.fdb"), QStringLiteral("2x"), names);
    // Started directly and not through Zelmora, which would wait for the end; the test needs the
    // running process to look at its file and to kill it.
    QProcess p;
    p.setWorkingDirectory(FSite->WorkPath());
    p.setProcessEnvironment(Environment());
    p.start(zuntest::BinDir() + QStringLiteral("/zelmora"),
            {QStringLiteral("--no-window"), QStringLiteral("--passwords"), QStringLiteral("random"),
             QStringLiteral("--old"), old, QStringLiteral("--new"), Target()});
    ASSERT_TRUE(p.waitForStarted());
    QString file;
    // Looks every 10 ms, for about 30 seconds at least, and stops as soon as 20 rows are there or
    // the program has ended. ReadPasswords gets false in this call, the one made while the program
    // is still writing.
    for (int i = 0; i < 3000 && p.state() == QProcess::Running; ++i) {
        if (!PasswordFiles().isEmpty()) {
            file = FSite->WorkFile(PasswordFiles().front());
            if (ReadPasswords(file, false).size() >= 20)
                break;
        }
        QThread::msleep(10);
    }
    // If the run had finished, nothing would have been cut short and the checks below would prove
    // nothing, so this is asserted. SIGKILL cannot be caught, which leaves the program no chance
    // to tidy up.
    ASSERT_EQ(p.state(), QProcess::Running) << "the run ended before it could be cut short";
    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    p.waitForFinished();
    // Read again after the process is gone, because rows may have been added between the last look
    // and the kill.
    auto rows = ReadPasswords(file);
    ASSERT_GE(rows.size(), size_t(20));
    // kill_000 existed and gets no row, so a complete run would have 299. Fewer means that
    // accounts were still to come.
    ASSERT_LT(rows.size(), size_t(299));
    // A line is on disk before its account's commit: the kill may have come
    // between the two, and only then is the last line's account missing.
    if (!TargetUsers().contains(rows.back().first))
        rows.pop_back();
    for (const auto& [name, password] : rows)
        EXPECT_TRUE(CanLogIn(name, password)) << name.toStdString();
    // False says that there was no legacy server left to kill.
    EXPECT_FALSE(KillLegacy());  // the private server had been stopped before the creation

    // The rerun (names as passwords) creates the rest and leaves the others as they are.
    const TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--old"), old, QStringLiteral("--new"), Target()});
    EXPECT_EQ(r.Status, 0) << r.Err.toStdString();
    const QSet<QString> users = TargetUsers();
    const QSet<QString> creators = TargetUsers(true);
    std::set<QString> inFile;
    for (const auto& row : rows)
        inFile.insert(row.first);
    for (const QString& n : names) {
        // Each name must exist whichever run made it, and each new one must have the right to
        // create databases. An account that the kill had left without that right would show up
        // here, since the rerun takes it as existing.
        EXPECT_TRUE(users.contains(n)) << n.toStdString();
        if (n != QStringLiteral("kill_000")) {
            EXPECT_TRUE(creators.contains(n)) << n.toStdString();
        }
    }
    // The logins are tried a second time after the rerun, which used names as passwords: had it
    // touched existing accounts, the random passwords would no longer work.
    for (const auto& [name, password] : rows)
        EXPECT_TRUE(CanLogIn(name, password)) << name.toStdString();
    // The last name can only come from the rerun, so its password is its name. kill_000 keeps the
    // password and the missing right it had before both runs.
    EXPECT_TRUE(CanLogIn(QStringLiteral("kill_299"), QStringLiteral("kill_299")));
    EXPECT_TRUE(CanLogIn(QStringLiteral("kill_000"), QStringLiteral("previa")));
    EXPECT_FALSE(creators.contains(QStringLiteral("kill_000")));
    EXPECT_FALSE(inFile.count(QStringLiteral("kill_000")));
    EXPECT_TRUE(QFile::remove(file));
}

TEST_F(CommandLine, TheTargetKilledWhileAccountsAreCreated)
{
    // A target of this test only: it is killed in the middle of the creation
    // and started again on the same folder.
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("destino"));
    // The script gets this process's id as the owner of the server it starts, the same on both
    // starts.
    const QString owner = QString::number(::getpid());
    QString out;
    ASSERT_EQ(zuntest::RunFbServerScript({QStringLiteral("start"), root, owner}, &out), 0) << out.toStdString();
    zuntest::ServerInfo target = zuntest::ReadServerInfo(root);
    const QString security = target.File(QStringLiteral("security3.fdb"));
    // target is captured by reference, so the second call, made after the restart, writes the
    // password read then. An ASSERT in here leaves only the lambda, not the test.
    auto ini = [&] {
        QFile f(FSite->WorkFile(QStringLiteral("Zelmora.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The port goes in first as a number, then both passwords with one arg call. That call
        // fills its two places at once, so a percent sign in the first password is not taken for a
        // place of the second.
        f.write(QStringLiteral("[Firebird25]\npuerto=%1\nsysdba_password=%2\n[Firebird30]\nsysdba_password=%3\n")
                    .arg(FSite->LegacyPort())
                    .arg(FSite->LegacyPassword(), target.Password)
                    .toUtf8());
    };
    ini();
    QStringList names;
    for (int i = 0; i < 300; ++i)
        names << QStringLiteral("caida_%1").arg(i, 3, 10, QLatin1Char('0'));
    const QString old = OldDatabase(QStringLiteral("cl_caida.fdb"), QStringLiteral("2x"), names);
    const QString report = FSite->WorkFile(QStringLiteral("caida.csv"));
    QProcessEnvironment env = Environment();
    // Points the program to the folder of this test's own server, in agreement with the security
    // database given to --new.
    env.insert(QStringLiteral("FIREBIRD"), root);
    QProcess p;
    p.setWorkingDirectory(FSite->WorkPath());
    p.setProcessEnvironment(env);
    p.start(zuntest::BinDir() + QStringLiteral("/zelmora"), {QStringLiteral("--no-window"), QStringLiteral("--old"), old,
                                                             QStringLiteral("--new"), security,
                                                             QStringLiteral("--report"), report});
    ASSERT_TRUE(p.waitForStarted());
    // Kill the server once some accounts are in.
    int rows = 0;
    // Asks the server itself for the number of committed accounts and stops at five, when the
    // program ends or after 400 rounds. Reading sec$users through isql sees only what was
    // committed, which is what the rerun relies on later.
    for (int i = 0; i < 400 && p.state() == QProcess::Running && rows < 5; ++i) {
        QString listing;
        zuntest::RunIsql(QStringLiteral("set list on;\nconnect %1 user 'SYSDBA' password %2;\n"
                                        "select count(*) as N from sec$users where sec$user_name starting 'caida_';\n")
                             .arg(SqlText(target.Dsn(security)), SqlText(target.Password)),
                         &listing);
        // With set list on the answer is the column name, blanks and the number. The text after
        // the first "N " is trimmed and cut at the line end, so "N      7" gives 7. When the
        // connection fails nothing matches and toInt gives 0, so the loop goes on.
        rows = listing.section(QStringLiteral("N "), 1).trimmed().section(QLatin1Char('\n'), 0, 0).toInt();
        QThread::msleep(20);
    }
    ASSERT_GE(rows, 5);
    // The kill must hit a run in progress. Both this and the five rows are asserted because the
    // comparison of the two reports depends on them.
    ASSERT_EQ(p.state(), QProcess::Running) << "the run ended before the server could be killed";
    QFile pidFile(root + QStringLiteral("/pid"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    // The script leaves the server's process id in this file. It is read before the kill and used
    // again below to wait for the process to disappear.
    const int serverPid = QString::fromUtf8(pidFile.readAll()).trimmed().toInt();
    ::kill(serverPid, SIGKILL);
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    const QString stdOut = QString::fromUtf8(p.readAllStandardOutput());
    // Losing the server is a failed step, status 1, and not 300 refused accounts with status 3.
    // The error stream accordingly holds a single line and no list.
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    // One box.
    EXPECT_EQ(Lines(err), QStringList{QStringLiteral("No es posible crear los usuarios en la base de datos de "
                                                     "seguridad de Firebird 3.0.x")});
    EXPECT_TRUE(stdOut.startsWith(QStringLiteral("Cuentas: "))) << stdOut.toStdString();
    EXPECT_FALSE(KillLegacy());
    const std::vector<TRow> first = ReadReport(report);
    // The report still has a row for each of the 300 accounts, including those the run never came
    // to.
    EXPECT_EQ(first.size(), size_t(300));

    // Started again: what was committed before the kill is there, and a rerun finishes.
    for (int i = 0; i < 100 && ::kill(serverPid, 0) == 0; ++i)
        QThread::msleep(50);
    // Signal 0 in the loop above sends nothing and only asks whether the process exists; it waits
    // about five seconds at most. The result of stop is not checked, since the server was killed
    // already.
    zuntest::RunFbServerScript({QStringLiteral("stop"), root}, &out);
    ASSERT_EQ(zuntest::RunFbServerScript({QStringLiteral("start"), root, owner}, &out), 0) << out.toStdString();
    // Read again after the start, and then written to the ini, so that the rerun uses the data of
    // the server that is running now.
    target = zuntest::ReadServerInfo(root);
    ini();
    const TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--old"), old, QStringLiteral("--new"), security,
                            QStringLiteral("--report"), report},
                           {}, env);
    EXPECT_EQ(r.Status, 0) << r.Err.toStdString();
    const std::vector<TRow> second = ReadReport(report);
    ASSERT_EQ(second.size(), size_t(300));
    int before = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        // Both reports list the accounts in the same order, so they can be compared by position.
        EXPECT_EQ(first[i].Name, second[i].Name);
        if (first[i].State == QStringLiteral("creada")) {
            ++before;
            // An account reported as created must have been committed before the kill: the rerun
            // has to find it and must not create it again.
            EXPECT_EQ(second[i].State, QStringLiteral("ya existía")) << first[i].Name.toStdString();
        }
        EXPECT_NE(second[i].State, QStringLiteral("no creada")) << second[i].Name.toStdString();
    }
    // The lower limit is what isql had seen before the kill. The upper one shows that the first
    // run was really interrupted.
    EXPECT_GE(before, 5);
    EXPECT_LT(before, 300);
    zuntest::RunFbServerScript({QStringLiteral("stop"), root}, &out);
    WriteIni(QString());
}

TEST_F(CommandLine, APortSettingThatIsNoPortGetsTheConfigurationBoxNamingIt)
{
    const QString old = OldDatabase(QStringLiteral("cl_puerto.fdb"), QStringLiteral("2x"), {QStringLiteral("puerto_cl")});
    // One value just below the range of 1 to 65535, one above it, one negative and one that is
    // neither a number nor the name of a service.
    for (const QString& value : {QStringLiteral("0"), QStringLiteral("70000"), QStringLiteral("-1"), QStringLiteral("abc")}) {
        SCOPED_TRACE(value.toStdString());
        {
            // The block ends the life of the QFile, which flushes and closes it; without that the
            // program could start before the settings are on disk. The file is written whole
            // because the port has to be replaced.
            QFile f(FSite->WorkFile(QStringLiteral("Zelmora.ini")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QStringLiteral("[Firebird25]\npuerto=%1\nsysdba_password=%2\n[Firebird30]\nsysdba_password=%3\n")
                        .arg(value, FSite->LegacyPassword(), FSite->TargetInfo().Password)
                        .toUtf8());
        }
        const TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--old"), old, QStringLiteral("--new"), Target()});
        EXPECT_EQ(r.Status, 1);
        const QStringList err = Lines(r.Err);
        // Two lines, the box and the reason. The reason repeats the value as it was written, so
        // that it can be found in the file.
        ASSERT_EQ(err.size(), 2) << r.Err.toStdString();
        EXPECT_TRUE(err[0].startsWith(QStringLiteral("No es posible leer el archivo de configuración"))) << r.Err.toStdString();
        EXPECT_EQ(err[1], QStringLiteral("Error: El valor de puerto en [Firebird25] es «%1»; debe ser un número de "
                                         "puerto de 1 a 65535 o el nombre de un servicio TCP del sistema.")
                              .arg(value));
    }
    WriteIni(QString());
    // Checked once after the four values, as none of the runs may have come as far as the target.
    EXPECT_FALSE(TargetUsers().contains(QStringLiteral("puerto_cl")));
}

// A refused login is a -902 like a database in use, but the in-use box would
// send the user to stop a service: the connection box, with the key to mend.
TEST_F(CommandLine, ARefusedLegacyAdministratorPasswordGetsTheConnectionBoxNamingTheKey)
{
    const QString old = OldDatabase(QStringLiteral("cl_login.fdb"), QStringLiteral("2x"), {QStringLiteral("login_cl")});
    // A wrong password and an empty one must end in the same message: an empty setting is tried at
    // the server and refused there.
    for (const QString& password : {FSite->LegacyPassword() + QStringLiteral("x"), QString()}) {
        SCOPED_TRACE(password.toStdString());
        {
            QFile f(FSite->WorkFile(QStringLiteral("Zelmora.ini")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QStringLiteral("[Firebird25]\npuerto=%1\nsysdba_password=%2\n[Firebird30]\nsysdba_password=%3\n")
                        .arg(FSite->LegacyPort())
                        .arg(password, FSite->TargetInfo().Password)
                        .toUtf8());
        }
        const TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--old"), old, QStringLiteral("--new"), Target()});
        EXPECT_EQ(r.Status, 1);
        // Compared whole, because the point is which box appears. The server's own English text is
        // in the middle, and the last line names the section and key to correct.
        EXPECT_EQ(Lines(r.Err),
                  (QStringList{QStringLiteral("No es posible conectarse a la base de datos de seguridad de la versión "
                                              "anterior de Firebird."),
                               QStringLiteral("Error: Your user name and password are not defined. Ask your database "
                                              "administrator to set up a Firebird login."),
                               QStringLiteral("El servidor privado anterior rechazó la contraseña de administrador de "
                                              "Zelmora.ini ([Firebird25] sysdba_password).")}));
    }
    WriteIni(QString());
    EXPECT_FALSE(TargetUsers().contains(QStringLiteral("login_cl")));
}

TEST_F(CommandLine, ATargetWithoutRemoteAccessNamesTheSettingToChange)
{
    // A target of this test only, restarted with the stock rule for its
    // security database.
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("destino"));
    const QString owner = QString::number(::getpid());
    QString out;
    ASSERT_EQ(zuntest::RunFbServerScript({QStringLiteral("start"), root, owner}, &out), 0) << out.toStdString();
    // The first start creates the server's folder and security database. It is then stopped to
    // change databases.conf, which the server reads when it starts, and the second start brings
    // the rule into effect.
    ASSERT_EQ(zuntest::RunFbServerScript({QStringLiteral("stop"), root}, &out), 0) << out.toStdString();
    zuntest::ServerInfo target = zuntest::ReadServerInfo(root);
    const QString security = target.File(QStringLiteral("security3.fdb"));
    {
        QFile conf(target.File(QStringLiteral("databases.conf")));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // RemoteAccess = false refuses connections over the network, the local one included, so
        // the program cannot reach the security database although the server is running.
        conf.write(QStringLiteral("security.db = %1\n{\n\tRemoteAccess = false\n}\n").arg(security).toUtf8());
    }
    ASSERT_EQ(zuntest::RunFbServerScript({QStringLiteral("start"), root, owner}, &out), 0) << out.toStdString();
    target = zuntest::ReadServerInfo(root);
    {
        QFile f(FSite->WorkFile(QStringLiteral("Zelmora.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("[Firebird25]\npuerto=%1\nsysdba_password=%2\n[Firebird30]\nsysdba_password=%3\n")
                    .arg(FSite->LegacyPort())
                    .arg(FSite->LegacyPassword(), target.Password)
                    .toUtf8());
    }
    const QString old = OldDatabase(QStringLiteral("cl_remota.fdb"), QStringLiteral("2x"), {QStringLiteral("remota_cl")});
    QProcessEnvironment env = Environment();
    env.insert(QStringLiteral("FIREBIRD"), root);
    const TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--old"), old, QStringLiteral("--new"), security},
                           {}, env);
    // The server is stopped and the ini restored before the checks, so an ASSERT that fails leaves
    // neither behind.
    zuntest::RunFbServerScript({QStringLiteral("stop"), root}, &out);
    WriteIni(QString());
    EXPECT_EQ(r.Status, 1);
    const QStringList err = Lines(r.Err);
    // Two lines for the box, one with the server's message and one with the advice. The third is
    // only searched for its central words, as the server writes the text around them.
    ASSERT_EQ(err.size(), 4) << r.Err.toStdString();
    EXPECT_EQ(err[0], QStringLiteral("No es posible encontrar la base de datos de usuarios"));
    EXPECT_EQ(err[1], QStringLiteral("Firebird 3.0 o no es la correcta."));
    EXPECT_TRUE(err[2].contains(QStringLiteral("no permission for remote access"))) << err[2].toStdString();
    EXPECT_EQ(err[3], QStringLiteral("El servidor Firebird 3.0 no admite conexiones a esta base de datos por la red "
                                     "local: en su databases.conf, ponga RemoteAccess = true en la entrada de %1 y "
                                     "reinicie el servidor.")
                          .arg(security));
}

TEST_F(CommandLine, ALegacyServerThatAcceptsButNeverAnswersIsGivenUpAfterFifteenSeconds)
{
    // Looked up in /usr/bin alone, and its path is written into the script that takes the server's
    // place. That script keeps the accepted sockets in a list, since a socket nobody refers to is
    // closed by Python, and the program would see the connection end.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty())
        GTEST_SKIP() << "needs /usr/bin/python3";
    // In the private server's place: takes every connection, says nothing.
    zuntest::TLegacyProgramSwap swap(
        *FSite, QStringLiteral("#!/bin/sh\nexec %1 -c 'import socket, time\n"
                               "s = socket.socket()\ns.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                               "s.bind((\"127.0.0.1\", %2))\ns.listen()\nkept = []\n"
                               "while True:\n    kept.append(s.accept())\n'\n")
                    .arg(python)
                    .arg(FSite->LegacyPort()));
    ASSERT_TRUE(swap.Error().isEmpty()) << swap.Error().toStdString();
    const QString old = OldDatabase(QStringLiteral("cl_mudo.fdb"), QStringLiteral("2x"), {QStringLiteral("mudo_cl")});
    QElapsedTimer timer;
    timer.start();
    const TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--old"), old, QStringLiteral("--new"), Target()});
    // Whole seconds, rounded down, so 14.9 counts as 14. The lower limit leaves that much room
    // below the 15 of the message, and the upper one allows for a slow machine while still
    // noticing a wait without limit.
    const qint64 seconds = timer.elapsed() / 1000;
    // The real server's program goes back before the results are looked at, whatever they are.
    EXPECT_TRUE(swap.Restore());
    EXPECT_EQ(r.Status, 1);
    EXPECT_GE(seconds, 14);
    EXPECT_LT(seconds, 60);
    const QStringList err = Lines(r.Err);
    ASSERT_GE(err.size(), 2) << r.Err.toStdString();
    EXPECT_EQ(err.front(), QStringLiteral("No es posible conectarse a la base de datos de seguridad de la versión anterior "
                                          "de Firebird."));
    EXPECT_EQ(err.back(), QStringLiteral("Error: El servidor privado de Firebird 2.5 acepta conexiones en el puerto %1 "
                                         "([Firebird25] puerto de Zelmora.ini) pero no respondió en 15 segundos.")
                              .arg(FSite->LegacyPort()))
        << r.Err.toStdString();
}

TEST_F(CommandLine, OnATerminalOneProgressLineUpdatesInPlace)
{
    const QString old = OldDatabase(QStringLiteral("cl_tty.fdb"), QStringLiteral("2x"),
                                    {QStringLiteral("tty_1"), QStringLiteral("tty_2"), QStringLiteral("tty_3")});
    // script hands the command to a shell, so paths are put in apostrophes and an apostrophe
    // inside is written as '\'': a'b becomes 'a'\''b'.
    auto quoted = [](const QString& AText) { return QLatin1Char('\'') + QString(AText).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\''); };
    const QString command = QStringList{quoted(zuntest::BinDir() + QStringLiteral("/zelmora")), QStringLiteral("--no-window"),
                                        QStringLiteral("--old"), quoted(old), QStringLiteral("--new"), quoted(Target())}
                                .join(QLatin1Char(' '));
    QProcess p;
    p.setWorkingDirectory(FSite->WorkPath());
    p.setProcessEnvironment(Environment());
    // script(1) gives the program a terminal of its own.
    p.start(QStringLiteral("script"), {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")});
    ASSERT_TRUE(p.waitForFinished(120000));
    // With -e script ends with the status of the command it ran, so this is zelmora's own exit
    // status.
    EXPECT_EQ(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // The texts are joined by CR without LF, which sends the cursor back to the start of the line
    // so that each count covers the one before. It begins with 0 of 3 and ends with 3 of 3.
    EXPECT_TRUE(out.contains(QStringLiteral("\rCreando las cuentas en Firebird 3.0… 0 de 3\rCreando las cuentas en "
                                            "Firebird 3.0… 1 de 3\rCreando las cuentas en Firebird 3.0… 2 de 3\r"
                                            "Creando las cuentas en Firebird 3.0… 3 de 3")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Cuentas: 3 creadas, 0 ya existían, 0 no creadas."))) << out.toStdString();
}

TEST_F(CommandLine, AReportIsNeverWrittenOverALinkTheRunsFilesOrAFileThatIsNoReport)
{
    const QString old = OldDatabase(QStringLiteral("cl_rep_no.fdb"), QStringLiteral("2x"), {QStringLiteral("rep_no")});
    // Never created by the test: the link below leads nowhere. If the program followed it when
    // writing, this file would appear, which is checked at the end.
    const QString planted = FSite->WorkFile(QStringLiteral("plantado.csv"));
    const QString link = FSite->WorkFile(QStringLiteral("enlace.csv"));
    ASSERT_TRUE(QFile::link(planted, link));
    const QString hardLink = FSite->WorkFile(QStringLiteral("otra-entrada.csv"));
    // A second directory entry for the old database. Its path differs from the one given to --old,
    // so the program has to compare the files themselves and not their names.
    ASSERT_EQ(::link(QFile::encodeName(old).constData(), QFile::encodeName(hardLink).constData()), 0);
    const QString notes = FSite->WorkFile(QStringLiteral("notas.csv"));
    {
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A file of the user's own, with semicolons and another header, so it does not begin like
        // a report and must not be replaced.
        f.write("usuario;clave\nalguien;algo\n");
    }
    const QString fifo = FSite->WorkFile(QStringLiteral("tuberia.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A file that cannot be opened gives "(none)", so the comparison before and after also works
    // for the link that leads nowhere.
    auto bytes = [](const QString& APath) {
        QFile f(APath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    };
    struct Case {
        QString Report;  // as given on the command line
        // Differs from Report only for Zelmora.ini, given relative: the message is expected to
        // show the full path.
        QString Path;    // the file it names
        QString Reason;
    };
    const std::vector<Case> cases{
        {link, link, QStringLiteral("es un enlace simbólico; el informe no se escribe a través de un enlace")},
        {Target(), Target(), QStringLiteral("es la base de datos de usuarios de Firebird 3.0")},
        {old, old, QStringLiteral("es la base de datos de usuarios anterior")},
        {hardLink, hardLink, QStringLiteral("es la base de datos de usuarios anterior")},
        {QStringLiteral("Zelmora.ini"), FSite->WorkFile(QStringLiteral("Zelmora.ini")),
         QStringLiteral("es el archivo de configuración Zelmora.ini")},
        {notes, notes, QStringLiteral("ya existe y no es un informe de zelmora (no empieza por la línea "
                                      "usuario,estado,motivo); no se reemplaza")},
        {fifo, fifo, QStringLiteral("no es un archivo regular")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Report.toStdString());
        // The FIFO is not read, here or after the run, because opening one for reading waits until
        // somebody writes to it.
        const QByteArray before = c.Path == fifo ? QByteArray() : bytes(c.Path);
        const TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--old"), old, QStringLiteral("--new"),
                                Target(), QStringLiteral("--report"), c.Report});
        // Status 2 with an empty standard output: the report is examined before any account is
        // touched, and the check for rep_no below confirms it.
        EXPECT_EQ(r.Status, 2);
        EXPECT_EQ(r.Err, QStringLiteral("zelmora: no se escribe el informe %1: %2\n").arg(c.Path, c.Reason));
        EXPECT_TRUE(r.Out.isEmpty()) << r.Out.toStdString();
        if (c.Path != fifo) {
            EXPECT_EQ(bytes(c.Path), before);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(planted));
    EXPECT_FALSE(TargetUsers().contains(QStringLiteral("rep_no")));
    // The target was one of the files named as a report, so a login shows that its security
    // database still works.
    EXPECT_TRUE(CanLogIn(QStringLiteral("SYSDBA"), FSite->TargetInfo().Password));
}

// A small disk of its own (a tmpfs of 1 MiB) while it lives. Needs root.
class TSmallDisk {
public:
    TSmallDisk()
    {
        FPath = FDir.filePath(QStringLiteral("disco"));
        // A constructor has no result, so a failure is kept in FError and the user of the class
        // must look at Error() first. FMounted is set only after the mount worked.
        if (!QDir().mkpath(FPath)
            || QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                           QStringLiteral("size=1m,mode=0755"), QStringLiteral("tmpfs"), FPath})
                   != 0) {
            FError = QStringLiteral("cannot mount a tmpfs on ") + FPath;
            return;
        }
        FMounted = true;
    }
    ~TSmallDisk()
    {
        // Runs before the members are destroyed, so the disk is detached before FDir removes the
        // folder it was mounted on. With -l it is detached even if something still has a file open
        // there.
        if (FMounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), FPath});
    }
    // A copy would unmount the same folder a second time on its destruction.
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    QString Error() const { return FError; }
    QString Path() const { return FPath; }
    QString File(const QString& AName) const { return FPath + QLatin1Char('/') + AName; }

    // Fills the disk, then frees AFreePages pages of it; false when that fails.
    bool Fill(int AFreePages)
    {
        const QByteArray path = QFile::encodeName(File(QStringLiteral("relleno")));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return false;
        const QByteArray page(4096, 'x');
        off_t size = 0;
        // Writes pages of 4096 bytes until one does not go through, so size counts only complete
        // pages.
        while (::write(fd, page.constData(), static_cast<size_t>(page.size())) == page.size())
            size += page.size();
        // errno is tested first, before another call can change it, and must say that the disk is
        // full. Then the file is shortened: with 40960 bytes written and one page to free it is
        // cut to 36864. The test of size keeps the new length from becoming negative.
        const bool ok = errno == ENOSPC && size >= static_cast<off_t>(AFreePages) * 4096
                        && ::ftruncate(fd, size - static_cast<off_t>(AFreePages) * 4096) == 0;
        ::close(fd);
        return ok;
    }

private:
    QTemporaryDir FDir;
    QString FPath;
    QString FError;
    // Tells the destructor whether there is something to unmount; it stays false when the folder
    // or the mount failed.
    bool FMounted = false;
};

// Looks only at the user. Where root may not mount either, the constructor's Error() tells it and
// the test fails there.
bool CanMount() { return ::geteuid() == 0; }

TEST_F(CommandLine, APasswordTheDiskRefusesStopsTheRunBeforeItsAccountExists)
{
    if (!CanMount())
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    TSmallDisk disk;
    ASSERT_TRUE(disk.Error().isEmpty()) << disk.Error().toStdString();
    // The working folder on the small disk: the configuration, and the
    // stand-in reached through a link.
    ASSERT_TRUE(QFile::copy(FSite->WorkFile(QStringLiteral("Zelmora.ini")), disk.File(QStringLiteral("Zelmora.ini"))));
    // The link has the same name as the legacy folder, since the program looks for it by that name
    // in its working folder.
    ASSERT_TRUE(QFile::link(FSite->LegacyRoot(), disk.File(QFileInfo(FSite->LegacyRoot()).fileName())));
    QStringList names;
    for (int i = 0; i < 100; ++i)
        names << QStringLiteral("disco_lleno_cuenta_numero_%1").arg(i, 3, 10, QLatin1Char('0'));
    // The lines that fit in the one page left, after the header: name, comma,
    // 20 characters, CR LF.
    const int fit = (4096 - 18) / static_cast<int>(names[0].size() + 23);
    const QString old = OldDatabase(QStringLiteral("cl_lleno.fdb"), QStringLiteral("2x"), names);
    // On the normal disk, so the report can still be written once the small one is full.
    const QString report = FSite->WorkFile(QStringLiteral("lleno.csv"));
    // Done last, after the configuration and the link are in place, so that exactly one page is
    // left for the passwords file.
    ASSERT_TRUE(disk.Fill(1));
    const TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--passwords"), QStringLiteral("random"),
                            QStringLiteral("--old"), old, QStringLiteral("--new"), Target(), QStringLiteral("--report"),
                            report},
                           {}, Environment(), disk.Path());
    EXPECT_EQ(r.Status, 1) << r.Err.toStdString();
    const QStringList files = QDir(disk.Path()).entryList({QStringLiteral("Zelmora-passwords-*.csv")}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << r.Err.toStdString();
    const QString file = disk.File(files.front());
    const auto rows = ReadPasswords(file);
    // A name has 29 characters, so a line takes 29 + 23 = 52 bytes, and after the 18 bytes of
    // header 4078 / 52 gives 78 lines. These end at byte 4074 and the next would need 4126, more
    // than the page holds.
    ASSERT_EQ(rows.size(), size_t(fit));
    // With 78 lines that fit, the account at index 78 is the one whose password could not be
    // stored.
    const QString refused = names[fit];
    const QStringList err = Lines(r.Err);
    ASSERT_EQ(err.size(), 3) << r.Err.toStdString();
    EXPECT_EQ(err[0], QStringLiteral("No es posible crear los usuarios en la base de datos de seguridad de Firebird 3.0.x"));
    EXPECT_TRUE(err[1].startsWith(QStringLiteral("La cuenta %1 no se creó y la conversión se detuvo en ella: No es "
                                                 "posible escribir el archivo de contraseñas %2: ")
                                      .arg(refused, file)))
        << err[1].toStdString();
    EXPECT_TRUE(err[1].contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << err[1].toStdString();
    EXPECT_EQ(err[2], QStringLiteral("Las contraseñas de las cuentas nuevas están en %1: entréguelas a sus usuarios y "
                                     "borre el archivo.")
                          .arg(file));
    // The file lists exactly the accounts that exist, and each logs in.
    const QSet<QString> users = TargetUsers();
    // The password is written before the account is created. So the first 78 exist, and the
    // refused one and those after it do not: no account is left with a password that nobody knows.
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(users.contains(names[i]), i < fit) << names[i].toStdString();
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].first, names[static_cast<int>(i)]);
        EXPECT_TRUE(CanLogIn(rows[i].first, rows[i].second)) << rows[i].first.toStdString();
    }
    const std::vector<TRow> reported = ReadReport(report);
    ASSERT_EQ(reported.size(), size_t(100));
    const size_t f = static_cast<size_t>(fit);
    // The three rows around the stop: the last account created, the one that failed with the
    // reason of the disk, and the next, which was never tried and has a reason of its own.
    EXPECT_EQ(reported[f - 1], (TRow{names[fit - 1], QStringLiteral("creada"), {}}));
    EXPECT_EQ(reported[f].State, QStringLiteral("no creada"));
    EXPECT_TRUE(reported[f].Reason.startsWith(QStringLiteral("No es posible escribir el archivo de contraseñas")));
    EXPECT_EQ(reported[f + 1], (TRow{names[fit + 1], QStringLiteral("no creada"),
                                     QStringLiteral("la conversión se detuvo antes de llegar a ella")}));
}

TEST_F(CommandLine, AReportTheDiskRefusesIsNamedWithTheReasonAndTheOldOneStays)
{
    if (!CanMount())
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    TSmallDisk disk;
    ASSERT_TRUE(disk.Error().isEmpty()) << disk.Error().toStdString();
    const QString report = disk.File(QStringLiteral("informe.csv"));
    // Begins with the mark and the three columns by which the program knows a report, so it is
    // willing to replace the file and the run gets as far as writing.
    const QByteArray before = "\xEF\xBB\xBFusuario,estado,motivo\r\nanterior,creada,\r\n";
    {
        QFile f(report);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(before), before.size());
    }
    const QString old = OldDatabase(QStringLiteral("cl_inf_lleno.fdb"), QStringLiteral("2x"), {QStringLiteral("inf_lleno")});
    // No page is freed, so the new report cannot be written at all.
    ASSERT_TRUE(disk.Fill(0));
    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun);
        QStringList args{QStringLiteral("--no-window"), QStringLiteral("--old"), old, QStringLiteral("--new"), Target(),
                         QStringLiteral("--report"), report};
        if (dryRun)
            args << QStringLiteral("--dry-run");
        const TRun r = Zelmora(args);
        EXPECT_EQ(r.Status, 2) << r.Err.toStdString();
        // Only the last line is compared, as the one about the report comes at the end. value()
        // gives an empty text if there are no lines, and the check then fails without reading out
        // of range.
        EXPECT_EQ(Lines(r.Err).value(Lines(r.Err).size() - 1),
                  QStringLiteral("zelmora: no es posible escribir el informe %1: %2")
                      .arg(report, QString::fromLocal8Bit(std::strerror(ENOSPC))))
            << r.Err.toStdString();
        QFile f(report);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The old report must be unchanged byte for byte, which excludes opening it for writing
        // and emptying it before the new text is known to fit.
        EXPECT_EQ(f.readAll(), before);
        // Hidden files are listed as well, so a temporary file left beside the report would be
        // noticed. relleno is the file that fills the disk.
        EXPECT_EQ(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral("informe.csv"), QStringLiteral("relleno")}));
    }
    // The failed report does not undo the conversion: the second run created the account, although
    // it ended with status 2.
    EXPECT_TRUE(TargetUsers().contains(QStringLiteral("inf_lleno")));
}

// The tool and the private server it starts without the right to override
// file permissions, as a user who is not root would run them.
QStringList WithoutOverride(const QStringList& AMore = {})
{
    // Root keeps user id 0 but is then bound by the permission bits of files like other users. The
    // rights are taken from the inheritable set as well as the bounding set, since either one
    // would give them back when root starts a program. AMore goes first because these are options
    // of setpriv.
    return QStringList{QStringLiteral("setpriv")} + AMore
           + QStringList{QStringLiteral("--bounding-set=-dac_override,-dac_read_search"),
                         QStringLiteral("--inh-caps=-dac_override,-dac_read_search")};
}

bool CanDropRights()
{
    // Short-circuits, so setpriv is tried only as root and with the group present. The trial run
    // of true shows that setpriv exists and accepts the option.
    return ::geteuid() == 0 && ::getgrnam("firebird") != nullptr
           && QProcess::execute(QStringLiteral("setpriv"), {QStringLiteral("--bounding-set=-dac_override"),
                                                            QStringLiteral("true")})
                  == 0;
}

TEST_F(CommandLine, AnOldDatabaseTheSystemRefusesNeedsAdministratorRights)
{
    if (!CanDropRights())
        GTEST_SKIP() << "needs root, setpriv and the group firebird";
    const QString old = OldDatabase(QStringLiteral("cl_denied.fdb"), QStringLiteral("2x"), {QStringLiteral("denied_cl")});
    // Takes away all permissions, the owner's included. Only the right to override them would
    // still open the file, and the prefix below removes that.
    ASSERT_TRUE(QFile::setPermissions(old, QFileDevice::Permissions()));
    // In group firebird, as a site's administrator may be: the private
    // server's lock files (group firebird) are open to it, the database is not.
    const TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--old"), old, QStringLiteral("--new"), Target()},
                           WithoutOverride({QStringLiteral("--groups"), QStringLiteral("firebird")}));
    EXPECT_EQ(r.Status, 1);
    // The file is found but cannot be read, so the message asks for administrator rights and does
    // not say that the database is missing.
    EXPECT_EQ(Lines(r.Err), (QStringList{QStringLiteral("No es posible leer la base de datos de usuarios de la versión "
                                                        "anterior de Firebird (2.x ó 1.5)."),
                                         QStringLiteral("Es necesario ejecutar esta herramienta con permisos de "
                                                        "administrador.")}));
    EXPECT_FALSE(TargetUsers().contains(QStringLiteral("denied_cl")));
}

TEST_F(CommandLine, AStandardFolderThisUserCannotEnterIsNamedWithItsGroupWithoutAPath)
{
    if (!CanDropRights())
        GTEST_SKIP() << "needs root, setpriv and the group firebird";
    const QString folder = QStringLiteral("/var/lib/firebird/3.0");
    struct stat st {};
    // Needs a folder that exists, gives nothing to others and does not belong to root. The program
    // runs with user id 0, so as the owner it would get in even without the right to override.
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || (st.st_mode & 07) != 0 || st.st_uid == 0)
        GTEST_SKIP() << "needs the Debian package's " << folder.toStdString() << " closed to others";
    const QString old = OldDatabase(QStringLiteral("cl_std.fdb"), QStringLiteral("2x"), {QStringLiteral("std_cl")});
    // No --new, no PROGRAMFILES: the standard folder is the distribution's.
    const TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--old"), old},
                           WithoutOverride({QStringLiteral("--clear-groups")}));
    EXPECT_EQ(r.Status, 1);
    // The folder was never named on the command line, so the message has to give the standard path
    // the program tried.
    EXPECT_EQ(Lines(r.Err), (QStringList{QStringLiteral("No es posible encontrar la base de datos de usuarios"),
                                         QStringLiteral("Firebird 3.0 o no es la correcta."),
                                         QStringLiteral("El usuario actual no puede entrar en la carpeta %1: ejecute "
                                                        "esta herramienta como root o como miembro del grupo firebird.")
                                             .arg(folder)}));
}

TEST_F(CommandLine, ALeftoverServerOfAnotherUserOnThePortIsNamedAsSuch)
{
    // The system's python3: one under root's home is not for user nobody.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (!CanDropRights() || python.isEmpty())
        GTEST_SKIP() << "needs root, setpriv and /usr/bin/python3";
    // Under the legacy image name, as user nobody, on the legacy port: what a
    // run of another user leaves behind.
    QProcess leftover;
    // exec -a gives the Python process the image name by which the program knows its own private
    // server. The bind is tried up to 100 times, a tenth of a second apart, in case the port is
    // still in use, and the process ends by itself after 120 seconds.
    leftover.start(QStringLiteral("setpriv"),
                   {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                    QStringLiteral("bash"), QStringLiteral("-c"),
                    QStringLiteral("exec -a fbserver-zun-migr2019.exe %2 -c 'import socket, sys, time\n"
                                   "s = socket.socket()\ns.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                                   "for i in range(100):\n"
                                   "    try:\n        s.bind((\"127.0.0.1\", %1))\n        break\n"
                                   "    except OSError:\n        time.sleep(0.1)\n"
                                   "s.listen()\nprint(\"ready\", flush=True)\ntime.sleep(120)'")
                        .arg(FSite->LegacyPort())
                        .arg(python)});
    ASSERT_TRUE(leftover.waitForStarted());
    // Listening once it says so; a bind that fails ends it before.
    QByteArray said;
    // Waits up to about 15 seconds for the word ready and gives up sooner if the process ends.
    // Starting zelmora earlier could find the port free, and another message would appear.
    for (int i = 0; i < 150 && !said.contains("ready") && leftover.state() == QProcess::Running; ++i) {
        leftover.waitForReadyRead(100);
        said += leftover.readAllStandardOutput();
    }
    ASSERT_TRUE(said.contains("ready")) << leftover.readAllStandardError().toStdString();
    const QString old = OldDatabase(QStringLiteral("cl_ajeno.fdb"), QStringLiteral("2x"), {QStringLiteral("ajeno_cl")});
    // The tool without the right to signal another user's processes.
    const TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--old"), old, QStringLiteral("--new"), Target()},
                           {QStringLiteral("setpriv"), QStringLiteral("--bounding-set=-kill"), QStringLiteral("--inh-caps=-kill")});
    // Checked before the kill below: the program, which lacks the right to signal other users'
    // processes, must have left it running.
    EXPECT_EQ(leftover.state(), QProcess::Running);
    // Stopped before the comparisons, so the port is free again for the tests that follow even if
    // one of them fails.
    leftover.kill();
    leftover.waitForFinished();
    EXPECT_EQ(r.Status, 1);
    // The message shows the user's name, or the number where the system has no name for it.
    const QString nobody = QString::fromLocal8Bit(::getpwuid(65534) ? ::getpwuid(65534)->pw_name : "65534");
    EXPECT_EQ(Lines(r.Err),
              (QStringList{QStringLiteral("No es posible conectarse a la base de datos de seguridad de la versión anterior "
                                          "de Firebird."),
                           QStringLiteral("Error: El puerto %1 ([Firebird25] puerto de Zelmora.ini) está en uso por un "
                                          "servidor privado de Firebird 2.5 que quedó de una ejecución anterior y es del usuario %2, así que esta herramienta "
                                          "no puede detenerlo: deténgalo como %2 o como root, o ejecute esta herramienta "
                                          "como root.")
                               .arg(FSite->LegacyPort())
                               .arg(nobody)}));
    EXPECT_FALSE(TargetUsers().contains(QStringLiteral("ajeno_cl")));
}

TEST_F(CommandLine, AFolderThisUserCannotEnterIsNamedWithItsGroup)
{
    if (!CanDropRights())
        GTEST_SKIP() << "needs root, setpriv and the group firebird";
    const QString folder = FSite->WorkFile(QStringLiteral("cerrada"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // With owner 65534, group firebird and mode 0750 the program is neither owner nor, after
    // --clear-groups, a member of the group, so it counts as one of the others and may not enter.
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, ::getgrnam("firebird")->gr_gid), 0);
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadGroup | QFileDevice::ExeGroup));
    // security2.fdb is not created in the folder. The program cannot look inside, so it must name
    // the folder as the obstacle and not say that the file is missing.
    const TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--old"), folder + QStringLiteral("/security2.fdb"),
                            QStringLiteral("--new"), Target()},
                           WithoutOverride({QStringLiteral("--clear-groups")}));
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(Lines(r.Err), (QStringList{QStringLiteral("No es posible encontrar la base de datos de usuarios"),
                                         QStringLiteral("de la versión anterior de Firebird o no es la correcta."),
                                         QStringLiteral("El usuario actual no puede entrar en la carpeta %1: ejecute "
                                                        "esta herramienta como root o como miembro del grupo firebird.")
                                             .arg(folder)}));
}

// The report is the running user's own, readable by that user alone (or by
// all when asked), whatever mode an old report had; a file another user
// planted is never written into.
TEST_F(CommandLine, TheReportIsPrivateAndNeverWrittenIntoAnotherUsersFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    const struct passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const QString old = OldDatabase(QStringLiteral("cl_inf_modo.fdb"), QStringLiteral("2x"), {QStringLiteral("inf_modo")});
    const QByteArray header = "\xEF\xBB\xBFusuario,estado,motivo,lectura\r\n";
    // Writes a report of an older format with mode 0666, so that nothing but the owner can be the
    // reason for a refusal. An ASSERT in the lambda ends only the lambda.
    const auto plant = [&](const QString& APath, bool AOurs) {
        QFile f(APath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(header), header.size());
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(APath).constData(), 0666), 0);
        if (!AOurs) {
            ASSERT_EQ(::chown(QFile::encodeName(APath).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        }
    };
    // Gives the permission bits and the owner together, so that one comparison covers both.
    const auto mode = [](const QString& APath) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(APath).constData(), &st), 0);
        return std::pair<unsigned, uid_t>(st.st_mode & 07777, st.st_uid);
    };
    const QString planted = FSite->WorkFile(QStringLiteral("plantado-por-otro.csv"));
    // The file is writable by everyone and begins like a report, yet it belongs to nobody and has
    // to be refused with status 2.
    plant(planted, false);
    TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--old"), old, QStringLiteral("--new"), Target(),
                      QStringLiteral("--report"), planted});
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Err, QStringLiteral("zelmora: no se escribe el informe %1: es del usuario nobody; el informe no se escribe "
                                    "sobre un archivo de otro usuario\n")
                         .arg(planted));
    EXPECT_FALSE(TargetUsers().contains(QStringLiteral("inf_modo")));

    // A report of ours, left world-writable by someone, and an old-format one.
    const QString ours = FSite->WorkFile(QStringLiteral("nuestro.csv"));
    for (const char* asked : {"", "600", "644"}) {
        SCOPED_TRACE(asked);
        // Planted anew in each round, so the result cannot come from the mode the round before had
        // set.
        plant(ours, true);
        QStringList args{QStringLiteral("--no-window"), QStringLiteral("--old"), old, QStringLiteral("--new"), Target(),
                         QStringLiteral("--report"), ours};
        if (*asked)
            args << QStringLiteral("--report-mode") << QLatin1String(asked);
        r = Zelmora(args);
        EXPECT_EQ(r.Status, 0) << r.Err.toStdString();
        // 0600 without the option and with 600, 0644 only when asked. The 0666 of the planted file
        // must not survive.
        EXPECT_EQ(mode(ours), (std::pair<unsigned, uid_t>(QLatin1String(asked) == QLatin1String("644") ? 0644 : 0600, 0)));
        // ReadReport insists on the header with five columns, so this also shows that the old
        // content with four was replaced and not continued.
        EXPECT_EQ(ReadReport(ours).size(), size_t(1));
    }
    // 666 is refused as a command line that cannot be used, so the mode never goes beyond reading
    // for others.
    r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--report"), ours, QStringLiteral("--report-mode"),
                 QStringLiteral("666")});
    EXPECT_EQ(r.Status, 2);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("--report-mode admite 600 o 644"))) << r.Err.toStdString();
}

// Two runs started in the same second with random passwords: the second
// finds the other's passwords file, says so in Spanish, tries no account and
// reports none.
TEST_F(CommandLine, AnotherRunsPasswordsFileIsSaidAndNoAccountIsTried)
{
    const QString old = OldDatabase(QStringLiteral("cl_dos.fdb"), QStringLiteral("2x"),
                                    {QStringLiteral("dos_uno"), QStringLiteral("dos_dos")});
    // The other run's files, for every second this run may start in.
    QStringList others;
    const QDateTime now = QDateTime::currentDateTime();
    // The file's name holds the second of the start. One file for each of the next 20 seconds
    // makes sure that the run meets one, whenever within that time it begins.
    for (int i = 0; i < 20; ++i) {
        const QString name = FSite->WorkFile(
            QStringLiteral("Zelmora-passwords-%1.csv").arg(now.addSecs(i).toString(QStringLiteral("yyyyMMdd-HHmmss"))));
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("usuario,password\r\n");
        others << name;
    }
    const QString report = FSite->WorkFile(QStringLiteral("dos.csv"));
    const TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--old"), old, QStringLiteral("--new"), Target(),
                            QStringLiteral("--passwords"), QStringLiteral("random"), QStringLiteral("--report"), report},
                           {}, Environment());
    for (const QString& o : others) {
        QFile f(o);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The content must be the header alone, since the run may not add its own passwords to
        // another run's file. The files are then removed for the tests that count them.
        EXPECT_EQ(f.readAll(), QByteArray("usuario,password\r\n"));  // left as the other run has it
        f.close();
        QFile::remove(o);
    }
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("ya existe: lo tiene otra ejecución de zelmora, empezada en el mismo "
                                              "segundo")))
        << r.Err.toStdString();
    // The system's English text for an existing file must not show through beside the Spanish
    // explanation.
    EXPECT_FALSE(r.Err.contains(QStringLiteral("File exists"))) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.isEmpty()) << r.Out.toStdString();  // no summary of accounts never tried
    // Only the header is in the report. With no rows the reading passed here is compared with
    // nothing; it is there for the case that a row does appear.
    EXPECT_TRUE(ReadReport(report, QStringLiteral("archivo (ODS 12.0)")).empty());
    EXPECT_FALSE(TargetUsers().contains(QStringLiteral("dos_uno")));
}

// An old file that a running server holds open may have pages halfway
// written: the run does not read it and names the process.
TEST_F(CommandLine, AnOldFileARunningServerHoldsOpenIsNotRead)
{
    const QString old = OldDatabase(QStringLiteral("cl_abierta.fdb"), QStringLiteral("2x"), {QStringLiteral("abierta_cl")});
    TzunDADatabase holder;
    holder.SetLibraryName(QStringLiteral("fbclient30.dll"));
    // The old file is opened through the target server, so the process that holds it is the
    // target's, whose id the message is checked for below.
    holder.SetDatabase(FSite->TargetInfo().Dsn(old));
    holder.SetUsername(QStringLiteral("SYSDBA"));
    holder.SetPassword(FSite->TargetInfo().Password);
    holder.Open();
    const QStringList args{QStringLiteral("--no-window"), QStringLiteral("--reader"), QStringLiteral("file"),
                           QStringLiteral("--old"),       old,                       QStringLiteral("--new"),
                           Target()};
    TRun r = Zelmora(args);
    EXPECT_EQ(r.Status, 1);
    const QStringList err = Lines(r.Err);
    // Three lines of the box and one that names the file and the process. The count is asserted
    // because err[3] is read.
    ASSERT_EQ(err.size(), 4) << r.Err.toStdString();
    EXPECT_EQ(err[0], QStringLiteral("No es posible leer la base de datos de usuarios de la versión anterior de Firebird "
                                     "(2.x ó 1.5)."));
    EXPECT_EQ(err[1], QStringLiteral("Es posible que la base de datos esté en uso."));
    EXPECT_EQ(err[2], QStringLiteral("Verifique que el servicio de Firebird anterior (2.x ó 1.5) esté detenido."));
    EXPECT_TRUE(err[3].startsWith(QStringLiteral("Tiene abierto el archivo %1: ").arg(old))) << r.Err.toStdString();
    EXPECT_TRUE(err[3].contains(QStringLiteral("(proceso %1)").arg(FSite->TargetPid()))) << r.Err.toStdString();
    EXPECT_FALSE(TargetUsers().contains(QStringLiteral("abierta_cl")));
    holder.Close();
    // The same arguments succeed once the connection is closed, so the open file was the only
    // reason for the refusal.
    r = Zelmora(args);
    EXPECT_EQ(r.Status, 0) << r.Err.toStdString();
}

// The port is the private server's alone: a run that reads the file never
// looks at it.
TEST_F(CommandLine, ThePortMattersOnlyToThePrivateServer)
{
    const QString old = OldDatabase(QStringLiteral("cl_puerto2.fdb"), QStringLiteral("2x"), {QStringLiteral("puerto2_cl")});
    const auto ini = [&](const QString& APuerto) {
        QFile f(FSite->WorkFile(QStringLiteral("Zelmora.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("[Firebird25]\npuerto=%1\nsysdba_password=%2\n[Firebird30]\nsysdba_password=%3\n")
                    .arg(APuerto, FSite->LegacyPassword(), FSite->TargetInfo().Password)
                    .toUtf8());
    };
    // The value that the test of the port settings sees refused with status 1. Here the file
    // reader is asked for, no private server is needed, and the run must succeed.
    ini(QStringLiteral("abc"));
    TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--reader"), QStringLiteral("file"),
                      QStringLiteral("--old"), old, QStringLiteral("--new"), Target()});
    EXPECT_EQ(r.Status, 0) << r.Err.toStdString();
    WriteIni(QString());
    EXPECT_TRUE(TargetUsers().contains(QStringLiteral("puerto2_cl")));
}

// A file this user may not read says who may, as a folder does.
TEST_F(CommandLine, AnOldFileThisUserCannotReadSaysWhoMay)
{
    if (!CanDropRights())
        GTEST_SKIP() << "needs root, setpriv and the group firebird";
    const struct passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const QString old = OldDatabase(QStringLiteral("cl_ilegible.fdb"), QStringLiteral("2x"), {QStringLiteral("ilegible_cl")});
    ASSERT_EQ(::chown(QFile::encodeName(old).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    // Owner nobody and mode 0600: user id 0 without the right to override is not the owner, so the
    // read is refused.
    ASSERT_EQ(::chmod(QFile::encodeName(old).constData(), 0600), 0);
    const TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--reader"), QStringLiteral("file"),
                            QStringLiteral("--old"), old, QStringLiteral("--new"), Target()},
                           WithoutOverride({QStringLiteral("--clear-groups")}));
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(r.Err.startsWith(QStringLiteral("No es posible leer el archivo de la base de datos de usuarios de la "
                                                "versión anterior de Firebird.\n")))
        << r.Err.toStdString();
    // The advice offers root or the owner and leaves out the group, although the group is named,
    // because mode 0600 gives the group no access. For the closed folder, which its group may
    // enter, the group is offered.
    EXPECT_TRUE(r.Err.contains(QStringLiteral("El usuario actual no puede leer %1 (del usuario nobody y del grupo %2): "
                                              "ejecute esta herramienta como root o como el usuario nobody.")
                                   .arg(old, QString::fromLocal8Bit(::getgrgid(nobody->pw_gid)->gr_name))))
        << r.Err.toStdString();
}

// An old database that is no regular file is refused by the existence check,
// naming what it is, before anything could open it (an open of a FIFO
// without a writer would wait for ever).
TEST_F(CommandLine, AnOldDatabaseThatIsNoFileIsRefusedNamingWhatItIs)
{
    const QString fifo = FSite->WorkFile(QStringLiteral("tuberia.fdb"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Both readers get the same three lines, as the check comes before the choice of reader has
    // any effect.
    for (const char* reader : {"file", "server"}) {
        SCOPED_TRACE(reader);
        const TRun r = Zelmora({QStringLiteral("--no-window"), QStringLiteral("--reader"), QLatin1String(reader),
                                QStringLiteral("--old"), fifo, QStringLiteral("--new"), Target()});
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(Lines(r.Err), (QStringList{QStringLiteral("No es posible encontrar la base de datos de usuarios"),
                                             QStringLiteral("de la versión anterior de Firebird o no es la correcta."),
                                             QStringLiteral("%1 es una tubería con nombre (FIFO), no un archivo de base "
                                                            "de datos.")
                                                 .arg(fifo)}));
    }
    // Removed so that nothing later in the work folder opens it and waits for a writer.
    QFile::remove(fifo);
}

}  // namespace

