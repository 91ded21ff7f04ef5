// The program asked for its window where none can be opened: a display that
// is named but cannot be reached, a Qt platform that does not exist, Wayland
// only without its platform plugin. Run as a process of its own.

#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

namespace {

TEST(ProgramStart, ADisplayThatCannotBeOpenedIsExplainedInsteadOfAborting)
{
    struct Case {
        const char* Name;
        std::vector<std::pair<const char*, const char*>> Env;
    };
    // Display numbers far from any that could be running here.
    const Case cases[] = {
        {"X display without a server", {{"DISPLAY", ":987"}}},
        {"unknown Qt platform", {{"QT_QPA_PLATFORM", "bogus"}}},
        {"Wayland only", {{"WAYLAND_DISPLAY", "wayland-987"}}},
    };
    QTemporaryDir work;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ZUN_DEMO_AUTORUN"})
            env.remove(QLatin1String(v));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), work.path());
        for (const auto& [name, value] : c.Env)
            env.insert(QLatin1String(name), QLatin1String(value));
        QProcess p;
        p.setWorkingDirectory(work.path());
        p.setProcessEnvironment(env);
        p.start(zuntest::BinDir() + QStringLiteral("/zelmora"), {});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(p.exitCode(), 2) << err.toStdString();  // not Qt's abort
        EXPECT_TRUE(err.startsWith(QStringLiteral("zelmora: no es posible abrir la pantalla"))) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("zelmora --no-window"))) << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("qt."))) << err.toStdString();  // none of Qt's own words
        EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    }
}

}  // namespace
