// The conversion run end to end: a private Firebird 3.0 server of this
// executable is the target, the stand-in legacy server serves old security
// databases made from the project's layouts. The client library reads its
// default port from FIREBIRD's firebird.conf once per process, so FIREBIRD
// names the target's folder before the first connection and the target stays
// the same for every test here; each test uses account names of its own.

#include "support/ToolTestPlatform.h"
#include "dataaccess/DAIBCDatabase.h"
#include "driver/IBCError.h"
#include "support/LegacySite.h"
#include "support/TestServer.h"
#include "tool/ZelmoraFrm.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcessEnvironment>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program. posix_spawn takes it below so that the
// spawned child gets this process's environment.
extern char** environ;

namespace {

using zuntest::SqlText;

// The texts from here on are compared character by character with what the window shows, so a
// change of wording, accent, \r or \n\r on either side breaks the tests.
const QString Success = QStringLiteral("La conversión de usuarios Firebird terminó correctamente.");
// A prefix: the window puts the reason after "Error: ", so tests append the expected reason or
// check the start of the text.
const QString LegacyConnect =
    QStringLiteral("No es posible conectarse a la base de datos de seguridad de la versión anterior de Firebird.\rError: ");
// Expected whole, without the driver's own message, for driver error -902 and for a database that
// another server holds open.
const QString LegacyInUse = QStringLiteral(
    "No es posible leer la base de datos de usuarios de la versión anterior de Firebird (2.x ó 1.5).\n\r"
    "Es posible que la base de datos esté en uso.\n\r"
    "Verifique que el servicio de Firebird anterior (2.x ó 1.5) esté detenido.");
// Expected whole for driver error -551 and for a database whose remote access is switched off.
const QString LegacyRights = QStringLiteral(
    "No es posible leer la base de datos de usuarios de la versión anterior de Firebird (2.x ó 1.5).\n\r"
    "Es necesario ejecutar esta herramienta con permisos de administrador.");
// The whole text when the failure belongs to no single account. When accounts fail, a list with
// their names and reasons follows it.
const QString CreateFailed =
    QStringLiteral("No es posible crear los usuarios en la base de datos de seguridad de Firebird 3.0.x");
const QString TargetError =
    QStringLiteral("No es posible encontrar la base de datos de usuarios\rFirebird 3.0 o no es la correcta.\rError: ");
const QString TooOld = QStringLiteral(
    "No es posible iniciar la conversión.\rLa conversión requiere un servidor Firebird\rversión 3.0 o posterior "
    "ejecutándose.");

// A window whose legacy read fails with a given error, as a test double.
class TFailingReadForm : public TZelmoraForm {
public:
    // Must be set before the read runs, because calling an empty std::function throws
    // std::bad_function_call. The tests put in a function that throws, which is how the failure
    // reaches the window's error handling.
    std::function<void()> Fail;
    void LeerUsuariosAnteriores() override { Fail(); }
};

// A window whose target reports a given version.
class TVersionForm : public TZelmoraForm {
public:
    int Major = 0, Minor = 0, Release = 0;

protected:
    // The base call needs a working connection, and an exception from it leaves before the made-up
    // version is returned. A test that uses this form must therefore give it a valid target path
    // and configuration.
    TVersionServidor LeerVersionServidor(TzunDADatabase& ADatabase) override
    {
        TZelmoraForm::LeerVersionServidor(ADatabase);  // the real connection answers too
        return {Major, Minor, Release};
    }
};

}  // namespace

// Qt Test runs the private slots in the order of their declaration, with init and cleanup around
// each test and around each row of its _data function. What the tests share is FSite: accounts
// created in the target stay there for the tests that follow, so checks compare counts before and
// after or look for their own names.
class ConversionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void layout2xCopiesEveryAccountButSysdba();
    void layout15();
    void emptyOldDatabase();
    void leftoverServerIsKilledAndTheRunWaits();
    void accountsThatFailAreReportedAndRetried();
    void creationFailureOutsideTheAccounts();
    void wrongTargetPassword();
    void targetVersion_data();
    void targetVersion();
    void legacyServerErrors();
    void legacyDriverErrorsFromADouble_data();
    void legacyDriverErrorsFromADouble();
    void legacyReadFailureAfterAnEndRequest();
    void legacyServerEnvironment();
    void legacyPortTakenStartsNothing();
    void legacyServerThatNeverAnswers_data();
    void legacyServerThatNeverAnswers();
    void legacyServerThatCannotStart();
    void progressCancelAndRerun();

