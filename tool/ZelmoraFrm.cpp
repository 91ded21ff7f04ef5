#include "ZelmoraFrm.h"

#include "dataaccess/DAIBCDatabase.h"
#include "dataaccess/DAIBCQuery.h"
#include "driver/IBCError.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "rtl/Exceptions.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

#ifndef ZUN_FB25_DEFAULT_PASSWORD
#error "ZUN_FB25_DEFAULT_PASSWORD must be defined by the build"
#endif

namespace {

const char* const CarpetaFirebird25 = "Firebird/Firebird_2_5/";
const char* const CarpetaFirebird30 = "Firebird/Firebird_3_0/";
const char* const CarpetaDistribucion25 = "/var/lib/firebird/2.5/system/";
const char* const CarpetaDistribucion30 = "/var/lib/firebird/3.0/system/";

// The first folder of the standard installation that exists, or empty.
QString BuscarInstalacion(TPlatform& APlatform, const QString& ACarpeta, const QString& ADistribucion)
{
    const QChar sep = APlatform.PathDelimiter();
    const QStringList candidatas{
        APlatform.GetEnvironmentVariable(QStringLiteral("PROGRAMFILES")) + sep + ACarpeta,
        APlatform.GetEnvironmentVariable(QStringLiteral("ProgramW6432")) + sep + ACarpeta,
        ADistribucion,
    };
    for (const QString& c : candidatas) {
        if (APlatform.DirectoryExists(c))
            return c;
    }
    return {};
}

QString MensajeDe(const std::exception& AError)
{
    if (const auto* e = dynamic_cast<const Exception*>(&AError))
        return e->Message();
    return QString::fromUtf8(AError.what());
}

}  // namespace

TZelmoraForm::TZelmoraForm(QWidget* AOwner) : QDialog(AOwner)
{
    CrearControles();
    FormCreate();
}

TZelmoraForm::~TZelmoraForm() { FormDestroy(); }

void TZelmoraForm::CrearControles()
{
    setObjectName(QStringLiteral("ZelmoraForm"));
    setWindowTitle(QStringLiteral("Convertir los usuarios a Firebird 3.0"));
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

    lblInfo = etiqueta(this, "lblInfo",
                       QStringLiteral("Esta herramienta convierte los usuarios del servidor Firebird de versiones "
                                      "anteriores a la versión 3.0 que requiere Corvanta 2019."),
                       QRect(8, 8, 354, 26));
    lblInfo->setWordWrap(true);
    lblInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    btnConvertir = boton(this, "btnConvertir", QStringLiteral("&Convertir"), QRect(435, 8, 75, 30));
    btnCancelar = boton(this, "btnCancelar", QStringLiteral("Cancelar"), QRect(435, 39, 75, 30));

    gbSecurity = new QGroupBox(QStringLiteral(" Ubicación de las bases de datos de usuarios "), this);
    gbSecurity->setObjectName(QStringLiteral("gbSecurity"));
    gbSecurity->setGeometry(8, 48, 409, 127);
    lblSecurity = etiqueta(gbSecurity, "lblSecurity", QStringLiteral("&Firebird 2.x ó Firebird 1.5:"),
                           QRect(12, 20, 126, 13));
    edtSecurityAnterior = edicion(gbSecurity, "edtSecurityAnterior", QRect(12, 39, 305, 21));
    btnExaminar = boton(gbSecurity, "btnExaminar", QStringLiteral("&Examinar"), QRect(323, 37, 75, 25));
    lblSecurity2 = etiqueta(gbSecurity, "lblSecurity2", QStringLiteral("Fire&bird 3.0:"), QRect(12, 72, 59, 13));
    edtSecurity30 = edicion(gbSecurity, "edtSecurity30", QRect(12, 91, 305, 21));
    btnExaminar2 = boton(gbSecurity, "btnExaminar2", QStringLiteral("E&xaminar"), QRect(323, 89, 75, 25));
    lblSecurity->setBuddy(edtSecurityAnterior);
    lblSecurity2->setBuddy(edtSecurity30);

    // Tab order: the two buttons, then the group's edit boxes and its buttons.
    setTabOrder(btnConvertir, btnCancelar);
    setTabOrder(btnCancelar, edtSecurityAnterior);
    setTabOrder(edtSecurityAnterior, edtSecurity30);
    setTabOrder(edtSecurity30, btnExaminar);
    setTabOrder(btnExaminar, btnExaminar2);
    btnConvertir->setFocus();

    const QString filtro = QStringLiteral("Firebird database|*.fdb");
    OpenDialog = new TOpenDialog(this);
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    OpenDialog->SetTitle(
        QStringLiteral("Base de datos Security2.fdb ó Security.fdb (Firebird v2.x ó Firebird v1.5)"));
    OpenDialog->SetDefaultExt(QStringLiteral("fdb"));
    OpenDialog->SetFileName(QStringLiteral("security2.fdb"));
    OpenDialog->SetFilter(filtro);
    OpenDialog2 = new TOpenDialog(this);
    OpenDialog2->setObjectName(QStringLiteral("OpenDialog2"));
    OpenDialog2->SetTitle(QStringLiteral("Base de datos Security3.fdb (Firebird v3.0)"));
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
    FProcIdFBServer25.reset();
    TPlatform& p = TPlatform::Current();
    FRuta25x = BuscarInstalacion(p, QLatin1String(CarpetaFirebird25), QLatin1String(CarpetaDistribucion25));
    edtSecurityAnterior->setText(FRuta25x.isEmpty() ? QString() : FRuta25x + QStringLiteral("security2.fdb"));
    FRuta30x = BuscarInstalacion(p, QLatin1String(CarpetaFirebird30), QLatin1String(CarpetaDistribucion30));
    edtSecurity30->setText(FRuta30x.isEmpty() ? QString() : FRuta30x + QStringLiteral("security3.fdb"));
    FListaUsuarios = std::make_unique<TStringList>();
}

