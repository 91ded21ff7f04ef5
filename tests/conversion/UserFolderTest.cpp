// The per-user working folder of a start from the desktop menu.

#include "conversion/CarpetaUsuario.h"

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
