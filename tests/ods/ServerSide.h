#pragma once
// The server's side of the comparisons between the file reader and a
// Firebird 3.0 server: what the server returns for a relation through the
// access layer, in the reader's text formats, and the care a file needs
// before the reader may look at it (no server may have it open).

#include "conversion/LecturaArchivo.h"
#include "support/TestServer.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

class TzunDADatabase;
class TzunDATransaction;

namespace odstest {

using TRows = std::vector<std::vector<std::optional<QString>>>;

// The relations of a database as its system tables list them.
struct TRelations {
    QStringList All;      // every relation
    QStringList Stored;   // persistent tables: their rows are in the file
    QStringList NoRows;   // views and external tables: nothing of theirs is in the file
};

// A connection of the layer to one database file of a server, as SYSDBA,
// that reads relations the way the reader gives them.
class TServerSide {
public:
    TServerSide(const zuntest::ServerInfo& AServer, const QString& APath);
    ~TServerSide();
    TServerSide(const TServerSide&) = delete;
    TServerSide& operator=(const TServerSide&) = delete;

    TRelations Relations() const;
    // The fields in RDB$FIELD_POSITION order.
    QStringList FieldNames(const QString& ARelation) const;
    // Every row of a natural scan of the relation (no ORDER BY: storage
    // order), each value converted to the reader's text for its column.
    TRows Rows(const QString& ARelation) const;
    // The first column of every row of a query as the layer's GetAsString
    // gives it (what the conversion reads).
    QStringList Texts(const QString& ASql) const;
    // Runs one statement in the connection's transaction, and commits
    // unless told not to.
    void Exec(const QString& ASql, bool ACommit = true) const;

private:
    std::unique_ptr<TzunDADatabase> FDb;
    std::unique_ptr<TzunDATransaction> FTr;
};

// Waits until the server process APid holds no descriptor of the file APath,
// that is until its last attachment is gone and the server has written and
// closed the file; fails the test (throws) after 30 s.
void WaitUntilClosed(qint64 APid, const QString& APath);
// The process id of the shared test server.
qint64 SharedServerPid();

// Copies a file into ADir under its own name and returns the copy's path.
QString CopyInto(const QString& AFile, const QTemporaryDir& ADir);

// Runs an isql-fb script (which connects to its database itself); throws
// when isql reports an error.
void RunScript(const QString& AScript);
// Creates a database file in the server's folder with the page size given,
// runs ASql in it and commits; returns its path.
QString CreateDatabase(const zuntest::ServerInfo& AServer, const QString& AName, int APageSize, const QString& ASql);

// An old-layout security database (ALayout "2x" or "15", as scripts/fbserver.sh
// oldsecdb makes it) of the shared server holding SYSDBA and the accounts
// given, named AName in the server's folder; returns its path once the
// server has closed it.
QString OldSecurityDatabase(const QString& AName, const QString& ALayout, const QStringList& AAccounts);

// A short, readable rendering of a value for failure messages.
QString Shown(const std::optional<QString>& AValue);

// The names of the accounts the conversion's file read gave, in its order.
inline QStringList Names(const TCuentasDelArchivo& ACuentas)
{
    QStringList names;
    for (const TCuentaAnterior& c : ACuentas.Cuentas)
        names << c.Nombre;
    return names;
}

}  // namespace odstest