void TZelmoraForm::FormDestroy() noexcept
{
    FListaUsuarios.reset();
    if (FProcIdFBServer25) {
        try {
            TPlatform::Current().TerminateProcess(*FProcIdFBServer25, 0);
        } catch (...) {
        }
        FProcIdFBServer25.reset();
    }
}

qint64 TZelmoraForm::GetProcIdFBServer25() const
{
    return FProcIdFBServer25 ? FProcIdFBServer25->ProcessId() : 0;
}

void TZelmoraForm::showEvent(QShowEvent* AEvent)
{
    if (!FCentrado) {
        FCentrado = true;
        if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
            move(s->availableGeometry().center() - rect().center());
    }
    QDialog::showEvent(AEvent);
}

void TZelmoraForm::closeEvent(QCloseEvent* AEvent)
{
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
        MostrarError(MensajeDe(e));
    } catch (...) {
        MostrarError(QStringLiteral("Error desconocido."));
    }
}

void TZelmoraForm::MostrarError(const QString& ATexto)
{
    TPlatform::Current().ShowMessageBox(TMessageKind::Error, ATexto);
}

void TZelmoraForm::MostrarInformacion(const QString& ATexto)
{
    TPlatform::Current().ShowMessageBox(TMessageKind::Information, ATexto);
}

void TZelmoraForm::btnExaminarClick()
{
    OpenDialog->SetInitialDir(FRuta25x);
    if (OpenDialog->Execute())
        edtSecurityAnterior->setText(OpenDialog->GetFileName());
}

void TZelmoraForm::btnExaminar2Click()
{
    OpenDialog2->SetInitialDir(FRuta30x);
    if (OpenDialog2->Execute())
        edtSecurity30->setText(OpenDialog2->GetFileName());
}

void TZelmoraForm::btnCancelarClick() { close(); }

void TZelmoraForm::btnConvertirClick()
{
    btnConvertir->setEnabled(false);
    FCerrada = false;
    Protegido([this] {
        TPlatform& p = TPlatform::Current();
        if (ProcesoEnEjecucion(NombreImagenServidor25())) {
            DetenerServidor25();
            for (int i = 0; i < 50 && !FCerrada; ++i) {
                p.Sleep(100);
                p.ProcessMessages();
            }
            // Closed during the wait (the cancel button stays usable): the
            // user has called the conversion off.
            if (FCerrada)
                return;
        }
        if (ValidarBasesDeDatos() && LeerConfiguracion() && VerificarVersionServidor() && LeerSeguridadAnterior()
            && CrearUsuarios30()) {
            MostrarInformacion(QStringLiteral("La conversión de usuarios Firebird terminó correctamente."));
            close();
        }
    });
    btnConvertir->setEnabled(true);
}

// ---------------------------------------------------------------------------
// Fixed names and statements

