/*
 * Runs one Firebird transaction over one or more connections of the same client library, and turns
 * an isolation level plus text lines into the parameter block that starts it. Connections must be
 * added before the start, and the list is fixed while the transaction is active. Starting stores
 * the server handle in FHandle, which the ending calls and savepoint statements then work on.
 * Server errors pass through one wrapper that lets OnError swallow them, so code after a call
 * can't assume it succeeded. Objects depending on the transaction register as holders and are told
 * before a full commit or rollback.
 */
#include "driver/IBCTransaction.h"

#include "driver/FbClient.h"
#include "driver/IBCConnection.h"
#include "driver/IBCError.h"
#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

const char* const KActiveText = "Can't perform operation on active transaction";
const char* const KInactiveText = "Can't perform operation on inactive transaction";

// Decides how BuildTPB writes an entry: Flag is the code byte alone, Integer is the code, a length
// of 4 and four bytes, Table is the code, a length byte and the name in UTF-8.
enum class TTpbKind { Flag, Integer, Table };
struct TTpbName {
    const char* Name;
    char Code;
    TTpbKind Kind;
};
// Names are lower case and without the isc_tpb_ prefix, because BuildTPB brings a line to that
// form before comparing. An entry added in another form would never match.
const TTpbName KTpbNames[] = {
    {"consistency", isc_tpb_consistency, TTpbKind::Flag},
    {"concurrency", isc_tpb_concurrency, TTpbKind::Flag},
    {"shared", isc_tpb_shared, TTpbKind::Flag},
    {"protected", isc_tpb_protected, TTpbKind::Flag},
    {"exclusive", isc_tpb_exclusive, TTpbKind::Flag},
    {"wait", isc_tpb_wait, TTpbKind::Flag},
    {"nowait", isc_tpb_nowait, TTpbKind::Flag},
    {"read", isc_tpb_read, TTpbKind::Flag},
    {"write", isc_tpb_write, TTpbKind::Flag},
    {"lock_read", isc_tpb_lock_read, TTpbKind::Table},
    {"lock_write", isc_tpb_lock_write, TTpbKind::Table},
    {"verb_time", isc_tpb_verb_time, TTpbKind::Flag},
    {"commit_time", isc_tpb_commit_time, TTpbKind::Flag},
    {"ignore_limbo", isc_tpb_ignore_limbo, TTpbKind::Flag},
    {"read_committed", isc_tpb_read_committed, TTpbKind::Flag},
    {"autocommit", isc_tpb_autocommit, TTpbKind::Flag},
    {"rec_version", isc_tpb_rec_version, TTpbKind::Flag},
    {"no_rec_version", isc_tpb_no_rec_version, TTpbKind::Flag},
    {"restart_requests", isc_tpb_restart_requests, TTpbKind::Flag},
    {"no_auto_undo", isc_tpb_no_auto_undo, TTpbKind::Flag},
    {"lock_timeout", isc_tpb_lock_timeout, TTpbKind::Integer},
};

// One entry of the array isc_start_multiple takes per database.
struct TTransactionBlock {
    // The client library reads these fields by position, so their order and types must stay as
    // they are. Both pointers are borrowed and must outlive the isc_start_multiple call.
    isc_db_handle* Database;
    long TpbLength;
    const char* Tpb;
};

}  // namespace

TIBCTransaction::TIBCTransaction(QObject* AOwner) : QObject(AOwner), FParams(std::make_unique<TStringList>()) {}

TIBCTransaction::~TIBCTransaction()
{
    // Ends the transaction while its connections are still listed, since the server call needs
    // them attached.
    Reset();
    // The list is emptied before the connections are told, so the loop runs over a copy and a call
    // back into RemoveConnection finds nothing to do.
    const auto connections = FConnections;
    FConnections.clear();
    FDefaultConnection = nullptr;
    for (TIBCConnection* c : connections)
        c->TransactionDestroyed(this);
}

// --- settings ---------------------------------------------------------------

void TIBCTransaction::SetActive(bool AValue)
{
    if (AValue == GetActive())
        return;
    // Switching off rolls back, whatever FDefaultCloseAction says; only Reset looks at that
    // setting.
    if (AValue)
        StartTransaction();
    else
        Rollback();
}

void TIBCTransaction::SetIsolationLevel(TIBCIsolationLevel AValue)
{
    CheckInactive();
    FIsolationLevel = AValue;
}

