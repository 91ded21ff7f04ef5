#pragma once
// The driver's datasets: TCustomDADataSet runs a statement object's query,
// keeps the fetched records and offers fields, navigation and editing;
// TIBCQuery is the Firebird query over it.
//
// Reading: the statement fetches each row into its row buffer, and the
// dataset keeps the row in a record store in the bytes it really uses (see
// TRecordStore); the current record is unpacked into a row of the buffer's
// layout, where fields decode a column when they are read. Rows are fetched
// as the reader moves on; RecordCount and Last fetch the rest. A
// unidirectional dataset keeps only its current record.
//
// A transaction that ends by Commit or Rollback ends the cursors open in it.
// A dataset whose cursor is still open then fetches its remaining rows
// first, so that the reader still gets the whole result; a failure of that
// fetch is raised by the move that reaches the row where it happened. When
// the cursor is taken away without warning instead (Reset, the connection
// closed or lost), the dataset ends at the rows it has.
//
// Editing: Edit, Insert and Append collect new values per field; Post runs
// SQLInsert or SQLUpdate, Delete runs SQLDelete, RefreshRecord runs
// SQLRefresh. Their parameters ":NAME" take the field NAME of the current
// record (its new value) and ":OLD_NAME" its value before the edit. Editing
// is written in IBCDataSetEdit.cpp.

#include "driver/DB.h"
#include "driver/DataSource.h"
#include "driver/Fields.h"
#include "driver/IBCConnection.h"
#include "driver/IBCParams.h"
#include "driver/IBCSQL.h"
#include "driver/IBCTransaction.h"
#include "driver/RecordStore.h"
#include "rtl/StringList.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class TCustomDADataSet;

enum class TDataSetState : int { dsInactive, dsBrowse, dsEdit, dsInsert };

class TIBCDataSetOptions : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool SetEmptyStrToNull READ GetSetEmptyStrToNull WRITE SetSetEmptyStrToNull STORED true)
    Q_PROPERTY(bool SetFieldsReadOnly READ GetSetFieldsReadOnly WRITE SetSetFieldsReadOnly STORED true)
    Q_PROPERTY(bool RequiredFields READ GetRequiredFields WRITE SetRequiredFields STORED true)
    Q_PROPERTY(bool DefaultValues READ GetDefaultValues WRITE SetDefaultValues STORED true)
    Q_PROPERTY(bool StrictUpdate READ GetStrictUpdate WRITE SetStrictUpdate STORED true)
    Q_PROPERTY(bool AutoPrepare READ GetAutoPrepare WRITE SetAutoPrepare STORED true)
    Q_PROPERTY(bool QueryRowsAffected READ GetQueryRowsAffected WRITE SetQueryRowsAffected STORED true)
    Q_PROPERTY(bool CacheBlobs READ GetCacheBlobs WRITE SetCacheBlobs STORED true)
    Q_PROPERTY(bool CacheArrays READ GetCacheArrays WRITE SetCacheArrays STORED true)
    Q_PROPERTY(bool DeferredBlobRead READ GetDeferredBlobRead WRITE SetDeferredBlobRead STORED true)
    Q_PROPERTY(bool TrimFixedChar READ GetTrimFixedChar WRITE SetTrimFixedChar STORED true)
    Q_CLASSINFO("StreamDefault:SetEmptyStrToNull", "False")
    Q_CLASSINFO("StreamDefault:SetFieldsReadOnly", "True")
    Q_CLASSINFO("StreamDefault:RequiredFields", "True")
    Q_CLASSINFO("StreamDefault:DefaultValues", "False")
    Q_CLASSINFO("StreamDefault:StrictUpdate", "True")
    Q_CLASSINFO("StreamDefault:AutoPrepare", "False")
    Q_CLASSINFO("StreamDefault:QueryRowsAffected", "True")
    Q_CLASSINFO("StreamDefault:CacheBlobs", "True")
    Q_CLASSINFO("StreamDefault:CacheArrays", "True")
    Q_CLASSINFO("StreamDefault:DeferredBlobRead", "False")
    Q_CLASSINFO("StreamDefault:TrimFixedChar", "True")

