#pragma once
// Helpers of the connection tests that run against a private server.

#include "dataaccess/DAIBCDatabase.h"
#include "support/TestDatabase.h"
#include "support/TestServer.h"
#include "support/QtPrint.h"

#include <QString>
#include <memory>

namespace conntest {

// Runs a statement without result inside the transaction.
void Execute(TIBCConnection& AConnection, TIBCTransaction& ATransaction, const QString& ASql);
// The first column of the first row of a query, as a whole number.
qint64 QueryNumber(TIBCConnection& AConnection, TIBCTransaction& ATransaction, const QString& ASql);
// Rows of a table, read in a transaction of its own on the connection.
qint64 CountRows(TIBCConnection& AConnection, const QString& ATable);

}  // namespace conntest
