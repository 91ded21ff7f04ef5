#pragma once
// The conversion window: the two security database paths and the buttons that
// run or abandon the conversion. It is a face over the conversion
// (TConversionUsuarios): the convert button hands the boxes' paths to the
// run, whose steps and boxes are the conversion's; the window adds the
// progress dialog of the account creation.

#include "conversion/ConversionUsuarios.h"
#include "platform/Platform.h"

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

class TZelmoraForm : public QDialog {
    Q_OBJECT
public:
    explicit TZelmoraForm(QWidget* AOwner = nullptr);
    ~TZelmoraForm() override;

    // The window's title, which the program also takes as its name.
    static QString Titulo();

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

    // The conversion the window runs.
    TConversionUsuarios& GetConversion() { return *FConversion; }
    // The standard installation folders found when the window was made,
    // where the browse dialogs begin.
    QString GetRuta25x() const { return FInstalaciones.Ruta25x; }
    QString GetRuta30x() const { return FInstalaciones.Ruta30x; }
    // What the boxes give the run: their paths, made absolute from the
    // working folder.
    TEleccionesConversion Elecciones() const;
    // The progress dialog of the account creation, while it exists.
    QProgressDialog* GetProgreso() const { return FProgreso; }

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;

private:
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
    TInstalaciones FInstalaciones;
    QProgressDialog* FProgreso = nullptr;
    bool FCentrado = false;
    // Set once the window has been closed: a run that is waiting for a leftover
    // server to go away stops there instead of going on behind a closed window.
    bool FCerrada = false;
};
