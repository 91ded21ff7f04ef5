// The program asked for its window where none can be opened: a display that
// is named but cannot be reached, a Qt platform that does not exist, Wayland
// only without its platform plugin; and a working folder that cannot be made
// on the command line. Run as a process of its own.

#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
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

// --user-folder without the window: a folder that cannot be made ends the
// run before any step, with the reason on standard error and, with --json,
// the summary of a failed step.
TEST(ProgramStart, AUserFolderThatCannotBeMadeEndsTheCommandLineRunWithItsReason)
{
    QTemporaryDir work;
    // The data folder lies below a plain file: nothing can be made there.
    const QString file = work.filePath(QStringLiteral("plain"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "text");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), file + QStringLiteral("/data"));
        QStringList args{QStringLiteral("--no-window"), QStringLiteral("--user-folder"), QStringLiteral("--dry-run")};
        if (json)
            args << QStringLiteral("--json");
        QProcess p;
        p.setWorkingDirectory(work.path());
        p.setProcessEnvironment(env);
        p.start(zuntest::BinDir() + QStringLiteral("/zelmora"), args);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        const QByteArray out = p.readAllStandardOutput();
        EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.startsWith(QStringLiteral("zelmora: No es posible crear la carpeta de trabajo ")))
            << err.toStdString();
        EXPECT_TRUE(err.contains(file)) << err.toStdString();
        if (!json) {
            EXPECT_TRUE(out.isEmpty()) << out.toStdString();
            continue;
        }
        QJsonParseError e{};
        const QJsonObject summary = QJsonDocument::fromJson(out, &e).object();
        ASSERT_EQ(e.error, QJsonParseError::NoError) << out.toStdString();
        EXPECT_EQ(summary.value(QStringLiteral("exit_status")).toInt(), 1);
        EXPECT_EQ(summary.value(QStringLiteral("outcome")).toString(), QStringLiteral("step_failed"));
        EXPECT_TRUE(summary.value(QStringLiteral("dry_run")).toBool());
        EXPECT_TRUE(summary.value(QStringLiteral("error")).toString().startsWith(
            QStringLiteral("No es posible crear la carpeta de trabajo ")))
            << out.toStdString();
    }
}

}  // namespace
