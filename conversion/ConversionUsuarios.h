#pragma once
// The account conversion without a window: the preliminary checks, the plan
// of the run, the read of the old accounts, and the creation of the accounts
// on the Firebird 3.0 server. The window and the command line are two faces
// over it: each hands it the choices it fixed and runs the same steps; every
// message reaches the user as a message box through TPlatform (on the
// console, its text).

#include "conversion/LecturaAnterior.h"
#include "conversion/PlanConversion.h"
#include "platform/Platform.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class EIBCError;
class TDetallesCuentas;
class TGestorCuentas;
class TPrimeraPassword;
class TzunDADatabase;

// What became of one account of the old database.
enum class TEstadoCuenta {
    Pendiente,  // not tried (yet)
    Creada,     // created on the Firebird 3.0 server by this run
    YaExistia,  // the server had an account of that name already: left as it was
    NoCreada,   // the server refused it, or the run stopped before it
    PorCrear,   // preview: no account of that name on the server yet
    Existente,  // preview: the server has an account of that name
    SinPassword,  // preview with kept passwords: the old account has no stored password
};

// The word that names a state in listings and reports.
QString TextoEstadoCuenta(TEstadoCuenta AEstado);

struct TCuentaConvertida {
    QString Nombre;
    TEstadoCuenta Estado = TEstadoCuenta::Pendiente;
    QString Motivo;  // why it was not created, for NoCreada
    // What a created account carried of its old details, by the report's
    // words (nombres, administrador, comentario, uid, gid, grupo).
    QStringList Detalles = {};
};

// How a run ended.
enum class TResultadoConversion {
    Correcta,          // every step returned true (the success box was shown)
    PasoFallido,       // a step showed its error box and returned false
    CuentasNoCreadas,  // everything ran, but some accounts were refused
    Cancelada,         // called off by the user
};

// The standard installation folders (each ending in a path separator) and
// the security databases in them; empty where none is found.
struct TInstalaciones {
    QString Ruta25x;
    QString Ruta30x;
    QString SecurityAnterior;
    QString Security30;
};

class TConversionUsuarios : public QObject {
    Q_OBJECT
public:
    explicit TConversionUsuarios(QObject* AOwner = nullptr);
    // Terminates a private legacy server that a failed run left registered.
    ~TConversionUsuarios() override;

    // Looks for the standard installation folders of both servers.
    static TInstalaciones BuscarInstalaciones();

    // The whole conversion with the choices a face fixed: a leftover private
    // legacy server is killed and waited for, then the steps run in order and
    // the success box is shown when all of them returned true.
    TResultadoConversion Convertir(const TEleccionesConversion& AElecciones);
    // The same checks and read, then every old account is looked up on the
    // Firebird 3.0 server (PorCrear or Existente). Nothing is created.
    TResultadoConversion VistaPrevia(const TEleccionesConversion& AElecciones);

    // The choices the steps below work with, for a caller that runs them one
    // by one; Convertir and VistaPrevia set them.
    void FijarElecciones(const TEleccionesConversion& AElecciones) { FElecciones = AElecciones; }
    const TEleccionesConversion& GetElecciones() const { return FElecciones; }

    // The steps. Each step that returns a truth value shows its own error box
    // when it returns false.
    bool ValidarBasesDeDatos();
    // Makes the plan of the run from the choices and Zelmora.ini, and with it
    // the way the old accounts are read, the way of the first passwords and
    // the user manager that gets the accounts.
    bool LeerConfiguracion();
    bool VerificarVersionServidor();
    // Before accounts go to a user manager whose logins the Firebird 3.0
    // server's configuration file must allow: otherwise one box says which
    // lines to set. A file that cannot be read gives a warning and the run
    // goes on.
    bool VerificarConfiguracion30();
    bool ProcesoEnEjecucion(const QString& ANombreImagen);
    void DetenerServidor25();
    // Reads the old accounts the way the plan names into the account list.
    bool LeerSeguridadAnterior();
    bool CrearUsuarios30();
    // Looks every account of the list up on the Firebird 3.0 server.
    bool BuscarUsuarios30();
    // Ends a registered private legacy server, if there is one.
    void TerminarServidor25() noexcept;

    // The plan of the run (once LeerConfiguracion has made it).
    const TPlanConversion& GetPlan() const { return FPlan; }
    // Reads the old accounts with ALectura instead of the way the plan names
    // (for tests that put a read of their own in its place); nullptr gives
    // the plan its way back.
    void FijarLectura(std::unique_ptr<TLecturaAnterior> ALectura);

    // The old accounts the last read gave, in its order.
    const std::vector<TCuentaAnterior>& GetListaUsuarios() const { return FListaUsuarios; }
    QStringList NombresAnteriores() const;
    // One entry per account of the list, in its order, after a creation or a
    // preview.
    const std::vector<TCuentaConvertida>& GetCuentas() const { return FCuentas; }
    int ContarCuentas(TEstadoCuenta AEstado) const;
    bool GetServidor25Registrado() const;
    qint64 GetProcIdFBServer25() const;
    // The file that holds the random passwords of the last creation, or empty.
    QString GetArchivoPasswords() const;
    // Whether the last creation or preview found SYSDBA in the
    // Legacy_UserManager's table with the stock password masterkey.
    bool GetSysdbaDeFabrica() const { return FSysdbaDeFabrica; }
    // The line that says so, with the statement that changes it; empty
    // otherwise.
    QString NotaSysdbaDeFabrica() const;
    // The lines about old details that the run does not carry; empty when
    // none is left behind.
    QString AvisoDetalles() const;
    // What a listing shows of the details an old account carries.
    QString MuestraDetalles(const TCuentaAnterior& ACuenta) const;
    // The way the last read of the old accounts went, as listings and reports
    // name it ("servidor privado", "archivo (ODS 11.2)"); empty before a read.
    QString GetLecturaHecha() const { return FLecturaHecha; }
    // After a read from the file, its on-disk structure's version ("11.2");
    // empty otherwise.
    QString GetOdsLeida() const { return FOdsLeida; }
    // Whether the last run made its plan, so that every choice is settled.
    bool GetConfiguracionLeida() const { return FConfiguracionLeida; }
    // Whether the private legacy server's distribution is in the working
    // folder (what reader=auto decides by).
    static bool HayServidor25();

