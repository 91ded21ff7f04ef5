#pragma once
// The user manager of the Firebird 3.0 server that gets the new accounts, one
// class per manager: how its accounts are looked up, the statement that
// creates one, what the server's firebird.conf must allow before accounts go
// to it, and how they then log in. The plan names the manager; the steps ask
// it and never test which one it is.

#include "conversion/PlanConversion.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

class TConfiguracionFirebird;
class TSesionPaso;

class TGestorCuentas {
public:
    virtual ~TGestorCuentas() = default;

    // The manager the plan names.
    static std::unique_ptr<TGestorCuentas> Para(TGestorUsuarios AGestor);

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

    // The statement that creates the account ANombre with APassword.
    virtual QString SentenciaCrear(const QString& ANombre, const QString& APassword) const = 0;
    // Creates the account ANombre with an old account's stored password
    // (AGuardada, the legacy form), through the open session in its
    // transaction. Only a manager whose logins check that form can.
    virtual void CrearConGuardada(TSesionPaso& ASesion, const QString& ANombre, const QByteArray& AGuardada) const = 0;

    // Whether firebird.conf must be read before accounts go to this manager.
    virtual bool RevisaConfiguracion() const = 0;
    // The lines of the configuration box: what firebird.conf (AConf, read
    // from AArchivo) must set for this manager's accounts to log in and, when
    // APorSentencia (they are made by CREATE USER), to be made. Empty when
    // nothing is missing.
    virtual QStringList AjustesQueFaltan(const TConfiguracionFirebird& AConf, const QString& AArchivo,
                                         bool APorSentencia) const = 0;
    // The line of the success text about how its accounts log in; empty
    // when there is nothing to say.
    virtual QString NotaAcceso() const = 0;
};

// Srp, the server's default: accounts in SEC$USERS, made by CREATE USER.
class TGestorSrp final : public TGestorCuentas {
public:
    TGestorUsuarios Tipo() const override { return TGestorUsuarios::Srp; }
    QSet<QString> Cuentas(TSesionPaso& ASesion, bool& ASysdbaDeFabrica) const override;
    bool BuscaAntesDeCrear() const override { return false; }
    QString SentenciaCrear(const QString& ANombre, const QString& APassword) const override;
    void CrearConGuardada(TSesionPaso& ASesion, const QString& ANombre, const QByteArray& AGuardada) const override;
    bool RevisaConfiguracion() const override { return false; }
    QStringList AjustesQueFaltan(const TConfiguracionFirebird&, const QString&, bool) const override { return {}; }
    QString NotaAcceso() const override { return {}; }
};

// Legacy_UserManager: accounts in its table PLG$USERS, which log in through
// Legacy_Auth as Firebird 2.x clients do, and which can take an old stored
// password as it is.
class TGestorLegacy final : public TGestorCuentas {
public:
    TGestorUsuarios Tipo() const override { return TGestorUsuarios::Legacy; }
    QSet<QString> Cuentas(TSesionPaso& ASesion, bool& ASysdbaDeFabrica) const override;
    bool BuscaAntesDeCrear() const override { return true; }
    QString SentenciaCrear(const QString& ANombre, const QString& APassword) const override;
    void CrearConGuardada(TSesionPaso& ASesion, const QString& ANombre, const QByteArray& AGuardada) const override;
    bool RevisaConfiguracion() const override { return true; }
    QStringList AjustesQueFaltan(const TConfiguracionFirebird& AConf, const QString& AArchivo,
                                 bool APorSentencia) const override;
    QString NotaAcceso() const override;

    // The statement that copies an old account with its stored password into
    // the table; both come as the parameters NOMBRE and PASSWD, never in the
    // text.
    static QString SentenciaConservarCuenta();
    // Whether a stored legacy password of SYSDBA (the 2.x form, salt and hash,
    // or the 1.5 form) is that of masterkey.
    static bool EsPasswordDeFabrica(const QByteArray& AGuardada);
};
