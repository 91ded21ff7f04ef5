// The access layer's side of the read figures: a TzunDAQuery reads a whole
// table, every field of every row through FieldByName(...)->GetAsString().
//
//   bench_read_ours --root SERVER_FOLDER --db FILE --mode cached|forward
//                   [--table read|wide|long] [--names order|reverse|lower] [--dump ROWS]
//
// cached keeps every fetched record (the dataset's default); forward sets
// UniDirectional, so that only the current record is kept. --names says how
// the fields are asked for in each row: in column order with the names as
// the server spells them (the default), in reverse order, or in column order
// with the names in lower case. --dump prints the texts in column order
// whatever the order asked in.
//
// Reports seconds (transaction start to commit), rows, and store_mib: how
// much the resident size grew from before the statement ran to after the last
// row was read, while the dataset is still open (what it keeps of the rows).

#include "BenchLayer.h"

#include "dataaccess/DAIBCDatabase.h"
#include "dataaccess/DAIBCQuery.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

int main(int argc, char** argv)
try {
    const zunbench::TArgs args(argc, argv);
    const zunbench::TServer server(args.Required("root"));
    const std::string mode = args.Required("mode");
    if (mode != "cached" && mode != "forward")
        throw std::runtime_error("--mode is cached or forward");
    const std::string names = args.Get("names", "order");
    if (names != "order" && names != "reverse" && names != "lower")
        throw std::runtime_error("--names is order, reverse or lower");
    const std::string statement = zunbench::ReadStatement(args.Get("table", "read"));
    const long dump = args.Number("dump", 0);

    TzunDADatabase db;
    TzunDATransaction tr;
    zunbench::OpenLayerConnection(db, tr, server, args.Required("db"));

    TzunDAQuery q;
    q.SetDatabase(&db);
    q.SetTransaction(&tr);
    if (mode == "forward")
        q.SetUniDirectional(true);

    const long rssBefore = zunbench::RssKiB();
    const double t0 = zunbench::Now();
    tr.StartTransaction();
    q.GetSQL()->Add(QString::fromLatin1(statement.c_str()));
    q.ExecQuery();
    // The names asked for, and the column of each.
    QStringList asked;
    std::vector<int> column;
    for (int i = 0; i < q.GetFields()->GetCount(); ++i) {
        const QString name = q.GetFields()->GetField(i)->GetFieldName();
        asked << (names == "lower" ? name.toLower() : name);
        column.push_back(i);
    }
    if (names == "reverse") {
        std::reverse(asked.begin(), asked.end());
        std::reverse(column.begin(), column.end());
    }
    long rows = 0;
    size_t checksum = 0;
    QStringList line;
    for (int i = 0; i < asked.size(); ++i)
        line << QString();
    while (!q.GetEof()) {
        for (int i = 0; i < asked.size(); ++i) {
            const QString text = q.FieldByName(asked[i])->GetAsString();
            checksum += static_cast<size_t>(text.size());
            if (rows < dump)
                line[column[static_cast<size_t>(i)]] = text;
        }
        if (rows < dump)
            std::printf("%s\n", line.join(QLatin1Char('|')).toUtf8().constData());
        ++rows;
        q.Next();
    }
    const long rssRead = zunbench::RssKiB();
    q.Close();
    tr.Commit();
    const double t1 = zunbench::Now();
    db.Close();

    if (dump == 0) {
        zunbench::Report("seconds", t1 - t0);
        zunbench::Report("rows", rows);
        zunbench::Report("store_mib", double(rssRead - rssBefore) / 1024.0);
        zunbench::Report("text_chars", static_cast<long>(checksum));
    }
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_read_ours: %s\n", e.what());
    return 1;
}