QString TZelmoraForm::NombreImagenServidor25() { return QStringLiteral("fbserver-zun-migr2019.exe"); }

QString TZelmoraForm::RutaServidor25()
{
    return QStringLiteral("./Firebird-2.5.8.27089-0.amd64/bin/fbserver-zun-migr2019.exe");
}

QString TZelmoraForm::NombreConfiguracion() { return QStringLiteral("Zelmora.ini"); }

QString TZelmoraForm::CadenaConexionLocal30(const QString& ARuta)
{
    // The running server over loopback on the client's default port.
    return QStringLiteral("localhost:") + ARuta;
}

QString TZelmoraForm::CadenaConexionServidor25(const QString& APuerto, const QString& ARuta)
{
    return QStringLiteral("localhost/") + APuerto + QLatin1Char(':') + ARuta;
}

QString TZelmoraForm::SentenciaCrearUsuario(const QString& ANombre)
{
    QString literal = ANombre;
    literal.replace(QLatin1Char('\''), QStringLiteral("''"));
    QString ident = ANombre;
    ident.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QStringLiteral("CREATE USER \"") + ident + QStringLiteral("\" PASSWORD '") + literal + QLatin1Char('\'');
}

QString TZelmoraForm::SentenciaOtorgarCreacion(const QString& ANombre)
{
    QString ident = ANombre;
    ident.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QStringLiteral("GRANT CREATE DATABASE TO USER \"") + ident + QLatin1Char('"');
}

// ---------------------------------------------------------------------------
// Preliminary checks and configuration

bool TZelmoraForm::ValidarBasesDeDatos()
{
    TPlatform& p = TPlatform::Current();
    if (!p.FileExists(edtSecurityAnterior->text())) {
        MostrarError(QStringLiteral("No es posible encontrar la base de datos de usuarios\r"
                                    "de la versión anterior de Firebird o no es la correcta."));
        return false;
    }
    if (!p.FileExists(edtSecurity30->text())) {
        MostrarError(QStringLiteral("No es posible encontrar la base de datos de usuarios\r"
                                    "Firebird 3.0 o no es la correcta."));
        return false;
    }
    return true;
}

bool TZelmoraForm::LeerConfiguracion()
{
    try {
        TPlatform& p = TPlatform::Current();
        const QString archivo = p.GetCurrentDir() + p.PathDelimiter() + NombreConfiguracion();
        const TIniFile ini(archivo);
        FPuerto25 = ini.ReadString(QStringLiteral("Firebird25"), QStringLiteral("puerto"), QString());
        FPassword25 = ini.ReadString(QStringLiteral("Firebird25"), QStringLiteral("sysdba_password"),
                                     QStringLiteral(ZUN_FB25_DEFAULT_PASSWORD));
        FPassword30 = ini.ReadString(QStringLiteral("Firebird30"), QStringLiteral("sysdba_password"), QString());
        return true;
    } catch (const std::exception& e) {
        MostrarError(QStringLiteral("No es posible leer el archivo de configuración de la herramienta de "
                                    "conversión de usuarios. ´Asegúrese que el archivo Zelmora.ini existe y no "
                                    "está dañado.\rError: ")
                     + MensajeDe(e));
        return false;
    }
}

// ---------------------------------------------------------------------------
// Legacy server

bool TZelmoraForm::ProcesoEnEjecucion(const QString& ANombreImagen)
{
    bool resultado = false;
    for (const TProcessEntry& e : TPlatform::Current().ProcessSnapshot()) {
        if (platform::MatchesImageName(e, ANombreImagen))
            resultado = true;
    }
    return resultado;
}

void TZelmoraForm::DetenerServidor25()
{
    try {
        TPlatform::Current().KillProcessesByImageName(NombreImagenServidor25());
    } catch (...) {
        // Nothing to report: a server that cannot be stopped shows up later.
    }
}

// ---------------------------------------------------------------------------
// Database steps

