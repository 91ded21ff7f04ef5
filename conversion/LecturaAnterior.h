#pragma once
// The read of the old accounts, one class per way of reading them: through
// the private legacy server that the read starts and stops, or straight from
// the old security database's file. Both give one list of old accounts from
// the same two layouts of a security database, in the order the table keeps
// them, without SYSDBA; each shows its own error box when it fails. The plan
// names the way; the conversion's step only asks it to read.

#include "conversion/PlanConversion.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class EIBCError;
class TProcessHandle;

// The two layouts of an old security database: Firebird 2.x keeps its
// accounts in RDB$USERS (and USERS is a view of it), Firebird 1.5 in the
// table USERS.
struct TDisposicionSeguridad {
    QString Tabla;
    QString ColumnaNombre;
    QString ColumnaPassword;
    // The columns of an account's details: first, middle and last name,
    // comment (a text blob), Unix user and group id, group name.
    QString ColumnaPrimerNombre;
    QString ColumnaSegundoNombre;
    QString ColumnaApellido;
    QString ColumnaComentario;
    QString ColumnaUid;
    QString ColumnaGid;
    QString ColumnaGrupo;
    // Whether the database has the administrator role RDB$ADMIN, which its
    // RDB$USER_PRIVILEGES grants to accounts (2.x; 1.5 has no such role).
    bool RolAdministrador = false;

    QStringList ColumnasDetalles() const;

    static const TDisposicionSeguridad& Version2x();
    static const TDisposicionSeguridad& Version15();
};

// Whether a row of RDB$USER_PRIVILEGES (its RDB$RELATION_NAME, RDB$PRIVILEGE
// and RDB$USER_TYPE, without trailing blanks) makes its RDB$USER an account
// with the administrator role: the membership (M) of the role RDB$ADMIN
// granted to a user (type 8), as `GRANT RDB$ADMIN TO` and gsec's -admin
// write it.
bool EsConcesionDeAdministrador(const QString& ARelacion, const QString& APrivilegio, const QString& ATipoUsuario);

// What an old account holds besides its name and password, each as the old
// database keeps it (a text column that is NULL reads as empty).
struct TDetallesCuenta {
    QString PrimerNombre;
    QString SegundoNombre;
    QString Apellido;
    QString Comentario;
    std::optional<qint64> Uid;
    std::optional<qint64> Gid;
    QString Grupo;
    // The old database grants the account its administrator role.
    bool Administrador = false;

    // What it holds, by the words of the report: nombres, administrador,
    // comentario, uid, gid, grupo.
    QStringList Elementos() const;
    bool Vacios() const { return Elementos().isEmpty(); }
};

// One account of the old database.
struct TCuentaAnterior {
    QString Nombre;     // as the server stores it: without trailing blanks
    // Its stored password (the legacy form), when the read was asked for it;
    // empty for none. Never shown anywhere.
    QByteArray Password;
    TDetallesCuenta Detalles = {};
    // Why no server could create it (a name whose stored bytes are no text,
    // shown escaped in Nombre); empty for an account to create.
    QString Invalida = {};
};

// What a read asks for besides the names.
struct TPedidoLectura {
    bool Passwords = false;  // the stored passwords (only kept passwords need them)
};

// What a read gave.
struct TCuentasAnteriores {
    // How the accounts were read, as listings and reports name it
    // ("servidor privado", "archivo (ODS 11.2)").
    QString Lectura;
    // The file's on-disk structure ("11.2") for a read of the file.
    QString Ods;
    std::vector<TCuentaAnterior> Cuentas;
};

class TLecturaAnterior {
    // The texts both ways share (each class below has its own for its own).
    Q_DECLARE_TR_FUNCTIONS(TLecturaAnterior)
public:
    virtual ~TLecturaAnterior() = default;

    // The way the plan names.
    static std::unique_ptr<TLecturaAnterior> Para(TModoLectura AModo);

    // Reads the accounts of the old database of APlan into AResultado (which
    // is replaced only by a read that succeeds). False after its own error
    // box, or when the program was asked to end meanwhile (no box then).
    virtual bool Leer(const TPlanConversion& APlan, const TPedidoLectura& APedido, TCuentasAnteriores& AResultado) = 0;

    // The private legacy server that a failed read left running, while it is
    // registered; none for a read that starts no server.
    virtual bool GetServidor25Registrado() const { return false; }
    virtual qint64 GetProcIdFBServer25() const { return 0; }
    // Ends that server, if there is one.
    virtual void TerminarServidor25() noexcept {}
};

// Straight from the file, with no server: the old service must not be running
// on it.
class TLecturaArchivo : public TLecturaAnterior {
    Q_DECLARE_TR_FUNCTIONS(TLecturaArchivo)
public:
    bool Leer(const TPlanConversion& APlan, const TPedidoLectura& APedido, TCuentasAnteriores& AResultado) override;
};

// Through the private legacy server: the port is checked, the server started
// with its own distribution, waited for, read through and ended. A server
// that a failed read leaves running stays registered until the next run or
// the end of this object.
class TLecturaServidor25 : public TLecturaAnterior {
    Q_DECLARE_TR_FUNCTIONS(TLecturaServidor25)
public:
    TLecturaServidor25();
    ~TLecturaServidor25() override;

    bool Leer(const TPlanConversion& APlan, const TPedidoLectura& APedido, TCuentasAnteriores& AResultado) override;
    bool GetServidor25Registrado() const override { return FProcIdFBServer25 != nullptr; }
    qint64 GetProcIdFBServer25() const override;
    void TerminarServidor25() noexcept override;

    // How long the connection to the private legacy server may take.
    static constexpr int SegundosConexion = 15;
    // The private server's port as the messages name it: the number, the
    // setting it comes from, and that it is the default when that is empty.
    static QString DescripcionPuerto(const QString& APuerto);

protected:
    // The read itself through the running server, into AResultado; raises on
    // failure. A test may put another read in its place.
    virtual void Consultar(const TPlanConversion& APlan, const TPedidoLectura& APedido, TCuentasAnteriores& AResultado);

private:
    // The box of a failed read, by the failure.
    void MostrarFallo(const EIBCError& AError);

    std::unique_ptr<TProcessHandle> FProcIdFBServer25;
};
