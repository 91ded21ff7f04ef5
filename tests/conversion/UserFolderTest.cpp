// The per-user working folder of a start from the desktop menu.

#include "conversion/CarpetaUsuario.h"
#include "conversion/PlanConversion.h"
#include "rtl/Exceptions.h"

#include "support/QtPrint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Owner, group and others' permissions of a file (not those of the user who asks).
int Modo(const QString& APath)
{
    // The mask drops the 0x0700 bits, which Qt fills with the rights of the user who asks. A file
    // its owner can read and write may give 0x6600, of which 0x6000 is left.
    return static_cast<int>(QFile::permissions(APath) & 0x7077);
}

// Points XDG_DATA_HOME into a temporary folder, so that the tests leave the real data folder of
// the user alone.
class UserFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FData.isValid());
        // PrepararCarpetaUsuario changes the current folder of the whole process, so TearDown
        // needs the old one to go back to.
        FPrevious = QDir::currentPath();
        // A data folder whose parents do not exist yet, as in an empty home.
        ::setenv("XDG_DATA_HOME", QFile::encodeName(FData.path() + QStringLiteral("/home/.local/share")).constData(),
                 1);
    }
    void TearDown() override
    {
        // Done before the temporary folder is deleted with the fixture; otherwise the process
        // would be left in a folder that no longer exists.
        QDir::setCurrent(FPrevious);
        ::unsetenv("XDG_DATA_HOME");
    }
    QString Folder() const { return FData.path() + QStringLiteral("/home/.local/share/zelmora"); }

    QTemporaryDir FData;
    QString FPrevious;
};

TEST_F(UserFolder, TheFirstStartMakesItPrivateWithACommentedIniAndWorksThere)
{
    const TCarpetaUsuario c = PrepararCarpetaUsuario();
    ASSERT_TRUE(c.Error.isEmpty()) << c.Error.toStdString();
    EXPECT_EQ(c.Ruta, Folder());
    EXPECT_TRUE(c.Creada);
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QFileInfo(QDir::currentPath()).canonicalFilePath(), QFileInfo(Folder()).canonicalFilePath());
    EXPECT_EQ(Modo(Folder()), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile ini(Folder() + QStringLiteral("/Zelmora.ini"));
    EXPECT_EQ(Modo(ini.fileName()), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(ini.readAll()), TextoIniComentado());
    EXPECT_TRUE(TextoCarpetaCreada(c.Ruta).contains(c.Ruta));
}

