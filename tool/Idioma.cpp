#include "tool/Idioma.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>

#ifndef ZUN_TRANSLATIONS_FROM_PROGRAM
#error "ZUN_TRANSLATIONS_FROM_PROGRAM must be defined by the build"
#endif

namespace {

// The catalogue of the TIdioma that lives now, which Traducir reads.
const QTranslator* GCatalogo = nullptr;

QString CarpetaDelPrograma()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

// Loads into ACatalogo the program's catalogue of the first of AIdiomas that
// has one; its language, or empty for the source texts.
QString CargarCatalogo(QTranslator& ACatalogo, const QStringList& AIdiomas)
{
    const QStringList carpetas = TIdioma::Carpetas();
    for (const QString& idioma : AIdiomas) {
        const QLocale locale(idioma);
        // The C locale speaks the source texts: later entries do not count.
        if (locale.language() == QLocale::C)
            return {};
        // The language with its territory first (zelmora_en_US), then alone.
        const QString lengua = QLocale::languageToCode(locale.language());
        for (const QString& nombre : {locale.name(), lengua}) {
            for (const QString& carpeta : carpetas) {
                if (ACatalogo.load(QStringLiteral("zelmora_") + nombre, carpeta))
                    return lengua;
            }
        }
    }
    return {};
}

}  // namespace

QStringList TIdioma::Carpetas()
{
    const QString programa = CarpetaDelPrograma();
    return {programa + QStringLiteral("/translations"),
            QDir::cleanPath(programa + QLatin1Char('/') + QStringLiteral(ZUN_TRANSLATIONS_FROM_PROGRAM))};
}

TIdioma::TIdioma(const QStringList& AIdiomas) : FIdioma(CargarCatalogo(FPrograma, AIdiomas))
{
    GCatalogo = FIdioma.isEmpty() ? nullptr : &FPrograma;
}

TIdioma::~TIdioma()
{
    if (QCoreApplication::instance()) {
        if (FQtInstalado)
            QCoreApplication::removeTranslator(&FQt);
        if (FInstalado)
            QCoreApplication::removeTranslator(&FPrograma);
    }
    if (GCatalogo == &FPrograma)
        GCatalogo = nullptr;
}

void TIdioma::Instalar(bool AConQt)
{
    if (FIdioma.isEmpty())
        return;
    if (!FInstalado)
        FInstalado = QCoreApplication::installTranslator(&FPrograma);
    if (AConQt && !FQtInstalado
        && FQt.load(QStringLiteral("qtbase_") + FIdioma, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        FQtInstalado = QCoreApplication::installTranslator(&FQt);
}

QString TIdioma::Traducir(const char* AContexto, const char* ATexto)
{
    if (GCatalogo) {
        const QString texto = GCatalogo->translate(AContexto, ATexto);
        if (!texto.isNull())
            return texto;
    }
    return QString::fromUtf8(ATexto);
}
