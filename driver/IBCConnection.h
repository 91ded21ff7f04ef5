#pragma once
// A connection to one Firebird database through a client library chosen per
// connection, with its options, data-type map, database information and the
// internal server connection that exists while it is connected.

#include "driver/DB.h"
#include "driver/FbClient.h"
#include "driver/FbHandles.h"
#include "driver/IBCTransaction.h"
#include "rtl/StringList.h"

#include <ibase.h>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class TIBCConnection;
class TIBCSQL;
class TIBCParam;

class TIBCConnectionOptions : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool EnableBCD READ GetEnableBCD WRITE SetEnableBCD STORED true)
    Q_PROPERTY(bool EnableFMTBCD READ GetEnableFMTBCD WRITE SetEnableFMTBCD STORED true)
    Q_PROPERTY(bool KeepDesignConnected READ GetKeepDesignConnected WRITE SetKeepDesignConnected STORED true)
    Q_CLASSINFO("StreamDefault:EnableBCD", "False")
    Q_CLASSINFO("StreamDefault:EnableFMTBCD", "False")
    Q_CLASSINFO("StreamDefault:KeepDesignConnected", "True")

public:
    explicit TIBCConnectionOptions(TIBCConnection* AOwner);

    // NUMERIC and DECIMAL columns with 1..4 digits after the point as BCD.
    bool GetEnableBCD() const { return FEnableBCD; }
    void SetEnableBCD(bool AValue) { FEnableBCD = AValue; }
    bool GetEnableFMTBCD() const { return FEnableFMTBCD; }
    void SetEnableFMTBCD(bool AValue) { FEnableFMTBCD = AValue; }
    // When false, a connection stored as connected (and its datasets stored as
    // open) are not connected or opened again when a stream is loaded.
    bool GetKeepDesignConnected() const { return FKeepDesignConnected; }
    void SetKeepDesignConnected(bool AValue) { FKeepDesignConnected = AValue; }

    virtual void Assign(const TIBCConnectionOptions& ASource);

private:
    bool FEnableBCD = false;
    bool FEnableFMTBCD = false;
    bool FKeepDesignConnected = true;
};

// Type codes of server column kinds for the data-type map.
namespace ibc {
constexpr int dtTextBlob = 417;  // a BLOB of sub-type 1 (SQL type 520/550, sub-type 1)
// The map's type code of a described column, 0 for kinds without a code.
int DBTypeOf(short ASqlType, short ASubType);
}  // namespace ibc

struct TDataTypeRule {
    int DBType = 0;
    TFieldType FieldType = TFieldType::ftUnknown;
    bool IgnoreErrors = false;
    QString Format;
};

// Rules by which server column types become field types.
class TDataTypeMap {
public:
    void AddDBTypeRule(int ADBType, TFieldType AFieldType, bool AIgnoreErrors = false, const QString& AFormat = {});
    void Clear() { FRules.clear(); }
    int GetCount() const { return static_cast<int>(FRules.size()); }
    const TDataTypeRule& GetRule(int AIndex) const;
    // The rule for a type code, or none.
    const TDataTypeRule* FindRule(int ADBType) const;

private:
    std::vector<TDataTypeRule> FRules;
};

// One cluster of a database information answer.
struct TInfoCluster {
    unsigned char Item = 0;
    QByteArray Data;
};

// Database information of the attached database. Each reading asks the server.
class TIBCDatabaseInfo : public QObject {
    Q_OBJECT
public:
    explicit TIBCDatabaseInfo(TIBCConnection* AOwner);

    // isc_info_firebird_version, first text; empty when not answered.
    QString GetFBVersion();
    // isc_info_ods_version / isc_info_ods_minor_version; 0 when not answered.
    int GetODSMajorVersion();
    int GetODSMinorVersion();
    // isc_info_user_names: one name per attachment, in the server's order.
    // The same list object each time, emptied and refilled by every reading.
    TStrings* GetUserNames();

    // Walks an answer buffer; stops at isc_info_end. ATruncated is set when the
    // answer says isc_info_truncated or a cluster runs past the buffer's end.
    static std::vector<TInfoCluster> ParseInfo(const QByteArray& ABuffer, bool* ATruncated);
    // The texts of a version cluster (count byte, then length-prefixed texts).
    static QList<QByteArray> ParseTexts(const QByteArray& AData);
    // A little-endian integer of 1..8 bytes.
    static qint64 ParseInteger(const QByteArray& AData);

private:
    TIBCConnection* FConnection;
    TStringList FUserNames;
};