void TIBCTransaction::SetParams(TStringList* AValue)
{
    // Accepted while active too, but the lines are read only by BuildTPB, at the next start.
    FParams->AssignOrClear(AValue);
}

// --- connections ------------------------------------------------------------

void TIBCTransaction::SetDefaultConnection(TIBCConnection* AValue)
{
    if (AValue == FDefaultConnection)
        return;
    // Add first: while active, adding a connection not yet in the list and
    // taking one out both raise, and either leaves everything as it was.
    if (AValue)
        AddConnection(AValue);
    // The old default leaves the connection list altogether, not just its role. With A and B
    // listed and A the default, setting B leaves only B; setting null removes A and leaves no
    // default.
    if (FDefaultConnection)
        RemoveConnection(FDefaultConnection);
    FDefaultConnection = AValue;
}

void TIBCTransaction::AddConnection(TIBCConnection* AConnection)
{
    if (!AConnection)
        return;
    // Tested before the active check, so adding a listed connection again does nothing, even
    // during a transaction.
    if (std::find(FConnections.begin(), FConnections.end(), AConnection) != FConnections.end())
        return;
    if (GetActive())
        throw EDatabaseError(QString::fromLatin1(KActiveText));
    FConnections.push_back(AConnection);
    AConnection->RegisterTransaction(this);
}

void TIBCTransaction::RemoveConnection(TIBCConnection* AConnection)
{
    auto it = std::find(FConnections.begin(), FConnections.end(), AConnection);
    if (it == FConnections.end())
        return;
    if (GetActive())
        throw EDatabaseError(QString::fromLatin1(KActiveText));
    // Erased before the connection is told, so a nested call for the same connection returns
    // early.
    FConnections.erase(it);
    if (FDefaultConnection == AConnection)
        FDefaultConnection = nullptr;
    AConnection->UnregisterTransaction(this);
}

TIBCConnection* TIBCTransaction::GetConnection(int AIndex) const
{
    if (AIndex < 0 || AIndex >= GetConnectionsCount())
        throw EArgumentOutOfRangeException(rtl::ListIndexErrorText(AIndex));
    return FConnections[static_cast<size_t>(AIndex)];
}

TIBCConnection* TIBCTransaction::FindDefaultConnection() const
{
    // An explicit default wins. Otherwise the first listed connection that has this transaction as
    // its assigned default is taken, connected or not; null when there is none.
    if (FDefaultConnection)
        return FDefaultConnection;
    for (TIBCConnection* c : FConnections)
        if (c->GetAssignedDefaultTransaction() == this)
            return c;
    return nullptr;
}

void TIBCTransaction::ConnectionDestroyed(TIBCConnection* AConnection) noexcept
{
    // No active check and no call back here, unlike RemoveConnection: the connection is going away
    // and can't be refused.
    FConnections.erase(std::remove(FConnections.begin(), FConnections.end(), AConnection), FConnections.end());
    if (FDefaultConnection == AConnection)
        FDefaultConnection = nullptr;
    if (FConnections.empty())
        FHandle.Forget();  // nothing is left to end it on: its connection closed without it
}

// --- state holders ----------------------------------------------------------

void TIBCTransaction::AddStateHolder(IServerStateHolder* AHolder)
{
    // Null and repeated holders are ignored, so a holder gets one call per notification and one
    // removal is enough.
    if (AHolder && std::find(FHolders.begin(), FHolders.end(), AHolder) == FHolders.end())
        FHolders.push_back(AHolder);
}

void TIBCTransaction::RemoveStateHolder(IServerStateHolder* AHolder)
{
    FHolders.erase(std::remove(FHolders.begin(), FHolders.end(), AHolder), FHolders.end());
}

void TIBCTransaction::ReleaseHolders() noexcept
{
    // Holders may unregister themselves or others while being called, so the loop walks a copy and
    // looks each one up again. If A's release removes B, B is skipped rather than called through a
    // pointer that may be stale.
    const auto holders = FHolders;
    for (IServerStateHolder* h : holders)
        if (std::find(FHolders.begin(), FHolders.end(), h) != FHolders.end())
            h->ReleaseServerState();
}

// --- operations -------------------------------------------------------------