private:
    QString OldDatabase(const QString& AName, const QString& ALayout, const QStringList& AAccounts);
    // QVERIFY leaves just the function it stands in: a failed write is recorded as a test failure,
    // but the caller goes on.
    void WriteIni(const QString& APassword30) { QVERIFY(FSite.WriteIni(APassword30)); }
    QString Target() const { return FSite.Target(); }
    // The old database as given and the target's security database, as a user types them.
    void SetPaths(TZelmoraForm& AForm, const QString& AOld) const
    {
        AForm.edtSecurityAnterior->setText(AOld);
        AForm.edtSecurity30->setText(Target());
    }
    // The accounts of the target, or of the database creators when ACreators.
    QStringList TargetUsers(bool ACreators = false);
    bool CanLogIn(const QString& AName, const QString& APassword);
    void RunIsqlOnTarget(const QString& ASql);
    QList<qint64> LegacyProcesses() const { return FSite.LegacyProcesses(); }

    zuntest::TLegacySite FSite;
    QString FPreviousDir;
};

void ConversionTest::initTestCase()
{
    const QString error = FSite.Start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Comes after Start because the target's root folder is taken from the started site.
    qputenv("FIREBIRD", QFile::encodeName(FSite.TargetInfo().Root));
    // Saved before the change below so that cleanupTestCase can put it back.
    FPreviousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(FSite.WorkPath()));
}

void ConversionTest::cleanupTestCase()
{
    QDir::setCurrent(FPreviousDir);
    FSite.KillLegacy();
}

// Writes the right password again before each test, so a test that changes the configuration, such
// as wrongTargetPassword with its altered password, doesn't affect the next one.
void ConversionTest::init() { WriteIni(FSite.TargetInfo().Password); }

void ConversionTest::cleanup()
{
    // No private legacy server outlives a test.
    const QList<qint64> left = FSite.KillLegacy();
    // Checked after the kill, not before, so the next test starts without the leftover even when
    // this check fails. Qt Test calls cleanup after a failed test too.
    QVERIFY2(left.isEmpty(), "a private legacy server was left running");
}

QString ConversionTest::OldDatabase(const QString& AName, const QString& ALayout, const QStringList& AAccounts)
{
    QString error;
    const QString path = FSite.OldDatabase(AName, ALayout, AAccounts, &error);
    // Without its old database a test has nothing to convert, so this ends the whole program with
    // qFatal instead of marking one test as failed.
    if (!error.isEmpty())
        qFatal("%s", qPrintable(error));
    return path;
}

QStringList ConversionTest::TargetUsers(bool ACreators)
{
    QString error;
    const QStringList users = FSite.TargetUsers(ACreators, &error);
    // QVERIFY can't be used here: it expands to a plain return, which a function with a result
    // doesn't allow. qFail marks the test as failed, and the caller goes on with the list it gets.
    if (!error.isEmpty())
        QTest::qFail(qPrintable(error), __FILE__, __LINE__);
    return users;
}

void ConversionTest::RunIsqlOnTarget(const QString& ASql)
{
    QString out;
    // The output of isql is kept to serve as the failure message, since it holds the reason for a
    // refused statement.
    QVERIFY2(FSite.RunIsqlOnTarget(ASql, &out), qPrintable(out));
}

bool ConversionTest::CanLogIn(const QString& AName, const QString& APassword)
{
    // Only a refused login counts as "cannot log in"; any other failure fails
    // the test.
    QString reason;
    const zuntest::TLogIn r = FSite.LogIn(AName, APassword, &reason);
    // A failed attempt returns false as well, but the test is already marked as failed by then, so
    // a caller that expects a refused login can't pass because the server was out of reach.
    if (r == zuntest::TLogIn::Failed)
        QTest::qFail(qPrintable(reason), __FILE__, __LINE__);
    return r == zuntest::TLogIn::Accepted;
}

