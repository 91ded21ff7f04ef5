/*
 * Runs one SQL statement through the Firebird client library: it prepares the text, binds
 * parameters, executes, fetches rows and reads BLOBs and arrays. A change of text frees the server
 * handle and parses the parameters again; Execute prepares when needed, and Fetch then fills FRow
 * row by row until the cursor ends. FOutDA holds pointers into FRow, and FColumns holds the
 * offsets at which values are found there, so these three must change together. The statement
 * registers with its connection and with the transaction it last executed in.
 */
#include "driver/IBCSQL.h"

#include "driver/FbClient.h"
#include "driver/IBCConnection.h"
#include "driver/IBCError.h"
#include "driver/IBCTransaction.h"
#include "driver/IBCValues.h"
#include "rtl/Exceptions.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr unsigned short kDialect = SQL_DIALECT_V6;
constexpr ISC_STATUS kCursorAlreadyClosed = -501;

// The pointer is good until the buffer is allocated again, so it has to be taken anew after each
// AllocDA.
XSQLDA* AsDA(std::vector<char>& ABuffer)
{
    return reinterpret_cast<XSQLDA*>(ABuffer.data());
}

void AllocDA(std::vector<char>& ABuffer, int ACount)
{
    // The structure declares room for one variable, so a count of 0 still allocates one. Zero
    // filling discards any earlier description and leaves sqld at 0 until the client library fills
    // it.
    const int n = ACount < 1 ? 1 : ACount;
    ABuffer.assign(XSQLDA_LENGTH(n), 0);
    XSQLDA* da = AsDA(ABuffer);
    da->version = SQLDA_VERSION1;
    da->sqln = static_cast<ISC_SHORT>(n);
}

int Align8(int AValue)
{
    // Rounds up to a multiple of 8: 13 + 7 = 20 becomes 16, and 16 + 7 = 23 stays 16.
    return (AValue + 7) & ~7;
}

}  // namespace

TIBCSQL::TIBCSQL(QObject* AOwner) : QObject(AOwner), FSQL(std::make_unique<TStrings>())
{
    FSQL->OnChanging = [this] {
        if (OnSQLChanging)
            OnSQLChanging();
    };
    // Edits made directly in the string list arrive here too, so the handle and the parameters
    // follow the text without a call by its editor.
    FSQL->OnChange = [this] { SQLChanged(); };
}

TIBCSQL::~TIBCSQL()
{
    // The handle goes first, while the connection is still attached. After that both registrations
    // are withdrawn, so that neither the transaction nor the connection calls a destroyed
    // statement.
    FreeHandle();
    RegisterTransaction(nullptr);
    if (FConnection)
        FConnection->RemoveStateHolder(this);
}

void TIBCSQL::SetSQL(const TStrings* AValue)
{
    if (AValue)
        FSQL->Assign(*AValue);
    else
        FSQL->Clear();
}

// The collection is created on first use and then parsed from the current text, which also fills
// FFinalSQL. With FParamCheck off it starts empty and the caller adds the parameters.
TDAParams* TIBCSQL::GetParams() const
{
    if (!FParams) {
        FParams = const_cast<TIBCSQL*>(this)->CreateParamsObject();
        if (FParamCheck && !FSQL->IsEmpty())
            const_cast<TIBCSQL*>(this)->FFinalSQL = FParams->ParseSQL(FSQL->GetText(), true);
    }
    return FParams;
}

// Copies into the existing collection and takes no ownership of AValue, so a pointer from
// GetParams stays valid while pointers to single parameters do not.
void TIBCSQL::SetParams(const TDAParams* AValue)
{
    if (AValue)
        GetParams()->Assign(*AValue);
    else
        GetParams()->Clear();
}

TDAParams* TIBCSQL::CreateParamsObject()
{
    return new TDAParams(this);
}

TIBCParam* TIBCSQL::ParamByName(const QString& AName) const
{
    return GetParams()->ParamByName(AName);
}

TIBCParam* TIBCSQL::FindParam(const QString& AName) const
{
    return GetParams()->FindParam(AName);
}

void TIBCSQL::SetParamCheck(bool AValue)
{
    if (AValue == FParamCheck)
        return;
    FParamCheck = AValue;
    // The same text means something else now: with checking off, ":NAME" is sent as written
    // instead of as "?".
    SQLChanged();
}

void TIBCSQL::SQLChanged()
{
    // The prepared handle belongs to the former text, and keeping it would make the next Execute
    // run that one.
    FreeHandle();
    const QString text = FSQL->GetText();
    if (FParamCheck)
        FFinalSQL = GetParams()->ParseSQL(text, true);
    else
        FFinalSQL = text;
    // Called last, so the listener already sees the new parameters and the new final text.
    if (OnSQLChanged)
        OnSQLChanged();
}

