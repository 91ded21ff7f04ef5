#include "tool/Pantalla.h"

#include <QGuiApplication>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

bool PantallaUtilizable(int argc, char* argv[])
{
    const pid_t hijo = ::fork();
    if (hijo < 0)
        return true;  // nothing to try it with: the window itself will tell
    if (hijo == 0) {
        const int nulo = ::open("/dev/null", O_WRONLY);
        if (nulo >= 0) {
            ::dup2(nulo, STDOUT_FILENO);
            ::dup2(nulo, STDERR_FILENO);
        }
        QGuiApplication probe(argc, argv);
        ::_exit(0);
    }
    int estado = 0;
    while (::waitpid(hijo, &estado, 0) < 0) {
        if (errno != EINTR)
            return true;
    }
    return WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
}

QString AjustesDePantalla()
{
    QStringList ajustes;
    for (const char* nombre : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!qEnvironmentVariableIsEmpty(nombre))
            ajustes << QLatin1String(nombre) + QLatin1Char('=') + qEnvironmentVariable(nombre);
    }
    return ajustes.join(QStringLiteral(", "));
}
