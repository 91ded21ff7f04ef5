#include "conversion/LecturaArchivo.h"

#include "conversion/ConversionUsuarios.h"
#include "conversion/LecturaAnterior.h"

#include "ods/Database.h"
#include "rtl/Exceptions.h"

#include <QSet>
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
    const QStringList campos = archivo.FieldNames(tabla);
    // Only the columns asked for are read, and of the details those the
    // relation has: the rest of each row is never made. The name first, the
    // password (when asked) second.
    const bool conPassword = AConPasswords && campos.contains(d->ColumnaPassword);
    QStringList columnas{d->ColumnaNombre};
    if (conPassword)
        columnas << d->ColumnaPassword;
    const qsizetype primerDetalle = columnas.size();
    QList<int> conjuntos;
    for (const QString& c : d->ColumnasDetalles())
        columnas << (campos.contains(c) ? c : QString());
    for (const QString& c : columnas)
        conjuntos << (c.isEmpty() ? CharSetOctets : archivo.CharacterSet(tabla, c));
    QStringList leidas;
    for (const QString& c : columnas) {
        if (!c.isEmpty())
            leidas << c;
    }
    // Where each asked column lies in the row the reader gives (-1: absent).
    QList<int> lugar;
    for (const QString& c : columnas)
        lugar << (c.isEmpty() ? -1 : static_cast<int>(leidas.indexOf(c)));

    TCuentasDelArchivo cuentas;
    cuentas.OdsMajor = archivo.OdsMajor();
    cuentas.OdsMinor = archivo.OdsMinor();
    archivo.VisitRows(tabla, leidas, [&](std::vector<std::optional<QString>>& fila) {
        const auto texto = [&](qsizetype AColumna) -> std::optional<QString> {
            const int i = lugar[AColumna];
            if (i < 0 || !fila[static_cast<size_t>(i)])
                return std::nullopt;
            return TextoComoElCliente(std::move(*fila[static_cast<size_t>(i)]), conjuntos[AColumna]);
        };
        std::optional<QString> nombre = texto(0);
        // NULL <> 'SYSDBA' is not true: the server leaves such a row out too.
        if (!nombre || EsAdministradorAnterior(*nombre))
            return;
        TCuentaAnterior cuenta;
        cuenta.Nombre = TConversionUsuarios::NombreAlmacenado(*nombre);
        if (AConPasswords && conPassword) {
            const std::optional<QString> password = texto(1);
            cuenta.Password = password ? BytesGuardados(*password, conjuntos[1]) : QByteArray();
        }
        const auto numero = [](const std::optional<QString>& AValor) -> std::optional<qint64> {
            bool ok = false;
            const qint64 n = AValor ? AValor->trimmed().toLongLong(&ok) : 0;
            return ok ? std::optional<qint64>(n) : std::nullopt;
        };
        TDetallesCuenta& dt = cuenta.Detalles;
        dt.PrimerNombre = texto(primerDetalle).value_or(QString());
        dt.SegundoNombre = texto(primerDetalle + 1).value_or(QString());
        dt.Apellido = texto(primerDetalle + 2).value_or(QString());
        dt.Comentario = texto(primerDetalle + 3).value_or(QString());
        dt.Uid = numero(texto(primerDetalle + 4));
        dt.Gid = numero(texto(primerDetalle + 5));
        dt.Grupo = texto(primerDetalle + 6).value_or(QString());
        cuentas.Cuentas.push_back(std::move(cuenta));
    });
    if (d->RolAdministrador && relaciones.contains(QStringLiteral("RDB$USER_PRIVILEGES"))) {
        QSet<QString> administradores;
        archivo.VisitRows(QStringLiteral("RDB$USER_PRIVILEGES"),
                          {QStringLiteral("RDB$USER"), QStringLiteral("RDB$RELATION_NAME"), QStringLiteral("RDB$PRIVILEGE"),
                           QStringLiteral("RDB$USER_TYPE")},
                          [&](std::vector<std::optional<QString>>& fila) {
                              const auto valor = [&](size_t i) { return fila[i] ? fila[i]->trimmed() : QString(); };
                              if (fila[0] && EsConcesionDeAdministrador(valor(1), valor(2), valor(3)))
                                  administradores.insert(TConversionUsuarios::NombreAlmacenado(*fila[0]));
                          });
        for (TCuentaAnterior& c : cuentas.Cuentas)
            c.Detalles.Administrador = administradores.contains(c.Nombre);
    }
    return cuentas;
}
