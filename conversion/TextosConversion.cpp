// The conversion's fixed names, statements, option words and message texts:
// the parts of TConversionUsuarios that talk to no server and run no step.

#include "conversion/TextosConversion.h"

#include "conversion/ConversionUsuarios.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <algorithm>
#include <crypt.h>
#include <cstring>

namespace textosconversion {

// Shared by RutaServidor25 and CarpetaServidor25, so the program path and the folder path change
// together.
const char* const CarpetaServidor25Relativa = "Firebird-2.5.8.27089-0.amd64";
// First line of the message that TextoCuentasNoCreadas builds.
const QString TextoCrearUsuarios =
    QStringLiteral("No es posible crear los usuarios en la base de datos de seguridad de Firebird 3.0.x");

}  // namespace textosconversion

namespace {

using textosconversion::CarpetaServidor25Relativa;
using textosconversion::TextoCrearUsuarios;


// A name as a delimited identifier, its double quotes doubled.
QString Identificador(const QString& ANombre)
{
    // Without the doubling, a quote inside the name would end the identifier early: a"b becomes
    // "a""b". Being delimited, the name also keeps its upper and lower case.
    QString ident = ANombre;
    ident.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + ident + QLatin1Char('"');
}

// What a Firebird client sends for a legacy login: the DES crypt of the
// password with the fixed salt "9z", less the salt (11 characters). Only the
// first 8 characters of the password count.
QByteArray CryptLegacy(const QByteArray& APassword)
{
    // crypt_r keeps its working state and its result in this caller-owned block, which must start
    // zeroed.
    struct crypt_data datos {};
    const char* c = ::crypt_r(APassword.constData(), "9z", &datos);
    // A DES crypt has 13 characters, 2 of salt and 11 of hash. A null or a short failure mark
    // yields an empty array, which callers must test for.
    if (!c || std::strlen(c) != 13)
        return {};
    // The pointer leads into datos, so the characters are copied out before that block goes away.
    return QByteArray(c + 2);
}

}  // namespace

// ---------------------------------------------------------------------------
// Fixed names and statements

QString TConversionUsuarios::NombreImagenServidor25() { return QStringLiteral("fbserver-zun-migr2019.exe"); }

// Relative to the working directory, so it resolves while that is the folder holding the server's
// own folder.
QString TConversionUsuarios::RutaServidor25()
{
    return QStringLiteral("./") + QLatin1String(CarpetaServidor25Relativa) + QStringLiteral("/bin/")
           + NombreImagenServidor25();
}

// Same folder as in RutaServidor25, but spelled out from the platform's current directory instead
// of "./".
QString TConversionUsuarios::CarpetaServidor25() const
{
    TPlatform& p = TPlatform::Current();
    return p.GetCurrentDir() + p.PathDelimiter() + QLatin1String(CarpetaServidor25Relativa);
}

QString TConversionUsuarios::NombreConfiguracion() { return QStringLiteral("Zelmora.ini"); }

QString TConversionUsuarios::CadenaConexionLocal30(const QString& ARuta)
{
    // The running server over loopback on the client's default port.
    return QStringLiteral("localhost:") + ARuta;
}

// The slash introduces the port and the colon ends it: port 3051 and path /tmp/a.fdb give
// localhost/3051:/tmp/a.fdb.
QString TConversionUsuarios::CadenaConexionServidor25(const QString& APuerto, const QString& ARuta)
{
    return QStringLiteral("localhost/") + APuerto + QLatin1Char(':') + ARuta;
}

// The name doubles as the password, letter case included: ANA gives CREATE USER "ANA" PASSWORD
// 'ANA'.
QString TConversionUsuarios::SentenciaCrearUsuario(const QString& ANombre)
{
    return SentenciaCrearUsuario(ANombre, ANombre);
}

QString TConversionUsuarios::SentenciaCrearUsuario(const QString& ANombre, const QString& APassword)
{
    // The password goes in as a string literal, so each apostrophe is doubled: o'k is written
    // 'o''k'. The name follows the other quoting rule, that of Identificador.
    QString literal = APassword;
    literal.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("CREATE USER ") + Identificador(ANombre) + QStringLiteral(" PASSWORD '") + literal
           + QLatin1Char('\'');
}

QString TConversionUsuarios::SentenciaCrearUsuario(const QString& ANombre, const QString& APassword,
                                                   TGestorUsuarios AGestor)
{
    // Srp gets no USING PLUGIN clause, which leaves the choice to the server's default user
    // manager. Legacy is named explicitly, after the password.
    const QString sentencia = SentenciaCrearUsuario(ANombre, APassword);
    if (AGestor == TGestorUsuarios::Srp)
        return sentencia;
    return sentencia + QStringLiteral(" USING PLUGIN ") + NombreGestor(AGestor);
}

