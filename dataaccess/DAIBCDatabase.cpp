/*
 * Configures the driver's connection and transaction for the layer and translates between the two
 * sets of names and values. Server version readings first check the low-level connection, and the
 * release and build numbers are cut out of the dotted version text by SplitText. Transaction modes
 * are mapped onto the driver's isolation levels in both directions. Casts back to the layer's
 * classes give null when the driver holds an object of another class.
 */
#include "dataaccess/DAIBCDatabase.h"

#include "driver/IBCDataSet.h"
#include "driver/IBCError.h"
#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"

void SplitText(const QString& Text, const QString& Separator, TStrings* Pieces)
{
    Pieces->Clear();
    if (Text.isEmpty())
        return;
    if (Separator.isEmpty()) {
        Pieces->Add(Text);
        return;
    }
    qsizetype start = 0;
    while (start < Text.size()) {
        qsizetype p = Text.indexOf(Separator, start);
        // The last piece runs to the end of the text, and start then lands beyond it, so no empty
        // piece follows. With "." as separator, "3.0" ends with start 4 against size 3 and gives
        // two pieces, while "3." ends with start 2 equal to size 2 and gets the extra empty one.
        if (p < 0)
            p = Text.size();
        Pieces->Add(Text.mid(start, p - start));
        start = p + Separator.size();
    }
    // A separator found at the very end leaves an empty piece after it. (The
    // text merely ending in the separator's characters is not enough: with a
    // separator that overlaps itself, as "aa" in "aaa", those characters may
    // already belong to the last piece.)
    if (start == Text.size())
        Pieces->Add(QString());
}

// ---------------------------------------------------------------------------

TzunDAConnectionOptions::TzunDAConnectionOptions(TIBCConnection* AOwner) : TIBCConnectionOptions(AOwner)
{
    SetEnableBCD(true);
    SetKeepDesignConnected(false);
}

// ---------------------------------------------------------------------------

TzunDADatabase::TzunDADatabase(QObject* AOwner) : TIBCConnection(AOwner)
{
    SetLibraryName(QStringLiteral("fbclient.dll"));
    SetUseLoginPrompt(false);
    // Emptied first, so that the text BLOB rule is the only one in the map.
    GetDataTypeMap()->Clear();
    GetDataTypeMap()->AddDBTypeRule(ibc::dtTextBlob, TFieldType::ftMemo, false, QString());
}

TIBCConnectionOptions* TzunDADatabase::CreateOptions() { return new TzunDAConnectionOptions(this); }

TzunDAConnectionOptions* TzunDADatabase::GetOptions()
{
    // The unchecked cast relies on CreateOptions building a TzunDAConnectionOptions.
    return static_cast<TzunDAConnectionOptions*>(TIBCConnection::GetOptions());
}

TzunDATransaction* TzunDADatabase::GetDefaultTransaction() const
{
    return qobject_cast<TzunDATransaction*>(GetAssignedDefaultTransaction());
}

void TzunDADatabase::SetDefaultTransaction(TzunDATransaction* AValue) { TIBCConnection::SetDefaultTransaction(AValue); }

QString TzunDADatabase::GetServerVersion() const
{
    TGDSConnection* ic = GetIConnection();
    return ic && ic->GetConnected() ? ic->GetServerVersion() : QString();
}

int TzunDADatabase::GetServerMajorVersion() const
{
    TGDSConnection* ic = GetIConnection();
    return ic && ic->GetConnected() ? ic->GetMajorServerVersion() : 0;
}

int TzunDADatabase::GetServerMinorVersion() const
{
    TGDSConnection* ic = GetIConnection();
    // A minor version of 0 is real, so -1 marks the closed connection here, where the major
    // reading can use 0.
    return ic && ic->GetConnected() ? ic->GetMinorServerVersion() : -1;
}

int TzunDADatabase::VersionPiece(const QString& AVersion, int AIndex)
{
    TStringList pieces;
    SplitText(AVersion, QStringLiteral("."), &pieces);
    return rtl::StrToInt(pieces.GetString(AIndex));
}

int TzunDADatabase::GetServerRelease() const { return VersionPiece(GetServerVersion(), 2); }

int TzunDADatabase::GetServerBuild() const { return VersionPiece(GetServerVersion(), 3); }

QString TzunDADatabase::GetClientVersion() const
{
    TGDSConnection* ic = GetIConnection();
    // A closed connection is an error here, not an empty text as in GetServerVersion.
    if (!ic || !ic->GetConnected())
        throw EDatabaseError(QStringLiteral("Connection is not active"));
    return ic->GetClient()->GetClientVersion();
}

QString TzunDADatabase::GetFBVersion() const
{
    // The cast lets this reading stay const although it goes through the non-const
    // GetDatabaseInfo; the three readings below do the same.
    return const_cast<TzunDADatabase*>(this)->GetDatabaseInfo()->GetFBVersion();
}

int TzunDADatabase::GetODSMajorVersion() const
{
    return const_cast<TzunDADatabase*>(this)->GetDatabaseInfo()->GetODSMajorVersion();
}

int TzunDADatabase::GetODSMinorVersion() const
{
    return const_cast<TzunDADatabase*>(this)->GetDatabaseInfo()->GetODSMinorVersion();
}

TStrings* TzunDADatabase::GetUserNames() const
{
    return const_cast<TzunDADatabase*>(this)->GetDatabaseInfo()->GetUserNames();
}

namespace {

// The driver's dataset family: TCustomDADataSet and its subclasses.
bool IsDriverDataSet(TDataSet* ADataSet) { return dynamic_cast<TCustomDADataSet*>(ADataSet) != nullptr; }

}  // namespace

void TzunDADatabase::CloseDataSets()
{
    // Counting down keeps the indexes still to be visited valid if closing a dataset takes it out
    // of the list. Datasets outside the driver's family stay open.
    for (int i = GetDataSetCount() - 1; i >= 0; --i) {
        TDataSet* ds = GetDataSet(i);
        if (ds && IsDriverDataSet(ds))
            ds->Close();
    }
}

// ---------------------------------------------------------------------------

TTPBMode TzunDATransaction::GetTPBMode() const
{
    switch (GetIsolationLevel()) {
    case iblReadCommitted:
        return tpbReadCommitted;
    case iblSnapshot:
        return tpbRepeatableRead;
    // Levels other than the two above, iblCustom among them, read as tpbDefault.
    default:
        return tpbDefault;
    }
}

void TzunDATransaction::SetTPBMode(TTPBMode AValue)
{
    switch (AValue) {
    case tpbDefault:
        // GetTPBMode turns iblCustom back into tpbDefault, so each of the three modes reads back
        // as it was written.
        SetIsolationLevel(iblCustom);
        break;
    case tpbReadCommitted:
        SetIsolationLevel(iblReadCommitted);
        break;
    case tpbRepeatableRead:
        SetIsolationLevel(iblSnapshot);
        break;
    }
}

TzunDADatabase* TzunDATransaction::GetDefaultDatabase() const
{
    return qobject_cast<TzunDADatabase*>(GetDefaultConnection());
}

TzunDADatabase* TzunDATransaction::MainDatabase() const
{
    return qobject_cast<TzunDADatabase*>(FindDefaultConnection());
}
