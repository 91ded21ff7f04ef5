/*
 * Attaches to a Firebird database and keeps everything that depends on the attachment in step with
 * it. Opening turns the settings into a parameter block, loads the client library and attaches,
 * and only a successful attach is kept. Closing runs in a fixed order: transactions end first,
 * then the registered holders give up their server state, then the attachment is detached. A
 * process-wide list under a lock records the live attachments, so that a cancel from another
 * thread works on copied handles and not on connection objects. Information answers come back as
 * byte clusters, which the same parser splits for the database information and for the server
 * version.
 */
#include "driver/IBCConnection.h"

#include "driver/IBCError.h"
#include "driver/IBCSQL.h"
#include "driver/IBCValues.h"
#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// The client library a connection loads when none is named.
const QString KDefaultClientLibrary = QStringLiteral("libfbclient.so.2");

bool IsTrimmed(QChar c)
{
    // The category test adds the control characters U+0080 to U+009F; a no-break space (U+00A0) is
    // not trimmed.
    return c.unicode() <= 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control;
}

QString TrimBlanksAndControls(const QString& AText)
{
    // The range [first, last) shrinks from both ends. For a text of blanks alone the first loop
    // stops at last, and the result is empty.
    qsizetype first = 0;
    qsizetype last = AText.size();
    while (first < last && IsTrimmed(AText.at(first)))
        ++first;
    while (last > first && IsTrimmed(AText.at(last - 1)))
        --last;
    return AText.mid(first, last - first);
}

// QChar::isDigit would also accept the digits of other scripts.
bool IsAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// Attachment parameters that a Params line may name.
enum class TDpbKind { Text, Integer };
// Name is in lower case and without the "isc_dpb_" prefix, because BuildDPB brings a line's name
// into that form before it compares.
struct TDpbName {
    const char* Name;
    unsigned char Code;
    TDpbKind Kind;
};
// A name that is not in this table makes BuildDPB raise. Kind decides whether the value goes out
// as UTF-8 text or as a four-byte integer.
const TDpbName KDpbNames[] = {
    {"user_name", isc_dpb_user_name, TDpbKind::Text},
    {"password", isc_dpb_password, TDpbKind::Text},
    {"lc_ctype", isc_dpb_lc_ctype, TDpbKind::Text},
    {"lc_messages", isc_dpb_lc_messages, TDpbKind::Text},
    {"sql_role_name", isc_dpb_sql_role_name, TDpbKind::Text},
    {"password_enc", isc_dpb_password_enc, TDpbKind::Text},
    {"process_name", isc_dpb_process_name, TDpbKind::Text},
    {"auth_plugin_list", isc_dpb_auth_plugin_list, TDpbKind::Text},
    {"config", isc_dpb_config, TDpbKind::Text},
    {"num_buffers", isc_dpb_num_buffers, TDpbKind::Integer},
    {"sql_dialect", isc_dpb_sql_dialect, TDpbKind::Integer},
    {"connect_timeout", isc_dpb_connect_timeout, TDpbKind::Integer},
    {"dummy_packet_interval", isc_dpb_dummy_packet_interval, TDpbKind::Integer},
    {"force_write", isc_dpb_force_write, TDpbKind::Integer},
    {"no_garbage_collect", isc_dpb_no_garbage_collect, TDpbKind::Integer},
    {"no_db_triggers", isc_dpb_no_db_triggers, TDpbKind::Integer},
    {"process_id", isc_dpb_process_id, TDpbKind::Integer},
    {"nolinger", isc_dpb_nolinger, TDpbKind::Integer},
};

// An ordered parameter block in which a later value of a tag replaces the
// earlier one.
class TDpbBuilder {
public:
    // A replaced value keeps the place of the first one, so each tag occurs once in the block.
    // AName serves the error message only.
    void Set(unsigned char ACode, const QByteArray& AValue, const QString& AName)
    {
        // The block stores a value's length in a single byte, so 255 bytes is the limit, counted
        // after the conversion to UTF-8.
        if (AValue.size() > 255)
            throw EDatabaseError(QStringLiteral("Value of database parameter \"%1\" is too long").arg(AName));
        for (auto& item : FItems)
            if (item.first == ACode) {
                item.second = AValue;
                return;
            }
        FItems.emplace_back(ACode, AValue);
    }
    // Writes the version byte, then tag, length and data for each item. The value "UTF8" becomes
    // its tag, the byte 4 and the four letters; an empty value is its tag and a zero length.
    QByteArray Build() const
    {
        QByteArray dpb;
        dpb.append(char(isc_dpb_version1));
        for (const auto& [code, value] : FItems) {
            dpb.append(char(code));
            dpb.append(char(value.size()));
            dpb.append(value);
        }
        return dpb;
    }

private:
    std::vector<std::pair<unsigned char, QByteArray>> FItems;
};