namespace {

const char* const Administrador = "sysdba";

// Releases what a step created, in the order the steps share: a transaction
// still active is committed, the transaction and the query are freed, an open
// connection is closed and freed.
void Liberar(std::unique_ptr<TzunDADatabase>& ADatabase, std::unique_ptr<TzunDATransaction>& ATransaction,
             std::unique_ptr<TzunDAQuery>& AQuery)
{
    if (ATransaction && ATransaction->GetActive())
        ATransaction->Commit();
    ATransaction.reset();
    AQuery.reset();
    if (ADatabase && ADatabase->GetConnected())
        ADatabase->Close();
    ADatabase.reset();
}

void Ejecutar(TzunDAQuery& AQuery, const QString& ASql)
{
    AQuery.GetSQL()->Add(ASql);
    AQuery.ExecQuery();
}

QString PrimeraLinea(const QString& ATexto)
{
    const qsizetype fin = ATexto.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    return fin < 0 ? ATexto : ATexto.left(fin);
}

// The server refused the account because one of that name exists already.
bool CuentaExistente(const EIBCError& AError) { return AError.HasErrorNumber(isc_unique_key_violation); }

}  // namespace

TZelmoraForm::TVersionServidor TZelmoraForm::LeerVersionServidor(TzunDADatabase& ADatabase)
{
    return {ADatabase.GetServerMajorVersion(), ADatabase.GetServerMinorVersion(), ADatabase.GetServerRelease()};
}

bool TZelmoraForm::VerificarVersionServidor()
{
    std::unique_ptr<TzunDADatabase> db;
    bool resultado = false;
    try {
        db = std::make_unique<TzunDADatabase>();
        db->SetLibraryName(QStringLiteral("fbclient30.dll"));
        db->SetDatabase(CadenaConexionLocal30(edtSecurity30->text()));
        db->SetUsername(QLatin1String(Administrador));
        db->SetPassword(FPassword30);
        db->Open();
        const TVersionServidor v = LeerVersionServidor(*db);
        if (v.Major * 1000 + v.Minor * 100 + v.Release >= 3000) {
            resultado = true;
        } else {
            MostrarError(QStringLiteral("No es posible iniciar la conversión.\rLa conversión requiere un servidor "
                                        "Firebird\rversión 3.0 o posterior ejecutándose."));
        }
    } catch (const std::exception& e) {
        MostrarError(QStringLiteral("No es posible encontrar la base de datos de usuarios\r"
                                    "Firebird 3.0 o no es la correcta.\rError: ")
                     + MensajeDe(e));
        resultado = false;
    }
    if (db && db->GetConnected())
        db->Close();
    db.reset();
    return resultado;
}

bool TZelmoraForm::LeerSeguridadAnterior()
{
    TPlatform& p = TPlatform::Current();
    try {
        std::unique_ptr<TProcessHandle> proceso =
            p.StartProcess(RutaServidor25(), {QStringLiteral("-a")}, p.GetCurrentDir(), true);
        if (proceso) {
            p.WaitForInputIdle(*proceso, FPuerto25);
            FProcIdFBServer25 = std::move(proceso);
        }
        LeerUsuariosAnteriores();
        if (FProcIdFBServer25)
            p.TerminateProcess(*FProcIdFBServer25, 0);
        FProcIdFBServer25.reset();
        return true;
    } catch (const EIBCError& e) {
        if (e.GetErrorCode() == -902) {
            MostrarError(QStringLiteral(
                "No es posible leer la base de datos de usuarios de la versión anterior de Firebird (2.x ó 1.5).\n\r"
                "Es posible que la base de datos esté en uso.\n\r"
                "Verifique que el servicio de Firebird anterior (2.x ó 1.5) esté detenido."));
        } else if (e.GetErrorCode() == -551) {
            MostrarError(QStringLiteral(
                "No es posible leer la base de datos de usuarios de la versión anterior de Firebird (2.x ó 1.5).\n\r"
                "Es necesario ejecutar esta herramienta con permisos de administrador."));
        } else {
            MostrarError(QStringLiteral("No es posible conectarse a la base de datos de seguridad de la versión "
                                        "anterior de Firebird.\rError: ")
                         + e.Message());
        }
    } catch (const std::exception& e) {
        MostrarError(QStringLiteral("No es posible conectarse a la base de datos de seguridad de la versión "
                                    "anterior de Firebird.\rError: ")
                     + MensajeDe(e));
    }
    return false;
}

