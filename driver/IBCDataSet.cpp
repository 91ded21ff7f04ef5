/*
 * Runs a statement object and presents its rows as a dataset with fields, navigation and pending
 * edit values. Opening executes the statement, builds the fields from its columns and fetches one
 * row; later rows come through FetchNext as navigation asks for them. A bidirectional dataset
 * packs each fetched row into FStore and lists its slot in FRecIndex, while a unidirectional one
 * keeps only the current row, plus any rows read ahead when a transaction ends. The statement
 * reports back through callbacks that close the dataset on a text change, read the remaining rows
 * before its transaction ends, or stop further fetching. Closing drops the rows, fields and
 * overrides together.
 */
#include "driver/IBCDataSet.h"

#include "driver/ColumnDefaults.h"
#include "rtl/Exceptions.h"

#include <utility>

namespace {

const char* const kOpenDataSetError = "Cannot perform this operation on an open dataset";
const char* const kClosedDataSetError = "Cannot perform this operation on a closed dataset";
const char* const kUniDirectionalError = "Operation not allowed on a unidirectional dataset";

// An object without a name adds no prefix; one named Query1 gives "Query1: " and then the message.
QString PrefixedWith(const QObject* AObject, const QString& AMessage)
{
    const QString name = AObject ? AObject->objectName() : QString();
    return name.isEmpty() ? AMessage : name + QStringLiteral(": ") + AMessage;
}

}  // namespace

// ---------------------------------------------------------------------------
// TIBCDataSetOptions

TIBCDataSetOptions::TIBCDataSetOptions(TCustomDADataSet* AOwner) : QObject(AOwner), FOwner(AOwner) {}

void TIBCDataSetOptions::SetDefaultValues(bool AValue)
{
    // Setting the value it already has is accepted on an open dataset too; only a real change is
    // refused, because the default expressions are loaded while opening.
    if (AValue == FDefaultValues)
        return;
    if (FOwner && FOwner->GetActive())
        throw EDatabaseError(PrefixedWith(FOwner, QString::fromLatin1(kOpenDataSetError)));
    FDefaultValues = AValue;
}

void TIBCDataSetOptions::Assign(const TIBCDataSetOptions& ASource)
{
    if (&ASource == this)
        return;
    // Goes first because it raises an error on an open dataset when the value differs; the other
    // settings are then still untouched.
    SetDefaultValues(ASource.FDefaultValues);
    FSetEmptyStrToNull = ASource.FSetEmptyStrToNull;
    FSetFieldsReadOnly = ASource.FSetFieldsReadOnly;
    FRequiredFields = ASource.FRequiredFields;
    FStrictUpdate = ASource.FStrictUpdate;
    FAutoPrepare = ASource.FAutoPrepare;
    FQueryRowsAffected = ASource.FQueryRowsAffected;
    FCacheBlobs = ASource.FCacheBlobs;
    FCacheArrays = ASource.FCacheArrays;
    FDeferredBlobRead = ASource.FDeferredBlobRead;
    FTrimFixedChar = ASource.FTrimFixedChar;
}

// ---------------------------------------------------------------------------
// TCustomDADataSet: construction and settings

TCustomDADataSet::TCustomDADataSet(QObject* AOwner)
    : TDataSet(AOwner),
      FSQLInsert(std::make_unique<TStrings>()),
      FSQLUpdate(std::make_unique<TStrings>()),
      FSQLDelete(std::make_unique<TStrings>()),
      FSQLRefresh(std::make_unique<TStrings>()),
      FSQLLock(std::make_unique<TStrings>()),
      FSQLRecCount(std::make_unique<TStrings>()),
      FFields(std::make_unique<TFields>(this))
{
}