TIBCConnection* TIBCSQL::GetConnection() const
{
    return FConnection.data();
}

void TIBCSQL::SetConnection(TIBCConnection* AValue)
{
    if (AValue == FConnection.data())
        return;
    // The handle was allocated on the old connection and must be released before that one is let
    // go.
    FreeHandle();
    if (FConnection)
        FConnection->RemoveStateHolder(this);
    FConnection = AValue;
    if (AValue)
        AValue->AddStateHolder(this);
}

TIBCTransaction* TIBCSQL::GetTransaction() const
{
    return FTransaction.data();
}

// The cursor belongs to the old transaction and is closed. The prepared handle stays, because
// Execute passes the transaction on each run.
void TIBCSQL::SetTransaction(TIBCTransaction* AValue)
{
    if (AValue == FTransaction.data())
        return;
    CloseCursor();
    FTransaction = AValue;
}

// The statement's own transaction comes first, then the connection's default one. Null means
// neither is there, and callers have to handle it.
TIBCTransaction* TIBCSQL::GetUsedTransaction() const
{
    if (FTransaction)
        return FTransaction.data();
    if (FConnection)
        return FConnection->GetDefaultTransaction();
    return nullptr;
}

// Keeps the statement registered with one transaction at a time, the one of the last Execute. This
// is tracked apart from FTransaction because the transaction used may be the connection's default.
void TIBCSQL::RegisterTransaction(TIBCTransaction* ATransaction)
{
    if (ATransaction == FRegisteredTransaction.data())
        return;
    if (FRegisteredTransaction)
        FRegisteredTransaction->RemoveStateHolder(this);
    FRegisteredTransaction = ATransaction;
    if (ATransaction)
        ATransaction->AddStateHolder(this);
}

void TIBCSQL::CheckConnection() const
{
    if (!FConnection)
        throw EDatabaseError(QStringLiteral("Connection is not defined"));
    if (!FConnection->GetConnected())
        FConnection->Open();
}

// The order matters: the connection is opened before its default transaction is asked for, and the
// transaction is active before anything is sent. The text is checked last, so an empty statement
// may already have opened both.
TIBCTransaction* TIBCSQL::ReadyToRun()
{
    CheckConnection();
    TIBCTransaction* tr = GetUsedTransaction();
    if (!tr)
        throw EDatabaseError(QStringLiteral("Transaction is not defined"));
    if (!tr->GetActive())
        tr->StartTransaction();
    if (FFinalSQL.isEmpty() && !FSQL->IsEmpty())
        SQLChanged();
    if (FFinalSQL.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("SQL statement is empty"));
    return tr;
}

void TIBCSQL::Prepare()
{
    // A statement that is already prepared is reused, so repeated Execute calls cost one
    // preparation.
    if (FHandle)
        return;
    TIBCTransaction* tr = ReadyToRun();
    std::shared_ptr<TFbClient> client = FConnection->GetClientLib();
    isc_stmt_handle h = 0;
    client->Call(client->isc_dsql_allocate_statement, FConnection->GetHandle(), &h);
    // The wrapper takes the handle at once, so a failure further down cannot leak it. The client
    // pointer is moved away here, which is why the library is reached through FHandle from now on.
    FHandle = TStatementHandle(std::move(client), h);
    const TFbClient& fb = FHandle.Client();
    try {
        // Room for 16 columns lets most statements be described by the prepare call itself;
        // DescribeOutput asks again when there are more.
        AllocDA(FOutDA, 16);
        const QByteArray text = FFinalSQL.toUtf8();
        fb.Call(fb.isc_dsql_prepare, tr->GetHandle(), FHandle.Get(), 0, text.constData(), kDialect, AsDA(FOutDA));

        static const char items[] = {isc_info_sql_stmt_type};
        char info[16] = {};
        fb.Call(fb.isc_dsql_sql_info, FHandle.Get(), sizeof items, items, sizeof info, info);
        FStatementType = TIBCStatementType::stUnknown;
        // The reply is the item byte, a length of two bytes and the value. With a length of 4 the
        // statement type lies in info[3] to info[6].
        if (info[0] == isc_info_sql_stmt_type) {
            const short len = static_cast<short>(fb.isc_vax_integer(info + 1, 2));
            FStatementType = static_cast<TIBCStatementType>(fb.isc_vax_integer(info + 3, len));
        }
        DescribeOutput();
        DescribeInput();
    } catch (...) {
        // Without this a handle that failed halfway would satisfy the test at the top of Prepare,
        // and the next Execute would run with missing descriptions.
        FreeHandle();
        throw;
    }
}