public:
    explicit TIBCDataSetOptions(TCustomDADataSet* AOwner);

    TCustomDADataSet* GetOwnerDataSet() const { return FOwner; }

    // An empty text written to a field makes it null.
    bool GetSetEmptyStrToNull() const { return FSetEmptyStrToNull; }
    void SetSetEmptyStrToNull(bool AValue) { FSetEmptyStrToNull = AValue; }
    // Fields of computed columns (no origin table) are read-only.
    bool GetSetFieldsReadOnly() const { return FSetFieldsReadOnly; }
    void SetSetFieldsReadOnly(bool AValue) { FSetFieldsReadOnly = AValue; }
    // Fields of NOT NULL columns are required: Post refuses them empty.
    bool GetRequiredFields() const { return FRequiredFields; }
    void SetRequiredFields(bool AValue) { FRequiredFields = AValue; }
    // Opening asks the server for the columns' default values and puts them
    // into the fields' DefaultExpression. Can change only while the dataset
    // is closed.
    bool GetDefaultValues() const { return FDefaultValues; }
    void SetDefaultValues(bool AValue);
    // Post and Delete fail when their statement touched other than one row.
    bool GetStrictUpdate() const { return FStrictUpdate; }
    void SetStrictUpdate(bool AValue) { FStrictUpdate = AValue; }
    // The statement is prepared once and kept prepared between executions;
    // without it every execution prepares and then unprepares.
    bool GetAutoPrepare() const { return FAutoPrepare; }
    void SetAutoPrepare(bool AValue) { FAutoPrepare = AValue; }
    // The dataset's RowsAffected is read after each execution.
    bool GetQueryRowsAffected() const { return FQueryRowsAffected; }
    void SetQueryRowsAffected(bool AValue) { FQueryRowsAffected = AValue; }
    // BLOB contents are kept once read.
    bool GetCacheBlobs() const { return FCacheBlobs; }
    void SetCacheBlobs(bool AValue) { FCacheBlobs = AValue; }
    bool GetCacheArrays() const { return FCacheArrays; }
    void SetCacheArrays(bool AValue) { FCacheArrays = AValue; }
    // BLOB contents are read when a field asks for them (always so here:
    // fetching never reads a BLOB).
    bool GetDeferredBlobRead() const { return FDeferredBlobRead; }
    void SetDeferredBlobRead(bool AValue) { FDeferredBlobRead = AValue; }
    // Trailing blanks of CHAR columns are cut.
    bool GetTrimFixedChar() const { return FTrimFixedChar; }
    void SetTrimFixedChar(bool AValue) { FTrimFixedChar = AValue; }

    virtual void Assign(const TIBCDataSetOptions& ASource);

private:
    TCustomDADataSet* FOwner;
    bool FSetEmptyStrToNull = false;
    bool FSetFieldsReadOnly = true;
    bool FRequiredFields = true;
    bool FDefaultValues = false;
    bool FStrictUpdate = true;
    bool FAutoPrepare = false;
    bool FQueryRowsAffected = true;
    bool FCacheBlobs = true;
    bool FCacheArrays = true;
    bool FDeferredBlobRead = false;
    bool FTrimFixedChar = true;
};

class TCustomDADataSet : public TDataSet {
    Q_OBJECT
    Q_PROPERTY(TIBCConnection* Connection READ GetConnection WRITE SetConnection STORED true)
    Q_PROPERTY(TIBCTransaction* Transaction READ GetTransaction WRITE SetTransaction STORED true)
    Q_PROPERTY(TIBCTransaction* UpdateTransaction READ GetUpdateTransaction WRITE SetUpdateTransaction STORED true)
    Q_PROPERTY(TStringList* SQL READ GetSQL WRITE SetSQL STORED true)
    Q_PROPERTY(TStringList* SQLInsert READ GetSQLInsert WRITE SetSQLInsert STORED true)
    Q_PROPERTY(TStringList* SQLUpdate READ GetSQLUpdate WRITE SetSQLUpdate STORED true)
    Q_PROPERTY(TStringList* SQLDelete READ GetSQLDelete WRITE SetSQLDelete STORED true)
    Q_PROPERTY(TStringList* SQLRefresh READ GetSQLRefresh WRITE SetSQLRefresh STORED true)
    Q_PROPERTY(TStringList* SQLLock READ GetSQLLock WRITE SetSQLLock STORED true)
    Q_PROPERTY(TStringList* SQLRecCount READ GetSQLRecCount WRITE SetSQLRecCount STORED true)
    Q_PROPERTY(TDAParams* Params READ GetParams WRITE SetParams STORED false)
    Q_PROPERTY(TDataSource* MasterSource READ GetMasterSource WRITE SetMasterSource STORED true)
    Q_PROPERTY(bool AutoCommit READ GetAutoCommit WRITE SetAutoCommit STORED true)
    Q_PROPERTY(bool LocalConstraints READ GetLocalConstraints WRITE SetLocalConstraints STORED true)
    Q_PROPERTY(bool UniDirectional READ GetUniDirectional WRITE SetUniDirectional STORED true)
    Q_PROPERTY(TIBCDataSetOptions* Options READ GetOptions WRITE SetOptions STORED true)
    Q_PROPERTY(bool Active READ GetActive WRITE SetActive STORED true)
    Q_CLASSINFO("StreamDefault:AutoCommit", "True")
    Q_CLASSINFO("StreamDefault:LocalConstraints", "True")
    Q_CLASSINFO("StreamDefault:UniDirectional", "False")
    Q_CLASSINFO("StreamDefault:Active", "False")

public:
    explicit TCustomDADataSet(QObject* AOwner = nullptr);
    // Closes without the before-close step. Never throws.
    ~TCustomDADataSet() override;