TCustomDADataSet::~TCustomDADataSet()
{
    // Marked first, so that a Close() reached during destruction skips the before-close and
    // after-close steps. CloseCursor() is called directly here for the same reason.
    MarkDestroying();
    CloseCursor();
    FState = TDataSetState::dsInactive;
    if (FSQLObj) {
        // The callbacks capture this object, so they are emptied before its members go; the
        // statement must not call into a half-destroyed dataset.
        FSQLObj->OnServerStateReleased = nullptr;
        FSQLObj->OnTransactionEnding = nullptr;
        FSQLObj->OnSQLChanging = nullptr;
        FSQLObj->OnSQLChanged = nullptr;
    }
    if (FConnection)
        FConnection->DetachDataSet(this);
}

TIBCSQL* TCustomDADataSet::CreateSQLObject()
{
    return new TIBCSQL(this);
}

TIBCDataSetOptions* TCustomDADataSet::CreateOptions()
{
    return new TIBCDataSetOptions(this);
}

// Makes the statement on first use, which is why a const reader such as GetSQL() may create it.
// The callbacks are set before SyncStatement(), and FSQLObj is assigned before both because
// SyncStatement() works on that member.
TIBCSQL* TCustomDADataSet::GetSQLObject() const
{
    if (!FSQLObj) {
        auto* self = const_cast<TCustomDADataSet*>(this);
        FSQLObj = self->CreateSQLObject();
        FSQLObj->OnServerStateReleased = [self] { self->StatementReleased(); };
        FSQLObj->OnTransactionEnding = [self] { self->FetchBeforeTransactionEnds(); };
        // An open dataset closes before its text changes, so that its
        // before-close step still sees the text it was opened with.
        FSQLObj->OnSQLChanging = [self] {
            if (self->GetActive())
                self->Close();
        };
        FSQLObj->OnSQLChanged = [self] {
            // The changing step has normally closed the dataset already; this closes one that is
            // active again by now, so that rows of the old text are not kept under the new one.
            if (self->GetActive())
                self->Close();
        };
        SyncStatement();
    }
    return FSQLObj;
}

// Hands the dataset's connection and transaction to the statement. Opening and executing repeat
// it, so the statement runs with the dataset's settings even if its own were changed in between.
void TCustomDADataSet::SyncStatement() const
{
    FSQLObj->SetConnection(FConnection.data());
    FSQLObj->SetTransaction(FTransaction.data());
}

TIBCDataSetOptions* TCustomDADataSet::GetOptions() const
{
    if (!FOptions)
        FOptions = const_cast<TCustomDADataSet*>(this)->CreateOptions();
    return FOptions;
}

// Copies the values into the dataset's own options object and keeps no reference to AValue; null
// leaves the options as they are.
void TCustomDADataSet::SetOptions(const TIBCDataSetOptions* AValue)
{
    if (AValue)
        GetOptions()->Assign(*AValue);
}

TStrings* TCustomDADataSet::GetSQL() const
{
    return GetSQLObject()->GetSQL();
}

void TCustomDADataSet::SetSQL(const TStrings* AValue)
{
    GetSQLObject()->SetSQL(AValue);
}

void TCustomDADataSet::SetSQLInsert(const TStrings* AValue) { FSQLInsert->AssignOrClear(AValue); }
void TCustomDADataSet::SetSQLUpdate(const TStrings* AValue) { FSQLUpdate->AssignOrClear(AValue); }
void TCustomDADataSet::SetSQLDelete(const TStrings* AValue) { FSQLDelete->AssignOrClear(AValue); }
void TCustomDADataSet::SetSQLRefresh(const TStrings* AValue) { FSQLRefresh->AssignOrClear(AValue); }
void TCustomDADataSet::SetSQLLock(const TStrings* AValue) { FSQLLock->AssignOrClear(AValue); }
void TCustomDADataSet::SetSQLRecCount(const TStrings* AValue) { FSQLRecCount->AssignOrClear(AValue); }

TDAParams* TCustomDADataSet::GetParams() const
{
    return GetSQLObject()->GetParams();
}

void TCustomDADataSet::SetParams(const TDAParams* AValue)
{
    GetSQLObject()->SetParams(AValue);
}