// Lays out one buffer for a whole row: values at multiples of 8, then the null indicators. An
// INTEGER and a VARCHAR of 10 bytes take 4 and 12 bytes at offsets 0 and 8; the next free offset
// is 24, so the indicators lie at 24 and 26 and the row has 32 bytes.
void TIBCSQL::DescribeOutput()
{
    XSQLDA* da = AsDA(FOutDA);
    // sqld is the real column count and sqln the room provided. When the room was too small, the
    // descriptions are fetched again into a larger structure.
    if (da->sqld > da->sqln) {
        AllocDA(FOutDA, da->sqld);
        da = AsDA(FOutDA);
        const TFbClient& fb = FHandle.Client();
        fb.Call(fb.isc_dsql_describe, FHandle.Get(), kDialect, da);
    }
    const int n = da->sqld;
    FColumns.assign(static_cast<size_t>(n), TIBCColumn());
    int offset = 0;
    for (int i = 0; i < n; ++i) {
        XSQLVAR& v = da->sqlvar[i];
        TIBCColumn& c = FColumns[static_cast<size_t>(i)];
        c.Name = QString::fromUtf8(v.aliasname, v.aliasname_length);
        c.FieldName = QString::fromUtf8(v.sqlname, v.sqlname_length);
        c.RelationName = QString::fromUtf8(v.relname, v.relname_length);
        // The lowest bit of sqltype says that the column may be null; the rest is the type code.
        short type = static_cast<short>(v.sqltype & ~1);
        c.Nullable = (v.sqltype & 1) != 0;
        c.SubType = v.sqlsubtype;
        c.Scale = v.sqlscale;
        int size = 0;
        switch (type) {
        case SQL_TEXT:
            // Fixed-length text arrives padded to its byte length (4 bytes per
            // character in UTF8); fetched as VARYING it carries its length.
            type = SQL_VARYING;
            c.FixedChar = true;
            c.CharSet = static_cast<short>(v.sqlsubtype & 0xFF);
            size = v.sqllen + 2;
            break;
        case SQL_VARYING:
            c.CharSet = static_cast<short>(v.sqlsubtype & 0xFF);
            size = v.sqllen + 2;
            break;
        case SQL_SHORT: size = 2; break;
        case SQL_LONG: size = 4; break;
        case SQL_INT64: size = 8; break;
        case SQL_FLOAT: size = 4; break;
        case SQL_DOUBLE:
        case SQL_D_FLOAT: type = SQL_DOUBLE; size = 8; break;
        case SQL_TIMESTAMP: size = 8; break;
        case SQL_TYPE_DATE: size = 4; break;
        case SQL_TYPE_TIME: size = 4; break;
        case SQL_BLOB:
            // For a BLOB the scale field carries the character set, so it is moved to CharSet and
            // the column's scale becomes 0.
            c.CharSet = static_cast<short>(v.sqlscale & 0xFF);
            c.Scale = 0;
            size = 8;
            break;
        case SQL_ARRAY:
        case SQL_QUAD: size = 8; break;
        case SQL_BOOLEAN: size = 1; break;
        default:
            // Anything else (newer server types) is read as text.
            type = SQL_VARYING;
            c.CharSet = 4;
            v.sqllen = 64;
            size = v.sqllen + 2;
            break;
        }
        c.SqlType = type;
        c.Length = static_cast<short>(type == SQL_VARYING ? size - 2 : size);
        c.FieldType = ibcvalues::FieldTypeOf(c);
        // Writing the type back asks the client library to deliver the value in that form. The
        // null bit is set for NOT NULL columns as well, so that an indicator is filled in for each
        // column.
        v.sqltype = static_cast<ISC_SHORT>(type | 1);
        if (type == SQL_VARYING)
            v.sqllen = static_cast<ISC_SHORT>(size - 2);
        c.DataOffset = offset;
        offset = Align8(offset + size);
    }
    for (TIBCColumn& c : FColumns) {
        c.NullOffset = offset;
        offset += 2;
    }
    // Sized before the pointers are set below: assign may move the memory, and pointers taken
    // earlier would be left dangling.
    FRow.assign(static_cast<size_t>(Align8(offset)), 0);
    for (int i = 0; i < n; ++i) {
        XSQLVAR& v = da->sqlvar[i];
        const TIBCColumn& c = FColumns[static_cast<size_t>(i)];
        v.sqldata = FRow.data() + c.DataOffset;
        v.sqlind = reinterpret_cast<ISC_SHORT*>(FRow.data() + c.NullOffset);
    }
}

