// The conversion run end to end through the window: what the window adds to
// the run (its convert button, that it closes after a successful run and
// stays open for another after a failed one, the progress dialog and its
// cancel, the private legacy server of a failed run ended with the window),
// on the site of support/ConversionSite.h.

#include "support/ConversionSite.h"
#include "support/ToolTestPlatform.h"
#include "dataaccess/DAIBCDatabase.h"
#include "tool/ZelmoraFrm.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

using zuntest::SqlText;

// The texts the boxes are held to. LegacyConnect, CreateFailed and TargetError are openings that a
// reason follows; the others are compared whole.
const QString& Success = zuntest::TextoExito;
const QString& LegacyConnect = zuntest::TextoConexionAnterior;
const QString& LegacyInUse = zuntest::TextoAnteriorEnUso;
const QString& LegacyRights = zuntest::TextoAnteriorSinPermisos;
const QString& CreateFailed = zuntest::TextoCreacionFallida;
const QString& TargetError = zuntest::TextoErrorNueva;

}  // namespace

// QTest runs the private slots in the order of their declaration. The one ending in _data is no
// test itself: it fills the table from which legacyServerThatNeverAnswers runs once for each row.
class ConversionWindowTest : public zuntest::TConversionSiteTest {
    Q_OBJECT
private slots:
    void layout2xCopiesEveryAccountButSysdba();
    void accountsThatFailAreReportedAndRetried();
    void wrongTargetPassword();
    void legacyServerErrors();
    void legacyServerThatNeverAnswers_data();
    void legacyServerThatNeverAnswers();
    void legacyServerThatCannotStart();
    void progressCancelAndRerun();

private:
    // A failing QVERIFY leaves only this function: the test is marked as failed, but its caller
    // runs on.
    void WriteIni(const QString& APassword30) { QVERIFY(FSite.WriteIni(APassword30)); }
    // The old database as given and the target's security database, as a user types them.
    void SetPaths(TZelmoraForm& AForm, const QString& AOld) const
    {
        AForm.edtSecurityAnterior->setText(AOld);
        AForm.edtSecurity30->setText(Target());
    }
};

// Converts the same database twice. The first run creates the accounts; the second finds them all
// there and must still end as a success, without changing anything.
void ConversionWindowTest::layout2xCopiesEveryAccountButSysdba()
{
    // The apostrophe, the double quote, the space and the letters outside ASCII would break a
    // statement that quotes names badly. The lower-case sysdba is an ordinary account: only the
    // exact name SYSDBA is left out.
    const QStringList names{QStringLiteral("ana_2x"), QStringLiteral("O'Brien"), QStringLiteral("di\"jo"),
                            QStringLiteral("ñandú Pérez"), QStringLiteral("sysdba"), QStringLiteral("keep_2x")};
    const QString old = OldDatabase(QStringLiteral("s2x.fdb"), QStringLiteral("2x"), names);
    // An account that exists already keeps its password.
    RunIsqlOnTarget(QStringLiteral("create user \"keep_2x\" password 'otra';"));
    // Counted after keep_2x was made, so that account is already in the number.
    const int before = TargetUsers().size();

    for (int run = 1; run <= 2; ++run) {
        TToolTestPlatform platform;
        TZelmoraForm form;
        SetPaths(form, old);
        // The progress dialog is gone before the box that says how it went.
        bool progressAtBox = true;
        // Looks at the dialog at the very moment the box appears. The flag starts as true, so a
        // run that shows no box fails the check as well.
        platform.OnBox = [&](const TShownBox&) { progressAtBox = form.GetProgreso() != nullptr; };
        const std::optional<TShownBox> box = ConvertirConUnaCaja(form, platform);
        QVERIFY(!progressAtBox);
        QVERIFY(box);
        QCOMPARE(box->Kind, TMessageKind::Information);
        QCOMPARE(box->Text, Success);
        QVERIFY(!form.isVisible());  // the window closes after a successful run
        QVERIFY(form.btnConvertir->isEnabled());
        QCOMPARE(platform.Sleeps, 0);
        QStringList read = form.GetConversion().NombresAnteriores();
        // The order in which accounts are read is not under test, so both lists are sorted before
        // they are compared.
        read.sort();
        QStringList expected = names;
        expected.sort();
        QCOMPARE(read, expected);  // everything but "SYSDBA"
        // After a successful read no private server remains registered, unlike after the failed
        // ones of legacyServerErrors.
        QVERIFY(!form.GetConversion().GetServidor25Registrado());
    }

    const QStringList users = TargetUsers();
    // Six names, of which keep_2x was there before: before + 6 - 1.
    QCOMPARE(users.size(), before + names.size() - 1);  // the second run created nothing
    const QStringList creators = TargetUsers(true);
    for (const QString& n : names) {
        QVERIFY2(users.contains(n), qPrintable(n));
        if (n != QStringLiteral("keep_2x")) {
            QVERIFY2(creators.contains(n), qPrintable(n));
            // A converted account gets its own name as password. The second attempt, with one
            // letter more, shows that the server really checks it and does not let everyone in.
            QVERIFY2(CanLogIn(n, n), qPrintable(n));
            QVERIFY(!CanLogIn(n, n + QStringLiteral("x")));
        }
    }
    // The account made beforehand still has the password otra; its name, which a conversion would
    // have set, must be refused.
    QVERIFY(CanLogIn(QStringLiteral("keep_2x"), QStringLiteral("otra")));
    QVERIFY(!CanLogIn(QStringLiteral("keep_2x"), QStringLiteral("keep_2x")));
    QVERIFY(CanLogIn(QStringLiteral("SYSDBA"), FSite.TargetInfo().Password));  // not touched
}

