#include "conversion/InformeConversion.h"

#include <QStringList>

QString CampoCsv(const QString& AValor)
{
    QString v = AValor;
    if (!v.isEmpty()) {
        const QChar c = v.front();
        if (c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('@')
            || c == QLatin1Char('\t') || c == QLatin1Char('\r'))
            v.prepend(QLatin1Char('\''));
    }
    const bool comillas = v.contains(QLatin1Char(',')) || v.contains(QLatin1Char('"')) || v.contains(QLatin1Char('\r'))
                          || v.contains(QLatin1Char('\n')) || (!v.isEmpty() && (v.front().isSpace() || v.back().isSpace()));
    if (!comillas)
        return v;
    v.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

QByteArray CabeceraInformeCsv() { return QByteArrayLiteral("\xEF\xBB\xBFusuario,estado,motivo\r\n"); }

bool EscribirInformeCsv(QIODevice& ADestino, const std::vector<TCuentaConvertida>& ACuentas)
{
    QString texto;
    for (const TCuentaConvertida& c : ACuentas) {
        texto += CampoCsv(c.Nombre) + QLatin1Char(',') + CampoCsv(TextoEstadoCuenta(c.Estado)) + QLatin1Char(',')
                 + CampoCsv(c.Motivo) + QStringLiteral("\r\n");
    }
    const QByteArray bytes = CabeceraInformeCsv() + texto.toUtf8();
    return ADestino.write(bytes) == bytes.size();
}
