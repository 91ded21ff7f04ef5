#pragma once
// The layer's connection and transaction components: thin subclasses of the
// driver's TIBCConnection and TIBCTransaction with the layer's defaults and the
// property names under which the components are persisted.

#include "driver/IBCConnection.h"
#include "driver/IBCTransaction.h"
#include "rtl/StringList.h"

#include <QObject>
#include <QString>

class TzunDATransaction;
class TIBCParam;

namespace DAIBCDatabase {
Q_NAMESPACE

enum TTPBMode : quint8 {
    tpbDefault,
    tpbReadCommitted,
    tpbRepeatableRead,
};
Q_ENUM_NS(TTPBMode)

}  // namespace DAIBCDatabase

using DAIBCDatabase::TTPBMode;
using enum DAIBCDatabase::TTPBMode;
// The unit's TIBCTransactionAction is the driver's own type: taCommit,
// taRollback, taCommitRetaining, taRollbackRetaining pass unchanged.

// Splits Text at every occurrence of Separator into Pieces (emptied first):
// n separators give n + 1 pieces, empty ones included; an empty text gives
// none. With an empty separator a non-empty text is one piece.
void SplitText(const QString& Text, const QString& Separator, TStrings* Pieces);

class TzunDAConnectionOptions : public TIBCConnectionOptions {
    Q_OBJECT
    Q_PROPERTY(bool EnableBCD READ GetEnableBCD WRITE SetEnableBCD STORED true)
    Q_PROPERTY(bool KeepDesignConnected READ GetKeepDesignConnected WRITE SetKeepDesignConnected STORED true)
    Q_CLASSINFO("StreamDefault:EnableBCD", "True")
    Q_CLASSINFO("StreamDefault:KeepDesignConnected", "False")

public:
    explicit TzunDAConnectionOptions(TIBCConnection* AOwner);
};

class TzunDADatabase : public TIBCConnection {
    Q_OBJECT
    Q_PROPERTY(QString DBName READ GetDBName WRITE SetDBName STORED true)
    Q_PROPERTY(QString Database READ GetDatabase WRITE SetDatabase STORED false)
    Q_PROPERTY(TzunDAConnectionOptions* Options READ GetOptions WRITE SetOptions STORED true)
    Q_PROPERTY(QString LibraryName READ GetLibraryName WRITE SetLibraryName STORED true)
    Q_PROPERTY(QString ClientLibrary READ GetClientLibrary WRITE SetClientLibrary STORED false)
    Q_PROPERTY(bool UseLoginPrompt READ GetUseLoginPrompt WRITE SetUseLoginPrompt STORED true)
    Q_PROPERTY(bool LoginPrompt READ GetLoginPrompt WRITE SetLoginPrompt STORED false)
    Q_PROPERTY(TzunDATransaction* DefaultTransaction READ GetDefaultTransaction WRITE SetDefaultTransaction STORED true)
    Q_PROPERTY(TStringList* DBParams READ GetDBParams WRITE SetDBParams STORED true)
    Q_PROPERTY(TStringList* Params READ GetParams WRITE SetParams STORED false)
    Q_PROPERTY(int Timeout READ GetTimeout WRITE SetTimeout STORED true)
    Q_PROPERTY(int WaitForRestoreConnect READ GetWaitForRestoreConnect WRITE SetWaitForRestoreConnect STORED true)
    Q_PROPERTY(QString DatabaseName READ GetDBName WRITE SetDBName STORED false)
    Q_PROPERTY(QString FBVersion READ GetFBVersion STORED false)
    Q_PROPERTY(QString ClientVersion READ GetClientVersion STORED false)
    Q_PROPERTY(int ServerMajorVersion READ GetServerMajorVersion STORED false)
    Q_PROPERTY(int ServerRelease READ GetServerRelease STORED false)
    Q_PROPERTY(int ServerBuild READ GetServerBuild STORED false)
    Q_PROPERTY(int ServerMinorVersion READ GetServerMinorVersion STORED false)
    Q_PROPERTY(QString ServerVersion READ GetServerVersion STORED false)
    Q_PROPERTY(int ODSMajorVersion READ GetODSMajorVersion STORED false)
    Q_PROPERTY(int ODSMinorVersion READ GetODSMinorVersion STORED false)
    Q_PROPERTY(TStringList* UserNames READ GetUserNames STORED false)
    Q_CLASSINFO("StreamDefault:DBName", "")
    Q_CLASSINFO("StreamDefault:LibraryName", "")
    Q_CLASSINFO("StreamDefault:UseLoginPrompt", "False")

public:
    // A closed connection with client library "fbclient.dll", no login
    // prompt, BCD fields on, no reconnection of a stored connected state, and
    // one data-type rule: text BLOBs as ftMemo.
    explicit TzunDADatabase(QObject* AOwner = nullptr);

