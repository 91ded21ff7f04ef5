#pragma once
// A file-open dialog component: its settings, and Execute, which shows it
// through the current platform.

#include <QObject>
#include <QString>

class TOpenDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Title READ GetTitle WRITE SetTitle STORED true)
    Q_PROPERTY(QString InitialDir READ GetInitialDir WRITE SetInitialDir STORED true)
    Q_PROPERTY(QString FileName READ GetFileName WRITE SetFileName STORED true)
    Q_PROPERTY(QString DefaultExt READ GetDefaultExt WRITE SetDefaultExt STORED true)
    Q_PROPERTY(QString Filter READ GetFilter WRITE SetFilter STORED true)
public:
    explicit TOpenDialog(QObject* AOwner = nullptr) : QObject(AOwner) {}

    QString GetTitle() const { return FTitle; }
    void SetTitle(const QString& AValue) { FTitle = AValue; }
    // Folder the dialog opens in; empty for the platform's choice.
    QString GetInitialDir() const { return FInitialDir; }
    void SetInitialDir(const QString& AValue) { FInitialDir = AValue; }
    // The proposed file name before, the chosen full path after a confirmed Execute.
    QString GetFileName() const { return FFileName; }
    void SetFileName(const QString& AValue) { FFileName = AValue; }
    // Suffix added to a typed name that has none (without the dot).
    QString GetDefaultExt() const { return FDefaultExt; }
    void SetDefaultExt(const QString& AValue) { FDefaultExt = AValue; }
    // Pairs of description and pattern list, all separated by '|':
    // "Firebird database|*.fdb".
    QString GetFilter() const { return FFilter; }
    void SetFilter(const QString& AValue) { FFilter = AValue; }

    // Shows the dialog; true when the user confirmed a file.
    bool Execute();

    // The filter as name filters of a Qt file dialog: "Firebird database (*.fdb)".
    QStringList NameFilters() const;

private:
    QString FTitle;
    QString FInitialDir;
    QString FFileName;
    QString FDefaultExt;
    QString FFilter;
};
