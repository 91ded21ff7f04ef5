#pragma once
// The layer's dataset family: the statement object TzunDASQL, the dataset
// TzunDADataset with its options TzunDADatasetOptions, and the default-values
// cache TzunDADefaultValuesBuffer that spares the server request for column
// defaults when the same statement is opened again.

#include "capture/ParametrosCapturaZun.h"
#include "dataaccess/DAIBCDatabase.h"
#include "dataaccess/DAIBCParams.h"
#include "driver/DataSource.h"
#include "driver/IBCDataSet.h"
#include "driver/IBCSQL.h"
#include "rtl/StringList.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

class TzunDADataset;

class TzunDADatasetOptions : public TIBCDataSetOptions {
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
    Q_CLASSINFO("StreamDefault:SetEmptyStrToNull", "True")
    Q_CLASSINFO("StreamDefault:SetFieldsReadOnly", "False")
    Q_CLASSINFO("StreamDefault:RequiredFields", "False")
    Q_CLASSINFO("StreamDefault:DefaultValues", "True")
    Q_CLASSINFO("StreamDefault:StrictUpdate", "False")
    Q_CLASSINFO("StreamDefault:AutoPrepare", "True")
    Q_CLASSINFO("StreamDefault:QueryRowsAffected", "False")
    Q_CLASSINFO("StreamDefault:CacheBlobs", "False")
    Q_CLASSINFO("StreamDefault:CacheArrays", "False")
    Q_CLASSINFO("StreamDefault:DeferredBlobRead", "True")

public:
    explicit TzunDADatasetOptions(TCustomDADataSet* AOwner);
};

class TzunDASQL : public TIBCSQL {
    Q_OBJECT
public:
    explicit TzunDASQL(QObject* AOwner = nullptr) : TIBCSQL(AOwner) {}

    TzunDAParams* GetParams() const { return static_cast<TzunDAParams*>(TIBCSQL::GetParams()); }

protected:
    TDAParams* CreateParamsObject() override;
};

// Remembers, per field name, the default expressions of the fields of one
// statement text, so that opening that text again needs no server request.
class TzunDADefaultValuesBuffer {
public:
    explicit TzunDADefaultValuesBuffer(TzunDADataset* Dataset);
    ~TzunDADefaultValuesBuffer();
    TzunDADefaultValuesBuffer(const TzunDADefaultValuesBuffer&) = delete;
    TzunDADefaultValuesBuffer& operator=(const TzunDADefaultValuesBuffer&) = delete;

    // Before-close: remembers the fields' non-empty default expressions and
    // the statement text, unless it already holds some.
    void GuardaDefaults();
    // After-open: writes the remembered expressions into the fields.
    void LoadDefaults();
    // Before-open: a different statement text forgets what is held and lets
    // the open ask the server; the same text with defaults held keeps the
    // open from asking.
    void CheckLoadDefaults();

    bool GetDefaultsGuardados() const { return FDefaultsGuardados; }
    // The statement text the defaults were remembered for.
    QString GetSQLStringAlGuardar() const { return FSQLStringAlGuardar; }
    const TzunParametrosCaptura& GetParametrosCaptura() const { return *FParametrosCaptura; }

private:
    QString StatementText() const;

    bool FDefaultsGuardados = false;
    QString FSQLStringAlGuardar;
    TzunDADataset* FDataset;
    std::unique_ptr<TzunParametrosCaptura> FParametrosCaptura;
};

class TzunDADataset : public TIBCQuery {
    Q_OBJECT
    Q_PROPERTY(TzunDADatabase* Database READ GetDatabase WRITE SetDatabase STORED true)
    Q_PROPERTY(TzunDADatabase* Connection READ GetConnection WRITE SetConnection STORED false)
    Q_PROPERTY(TStringList* SelectSQL READ GetSelectSQL WRITE SetSelectSQL STORED true)
    Q_PROPERTY(TStringList* SQL READ GetSQL WRITE SetSQL STORED false)
    Q_PROPERTY(TStringList* UpdateSQL READ GetUpdateSQL WRITE SetUpdateSQL STORED true)
    Q_PROPERTY(TStringList* SQLUpdate READ GetSQLUpdate WRITE SetSQLUpdate STORED false)
    Q_PROPERTY(TStringList* DeleteSQL READ GetDeleteSQL WRITE SetDeleteSQL STORED true)
    Q_PROPERTY(TStringList* SQLDelete READ GetSQLDelete WRITE SetSQLDelete STORED false)
    Q_PROPERTY(TStringList* InsertSQL READ GetInsertSQL WRITE SetInsertSQL STORED true)
    Q_PROPERTY(TStringList* SQLInsert READ GetSQLInsert WRITE SetSQLInsert STORED false)
    Q_PROPERTY(TStringList* RefreshSQL READ GetRefreshSQL WRITE SetRefreshSQL STORED true)
    Q_PROPERTY(TStringList* SQLRefresh READ GetSQLRefresh WRITE SetSQLRefresh STORED false)
    // The parameters belong to the statement object and the text form has no
    // syntax for a collection of them: they are not written.
    Q_PROPERTY(TzunDAParams* Params READ GetParams WRITE SetParams STORED false)
    Q_PROPERTY(TzunDATransaction* Transaction READ GetTransaction WRITE SetTransaction STORED true)
    Q_PROPERTY(TzunDATransaction* UpdateTransaction READ GetUpdateTransaction WRITE SetUpdateTransaction STORED true)
    Q_PROPERTY(TDataSource* DataSource READ GetDataSource WRITE SetDataSource STORED true)
    Q_PROPERTY(TDataSource* MasterSource READ GetMasterSource WRITE SetMasterSource STORED false)
    Q_PROPERTY(bool AutoCommit READ GetAutoCommit WRITE SetAutoCommit STORED true)
    Q_PROPERTY(bool LocalConstraints READ GetLocalConstraints WRITE SetLocalConstraints STORED true)
    Q_PROPERTY(bool RefreshAfterPost READ GetRefreshAfterPost WRITE SetRefreshAfterPost STORED true)
    Q_PROPERTY(bool LegacyFilterRecord READ GetLegacyFilterRecord WRITE SetLegacyFilterRecord STORED true)
    Q_PROPERTY(bool DefaultValuesZun READ GetDefaultValuesZun WRITE SetDefaultValuesZun STORED true)
    Q_PROPERTY(TzunDADatasetOptions* Options READ GetOptions WRITE SetOptions STORED true)
    Q_CLASSINFO("StreamDefault:AutoCommit", "False")
    Q_CLASSINFO("StreamDefault:LocalConstraints", "False")
    Q_CLASSINFO("StreamDefault:RefreshAfterPost", "True")
    Q_CLASSINFO("StreamDefault:LegacyFilterRecord", "True")
    Q_CLASSINFO("StreamDefault:DefaultValuesZun", "True")

public:
    explicit TzunDADataset(QObject* AOwner = nullptr);
    // Frees the cache first; the close that follows runs no before-close step.
    ~TzunDADataset() override;