// Every key the commented Zelmora.ini offers is one the run reads, with a
// value it takes: with every example line uncommented, the plan is made and
// holds the example's values. The first start's text says what a run needs
// now (the target's password; the private server only to read through it).
TEST_F(UserFolder, TheCommentedIniOffersTheKeysTheRunReadsAndTheBoxSaysWhatIsNeeded)
{
    QString ini;
    int claves = 0;
    for (const QString& linea : TextoIniComentado().split(QLatin1Char('\n'))) {
        const bool ejemplo = linea.startsWith(QLatin1Char(';')) && linea.contains(QLatin1Char('='))
                             && !linea.contains(QLatin1Char(' '));
        claves += ejemplo ? 1 : 0;
        ini += (ejemplo ? linea.mid(1) : linea) + QLatin1Char('\n');
    }
    EXPECT_EQ(claves, 8);
    const TCarpetaUsuario c = PrepararCarpetaUsuario();
    ASSERT_TRUE(c.Error.isEmpty()) << c.Error.toStdString();
    QFile f(Folder() + QStringLiteral("/Zelmora.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(ini.toUtf8());
    f.close();
    const TPlanConversion plan = HacerPlan({}, false);
    EXPECT_EQ(plan.Puerto25, QStringLiteral("3051"));
    EXPECT_EQ(plan.Lectura, TModoLectura::Archivo);  // auto, with no private server here
    EXPECT_EQ(plan.Passwords, TModoPasswords::Nombre);
    EXPECT_EQ(plan.Gestor, TGestorUsuarios::Srp);
    EXPECT_EQ(plan.Detalles, TModoDetalles::Ninguno);
    EXPECT_EQ(plan.FirebirdConf, FirebirdConfPorDefecto());

    const QString caja = TextoCarpetaCreada(c.Ruta);
    for (const char* dice : {"[Firebird30] sysdba_password", "reader=server", "directamente de su archivo"})
        EXPECT_TRUE(caja.contains(QString::fromUtf8(dice))) << dice << " in " << caja.toStdString();
    EXPECT_FALSE(caja.contains(QStringLiteral("coloque en esa carpeta"))) << caja.toStdString();
}

// The example values above are the defaults, which a key that is never read
// would give as well: each choice's example line, uncommented in its place
// with a word the option does not know, makes the plan fail naming that key.
TEST_F(UserFolder, EachChoiceOfTheCommentedIniIsReadWhereItStands)
{
    const TCarpetaUsuario c = PrepararCarpetaUsuario();
    ASSERT_TRUE(c.Error.isEmpty()) << c.Error.toStdString();
    struct Case {
        const char* Key;
        const char* Section;
    };
    for (const Case& k : {Case{"reader", "Firebird25"}, Case{"passwords", "Firebird30"},
                          Case{"usermanager", "Firebird30"}, Case{"details", "Firebird30"}}) {
        SCOPED_TRACE(k.Key);
        const QString ejemplo = QLatin1Char(';') + QLatin1String(k.Key) + QLatin1Char('=');
        QString ini;
        int lineas = 0;
        for (const QString& linea : TextoIniComentado().split(QLatin1Char('\n'))) {
            const bool esta = linea.startsWith(ejemplo);
            lineas += esta ? 1 : 0;
            ini += (esta ? linea.mid(1, ejemplo.size() - 1) + QStringLiteral("zz-no") : linea) + QLatin1Char('\n');
        }
        ASSERT_EQ(lineas, 1);
        QFile f(Folder() + QStringLiteral("/Zelmora.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ini.toUtf8());
        f.close();
        QString why;
        try {
            HacerPlan({}, false);
        } catch (const Exception& e) {
            why = e.Message();
        }
        EXPECT_TRUE(why.startsWith(QStringLiteral("El valor de %1 en [%2] admite ").arg(QLatin1String(k.Key), QLatin1String(k.Section))))
            << why.toStdString();
        EXPECT_TRUE(why.endsWith(QStringLiteral("no «zz-no».")))
            << why.toStdString();
    }
}

TEST_F(UserFolder, ALaterStartKeepsTheIniAsItIs)
{
    // With the folder and its ini already there, Creada must stay false and the ini must keep its
    // bytes.
    ASSERT_TRUE(QDir().mkpath(Folder()));
    QFile ini(Folder() + QStringLiteral("/Zelmora.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Firebird25]\npuerto=3999\n");
    ini.close();
    const TCarpetaUsuario c = PrepararCarpetaUsuario();
    ASSERT_TRUE(c.Error.isEmpty()) << c.Error.toStdString();
    EXPECT_FALSE(c.Creada);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(ini.readAll(), QByteArray("[Firebird25]\npuerto=3999\n"));
}

TEST_F(UserFolder, AFolderThatCannotBeMadeSaysSo)
{
    // A file where the data folder should be.
    ASSERT_TRUE(QDir().mkpath(FData.path() + QStringLiteral("/home/.local")));
    // A plain file in the middle of the path makes the creation fail for root as well, which
    // missing permissions would not.
    QFile block(FData.path() + QStringLiteral("/home/.local/share"));
    ASSERT_TRUE(block.open(QIODevice::WriteOnly));
    block.close();
    const TCarpetaUsuario c = PrepararCarpetaUsuario();
    EXPECT_TRUE(c.Error.contains(Folder())) << c.Error.toStdString();
    EXPECT_FALSE(c.Creada);
}

}  // namespace
