#include "support/LegacySite.h"

#include "platform/NativePlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <csignal>

namespace zuntest {

TLegacySite::TLegacySite(bool ALegacyAuth) : FLegacyAuth(ALegacyAuth) {}

TLegacySite::~TLegacySite()
{
    // The order matters: the processes run from the working folder, and with
    // TTarget::StandardFolder the target is inside it too, so both are stopped before FWork
    // removes the folder.
    KillLegacy();
    FTarget.reset();
    FWork.reset();
}

namespace {

const char* const kLegacyImage = "fbserver-zun-migr2019.exe";

// The state letter follows the program name in parentheses, so ") Z " marks a process that has
// ended but is not yet reaped; it counts as dead. A process that is gone has no stat file, which
// also gives false.
bool Alive(qint64 APid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(APid));
    return stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z ");
}

}  // namespace

QString TLegacySite::Start(TTarget ATarget)
{
    // The runs kill every process under the legacy image name.
    const QString foreign = ForeignLegacyProcesses();
    if (!foreign.isEmpty())
        return foreign;
    // Has to exist before the target is made, because ProgramFiles() is a path inside it.
    FWork = std::make_unique<QTemporaryDir>();
    if (!FWork->isValid())
        return QStringLiteral("no working folder: ") + FWork->errorString();
    FTarget = ATarget == TTarget::StandardFolder
                  ? std::make_unique<PrivateServer>(ProgramFiles() + QStringLiteral("/Firebird/Firebird_3_0"), FLegacyAuth)
                  : std::make_unique<PrivateServer>(FLegacyAuth);
    FLegacyPort = FreePort();
    FLegacyPassword = QStringLiteral("leg%1").arg(QRandomGenerator::global()->generate());
    QString out;
    if (RunFbServerScript({QStringLiteral("legacy"), FWork->path(), QString::number(FLegacyPort), FLegacyPassword},
                          &out)
        != 0)
        return QStringLiteral("cannot lay out the legacy stand-in: ") + out;
    FLegacyRoot = FWork->filePath(QStringLiteral("Firebird-2.5.8.27089-0.amd64"));
    FLoginDatabase = CreateDatabase(FTarget->Info(), QStringLiteral("login.fdb"));
    return {};
}

QString TLegacySite::LegacyProgram() const
{
    return FLegacyRoot + QStringLiteral("/bin/") + QLatin1String(kLegacyImage);
}

QString TLegacySite::StandardOldDatabase() const
{
    return ProgramFiles() + QStringLiteral("/Firebird/Firebird_2_5/security2.fdb");
}

QString TLegacySite::RecordLegacyStarts() const
{
    QFile script(LegacyProgram());
    // The shell writes its own id before either exec, and exec keeps that id, so the started file
    // names the sleeping process or the real server in libexec. The hold file is looked at on each
    // start, and FIREBIRD_LOCK gets a default only when it is unset or empty.
    const QByteArray text =
        "#!/bin/sh\n"
        "here=$(cd \"$(dirname \"$0\")/..\" && pwd)\n"
        "echo $$ > \"$here/started\"\n"
        "[ -f \"$here/hold\" ] && exec sleep 600\n"
        "[ -n \"${FIREBIRD_LOCK:-}\" ] || { FIREBIRD_LOCK=\"$FIREBIRD/lock\"; export FIREBIRD_LOCK; }\n"
        "exec \"$here/libexec/fbserver-zun-migr2019.exe\" \"$@\"\n";
    // Truncating the existing file keeps its permissions, so the program stays executable.
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate) || script.write(text) != text.size())
        return QStringLiteral("cannot write %1").arg(LegacyProgram());
    return {};
}

bool TLegacySite::HoldLegacy(bool AHold) const
{
    const QString hold = FLegacyRoot + QStringLiteral("/hold");
    // A hold file that is already absent counts as success.
    if (!AHold)
        return !QFile::exists(hold) || QFile::remove(hold);
    return QFile(hold).open(QIODevice::WriteOnly);
}

