#pragma once
// The account conversion without a window: the preliminary checks, the
// configuration, the private legacy server that reads the old accounts, and
// the creation of the accounts on the Firebird 3.0 server. The conversion
// window and the command line run the same steps; every message reaches the
// user as a message box through TPlatform (on the console, its text).

#include "platform/Platform.h"
#include "rtl/StringList.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EIBCError;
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
};

// The first password of a new account: its own name (as the conversion has
// always done), a random one written once to a private file, or the old
// account's own (Conservada: its stored form copied to the Legacy_UserManager's
// table, for logins through Legacy_Auth).
enum class TModoPasswords { Nombre, Aleatoria, Conservada };

// The user manager of the Firebird 3.0 server that gets the new accounts:
// Srp (the server's default), or Legacy_UserManager (table PLG$USERS, whose
// accounts log in through Legacy_Auth, as Firebird 2.x clients do).
enum class TGestorUsuarios { Srp, Legacy };

// How the old accounts are read: through the private legacy server, straight
// from the old security database's file, or (Automatica) through the server
// when its distribution is in the working folder and from the file otherwise.
enum class TModoLectura { Automatica, Servidor, Archivo };

// How a run ended.
enum class TResultadoConversion {
    Correcta,          // every step returned true (the success box was shown)
    PasoFallido,       // a step showed its error box and returned false
    CuentasNoCreadas,  // everything ran, but some accounts were refused
    Cancelada,         // called off by the user
};

class TConversionUsuarios : public QObject {
    Q_OBJECT
public:
    explicit TConversionUsuarios(QObject* AOwner = nullptr);
    // Terminates a private legacy server that a failed run left registered.
    ~TConversionUsuarios() override;

    // The two security databases: the old one (2.x or 1.5) and the new one.
    // The window answers with the texts of its edit boxes.
    virtual QString GetSecurityAnterior() const { return FSecurityAnterior; }
    void SetSecurityAnterior(const QString& AValue) { FSecurityAnterior = AValue; }
    virtual QString GetSecurity30() const { return FSecurity30; }
    void SetSecurity30(const QString& AValue) { FSecurity30 = AValue; }

    // Looks for the standard installation folders and sets both paths from
    // them (empty where none is found).
    void BuscarInstalaciones();

    // The whole conversion: a leftover private legacy server is killed and
    // waited for, then the five steps run in order and the success box is
    // shown when all of them returned true.
    TResultadoConversion Convertir();
    // The same checks and read, then every old account is looked up on the
    // Firebird 3.0 server (PorCrear or Existente). Nothing is created.
    TResultadoConversion VistaPrevia();

    // The steps. Each step that returns a truth value shows its own error box
    // when it returns false.
    bool ValidarBasesDeDatos();
    bool LeerConfiguracion();
    bool VerificarVersionServidor();
    // When the accounts go to Legacy_UserManager: the Firebird 3.0 server's
    // configuration file must let their logins in (Legacy_Auth in AuthServer,
    // WireCrypt not Required, and for CREATE USER Legacy_UserManager in
    // UserManager); otherwise one box says which lines to set. A file that
    // cannot be read gives a warning and the run goes on.
    bool VerificarConfiguracion30();
    bool ProcesoEnEjecucion(const QString& ANombreImagen);
    void DetenerServidor25();
    bool LeerSeguridadAnterior();
    // Reads the account names of the old security database into the account
    // list through the running private legacy server; raises on failure.
    virtual void LeerUsuariosAnteriores();
    // Reads them from the old security database's file; raises on failure.
    virtual void LeerUsuariosDelArchivoAnterior();
    bool CrearUsuarios30();
    // Looks every account of the list up on the Firebird 3.0 server.
    bool BuscarUsuarios30();
    // Ends a registered private legacy server, if there is one.
    void TerminarServidor25() noexcept;

    // The reading itself, for callers that replace LeerUsuariosAnteriores.
    void LeerUsuariosDelServidorAnterior();

