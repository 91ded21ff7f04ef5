#pragma once
// A platform for the conversion's and the window's tests: message boxes and
// file dialogs are recorded instead of shown, and, where a test asks,
// environment variables, folder tests and the process services answer from
// tables.

#include "platform/NativePlatform.h"

#include <QMap>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

struct TShownBox {
    TMessageKind Kind;
    QString Text;
};

// A dialog as it was asked for.
using TShownDialog = TOpenDialogSettings;

class TTestPlatform : public TNativePlatform {
public:
    TTestPlatform() : FPrevious(TPlatform::SetCurrent(this)) {}
    ~TTestPlatform() override { TPlatform::SetCurrent(FPrevious); }
    TTestPlatform(const TTestPlatform&) = delete;
    TTestPlatform& operator=(const TTestPlatform&) = delete;

    // What was shown.
    std::vector<TShownBox> Boxes;
    std::vector<TShownDialog> Dialogs;
    // The file the next dialogs confirm; none cancels them.
    std::optional<QString> DialogAnswer;
    // Called when a box is shown (after it is recorded).
    std::function<void(const TShownBox&)> OnBox;

    // Stand-ins for the environment and the folder test, when set.
    std::optional<QMap<QString, QString>> Environment;
    std::optional<QSet<QString>> Folders;
    QStringList FoldersAsked;

    // When set, the process snapshot is this list and the kill tool only records.
    std::optional<std::vector<TProcessEntry>> Processes;
    QStringList Killed;
    int Sleeps = 0;
    int SleptMs = 0;
    int MessagesProcessed = 0;
    bool ProcessesKilledBeforeSleeps = false;

    QString GetEnvironmentVariable(const QString& AName) override
    {
        if (Environment)
            return Environment->value(AName);
        return TNativePlatform::GetEnvironmentVariable(AName);
    }
    bool DirectoryExists(const QString& APath) override
    {
        FoldersAsked << APath;
        if (Folders)
            return Folders->contains(APath);
        return TNativePlatform::DirectoryExists(APath);
    }
    std::vector<TProcessEntry> ProcessSnapshot() override
    {
        return Processes ? *Processes : TNativePlatform::ProcessSnapshot();
    }
    void KillProcessesByImageName(const QString& AImageName) override
    {
        Killed << AImageName;
        if (Sleeps == 0)
            ProcessesKilledBeforeSleeps = true;
        if (!Processes)
            TNativePlatform::KillProcessesByImageName(AImageName);
    }
    void Sleep(int AMilliseconds) override
    {
        ++Sleeps;
        SleptMs += AMilliseconds;
        TNativePlatform::Sleep(AMilliseconds);
    }
    void ProcessMessages() override
    {
        ++MessagesProcessed;
        TNativePlatform::ProcessMessages();
    }
    void ShowMessageBox(TMessageKind AKind, const QString& AText) override
    {
        Boxes.push_back({AKind, AText});
        if (OnBox)
            OnBox(Boxes.back());
    }
    bool ExecuteOpenDialog(TOpenDialogSettings& ASettings) override
    {
        Dialogs.push_back(ASettings);
        if (!DialogAnswer)
            return false;
        ASettings.FileName = *DialogAnswer;
        return true;
    }

private:
    TPlatform* FPrevious;
};

// The platform with no installation folders, an empty environment and an
// empty process list, unless a test says otherwise.
struct TQuietTestPlatform : TTestPlatform {
    TQuietTestPlatform()
    {
        Environment.emplace();
        Folders.emplace();
        Processes.emplace();
    }
};

// Runs ARun and returns the one box it showed; none (after printing what was
// shown) when it showed none or more.
template <class F>
std::optional<TShownBox> UnaCaja(TTestPlatform& APlatform, F&& ARun)
{
    APlatform.Boxes.clear();
    ARun();
    if (APlatform.Boxes.size() == 1)
        return APlatform.Boxes.front();
    QStringList texts;
    for (const TShownBox& b : APlatform.Boxes)
        texts << b.Text;
    qWarning("%d boxes instead of one: %s", static_cast<int>(APlatform.Boxes.size()),
             qPrintable(texts.join(QStringLiteral(" | "))));
    return std::nullopt;
}
