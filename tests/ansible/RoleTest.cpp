// The Ansible role ansible/roles/zelmora through its example playbook, with
// the real ansible-playbook over real SSH, on this machine only: four hosts
// at 127.0.0.2 to 127.0.0.5, each an sshd of the test's own (tests/ansible/
// sshd.sh) on a port of its own with a key made for the test, its own old
// security database, its own private Firebird 3.0 target, reached through
// zelmora_environment's FIREBIRD, and its own working folder; the fourth
// host's target is stopped. Host keys, authorized keys, the servers'
// configurations, known_hosts, the vault and Ansible's own folders all live
// in the test's folder.
//
// The hosts share one machine, and each run of the tool kills every process
// under the private legacy server's image name: the runs go one host at a
// time (forks = 1), so that one host's run through its private legacy
// server is not cut by another host's start.

#include "support/LogIn.h"
#include "support/TestServer.h"

#include "support/QtPrint.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using zuntest::SqlText;

const char* const Distribution = "Firebird-2.5.8.27089-0.amd64";

// Outcome of one child process. Status stays -1 when the program never started, is the exit code
// after a normal end, and is 1000 or more after a crash or a kill, so a killed child cannot pass
// for the 0 or 2 the tests expect.
struct TRun {
    int Status = -1;
    QString Out;
    QString Err;
};

// Runs a program to its end and blocks until then, for ten minutes at most by default (600000 ms).
// It reports trouble through TRun and leaves the judging to the caller, because some callers
// expect a status other than 0.
TRun Execute(const QString& AProgram, const QStringList& AArgs, const QProcessEnvironment& AEnv,
             const QByteArray& AInput = {}, const QString& AWorkDir = {}, int ATimeoutMs = 600000)
{
    QProcess p;
    p.setProcessEnvironment(AEnv);
    if (!AWorkDir.isEmpty())
        p.setWorkingDirectory(AWorkDir);
    p.start(AProgram, AArgs);
    TRun r;
    if (!p.waitForStarted()) {
        r.Err = AProgram + QStringLiteral(" did not start");
        return r;
    }
    p.write(AInput);
    // Closing the channel after the write gives the child an end of file once AInput has gone out.
    // A child that reads its standard input, as ansible-vault does in Vaulted, would otherwise
    // wait until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(ATimeoutMs)) {
        p.kill();
        // The second wait collects the killed process, so that the exit status and the output read
        // below belong to a process that has ended.
        p.waitForFinished();
        r.Err = AProgram + QStringLiteral(" did not end");
    }
    r.Status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 1000 + p.exitCode();
    r.Out = QString::fromUtf8(p.readAllStandardOutput());
    // Appended, not assigned: after a timeout Err already holds the "did not end" message, and the
    // child's own error text goes behind it.
    r.Err += QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A file that is missing or cannot be opened gives the same empty array as an empty file. A
