#pragma once
// What a new account carries of its old details (first, middle and last
// name, comment, Unix ids and group, the administrator role), one class per
// way: nothing but the name, as the conversion has always done, or all of
// them. The plan names the way; the creation asks it for each account, and
// the texts of a run ask it what was left behind, so that no detail is lost
// without a word.

#include "conversion/LecturaAnterior.h"
#include "conversion/PlanConversion.h"

#include <QCoreApplication>
#include <QString>
#include <memory>
#include <vector>

class TDetallesCuentas {
    Q_DECLARE_TR_FUNCTIONS(TDetallesCuentas)
public:
    virtual ~TDetallesCuentas() = default;

    // The way the plan names.
    static std::unique_ptr<TDetallesCuentas> Para(TModoDetalles AModo);

    // The details the account carries to the new server; none when it
    // carries its name alone.
    virtual const TDetallesCuenta* Llevados(const TCuentaAnterior& ACuenta) const = 0;
    // The lines that follow the texts of a run about details of the old
    // accounts that it does not carry (how many accounts, which had the
    // administrator role, the option that carries them); empty when nothing
    // is left behind.
    virtual QString AvisoNoLlevados(const std::vector<TCuentaAnterior>& ACuentas) const = 0;

    // What a listing shows of the details an account carries: its names,
    // "administrador", its tags and its comment, control characters escaped;
    // empty when it carries none.
    QString Muestra(const TCuentaAnterior& ACuenta) const;
};

// The name alone: the details are counted and named in the texts of the run.
class TDetallesNinguno final : public TDetallesCuentas {
    Q_DECLARE_TR_FUNCTIONS(TDetallesNinguno)
public:
    const TDetallesCuenta* Llevados(const TCuentaAnterior&) const override { return nullptr; }
    QString AvisoNoLlevados(const std::vector<TCuentaAnterior>& ACuentas) const override;
};

// Every detail an account has.
class TDetallesConservados final : public TDetallesCuentas {
public:
    const TDetallesCuenta* Llevados(const TCuentaAnterior& ACuenta) const override
    {
        return ACuenta.Detalles.Vacios() ? nullptr : &ACuenta.Detalles;
    }
    QString AvisoNoLlevados(const std::vector<TCuentaAnterior>&) const override { return {}; }
};
