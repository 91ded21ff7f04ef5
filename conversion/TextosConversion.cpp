// The conversion's fixed names, statements, option words and message texts:
// the parts of TConversionUsuarios that talk to no server and run no step.

#include "conversion/TextosConversion.h"

#include "conversion/ConversionUsuarios.h"

#include <QRegularExpression>

#include <algorithm>

namespace textosconversion {

const char* const CarpetaServidor25Relativa = "Firebird-2.5.8.27089-0.amd64";

QString TextoCrearUsuarios()
{
    return TConversionUsuarios::tr(
        "No es posible crear los usuarios en la base de datos de seguridad de Firebird 3.0.x");
}

}  // namespace textosconversion

namespace {

using textosconversion::CarpetaServidor25Relativa;
using textosconversion::TextoCrearUsuarios;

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

QString TConversionUsuarios::CarpetaServidor25()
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

QString TConversionUsuarios::Identificador(const QString& ANombre)
{
    QString ident = ANombre;
    ident.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + ident + QLatin1Char('"');
}

QString TConversionUsuarios::Literal(const QString& AValor)
{
    QString literal = AValor;
    literal.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + literal + QLatin1Char('\'');
}

QString TConversionUsuarios::SentenciaCrearUsuario(const QString& ANombre, const QString& APassword)
{
    return QStringLiteral("CREATE USER ") + Identificador(ANombre) + QStringLiteral(" PASSWORD ") + Literal(APassword);
}

QString TConversionUsuarios::NotaSysdbaDeFabrica() const
{
    if (!FSysdbaDeFabrica)
        return {};
    //: The statement after the line break stays as it is: it is what the user runs.
    return tr(
        "\rAtención: la cuenta SYSDBA de Legacy_UserManager tiene todavía la contraseña de fábrica (masterkey), "
        "que Legacy_Auth acepta. Cámbiela con:\rALTER USER SYSDBA PASSWORD '…' USING PLUGIN Legacy_UserManager");
}

// Quotes the name just as SentenciaCrearUsuario does, so both statements refer to the same
// account.
QString TConversionUsuarios::SentenciaOtorgarCreacion(const QString& ANombre)
{
    return QStringLiteral("GRANT CREATE DATABASE TO USER ") + Identificador(ANombre);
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
    // One more has a text of its own, as Spanish says it; any other count
    // takes the forms of its language.
    if (mas == 1)
        lineas << tr("y 1 cuenta más que no se creó.");
    else if (mas > 1)
        lineas << tr("y %n cuentas más que no se crearon.", nullptr, mas);
    return TextoCrearUsuarios() + tr("\rCuentas no creadas:\r") + lineas.join(QLatin1Char('\r'));
}
