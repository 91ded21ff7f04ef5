#pragma once
// The operating-system services the conversion window needs, behind one
// interface: environment, files and folders, processes, pauses, message boxes
// and file-open dialogs. The window reaches them through TPlatform::Current();
// tests install a subclass that stands in for the interactive parts.

#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

class QProcessEnvironment;

// A process started with StartProcess, kept until it is terminated or reaped.
// Destroying the handle only lets go of it; the process goes on running.
class TProcessHandle {
public:
    virtual ~TProcessHandle() = default;
    virtual qint64 ProcessId() const = 0;
    // True while the process has not ended (a zombie counts as ended).
    virtual bool Running() = 0;
};

// One entry of a process snapshot: the names under which the process is known
// (its executable path and, where it differs, the program name it was started
// under).
struct TProcessEntry {
    qint64 ProcessId = 0;
    QStringList ExeFiles;
};

// A file or folder on the way to a program that another user could have
// planted or changed; an empty Path when there is none.
struct TUntrustedFile {
    QString Path;
    QString Owner;                  // the name of its owner
    bool WritableByOthers = false;  // else: owned by another user than root or this one
};

// A folder on the way to a path that this process may not search (enter),
// and who may: its owner, and the members of its group when the group may.
struct TUnsearchableFolder {
    QString Path;   // empty when every existing folder on the way can be searched
    QString Owner;  // the name of its owner (its number when the system has none)
    QString Group;  // the name of its group when the group may search it, else empty
};

// The processes that have a file open, as far as this process may look.
struct TFileHolders {
    std::vector<TProcessEntry> Processes;
    // False when some processes could not be looked at (another user's,
    // without the right to see what they have open): one of them may hold
    // the file as well.
    bool Complete = true;
};

// A warning says what was left undone while the run goes on.
enum class TMessageKind { Information, Warning, Error };

// What a file-open dialog shows, and after a confirmed one, the chosen file.
struct TOpenDialogSettings {
    QString Title;
    QString InitialDir;   // empty for the platform's choice
    QString FileName;     // proposed before, the chosen full path after
    QString DefaultExt;   // suffix added to a typed name that has none, without the dot
    QStringList NameFilters;  // "Firebird database (*.fdb)"
};

class TPlatform {
public:
    virtual ~TPlatform() = default;

    // The platform the program runs on, or the one a test has installed.
    static TPlatform& Current();
    // Installs APlatform (not owned; nullptr restores the native one) and
    // returns the one it replaces.
    static TPlatform* SetCurrent(TPlatform* APlatform);

    // Value of an environment variable; empty text when it is not set.
    virtual QString GetEnvironmentVariable(const QString& AName) = 0;
    // Links are followed.
    virtual bool DirectoryExists(const QString& APath) = 0;
    virtual bool FileExists(const QString& APath) = 0;
    virtual QString GetCurrentDir() = 0;
    virtual QChar PathDelimiter() const = 0;
    // The first folder on the way to APath that exists but that this process
    // may not search (enter), with who may; an empty Path when every existing
    // folder on the way can be searched.
    virtual TUnsearchableFolder UnsearchableFolder(const QString& APath) = 0;
    // The processes that have the file APath open (the same file, by
    // whatever name), this one included.
    virtual TFileHolders ProcessesHoldingFile(const QString& APath) = 0;

    // The first file or folder on the way to the program AFileName (relative
    // to the current folder) that another user could have planted or
    // changed: one that others than its owner may write (in a folder with the
    // sticky bit they cannot replace its entries, which then count by their
    // owners alone), or one owned by another user than root or the one this
    // process runs as. Links are checked as such and then followed.
    virtual TUntrustedFile UntrustedProgram(const QString& AFileName) = 0;

