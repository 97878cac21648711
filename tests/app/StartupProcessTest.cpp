// Starts the built program as a process against the test's home folder.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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
    KORVANT_SAMPLE(sample, "gcode/lcnc_random_lines_0.001in.ngc");
    const QString job = QFileInfo(sample).absoluteFilePath();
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

} // namespace
