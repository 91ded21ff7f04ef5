// A program for the tests of the requests to end a program: it takes them as
// zelmora does, says "cancel" on standard output each time the cancel
// handler runs, starts a child that sleeps ("ready PID" names it), and then
// reads commands from its standard input, where it stays blocked as a run
// held in a call that no request reaches:
//   box   shows an information box and an error box (to standard output and
//         error), then says "shown" on standard error
//   end   ends with status 0
// The end of its standard input ends it with status 0 as well.

#include "platform/NativePlatform.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main()
{
    if (!platform::WatchTerminationRequests())
        return 3;
    platform::SetForcedEndText(QStringLiteral("probe: forced end"));
    platform::SetCancelHandler([] {
        static const char text[] = "cancel\n";
        if (::write(STDOUT_FILENO, text, sizeof text - 1) < 0) {
            // nobody reads any more: nothing to say it to
        }
    });
    TNativePlatform p;
    const std::unique_ptr<TProcessHandle> child = p.StartProcess(QStringLiteral("/bin/sleep"), {QStringLiteral("600")},
                                                                 QStringLiteral("/"), false);
    if (!child)
        return 4;
    std::printf("ready %lld\n", static_cast<long long>(child->ProcessId()));
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strcmp(line, "box\n") == 0) {
            p.ShowMessageBox(TMessageKind::Information, QStringLiteral("información\r\nsegunda línea"));
            p.ShowMessageBox(TMessageKind::Error, QStringLiteral("error"));
            p.ShowMessageBox(TMessageKind::Warning, QStringLiteral("shown"));
        } else if (std::strcmp(line, "end\n") == 0) {
            break;
        }
    }
    p.TerminateProcess(*child, 0);
    return 0;
}
