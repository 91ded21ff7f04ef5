#pragma once
// The private file of the random first passwords of one creation: made once
// in the working folder, readable by its owner alone from the start and never
// over a file that exists; a header line, then one line per account created
// (its name exactly as the server has it, quoted where CSV needs it but with
// no formula guard, a comma, the password). Each line is on
// disk before its account is committed, so that no account is made whose
// password is recorded nowhere; the line of an account whose commit then fails
// is taken out again. Lines end with CR LF.

#include <QCoreApplication>
#include <QString>
#include <memory>

class QDateTime;
class QFile;

class TArchivoPasswords {
    Q_DECLARE_TR_FUNCTIONS(TArchivoPasswords)
public:
    TArchivoPasswords();
    ~TArchivoPasswords();
    TArchivoPasswords(const TArchivoPasswords&) = delete;
    TArchivoPasswords& operator=(const TArchivoPasswords&) = delete;

    // The name of the passwords file for a run started at that moment.
    static QString NombreArchivo(const QDateTime& AMomento);
    // A random password: 20 letters and digits from the system's
    // cryptographic source.
    static QString PasswordAleatoria();
    // The line about the passwords file ARuta that follows the texts of a
    // creation; empty when there is no file.
    static QString Nota(const QString& ARuta);

    // Makes the file, named for this moment, in the current folder and writes
    // its header. False, with the reason in AError, when it exists or cannot
    // be made or written.
    bool Crear(QString& AError);
    // The file's path: empty until it is made, and when it could not be made.
    QString GetRuta() const { return FRuta; }
    // Writes the line of an account about to be committed and puts it on disk
    // (fsync); raises when the file refuses it, and then leaves the file as it
    // was before the line.
    void AgregarCuenta(const QString& ANombre, const QString& APassword);
    // Takes the line written last out again: its account was not committed.
    // Raises when the file cannot be cut back.
    void QuitarUltimaCuenta();

private:
    std::unique_ptr<QFile> FArchivo;
    QString FRuta;
    // The file's size before the last line, while that line can be taken out.
    qint64 FAntesDeLaUltima = -1;
};
