#pragma once
// One loaded Firebird client library and its entry points.
//
// Every connection loads the client library by the file name it is given; two
// names that lead to the same file share one loaded instance. An instance stays
// loaded while anything holds it (a connection holds it from attach to detach,
// and every handle made through it lives inside that time).

#include <ibase.h>

#include <QString>
#include <cstddef>
#include <memory>
#include <utility>

class TFbClient {
public:
    // Loads the library: a bare file name is looked for in the program's own
    // folder first, then by the system's library search; a name with a folder
    // part is taken as it is. A library that cannot be loaded, or that lacks
    // an entry point, raises EIBCError naming the file (and the entry point).
    // ALoadedPath receives the file that was actually loaded.
    static std::shared_ptr<TFbClient> Load(const QString& AFileName, QString* ALoadedPath = nullptr);

    ~TFbClient();
    TFbClient(const TFbClient&) = delete;
    TFbClient& operator=(const TFbClient&) = delete;

    // The library's real path (symbolic links resolved): the key under which
    // the instance is shared.
    const QString& GetRealPath() const { return FRealPath; }

    // Raises EIBCError when the status vector reports an error.
    void Check(const ISC_STATUS* AStatus) const;
    // Calls an entry point that reports through a status vector, with one
    // of its own as the first argument, and raises EIBCError when the call
    // fails: Call(isc_dsql_prepare, &transaction, &statement, ...).
    template <typename E, typename... P>
    void Call(const E& AEntry, P&&... AArgs) const
    {
        ISC_STATUS_ARRAY status = {};
        if (AEntry(status, std::forward<P>(AArgs)...))
            Check(status);
    }

    // isc_get_client_version as a text (8-bit, decoded as Latin-1).
    QString GetClientVersion() const;

    // The folder searched before the system's library search: the running
    // program's own folder.
    static QString ProgramFolder();

    // The call counts of the entry points that talk to the server, by kind.
    // Fetches are counted apart: the client hands out most rows from the
    // batch it already received, so a fetch call is seldom a round trip.
    struct TCallCounts {
        quint64 Attach = 0;       // attach, detach, database info
        quint64 Transaction = 0;  // start, commit, rollback (retaining too)
        quint64 Prepare = 0;      // allocate, prepare, describe, statement info
        quint64 Execute = 0;      // execute, execute2, execute immediate
        quint64 Fetch = 0;
        quint64 Free = 0;         // free statement (close cursor, drop)
        quint64 Blob = 0;         // create, open, segments, close, cancel, info
        quint64 Array = 0;        // bounds lookup, slice read and write
        // Every counted call but the fetches.
        quint64 NonFetch() const { return Attach + Transaction + Prepare + Execute + Free + Blob + Array; }
    };
    // The counts of this library instance since it was loaded (all its
    // connections together). Plain counters: the driver is used from one
    // thread (the cancel from another thread, TIBCConnection::
    // AbortAllOperations, calls its entry point uncounted).
    TCallCounts GetCallCounts() const;

    // An entry point of the library; a call through it is counted.
    template <typename F>
    struct TEntry;
    template <typename R, typename... A>
    struct TEntry<R (*)(A...)> {
        R (*Fn)(A...) = nullptr;
        mutable quint64 Calls = 0;
        R operator()(A... AArgs) const { ++Calls; return Fn(AArgs...); }
        explicit operator bool() const { return Fn != nullptr; }
        bool operator==(std::nullptr_t) const { return Fn == nullptr; }
    };

#define ZUN_FB_ENTRY(Name) TEntry<decltype(&::Name)> Name;
#define ZUN_FB_ENTRIES(X)                                                   \
    X(isc_attach_database) X(isc_detach_database) X(isc_database_info)     \
    X(isc_start_multiple) X(isc_commit_transaction)                         \
    X(isc_rollback_transaction) X(isc_commit_retaining)                     \
    X(isc_rollback_retaining) X(isc_dsql_allocate_statement)                \
    X(isc_dsql_alloc_statement2) X(isc_dsql_prepare) X(isc_dsql_describe)   \
    X(isc_dsql_describe_bind) X(isc_dsql_execute) X(isc_dsql_execute2)      \
    X(isc_dsql_execute_immediate) X(isc_dsql_fetch)                         \
    X(isc_dsql_free_statement) X(isc_dsql_sql_info)                         \
    X(isc_dsql_set_cursor_name) X(isc_create_blob2) X(isc_open_blob2)       \
    X(isc_get_segment) X(isc_put_segment) X(isc_close_blob)                 \
    X(isc_cancel_blob) X(isc_blob_info) X(isc_array_lookup_bounds)         \
    X(isc_array_get_slice) X(isc_array_put_slice) X(isc_sqlcode)            \
    X(fb_interpret) X(fb_cancel_operation)                                  \
    X(isc_vax_integer) X(isc_portable_integer) X(isc_decode_sql_date)       \
    X(isc_decode_sql_time) X(isc_decode_timestamp) X(isc_encode_sql_date)   \
    X(isc_encode_sql_time) X(isc_encode_timestamp) X(isc_get_client_version)
    ZUN_FB_ENTRIES(ZUN_FB_ENTRY)
#undef ZUN_FB_ENTRY

private:
    TFbClient() = default;
    void* FHandle = nullptr;
    QString FRealPath;
};