void TIBCSQL::DescribeInput()
{
    const TFbClient& fb = FHandle.Client();
    AllocDA(FInDA, 8);
    fb.Call(fb.isc_dsql_describe_bind, FHandle.Get(), kDialect, AsDA(FInDA));
    if (AsDA(FInDA)->sqld > AsDA(FInDA)->sqln) {
        // The count is read before AllocDA clears the buffer it comes from.
        AllocDA(FInDA, AsDA(FInDA)->sqld);
        fb.Call(fb.isc_dsql_describe_bind, FHandle.Get(), kDialect, AsDA(FInDA));
    }
    const int n = AsDA(FInDA)->sqld;
    FInData.assign(static_cast<size_t>(n), QByteArray());
    FInNull.assign(static_cast<size_t>(n), 0);
    FInDescribed.clear();
    for (int i = 0; i < n; ++i) {
        const XSQLVAR& v = AsDA(FInDA)->sqlvar[i];
        // Kept apart from the descriptor because BindParams may overwrite its type and length, and
        // the next execution has to start from what the server described.
        FInDescribed.push_back({static_cast<short>(v.sqltype & ~1), v.sqlsubtype, v.sqlscale, v.sqllen});
    }
}

void TIBCSQL::Unprepare()
{
    FreeHandle();
}

// Clears what belongs to the prepared statement, including the cached array descriptions.
// Parameters and their values stay, so the statement can be prepared again and run with them.
void TIBCSQL::FreeHandle() noexcept
{
    FHandle.Free();
    FCursorOpen = false;
    FHasOutputRow = false;
    FStatementType = TIBCStatementType::stUnknown;
    FColumns.clear();
    FArrayDescs.clear();
}

bool TIBCSQL::GetReturnsRows() const
{
    return FStatementType == TIBCStatementType::stSelect ||
           FStatementType == TIBCStatementType::stSelectForUpdate;
}

void TIBCSQL::CloseCursor()
{
    if (!FCursorOpen || !FHandle)
        return;
    // Cleared before the call, so a close that fails is not tried a second time by the next
    // Execute.
    FCursorOpen = false;
    const TFbClient& fb = FHandle.Client();
    try {
        // DSQL_close ends the cursor and leaves the statement prepared, unlike dropping the
        // handle.
        fb.Call(fb.isc_dsql_free_statement, FHandle.Get(), DSQL_close);
    } catch (const EIBCError& e) {
        // A cursor that its transaction's end already closed is no failure.
        if (e.GetErrorCode() != kCursorAlreadyClosed)
            throw;
    }
}

// Prepares if needed, ends an earlier cursor, binds and runs. A procedure with output columns
// delivers its one row at once, while a SELECT opens a cursor for Fetch.
void TIBCSQL::Execute()
{
    Prepare();
    CloseCursor();
    TIBCTransaction* tr = GetUsedTransaction();
    if (!tr)
        throw EDatabaseError(QStringLiteral("Transaction is not defined"));
    // Prepare returns early for a prepared statement and then does not look at the transaction,
    // which may have ended since the last run.
    if (!tr->GetActive())
        tr->StartTransaction();
    // Registered before binding, because BindParams already creates BLOBs inside this transaction.
    RegisterTransaction(tr);
    BindParams();
    const TFbClient& fb = FHandle.Client();
    XSQLDA* in = AsDA(FInDA)->sqld > 0 ? AsDA(FInDA) : nullptr;
    FHasOutputRow = false;
    if (FStatementType == TIBCStatementType::stExecProcedure && !FColumns.empty()) {
        // The output row goes straight into FRow through FOutDA. No cursor is opened, so Fetch
        // returns false afterwards.
        fb.Call(fb.isc_dsql_execute2, tr->GetHandle(), FHandle.Get(), kDialect, in, AsDA(FOutDA));
        FHasOutputRow = true;
        StoreOutputParams();
    } else {
        fb.Call(fb.isc_dsql_execute, tr->GetHandle(), FHandle.Get(), kDialect, in);
        FCursorOpen = GetReturnsRows();
    }
}

