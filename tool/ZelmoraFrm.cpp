#include "tool/ZelmoraFrm.h"

#include "platform/Dialogs.h"
#include "rtl/Exceptions.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>

TZelmoraForm::TZelmoraForm(QWidget* AOwner) : QDialog(AOwner)
{
    // The controls come first because FormCreate writes into the edit boxes.
    CrearControles();
    FormCreate();
}

// The conversion goes while the edit boxes it refers to still exist; Qt deletes child widgets
// later, in the base class destructor.
TZelmoraForm::~TZelmoraForm() { FormDestroy(); }

QString TZelmoraForm::Titulo()
{
    return tr("Convertir los usuarios a Firebird 3.0");
}

void TZelmoraForm::CrearControles()
{
    setObjectName(QStringLiteral("ZelmoraForm"));
    setWindowTitle(Titulo());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(526, 192);
    setSizeGripEnabled(false);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);

    auto boton = [](QWidget* AParent, const char* AName, const QString& AText, QRect AGeometry) {
        auto* b = new QPushButton(AText, AParent);
        b->setObjectName(QLatin1String(AName));
        b->setGeometry(AGeometry);
        b->setAutoDefault(false);
        return b;
    };
    auto etiqueta = [](QWidget* AParent, const char* AName, const QString& AText, QRect AGeometry) {
        auto* l = new QLabel(AText, AParent);
        l->setObjectName(QLatin1String(AName));
        l->setGeometry(AGeometry);
        return l;
    };
    auto edicion = [](QWidget* AParent, const char* AName, QRect AGeometry) {
        auto* e = new QLineEdit(AParent);
        e->setObjectName(QLatin1String(AName));
        e->setGeometry(AGeometry);
        return e;
    };

    // The layout is fixed pixels for Tahoma 11 px: every text of every
    // language must fit its control (tests/tool check both catalogues).
    //: Two lines at most in the window: 354 pixels of Tahoma 11 px each.
    lblInfo = etiqueta(this, "lblInfo",
                       tr("Esta herramienta convierte los usuarios del servidor Firebird de versiones anteriores a la "
                          "versión 3.0 que requiere Corvanta 2019."),
                       QRect(8, 8, 354, 26));
    lblInfo->setWordWrap(true);
    lblInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    //: A button of 75 pixels; & marks the access key, which must differ from the window's others.
    btnConvertir = boton(this, "btnConvertir", tr("&Convertir"), QRect(435, 8, 75, 30));
    //: A button of 75 pixels.
    btnCancelar = boton(this, "btnCancelar", tr("Cancelar"), QRect(435, 39, 75, 30));

    //: The title of the group of the two paths; a blank on each side.
    gbSecurity = new QGroupBox(tr(" Ubicación de las bases de datos de usuarios "), this);
    gbSecurity->setObjectName(QStringLiteral("gbSecurity"));
    gbSecurity->setGeometry(8, 48, 409, 127);
    //: A label of 126 pixels; & marks the access key.
    lblSecurity = etiqueta(gbSecurity, "lblSecurity", tr("&Firebird 2.x ó Firebird 1.5:"), QRect(12, 20, 126, 13));
    edtSecurityAnterior = edicion(gbSecurity, "edtSecurityAnterior", QRect(12, 39, 305, 21));
    //: A button of 75 pixels that opens a file dialog; & marks the access key.
    btnExaminar = boton(gbSecurity, "btnExaminar", tr("&Examinar"), QRect(323, 37, 75, 25));
    //: A label of 59 pixels; & marks the access key.
    lblSecurity2 = etiqueta(gbSecurity, "lblSecurity2", tr("Fire&bird 3.0:"), QRect(12, 72, 59, 13));
    edtSecurity30 = edicion(gbSecurity, "edtSecurity30", QRect(12, 91, 305, 21));
    //: The second browse button: the same word with another access key.
    btnExaminar2 = boton(gbSecurity, "btnExaminar2", tr("E&xaminar"), QRect(323, 89, 75, 25));
    lblSecurity->setBuddy(edtSecurityAnterior);
    lblSecurity2->setBuddy(edtSecurity30);

    // Tab order: the two buttons, then the group's edit boxes and its buttons.
    setTabOrder(btnConvertir, btnCancelar);
    setTabOrder(btnCancelar, edtSecurityAnterior);
    setTabOrder(edtSecurityAnterior, edtSecurity30);
    setTabOrder(edtSecurity30, btnExaminar);
    setTabOrder(btnExaminar, btnExaminar2);
    btnConvertir->setFocus();

    //: The file dialogs' filter: a description, then after | the pattern, which stays as it is.
    const QString filtro = tr("Firebird database|*.fdb");
    OpenDialog = new TOpenDialog(this);
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    OpenDialog->SetTitle(tr("Base de datos Security2.fdb ó Security.fdb (Firebird v2.x ó Firebird v1.5)"));
    OpenDialog->SetDefaultExt(QStringLiteral("fdb"));
    OpenDialog->SetFileName(QStringLiteral("security2.fdb"));
    OpenDialog->SetFilter(filtro);
    OpenDialog2 = new TOpenDialog(this);
    OpenDialog2->setObjectName(QStringLiteral("OpenDialog2"));
    OpenDialog2->SetTitle(tr("Base de datos Security3.fdb (Firebird v3.0)"));
    OpenDialog2->SetDefaultExt(QStringLiteral("fdb"));
    OpenDialog2->SetFileName(QStringLiteral("security3.fdb"));
    OpenDialog2->SetFilter(filtro);

    connect(btnConvertir, &QPushButton::clicked, this, [this] { btnConvertirClick(); });
    connect(btnCancelar, &QPushButton::clicked, this, [this] { Protegido([this] { btnCancelarClick(); }); });
    connect(btnExaminar, &QPushButton::clicked, this, [this] { Protegido([this] { btnExaminarClick(); }); });
    connect(btnExaminar2, &QPushButton::clicked, this, [this] { Protegido([this] { btnExaminar2Click(); }); });
}

