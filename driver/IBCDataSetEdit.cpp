// The dataset's editing: Edit, Insert and Append, and the statements that
// write (Post, Delete) and re-read (RefreshRecord) the current record.

#include "driver/IBCDataSet.h"

#include "rtl/Exceptions.h"

#include <algorithm>

// Leaves the fetched values alone: changes gather in FEditValues, one optional per column, where
// nullopt means "not assigned". Post moves them into FOverrides and Cancel drops them.
void TCustomDADataSet::Edit()
{
    CheckActive();
    CheckBidirectional();
    // A second call has to stop here, since running on would wipe the values already assigned.
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        return;
    // With no record to edit the call turns into an insertion, so the state afterwards is
    // dsInsert, not dsEdit.
    if (FRecIndex.empty()) {
        Insert();
        return;
    }
    FEditValues.assign(FColumns.size(), std::nullopt);
    FModified = false;
    FState = TDataSetState::dsEdit;
}

void TCustomDADataSet::Insert()
{
    CheckBrowseMode();
    CheckBidirectional();
    // A record of null columns in a slot of its own.
    const int slot = FStore.AppendNull();
    // FCur is negative when there is no current record; the new one then goes to position 0.
    // Otherwise it takes the current position: with FCur at 2, the record that was there moves to
    // 3.
    const int pos = FCur < 0 ? 0 : FCur;
    FRecIndex.insert(static_cast<size_t>(pos), static_cast<int>(slot));
    FCur = pos;
    FInsertedSlot = static_cast<int>(slot);
    FEditValues.assign(FColumns.size(), std::nullopt);
    FModified = false;
    FBof = FEof = false;
    FState = TDataSetState::dsInsert;
}

void TCustomDADataSet::Append()
{
    CheckBrowseMode();
    CheckBidirectional();
    // All rows must be in first, or the size below would be only the count fetched so far and the
    // record would land in the middle.
    FetchAll();
    FCur = static_cast<int>(FRecIndex.size());
    Insert();
}

// Matches parameters to fields by name. OLD_ID takes field ID with the flag true; only when there
// is no such field is a field really called OLD_ID tried, with the flag false. Parameters without
// a name or a field keep the value they had.
void TCustomDADataSet::FillRecordParams(TDAParams& AParams, std::vector<std::optional<QVariant>>* ABlobs) const
{
    for (int i = 0; i < AParams.GetCount(); ++i) {
        TIBCParam* p = AParams.GetParam(i);
        const QString name = p->GetName();
        if (name.isEmpty())
            continue;
        // Values as the server is handed them back: an array the edit did
        // not change goes back as the array the server holds.
        QVariant value;
        TField* written = nullptr;  // a field whose new value this is
        if (name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive)) {
            if (TField* f = FindField(name.mid(4))) {
                value = f->GetServerValue(true);
            } else if (TField* g = FindField(name)) {
                value = g->GetServerValue(false);
                written = g;
            } else {
                continue;
            }
        } else if (TField* f = FindField(name)) {
            value = f->GetServerValue(false);
            written = f;
        } else {
            continue;
        }
        // Kept by field index so that Post can store it with the record; a value taken through the
        // OLD_ prefix leaves written null and is not kept.
        if (ABlobs && written && written->GetColumn().SqlType == SQL_BLOB)
            ABlobs->at(static_cast<size_t>(written->GetIndex())) = value;
        // The parameter is reused from record to record, so its type is reset and SetValue picks
        // it anew from this value.
        p->SetDataType(TFieldType::ftUnknown);
        p->SetValue(value);
    }
}

// Returns the count of affected rows, or -1 when the statement returns rows; the strict checks of
// the callers skip negative counts.
int TCustomDADataSet::RunRecordStatement(std::unique_ptr<TIBCSQL>& AStatement, const TStrings& AText,
                                         TIBCTransaction* ATransaction,
                                         std::vector<std::optional<QVariant>>* ABlobs)
{
    if (!AStatement)
        AStatement = std::make_unique<TIBCSQL>();
    TIBCSQL& s = *AStatement;
    s.SetConnection(FConnection.data());
    s.SetTransaction(ATransaction);
    if (s.GetSQL()->GetText() != AText.GetText())
        s.GetSQL()->Assign(AText);
    FillRecordParams(*s.GetParams(), ABlobs);
    s.Execute();
    return s.GetReturnsRows() ? -1 : s.GetRowsAffected();
}

