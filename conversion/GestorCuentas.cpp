#include "conversion/GestorCuentas.h"

#include "conversion/ConfiguracionFirebird.h"
#include "conversion/ConversionUsuarios.h"
#include "conversion/LecturaAnterior.h"
#include "conversion/SesionPaso.h"
#include "dataaccess/DAIBCQuery.h"
#include "rtl/Exceptions.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <algorithm>
#include <iterator>
#include <vector>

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
        //: %1 is firebird.conf's path, %2 a setting, %3 its default, %4 the line to add.
        return TGestorLegacy::tr("%1 no define %2 (Firebird 3.0 toma entonces %3): agregue la línea %4")
            .arg(AArchivo, AClave, APorDefecto, nueva);
    }
    //: %1 is the file, %2 the line's number, %3 = %4 the line as it is, %5 the line to put in its place.
    return TGestorLegacy::tr("%1, línea %2: %3 = %4; cámbiela por %5")
        .arg(AAjuste->Archivo, QString::number(AAjuste->Linea), AAjuste->Clave, AAjuste->Valor, nueva);
}

}  // namespace

namespace {

// A value that no statement may carry: Firebird's text ends at a NUL.
// AMotivo: the reason, with %1 for the account.
void SinNulos(const QString& ANombre, const QString& AMotivo, const QString& AValor)
{
    if (AValor.contains(QChar(u'\0')))
        throw ECuentaNoAdmitida(AMotivo.arg(TConversionUsuarios::NombreVisible(ANombre)));
}

void SinNulos(const TCuentaNueva& ACuenta)
{
    if (!ACuenta.Detalles)
        return;
    const TDetallesCuenta& d = *ACuenta.Detalles;
    SinNulos(ACuenta.Nombre,
             TGestorCuentas::tr("El primer nombre de %1 contiene un carácter nulo, que Firebird 3.0 no admite"),
             d.PrimerNombre);
    SinNulos(ACuenta.Nombre,
             TGestorCuentas::tr("El segundo nombre de %1 contiene un carácter nulo, que Firebird 3.0 no admite"),
             d.SegundoNombre);
    SinNulos(ACuenta.Nombre,
             TGestorCuentas::tr("El apellido de %1 contiene un carácter nulo, que Firebird 3.0 no admite"), d.Apellido);
    SinNulos(ACuenta.Nombre,
             TGestorCuentas::tr("El comentario de %1 contiene un carácter nulo, que Firebird 3.0 no admite"),
             d.Comentario);
    SinNulos(ACuenta.Nombre, TGestorCuentas::tr("El grupo de %1 contiene un carácter nulo, que Firebird 3.0 no admite"),
             d.Grupo);
}

}  // namespace

