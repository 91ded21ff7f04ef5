#include "conversion/DetallesCuentas.h"

#include "conversion/ConversionUsuarios.h"

#include <QStringList>

namespace {

// A value as a listing shows it: its control characters escaped, so that no
// comment can break a line or reach the terminal as a command.
QString Visible(const QString& AValor)
{
    const QString visible = TConversionUsuarios::NombreVisible(AValor);
    return visible.startsWith(QLatin1Char('"')) ? visible : AValor;
}

}  // namespace

std::unique_ptr<TDetallesCuentas> TDetallesCuentas::Para(TModoDetalles AModo)
{
    if (AModo == TModoDetalles::Conservar)
        return std::make_unique<TDetallesConservados>();
    return std::make_unique<TDetallesNinguno>();
}

QString TDetallesCuentas::Muestra(const TCuentaAnterior& ACuenta) const
{
    const TDetallesCuenta* d = Llevados(ACuenta);
    if (!d)
        return {};
    QStringList partes;
    QStringList nombres;
    for (const QString& n : {d->PrimerNombre, d->SegundoNombre, d->Apellido}) {
        if (!n.isEmpty())
            nombres << Visible(n);
    }
    if (!nombres.isEmpty())
        partes << QStringLiteral("nombres: ") + nombres.join(QLatin1Char(' '));
    if (d->Administrador)
        partes << QStringLiteral("administrador");
    if (d->Uid)
        partes << QStringLiteral("uid %1").arg(*d->Uid);
    if (d->Gid)
        partes << QStringLiteral("gid %1").arg(*d->Gid);
    if (!d->Grupo.isEmpty())
        partes << QStringLiteral("grupo ") + Visible(d->Grupo);
    if (!d->Comentario.isEmpty())
        partes << QStringLiteral("comentario: ") + Visible(d->Comentario);
    return partes.join(QStringLiteral("; "));
}

QString TDetallesNinguno::AvisoNoLlevados(const std::vector<TCuentaAnterior>& ACuentas) const
{
    int conDetalles = 0;
    QStringList administradores;
    int masAdministradores = 0;
    for (const TCuentaAnterior& c : ACuentas) {
        if (c.Detalles.Vacios())
            continue;
        ++conDetalles;
        if (!c.Detalles.Administrador)
            continue;
        if (administradores.size() < TConversionUsuarios::MaxCuentasListadas)
            administradores << TConversionUsuarios::NombreVisible(c.Nombre);
        else
            ++masAdministradores;
    }
    if (conDetalles == 0)
        return {};
    QString texto = conDetalles == 1
                        ? QStringLiteral("\r1 cuenta de la base anterior tiene datos que esta conversión no copia "
                                         "(nombres, comentario, uid, gid, grupo o el rol de administrador).")
                        : QStringLiteral("\r%1 cuentas de la base anterior tienen datos que esta conversión no copia "
                                         "(nombres, comentario, uid, gid, grupo o el rol de administrador).")
                              .arg(conDetalles);
    if (!administradores.isEmpty()) {
        if (masAdministradores > 0)
            administradores << QStringLiteral("y %1 más").arg(masAdministradores);
        texto += QStringLiteral("\rTenían el rol de administrador, con el que gestionaban las cuentas: %1.")
                     .arg(administradores.join(QStringLiteral(", ")));
    }
    return texto + QStringLiteral("\rPara copiarlos, use --details keep ([Firebird30] details=keep en Zelmora.ini).");
}
