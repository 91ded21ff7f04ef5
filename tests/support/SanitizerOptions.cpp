// The sanitizer settings of the test and fuzz executables of a sanitizer
// build, compiled in so that a binary run by hand behaves as it does under
// CTest. ASAN_OPTIONS, LSAN_OPTIONS and UBSAN_OPTIONS in the environment still
// override any of them.

#ifndef ZUN_LSAN_SUPPRESSIONS
#error "ZUN_LSAN_SUPPRESSIONS names the leak suppressions file"
#endif

extern "C" {

// intercept_tls_get_addr=0: the runtime of GCC 12 and clang 14 watches
// __tls_get_addr and takes any dynamic TLS block that starts 16 bytes into a
// page for one with the header of glibc 2.19 to 2.24 in front of it: it reads
// the two words before the block (today the allocator's own chunk header) as
// the block's address and size. LeakSanitizer's tracer then scans that range
// and dies with "Tracer caught signal 11". The Firebird client, loaded with
// dlopen, has such a block; where the allocator puts it depends on how many
// allocations of its size came before, so the crash came and went with the
// test and its environment. Without the interceptor the block is scanned as
// the ordinary heap chunk it is (glibc allocates it with malloc and keeps it
// in the thread's DTV).
const char* __asan_default_options() { return "detect_leaks=1:intercept_tls_get_addr=0"; }

const char* __lsan_default_options() { return "suppressions=" ZUN_LSAN_SUPPRESSIONS; }

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

}  // extern "C"