    // State shared by the steps.
    TStringList& GetListaUsuarios() { return *FListaUsuarios; }
    // With kept passwords, the stored password of each account of the list,
    // in its order (empty for none); never shown anywhere.
    const QList<QByteArray>& GetPasswordsAnteriores() const { return FPasswordsAnteriores; }
    const TStringList& GetListaUsuarios() const { return *FListaUsuarios; }
    // One entry per account of the list, in its order, after a creation or a
    // preview.
    const std::vector<TCuentaConvertida>& GetCuentas() const { return FCuentas; }
    int ContarCuentas(TEstadoCuenta AEstado) const;
    bool GetServidor25Registrado() const { return FProcIdFBServer25 != nullptr; }
    qint64 GetProcIdFBServer25() const;
    QString GetRuta25x() const { return FRuta25x; }
    QString GetRuta30x() const { return FRuta30x; }
    QString GetPuerto25() const { return FPuerto25; }
    QString GetPassword25() const { return FPassword25; }
    QString GetPassword30() const { return FPassword30; }
    // How new accounts get their first password: [Firebird30] passwords of
    // the configuration ("name" or "random", "name" when absent), unless a
    // caller has fixed it (the command line's --passwords wins over the file).
    TModoPasswords GetModoPasswords() const { return FModoPasswords; }
    void FijarModoPasswords(TModoPasswords AModo) { FModoPasswordsFijado = AModo; }
    // The file that holds the random passwords of the last creation, or empty.
    QString GetArchivoPasswords() const { return FArchivoPasswords; }
    // The word of the configuration for a mode, and the mode of a word.
    static std::optional<TModoPasswords> ModoPasswordsDe(const QString& APalabra);
    // How the old accounts are read: [Firebird25] reader of the configuration
    // ("auto", "server" or "file", "auto" when absent), unless a caller has
    // fixed it (the command line's --reader wins over the file).
    TModoLectura GetModoLectura() const { return FModoLectura; }
    void FijarModoLectura(TModoLectura AModo) { FModoLecturaFijado = AModo; }
    static std::optional<TModoLectura> ModoLecturaDe(const QString& APalabra);
    // The user manager of the new accounts: [Firebird30] usermanager ("Srp"
    // or "Legacy_UserManager"), unless a caller has fixed it (--usermanager
    // wins over the file); kept passwords always go to Legacy_UserManager.
    TGestorUsuarios GetGestorUsuarios() const { return FGestorUsuarios; }
    void FijarGestorUsuarios(TGestorUsuarios AGestor) { FGestorUsuariosFijado = AGestor; }
    static std::optional<TGestorUsuarios> GestorUsuariosDe(const QString& APalabra);
    static QString NombreGestor(TGestorUsuarios AGestor);
    // The Firebird 3.0 server's configuration file: [Firebird30]
    // firebird_conf, the system's by default.
    QString GetFirebirdConf() const { return FFirebirdConf; }
    static QString FirebirdConfPorDefecto();
    // Whether the last creation or preview found SYSDBA in the
    // Legacy_UserManager's table with the stock password masterkey.
    bool GetSysdbaDeFabrica() const { return FSysdbaDeFabrica; }
    // The line that says so, with the statement that changes it; empty
    // otherwise.
    QString NotaSysdbaDeFabrica() const;
    // Whether a stored legacy password of SYSDBA (the 2.x form, salt and hash,
    // or the 1.5 form) is that of masterkey.
    static bool EsPasswordDeFabrica(const QByteArray& AGuardada);
    // The way the last read of the old accounts went, as listings and reports
    // name it ("servidor privado", "archivo (ODS 11.2)"); empty before a read.
    QString GetLecturaHecha() const { return FLecturaHecha; }
    // After a read from the file, its on-disk structure's version ("11.2");
    // empty otherwise.
    QString GetOdsLeida() const { return FOdsLeida; }
    // Whether the last run read the configuration, so that the password
    // choice, the user manager and the reader are settled.
    bool GetConfiguracionLeida() const { return FConfiguracionLeida; }
    // Whether the private legacy server's distribution is in the working
    // folder (what Automatica decides by).
    bool HayServidor25() const;

