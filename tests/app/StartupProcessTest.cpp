// Starts the built program as a process against the test's home folder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "KorvantProcess.h"
#include "Registry.h"
#include "TestHome.h"

namespace {

using StartupProcess = HomeTest;

TEST_F(StartupProcess, ProtocolSwitchWritesTheHeaderAndRotatesTheOldLog)
{
    const QString pro = home.file("korvant.PRO");
    WriteWholeFile(pro, "previous run\n");
    KorvantProcess program({"pro"});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(WaitUntil([&] { return ReadWholeFile(pro).startsWith("--- xxxxxxx --- "); }));
    EXPECT_EQ(ReadWholeFile(pro + "1"), "previous run\n");
    program.Quit();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QByteArray log = ReadWholeFile(pro);
    EXPECT_TRUE(log.contains("(First Instance)")) << log.constData();
    EXPECT_TRUE(log.contains("(Clear Protocol Buffer)")) << "flushed at the end";
    EXPECT_FALSE(QFile::exists(home.file("Korvant3.lock"))) << "lock released";
}

// The running program takes the hand-over: it loads the job and empties NewFile.
TEST_F(StartupProcess, SecondInstanceHandsItsFileOverAndExitsWithZero)
{
    // Started minimised, the program takes NewFile also while it is not the
    // active application.
    KorvantProcess first({"-m"});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(WaitUntil([&] { return StatusText("NewFile") == "nul"; }));
    const QString job =
        QFileInfo(TestHome::samplesDir() + "/gcode/lcnc_random_lines_0.001in.ngc").absoluteFilePath();
    KorvantProcess second({job});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // The running program takes it as soon as no box of the start-up check is
    // open; until then it waits in NewFile.
    EXPECT_TRUE(WaitUntil([&] {
        return StatusText("NewFile") == job || StatusText("CurrentNCFile") == job;
    })) << ReadWholeFile(SettingsFilePath()).constData();
    first.Quit();
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(StatusText("State"), "999");
    EXPECT_EQ(StatusText("IsLive"), "0");
    EXPECT_FALSE(StatusText("MainLeft").isEmpty());
}

// The engine reads and writes its files in the home folder only, never in the
// folder the program was started from, whatever is planted there.
TEST_F(StartupProcess, EngineKeepsItsFilesInTheHomeFolder)
{
    QByteArray debugOn = "DEBUG=1\n";
    while (debugOn.size() < 1900)
        debugOn += "* a parameter file with the debug file switched on -----------------\n";
    QTemporaryDir current;
    WriteWholeFile(current.filePath("DRALBEX.SYS"), debugOn);
    WriteWholeFile(home.file("DRALBEX.SYS"), debugOn);
    KorvantProcess program({"-m"}, QStringLiteral("offscreen"), current.path());
    ASSERT_TRUE(program.waitForStarted());
    EXPECT_TRUE(WaitUntil([&] { return QFile::exists(home.file("dralbex.deb")); }))
        << "the engine reads its parameter file in the home folder";
    program.Quit();
    EXPECT_EQ(QDir(current.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"DRALBEX.SYS"});
    EXPECT_TRUE(QFile::exists(home.file("DRALBEX2.SYS")));
}

} // namespace
