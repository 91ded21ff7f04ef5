// The conversion run end to end without a window: a private Firebird 3.0
// server of this executable is the target, the stand-in legacy server serves
// old security databases made from the project's layouts (see
// support/ConversionSite.h). Tests that need another read of the old
// accounts put one in place of the plan's.

#include "conversion/ConversionUsuarios.h"
#include "dataaccess/DAIBCDatabase.h"
#include "driver/IBCError.h"
#include "rtl/Exceptions.h"
#include "support/ConversionSite.h"
#include "support/TestPlatform.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <arpa/inet.h>
#include <functional>
#include <netinet/in.h>
#include <optional>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program. posix_spawn takes it below so that the
// spawned child gets this process's environment.
extern char** environ;

namespace {

const QString& Success = zuntest::TextoExito;
const QString& LegacyConnect = zuntest::TextoConexionAnterior;
const QString& LegacyInUse = zuntest::TextoAnteriorEnUso;
const QString& LegacyRights = zuntest::TextoAnteriorSinPermisos;
const QString& CreateFailed = zuntest::TextoCreacionFallida;
const QString& TooOld = zuntest::TextoVersionAntigua;

// A read through the private legacy server that first does what a test says
// (fail, or look at the running server), then reads as the real one.
class TLecturaDoble : public TLecturaServidor25 {
public:
    std::function<void(TLecturaDoble&)> Antes;

protected:
    void Consultar(const TPlanConversion& APlan, const TPedidoLectura& APedido, TCuentasAnteriores& AResultado) override
    {
        if (Antes)
            Antes(*this);
        TLecturaServidor25::Consultar(APlan, APedido, AResultado);
    }
};

// A conversion whose target reports a given version.
class TVersionConversion : public TConversionUsuarios {
public:
    int Major = 0, Minor = 0, Release = 0;

protected:
    TVersionServidor LeerVersionServidor(TzunDADatabase& ADatabase) override
    {
        TConversionUsuarios::LeerVersionServidor(ADatabase);  // the real connection answers too
        return {Major, Minor, Release};
    }
};

// Runs the conversion and returns the one box it showed.
std::optional<TShownBox> ConvertirConUnaCaja(TConversionUsuarios& AConversion, TTestPlatform& APlatform,
                                             const TEleccionesConversion& AElecciones)
{
    return UnaCaja(APlatform, [&] { AConversion.Convertir(AElecciones); });
}

}  // namespace

class ConversionTest : public zuntest::TConversionSiteTest {
    Q_OBJECT
private slots:
    void layout15();
    void emptyOldDatabase();
    void leftoverServerIsKilledAndTheRunWaits();
    void creationFailureOutsideTheAccounts();
    void targetVersion_data();
    void targetVersion();
    void legacyDriverErrorsFromADouble_data();
    void legacyDriverErrorsFromADouble();
    void legacyReadFailureAfterAnEndRequest();
    void legacyServerEnvironment();
    void legacyPortTakenStartsNothing();
    void aNameThatIsNoTextIsListedNotCreated();

private:
    // The old database as given and the target's security database.
    TEleccionesConversion Elecciones(const QString& AOld) const { return {AOld, FSitio.Target(), {}, {}, {}}; }
};

void ConversionTest::layout15()
{
    const QString old = OldDatabase(QStringLiteral("s15.fdb"), QStringLiteral("15"),
                                    {QStringLiteral("pepe_15"), QStringLiteral("Mixto_15")});
    TTestPlatform platform;
    TConversionUsuarios conversion;
    const TEleccionesConversion elecciones = Elecciones(old);
    const std::optional<TShownBox> box = ConvertirConUnaCaja(conversion, platform, elecciones);
    QVERIFY(box);
    QCOMPARE(box->Text, Success);
    QStringList read = conversion.NombresAnteriores();
    read.sort();
    QCOMPARE(read, (QStringList{QStringLiteral("Mixto_15"), QStringLiteral("pepe_15")}));
    QVERIFY(CanLogIn(QStringLiteral("pepe_15"), QStringLiteral("pepe_15")));
    QVERIFY(CanLogIn(QStringLiteral("Mixto_15"), QStringLiteral("Mixto_15")));
}

void ConversionTest::emptyOldDatabase()
{
    const QString old = OldDatabase(QStringLiteral("s_empty.fdb"), QStringLiteral("2x"), {});
    const int before = TargetUsers().size();
    TTestPlatform platform;
    TConversionUsuarios conversion;
    const TEleccionesConversion elecciones = Elecciones(old);
    const std::optional<TShownBox> box = ConvertirConUnaCaja(conversion, platform, elecciones);
    QVERIFY(box);
    QCOMPARE(box->Text, Success);
    QCOMPARE(conversion.NombresAnteriores().size(), 0);
    QCOMPARE(TargetUsers().size(), before);
}

