#pragma once
// The platform of this build, without a window system: message boxes are
// written to the console and there are no file dialogs. The window's program
// installs the desktop platform (platform/gui) over it; tests derive from it
// to stand in for the interactive services and keep the rest.

#include "platform/Platform.h"

class TNativePlatform : public TPlatform {
public:
    QString GetEnvironmentVariable(const QString& AName) override;
    bool DirectoryExists(const QString& APath) override;
    bool FileExists(const QString& APath) override;
    QString GetCurrentDir() override;
    QChar PathDelimiter() const override;
    TUnsearchableFolder UnsearchableFolder(const QString& APath) override;
    TFileHolders ProcessesHoldingFile(const QString& APath) override;

    TUntrustedFile UntrustedProgram(const QString& AFileName) override;
    std::vector<TProcessEntry> ProcessSnapshot() override;
    QString OtherUserOf(qint64 AProcessId) override;
    std::unique_ptr<TProcessHandle> StartProcess(const QString& AFileName, const QStringList& AArguments,
                                                 const QString& AWorkingDir, bool AShowWindow,
                                                 const QProcessEnvironment* AEnvironment = nullptr) override;
    bool WaitForInputIdle(TProcessHandle& AProcess, const QString& APort) override;
    bool LocalPortInUse(const QString& APort) override;
    void TerminateProcess(TProcessHandle& AProcess, int AExitCode) override;
    void KillProcessesByImageName(const QString& AImageName) override;

    void Sleep(int AMilliseconds) override;
    void ProcessMessages() override;

    void ShowMessageBox(TMessageKind AKind, const QString& AText) override;
    bool ExecuteOpenDialog(TOpenDialogSettings& ASettings) override;

    // How long WaitForInputIdle waits at most, and how often it looks (and
    // whether the program was asked to end): first after InputIdleFirstPollMs,
    // then after twice the previous pause, up to InputIdlePollMs.
    static constexpr int InputIdleTimeoutMs = 30000;
    static constexpr int InputIdleFirstPollMs = 1;
    static constexpr int InputIdlePollMs = 50;
    // The limit of WaitForInputIdle, InputIdleTimeoutMs unless set.
    void SetInputIdleTimeout(int AMilliseconds) { FInputIdleTimeoutMs = AMilliseconds; }

private:
    int FInputIdleTimeoutMs = InputIdleTimeoutMs;
};

namespace platform {
// Kills the processes StartProcess started that are neither ended nor let go,
// when the program ends without waiting.
void KillStartedProcesses() noexcept;
// Writes the whole of ABytes to the file descriptor, as far as it can be
// written (EINTR retried; any other failure ends the write quietly).
void WriteAll(int AFd, const QByteArray& ABytes) noexcept;
}  // namespace platform
