// The run without a window when something fails outside every step's own
// handling: the failure gets its box, the run ends with 1, and the report is
// still written.

#include "conversion/InformeConversion.h"
#include "tool/LineaComandos.h"
#include "platform/NativePlatform.h"

#include "support/QtPrint.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

namespace {

// The process snapshot fails as AFallo says; boxes are recorded.
class TPlatformSinProcesos : public TNativePlatform {
public:
    // Making the object installs it as the current platform; SetCurrent hands back the one it
    // replaces.
    explicit TPlatformSinProcesos(std::function<void()> AFallo)
        : FFallo(std::move(AFallo)), FPrevious(TPlatform::SetCurrent(this))
    {
    }
    // Each object puts back the platform it found, so nested ones must go in the reverse order of
    // their making.
    ~TPlatformSinProcesos() override { TPlatform::SetCurrent(FPrevious); }
    TPlatformSinProcesos(const TPlatformSinProcesos&) = delete;
    TPlatformSinProcesos& operator=(const TPlatformSinProcesos&) = delete;

    std::vector<TProcessEntry> ProcessSnapshot() override
    {
        // Both test cases throw here; the empty list only completes the function.
        FFallo();
        return {};
    }
    void ShowMessageBox(TMessageKind AKind, const QString& AText) override
    {
        // The kind is written into the text so that one comparison checks both.
        Boxes << QStringLiteral("%1: %2").arg(AKind == TMessageKind::Error ? QStringLiteral("error")
                                                                             : QStringLiteral("info"),
                                              AText);
    }
    QStringList Boxes;

private:
    std::function<void()> FFallo;
    TPlatform* FPrevious;
};

TEST(CommandLineRun, AFailureNoStepHandlesGetsItsBoxExitOneAndTheReport)
{
    struct Case {
        const char* Name;
        std::function<void()> Fallo;
        QString Box;
    };
    // An int is no std::exception, so the second case has no message to show and must get the
    // general text.
    const std::vector<Case> cases{
        {"std::exception", [] { throw std::runtime_error("la lista de procesos no se pudo leer"); },
         QStringLiteral("error: la lista de procesos no se pudo leer")},
        {"anything else", [] { throw 42; }, QStringLiteral("error: Error desconocido.")},
    };
    for (const Case& c : cases) {
        for (const bool dryRun : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (dryRun ? " dry run" : ""));
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            TOpcionesZelmora o;
            o.SinVentana = true;
            o.VistaPrevia = dryRun;
            // Neither database is made: the expected box shows that the run meets the failing
            // process list before it misses them.
            o.Anterior = dir.filePath(QStringLiteral("security2.fdb"));
            o.Nueva = dir.filePath(QStringLiteral("security3.fdb"));
            o.Informe = dir.filePath(QStringLiteral("informe.csv"));
            // Lives for one pass only, so each starts without boxes.
            TPlatformSinProcesos platform(c.Fallo);
            EXPECT_EQ(EjecutarSinVentana(o), SalidaPasoFallido);
            EXPECT_EQ(platform.Boxes, QStringList{c.Box});
            QFile f(o.Informe);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // The report holds its header and nothing more, as no account was reached.
            EXPECT_EQ(f.readAll(), CabeceraInformeCsv());
        }
    }
}

}  // namespace