// The internal server connection: the attachment itself, alive while the
// connection is connected.
class TGDSConnection {
public:
    // ALibraryName: the name the library was asked for; ALoadedPath: the file
    // that the loader took for it.
    TGDSConnection(std::shared_ptr<TFbClient> AClient, const QString& ALibraryName, const QString& ALoadedPath);
    // Detaches when still attached; never throws.
    ~TGDSConnection();
    TGDSConnection(const TGDSConnection&) = delete;
    TGDSConnection& operator=(const TGDSConnection&) = delete;

    void Connect(const QString& ADatabase, const QByteArray& ADPB);
    // Detaches. A failed detach (the server has gone) drops the handle.
    void Disconnect() noexcept;
    bool GetConnected() const { return bool(FAttachment); }
    isc_db_handle* GetHandle() { return FAttachment.Get(); }
    const std::shared_ptr<TFbClient>& GetClient() const { return FClient; }
    const QString& GetLoadedLibrary() const { return FLoadedLibrary; }
    const QString& GetLoadedPath() const { return FLoadedPath; }

    // Database information for the given items; grows its buffer while the
    // answer comes back truncated.
    QByteArray DatabaseInfo(const QByteArray& AItems);

    // The server's version number, derived at the first reading.
    QString GetServerVersion();
    int GetMajorServerVersion();
    int GetMinorServerVersion();
    // The server's full version text (isc_info_firebird_version, else
    // isc_info_version), as read from the server.
    QString GetServerVersionFull();

    // Derivation of version, major and minor from a full version text.
    // Returns false when nothing can be derived (the outputs are then left
    // as they were); raises EConvertError when major or minor is not a
    // number.
    static bool DeriveServerVersion(const QString& AFull, QString& AVersion, int& AMajor, int& AMinor);

private:
    void EnsureVersion();

    std::shared_ptr<TFbClient> FClient;
    QString FLoadedLibrary;
    QString FLoadedPath;
    TAttachmentHandle FAttachment;
    bool FVersionRead = false;
    QString FServerVersion;
    int FMajor = 0;
    int FMinor = -1;
};

class TIBCConnection : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Database READ GetDatabase WRITE SetDatabase STORED true)
    Q_PROPERTY(QString Username READ GetUsername WRITE SetUsername STORED true)
    // Kept out of streams: a stored password would be a secret at rest.
    Q_PROPERTY(QString Password READ GetPassword WRITE SetPassword STORED false)
    Q_PROPERTY(QString ClientLibrary READ GetClientLibrary WRITE SetClientLibrary STORED true)
    Q_PROPERTY(bool LoginPrompt READ GetLoginPrompt WRITE SetLoginPrompt STORED true)
    Q_PROPERTY(TStringList* Params READ GetParams WRITE SetParams STORED true)
    Q_PROPERTY(TIBCConnectionOptions* Options READ GetOptions WRITE SetOptions STORED true)
    Q_PROPERTY(TIBCTransaction* DefaultTransaction READ GetAssignedDefaultTransaction WRITE SetDefaultTransaction STORED true)
    Q_PROPERTY(bool Connected READ GetConnected WRITE SetConnected STORED true)
    Q_CLASSINFO("StreamDefault:Database", "")
    Q_CLASSINFO("StreamDefault:Username", "")
    Q_CLASSINFO("StreamDefault:ClientLibrary", "")
    Q_CLASSINFO("StreamDefault:LoginPrompt", "True")
    Q_CLASSINFO("StreamDefault:Connected", "False")
    // A stored Connected is applied last, and only when the options keep a
    // design-time connection.
    Q_CLASSINFO("StreamDeferred:Connected", "Options.KeepDesignConnected")

