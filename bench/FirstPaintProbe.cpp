// Linked into a widget program unchanged: when the program's application
// object is made, a filter is installed that waits for the first paint of a
// window. Once that paint has been delivered (and the window's contents
// flushed), the probe prints first_paint_ms, the time since the process was
// started, and ends the process at once.
//
// The start is the CLOCK_MONOTONIC time in nanoseconds that the caller
// passes in ZUN_BENCH_T0_NS right before it starts the process (bench_spawn
// does); without it the probe measures from the kernel's record of the
// process start, to the clock tick.

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

double MonotonicMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// Process start (field 22 of /proc/self/stat, in clock ticks since boot) on
// the monotonic clock, which also counts from boot.
double ProcessStartMs()
{
    std::ifstream f("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    size_t pos = close + 2;  // field 3 on
    for (int field = 3; field < 22; ++field)
        pos = stat.find(' ', pos) + 1;
    const double ticks = std::strtod(stat.c_str() + pos, nullptr);
    return ticks * 1e3 / double(sysconf(_SC_CLK_TCK));
}

double StartMs()
{
    if (const char* t0 = std::getenv("ZUN_BENCH_T0_NS"))
        return std::strtod(t0, nullptr) * 1e-6;
    return ProcessStartMs();
}

class TFirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        if (!FSeen && AEvent->type() == QEvent::Paint && AWatched->isWidgetType()
            && static_cast<QWidget*>(AWatched)->isWindow()) {
            FSeen = true;
            // Runs once the event that carried the paint has been handled.
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::printf("first_paint_ms=%.3f\n", MonotonicMs() - StartMs());
                    std::fflush(stdout);
                    _exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool FSeen = false;
};

void InstallProbe()
{
    QCoreApplication::instance()->installEventFilter(new TFirstPaint(QCoreApplication::instance()));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)