// Every attachment of the process while it is attached, for a cancel from
// another thread: the registry's lock is held while a cancel runs, and an
// attachment leaves the registry before it is detached, so that a cancel
// never reaches a handle that was freed (or a library let go).
struct TAttached {
    // Owner is only compared, to find the entry again. Client is a shared reference that keeps the
    // library's functions usable while the entry exists.
    const TGDSConnection* Owner = nullptr;
    std::shared_ptr<TFbClient> Client;
    isc_db_handle Handle = 0;
};
std::mutex GAttachedLock;
// The list has no lock of its own: the caller must hold GAttachedLock for as long as it uses the
// reference.
std::vector<TAttached>& Attached()
{
    // Never destroyed: a cancel may come while the program ends.
    static auto* attached = new std::vector<TAttached>;
    return *attached;
}

// Does not look for an older entry of the same owner, so Connect calls Unregister first.
void Register(const TGDSConnection* AOwner, std::shared_ptr<TFbClient> AClient, isc_db_handle AHandle)
{
    const std::lock_guard<std::mutex> guard(GAttachedLock);
    Attached().push_back({AOwner, std::move(AClient), AHandle});
}

// Waits while a cancel holds the lock. An owner without an entry is fine, which lets the
// destructor call this again after Disconnect.
void Unregister(const TGDSConnection* AOwner) noexcept
{
    const std::lock_guard<std::mutex> guard(GAttachedLock);
    auto& attached = Attached();
    attached.erase(std::remove_if(attached.begin(), attached.end(),
                                  [AOwner](const TAttached& a) { return a.Owner == AOwner; }),
                   attached.end());
}

// Lowest byte first, whatever the byte order of the machine: 300 (0x012C) gives 2C 01 00 00. The
// shifts work on the unsigned value, so negative numbers keep their two's complement bytes.
QByteArray Int32LE(qint32 AValue)
{
    QByteArray b(4, '\0');
    const auto u = static_cast<quint32>(AValue);
    for (int i = 0; i < 4; ++i)
        b[i] = char((u >> (8 * i)) & 0xff);
    return b;
}

}  // namespace

// ---------------------------------------------------------------------------
// TIBCConnectionOptions

TIBCConnectionOptions::TIBCConnectionOptions(TIBCConnection* AOwner) : QObject(AOwner) {}

void TIBCConnectionOptions::Assign(const TIBCConnectionOptions& ASource)
{
    FEnableBCD = ASource.FEnableBCD;
    FEnableFMTBCD = ASource.FEnableFMTBCD;
    FKeepDesignConnected = ASource.FKeepDesignConnected;
}

// ---------------------------------------------------------------------------
// TDataTypeMap

int ibc::DBTypeOf(short ASqlType, short ASubType)
{
    // The lowest bit of an SQL type is the null flag, so 521, a nullable BLOB, is compared as 520.
    const int type = ASqlType & ~1;
    if ((type == SQL_BLOB || type == 550) && ASubType == 1)
        return dtTextBlob;
    return 0;
}

// Rules are appended without a check for duplicates. FindRule returns the first match, so a second
// rule for the same type code has no effect until Clear.
void TDataTypeMap::AddDBTypeRule(int ADBType, TFieldType AFieldType, bool AIgnoreErrors, const QString& AFormat)
{
    FRules.push_back(TDataTypeRule{ADBType, AFieldType, AIgnoreErrors, AFormat});
}

