// Reading a result set to the end: the access layer's query against a plain C
// loop over the client's API, on the same table of a private server.
//
// Run through scripts/bench.sh, which starts and stops the server.

#include "dataaccess/DAIBCDatabase.h"
#include "dataaccess/DAIBCQuery.h"
#include "support/TestServer.h"

#include <benchmark/benchmark.h>
#include <ibase.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kRows = 20000;
const char* const kSelect = "SELECT ID, NAME, AMOUNT, CREATED FROM BENCH_ROWS";

struct Fixture {
    std::unique_ptr<zuntest::PrivateServer> Server;
    QString Database;
};

Fixture& Shared()
{
    static Fixture f = [] {
        Fixture x;
        x.Server = std::make_unique<zuntest::PrivateServer>();
        x.Database = zuntest::CreateDatabase(
            x.Server->Info(), QStringLiteral("bench.fdb"),
            QStringLiteral("create table BENCH_ROWS (ID integer not null primary key, NAME varchar(60), "
                           "AMOUNT numeric(15,2), CREATED timestamp);\n"
                           "commit;\n"
                           "set term ^;\n"
                           "execute block as declare i integer = 0; begin\n"
                           "  while (i < %1) do begin\n"
                           "    insert into BENCH_ROWS values (:i, 'row number ' || :i, :i * 1.25, current_timestamp);\n"
                           "    i = i + 1;\n"
                           "  end\n"
                           "end^\n"
                           "set term ;^\n")
                .arg(kRows));
        return x;
    }();
    return f;
}

void Check(const ISC_STATUS* status)
{
    if (status[0] == 1 && status[1] != 0) {
        char buf[512];
        const ISC_STATUS* p = status;
        std::string msg;
        while (fb_interpret(buf, sizeof buf, &p) > 0)
            msg += std::string(buf) + "\n";
        throw std::runtime_error(msg);
    }
}

// The baseline: attach, prepare, fetch every row into one XSQLDA whose buffers
// are allocated once, touching each column the way a reader would.
void BM_PlainClientLoop(benchmark::State& state)
{
    Fixture& f = Shared();
    const QByteArray dsn = f.Server->Info().Dsn(f.Database).toUtf8();
    const QByteArray password = f.Server->Info().Password.toUtf8();
    std::vector<char> dpb{isc_dpb_version1};
    auto add = [&](char tag, const QByteArray& v) {
        dpb.push_back(tag);
        dpb.push_back(static_cast<char>(v.size()));
        dpb.insert(dpb.end(), v.begin(), v.end());
    };
    add(isc_dpb_user_name, "SYSDBA");
    add(isc_dpb_password, password);
    add(isc_dpb_lc_ctype, "UTF8");
    ISC_STATUS_ARRAY st;
    isc_db_handle db = 0;
    Check((isc_attach_database(st, 0, dsn.constData(), &db, static_cast<short>(dpb.size()), dpb.data()), st));
    long checksum = 0;
    for (auto _ : state) {
        isc_tr_handle tr = 0;
        Check((isc_start_transaction(st, &tr, 1, &db, 0, nullptr), st));
        isc_stmt_handle stmt = 0;
        Check((isc_dsql_allocate_statement(st, &db, &stmt), st));
        std::vector<char> sqldaBuf(XSQLDA_LENGTH(4));
        auto* sqlda = reinterpret_cast<XSQLDA*>(sqldaBuf.data());
        sqlda->version = SQLDA_VERSION1;
        sqlda->sqln = 4;
        Check((isc_dsql_prepare(st, &tr, &stmt, 0, kSelect, 3, sqlda), st));
        std::vector<std::vector<char>> data(sqlda->sqld);
        std::vector<short> nulls(sqlda->sqld);
        for (int i = 0; i < sqlda->sqld; ++i) {
            XSQLVAR& v = sqlda->sqlvar[i];
            data[i].resize(v.sqllen + sizeof(short));
            v.sqldata = data[i].data();
            v.sqlind = &nulls[i];
        }
        Check((isc_dsql_execute(st, &tr, &stmt, 3, nullptr), st));
        long rows = 0;
        while (isc_dsql_fetch(st, &stmt, 3, sqlda) == 0) {
            ++rows;
            checksum += *reinterpret_cast<ISC_LONG*>(sqlda->sqlvar[0].sqldata);
            checksum += *reinterpret_cast<short*>(sqlda->sqlvar[1].sqldata);  // VARCHAR length
            checksum += static_cast<long>(*reinterpret_cast<ISC_INT64*>(sqlda->sqlvar[2].sqldata) & 1);
            struct tm t;
            isc_decode_timestamp(reinterpret_cast<ISC_TIMESTAMP*>(sqlda->sqlvar[3].sqldata), &t);
            checksum += t.tm_sec;
        }
        Check((isc_dsql_free_statement(st, &stmt, DSQL_drop), st));
        Check((isc_commit_transaction(st, &tr), st));
        if (rows != kRows)
            state.SkipWithError("wrong row count");
    }
    benchmark::DoNotOptimize(checksum);
    isc_detach_database(st, &db);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PlainClientLoop)->Unit(benchmark::kMillisecond);

// The layer: the conversion tool's own reading path, each column read once as
// a text or a number per row.
void BM_LayerQuery(benchmark::State& state)
{
    Fixture& f = Shared();
    TzunDADatabase db;
    TzunDATransaction tr;
    tr.SetDefaultDatabase(&db);
    db.SetDefaultTransaction(&tr);
    db.SetLibraryName(QStringLiteral("fbclient30.dll"));
    db.SetDatabase(f.Server->Info().Dsn(f.Database));
    db.SetUsername(QStringLiteral("SYSDBA"));
    db.SetPassword(f.Server->Info().Password);
    db.Open();
    long checksum = 0;
    for (auto _ : state) {
        tr.StartTransaction();
        TzunDAQuery q;
        q.SetDatabase(&db);
        q.SetTransaction(&tr);
        q.GetSQL()->Add(QString::fromLatin1(kSelect));
        q.ExecQuery();
        long rows = 0;
        while (!q.GetEof()) {
            ++rows;
            checksum += q.FieldByName(QStringLiteral("ID"))->GetAsInteger();
            checksum += q.FieldByName(QStringLiteral("NAME"))->GetAsString().size();
            checksum += q.FieldByName(QStringLiteral("AMOUNT"))->GetAsString().size();
            checksum += q.FieldByName(QStringLiteral("CREATED"))->GetAsString().size();
            q.Next();
        }
        q.Close();
        tr.Commit();
        if (rows != kRows)
            state.SkipWithError("wrong row count");
    }
    benchmark::DoNotOptimize(checksum);
    db.Close();
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_LayerQuery)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