void TZelmoraForm::FormCreate()
{
    FConversion = std::make_unique<TConversionUsuarios>();
    FConversion->OnEspera = [this](TConversionUsuarios&, bool& ACancelar) { ACancelar = FCerrada; };
    FConversion->OnProgreso = [this](TConversionUsuarios&, int AHechas, int ATotal, bool& ACancelar) {
        Progreso(AHechas, ATotal, ACancelar);
    };
    // The progress dialog goes before the box that says how the creation
    // went, which it would hide.
    FConversion->OnFinCreacion = [this](TConversionUsuarios&) { CerrarProgreso(); };
    FInstalaciones = TConversionUsuarios::BuscarInstalaciones();
    edtSecurityAnterior->setText(FInstalaciones.SecurityAnterior);
    edtSecurity30->setText(FInstalaciones.Security30);
}

void TZelmoraForm::FormDestroy() noexcept
{
    // Ends a private legacy server that a failed run left registered.
    FConversion.reset();
}

void TZelmoraForm::showEvent(QShowEvent* AEvent)
{
    // Centres on the first showing only, so a window the user has moved stays put when shown
    // again. On an available area of 1920 by 1080 at the origin the centres are 959,539 and
    // 262,95, which puts the window at 697,444.
    if (!FCentrado) {
        FCentrado = true;
        if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
            move(s->availableGeometry().center() - rect().center());
    }
    QDialog::showEvent(AEvent);
}

void TZelmoraForm::closeEvent(QCloseEvent* AEvent)
{
    // A running conversion does not stop here; it sees the flag the next time OnEspera is called.
    FCerrada = true;
    QDialog::closeEvent(AEvent);
}

void TZelmoraForm::keyPressEvent(QKeyEvent* AEvent)
{
    // Escape presses the cancel button, as in any dialog with one.
    if (AEvent->key() == Qt::Key_Escape && AEvent->modifiers() == Qt::NoModifier) {
        btnCancelar->click();
        AEvent->accept();
        return;
    }
    QDialog::keyPressEvent(AEvent);
}