TIBCParam* TCustomDADataSet::ParamByName(const QString& AName) const
{
    return GetParams()->ParamByName(AName);
}

TIBCParam* TCustomDADataSet::FindParam(const QString& AName) const
{
    return GetParams()->FindParam(AName);
}

void TCustomDADataSet::SetConnection(TIBCConnection* AValue)
{
    if (AValue == FConnection.data())
        return;
    // Closes while the old connection is still set, so the before-close step and the cursor's
    // release still work with it. Only then does the dataset move from one connection's list to
    // the other's; null just leaves the old list.
    Close();
    if (FConnection)
        FConnection->DetachDataSet(this);
    FConnection = AValue;
    if (AValue)
        AValue->AttachDataSet(this);
    if (FSQLObj)
        SyncStatement();
}

void TCustomDADataSet::SetTransaction(TIBCTransaction* AValue)
{
    if (AValue == FTransaction.data())
        return;
    Close();
    FTransaction = AValue;
    if (FSQLObj)
        SyncStatement();
}

void TCustomDADataSet::SetUniDirectional(bool AValue)
{
    if (AValue == FUniDirectional)
        return;
    // The two modes keep their rows differently (one current row against a store with an index),
    // so the mode cannot change under fetched rows.
    CheckInactive();
    FUniDirectional = AValue;
}

void TCustomDADataSet::SetUpdateTransaction(TIBCTransaction* AValue)
{
    FUpdateTransaction = AValue;
}

void TCustomDADataSet::SetMasterSource(TDataSource* AValue)
{
    // Only the reference changes here; the master's values are copied by ApplyMasterParams() when
    // the statement next runs.
    FMasterSource = AValue;
}

// Without a transaction of its own for updates, the dataset writes in the one its statement uses
// for reading.
TIBCTransaction* TCustomDADataSet::UsedUpdateTransaction() const
{
    if (FUpdateTransaction)
        return FUpdateTransaction.data();
    return GetSQLObject()->GetUsedTransaction();
}

int TCustomDADataSet::GetTotalDefaultValuesRequestCount()
{
    return columndefaults::TotalRequestCount();
}

QString TCustomDADataSet::Prefixed(const QString& AMessage) const
{
    return PrefixedWith(this, AMessage);
}

void TCustomDADataSet::CheckActive() const
{
    if (!GetActive())
        throw EDatabaseError(Prefixed(QString::fromLatin1(kClosedDataSetError)));
}

void TCustomDADataSet::CheckInactive() const
{
    if (GetActive())
        throw EDatabaseError(Prefixed(QString::fromLatin1(kOpenDataSetError)));
}

// ---------------------------------------------------------------------------
// Life-cycle steps

void TCustomDADataSet::DoBeforeOpen()
{
    if (BeforeOpen)
        BeforeOpen(this);
}

void TCustomDADataSet::DoAfterOpen()
{
    if (AfterOpen)
        AfterOpen(this);
    // Opening onto a first record counts as a scroll, so AfterScroll also fires once for it, after
    // AfterOpen; an empty result gives no scroll.
    if (!IsEmpty())
        DoAfterScroll();
}

void TCustomDADataSet::DoBeforeClose()
{
    if (BeforeClose)
        BeforeClose(this);
}

void TCustomDADataSet::DoAfterClose()
{
    if (AfterClose)
        AfterClose(this);
}

void TCustomDADataSet::DoBeforePost()
{
    if (BeforePost)
        BeforePost(this);
}

void TCustomDADataSet::DoAfterPost()
{
    if (AfterPost)
        AfterPost(this);
}

void TCustomDADataSet::DoBeforeDelete()
{
    if (BeforeDelete)
        BeforeDelete(this);
}

void TCustomDADataSet::DoAfterDelete()
{
    if (AfterDelete)
        AfterDelete(this);
}

void TCustomDADataSet::DoAfterScroll()
{
    if (AfterScroll)
        AfterScroll(this);
}

// ---------------------------------------------------------------------------
// Opening and closing

