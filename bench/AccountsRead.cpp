// Both sides of the accounts_read figure: the account names of an old
// security database read straight from its file, or through the private
// legacy server, which the conversion's own step starts, reads through and
// kills (TConversionUsuarios::LeerSeguridadAnterior).
//
//   bench_accounts_read --mode file --security FILE [--dump]
//   bench_accounts_read --mode server --workdir DIR --security FILE [--dump]
//
// The file side is the conversion's own read of the file
// (LeerCuentasDelArchivo): RDB$USERS with RDB$USER_NAME, else USERS with
// USER_NAME, every name but SYSDBA, in storage order; like the server side,
// the names alone, as a conversion that does not keep the old passwords
// reads them. DIR holds the Zelmora.ini and the private legacy
// server's distribution the server side needs. Reports read_ms (from the
// start of the read to the list of names) and accounts; --dump prints the
// names instead, one a line.

#include "BenchCommon.h"

#include "conversion/ConversionUsuarios.h"
#include "conversion/LecturaArchivo.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QStringList>

namespace {

QStringList ReadFile(const QString& ASecurity)
{
    return LeerCuentasDelArchivo(ASecurity, false).Nombres;
}

QStringList ReadThroughServer(const QString& ASecurity)
{
    TConversionUsuarios conversion;
    conversion.SetSecurityAnterior(ASecurity);
    if (!conversion.LeerConfiguracion() || !conversion.LeerSeguridadAnterior())
        throw std::runtime_error("the conversion could not read " + ASecurity.toStdString());
    QStringList names;
    const TStringList& list = conversion.GetListaUsuarios();
    for (int i = 0; i < list.GetCount(); ++i)
        names << list.GetString(i);
    return names;
}

}  // namespace

int main(int argc, char** argv)
try {
    QCoreApplication app(argc, argv);
    const zunbench::TArgs args(argc, argv);
    const std::string mode = args.Required("mode");
    const QString security = QString::fromStdString(args.Required("security"));
    if (mode == "server" && !QDir::setCurrent(QString::fromStdString(args.Required("workdir"))))
        throw std::runtime_error("cannot enter " + args.Required("workdir"));
    if (mode != "file" && mode != "server")
        throw std::runtime_error("--mode is file or server");

    const double t0 = zunbench::Now();
    const QStringList names = mode == "file" ? ReadFile(security) : ReadThroughServer(security);
    const double t1 = zunbench::Now();

    if (args.Get("dump") == "1") {
        for (const QString& n : names)
            std::printf("%s\n", n.toUtf8().constData());
        return 0;
    }
    if (names.isEmpty())
        throw std::runtime_error("no accounts read");
    zunbench::Report("read_ms", (t1 - t0) * 1000.0);
    zunbench::Report("accounts", static_cast<long>(names.size()));
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_accounts_read: %s\n", e.what());
    return 1;
}