template <class F>
void TZelmoraForm::Protegido(F&& AHandler)
{
    try {
        AHandler();
    } catch (const std::exception& e) {
        MostrarError(rtl::MessageOf(e));
    } catch (...) {
        // Qualified: lupdate would take the template's parameter for the class.
        MostrarError(TZelmoraForm::tr("Error desconocido."));
    }
}

void TZelmoraForm::MostrarError(const QString& ATexto)
{
    TPlatform::Current().ShowMessageBox(TMessageKind::Error, ATexto);
}

void TZelmoraForm::btnExaminarClick()
{
    OpenDialog->SetInitialDir(GetRuta25x());
    if (OpenDialog->Execute())
        edtSecurityAnterior->setText(OpenDialog->GetFileName());
}

void TZelmoraForm::btnExaminar2Click()
{
    OpenDialog2->SetInitialDir(GetRuta30x());
    if (OpenDialog2->Execute())
        edtSecurity30->setText(OpenDialog2->GetFileName());
}

void TZelmoraForm::btnCancelarClick() { close(); }

void TZelmoraForm::btnConvertirClick()
{
    btnConvertir->setEnabled(false);
    FCerrada = false;
    // Closing the window during the wait for a killed leftover server (the
    // cancel button stays usable) calls the conversion off. A failure that
    // escapes the steps is shown once the button is usable again.
    QString fallo;
    bool fallida = false;
    try {
        const TResultadoConversion resultado = FConversion->Convertir(Elecciones());
        CerrarProgreso();
        if (resultado == TResultadoConversion::Correcta)
            close();
    } catch (const std::exception& e) {
        fallida = true;
        fallo = rtl::MessageOf(e);
    } catch (...) {
        fallida = true;
        fallo = tr("Error desconocido.");
    }
    CerrarProgreso();
    btnConvertir->setEnabled(true);
    // Disabling the button moved the focus on to "Cancelar"; it comes back.
    btnConvertir->setFocus();
    if (fallida)
        MostrarError(fallo);
}

TEleccionesConversion TZelmoraForm::Elecciones() const
{
    const QString carpeta = TPlatform::Current().GetCurrentDir();
    TEleccionesConversion e;
    e.SecurityAnterior = RutaAbsoluta(edtSecurityAnterior->text(), carpeta);
    e.Security30 = RutaAbsoluta(edtSecurity30->text(), carpeta);
    return e;
}

void TZelmoraForm::CerrarProgreso()
{
    delete FProgreso;  // a child of the window, were it left
    // Progreso tells by the null pointer that no dialog is open, so it must not keep the deleted
    // address.
    FProgreso = nullptr;
}

void TZelmoraForm::Progreso(int AHechas, int ATotal, bool& ACancelar)
{
    if (AHechas == 0) {
        CerrarProgreso();
        FProgreso = new QProgressDialog(tr("Creando las cuentas en Firebird 3.0…"), tr("Cancelar"), 0, ATotal, this);
        FProgreso->setObjectName(QStringLiteral("Progreso"));
        FProgreso->setWindowTitle(windowTitle());
        FProgreso->setWindowModality(Qt::WindowModal);
        auto* barra = new QProgressBar(FProgreso);
        //: The progress bar: %v accounts made of %m; both stay as they are.
        barra->setFormat(tr("%v de %m"));
        FProgreso->setBar(barra);
        FProgreso->setRange(0, ATotal);
        FProgreso->setMinimumDuration(1000);  // only when the creation lasts
        FProgreso->setAutoReset(false);
        FProgreso->setAutoClose(false);
        FProgreso->setValue(0);
        return;
    }
    if (!FProgreso)
        return;
    FProgreso->setValue(AHechas);  // lets the window process its events
    ACancelar = FProgreso->wasCanceled();
}