QString TLegacySite::LeftoverProgram() const
{
    const QString image = FWork->filePath(QStringLiteral("leftover/")) + QLatin1String(kLegacyImage);
    QDir().mkpath(QFileInfo(image).path());
    // QFile::copy does not overwrite, so a copy from an earlier call has to go first.
    QFile::remove(image);
    return QFile::copy(QStringLiteral("/bin/sleep"), image) ? image : QString();
}

bool TLegacySite::WriteIni(const QString& APassword30, const QString& AExtra, const QString& AExtra25) const
{
    QFile f(FWork->filePath(QStringLiteral("Zelmora.ini")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The texts are filled in by one arg call, so a percent sign inside a password is not taken
    // for a placeholder. AExtra25 stands directly before [Firebird30] and must end with a line
    // break of its own when it is not empty.
    const QByteArray text =
        QStringLiteral("[Firebird25]\npuerto=%1\nsysdba_password=%2\n%3[Firebird30]\nsysdba_password=%4\n%5\n"
                       "firebird_conf=%6\n")
            .arg(FLegacyPort)
            .arg(FLegacyPassword, AExtra25, APassword30, AExtra, TargetInfo().File(QStringLiteral("firebird.conf")))
            .toUtf8();
    // Readable by a run with fewer rights too.
    return f.write(text) == text.size()
           && f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

QString TLegacySite::OldDatabase(const QString& AName, const QString& ALayout, const QStringList& AAccounts,
                                 QString* AError) const
{
    // An absolute AName is kept as it is. The path is returned even after a failure, so the caller
    // has to look at AError.
    const QString path = QDir(FWork->path()).filePath(AName);
    QString out;
    if (RunFbServerScript(QStringList{QStringLiteral("oldsecdb"), FLegacyRoot, path, ALayout} + AAccounts, &out) != 0
        && AError)
        *AError = QStringLiteral("cannot create %1: %2").arg(path, out);
    return path;
}

bool TLegacySite::RunIsqlOnOld(const QString& APath, const QString& ASql, QString* AOutput) const
{
    QTemporaryFile script(FWork->filePath(QStringLiteral("old-XXXXXX.sql")));
    if (!script.open())
        return false;
    const QByteArray text = (QStringLiteral("set names utf8;\nconnect %1 user 'SYSDBA';\n").arg(SqlText(APath)) + ASql
                             + QStringLiteral("\ncommit;\n"))
                                .toUtf8();
    if (script.write(text) != text.size() || !script.flush())
        return false;
    return RunFbServerScript({QStringLiteral("isql"), FLegacyRoot, QStringLiteral("-q"), QStringLiteral("-bail"),
                              QStringLiteral("-i"), script.fileName()},
                             AOutput)
           == 0;
}

QStringList TLegacySite::TargetUsers(bool ACreators, QString* AError) const
{
    const QString column = ACreators ? QStringLiteral("SEC$USER") : QStringLiteral("SEC$USER_NAME");
    const QString table = ACreators ? QStringLiteral("SEC$DB_CREATORS") : QStringLiteral("SEC$USERS");
    QString out;
    // The angle brackets mark where a name begins and ends amid isql's padding, and the alias U
    // gives each result line a known start.
    const QString script = QStringLiteral("set names utf8;\nset list on;\nconnect %1 user 'SYSDBA' password %2;\n"
                                          "select '<' || trim(trailing from %3) || '>' as U from %4;\n")
                               .arg(SqlText(TargetInfo().Dsn(Target())), SqlText(TargetInfo().Password), column,
                                    table);
    const bool listed = RunIsql(script, &out) == 0;
    QStringList users;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        // A line such as "U   <ANA>" is cut after the first bracket to "ANA>", and chopped(1)
        // leaves "ANA".
        if (line.startsWith(QStringLiteral("U ")))
            users << line.mid(line.indexOf(QLatin1Char('<')) + 1).chopped(1);
    }
    if (AError) {
        if (!listed)
            *AError = QStringLiteral("isql: ") + out;
        else if (!ACreators && !users.contains(QStringLiteral("SYSDBA")))
            *AError = QStringLiteral("no account listed: ") + out;
    }
    return users;
}

bool TLegacySite::RunIsqlOnTarget(const QString& ASql, QString* AOutput) const
{
    // ASql must end its last statement itself, or the commit would be read as part of it. With
    // -bail, isql stops at the first error and does not reach the commit.
    const QString script = QStringLiteral("set names utf8;\nconnect %1 user 'SYSDBA' password %2;\n%3\ncommit;\n")
                               .arg(SqlText(TargetInfo().Dsn(Target())), SqlText(TargetInfo().Password), ASql);
    return RunIsql(script, AOutput, {QStringLiteral("-bail")}) == 0;
}

TLogIn TLegacySite::LogIn(const QString& AName, const QString& APassword, QString* AReason) const
{
    // The qualifier is needed: a plain LogIn would find this member instead of the free function.
    return zuntest::LogIn(TargetInfo(), FLoginDatabase, AName, APassword, AReason);
}

QList<qint64> TLegacySite::LegacyProcesses() const
{
    QList<qint64> result;
    // Also keeps FWork from being used before Start has created it.
    if (FLegacyRoot.isEmpty())
        return result;
    const QString leftover = FWork->filePath(QStringLiteral("leftover/"));
    TNativePlatform native;
    for (const TProcessEntry& e : native.ProcessSnapshot()) {
        // One process can match through several paths but is listed once. The slash after the root
        // keeps out a sibling folder whose name merely begins the same.
        for (const QString& exe : e.ExeFiles)
            if ((exe.startsWith(FLegacyRoot + QLatin1Char('/')) || exe.startsWith(leftover))
                && !result.contains(e.ProcessId))
                result << e.ProcessId;
    }
    // A held stand-in sleeps under another program's name.
    if (QFile started(LegacyStartedFile()); started.open(QIODevice::ReadOnly)) {
        // Empty or unreadable text converts to 0. The test for a positive id matters because kill
        // treats 0 and negative ids as process groups.
        const qint64 pid = started.readAll().trimmed().toLongLong();
        if (pid > 0 && Alive(pid) && !result.contains(pid))
            result << pid;
    }
    return result;
}

QList<qint64> TLegacySite::KillLegacy() const
{
    // Taken before the signals go out, so the result tells what was running; nothing here waits
    // for the processes to end.
    const QList<qint64> running = LegacyProcesses();
    for (qint64 pid : running)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    return running;
}

TLegacyProgramSwap::TLegacyProgramSwap(const TLegacySite& ASite, const QString& AScript)
    : FProgram(ASite.LegacyProgram()), FSaved(FProgram + QStringLiteral(".saved"))
{
    if (!QFile::rename(FProgram, FSaved)) {
        FError = QStringLiteral("cannot put %1 aside").arg(FProgram);
        return;
    }
    // Set before the script is written, so the destructor puts the program back even when that
    // step fails.
    FAside = true;
    if (AScript.isEmpty())
        return;
    QFile f(FProgram);
    const QByteArray text = AScript.toUtf8();
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()
        || !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        FError = QStringLiteral("cannot write %1").arg(FProgram);
}

TLegacyProgramSwap::~TLegacyProgramSwap() { Restore(); }

bool TLegacyProgramSwap::Restore()
{
    // Makes a second call harmless, such as the destructor's after an explicit Restore.
    if (!FAside)
        return true;
    // QFile::rename does not replace an existing file, so the script has to be removed first.
    // After a failure FAside stays true, and a later call tries again.
    if (QFile::exists(FProgram) && !QFile::remove(FProgram))
        return false;
    if (!QFile::rename(FSaved, FProgram))
        return false;
    FAside = false;
    return true;
}

}  // namespace zuntest