    // Events. OnProgreso: before the first account (AHechas 0) and after each
    // one; setting ACancelar stops the creation after that account. OnEspera:
    // at each pause of the wait for a killed leftover server; setting
    // ACancelar calls the run off.
    using TProgresoEvent = std::function<void(TConversionUsuarios& ASender, int AHechas, int ATotal, bool& ACancelar)>;
    using TEsperaEvent = std::function<void(TConversionUsuarios& ASender, bool& ACancelar)>;
    TProgresoEvent OnProgreso;
    TEsperaEvent OnEspera;

    // Fixed names of the private legacy server and of the configuration.
    static QString NombreImagenServidor25();
    static QString RutaServidor25();
    static QString NombreConfiguracion();
    // Connection string of a database on the local Firebird 3.0 server.
    static QString CadenaConexionLocal30(const QString& ARuta);
    // Connection string of a database on the private legacy server.
    static QString CadenaConexionServidor25(const QString& APuerto, const QString& ARuta);
    // The statements that create an account (with its name as password, or
    // with APassword) and grant it the right to create databases.
    static QString SentenciaCrearUsuario(const QString& ANombre);
    static QString SentenciaCrearUsuario(const QString& ANombre, const QString& APassword);
    static QString SentenciaCrearUsuario(const QString& ANombre, const QString& APassword, TGestorUsuarios AGestor);
    static QString SentenciaOtorgarCreacion(const QString& ANombre);
    // The statement that copies an old account with its stored password into
    // the Legacy_UserManager's table; both come as the parameters NOMBRE and
    // PASSWD, never in the text.
    static QString SentenciaConservarCuenta();
    // Why an account without a stored password is not created.
    static QString MotivoSinPassword();
    // The lines of the success text about kept passwords; empty in the other
    // modes.
    QString NotaPasswordsConservadas() const;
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
    // How long the connection to the private legacy server may take.
    static constexpr int SegundosConexionServidor25 = 15;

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

    void MostrarError(const QString& ATexto);
    void MostrarInformacion(const QString& ATexto);
    void MostrarAviso(const QString& ATexto);

private:
    // Kills a leftover private legacy server and waits for it; false when the
    // wait was called off.
    bool EsperarServidorAnterior();
    // The five steps before the creation, in order; false also when the
    // program was asked to end in between.
    bool PasosPrevios();
    // How a run ends whose PasosPrevios returned false.
    TResultadoConversion ResultadoPasosPrevios() const;
    // The private legacy server's distribution folder (the parent of its bin/).
    QString CarpetaServidor25() const;
    // The read of the old accounts from the file, with the connection box on
    // failure.
    bool LeerArchivoAnterior();
    // The accounts the creation did not reach: not created, for AMotivo.
    void NoCreadasLasPendientes(const QString& AMotivo);

    std::unique_ptr<TStringList> FListaUsuarios;
    QList<QByteArray> FPasswordsAnteriores;
    std::unique_ptr<TProcessHandle> FProcIdFBServer25;
    std::vector<TCuentaConvertida> FCuentas;
    QString FSecurityAnterior;
    QString FSecurity30;
    QString FRuta25x;
    QString FRuta30x;
    QString FPuerto25;
    QString FPassword30;
    QString FPassword25;
    TModoPasswords FModoPasswords = TModoPasswords::Nombre;
    std::optional<TModoPasswords> FModoPasswordsFijado;
    TModoLectura FModoLectura = TModoLectura::Automatica;
    std::optional<TModoLectura> FModoLecturaFijado;
    QString FLecturaHecha;
    QString FOdsLeida;
    bool FConfiguracionLeida = false;
    TGestorUsuarios FGestorUsuarios = TGestorUsuarios::Srp;
    std::optional<TGestorUsuarios> FGestorUsuariosFijado;
    QString FFirebirdConf;
    bool FSysdbaDeFabrica = false;
    QString FArchivoPasswords;
    // How the last CrearUsuarios30 ended.
    TResultadoConversion FResultadoCreacion = TResultadoConversion::PasoFallido;
};
