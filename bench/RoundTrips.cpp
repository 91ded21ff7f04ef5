// Counts the client's round trips to the server: preloaded (LD_PRELOAD) into
// a benchmark, it wraps the C library's send and recv, through which the
// Firebird client talks to a remote server, and counts a round trip each
// time data arrives on a socket after something was sent on it since the
// last arrival (a request and its response make one turn, however many
// packets either took).
//
// The benchmark reads the count through zun_bench_round_trips(), looked up
// with dlsym so that it runs (and says the count is missing) without the
// preload.

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <atomic>

namespace {

constexpr int kMaxFd = 4096;
std::atomic<bool> GSent[kMaxFd];
std::atomic<long> GRoundTrips{0};

using SendFn = ssize_t (*)(int, const void*, size_t, int);
using RecvFn = ssize_t (*)(int, void*, size_t, int);

SendFn RealSend()
{
    static SendFn f = reinterpret_cast<SendFn>(dlsym(RTLD_NEXT, "send"));
    return f;
}

RecvFn RealRecv()
{
    static RecvFn f = reinterpret_cast<RecvFn>(dlsym(RTLD_NEXT, "recv"));
    return f;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) long zun_bench_round_trips() { return GRoundTrips.load(); }

__attribute__((visibility("default"))) ssize_t send(int fd, const void* buf, size_t len, int flags)
{
    const ssize_t r = RealSend()(fd, buf, len, flags);
    if (r > 0 && fd >= 0 && fd < kMaxFd)
        GSent[fd].store(true);
    return r;
}

__attribute__((visibility("default"))) ssize_t recv(int fd, void* buf, size_t len, int flags)
{
    const ssize_t r = RealRecv()(fd, buf, len, flags);
    if (r > 0 && fd >= 0 && fd < kMaxFd && !(flags & MSG_PEEK) && GSent[fd].exchange(false))
        ++GRoundTrips;
    return r;
}
}