void ConversionTest::leftoverServerIsKilledAndTheRunWaits()
{
    // A zombie under the image name (ended, not yet collected) is no leftover:
    // it holds no port and no file, and nothing waits for it.
    QTemporaryDir zombieDir;
    const QString zombieExe = zombieDir.filePath(TConversionUsuarios::NombreImagenServidor25());
    QVERIFY(QFile::copy(QStringLiteral("/bin/true"), zombieExe));
    const QByteArray zombiePath = QFile::encodeName(zombieExe);
    char* zombieArgv[] = {const_cast<char*>(zombiePath.constData()), nullptr};
    pid_t zombie = 0;
    QCOMPARE(::posix_spawn(&zombie, zombiePath.constData(), nullptr, nullptr, zombieArgv, environ), 0);
    for (int i = 0; i < 200; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(zombie));
        if (stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z "))
            break;
        QThread::msleep(10);
    }
    {
        const QString old = OldDatabase(QStringLiteral("s_zombie.fdb"), QStringLiteral("2x"), {QStringLiteral("zombie_2x")});
        TTestPlatform platform;
        TConversionUsuarios conversion;
        const TEleccionesConversion elecciones = Elecciones(old);
        conversion.Convertir(elecciones);
        QVERIFY(platform.Killed.isEmpty());
        QCOMPARE(platform.Sleeps, 0);
        QCOMPARE(platform.Boxes.size(), size_t(1));
        QCOMPARE(platform.Boxes[0].Text, Success);
    }

    const QString old = OldDatabase(QStringLiteral("s_left.fdb"), QStringLiteral("2x"), {QStringLiteral("left_2x")});
    TNativePlatform native;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), FSite.LegacyRoot());
    auto leftover =
        native.StartProcess(TConversionUsuarios::RutaServidor25(), {QStringLiteral("-a")}, FSite.WorkPath(), false, &env);
    QVERIFY(leftover);
    QVERIFY(native.WaitForInputIdle(*leftover, QString::number(FSite.LegacyPort())));

    TTestPlatform platform;
    TConversionUsuarios conversion;
    const TEleccionesConversion elecciones = Elecciones(old);
    conversion.Convertir(elecciones);
    QCOMPARE(platform.Killed, QStringList{TConversionUsuarios::NombreImagenServidor25()});
    QVERIFY(platform.ProcessesKilledBeforeSleeps);
    QCOMPARE(platform.Sleeps, 50);
    QCOMPARE(platform.SleptMs, 5000);
    QVERIFY(platform.MessagesProcessed >= 50);
    QVERIFY(!leftover->Running());
    QCOMPARE(platform.Boxes.size(), size_t(1));
    QCOMPARE(platform.Boxes[0].Text, Success);
    QVERIFY(CanLogIn(QStringLiteral("left_2x"), QStringLiteral("left_2x")));
    int status = 0;
    QCOMPARE(::waitpid(zombie, &status, 0), zombie);  // it was still there, uncollected
}

void ConversionTest::creationFailureOutsideTheAccounts()
{
    const QString old = OldDatabase(QStringLiteral("s_out.fdb"), QStringLiteral("2x"), {QStringLiteral("fuera_2x")});
    TTestPlatform platform;
    TConversionUsuarios conversion;
    TEleccionesConversion elecciones = Elecciones(old);
    conversion.FijarElecciones(elecciones);
    QVERIFY(conversion.LeerConfiguracion());
    QVERIFY(conversion.LeerSeguridadAnterior());
    QCOMPARE(conversion.NombresAnteriores(), QStringList{QStringLiteral("fuera_2x")});
    // The accounts read, the plan made anew with a target that is not there.
    elecciones.Security30 = FSite.WorkFile(QStringLiteral("no-such-security3.fdb"));
    conversion.FijarElecciones(elecciones);
    QVERIFY(conversion.LeerConfiguracion());
    QVERIFY(!conversion.CrearUsuarios30());
    QCOMPARE(platform.Boxes.size(), size_t(1));
    QCOMPARE(platform.Boxes[0].Kind, TMessageKind::Error);
    QCOMPARE(platform.Boxes[0].Text, CreateFailed);
    QVERIFY(!TargetUsers().contains(QStringLiteral("FUERA_2X")));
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
    TTestPlatform platform;
    TVersionConversion conversion;
    conversion.Major = major;
    conversion.Minor = minor;
    conversion.Release = release;
    conversion.FijarElecciones(Elecciones(QString()));
    QVERIFY(conversion.LeerConfiguracion());
    QCOMPARE(conversion.VerificarVersionServidor(), passes);
    if (passes) {
        QVERIFY(platform.Boxes.empty());
    } else {
        QCOMPARE(platform.Boxes.size(), size_t(1));
        QCOMPARE(platform.Boxes[0].Kind, TMessageKind::Error);
        QCOMPARE(platform.Boxes[0].Text, TooOld);
    }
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
    const QString old = OldDatabase(QStringLiteral("s_double.fdb"), QStringLiteral("2x"), {});
    TTestPlatform platform;
    TConversionUsuarios conversion;
    auto lectura = std::make_unique<TLecturaDoble>();
    lectura->Antes = [code](TLecturaDoble&) {
        if (code == 0)
            throw EConvertError(QStringLiteral("algo falló"));
        throw EIBCError(code, QStringLiteral("lock conflict on no wait transaction"));
    };
    conversion.FijarLectura(std::move(lectura));
    conversion.FijarElecciones(Elecciones(old));
    QVERIFY(conversion.LeerConfiguracion());
    QVERIFY(!conversion.LeerSeguridadAnterior());
    QCOMPARE(platform.Boxes.size(), size_t(1));
    QCOMPARE(platform.Boxes[0].Kind, TMessageKind::Error);
    QCOMPARE(platform.Boxes[0].Text, box);
    QVERIFY(conversion.GetServidor25Registrado());
}