// The record changes locally only after the statement has run, so a failing statement leaves the
// state and FEditValues as they were, and the caller can correct them and post again.
void TCustomDADataSet::Post()
{
    CheckActive();
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        return;
    DoBeforePost();
    const bool inserting = FState == TDataSetState::dsInsert;
    if (FLocalConstraints)
        for (int i = 0; i < FFields->GetCount(); ++i) {
            TField* f = FFields->GetField(i);
            if (f->GetRequired() && f->GetIsNull())
                throw EDatabaseError(Prefixed(QStringLiteral("Field '%1' must have a value").arg(f->GetFieldName())));
        }
    const TStrings& text = inserting ? *FSQLInsert : *FSQLUpdate;
    if (text.GetText().trimmed().isEmpty())
        throw EDatabaseError(Prefixed(inserting ? QStringLiteral("SQLInsert is empty: the record cannot be written")
                                                : QStringLiteral("SQLUpdate is empty: the record cannot be written")));
    TIBCTransaction* tr = UsedUpdateTransaction();
    std::vector<std::optional<QVariant>> blobs(FColumns.size());
    const int rows = RunRecordStatement(FUpdateSQL, text, tr, &blobs);
    if (GetOptions()->GetStrictUpdate() && rows >= 0 && rows != 1)
        throw EDatabaseError(Prefixed(QStringLiteral("Update failed. Found %1 records").arg(rows)));
    // The record now holds what was posted, a BLOB written anew included.
    std::vector<std::optional<QVariant>>& ov = FOverrides[CurrentSlot()];
    ov.resize(FColumns.size());
    // An edited value wins over the BLOB that was sent, and a column with neither keeps its
    // earlier override. With three columns, none a BLOB, and only column 1 edited, ov[1] changes
    // and the other two stay.
    for (size_t i = 0; i < ov.size(); ++i)
        if (i < FEditValues.size() && FEditValues[i])
            ov[i] = FEditValues[i];
        else if (blobs[i])
            ov[i] = blobs[i];
    FEditValues.clear();
    FInsertedSlot = -1;
    FState = TDataSetState::dsBrowse;
    FModified = false;
    if (FAutoCommit && tr && tr->GetActive())
        tr->CommitRetaining();
    DoAfterPost();
}

void TCustomDADataSet::Cancel()
{
    if (FState == TDataSetState::dsInsert) {
        const int at = FRecIndex.find(FInsertedSlot);
        if (at >= 0)
            FRecIndex.erase(static_cast<size_t>(at));
        // Cancelling the last of five records leaves four, so FCur steps back from 4 to 3; after
        // the only record it becomes -1.
        if (FCur >= static_cast<int>(FRecIndex.size()))
            FCur = static_cast<int>(FRecIndex.size()) - 1;
        FEof = FRecIndex.empty();
        FBof = FRecIndex.empty() || FCur == 0;
    }
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) {
        FEditValues.clear();
        FInsertedSlot = -1;
        FModified = false;
        FState = TDataSetState::dsBrowse;
    }
}

void TCustomDADataSet::Delete()
{
    CheckActive();
    CheckBidirectional();
    // The new record never reached the server, so dropping it locally is enough and no statement
    // runs.
    if (FState == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (FRecIndex.empty())
        throw EDatabaseError(Prefixed(QStringLiteral("Cannot perform this operation on an empty dataset")));
    if (FState == TDataSetState::dsEdit)
        Cancel();
    DoBeforeDelete();
    if (FSQLDelete->GetText().trimmed().isEmpty())
        throw EDatabaseError(Prefixed(QStringLiteral("SQLDelete is empty: the record cannot be deleted")));
    TIBCTransaction* tr = UsedUpdateTransaction();
    const int rows = RunRecordStatement(FUpdateSQL, *FSQLDelete, tr);
    if (GetOptions()->GetStrictUpdate() && rows >= 0 && rows != 1)
        throw EDatabaseError(Prefixed(QStringLiteral("Update failed. Found %1 records").arg(rows)));
    // Must come before the index entry goes: afterwards FCur stands for another record, whose
    // overrides have to stay.
    FOverrides.erase(CurrentSlot());
    FRecIndex.erase(static_cast<size_t>(FCur));
    // Deleting the last fetched record first tries to fetch one more to take its place. With three
    // records and FCur at 2, a failed fetch moves FCur to 1.
    if (FCur >= static_cast<int>(FRecIndex.size()) && !FetchNext())
        FCur = static_cast<int>(FRecIndex.size()) - 1;
    FEof = FRecIndex.empty();
    FBof = FRecIndex.empty() || FCur == 0;
    if (FAutoCommit && tr && tr->GetActive())
        tr->CommitRetaining();
    DoAfterDelete();
    if (!FRecIndex.empty())
        Scrolled();
}

void TCustomDADataSet::RefreshRecord()
{
    CheckActive();
    if (FRecIndex.empty())
        throw EDatabaseError(Prefixed(QStringLiteral("Cannot perform this operation on an empty dataset")));
    if (FState != TDataSetState::dsBrowse)
        throw EDatabaseError(Prefixed(QStringLiteral("Dataset in edit or insert mode")));
    if (FSQLRefresh->GetText().trimmed().isEmpty())
        throw EDatabaseError(Prefixed(QStringLiteral("SQLRefresh is empty: the record cannot be refreshed")));
    RunRecordStatement(FRefreshSQL, *FSQLRefresh, GetSQLObject()->GetUsedTransaction());
    TIBCSQL& s = *FRefreshSQL;
    if (!s.GetReturnsRows())
        throw EDatabaseError(Prefixed(QStringLiteral("SQLRefresh doesn't return rows")));
    if (!s.Fetch())
        throw EDatabaseError(Prefixed(QStringLiteral("Refresh failed. Found 0 records")));
    // Here nullopt means the column was not returned, while a returned NULL is a set optional
    // holding a null value and does replace the old one.
    std::vector<std::optional<QVariant>> values(FColumns.size());
    const std::vector<TIBCColumn>& cols = s.GetColumns();
    for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
        TField* f = FindField(cols[static_cast<size_t>(i)].Name);
        if (!f)
            continue;
        values[static_cast<size_t>(f->GetIndex())] = s.GetColumnValue(i);
    }
    s.CloseCursor();
    std::vector<std::optional<QVariant>>& ov = FOverrides[CurrentSlot()];
    ov.resize(FColumns.size());
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i])
            ov[i] = values[i];
}