// The reference points into the vector: adding a rule or clearing the map can invalidate it. The
// same holds for the pointer that FindRule returns.
const TDataTypeRule& TDataTypeMap::GetRule(int AIndex) const
{
    if (AIndex < 0 || AIndex >= GetCount())
        throw EArgumentOutOfRangeException(rtl::ListIndexErrorText(AIndex));
    return FRules[static_cast<size_t>(AIndex)];
}

const TDataTypeRule* TDataTypeMap::FindRule(int ADBType) const
{
    for (const TDataTypeRule& rule : FRules)
        if (rule.DBType == ADBType)
            return &rule;
    return nullptr;
}

// ---------------------------------------------------------------------------
// TIBCDatabaseInfo

TIBCDatabaseInfo::TIBCDatabaseInfo(TIBCConnection* AOwner) : QObject(AOwner), FConnection(AOwner) {}

// Each cluster is an item byte, a two-byte length and the data. Clusters read before a truncation
// are still returned, while an incomplete one is left out. An empty buffer gives no clusters and
// does not count as truncated.
std::vector<TInfoCluster> TIBCDatabaseInfo::ParseInfo(const QByteArray& ABuffer, bool* ATruncated)
{
    std::vector<TInfoCluster> clusters;
    bool truncated = false;
    const auto* p = reinterpret_cast<const unsigned char*>(ABuffer.constData());
    const qsizetype size = ABuffer.size();
    qsizetype pos = 0;
    bool ended = false;
    while (pos < size) {
        const unsigned char item = p[pos];
        if (item == isc_info_end) {
            ended = true;
            break;
        }
        if (item == isc_info_truncated) {
            truncated = true;
            break;
        }
        // The item byte and both length bytes must lie inside the buffer before the length is
        // read.
        if (pos + 3 > size) {
            truncated = true;
            break;
        }
        // Low byte first: the bytes 2C 01 mean 300 bytes of data, and the next cluster starts 303
        // bytes further on.
        const qsizetype len = p[pos + 1] | (p[pos + 2] << 8);
        if (pos + 3 + len > size) {
            truncated = true;
            break;
        }
        clusters.push_back(TInfoCluster{item, ABuffer.mid(pos + 3, len)});
        pos += 3 + len;
    }
    if (!ended && !truncated && pos >= size && size > 0)
        truncated = true;  // filled to the last byte without an end mark
    if (ATruncated)
        *ATruncated = truncated;
    return clusters;
}

// For the bytes 1, 3, 'a', 'b', 'c' the result is the single text "abc". The count byte is not
// relied on alone: the loop also ends with the data.
QList<QByteArray> TIBCDatabaseInfo::ParseTexts(const QByteArray& AData)
{
    QList<QByteArray> texts;
    if (AData.isEmpty())
        return texts;
    const auto* p = reinterpret_cast<const unsigned char*>(AData.constData());
    const int count = p[0];
    qsizetype pos = 1;
    for (int i = 0; i < count && pos < AData.size(); ++i) {
        const qsizetype len = p[pos];
        // A length that runs past the data is cut to what remains; pos then moves beyond the end
        // and the loop stops.
        const qsizetype take = std::min(len, AData.size() - pos - 1);
        texts << AData.mid(pos + 1, take);
        pos += 1 + len;
    }
    return texts;
}

// The top bit of the last byte given decides the sign: the single byte FF is -1, while 0D 00 is
// 13. Bytes after the eighth are ignored and empty data is 0. With all eight bytes present the
// sign extension is skipped, as a shift by 64 bits would be undefined.
qint64 TIBCDatabaseInfo::ParseInteger(const QByteArray& AData)
{
    const qsizetype len = std::min<qsizetype>(AData.size(), 8);
    if (len == 0)
        return 0;
    quint64 value = 0;
    for (qsizetype i = 0; i < len; ++i)
        value |= quint64(static_cast<unsigned char>(AData[i])) << (8 * i);
    // sign-extend from the top byte given
    if (len < 8 && (static_cast<unsigned char>(AData[len - 1]) & 0x80))
        value |= ~quint64(0) << (8 * len);
    return static_cast<qint64>(value);
}

namespace {

// Asks for one item only, which is why the callers look for their answer in the first cluster.
// Raises when the connection is not open, so an empty or zero result from a getter means that the
// server gave no such answer.
QByteArray AskDatabase(TIBCConnection* AConnection, unsigned char AItem)
{
    TGDSConnection* ic = AConnection->GetIConnection();
    if (!ic || !ic->GetConnected())
        throw EDatabaseError(QStringLiteral("Connection is not active"));
    return ic->DatabaseInfo(QByteArray(1, char(AItem)));
}

}  // namespace