// comparison of two results therefore says nothing about existence by itself.
QByteArray ReadAll(const QString& APath)
{
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates or truncates the file but makes no folder, so callers run mkpath first. A short or
// failed write (-1) differs from the size and gives false.
bool Write(const QString& APath, const QByteArray& AText)
{
    QFile f(APath);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(AText) == AText.size();
}

// A missing key and a value that is not a string both give an empty text. Numbers such as
// exit_status have to be read with toInt instead.
QString Text(const QJsonObject& AObject, const char* AKey) { return AObject.value(QLatin1String(AKey)).toString(); }

// Built on ReadAll, so a missing file has the hash of an empty one.
QByteArray Sha(const QString& APath) { return QCryptographicHash::hash(ReadAll(APath), QCryptographicHash::Sha256); }

int Mode(const QString& APath)
{
    // lstat looks at the entry itself, so a symbolic link is not followed to its target. The mask
    // drops the file type and keeps the permission bits: 0100600 becomes 0600. An entry that is
    // not there gives -1, which equals no expected mode.
    struct stat s {};
    return ::lstat(QFile::encodeName(APath).constData(), &s) == 0 ? static_cast<int>(s.st_mode & 07777) : -1;
}

// Every file below a folder, by path relative to it.
QStringList FilesBelow(const QString& AFolder)
{
    QStringList files;
    // Folders are listed too, not just files, along with hidden and system entries. An empty
    // result thus also rules out empty folders left behind, which the check of Ansible's remote
    // temporary folder relies on.
    QDirIterator it(AFolder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(AFolder).relativeFilePath(it.next());
    // The iterator promises no order, so the list is sorted to make results comparable.
    files.sort();
    return files;
}

// One host of the fleet: its sshd, its target, its old database and folders.
struct THost {
    QString Address;
    int SshPort = 0;
    QString Folder;  // the test's folder of the host: sshd, old database, remote temporary files
    QString WorkDir;
    QString OldDatabase;
    QString Reader;
    QString Passwords = QStringLiteral("name");
    QStringList Names;  // the old database's accounts but SYSDBA
    // Owned by the host. Stopping the server keeps the object, so Info() and TargetFile() still
    // work for the stopped host when the inventory and the list of secrets are built.
    std::unique_ptr<zuntest::PrivateServer> Target;
    QString LoginDatabase;
    // 0 means that the host has no private legacy server; WriteAnsibleFiles then leaves the legacy
    // variables out of the inventory.
    int LegacyPort = 0;
    QString LegacyPassword;
    // Set right after sshd.sh reports a successful start, so that the teardown stops just the
    // daemons that run, even when the setup broke off halfway.
    bool SshdStarted = false;

    // The address doubles as the inventory name. Ansible connects to it without a further
    // variable, and the same text is the key of the host in the callback's results and the name of
    // its fetched folder.
    QString Inventory() const { return Address; }
    // Needs Target to be set: it is the security database inside that private server's own folder.
    QString TargetFile() const { return Target->Info().File(QStringLiteral("security3.fdb")); }
};

// Fixture that holds one fleet for the whole suite. SetUpTestSuite builds the hosts and the
// Ansible files, Playbook runs a play and parses its JSON, and Task, Stat and Summary look at the
// outcome from the controller's side, while Users and LogsIn ask the target itself. Accounts,
// passwords and written files stay from one test to the next, so a test moved elsewhere meets
// another state.
class Role : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (::geteuid() != 0) {
            // Kept for SetUp, which skips each test with this reason. Returning here leaves FDir
            // null and FHosts empty, and the teardown copes with both.
            FSkip = "needs root: the role makes the working folder and Zelmora.ini root's, and sshd runs as root";
            return;
        }
        // Checked before any folder or daemon exists, so that a missing tool ends the setup with
        // its name and not with an obscure failure later.
        for (const char* tool : {"/usr/bin/ansible-playbook", "/usr/bin/ansible-vault", "/usr/sbin/sshd",
                                 "/usr/bin/ssh", "/usr/bin/ssh-keygen", "/usr/bin/unshare", "/usr/bin/dpkg-deb"})
            ASSERT_TRUE(QFileInfo::exists(QLatin1String(tool))) << tool << " is missing (scripts/packages.sh lists it)";
        // A legacy server that already runs on the machine would be killed by the tool's runs, so
        // the suite refuses to start beside one.
        const QString foreign = zuntest::ForeignLegacyProcesses();
        ASSERT_TRUE(foreign.isEmpty()) << foreign.toStdString();
        FDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zun-role-XXXXXX"));
        ASSERT_TRUE(FDir->isValid());
        ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("home"))));
        ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("ansible/local"))));
        ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("ansible/cp"))));

        // The empty text after -N makes a key without a passphrase. The connections run in batch
        // mode, where ssh cannot ask for one.
        TRun r = Execute(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                                        QStringLiteral("-N"), QString(), QStringLiteral("-C"),
                                                        QStringLiteral("zelmora-role-test"), QStringLiteral("-f"),
                                                        Path(QStringLiteral("client_key"))},
                         Environment());
        ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
        // The old databases are made by an embedded isql in a server folder
        // laid out for that alone.
        QString out;
        ASSERT_EQ(zuntest::RunFbServerScript({QStringLiteral("layout"), Path(QStringLiteral("maker")),
                                              QString::number(zuntest::FreePort()), QStringLiteral("maker")},
                                             &out),
                  0)
            << out.toStdString();

        const QStringList addresses{QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.4"),
                                    QStringLiteral("127.0.0.5")};
        QByteArray knownHosts;
        for (const QString& address : addresses) {
            // The host joins FHosts before anything on it can fail. When a later assertion leaves
            // this function, the teardown still finds the host and stops whatever had been started
            // for it.
            FHosts.push_back(std::make_unique<THost>());
            THost& h = *FHosts.back();
            h.Address = address;
            h.Folder = Path(QStringLiteral("hosts/") + address);
            h.WorkDir = h.Folder + QStringLiteral("/work");
            ASSERT_TRUE(QDir().mkpath(h.Folder + QStringLiteral("/old")));
            ASSERT_TRUE(QDir().mkpath(h.Folder + QStringLiteral("/remote-tmp")));
            h.SshPort = zuntest::FreePort();
            r = Execute(SourceFile(QStringLiteral("tests/ansible/sshd.sh")),
                        {QStringLiteral("start"), h.Folder + QStringLiteral("/sshd"), address, QString::number(h.SshPort),
                         Path(QStringLiteral("client_key.pub")), QString::number(::getpid())},
                        Environment());
            ASSERT_EQ(r.Status, 0) << r.Out.toStdString() << r.Err.toStdString();
            h.SshdStarted = true;
            // A public key file reads "type key comment", separated by blanks. Just the first two
            // fields go into known_hosts, hence the check for at least two.
            const QList<QByteArray> key = ReadAll(h.Folder + QStringLiteral("/sshd/host_key.pub")).split(' ');
            ASSERT_GE(key.size(), 2);
            // OpenSSH writes a host on a port other than 22 as "[address]:port" in known_hosts.
            // Without the brackets and the port strict checking would not find the key and would
            // refuse the connection.
            knownHosts += QStringLiteral("[%1]:%2 ").arg(address).arg(h.SshPort).toUtf8() + key[0] + ' ' + key[1] + '\n';
            h.Target = std::make_unique<zuntest::PrivateServer>();
            // Made while the target runs; LogsIn connects to this database to try out an account.
            h.LoginDatabase = zuntest::CreateDatabase(h.Target->Info(), QStringLiteral("login.fdb"));
        }
        ASSERT_TRUE(Write(Path(QStringLiteral("known_hosts")), knownHosts));

        // 127.0.0.2: the 2.x layout, read from the file; names a template
        // language would take for its own, and one account the target has.
        THost& two = *FHosts[0];
        two.Reader = QStringLiteral("file");
        two.Names = QStringList{QStringLiteral("ana_ans"), QStringLiteral("O'Brien_ans"), QStringLiteral("ñandú Pérez_ans"),
                                QStringLiteral("{{ 6 * 7 }}"), QStringLiteral("tab\tans"), QStringLiteral("ya_ans")};
        two.OldDatabase = OldDatabase(Path(QStringLiteral("maker")), two, QStringLiteral("security2.fdb"), QStringLiteral("2x"));
        // This account exists on the target beforehand, with a password that differs from its
        // name. After the conversion a login with 'suya' proves that the existing account was left
        // alone, since a converted one would have ya_ans as its password.
        ASSERT_TRUE(Isql(two, QStringLiteral("create user \"ya_ans\" password 'suya';"), &out)) << out.toStdString();

        // 127.0.0.3: the 1.5 layout, read through the private legacy server
        // (the stand-in) of its working folder; random first passwords, the
        // file taken off the host once it is on the controller.
        THost& three = *FHosts[1];
        three.Reader = QStringLiteral("server");
        three.Passwords = QStringLiteral("random");
        three.Names = QStringList{QStringLiteral("uno_ans3"), QStringLiteral("Dos_ans3")};
        three.LegacyPort = zuntest::FreePort();
        three.LegacyPassword = QStringLiteral("leg-%1").arg(::getpid());
        // The legacy layout has to come before OldDatabase below, because the server folder it
        // makes inside WorkDir serves as the maker of this host's old database.
        ASSERT_EQ(zuntest::RunFbServerScript({QStringLiteral("legacy"), three.WorkDir, QString::number(three.LegacyPort),
                                              three.LegacyPassword},
                                             &out),
                  0)
            << out.toStdString();
        three.OldDatabase = OldDatabase(three.WorkDir + QLatin1Char('/') + QLatin1String(Distribution), three,
                                        QStringLiteral("security.fdb"), QStringLiteral("15"));

        // 127.0.0.4: the real InterBase 6 security database (SYSDBA only),
        // read as auto decides without a distribution: from the file.
        THost& four = *FHosts[2];
        four.Reader = QStringLiteral("auto");
        four.OldDatabase = four.Folder + QStringLiteral("/old/isc.gdb");
        // QFile::copy does not make folders and does not overwrite; the "old" folder was made in
        // the loop above and is still empty for this host.
        ASSERT_TRUE(QFile::copy(SourceFile(QStringLiteral("tests/ods/data/isc-ods10.0.gdb")), four.OldDatabase));

        // 127.0.0.5: its target is stopped.
        THost& five = *FHosts[3];
        five.Reader = QStringLiteral("file");
        five.Names = QStringList{QStringLiteral("nunca_ans5")};
        five.OldDatabase = OldDatabase(Path(QStringLiteral("maker")), five, QStringLiteral("security2.fdb"), QStringLiteral("2x"));
        // Stopped last, after the login database and the old database exist. From here on
        // Running() is what tells the tests not to query this target.
        five.Target->Stop();

        // Comes after the whole fleet is ready, since it writes down the ports, paths, reader
        // choices and passwords that the steps above filled in.
        WriteAnsibleFiles();
    }

    static void TearDownTestSuite()
    {
        // Every sshd (with whatever its sessions left), every target, the folder.
        for (const auto& h : FHosts) {
            // The daemon and its sessions go before the target they may still be using. The guard
            // passes over hosts whose sshd never came up.
            if (h->SshdStarted) {
                const TRun r = Execute(SourceFile(QStringLiteral("tests/ansible/sshd.sh")),
                                       {QStringLiteral("stop"), h->Folder + QStringLiteral("/sshd")}, Environment());
                EXPECT_EQ(r.Status, 0) << r.Err.toStdString();
            }
            h->Target.reset();
        }
        // The hosts keep their files inside the test's folder, so they are let go before FDir
        // removes it.
        FHosts.clear();
        EXPECT_TRUE(zuntest::ForeignLegacyProcesses().isEmpty()) << zuntest::ForeignLegacyProcesses().toStdString();
        FDir.reset();
    }

    void SetUp() override
    {
        if (FSkip)
            GTEST_SKIP() << FSkip;
        // A failed assertion in SetUpTestSuite just leaves that function. If it happened inside
        // the loop that makes the hosts, this check stops the test before Host() indexes past the
        // end.
        ASSERT_EQ(FHosts.size(), size_t(4)) << "the fleet was not set up";
    }

    // Needs FDir, so it must not be called before the folder is made or after the teardown has
    // reset it.
    static QString Path(const QString& AName) { return FDir->filePath(AName); }
    static QString SourceFile(const QString& AName) { return zuntest::SourceDir() + QLatin1Char('/') + AName; }
    static QString Fetched(const THost& AHost, const QString& AName = {})
    {
        return Path(QStringLiteral("fetched/") + AHost.Inventory()) + (AName.isEmpty() ? QString() : QLatin1Char('/') + AName);
    }

    // A clean environment: no display, no Firebird settings of this process,
    // a home of the test's own.
    static QProcessEnvironment Environment()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Besides the display and Firebird settings this removes the ssh agent and the caller's
        // Ansible settings, so that neither a key nor a configuration from the surrounding shell
        // can decide a result.
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "FIREBIRD", "FIREBIRD_LOCK", "ISC_USER",
                              "ISC_PASSWORD", "SSH_AUTH_SOCK", "ANSIBLE_CONFIG", "ANSIBLE_VAULT_PASSWORD_FILE"})
            env.remove(QLatin1String(v));
        // Without the test's folder there is no home to point to, and Path() would dereference a
        // null pointer.
        if (FDir) {
            env.insert(QStringLiteral("HOME"), Path(QStringLiteral("home")));
            env.insert(QStringLiteral("XDG_CACHE_HOME"), Path(QStringLiteral("home/.cache")));
        }
        return env;
    }

    // An old security database of the host's folder holding the host's
    // accounts, or those given.
    static QString OldDatabase(const QString& AMaker, const THost& AHost, const QString& AName, const QString& ALayout,
                               const std::optional<QStringList>& ANames = std::nullopt)
    {
        const QString path = AHost.Folder + QStringLiteral("/old/") + AName;
        QString out;
        // The accounts follow the layout as plain arguments. Without ANames the host's own Names
        // are used, while an empty list given on purpose means no accounts at all. EXPECT is used
        // because ASSERT cannot leave a function that returns a value; the path comes back even
        // after a failure.
        EXPECT_EQ(zuntest::RunFbServerScript(QStringList{QStringLiteral("oldsecdb"), AMaker, path, ALayout}
                                                 + ANames.value_or(AHost.Names),
                                             &out),
                  0)
            << out.toStdString();
        return path;
    }

    // Runs statements on the host's target as SYSDBA and commits them. ASql has to bring its own
    // terminators. The login uses the password in Info(), so it stops working for a host whose
    // SYSDBA password a test has changed.
    static bool Isql(const THost& AHost, const QString& ASql, QString* AOutput)
    {
        // One arg() call fills all three places at once, so a percent sign with a digit inside the
        // SQL or the password is not taken for another place marker.
        const QString script = QStringLiteral("set names utf8;\nconnect %1 user 'SYSDBA' password %2;\n%3\ncommit;\n")
                                   .arg(SqlText(AHost.Target->Info().Dsn(AHost.TargetFile())),
                                        SqlText(AHost.Target->Info().Password), ASql);
        // With -bail isql stops at the first error and returns a status other than 0. The commit
        // at the end is then not reached.
        return zuntest::RunIsql(script, AOutput, {QStringLiteral("-bail")}) == 0;
    }

    // The target's accounts, by name.
    static QStringList Users(const THost& AHost)
    {
        QString out;
        // List mode prints one "U  <value>" line per account. The angle brackets mark where the
        // name begins and ends, so blanks inside it survive; just the padding at the end is
        // trimmed by the server.
        const bool listed = Isql(AHost,
                                 QStringLiteral("set list on;\nselect '<' || trim(trailing from sec$user_name) || '>' as "
                                                "U from sec$users order by 1;"),
                                 &out);
        EXPECT_TRUE(listed) << out.toStdString();
        QStringList users;
        for (const QString& line : out.split(QLatin1Char('\n'))) {
            if (line.startsWith(QStringLiteral("U ")))
                users << line.mid(line.indexOf(QLatin1Char('<')) + 1).chopped(1);
        }
        // SYSDBA has to be in the list. This keeps an empty or misread output from passing as a
        // target without accounts, and callers have to expect the extra name.
        EXPECT_TRUE(users.contains(QStringLiteral("SYSDBA"))) << out.toStdString();
        return users;
    }

    static bool LogsIn(const THost& AHost, const QString& AName, const QString& APassword)
    {
        QString reason;
        const zuntest::TLogIn r = zuntest::LogIn(AHost.Target->Info(), AHost.LoginDatabase, AName, APassword, &reason);
        // An attempt that could not be carried out is neither a yes nor a no. It fails the test
        // here, so that a false from this method can be read as a refused password.
        EXPECT_NE(r, zuntest::TLogIn::Failed) << reason.toStdString();
        return r == zuntest::TLogIn::Accepted;
    }

    // ansible-vault's text of a variable of that value (the vault's
    // password file is ansible.cfg's).
    static QByteArray Vaulted(const QString& AName, const QString& AValue)
    {
        // The value goes in through standard input, which keeps it off the command line and passes
        // blanks, quotes and the like unchanged. It needs ansible.cfg and the vault's password
        // file to be there already.
        const TRun r = Execute(QStringLiteral("ansible-vault"),
                               {QStringLiteral("encrypt_string"), QStringLiteral("--stdin-name"), AName},
                               AnsibleEnvironment(), AValue.toUtf8());
        EXPECT_EQ(r.Status, 0) << r.Err.toStdString();
        // Trimmed to exactly one line break at the end, so that several variables can be joined
        // into one YAML file.
        return r.Out.toUtf8().trimmed() + '\n';
    }

    static QProcessEnvironment AnsibleEnvironment()
    {
        QProcessEnvironment env = Environment();
        env.insert(QStringLiteral("ANSIBLE_CONFIG"), Path(QStringLiteral("ansible.cfg")));
        env.insert(QStringLiteral("ANSIBLE_HOME"), Path(QStringLiteral("ansible/home")));
        // The json callback turns standard output into a single JSON document, which Playbook
        // parses. Colour codes or another callback would break that.
        env.insert(QStringLiteral("ANSIBLE_STDOUT_CALLBACK"), QStringLiteral("json"));
        env.insert(QStringLiteral("ANSIBLE_NOCOLOR"), QStringLiteral("1"));
        return env;
    }

    static void WriteAnsibleFiles()
    {
        // The order in this method matters: the vault password and ansible.cfg come first, because
        // Vaulted runs ansible-vault with both while the host variables are being written.
        ASSERT_TRUE(Write(Path(QStringLiteral("vault-password")),
                          QStringLiteral("boveda-%1\n").arg(::getpid()).toUtf8()));
        ASSERT_TRUE(QFile::setPermissions(Path(QStringLiteral("vault-password")), QFile::ReadOwner | QFile::WriteOwner));
        // Host keys are accepted solely from the test's known_hosts; the machine's global file is
        // switched off. BatchMode makes a missing or wrong key an error at once, where a prompt
        // would hang until the timeout.
        ASSERT_TRUE(Write(Path(QStringLiteral("ssh_config")),
                          QStringLiteral("Host *\n  IdentityFile %1\n  IdentitiesOnly yes\n  UserKnownHostsFile %2\n"
                                         "  GlobalKnownHostsFile /dev/null\n  StrictHostKeyChecking yes\n"
                                         "  BatchMode yes\n  PasswordAuthentication no\n  LogLevel ERROR\n")
                              .arg(Path(QStringLiteral("client_key")), Path(QStringLiteral("known_hosts")))
                              .toUtf8()));
        // Every folder Ansible uses on the controller is placed under the test's own. Strict
        // checking stays on, the vault password is found through this file, and ControlPersist
        // lets tasks share one ssh connection for up to 30 idle seconds.
        ASSERT_TRUE(Write(Path(QStringLiteral("ansible.cfg")),
                          QStringLiteral("[defaults]\n"
                                         "local_tmp = %1\n"
                                         // The controller's own: Ansible takes "~" there for root's
                                         // home, whatever HOME says.
                                         "remote_tmp = %1/remote\n"
                                         "forks = 1\n"
                                         "host_key_checking = True\n"
                                         "retry_files_enabled = False\n"
                                         "interpreter_python = /usr/bin/python3\n"
                                         "roles_path = %5\n"
                                         "vault_password_file = %2\n"
                                         "[ssh_connection]\n"
                                         "ssh_args = -F %3 -o ControlMaster=auto -o ControlPersist=30s\n"
                                         "control_path_dir = %4\n"
                                         "pipelining = True\n"
                                         "usetty = False\n")
                              .arg(Path(QStringLiteral("ansible/local")), Path(QStringLiteral("vault-password")),
                                   Path(QStringLiteral("ssh_config")), Path(QStringLiteral("ansible/cp")),
                                   SourceFile(QStringLiteral("ansible/roles")))
                              .toUtf8()));

        QJsonObject hosts;
        ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("inventory/host_vars"))));
        for (const auto& h : FHosts) {
            // The JSON types matter here: the port is a number and the environment an object, so
            // Ansible gets them typed. The preview's parent is the host's folder, which is where
            // the check-mode test looks for leftovers.
            QJsonObject vars{
                {QStringLiteral("ansible_port"), h->SshPort},
                {QStringLiteral("ansible_remote_tmp"), h->Folder + QStringLiteral("/remote-tmp")},
                {QStringLiteral("zelmora_workdir"), h->WorkDir},
                {QStringLiteral("zelmora_old_database"), h->OldDatabase},
                {QStringLiteral("zelmora_new_database"), h->TargetFile()},
                {QStringLiteral("zelmora_reader"), h->Reader},
                {QStringLiteral("zelmora_passwords"), h->Passwords},
                {QStringLiteral("zelmora_environment"), QJsonObject{{QStringLiteral("FIREBIRD"), h->Target->Info().Root}}},
                {QStringLiteral("zelmora_preview_parent"), h->Folder},
            };
            if (h->LegacyPort) {
                vars[QStringLiteral("zelmora_legacy_port")] = h->LegacyPort;
                vars[QStringLiteral("zelmora_remove_passwords_file")] = true;
            }
            // The administrators' passwords come from the vault, as the
            // example inventory has them.
            QByteArray secrets = Vaulted(QStringLiteral("vault_zelmora_sysdba_password"), h->Target->Info().Password);
            vars[QStringLiteral("zelmora_sysdba_password")] = QStringLiteral("{{ vault_zelmora_sysdba_password }}");
            if (h->LegacyPort) {
                secrets += Vaulted(QStringLiteral("vault_zelmora_legacy_sysdba_password"), h->LegacyPassword);
                vars[QStringLiteral("zelmora_legacy_sysdba_password")] =
                    QStringLiteral("{{ vault_zelmora_legacy_sysdba_password }}");
            }
            hosts[h->Inventory()] = vars;
            // This file holds nothing but the vaulted secrets of the host, so a later test can
            // replace it to change a password and leave the inventory as it is.
            ASSERT_TRUE(Write(Path(QStringLiteral("inventory/host_vars/") + h->Inventory() + QStringLiteral(".yml")),
                              QByteArray("---\n") + secrets));
        }
        const QJsonObject inventory{
            {QStringLiteral("zelmora_servers"),
             QJsonObject{{QStringLiteral("hosts"), hosts},
                         {QStringLiteral("vars"),
                          QJsonObject{{QStringLiteral("ansible_user"), QStringLiteral("root")},
                                      // The test connects as root: nothing to become.
                                      {QStringLiteral("ansible_become"), false},
                                      {QStringLiteral("zelmora_program"), zuntest::BinDir() + QStringLiteral("/zelmora")},
                                      {QStringLiteral("zelmora_fetch_dir"), Path(QStringLiteral("fetched"))}}}}},
        };
        // YAML parsers read JSON too, so the inventory is built as JSON under a .yml name. The
        // JSON writer then takes care of quoting paths and names.
        ASSERT_TRUE(Write(Path(QStringLiteral("inventory/hosts.yml")), QJsonDocument(inventory).toJson()));
        // The example playbook, then the role's summary entry point in a play
        // of its own on the controller, into a folder of its own.
        ASSERT_TRUE(Write(Path(QStringLiteral("with-summary.yml")),
                          QStringLiteral("---\n"
                                         "- name: El ejemplo\n"
                                         "  ansible.builtin.import_playbook: %1\n"
                                         "- name: El resumen aparte\n"
                                         "  hosts: localhost\n"
                                         "  gather_facts: false\n"
                                         "  tasks:\n"
                                         "    - name: Reunir los resúmenes\n"
                                         "      ansible.builtin.include_role:\n"
                                         "        name: zelmora\n"
                                         "        tasks_from: summary\n"
                                         "      vars:\n"
                                         "        zelmora_summary_hosts: \"{{ groups['zelmora_servers'] }}\"\n"
                                         "        zelmora_fetch_dir: %2\n")
                              .arg(SourceFile(QStringLiteral("ansible/playbook.yml")), Path(QStringLiteral("fetched-apart")))
                              .toUtf8()));
    }

    // Every secret of the fleet: no output of Ansible may hold one.
    static QStringList Secrets()
    {
        // The file ends in a line break that would keep contains() from matching the password
        // inside a line, hence the trim.
        QStringList secrets{QString::fromUtf8(ReadAll(Path(QStringLiteral("vault-password")))).trimmed()};
        for (const auto& h : FHosts) {
            secrets << h->Target->Info().Password;
            // An empty text is contained in every text, so adding an empty legacy password would
            // make each run look like a leak.
            if (!h->LegacyPassword.isEmpty())
                secrets << h->LegacyPassword;
        }
        return secrets;
    }

    // One run of ansible-playbook: the raw process result and the parsed document. Its methods
    // read the document as plays, then tasks, then hosts by inventory name.
    struct TPlaybook {
        TRun Run;
        QJsonObject Result;  // the json callback's
        // A task's result for a host, by the end of the task's name; the
        // last such task.
        QJsonObject Task(const QString& AName, const THost& AHost) const
        {
            QJsonObject found;
            for (const QJsonValue& play : Result.value(QLatin1String("plays")).toArray()) {
                for (const QJsonValue& task : play.toObject().value(QLatin1String("tasks")).toArray()) {
                    const QJsonObject t = task.toObject();
                    // Ansible reports a role's task as "role : task", so the end of the name is
                    // compared. The search goes on to the last match, so a later task with the
                    // same ending replaces an earlier one. An empty object means that the host has
                    // no result for it, which the tests use to show that a step was never reached.
                    if (t.value(QLatin1String("task")).toObject().value(QLatin1String("name")).toString().endsWith(AName))
                        found = t.value(QLatin1String("hosts")).toObject().value(AHost.Inventory()).toObject();
                }
            }
            return found;
        }
        // Every failed or unreachable task result, for the message of a
        // check that fails.
        std::string Failures() const
        {
            // Written for failure messages: each result and the error text are cut at 3000 so that
            // one long result does not bury the others. The process's own error output is added
            // last and explains runs that ended before any task.
            std::string text;
            for (const QJsonValue& play : Result.value(QLatin1String("plays")).toArray()) {
                for (const QJsonValue& task : play.toObject().value(QLatin1String("tasks")).toArray()) {
                    const QJsonObject t = task.toObject();
                    const QJsonObject hosts = t.value(QLatin1String("hosts")).toObject();
                    for (auto it = hosts.begin(); it != hosts.end(); ++it) {
                        const QJsonObject r = it.value().toObject();
                        if (r.value(QLatin1String("failed")).toBool() || r.value(QLatin1String("unreachable")).toBool()) {
                            text += it.key().toStdString() + " ["
                                    + t.value(QLatin1String("task")).toObject().value(QLatin1String("name")).toString().toStdString()
                                    + "]: " + QJsonDocument(r).toJson(QJsonDocument::Compact).left(3000).toStdString() + "\n";
                        }
                    }
                }
            }
            return text + Run.Err.left(3000).toStdString();
        }
        QJsonObject Stats(const THost& AHost) const
        {
            return Result.value(QLatin1String("stats")).toObject().value(AHost.Inventory()).toObject();
        }
        // A missing host or counter gives -1, not 0. A check such as "failures equals 0" therefore
        // fails for a host that took no part in the run.
        int Stat(const THost& AHost, const char* AKey) const { return Stats(AHost).value(QLatin1String(AKey)).toInt(-1); }
    };

    // ansible-playbook with the example playbook and the test's inventory.
    static TPlaybook Playbook(const QStringList& AArgs, const QStringList& AMoreSecrets = {},
                              const QString& APlaybook = SourceFile(QStringLiteral("ansible/playbook.yml")))
    {
        // Extra arguments go behind the playbook's name. The method does not judge the exit
        // status, since many tests expect 2, Ansible's status for a run in which a host failed; it
        // does check the output for secrets and for valid JSON.
        TPlaybook p;
        p.Run = Execute(QStringLiteral("ansible-playbook"),
                        QStringList{QStringLiteral("-i"), Path(QStringLiteral("inventory/hosts.yml")), APlaybook} + AArgs,
                        AnsibleEnvironment(), {}, Path(QStringLiteral("home")));
        // Both streams are searched for each password of the fleet. Secrets that a test makes up
        // for itself are unknown to Secrets() and have to be passed in AMoreSecrets.
        for (const QString& secret : Secrets() + AMoreSecrets) {
            EXPECT_FALSE(p.Run.Out.contains(secret) || p.Run.Err.contains(secret)) << "Ansible printed a password";
        }
        QJsonParseError error{};
        p.Result = QJsonDocument::fromJson(p.Run.Out.toUtf8(), &error).object();
        // Output that is not JSON fails here with its first 2000 characters. Result is then empty,
        // so Task gives empty objects and Stat gives -1.
        EXPECT_EQ(error.error, QJsonParseError::NoError)
            << error.errorString().toStdString() << "\n" << p.Run.Out.left(2000).toStdString() << p.Run.Err.toStdString();
        return p;
    }

    // The tool's summary that came back to the controller, checked against
    // the schema.
    static QJsonObject Summary(const THost& AHost)
    {
        // Reads whatever the fetched folder holds now, so it has to be called before the next
        // Playbook run replaces the file. The text goes to the checker through standard input, and
        // a missing file reaches it as empty text.
        const QByteArray text = ReadAll(Fetched(AHost, QStringLiteral("zelmora.json")));
        const TRun check = Execute(QStringLiteral("python3"),
                                   {SourceFile(QStringLiteral("tests/conversion/check_summary.py")),
                                    SourceFile(QStringLiteral("docs/zelmora-summary.schema.json"))},
                                   Environment(), text);
        EXPECT_EQ(check.Status, 0) << AHost.Address.toStdString() << ": " << check.Out.toStdString() << check.Err.toStdString();
        return QJsonDocument::fromJson(text).object();
    }

    static std::map<QString, QString> States(const QJsonObject& ASummary)
    {
        // Keyed by name, so comparisons do not depend on the order of the accounts in the summary.
        std::map<QString, QString> states;
        for (const QJsonValue& v : ASummary.value(QLatin1String("accounts")).toArray())
            states[v.toObject().value(QLatin1String("name")).toString()] = v.toObject().value(QLatin1String("state")).toString();
        return states;
    }

    // No range check: 0 to 3 are valid, which SetUp's check of the fleet's size backs.
    static const THost& Host(int AIndex) { return *FHosts[static_cast<size_t>(AIndex)]; }

    static std::unique_ptr<QTemporaryDir> FDir;
    static std::vector<std::unique_ptr<THost>> FHosts;
    static const char* FSkip;
};