void TIBCTransaction::CheckActive(const char* AWhat) const
{
    (void)AWhat;
    if (!GetActive())
        throw EDatabaseError(QString::fromLatin1(KInactiveText));
}

void TIBCTransaction::CheckInactive() const
{
    if (GetActive())
        throw EDatabaseError(QString::fromLatin1(KActiveText));
}

void TIBCTransaction::ServerCall(const std::function<void()>& ACall)
{
    try {
        ACall();
    } catch (const EIBCError& error) {
        // Stays true without a handler, so the error is rethrown. A handler that clears it makes
        // ServerCall return normally, and callers must then check the handle to learn the outcome.
        // Exceptions other than EIBCError bypass OnError.
        bool fail = true;
        if (OnError)
            OnError(this, error, fail);
        if (fail)
            throw;
    }
}

void TIBCTransaction::StartTransaction()
{
    CheckInactive();
    if (FConnections.empty())
        throw EDatabaseError(QStringLiteral("No connection is assigned to the transaction"));
    // One isc_start_multiple call starts the transaction on all connections, so they must share
    // the library that makes it. The first connection sets the client and the rest are compared
    // with it.
    std::shared_ptr<TFbClient> client;
    for (TIBCConnection* c : FConnections) {
        if (!c->GetConnected())
            throw EDatabaseError(QStringLiteral("Connection \"%1\" is not active").arg(c->objectName()));
        auto lib = c->GetClientLib();
        if (client && lib != client)
            throw EDatabaseError(QStringLiteral("The connections of a transaction must use the same client library"));
        client = lib;
    }
    // The blocks point into this one buffer, so it must stay alive and unchanged until the call
    // returns.
    const QByteArray tpb = BuildTPB(FIsolationLevel, FParams->ToQStringList());
    std::vector<TTransactionBlock> blocks;
    for (TIBCConnection* c : FConnections)
        blocks.push_back(TTransactionBlock{c->GetHandle(), static_cast<long>(tpb.size()), tpb.constData()});

    // The library requires a zero handle on entry and fills it in on success, which also makes
    // zero the sign of a failed start.
    isc_tr_handle handle = 0;
    ServerCall([&] {
        client->Call(client->isc_start_multiple, &handle, static_cast<short>(blocks.size()), blocks.data());
    });
    if (!handle)  // failure swallowed by OnError
        return;
    FHandle = TTransactionHandle(std::move(client), handle);
    DoStart();
}

void TIBCTransaction::EndTransaction(TEnd AHow)
{
    CheckActive();
    const TFbClient& fb = FHandle.Client();
    const auto& end = AHow == TEnd::Commit            ? fb.isc_commit_transaction
                      : AHow == TEnd::Rollback        ? fb.isc_rollback_transaction
                      : AHow == TEnd::CommitRetaining ? fb.isc_commit_retaining
                                                      : fb.isc_rollback_retaining;
    ServerCall([&] { fb.Call(end, FHandle.Get()); });
    // A full commit or rollback zeroes the handle when it succeeds. The retaining forms keep it,
    // and so does a failure swallowed by OnError; the client is then still needed.
    if (!FHandle)  // ended: the library is let go
        FHandle.Forget();
}

void TIBCTransaction::NotifyEnding() noexcept
{
    // Same copy and second lookup as in ReleaseHolders. This must run before the server call,
    // because open cursors close with the transaction and holders may still want to fetch.
    const auto holders = FHolders;
    for (IServerStateHolder* h : holders)
        if (std::find(FHolders.begin(), FHolders.end(), h) != FHolders.end())
            h->TransactionEnding();
}

void TIBCTransaction::Commit()
{
    // Without a transaction nobody is notified, and EndTransaction raises the error. If the server
    // refuses the commit, the holders have already been told.
    if (GetActive())
        NotifyEnding();
    EndTransaction(TEnd::Commit);
    DoCommit();
}

void TIBCTransaction::Rollback()
{
    if (GetActive())
        NotifyEnding();
    EndTransaction(TEnd::Rollback);
    DoRollback();
}

void TIBCTransaction::CommitRetaining()
{
    // Holders aren't notified, since the transaction context lives on under the same handle and
    // open cursors survive a retaining commit.
    EndTransaction(TEnd::CommitRetaining);
    DoCommitRetaining();
}

void TIBCTransaction::RollbackRetaining()
{
    EndTransaction(TEnd::RollbackRetaining);
    DoRollbackRetaining();
}

