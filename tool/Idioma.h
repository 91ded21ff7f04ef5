#pragma once
// The user's language: the program's catalogue (zelmora_<language>.qm) and,
// for the window, Qt's own (qtbase_<language>.qm: the standard buttons of its
// boxes and dialogs). The language is the first of the locale's languages,
// as Qt reads them (LANGUAGE, else LC_ALL, LC_MESSAGES, LANG), that has a
// catalogue of the program's; C, POSIX and a language without one get the
// source texts, which are Spanish. What machines read (the report's header
// and state words, the listing's states, the --json keys, the words of
// Zelmora.ini and the command line, the exit statuses) is in no catalogue.

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTranslator>

class TIdioma {
public:
    // Chooses the language among AIdiomas (as QLocale::uiLanguages gives
    // them, first the preferred) and loads its catalogue; nothing is
    // installed yet.
    explicit TIdioma(const QStringList& AIdiomas = QLocale::system().uiLanguages());
    // Takes the catalogues out of the application, if one still has them.
    ~TIdioma();
    TIdioma(const TIdioma&) = delete;
    TIdioma& operator=(const TIdioma&) = delete;

    // The language of the catalogue ("en", "es"); empty for the source texts.
    QString Idioma() const { return FIdioma; }
    // Installs the catalogue in the application that now exists, and with
    // AConQt Qt's own of the same language.
    void Instalar(bool AConQt);

    // A text of the program's catalogue in the chosen language, also before
    // any application exists (while Qt starts its window system); its source
    // where the catalogue has none, or no TIdioma lives.
    static QString Traducir(const char* AContexto, const char* ATexto);

    // Where the catalogues are looked for, in order: translations/ beside
    // the program (a build), then the installed folder, found from the
    // program's.
    static QStringList Carpetas();

private:
    QTranslator FPrograma;  // before FIdioma, which is made by loading it
    QTranslator FQt;
    QString FIdioma;
    bool FInstalado = false;
    bool FQtInstalado = false;
};