std::unique_ptr<QTemporaryDir> Role::FDir;
std::vector<std::unique_ptr<THost>> Role::FHosts;
const char* Role::FSkip = nullptr;

// The tests below run in this order, on one fleet.

TEST_F(Role, CheckModeCreatesNothingAnywhereAndListsTheAccounts)
{
    std::map<QString, QStringList> before;
    std::map<QString, QByteArray> oldFiles;
    for (const auto& h : FHosts) {
        // A stopped target cannot list its accounts, so just the running ones are recorded and
        // compared later.
        if (h->Target->Running())
            before[h->Address] = Users(*h);
        oldFiles[h->Address] = Sha(h->OldDatabase);
    }
    const QStringList workThree = QDir(Host(1).WorkDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    // With --diff Ansible also prints the contents of files it would change, which makes the
    // search for passwords in Playbook's output a harder test.
    const TPlaybook p = Playbook({QStringLiteral("--check"), QStringLiteral("--diff")}, {},
                                 Path(QStringLiteral("with-summary.yml")));
    EXPECT_EQ(p.Run.Status, 2) << "one host fails: " << p.Failures();

    for (const auto& h : FHosts) {
        SCOPED_TRACE(h->Address.toStdString());
        if (h->Target->Running()) {
            EXPECT_EQ(Users(*h), before[h->Address]);
        }
        // Read from the file, an old database stays as it was (a server
        // that reads one writes its header, as the old server does).
        if (h->Reader != QLatin1String("server")) {
            EXPECT_EQ(Sha(h->OldDatabase), oldFiles[h->Address]);
        }
        // No preview folder is left, nor Ansible's temporary files.
        EXPECT_EQ(QDir(h->Folder).entryList({QStringLiteral("zelmora-preview-*")}, QDir::AllEntries), QStringList());
        EXPECT_EQ(FilesBelow(h->Folder + QStringLiteral("/remote-tmp")), QStringList());
        const QJsonObject s = Summary(*h);
        EXPECT_TRUE(s.value(QLatin1String("dry_run")).toBool());
        EXPECT_EQ(p.Stat(*h, "unreachable"), 0);
    }
    // The working folders: not made, and the one that was there as it was.
    for (int i : {0, 2, 3})
        EXPECT_FALSE(QFileInfo::exists(Host(i).WorkDir)) << Host(i).Address.toStdString();
    EXPECT_EQ(QDir(Host(1).WorkDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), workThree);

    // What each good host would create, in its summary and in Ansible's
    // output, every name as it is.
    const QJsonObject two = Summary(Host(0));
    std::map<QString, QString> expected;
    // Of the six names just ya_ans is on the target already. A preview words the two states as "ya
    // existe" and "por crear"; a real run uses other words, as the later tests show.
    for (const QString& n : Host(0).Names)
        expected[n] = n == QLatin1String("ya_ans") ? QStringLiteral("ya existe") : QStringLiteral("por crear");
    EXPECT_EQ(States(two), expected);
    const QJsonObject listed = p.Task(QStringLiteral("Decir lo que encontró la vista previa"), Host(0));
    QStringList toCreate;
    for (const QJsonValue& v : listed.value(QLatin1String("msg")).toObject().value(QLatin1String("to_create")).toArray())
        toCreate << v.toString();
    // Sorting goes by character code, not by language rules: "O" comes before "a", then "t", then
    // "{", and "ñ" last. The expected list is written in that order, and "{{ 6 * 7 }}" would show
    // up as 42 if a template had evaluated it.
    toCreate.sort();
    EXPECT_EQ(toCreate, (QStringList{QStringLiteral("O'Brien_ans"), QStringLiteral("ana_ans"), QStringLiteral("tab\tans"),
                                     QStringLiteral("{{ 6 * 7 }}"), QStringLiteral("ñandú Pérez_ans")}));
    EXPECT_EQ(Text(Summary(Host(1)).value(QLatin1String("reader")).toObject(), "kind"), QStringLiteral("server"));
    EXPECT_EQ(States(Summary(Host(1))), (std::map<QString, QString>{{QStringLiteral("Dos_ans3"), QStringLiteral("por crear")},
                                                                     {QStringLiteral("uno_ans3"), QStringLiteral("por crear")}}));
    EXPECT_EQ(Summary(Host(2)).value(QLatin1String("reader")).toObject(),
              (QJsonObject{{QStringLiteral("kind"), QStringLiteral("file")}, {QStringLiteral("ods"), QStringLiteral("10.0")}}));
    // A host that would get accounts counts as changed; the stopped target's fails.
    EXPECT_TRUE(p.Task(QStringLiteral("Ejecutar zelmora"), Host(0)).value(QLatin1String("changed")).toBool());
    // The old database of this host has no account to offer, so the task reports no change.
    EXPECT_FALSE(p.Task(QStringLiteral("Ejecutar zelmora"), Host(2)).value(QLatin1String("changed")).toBool());
    for (int i : {0, 1, 2})
        EXPECT_EQ(p.Stat(Host(i), "failures"), 0) << Host(i).Address.toStdString();
    EXPECT_EQ(p.Stat(Host(3), "failures"), 1);
    // Ansible has to repeat the tool's error word for word, so the message is compared with the
    // one in the fetched summary.
    EXPECT_EQ(p.Task(QStringLiteral("Hacer fallar el host con el mensaje de zelmora"), Host(3)).value(QLatin1String("msg")),
              Summary(Host(3)).value(QLatin1String("error")));

    // The role's own summary of the fleet, and the summary entry point's in
    // a play of its own, say the same.
    const QByteArray csv = ReadAll(Path(QStringLiteral("fetched/zelmora-hosts.csv")));
    // The fourth field is "true" for this preview and "false" in the row that the real run's test
    // expects.
    EXPECT_TRUE(csv.contains("\"127.0.0.2\",\"success\",\"0\",\"true\",")) << csv.toStdString();
    EXPECT_EQ(csv, ReadAll(Path(QStringLiteral("fetched-apart/zelmora-hosts.csv"))));
    EXPECT_EQ(ReadAll(Path(QStringLiteral("fetched/zelmora-summary.json"))),
              ReadAll(Path(QStringLiteral("fetched-apart/zelmora-summary.json"))));
}

TEST_F(Role, TheRunConvertsTheGoodHostsFailsTheFourthWithTheToolsMessageAndCollectsWhatCameBack)
{
    // The first run that really creates accounts. The tests after it build on the accounts,
    // working folders and Zelmora.ini files it leaves.
    const TPlaybook p = Playbook({QStringLiteral("--diff")});
    EXPECT_EQ(p.Run.Status, 2) << p.Failures();

    // 127.0.0.2: every account created, each logs in with its name; the one
    // that was there keeps its password.
    const THost& two = Host(0);
    const QJsonObject s2 = Summary(two);
    EXPECT_EQ(Text(s2, "outcome"), QStringLiteral("success"));
    const QStringList users2 = Users(two);
    for (const QString& n : two.Names) {
        EXPECT_TRUE(users2.contains(n)) << n.toStdString();
        if (n != QLatin1String("ya_ans")) {
            EXPECT_TRUE(LogsIn(two, n, n)) << n.toStdString();
        }
    }
    EXPECT_TRUE(LogsIn(two, QStringLiteral("ya_ans"), QStringLiteral("suya")));
    // Six names less ya_ans, which was there before, makes five.
    EXPECT_EQ(s2.value(QLatin1String("counts")).toObject().value(QLatin1String("created")).toInt(), 5);

    // 127.0.0.3: through the private legacy server, random passwords: the
    // file came back (readable by its owner alone) and left the host.
    const THost& three = Host(1);
    const QJsonObject s3 = Summary(three);
    EXPECT_EQ(Text(s3, "outcome"), QStringLiteral("success"));
    EXPECT_EQ(Text(s3.value(QLatin1String("reader")).toObject(), "kind"), QStringLiteral("server"));
    const QString hostFile = Text(s3, "passwords_file");
    // An empty path would turn the checks below into checks of the wrong thing: Fetched() with an
    // empty name gives the host's folder and not a file.
    ASSERT_FALSE(hostFile.isEmpty());
    // The path is the one on the host, and it can be tested directly because the hosts share this
    // machine's file system.
    EXPECT_FALSE(QFileInfo::exists(hostFile)) << "the passwords file was left on the host";
    const QString fetchedFile = Fetched(three, QFileInfo(hostFile).fileName());
    EXPECT_EQ(Mode(fetchedFile), 0600);
    EXPECT_EQ(Mode(Fetched(three)), 0700);
    const QStringList lines = QString::fromUtf8(ReadAll(fetchedFile)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // One header line and one line for each of the host's two accounts.
    ASSERT_EQ(lines.size(), 3) << fetchedFile.toStdString();
    QStringList randoms;
    for (const QString& line : lines.mid(1)) {
        const QString name = line.section(QLatin1Char(','), 0, 0);
        // Takes everything after the first comma, so a password that contains commas stays whole:
        // "uno_ans3,ab,c" gives "ab,c".
        const QString password = line.section(QLatin1Char(','), 1);
        randoms << password;
        EXPECT_TRUE(three.Names.contains(name)) << name.toStdString();
        EXPECT_TRUE(LogsIn(three, name, password)) << name.toStdString();
    }
    // These passwords are not known until the file has been read, so Playbook could not look for
    // them and the search is made here.
    for (const QString& secret : randoms) {
        EXPECT_FALSE(p.Run.Out.contains(secret) || p.Run.Err.contains(secret)) << "Ansible printed a new password";
    }
    EXPECT_TRUE(zuntest::ForeignLegacyProcesses().isEmpty()) << "the private legacy server was left running";

    // 127.0.0.4: the real old file holds no account but SYSDBA.
    const QJsonObject s4 = Summary(Host(2));
    EXPECT_EQ(Text(s4, "outcome"), QStringLiteral("success"));
    EXPECT_TRUE(s4.value(QLatin1String("accounts")).toArray().isEmpty());
    EXPECT_FALSE(p.Task(QStringLiteral("Ejecutar zelmora"), Host(2)).value(QLatin1String("changed")).toBool());

    // 127.0.0.5: failed with the tool's own message, the others finished.
    const QJsonObject s5 = Summary(Host(3));
    EXPECT_EQ(Text(s5, "outcome"), QStringLiteral("step_failed"));
    // Compared by its beginning, which leaves room for details that follow the fixed wording.
    EXPECT_TRUE(Text(s5, "error").startsWith(QStringLiteral("No es posible encontrar la base de datos de usuarios\nFirebird "
                                                            "3.0 o no es la correcta.")))
        << Text(s5, "error").toStdString();
    const QJsonObject failed = p.Task(QStringLiteral("Hacer fallar el host con el mensaje de zelmora"), Host(3));
    EXPECT_TRUE(failed.value(QLatin1String("failed")).toBool());
    EXPECT_EQ(failed.value(QLatin1String("msg")).toString(), Text(s5, "error"));
    EXPECT_EQ(p.Stat(Host(3), "failures"), 1);
    for (int i : {0, 1, 2}) {
        EXPECT_EQ(p.Stat(Host(i), "failures"), 0) << Host(i).Address.toStdString();
        EXPECT_GT(p.Stat(Host(i), "changed"), 0) << Host(i).Address.toStdString();  // folder, Zelmora.ini, accounts
    }

    // The hosts' files: Zelmora.ini root's alone; the reports came back.
    for (int i : {0, 1, 2, 3}) {
        const THost& h = Host(i);
        SCOPED_TRACE(h.Address.toStdString());
        // Holds for the failed host as well: its folder and Zelmora.ini are written before the
        // tool runs and finds the target stopped.
        EXPECT_EQ(Mode(h.WorkDir), 0700);
        EXPECT_EQ(Mode(h.WorkDir + QStringLiteral("/Zelmora.ini")), 0600);
        EXPECT_EQ(QFileInfo(h.WorkDir + QStringLiteral("/Zelmora.ini")).ownerId(), 0u);
        const QString report = Fetched(h, QStringLiteral("zelmora-report.csv"));
        EXPECT_EQ(Mode(report), 0600);
        // The three bytes in front are the UTF-8 byte order mark. A hex escape takes in every hex
        // digit that follows, so the literal works because "u" is not one; a heading starting with
        // a letter from a to f would need the literal split.
        EXPECT_TRUE(ReadAll(report).startsWith("\xEF\xBB\xBFusuario,estado,motivo,lectura,detalles\r\n"));
    }
    const QString report2 = QString::fromUtf8(ReadAll(Fetched(two, QStringLiteral("zelmora-report.csv"))));
    EXPECT_TRUE(report2.contains(QStringLiteral("{{ 6 * 7 }},creada,")));
    EXPECT_TRUE(report2.contains(QStringLiteral("\"ñandú Pérez_ans\",creada,")) || report2.contains(QStringLiteral("ñandú Pérez_ans,creada,")));
    // The failed host's report holds no account: its run stopped before the read.
    EXPECT_EQ(ReadAll(Fetched(Host(3), QStringLiteral("zelmora-report.csv"))),
              QByteArray("\xEF\xBB\xBFusuario,estado,motivo,lectura,detalles\r\n"));

    // One CSV and one summary of the fleet on the controller.
    const QByteArray csvBytes = ReadAll(Path(QStringLiteral("fetched/zelmora-hosts.csv")));
    EXPECT_TRUE(csvBytes.startsWith("\xEF\xBB\xBFhost,outcome,exit_status,"));
    // mid(3) drops the three bytes of the byte order mark before decoding.
    const QStringList csv = QString::fromUtf8(csvBytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(csv.size(), 5);
    EXPECT_TRUE(csv[1].startsWith(QStringLiteral("\"127.0.0.2\",\"success\",\"0\",\"false\",\"file\",\"12.0\",\"name\",\"Srp\",\"5\",\"1\",")))
        << csv[1].toStdString();
    EXPECT_TRUE(csv[4].startsWith(QStringLiteral("\"127.0.0.5\",\"step_failed\",\"1\",")));
    const QJsonObject fleet = QJsonDocument::fromJson(ReadAll(Path(QStringLiteral("fetched/zelmora-summary.json")))).object();
    const QJsonObject totals = fleet.value(QLatin1String("totals")).toObject();
    EXPECT_EQ(totals.value(QLatin1String("hosts")).toInt(), 4);
    EXPECT_EQ(totals.value(QLatin1String("outcomes")).toObject(),
              (QJsonObject{{QStringLiteral("success"), 3}, {QStringLiteral("step_failed"), 1}}));
    EXPECT_EQ(totals.value(QLatin1String("counts")).toObject().value(QLatin1String("created")).toInt(), 7);
    EXPECT_EQ(Mode(Path(QStringLiteral("fetched/zelmora-summary.json"))), 0600);
}

TEST_F(Role, ASecondRunChangesNothingOnTheGoodHosts)
{
    const TPlaybook p = Playbook({});
    EXPECT_EQ(p.Run.Status, 2) << p.Failures();
    for (int i : {0, 1, 2}) {
        // Zero changes covers all tasks of the role, not just the conversion. The previous test
        // has to have run, since it made the folders, files and accounts found here.
        EXPECT_EQ(p.Stat(Host(i), "changed"), 0) << Host(i).Address.toStdString() << ": "
                                                 << QJsonDocument(p.Stats(Host(i))).toJson().toStdString();
        EXPECT_EQ(p.Stat(Host(i), "failures"), 0) << Host(i).Address.toStdString();
        EXPECT_EQ(Text(Summary(Host(i)), "outcome"), QStringLiteral("success"));
        EXPECT_EQ(Summary(Host(i)).value(QLatin1String("counts")).toObject().value(QLatin1String("created")).toInt(), 0);
    }
    EXPECT_EQ(p.Stat(Host(3), "failures"), 1);
    std::map<QString, QString> existed;
    // The five accounts made by the previous run and ya_ans now share one state, so no name is
    // treated apart.
    for (const QString& n : Host(0).Names)
        existed[n] = QStringLiteral("ya existía");
    EXPECT_EQ(States(Summary(Host(0))), existed);
}

TEST_F(Role, TheInstallTasksCopyTheDebAndInstallItThroughApt)
{
    // A .deb named zelmora that only holds a file of its own, installed
    // through the role's tasks into a dpkg root of the test's folder: the
    // role's copy and its apt task with a real package, and the machine's
    // own packages left alone.
    const QString package = Path(QStringLiteral("deb/pkg"));
    ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/DEBIAN")));
    ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/usr/share/doc/zelmora")));
    ASSERT_TRUE(Write(package + QStringLiteral("/DEBIAN/control"),
                      "Package: zelmora\nVersion: 0.0~roletest\nArchitecture: all\n"
                      "Maintainer: The Zelmora developers <dev@zelmora.example>\n"
                      "Description: the role test's stand-in package\n"));
    ASSERT_TRUE(Write(package + QStringLiteral("/usr/share/doc/zelmora/role-test"), "role test\n"));
    const QString deb = Path(QStringLiteral("deb/zelmora_0.0~roletest_all.deb"));
    TRun r = Execute(QStringLiteral("dpkg-deb"), {QStringLiteral("--root-owner-group"), QStringLiteral("--build"), package, deb},
                     Environment());
    ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
    const QString root = Path(QStringLiteral("dpkg-root"));
    // The minimum of dpkg's own folders for a separate root; the empty status file below stands
    // for a root with no package installed.
    for (const char* d : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/log"})
        ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + QLatin1String(d)));
    ASSERT_TRUE(Write(root + QStringLiteral("/var/lib/dpkg/status"), {}));
    // Asks the machine's real package database, before and after. The exit status is not checked,
    // because dpkg-query fails when the package is not installed; the outputs are what must agree.
    const TRun systemBefore = Execute(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("zelmora")}, Environment());
    // dpkg's root and log in the test's folder.
    const QJsonObject vars{
        {QStringLiteral("zelmora_deb"), deb},
        {QStringLiteral("zelmora_dpkg_options"),
         QStringLiteral("force-confdef,force-confold,force-depends,root=%1,log=%1/var/log/dpkg.log").arg(root)},
    };
    ASSERT_TRUE(Write(Path(QStringLiteral("install-vars.json")), QJsonDocument(vars).toJson()));
    const THost& two = Host(0);
    // The tag keeps the run to the install tasks, and the "@" makes Ansible read the extra
    // variables from the file. JSON there avoids quoting the comma-separated dpkg options on a
    // command line.
    const QStringList args{QStringLiteral("--limit"), two.Inventory(), QStringLiteral("--tags"), QStringLiteral("zelmora_install"),
                           QStringLiteral("-e"), QStringLiteral("@") + Path(QStringLiteral("install-vars.json"))};
    const QString copied = two.WorkDir + QStringLiteral("/zelmora_0.0~roletest_all.deb");
    const QString installed = root + QStringLiteral("/usr/share/doc/zelmora/role-test");

    // Check mode: the copy would be made, nothing is installed.
    TPlaybook p = Playbook(args + QStringList{QStringLiteral("--check")});
    EXPECT_EQ(p.Run.Status, 0) << p.Failures();
    EXPECT_TRUE(p.Task(QStringLiteral("Copiar el paquete a la carpeta de trabajo"), two).value(QLatin1String("changed")).toBool());
    // In check mode the copy is only announced, so the .deb is not on the host and the install
    // task is expected to be skipped.
    EXPECT_TRUE(p.Task(QStringLiteral("Instalar el paquete desde su .deb"), two).value(QLatin1String("skipped")).toBool());
    EXPECT_FALSE(QFileInfo::exists(copied));
    EXPECT_FALSE(QFileInfo::exists(installed));

    p = Playbook(args);
    EXPECT_EQ(p.Run.Status, 0) << p.Failures();
    EXPECT_EQ(Sha(copied), Sha(deb));
    // Tighter than a package needs by itself, and the mode the role is expected to give its copy
    // in the working folder.
    EXPECT_EQ(Mode(copied), 0600);
    EXPECT_TRUE(p.Task(QStringLiteral("Instalar el paquete desde su .deb"), two).value(QLatin1String("changed")).toBool());
    EXPECT_EQ(ReadAll(installed), QByteArray("role test\n"));
    const QString status = QString::fromUtf8(ReadAll(root + QStringLiteral("/var/lib/dpkg/status")));
    // dpkg writes this entry into the separate root's status file once the package is fully
    // configured, so it confirms the installation apart from Ansible's own report.
    EXPECT_TRUE(status.contains(QStringLiteral("Package: zelmora\nStatus: install ok installed\n"))) << status.toStdString();
    // Only the install tasks ran: no conversion.
    EXPECT_TRUE(p.Task(QStringLiteral("Ejecutar zelmora"), two).isEmpty());
    const TRun systemAfter = Execute(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("zelmora")}, Environment());
    EXPECT_EQ(systemAfter.Out, systemBefore.Out) << "the machine's packages changed";
}