QString TIBCDatabaseInfo::GetFBVersion()
{
    const auto clusters = ParseInfo(AskDatabase(FConnection, isc_info_firebird_version), nullptr);
    if (clusters.empty() || clusters.front().Item != isc_info_firebird_version)
        return QString();
    const auto texts = ParseTexts(clusters.front().Data);
    return texts.isEmpty() ? QString() : ibcvalues::DecodeText(texts.front());
}

int TIBCDatabaseInfo::GetODSMajorVersion()
{
    const auto clusters = ParseInfo(AskDatabase(FConnection, isc_info_ods_version), nullptr);
    if (clusters.empty() || clusters.front().Item != isc_info_ods_version)
        return 0;
    return static_cast<int>(ParseInteger(clusters.front().Data));
}

int TIBCDatabaseInfo::GetODSMinorVersion()
{
    const auto clusters = ParseInfo(AskDatabase(FConnection, isc_info_ods_minor_version), nullptr);
    if (clusters.empty() || clusters.front().Item != isc_info_ods_minor_version)
        return 0;
    return static_cast<int>(ParseInteger(clusters.front().Data));
}

TStrings* TIBCDatabaseInfo::GetUserNames()
{
    // Asked before the list is touched: if the request raises, the names of the previous reading
    // stay in place.
    const auto clusters = ParseInfo(AskDatabase(FConnection, isc_info_user_names), nullptr);
    FUserNames.BeginUpdate();
    FUserNames.Clear();
    if (!clusters.empty() && clusters.front().Item == isc_info_user_names) {
        for (const TInfoCluster& c : clusters) {
            if (c.Item != isc_info_user_names || c.Data.isEmpty())
                continue;
            // The name has a length byte of its own inside the cluster, and the length is limited
            // to the bytes that follow it.
            const qsizetype len = static_cast<unsigned char>(c.Data[0]);
            FUserNames.Add(ibcvalues::DecodeText(c.Data.mid(1, std::min(len, c.Data.size() - 1))));
        }
    }
    FUserNames.EndUpdate();
    return &FUserNames;
}

// ---------------------------------------------------------------------------
// TGDSConnection

TGDSConnection::TGDSConnection(std::shared_ptr<TFbClient> AClient, const QString& ALibraryName,
                               const QString& ALoadedPath)
    : FClient(std::move(AClient)), FLoadedLibrary(ALibraryName), FLoadedPath(ALoadedPath)
{
}

// The body runs before the members are destroyed, so the registry entry is gone before FAttachment
// is.
TGDSConnection::~TGDSConnection() { Unregister(this); }

void TGDSConnection::Connect(const QString& ADatabase, const QByteArray& ADPB)
{
    const QByteArray name = ADatabase.toUtf8();
    // Both lengths are passed to the client as a short. The name is measured in UTF-8 bytes, which
    // can be more than its characters.
    if (name.size() > 32767 || ADPB.size() > 32767)
        throw EDatabaseError(QStringLiteral("Database name or parameters too long"));
    // The new handle stays in a local variable until the attach has succeeded.
    isc_db_handle handle = 0;
    FClient->Call(FClient->isc_attach_database, static_cast<short>(name.size()), name.constData(), &handle,
                  static_cast<short>(ADPB.size()), ADPB.constData());
    // The entry for an earlier handle must leave the registry before FAttachment is replaced;
    // otherwise a cancel could still use the old handle.
    Unregister(this);
    FAttachment = TAttachmentHandle(FClient, handle);
    FVersionRead = false;
    Register(this, FClient, handle);
}

void TGDSConnection::Disconnect() noexcept
{
    if (!FAttachment)
        return;
    Unregister(this);
    FAttachment.Free();  // a failed detach leaves nothing that could be used again
    // Back to the initial values, so that the version getters do not report the former server
    // after a detach.
    FVersionRead = false;
    FServerVersion.clear();
    FMajor = 0;
    FMinor = -1;
}