// The match is exact, letter case included: "srp" gives no value, and the caller decides what that
// means. The words accepted are the ones NombreGestor returns.
std::optional<TGestorUsuarios> TConversionUsuarios::GestorUsuariosDe(const QString& APalabra)
{
    if (APalabra == QLatin1String("Srp"))
        return TGestorUsuarios::Srp;
    if (APalabra == QLatin1String("Legacy_UserManager"))
        return TGestorUsuarios::Legacy;
    return std::nullopt;
}

// The result goes unquoted into the USING PLUGIN clause, so it must stay a valid plugin name.
QString TConversionUsuarios::NombreGestor(TGestorUsuarios AGestor)
{
    return AGestor == TGestorUsuarios::Legacy ? QStringLiteral("Legacy_UserManager") : QStringLiteral("Srp");
}

QString TConversionUsuarios::FirebirdConfPorDefecto() { return QStringLiteral("/etc/firebird/3.0/firebird.conf"); }

// Recomputes what the stored value would be if the password were masterkey, and compares. The
// length tells the two formats apart, so surrounding blanks are trimmed first; with them an
// 11-character value would miss its branch.
bool TConversionUsuarios::EsPasswordDeFabrica(const QByteArray& AGuardada)
{
    const QByteArray guardada = AGuardada.trimmed();
    const QByteArray cliente = CryptLegacy("masterkey");
    // Without a DES crypt there is nothing to compare with, and the answer is false, meaning not
    // recognised.
    if (cliente.isEmpty())
        return false;
    // 1.5: the client's crypt crypted once more.
    if (guardada.size() == 11)
        return guardada == CryptLegacy(cliente);
    // 2.x: a 12-character salt, then the base-64 SHA-1 of salt, name and the
    // client's crypt.
    if (guardada.size() <= 12)
        return false;
    // The salt is read back from the stored value itself, which makes the hash repeatable. A match
    // has 40 characters: 12 of salt and 28 of base-64 for the 20 bytes of SHA-1. The name in the
    // hash is fixed, so this form fits the SYSDBA account alone.
    const QByteArray sal = guardada.left(12);
    return guardada
           == sal + QCryptographicHash::hash(sal + QByteArray("SYSDBA") + cliente, QCryptographicHash::Sha1).toBase64();
}

// Empty unless FSysdbaDeFabrica is set. The leading carriage return starts a new line, so the note
// can be appended directly to another text.
QString TConversionUsuarios::NotaSysdbaDeFabrica() const
{
    if (!FSysdbaDeFabrica)
        return {};
    return QStringLiteral(
        "\rAtención: la cuenta SYSDBA de Legacy_UserManager tiene todavía la contraseña de fábrica (masterkey), que "
        "Legacy_Auth acepta. Cámbiela con:\rALTER USER SYSDBA PASSWORD '…' USING PLUGIN Legacy_UserManager");
}

// Name and password are parameters, so neither needs the quoting that the CREATE USER statements
// do. The row is written directly because CREATE USER takes a clear password, not an already
// hashed one.
QString TConversionUsuarios::SentenciaConservarCuenta()
{
    return QStringLiteral("INSERT INTO PLG$USERS (PLG$USER_NAME, PLG$PASSWD) VALUES (:NOMBRE, :PASSWD)");
}

// Kept passwords get their note whatever FGestorUsuarios says. In the other modes Legacy accounts
// get a variant about new passwords, and Srp accounts need no note, so the text is empty.
QString TConversionUsuarios::NotaPasswordsConservadas() const
{
    if (FModoPasswords != TModoPasswords::Conservada) {
        if (FGestorUsuarios != TGestorUsuarios::Legacy)
            return {};
        return QStringLiteral(
            "\rLas cuentas nuevas son de Legacy_UserManager y entran a través de Legacy_Auth: el firebird.conf del "
            "servidor Firebird 3.0 debe tener Legacy_Auth en AuthServer (AuthServer = Srp, Legacy_Auth) y WireCrypt no "
            "debe ser Required. De sus contraseñas solo cuentan los primeros 8 caracteres.");
    }
    return QStringLiteral(
        "\rLas cuentas nuevas entran con sus contraseñas anteriores a través de Legacy_Auth: el firebird.conf del "
        "servidor Firebird 3.0 debe tener Legacy_Auth en AuthServer (AuthServer = Srp, Legacy_Auth) y WireCrypt no "
        "debe ser Required. De esas contraseñas solo cuentan los primeros 8 caracteres.");
}

QString TConversionUsuarios::MotivoSinPassword() { return QStringLiteral("sin contraseña en la base anterior"); }

// Quotes the name just as SentenciaCrearUsuario does, so both statements refer to the same
// account.
QString TConversionUsuarios::SentenciaOtorgarCreacion(const QString& ANombre)
{
    return QStringLiteral("GRANT CREATE DATABASE TO USER ") + Identificador(ANombre);
}