void ConversionTest::legacyReadFailureAfterAnEndRequest()
{
    // Ctrl+C from a terminal reaches the private server too, and the read
    // then fails: the run was called off, which is no failure to report.
    struct TEndingPlatform : TTestPlatform {
        bool Ending = false;
        bool TerminationRequested() override { return Ending; }
    };
    const QString old = OldDatabase(QStringLiteral("s_ending.fdb"), QStringLiteral("2x"), {});
    for (const bool driverError : {true, false}) {
        TEndingPlatform platform;
        TConversionUsuarios conversion;
        auto lectura = std::make_unique<TLecturaDoble>();
        lectura->Antes = [&platform, driverError](TLecturaDoble&) {
            platform.Ending = true;
            if (driverError)
                throw EIBCError(-902, QStringLiteral("connection shutdown"));
            throw EConvertError(QStringLiteral("algo falló"));
        };
        conversion.FijarLectura(std::move(lectura));
        conversion.FijarElecciones(Elecciones(old));
        QVERIFY(conversion.LeerConfiguracion());
        QVERIFY(!conversion.LeerSeguridadAnterior());
        QVERIFY2(platform.Boxes.empty(), qPrintable(platform.Boxes.empty() ? QString() : platform.Boxes[0].Text));
        QVERIFY(!conversion.GetServidor25Registrado());
    }
}

void ConversionTest::legacyServerEnvironment()
{
    // The private server gets its own distribution as FIREBIRD and none of
    // this process's Firebird settings or credentials.
    // What the running server was started with, read before the real read.
    QByteArray environ_;
    QStringList arguments;
    auto lectura = std::make_unique<TLecturaDoble>();
    lectura->Antes = [&](TLecturaDoble& ALectura) {
        const QString proc = QStringLiteral("/proc/%1/").arg(ALectura.GetProcIdFBServer25());
        QFile env(proc + QStringLiteral("environ"));
        if (env.open(QIODevice::ReadOnly))
            environ_ = env.readAll();
        QFile cmdline(proc + QStringLiteral("cmdline"));
        if (cmdline.open(QIODevice::ReadOnly))
            arguments = QString::fromUtf8(cmdline.readAll()).split(QLatin1Char('\0'), Qt::SkipEmptyParts);
    };
    const QStringList inherited{QStringLiteral("FIREBIRD_LOCK"), QStringLiteral("FIREBIRD_TMP"),
                                QStringLiteral("ISC_USER"), QStringLiteral("ISC_PASSWORD")};
    for (const QString& v : inherited)
        qputenv(v.toLatin1().constData(), "heredado-" + v.toLatin1());
    const QString old = OldDatabase(QStringLiteral("s_env.fdb"), QStringLiteral("2x"), {QStringLiteral("env_2x")});
    TTestPlatform platform;
    TConversionUsuarios conversion;
    conversion.FijarLectura(std::move(lectura));
    conversion.Convertir(Elecciones(old));
    for (const QString& v : inherited)
        qunsetenv(v.toLatin1().constData());
    QCOMPARE(platform.Boxes.size(), size_t(1));
    QCOMPARE(platform.Boxes[0].Text, Success);
    QVERIFY(!environ_.isEmpty());
    QMap<QString, QString> env;
    for (const QByteArray& entry : environ_.split('\0')) {
        const qsizetype eq = entry.indexOf('=');
        if (eq > 0)
            env.insert(QString::fromLocal8Bit(entry.left(eq)), QString::fromLocal8Bit(entry.mid(eq + 1)));
    }
    QCOMPARE(env.value(QStringLiteral("FIREBIRD")), FSite.LegacyRoot());
    QVERIFY(!env.contains(QStringLiteral("ISC_USER")));
    QVERIFY(!env.contains(QStringLiteral("ISC_PASSWORD")));
    QVERIFY(!env.value(QStringLiteral("FIREBIRD_LOCK")).startsWith(QStringLiteral("heredado")));
    QVERIFY(!env.contains(QStringLiteral("FIREBIRD_TMP")));
    for (const QString& value : env)
        QVERIFY(!value.contains(FSite.LegacyPassword()) && !value.contains(FSite.TargetInfo().Password));
    QCOMPARE(arguments.mid(1), QStringList{QStringLiteral("-a")});
}