void ConversionTest::layout2xCopiesEveryAccountButSysdba()
{
    // The names try what quoting can break: an apostrophe, a double quote, a space with non-ASCII
    // letters. Lower-case "sysdba" is an account of its own beside SYSDBA and must be copied,
    // while "keep_2x" stands for an account that the target already has.
    const QStringList names{QStringLiteral("ana_2x"), QStringLiteral("O'Brien"), QStringLiteral("di\"jo"),
                            QStringLiteral("ñandú Pérez"), QStringLiteral("sysdba"), QStringLiteral("keep_2x")};
    const QString old = OldDatabase(QStringLiteral("s2x.fdb"), QStringLiteral("2x"), names);
    // An account that exists already keeps its password.
    RunIsqlOnTarget(QStringLiteral("create user \"keep_2x\" password 'otra';"));
    // Counted once keep_2x is in place, so six names should add five accounts: before + 6 - 1.
    const int before = TargetUsers().size();

    // The first run creates the accounts, the second finds them all there. Both must end with the
    // same success box, so an account that exists already counts as no error.
    for (int run = 1; run <= 2; ++run) {
        TToolTestPlatform platform;
        TZelmoraForm form;
        SetPaths(form, old);
        const std::optional<TShownBox> box = ConvertirConUnaCaja(form, platform);
        // The optional may be empty, so this check has to come before box is dereferenced.
        QVERIFY(box);
        QCOMPARE(box->Kind, TMessageKind::Information);
        QCOMPARE(box->Text, Success);
        QVERIFY(!form.isVisible());  // the window closes after a successful run
        QVERIFY(form.btnConvertir->isEnabled());
        // No old server was running, so there was nothing to kill and no reason to wait.
        // leftoverServerIsKilledAndTheRunWaits covers the other case.
        QCOMPARE(platform.Sleeps, 0);
        QStringList read = form.GetListaUsuarios().ToQStringList();
        // Both lists are sorted so that the comparison doesn't depend on the order in which the
        // accounts were read.
        read.sort();
        QStringList expected = names;
        expected.sort();
        QCOMPARE(read, expected);  // everything but "SYSDBA"
        // After a successful run the private server is no longer registered, unlike after a failed
        // read, where it stays until the window goes.
        QVERIFY(!form.GetServidor25Registrado());
    }

    const QStringList users = TargetUsers();
    QCOMPARE(users.size(), before + names.size() - 1);  // the second run created nothing
    const QStringList creators = TargetUsers(true);
    for (const QString& n : names) {
        QVERIFY2(users.contains(n), qPrintable(n));
        // keep_2x was made by isql with another password, so neither the creator check nor the
        // login with its own name applies to it. The other accounts must log in with their name as
        // password, and the name with an "x" added must be refused.
        if (n != QStringLiteral("keep_2x")) {
            QVERIFY2(creators.contains(n), qPrintable(n));
            QVERIFY2(CanLogIn(n, n), qPrintable(n));
            QVERIFY(!CanLogIn(n, n + QStringLiteral("x")));
        }
    }
    QVERIFY(CanLogIn(QStringLiteral("keep_2x"), QStringLiteral("otra")));
    QVERIFY(!CanLogIn(QStringLiteral("keep_2x"), QStringLiteral("keep_2x")));
    QVERIFY(CanLogIn(QStringLiteral("SYSDBA"), FSite.TargetInfo().Password));  // not touched
}

// The same run over the 1.5 layout. The names come back in the case they were stored in, and the
// logins show that the target keeps "Mixto_15" in mixed case.
void ConversionTest::layout15()
{
    const QString old = OldDatabase(QStringLiteral("s15.fdb"), QStringLiteral("15"),
                                    {QStringLiteral("pepe_15"), QStringLiteral("Mixto_15")});
    TToolTestPlatform platform;
    TZelmoraForm form;
    SetPaths(form, old);
    const std::optional<TShownBox> box = ConvertirConUnaCaja(form, platform);
    QVERIFY(box);
    QCOMPARE(box->Text, Success);
    QStringList read = form.GetListaUsuarios().ToQStringList();
    read.sort();
    QCOMPARE(read, (QStringList{QStringLiteral("Mixto_15"), QStringLiteral("pepe_15")}));
    QVERIFY(CanLogIn(QStringLiteral("pepe_15"), QStringLiteral("pepe_15")));
    QVERIFY(CanLogIn(QStringLiteral("Mixto_15"), QStringLiteral("Mixto_15")));
}

// An old database without accounts is a success and not an error: the list is empty and the target
// keeps its number of users.
void ConversionTest::emptyOldDatabase()
{
    const QString old = OldDatabase(QStringLiteral("s_empty.fdb"), QStringLiteral("2x"), {});
    const int before = TargetUsers().size();
    TToolTestPlatform platform;
    TZelmoraForm form;
    SetPaths(form, old);
    const std::optional<TShownBox> box = ConvertirConUnaCaja(form, platform);
    QVERIFY(box);
    QCOMPARE(box->Text, Success);
    QCOMPARE(form.GetListaUsuarios().GetCount(), 0);
    QCOMPARE(TargetUsers().size(), before);
}

