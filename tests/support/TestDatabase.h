#pragma once
// Databases of a test of its own on a private server, and connections to them
// through the layer: the one way the server tests make and reach a database.

#include "dataaccess/DAIBCDatabase.h"
#include "support/TestServer.h"

#include <QObject>
#include <QString>
#include <memory>

namespace zuntest {

// A fresh database in the server's folder, named after the test executable
// and the running GoogleTest test (ASuffix appended), with ASql run in it
// right after creation; returns its connection string.
QString MakeDatabase(const ServerInfo& AServer, const QString& ASql = {}, const QString& ASuffix = {});

// A closed connection to ADsn as SYSDBA through fbclient30.dll.
std::unique_ptr<TzunDADatabase> NewConnection(const ServerInfo& AServer, const QString& ADsn,
                                              QObject* AOwner = nullptr);

}  // namespace zuntest
