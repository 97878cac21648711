/*
 * Exercises the program's start-up: command line, working paths, home folder, single-instance
 * lock, protocol log and the job to open. Some pieces are called directly; the rest goes through
 * ProgramStartup, which returns Run, SecondInstance or Failed and leaves its findings in global
 * state that the tests read back. A second running program is imitated by another lock object on
 * the same lock file, and a full disk by a file-size limit.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/JobFile.h"
#include "Home.h"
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
        // The lock, the open log and the registry switch belong to the process, so they are given
        // up here before another test starts.
        ReleaseSingleInstance();
        ProtocolStart(QString(), QString());
        TheRegistry().noRegistry = false;
    }
};

struct CommandLineCase {
    QStringList args;
    bool protocol, minimized, noMessageWindow, noQuit, noRegistry;
    QString job;
};

TEST(CommandLine, SwitchesAreWholeArgumentsAndTheRestIsTheJob)
{
    // A switch may come with or without its dash, as prot and -prot show, but counts only as a
    // whole argument. Other words with a dash, such as -test, are dropped and do not become part
    // of the job; the remaining words are joined with blanks.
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
    // The value is the next argument or the part after the equals sign, and it is taken as
    // written: ttyS0 gets no folder in front, and engine is no job. A bare pro among them is still
    // a switch and stays out of the job.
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
    // The path has no extension, so each file name is the program path plus its own ending. The
    // folders end in a slash, so a file name can be appended directly.
    SetWorkingPaths("/home/Op/Korvant/korvant");
    EXPECT_EQ(TheStartup().importLogPath, "/home/Op/Korvant/korvant.NCF");
    EXPECT_EQ(TheStartup().transferFilePath, "/home/Op/Korvant/korvant.TMP");
    EXPECT_EQ(TheStartup().errPath, "/home/Op/Korvant/korvant.ERR");
    EXPECT_EQ(TheStartup().logoPicturePath, "/home/Op/Korvant/korvant.JPG");
    EXPECT_EQ(TheStartup().dataPath, "/home/Op/Korvant/korvant.DATA");
    EXPECT_EQ(TheStartup().programDir, "/home/Op/Korvant/");
    EXPECT_EQ(TheStartup().helpDir, "/home/Op/Korvant/pdf/");
    EXPECT_EQ(TheStartup().templateDir, "/home/Op/Korvant/TEMPLATE/");
    EXPECT_EQ(TheStartup().cursorDir, "/home/Op/Korvant/Cursors/");
    EXPECT_EQ(TheStartup().profileDir, "/home/Op/Korvant/PROFILE/");
    // A dot in a folder name is no extension.
    SetWorkingPaths("/opt/k.v2/korvant");
    // Cutting at the last dot of the whole path would give /opt/k.LEN.
    EXPECT_EQ(TheStartup().lenPath, "/opt/k.v2/korvant.LEN");
}

TEST_F(StartupTest, RotationKeepsNineGenerations)
{
    const QString pro = home.file("korvant.PRO");
    WriteWholeFile(pro, "current");
    for (int n = 1; n <= 9; ++n)
        WriteWholeFile(pro + QString::number(n), "gen" + QByteArray::number(n));
    // Each file moves up one number: the current log becomes 1, gen1 becomes 2 and gen8 becomes 9.
    // The old gen9 is dropped, so ten files leave nine.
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
    // A gap is kept, not closed: 3 moves to 4 although 2 does not exist, and 2 stays absent.
    RotateProtocolGenerations(pro);
    EXPECT_EQ(ReadWholeFile(pro + "1"), "current");
    EXPECT_FALSE(QFile::exists(pro + "2"));
    EXPECT_FALSE(QFile::exists(pro + "3"));
    EXPECT_EQ(ReadWholeFile(pro + "4"), "three");
}

TEST_F(StartupTest, ProtocolSwitchStartsANewLogAndRotatesTheOld)
{
    WriteWholeFile(home.file("korvant.PRO"), "old run\n");
    // The log's name comes from the program path, korvant in the home, so the file written above
    // is the one this start has to rotate away before it opens its own.
    ASSERT_EQ(ProgramStartup({"pro", "-m"}), StartupResult::Run);
    EXPECT_EQ(ReadWholeFile(home.file("korvant.PRO1")), "old run\n");
    EXPECT_EQ(TheProtocolLog().fileName, home.file("korvant.PRO"));
    EXPECT_EQ(TheStartup().konPath, home.file("korvant.KON"));
    ProtocolFlush();
    const QByteArray log = ReadWholeFile(home.file("korvant.PRO"));
    EXPECT_TRUE(log.startsWith("--- xxxxxxx --- " + TheStartup().versionText.toUtf8() + " ---\n")) << log.constData();
    EXPECT_TRUE(log.contains("    0 : ")) << "numbering restarts at 0";
    EXPECT_TRUE(log.contains("(CommandStartMinimized)"));
    EXPECT_TRUE(log.contains("(First Instance)"));
    EXPECT_TRUE(TheStartup().startMinimized);
    EXPECT_TRUE(QFileInfo(home.file("PROFILE")).isDir());
}

TEST_F(StartupTest, WithoutProtocolSwitchNothingIsLogged)
{
    WriteWholeFile(home.file("korvant.PRO"), "old run\n");
    // The old log must keep its name and content here, and konPath, which the start with a
    // protocol sets, stays empty.
    ASSERT_EQ(ProgramStartup({"/tmp/x.nc"}), StartupResult::Run);
    EXPECT_TRUE(TheProtocolLog().fileName.isEmpty());
    EXPECT_TRUE(TheStartup().konPath.isEmpty());
    EXPECT_EQ(ReadWholeFile(home.file("korvant.PRO")), "old run\n");
    EXPECT_EQ(JobFilePath(), "/tmp/x.nc");
    EXPECT_EQ(TheStartup().programPath, home.file("korvant"));
    // EXEPath is for other programs: the store itself never reads it back.
    const std::shared_ptr<const SettingsDocument> settings = CurrentSettings();
    ASSERT_TRUE(settings);
    ASSERT_TRUE(settings->Value(kSettingsMainGroup, "EXEPath"));
    EXPECT_EQ(*settings->Value(kSettingsMainGroup, "EXEPath"), TheStartup().programPath);
}

// Whether the maker's picture showed is what the last run's start-up check
// stored; the next start takes it before any window decides on the picture.
TEST_F(StartupTest, TheLastRunsPictureChoiceIsTakenAtStart)
{
    ASSERT_EQ(ProgramStartup({}), StartupResult::Run);
    EXPECT_EQ(TheStartup().showOemPicture, 0) << "nothing stored: stays 0";
    ReleaseSingleInstance();
    ASSERT_TRUE(RegistryWrite(REG_OEM_PIC, 1));
    ASSERT_TRUE(FlushSettings());
    ASSERT_EQ(ProgramStartup({}), StartupResult::Run);
    EXPECT_EQ(TheStartup().showOemPicture, 1);
}

TEST_F(StartupTest, RelativeJobPathBecomesAbsolute)
{
    ASSERT_EQ(ProgramStartup({"part.nc"}), StartupResult::Run);
    EXPECT_EQ(JobFilePath(), QDir::current().absoluteFilePath("part.nc"));
}

TEST_F(StartupTest, TheLinkSwitchesAreKeptForTheLinkChoice)
{
    ASSERT_EQ(ProgramStartup({"-serial", "/dev/ttyUSB0", "-baud=57600", "part.nc"}), StartupResult::Run);
    EXPECT_EQ(StartupCommandLine().serialDevice, "/dev/ttyUSB0");
    EXPECT_EQ(StartupCommandLine().baudRate, "57600");
    // The lock is still held from the start above, yet this one gets Run: a process does not count
    // as its own second instance.
    ASSERT_EQ(ProgramStartup({"part.nc"}), StartupResult::Run);
    EXPECT_TRUE(StartupCommandLine().serialDevice.isEmpty()) << "a later start-up keeps nothing of the last";
}

TEST_F(StartupTest, SecondInstanceHandsItsJobOverAndLeavesTheProtocolAlone)
{
    ASSERT_TRUE(AcquireSingleInstance());
    // The lock of another process: a second lock object on the same file.
    QLockFile other(SingleInstanceLockPath());
    // A wait of 0 makes tryLock answer at once. It fails while the program holds the lock and
    // succeeds after the release; from then on this object stands for the running program.
    EXPECT_FALSE(other.tryLock(0));
    ReleaseSingleInstance();
    ASSERT_TRUE(other.tryLock(0));

    WriteWholeFile(home.file("korvant.PRO"), "running program's log\n");
    // The pro switch is passed on purpose: a second instance must notice the held lock before it
    // touches the log, or it would rotate away the file the first one is writing.
    EXPECT_EQ(ProgramStartup({"pro", "/jobs/next.nc"}), StartupResult::SecondInstance);
    EXPECT_EQ(ReadWholeFile(home.file("korvant.PRO")), "running program's log\n");
    EXPECT_FALSE(QFile::exists(home.file("korvant.PRO1")));
    QString handed;
    ASSERT_TRUE(RegistryRead(REG_NEW_FILE, nullptr, nullptr, &handed));
    EXPECT_EQ(handed, "/jobs/next.nc");

    // A start without a job hands over nul, which also replaces the job of the start before.
    EXPECT_EQ(ProgramStartup({}), StartupResult::SecondInstance);
    ASSERT_TRUE(RegistryRead(REG_NEW_FILE, nullptr, nullptr, &handed));
    EXPECT_EQ(handed, "nul");
}

// A lock file that cannot be written (here: a file-size limit of 0, as on a
// full disk) is an error, not another running program: nothing is handed over.
TEST_F(StartupTest, ALockThatCannotBeWrittenIsNoSecondInstance)
{
    // A known value, written before the limit applies: had the failed start handed its job over,
    // nul would be gone.
    ASSERT_TRUE(RegistryWrite(REG_NEW_FILE, 0, 0, QStringLiteral("nul")));
    // A write past the size limit raises SIGXFSZ, which ends the process by default; ignored, the
    // write just fails with an error.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit none = saved;
    // Only the soft limit goes down. The hard limit stays, so the old value can be set again
    // without special rights.
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    QString error;
    const StartupResult result = ProgramStartup({"/jobs/next.nc"}, &error);
    // The limit holds for the whole process, the test's own output to a file included, so it is
    // lifted before the results are checked.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(result, StartupResult::Failed);
    EXPECT_TRUE(error.contains(SingleInstanceLockPath())) << error.toStdString();
    QString handed;
    ASSERT_TRUE(RegistryRead(REG_NEW_FILE, nullptr, nullptr, &handed));
    EXPECT_EQ(handed, "nul");
    EXPECT_FALSE(QFile::exists(SingleInstanceLockPath()));
}

mode_t StartupModeOf(const QString& path)
{
    // A failed stat leaves st at zero, so the caller sees mode 0. The check is an EXPECT because
    // an ASSERT needs a function that returns void.
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode & 0777;
}

// A new home is made for its owner alone; the rights of one that exists are
// the user's and stay, with a warning when they look wrong.
TEST_F(StartupTest, HomeRightsAreSetOnlyWhenTheHomeIsMade)
{
    const QString fresh = home.file("fresh/korvant");
    qputenv("KORVANT_HOME", QFile::encodeName(fresh));
    QString error, warning;
    EXPECT_TRUE(EnsureKorvantHome(&error, &warning)) << error.toStdString();
    EXPECT_EQ(StartupModeOf(fresh), 0700u);
    EXPECT_TRUE(warning.isEmpty());

    struct Case {
        mode_t mode;
        bool warned;
    };
    // Reading for the group (0750) is accepted. Writing for everyone (0777) draws a warning, and
    // an owner without the write right (0500) a warning or an error, depending on the user.
    for (const Case& c : {Case{0750, false}, Case{0500, true}, Case{0777, true}}) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(QFile::setPermissions(fresh, QFileDevice::Permissions()));
        ASSERT_EQ(::chmod(QFile::encodeName(fresh).constData(), c.mode), 0);
        error.clear();
        warning.clear();
        const bool ok = EnsureKorvantHome(&error, &warning);
        EXPECT_EQ(StartupModeOf(fresh), unsigned(c.mode));
        // root passes the permission checks, so for root 0500 gives only the warning and takes the
        // other branch.
        if (c.mode == 0500 && ::geteuid() != 0) {
            // Without root's rights nothing can be written there: that ends the start.
            EXPECT_FALSE(ok);
            EXPECT_TRUE(error.contains(fresh)) << error.toStdString();
        } else {
            EXPECT_TRUE(ok) << error.toStdString();
            EXPECT_EQ(!warning.isEmpty(), c.warned) << warning.toStdString();
        }
    }
    ::chmod(QFile::encodeName(fresh).constData(), 0700);
}

// A home under a plain file cannot be made at all.
TEST_F(StartupTest, HomeThatCannotBeMadeIsAnError)
{
    // Making a folder below a file fails for root too, so this case needs no exception for the
    // user.
    WriteWholeFile(home.file("plain"), "x");
    qputenv("KORVANT_HOME", QFile::encodeName(home.file("plain/korvant")));
    QString error;
    EXPECT_FALSE(EnsureKorvantHome(&error));
    EXPECT_TRUE(error.contains(home.file("plain/korvant"))) << error.toStdString();
}

} // namespace
