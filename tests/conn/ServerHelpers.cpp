/*
 * Runs small SQL statements through the client library's C functions, so that tests can check the
 * driver without relying on its statement classes. The connection must be open, because the
 * library and the attachment handle come from it, and the caller's transaction must be running.
 * Row counts go through the single-number query inside a transaction that is started and committed
 * around it.
 */
#include "ServerHelpers.h"

#include "driver/FbClient.h"

#include <gtest/gtest.h>
#include <vector>

namespace conntest {

void Execute(TIBCConnection& AConnection, TIBCTransaction& ATransaction, const QString& ASql)
{
    auto lib = AConnection.GetClientLib();
    ASSERT_TRUE(lib);
    const QByteArray sql = ASql.toUtf8();
    ISC_STATUS_ARRAY status = {};
    lib->isc_dsql_execute_immediate(status, AConnection.GetHandle(), ATransaction.GetHandle(), 0, sql.constData(),
                                    SQL_DIALECT_V6, nullptr);
    lib->Check(status);
}

qint64 QueryNumber(TIBCConnection& AConnection, TIBCTransaction& ATransaction, const QString& ASql)
{
    auto lib = AConnection.GetClientLib();
    // The ASSERT macros return without a value, so a function with a result has to throw instead.
    if (!lib)
        throw std::runtime_error("not connected");
    ISC_STATUS_ARRAY status = {};
    isc_stmt_handle stmt = 0;
    lib->isc_dsql_allocate_statement(status, AConnection.GetHandle(), &stmt);
    lib->Check(status);
    std::vector<char> area(XSQLDA_LENGTH(1));
    auto* out = reinterpret_cast<XSQLDA*>(area.data());
    out->version = SQLDA_VERSION1;
    out->sqln = 1;
    // The cast makes the result an eight-byte integer whatever the query's own type. A query
    // without rows becomes NULL here, which the caller gets as -1.
    const QByteArray sql = (QStringLiteral("select cast((") + ASql + QStringLiteral(") as bigint) from rdb$database")).toUtf8();
    qint64 value = -1;
    short nullFlag = 0;
    try {
        lib->isc_dsql_prepare(status, ATransaction.GetHandle(), &stmt, 0, sql.constData(), SQL_DIALECT_V6, out);
        lib->Check(status);
        // The added 1 marks the column as nullable, so the fetch reports NULL through sqlind.
        out->sqlvar[0].sqltype = SQL_INT64 + 1;
        out->sqlvar[0].sqlscale = 0;
        out->sqlvar[0].sqldata = reinterpret_cast<char*>(&value);
        out->sqlvar[0].sqlind = &nullFlag;
        lib->isc_dsql_execute(status, ATransaction.GetHandle(), &stmt, SQLDA_VERSION1, nullptr);
        lib->Check(status);
        if (lib->isc_dsql_fetch(status, &stmt, SQLDA_VERSION1, out) != 0)
            lib->Check(status);
    } catch (...) {
        lib->isc_dsql_free_statement(status, &stmt, DSQL_drop);
        throw;
    }
    lib->isc_dsql_free_statement(status, &stmt, DSQL_drop);
    return nullFlag ? -1 : value;
}

qint64 CountRows(TIBCConnection& AConnection, const QString& ATable)
{
    TIBCTransaction t;
    t.SetDefaultConnection(&AConnection);
    t.StartTransaction();
    const qint64 n = QueryNumber(AConnection, t, QStringLiteral("select count(*) from ") + ATable);
    t.Commit();
    return n;
}

}  // namespace conntest