TEST_F(Role, APasswordWithBlanksQuotesAndSemicolonsReachesTheToolAsItIs)
{
    // Zelmora.ini takes each value on one line; the role quotes the
    // passwords so that the tool's reader gives them back whole.
    const THost& four = Host(2);
    // Blanks at both ends, a double quote, a semicolon, an equals sign and a hash: characters that
    // a reader of ini values may trim, split at or take for a comment.
    const QString tricky = QStringLiteral(" a\"b;c=d# ");
    QString out;
    // Changes the target's real password while Info() keeps the former one. Isql and Users can no
    // longer log in to this host afterwards, so later tests must not call them for it.
    ASSERT_TRUE(Isql(four, QStringLiteral("alter user sysdba password %1;").arg(SqlText(tricky)), &out)) << out.toStdString();
    // Replaces the host's vaulted secrets for the rest of the suite, which keeps the inventory in
    // step with the password just set.
    ASSERT_TRUE(Write(Path(QStringLiteral("inventory/host_vars/")) + four.Inventory() + QStringLiteral(".yml"),
                      QByteArray("---\n") + Vaulted(QStringLiteral("vault_zelmora_sysdba_password"), tricky)));
    // A preview is enough, since the tool has to log in to the target to compare accounts. The new
    // password is passed as an extra secret because Secrets() knows just the former one.
    const TPlaybook p = Playbook({QStringLiteral("--limit"), four.Inventory(), QStringLiteral("--check")}, {tricky});
    EXPECT_EQ(p.Run.Status, 0) << p.Failures();
    EXPECT_EQ(Text(Summary(four), "outcome"), QStringLiteral("success"));
}

