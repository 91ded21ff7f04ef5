#include "conversion/InformeConversion.h"

#include <QStringList>

QString CampoCsvExacto(const QString& AValor)
{
    const bool comillas = AValor.contains(QLatin1Char(',')) || AValor.contains(QLatin1Char('"'))
                          || AValor.contains(QLatin1Char('\r')) || AValor.contains(QLatin1Char('\n'))
                          || (!AValor.isEmpty() && (AValor.front().isSpace() || AValor.back().isSpace()));
    if (!comillas)
        return AValor;
    // Inner quotes are doubled before the outer ones go on: a"b becomes "a""b".
    QString v = AValor;
    v.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

QString CampoCsv(const QString& AValor)
{
    // front() needs a character, hence the test for empty. For example, =1+1 becomes '=1+1, and
    // -a,b becomes "'-a,b".
    if (!AValor.isEmpty()) {
        const QChar c = AValor.front();
        if (c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('@')
            || c == QLatin1Char('\t') || c == QLatin1Char('\r'))
            return CampoCsvExacto(QLatin1Char('\'') + AValor);
    }
    return CampoCsvExacto(AValor);
}

QByteArray CabeceraInformeCsv() { return QByteArrayLiteral("\xEF\xBB\xBFusuario,estado,motivo,lectura,detalles\r\n"); }

bool EscribirInformeCsv(QIODevice& ADestino, const std::vector<TCuentaConvertida>& ACuentas,
                        const QString& ALectura)
{
    QString texto;
    const QString lectura = CampoCsv(ALectura);
    for (const TCuentaConvertida& c : ACuentas) {
        texto += CampoCsv(c.Nombre) + QLatin1Char(',') + CampoCsv(TextoEstadoCuenta(c.Estado)) + QLatin1Char(',')
                 + CampoCsv(c.Motivo) + QLatin1Char(',') + lectura + QLatin1Char(',')
                 + CampoCsv(c.Detalles.join(QLatin1Char(' '))) + QStringLiteral("\r\n");
    }
    const QByteArray bytes = CabeceraInformeCsv() + texto.toUtf8();
    return ADestino.write(bytes) == bytes.size();
}
