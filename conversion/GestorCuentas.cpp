#include "conversion/GestorCuentas.h"

#include "conversion/ConfiguracionFirebird.h"
#include "conversion/ConversionUsuarios.h"
#include "conversion/SesionPaso.h"
#include "dataaccess/DAIBCQuery.h"
#include "rtl/Exceptions.h"

#include <QCryptographicHash>

#include <crypt.h>
#include <cstring>
#include <optional>

namespace {

// The names of a user manager's accounts as the query lists them in the
// column AColumna, in a transaction of their own.
QSet<QString> Nombres(TSesionPaso& ASesion, const QString& ASql, const QString& AColumna)
{
    TzunDAQuery& q = ASesion.GetQuery();
    ASesion.GetTransaction().StartTransaction();
    q.GetSQL()->Clear();
    ASesion.Ejecutar(ASql);
    QSet<QString> nombres;
    while (!q.GetEof()) {
        nombres.insert(TConversionUsuarios::NombreAlmacenado(q.FieldByName(AColumna)->GetAsString()));
        q.Next();
    }
    q.Close();
    return nombres;
}

// What a Firebird client sends for a legacy login: the DES crypt of the
// password with the fixed salt "9z", less the salt (11 characters). Only the
// first 8 characters of the password count.
QByteArray CryptLegacy(const QByteArray& APassword)
{
    struct crypt_data datos {};
    const char* c = ::crypt_r(APassword.constData(), "9z", &datos);
    if (!c || std::strlen(c) != 13)
        return {};
    return QByteArray(c + 2);
}

// A setting of the Firebird 3.0 server's configuration as the box names it:
// where it is set and to what, or that it is not set and what the server
// then takes.
QString LineaAjuste(const std::optional<TAjusteFirebird>& AAjuste, const QString& AArchivo, const QString& AClave,
                    const QString& APorDefecto, const QString& ANuevo)
{
    const QString nueva = AClave + QStringLiteral(" = ") + ANuevo;
    if (!AAjuste) {
        return QStringLiteral("%1 no define %2 (Firebird 3.0 toma entonces %3): agregue la línea %4")
            .arg(AArchivo, AClave, APorDefecto, nueva);
    }
    return QStringLiteral("%1, línea %2: %3 = %4; cámbiela por %5")
        .arg(AAjuste->Archivo)
        .arg(AAjuste->Linea)
        .arg(AAjuste->Clave, AAjuste->Valor, nueva);
}

}  // namespace

