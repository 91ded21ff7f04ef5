#pragma once
// What every side of a benchmark shares: its command line, the private
// server it reads from, the clock, and the "key=value" lines it reports.
// Plain C++ only, so that the C loop carries no Qt.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace zunbench {

// "--name value" pairs; a bare "--name" reads as "1".
class TArgs {
public:
    TArgs(int argc, char** argv)
    {
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            if (a.rfind("--", 0) != 0)
                throw std::runtime_error("unexpected argument " + a);
            a.erase(0, 2);
            const bool valued = i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0;
            FValues.insert_or_assign(a, std::string(valued ? argv[++i] : "1"));
        }
    }
    std::string Get(const std::string& AName, const std::string& ADefault = {}) const
    {
        auto it = FValues.find(AName);
        return it == FValues.end() ? ADefault : it->second;
    }
    std::string Required(const std::string& AName) const
    {
        auto it = FValues.find(AName);
        if (it == FValues.end())
            throw std::runtime_error("--" + AName + " is required");
        return it->second;
    }
    long Number(const std::string& AName, long ADefault) const
    {
        auto it = FValues.find(AName);
        return it == FValues.end() ? ADefault : std::stol(it->second);
    }

private:
    std::map<std::string, std::string> FValues;
};

inline std::string ReadFirstLine(const std::string& APath)
{
    std::ifstream f(APath);
    std::string line;
    if (!f || !std::getline(f, line))
        throw std::runtime_error("cannot read " + APath);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// A private server folder laid out by scripts/fbserver.sh.
struct TServer {
    std::string Root;
    int Port = 0;
    std::string Password;

    explicit TServer(const std::string& ARoot)
        : Root(ARoot), Port(std::stoi(ReadFirstLine(ARoot + "/port"))), Password(ReadFirstLine(ARoot + "/password"))
    {
    }
    // The TCP connection string of a database file of this server.
    std::string Dsn(const std::string& APath) const { return "localhost/" + std::to_string(Port) + ":" + APath; }
};

inline double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline long MaxRssKiB()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The resident size now, from /proc/self/statm.
inline long RssKiB()
{
    std::ifstream f("/proc/self/statm");
    long pages = 0, resident = 0;
    f >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

inline void Report(const char* AKey, double AValue)
{
    std::printf("%s=%.6f\n", AKey, AValue);
}

inline void Report(const char* AKey, long AValue)
{
    std::printf("%s=%ld\n", AKey, AValue);
}

inline void ReportText(const char* AKey, const std::string& AValue)
{
    std::printf("%s=%s\n", AKey, AValue.c_str());
}

// The statement every read side runs on a table of the benchmark's database:
// read (BENCH_READ, the default), wide (BENCH_WIDE, 50 columns) or long
// (BENCH_LONG, 8 long texts); all of its columns in their order.
inline std::string ReadStatement(const std::string& ATable = "read")
{
    if (ATable == "read")
        return "SELECT ID, NAME, CREATED, AMOUNT, NOTE FROM BENCH_READ";
    if (ATable == "wide")
        return "SELECT * FROM BENCH_WIDE";
    if (ATable == "long")
        return "SELECT * FROM BENCH_LONG";
    throw std::runtime_error("--table is read, wide or long");
}

}  // namespace zunbench
