// Opening a query whose 20 columns all have defaults, again and again, with
// the column defaults read through the default-values cache, read from the
// server at every open, or not read at all.
//
//   bench_defaults_open --root SERVER_FOLDER --db FILE --mode cache-on|cache-off|none [--opens N]
//
// Each open is Open and Close of one TzunDAQuery in one transaction. Reports
// ms_per_open; with the round-trip counter preloaded (RoundTrips.cpp)
// first_open_round_trips and round_trips_per_reopen (the mean of the opens
// after the first), otherwise "round_trips_unavailable=1"; and
// default_requests (how many times the dataset asked the server for
// defaults). Fails when the fields' defaults are not
// what the mode should give.

#include "BenchLayer.h"

#include "dataaccess/DAIBCDatabase.h"
#include "dataaccess/DAIBCQuery.h"

#include <QString>
#include <dlfcn.h>

namespace {

using CounterFn = long (*)();

CounterFn RoundTripCounter()
{
    return reinterpret_cast<CounterFn>(dlsym(RTLD_DEFAULT, "zun_bench_round_trips"));
}

QString Statement()
{
    QString s = QStringLiteral("SELECT ");
    for (int i = 1; i <= 20; ++i)
        s += QStringLiteral("%1C%2").arg(i > 1 ? QStringLiteral(", ") : QString()).arg(i, 2, 10, QLatin1Char('0'));
    return s + QStringLiteral(" FROM BENCH_DEFAULTS");
}

// Every field has its default expression, or none has.
void CheckDefaults(const TzunDAQuery& AQuery, bool AExpected)
{
    if (AQuery.GetFieldCount() != 20)
        throw std::runtime_error("the query does not have 20 fields");
    for (int i = 0; i < AQuery.GetFieldCount(); ++i) {
        const TField* f = AQuery.GetFields()->GetField(i);
        if (f->GetDefaultExpression().isEmpty() == AExpected)
            throw std::runtime_error("field " + f->GetFieldName().toStdString()
                                     + (AExpected ? " has no default expression" : " has a default expression"));
    }
}

}  // namespace

int main(int argc, char** argv)
try {
    const zunbench::TArgs args(argc, argv);
    const zunbench::TServer server(args.Required("root"));
    const std::string mode = args.Required("mode");
    if (mode != "cache-on" && mode != "cache-off" && mode != "none")
        throw std::runtime_error("--mode is cache-on, cache-off or none");
    const long opens = args.Number("opens", 1000);
    const bool defaults = mode != "none";

    TzunDADatabase db;
    TzunDATransaction tr;
    zunbench::OpenLayerConnection(db, tr, server, args.Required("db"));

    TzunDAQuery q;
    q.SetDatabase(&db);
    q.SetTransaction(&tr);
    q.GetOptions()->SetDefaultValues(defaults);
    q.SetDefaultValuesZun(mode == "cache-on");
    q.GetSQL()->Add(Statement());

    const CounterFn counter = RoundTripCounter();
    long firstOpen = 0;
    // The transaction's start and commit are no open's.
    tr.StartTransaction();
    const long rtStart = counter ? counter() : 0;
    const double t0 = zunbench::Now();
    for (long i = 0; i < opens; ++i) {
        q.Open();
        if (i == 0 || i == opens - 1)
            CheckDefaults(q, defaults);
        q.Close();
        if (i == 0 && counter)
            firstOpen = counter() - rtStart;
    }
    const double t1 = zunbench::Now();
    const long rtEnd = counter ? counter() : 0;
    tr.Commit();
    db.Close();

    zunbench::Report("ms_per_open", (t1 - t0) * 1000.0 / double(opens));
    if (counter) {
        zunbench::Report("first_open_round_trips", firstOpen);
        if (opens > 1)
            zunbench::Report("round_trips_per_reopen", double(rtEnd - rtStart - firstOpen) / double(opens - 1));
    } else {
        zunbench::Report("round_trips_unavailable", 1L);
    }
    zunbench::Report("default_requests", static_cast<long>(q.GetDefaultValuesRequestCount()));
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_defaults_open: %s\n", e.what());
    return 1;
}
