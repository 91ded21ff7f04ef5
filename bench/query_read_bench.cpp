// Reading a result set to the end: the access layer's query against a plain C
// loop over the client's API, on the same table of a private server.
//
// Run through scripts/bench.sh, which starts and stops the server.
//
// The wide-row figures (BM_Wide*) read ZUN_BENCH_ROWS rows (100,000 unless
// set) of INTEGER, VARCHAR(31), TIMESTAMP, NUMERIC(15,2) and a nullable
// VARCHAR(100), every field as text, through the plain C loop, the cached
// query and the forward-only query; run each alone (--benchmark_filter) to
// see its peak memory. BM_DefaultsOpen reopens a 20-column query whose
// columns have defaults and reports the client calls of one open from the
// library's own counters. BM_CreateAccounts creates accounts as the
// conversion does and reports the client calls per account.

#include "dataaccess/DAIBCDatabase.h"
#include "dataaccess/DAIBCQuery.h"
#include "driver/FbClient.h"
#include "support/TestServer.h"

#include <benchmark/benchmark.h>
#include <ibase.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Both sides of the narrow comparison depend on this number: it fills the table, it is the row
// count each pass must reach, and it scales the items-per-second figure. Changing it here keeps
// all three in step.
constexpr int kRows = 20000;
// The plain loop reads these columns by position with fixed casts (0 as a 32-bit integer, 1 as
// VARCHAR, 2 as a 64-bit scaled integer, 3 as a timestamp), so the order and types here must match
// it. The layer looks them up by name.
const char* const kSelect = "SELECT ID, NAME, AMOUNT, CREATED FROM BENCH_ROWS";

struct Fixture {
    std::unique_ptr<zuntest::PrivateServer> Server;
    QString Database;
};