// One account that the target refuses must not keep the next from being created, and the box has
// to name it with the reason.
void ConversionWindowTest::accountsThatFailAreReportedAndRetried()
{
    // 6 + 40 = 46 characters, more than the 31 that a Firebird 3.0 user name can have, so the
    // server itself refuses the account.
    const QString tooLong = QStringLiteral("largo_") + QString(40, QLatin1Char('n'));
    const QString old = OldDatabase(QStringLiteral("s_fail.fdb"), QStringLiteral("2x"),
                                    {tooLong, QStringLiteral("corto_pn")});
    TToolTestPlatform platform;
    TZelmoraForm form;
    SetPaths(form, old);
    form.show();
    bool progressAtBox = true;
    platform.OnBox = [&](const TShownBox&) { progressAtBox = form.GetProgreso() != nullptr; };
    form.btnConvertirClick();
    QVERIFY(!progressAtBox);
    QCOMPARE(platform.Boxes.size(), size_t(1));  // no success box
    const TShownBox& box = platform.Boxes[0];
    QCOMPARE(box.Kind, TMessageKind::Error);
    // The box separates its lines with a carriage return, and the list of failed accounts begins
    // on the third one.
    const QString head = CreateFailed + QStringLiteral("\rCuentas no creadas:\r") + tooLong + QStringLiteral(": ");
    QVERIFY2(box.Text.startsWith(head), qPrintable(box.Text));
    const QString reason = box.Text.mid(head.size());
    QVERIFY(!reason.isEmpty());
    // The reason must fit on one line, as a line break inside it would look like another account.
    // The check also shows that corto_pn is not listed.
    QVERIFY(!reason.contains(QLatin1Char('\r')) && !reason.contains(QLatin1Char('\n')));
    QVERIFY(form.isVisible());  // the window stays open for another run
    QVERIFY(form.btnConvertir->isEnabled());
    QVERIFY(CanLogIn(QStringLiteral("corto_pn"), QStringLiteral("corto_pn")));
    QVERIFY(!TargetUsers().contains(tooLong));
}

void ConversionWindowTest::wrongTargetPassword()
{
    // One letter too many makes the password in Zelmora.ini wrong while the server keeps its own.
    WriteIni(FSite.TargetInfo().Password + QStringLiteral("x"));
    const QString old = OldDatabase(QStringLiteral("s_pw.fdb"), QStringLiteral("2x"), {QStringLiteral("pw_2x")});
    TToolTestPlatform platform;
    TZelmoraForm form;
    SetPaths(form, old);
    const std::optional<TShownBox> box = ConvertirConUnaCaja(form, platform);
    QVERIFY(box);
    QCOMPARE(box->Kind, TMessageKind::Error);
    QVERIFY2(box->Text.startsWith(TargetError), qPrintable(box->Text));
    QVERIFY2(box->Text.contains(QStringLiteral("user name and password are not defined")),
             qPrintable(box->Text));
    // The setting to mend, and where it is.
    QVERIFY2(box->Text.endsWith(QStringLiteral("\rEl servidor Firebird 3.0 rechazó la cuenta sysdba con la contraseña de "
                                               "[Firebird30] sysdba_password de %1.")
                                    .arg(FSite.WorkFile(QStringLiteral("Zelmora.ini")))),
             qPrintable(box->Text));
    // The wrong password begins with the right one, so this check catches a box that prints either
    // of them.
    QVERIFY(!box->Text.contains(FSite.TargetInfo().Password));
    QVERIFY(form.isVisible());
    QVERIFY(form.btnConvertir->isEnabled());
    QVERIFY(!TargetUsers().contains(QStringLiteral("PW_2X")));
}

