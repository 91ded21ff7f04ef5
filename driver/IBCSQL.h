#pragma once
// The SQL statement object: one statement text run on a connection inside a
// transaction.
//
// The text's placeholders (":NAME" or "?", outside literals, quoted
// identifiers and comments) become the parameter collection; the server is
// sent the text with "?" in their place and receives the parameters by
// position. Preparing describes the result columns once: every column gets
// its place in one row buffer, which each fetch overwrites, so reading a
// result allocates nothing per row. Values are converted only when a reader
// asks for them (see TField).

#include "driver/DB.h"
#include "driver/FbHandles.h"
#include "driver/IBCColumn.h"
#include "driver/IBCParams.h"
#include "rtl/StringList.h"

#include <ibase.h>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TFbClient;
class TIBCConnection;
class TIBCTransaction;

// Statement kinds as the server reports them (isc_info_sql_stmt_*).
enum class TIBCStatementType : int {
    stUnknown = 0,
    stSelect = 1,
    stInsert = 2,
    stUpdate = 3,
    stDelete = 4,
    stDDL = 5,
    stGetSegment = 6,
    stPutSegment = 7,
    stExecProcedure = 8,
    stStartTrans = 9,
    stCommit = 10,
    stRollback = 11,
    stSelectForUpdate = 12,
    stSetGenerator = 13,
    stSavepoint = 14,
};

class TIBCSQL : public QObject, public IServerStateHolder {
    Q_OBJECT
public:
    explicit TIBCSQL(QObject* AOwner = nullptr);
    ~TIBCSQL() override;

    // The statement text. Changing it unprepares the statement and rebuilds
    // the parameters from its placeholders (values of surviving names stay).
    TStrings* GetSQL() const { return FSQL.get(); }
    void SetSQL(const TStrings* AValue);

    TDAParams* GetParams() const;
    void SetParams(const TDAParams* AValue);
    // EDatabaseError "Parameter '%s' not found" when there is none.
    TIBCParam* ParamByName(const QString& AName) const;
    TIBCParam* FindParam(const QString& AName) const;
    // While true (the default) the text's placeholders make the parameters.
    bool GetParamCheck() const { return FParamCheck; }
    void SetParamCheck(bool AValue);

    TIBCConnection* GetConnection() const;
    void SetConnection(TIBCConnection* AValue);
    TIBCTransaction* GetTransaction() const;
    void SetTransaction(TIBCTransaction* AValue);
    // The transaction the statement runs in: its own, else the connection's
    // default transaction.
    TIBCTransaction* GetUsedTransaction() const;

    void Prepare();
    void Unprepare();
    bool GetPrepared() const { return bool(FHandle); }

    // Runs the statement: prepares it when needed, closes an open cursor
    // first, binds the parameters and executes. A statement that gives rows
    // leaves its cursor open for Fetch. A transaction that is not active is
    // started.
    void Execute();
    // True when the statement can run by ExecuteImmediate with the same
    // outcome as Prepare and Execute: it is not prepared, has no parameters
    // (placeholders are being parsed), and is a definition or a grant
    // (CREATE, ALTER, DROP, RECREATE, GRANT, REVOKE, COMMENT), which gives
    // neither rows nor output.
    bool GetRunsImmediately() const;
    // Runs the statement in one call to the server, without preparing it
    // (isc_dsql_execute_immediate). The statement stays unprepared. A
    // transaction that is not active is started.
    void ExecuteImmediate();
    // The next row into the row buffer; false once past the last one.
    bool Fetch();
    void CloseCursor();
    bool GetCursorOpen() const { return FCursorOpen; }

    TIBCStatementType GetStatementType() const { return FStatementType; }
    // True for statements whose execution opens a cursor.
    bool GetReturnsRows() const;
    // Rows inserted, updated or deleted by the last execution.
    int GetRowsAffected() const;