    // --- statement texts ----------------------------------------------------
    // Reading gives the list itself; writing copies the given lines.
    TStrings* GetSQL() const;
    void SetSQL(const TStrings* AValue);
    TStrings* GetSQLInsert() const { return FSQLInsert.get(); }
    void SetSQLInsert(const TStrings* AValue);
    TStrings* GetSQLUpdate() const { return FSQLUpdate.get(); }
    void SetSQLUpdate(const TStrings* AValue);
    TStrings* GetSQLDelete() const { return FSQLDelete.get(); }
    void SetSQLDelete(const TStrings* AValue);
    TStrings* GetSQLRefresh() const { return FSQLRefresh.get(); }
    void SetSQLRefresh(const TStrings* AValue);
    TStrings* GetSQLLock() const { return FSQLLock.get(); }
    void SetSQLLock(const TStrings* AValue);
    TStrings* GetSQLRecCount() const { return FSQLRecCount.get(); }
    void SetSQLRecCount(const TStrings* AValue);

    // --- parameters ---------------------------------------------------------
    TDAParams* GetParams() const;
    void SetParams(const TDAParams* AValue);
    TIBCParam* ParamByName(const QString& AName) const;
    TIBCParam* FindParam(const QString& AName) const;

    // --- links --------------------------------------------------------------
    TIBCConnection* GetConnection() const { return FConnection.data(); }
    // The dataset joins the new connection's dataset list and leaves the old
    // one's. A different connection closes an open dataset first.
    void SetConnection(TIBCConnection* AValue);
    TIBCTransaction* GetTransaction() const { return FTransaction.data(); }
    void SetTransaction(TIBCTransaction* AValue);
    // The transaction of Post and Delete; the read transaction when none.
    TIBCTransaction* GetUpdateTransaction() const { return FUpdateTransaction.data(); }
    void SetUpdateTransaction(TIBCTransaction* AValue);
    // The master of a detail dataset: at each open, parameters named like a
    // field of the master's current record take that field's value.
    TDataSource* GetMasterSource() const { return FMasterSource.data(); }
    void SetMasterSource(TDataSource* AValue);

    // --- settings -----------------------------------------------------------
    // After each Post and Delete the update transaction is committed
    // (retaining its context).
    bool GetAutoCommit() const { return FAutoCommit; }
    void SetAutoCommit(bool AValue) { FAutoCommit = AValue; }
    // Required fields are checked on the client before Post.
    bool GetLocalConstraints() const { return FLocalConstraints; }
    void SetLocalConstraints(bool AValue) { FLocalConstraints = AValue; }
    // A forward-only read: only the current record is kept, so memory does
    // not grow with the rows read. Moving back (First or Prior after a move,
    // RecNo to an earlier record) and editing raise EDatabaseError
    // "Operation not allowed on a unidirectional dataset"; RecordCount gives
    // the rows fetched so far. Can change only while the dataset is closed.
    bool GetUniDirectional() const { return FUniDirectional; }
    void SetUniDirectional(bool AValue);
    // The options object, made by CreateOptions() on first use.
    TIBCDataSetOptions* GetOptions() const;
    // Copies the settings of AValue into the dataset's own options.
    void SetOptions(const TIBCDataSetOptions* AValue);
    // The statement object, made by CreateSQLObject() on first use.
    TIBCSQL* GetSQLObject() const;