namespace {

// The first word of a statement, upper-cased, after blanks and comments.
QString FirstKeyword(const QString& AText)
{
    qsizetype i = 0;
    const qsizetype n = AText.size();
    for (;;) {
        while (i < n && AText[i].isSpace())
            ++i;
        if (i + 1 < n && AText[i] == QLatin1Char('-') && AText[i + 1] == QLatin1Char('-')) {
            while (i < n && AText[i] != QLatin1Char('\n'))
                ++i;
        } else if (i + 1 < n && AText[i] == QLatin1Char('/') && AText[i + 1] == QLatin1Char('*')) {
            const qsizetype end = AText.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return QString();
            i = end + 2;
        } else {
            break;
        }
    }
    const qsizetype start = i;
    while (i < n && AText[i].isLetter())
        ++i;
    return AText.mid(start, i - start).toUpper();
}

}  // namespace

bool TIBCSQL::GetRunsImmediately() const
{
    // A prepared statement is run through its handle. With FParamCheck off the placeholders are
    // unknown, and with parameters present there are values to bind, which the immediate call does
    // not do.
    if (FHandle || !FParamCheck || GetParams()->GetCount() > 0)
        return false;
    static const QStringList kinds{QStringLiteral("CREATE"), QStringLiteral("ALTER"), QStringLiteral("DROP"),
                                   QStringLiteral("RECREATE"), QStringLiteral("GRANT"), QStringLiteral("REVOKE"),
                                   QStringLiteral("COMMENT")};
    return kinds.contains(FirstKeyword(FFinalSQL.isEmpty() ? FSQL->GetText() : FFinalSQL));
}

void TIBCSQL::ExecuteImmediate()
{
    TIBCTransaction* tr = ReadyToRun();
    // This shared pointer keeps the library loaded even if FreeHandle gives up the statement's own
    // reference to it.
    const std::shared_ptr<TFbClient> client = FConnection->GetClientLib();
    FreeHandle();
    const QByteArray text = FFinalSQL.toUtf8();
    client->Call(client->isc_dsql_execute_immediate, FConnection->GetHandle(), tr->GetHandle(), 0, text.constData(),
                 kDialect, nullptr);
}

bool TIBCSQL::Fetch()
{
    if (!FCursorOpen)
        return false;
    // Not through Call: 100 (no more rows) is no failure, and this runs per row.
    const TFbClient& fb = FHandle.Client();
    ISC_STATUS_ARRAY st;
    const ISC_STATUS r = fb.isc_dsql_fetch(st, FHandle.Get(), kDialect, AsDA(FOutDA));
    if (r == 0)
        return true;
    if (r == 100) {
        // Closing here makes later calls return false at the top without asking the server again.
        CloseCursor();
        return false;
    }
    // After a failed fetch the cursor counts as closed, so the next call does not go on reading
    // from it.
    FCursorOpen = false;
    fb.Check(st);
    return false;
}

// Hands the current row to the caller by exchanging buffers instead of copying. FRow then holds
// the caller's former bytes until the next Fetch, so column values have to be read before the swap
// or from ARow.
void TIBCSQL::SwapRowBuffer(std::vector<char>& ARow)
{
    // A buffer of another size, such as an empty one on first use, cannot serve as a row, so it
    // receives a copy and FRow stays in place.
    if (ARow.size() != FRow.size()) {
        ARow.assign(FRow.begin(), FRow.end());
        return;
    }
    FRow.swap(ARow);
    XSQLDA* da = AsDA(FOutDA);
    const int n = std::min(static_cast<int>(FColumns.size()), static_cast<int>(da->sqln));
    // The descriptor still points into the buffer just given away; without new pointers the next
    // fetch would overwrite the caller's row.
    for (int i = 0; i < n; ++i) {
        const TIBCColumn& c = FColumns[static_cast<size_t>(i)];
        da->sqlvar[i].sqldata = FRow.data() + c.DataOffset;
        da->sqlvar[i].sqlind = reinterpret_cast<ISC_SHORT*>(FRow.data() + c.NullOffset);
    }
}

QVariant TIBCSQL::GetColumnValue(int AIndex) const
{
    const TIBCColumn& c = FColumns.at(static_cast<size_t>(AIndex));
    const char* row = FRow.data();
    if (ibcvalues::IsNull(c, row))
        return QVariant();
    ISC_QUAD id;
    // Reading 8 bytes is within the buffer for any column type, since DescribeOutput rounds each
    // value's space up to 8. The id has a meaning just for arrays and BLOBs.
    std::memcpy(&id, row + c.DataOffset, sizeof id);
    if (c.SqlType == SQL_ARRAY)
        return QVariant::fromValue(TIBCArrayRef{id});
    if (c.SqlType != SQL_BLOB)
        return ibcvalues::AsVariant(c, row);
    const QByteArray bytes = ReadBlob(id);
    if (c.SubType == 1)
        return ibcvalues::DecodeText(bytes.constData(), static_cast<int>(bytes.size()), c.CharSet);
    return bytes;
}

