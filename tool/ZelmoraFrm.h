#pragma once
// The conversion window: the two security database paths, the buttons that run
// or abandon the conversion, and the conversion steps, which are its methods.
// The steps themselves are the conversion's (TConversionUsuarios); the
// window's methods hand them the paths of its edit boxes.

#include "conversion/ConversionUsuarios.h"
#include "platform/Platform.h"
#include "rtl/StringList.h"

#include <QDialog>
#include <QString>
#include <memory>

class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QProgressDialog;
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
    // Creates the accounts; while it lasts more than about a second a
    // progress dialog shows how far it is and lets the user cancel it.
    bool CrearUsuarios30();

    // The conversion the window runs, and the state its steps share.
    TConversionUsuarios& GetConversion() { return *FConversion; }
    const TStringList& GetListaUsuarios() const { return FConversion->GetListaUsuarios(); }
    bool GetServidor25Registrado() const { return FConversion->GetServidor25Registrado(); }
    qint64 GetProcIdFBServer25() const { return FConversion->GetProcIdFBServer25(); }
    QString GetRuta25x() const { return FConversion->GetRuta25x(); }
    QString GetRuta30x() const { return FConversion->GetRuta30x(); }
    QString GetPuerto25() const { return FConversion->GetPuerto25(); }
    QString GetPassword25() const { return FConversion->GetPassword25(); }
    QString GetPassword30() const { return FConversion->GetPassword30(); }
    // The progress dialog of the account creation, while it exists.
    QProgressDialog* GetProgreso() const { return FProgreso; }

protected:
    using TVersionServidor = TConversionUsuarios::TVersionServidor;
    // The server version as the open connection reports it.
    virtual TVersionServidor LeerVersionServidor(TzunDADatabase& ADatabase);

    void keyPressEvent(QKeyEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;

private:
    friend class TConversionVentana;

    void CrearControles();
    void FormCreate();
    void FormDestroy() noexcept;
    void MostrarError(const QString& ATexto);
    // Runs a handler; a failure escaping it is shown in an error box.
    template <class F>
    void Protegido(F&& AHandler);
    void Progreso(int AHechas, int ATotal, bool& ACancelar);
    void CerrarProgreso();

    std::unique_ptr<TConversionUsuarios> FConversion;
    QProgressDialog* FProgreso = nullptr;
    bool FCentrado = false;
    // Set once the window has been closed: a run that is waiting for a leftover
    // server to go away stops there instead of going on behind a closed window.
    bool FCerrada = false;
};
