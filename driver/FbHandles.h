#pragma once
// Owners of the client's handles, one type per kind (attachment,
// transaction, statement, BLOB). An owner holds its handle and the library
// the handle was made through, which so stays loaded while the handle lives,
// and frees the handle when it is destroyed or told to. It never throws
// there: a free that fails is ignored and the handle let go. A free fails
// when the server side is gone already (the server stopped, the network
// broke, or the attachment under a statement was detached and the client no
// longer knows the handle), and then nothing is left to free later.
// Connections and transactions make their statements give up their handles
// before they detach or end (IServerStateHolder), so a free normally reaches
// the server.

#include "driver/FbClient.h"

#include <ibase.h>

#include <memory>
#include <utility>

template <typename THandle, void (*AFree)(const TFbClient&, THandle*)>
class TFbHandle {
public:
    TFbHandle() = default;
    // Takes over AHandle, made through AClient.
    TFbHandle(std::shared_ptr<TFbClient> AClient, THandle AHandle) noexcept
        : FClient(std::move(AClient)), FHandle(AHandle)
    {
    }
    ~TFbHandle() { Free(); }
    TFbHandle(TFbHandle&& AOther) noexcept
        : FClient(std::move(AOther.FClient)), FHandle(std::exchange(AOther.FHandle, 0))
    {
    }
    TFbHandle& operator=(TFbHandle&& AOther) noexcept
    {
        if (this != &AOther) {
            Free();
            FClient = std::move(AOther.FClient);
            FHandle = std::exchange(AOther.FHandle, 0);
        }
        return *this;
    }
    TFbHandle(const TFbHandle&) = delete;
    TFbHandle& operator=(const TFbHandle&) = delete;

    explicit operator bool() const { return FHandle != 0; }
    // The handle, by address as the client calls take it (a pointer to 0
    // when there is none). A call that ends the handle (a commit or
    // rollback, a BLOB's close) sets it to 0 there; Free then only lets the
    // library go.
    THandle* Get() const { return &FHandle; }
    // The library the handle was made through (only while one is held).
    const TFbClient& Client() const { return *FClient; }
    const std::shared_ptr<TFbClient>& GetClient() const { return FClient; }

    // Frees the handle now (a failure is ignored) and lets the library go.
    void Free() noexcept
    {
        if (FHandle && FClient)
            AFree(*FClient, &FHandle);
        Forget();
    }
    // Lets the handle and the library go without a call: for a handle that
    // nothing is left to end on.
    void Forget() noexcept
    {
        FHandle = 0;
        FClient.reset();
    }

private:
    std::shared_ptr<TFbClient> FClient;
    mutable THandle FHandle = 0;
};

// How each kind is freed.
namespace fbfree {
inline void Detach(const TFbClient& AClient, isc_db_handle* AHandle)
{
    ISC_STATUS_ARRAY status = {};
    AClient.isc_detach_database(status, AHandle);
}
// A transaction still in progress is rolled back: an owner that is freed
// never commits.
inline void Rollback(const TFbClient& AClient, isc_tr_handle* AHandle)
{
    ISC_STATUS_ARRAY status = {};
    AClient.isc_rollback_transaction(status, AHandle);
}
inline void Drop(const TFbClient& AClient, isc_stmt_handle* AHandle)
{
    ISC_STATUS_ARRAY status = {};
    AClient.isc_dsql_free_statement(status, AHandle, DSQL_drop);
}
// A BLOB not closed is cancelled: one being written is thrown away.
inline void Cancel(const TFbClient& AClient, isc_blob_handle* AHandle)
{
    ISC_STATUS_ARRAY status = {};
    AClient.isc_cancel_blob(status, AHandle);
}
}  // namespace fbfree

using TAttachmentHandle = TFbHandle<isc_db_handle, fbfree::Detach>;
using TTransactionHandle = TFbHandle<isc_tr_handle, fbfree::Rollback>;
using TStatementHandle = TFbHandle<isc_stmt_handle, fbfree::Drop>;
using TBlobHandle = TFbHandle<isc_blob_handle, fbfree::Cancel>;
