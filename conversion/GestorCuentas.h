#pragma once
// The user manager of the Firebird 3.0 server that gets the new accounts, one
// class per manager: how its accounts are looked up, the statement that
// creates one, what the server's firebird.conf must allow before accounts go
// to it, and how they then log in. The plan names the manager; the steps ask
// it and never test which one it is.

#include "conversion/PlanConversion.h"
#include "rtl/Exceptions.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

class TConfiguracionFirebird;
class TSesionPaso;
struct TDetallesCuenta;

// What the creation of one account writes.
struct TCuentaNueva {
    QString Nombre;
    // Its first password, for a manager that makes its stored form itself;
    // or the old account's stored legacy form, as it is (Guardada not empty).
    QString Password;
    QByteArray Guardada;
    // The details it carries; none: its name and password alone.
    const TDetallesCuenta* Detalles = nullptr;
};

// An account whose values the manager cannot take as they are (a character
// Firebird 3.0 would not keep): it is not created, with this reason.
class ECuentaNoAdmitida : public Exception {
public:
    using Exception::Exception;
};

class TGestorCuentas {
    // The texts both managers share (each class below has its own).
    Q_DECLARE_TR_FUNCTIONS(TGestorCuentas)
public:
    virtual ~TGestorCuentas() = default;

    // The manager the plan names, for the accounts the plan makes.
    static std::unique_ptr<TGestorCuentas> Para(const TPlanConversion& APlan);

    virtual TGestorUsuarios Tipo() const = 0;
    // Its name, as Zelmora.ini and the server's configuration write it.
    QString Nombre() const { return OpcionGestor().Palabra(Tipo()); }

    // The names of its accounts, through the open session, in a transaction
    // of their own. ASysdbaDeFabrica tells whether its SYSDBA still has the
    // stock password that its logins accept (false where none can).
    virtual QSet<QString> Cuentas(TSesionPaso& ASesion, bool& ASysdbaDeFabrica) const = 0;
    // Whether the creation looks its accounts up before it creates any (and
    // leaves one that is there as it is), rather than learning it from the
    // server's refusal.
    virtual bool BuscaAntesDeCrear() const = 0;

    // Creates the account through the open session, in its transaction (the
    // grant and the commit follow). Raises ECuentaNoAdmitida before any
    // statement for values it cannot take.
    virtual void Crear(TSesionPaso& ASesion, const TCuentaNueva& ACuenta) const = 0;

    // Whether firebird.conf must be read before accounts go to this manager.
    virtual bool RevisaConfiguracion() const = 0;
    // The lines of the configuration box: what firebird.conf (AConf, read
    // from AArchivo) must set for this manager's accounts to log in and to be
    // made. Empty when nothing is missing.
    virtual QStringList AjustesQueFaltan(const TConfiguracionFirebird& AConf, const QString& AArchivo) const = 0;
    // The line of the success text about how its accounts log in; empty
    // when there is nothing to say.
    virtual QString NotaAcceso() const = 0;
};

// Srp, the server's default: accounts in SEC$USERS, made by CREATE USER with
// their names, the administrator role and the Unix ids and group as tags,
// then COMMENT ON USER for a comment.
class TGestorSrp final : public TGestorCuentas {
    Q_DECLARE_TR_FUNCTIONS(TGestorSrp)
public:
    TGestorUsuarios Tipo() const override { return TGestorUsuarios::Srp; }
    QSet<QString> Cuentas(TSesionPaso& ASesion, bool& ASysdbaDeFabrica) const override;
    bool BuscaAntesDeCrear() const override { return false; }
    void Crear(TSesionPaso& ASesion, const TCuentaNueva& ACuenta) const override;
    bool RevisaConfiguracion() const override { return false; }
    QStringList AjustesQueFaltan(const TConfiguracionFirebird&, const QString&) const override { return {}; }
    QString NotaAcceso() const override { return {}; }

    // The statements that create the account, in order (raises
    // ECuentaNoAdmitida as Crear does).
    QStringList Sentencias(const TCuentaNueva& ACuenta) const;
};

// Legacy_UserManager: accounts in its table PLG$USERS, which log in through
// Legacy_Auth as Firebird 2.x clients do. An account with only a name and a
// first password is made by CREATE USER ... USING PLUGIN Legacy_UserManager;
// one that keeps an old stored password or carries its details is written
// into the table itself (the stored form as it is, or made from the password
// as the manager makes it), with the administrator role granted in the
// security database, since CREATE USER cannot set a comment there.
class TGestorLegacy final : public TGestorCuentas {
    Q_DECLARE_TR_FUNCTIONS(TGestorLegacy)
public:
    // AEscribeTabla: every account of the run is written into the table.
    explicit TGestorLegacy(bool AEscribeTabla = false) : FEscribeTabla(AEscribeTabla) {}

    TGestorUsuarios Tipo() const override { return TGestorUsuarios::Legacy; }
    QSet<QString> Cuentas(TSesionPaso& ASesion, bool& ASysdbaDeFabrica) const override;
    bool BuscaAntesDeCrear() const override { return true; }
    void Crear(TSesionPaso& ASesion, const TCuentaNueva& ACuenta) const override;
    bool RevisaConfiguracion() const override { return true; }
    QStringList AjustesQueFaltan(const TConfiguracionFirebird& AConf, const QString& AArchivo) const override;
    QString NotaAcceso() const override;

    // The statement that creates an account with a password through the
    // manager.
    QString SentenciaCrear(const QString& ANombre, const QString& APassword) const;
    // The statement that writes an old account with its stored password into
    // the table; both come as the parameters NOMBRE and PASSWD, never in the
    // text, and so do the details ACuenta carries.
    static QString SentenciaConservarCuenta(const TCuentaNueva& ACuenta = {});
    // The stored form of a password as Legacy_UserManager makes it: a salt
    // of 12 base-64 characters, then the base-64 SHA-1 of salt, name and the
    // client's DES crypt of the password.
    static QByteArray FormaGuardada(const QString& ANombre, const QString& APassword, const QByteArray& ASal = {});
    // Whether a stored legacy password of SYSDBA (the 2.x form, salt and hash,
    // or the 1.5 form) is that of masterkey.
    static bool EsPasswordDeFabrica(const QByteArray& AGuardada);

private:
    bool FEscribeTabla;
};
