#pragma once
// What the access layer's benchmark sides share: a connection of the layer
// to a database of the benchmark's server, with its transaction, as the
// programs of the layer make them.

#include "BenchCommon.h"

#include "dataaccess/DAIBCDatabase.h"

#include <QString>
#include <string>

namespace zunbench {

// Opens ADatabase (a file of AServer) through the library name the tool uses
// for Firebird 3.0, as SYSDBA, with ATransaction as the connection's default
// transaction and the connection as the transaction's.
inline void OpenLayerConnection(TzunDADatabase& ADatabase, TzunDATransaction& ATransaction, const TServer& AServer,
                                const std::string& AFile)
{
    ATransaction.SetDefaultDatabase(&ADatabase);
    ADatabase.SetDefaultTransaction(&ATransaction);
    ADatabase.SetLibraryName(QStringLiteral("fbclient30.dll"));
    ADatabase.SetDatabase(QString::fromStdString(AServer.Dsn(AFile)));
    ADatabase.SetUsername(QStringLiteral("SYSDBA"));
    ADatabase.SetPassword(QString::fromStdString(AServer.Password));
    ADatabase.Open();
}

}  // namespace zunbench
