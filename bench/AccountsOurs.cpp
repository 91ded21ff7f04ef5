// The tool's side of the accounts figure: the conversion's own
// account-creation step (TConversionUsuarios::CrearUsuarios30) creates every
// account of a list on the Firebird 3.0 server, one transaction each.
//
//   bench_accounts_ours --workdir DIR --security SECURITY3_FDB --names FILE
//
// DIR holds the Zelmora.ini whose [Firebird30] sysdba_password the step
// uses, read by the conversion's own LeerConfiguracion; the server is reached
// as the tool reaches it (localhost:<path>, on the client's default port).
// FILE has one account name a line. Fails unless every account was created.
// Reports created.

#include "BenchCommon.h"

#include "conversion/ConversionUsuarios.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <memory>

namespace {

// The accounts of the names file, in place of a read of an old database.
class TLecturaLista : public TLecturaAnterior {
public:
    std::vector<TCuentaAnterior> Cuentas;
    bool Leer(const TPlanConversion&, const TPedidoLectura&, TCuentasAnteriores& AResultado) override
    {
        AResultado.Cuentas = Cuentas;
        return true;
    }
};

}  // namespace

int main(int argc, char** argv)
try {
    QCoreApplication app(argc, argv);
    const zunbench::TArgs args(argc, argv);
    if (!QDir::setCurrent(QString::fromStdString(args.Required("workdir"))))
        throw std::runtime_error("cannot enter " + args.Required("workdir"));

    std::ifstream names(args.Required("names"));
    std::string name;
    auto lista = std::make_unique<TLecturaLista>();
    while (std::getline(names, name))
        lista->Cuentas.push_back({QString::fromStdString(name), {}});
    const int total = static_cast<int>(lista->Cuentas.size());
    if (total == 0)
        throw std::runtime_error("no account names in " + args.Required("names"));

    TConversionUsuarios conversion;
    TEleccionesConversion elecciones;
    elecciones.Security30 = QString::fromStdString(args.Required("security"));
    conversion.FijarElecciones(elecciones);
    conversion.FijarLectura(std::move(lista));
    if (!conversion.LeerConfiguracion() || !conversion.LeerSeguridadAnterior())
        throw std::runtime_error("the configuration could not be read");

    if (!conversion.CrearUsuarios30())
        throw std::runtime_error("the account-creation step failed");
    const int created = conversion.ContarCuentas(TEstadoCuenta::Creada);
    if (created != total)
        throw std::runtime_error(std::to_string(created) + " of " + std::to_string(total) + " accounts created");
    zunbench::Report("created", static_cast<long>(created));
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_accounts_ours: %s\n", e.what());
    return 1;
}
