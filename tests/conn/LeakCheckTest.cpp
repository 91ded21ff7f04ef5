// The leak check of a sanitizer build survives the Firebird client's
// thread-local block wherever the allocator puts it. The block is allocated
// at the first use of the client's thread-local storage; in a sanitizer
// runtime that takes a block starting 16 bytes into a page for one of an old
// glibc, the leak check's tracer read a bogus range there and died. Each
// child process below makes a different number of allocations of the
// block's size first, so that some child gets the block at that offset.

#include "support/TestServer.h"

#include <gtest/gtest.h>
#include <ibase.h>

#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <sanitizer/lsan_interface.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int KPlacedOnTheEdge = 3;

// The child: allocations, the client, its thread-local storage, a leak check.
[[noreturn]] void Child(const QByteArray& ALibrary, int AAllocations)
{
    static void* kept[512];
    for (int i = 0; i < AAllocations; ++i)
        kept[i] = std::malloc(40);
    void* client = dlopen(ALibrary.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!client)
        _exit(10);
    using TInterpret = ISC_LONG (*)(char*, unsigned int, const ISC_STATUS**);
    auto interpret = reinterpret_cast<TInterpret>(dlsym(client, "fb_interpret"));
    if (!interpret)
        _exit(11);
    const ISC_STATUS status[] = {isc_arg_gds, 335544344L, isc_arg_end};
    const ISC_STATUS* cursor = status;
    char text[512];
    interpret(text, sizeof text, &cursor);
    void* block = nullptr;
    if (dlinfo(client, RTLD_DI_TLS_DATA, &block) != 0 || !block)
        _exit(12);
    if (__lsan_do_recoverable_leak_check() != 0)
        _exit(13);
    _exit(reinterpret_cast<std::uintptr_t>(block) % 4096 == 16 ? KPlacedOnTheEdge : 0);
}

TEST(LeakCheck, SurvivesTheClientsThreadLocalBlockAnywhere)
{
    const QByteArray library = QFile::encodeName(zuntest::BinDir() + QStringLiteral("/fbclient30.dll"));
    int onTheEdge = 0;
    for (int n = 0; n < 512; ++n) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            Child(library, n);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "after " << n << " allocations: signal " << WTERMSIG(status);
        ASSERT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == KPlacedOnTheEdge)
            << "after " << n << " allocations: exit status " << WEXITSTATUS(status);
        if (WEXITSTATUS(status) == KPlacedOnTheEdge && ++onTheEdge == 2)
            break;
    }
    // Otherwise the case never came up and the test showed nothing.
    EXPECT_EQ(onTheEdge, 2);
}

}  // namespace
