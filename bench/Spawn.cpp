// Runs one side of a benchmark as a child process and reports what the
// system measured of it, after the child's own "key=value" lines:
//
//   bench_spawn [--log FILE] -- COMMAND [ARG...]
//
// prints wall_s (start to exit), user_s, sys_s, peak_rss_mib (getrusage of
// the waited-for child) and exit. The child gets ZUN_BENCH_T0_NS, the
// CLOCK_MONOTONIC time of its start, its standard input from /dev/null and
// its standard error appended to FILE (inherited without --log). Exits with
// the child's status (128 + signal for a child killed by one).

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

extern char** environ;

namespace {

long long MonotonicNs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

double Seconds(const timeval& AValue) { return double(AValue.tv_sec) + double(AValue.tv_usec) * 1e-6; }

}  // namespace

int main(int argc, char** argv)
{
    const char* log = nullptr;
    int i = 1;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc) {
            log = argv[++i];
        } else if (std::strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        } else {
            std::fprintf(stderr, "usage: bench_spawn [--log FILE] -- COMMAND [ARG...]\n");
            return 2;
        }
    }
    if (i >= argc) {
        std::fprintf(stderr, "bench_spawn: no command\n");
        return 2;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (log)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log, O_WRONLY | O_CREAT | O_APPEND, 0644);

    std::fflush(stdout);
    const long long t0 = MonotonicNs();
    setenv("ZUN_BENCH_T0_NS", std::to_string(t0).c_str(), 1);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, argv[i], &actions, nullptr, argv + i, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        std::fprintf(stderr, "bench_spawn: cannot start %s: %s\n", argv[i], std::strerror(err));
        return 127;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            std::perror("bench_spawn: waitpid");
            return 1;
        }
    }
    const long long t1 = MonotonicNs();
    rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);

    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("wall_s=%.6f\n", double(t1 - t0) * 1e-9);
    std::printf("user_s=%.6f\n", Seconds(usage.ru_utime));
    std::printf("sys_s=%.6f\n", Seconds(usage.ru_stime));
    std::printf("peak_rss_mib=%.3f\n", double(usage.ru_maxrss) / 1024.0);
    std::printf("exit=%d\n", code);
    return code;
}
