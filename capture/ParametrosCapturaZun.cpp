#include "capture/ParametrosCapturaZun.h"

#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"

#include <QByteArray>
#include <QFile>
#include <QPointer>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringView>
#include <vector>

const QString TzunParametrosCaptura::PrefijoPrecedencia = QStringLiteral("@Pre:");
const QString TzunParametrosCaptura::SeparadorLinea = QStringLiteral("\u001Ezun\u001F");

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString ErrorNoExiste(const QString& AParamName)
{
    return QStringLiteral("Error en TzunParametrosCaptura.SetParamPrecedencia, el parámetro ") + AParamName +
           QStringLiteral(" no existe.");
}

const QString kErrorPrecedencia =
    QStringLiteral("Error en TzunParametrosCaptura.SetParamPrecedencia, la precedencia es incorrecta.");
const QString kErrorIndice = QStringLiteral("Error en TzunParametrosCaptura. Indice fuera de rango.");
const QString kErrorListaVacia = QStringLiteral(
    "No fue posible guardar el archivo, debido a que la lista de parámetros se encuentra vacía");

}  // namespace

TzunParametrosCaptura::TzunParametrosCaptura() : FPrecedenciaDefault(QStringLiteral("U")) {}

TzunParametrosCaptura::~TzunParametrosCaptura() { LiberaObjetos(); }

// ---------------------------------------------------------------------------
// Lines and lookup

int TzunParametrosCaptura::IndexOfParam(const QString& AParamName) const
{
    const qsizetype len = AParamName.size();
    const int count = FLista.GetCount();
    for (int i = 0; i < count; ++i) {
        const QString s = FLista.GetString(i);
        if (s.size() <= len || s[len] != u'=')
            continue;
        const QStringView prefix = QStringView(s).left(len);
        // Identical texts are equal under any comparison rule; only the
        // others need the (slower) locale-aware comparison of the list.
        if (prefix == AParamName || FLista.CompareStrings(prefix.toString(), AParamName) == 0)
            return i;
    }
    return -1;
}

void TzunParametrosCaptura::AgregaOReemplaza(const QString& ANombre, const QString& AValor)
{
    const int i = IndexOfParam(ANombre);
    if (i < 0) {
        FLista.Add(ANombre + u'=' + AValor);
        return;
    }
    // The line keeps its own spelling of the name (the letter case in which it
    // was first stored) over the length that matched, its position and its
    // object. Taking the matched length rather than the text before the first
    // "=" keeps a name that itself holds "=" whole.
    const QString propio = FLista.GetString(i).left(ANombre.size());
    FLista.SetString(i, propio + u'=' + AValor);
}

QString TzunParametrosCaptura::CodificaSaltos(const QString& AValue)
{
    QString s = AValue;
    s.replace(kCrLf, SeparadorLinea);
    s.replace(u'\r', SeparadorLinea);
    s.replace(u'\n', SeparadorLinea);
    return s;
}

QString TzunParametrosCaptura::DecodificaSaltos(const QString& AValue)
{
    QString s = AValue;
    s.replace(SeparadorLinea, kCrLf);
    return s;
}

// ---------------------------------------------------------------------------
// Writing

void TzunParametrosCaptura::SetParamValue(const QString& AParamName, const QString& AParamValue,
                                          const QString& APrecedencia)
{
    QString nombre = AParamName;
    nombre.replace(kCrLf, SeparadorLinea);
    AgregaOReemplaza(nombre, CodificaSaltos(AParamValue));
    if (!APrecedencia.isEmpty())
        SetParamPrecedencia(AParamName, APrecedencia);
}

void TzunParametrosCaptura::SetParamPrecedencia(const QString& AParamName, const QString& APrecedencia)
{
    if (IndexOfParam(AParamName) < 0)
        throw Exception(ErrorNoExiste(AParamName));
    if (APrecedencia.isEmpty() || (APrecedencia[0] != u'P' && APrecedencia[0] != u'U'))
        throw Exception(kErrorPrecedencia);
    // Line breaks are encoded as in values, so that a mark stays one line of
    // the text form; reading the mark decodes them again.
    AgregaOReemplaza(PrefijoPrecedencia + AParamName, CodificaSaltos(APrecedencia));
}

void TzunParametrosCaptura::SetParamObject(const QString& AParamName, QObject* AObjeto)
{
    int i = IndexOfParam(AParamName);
    if (i < 0) {
        AgregaOReemplaza(AParamName, QString());
        i = IndexOfParam(AParamName);
    }
    if (i >= 0)
        FLista.SetObject(i, AObjeto);
}

// ---------------------------------------------------------------------------
// Reading

QString TzunParametrosCaptura::GetParamName(int Index) const
{
    if (Index < 0 || Index >= FLista.GetCount())
        throw Exception(kErrorIndice);
    return FLista.GetName(Index);
}

QString TzunParametrosCaptura::GetParamValue(const QString& AParamName) const
{
    const int i = IndexOfParam(AParamName);
    if (i < 0)
        return QString();
    return DecodificaSaltos(FLista.GetString(i).mid(AParamName.size() + 1));
}

