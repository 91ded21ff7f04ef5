// The read of the old accounts from the file, on a platform whose process
// services answer from tables: what it says when it cannot see every process
// that could hold the file.

#include "conversion/ConversionUsuarios.h"
#include "conversion/LecturaAnterior.h"
#include "conversion/PlanConversion.h"

#include "support/QtPrint.h"
#include "support/TestPlatform.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMap>

namespace {

// The file's holders as far as this user may look, and whose each process
// is, from tables.
class THoldersPlatform : public TTestPlatform {
public:
    TFileHolders Holders;
    QMap<qint64, QString> Owners;  // a process of another user: its user
    QStringList FilesAsked;

    TFileHolders ProcessesHoldingFile(const QString& APath) override
    {
        FilesAsked << APath;
        return Holders;
    }
    QString OtherUserOf(qint64 AProcessId) override { return Owners.value(AProcessId); }
};

// A server's process as the snapshot lists it.
TProcessEntry Process(qint64 AId, const char* AProgram)
{
    return {AId, {QString::fromUtf8(AProgram)}};
}

TEST(FileRead, AServerOfAnotherUserThatMayHoldTheFileIsWarnedOfAndTheReadGoesOn)
{
    const QString old = zuntest::SourceDir() + QStringLiteral("/tests/ods/data/isc-ods10.0.gdb");
    const QString warning = QStringLiteral("No es posible saber si un servidor Firebird tiene abierto %1: corre uno de "
                                           "otro usuario cuyos archivos abiertos este usuario no puede ver.")
                                .arg(old);
    struct Case {
        const char* Name;
        bool Complete;
        std::vector<TProcessEntry> Processes;
        QMap<qint64, QString> Owners;
        bool Warned;
    };
    const QMap<qint64, QString> ajenos{{4242, QStringLiteral("firebird")}, {4343, QStringLiteral("root")}};
    const std::vector<Case> cases{
        {"another user's firebird", false, {Process(4242, "/usr/sbin/firebird")}, ajenos, true},
        {"another user's fbguard", false, {Process(4343, "/opt/firebird/bin/fbguard")}, ajenos, true},
        {"another user's legacy server", false,
         {{4242, {QStringLiteral("/srv/fb25/bin/") + TConversionUsuarios::NombreImagenServidor25()}}}, ajenos, true},
        {"another user's firebird, beside one of this user's", false,
         {Process(77, "/usr/sbin/firebird"), Process(4242, "/usr/sbin/firebird")}, ajenos, true},
        {"every holder seen", true, {Process(4242, "/usr/sbin/firebird")}, ajenos, false},
        {"the firebird is this user's", false, {Process(77, "/usr/sbin/firebird")}, ajenos, false},
        {"another user's process is no server", false, {Process(4242, "/usr/sbin/sshd")}, ajenos, false},
        {"no process", false, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        THoldersPlatform platform;
        platform.Holders.Complete = c.Complete;
        platform.Processes = c.Processes;
        platform.Owners = c.Owners;
        TPlanConversion plan;
        plan.SecurityAnterior = old;
        TCuentasAnteriores leidas;
        TLecturaArchivo lectura;
        ASSERT_TRUE(lectura.Leer(plan, {}, leidas));
        EXPECT_EQ(platform.FilesAsked, QStringList{old});
        EXPECT_EQ(leidas.Lectura, QStringLiteral("archivo (ODS 10.0)"));
        EXPECT_TRUE(leidas.Cuentas.empty());  // SYSDBA alone, which is left out
        if (c.Warned) {
            ASSERT_EQ(platform.Boxes.size(), 1u);
            EXPECT_EQ(platform.Boxes[0].Kind, TMessageKind::Warning);
            EXPECT_TRUE(platform.Boxes[0].Text.startsWith(warning)) << platform.Boxes[0].Text.toStdString();
        } else {
            EXPECT_TRUE(platform.Boxes.empty()) << platform.Boxes.front().Text.toStdString();
        }
    }
}

// A holder it can see stops the read with the error box that names it; this
// process itself is no holder.
TEST(FileRead, AProcessThatHoldsTheFileStopsTheRead)
{
    const QString old = zuntest::SourceDir() + QStringLiteral("/tests/ods/data/isc-ods10.0.gdb");
    THoldersPlatform platform;
    platform.Holders.Processes = {Process(QCoreApplication::applicationPid(), "/usr/bin/zelmora")};
    TPlanConversion plan;
    plan.SecurityAnterior = old;
    TCuentasAnteriores leidas;
    EXPECT_TRUE(TLecturaArchivo().Leer(plan, {}, leidas));
    EXPECT_TRUE(platform.Boxes.empty());

    platform.Holders.Processes.push_back(Process(1, "/usr/sbin/firebird"));
    leidas.Lectura = QStringLiteral("sin leer");
    EXPECT_FALSE(TLecturaArchivo().Leer(plan, {}, leidas));
    ASSERT_EQ(platform.Boxes.size(), 1u);
    EXPECT_EQ(platform.Boxes[0].Kind, TMessageKind::Error);
    EXPECT_TRUE(platform.Boxes[0].Text.endsWith(
        QStringLiteral("Tiene abierto el archivo %1: /usr/sbin/firebird (proceso 1).").arg(old)))
        << platform.Boxes[0].Text.toStdString();
    EXPECT_EQ(leidas.Lectura, QStringLiteral("sin leer"));
}

}  // namespace
