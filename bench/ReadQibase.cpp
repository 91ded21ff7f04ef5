// Qt's own Firebird driver (QIBASE) as a peer of the read figures: a
// forward-only QSqlQuery reads the whole table, every value as text
// (QVariant::toString). Scaled numbers come as exact decimal text
// (QSql::HighPrecision), as the access layer gives them.
//
//   bench_read_qibase --root SERVER_FOLDER --db FILE
//
// Reports seconds (transaction start to commit) and rows.

#include "BenchCommon.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

int main(int argc, char** argv)
try {
    QCoreApplication app(argc, argv);
    const zunbench::TArgs args(argc, argv);
    const zunbench::TServer server(args.Required("root"));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE")))
        throw std::runtime_error("Qt's QIBASE driver is not installed (Debian: libqt6sql6-ibase)");

    long rows = 0;
    size_t checksum = 0;
    double seconds = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("bench"));
        db.setHostName(QStringLiteral("localhost"));
        db.setPort(server.Port);
        db.setDatabaseName(QString::fromStdString(args.Required("db")));
        db.setUserName(QStringLiteral("SYSDBA"));
        db.setPassword(QString::fromStdString(server.Password));
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());

        const double t0 = zunbench::Now();
        if (!db.transaction())
            throw std::runtime_error(db.lastError().text().toStdString());
        {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.setNumericalPrecisionPolicy(QSql::HighPrecision);
            if (!q.exec(QString::fromLatin1(zunbench::ReadStatement().c_str())))
                throw std::runtime_error(q.lastError().text().toStdString());
            const int columns = 5;
            while (q.next()) {
                for (int i = 0; i < columns; ++i)
                    checksum += static_cast<size_t>(q.value(i).toString().size());
                ++rows;
            }
            if (q.lastError().isValid())
                throw std::runtime_error(q.lastError().text().toStdString());
        }
        if (!db.commit())
            throw std::runtime_error(db.lastError().text().toStdString());
        seconds = zunbench::Now() - t0;
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));

    zunbench::Report("seconds", seconds);
    zunbench::Report("rows", rows);
    zunbench::Report("text_chars", static_cast<long>(checksum));
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_read_qibase: %s\n", e.what());
    return 1;
}