// Matches columns to output parameters by name, ignoring letter case. Missing ones are appended
// behind the existing parameters, so the positions that BindParams uses for input do not shift.
void TIBCSQL::StoreOutputParams()
{
    TDAParams* params = GetParams();
    for (int i = 0; i < static_cast<int>(FColumns.size()); ++i) {
        const TIBCColumn& c = FColumns[static_cast<size_t>(i)];
        TIBCParam* target = nullptr;
        for (int k = 0; k < params->GetCount() && !target; ++k) {
            TIBCParam* p = params->GetParam(k);
            if ((p->GetParamType() == TParamType::ptOutput || p->GetParamType() == TParamType::ptInputOutput) &&
                p->GetName().compare(c.Name, Qt::CaseInsensitive) == 0)
                target = p;
        }
        if (!target)
            target = params->CreateParam(c.FieldType, c.Name, TParamType::ptOutput);
        // The value is read before the parameter changes, so a BLOB that cannot be read leaves the
        // old value in place.
        const QVariant value = GetColumnValue(i);
        target->SetDataType(c.FieldType);
        target->SetValue(value);
    }
}

int TIBCSQL::GetRowsAffected() const
{
    if (!FHandle)
        return -1;
    static const char items[] = {isc_info_sql_records};
    char info[64] = {};
    const TFbClient& fb = FHandle.Client();
    fb.Call(fb.isc_dsql_sql_info, FHandle.Get(), sizeof items, items, sizeof info, info);
    if (info[0] != isc_info_sql_records)
        return -1;
    int total = 0;
    // The counts follow the item byte and a total length of two bytes. Each is an item byte, a
    // length of two bytes and the number: an insert count of 4 bytes takes 7 in all. Other counts,
    // such as rows selected, are stepped over.
    const char* p = info + 3;
    while (p < info + sizeof info && *p != isc_info_end) {
        const char item = *p++;
        const short len = static_cast<short>(fb.isc_vax_integer(p, 2));
        p += 2;
        const int count = static_cast<int>(fb.isc_vax_integer(p, len));
        p += len;
        if (item == isc_info_req_insert_count || item == isc_info_req_update_count ||
            item == isc_info_req_delete_count)
            total += count;
    }
    return total;
}

void TIBCSQL::BindParams()
{
    XSQLDA* da = AsDA(FInDA);
    const int n = da->sqld;
    if (n == 0)
        return;
    TDAParams* params = GetParams();
    // More parameters than n are accepted, because output parameters may follow the input ones.
    if (params->GetCount() < n)
        throw EDatabaseError(QStringLiteral("Statement expects %1 parameters, %2 given")
                                 .arg(n)
                                 .arg(params->GetCount()));
    for (int i = 0; i < n; ++i) {
        XSQLVAR& v = da->sqlvar[i];
        const TInDescribed& d = FInDescribed[static_cast<size_t>(i)];
        // GetItem gives placeholders of the same name the first one's value, so setting it once is
        // enough.
        TIBCParam* p = params->GetItem(i);
        QByteArray& data = FInData[static_cast<size_t>(i)];
        short& ind = FInNull[static_cast<size_t>(i)];
        v.sqlind = &ind;
        // Restored for each execution, since the last one may have left SQL_TEXT and another
        // length here. The added bit allows a null even where the server described none.
        v.sqltype = static_cast<ISC_SHORT>(d.Type | 1);
        v.sqlsubtype = d.SubType;
        v.sqlscale = d.Scale;
        v.sqllen = d.Length;
        if (p->GetIsNull()) {
            ind = -1;
            // A null still gets real storage behind sqldata; its content does not matter, as the
            // indicator of -1 decides.
            if (data.size() < 8)
                data.resize(8);
            v.sqldata = data.data();
            continue;
        }
        ind = 0;
        switch (d.Type) {
        case SQL_BLOB: {
            data.resize(sizeof(ISC_QUAD));
            // The content is sent to the server now, and the statement receives just the id of the
            // new BLOB. Subtype 1 is text; others are treated as binary.
            WriteBlob(p, d.SubType != 1, reinterpret_cast<ISC_QUAD*>(data.data()));
            break;
        }
        case SQL_ARRAY: {
            // An array is handed back as the id it was read with (the server
            // keeps its elements); elements of a value of the caller's own
            // are not written.
            const QVariant value = p->GetValue();
            if (value.metaType() != QMetaType::fromType<TIBCArrayRef>())
                throw EDatabaseError(
                    QStringLiteral("Parameter '%1': an array column takes only an array read from the server")
                        .arg(p->GetName()));
            const ISC_QUAD id = value.value<TIBCArrayRef>().Id;
            data.resize(sizeof id);
            std::memcpy(data.data(), &id, sizeof id);
            v.sqllen = sizeof id;
            break;
        }
        case SQL_TEXT:
        case SQL_VARYING:
        case SQL_NULL:
        default:
            // EncodeParam tries the column's native form first. If it declines, the value goes as
            // text and the server converts it.
            if (d.Type != SQL_TEXT && d.Type != SQL_VARYING && d.Type != SQL_NULL &&
                ibcvalues::EncodeParam(p, d.Type, d.Scale, data)) {
                break;
            }
            data = ibcvalues::ParamText(p);
            v.sqltype = SQL_TEXT | 1;
            // sqllen is a signed 16-bit field, so 32767 bytes is the limit. It counts encoded
            // bytes, not characters.
            if (data.size() > std::numeric_limits<ISC_SHORT>::max())
                throw EDatabaseError(QStringLiteral("Parameter '%1': text too long").arg(p->GetName()));
            v.sqllen = static_cast<ISC_SHORT>(data.size());
            if (data.isEmpty())
                data.reserve(1);
            break;
        }
        // Taken after the buffer has its final size and content, since resizing or assigning can
        // move it.
        v.sqldata = data.data();
    }
}