    QString GetDBName() const { return GetDatabase(); }
    void SetDBName(const QString& AValue) { SetDatabase(AValue); }
    QString GetLibraryName() const { return GetClientLibrary(); }
    void SetLibraryName(const QString& AValue) { SetClientLibrary(AValue); }
    bool GetUseLoginPrompt() const { return GetLoginPrompt(); }
    void SetUseLoginPrompt(bool AValue) { SetLoginPrompt(AValue); }
    // The connection's own Params list (the same object).
    TStringList* GetDBParams() const { return GetParams(); }
    void SetDBParams(TStringList* AValue) { SetParams(AValue); }
    TzunDAConnectionOptions* GetOptions();
    void SetOptions(TIBCConnectionOptions* AValue) { TIBCConnection::SetOptions(AValue); }
    // The transaction written to DefaultTransaction, or none (the
    // connection's internal transaction is not one of the layer's).
    TzunDATransaction* GetDefaultTransaction() const;
    void SetDefaultTransaction(TzunDATransaction* AValue);
    int GetTimeout() const { return FTimeout; }
    void SetTimeout(int AValue) { FTimeout = AValue; }
    int GetWaitForRestoreConnect() const { return FWaitForRestoreConnect; }
    void SetWaitForRestoreConnect(int AValue) { FWaitForRestoreConnect = AValue; }
    QString GetDatabaseName() const { return GetDBName(); }
    void SetDatabaseName(const QString& AValue) { SetDBName(AValue); }

    // --- information of an open connection ---------------------------------
    // On a connection that is not open: an empty version, major 0, minor -1.
    QString GetServerVersion() const;
    int GetServerMajorVersion() const;
    int GetServerMinorVersion() const;
    // The third and fourth numbers of ServerVersion: "List index out of
    // bounds (2|3)" when missing, "'x' is not a valid integer value" when not
    // a number.
    int GetServerRelease() const;
    int GetServerBuild() const;
    // The client library's own version text.
    QString GetClientVersion() const;
    QString GetFBVersion() const;
    int GetODSMajorVersion() const;
    int GetODSMinorVersion() const;
    // The database information's own list, refilled by every reading.
    TStrings* GetUserNames() const;

    // The number at AIndex (from 0) of a dotted version text, as the release
    // and build readings take it.
    static int VersionPiece(const QString& AVersion, int AIndex);

    // --- methods ------------------------------------------------------------
    // Connected, from the connection's state alone.
    bool TestConnected() const { return GetConnected(); }
    // Closes the attached datasets of the driver's family, last to first.
    void CloseDataSets();
    // From any thread: breaks off what every connection of the process has
    // under way on its server, so that a call waiting for a server that does
    // not answer fails at once (TIBCConnection::AbortAllOperations).
    static int AbortAllOperations() noexcept { return TIBCConnection::AbortAllOperations(); }

protected:
    TIBCConnectionOptions* CreateOptions() override;

private:
    int FTimeout = 0;
    int FWaitForRestoreConnect = 0;
};

class TzunDATransaction : public TIBCTransaction {
    Q_OBJECT
    Q_PROPERTY(DAIBCDatabase::TTPBMode TPBMode READ GetTPBMode WRITE SetTPBMode STORED true)
    Q_PROPERTY(IBCTypes::TIBCIsolationLevel IsolationLevel READ GetIsolationLevel WRITE SetIsolationLevel STORED false)
    Q_PROPERTY(TStringList* TRParams READ GetTRParams WRITE SetTRParams STORED true)
    Q_PROPERTY(TStringList* Params READ GetParams WRITE SetParams STORED false)
    Q_PROPERTY(TzunDADatabase* DefaultDatabase READ GetDefaultDatabase WRITE SetDefaultDatabase STORED true)
    Q_PROPERTY(TIBCConnection* DefaultConnection READ GetDefaultConnection WRITE SetDefaultConnection STORED false)
    Q_PROPERTY(IBCTypes::TIBCTransactionAction TimeoutAction READ GetTimeoutAction WRITE SetTimeoutAction STORED true)
    Q_PROPERTY(IBCTypes::TIBCTransactionAction DefaultCloseAction READ GetDefaultCloseAction WRITE SetDefaultCloseAction STORED false)
    Q_PROPERTY(bool InTransaction READ GetInTransaction STORED false)
    Q_CLASSINFO("StreamDefault:TPBMode", "tpbReadCommitted")
    Q_CLASSINFO("StreamDefault:TimeoutAction", "taRollback")

public:
    using TIBCTransaction::TIBCTransaction;

    TTPBMode GetTPBMode() const;
    // tpbDefault -> iblCustom, tpbReadCommitted -> iblReadCommitted,
    // tpbRepeatableRead -> iblSnapshot; any other value changes nothing.
    void SetTPBMode(TTPBMode AValue);
    TStringList* GetTRParams() const { return GetParams(); }
    void SetTRParams(TStringList* AValue) { SetParams(AValue); }
    TzunDADatabase* GetDefaultDatabase() const;
    void SetDefaultDatabase(TzunDADatabase* AValue) { SetDefaultConnection(AValue); }
    TIBCTransactionAction GetTimeoutAction() const { return GetDefaultCloseAction(); }
    void SetTimeoutAction(TIBCTransactionAction AValue) { SetDefaultCloseAction(AValue); }
    bool GetInTransaction() const { return GetActive(); }

    void SetSavePoint(const QString& SavePointName) { StartSavepoint(SavePointName); }
    void RollBackToSavePoint(const QString& SavePointName) { RollbackSavepoint(SavePointName); }
    TzunDADatabase* MainDatabase() const;
};