std::unique_ptr<TGestorCuentas> TGestorCuentas::Para(const TPlanConversion& APlan)
{
    switch (APlan.Gestor) {
    case TGestorUsuarios::Srp:
        return std::make_unique<TGestorSrp>();
    case TGestorUsuarios::Legacy:
        return std::make_unique<TGestorLegacy>(APlan.Passwords == TModoPasswords::Conservada
                                               || APlan.Detalles == TModoDetalles::Conservar);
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

QStringList TGestorSrp::Sentencias(const TCuentaNueva& ACuenta) const
{
    // The plan never sends kept passwords here.
    if (!ACuenta.Guardada.isEmpty())
        throw ECuentaNoAdmitida(tr("Srp no admite las contraseñas guardadas de una base de datos anterior"));
    QString crear = TConversionUsuarios::SentenciaCrearUsuario(ACuenta.Nombre, ACuenta.Password);
    if (!ACuenta.Detalles)
        return {crear};
    SinNulos(ACuenta);
    const TDetallesCuenta& d = *ACuenta.Detalles;
    const auto clausula = [&crear](const char* APalabra, const QString& AValor) {
        if (!AValor.isEmpty())
            crear += QLatin1Char(' ') + QLatin1String(APalabra) + QLatin1Char(' ') + TConversionUsuarios::Literal(AValor);
    };
    clausula("FIRSTNAME", d.PrimerNombre);
    clausula("MIDDLENAME", d.SegundoNombre);
    clausula("LASTNAME", d.Apellido);
    if (d.Administrador)
        crear += QStringLiteral(" GRANT ADMIN ROLE");
    // Srp keeps tags as lines of "key=value" that it reads back as a
    // configuration file reads its lines: a group it would read otherwise
    // than it was written (a line break, a double quote, a brace, a macro,
    // blanks at its ends) or longer than a group of an old database is not
    // written at all.
    if (!d.Grupo.isEmpty()) {
        const bool raro = d.Grupo.size() > 128 || d.Grupo != d.Grupo.trimmed() || d.Grupo.contains(QLatin1Char('"'))
                          || d.Grupo.contains(QLatin1Char('{')) || d.Grupo.contains(QLatin1Char('}'))
                          || d.Grupo.contains(QStringLiteral("$("))
                          || std::any_of(d.Grupo.begin(), d.Grupo.end(), [](QChar c) { return c < QChar(0x20); });
        if (raro) {
            throw ECuentaNoAdmitida(tr("el grupo %1 no se puede guardar tal cual en Srp (lleva un salto de línea, "
                                       "comillas dobles, llaves, $( o blancos en los extremos)")
                                        .arg(TConversionUsuarios::NombreVisible(d.Grupo)));
        }
    }
    QStringList etiquetas;
    if (d.Uid)
        etiquetas << QStringLiteral("\"UID\" = '%1'").arg(*d.Uid);
    if (d.Gid)
        etiquetas << QStringLiteral("\"GID\" = '%1'").arg(*d.Gid);
    if (!d.Grupo.isEmpty())
        etiquetas << QStringLiteral("\"GROUP\" = ") + TConversionUsuarios::Literal(d.Grupo);
    if (!etiquetas.isEmpty())
        crear += QStringLiteral(" TAGS (") + etiquetas.join(QStringLiteral(", ")) + QLatin1Char(')');
    QStringList sentencias{crear};
    if (!d.Comentario.isEmpty()) {
        sentencias << QStringLiteral("COMMENT ON USER ") + TConversionUsuarios::Identificador(ACuenta.Nombre)
                          + QStringLiteral(" IS ") + TConversionUsuarios::Literal(d.Comentario);
    }
    return sentencias;
}

void TGestorSrp::Crear(TSesionPaso& ASesion, const TCuentaNueva& ACuenta) const
{
    for (const QString& sentencia : Sentencias(ACuenta)) {
        ASesion.Ejecutar(sentencia);
    }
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
    ASesion.Ejecutar(QStringLiteral("SELECT PLG$PASSWD FROM PLG$USERS WHERE PLG$USER_NAME = 'SYSDBA'"));
    if (!q.GetEof())
        ASysdbaDeFabrica = EsPasswordDeFabrica(q.FieldByName(QStringLiteral("PLG$PASSWD"))->GetAsString().toLatin1());
    q.Close();
    q.GetSQL()->Clear();
    ASesion.GetTransaction().Commit();
    return nombres;
}

namespace {

// The columns of PLG$USERS that an account's details fill, with the
// parameter of each.
struct TColumnaDetalle {
    const char* Columna;
    const char* Parametro;
};
const TColumnaDetalle ColumnasDetalle[] = {
    {"PLG$FIRST_NAME", "PRIMER_NOMBRE"}, {"PLG$MIDDLE_NAME", "SEGUNDO_NOMBRE"}, {"PLG$LAST_NAME", "APELLIDO"},
    {"PLG$COMMENT", "COMENTARIO"},       {"PLG$UID", "UID"},                    {"PLG$GID", "GID"},
    {"PLG$GROUP_NAME", "GRUPO"},
};

// Which of them the account has a value for, in that order.
std::vector<bool> DetallesPresentes(const TCuentaNueva& ACuenta)
{
    if (!ACuenta.Detalles)
        return std::vector<bool>(std::size(ColumnasDetalle), false);
    const TDetallesCuenta& d = *ACuenta.Detalles;
    return {!d.PrimerNombre.isEmpty(), !d.SegundoNombre.isEmpty(), !d.Apellido.isEmpty(), !d.Comentario.isEmpty(),
            d.Uid.has_value(),         d.Gid.has_value(),           !d.Grupo.isEmpty()};
}

}  // namespace

QString TGestorLegacy::SentenciaCrear(const QString& ANombre, const QString& APassword) const
{
    return TConversionUsuarios::SentenciaCrearUsuario(ANombre, APassword) + QStringLiteral(" USING PLUGIN ")
           + Nombre();
}

QString TGestorLegacy::SentenciaConservarCuenta(const TCuentaNueva& ACuenta)
{
    QString columnas = QStringLiteral("PLG$USER_NAME, PLG$PASSWD");
    QString valores = QStringLiteral(":NOMBRE, :PASSWD");
    const std::vector<bool> presentes = DetallesPresentes(ACuenta);
    for (size_t i = 0; i < presentes.size(); ++i) {
        if (!presentes[i])
            continue;
        columnas += QStringLiteral(", ") + QLatin1String(ColumnasDetalle[i].Columna);
        valores += QStringLiteral(", :") + QLatin1String(ColumnasDetalle[i].Parametro);
    }
    return QStringLiteral("INSERT INTO PLG$USERS (") + columnas + QStringLiteral(") VALUES (") + valores
           + QLatin1Char(')');
}

QByteArray TGestorLegacy::FormaGuardada(const QString& ANombre, const QString& APassword, const QByteArray& ASal)
{
    QByteArray sal = ASal;
    if (sal.isEmpty()) {
        QByteArray azar(9, '\0');
        for (char& c : azar)
            c = static_cast<char>(QRandomGenerator::system()->bounded(256));
        sal = azar.toBase64();
    }
    sal = sal.left(12).leftJustified(12, '=');
    return sal
           + QCryptographicHash::hash(sal + ANombre.toUtf8() + CryptLegacy(APassword.toUtf8()), QCryptographicHash::Sha1)
                 .toBase64();
}

void TGestorLegacy::Crear(TSesionPaso& ASesion, const TCuentaNueva& ACuenta) const
{
    TzunDAQuery& q = ASesion.GetQuery();
    if (!FEscribeTabla && ACuenta.Guardada.isEmpty()) {
        ASesion.Ejecutar(SentenciaCrear(ACuenta.Nombre, ACuenta.Password));
        return;
    }
    SinNulos(ACuenta);
    q.GetSQL()->Clear();
    q.GetSQL()->Add(SentenciaConservarCuenta(ACuenta));
    q.ParamByName(QStringLiteral("NOMBRE"))->SetAsString(ACuenta.Nombre);
    const QByteArray guardada =
        ACuenta.Guardada.isEmpty() ? FormaGuardada(ACuenta.Nombre, ACuenta.Password) : ACuenta.Guardada;
    q.ParamByName(QStringLiteral("PASSWD"))->SetAsString(QString::fromLatin1(guardada));
    const std::vector<bool> presentes = DetallesPresentes(ACuenta);
    if (ACuenta.Detalles) {
        const TDetallesCuenta& d = *ACuenta.Detalles;
        const QString textos[] = {d.PrimerNombre, d.SegundoNombre, d.Apellido, d.Comentario};
        for (size_t i = 0; i < presentes.size(); ++i) {
            if (!presentes[i])
                continue;
            TzunDAParam* p = q.ParamByName(QLatin1String(ColumnasDetalle[i].Parametro));
            if (i < std::size(textos))
                p->SetAsString(textos[i]);
            else if (i == 4)
                p->SetAsInteger(static_cast<int>(*d.Uid));
            else if (i == 5)
                p->SetAsInteger(static_cast<int>(*d.Gid));
            else
                p->SetAsString(d.Grupo);
        }
    }
    q.ExecQuery();
    // Legacy_UserManager's administrators are the members of RDB$ADMIN in
    // the security database.
    if (ACuenta.Detalles && ACuenta.Detalles->Administrador)
        ASesion.Ejecutar(QStringLiteral("GRANT RDB$ADMIN TO USER ") + TConversionUsuarios::Identificador(ACuenta.Nombre));
}

QStringList TGestorLegacy::AjustesQueFaltan(const TConfiguracionFirebird& AConf, const QString& AArchivo) const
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
    // names; accounts written into the table itself need no such line.
    if (!FEscribeTabla) {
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
    return tr(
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
    return guardada == FormaGuardada(QStringLiteral("SYSDBA"), QStringLiteral("masterkey"), guardada.left(12));
}