void TIBCSQL::WriteBlob(TIBCParam* AParam, bool ABinary, ISC_QUAD* AId)
{
    // A BLOB parameter holds its bytes; the text of another goes into a BLOB
    // that is not text one byte per character, as it reads.
    const QVariant value = AParam->FindIbBlob() ? QVariant() : AParam->GetValue();
    const QByteArray bytes = ABinary && value.isValid() && value.typeId() != QMetaType::QByteArray
                                 ? ibcvalues::BinaryBlobBytes(value.toString(), "TIBCSQL.Execute",
                                                              ibcvalues::TBlobOwner::Parameter, AParam->GetName())
                                 : AParam->GetAsBytes();
    TIBCTransaction* tr = GetUsedTransaction();
    const TFbClient& fb = FHandle.Client();
    std::memset(AId, 0, sizeof *AId);
    isc_blob_handle h = 0;
    fb.Call(fb.isc_create_blob2, FConnection->GetHandle(), tr->GetHandle(), &h, AId, 0, nullptr);
    TBlobHandle blob(FHandle.GetClient(), h);  // cancelled unless it is closed
    constexpr qsizetype kSegment = 32767;
    // A segment length has to fit 16 bits, so 70000 bytes go out as 32767, 32767 and 4466. Empty
    // content writes no segment but still creates a BLOB, which keeps it distinct from null.
    for (qsizetype pos = 0; pos < bytes.size(); pos += kSegment) {
        const auto len = static_cast<unsigned short>(std::min(kSegment, bytes.size() - pos));
        fb.Call(fb.isc_put_segment, blob.Get(), len, bytes.constData() + pos);
    }
    fb.Call(fb.isc_close_blob, blob.Get());
}

// Array and BLOB values are fetched separately from their row, so the transaction has to be active
// still. Unlike ReadyToRun this starts nothing: a new transaction would not be the one the id was
// read in.
std::shared_ptr<TFbClient> TIBCSQL::ReadyToReadAfterFetch(const char* AWhat) const
{
    if (!FConnection)
        throw EDatabaseError(QStringLiteral("Connection is not defined"));
    TIBCTransaction* tr = GetUsedTransaction();
    if (!tr || !tr->GetActive())
        throw EDatabaseError(QStringLiteral("Cannot read %1 outside its transaction").arg(QLatin1String(AWhat)));
    // Through the connection's library: the statement may have given up its
    // handle (and the library with it) since the row was fetched.
    std::shared_ptr<TFbClient> client = FConnection->GetClientLib();
    if (!client)
        throw EDatabaseError(QStringLiteral("Connection is not active"));
    return client;
}