QByteArray TGDSConnection::DatabaseInfo(const QByteArray& AItems)
{
    if (!FAttachment)
        throw EDatabaseError(QStringLiteral("Connection is not active"));
    // While the answer is truncated the buffer grows from 512 to 2048, 8192 and 32768 bytes. The
    // last size is announced as 32767, and its answer is returned even if it is still truncated.
    qsizetype size = 512;
    constexpr qsizetype KMaxSize = 16 * 1024 * 1024;
    for (;;) {
        QByteArray buffer(size, '\0');
        FClient->Call(FClient->isc_database_info, FAttachment.Get(), static_cast<short>(AItems.size()),
                      AItems.constData(), static_cast<short>(std::min<qsizetype>(size, 32767)), buffer.data());
        bool truncated = false;
        TIBCDatabaseInfo::ParseInfo(buffer, &truncated);
        // The call takes a 16-bit length: beyond that the answer cannot grow.
        if (!truncated || size >= 32767 || size >= KMaxSize)
            return buffer;
        size *= 4;
    }
}

QString TGDSConnection::GetServerVersionFull()
{
    // The second item is requested only if the first gives no text. Of several texts in an answer
    // the first one counts.
    for (unsigned char item : {static_cast<unsigned char>(isc_info_firebird_version),
                               static_cast<unsigned char>(isc_info_version)}) {
        const auto clusters = TIBCDatabaseInfo::ParseInfo(DatabaseInfo(QByteArray(1, char(item))), nullptr);
        if (!clusters.empty() && clusters.front().Item == item) {
            const auto texts = TIBCDatabaseInfo::ParseTexts(clusters.front().Data);
            if (!texts.isEmpty())
                return ibcvalues::DecodeText(texts.front());
        }
    }
    return QString();
}

// In "LI-V3.0.7.33374 Firebird 3.0" the point is at d = 6 and the last character before the blank
// at b = 15. Position 4 holds 'V', so the number starts at s = 5: the version is "3.0.7.33374",
// major 3, minor 0. With "LI-V12.0" the character two before the point is a digit, so s moves back
// by one and major is 12.
bool TGDSConnection::DeriveServerVersion(const QString& AFull, QString& AVersion, int& AMajor, int& AMinor)
{
    // Positions below count from 1, as the version texts are described.
    const qsizetype len = AFull.size();
    if (len < 7)
        return false;
    const qsizetype d = AFull.indexOf(QLatin1Char('.')) + 1;
    // The +1 turns the index into a position and the -1 steps back from the blank to the character
    // before it. Without a blank, or with one at the very start, the whole text is used.
    qsizetype b = AFull.indexOf(QLatin1Char(' ')) + 1 - 1;
    if (b < 1)
        b = len;
    // At least two characters must precede the point, which keeps at(d - 2) inside the text. A
    // missing point (d = 0) fails here too, as does a point after the first blank.
    if (d - 1 < 2 || d - 1 > b)
        return false;
    const auto at = [&](qsizetype APos) { return AFull.at(APos - 1); };
    const qsizetype s = IsAsciiDigit(at(d - 2)) ? d - 2 : d - 1;
    // Both numbers are converted before any output is written, so a conversion that raises leaves
    // the outputs unchanged.
    const int major = rtl::StrToInt(AFull.mid(s - 1, d - s));
    const int minor = rtl::StrToInt(AFull.mid(d, 1));
    AVersion = AFull.mid(s - 1, b - s + 1);
    AMajor = major;
    AMinor = minor;
    return true;
}

// Asks the server once per attachment. A text from which nothing can be derived is remembered too,
// as an empty version with 0 and -1. If the request or the conversion raises, FVersionRead stays
// false and the next getter tries again.
void TGDSConnection::EnsureVersion()
{
    if (FVersionRead || !FAttachment)
        return;
    QString version;
    int major = 0;
    int minor = -1;
    DeriveServerVersion(GetServerVersionFull(), version, major, minor);
    FServerVersion = version;
    FMajor = major;
    FMinor = minor;
    FVersionRead = true;
}

QString TGDSConnection::GetServerVersion()
{
    EnsureVersion();
    return FServerVersion;
}

int TGDSConnection::GetMajorServerVersion()
{
    EnsureVersion();
    return FMajor;
}

