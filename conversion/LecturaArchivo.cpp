#include "conversion/LecturaArchivo.h"

#include "ods/DatabaseFile.h"
#include "rtl/Exceptions.h"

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

bool EsAdministradorAnterior(const QString& ANombre)
{
    qsizetype n = ANombre.size();
    while (n > 0 && ANombre[n - 1] == QLatin1Char(' '))
        --n;
    return QStringView(ANombre).first(n) == QLatin1String("SYSDBA");
}

TCuentasDelArchivo LeerCuentasDelArchivo(const QString& ARuta, bool AConPasswords)
{
    const ods::TDatabaseFile archivo(ARuta);
    QString tabla;
    QString columna;
    QString columnaPassword;
    if (archivo.HasRelation(QStringLiteral("RDB$USERS"))) {
        tabla = QStringLiteral("RDB$USERS");
        columna = QStringLiteral("RDB$USER_NAME");
        columnaPassword = QStringLiteral("RDB$PASSWD");
    } else if (archivo.HasRelation(QStringLiteral("USERS"))) {
        // The 1.5 layout has the table USERS; in 2.x USERS is a view of
        // RDB$USERS, which a file that has the view must have.
        if (archivo.Kind(QStringLiteral("USERS")) != ods::TRelationKind::Table)
            throw ods::EOdsError(ARuta, std::nullopt,
                                 QStringLiteral("USERS no es una tabla y falta RDB$USERS, la tabla de cuentas de la que "
                                                "USERS es vista en Firebird 2.x"));
        tabla = QStringLiteral("USERS");
        columna = QStringLiteral("USER_NAME");
        columnaPassword = QStringLiteral("PASSWD");
    } else {
        throw Exception(QStringLiteral("No se pudo determinar el nombre de la tabla de usuarios."));
    }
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
    archivo.VisitRows(tabla, columnas, [&](ods::TDatabaseFile::TRow& fila) {
        ods::TValue& nombre = fila[0];
        // NULL <> 'SYSDBA' is not true: the server leaves such a row out too.
        if (nombre.Null)
            return;
        // A name whose stored bytes are no text of its character set, or
        // that holds NUL, is not an account anyone created: never hand it on
        // altered.
        if (!nombre.Valid || std::any_of(nombre.Text.cbegin(), nombre.Text.cend(), [](QChar c) { return c.isNull(); }))
            throw ods::EOdsError(ARuta, std::nullopt,
                                 QStringLiteral("el nombre de cuenta \"%1\" de %2 no es un texto válido")
                                     .arg(QString(nombre.Text).replace(QChar(0), QLatin1String("\\x00")), tabla));
        QString texto = TextoComoElCliente(std::move(nombre.Text), conjuntoNombre);
        if (EsAdministradorAnterior(texto))
            return;
        cuentas.Nombres << std::move(texto);
        if (AConPasswords) {
            const ods::TValue* password = conPassword ? &fila[1] : nullptr;
            cuentas.Passwords << (password && !password->Null ? BytesGuardados(password->Text, conjuntoPassword)
                                                              : QByteArray());
        }
    });
    return cuentas;
}
