#include "conversion/LecturaArchivo.h"

#include "ods/DatabaseFile.h"
#include "rtl/Exceptions.h"

#include <QStringDecoder>

#include <optional>
#include <vector>

namespace {

using TFilas = std::vector<std::vector<std::optional<QString>>>;

// Character set ids as Firebird numbers them.
constexpr int CharSetNone = 0;
constexpr int CharSetOctets = 1;

qsizetype Columna(const ods::TDatabaseFile& AArchivo, const QString& ARelacion, const QString& ACampo)
{
    const qsizetype i = AArchivo.FieldNames(ARelacion).indexOf(ACampo);
    if (i < 0)
        throw Exception(QStringLiteral("La relación %1 no tiene el campo %2.").arg(ARelacion, ACampo));
    return i;
}

std::optional<QString> Valor(const std::vector<std::optional<QString>>& AFila, qsizetype AColumna)
{
    const auto i = static_cast<size_t>(AColumna);
    return i < AFila.size() ? AFila[i] : std::nullopt;
}

// The character set of a column, from its domain; NONE when the file does not
// say.
int ConjuntoCaracteres(const ods::TDatabaseFile& AArchivo, const QString& ARelacion, const QString& ACampo)
{
    const QString rf = QStringLiteral("RDB$RELATION_FIELDS");
    const qsizetype rfRelacion = Columna(AArchivo, rf, QStringLiteral("RDB$RELATION_NAME"));
    const qsizetype rfCampo = Columna(AArchivo, rf, QStringLiteral("RDB$FIELD_NAME"));
    const qsizetype rfDominio = Columna(AArchivo, rf, QStringLiteral("RDB$FIELD_SOURCE"));
    std::optional<QString> dominio;
    for (const auto& fila : AArchivo.ReadRows(rf)) {
        if (Valor(fila, rfRelacion) == ARelacion && Valor(fila, rfCampo) == ACampo) {
            dominio = Valor(fila, rfDominio);
            break;
        }
    }
    if (!dominio)
        return CharSetNone;
    const QString f = QStringLiteral("RDB$FIELDS");
    const qsizetype fNombre = Columna(AArchivo, f, QStringLiteral("RDB$FIELD_NAME"));
    const qsizetype fConjunto = Columna(AArchivo, f, QStringLiteral("RDB$CHARACTER_SET_ID"));
    for (const auto& fila : AArchivo.ReadRows(f)) {
        if (Valor(fila, fNombre) == dominio) {
            const std::optional<QString> id = Valor(fila, fConjunto);
            return id ? id->toInt() : CharSetNone;
        }
    }
    return CharSetNone;
}

// The reader gives the bytes of NONE and OCTETS as Latin-1; a server read
// through the client gives NONE as UTF-8 when its bytes are valid UTF-8 (the
// layer's rule), so the name reads the same both ways.
QString TextoComoElCliente(const QString& AValor, int ACharSet)
{
    if (ACharSet != CharSetNone)
        return AValor;
    const QByteArray bytes = AValor.toLatin1();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texto = utf8(bytes);
    return utf8.hasError() ? AValor : texto;
}

QByteArray BytesGuardados(const QString& AValor, int ACharSet)
{
    return ACharSet == CharSetNone || ACharSet == CharSetOctets ? AValor.toLatin1() : AValor.toUtf8();
}

}  // namespace

bool EsAdministradorAnterior(const QString& ANombre)
{
    qsizetype n = ANombre.size();
    while (n > 0 && ANombre[n - 1] == QLatin1Char(' '))
        --n;
    return QStringView(ANombre).first(n) == QLatin1String("SYSDBA");
}

TCuentasDelArchivo LeerCuentasDelArchivo(const QString& ARuta)
{
    const ods::TDatabaseFile archivo(ARuta);
    const QStringList relaciones = archivo.RelationNames();
    QString tabla;
    QString columna;
    QString columnaPassword;
    if (relaciones.contains(QStringLiteral("RDB$USERS"))) {
        tabla = QStringLiteral("RDB$USERS");
        columna = QStringLiteral("RDB$USER_NAME");
        columnaPassword = QStringLiteral("RDB$PASSWD");
    } else if (relaciones.contains(QStringLiteral("USERS"))) {
        tabla = QStringLiteral("USERS");
        columna = QStringLiteral("USER_NAME");
        columnaPassword = QStringLiteral("PASSWD");
    } else {
        throw Exception(QStringLiteral("No se pudo determinar el nombre de la tabla de usuarios."));
    }
    const qsizetype iNombre = Columna(archivo, tabla, columna);
    const qsizetype iPassword = archivo.FieldNames(tabla).indexOf(columnaPassword);
    const int conjuntoNombre = ConjuntoCaracteres(archivo, tabla, columna);
    const int conjuntoPassword = iPassword < 0 ? CharSetOctets : ConjuntoCaracteres(archivo, tabla, columnaPassword);

    TCuentasDelArchivo cuentas;
    cuentas.OdsMajor = archivo.OdsMajor();
    cuentas.OdsMinor = archivo.OdsMinor();
    for (const auto& fila : archivo.ReadRows(tabla)) {
        const std::optional<QString> nombre = Valor(fila, iNombre);
        // NULL <> 'SYSDBA' is not true: the server leaves such a row out too.
        if (!nombre)
            continue;
        const QString texto = TextoComoElCliente(*nombre, conjuntoNombre);
        if (EsAdministradorAnterior(texto))
            continue;
        cuentas.Nombres << texto;
        const std::optional<QString> password = iPassword < 0 ? std::nullopt : Valor(fila, iPassword);
        cuentas.Passwords << (password ? BytesGuardados(*password, conjuntoPassword) : QByteArray());
    }
    return cuentas;
}