void ConversionTest::legacyPortTakenStartsNothing()
{
    // Anything that holds the port (here a silent listener) would be handed
    // the administrator's login: nothing is started and the box says why.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(FSite.LegacyPort()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;  // the last test's server may have left the port closing
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    QCOMPARE(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    QCOMPARE(::listen(s, 5), 0);
    const QString old = OldDatabase(QStringLiteral("s_port.fdb"), QStringLiteral("2x"), {QStringLiteral("port_2x")});
    TTestPlatform platform;
    {
        TConversionUsuarios conversion;
        const TEleccionesConversion elecciones = Elecciones(old);
        const std::optional<TShownBox> box = ConvertirConUnaCaja(conversion, platform, elecciones);
        QVERIFY(box);
        QCOMPARE(box->Text,
                 LegacyConnect + QStringLiteral("El puerto %1 ([Firebird25] puerto de Zelmora.ini) ya está en uso por "
                                                "otro programa; el servidor privado de Firebird 2.5 no puede usarlo. "
                                                "Elija un puerto libre en [Firebird25] puerto y ponga el mismo en "
                                                "RemoteServicePort de %2/firebird.conf.")
                                     .arg(FSite.LegacyPort())
                                     .arg(FSite.LegacyRoot()));
        QVERIFY(!conversion.GetServidor25Registrado());
        QVERIFY(LegacyProcesses().isEmpty());
    }
    ::close(s);
    QVERIFY(!TargetUsers().contains(QStringLiteral("port_2x")));
}


void ConversionTest::aNameThatIsNoTextIsListedNotCreated()
{
    // A name holding NUL, which no server could have created: the file read
    // hands it on under its escaped form, never as a name to create, and the
    // run (and its preview) ends with the accounts not created.
    const QString old = OldDatabase(QStringLiteral("s_nul.fdb"), QStringLiteral("2x"), {QStringLiteral("bien_nul")});
    QString out;
    QVERIFY2(FSite.RunIsqlOnOld(old, QStringLiteral("insert into RDB$USERS (RDB$USER_NAME) values ('mal' || ascii_char(0) "
                                                    "|| 'nul');"),
                                &out),
             qPrintable(out));
    TEleccionesConversion elecciones = Elecciones(old);
    elecciones.Lectura = TModoLectura::Archivo;
    for (const bool preview : {true, false}) {
        TTestPlatform platform;
        TConversionUsuarios conversion;
        QCOMPARE(preview ? conversion.VistaPrevia(elecciones) : conversion.Convertir(elecciones),
                 TResultadoConversion::CuentasNoCreadas);
        const std::vector<TCuentaConvertida>& cuentas = conversion.GetCuentas();
        QCOMPARE(cuentas.size(), size_t(2));
        QCOMPARE(cuentas[0].Nombre, QStringLiteral("bien_nul"));
        QCOMPARE(cuentas[0].Estado, preview ? TEstadoCuenta::PorCrear : TEstadoCuenta::Creada);
        QCOMPARE(cuentas[1].Nombre, QStringLiteral("mal\\x00nul"));
        QCOMPARE(cuentas[1].Estado, TEstadoCuenta::NoCreada);
        QVERIFY2(cuentas[1].Motivo.contains(QStringLiteral("carácter nulo")), qPrintable(cuentas[1].Motivo));
    }
    QVERIFY(CanLogIn(QStringLiteral("bien_nul"), QStringLiteral("bien_nul")));
    for (const QString& u : TargetUsers())
        QVERIFY2(!u.startsWith(QStringLiteral("mal")), qPrintable(u));
}

QTEST_GUILESS_MAIN(ConversionTest)
#include "ConversionTest.moc"