std::unique_ptr<TGestorCuentas> TGestorCuentas::Para(TGestorUsuarios AGestor)
{
    switch (AGestor) {
    case TGestorUsuarios::Srp:
        return std::make_unique<TGestorSrp>();
    case TGestorUsuarios::Legacy:
        return std::make_unique<TGestorLegacy>();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Srp

QSet<QString> TGestorSrp::Cuentas(TSesionPaso& ASesion, bool& ASysdbaDeFabrica) const
{
    ASysdbaDeFabrica = false;
    QSet<QString> nombres = Nombres(ASesion, QStringLiteral("SELECT SEC$USER_NAME FROM SEC$USERS WHERE SEC$PLUGIN = 'Srp'"),
                                    QStringLiteral("SEC$USER_NAME"));
    ASesion.GetQuery().GetSQL()->Clear();
    ASesion.GetTransaction().Commit();
    return nombres;
}

QString TGestorSrp::SentenciaCrear(const QString& ANombre, const QString& APassword) const
{
    return TConversionUsuarios::SentenciaCrearUsuario(ANombre, APassword);
}

void TGestorSrp::CrearConGuardada(TSesionPaso&, const QString&, const QByteArray&) const
{
    // The plan never sends kept passwords here.
    throw Exception(QStringLiteral("Srp no admite las contraseñas guardadas de una base de datos anterior."));
}

// ---------------------------------------------------------------------------
// Legacy_UserManager

QSet<QString> TGestorLegacy::Cuentas(TSesionPaso& ASesion, bool& ASysdbaDeFabrica) const
{
    // Straight from its table, which also holds them when the server's
    // UserManager does not name it.
    QSet<QString> nombres =
        Nombres(ASesion, QStringLiteral("SELECT PLG$USER_NAME FROM PLG$USERS"), QStringLiteral("PLG$USER_NAME"));
    TzunDAQuery& q = ASesion.GetQuery();
    ASysdbaDeFabrica = false;
    q.GetSQL()->Clear();
    ASesion.Ejecutar(QStringLiteral("SELECT PLG$PASSWD FROM PLG$USERS WHERE PLG$USER_NAME = 'SYSDBA'"));
    if (!q.GetEof())
        ASysdbaDeFabrica = EsPasswordDeFabrica(q.FieldByName(QStringLiteral("PLG$PASSWD"))->GetAsString().toLatin1());
    q.Close();
    q.GetSQL()->Clear();
    ASesion.GetTransaction().Commit();
    return nombres;
}

QString TGestorLegacy::SentenciaCrear(const QString& ANombre, const QString& APassword) const
{
    return TConversionUsuarios::SentenciaCrearUsuario(ANombre, APassword) + QStringLiteral(" USING PLUGIN ")
           + Nombre();
}

QString TGestorLegacy::SentenciaConservarCuenta()
{
    return QStringLiteral("INSERT INTO PLG$USERS (PLG$USER_NAME, PLG$PASSWD) VALUES (:NOMBRE, :PASSWD)");
}

void TGestorLegacy::CrearConGuardada(TSesionPaso& ASesion, const QString& ANombre, const QByteArray& AGuardada) const
{
    TzunDAQuery& q = ASesion.GetQuery();
    q.GetSQL()->Clear();
    q.GetSQL()->Add(SentenciaConservarCuenta());
    q.ParamByName(QStringLiteral("NOMBRE"))->SetAsString(ANombre);
    q.ParamByName(QStringLiteral("PASSWD"))->SetAsString(QString::fromLatin1(AGuardada));
    q.ExecQuery();
}

QStringList TGestorLegacy::AjustesQueFaltan(const TConfiguracionFirebird& AConf, const QString& AArchivo,
                                            bool APorSentencia) const
{
    QStringList lineas;
    // What Firebird 3.0 takes for a key that is not set (or set empty).
    const auto ajuste = [&AConf](const char* AClave) {
        std::optional<TAjusteFirebird> a = AConf.Ajuste(QLatin1String(AClave));
        if (a && a->Valor.trimmed().isEmpty())
            a.reset();
        return a;
    };
    const std::optional<TAjusteFirebird> auth = ajuste("AuthServer");
    const QStringList autenticacion =
        auth ? TConfiguracionFirebird::Lista(auth->Valor) : QStringList{QStringLiteral("Srp")};
    if (!autenticacion.contains(QLatin1String("Legacy_Auth"))) {
        lineas << LineaAjuste(auth, AArchivo, QStringLiteral("AuthServer"), QStringLiteral("Srp"),
                              (autenticacion + QStringList{QStringLiteral("Legacy_Auth")}).join(QStringLiteral(", ")));
    }
    // The server takes any value but Disabled and Enabled for Required.
    const std::optional<TAjusteFirebird> cifrado = ajuste("WireCrypt");
    const QString valorCifrado = cifrado ? cifrado->Valor.trimmed() : QString();
    if (valorCifrado.compare(QLatin1String("Enabled"), Qt::CaseInsensitive) != 0
        && valorCifrado.compare(QLatin1String("Disabled"), Qt::CaseInsensitive) != 0) {
        lineas << LineaAjuste(cifrado, AArchivo, QStringLiteral("WireCrypt"), QStringLiteral("Required"),
                              QStringLiteral("Enabled"));
    }
    // CREATE USER ... USING PLUGIN reaches only the managers UserManager
    // names; a copied stored password is written into the table itself.
    if (APorSentencia) {
        const std::optional<TAjusteFirebird> gestor = ajuste("UserManager");
        const QStringList gestores =
            gestor ? TConfiguracionFirebird::Lista(gestor->Valor) : QStringList{QStringLiteral("Srp")};
        if (!gestores.contains(Nombre())) {
            lineas << LineaAjuste(gestor, AArchivo, QStringLiteral("UserManager"), QStringLiteral("Srp"),
                                  (gestores + QStringList{Nombre()}).join(QStringLiteral(", ")));
        }
    }
    return lineas;
}

QString TGestorLegacy::NotaAcceso() const
{
    return QStringLiteral(
        "\rLas cuentas nuevas son de Legacy_UserManager y entran a través de Legacy_Auth: el firebird.conf del "
        "servidor Firebird 3.0 debe tener Legacy_Auth en AuthServer (AuthServer = Srp, Legacy_Auth) y WireCrypt no "
        "debe ser Required. De sus contraseñas solo cuentan los primeros 8 caracteres.");
}

bool TGestorLegacy::EsPasswordDeFabrica(const QByteArray& AGuardada)
{
    const QByteArray guardada = AGuardada.trimmed();
    const QByteArray cliente = CryptLegacy("masterkey");
    if (cliente.isEmpty())
        return false;
    // 1.5: the client's crypt crypted once more.
    if (guardada.size() == 11)
        return guardada == CryptLegacy(cliente);
    // 2.x: a 12-character salt, then the base-64 SHA-1 of salt, name and the
    // client's crypt.
    if (guardada.size() <= 12)
        return false;
    const QByteArray sal = guardada.left(12);
    return guardada
           == sal + QCryptographicHash::hash(sal + QByteArray("SYSDBA") + cliente, QCryptographicHash::Sha1).toBase64();
}
