#pragma once
// What the GoogleTest executables that run the program as a process of its
// own on the conversion's site share: the site of a suite (a private Firebird
// 3.0 server of the executable as the target, which takes old clients' logins
// too, and the stand-in legacy server), the environment of a site's shell, a
// finished run with the check that no administrator's password was printed,
// and what a run left on the target and in the working folder.

#include "support/LegacySite.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace zuntest {

// The accounts of ASite's target, or of its database creators when
// ACreators. A listing that fails fails the calling test, so that it cannot
// pass for an account that is absent.
inline QSet<QString> TargetUserSet(const TLegacySite& ASite, bool ACreators = false)
{
    QString error;
    const QStringList users = ASite.TargetUsers(ACreators, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return QSet<QString>(users.begin(), users.end());
}

// What a finished run of the program gave: its exit status (1000 and more
// when it did not end by itself) and what it printed.
struct TProgramRun {
    int Status = -1;
    QString Out;
    QString Err;
    QByteArray OutBytes;  // standard output as it was written
};

// A suite on a site of its own, started once for all its tests.
class TProgramSite : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FSite = std::make_unique<TLegacySite>(true);
        const QString error = FSite->Start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        WriteIni(QString());
    }
    static void TearDownTestSuite() { FSite.reset(); }
    void TearDown() override { EXPECT_FALSE(KillLegacy()) << "a private legacy server was left running"; }

    // Kills what runs from the stand-in's folder; true when there was any.
    static bool KillLegacy() { return FSite && !FSite->KillLegacy().isEmpty(); }

    // Zelmora.ini with AExtra in [Firebird30] and the target's password, or
    // APassword30 when given.
    static void WriteIni(const QString& AExtra, const QString& APassword30 = {})
    {
        ASSERT_TRUE(FSite->WriteIni(APassword30.isEmpty() ? FSite->TargetInfo().Password : APassword30, AExtra));
    }

    static QString Target() { return FSite->Target(); }

    static QString OldDatabase(const QString& AName, const QString& ALayout, const QStringList& AAccounts)
    {
        QString error;
        const QString path = FSite->OldDatabase(AName, ALayout, AAccounts, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return path;
    }

    // The environment of a site's shell: no display of any kind, no
    // Firebird settings of this process that a child must not inherit, and
    // the client pointed at the target's configuration.
    static QProcessEnvironment Environment()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "PROGRAMFILES", "ProgramW6432",
                              "ISC_USER", "ISC_PASSWORD"})
            env.remove(QLatin1String(v));
        env.insert(QStringLiteral("FIREBIRD"), FSite->TargetInfo().Root);
        return env;
    }

    // Waits for a run of the program to end and takes what it printed, which
    // must hold neither administrator's password nor any of ASecrets.
    static TProgramRun Finish(QProcess& AProcess, const QStringList& ASecrets = {})
    {
        if (AProcess.state() != QProcess::NotRunning) {
            EXPECT_TRUE(AProcess.waitForFinished(180000)) << "zelmora did not end";
        }
        TProgramRun r;
        if (AProcess.error() == QProcess::FailedToStart) {
            ADD_FAILURE() << "zelmora did not start: " << AProcess.errorString().toStdString();
            return r;
        }
        r.Status = AProcess.exitStatus() == QProcess::NormalExit ? AProcess.exitCode() : 1000 + AProcess.exitCode();
        r.OutBytes = AProcess.readAllStandardOutput();
        r.Out = QString::fromUtf8(r.OutBytes);
        r.Err = QString::fromUtf8(AProcess.readAllStandardError());
        for (const QString& secret : ASecrets + QStringList{FSite->LegacyPassword(), FSite->TargetInfo().Password}) {
            EXPECT_FALSE(r.Out.contains(secret) || r.Err.contains(secret)) << "a password was printed";
        }
        return r;
    }

    // The accounts of the target, or of its database creators when ACreators.
    static QSet<QString> TargetUsers(bool ACreators = false) { return TargetUserSet(*FSite, ACreators); }

    static void CreateOnTarget(const QString& AName, const QString& APassword)
    {
        QString out;
        ASSERT_TRUE(FSite->RunIsqlOnTarget(
            QStringLiteral("create user %1 password %2;").arg(Delimited(AName), SqlText(APassword)), &out))
            << out.toStdString();
    }

    // The passwords files in the working folder, by name.
    static QStringList PasswordFiles()
    {
        return QDir(FSite->WorkPath()).entryList({QStringLiteral("Zelmora-passwords-*.csv")}, QDir::Files, QDir::Name);
    }

    // The rows of a passwords file: name and password (none when there is no
    // such file). A whole file must begin with its header; of a file still
    // being written (AWhole false), only the lines that hold a name and a
    // comma so far.
    static std::vector<std::pair<QString, QString>> ReadPasswords(const QString& APath, bool AWhole = true)
    {
        std::vector<std::pair<QString, QString>> rows;
        QFile f(APath);
        if (APath.isEmpty() || !f.open(QIODevice::ReadOnly))
            return rows;
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
        if (AWhole) {
            EXPECT_EQ(lines.value(0), QStringLiteral("usuario,password"));
        }
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (lines[i].isEmpty())
                continue;
            const qsizetype comma = lines[i].lastIndexOf(QLatin1Char(','));
            if (AWhole || comma > 0)
                rows.emplace_back(lines[i].left(comma), lines[i].mid(comma + 1));
        }
        return rows;
    }

    inline static std::unique_ptr<TLegacySite> FSite;
};

}  // namespace zuntest