void ConversionTest::leftoverServerIsKilledAndTheRunWaits()
{
    // A zombie under the image name (ended, not yet collected) is no leftover:
    // it holds no port and no file, and nothing waits for it.
    QTemporaryDir zombieDir;
    const QString zombieExe = zombieDir.filePath(TConversionUsuarios::NombreImagenServidor25());
    // A copy of /bin/true under the server's image name gives a process that looks like the server
    // by name and ends at once. Since this test doesn't wait for it yet, it stays as a zombie.
    QVERIFY(QFile::copy(QStringLiteral("/bin/true"), zombieExe));
    const QByteArray zombiePath = QFile::encodeName(zombieExe);
    // posix_spawn wants an argument array that ends in a null pointer, with non-const strings,
    // hence the cast. zombiePath must live as long as the array points into it.
    char* zombieArgv[] = {const_cast<char*>(zombiePath.constData()), nullptr};
    pid_t zombie = 0;
    QCOMPARE(::posix_spawn(&zombie, zombiePath.constData(), nullptr, nullptr, zombieArgv, environ), 0);
    // Waits at most 200 x 10 ms = 2 s for the child to end. In /proc/<pid>/stat the state letter
    // follows the program name in parentheses, so ") Z " marks a zombie.
    for (int i = 0; i < 200; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(zombie));
        if (stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z "))
            break;
        QThread::msleep(10);
    }
    {
        const QString old = OldDatabase(QStringLiteral("s_zombie.fdb"), QStringLiteral("2x"), {QStringLiteral("zombie_2x")});
        TToolTestPlatform platform;
        TZelmoraForm form;
        SetPaths(form, old);
        form.btnConvertirClick();
        // With the zombie as the one process of that name, the run must kill nothing and wait for
        // nothing.
        QVERIFY(platform.Killed.isEmpty());
        QCOMPARE(platform.Sleeps, 0);
        QCOMPARE(platform.Boxes.size(), size_t(1));
        QCOMPARE(platform.Boxes[0].Text, Success);
    }

    const QString old = OldDatabase(QStringLiteral("s_left.fdb"), QStringLiteral("2x"), {QStringLiteral("left_2x")});
    TNativePlatform native;
    // FIREBIRD of this process names the target's folder, so the leftover gets a copy of the
    // environment in which it names the legacy distribution instead.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), FSite.LegacyRoot());
    auto leftover =
        native.StartProcess(TConversionUsuarios::RutaServidor25(), {QStringLiteral("-a")}, FSite.WorkPath(), false, &env);
    QVERIFY(leftover);
    // The conversion has to meet a server that is already up, so the test waits for it before it
    // starts the run.
    QVERIFY(native.WaitForInputIdle(*leftover, QString::number(FSite.LegacyPort())));

    TToolTestPlatform platform;
    TZelmoraForm form;
    SetPaths(form, old);
    form.btnConvertirClick();
    // One kill by image name, although the zombie still carries that name too.
    QCOMPARE(platform.Killed, QStringList{TConversionUsuarios::NombreImagenServidor25()});
    QVERIFY(platform.ProcessesKilledBeforeSleeps);
    // 50 sleeps that add up to 5000 ms are 100 ms apiece on average. Messages are processed at
    // least as often, so the window still answers during the wait.
    QCOMPARE(platform.Sleeps, 50);
    QCOMPARE(platform.SleptMs, 5000);
    QVERIFY(platform.MessagesProcessed >= 50);
    QVERIFY(!leftover->Running());
    QCOMPARE(platform.Boxes.size(), size_t(1));
    QCOMPARE(platform.Boxes[0].Text, Success);
    QVERIFY(CanLogIn(QStringLiteral("left_2x"), QStringLiteral("left_2x")));
    int status = 0;
    // waitpid gives back the pid only while the zombie is uncollected. If the run had collected
    // it, the result would be -1. The call also removes it from the process table.
    QCOMPARE(::waitpid(zombie, &status, 0), zombie);  // it was still there, uncollected
}

void ConversionTest::accountsThatFailAreReportedAndRetried()
{
    // 6 + 40 = 46 characters, more than the 31 that Firebird 3.0 allows for a name, so the target
    // refuses this account while the short one beside it is created.
    const QString tooLong = QStringLiteral("largo_") + QString(40, QLatin1Char('n'));
    const QString old = OldDatabase(QStringLiteral("s_fail.fdb"), QStringLiteral("2x"),
                                    {tooLong, QStringLiteral("corto_pn")});
    TToolTestPlatform platform;
    TZelmoraForm form;
    SetPaths(form, old);
    // Shown before the run, so that the visibility check at the end tells that the run didn't
    // close it.
    form.show();
    form.btnConvertirClick();
    QCOMPARE(platform.Boxes.size(), size_t(1));  // no success box
    const TShownBox& box = platform.Boxes[0];
    QCOMPARE(box.Kind, TMessageKind::Error);
    // The expected box is the general sentence, a heading, then a line "name: reason". The reason
    // is the driver's text, so the test fixes just the part before it.
    const QString head = CreateFailed + QStringLiteral("\rCuentas no creadas:\r") + tooLong + QStringLiteral(": ");
    QVERIFY2(box.Text.startsWith(head), qPrintable(box.Text));
    const QString reason = box.Text.mid(head.size());
    QVERIFY(!reason.isEmpty());
    // A line break splits the list into accounts, so a driver message of several lines has to
    // arrive as one.
    QVERIFY(!reason.contains(QLatin1Char('\r')) && !reason.contains(QLatin1Char('\n')));
    QVERIFY(form.isVisible());  // the window stays open for another run
    QVERIFY(form.btnConvertir->isEnabled());
    QVERIFY(CanLogIn(QStringLiteral("corto_pn"), QStringLiteral("corto_pn")));
    QVERIFY(!TargetUsers().contains(tooLong));
}

