#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <gtest/gtest.h>

#include "ProtocolLog.h"
#include "Registry.h"
#include "SettingsFile.h"
#include "Startup.h"
#include "TestHome.h"

namespace {

class StartupTest : public HomeTest {
protected:
    void TearDown() override
    {
        ReleaseSingleInstance();
        ProtocolStart(QString(), QString());
        g_NoRegistry = false;
    }
};

struct CommandLineCase {
    QStringList args;
    bool protocol, minimized, noMessageWindow, noQuit, noRegistry;
    QString job;
};

TEST(CommandLine, SwitchesAreWholeArgumentsAndTheRestIsTheJob)
{
    const CommandLineCase cases[] = {
        {{"-pro", "/jobs/part.nc"}, true, false, false, false, false, "/jobs/part.nc"},
        {{"-nomw"}, false, false, true, false, false, ""},
        {{"prot", "-reg", "-x"}, true, false, false, true, true, ""},
        {{"-prot", "-m", "a.plt"}, true, true, false, false, false, "a.plt"},
        // Paths containing switch words stay whole and switch nothing on.
        {{"/home/op/projects/my-m-x/prototype.nc"}, false, false, false, false, false,
         "/home/op/projects/my-m-x/prototype.nc"},
        // An unquoted path with blanks arrives in pieces.
        {{"/jobs/my", "part.nc"}, false, false, false, false, false, "/jobs/my part.nc"},
        {{"-test", "-scale", "-hint"}, false, false, false, false, false, ""},
    };
    for (const CommandLineCase& c : cases) {
        const CommandLine cl = ParseCommandLine(c.args);
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(cl.protocol, c.protocol);
        EXPECT_EQ(cl.startMinimized, c.minimized);
        EXPECT_EQ(cl.noMessageWindow, c.noMessageWindow);
        EXPECT_EQ(cl.noQuit, c.noQuit);
        EXPECT_EQ(cl.noRegistry, c.noRegistry);
        EXPECT_EQ(cl.jobFile, c.job);
    }
}

TEST(CommandLine, SerialDeviceAndRateTakeTheirValueAndLeaveTheJob)
{
    struct Case {
        QStringList args;
        QString device, baud, job;
    };
    const Case cases[] = {
        {{"-serial", "/dev/ttyUSB0", "part.nc"}, "/dev/ttyUSB0", "", "part.nc"},
        {{"-serial=/dev/ttyACM0", "-baud=57600", "pro", "part.nc"}, "/dev/ttyACM0", "57600", "part.nc"},
        {{"part.nc", "-baud", "9600", "-serial", "ttyS0"}, "ttyS0", "9600", "part.nc"},
        {{"-serial", "engine"}, "engine", "", ""},
        // A switch at the end without its value takes nothing.
        {{"part.nc", "-serial"}, "", "", "part.nc"},
        {{"/jobs/-serial-cut.nc"}, "", "", "/jobs/-serial-cut.nc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CommandLine cl = ParseCommandLine(c.args);
        EXPECT_EQ(cl.serialDevice, c.device);
        EXPECT_EQ(cl.baudRate, c.baud);
        EXPECT_EQ(cl.jobFile, c.job);
    }
}

TEST(WorkingPaths, DerivedFromTheProgramPathWithItsCaseKept)
{
    SetWorkingPaths("/home/Op/Korvant/korvant");
    EXPECT_EQ(g_ImportLogPath, "/home/Op/Korvant/korvant.NCF");
    EXPECT_EQ(g_TransferFilePath, "/home/Op/Korvant/korvant.TMP");
    EXPECT_EQ(g_ErrPath, "/home/Op/Korvant/korvant.ERR");
    EXPECT_EQ(g_LogoPicturePath, "/home/Op/Korvant/korvant.JPG");
    EXPECT_EQ(g_DataPath, "/home/Op/Korvant/korvant.DATA");
    EXPECT_EQ(g_ProgramDir, "/home/Op/Korvant/");
    EXPECT_EQ(g_HelpDir, "/home/Op/Korvant/pdf/");
    EXPECT_EQ(g_TemplateDir, "/home/Op/Korvant/TEMPLATE/");
    EXPECT_EQ(g_CursorDir, "/home/Op/Korvant/Cursors/");
    EXPECT_EQ(g_ProfileDir, "/home/Op/Korvant/PROFILE/");
    // A dot in a folder name is no extension.
    SetWorkingPaths("/opt/k.v2/korvant");
    EXPECT_EQ(g_LenPath, "/opt/k.v2/korvant.LEN");
}

TEST_F(StartupTest, RotationKeepsNineGenerations)
{
    const QString pro = home.file("korvant.PRO");
    WriteWholeFile(pro, "current");
    for (int n = 1; n <= 9; ++n)
        WriteWholeFile(pro + QString::number(n), "gen" + QByteArray::number(n));
    RotateProtocolGenerations(pro);
    EXPECT_FALSE(QFile::exists(pro));
    EXPECT_EQ(ReadWholeFile(pro + "1"), "current");
    for (int n = 2; n <= 9; ++n)
        EXPECT_EQ(ReadWholeFile(pro + QString::number(n)), "gen" + QByteArray::number(n - 1));
}

TEST_F(StartupTest, RotationSkipsMissingGenerations)
{
    const QString pro = home.file("korvant.PRO");
    WriteWholeFile(pro, "current");
    WriteWholeFile(pro + "3", "three");
    RotateProtocolGenerations(pro);
    EXPECT_EQ(ReadWholeFile(pro + "1"), "current");
    EXPECT_FALSE(QFile::exists(pro + "2"));
    EXPECT_FALSE(QFile::exists(pro + "3"));
    EXPECT_EQ(ReadWholeFile(pro + "4"), "three");
}

TEST_F(StartupTest, ProtocolSwitchStartsANewLogAndRotatesTheOld)
{
    WriteWholeFile(home.file("korvant.PRO"), "old run\n");
    ASSERT_EQ(ProgramStartup({"pro", "-m"}), StartupResult::Run);
    EXPECT_EQ(ReadWholeFile(home.file("korvant.PRO1")), "old run\n");
    EXPECT_EQ(g_ProtocolFileName, home.file("korvant.PRO"));
    EXPECT_EQ(g_KonPath, home.file("korvant.KON"));
    ProtocolFlush();
    const QByteArray log = ReadWholeFile(home.file("korvant.PRO"));
    EXPECT_TRUE(log.startsWith("--- xxxxxxx --- " + g_VersionText.toUtf8() + " ---\n")) << log.constData();
    EXPECT_TRUE(log.contains("    0 : ")) << "numbering restarts at 0";
    EXPECT_TRUE(log.contains("(CommandStartMinimized)"));
    EXPECT_TRUE(log.contains("(First Instance)"));
    EXPECT_TRUE(g_StartMinimized);
    EXPECT_TRUE(QFileInfo(home.file("PROFILE")).isDir());
}

TEST_F(StartupTest, WithoutProtocolSwitchNothingIsLogged)
{
    WriteWholeFile(home.file("korvant.PRO"), "old run\n");
    ASSERT_EQ(ProgramStartup({"/tmp/x.nc"}), StartupResult::Run);
    EXPECT_TRUE(g_ProtocolFileName.isEmpty());
    EXPECT_TRUE(g_KonPath.isEmpty());
    EXPECT_EQ(ReadWholeFile(home.file("korvant.PRO")), "old run\n");
    EXPECT_EQ(g_JobFileName, "/tmp/x.nc");
    EXPECT_EQ(g_ProgramPath, home.file("korvant"));
    // EXEPath is for other programs: the store itself never reads it back.
    const std::shared_ptr<const SettingsDocument> settings = CurrentSettings();
    ASSERT_TRUE(settings);
    ASSERT_TRUE(settings->Value(kSettingsMainGroup, "EXEPath"));
    EXPECT_EQ(*settings->Value(kSettingsMainGroup, "EXEPath"), g_ProgramPath);
}

TEST_F(StartupTest, RelativeJobPathBecomesAbsolute)
{
    ASSERT_EQ(ProgramStartup({"part.nc"}), StartupResult::Run);
    EXPECT_EQ(g_JobFileName, QDir::current().absoluteFilePath("part.nc"));
}

TEST_F(StartupTest, SecondInstanceHandsItsJobOverAndLeavesTheProtocolAlone)
{
    ASSERT_TRUE(AcquireSingleInstance());
    // The lock of another process: a second lock object on the same file.
    QLockFile other(SingleInstanceLockPath());
    EXPECT_FALSE(other.tryLock(0));
    ReleaseSingleInstance();
    ASSERT_TRUE(other.tryLock(0));

    WriteWholeFile(home.file("korvant.PRO"), "running program's log\n");
    EXPECT_EQ(ProgramStartup({"pro", "/jobs/next.nc"}), StartupResult::SecondInstance);
    EXPECT_EQ(ReadWholeFile(home.file("korvant.PRO")), "running program's log\n");
    EXPECT_FALSE(QFile::exists(home.file("korvant.PRO1")));
    QString handed;
    ASSERT_TRUE(RegistryRead(REG_NEW_FILE, nullptr, nullptr, &handed));
    EXPECT_EQ(handed, "/jobs/next.nc");

    EXPECT_EQ(ProgramStartup({}), StartupResult::SecondInstance);
    ASSERT_TRUE(RegistryRead(REG_NEW_FILE, nullptr, nullptr, &handed));
    EXPECT_EQ(handed, "nul");
}

} // namespace
