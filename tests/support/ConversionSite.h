#pragma once
// What the Qt Test executables of the conversion run end to end share: the
// site (a private Firebird 3.0 server of the executable as the target, the
// stand-in legacy server, Zelmora.ini and the old databases in a working
// folder), the checks of what a run left on the target, and the texts of the
// boxes they expect. The client library reads its default port from
// FIREBIRD's firebird.conf once per process, so FIREBIRD names the target's
// folder before the first connection and the target stays the same for
// every test of an executable; each test uses account names of its own.

#include "support/LegacySite.h"

#include <QDir>
#include <QObject>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

namespace zuntest {

inline const QString TextoExito = QStringLiteral("La conversión de usuarios Firebird terminó correctamente.");
inline const QString TextoConexionAnterior =
    QStringLiteral("No es posible conectarse a la base de datos de seguridad de la versión anterior de Firebird.\rError: ");
inline const QString TextoAnteriorEnUso = QStringLiteral(
    "No es posible leer la base de datos de usuarios de la versión anterior de Firebird (2.x ó 1.5).\n\r"
    "Es posible que la base de datos esté en uso.\n\r"
    "Verifique que el servicio de Firebird anterior (2.x ó 1.5) esté detenido.");
inline const QString TextoAnteriorSinPermisos = QStringLiteral(
    "No es posible leer la base de datos de usuarios de la versión anterior de Firebird (2.x ó 1.5).\n\r"
    "Es necesario ejecutar esta herramienta con permisos de administrador.");
inline const QString TextoCreacionFallida =
    QStringLiteral("No es posible crear los usuarios en la base de datos de seguridad de Firebird 3.0.x");
inline const QString TextoErrorNueva =
    QStringLiteral("No es posible encontrar la base de datos de usuarios\rFirebird 3.0 o no es la correcta.\rError: ");
inline const QString TextoVersionAntigua = QStringLiteral(
    "No es posible iniciar la conversión.\rLa conversión requiere un servidor Firebird\rversión 3.0 o posterior "
    "ejecutándose.");

class TConversionSite {
public:
    // ALegacyAuth: the target also takes logins through Legacy_Auth.
    explicit TConversionSite(bool ALegacyAuth = false) : Site(ALegacyAuth) {}

    // Starts the site and works in its folder; what went wrong, empty when
    // all is ready.
    QString Start()
    {
        const QString error = Site.Start();
        if (!error.isEmpty())
            return error;
        qputenv("FIREBIRD", QFile::encodeName(Site.TargetInfo().Root));
        FPreviousDir = QDir::currentPath();
        return QDir::setCurrent(Site.WorkPath()) ? QString() : QStringLiteral("cannot work in ") + Site.WorkPath();
    }
    void Stop()
    {
        QDir::setCurrent(FPreviousDir);
        Site.KillLegacy();
    }

    QString Target() const { return Site.Target(); }
    QList<qint64> LegacyProcesses() const { return Site.LegacyProcesses(); }

    QString OldDatabase(const QString& AName, const QString& ALayout, const QStringList& AAccounts) const
    {
        QString error;
        const QString path = Site.OldDatabase(AName, ALayout, AAccounts, &error);
        if (!error.isEmpty())
            qFatal("%s", qPrintable(error));
        return path;
    }
    // The accounts of the target, or of the database creators when ACreators.
    QStringList TargetUsers(bool ACreators = false) const
    {
        QString error;
        const QStringList users = Site.TargetUsers(ACreators, &error);
        if (!error.isEmpty())
            QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        return users;
    }
    // Runs statements on the target's security database; false after the
    // failure was recorded.
    bool RunIsqlOnTarget(const QString& ASql) const
    {
        QString out;
        if (Site.RunIsqlOnTarget(ASql, &out))
            return true;
        QTest::qFail(qPrintable(out), __FILE__, __LINE__);
        return false;
    }
    bool CanLogIn(const QString& AName, const QString& APassword) const
    {
        // Only a refused login counts as "cannot log in"; any other failure
        // fails the test.
        QString reason;
        const TLogIn r = Site.LogIn(AName, APassword, &reason);
        if (r == TLogIn::Failed)
            QTest::qFail(qPrintable(reason), __FILE__, __LINE__);
        return r == TLogIn::Accepted;
    }

    TLegacySite Site;

private:
    QString FPreviousDir;
};

// The base of those executables: the site started once for all their tests,
// Zelmora.ini written anew before each, and no private legacy server let
// outlive one (QTest runs these slots of the base class too).
class TConversionSiteTest : public QObject {
    Q_OBJECT
protected:
    explicit TConversionSiteTest(bool ALegacyAuth = false) : FSitio(ALegacyAuth) {}

    QString Target() const { return FSitio.Target(); }
    QString OldDatabase(const QString& AName, const QString& ALayout, const QStringList& AAccounts) const
    {
        return FSitio.OldDatabase(AName, ALayout, AAccounts);
    }
    QStringList TargetUsers(bool ACreators = false) const { return FSitio.TargetUsers(ACreators); }
    bool CanLogIn(const QString& AName, const QString& APassword) const { return FSitio.CanLogIn(AName, APassword); }
    void RunIsqlOnTarget(const QString& ASql) const { FSitio.RunIsqlOnTarget(ASql); }
    QList<qint64> LegacyProcesses() const { return FSitio.LegacyProcesses(); }

    TConversionSite FSitio;
    TLegacySite& FSite = FSitio.Site;

private slots:
    void initTestCase()
    {
        const QString error = FSitio.Start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanupTestCase() { FSitio.Stop(); }
    void init() { QVERIFY(FSite.WriteIni(FSite.TargetInfo().Password)); }
    void cleanup()
    {
        const QList<qint64> left = FSite.KillLegacy();
        QVERIFY2(left.isEmpty(), "a private legacy server was left running");
    }
};

}  // namespace zuntest
