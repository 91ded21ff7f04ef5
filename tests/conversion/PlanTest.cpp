// The plan of a run, made from a face's choices and Zelmora.ini in the
// working folder: which choice wins, the defaults, and the choices that
// cannot be used together.

#include "conversion/PlanConversion.h"
#include "rtl/Exceptions.h"

#include "support/QtPrint.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

namespace {

// Runs in a temporary working folder, the one HacerPlan reads Zelmora.ini from.
class Plan : public testing::Test {
protected:
    // The ASSERT macros keep the test body from running when the folder could not be made or
    // entered, so no case can read a Zelmora.ini from the folder the tests were started in.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // Taken before the change of folder, because afterwards currentPath() would give the
        // temporary one and TearDown could not go back.
        FPrevious = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(FDir.path()));
    }
    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow. TearDown runs before FDir is destroyed, so the process has left the folder by the
    // time QTemporaryDir deletes it.
    void TearDown() override { QDir::setCurrent(FPrevious); }

    // Writes Zelmora.ini (nullptr: no file at all).
    void WriteIni(const char* AText) const
    {
        QFile f(FDir.filePath(QStringLiteral("Zelmora.ini")));
        if (!AText) {
            // All cases share one folder, so a case without a file has to clear what an earlier
            // one may have left. With no file there, remove() just returns false, which is fine
            // here.
            f.remove();
            return;
        }
        // Truncate drops the previous case's text, so that a shorter one leaves no old keys behind
        // it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The text reaches the disk when f is closed on leaving this function, before the caller
        // makes the plan.
        f.write(AText);
    }

    QTemporaryDir FDir;
    QString FPrevious;
};

// The choices a face fixed; none left open.
struct TFaz {
    // The cases fill these by position, so their order matters: {{}, {}, TGestorUsuarios::Srp}
    // leaves the reader and the passwords open and fixes the user manager alone.
    std::optional<TModoLectura> Lectura = {};
    std::optional<TModoPasswords> Passwords = {};
    std::optional<TGestorUsuarios> Gestor = {};
    std::optional<TModoDetalles> Detalles = {};
};

