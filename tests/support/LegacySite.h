#pragma once
// The site of the conversion's end-to-end tests: a private Firebird 3.0
// server of the test process as the target, the stand-in legacy server laid
// out in a working folder with its Zelmora.ini, old security databases made
// from the project's layouts, and the checks of what a run left on the
// target. Nothing here fails a test by itself: each call says what went
// wrong, and the test reports it in its own framework.

#include "support/LogIn.h"
#include "support/TestServer.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace zuntest {

class TLegacySite {
public:
    // ALegacyAuth: the target also takes logins through Legacy_Auth.
    explicit TLegacySite(bool ALegacyAuth = false);
    // Kills what still runs from the stand-in's folder and stops the target.
    ~TLegacySite();
    TLegacySite(const TLegacySite&) = delete;
    TLegacySite& operator=(const TLegacySite&) = delete;

    // Where Start puts the target: a folder of its own, or the standard
    // installation folder under ProgramFiles(), so that a run given no paths
    // (the window's) finds the target with PROGRAMFILES set to ProgramFiles().
    enum class TTarget { OwnFolder, StandardFolder };

    // Refuses to go on while processes under the legacy image name run that
    // the site did not start (a run would kill them); then starts the target,
    // lays out the stand-in on a free port with a password of its own and
    // makes the database that logins are checked against. Returns what went
    // wrong, empty when all is ready.
    QString Start(TTarget ATarget = TTarget::OwnFolder);

    const ServerInfo& TargetInfo() const { return FTarget->Info(); }
    // The target server's process.
    qint64 TargetPid() const { return FTarget->Pid(); }
    // The target's security database.
    QString Target() const { return TargetInfo().File(QStringLiteral("security3.fdb")); }
    // The working folder: the program's folder for a run, where the stand-in,
    // Zelmora.ini and the old databases are.
    QString WorkPath() const { return FWork->path(); }
    QString WorkFile(const QString& AName) const { return FWork->filePath(AName); }
    QString LegacyRoot() const { return FLegacyRoot; }
    // The stand-in's program, where the conversion starts it.
    QString LegacyProgram() const;
    int LegacyPort() const { return FLegacyPort; }
    QString LegacyPassword() const { return FLegacyPassword; }
    // The folder of the programs inside the working folder, and the old
    // security database where a run given no paths looks for it there.
    QString ProgramFiles() const { return WorkFile(QStringLiteral("pf")); }
    QString StandardOldDatabase() const;

    // Makes the stand-in's program, as started, leave its process id in
    // LegacyStartedFile() and, while HoldLegacy(true), never start to serve
    // (it sleeps in place of the server). Returns what went wrong, empty
    // when done.
    QString RecordLegacyStarts() const;
    QString LegacyStartedFile() const { return FLegacyRoot + QStringLiteral("/started"); }
    bool HoldLegacy(bool AHold) const;
    // A program under the legacy image name in a folder of the site's own
    // apart from the stand-in, that only sleeps: a leftover server of an
    // earlier run as the conversion sees one. Empty when it cannot be made.
    QString LeftoverProgram() const;

    // Writes Zelmora.ini: the stand-in's port and password, then AExtra25 in
    // [Firebird25], APassword30 as the target's, then AExtra in [Firebird30]
    // and the target's firebird.conf (a firebird_conf in AExtra comes first,
    // and the first setting of a key counts).
    // False when it cannot be written.
    bool WriteIni(const QString& APassword30, const QString& AExtra = {}, const QString& AExtra25 = {}) const;
    // Makes an old security database of ALayout ("2x", "15" or "none") with
    // the accounts in the working folder (AName relative to it, or a path in
    // it) and returns its path; AError gets
    // the reason when that fails.
    QString OldDatabase(const QString& AName, const QString& ALayout, const QStringList& AAccounts,
                        QString* AError) const;
    // Runs statements (UTF-8, ended by ";") on an old database of the site
    // as SYSDBA, embedded, and commits; false (with isql's output in
    // AOutput) when any fails.
    bool RunIsqlOnOld(const QString& APath, const QString& ASql, QString* AOutput) const;
    // The accounts of the target, or of its database creators when
    // ACreators. AError gets the reason when the listing fails, or when an
    // account listing lacks SYSDBA: a failed listing must not pass for an
    // account that is absent.
    QStringList TargetUsers(bool ACreators, QString* AError) const;
    // Runs statements on the target's security database as SYSDBA and
    // commits; false (with isql's output in AOutput) when any fails.
    bool RunIsqlOnTarget(const QString& ASql, QString* AOutput) const;
    // Whether an account logs in to the target (see zuntest::LogIn).
    TLogIn LogIn(const QString& AName, const QString& APassword, QString* AReason) const;

    // The processes that run from the stand-in's folder or the leftover's
    // (by their program or their first argument), and the stand-in's last
    // recorded start while it runs.
    QList<qint64> LegacyProcesses() const;
    // Kills them; the ones that were running.
    QList<qint64> KillLegacy() const;

private:
    std::unique_ptr<QTemporaryDir> FWork;
    std::unique_ptr<PrivateServer> FTarget;
    QString FLegacyRoot;
    QString FLegacyPassword;
    int FLegacyPort = 0;
    bool FLegacyAuth = false;
    QString FLoginDatabase;
};

// While it lives, the stand-in's program is put aside and, when AScript is
// given, an executable script of that text takes its place; the destructor
// puts the program back, so that a failed check cannot break the tests
// after it.
class TLegacyProgramSwap {
public:
    explicit TLegacyProgramSwap(const TLegacySite& ASite, const QString& AScript = {});
    ~TLegacyProgramSwap();
    TLegacyProgramSwap(const TLegacyProgramSwap&) = delete;
    TLegacyProgramSwap& operator=(const TLegacyProgramSwap&) = delete;

    // What went wrong putting it aside or writing the script; empty when the
    // swap is in place.
    QString Error() const { return FError; }
    // Puts the program back now; false when that fails.
    bool Restore();

private:
    QString FProgram;
    QString FSaved;
    QString FError;
    bool FAside = false;
};

}  // namespace zuntest