TEST_F(Role, APasswordWithALineBreakStopsTheHostBeforeZelmoraIniIsWritten)
{
    // Each password on its own host: the administrator's of the target, and
    // the private legacy server's.
    struct Case {
        int Host;
        const char* Variable;
    };
    for (const Case& c : {Case{0, "zelmora_sysdba_password"}, Case{1, "zelmora_legacy_sysdba_password"}}) {
        const THost& h = Host(c.Host);
        SCOPED_TRACE(c.Variable);
        const QString first = QStringLiteral("uno-%1-%2").arg(c.Host).arg(::getpid());
        const QString second = QStringLiteral("dos-%1-%2").arg(c.Host).arg(::getpid());
        const QString ini = h.WorkDir + QStringLiteral("/Zelmora.ini");
        // Earlier tests left a Zelmora.ini on both hosts. Its bytes are kept to show that the
        // refused run did not touch it.
        const QByteArray before = ReadAll(ini);
        // Extra variables take precedence over the inventory, so this value replaces the vaulted
        // one for this run alone. The JSON form carries the line break as an escape within a
        // single argument.
        const QJsonObject extra{{QLatin1String(c.Variable), first + QLatin1Char('\n') + second}};
        // Either half in Ansible's output would be the password shown.
        const TPlaybook p = Playbook({QStringLiteral("--limit"), h.Inventory(), QStringLiteral("-e"),
                                      QString::fromUtf8(QJsonDocument(extra).toJson(QJsonDocument::Compact))},
                                     {first, second});
        EXPECT_EQ(p.Run.Status, 2) << p.Failures();
        EXPECT_TRUE(p.Task(QStringLiteral("Comprobar las contraseñas de Zelmora.ini"), h).value(QLatin1String("failed")).toBool())
            << p.Failures();
        // Empty results mean that neither task was reached: the check of the passwords failed
        // first, before a file was written or the tool started.
        EXPECT_TRUE(p.Task(QStringLiteral("Escribir Zelmora.ini en la carpeta de trabajo"), h).isEmpty());
        EXPECT_TRUE(p.Task(QStringLiteral("Ejecutar zelmora"), h).isEmpty());
        EXPECT_EQ(ReadAll(ini), before);
        EXPECT_EQ(p.Stat(h, "failures"), 1);
    }
}

