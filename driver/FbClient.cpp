#include "driver/FbClient.h"

#include "driver/IBCError.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <link.h>

#include <map>
#include <mutex>

namespace {

// Loaded libraries by real path. Entries are weak: the instance goes when its
// last holder lets it go, but the library itself stays loaded for the life of
// the process (see ~TFbClient).
// Recursive: a failed load releases its half-made instance while the lock is held.
std::recursive_mutex GLibrariesLock;
std::map<QString, std::weak_ptr<TFbClient>>& Libraries()
{
    static std::map<QString, std::weak_ptr<TFbClient>> libraries;
    return libraries;
}

QString LastDlError()
{
    const char* e = dlerror();
    return e ? QString::fromLocal8Bit(e) : QString();
}

QString LinkMapPath(void* AHandle, const QString& AFallback)
{
    link_map* map = nullptr;
    if (dlinfo(AHandle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
        return QString::fromLocal8Bit(map->l_name);
    return AFallback;
}

}  // namespace

QString TFbClient::ProgramFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

std::shared_ptr<TFbClient> TFbClient::Load(const QString& AFileName, QString* ALoadedPath)
{
    const QString name = AFileName.trimmed();
    if (name.isEmpty())
        throw EIBCError(0, QStringLiteral("Client library name is empty"));

    QString candidate = name;
    if (!name.contains(QLatin1Char('/'))) {
        const QString own = ProgramFolder() + QLatin1Char('/') + name;
        if (QFileInfo::exists(own))
            candidate = own;
    }

    std::lock_guard<std::recursive_mutex> guard(GLibrariesLock);
    dlerror();
    void* handle = dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw EIBCError(0, QStringLiteral("Cannot load client library \"%1\": %2").arg(name, LastDlError()));

    // A file found by path is reported by that path (the loader shares one
    // image between names of the same file and remembers only the first);
    // one found by the system's search by what the loader picked.
    const QString loaded = candidate.contains(QLatin1Char('/')) ? QFileInfo(candidate).absoluteFilePath()
                                                                : LinkMapPath(handle, candidate);
    QString real = QFileInfo(loaded).canonicalFilePath();
    if (real.isEmpty())
        real = loaded;

    auto& libraries = Libraries();
    if (auto it = libraries.find(real); it != libraries.end()) {
        if (auto existing = it->second.lock()) {
            dlclose(handle);  // the shared instance keeps its own reference
            if (ALoadedPath)
                *ALoadedPath = loaded;
            return existing;
        }
    }

    std::shared_ptr<TFbClient> lib(new TFbClient);
    lib->FHandle = handle;
    lib->FRealPath = real;
#define ZUN_FB_RESOLVE(Name)                                                               \
    lib->Name.Fn = reinterpret_cast<decltype(lib->Name.Fn)>(dlsym(handle, #Name));         \
    if (!lib->Name)                                                                        \
        throw EIBCError(0, QStringLiteral("Entry point \"%1\" not found in client library \"%2\"") \
                               .arg(QLatin1String(#Name), name));
    ZUN_FB_ENTRIES(ZUN_FB_RESOLVE)
#undef ZUN_FB_RESOLVE

    libraries[real] = lib;
    if (ALoadedPath)
        *ALoadedPath = loaded;
    return lib;
}

TFbClient::~TFbClient()
{
    std::lock_guard<std::recursive_mutex> guard(GLibrariesLock);
    auto& libraries = Libraries();
    if (auto it = libraries.find(FRealPath); it != libraries.end() && it->second.expired())
        libraries.erase(it);
    // The library is never unloaded: the client installs signal handlers and
    // starts threads of its own on its first attach, and leaves them behind
    // when it is unloaded, so that a later signal or timer would jump into
    // unmapped memory. The handle is kept by the loader; a later Load of the
    // same file gets the same image.
}

void TFbClient::Check(const ISC_STATUS* AStatus) const
{
    if (AStatus && AStatus[0] == isc_arg_gds && AStatus[1] != 0)
        throw EIBCError(*this, AStatus);
}

QString TFbClient::GetClientVersion() const
{
    char buffer[200] = {};
    isc_get_client_version.Fn(buffer);
    buffer[sizeof(buffer) - 1] = '\0';
    return QString::fromLatin1(buffer);
}

TFbClient::TCallCounts TFbClient::GetCallCounts() const
{
    TCallCounts c;
    c.Attach = isc_attach_database.Calls + isc_detach_database.Calls + isc_database_info.Calls;
    c.Transaction = isc_start_multiple.Calls + isc_commit_transaction.Calls + isc_rollback_transaction.Calls +
                    isc_commit_retaining.Calls + isc_rollback_retaining.Calls;
    c.Prepare = isc_dsql_allocate_statement.Calls + isc_dsql_alloc_statement2.Calls + isc_dsql_prepare.Calls +
                isc_dsql_describe.Calls + isc_dsql_describe_bind.Calls + isc_dsql_sql_info.Calls +
                isc_dsql_set_cursor_name.Calls;
    c.Execute = isc_dsql_execute.Calls + isc_dsql_execute2.Calls + isc_dsql_execute_immediate.Calls;
    c.Fetch = isc_dsql_fetch.Calls;
    c.Free = isc_dsql_free_statement.Calls;
    c.Blob = isc_create_blob2.Calls + isc_open_blob2.Calls + isc_get_segment.Calls + isc_put_segment.Calls +
             isc_close_blob.Calls + isc_cancel_blob.Calls + isc_blob_info.Calls;
    c.Array = isc_array_lookup_bounds.Calls + isc_array_get_slice.Calls + isc_array_put_slice.Calls;
    return c;
}