void ConversionTest::creationFailureOutsideTheAccounts()
{
    const QString old = OldDatabase(QStringLiteral("s_out.fdb"), QStringLiteral("2x"), {QStringLiteral("fuera_2x")});
    TToolTestPlatform platform;
    TZelmoraForm form;
    SetPaths(form, old);
    // The steps of a conversion are called one by one here, because the target path has to change
    // between reading the old accounts and creating the new ones.
    QVERIFY(form.LeerConfiguracion());
    QVERIFY(form.LeerSeguridadAnterior());
    QCOMPARE(form.GetListaUsuarios().ToQStringList(), QStringList{QStringLiteral("fuera_2x")});
    // A target that doesn't exist fails before any account is tried, so the box has the general
    // sentence without a list of accounts.
    form.edtSecurity30->setText(FSite.WorkFile(QStringLiteral("no-such-security3.fdb")));
    QVERIFY(!form.CrearUsuarios30());
    QCOMPARE(platform.Boxes.size(), size_t(1));
    QCOMPARE(platform.Boxes[0].Kind, TMessageKind::Error);
    QCOMPARE(platform.Boxes[0].Text, CreateFailed);
    QVERIFY(!TargetUsers().contains(QStringLiteral("FUERA_2X")));
}

void ConversionTest::wrongTargetPassword()
{
    // Replaces the configuration that init has just written. The password differs from the real
    // one by the added "x".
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
    // The real password is the beginning of the wrong one, so this check finds either of them if
    // it slips into the message.
    QVERIFY(!box->Text.contains(FSite.TargetInfo().Password));
    QVERIFY(form.isVisible());
    QVERIFY(form.btnConvertir->isEnabled());
    QVERIFY(!TargetUsers().contains(QStringLiteral("PW_2X")));
}

void ConversionTest::targetVersion_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("release");
    QTest::addColumn<bool>("passes");
    QTest::newRow("2.5.9") << 2 << 5 << 9 << false;
    // The highest row below the limit: a large minor and release number must not make up for a
    // major version under 3. The 3.0.0 row is the first version that passes.
    QTest::newRow("2.9.99") << 2 << 9 << 99 << false;
    QTest::newRow("3.0.0") << 3 << 0 << 0 << true;
    QTest::newRow("4.0.0") << 4 << 0 << 0 << true;
}

void ConversionTest::targetVersion()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, release);
    QFETCH(bool, passes);
    TToolTestPlatform platform;
    TVersionForm form;
    form.Major = major;
    form.Minor = minor;
    form.Release = release;
    form.edtSecurity30->setText(Target());
    // The version is made up, but TVersionForm still connects to the target first, so the path and
    // the configuration have to be real.
    QVERIFY(form.LeerConfiguracion());
    QCOMPARE(form.VerificarVersionServidor(), passes);
    if (passes) {
        QVERIFY(platform.Boxes.empty());
    } else {
        QCOMPARE(platform.Boxes.size(), size_t(1));
        QCOMPARE(platform.Boxes[0].Kind, TMessageKind::Error);
        QCOMPARE(platform.Boxes[0].Text, TooOld);
    }
}