TEST_F(Role, AHostWithoutTheProgramFailsWithTheReasonAndIsSummedUpAsSuch)
{
    const THost& four = Host(2);
    // Given as an extra variable, the path applies to all four hosts, so even those that worked
    // before cannot start the tool.
    const TPlaybook p = Playbook({QStringLiteral("-e"), QStringLiteral("zelmora_program=/no/such/zelmora")});
    EXPECT_EQ(p.Run.Status, 2) << p.Failures();
    const QJsonObject failed = p.Task(QStringLiteral("Hacer fallar el host con el mensaje de zelmora"), four);
    EXPECT_TRUE(failed.value(QLatin1String("failed")).toBool()) << p.Failures();
    EXPECT_TRUE(Text(failed, "msg").contains(QStringLiteral("No such file or directory"))) << Text(failed, "msg").toStdString();
    const QString csv = QString::fromUtf8(ReadAll(Path(QStringLiteral("fetched/zelmora-hosts.csv"))));
    // Earlier tests fetched a zelmora.json for this host. The row shows that such a result from a
    // former run is not counted for this one.
    EXPECT_TRUE(csv.contains(QStringLiteral("\"127.0.0.4\",\"no_summary\","))) << csv.toStdString();
    const QJsonObject totals = QJsonDocument::fromJson(ReadAll(Path(QStringLiteral("fetched/zelmora-summary.json"))))
                                   .object()
                                   .value(QLatin1String("totals"))
                                   .toObject();
    // All four, including the host with the stopped target: without the program none of them gets
    // as far as a step_failed.
    EXPECT_EQ(totals.value(QLatin1String("outcomes")).toObject(), (QJsonObject{{QStringLiteral("no_summary"), 4}}));
}

