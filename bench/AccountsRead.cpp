// Both sides of the accounts_read figure: the account names of an old
// security database read straight from its file, or through the private
// legacy server, which the conversion's own step starts, reads through and
// kills (TConversionUsuarios::LeerSeguridadAnterior).
//
//   bench_accounts_read --mode file|server --workdir DIR --security FILE [--dump]
//
// Both sides run the conversion's own plan and read (LeerConfiguracion, then
// LeerSeguridadAnterior) with the reader fixed to the file or to the private
// server: RDB$USERS with RDB$USER_NAME, else USERS with USER_NAME, every name
// but SYSDBA, in storage order; the names alone, as a conversion that does
// not keep the old passwords reads them. DIR holds the Zelmora.ini (and, for
// the server side, the private legacy server's distribution). Reports
// read_ms (from the plan to the list of names) and accounts; --dump prints
// the names instead, one a line.

#include "BenchCommon.h"

#include "conversion/ConversionUsuarios.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QStringList>

namespace {

// The conversion's own plan and read, as a run makes them: Zelmora.ini of the
// working folder read into the plan, then the old accounts read the way
// AModo names.
QStringList Read(const QString& ASecurity, TModoLectura AModo)
{
    TConversionUsuarios conversion;
    TEleccionesConversion elecciones;
    elecciones.SecurityAnterior = ASecurity;
    elecciones.Lectura = AModo;
    conversion.FijarElecciones(elecciones);
    if (!conversion.LeerConfiguracion() || !conversion.LeerSeguridadAnterior())
        throw std::runtime_error("the conversion could not read " + ASecurity.toStdString());
    return conversion.NombresAnteriores();
}

}  // namespace

int main(int argc, char** argv)
try {
    QCoreApplication app(argc, argv);
    const zunbench::TArgs args(argc, argv);
    const std::string mode = args.Required("mode");
    const QString security = QString::fromStdString(args.Required("security"));
    if (!QDir::setCurrent(QString::fromStdString(args.Required("workdir"))))
        throw std::runtime_error("cannot enter " + args.Required("workdir"));
    if (mode != "file" && mode != "server")
        throw std::runtime_error("--mode is file or server");

    const double t0 = zunbench::Now();
    const QStringList names = Read(security, mode == "file" ? TModoLectura::Archivo : TModoLectura::Servidor);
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