TEST_F(Plan, TheFacesChoiceWinsThenZelmoraIniThenTheDefault)
{
    // Shared by the three cases where keep meets an explicit Srp, whether each comes from the face
    // or from the file.
    const QString keepConSrp = QStringLiteral(
        "Las contraseñas anteriores (passwords=keep) solo sirven en Legacy_UserManager, pero usermanager es Srp");
    // Filled by position too; a case that stops early takes the initializers below for the rest.
    struct Case {
        const char* Name;
        const char* Ini;
        TFaz Faz;
        // Settles a reader that is auto or not given: true expects Servidor, false Archivo. An
        // explicit reader wins over it either way.
        bool HayServidor25;
        // Compared as the start of the message, so the port cases can stop at the semicolon.
        QString Throws;  // empty: the plan is made with the values below
        // These four are the plan expected with no file, no choices and no private server, so a
        // case spells out values only up to the last one that differs.
        TModoLectura Lectura = TModoLectura::Archivo;
        TModoPasswords Passwords = TModoPasswords::Nombre;
        TGestorUsuarios Gestor = TGestorUsuarios::Srp;
        TModoDetalles Detalles = TModoDetalles::Ninguno;
    };
    // Values match exactly, so reader=File is refused. A bad value in the file does no harm once
    // the face fixes that same setting. Keep moves an unset user manager to Legacy_UserManager but
    // clashes with an explicit Srp. The port is checked only if the plan ends up reading through
    // the server: puerto=abc with an automatic reader throws with a private server and passes
    // without one. 65536 is one above the highest TCP port.
    const std::vector<Case> cases{
        {"no file", nullptr, {}, false, {}},
        {"no file, with a private server", nullptr, {}, true, {}, TModoLectura::Servidor},
        {"reader=auto, no private server", "[Firebird25]\nreader=auto\n", {}, false, {}},
        {"reader=auto, with a private server", "[Firebird25]\nreader=auto\n", {}, true, {}, TModoLectura::Servidor},
        {"reader=file, with a private server", "[Firebird25]\nreader=file\n", {}, true, {}},
        {"reader=server, no private server", "[Firebird25]\nreader=server\n", {}, false, {}, TModoLectura::Servidor},
        {"--reader file over reader=server", "[Firebird25]\nreader=server\n", {TModoLectura::Archivo}, true, {}},
        {"an invalid reader", "[Firebird25]\nreader=File\n", {}, false,
         QStringLiteral("El valor de reader en [Firebird25] admite auto, server o file, no «File».")},
        {"passwords=random", "[Firebird30]\npasswords=random\n", {}, false, {}, TModoLectura::Archivo,
         TModoPasswords::Aleatoria},
        {"an invalid passwords", "[Firebird30]\npasswords=aleatoria\n", {}, false,
         QStringLiteral("El valor de passwords en [Firebird30] admite name, random o keep, no «aleatoria».")},
        {"--passwords name over an invalid passwords", "[Firebird30]\npasswords=aleatoria\n",
         {{}, TModoPasswords::Nombre}, false, {}},
        {"--usermanager Srp over an invalid usermanager", "[Firebird30]\nusermanager=legacy\n",
         {{}, {}, TGestorUsuarios::Srp}, false, {}},
        {"--details keep over an invalid details", "[Firebird30]\ndetails=Keep\n",
         {{}, {}, {}, TModoDetalles::Conservar}, false, {}, TModoLectura::Archivo, TModoPasswords::Nombre,
         TGestorUsuarios::Srp, TModoDetalles::Conservar},
        {"details=keep", "[Firebird30]\ndetails=keep\n", {}, false, {}, TModoLectura::Archivo, TModoPasswords::Nombre,
         TGestorUsuarios::Srp, TModoDetalles::Conservar},
        {"an invalid details", "[Firebird30]\ndetails=Keep\n", {}, false,
         QStringLiteral("El valor de details en [Firebird30] admite none o keep, no «Keep».")},
        {"usermanager=Legacy_UserManager", "[Firebird30]\nusermanager=Legacy_UserManager\n", {}, false, {},
         TModoLectura::Archivo, TModoPasswords::Nombre, TGestorUsuarios::Legacy},
        {"--usermanager Srp over usermanager=Legacy_UserManager", "[Firebird30]\nusermanager=Legacy_UserManager\n",
         {{}, {}, TGestorUsuarios::Srp}, false, {}},
        {"passwords=keep goes to Legacy_UserManager", "[Firebird30]\npasswords=keep\n", {}, false, {},
         TModoLectura::Archivo, TModoPasswords::Conservada, TGestorUsuarios::Legacy},
        {"passwords=keep with usermanager=Srp", "[Firebird30]\npasswords=keep\nusermanager=Srp\n", {}, false,
         keepConSrp},
        {"passwords=keep with --usermanager Srp", "[Firebird30]\npasswords=keep\n", {{}, {}, TGestorUsuarios::Srp},
         false, keepConSrp},
        {"--passwords keep with usermanager=Srp", "[Firebird30]\nusermanager=Srp\n", {{}, TModoPasswords::Conservada},
         false, keepConSrp},
        {"--passwords name over passwords=keep with usermanager=Srp", "[Firebird30]\npasswords=keep\nusermanager=Srp\n",
         {{}, TModoPasswords::Nombre}, false, {}},
        {"a port that is none, read through the server", "[Firebird25]\nreader=server\npuerto=abc\n", {}, false,
         QStringLiteral("El valor de puerto en [Firebird25] es «abc»;")},
        {"a port that is none, auto with a private server", "[Firebird25]\npuerto=abc\n", {}, true,
         QStringLiteral("El valor de puerto en [Firebird25] es «abc»;")},
        {"a port that is none, read from the file", "[Firebird25]\nreader=file\npuerto=abc\n", {}, false, {}},
        {"a port that is none, auto with no private server", "[Firebird25]\npuerto=abc\n", {}, false, {}},
        {"a port out of range, --reader server", "[Firebird25]\npuerto=65536\n", {TModoLectura::Servidor}, false,
         QStringLiteral("El valor de puerto en [Firebird25] es «65536»;")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteIni(c.Ini);
        TEleccionesConversion elecciones;
        // The test creates neither database; the plan has to be made from the paths alone and hand
        // them back unchanged.
        elecciones.SecurityAnterior = QStringLiteral("/viejo/security2.fdb");
        elecciones.Security30 = QStringLiteral("/nuevo/security3.fdb");
        // An empty optional is copied as empty, which leaves that setting to the file or the
        // default.
        elecciones.Lectura = c.Faz.Lectura;
        elecciones.Passwords = c.Faz.Passwords;
        elecciones.Gestor = c.Faz.Gestor;
        elecciones.Detalles = c.Faz.Detalles;
        try {
            const TPlanConversion plan = HacerPlan(elecciones, c.HayServidor25);
            EXPECT_TRUE(c.Throws.isEmpty()) << "the plan was made";
            // A case that expects a refusal gives no plan values, so comparing them would only add
            // misleading failures.
            if (!c.Throws.isEmpty())
                continue;
            EXPECT_EQ(plan.SecurityAnterior, elecciones.SecurityAnterior);
            EXPECT_EQ(plan.Security30, elecciones.Security30);
            EXPECT_EQ(plan.Lectura, c.Lectura);
            EXPECT_EQ(plan.Passwords, c.Passwords);
            EXPECT_EQ(plan.Gestor, c.Gestor);
            EXPECT_EQ(plan.Detalles, c.Detalles);
        } catch (const Exception& e) {
            // Fails with the message when a case that should give a plan is refused.
            EXPECT_FALSE(c.Throws.isEmpty()) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().startsWith(c.Throws)) << e.Message().toStdString();
        }
    }
}

}  // namespace