int TGDSConnection::GetMinorServerVersion()
{
    EnsureVersion();
    return FMinor;
}

// ---------------------------------------------------------------------------
// TIBCConnection

TIBCConnection::TIBCConnection(QObject* AOwner)
    : QObject(AOwner), FParams(std::make_unique<TStringList>()), FDatabaseInfo(new TIBCDatabaseInfo(this))
{
}

// The explicit order matters. The connection's own statements go while the transactions and the
// holder list still exist. The internal transaction is destroyed here because FTransactions is
// declared after it and would otherwise be gone first, although a transaction may still call back
// to unregister.
TIBCConnection::~TIBCConnection()
{
    Close();
    FSQL.reset();
    FDefaultsSQL.reset();
    // A copy, because a transaction may unregister itself while it is being told, which changes
    // FTransactions.
    const auto transactions = FTransactions;
    for (TIBCTransaction* t : transactions)
        t->ConnectionDestroyed(this);
    FTransactions.clear();
    FDefaultTransaction = nullptr;
    FInternalTransaction.reset();
    FHolders.clear();
}

void TIBCConnection::SetDatabase(const QString& AValue)
{
    const QString value = TrimBlanksAndControls(AValue);
    // Compared after trimming, so a value that differs only in surrounding blanks leaves an open
    // connection alone.
    if (value == FDatabase)
        return;
    Close();
    FDatabase = value;
}

QString TIBCConnection::GetClientLibrary() const
{
    if (GetConnected())
        return FIConnection->GetLoadedLibrary();
    return FClientLibrary;
}

void TIBCConnection::SetClientLibrary(const QString& AValue)
{
    // Compared with the stored name, not with the name that GetClientLibrary reports while
    // connected.
    if (AValue == FClientLibrary)
        return;
    Close();
    FClientLibrary = AValue;
}

// The connection keeps its own list object and does not hold on to AValue. The lines are read by
// BuildDPB, so a change takes effect at the next Open.
void TIBCConnection::SetParams(TStringList* AValue)
{
    FParams->AssignOrClear(AValue);
}

TIBCConnectionOptions* TIBCConnection::CreateOptions() { return new TIBCConnectionOptions(this); }

// Made here and not in the constructor, where a virtual call would not reach the CreateOptions of
// a derived class.
TIBCConnectionOptions* TIBCConnection::GetOptions()
{
    if (!FOptions)
        FOptions = CreateOptions();
    return FOptions;
}

// Null and the connection's own object are ignored, so the options object stays the same for the
// life of the connection.
void TIBCConnection::SetOptions(TIBCConnectionOptions* AValue)
{
    TIBCConnectionOptions* own = GetOptions();
    if (AValue && AValue != own)
        own->Assign(*AValue);
}

// An assigned transaction takes precedence. An internal one that was made earlier is kept and
// returned again once the assignment is cleared.
TIBCTransaction* TIBCConnection::GetDefaultTransaction()
{
    if (FDefaultTransaction)
        return FDefaultTransaction;
    if (!FInternalTransaction) {
        FInternalTransaction = std::make_unique<TIBCTransaction>();
        FInternalTransaction->setObjectName(QStringLiteral("InternalTransaction"));
        FInternalTransaction->SetDefaultConnection(this);
    }
    return FInternalTransaction.get();
}

// Only the pointer changes for the former default: it remains in FTransactions, and null merely
// clears the assignment.
void TIBCConnection::SetDefaultTransaction(TIBCTransaction* AValue)
{
    if (AValue == FDefaultTransaction)
        return;
    // Registered both ways before it is kept: an active transaction refuses a
    // new connection, and then nothing may point at it unregistered.
    if (AValue)
        AValue->AddConnection(this);
    FDefaultTransaction = AValue;
}

TIBCTransaction* TIBCConnection::GetTransaction(int AIndex) const
{
    if (AIndex < 0 || AIndex >= GetTransactionsCount())
        throw EArgumentOutOfRangeException(rtl::ListIndexErrorText(AIndex));
    return FTransactions[static_cast<size_t>(AIndex)];
}

void TIBCConnection::RegisterTransaction(TIBCTransaction* ATransaction)
{
    if (std::find(FTransactions.begin(), FTransactions.end(), ATransaction) == FTransactions.end())
        FTransactions.push_back(ATransaction);
}

