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

// A window position stored on a screen that is still there is where the
// window opens again, so it is what the program stores when it ends.
TEST_F(StartupProcess, StoredMainWindowPositionIsKeptOnTheSameScreen)
{
    // The offscreen platform's one screen.
    const int32_t screen[4] = {800, 800, 0, 0};
    const int codes[4] = {REG_VIRT_SCREEN_X, REG_VIRT_SCREEN_Y, REG_NEG_SCREEN_X, REG_NEG_SCREEN_Y};
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(RegistryWrite(codes[i], screen[i]));
    ASSERT_TRUE(RegistryWrite(REG_SCREEN_SIZE, 5));
    ASSERT_TRUE(RegistryWrite(REG_MAIN_LEFT, 120));
    ASSERT_TRUE(RegistryWrite(REG_MAIN_TOP, 90));
    ASSERT_TRUE(RegistryWrite(REG_MAIN_WIDTH, 600));
    ASSERT_TRUE(RegistryWrite(REG_MAIN_HEIGHT, 400));
    KorvantProcess program({});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(WaitUntil([&] { return StatusText("NewFile") == "nul"; }));
    program.Quit();
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(StatusText("MainLeft"), "120") << ReadWholeFile(SettingsFilePath()).constData();
    EXPECT_EQ(StatusText("MainTop"), "90");
    EXPECT_EQ(StatusText("VirtScreenX"), "800");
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

// The home on a file system of its own in a private mount namespace: mounted
// read-only, or so small that it is full. Either way the program says why on
// stderr and ends with an error code at once, and is not taken for a second
// instance (which would end quietly with 0).
TEST_F(StartupProcess, HomeThatCannotBeWrittenEndsWithAMessageAndAnError)
{
    struct Case {
        const char* what;
        const char* mount;  // shell commands run before the program, $H the home
    };
    const Case cases[] = {
        {"read-only", "mount -t tmpfs -o ro,size=1m korvant-ro \"$H\""},
        {"full", "mount -t tmpfs -o size=64k korvant-full \"$H\" && "
                 "dd if=/dev/zero of=\"$H/filler\" bs=4k 2>/dev/null; true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("H", home.path());
        program.setProcessEnvironment(env);
        const QString script = QString::fromLatin1(c.mount) + QStringLiteral(" || exit 77; exec \"$0\"");
        program.start("unshare", {"-m", "sh", "-c", script, ProgramBinary()});
        if (!program.waitForStarted(10000))
            GTEST_SKIP() << "unshare is not available";
        ASSERT_TRUE(program.waitForFinished(20000));
        if (program.exitCode() == 77)
            GTEST_SKIP() << "no right to mount a file system here";
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        if (err.startsWith("unshare:"))
            GTEST_SKIP() << "no mount namespace here: " << err.toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(program.exitCode(), 0) << err.toStdString();
        EXPECT_TRUE(err.contains(home.path())) << err.toStdString();
        EXPECT_TRUE(err.contains("cannot be written")) << err.toStdString();
    }
}

} // namespace
