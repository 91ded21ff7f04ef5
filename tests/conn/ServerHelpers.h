#pragma once
// Helpers of the connection tests that run against a private server.

#include "dataaccess/DAIBCDatabase.h"
#include "support/TestServer.h"
#include "support/QtPrint.h"

#include <QString>
#include <memory>

namespace conntest {

// A fresh database, named after the running test, in the server's folder;
// returns its connection string.
QString MakeDatabase(const zuntest::ServerInfo& AServer, const QString& ASql = {}, const QString& ASuffix = {});

// A closed connection to ADsn as SYSDBA through fbclient30.dll.
std::unique_ptr<TzunDADatabase> NewConnection(const zuntest::ServerInfo& AServer, const QString& ADsn,
                                              QObject* AOwner = nullptr);

// Runs a statement without result inside the transaction.
void Execute(TIBCConnection& AConnection, TIBCTransaction& ATransaction, const QString& ASql);
// The first column of the first row of a query, as a whole number.
qint64 QueryNumber(TIBCConnection& AConnection, TIBCTransaction& ATransaction, const QString& ASql);
// Rows of a table, read in a transaction of its own on the connection.
qint64 CountRows(TIBCConnection& AConnection, const QString& ATable);

}  // namespace conntest
