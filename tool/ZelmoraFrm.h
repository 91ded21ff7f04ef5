#pragma once
// The conversion window: the two security database paths, the buttons that run
// or abandon the conversion, and the conversion steps, which are its methods.

#include "platform/Platform.h"
#include "rtl/StringList.h"

#include <QDialog>
#include <QString>
#include <memory>

class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class TOpenDialog;
class TzunDADatabase;

class TZelmoraForm : public QDialog {
    Q_OBJECT
public:
    explicit TZelmoraForm(QWidget* AOwner = nullptr);
    ~TZelmoraForm() override;

    // Controls, named as their object names.
    QLabel* lblInfo = nullptr;
    QPushButton* btnConvertir = nullptr;
    QPushButton* btnCancelar = nullptr;
    QGroupBox* gbSecurity = nullptr;
    QLabel* lblSecurity = nullptr;
    QLineEdit* edtSecurityAnterior = nullptr;
    QPushButton* btnExaminar = nullptr;
    QLabel* lblSecurity2 = nullptr;
    QLineEdit* edtSecurity30 = nullptr;
    QPushButton* btnExaminar2 = nullptr;
    TOpenDialog* OpenDialog = nullptr;
    TOpenDialog* OpenDialog2 = nullptr;

    // Handlers.
    void btnExaminarClick();
    void btnExaminar2Click();
    void btnCancelarClick();
    void btnConvertirClick();

    // The conversion steps. Each step that returns a truth value shows its own
    // error box when it returns false.
    bool ValidarBasesDeDatos();
    bool LeerConfiguracion();
    bool VerificarVersionServidor();
    bool ProcesoEnEjecucion(const QString& ANombreImagen);
    void DetenerServidor25();
    bool LeerSeguridadAnterior();
    // Reads the account names of the old security database into
    // FListaUsuarios; raises on failure.
    virtual void LeerUsuariosAnteriores();
    bool CrearUsuarios30();

    // The state the steps share, for inspection.
    const TStringList& GetListaUsuarios() const { return *FListaUsuarios; }
    bool GetServidor25Registrado() const { return FProcIdFBServer25 != nullptr; }
    qint64 GetProcIdFBServer25() const;
    QString GetRuta25x() const { return FRuta25x; }
    QString GetRuta30x() const { return FRuta30x; }
    QString GetPuerto25() const { return FPuerto25; }
    QString GetPassword25() const { return FPassword25; }
    QString GetPassword30() const { return FPassword30; }

    // Fixed names of the private legacy server and of the configuration.
    static QString NombreImagenServidor25();
    static QString RutaServidor25();
    static QString NombreConfiguracion();
    // Connection string of a database on the local Firebird 3.0 server.
    static QString CadenaConexionLocal30(const QString& ARuta);
    // Connection string of a database on the private legacy server.
    static QString CadenaConexionServidor25(const QString& APuerto, const QString& ARuta);
    // The statements that create an account and grant it the right to create databases.
    static QString SentenciaCrearUsuario(const QString& ANombre);
    static QString SentenciaOtorgarCreacion(const QString& ANombre);

protected:
    struct TVersionServidor {
        int Major = 0;
        int Minor = 0;
        int Release = 0;
    };
    // The server version as the open connection reports it.
    virtual TVersionServidor LeerVersionServidor(TzunDADatabase& ADatabase);

    void keyPressEvent(QKeyEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;

private:
    void CrearControles();
    void FormCreate();
    void FormDestroy() noexcept;
    void MostrarError(const QString& ATexto);
    void MostrarInformacion(const QString& ATexto);
    // Runs a handler; a failure escaping it is shown in an error box.
    template <class F>
    void Protegido(F&& AHandler);

    std::unique_ptr<TStringList> FListaUsuarios;
    std::unique_ptr<TProcessHandle> FProcIdFBServer25;
    QString FRuta25x;
    QString FRuta30x;
    QString FPuerto25;
    QString FPassword30;
    QString FPassword25;
    bool FCentrado = false;
    // Set once the window has been closed: a run that is waiting for a leftover
    // server to go away stops there instead of going on behind a closed window.
    bool FCerrada = false;
};