// Exact, case-sensitive words; anything else, the empty string included, gives no value rather
// than a default.
std::optional<TModoLectura> TConversionUsuarios::ModoLecturaDe(const QString& APalabra)
{
    if (APalabra == QLatin1String("auto"))
        return TModoLectura::Automatica;
    if (APalabra == QLatin1String("server"))
        return TModoLectura::Servidor;
    if (APalabra == QLatin1String("file"))
        return TModoLectura::Archivo;
    return std::nullopt;
}

// Follows the same exact matching as ModoLecturaDe. "keep" selects the mode whose accounts
// NotaPasswordsConservadas describes as entering with their earlier passwords.
std::optional<TModoPasswords> TConversionUsuarios::ModoPasswordsDe(const QString& APalabra)
{
    if (APalabra == QLatin1String("name"))
        return TModoPasswords::Nombre;
    if (APalabra == QLatin1String("random"))
        return TModoPasswords::Aleatoria;
    if (APalabra == QLatin1String("keep"))
        return TModoPasswords::Conservada;
    return std::nullopt;
}

// Drops trailing spaces and nothing else; leading spaces and tabs stay part of the name. "ANA  "
// goes from length 5 to 3, and a name of spaces alone becomes empty.
QString TConversionUsuarios::NombreAlmacenado(const QString& ANombre)
{
    qsizetype fin = ANombre.size();
    while (fin > 0 && ANombre[fin - 1] == QLatin1Char(' '))
        --fin;
    return ANombre.left(fin);
}

namespace {

// A character that would act on the console instead of showing (line breaks,
// escape sequences, direction overrides).
bool CaracterDeControl(QChar AChar)
{
    return AChar.category() == QChar::Other_Control || AChar.category() == QChar::Other_Format;
}

}  // namespace

QString TConversionUsuarios::NombreVisible(const QString& ANombre)
{
    // One control character anywhere switches the whole name to the escaped form; other names go
    // on to the plainer test below.
    const bool control = std::any_of(ANombre.begin(), ANombre.end(), CaracterDeControl);
    if (control) {
        // Escaped, so that no name can break a line or reach the terminal as
        // a command; backslashes and quotes escaped too, so the form reads back.
        QString visible = QStringLiteral("\"");
        for (const QChar c : ANombre) {
            if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
                visible += QLatin1Char('\\') + c;
            else if (c == QLatin1Char('\n'))
                visible += QStringLiteral("\\n");
            else if (c == QLatin1Char('\r'))
                visible += QStringLiteral("\\r");
            else if (c == QLatin1Char('\t'))
                visible += QStringLiteral("\\t");
            else if (CaracterDeControl(c) && c.unicode() < 0x100)
                visible += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else if (CaracterDeControl(c))
                visible += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                visible += c;
        }
        return visible + QLatin1Char('"');
    }
    // The quotes make an empty name or blanks at either end visible. Emptiness is tested first
    // because front and back need at least one character.
    if (ANombre.isEmpty() || ANombre.front().isSpace() || ANombre.back().isSpace())
        return QLatin1Char('"') + ANombre + QLatin1Char('"');
    return ANombre;
}

QString TConversionUsuarios::LineaEspecifica(const QString& AMensaje)
{
    // Splitting at either character turns a CR LF pair into an empty part, which is skipped.
    const QStringList lineas = AMensaje.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
    // Searches from the end for the last line with visible text: "a", "b" and a line of blanks
    // give "b". Blank lines survive the split, hence the trim before the test.
    for (qsizetype i = lineas.size() - 1; i >= 0; --i) {
        const QString l = lineas[i].trimmed();
        if (!l.isEmpty())
            return l;
    }
    return {};
}

// Lists failed accounts up to MaxCuentasListadas and counts the rest: with a limit of 10, 12
// failures give ten lines and "y 2 cuentas más". The heading is returned even when no account
// failed, so callers check that beforehand.
QString TConversionUsuarios::TextoCuentasNoCreadas(const std::vector<TCuentaConvertida>& ACuentas)
{
    QStringList lineas;
    int mas = 0;
    for (const TCuentaConvertida& c : ACuentas) {
        if (c.Estado != TEstadoCuenta::NoCreada)
            continue;
        if (lineas.size() < MaxCuentasListadas)
            lineas << NombreVisible(c.Nombre) + QStringLiteral(": ") + c.Motivo;
        else
            ++mas;
    }
    // One left over needs its own singular wording; with none left over no closing line is added.
    if (mas == 1)
        lineas << QStringLiteral("y 1 cuenta más que no se creó.");
    else if (mas > 1)
        lineas << QStringLiteral("y %1 cuentas más que no se crearon.").arg(mas);
    return TextoCrearUsuarios + QStringLiteral("\rCuentas no creadas:\r") + lineas.join(QLatin1Char('\r'));
}