void ConversionTest::legacyServerErrors()
{
    // Real failures of the legacy server and database.
    const QString none = OldDatabase(QStringLiteral("s_none.fdb"), QStringLiteral("none"), {});
    // Gets a USERS table below, but one without the column USER_NAME. The table is found and the
    // read fails at the column, which the driver's message then names.
    const QString badColumn = OldDatabase(QStringLiteral("s_col.fdb"), QStringLiteral("none"), {});
    QString out;
    {
        // The block closes the file, which writes out its buffer, before isql reads the script.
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
        // 8192 bytes of the letter z have no database header, so the server rejects the file as no
        // valid database.
        g.write(QByteArray(8192, 'z'));
    }
    const QString refused = OldDatabase(QStringLiteral("s_refused.fdb"), QStringLiteral("2x"), {QStringLiteral("r")});
    {
        // An entry with RemoteAccess = false makes the legacy server turn down network connections
        // to this one file. The others in the list aren't affected.
        QFile conf(FSite.LegacyRoot() + QStringLiteral("/databases.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        conf.write(QStringLiteral("refused = %1\n{\n  RemoteAccess = false\n}\n").arg(refused).toUtf8());
    }

    // A database that another server holds open.
    const QString inUse = OldDatabase(QStringLiteral("s_inuse.fdb"), QStringLiteral("2x"), {QStringLiteral("u")});
    // Connects through the target's server and stays open until the test ends, so the private
    // server meets a file that is in use.
    TzunDADatabase holder;
    holder.SetLibraryName(QStringLiteral("fbclient30.dll"));
    holder.SetDatabase(FSite.TargetInfo().Dsn(inUse));
    holder.SetUsername(QStringLiteral("SYSDBA"));
    holder.SetPassword(FSite.TargetInfo().Password);
    holder.Open();

    struct Case {
        const char* Name;
        QString Old;
        std::function<bool(const QString&)> Box;
    };
    // Boxes with a fixed text are compared whole. Where the driver's message is part of the box,
    // the test checks the prefix and one telling fragment.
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
        // Declared outside the block so that the process can still be looked up after the window
        // is destroyed.
        qint64 pid = 0;
        {
            TZelmoraForm form;
            SetPaths(form, c.Old);
            form.show();
            form.btnConvertirClick();
            QVERIFY2(platform.Boxes.size() == 1, c.Name);
            QCOMPARE(platform.Boxes[0].Kind, TMessageKind::Error);
            QVERIFY2(c.Box(platform.Boxes[0].Text), qPrintable(QLatin1String(c.Name) + QStringLiteral(": ")
                                                                + platform.Boxes[0].Text));
            QVERIFY(form.isVisible());
            // The server stays registered after a failed read, until the window goes.
            QVERIFY(form.GetServidor25Registrado());
            pid = form.GetProcIdFBServer25();
            QVERIFY(LegacyProcesses().contains(pid));
        }
        QVERIFY(!LegacyProcesses().contains(pid));
        // The folder in /proc disappears once the ended process has been collected, so a server
        // that was killed but left as a zombie fails here.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
    }
    QFile conf(FSite.LegacyRoot() + QStringLiteral("/databases.conf"));
    // Opening with Truncate empties the file, so the refused entry doesn't reach later tests.
    QVERIFY(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
}

void ConversionTest::legacyDriverErrorsFromADouble_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("box");
    // Codes -902 and -551 have a fixed box that drops the driver's text, while -901 stands for the
    // other codes, whose text follows the connection prefix. Code 0 makes the double throw an
    // exception that isn't a driver error.
    QTest::newRow("-902") << -902 << LegacyInUse;
    QTest::newRow("-551") << -551 << LegacyRights;
    QTest::newRow("-901") << -901 << LegacyConnect + QStringLiteral("lock conflict on no wait transaction");
    QTest::newRow("not a driver error") << 0 << LegacyConnect + QStringLiteral("algo falló");
}

void ConversionTest::legacyDriverErrorsFromADouble()
{
    QFETCH(int, code);
    QFETCH(QString, box);
    // The double replaces just the read. The private server is really started, which the
    // registration check at the end relies on.
    const QString old = OldDatabase(QStringLiteral("s_double.fdb"), QStringLiteral("2x"), {});
    TToolTestPlatform platform;
    TFailingReadForm form;
    form.Fail = [code] {
        if (code == 0)
            throw EConvertError(QStringLiteral("algo falló"));
        throw EIBCError(code, QStringLiteral("lock conflict on no wait transaction"));
    };
    SetPaths(form, old);
    QVERIFY(form.LeerConfiguracion());
    QVERIFY(!form.LeerSeguridadAnterior());
    QCOMPARE(platform.Boxes.size(), size_t(1));
    QCOMPARE(platform.Boxes[0].Kind, TMessageKind::Error);
    QCOMPARE(platform.Boxes[0].Text, box);
    QVERIFY(form.GetServidor25Registrado());
}

void ConversionTest::legacyReadFailureAfterAnEndRequest()
{
    // Ctrl+C from a terminal reaches the private server too, and the read
    // then fails: the run was called off, which is no failure to report.
    struct TEndingPlatform : TToolTestPlatform {
        // Starts as false so that the run begins as usual. Fail sets it right before it throws,
        // which gives the order of a real interrupt: end request first, failed read after it.
        bool Ending = false;
        bool TerminationRequested() override { return Ending; }
    };
    const QString old = OldDatabase(QStringLiteral("s_ending.fdb"), QStringLiteral("2x"), {});
    for (const bool driverError : {true, false}) {
        TEndingPlatform platform;
        TFailingReadForm form;
        form.Fail = [&platform, driverError] {
            platform.Ending = true;
            if (driverError)
                throw EIBCError(-902, QStringLiteral("connection shutdown"));
            throw EConvertError(QStringLiteral("algo falló"));
        };
        SetPaths(form, old);
        QVERIFY(form.LeerConfiguracion());
        QVERIFY(!form.LeerSeguridadAnterior());
        QVERIFY2(platform.Boxes.empty(), qPrintable(platform.Boxes.empty() ? QString() : platform.Boxes[0].Text));
        // Unlike after an ordinary failed read, the server is released at once, since a run that
        // was called off isn't going to be repeated from this window.
        QVERIFY(!form.GetServidor25Registrado());
    }
}

void ConversionTest::legacyServerEnvironment()
{
    // The private server gets its own distribution as FIREBIRD and none of
    // this process's Firebird settings or credentials.
    struct TEnvironmentForm : TZelmoraForm {
        QByteArray Environ;
        QStringList Arguments;
        // The read is the moment when the private server is sure to be needed and running, so its
        // environment and arguments are taken here, before the base class does the real read.
        void LeerUsuariosAnteriores() override
        {
            const QString proc = QStringLiteral("/proc/%1/").arg(GetProcIdFBServer25());
            QFile env(proc + QStringLiteral("environ"));
            if (env.open(QIODevice::ReadOnly))
                Environ = env.readAll();
            QFile cmdline(proc + QStringLiteral("cmdline"));
            // The kernel separates the arguments in cmdline with NUL bytes and ends the last one
            // with a NUL too, so empty parts are skipped.
            if (cmdline.open(QIODevice::ReadOnly))
                Arguments = QString::fromUtf8(cmdline.readAll()).split(QLatin1Char('\0'), Qt::SkipEmptyParts);
            TZelmoraForm::LeerUsuariosAnteriores();
        }
    };
    const QStringList inherited{QStringLiteral("FIREBIRD_LOCK"), QStringLiteral("FIREBIRD_TMP"),
                                QStringLiteral("ISC_USER"), QStringLiteral("ISC_PASSWORD")};
    // Sets a marked value such as "heredado-ISC_USER" in this process, so that a value passed on
    // to the server can be recognised.
    for (const QString& v : inherited)
        qputenv(v.toLatin1().constData(), "heredado-" + v.toLatin1());
    const QString old = OldDatabase(QStringLiteral("s_env.fdb"), QStringLiteral("2x"), {QStringLiteral("env_2x")});
    TToolTestPlatform platform;
    TEnvironmentForm form;
    SetPaths(form, old);
    form.btnConvertirClick();
    // Removed before the first check, because a failed check leaves the function at once and the
    // later tests would run with these variables.
    for (const QString& v : inherited)
        qunsetenv(v.toLatin1().constData());
    QCOMPARE(platform.Boxes.size(), size_t(1));
    QCOMPARE(platform.Boxes[0].Text, Success);
    QVERIFY(!form.Environ.isEmpty());
    QMap<QString, QString> env;
    for (const QByteArray& entry : form.Environ.split('\0')) {
        const qsizetype eq = entry.indexOf('=');
        // Skips the empty piece after the last NUL and an entry without a name in front of the
        // equals sign.
        if (eq > 0)
            env.insert(QString::fromLocal8Bit(entry.left(eq)), QString::fromLocal8Bit(entry.mid(eq + 1)));
    }
    QCOMPARE(env.value(QStringLiteral("FIREBIRD")), FSite.LegacyRoot());
    QVERIFY(!env.contains(QStringLiteral("ISC_USER")));
    QVERIFY(!env.contains(QStringLiteral("ISC_PASSWORD")));
    // The server may have a FIREBIRD_LOCK of its own, so just the inherited value is ruled out
    // here, while FIREBIRD_TMP must be absent.
    QVERIFY(!env.value(QStringLiteral("FIREBIRD_LOCK")).startsWith(QStringLiteral("heredado")));
    QVERIFY(!env.contains(QStringLiteral("FIREBIRD_TMP")));
    for (const QString& value : env)
        QVERIFY(!value.contains(FSite.LegacyPassword()) && !value.contains(FSite.TargetInfo().Password));
    // The first element is the program itself. "-a" must be the single argument after it, so the
    // command line, which other processes can read, shows no login.
    QCOMPARE(form.Arguments.mid(1), QStringList{QStringLiteral("-a")});
}

void ConversionTest::legacyPortTakenStartsNothing()
{
    // Anything that holds the port (here a silent listener) would be handed
    // the administrator's login: nothing is started and the box says why.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port and the address go into the structure in network byte order.
    addr.sin_port = htons(static_cast<uint16_t>(FSite.LegacyPort()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;  // the last test's server may have left the port closing
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    QCOMPARE(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // From here the kernel completes connections to the port by itself, but nothing ever reads or
    // answers them.
    QCOMPARE(::listen(s, 5), 0);
    const QString old = OldDatabase(QStringLiteral("s_port.fdb"), QStringLiteral("2x"), {QStringLiteral("port_2x")});
    TToolTestPlatform platform;
    {
        // The window lives in this inner block, so it is gone before the socket is closed and
        // finds the port taken for its whole life.
        TZelmoraForm form;
        SetPaths(form, old);
        const std::optional<TShownBox> box = ConvertirConUnaCaja(form, platform);
        QVERIFY(box);
        QCOMPARE(box->Text,
                 LegacyConnect + QStringLiteral("El puerto %1 ya está en uso por otro programa; el servidor privado "
                                                "de Firebird 2.5 no puede usarlo.")
                                     .arg(FSite.LegacyPort()));
        QVERIFY(!form.GetServidor25Registrado());
        QVERIFY(LegacyProcesses().isEmpty());
    }
    ::close(s);
    QVERIFY(!TargetUsers().contains(QStringLiteral("port_2x")));
}

void ConversionTest::legacyServerThatNeverAnswers_data()
{
    QTest::addColumn<QString>("script");
    QTest::newRow("ends at once") << QStringLiteral("#!/bin/sh\nexit 3\n");
    // exec replaces the shell with sleep, so the registered pid is the sleeping process itself and
    // ending it leaves no child behind.
    QTest::newRow("never listens") << QStringLiteral("#!/bin/sh\nexec sleep 600\n");
}

void ConversionTest::legacyServerThatNeverAnswers()
{
    // The wait for the private server is bounded, and a server that is not
    // there to answer gives the connection box instead of a read elsewhere.
    QFETCH(QString, script);
    // Puts the script in the place of the legacy server's program until Restore.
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
        QCOMPARE(box->Text,
                 LegacyConnect + QStringLiteral("El servidor privado de Firebird 2.5 terminó o no empezó a atender en "
                                                "el puerto %1.")
                                     .arg(FSite.LegacyPort()));
        // Both scripts do start as a process, so a server is registered even in the row where it
        // has already ended.
        QVERIFY(form.GetServidor25Registrado());
        pid = form.GetProcIdFBServer25();
    }
    // Gone with the window, whether it had ended or not.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
    QVERIFY(swap.Restore());
}

void ConversionTest::legacyServerThatCannotStart()
{
    // A private server that cannot be started (its program is missing) is not
    // reported by itself: nothing is registered, and the read's connection
    // error says what went wrong. (Left to choose, the run would read the
    // file instead.)
    QVERIFY(FSite.WriteIni(FSite.TargetInfo().Password, {}, QStringLiteral("reader=server\n")));
    // Without a script the swap just takes the program away.
    zuntest::TLegacyProgramSwap swap(FSite);
    QVERIFY2(swap.Error().isEmpty(), qPrintable(swap.Error()));
    const QString old = OldDatabase(QStringLiteral("s_nostart.fdb"), QStringLiteral("2x"), {QStringLiteral("nostart_2x")});
    TToolTestPlatform platform;
    TZelmoraForm form;
    SetPaths(form, old);
    const std::optional<TShownBox> box = ConvertirConUnaCaja(form, platform);
    // Put back before the checks on the box, because the first one that fails ends the function.
    QVERIFY(swap.Restore());
    QVERIFY(box);
    QVERIFY2(box->Text.startsWith(LegacyConnect), qPrintable(box->Text));
    QVERIFY2(box->Text.contains(QStringLiteral("network request")), qPrintable(box->Text));
    QVERIFY(!form.GetServidor25Registrado());
    QVERIFY(form.isVisible());
}

void ConversionTest::progressCancelAndRerun()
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
    // Kept so that the wrapper below can hand each call on to the form's own handler, and so that
    // it can be put back for the second run.
    const TConversionUsuarios::TProgresoEvent original = form.GetConversion().OnProgreso;
    bool shown = false;
    int maximum = 0;
    QString label;
    form.GetConversion().OnProgreso = [&](TConversionUsuarios& ASender, int AHechas, int ATotal, bool& ACancelar) {
        if (AHechas > 0)
            QTest::qSleep(60);  // at least 1.8 s in all: long enough for the dialog
        // After 20 accounts at least 20 x 60 ms = 1.2 s have passed. The dialog's values are
        // copied out here because the dialog no longer exists when the click returns.
        if (AHechas == 20 && form.GetProgreso()) {
            shown = form.GetProgreso()->isVisible();
            maximum = form.GetProgreso()->maximum();
            label = form.GetProgreso()->labelText();
            form.GetProgreso()->cancel();
        }
        // Runs last, so the form's handler sees the cancelled dialog in the same call and can set
        // ACancelar. The creation then stops at 20 of 30 and not one account later.
        original(ASender, AHechas, ATotal, ACancelar);
    };
    form.btnConvertirClick();
    QVERIFY(shown);
    QCOMPARE(maximum, 30);
    QCOMPARE(label, QStringLiteral("Creando las cuentas en Firebird 3.0…"));
    QCOMPARE(platform.Boxes.size(), size_t(1));
    QCOMPARE(platform.Boxes[0].Kind, TMessageKind::Error);
    QCOMPARE(platform.Boxes[0].Text, QStringLiteral("Se canceló la creación de las cuentas en Firebird 3.0.\r"
                                                    "Se crearon 20 de 30 cuentas."));
    QVERIFY(form.isVisible());
    QVERIFY(form.btnConvertir->isEnabled());
    QVERIFY(!form.GetProgreso());
    const QStringList users = TargetUsers();
    int created = 0;
    // Counts just the names of this test, since the target also holds the accounts of earlier
    // ones.
    for (const QString& n : names)
        created += users.contains(n) ? 1 : 0;
    QCOMPARE(created, 20);

    // The wrapper slows the run and cancels at 20, so the second run needs the original handler to
    // reach the end.
    form.GetConversion().OnProgreso = original;
    platform.Boxes.clear();
    const std::optional<TShownBox> box = ConvertirConUnaCaja(form, platform);
    QVERIFY(box);
    QCOMPARE(box->Text, Success);
    // The second run goes over the whole list again: the 20 accounts from the cancelled run are
    // found as existing and the other 10 are created, 30 in all.
    QCOMPARE(form.GetConversion().ContarCuentas(TEstadoCuenta::YaExistia), 20);
    QCOMPARE(form.GetConversion().ContarCuentas(TEstadoCuenta::Creada), 10);
    QVERIFY(!form.isVisible());
    for (const QString& n : names)
        QVERIFY2(CanLogIn(n, n), qPrintable(n));
}

// Builds the main function with an application object for the windows. The .moc file has to be
// included after the class, because its Q_OBJECT stands in a source file and not in a header.
QTEST_MAIN(ConversionTest)
#include "ConversionTest.moc"
