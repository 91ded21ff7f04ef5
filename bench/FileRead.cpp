// The file_read.ods11 figure: the file reader on real ODS 11 files (written
// by Firebird 2.0, 2.1 and 2.5), each opened and every row of every relation
// read through the reader's face, system relations included.
//
//   bench_file_read FILE... [--dump]
//
// Reports read_ms (from the first open to the last row) and values (the
// values read); --dump prints each relation's name and row count instead.
// There is no peer: no Firebird 2.x server runs on Debian 12 to read them.

#include "BenchCommon.h"

#include "ods/DatabaseFile.h"

#include <QString>
#include <QStringList>

#include <cstring>

int main(int argc, char** argv)
try {
    QStringList files;
    bool dump = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dump") == 0)
            dump = true;
        else
            files << QString::fromLocal8Bit(argv[i]);
    }
    if (files.isEmpty())
        throw std::runtime_error("no file to read");
    long values = 0;
    const double t0 = zunbench::Now();
    for (const QString& path : files) {
        const ods::TDatabaseFile file(path);
        for (const QString& relation : file.RelationNames()) {
            long rows = 0;
            file.VisitRows(relation, file.FieldNames(relation), [&](ods::TDatabaseFile::TRow& row) {
                values += long(row.size());
                ++rows;
            });
            if (dump)
                std::printf("%s %s %ld\n", qPrintable(path.section(QLatin1Char('/'), -1)), qPrintable(relation), rows);
        }
    }
    const double t1 = zunbench::Now();
    if (dump)
        return 0;
    zunbench::Report("read_ms", (t1 - t0) * 1000.0);
    zunbench::Report("values", values);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_file_read: %s\n", e.what());
    return 1;
}