void TIBCTransaction::DoStart()
{
    if (OnStart)
        OnStart(this);
}
void TIBCTransaction::DoCommit()
{
    if (OnCommit)
        OnCommit(this);
}
void TIBCTransaction::DoRollback()
{
    if (OnRollback)
        OnRollback(this);
}
void TIBCTransaction::DoCommitRetaining()
{
    if (OnCommitRetaining)
        OnCommitRetaining(this);
}
void TIBCTransaction::DoRollbackRetaining()
{
    if (OnRollbackRetaining)
        OnRollbackRetaining(this);
}

void TIBCTransaction::Reset() noexcept
{
    if (FHandle) {
        // Holders give up their server state while the transaction still exists. Those still
        // registered afterwards also get TransactionEnding from the Commit or Rollback below.
        ReleaseHolders();
        // The retaining actions count as their full forms here, because a reset has to end the
        // transaction.
        const bool commit = FDefaultCloseAction == taCommit || FDefaultCloseAction == taCommitRetaining;
        try {
            if (commit)
                Commit();
            else
                Rollback();
        } catch (...) {
            // ending failed: ignored, as is a swallowed failure below
        }
    }
    // A handle still there is freed: a commit the server refused leaves the
    // transaction alive on it, and a dropped handle would keep it (and the
    // attachment, which then cannot detach) open. Freeing is one rollback;
    // if that fails too (the server has gone), the handle is dropped.
    FHandle.Free();
}

TIBCConnection* TIBCTransaction::WorkConnection() const
{
    // A default that is not connected is passed over in favour of the first connected one in list
    // order.
    if (TIBCConnection* c = FindDefaultConnection(); c && c->GetConnected())
        return c;
    for (TIBCConnection* c : FConnections)
        if (c->GetConnected())
            return c;
    throw EDatabaseError(QStringLiteral("No connection is assigned to the transaction"));
}

void TIBCTransaction::ExecuteInTransaction(const QString& ASql)
{
    TIBCConnection* c = WorkConnection();
    const QByteArray sql = ASql.toUtf8();
    // Needs an active transaction, as the client comes from its handle; the savepoint methods call
    // CheckActive first. The statement runs on one connection, even when the transaction spans
    // several.
    const TFbClient& fb = FHandle.Client();
    ServerCall([&] {
        // Length 0 tells the library that the text ends at its null byte. Dialect 3 makes double
        // quotes delimit identifiers, which quoted savepoint names rely on.
        fb.Call(fb.isc_dsql_execute_immediate, c->GetHandle(), FHandle.Get(), 0, sql.constData(), SQL_DIALECT_V6,
                nullptr);
    });
}