TEST_F(Role, AccountsTheTargetRefusesFailTheHostWithTheToolsMessageAndTheReportComesBack)
{
    // An old name longer than the target takes, beside one it takes.
    const THost& two = Host(0);
    // Ten characters and forty more make a name of 50.
    const QString tooLong = QStringLiteral("largo_ans_") + QString(40, QLatin1Char('n'));
    // A second old database beside the host's own one. The list given here replaces the host's
    // Names, so the file holds just these two accounts.
    const QString old = OldDatabase(Path(QStringLiteral("maker")), two, QStringLiteral("refused.fdb"), QStringLiteral("2x"),
                                    QStringList{tooLong, QStringLiteral("nuevo_ans")});
    const TPlaybook p = Playbook({QStringLiteral("--limit"), two.Inventory(), QStringLiteral("-e"),
                                  QStringLiteral("zelmora_old_database=") + old});
    EXPECT_EQ(p.Run.Status, 2) << p.Failures();

    const QJsonObject s = Summary(two);
    // This is the tool's own status; ansible-playbook reports 2 for the same run, as for other
    // failed hosts.
    EXPECT_EQ(s.value(QLatin1String("exit_status")).toInt(), 3);
    EXPECT_EQ(Text(s, "outcome"), QStringLiteral("accounts_not_created"));
    EXPECT_EQ(States(s), (std::map<QString, QString>{{tooLong, QStringLiteral("no creada")},
                                                      {QStringLiteral("nuevo_ans"), QStringLiteral("creada")}}));
    // One account was created even though the host fails, so the run has to count as a change as
    // well.
    EXPECT_TRUE(p.Task(QStringLiteral("Ejecutar zelmora"), two).value(QLatin1String("changed")).toBool());

    // The host fails with a message that names the account, after the
    // report came back.
    const QJsonObject failed = p.Task(QStringLiteral("Hacer fallar el host con el mensaje de zelmora"), two);
    EXPECT_TRUE(failed.value(QLatin1String("failed")).toBool()) << p.Failures();
    EXPECT_TRUE(Text(failed, "msg").contains(tooLong)) << Text(failed, "msg").toStdString();
    EXPECT_EQ(p.Stat(two, "failures"), 1);
    const QString report = QString::fromUtf8(ReadAll(Fetched(two, QStringLiteral("zelmora-report.csv"))));
    // The reason column carries the target's own English text, while the state is in the tool's
    // language.
    EXPECT_TRUE(report.contains(tooLong + QStringLiteral(",no creada,Name longer than database column size,")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("nuevo_ans,creada,"))) << report.toStdString();
    const QByteArray csv = ReadAll(Path(QStringLiteral("fetched/zelmora-hosts.csv")));
    EXPECT_TRUE(csv.contains("\"127.0.0.2\",\"accounts_not_created\",\"3\",")) << csv.toStdString();
}

}  // namespace