    // --- life cycle ---------------------------------------------------------
    bool GetActive() const override { return FState != TDataSetState::dsInactive; }
    // Runs the statement, which must give rows, and shows its first record.
    void Open() override;
    void Close() override;
    // Runs the statement: one that gives rows opens the dataset as Open does;
    // any other runs and leaves the dataset closed.
    void Execute();
    void Prepare();
    void UnPrepare();
    bool GetPrepared() const;
    TDataSetState GetState() const { return FState; }
    // Rows written by the last statement that wrote rows.
    int GetRowsAffected() const { return FRowsAffected; }

    // --- fields -------------------------------------------------------------
    TFields* GetFields() const { return FFields.get(); }
    int GetFieldCount() const { return FFields->GetCount(); }
    TField* FindField(const QString& AFieldName) const { return FFields->FindField(AFieldName); }
    // EDatabaseError "Field 'X' not found" when there is none.
    TField* FieldByName(const QString& AFieldName) const { return FFields->FieldByName(AFieldName); }

    // --- navigation ---------------------------------------------------------
    bool GetEof() const { return FEof; }
    bool GetBof() const { return FBof; }
    bool IsEmpty() const { return FRecIndex.empty(); }
    void First();
    void Next();
    void Prior();
    void Last();
    // Record number from 1, 0 when there is none.
    int GetRecNo() const;
    void SetRecNo(int AValue);
    // Every record of the result (fetches the rest first); on a
    // unidirectional dataset the rows fetched so far.
    int GetRecordCount();

    // --- editing ------------------------------------------------------------
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // Re-reads the current record through SQLRefresh.
    void RefreshRecord();
    // True while the record in edit holds a changed value.
    bool GetModified() const { return FModified; }

    // --- default values -----------------------------------------------------
    // How many times this dataset asked the server for its columns' default
    // values, and how many times all datasets did.
    int GetDefaultValuesRequestCount() const { return FDefaultValuesRequests; }
    static int GetTotalDefaultValuesRequestCount();

    // --- events -------------------------------------------------------------
    std::function<void(TDataSet*)> BeforeOpen;
    std::function<void(TDataSet*)> AfterOpen;
    std::function<void(TDataSet*)> BeforeClose;
    std::function<void(TDataSet*)> AfterClose;
    std::function<void(TDataSet*)> BeforePost;
    std::function<void(TDataSet*)> AfterPost;
    std::function<void(TDataSet*)> BeforeDelete;
    std::function<void(TDataSet*)> AfterDelete;
    std::function<void(TDataSet*)> AfterScroll;
    std::function<void(TDataSet*, bool& Accept)> OnFilterRecord;

    // --- what the fields use ------------------------------------------------
    // The current record's fetched bytes (a row of null columns for a record
    // being inserted); nullptr when there is no current record.
    const char* CurrentRow() const
    {
        if (FCur < 0 || FCur >= static_cast<int>(FRecIndex.size()))
            return nullptr;
        if (!FUniDirectional && FRecIndex[static_cast<size_t>(FCur)] != FUnpackedSlot)
            UnpackCurrent();
        return FCurrentRow.data();
    }
    // A value that stands in place of the fetched one for the current
    // record: the edit in progress (unless AOld), else what Post or
    // RefreshRecord left there. nullptr when the fetched value stands.
    const QVariant* ValueOverride(int AFieldIndex, bool AOld) const
    {
        if (FState == TDataSetState::dsBrowse && FOverrides.empty())
            return nullptr;
        return FindValueOverride(AFieldIndex, AOld);
    }
    void SetFieldValue(int AFieldIndex, const QVariant& AValue);
    QByteArray ReadBlob(const ISC_QUAD& AId) const;
    // The elements of the array of a field's column. With the option
    // CacheArrays they are kept once read, until the dataset closes (a
    // unidirectional dataset keeps those of its current record only), so
    // that they can be read again without the server, also once the
    // transaction has ended; without it every read asks the server.
    QVariantList ReadArray(int AFieldIndex, const ISC_QUAD& AId) const;

protected:
    // The statement-object factory and the options factory; each is used
    // once, on first need.
    virtual TIBCSQL* CreateSQLObject();
    virtual TIBCDataSetOptions* CreateOptions();

    // Life-cycle steps; each fires its event. DoAfterOpen runs DoAfterScroll
    // too when there is a record.
    virtual void DoBeforeOpen();
    virtual void DoAfterOpen();
    virtual void DoBeforeClose();
    virtual void DoAfterClose();
    virtual void DoBeforePost();
    virtual void DoAfterPost();
    virtual void DoBeforeDelete();
    virtual void DoAfterDelete();
    virtual void DoAfterScroll();

