#pragma once
// The platform of this build. Tests derive from it to stand in for the
// interactive services (message boxes, dialogs) and keep the rest.

#include "Platform.h"

class TNativePlatform : public TPlatform {
public:
    QString GetEnvironmentVariable(const QString& AName) override;
    bool DirectoryExists(const QString& APath) override;
    bool FileExists(const QString& APath) override;
    QString GetCurrentDir() override;
    QChar PathDelimiter() const override;

    std::vector<TProcessEntry> ProcessSnapshot() override;
    std::unique_ptr<TProcessHandle> StartProcess(const QString& AFileName, const QStringList& AArguments,
                                                 const QString& AWorkingDir, bool AShowWindow) override;
    bool WaitForInputIdle(TProcessHandle& AProcess, const QString& APort) override;
    void TerminateProcess(TProcessHandle& AProcess, int AExitCode) override;
    void KillProcessesByImageName(const QString& AImageName) override;

    void Sleep(int AMilliseconds) override;
    void ProcessMessages() override;

    void ShowMessageBox(TMessageKind AKind, const QString& AText) override;
    bool ExecuteOpenDialog(TOpenDialog& ADialog) override;

    // The port WaitForInputIdle watches for a port text: the client's default
    // 3050 when the text is empty, 0 when it names no port.
    static int PortNumber(const QString& APort);

    // How long WaitForInputIdle waits at most, and how often it looks.
    static constexpr int InputIdleTimeoutMs = 30000;
    static constexpr int InputIdlePollMs = 50;
};