void TCustomDADataSet::Open()
{
    if (GetActive())
        return;
    DoBeforeOpen();
    OpenCursor();
    DoAfterOpen();
}

// Runs the statement whatever its kind. An open dataset is closed first, a statement that returns
// rows is passed on to Open(), and anything else is executed here. FRowsAffected becomes -1 when
// the count was not asked for.
void TCustomDADataSet::Execute()
{
    if (GetActive())
        Close();
    TIBCSQL* s = GetSQLObject();
    SyncStatement();
    // A definition or grant without parameters runs in one call instead of
    // a prepare and an execute; rows written are not asked for then.
    if (!GetOptions()->GetQueryRowsAffected() && s->GetRunsImmediately()) {
        s->ExecuteImmediate();
        FRowsAffected = -1;
        return;
    }
    s->Prepare();
    // Known once prepared. The statement has not been executed yet, so Open() runs it for the
    // first time, not the second, and applies the master's values itself.
    if (s->GetReturnsRows()) {
        Open();
        return;
    }
    ApplyMasterParams();
    s->Execute();
    FRowsAffected = GetOptions()->GetQueryRowsAffected() ? s->GetRowsAffected() : -1;
    if (!GetOptions()->GetAutoPrepare())
        s->Unprepare();
}

void TCustomDADataSet::Prepare()
{
    SyncStatement();
    GetSQLObject()->Prepare();
}

void TCustomDADataSet::UnPrepare()
{
    Close();
    GetSQLObject()->Unprepare();
}

// Asks only an existing statement, so the question does not create one.
bool TCustomDADataSet::GetPrepared() const
{
    return FSQLObj && FSQLObj->GetPrepared();
}

// Executes the statement and sets up all per-opening state. FState becomes dsBrowse only in the
// last line, so an opening that fails on the way never shows as browsing.
void TCustomDADataSet::OpenCursor()
{
    TIBCSQL* s = GetSQLObject();
    SyncStatement();
    ApplyMasterParams();
    s->Execute();
    // Tested after Execute(), so a statement without rows has already run when this error is
    // raised.
    if (!s->GetReturnsRows()) {
        if (!GetOptions()->GetAutoPrepare())
            s->Unprepare();
        throw EDatabaseError(Prefixed(QStringLiteral("SQL statement doesn't return rows")));
    }
    FColumns = s->GetColumns();
    FRowSize = s->GetRowSize();
    FStore.Reset(FColumns);
    // Sized to a full row because SwapRowBuffer() trades this buffer for the statement's own,
    // which the next fetch then fills.
    FCurrentRow.assign(static_cast<size_t>(FRowSize), 0);
    FUnpackedSlot = -1;
    FRecIndex.clear();
    FUniRecNo = 0;
    FUniFetched = 0;
    FUniAhead = 0;
    FFetchError = nullptr;
    FOverrides.clear();
    FEditValues.clear();
    FInsertedSlot = -1;
    FFetchedAll = false;
    FModified = false;
    // From here on a failure must undo what was built: CloseCursor() drops fields, rows and
    // cursor, and the caller gets the original error. The default expressions come after
    // CreateFields() because they are loaded for those fields.
    try {
        CreateFields();
        if (GetOptions()->GetDefaultValues() && FConnection)
            columndefaults::LoadDefaultExpressions(*FConnection, GetSQLObject()->GetUsedTransaction(), FColumns,
                                                   *FFields, FDefaultValuesRequests);
        FetchNext();
    } catch (...) {
        CloseCursor();
        throw;
    }
    // One row has been fetched by now, so an empty index means an empty result: no current record,
    // with FBof and FEof both true. Otherwise the first record is current.
    FCur = FRecIndex.empty() ? -1 : 0;
    FBof = true;
    FEof = FRecIndex.empty();
    FState = TDataSetState::dsBrowse;
}