public:
    explicit TIBCConnection(QObject* AOwner = nullptr);
    // Closes (ending transactions by their close action) and lets the
    // transactions forget this connection. Never throws.
    ~TIBCConnection() override;

    // --- settings -----------------------------------------------------------
    QString GetDatabase() const { return FDatabase; }
    // Stored without leading and trailing blanks and control characters; a
    // different value closes an open connection first.
    void SetDatabase(const QString& AValue);
    QString GetUsername() const { return FUsername; }
    void SetUsername(const QString& AValue) { FUsername = AValue; }
    QString GetPassword() const { return FPassword; }
    void SetPassword(const QString& AValue) { FPassword = AValue; }
    // While connected: the name of the library the connection loaded (the
    // default name when none was set); the file it came from is
    // GetIConnection()->GetLoadedPath().
    QString GetClientLibrary() const;
    // A different value closes an open connection first.
    void SetClientLibrary(const QString& AValue);
    // There is no login dialog in this driver: the switch is only kept.
    bool GetLoginPrompt() const { return FLoginPrompt; }
    void SetLoginPrompt(bool AValue) { FLoginPrompt = AValue; }
    // Extra attachment parameters, "name=value" per line, with or without the
    // "isc_dpb_" prefix (user_name, password, lc_ctype, sql_role_name, ...).
    TStringList* GetParams() const { return FParams.get(); }
    void SetParams(TStringList* AValue);
    // The options object, made on first use by CreateOptions().
    TIBCConnectionOptions* GetOptions();
    // Copies the settings of AValue into the connection's own options.
    void SetOptions(TIBCConnectionOptions* AValue);
    TDataTypeMap* GetDataTypeMap() { return &FDataTypeMap; }
    TIBCDatabaseInfo* GetDatabaseInfo() { return FDatabaseInfo; }

    // --- transactions -------------------------------------------------------
    // The transaction written to DefaultTransaction, else the connection's
    // own internal transaction.
    TIBCTransaction* GetDefaultTransaction();
    // The transaction written to DefaultTransaction, or none.
    TIBCTransaction* GetAssignedDefaultTransaction() const { return FDefaultTransaction; }
    // Registers the transaction with the connection and the connection with
    // the transaction; forgotten when that transaction is destroyed.
    void SetDefaultTransaction(TIBCTransaction* AValue);
    int GetTransactionsCount() const { return static_cast<int>(FTransactions.size()); }
    TIBCTransaction* GetTransaction(int AIndex) const;

    // --- life cycle ---------------------------------------------------------
    void Open();
    // Ends the transactions in progress on it by their close action, makes
    // statements and datasets give up their server state and detaches.
    void Close() noexcept;
    bool GetConnected() const { return FIConnection && FIConnection->GetConnected(); }
    void SetConnected(bool AValue);

    // --- the connection's own statement ------------------------------------
    // A statement object on this connection for running statements directly,
    // made on first use and owned by the connection.
    TIBCSQL* GetSQL();
    // The parameter of that statement with the name (letter case ignored);
    // EDatabaseError "Parameter '%s' not found" when it has none.
    TIBCParam* ParamByName(const QString& AName);
    // The statement by which the datasets on this connection read their
    // columns' default values: made on first use and owned by the
    // connection, so that it is prepared once per attachment and reused.
    TIBCSQL* GetDefaultsStatement();

    // --- what the statement side uses --------------------------------------
    std::shared_ptr<TFbClient> GetClientLib() const;
    // The attachment handle; a zero handle when not connected.
    isc_db_handle* GetHandle();
    TGDSConnection* GetIConnection() const { return FIConnection.get(); }
    void AddStateHolder(IServerStateHolder* AHolder);
    void RemoveStateHolder(IServerStateHolder* AHolder);
    void AttachDataSet(TDataSet* ADataSet);
    void DetachDataSet(TDataSet* ADataSet);
    int GetDataSetCount() const { return static_cast<int>(FDataSets.size()); }
    TDataSet* GetDataSet(int AIndex) const;

    // The attachment parameter block for the current settings.
    QByteArray BuildDPB() const;

    // Breaks off, from any thread, what every connection of the process has
    // under way on its server (fb_cancel_operation with fb_cancel_abort: the
    // client shuts the attachment's network connection down), so that a call
    // that waits for a server that does not answer returns at once with a
    // network error (EIBCError). Such a connection can afterwards only be
    // closed. An attach that has not returned yet has no handle to break
    // off: its wait is bounded by the connection's connect_timeout. Returns
    // how many attachments it broke off.
    static int AbortAllOperations() noexcept;
    // Ends the transactions in progress on this connection by their close
    // action, as closing does.
    void ResetTransactions() noexcept;

protected:
    // The options factory: called once, on first use of the options.
    virtual TIBCConnectionOptions* CreateOptions();

private:
    friend class TIBCTransaction;
    void RegisterTransaction(TIBCTransaction* ATransaction);
    void UnregisterTransaction(TIBCTransaction* ATransaction) noexcept;
    void TransactionDestroyed(TIBCTransaction* ATransaction) noexcept;

    QString FDatabase;
    QString FUsername;
    QString FPassword;
    QString FClientLibrary;
    bool FLoginPrompt = true;
    std::unique_ptr<TStringList> FParams;
    TIBCConnectionOptions* FOptions = nullptr;
    TDataTypeMap FDataTypeMap;
    TIBCDatabaseInfo* FDatabaseInfo = nullptr;
    TIBCTransaction* FDefaultTransaction = nullptr;
    std::unique_ptr<TIBCTransaction> FInternalTransaction;
    std::vector<TIBCTransaction*> FTransactions;
    std::vector<IServerStateHolder*> FHolders;
    std::vector<QPointer<TDataSet>> FDataSets;
    std::unique_ptr<TGDSConnection> FIConnection;
    std::unique_ptr<TIBCSQL> FSQL;
    std::unique_ptr<TIBCSQL> FDefaultsSQL;
};