// The static is built on the first call and shared from then on, so setup falls outside the timed
// loops, and a filtered run that picks none of the narrow benchmarks does not start this server at
// all.
Fixture& Shared()
{
    static Fixture f = [] {
        Fixture x;
        x.Server = std::make_unique<zuntest::PrivateServer>();
        // The block body holds semicolons, hence the change of terminator around it. It inserts
        // the rows inside the server, with no client call per row: i = 3 gives 'row number 3' and
        // 3.75, and the IDs run from 0 to kRows - 1.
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

// Callers write Check((call, st)): the comma operator makes the call first and then passes on the
// status vector it filled. Only a vector that starts with 1 and a nonzero code is an error, so a
// success that carries warnings passes.
void Check(const ISC_STATUS* status)
{
    if (status[0] == 1 && status[1] != 0) {
        char buf[512];
        const ISC_STATUS* p = status;
        std::string msg;
        // Each call yields one line of the message and moves p on to the next part of the vector;
        // 0 means nothing is left.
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
    // The parameter block is a version byte followed by entries of tag, length and bytes; the user
    // name entry is its tag, 6, and the six letters of SYSDBA. The length is a single byte, so a
    // value must stay within 255 bytes.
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
    // Attaching happens before the timed loop, so the figure covers transaction, prepare, execute,
    // fetch and commit, but not the connection.
    Check((isc_attach_database(st, 0, dsn.constData(), &db, static_cast<short>(dpb.size()), dpb.data()), st));
    long checksum = 0;
    for (auto _ : state) {
        isc_tr_handle tr = 0;
        Check((isc_start_transaction(st, &tr, 1, &db, 0, nullptr), st));
        isc_stmt_handle stmt = 0;
        Check((isc_dsql_allocate_statement(st, &db, &stmt), st));
        // The 4 here and in sqln must equal the number of columns in kSelect. Prepare writes the
        // real count to sqld, and the loops below run to sqld over the slots reserved here.
        std::vector<char> sqldaBuf(XSQLDA_LENGTH(4));
        auto* sqlda = reinterpret_cast<XSQLDA*>(sqldaBuf.data());
        sqlda->version = SQLDA_VERSION1;
        sqlda->sqln = 4;
        // The 0 tells the client to take the SQL as a null-terminated string; the 3 is the SQL
        // dialect, repeated in the execute and fetch calls.
        Check((isc_dsql_prepare(st, &tr, &stmt, 0, kSelect, 3, sqlda), st));
        // Only after prepare are the column lengths known. The descriptor then points into these
        // two vectors, so they must not be resized or destroyed until the last fetch is done.
        std::vector<std::vector<char>> data(sqlda->sqld);
        std::vector<short> nulls(sqlda->sqld);
        for (int i = 0; i < sqlda->sqld; ++i) {
            XSQLVAR& v = sqlda->sqlvar[i];
            // For a VARCHAR, sqllen leaves out the two-byte length that precedes the text, so each
            // buffer gets room for it; the other types merely have two bytes to spare.
            data[i].resize(v.sqllen + sizeof(short));
            v.sqldata = data[i].data();
            v.sqlind = &nulls[i];
        }
        Check((isc_dsql_execute(st, &tr, &stmt, 3, nullptr), st));
        long rows = 0;
        // Any nonzero result ends the loop, the end of the cursor as well as an error. A read that
        // an error cuts short shows up in the row count check below.
        while (isc_dsql_fetch(st, &stmt, 3, sqlda) == 0) {
            ++rows;
            checksum += *reinterpret_cast<ISC_LONG*>(sqlda->sqlvar[0].sqldata);
            checksum += *reinterpret_cast<short*>(sqlda->sqlvar[1].sqldata);  // VARCHAR length
            // NUMERIC(15,2) arrives as an integer scaled by 100, so 3.75 is 375. Taking just the
            // low bit reads the value while keeping the sum small.
            checksum += static_cast<long>(*reinterpret_cast<ISC_INT64*>(sqlda->sqlvar[2].sqldata) & 1);
            struct tm t;
            isc_decode_timestamp(reinterpret_cast<ISC_TIMESTAMP*>(sqlda->sqlvar[3].sqldata), &t);
            checksum += t.tm_sec;
        }
        // Dropping the statement also closes its cursor. The next iteration allocates and prepares
        // a new one, so that cost is part of every pass.
        Check((isc_dsql_free_statement(st, &stmt, DSQL_drop), st));
        Check((isc_commit_transaction(st, &tr), st));
        if (rows != kRows)
            state.SkipWithError("wrong row count");
    }
    // The sum has no meaning of its own and is not compared with the layer's; using it here keeps
    // the compiler from removing the column reads.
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
    // The database and the transaction refer to each other, and both links and all connection
    // settings are in place before Open.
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
        // A new query object per iteration puts preparation inside the measured time, as the plain
        // loop does with its statement.
        TzunDAQuery q;
        q.SetDatabase(&db);
        q.SetTransaction(&tr);
        q.GetSQL()->Add(QString::fromLatin1(kSelect));
        q.ExecQuery();
        long rows = 0;
        // After ExecQuery the query already stands on the first row, so the body reads before it
        // calls Next; an empty result would skip the loop.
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


// --- wide rows -------------------------------------------------------------

int WideRows()
{
    // Read once, so the table, the row check and the rates agree for the whole run. A value of
    // 5000 gives 5000; unset, zero, negative or non-numeric text gives 100000, because atoi
    // returns 0 for text without a leading number.
    static const int rows = [] {
        const char* env = std::getenv("ZUN_BENCH_ROWS");
        const int n = env ? std::atoi(env) : 0;
        return n > 0 ? n : 100000;
    }();
    return rows;
}

const char* const kWideSelect = "SELECT ID, NAME, CREATED, AMOUNT, NOTE FROM WIDE_ROWS";

// Kept apart from Fixture, with its own server. The default-value and account benchmarks connect
// here too, so whichever runs first also pays for filling the wide table, before its timed loop.
struct WideFixture {
    std::unique_ptr<zuntest::PrivateServer> Server;
    QString Database;
};

WideFixture& Wide()
{
    static WideFixture f = [] {
        WideFixture x;
        x.Server = std::make_unique<zuntest::PrivateServer>();
        // Grows to ", C1 varchar(20) default 'd1', C2 ..." up to C20; arg replaces both %1 marks
        // of a piece at once. The text later takes the place of %2 in the script.
        QString defaults;
        for (int i = 1; i <= 20; ++i)
            defaults += QStringLiteral(", C%1 varchar(20) default 'd%1'").arg(i);
        // Row 1 becomes 'usuario número 1', 2019-01-01 00:00:01, 1.25 and 'nota para la fila 1';
        // rows with an even ID get a null NOTE, and no other column is ever null. The row in
        // WITH_DEFAULTS names only ID, so C1 to C20 take their defaults.
        x.Database = zuntest::CreateDatabase(
            x.Server->Info(), QStringLiteral("wide.fdb"),
            QStringLiteral("create table WIDE_ROWS (ID integer not null, NAME varchar(31) character set utf8, "
                           "CREATED timestamp, AMOUNT numeric(15,2), NOTE varchar(100));\n"
                           "create table WITH_DEFAULTS (ID integer%2);\n"
                           "insert into WITH_DEFAULTS (ID) values (1);\n"
                           "commit;\n"
                           "set term ^;\n"
                           "execute block as declare i integer = 0; begin\n"
                           "  while (i < %1) do begin\n"
                           "    insert into WIDE_ROWS values (:i, 'usuario número ' || :i,\n"
                           "      dateadd(:i second to timestamp '2019-01-01 00:00:00'), :i * 1.25,\n"
                           "      iif(mod(:i, 2) = 0, null, 'nota para la fila ' || :i));\n"
                           "    i = i + 1;\n"
                           "  end\n"
                           "end^\n"
                           "set term ;^\n"
                           "commit;\n")
                .arg(WideRows())
                .arg(defaults));
        return x;
    }();
    return f;
}

// On Linux ru_maxrss is in KiB and is the high-water mark of the whole process. It never falls, so
// a benchmark that ran earlier in the same process can hide the peak of a later one.
long PeakRssKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Every value as the text a reader gets from the layer, made the plain way.
void BM_WidePlainClientLoop(benchmark::State& state)
{
    WideFixture& f = Wide();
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
    qint64 checksum = 0;
    qint64 rawBytes = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter reports the size of one result set and not the sum
        // over all iterations.
        rawBytes = 0;
        isc_tr_handle tr = 0;
        Check((isc_start_transaction(st, &tr, 1, &db, 0, nullptr), st));
        isc_stmt_handle stmt = 0;
        Check((isc_dsql_allocate_statement(st, &db, &stmt), st));
        std::vector<char> sqldaBuf(XSQLDA_LENGTH(5));
        auto* sqlda = reinterpret_cast<XSQLDA*>(sqldaBuf.data());
        sqlda->version = SQLDA_VERSION1;
        sqlda->sqln = 5;
        Check((isc_dsql_prepare(st, &tr, &stmt, 0, kWideSelect, 3, sqlda), st));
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
        // A VARCHAR buffer holds a two-byte length and then the bytes, without a terminator.
        // Decoding them as UTF-8 relies on the character set requested at attach.
        auto varying = [&](int i) {
            const char* p = sqlda->sqlvar[i].sqldata;
            short len;
            std::memcpy(&len, p, 2);
            return QString::fromUtf8(p + 2, len);
        };
        while (isc_dsql_fetch(st, &stmt, 3, sqlda) == 0) {
            ++rows;
            const QString id = QString::number(*reinterpret_cast<ISC_LONG*>(sqlda->sqlvar[0].sqldata));
            const QString name = varying(1);
            struct tm t;
            isc_decode_timestamp(reinterpret_cast<ISC_TIMESTAMP*>(sqlda->sqlvar[2].sqldata), &t);
            char buf[64];
            int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
            const QString created = QString::fromLatin1(buf, n);
            const qint64 amount = *reinterpret_cast<ISC_INT64*>(sqlda->sqlvar[3].sqldata);
            // The stored integer is split by hand: 375 gives "3.75" and 500 gives "5.00". This
            // relies on amounts of zero or more, which is what the fixture inserts.
            n = std::snprintf(buf, sizeof buf, "%lld.%02lld", static_cast<long long>(amount / 100),
                              static_cast<long long>(amount % 100));
            const QString amountText = QString::fromLatin1(buf, n);
            // The indicator has to be tested first, because the buffer of a null value holds no
            // text for this row. A null counts as length 0 in the checksum.
            const QString note = nulls[4] < 0 ? QString() : varying(4);
            checksum += id.size() + name.size() + created.size() + amountText.size() + note.size();
            // The raw data: each value's encoded bytes, plus 8 a column.
            for (int i = 0; i < 5; ++i) {
                const XSQLVAR& v = sqlda->sqlvar[i];
                std::int16_t len = 0;
                // The lowest bit of sqltype only says whether the column is nullable, so it is
                // masked off before comparing. VARCHAR counts its actual length, other types their
                // fixed size.
                if ((v.sqltype & ~1) == SQL_VARYING)
                    std::memcpy(&len, v.sqldata, 2);
                else
                    len = v.sqllen;
                // Row 1 adds 4 + 17 + 8 + 8 + 19 bytes of data (the ú takes two) and 5 * 8 for the
                // columns, 96 in all; row 2, with its null note, adds 77.
                rawBytes += (nulls[i] < 0 ? 0 : len) + 8;
            }
        }
        Check((isc_dsql_free_statement(st, &stmt, DSQL_drop), st));
        Check((isc_commit_transaction(st, &tr), st));
        if (rows != WideRows())
            state.SkipWithError("wrong row count");
    }
    benchmark::DoNotOptimize(checksum);
    isc_detach_database(st, &db);
    state.SetItemsProcessed(state.iterations() * WideRows());
    state.counters["peak_rss_MiB"] = static_cast<double>(PeakRssKiB()) / 1024.0;
    state.counters["raw_data_MiB"] = static_cast<double>(rawBytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_WidePlainClientLoop)->Unit(benchmark::kMillisecond);

// The caller owns the returned database, which keeps a pointer to ATr, so ATr must outlive it.
// Callers declare the transaction first, so that the database is destroyed before it.
std::unique_ptr<TzunDADatabase> WideConnection(TzunDATransaction& ATr)
{
    WideFixture& f = Wide();
    auto db = std::make_unique<TzunDADatabase>();
    ATr.SetDefaultDatabase(db.get());
    db->SetDefaultTransaction(&ATr);
    db->SetLibraryName(QStringLiteral("fbclient30.dll"));
    db->SetDatabase(f.Server->Info().Dsn(f.Database));
    db->SetUsername(QStringLiteral("SYSDBA"));
    db->SetPassword(f.Server->Info().Password);
    db->Open();
    return db;
}

// Both wide layer benchmarks run this same body; the flag, set before ExecQuery, is their only
// difference, so a gap between their figures comes from the query's mode.
void WideLayerRead(benchmark::State& state, bool AUniDirectional)
{
    TzunDATransaction tr;
    auto db = WideConnection(tr);
    qint64 checksum = 0;
    for (auto _ : state) {
        tr.StartTransaction();
        TzunDAQuery q;
        q.SetDatabase(db.get());
        q.SetTransaction(&tr);
        q.SetUniDirectional(AUniDirectional);
        q.GetSQL()->Add(QString::fromLatin1(kWideSelect));
        q.ExecQuery();
        long rows = 0;
        while (!q.GetEof()) {
            ++rows;
            checksum += q.FieldByName(QStringLiteral("ID"))->GetAsString().size();
            checksum += q.FieldByName(QStringLiteral("NAME"))->GetAsString().size();
            checksum += q.FieldByName(QStringLiteral("CREATED"))->GetAsString().size();
            checksum += q.FieldByName(QStringLiteral("AMOUNT"))->GetAsString().size();
            checksum += q.FieldByName(QStringLiteral("NOTE"))->GetAsString().size();
            q.Next();
        }
        // Each iteration overwrites the counter, and since the peak cannot fall, the value left at
        // the end is the highest one.
        state.counters["peak_rss_MiB"] = static_cast<double>(PeakRssKiB()) / 1024.0;
        q.Close();
        tr.Commit();
        if (rows != WideRows())
            state.SkipWithError("wrong row count");
    }
    benchmark::DoNotOptimize(checksum);
    db->Close();
    state.SetItemsProcessed(state.iterations() * WideRows());
}

void BM_WideCached(benchmark::State& state) { WideLayerRead(state, false); }
BENCHMARK(BM_WideCached)->Unit(benchmark::kMillisecond);

void BM_WideForwardOnly(benchmark::State& state) { WideLayerRead(state, true); }
BENCHMARK(BM_WideForwardOnly)->Unit(benchmark::kMillisecond);

// One open of a 20-column query whose columns have defaults: with the cache
// (the layer's dataset), without it (DefaultValues asked at every open), and
// with no defaults at all (the query's own setting).
void DefaultsOpen(benchmark::State& state, bool ACache, bool ADefaults)
{
    TzunDATransaction tr;
    auto db = WideConnection(tr);
    TzunDADataset ds;
    ds.SetDatabase(db.get());
    ds.SetTransaction(&tr);
    // The two switches are independent: ACache goes to the dataset itself, ADefaults to its
    // options. The three benchmarks below use on/on, off/on and off/off.
    ds.SetDefaultValuesZun(ACache);
    ds.GetOptions()->SetDefaultValues(ADefaults);
    ds.GetSQL()->Add(QStringLiteral("SELECT * FROM WITH_DEFAULTS"));
    ds.Open();  // the first open prepares; the figure is a reopen
    ds.Close();
    auto lib = db->GetClientLib();
    // Taken after the warm-up open, so connecting and the first prepare are not counted. The later
    // snapshot minus this one, divided by the iterations, gives the calls per open: 3000 calls
    // over 1000 opens report as 3.
    const TFbClient::TCallCounts before = lib->GetCallCounts();
    for (auto _ : state) {
        ds.Open();
        ds.Close();
    }
    const TFbClient::TCallCounts after = lib->GetCallCounts();
    const double n = static_cast<double>(state.iterations());
    state.counters["calls_per_open"] = static_cast<double>(after.NonFetch() - before.NonFetch()) / n;
    state.counters["fetch_calls_per_open"] = static_cast<double>(after.Fetch - before.Fetch) / n;
    state.counters["prepare_calls_per_open"] = static_cast<double>(after.Prepare - before.Prepare) / n;
    state.counters["blob_calls_per_open"] = static_cast<double>(after.Blob - before.Blob) / n;
    // Committed once, after the second snapshot, so the commit does not enter the per-open
    // figures.
    tr.Commit();
    db->Close();
}

void BM_DefaultsOpenCacheOn(benchmark::State& state) { DefaultsOpen(state, true, true); }
BENCHMARK(BM_DefaultsOpenCacheOn)->Unit(benchmark::kMicrosecond);
void BM_DefaultsOpenCacheOff(benchmark::State& state) { DefaultsOpen(state, false, true); }
BENCHMARK(BM_DefaultsOpenCacheOff)->Unit(benchmark::kMicrosecond);
void BM_DefaultsOpenNoDefaults(benchmark::State& state) { DefaultsOpen(state, false, false); }
BENCHMARK(BM_DefaultsOpenNoDefaults)->Unit(benchmark::kMicrosecond);

// Account creation as the conversion does it: per account a transaction
// with CREATE USER and GRANT CREATE DATABASE through the layer's query, then
// a commit. Reports the client calls per account.
void BM_CreateAccounts(benchmark::State& state)
{
    TzunDATransaction tr;
    auto db = WideConnection(tr);
    // One query object serves all accounts, unlike the read benchmarks; its SQL must be cleared
    // before each statement, or the new text would be added to the old.
    TzunDAQuery q;
    q.SetDatabase(db.get());
    q.SetTransaction(&tr);
    auto lib = db->GetClientLib();
    // Numbers the accounts, since creating a name that exists would fail, and afterwards tells the
    // cleanup loop how many to drop.
    int next = 0;
    const TFbClient::TCallCounts before = lib->GetCallCounts();
    for (auto _ : state) {
        const QString name = QStringLiteral("BENCH_USER_%1").arg(next++);
        tr.StartTransaction();
        q.GetSQL()->Clear();
        // Both marks take the same text, so the first account is BENCH_USER_0 with its own name as
        // the password.
        q.GetSQL()->Add(QStringLiteral("CREATE USER %1 PASSWORD '%1'").arg(name));
        q.ExecQuery();
        q.GetSQL()->Clear();
        q.GetSQL()->Add(QStringLiteral("GRANT CREATE DATABASE TO USER %1").arg(name));
        q.ExecQuery();
        tr.Commit();
    }
    // Must come before the cleanup, or the calls that drop the accounts would be counted as part
    // of creating them.
    const TFbClient::TCallCounts after = lib->GetCallCounts();
    state.counters["calls_per_account"] =
        static_cast<double>(after.NonFetch() - before.NonFetch()) / static_cast<double>(state.iterations());
    // Outside the timed loop: the accounts go again.
    for (int i = 0; i < next; ++i) {
        // Dropping every name from 0 to next - 1 lets a repeated run in the same process start
        // again from BENCH_USER_0.
        tr.StartTransaction();
        q.GetSQL()->Clear();
        q.GetSQL()->Add(QStringLiteral("DROP USER BENCH_USER_%1").arg(i));
        q.ExecQuery();
        tr.Commit();
    }
    db->Close();
}
// A fixed count keeps the library from choosing its own number of iterations, so one run creates
// exactly 200 accounts, BENCH_USER_0 to BENCH_USER_199.
BENCHMARK(BM_CreateAccounts)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

// Expands to main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