void TCustomDADataSet::CreateFields()
{
    FFields->Clear();
    const bool bcd = FConnection && FConnection->GetOptions()->GetEnableBCD();
    const bool fmtbcd = FConnection && FConnection->GetOptions()->GetEnableFMTBCD();
    TDataTypeMap* map = FConnection ? FConnection->GetDataTypeMap() : nullptr;
    const TIBCDataSetOptions* o = GetOptions();
    for (int i = 0; i < static_cast<int>(FColumns.size()); ++i) {
        TIBCColumn& c = FColumns[static_cast<size_t>(i)];
        if (!o->GetTrimFixedChar())
            c.FixedChar = false;
        TFieldType type = c.FieldType;
        // Scale is negative for digits after the point. With EnableBCD, scale -2 gives 2 <= 4 and
        // stays ftBCD, while scale -6 becomes ftFMTBcd. With EnableFMTBCD alone both become
        // ftFMTBcd, and with neither ftFloat.
        if (type == TFieldType::ftBCD) {
            if (bcd && -c.Scale <= 4)
                type = TFieldType::ftBCD;
            else if (bcd || fmtbcd)
                type = TFieldType::ftFMTBcd;
            else
                type = TFieldType::ftFloat;
        }
        // A rule of the connection's data-type map comes last and so overrides the choice made
        // from the options.
        if (map)
            if (const TDataTypeRule* rule = map->FindRule(ibc::DBTypeOf(c.SqlType, c.SubType)))
                type = rule->FieldType;
        auto f = std::make_unique<TField>(this, i, c, type);
        // Two columns of one name: the later ones get "_1", "_2"...
        QString name = c.Name;
        // Counts up until the name is free, also against real column names: columns A, A_1, A
        // become A, A_1, A_2.
        for (int k = 1; FFields->FindField(name); ++k)
            name = c.Name + QLatin1Char('_') + QString::number(k);
        f->SetFieldName(name);
        f->SetRequired(o->GetRequiredFields() && !c.Nullable);
        // A column without a relation name, such as an expression, has no table column to write
        // to.
        f->SetReadOnly(o->GetSetFieldsReadOnly() && c.RelationName.isEmpty());
        FFields->Add(std::move(f));
    }
}

// Copies the master's current values into the parameters of the same name. Unnamed parameters and
// those without a matching master field keep their values, and a disabled source, a closed master
// or the dataset itself as master changes nothing.
void TCustomDADataSet::ApplyMasterParams()
{
    if (!FMasterSource || !FMasterSource->GetEnabled())
        return;
    auto* master = qobject_cast<TCustomDADataSet*>(FMasterSource->GetDataSet());
    if (!master || master == this || !master->GetActive())
        return;
    TDAParams* params = GetParams();
    for (int i = 0; i < params->GetCount(); ++i) {
        TIBCParam* p = params->GetParam(i);
        if (p->GetName().isEmpty())
            continue;
        if (TField* f = master->FindField(p->GetName()))
            p->SetValue(f->GetAsVariant());
    }
}

void TCustomDADataSet::Close()
{
    if (!GetActive())
        return;
    if (!FDestroying)
        DoBeforeClose();
    CloseCursor();
    FState = TDataSetState::dsInactive;
    if (!FDestroying)
        DoAfterClose();
}

// Releases the cursor and empties everything that belongs to one opening. It leaves FState alone
// and fires no events, so that Close(), the destructor and a failed opening can share it.
void TCustomDADataSet::CloseCursor() noexcept
{
    if (FSQLObj) {
        try {
            FSQLObj->CloseCursor();
            // Reads FOptions directly, because GetOptions() would create the object while closing.
            if (FOptions && !FOptions->GetAutoPrepare())
                FSQLObj->Unprepare();
        } catch (...) {
            // The cursor is gone with its transaction or connection.
        }
    }
    FFields->Clear();
    FColumns.clear();
    FStore.Clear();
    FCurrentRow.clear();
    FCurrentRow.shrink_to_fit();
    FUnpackedSlot = -1;
    FRecIndex.clear();
    FRecIndex.shrink_to_fit();
    FUniRecNo = 0;
    FUniFetched = 0;
    FUniAhead = 0;
    FFetchError = nullptr;
    FOverrides.clear();
    FEditValues.clear();
    FArrayCache.clear();
    FArrayCacheRecNo = 0;
    FInsertedSlot = -1;
    FCur = -1;
    FEof = true;
    FBof = true;
    // With nothing open there is nothing to fetch; a stray FetchNext() then ends at once.
    FFetchedAll = true;
    FModified = false;
}

