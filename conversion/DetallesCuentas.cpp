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
        partes << tr("nombres: %1").arg(nombres.join(QLatin1Char(' ')));
    if (d->Administrador)
        //: The account has the administrator role (RDB$ADMIN).
        partes << tr("administrador");
    if (d->Uid)
        //: The Unix user id.
        partes << tr("uid %1").arg(*d->Uid);
    if (d->Gid)
        //: The Unix group id.
        partes << tr("gid %1").arg(*d->Gid);
    if (!d->Grupo.isEmpty())
        //: The Unix group name.
        partes << tr("grupo %1").arg(Visible(d->Grupo));
    if (!d->Comentario.isEmpty())
        partes << tr("comentario: %1").arg(Visible(d->Comentario));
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
    // One account has a text of its own, as Spanish says it; any other count
    // takes the forms of its language.
    QString texto = conDetalles == 1
                        ? tr(
                            "\r1 cuenta de la base anterior tiene datos que esta conversión no copia (nombres, "
                            "comentario, uid, gid, grupo o el rol de administrador).")
                        : tr(
                            "\r%n cuentas de la base anterior tienen datos que esta conversión no copia (nombres, "
                            "comentario, uid, gid, grupo o el rol de administrador).",
                            nullptr, conDetalles);
    if (!administradores.isEmpty()) {
        if (masAdministradores > 0)
            //: The accounts with the administrator role beyond those named.
            administradores << tr("y %n más", nullptr, masAdministradores);
        texto += tr("\rTenían el rol de administrador, con el que gestionaban las cuentas: %1.")
                     .arg(administradores.join(QStringLiteral(", ")));
    }
    return texto + tr("\rPara copiarlos, use --details keep ([Firebird30] details=keep en Zelmora.ini).");
}