QVariantList TIBCSQL::ReadArray(const TIBCColumn& AColumn, const ISC_QUAD& AId) const
{
    const std::shared_ptr<TFbClient> client = ReadyToReadAfterFetch("an array");
    const TFbClient& fb = *client;
    isc_tr_handle* tr = GetUsedTransaction()->GetHandle();
    if (AColumn.RelationName.isEmpty() || AColumn.FieldName.isEmpty())
        throw EDatabaseError(
            QStringLiteral("Cannot read the array of column '%1': it is not a column of a table").arg(AColumn.Name));
    // The bounds are looked up once for a table column and kept until the handle is freed, which
    // saves a server call for each further row.
    const QString key = AColumn.RelationName + QLatin1Char('.') + AColumn.FieldName;
    auto it = FArrayDescs.find(key);
    if (it == FArrayDescs.end()) {
        ISC_ARRAY_DESC desc;
        std::memset(&desc, 0, sizeof desc);
        const QByteArray relation = AColumn.RelationName.toUtf8();
        const QByteArray field = AColumn.FieldName.toUtf8();
        fb.Call(fb.isc_array_lookup_bounds, FConnection->GetHandle(), tr, relation.constData(), field.constData(),
                &desc);
        // Text elements are read as C strings (a slice holds no length words)
        // in the connection's character set (UTF8), which takes up to four
        // bytes for a character: the server measures a slice's element in
        // those characters.
        const unsigned char type = desc.array_desc_dtype;
        const bool fixed = type == blr_text;
        if (type == blr_text || type == blr_varying || type == blr_cstring) {
            // An element of 10 characters becomes 10 * 4 + 1 = 41 bytes, the last one for the
            // terminating zero; the result is capped at 32767.
            desc.array_desc_dtype = blr_cstring;
            desc.array_desc_length = static_cast<unsigned short>(std::min(desc.array_desc_length * 4 + 1, 32767));
        }
        it = FArrayDescs.emplace(key, TArrayDesc{desc, fixed}).first;
    }
    const ISC_ARRAY_DESC& desc = it->second.Desc;
    const qsizetype length = ibcvalues::ArraySliceLength(desc);
    // The length is passed as ISC_LONG below, so a size that does not fit is refused before memory
    // is allocated.
    if (length <= 0 || length > std::numeric_limits<ISC_LONG>::max())
        throw EDatabaseError(QStringLiteral("Cannot read the array of column '%1': its size is %2 bytes")
                                 .arg(AColumn.Name)
                                 .arg(length));
    QByteArray slice(length, '\0');
    ISC_QUAD id = AId;
    auto got = static_cast<ISC_LONG>(length);
    fb.Call(fb.isc_array_get_slice, FConnection->GetHandle(), tr, &id, &desc, slice.data(), &got);
    // The server may return less than the full slice; the unused tail is cut off before decoding.
    if (got >= 0 && got < length)
        slice.truncate(got);
    return ibcvalues::DecodeArray(desc, slice, it->second.FixedText);
}

QByteArray TIBCSQL::ReadBlob(const ISC_QUAD& AId) const
{
    std::shared_ptr<TFbClient> client = ReadyToReadAfterFetch("a BLOB");
    const TFbClient& fb = *client;
    TIBCTransaction* tr = GetUsedTransaction();
    ISC_QUAD id = AId;
    isc_blob_handle h = 0;
    fb.Call(fb.isc_open_blob2, FConnection->GetHandle(), tr->GetHandle(), &h, &id, 0, nullptr);
    // The wrapper takes over the client pointer and keeps the library loaded, so fb stays valid
    // for the loop below.
    TBlobHandle blob(std::move(client), h);  // cancelled unless it is closed
    QByteArray result;
    char buf[32768];
    for (;;) {
        ISC_STATUS_ARRAY st;
        unsigned short got = 0;
        const ISC_STATUS r = fb.isc_get_segment(st, blob.Get(), &got, sizeof buf, buf);
        // isc_segment means that the segment is longer than the buffer and the next call returns
        // more of it. The bytes received count in both cases, and segment borders are not kept in
        // the result.
        if (r == 0 || r == isc_segment) {
            result.append(buf, got);
            continue;
        }
        if (r == isc_segstr_eof)
            break;
        fb.Check(st);
    }
    fb.Call(fb.isc_close_blob, blob.Get());
    return result;
}

void TIBCSQL::ReleaseServerState() noexcept
{
    // Noted first, because FreeHandle clears the handle; the listener is told just when there was
    // something to release.
    const bool had = bool(FHandle);
    FreeHandle();
    if (had && OnServerStateReleased)
        OnServerStateReleased();
}

void TIBCSQL::TransactionEnding() noexcept
{
    // Without an open cursor the listener has nothing to lose and is not called. FCursorOpen is
    // left set, and CloseCursor accepts a cursor that the transaction's end has closed.
    if (FCursorOpen && OnTransactionEnding)
        OnTransactionEnding();
}
