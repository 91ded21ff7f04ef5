#include "conversion/PrimeraPassword.h"

#include "conversion/GestorCuentas.h"
#include "conversion/LecturaAnterior.h"
#include "rtl/Exceptions.h"

std::unique_ptr<TPrimeraPassword> TPrimeraPassword::Para(TModoPasswords AModo)
{
    switch (AModo) {
    case TModoPasswords::Nombre:
        return std::make_unique<TPasswordNombre>();
    case TModoPasswords::Aleatoria:
        return std::make_unique<TPasswordAleatoria>();
    case TModoPasswords::Conservada:
        return std::make_unique<TPasswordConservada>();
    }
    return nullptr;
}

QString TPrimeraPassword::NotaAcceso(const TGestorCuentas& AGestor) const { return AGestor.NotaAcceso(); }

// ---------------------------------------------------------------------------

TCuentaNueva TPasswordNombre::CuentaNueva(const TCuentaAnterior& ACuenta) { return {ACuenta.Nombre, ACuenta.Nombre, {}, {}}; }

// ---------------------------------------------------------------------------

bool TPasswordAleatoria::Preparar(QString& AError)
{
    FPendiente = false;
    FArchivo = std::make_unique<TArchivoPasswords>();
    return FArchivo->Crear(AError);
}

TCuentaNueva TPasswordAleatoria::CuentaNueva(const TCuentaAnterior& ACuenta)
{
    FPassword = TArchivoPasswords::PasswordAleatoria();
    return {ACuenta.Nombre, FPassword, {}, {}};
}

QString TPasswordAleatoria::AntesDeConfirmar(const TCuentaAnterior& ACuenta)
{
    // The password is on disk before its account exists.
    try {
        FArchivo->AgregarCuenta(ACuenta.Nombre, FPassword);
        FPendiente = true;
    } catch (const std::exception& e) {
        return rtl::MessageOf(e);
    }
    return {};
}

void TPasswordAleatoria::NoConfirmada()
{
    if (!FPendiente)
        return;
    FPendiente = false;
    FArchivo->QuitarUltimaCuenta();
}

// ---------------------------------------------------------------------------

QString TPasswordConservada::MotivoSinPassword()
{
    return tr("sin contraseña en la base anterior");
}

std::optional<QString> TPasswordConservada::MotivoNoCreable(const TCuentaAnterior& ACuenta) const
{
    if (ACuenta.Password.isEmpty())
        return MotivoSinPassword();
    return std::nullopt;
}

TCuentaNueva TPasswordConservada::CuentaNueva(const TCuentaAnterior& ACuenta)
{
    return {ACuenta.Nombre, {}, ACuenta.Password, {}};
}

QString TPasswordConservada::NotaAcceso(const TGestorCuentas&) const
{
    return tr(
        "\rLas cuentas nuevas entran con sus contraseñas anteriores a través de Legacy_Auth: el firebird.conf del "
        "servidor Firebird 3.0 debe tener Legacy_Auth en AuthServer (AuthServer = Srp, Legacy_Auth) y WireCrypt no "
        "debe ser Required. De esas contraseñas solo cuentan los primeros 8 caracteres.");
}