    void SetModified(bool AValue) { FModified = AValue; }
    // Marks the component as being destroyed: closing then skips the
    // before-close step. A subclass's destructor calls it first.
    void MarkDestroying() { FDestroying = true; }
    bool IsDestroying() const { return FDestroying; }

private:
    void CheckActive() const;
    void SyncStatement() const;
    void CheckInactive() const;
    void CheckBrowseMode();
    void OpenCursor();
    void CloseCursor() noexcept;
    void CreateFields();
    void ApplyMasterParams();
    bool FetchNext();
    void FetchAll();
    // Called before the cursor's transaction ends by Commit or Rollback.
    void FetchBeforeTransactionEnds() noexcept;
    void CheckBidirectional() const;
    int CurrentSlot() const;
    void UnpackCurrent() const;
    const QVariant* FindValueOverride(int AFieldIndex, bool AOld) const;
    void Scrolled();
    void StatementReleased();
    TIBCTransaction* UsedUpdateTransaction() const;
    // Runs an editing statement with the current record's values; gives
    // the rows it wrote. ABlobs, when given (one slot a field), receives the
    // BLOBs handed to the statement as new values: the statement writes each
    // anew, and the BLOB whose id the record holds goes with the old record.
    int RunRecordStatement(std::unique_ptr<TIBCSQL>& AStatement, const TStrings& AText,
                           TIBCTransaction* ATransaction, std::vector<std::optional<QVariant>>* ABlobs = nullptr);
    void FillRecordParams(TDAParams& AParams, std::vector<std::optional<QVariant>>* ABlobs = nullptr) const;
    QString Prefixed(const QString& AMessage) const;
    QVariant FieldCurrentValue(int AFieldIndex) const;

    mutable TIBCSQL* FSQLObj = nullptr;
    mutable TIBCDataSetOptions* FOptions = nullptr;
    std::unique_ptr<TStrings> FSQLInsert;
    std::unique_ptr<TStrings> FSQLUpdate;
    std::unique_ptr<TStrings> FSQLDelete;
    std::unique_ptr<TStrings> FSQLRefresh;
    std::unique_ptr<TStrings> FSQLLock;
    std::unique_ptr<TStrings> FSQLRecCount;
    std::unique_ptr<TIBCSQL> FUpdateSQL;   // runs SQLInsert, SQLUpdate, SQLDelete
    std::unique_ptr<TIBCSQL> FRefreshSQL;  // runs SQLRefresh

    QPointer<TIBCConnection> FConnection;
    QPointer<TIBCTransaction> FTransaction;
    QPointer<TIBCTransaction> FUpdateTransaction;
    QPointer<TDataSource> FMasterSource;
    bool FAutoCommit = true;
    bool FLocalConstraints = true;
    bool FUniDirectional = false;

    TDataSetState FState = TDataSetState::dsInactive;
    bool FDestroying = false;
    bool FModified = false;
    bool FEof = true;
    bool FBof = true;
    bool FFetchedAll = true;
    int FRowsAffected = -1;
    int FDefaultValuesRequests = 0;

    std::unique_ptr<TFields> FFields;
    std::vector<TIBCColumn> FColumns;
    int FRowSize = 0;
    TRecordStore FStore;              // fetched records (unidirectional: those fetched ahead)
    TRecordOrder FRecIndex;           // record order: slots of FStore (unidirectional: {0})
    int FCur = -1;                    // position in FRecIndex
    // The current record in the row buffer's layout, and its slot.
    mutable std::vector<char> FCurrentRow;
    mutable int FUnpackedSlot = -1;
    // Unidirectional: the current record's number, the rows fetched from
    // the server, and the next of the rows fetched ahead of the reader.
    int FUniRecNo = 0;
    int FUniFetched = 0;
    int FUniAhead = 0;
    // A failure of the fetch before a transaction's end, raised by the move
    // that reaches it.
    std::exception_ptr FFetchError;
    // Values that replace fetched ones, per slot (posted or refreshed).
    std::unordered_map<int, std::vector<std::optional<QVariant>>> FOverrides;
    std::vector<std::optional<QVariant>> FEditValues;  // the edit in progress
    // Arrays read under CacheArrays, by their id, and (unidirectional) the
    // record they belong to.
    mutable std::unordered_map<quint64, QVariantList> FArrayCache;
    mutable int FArrayCacheRecNo = 0;
    int FInsertedSlot = -1;           // the slot of a record being inserted
};

class TIBCQuery : public TCustomDADataSet {
    Q_OBJECT
public:
    explicit TIBCQuery(QObject* AOwner = nullptr);
};