bool TIBCTransaction::IsValidSavepointName(const QString& AName)
{
    // Plain names start with an ASCII letter: SP_1 matches, 1SP doesn't. Delimited names need at
    // least one character, with inner quotes doubled and no control characters between the quotes:
    // "a""b" matches, "a"b" doesn't.
    static const QRegularExpression regular(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    static const QRegularExpression delimited(QStringLiteral("^\"(?:[^\"\\x00-\\x1f]|\"\")+\"$"));
    return regular.match(AName).hasMatch() || delimited.match(AName).hasMatch();
}

namespace {

void CheckSavepointName(const QString& AName)
{
    // A savepoint name can't be passed as a parameter and is joined into the statement text, so
    // its form is checked before any SQL is built.
    if (!TIBCTransaction::IsValidSavepointName(AName))
        throw EDatabaseError(QStringLiteral("Invalid savepoint name \"%1\"").arg(AName));
}

}  // namespace

void TIBCTransaction::StartSavepoint(const QString& AName)
{
    CheckActive();
    CheckSavepointName(AName);
    ExecuteInTransaction(QStringLiteral("SAVEPOINT ") + AName);
}

void TIBCTransaction::RollbackSavepoint(const QString& AName)
{
    CheckActive();
    CheckSavepointName(AName);
    // Undoes the work done since the savepoint but leaves the transaction active, so neither
    // holders nor OnRollback are called.
    ExecuteInTransaction(QStringLiteral("ROLLBACK TO SAVEPOINT ") + AName);
}

void TIBCTransaction::ReleaseSavepoint(const QString& AName)
{
    CheckActive();
    CheckSavepointName(AName);
    // Drops the savepoint, and those set after it, without undoing their work.
    ExecuteInTransaction(QStringLiteral("RELEASE SAVEPOINT ") + AName);
}

QByteArray TIBCTransaction::BuildTPB(TIBCIsolationLevel ALevel, const QStringList& AParams)
{
    QByteArray tpb;
    // The version byte must come first. The isolation codes, the parameter lines in their order
    // and then the defaults follow: iblSnapshot with "nowait" gives version3, concurrency, nowait,
    // write.
    tpb.append(char(isc_tpb_version3));
    switch (ALevel) {
    case iblSnapshot:
        tpb.append(char(isc_tpb_concurrency));
        break;
    case iblReadCommitted:
        // With rec_version a reader gets the latest committed version of a row instead of being
        // stopped by a newer uncommitted one.
        tpb.append(char(isc_tpb_read_committed)).append(char(isc_tpb_rec_version));
        break;
    case iblReadOnlyReadCommitted:
        tpb.append(char(isc_tpb_read_committed)).append(char(isc_tpb_rec_version)).append(char(isc_tpb_read));
        break;
    case iblTableStability:
        tpb.append(char(isc_tpb_consistency));
        break;
    case iblReadOnlyTableStability:
        tpb.append(char(isc_tpb_consistency)).append(char(isc_tpb_read));
        break;
    case iblCustom:
        break;
    }
    bool hasWait = false;
    // The read-only levels have already written isc_tpb_read, so a write must not be added for
    // them at the end.
    bool hasAccess = ALevel == iblReadOnlyReadCommitted || ALevel == iblReadOnlyTableStability;

    // Line order is kept because it carries meaning: a sharing mode such as "protected" applies to
    // the table lock before it.
    for (const QString& raw : AParams) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        // Only the first "=" splits the line. "ISC_TPB_LOCK_TIMEOUT = 10" gives the name
        // lock_timeout and the value 10; the value keeps its case, which matters for table names.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        QString name = (eq < 0 ? line : line.left(eq)).trimmed().toLower();
        const QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
        if (name.startsWith(QLatin1String("isc_tpb_")))
            name = name.mid(8);
        const TTpbName* known = nullptr;
        for (const TTpbName& n : KTpbNames)
            if (name == QLatin1String(n.Name))
                known = &n;
        if (!known)
            throw EDatabaseError(QStringLiteral("Unknown transaction parameter \"%1\"").arg(name));
        if (known->Kind == TTpbKind::Flag) {
            // Tests for the "=" itself, so "wait=" with nothing after it is refused too.
            if (eq >= 0)
                throw EDatabaseError(QStringLiteral("Transaction parameter \"%1\" takes no value").arg(name));
            tpb.append(known->Code);
        } else {
            if (value.isEmpty())
                throw EDatabaseError(QStringLiteral("Transaction parameter \"%1\" needs a value").arg(name));
            QByteArray data;
            if (known->Kind == TTpbKind::Integer) {
                const auto v = static_cast<quint32>(rtl::StrToInt(value));
                // Least significant byte first, whatever the machine's own order: 300 becomes 2C
                // 01 00 00.
                for (int i = 0; i < 4; ++i)
                    data.append(char((v >> (8 * i)) & 0xff));
            } else {
                data = value.toUtf8();
                // The length has to fit in one byte and counts UTF-8 bytes, not characters: 128
                // two-byte letters make 256 and are refused.
                if (data.size() > 255)
                    throw EDatabaseError(QStringLiteral("Value of transaction parameter \"%1\" is too long").arg(name));
            }
            tpb.append(known->Code).append(char(data.size())).append(data);
        }
        if (known->Code == isc_tpb_wait || known->Code == isc_tpb_nowait)
            hasWait = true;
        if (known->Code == isc_tpb_read || known->Code == isc_tpb_write)
            hasAccess = true;
    }
    // A custom level gets no defaults, so without lines its block is the version byte alone.
    if (ALevel != iblCustom) {
        // lock_timeout doesn't count as a wait mode. "lock_timeout=10" alone is therefore still
        // followed by wait, then by write unless an access mode was given.
        if (!hasWait)
            tpb.append(char(isc_tpb_wait));
        if (!hasAccess)
            tpb.append(char(isc_tpb_write));
    }
    return tpb;
}
