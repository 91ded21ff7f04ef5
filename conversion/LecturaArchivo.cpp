#include "conversion/LecturaArchivo.h"

#include "conversion/LecturaAnterior.h"

#include "ods/Database.h"
#include "rtl/Exceptions.h"

#include <QStringDecoder>

#include <optional>
#include <vector>

namespace {

// Character set ids as Firebird numbers them.
constexpr int CharSetNone = 0;
constexpr int CharSetOctets = 1;

// The reader gives the bytes of NONE and OCTETS as Latin-1; a server read
// through the client gives NONE as UTF-8 when its bytes are valid UTF-8 (the
// layer's rule), so the name reads the same both ways.
QString TextoComoElCliente(QString AValor, int ACharSet)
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

TCuentasDelArchivo LeerCuentasDelArchivo(const QString& ARuta, bool AConPasswords)
{
    const ods::TDatabase archivo(ARuta);
    const QStringList relaciones = archivo.RelationNames();
    const TDisposicionSeguridad* d = nullptr;
    if (relaciones.contains(TDisposicionSeguridad::Version2x().Tabla))
        d = &TDisposicionSeguridad::Version2x();
    else if (relaciones.contains(TDisposicionSeguridad::Version15().Tabla))
        d = &TDisposicionSeguridad::Version15();
    else
        throw Exception(QStringLiteral("No se pudo determinar el nombre de la tabla de usuarios."));
    const QString& tabla = d->Tabla;
    const QString& columna = d->ColumnaNombre;
    const QString& columnaPassword = d->ColumnaPassword;
    // Only the columns asked for are read: the rest of each row is never made.
    const bool conPassword = AConPasswords && archivo.FieldNames(tabla).contains(columnaPassword);
    QStringList columnas{columna};
    if (conPassword)
        columnas << columnaPassword;
    const int conjuntoNombre = archivo.CharacterSet(tabla, columna);
    const int conjuntoPassword = conPassword ? archivo.CharacterSet(tabla, columnaPassword) : CharSetOctets;

    TCuentasDelArchivo cuentas;
    cuentas.OdsMajor = archivo.OdsMajor();
    cuentas.OdsMinor = archivo.OdsMinor();
    archivo.VisitRows(tabla, columnas, [&](std::vector<std::optional<QString>>& fila) {
        std::optional<QString>& nombre = fila[0];
        // NULL <> 'SYSDBA' is not true: the server leaves such a row out too.
        if (!nombre)
            return;
        QString texto = TextoComoElCliente(std::move(*nombre), conjuntoNombre);
        if (EsAdministradorAnterior(texto))
            return;
        cuentas.Nombres << std::move(texto);
        if (AConPasswords) {
            const std::optional<QString>& password = conPassword ? fila[1] : std::nullopt;
            cuentas.Passwords << (password ? BytesGuardados(*password, conjuntoPassword) : QByteArray());
        }
    });
    return cuentas;
}
