#include "tool/Pantalla.h"

#include "tool/LineaComandos.h"

#include <QStringList>

#include <unistd.h>

namespace {

int GCodigoSalida = 0;
// The held messages of the guard alive now.
std::vector<TArranquePantalla::TMensajeRetenido>* GRetenidos = nullptr;

void AlArrancar(QtMsgType ATipo, const QMessageLogContext& AContexto, const QString& ATexto)
{
    if (ATipo == QtFatalMsg) {
        // Qt would abort after this: the tool's own words and its status.
        const QByteArray texto = TextoPantallaInutilizable(AjustesDePantalla()).toUtf8();
        // write may take only part of the text, so the loop goes on from the byte reached.
        for (qsizetype hecho = 0; hecho < texto.size();) {
            const ssize_t n = ::write(STDERR_FILENO, texto.constData() + hecho, static_cast<size_t>(texto.size() - hecho));
            if (n <= 0)
                break;
            hecho += n;
        }
        ::_exit(GCodigoSalida);
    }
    if (GRetenidos)
        GRetenidos->push_back({ATipo, AContexto.file, AContexto.line, AContexto.function, AContexto.category, ATexto});
}

}  // namespace

TArranquePantalla::TArranquePantalla(int ACodigoSalida)
{
    GCodigoSalida = ACodigoSalida;
    GRetenidos = &FRetenidos;
    FAnterior = qInstallMessageHandler(AlArrancar);
}

TArranquePantalla::~TArranquePantalla()
{
    // The earlier handler must be back before the replay; otherwise AlArrancar would append to the
    // very list being walked.
    qInstallMessageHandler(FAnterior);
    GRetenidos = nullptr;
    for (const TMensajeRetenido& m : FRetenidos) {
        const QMessageLogContext contexto(m.Archivo, m.Linea, m.Funcion, m.Categoria);
        qt_message_output(m.Tipo, contexto, m.Texto);
    }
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
