#pragma once
// How a new account gets its first password, one class per way: its own
// name, a random one recorded in the private passwords file before the
// account is committed, or the old account's own stored password. The plan
// names the way; the creation asks it, account by account, and never tests
// which one it is.

#include "conversion/ArchivoPasswords.h"
#include "conversion/GestorCuentas.h"
#include "conversion/PlanConversion.h"

#include <QCoreApplication>
#include <QString>
#include <memory>
#include <optional>

struct TCuentaAnterior;

class TPrimeraPassword {
public:
    virtual ~TPrimeraPassword() = default;

    // The way the plan names.
    static std::unique_ptr<TPrimeraPassword> Para(TModoPasswords AModo);

    // Whether the read of the old accounts must bring their stored passwords.
    virtual bool NecesitaPasswordsAnteriores() const { return false; }

    // Before the first account: false, with the reason in AError, when the
    // creation cannot start.
    virtual bool Preparar(QString& AError)
    {
        (void)AError;
        return true;
    }
    // Why an old account cannot get its password this way; none when it can.
    virtual std::optional<QString> MotivoNoCreable(const TCuentaAnterior& ACuenta) const
    {
        (void)ACuenta;
        return std::nullopt;
    }
    // What the user manager writes for the old account: its name and its
    // first password (or its stored form).
    virtual TCuentaNueva CuentaNueva(const TCuentaAnterior& ACuenta) = 0;
    // After the account was made and before its commit: records what must be
    // on disk before the account exists. The reason when that failed (the
    // account is then rolled back and the creation stops), empty otherwise.
    virtual QString AntesDeConfirmar(const TCuentaAnterior& ACuenta)
    {
        (void)ACuenta;
        return {};
    }
    // The account recorded last was not committed: what was recorded for it
    // is taken back. Raises when that fails.
    virtual void NoConfirmada() {}
    // Whether something was recorded for an account that is not committed yet.
    virtual bool HayPendiente() const { return false; }
    // The account recorded last was committed.
    virtual void Confirmada() {}

    // The file of the passwords of this creation; empty when there is none.
    virtual QString Archivo() const { return {}; }
    // The line about that file that follows every text of a creation.
    QString NotaArchivo() const { return TArchivoPasswords::Nota(Archivo()); }
    // The lines of the success text about how the new accounts log in, for
    // accounts that went to AGestor.
    virtual QString NotaAcceso(const TGestorCuentas& AGestor) const;
};

// The password is the account's own name (as the conversion has always done).
class TPasswordNombre final : public TPrimeraPassword {
public:
    TCuentaNueva CuentaNueva(const TCuentaAnterior& ACuenta) override;
};

// A random password of 20 letters and digits, written to the passwords file
// and on disk before its account is committed.
class TPasswordAleatoria final : public TPrimeraPassword {
public:
    bool Preparar(QString& AError) override;
    TCuentaNueva CuentaNueva(const TCuentaAnterior& ACuenta) override;
    QString AntesDeConfirmar(const TCuentaAnterior& ACuenta) override;
    void NoConfirmada() override;
    bool HayPendiente() const override { return FPendiente; }
    void Confirmada() override { FPendiente = false; }
    QString Archivo() const override { return FArchivo ? FArchivo->GetRuta() : QString(); }

private:
    // The file of the creation in hand (of the last one, once it is over).
    std::unique_ptr<TArchivoPasswords> FArchivo;
    QString FPassword;        // the password of the account in hand
    bool FPendiente = false;  // its line is in the file, its commit not yet done
};

// The old account's own stored password, copied as it is into the table of
// Legacy_UserManager, whose Legacy_Auth logins check that form.
class TPasswordConservada final : public TPrimeraPassword {
    Q_DECLARE_TR_FUNCTIONS(TPasswordConservada)
public:
    bool NecesitaPasswordsAnteriores() const override { return true; }
    std::optional<QString> MotivoNoCreable(const TCuentaAnterior& ACuenta) const override;
    TCuentaNueva CuentaNueva(const TCuentaAnterior& ACuenta) override;
    QString NotaAcceso(const TGestorCuentas& AGestor) const override;

    // Why an account without a stored password is not created.
    static QString MotivoSinPassword();
};