QString TzunParametrosCaptura::GetParamValue(int Index) const { return GetParamValue(GetParamName(Index)); }

QString TzunParametrosCaptura::GetParamPrecedencia(const QString& AParamName) const
{
    if (AParamName.startsWith(PrefijoPrecedencia, Qt::CaseSensitive))
        return GetParamValue(AParamName);
    const QString marca = GetParamValue(PrefijoPrecedencia + AParamName);
    return marca.isEmpty() ? FPrecedenciaDefault : marca;
}

QString TzunParametrosCaptura::GetParamPrecedencia(int Index) const
{
    return GetParamPrecedencia(GetParamName(Index));
}

QObject* TzunParametrosCaptura::GetParamObject(const QString& AParamName) const
{
    const int i = IndexOfParam(AParamName);
    return i < 0 ? nullptr : FLista.GetObject(i);
}

QObject* TzunParametrosCaptura::GetParamObject(int Index) const { return GetParamObject(GetParamName(Index)); }

bool TzunParametrosCaptura::ParamExists(const QString& AParamName) const { return IndexOfParam(AParamName) >= 0; }

QString TzunParametrosCaptura::CalcParamDefault(const QString& AParamName, const QString& UltimoValorCapturado) const
{
    const QString guardado = GetParamValue(AParamName);
    if (rtl::UpperCaseInvariant(guardado) == QLatin1String("@NULL"))
        return QString();
    if (GetParamPrecedencia(AParamName) == QLatin1String("P"))
        return guardado.isEmpty() ? UltimoValorCapturado : guardado;
    return UltimoValorCapturado.isEmpty() ? guardado : UltimoValorCapturado;
}

// ---------------------------------------------------------------------------
// Removing

void TzunParametrosCaptura::DeleteParam(const QString& AParamName)
{
    const int i = IndexOfParam(AParamName);
    if (i >= 0)
        FLista.Delete(i);
}

void TzunParametrosCaptura::LiberaObjetos()
{
    // Each object once, in line order, and only while it still lives: an
    // object may sit on two lines, or be a Qt child of an object freed before
    // it; its guarded pointers all turn null when it is destroyed. The lines
    // are removed before anything is freed, so that no line refers to a freed
    // object while destructors run.
    std::vector<QPointer<QObject>> objetos;
    for (int i = 0; i < FLista.GetCount(); ++i)
        if (QObject* o = FLista.GetObject(i))
            objetos.emplace_back(o);
    FLista.Clear();
    for (const QPointer<QObject>& o : objetos)
        delete o.data();
}

void TzunParametrosCaptura::Clear(bool LiberarObjetos)
{
    if (LiberarObjetos)
        LiberaObjetos();
    else
        FLista.Clear();
}

// ---------------------------------------------------------------------------
// Text form and files

QString TzunParametrosCaptura::GetParamsText() const { return FLista.GetText(); }

void TzunParametrosCaptura::SetParamsText(const QString& Value)
{
    Clear(true);
    FLista.SetText(Value);
}

bool TzunParametrosCaptura::SaveToFile(const QString& AFileName, QString& AMsgError)
{
    if (FLista.GetCount() == 0) {
        AMsgError = kErrorListaVacia;
        return false;
    }
    QStringEncoder encoder(FCodificacion,
                           FConBOM ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    const QByteArray datos = encoder.encode(FLista.GetText());

    QFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFCreateError(rtl::FileCreateErrorText(AFileName, file.errorString()));
    if (file.write(datos) != datos.size() || !file.flush())
        throw EFCreateError(rtl::FileCreateErrorText(AFileName, file.errorString()));
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw EFCreateError(rtl::FileCreateErrorText(AFileName, file.errorString()));
    return true;
}

bool TzunParametrosCaptura::LoadFromFile(const QString& AFileName)
{
    FLista.Clear();

    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(rtl::FileOpenErrorText(AFileName, file.errorString()));
    const QByteArray datos = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError(rtl::FileOpenErrorText(AFileName, file.errorString()));

    QStringConverter::Encoding codificacion = QStringConverter::System;
    qsizetype bom = 0;
    if (datos.startsWith("\xEF\xBB\xBF")) {
        codificacion = QStringConverter::Utf8;
        bom = 3;
    } else if (datos.startsWith("\xFF\xFE")) {
        codificacion = QStringConverter::Utf16LE;
        bom = 2;
    } else if (datos.startsWith("\xFE\xFF")) {
        codificacion = QStringConverter::Utf16BE;
        bom = 2;
    }
    // The mark found has been taken off; a second one right after it is text.
    // Stateless: a sequence cut short at the end of the file becomes a
    // replacement character instead of vanishing.
    QStringDecoder decoder(codificacion,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    const QString texto = decoder.decode(QByteArrayView(datos).sliced(bom));

    FCodificacion = codificacion;
    FConBOM = bom > 0;
    FLista.SetText(texto);
    return true;
}
