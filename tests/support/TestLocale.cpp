// Every test executable runs in the C locale with UTF-8, whatever the
// caller's (a CI job may run with LANG=en_US.UTF-8): the program its tests
// start then speaks the source texts they expect, Qt and the system read file
// names as UTF-8, and nothing depends on the collation of a locale that one
// machine has and another lacks. Set before main, so that a test run by hand
// behaves as under CTest; a test that wants another language sets it for the
// program it starts.

#include <cstdlib>

namespace {

struct TLocaleDePrueba {
    TLocaleDePrueba()
    {
        // LANGUAGE wins over the rest for Qt, even in the C locale.
        ::unsetenv("LANGUAGE");
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::setenv("LC_MESSAGES", "C.UTF-8", 1);
        ::setenv("LANG", "C.UTF-8", 1);
    }
} GLocaleDePrueba;

}  // namespace