// Also clears the default, so that GetDefaultTransaction cannot return a transaction that has left
// the list.
void TIBCConnection::UnregisterTransaction(TIBCTransaction* ATransaction) noexcept
{
    FTransactions.erase(std::remove(FTransactions.begin(), FTransactions.end(), ATransaction), FTransactions.end());
    if (FDefaultTransaction == ATransaction)
        FDefaultTransaction = nullptr;
}

void TIBCConnection::TransactionDestroyed(TIBCTransaction* ATransaction) noexcept
{
    UnregisterTransaction(ATransaction);
}

// The properties are set first and the Params lines after them. As the builder replaces earlier
// values, a line such as "lc_ctype=..." overrides the default, and of two lines with the same name
// the later one wins.
QByteArray TIBCConnection::BuildDPB() const
{
    TDpbBuilder dpb;
    if (!FUsername.isEmpty())
        dpb.Set(isc_dpb_user_name, FUsername.toUtf8(), QStringLiteral("user_name"));
    // A user name alone still sends a password item, with an empty value.
    if (!FUsername.isEmpty() || !FPassword.isEmpty())
        dpb.Set(isc_dpb_password, FPassword.toUtf8(), QStringLiteral("password"));
    dpb.Set(isc_dpb_lc_ctype, QByteArrayLiteral("UTF8"), QStringLiteral("lc_ctype"));
    // Every text of this block, the database name included, is UTF-8.
    dpb.Set(isc_dpb_utf8_filename, QByteArray(), QStringLiteral("utf8_filename"));

    for (int i = 0; i < FParams->GetCount(); ++i) {
        const QString line = FParams->GetString(i).trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        QString name = (eq < 0 ? line : line.left(eq)).trimmed().toLower();
        // Only the outer blanks of the line are gone: a blank directly after '=' stays part of a
        // text value. Integer values are trimmed before conversion, so "isc_dpb_num_buffers = 300"
        // is found as num_buffers and sent as 2C 01 00 00.
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        if (name.startsWith(QLatin1String("isc_dpb_")))
            name = name.mid(8);
        const TDpbName* known = nullptr;
        for (const TDpbName& n : KDpbNames)
            if (name == QLatin1String(n.Name))
                known = &n;
        if (!known)
            throw EDatabaseError(QStringLiteral("Unknown database parameter \"%1\"").arg(name));
        if (known->Kind == TDpbKind::Text)
            dpb.Set(known->Code, value.toUtf8(), name);
        else
            dpb.Set(known->Code, Int32LE(rtl::StrToInt(value.trimmed())), name);
    }
    return dpb.Build();
}

// The parameter block is built first, so a bad Params line raises before a library is loaded.
// FIConnection is set last: if loading or attaching raises, the connection remains closed. Does
// nothing when already connected.
void TIBCConnection::Open()
{
    if (GetConnected())
        return;
    const QByteArray dpb = BuildDPB();
    const QString name = FClientLibrary.isEmpty() ? KDefaultClientLibrary : FClientLibrary;
    QString loaded;
    auto client = TFbClient::Load(name, &loaded);
    auto ic = std::make_unique<TGDSConnection>(std::move(client), name, loaded);
    ic->Connect(FDatabase, dpb);
    FIConnection = std::move(ic);
}

int TIBCConnection::AbortAllOperations() noexcept
{
    // Held for the whole loop, so no attachment can leave the registry and be detached while its
    // handle is in use here.
    const std::lock_guard<std::mutex> guard(GAttachedLock);
    int broken = 0;
    for (TAttached& a : Attached()) {
        ISC_STATUS_ARRAY status = {};
        // The call takes a pointer to the handle, so it gets a copy and the registry entry stays
        // as it is. A call that reports an error is not counted, and the loop goes on to the next
        // attachment.
        isc_db_handle handle = a.Handle;
        if (a.Client->fb_cancel_operation.Fn(status, &handle, fb_cancel_abort) == 0)
            ++broken;
    }
    return broken;
}