void TCustomDADataSet::StatementReleased()
{
    // What was fetched stays readable; nothing more can come.
    FFetchedAll = true;
}

// ---------------------------------------------------------------------------
// Records

bool TCustomDADataSet::FetchNext()
{
    if (FUniDirectional) {
        // The rows fetched ahead before a transaction's end come first.
        if (FUniAhead < FStore.GetCount()) {
            FStore.Unpack(FUniAhead++, FCurrentRow.data());
            if (FUniAhead == FStore.GetCount()) {
                FStore.Clear();
                FUniAhead = 0;
            }
        } else {
            // The tests run left to right, so Fetch() is called only on an open cursor. Once the
            // end is seen, FFetchedAll keeps later calls from asking the server again.
            if (FFetchedAll || !FSQLObj || !FSQLObj->GetCursorOpen() || !FSQLObj->Fetch()) {
                FFetchedAll = true;
                // An error kept by FetchBeforeTransactionEnds() surfaces here, after the rows read
                // before it have been delivered. The exchange clears it, so it is raised once and
                // later calls just report the end.
                if (FFetchError)
                    std::rethrow_exception(std::exchange(FFetchError, nullptr));
                return false;
            }
            // The row becomes the current one without a copy; the next
            // fetch fills the bytes of the one before.
            FSQLObj->SwapRowBuffer(FCurrentRow);
            ++FUniFetched;
        }
        // Values posted or refreshed belong to the record they were made for.
        if (!FOverrides.empty())
            FOverrides.clear();
        // A unidirectional dataset has this single index entry for whichever row is current, so an
        // empty index means that no row has arrived and CurrentSlot() is 0 for every record.
        if (FRecIndex.empty())
            FRecIndex.push_back(0);
        ++FUniRecNo;
        return true;
    }
    if (FFetchedAll || !FSQLObj || !FSQLObj->GetCursorOpen() || !FSQLObj->Fetch()) {
        FFetchedAll = true;
        if (FFetchError)
            std::rethrow_exception(std::exchange(FFetchError, nullptr));
        return false;
    }
    FRecIndex.push_back(FStore.Append(FSQLObj->GetRowBuffer()));
    return true;
}

void TCustomDADataSet::FetchAll()
{
    // Unidirectional: the last record stays current.
    while (FetchNext()) {
    }
}

// Reads the rest of the result while the cursor still exists, so the reader can go on after the
// transaction has ended. It must not throw into the ending transaction: an error is kept in
// FFetchError for FetchNext() to raise.
void TCustomDADataSet::FetchBeforeTransactionEnds() noexcept
{
    if (!GetActive() || FFetchedAll || !FSQLObj)
        return;
    try {
        if (FUniDirectional) {
            // Kept ahead of the reader, who gets them one by one as before.
            while (FSQLObj->GetCursorOpen() && FSQLObj->Fetch()) {
                FStore.Append(FSQLObj->GetRowBuffer());
                ++FUniFetched;
            }
        } else {
            while (FSQLObj->GetCursorOpen() && FSQLObj->Fetch())
                FRecIndex.push_back(FStore.Append(FSQLObj->GetRowBuffer()));
        }
    } catch (...) {
        FFetchError = std::current_exception();
    }
    FFetchedAll = true;
    try {
        FSQLObj->CloseCursor();
    } catch (...) {
        // the transaction's end closes it all the same
    }
}

void TCustomDADataSet::CheckBidirectional() const
{
    if (FUniDirectional)
        throw EDatabaseError(Prefixed(QString::fromLatin1(kUniDirectionalError)));
}

