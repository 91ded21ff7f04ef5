#pragma once
// A Firebird transaction over one or more connections.

#include "driver/DB.h"
#include "driver/FbHandles.h"
#include "rtl/StringList.h"

#include <ibase.h>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TIBCConnection;
class EIBCError;

namespace IBCTypes {
Q_NAMESPACE

enum TIBCIsolationLevel : quint8 {
    iblSnapshot,
    iblReadCommitted,
    iblReadOnlyReadCommitted,
    iblTableStability,
    iblReadOnlyTableStability,
    iblCustom,
};
Q_ENUM_NS(TIBCIsolationLevel)

// How a transaction still in progress is ended when it is not ended by an
// explicit Commit or Rollback (Reset, closing its connection, destruction).
enum TIBCTransactionAction : quint8 {
    taCommit,
    taRollback,
    taCommitRetaining,
    taRollbackRetaining,
};
Q_ENUM_NS(TIBCTransactionAction)

}  // namespace IBCTypes

using IBCTypes::TIBCIsolationLevel;
using IBCTypes::TIBCTransactionAction;
using enum IBCTypes::TIBCIsolationLevel;
using enum IBCTypes::TIBCTransactionAction;

class TIBCTransaction : public QObject {
    Q_OBJECT
    Q_PROPERTY(TIBCConnection* DefaultConnection READ GetDefaultConnection WRITE SetDefaultConnection STORED true)
    Q_PROPERTY(IBCTypes::TIBCIsolationLevel IsolationLevel READ GetIsolationLevel WRITE SetIsolationLevel STORED true)
    Q_PROPERTY(TStringList* Params READ GetParams WRITE SetParams STORED true)
    Q_PROPERTY(IBCTypes::TIBCTransactionAction DefaultCloseAction READ GetDefaultCloseAction WRITE SetDefaultCloseAction STORED true)
    Q_PROPERTY(bool Active READ GetActive WRITE SetActive STORED false)
    Q_CLASSINFO("StreamDefault:IsolationLevel", "iblReadCommitted")
    Q_CLASSINFO("StreamDefault:DefaultCloseAction", "taRollback")
    Q_MOC_INCLUDE("driver/IBCConnection.h")

public:
    explicit TIBCTransaction(QObject* AOwner = nullptr);
    // A transaction still in progress ends by DefaultCloseAction. Never throws.
    ~TIBCTransaction() override;

    // --- state --------------------------------------------------------------
    bool GetActive() const { return bool(FHandle); }
    void SetActive(bool AValue);
    isc_tr_handle* GetHandle() { return FHandle.Get(); }

    // --- settings -----------------------------------------------------------
    TIBCIsolationLevel GetIsolationLevel() const { return FIsolationLevel; }
    // Raises "Can't perform operation on active transaction" while active.
    void SetIsolationLevel(TIBCIsolationLevel AValue);
    TStringList* GetParams() const { return FParams.get(); }
    void SetParams(TStringList* AValue);
    TIBCTransactionAction GetDefaultCloseAction() const { return FDefaultCloseAction; }
    void SetDefaultCloseAction(TIBCTransactionAction AValue) { FDefaultCloseAction = AValue; }

    // --- connections --------------------------------------------------------
    TIBCConnection* GetDefaultConnection() const { return FDefaultConnection; }
    // Takes the previous default connection out of the transaction's
    // connections (both ways) and adds the new one.
    void SetDefaultConnection(TIBCConnection* AValue);
    void AddConnection(TIBCConnection* AConnection);
    void RemoveConnection(TIBCConnection* AConnection);
    int GetConnectionsCount() const { return static_cast<int>(FConnections.size()); }
    TIBCConnection* GetConnection(int AIndex) const;
    // DefaultConnection, else the first connection (in the order added) whose
    // DefaultTransaction is this transaction, else none.
    TIBCConnection* FindDefaultConnection() const;

    // --- operations ---------------------------------------------------------
    // Starts on every connection of the transaction (each must be connected).
    void StartTransaction();
    // Commit and Rollback end the cursors open in the transaction: the
    // statements and datasets working in it are told first (datasets fetch
    // the rest of their rows). The retaining forms keep the cursors open.
    void Commit();
    void Rollback();
    void CommitRetaining();
    void RollbackRetaining();
    // "SAVEPOINT name", "ROLLBACK TO SAVEPOINT name", "RELEASE SAVEPOINT name"
    // inside the transaction in progress. The name must be an identifier.
    void StartSavepoint(const QString& AName);
    void RollbackSavepoint(const QString& AName);
    void ReleaseSavepoint(const QString& AName);
    // Gives up the server state of everything working in the transaction and
    // ends a transaction in progress by DefaultCloseAction; failures are
    // ignored, and the transaction is idle afterwards. Never throws.
    void Reset() noexcept;

    // Statements, cursors and BLOBs working in this transaction.
    void AddStateHolder(IServerStateHolder* AHolder);
    void RemoveStateHolder(IServerStateHolder* AHolder);

    // The transaction parameter block for a level and parameter lines
    // ("isc_tpb_wait", "nowait", "lock_timeout=5", "lock_read=TABLE").
    // Raises EDatabaseError for an unknown name or a missing or stray value.
    static QByteArray BuildTPB(TIBCIsolationLevel ALevel, const QStringList& AParams);
    // Whether a savepoint name is a regular identifier or a delimited one.
    static bool IsValidSavepointName(const QString& AName);

    // --- events -------------------------------------------------------------
    // Fired when a server call of the transaction fails; setting AFail to
    // false swallows the error.
    std::function<void(TIBCTransaction* Sender, const EIBCError& E, bool& AFail)> OnError;
    std::function<void(TIBCTransaction* Sender)> OnStart;
    std::function<void(TIBCTransaction* Sender)> OnCommit;
    std::function<void(TIBCTransaction* Sender)> OnRollback;
    std::function<void(TIBCTransaction* Sender)> OnCommitRetaining;
    std::function<void(TIBCTransaction* Sender)> OnRollbackRetaining;

protected:
    virtual void DoStart();
    virtual void DoCommit();
    virtual void DoRollback();
    virtual void DoCommitRetaining();
    virtual void DoRollbackRetaining();

private:
    friend class TIBCConnection;
    enum class TEnd { Commit, Rollback, CommitRetaining, RollbackRetaining };
    void CheckActive(const char* AWhat = nullptr) const;
    void CheckInactive() const;
    TIBCConnection* WorkConnection() const;
    void EndTransaction(TEnd AHow);
    void ExecuteInTransaction(const QString& ASql);
    void ReleaseHolders() noexcept;
    void NotifyEnding() noexcept;
    // Runs a server call (a Call of the client); a failure goes to OnError
    // first, and is raised unless OnError swallows it.
    void ServerCall(const std::function<void()>& ACall);
    // Called by a connection that is being destroyed.
    void ConnectionDestroyed(TIBCConnection* AConnection) noexcept;

    TTransactionHandle FHandle;
    TIBCIsolationLevel FIsolationLevel = iblReadCommitted;
    TIBCTransactionAction FDefaultCloseAction = taRollback;
    std::unique_ptr<TStringList> FParams;
    TIBCConnection* FDefaultConnection = nullptr;
    std::vector<TIBCConnection*> FConnections;
    std::vector<IServerStateHolder*> FHolders;
};
