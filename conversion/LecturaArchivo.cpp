#include "conversion/LecturaArchivo.h"

#include "conversion/ConversionUsuarios.h"
#include "conversion/LecturaAnterior.h"

#include "ods/DatabaseFile.h"
#include "platform/Platform.h"
#include "rtl/Exceptions.h"

#include <QSet>
#include <QStringDecoder>

#include <algorithm>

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

bool LeeCualquierArchivo()
{
    return TPlatform::Current().GetEnvironmentVariable(QStringLiteral("ZUN_TEST_ANY_OLD_FILE")) == QLatin1String("1");
}

bool EsAdministradorAnterior(const QString& ANombre)
{
    qsizetype n = ANombre.size();
    while (n > 0 && ANombre[n - 1] == QLatin1Char(' '))
        --n;
    return QStringView(ANombre).first(n) == QLatin1String("SYSDBA");
}

TCuentasDelArchivo LeerCuentasDelArchivo(const QString& ARuta, bool AConPasswords)
{
    // A request to end the program (Ctrl+C, a polite kill) stops a long read
    // between two pages.
    ods::TDatabaseFile::TOptions opciones;
    opciones.StopRequested = [] { return TPlatform::Current().TerminationRequested(); };
    // Only a regular file is read (a FIFO would block the open); a test that
    // must block there says so.
    opciones.RegularFileOnly = !LeeCualquierArchivo();
    const ods::TDatabaseFile archivo(ARuta, opciones);
    const TDisposicionSeguridad* d = nullptr;
    if (archivo.HasRelation(TDisposicionSeguridad::Version2x().Tabla)) {
        d = &TDisposicionSeguridad::Version2x();
    } else if (archivo.HasRelation(TDisposicionSeguridad::Version15().Tabla)) {
        // The 1.5 layout has the table USERS; in 2.x USERS is a view of
        // RDB$USERS, which a file that has the view must have.
        if (archivo.Kind(TDisposicionSeguridad::Version15().Tabla) != ods::TRelationKind::Table)
            throw ods::EOdsError(
                ARuta, std::nullopt,
                TLecturaArchivo::tr("USERS no es una tabla y falta RDB$USERS, la tabla de cuentas de la "
                                    "que USERS es vista en Firebird 2.x"));
        d = &TDisposicionSeguridad::Version15();
    } else {
        throw Exception(TLecturaAnterior::tr("No se pudo determinar el nombre de la tabla de usuarios."));
    }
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
    archivo.VisitRows(tabla, leidas, [&](ods::TDatabaseFile::TRow& fila) {
        const auto valor = [&](qsizetype AColumna) -> ods::TValue* {
            const int i = lugar[AColumna];
            return i < 0 || fila[static_cast<size_t>(i)].Null ? nullptr : &fila[static_cast<size_t>(i)];
        };
        const auto texto = [&](qsizetype AColumna) -> std::optional<QString> {
            ods::TValue* v = valor(AColumna);
            if (!v)
                return std::nullopt;
            return TextoComoElCliente(std::move(v->Text), conjuntos[AColumna]);
        };
        ods::TValue* nombre = valor(0);
        // NULL <> 'SYSDBA' is not true: the server leaves such a row out too.
        if (!nombre)
            return;
        TCuentaAnterior cuenta;
        // A name whose stored bytes are no text of its character set, or
        // that holds NUL, is not an account anyone could create: it is never
        // handed on altered, but listed under its escaped form as not created.
        const bool conNulo = std::any_of(nombre->Text.cbegin(), nombre->Text.cend(), [](QChar c) { return c.isNull(); });
        if (!nombre->Valid || conNulo) {
            cuenta.Nombre = nombre->Valid ? QString(nombre->Text).replace(QChar(0), QStringLiteral("\\x00"))
                                          : nombre->Text;
            cuenta.Invalida = nombre->Valid
                                  ? TLecturaArchivo::tr("el nombre tiene un carácter nulo, que ningún servidor admite")
                                  //: \xNN stays as it is: how the name's bytes are shown.
                                  : TLecturaArchivo::tr(
                                      "el nombre guardado no es un texto válido en su juego de caracteres "
                                      "(se muestra con sus bytes como \\xNN)");
            cuentas.Cuentas.push_back(std::move(cuenta));
            return;
        }
        const QString nombreTexto = *texto(0);
        if (EsAdministradorAnterior(nombreTexto))
            return;
        cuenta.Nombre = TConversionUsuarios::NombreAlmacenado(nombreTexto);
        if (conPassword) {
            const ods::TValue* password = valor(1);
            cuenta.Password = password ? BytesGuardados(password->Text, conjuntos[1]) : QByteArray();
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
    if (d->RolAdministrador && archivo.HasRelation(QStringLiteral("RDB$USER_PRIVILEGES"))) {
        QSet<QString> administradores;
        archivo.VisitRows(QStringLiteral("RDB$USER_PRIVILEGES"),
                          {QStringLiteral("RDB$USER"), QStringLiteral("RDB$RELATION_NAME"), QStringLiteral("RDB$PRIVILEGE"),
                           QStringLiteral("RDB$USER_TYPE")},
                          [&](ods::TDatabaseFile::TRow& fila) {
                              const auto v = [&](size_t i) { return fila[i].Null ? QString() : fila[i].Text.trimmed(); };
                              if (!fila[0].Null && EsConcesionDeAdministrador(v(1), v(2), v(3)))
                                  administradores.insert(TConversionUsuarios::NombreAlmacenado(fila[0].Text));
                          });
        for (TCuentaAnterior& c : cuentas.Cuentas)
            c.Detalles.Administrador = c.Invalida.isEmpty() && administradores.contains(c.Nombre);
    }
    return cuentas;
}