void TZelmoraForm::LeerUsuariosAnteriores()
{
    auto db = std::make_unique<TzunDADatabase>();
    auto tr = std::make_unique<TzunDATransaction>();
    std::unique_ptr<TzunDAQuery> q;
    try {
        tr->SetDefaultDatabase(db.get());
        db->SetDefaultTransaction(tr.get());
        db->SetLibraryName(QStringLiteral("fbclient25.dll"));
        db->SetDatabase(CadenaConexionServidor25(FPuerto25, edtSecurityAnterior->text()));
        db->SetUsername(QLatin1String(Administrador));
        db->SetPassword(FPassword25);
        q = std::make_unique<TzunDAQuery>();
        q->SetTransaction(tr.get());
        q->SetDatabase(db.get());
        db->Open();
        tr->StartTransaction();

        QString tabla;
        QString columna;
        Ejecutar(*q, QStringLiteral("SELECT COUNT(*) AS COUNT_TABLE FROM RDB$RELATIONS R WHERE "
                                    "R.RDB$RELATION_NAME = 'RDB$USERS' "));
        if (q->FieldByName(QStringLiteral("COUNT_TABLE"))->GetAsInteger() != 0) {
            tabla = QStringLiteral("RDB$USERS");
            columna = QStringLiteral("RDB$USER_NAME");
        } else {
            q->Close();
            q->GetSQL()->Clear();
            Ejecutar(*q, QStringLiteral("SELECT COUNT(*) AS COUNT_TABLE FROM RDB$RELATIONS R WHERE "
                                        "R.RDB$RELATION_NAME = 'USERS' "));
            if (q->FieldByName(QStringLiteral("COUNT_TABLE"))->GetAsInteger() > 0) {
                tabla = QStringLiteral("USERS");
                columna = QStringLiteral("USER_NAME");
            } else {
                throw Exception(QStringLiteral("No se pudo determinar el nombre de la tabla de usuarios."));
            }
        }
        q->Close();
        q->GetSQL()->Clear();
        Ejecutar(*q, QStringLiteral("SELECT ") + columna + QStringLiteral(" FROM ") + tabla + QStringLiteral(" WHERE ")
                         + columna + QStringLiteral(" <> 'SYSDBA'"));
        FListaUsuarios->Clear();
        while (!q->GetEof()) {
            FListaUsuarios->Add(q->FieldByName(columna)->GetAsString());
            q->Next();
        }
        q->Close();
        tr->Commit();
        db->Close();
    } catch (...) {
        Liberar(db, tr, q);
        throw;
    }
    Liberar(db, tr, q);
}

bool TZelmoraForm::CrearUsuarios30()
{
    std::unique_ptr<TzunDADatabase> db;
    std::unique_ptr<TzunDATransaction> tr;
    std::unique_ptr<TzunDAQuery> q;
    bool resultado = false;
    try {
        db = std::make_unique<TzunDADatabase>();
        tr = std::make_unique<TzunDATransaction>();
        tr->SetDefaultDatabase(db.get());
        db->SetDefaultTransaction(tr.get());
        db->SetLibraryName(QStringLiteral("fbclient30.dll"));
        db->SetDatabase(CadenaConexionLocal30(edtSecurity30->text()));
        db->SetUsername(QLatin1String(Administrador));
        db->SetPassword(FPassword30);
        q = std::make_unique<TzunDAQuery>();
        q->SetTransaction(tr.get());
        q->SetDatabase(db.get());
        db->Open();

        // Accounts that could not be created for a reason other than existing already.
        QStringList noCreadas;
        for (int i = 0; i < FListaUsuarios->GetCount(); ++i) {
            const QString nombre = FListaUsuarios->GetString(i);
            try {
                tr->StartTransaction();
                q->GetSQL()->Clear();
                Ejecutar(*q, SentenciaCrearUsuario(nombre));
                q->GetSQL()->Clear();
                Ejecutar(*q, SentenciaOtorgarCreacion(nombre));
                tr->Commit();
            } catch (const EIBCError& e) {
                tr->Rollback();
                if (!CuentaExistente(e))
                    noCreadas << nombre + QStringLiteral(": ") + PrimeraLinea(e.Message());
            }
        }
        db->Close();
        if (noCreadas.isEmpty()) {
            resultado = true;
        } else {
            MostrarError(QStringLiteral("No es posible crear los usuarios en la base de datos de seguridad de "
                                        "Firebird 3.0.x\rCuentas no creadas:\r")
                         + noCreadas.join(QLatin1Char('\r')));
        }
    } catch (...) {
        MostrarError(
            QStringLiteral("No es posible crear los usuarios en la base de datos de seguridad de Firebird 3.0.x"));
        resultado = false;
    }
    Liberar(db, tr, q);
    return resultado;
}