// Translates the record position into a slot of FStore, or -1 without a current record. Overrides
// are keyed by slot.
int TCustomDADataSet::CurrentSlot() const
{
    if (FCur < 0 || FCur >= static_cast<int>(FRecIndex.size()))
        return -1;
    return FRecIndex[static_cast<size_t>(FCur)];
}

void TCustomDADataSet::UnpackCurrent() const
{
    const int slot = CurrentSlot();
    FStore.Unpack(slot, FCurrentRow.data());
    FUnpackedSlot = slot;
}

// Looks first at the values being edited, unless the old value is wanted, then at those posted or
// refreshed for the record. Null means no override, so the value comes from the row; a pointer to
// a null variant means the field was set to null.
const QVariant* TCustomDADataSet::FindValueOverride(int AFieldIndex, bool AOld) const
{
    const auto i = static_cast<size_t>(AFieldIndex);
    if (!AOld && (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) && i < FEditValues.size() &&
        FEditValues[i])
        return &*FEditValues[i];
    const auto it = FOverrides.find(CurrentSlot());
    if (it != FOverrides.end() && i < it->second.size() && it->second[i])
        return &*it->second[i];
    return nullptr;
}

void TCustomDADataSet::SetFieldValue(int AFieldIndex, const QVariant& AValue)
{
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        throw EDatabaseError(Prefixed(QStringLiteral("Dataset not in edit or insert mode")));
    QVariant v = AValue;
    // Only a value that holds a QString is converted; an empty byte array, for example, stays as
    // it is.
    if (GetOptions()->GetSetEmptyStrToNull() && v.typeId() == QMetaType::QString && v.toString().isEmpty())
        v = QVariant();
    FEditValues.at(static_cast<size_t>(AFieldIndex)) = v;
    FModified = true;
}

QByteArray TCustomDADataSet::ReadBlob(const ISC_QUAD& AId) const
{
    return GetSQLObject()->ReadBlob(AId);
}

QVariantList TCustomDADataSet::ReadArray(int AFieldIndex, const ISC_QUAD& AId) const
{
    const TIBCColumn& column = FColumns.at(static_cast<size_t>(AFieldIndex));
    if (!GetOptions()->GetCacheArrays())
        return GetSQLObject()->ReadArray(column, AId);
    // A unidirectional dataset keeps arrays for its current record only, or the cache would grow
    // with each row passed. A bidirectional one keeps them until it closes.
    if (FUniDirectional && FArrayCacheRecNo != GetRecNo()) {
        FArrayCache.clear();
        FArrayCacheRecNo = GetRecNo();
    }
    quint64 key;
    static_assert(sizeof key == sizeof AId);
    // The bytes of the id serve as the map key; the assertion above guarantees that both have the
    // same size.
    std::memcpy(&key, &AId, sizeof key);
    if (const auto it = FArrayCache.find(key); it != FArrayCache.end())
        return it->second;
    // The array is read before anything is inserted, so a failed read leaves no entry behind.
    return FArrayCache.emplace(key, GetSQLObject()->ReadArray(column, AId)).first->second;
}

QVariant TCustomDADataSet::FieldCurrentValue(int AFieldIndex) const
{
    return FFields->GetField(AFieldIndex)->GetAsVariant();
}

// ---------------------------------------------------------------------------
// Navigation

void TCustomDADataSet::Scrolled()
{
    DoAfterScroll();
}

// Settles a pending edit before the position changes: a modified record is posted, an unmodified
// one cancelled. A closed dataset raises an error.
void TCustomDADataSet::CheckBrowseMode()
{
    if (FState == TDataSetState::dsBrowse)
        return;
    CheckActive();
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) {
        if (FModified)
            Post();
        else
            Cancel();
    }
}