    // Events. OnProgreso: before the first account (AHechas 0) and after each
    // one; setting ACancelar stops the creation after that account. OnEspera:
    // at each pause of the wait for a killed leftover server; setting
    // ACancelar calls the run off.
    // OnFinCreacion: once the creation is over, before any box that says how
    // it went (a progress display closes there).
    using TProgresoEvent = std::function<void(TConversionUsuarios& ASender, int AHechas, int ATotal, bool& ACancelar)>;
    using TEsperaEvent = std::function<void(TConversionUsuarios& ASender, bool& ACancelar)>;
    using TNotifyEvent = std::function<void(TConversionUsuarios& ASender)>;
    TProgresoEvent OnProgreso;
    TEsperaEvent OnEspera;
    TNotifyEvent OnFinCreacion;

    // Fixed names of the private legacy server and of the configuration.
    static QString NombreImagenServidor25();
    static QString RutaServidor25();
    // The private legacy server's distribution folder (the parent of its
    // bin/) in the working folder.
    static QString CarpetaServidor25();
    static QString NombreConfiguracion();
    // Connection string of a database on the local Firebird 3.0 server.
    static QString CadenaConexionLocal30(const QString& ARuta);
    // Connection string of a database on the private legacy server.
    static QString CadenaConexionServidor25(const QString& APuerto, const QString& ARuta);
    // The statements that create an account (with its name as password, or
    // with APassword) and grant it the right to create databases.
    static QString SentenciaCrearUsuario(const QString& ANombre);
    static QString SentenciaCrearUsuario(const QString& ANombre, const QString& APassword);
    static QString SentenciaOtorgarCreacion(const QString& ANombre);
    // A name as a delimited identifier (its double quotes doubled), and a
    // text as a string literal (its single quotes doubled): the only ways a
    // value of an old database reaches a statement's text.
    static QString Identificador(const QString& ANombre);
    static QString Literal(const QString& AValor);
    // A name as the server stores it: without trailing blanks, which the
    // server drops from every name (and which would keep an account from
    // matching its own name on the server).
    static QString NombreAlmacenado(const QString& ANombre);
    // An account name as a message shows it: in double quotes when it is
    // empty or begins or ends with a blank, as it is otherwise. A name with a
    // control character (a line break, an escape) is shown in double quotes
    // with \n, \r, \t, \xHH or \uHHHH for each, and \\ and \" for its
    // backslashes and quotes.
    static QString NombreVisible(const QString& ANombre);
    // The most specific line of a server's message: its last non-empty line.
    static QString LineaEspecifica(const QString& AMensaje);
    // The message box of the accounts the server refused, each with its reason.
    static QString TextoCuentasNoCreadas(const std::vector<TCuentaConvertida>& ACuentas);
    // How many accounts a message lists by name at most.
    static constexpr int MaxCuentasListadas = 20;
    // How long the Firebird 3.0 server may take to take a connection: an
    // attach has no handle to cancel yet, so that a server that stopped
    // answering holds a run called off no longer than this.
    static constexpr int SegundosConexion30 = 15;

    struct TVersionServidor {
        int Major = 0;
        int Minor = 0;
        int Release = 0;
    };
    // The server version as the open connection reports it.
    static TVersionServidor VersionDe(TzunDADatabase& ADatabase);

protected:
    virtual TVersionServidor LeerVersionServidor(TzunDADatabase& ADatabase);
    virtual void DoProgreso(int AHechas, int ATotal, bool& ACancelar);
    virtual void DoEspera(bool& ACancelar);
    virtual void DoFinCreacion();

    void MostrarError(const QString& ATexto);
    void MostrarInformacion(const QString& ATexto);
    void MostrarAviso(const QString& ATexto);

private:
    // Kills a leftover private legacy server and waits for it; false when the
    // wait was called off.
    bool EsperarServidorAnterior();
    // The steps before the creation, in order; false also when the program
    // was asked to end in between.
    bool PasosPrevios();
    // How a run ends whose PasosPrevios returned false.
    TResultadoConversion ResultadoPasosPrevios() const;
    // Each choice of the plan becomes the one object that carries it out.
    void CrearLosModos();
    // The accounts the creation did not reach: not created, for AMotivo.
    void NoCreadasLasPendientes(const QString& AMotivo);

    TEleccionesConversion FElecciones;
    TPlanConversion FPlan;
    // The ways the plan chose: the read, the first passwords, the manager,
    // the details.
    std::unique_ptr<TLecturaAnterior> FLectura;
    bool FLecturaFijada = false;
    std::unique_ptr<TPrimeraPassword> FPasswords;
    std::unique_ptr<TGestorCuentas> FGestor;
    std::unique_ptr<TDetallesCuentas> FDetalles;

    std::vector<TCuentaAnterior> FListaUsuarios;
    std::vector<TCuentaConvertida> FCuentas;
    QString FLecturaHecha;
    QString FOdsLeida;
    bool FConfiguracionLeida = false;
    bool FSysdbaDeFabrica = false;
    // How the last CrearUsuarios30 ended.
    TResultadoConversion FResultadoCreacion = TResultadoConversion::PasoFallido;
};
