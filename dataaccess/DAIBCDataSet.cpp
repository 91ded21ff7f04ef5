/*
 * Builds the dataset on the driver's query class and hooks a small cache of column defaults into
 * its open and close steps. Closing stores the fields' default expressions with the statement
 * text; the next open compares the text, decides whether the server is asked for defaults, and
 * then copies stored ones into the fields. The factory methods supply the layer's own statement,
 * parameter and options classes. A post can re-read the row, and a scroll can call the filter
 * handler.
 */
#include "dataaccess/DAIBCDataSet.h"

// ---------------------------------------------------------------------------
// TzunDADatasetOptions

TzunDADatasetOptions::TzunDADatasetOptions(TCustomDADataSet* AOwner) : TIBCDataSetOptions(AOwner)
{
    // Each value equals the StreamDefault entry of the same property in the header, so a change
    // here belongs there too.
    SetSetEmptyStrToNull(true);
    SetSetFieldsReadOnly(false);
    SetRequiredFields(false);
    SetDefaultValues(true);
    SetStrictUpdate(false);
    SetAutoPrepare(true);
    SetQueryRowsAffected(false);
    SetCacheBlobs(false);
    SetCacheArrays(false);
    SetDeferredBlobRead(true);
}

// ---------------------------------------------------------------------------
// TzunDASQL

TDAParams* TzunDASQL::CreateParamsObject()
{
    return new TzunDAParams(this);
}

// ---------------------------------------------------------------------------
// TzunDADefaultValuesBuffer

TzunDADefaultValuesBuffer::TzunDADefaultValuesBuffer(TzunDADataset* Dataset)
    : FDataset(Dataset), FParametrosCaptura(std::make_unique<TzunParametrosCaptura>())
{
}

TzunDADefaultValuesBuffer::~TzunDADefaultValuesBuffer() = default;

QString TzunDADefaultValuesBuffer::StatementText() const
{
    return FDataset->GetSQL()->GetText();
}

void TzunDADefaultValuesBuffer::CheckLoadDefaults()
{
    const QString text = StatementText();
    // The comparison is exact, so even an added space counts as another statement. Only one text
    // is held: opening A, then B, then A again asks the server three times, while A closed and
    // reopened asks once.
    if (text != FSQLStringAlGuardar) {
        FDataset->GetOptions()->SetDefaultValues(true);
        FDefaultsGuardados = false;
        FParametrosCaptura->Clear(false);
    } else if (FDefaultsGuardados) {
        FDataset->GetOptions()->SetDefaultValues(false);
    }
}

void TzunDADefaultValuesBuffer::LoadDefaults()
{
    // With nothing stored, this open has asked the server, and the expressions in the fields stay
    // as they are.
    if (!FDefaultsGuardados)
        return;
    for (int i = 0; i < FParametrosCaptura->GetCount(); ++i) {
        // A remembered name without a field of the reopened dataset (a column
        // dropped or renamed since) is skipped.
        TField* field = FDataset->FindField(FParametrosCaptura->GetParamName(i));
        if (!field)
            continue;
        field->SetDefaultExpression(FParametrosCaptura->GetParamValue(field->GetFieldName()));
    }
}

void TzunDADefaultValuesBuffer::GuardaDefaults()
{
    // What was stored first stays until the text changes, so expressions set on the fields later
    // are not picked up by a later close.
    if (FDefaultsGuardados)
        return;
    TFields* fields = FDataset->GetFields();
    for (int i = 0; i < fields->GetCount(); ++i) {
        TField* field = fields->GetField(i);
        if (!field->GetDefaultExpression().isEmpty())
            FParametrosCaptura->SetParamValue(field->GetFieldName(), field->GetDefaultExpression());
    }
    // Set even when no field had an expression, so a statement without defaults is not asked about
    // again either.
    FDefaultsGuardados = true;
    FSQLStringAlGuardar = StatementText();
}

// ---------------------------------------------------------------------------
// TzunDADataset

TzunDADataset::TzunDADataset(QObject* AOwner) : TIBCQuery(AOwner)
{
    TIBCQuery::SetAutoCommit(false);
    SetLocalConstraints(false);
    FRefreshAfterPost = true;
    FLegacyFilterRecord = true;
    FDefaultValuesBuffer = std::make_unique<TzunDADefaultValuesBuffer>(this);
    FDefaultValuesZun = true;
}

TzunDADataset::~TzunDADataset()
{
    MarkDestroying();
    FDefaultValuesBuffer.reset();
}

TIBCSQL* TzunDADataset::CreateSQLObject()
{
    // This class creates its parameters as TzunDAParams, which is what lets GetParams downcast
    // with static_cast.
    return new TzunDASQL(this);
}

TIBCDataSetOptions* TzunDADataset::CreateOptions()
{
    return new TzunDADatasetOptions(this);
}

TzunDADatabase* TzunDADataset::GetDatabase() const
{
    return qobject_cast<TzunDADatabase*>(TIBCQuery::GetConnection());
}

TzunDATransaction* TzunDADataset::GetTransaction() const
{
    return qobject_cast<TzunDATransaction*>(TIBCQuery::GetTransaction());
}

TzunDATransaction* TzunDADataset::GetUpdateTransaction() const
{
    return qobject_cast<TzunDATransaction*>(TIBCQuery::GetUpdateTransaction());
}

bool TzunDADataset::FieldExist(const QString& FieldName, int& FieldIndex) const
{
    TField* field = FindField(FieldName);
    if (!field)
        return false;
    FieldIndex = field->GetIndex();
    return true;
}

int TzunDADataset::GetFieldIndex(const QString& FieldName) const
{
    TField* field = FindField(FieldName);
    return field ? field->GetIndex() : -1;
}

void TzunDADataset::SetParamValue(int ParamIndex, QVariant aValue)
{
    const QVariant copy = aValue;
    GetParams()->GetItem(ParamIndex)->SetValue(copy);
}

void TzunDADataset::DoBeforeOpen()
{
    TIBCQuery::DoBeforeOpen();
    if (FDefaultValuesZun && FDefaultValuesBuffer)
        FDefaultValuesBuffer->CheckLoadDefaults();
}

void TzunDADataset::DoAfterOpen()
{
    TIBCQuery::DoAfterOpen();
    if (FDefaultValuesZun && FDefaultValuesBuffer)
        FDefaultValuesBuffer->LoadDefaults();
}

void TzunDADataset::DoBeforeClose()
{
    TIBCQuery::DoBeforeClose();
    if (FDefaultValuesZun && FDefaultValuesBuffer)
        FDefaultValuesBuffer->GuardaDefaults();
}

void TzunDADataset::DoAfterPost()
{
    // The refresh needs a refresh statement and an open dataset. It comes before the inherited
    // step, so that step already finds the re-read row.
    if (FRefreshAfterPost && GetSQLRefresh() && !GetSQLRefresh()->GetText().isEmpty() && GetActive())
        RefreshRecord();
    TIBCQuery::DoAfterPost();
}

void TzunDADataset::DoAfterScroll()
{
    // The handler runs for its effects on the current row: its answer in accept is dropped, so no
    // row is hidden here.
    if (FLegacyFilterRecord && OnFilterRecord && !IsEmpty()) {
        bool accept = true;
        OnFilterRecord(this, accept);
    }
    TIBCQuery::DoAfterScroll();
}