void TCustomDADataSet::First()
{
    CheckBrowseMode();
    // Rows already passed are gone, so only a dataset still on its first record can go to the
    // first.
    if (FUniDirectional && FUniRecNo > 1)
        CheckBidirectional();
    if (FRecIndex.empty()) {
        FBof = FEof = true;
        return;
    }
    const bool moved = FCur != 0;
    FCur = 0;
    FBof = true;
    FEof = false;
    if (moved)
        Scrolled();
}

void TCustomDADataSet::Next()
{
    CheckBrowseMode();
    if (FEof)
        return;
    if (FUniDirectional) {
        if (FetchNext()) {
            FBof = false;
            Scrolled();
        } else {
            FEof = true;
        }
        return;
    }
    if (FCur + 1 < static_cast<int>(FRecIndex.size())) {
        ++FCur;
    } else if (FetchNext()) {
        ++FCur;
        // The record just fetched is still in the statement's row buffer:
        // it becomes the current row as it is, without unpacking or a copy.
        FSQLObj->SwapRowBuffer(FCurrentRow);
        FUnpackedSlot = FRecIndex[static_cast<size_t>(FCur)];
    } else {
        // FCur stays on the last record. With three records FCur remains 2, and a following
        // Prior() goes to 1.
        FEof = true;
        return;
    }
    FBof = false;
    Scrolled();
}

void TCustomDADataSet::Prior()
{
    CheckBrowseMode();
    if (FBof)
        return;
    if (FUniDirectional && FUniRecNo > 1)
        CheckBidirectional();
    if (FCur > 0) {
        --FCur;
        FEof = false;
        Scrolled();
    } else {
        FBof = true;
    }
}

void TCustomDADataSet::Last()
{
    CheckBrowseMode();
    if (FUniDirectional) {
        const int before = FUniRecNo;
        FetchAll();
        if (FRecIndex.empty())
            return;
        FEof = true;
        FBof = false;
        // Compares record numbers because FCur does not move in a unidirectional dataset.
        if (FUniRecNo != before)
            Scrolled();
        return;
    }
    FetchAll();
    if (FRecIndex.empty())
        return;
    const int last = static_cast<int>(FRecIndex.size()) - 1;
    const bool moved = FCur != last;
    FCur = last;
    FEof = true;
    FBof = false;
    if (moved)
        Scrolled();
}

int TCustomDADataSet::GetRecNo() const
{
    if (FUniDirectional)
        return FRecIndex.empty() ? 0 : FUniRecNo;
    return FCur < 0 ? 0 : FCur + 1;
}

// Fetches as far as needed to reach the record. Bidirectional: a number below 1 or past the end
// leaves the position unchanged, though the rows fetched on the way are kept.
void TCustomDADataSet::SetRecNo(int AValue)
{
    CheckBrowseMode();
    if (FUniDirectional) {
        if (FRecIndex.empty() || AValue == FUniRecNo)
            return;
        if (AValue < FUniRecNo)
            CheckBidirectional();
        while (FUniRecNo < AValue && FetchNext()) {
        }
        FBof = false;
        // Running out of rows leaves the last one current with FEof set: asking for 5 of 3 records
        // ends on record 3.
        FEof = FUniRecNo < AValue;
        Scrolled();
        return;
    }
    while (static_cast<int>(FRecIndex.size()) < AValue && FetchNext()) {
    }
    if (AValue < 1 || AValue > static_cast<int>(FRecIndex.size()) || AValue - 1 == FCur)
        return;
    FCur = AValue - 1;
    FBof = FEof = false;
    Scrolled();
}

// Bidirectional: fetches all remaining rows to count them, which can be costly. Unidirectional:
// counts the rows fetched so far, including those read ahead; on record 2 with 5 rows ahead it
// returns 7.
int TCustomDADataSet::GetRecordCount()
{
    if (!GetActive())
        return 0;
    if (FUniDirectional)
        return FUniFetched;
    FetchAll();
    return static_cast<int>(FRecIndex.size());
}

// ---------------------------------------------------------------------------

TIBCQuery::TIBCQuery(QObject* AOwner) : TCustomDADataSet(AOwner) {}
