#pragma once
// A database of its own on the shared test server, with an open connection
// and a transaction of the layer.

#include "dataaccess/DAIBCDatabase.h"
#include "dataaccess/DAIBCQuery.h"

#include <QString>
#include <ibase.h>
#include <memory>

namespace datatest {

struct Env {
    QString Dsn;
    std::unique_ptr<TzunDADatabase> Db;
    std::unique_ptr<TzunDATransaction> Tr;

    // A query on this connection and transaction with the statement text.
    std::unique_ptr<TzunDAQuery> Query(const QString& ASql = {}) const;
    // Runs a statement that gives no rows and commits.
    void Exec(const QString& ASql) const;
    // Runs a statement whose one parameter is a BLOB or an array column
    // (ASqlType SQL_BLOB or SQL_ARRAY) with the id AId through the client's
    // API, in the transaction; throws the driver error when it fails.
    void ExecWithId(const QString& ASql, short ASqlType, const ISC_QUAD& AId) const;
};

// Creates the database (named after the running test) with ASchema and
// connects to it.
Env Connect(const QString& ASchema);
// Connects to a database file of the shared test server.
Env Open(const QString& APath);
// A database file name in the shared server's folder for the running test.
QString TestDatabaseName(const QString& APrefix);

}  // namespace datatest