void TIBCConnection::ResetTransactions() noexcept
{
    // Resetting one transaction may make others leave the list or be destroyed. The loop therefore
    // walks a copy and looks each pointer up in the live list before using it; the lookup has to
    // come before GetActive.
    const auto transactions = FTransactions;
    for (TIBCTransaction* t : transactions)
        if (std::find(FTransactions.begin(), FTransactions.end(), t) != FTransactions.end() && t->GetActive())
            t->Reset();
}

// Transactions and holders are dealt with while the attachment still exists, since their handles
// belong to it. FIConnection is released only at the end, so GetHandle and GetClientLib keep
// working for the holders until then.
void TIBCConnection::Close() noexcept
{
    if (!FIConnection)
        return;
    ResetTransactions();
    // Walked as a copy with a fresh lookup, for the same reason as in ResetTransactions: a holder
    // may remove itself or another one.
    const auto holders = FHolders;
    for (IServerStateHolder* h : holders)
        if (std::find(FHolders.begin(), FHolders.end(), h) != FHolders.end())
            h->ReleaseServerState();
    FIConnection->Disconnect();
    FIConnection.reset();
}

void TIBCConnection::SetConnected(bool AValue)
{
    if (AValue)
        Open();
    else
        Close();
}

// The statement object outlives Close and is used again after the next Open; it goes only with the
// connection.
TIBCSQL* TIBCConnection::GetSQL()
{
    if (!FSQL) {
        FSQL = std::make_unique<TIBCSQL>();
        FSQL->SetConnection(this);
    }
    return FSQL.get();
}

TIBCParam* TIBCConnection::ParamByName(const QString& AName) { return GetSQL()->ParamByName(AName); }

// Separate from GetSQL, so that reading default values does not replace the statement a caller has
// set up there.
TIBCSQL* TIBCConnection::GetDefaultsStatement()
{
    if (!FDefaultsSQL) {
        FDefaultsSQL = std::make_unique<TIBCSQL>();
        FDefaultsSQL->SetConnection(this);
    }
    return FDefaultsSQL.get();
}

// The shared reference keeps the client object alive even if the connection closes while the
// caller still uses it.
std::shared_ptr<TFbClient> TIBCConnection::GetClientLib() const
{
    return FIConnection ? FIConnection->GetClient() : nullptr;
}

isc_db_handle* TIBCConnection::GetHandle()
{
    static isc_db_handle KNoHandle;
    if (FIConnection)
        return FIConnection->GetHandle();
    // The placeholder is shared by all connections and handed out as a writable pointer, so it is
    // set to zero again at each call.
    KNoHandle = 0;
    return &KNoHandle;
}

// Null and duplicates are ignored. The list does not own its holders: one that is destroyed must
// be removed first, because Close calls into every holder it finds here.
void TIBCConnection::AddStateHolder(IServerStateHolder* AHolder)
{
    if (AHolder && std::find(FHolders.begin(), FHolders.end(), AHolder) == FHolders.end())
        FHolders.push_back(AHolder);
}

void TIBCConnection::RemoveStateHolder(IServerStateHolder* AHolder)
{
    FHolders.erase(std::remove(FHolders.begin(), FHolders.end(), AHolder), FHolders.end());
}

void TIBCConnection::AttachDataSet(TDataSet* ADataSet)
{
    if (!ADataSet)
        return;
    for (const auto& d : FDataSets)
        if (d == ADataSet)
            return;
    // Kept as a QPointer, which turns null by itself when the dataset is destroyed.
    FDataSets.emplace_back(ADataSet);
}

// Also sweeps out the entries of datasets that have been destroyed in the meantime.
void TIBCConnection::DetachDataSet(TDataSet* ADataSet)
{
    FDataSets.erase(std::remove_if(FDataSets.begin(), FDataSets.end(),
                                   [&](const QPointer<TDataSet>& d) { return d.isNull() || d == ADataSet; }),
                    FDataSets.end());
}

// Can return null for a valid index: a destroyed dataset keeps its place, and is counted, until
// the next DetachDataSet.
TDataSet* TIBCConnection::GetDataSet(int AIndex) const
{
    if (AIndex < 0 || AIndex >= GetDataSetCount())
        throw EArgumentOutOfRangeException(rtl::ListIndexErrorText(AIndex));
    return FDataSets[static_cast<size_t>(AIndex)].data();
}