// Prepares five old databases that each fail in a different way, then converts them one by one,
// each with a new window. The box has to tell the causes apart, and the private server has to go
// when the window does.
void ConversionWindowTest::legacyServerErrors()
{
    // Real failures of the legacy server and database.
    const QString none = OldDatabase(QStringLiteral("s_none.fdb"), QStringLiteral("none"), {});
    // Starts without a user table and then gets a USERS table whose only column is NOMBRE: the
    // table is found, but reading USER_NAME from it fails.
    const QString badColumn = OldDatabase(QStringLiteral("s_col.fdb"), QStringLiteral("none"), {});
    QString out;
    {
        // The block ends before isql reads the script, because closing the file is what writes out
        // its last bytes.
        QFile sql(FSite.WorkFile(QStringLiteral("col.sql")));
        QVERIFY(sql.open(QIODevice::WriteOnly));
        sql.write(QStringLiteral("connect %1 user SYSDBA;\ncreate table USERS (NOMBRE varchar(10));\ncommit;\n")
                      .arg(SqlText(badColumn))
                      .toUtf8());
    }
    QCOMPARE(zuntest::RunFbServerScript({QStringLiteral("isql"), FSite.LegacyRoot(), QStringLiteral("-q"), QStringLiteral("-i"),
                                         FSite.WorkFile(QStringLiteral("col.sql"))},
                                        &out),
             0);
    const QString garbage = FSite.WorkFile(QStringLiteral("s_garbage.fdb"));
    {
        QFile g(garbage);
        QVERIFY(g.open(QIODevice::WriteOnly));
        // A file full of one letter has no database header.
        g.write(QByteArray(8192, 'z'));
    }
    const QString refused = OldDatabase(QStringLiteral("s_refused.fdb"), QStringLiteral("2x"), {QStringLiteral("r")});
    {
        QFile conf(FSite.LegacyRoot() + QStringLiteral("/databases.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // RemoteAccess = false refuses network connections to this one database. The entry
        // replaces whatever the file held, since it was opened with Truncate.
        conf.write(QStringLiteral("refused = %1\n{\n  RemoteAccess = false\n}\n").arg(refused).toUtf8());
    }

    // A database that another server holds open.
    const QString inUse = OldDatabase(QStringLiteral("s_inuse.fdb"), QStringLiteral("2x"), {QStringLiteral("u")});
    // Stays open until the function ends, so the target's server holds the file during all the
    // cases.
    TzunDADatabase holder;
    holder.SetLibraryName(QStringLiteral("fbclient30.dll"));
    holder.SetDatabase(FSite.TargetInfo().Dsn(inUse));
    holder.SetUsername(QStringLiteral("SYSDBA"));
    holder.SetPassword(FSite.TargetInfo().Password);
    holder.Open();

    struct Case {
        const char* Name;
        QString Old;
        // A test of the box's text: equality where the program writes all of it, an opening and a
        // fragment where the driver's words follow.
        std::function<bool(const QString&)> Box;
    };
    const std::vector<Case> cases{
        {"neither table", none,
         [](const QString& b) {
             return b == LegacyConnect + QStringLiteral("No se pudo determinar el nombre de la tabla de usuarios.");
         }},
        {"other driver error", badColumn,
         [](const QString& b) { return b.startsWith(LegacyConnect) && b.contains(QStringLiteral("USER_NAME")); }},
        {"not a database", garbage,
         [](const QString& b) { return b.startsWith(LegacyConnect) && b.contains(QStringLiteral("not a valid database")); }},
        {"in use by another server", inUse, [](const QString& b) { return b == LegacyInUse; }},
        {"no remote access", refused, [](const QString& b) { return b == LegacyRights; }},
    };
    for (const Case& c : cases) {
        TToolTestPlatform platform;
        // Declared outside the block so that the process can still be looked for after the window
        // is gone.
        qint64 pid = 0;
        {
            // The inner block sets the moment at which the window is destroyed; the platform,
            // declared before it, outlives it and still serves the window's destructor.
            TZelmoraForm form;
            SetPaths(form, c.Old);
            form.show();
            form.btnConvertirClick();
            // Must come before the text is read, since Boxes[0] needs a box to be there.
            QVERIFY2(platform.Boxes.size() == 1, c.Name);
            QCOMPARE(platform.Boxes[0].Kind, TMessageKind::Error);
            QVERIFY2(c.Box(platform.Boxes[0].Text), qPrintable(QLatin1String(c.Name) + QStringLiteral(": ")
                                                                + platform.Boxes[0].Text));
            QVERIFY(form.isVisible());
            // The server stays registered after a failed read, until the window goes.
            QVERIFY(form.GetConversion().GetServidor25Registrado());
            pid = form.GetConversion().GetProcIdFBServer25();
            QVERIFY(LegacyProcesses().contains(pid));
        }
        QVERIFY(!LegacyProcesses().contains(pid));
        // A process that ended but was not collected keeps its folder in /proc, so this asks for
        // more than a kill: the child must have been waited for too.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
    }
    // Truncating leaves the file empty, so the refused entry does not stay behind in the server's
    // folder.
    QFile conf(FSite.LegacyRoot() + QStringLiteral("/databases.conf"));
    QVERIFY(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
}

// Each row is a shell script that stands in for the server program. The first ends with code 3
// before it could listen; the second stays alive for 600 seconds without opening a port.
void ConversionWindowTest::legacyServerThatNeverAnswers_data()
{
    QTest::addColumn<QString>("script");
    QTest::newRow("ends at once") << QStringLiteral("#!/bin/sh\nexit 3\n");
    // exec turns the shell itself into sleep, so the registered process id is the sleeping one and
    // ending it leaves no child behind.
    QTest::newRow("never listens") << QStringLiteral("#!/bin/sh\nexec sleep 600\n");
}

void ConversionWindowTest::legacyServerThatNeverAnswers()
{
    // The wait for the private server is bounded, and a server that is not
    // there to answer gives the connection box instead of a read elsewhere.
    QFETCH(QString, script);
    // Checked through Error() because a constructor has no result to return; without the swap the
    // real server would answer and the test would prove nothing.
    zuntest::TLegacyProgramSwap swap(FSite, script);
    QVERIFY2(swap.Error().isEmpty(), qPrintable(swap.Error()));
    const QString old = OldDatabase(QStringLiteral("s_never.fdb"), QStringLiteral("2x"), {QStringLiteral("never_2x")});
    TToolTestPlatform platform;
    qint64 pid = 0;
    {
        TZelmoraForm form;
        SetPaths(form, old);
        const std::optional<TShownBox> box = ConvertirConUnaCaja(form, platform);
        QVERIFY(box);
        // One message serves both rows, as its words say: the server ended or did not begin to
        // listen. It names the two settings that have to agree, the port in Zelmora.ini and
        // RemoteServicePort, with the site's own values filled in.
        QCOMPARE(box->Text,
                 LegacyConnect + QStringLiteral("El servidor privado de Firebird 2.5 terminó o no empezó a atender en "
                                                "el puerto %1 ([Firebird25] puerto de Zelmora.ini). Su propio puerto es "
                                                "RemoteServicePort de %2/firebird.conf: debe ser el mismo.")
                                     .arg(FSite.LegacyPort())
                                     .arg(FSite.LegacyRoot()));
        // Starting the program succeeded in both rows, so it is registered although it never
        // answered.
        QVERIFY(form.GetConversion().GetServidor25Registrado());
        pid = form.GetConversion().GetProcIdFBServer25();
    }
    // Gone with the window, whether it had ended or not.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
    // Called by hand so that a restore that fails is reported as a failure of this test.
    QVERIFY(swap.Restore());
}

void ConversionWindowTest::legacyServerThatCannotStart()
{
    // A private server that cannot be started (its program is missing) is not
    // reported by itself: nothing is registered, and the read's connection
    // error says what went wrong. (Left to choose, the run would read the
    // file instead.)
    QVERIFY(FSite.WriteIni(FSite.TargetInfo().Password, {}, QStringLiteral("reader=server\n")));
    // Given no script, the swap leaves the server's program missing.
    zuntest::TLegacyProgramSwap swap(FSite);
    QVERIFY2(swap.Error().isEmpty(), qPrintable(swap.Error()));
    const QString old = OldDatabase(QStringLiteral("s_nostart.fdb"), QStringLiteral("2x"), {QStringLiteral("nostart_2x")});
    TToolTestPlatform platform;
    TZelmoraForm form;
    SetPaths(form, old);
    const std::optional<TShownBox> box = ConvertirConUnaCaja(form, platform);
    // Comes before the checks on the box, as the first of them to fail would leave the function at
    // once.
    QVERIFY(swap.Restore());
    QVERIFY(box);
    QVERIFY2(box->Text.startsWith(LegacyConnect), qPrintable(box->Text));
    // Part of the Firebird client's own message for a server that cannot be reached over the
    // network.
    QVERIFY2(box->Text.contains(QStringLiteral("network request")), qPrintable(box->Text));
    // No process came into being, so there is nothing to end with the window; compare the row that
    // ends at once, where one did.
    QVERIFY(!form.GetConversion().GetServidor25Registrado());
    QVERIFY(form.isVisible());
}

void ConversionWindowTest::progressCancelAndRerun()
{
    // A creation that lasts shows its progress; cancelling stops after the
    // account in hand, says how far it got and keeps the window open; the
    // next run finishes the job.
    QStringList names;
    // Two digits padded with zeros: prog_00 to prog_29.
    for (int i = 0; i < 30; ++i)
        names << QStringLiteral("prog_%1").arg(i, 2, 10, QLatin1Char('0'));
    const QString old = OldDatabase(QStringLiteral("s_prog.fdb"), QStringLiteral("2x"), names);
    TToolTestPlatform platform;
    TZelmoraForm form;
    SetPaths(form, old);
    form.show();
    // The window's own handler is kept because the test wraps it: the wrapper calls it each time,
    // so the dialog goes on working and its cancel reaches the conversion.
    const TConversionUsuarios::TProgresoEvent original = form.GetConversion().OnProgreso;
    bool shown = false;
    int maximum = 0;
    QString label;
    // Runs inside btnConvertirClick, between two accounts, which is the only chance for the test
    // to act while the conversion is under way.
    form.GetConversion().OnProgreso = [&](TConversionUsuarios& ASender, int AHechas, int ATotal, bool& ACancelar) {
        if (AHechas > 0)
            QTest::qSleep(60);  // at least 1.8 s in all: long enough for the dialog
        // What the dialog shows is copied now, since it no longer exists when the click returns.
        // Cancelling before the original handler is called lets that handler see it in this same
        // call, so the run stops at 20 and not at 21.
        if (AHechas == 20 && form.GetProgreso()) {
            shown = form.GetProgreso()->isVisible();
            maximum = form.GetProgreso()->maximum();
            label = form.GetProgreso()->labelText();
            form.GetProgreso()->cancel();
        }
        original(ASender, AHechas, ATotal, ACancelar);
    };
    form.btnConvertirClick();
    // Still false if no dialog existed at the twentieth account, so this check covers that case
    // too.
    QVERIFY(shown);
    QCOMPARE(maximum, 30);
    QCOMPARE(label, QStringLiteral("Creando las cuentas en Firebird 3.0…"));
    QCOMPARE(platform.Boxes.size(), size_t(1));
    QCOMPARE(platform.Boxes[0].Kind, TMessageKind::Error);
    // A cancelled run counts as an error, and its box says how many accounts were made before the
    // stop.
    QCOMPARE(platform.Boxes[0].Text, QStringLiteral("Se canceló la creación de las cuentas en Firebird 3.0.\r"
                                                    "Se crearon 20 de 30 cuentas."));
    QVERIFY(form.isVisible());
    QVERIFY(form.btnConvertir->isEnabled());
    QVERIFY(!form.GetProgreso());
    const QStringList users = TargetUsers();
    // Counts on the server itself, so the number in the box is held against what was really
    // created.
    int created = 0;
    for (const QString& n : names)
        created += users.contains(n) ? 1 : 0;
    QCOMPARE(created, 20);

    // With the wrapper still in place, the second run could be cancelled in the same way.
    form.GetConversion().OnProgreso = original;
    // The platform is the same for both runs and still holds the box of the first.
    platform.Boxes.clear();
    const std::optional<TShownBox> box = ConvertirConUnaCaja(form, platform);
    QVERIFY(box);
    QCOMPARE(box->Text, Success);
    // The second run goes through all 30 names: the 20 from before are found and the 10 that were
    // missing are created.
    QCOMPARE(form.GetConversion().ContarCuentas(TEstadoCuenta::YaExistia), 20);
    QCOMPARE(form.GetConversion().ContarCuentas(TEstadoCuenta::Creada), 10);
    QVERIFY(!form.isVisible());
    // Covers the accounts of both runs: the cancelled one left none half made, without its
    // password.
    for (const QString& n : names)
        QVERIFY2(CanLogIn(n, n), qPrintable(n));
}


// Makes a main with the application object that the widgets need. The include after it is required
// because a Q_OBJECT class declared in a source file has its generated code in the .moc file of
// that name.
QTEST_MAIN(ConversionWindowTest)
#include "ConversionWindowTest.moc"