    const std::vector<TIBCColumn>& GetColumns() const { return FColumns; }
    const char* GetRowBuffer() const { return FRow.data(); }
    int GetRowSize() const { return static_cast<int>(FRow.size()); }
    // Trades the row buffer for ARow, a buffer of the row size: the row
    // fetched last moves to ARow without a copy, and the next fetch fills
    // the bytes ARow held.
    void SwapRowBuffer(std::vector<char>& ARow);
    // The output of an EXECUTE PROCEDURE (one row), in the row buffer too.
    // Its values are also put into output parameters (ptOutput) named after
    // the output columns, appended to the parameters when there are none.
    bool GetHasOutputRow() const { return FHasOutputRow; }
    // The value of a result column in the row buffer (a BLOB read whole).
    QVariant GetColumnValue(int AIndex) const;

    // Reads a whole BLOB of the statement's transaction.
    QByteArray ReadBlob(const ISC_QUAD& AId) const;
    // Reads a whole array of the column (of a table or view: its descriptor
    // is looked up by the column's origin, once while the statement stays
    // prepared) in the statement's transaction: its elements in row-major
    // order.
    QVariantList ReadArray(const TIBCColumn& AColumn, const ISC_QUAD& AId) const;

    // The text sent to the server.
    QString GetFinalSQL() const { return FFinalSQL; }

    void ReleaseServerState() noexcept override;
    void TransactionEnding() noexcept override;
    // Called by TransactionEnding while the statement's cursor is open: the
    // owner's last chance to fetch from it. Must not throw.
    std::function<void()> OnTransactionEnding;
    // Called after ReleaseServerState has taken the statement's server state
    // away (its owner stops fetching from it).
    std::function<void()> OnServerStateReleased;
    // Called before the statement text changes (the old text still stands).
    std::function<void()> OnSQLChanging;
    // Called after the statement text changed (the statement is unprepared).
    std::function<void()> OnSQLChanged;

protected:
    // The parameter collection's factory, used once, on first need.
    virtual TDAParams* CreateParamsObject();

private:
    void SQLChanged();
    void CheckConnection() const;
    // Before a statement runs: the connection open, the transaction in use
    // started (and given back), the final text made and not empty.
    TIBCTransaction* ReadyToRun();
    void DescribeOutput();
    void DescribeInput();
    void BindParams();
    void FreeHandle() noexcept;
    void RegisterTransaction(TIBCTransaction* ATransaction);
    // Writes the parameter's value as a new BLOB of the statement's
    // transaction and gives its id; ABinary: the column is not text.
    void WriteBlob(TIBCParam* AParam, bool ABinary, ISC_QUAD* AId);
    // The open connection's library and the active transaction in use, for
    // a read of a BLOB or an array after the fetch.
    std::shared_ptr<TFbClient> ReadyToReadAfterFetch(const char* AWhat) const;
    void StoreOutputParams();

    std::unique_ptr<TStrings> FSQL;
    mutable TDAParams* FParams = nullptr;
    bool FParamCheck = true;
    QString FFinalSQL;
    QPointer<TIBCConnection> FConnection;
    QPointer<TIBCTransaction> FTransaction;
    QPointer<TIBCTransaction> FRegisteredTransaction;

    TStatementHandle FHandle;
    bool FCursorOpen = false;
    bool FHasOutputRow = false;
    TIBCStatementType FStatementType = TIBCStatementType::stUnknown;

    std::vector<char> FOutDA;  // XSQLDA of the result columns
    std::vector<char> FInDA;   // XSQLDA of the parameters
    std::vector<TIBCColumn> FColumns;
    // Array descriptors by "table.column" of their origin, as slices are
    // read; FixedText for elements of CHAR, whose trailing blanks are cut.
    struct TArrayDesc {
        ISC_ARRAY_DESC Desc;
        bool FixedText;
    };
    mutable std::map<QString, TArrayDesc> FArrayDescs;
    std::vector<char> FRow;
    // Input values, reused from one execution to the next.
    struct TInDescribed {
        short Type;
        short SubType;
        short Scale;
        short Length;
    };
    std::vector<TInDescribed> FInDescribed;
    std::vector<QByteArray> FInData;
    std::vector<short> FInNull;
};