    // --- the layer's names ----------------------------------------------------
    TzunDADatabase* GetDatabase() const;
    void SetDatabase(TzunDADatabase* AValue) { TIBCQuery::SetConnection(AValue); }
    TzunDADatabase* GetConnection() const { return GetDatabase(); }
    void SetConnection(TzunDADatabase* AValue) { SetDatabase(AValue); }
    TzunDATransaction* GetTransaction() const;
    void SetTransaction(TzunDATransaction* AValue) { TIBCQuery::SetTransaction(AValue); }
    TzunDATransaction* GetUpdateTransaction() const;
    void SetUpdateTransaction(TzunDATransaction* AValue) { TIBCQuery::SetUpdateTransaction(AValue); }
    TStrings* GetSelectSQL() const { return GetSQL(); }
    void SetSelectSQL(const TStrings* AValue) { SetSQL(AValue); }
    TStrings* GetInsertSQL() const { return GetSQLInsert(); }
    void SetInsertSQL(const TStrings* AValue) { SetSQLInsert(AValue); }
    TStrings* GetUpdateSQL() const { return GetSQLUpdate(); }
    void SetUpdateSQL(const TStrings* AValue) { SetSQLUpdate(AValue); }
    TStrings* GetDeleteSQL() const { return GetSQLDelete(); }
    void SetDeleteSQL(const TStrings* AValue) { SetSQLDelete(AValue); }
    TStrings* GetRefreshSQL() const { return GetSQLRefresh(); }
    void SetRefreshSQL(const TStrings* AValue) { SetSQLRefresh(AValue); }
    TDataSource* GetDataSource() const { return GetMasterSource(); }
    void SetDataSource(TDataSource* AValue) { SetMasterSource(AValue); }
    TzunDAParams* GetParams() const { return static_cast<TzunDAParams*>(TIBCQuery::GetParams()); }
    void SetParams(const TzunDAParams* AValue) { TIBCQuery::SetParams(AValue); }
    TzunDADatasetOptions* GetOptions() const { return static_cast<TzunDADatasetOptions*>(TIBCQuery::GetOptions()); }
    void SetOptions(const TzunDADatasetOptions* AValue) { TIBCQuery::SetOptions(AValue); }

    bool GetRefreshAfterPost() const { return FRefreshAfterPost; }
    void SetRefreshAfterPost(bool AValue) { FRefreshAfterPost = AValue; }
    bool GetLegacyFilterRecord() const { return FLegacyFilterRecord; }
    void SetLegacyFilterRecord(bool AValue) { FLegacyFilterRecord = AValue; }
    bool GetDefaultValuesZun() const { return FDefaultValuesZun; }
    void SetDefaultValuesZun(bool AValue) { FDefaultValuesZun = AValue; }
    const TzunDADefaultValuesBuffer* GetDefaultValuesBuffer() const { return FDefaultValuesBuffer.get(); }

    // --- operations -----------------------------------------------------------
    // True and the field's Index in FieldIndex when there is such a field;
    // otherwise false, FieldIndex untouched.
    bool FieldExist(const QString& FieldName, int& FieldIndex) const;
    // The field's Index, -1 when there is none.
    int GetFieldIndex(const QString& FieldName) const;
    TzunDAParam* FindParam(const QString& Value) const { return GetParams()->FindParam(Value); }
    TzunDAParam* ParamByName(const QString& Value) const { return GetParams()->ParamByName(Value); }
    // The value of the parameter reached by item access at ParamIndex.
    void SetParamValue(int ParamIndex, QVariant aValue);
    // Sets the Modified flag; nothing else changes.
    void RecordModified(bool value) { SetModified(value); }

protected:
    TIBCSQL* CreateSQLObject() override;
    TIBCDataSetOptions* CreateOptions() override;
    void DoAfterOpen() override;
    void DoAfterPost() override;
    void DoAfterScroll() override;
    void DoBeforeClose() override;
    void DoBeforeOpen() override;

    bool FDefaultValuesZun = true;

private:
    bool FRefreshAfterPost = true;
    bool FLegacyFilterRecord = true;
    std::unique_ptr<TzunDADefaultValuesBuffer> FDefaultValuesBuffer;
};