    // Every running process (not the ones that have ended but are not yet reaped).
    virtual std::vector<TProcessEntry> ProcessSnapshot() = 0;
    // The user a process runs as when that is not this process's user (its
    // name, or its number when it has none); empty when it is the same user
    // or the process is gone.
    virtual QString OtherUserOf(qint64 AProcessId) = 0;
    // Starts AFileName with AArguments in AWorkingDir, in AEnvironment when
    // given (else in this process's own); nullptr when it cannot be started.
    virtual std::unique_ptr<TProcessHandle> StartProcess(const QString& AFileName, const QStringList& AArguments,
                                                         const QString& AWorkingDir, bool AShowWindow,
                                                         const QProcessEnvironment* AEnvironment = nullptr) = 0;
    // Waits until the process is ready for work: until something accepts TCP
    // connections on the loopback address at APort (3050 when empty) while the
    // process still runs. False when the process ended first, when a time
    // limit passed, when APort is not a port number, or when the program was
    // asked to end (TerminationRequested).
    virtual bool WaitForInputIdle(TProcessHandle& AProcess, const QString& APort) = 0;
    // True when something already holds APort (3050 when empty) on the
    // loopback address, listening or merely bound, so that a server started
    // on it could not have it. A text that is not a port number is not in use.
    virtual bool LocalPortInUse(const QString& APort) = 0;
    // Forcibly ends the process; failures are ignored.
    virtual void TerminateProcess(TProcessHandle& AProcess, int AExitCode) = 0;
    // Forcibly ends every process whose image name is AImageName (the system's
    // kill tool); failures are ignored.
    virtual void KillProcessesByImageName(const QString& AImageName) = 0;

    virtual void Sleep(int AMilliseconds) = 0;
    // Lets the window handle the events waiting in its queue.
    virtual void ProcessMessages() = 0;

    // True once the program has been asked from outside to end (on Linux,
    // SIGINT, SIGTERM or SIGHUP, once platform::WatchTerminationRequests has run):
    // the run in hand stops at its next step, wait or account.
    virtual bool TerminationRequested();

    // A modal box with one OK button, captioned for its kind. Without a
    // window system the text goes to the console instead: an error to
    // standard error, information to standard output, one line per line break.
    virtual void ShowMessageBox(TMessageKind AKind, const QString& AText) = 0;
    // A modal file-open dialog set up from ASettings; on confirmation stores
    // the chosen file's full path in ASettings.FileName and returns true.
    virtual bool ExecuteOpenDialog(TOpenDialogSettings& ASettings) = 0;
};

namespace platform {
// Takes the requests to end the program (on Linux SIGINT, SIGTERM and
// SIGHUP, the terminal closed) from every thread and hands them to one
// thread of the platform's own, so that no library can take them over or
// leave a handler of its own behind; a write to a terminal or pipe that went
// away fails instead of ending the program (SIGPIPE is ignored). Call it
// first in main, before any other thread starts. False when it could not.
bool WatchTerminationRequests();
// Runs AHandler on that thread at each request (empty: none); it must only
// hand the request on, as to an event loop.
void SetTerminationHandler(std::function<void()> AHandler);
// Runs AHandler on that thread CancelDelayMs after the first request, and
// again every CancelDelayMs while the program runs: for what the run cannot
// leave by itself, such as a call to a server that does not answer, which it
// cancels from there. It must be safe to run on that thread at any moment.
void SetCancelHandler(std::function<void()> AHandler);
// A request after the first ends the program without waiting any further,
// as soon as ForcedEndDelayMs have passed since the first (at once when they
// have): AText to standard error, the processes StartProcess started and
// that still run are killed, exit status 1. No exit handlers run.
void SetForcedEndText(const QString& AText);
// Whether a request has arrived.
bool TerminationRequested();
// How long after the first request the cancel handler runs, and how long the
// run has to act on that request before a second one ends the program.
constexpr int CancelDelayMs = 1000;
constexpr int ForcedEndDelayMs = 5000;

// A message text as the box shows it: CR, LF, CR LF and LF CR each become one
// line break ("\n").
QString MessageBoxText(const QString& AText);
// The caption of a message box of that kind.
QString MessageBoxCaption(TMessageKind AKind);
// A message text on a console stream (stdout or stderr) as the box shows it,
// then a line break; a terminal that went away or a pipe nobody reads any
// more does not stop the run, whose report and cleanup are still to come.
void WriteConsoleText(std::FILE* AStream, const QString& AText);
// The port number of a port setting: 3050 when it is empty; a number from 1
// to 65535, or a TCP service name of the system (as the Firebird client takes
// one in a connection string); 0 for anything else.
int PortNumber(const QString& APort);
// True when the process entry is known under AImageName: the last path
// component or the whole of one of its names equals it, both upper-cased by
// invariant rules.
bool MatchesImageName(const TProcessEntry& AEntry, const QString& AImageName);
}  // namespace platform
