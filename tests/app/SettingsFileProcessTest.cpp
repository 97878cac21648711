// The program against a settings file that is not what it should be, and
// against another program that holds the settings lock, driven as another
// process sees it: the start-up goes on to the start-up check, the program ends
// when asked, and what it could not store is said, kept and written later.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "KorvantProcess.h"
#include "SettingsFile.h"
#include "TestHome.h"

namespace {

// How long a busy machine may take for what the tests wait for; they go on as
// soon as it has happened.
constexpr int kEventLimitMs = 180000;

class SettingsFileProcess : public HomeTest {
protected:
    void TearDown() override
    {
        if (m_lock >= 0)
            ::close(m_lock);
    }
    // The start-up check has begun: its first line is in the protocol log.
    bool ReachesStartupCheck(const KorvantProcess& program, int limitMs = kEventLimitMs)
    {
        const bool reached = WaitUntil([&] {
            return program.state() != QProcess::Running || ReadWholeFile(Pro()).contains("(Commands : Check)");
        }, limitMs);
        return reached && program.state() == QProcess::Running;
    }
    // Resident memory of the program in MB; 0 once it has ended.
    static long ResidentMb(const KorvantProcess& program)
    {
        const QByteArray status = ReadWholeFile(QStringLiteral("/proc/%1/status").arg(program.processId()));
        const qsizetype at = status.indexOf("VmRSS:");
        return at < 0 ? 0 : status.mid(at + 6, status.indexOf('\n', at) - at - 6).trimmed().split(' ')[0].toLong() / 1024;
    }
    QString Pro() const { return home.file("korvant.PRO"); }
    int m_lock = -1;
};

// A pipe or a link to an endless device where korvant.ini belongs: the file is
// not opened to wait on, nor read for ever; the start-up goes on without the
// stored values, says why, and the program ends when asked, leaving it there.
TEST_F(SettingsFileProcess, PipeOrDeviceAsTheSettingsFileNeitherStopsNorGrowsTheProgram)
{
    struct Case {
        const char* what;
        const char* reason;
        std::function<void(const QByteArray&)> make;
        std::function<bool(const struct stat&)> still;
    };
    const Case cases[] = {
        {"pipe", "is a pipe, not a settings file",
         [](const QByteArray& path) { ASSERT_EQ(::mkfifo(path.constData(), 0600), 0); },
         [](const struct stat& st) { return S_ISFIFO(st.st_mode); }},
        {"link to /dev/zero", "is a device, not a settings file",
         [](const QByteArray& path) { ASSERT_EQ(::symlink("/dev/zero", path.constData()), 0); },
         [](const struct stat& st) { return S_ISLNK(st.st_mode); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHome caseHome;
        const QString pro = caseHome.file("korvant.PRO");
        const QByteArray ini = QFile::encodeName(caseHome.file("korvant.ini"));
        c.make(ini);
        KorvantProcess program({"pro", "-m"});
        ASSERT_TRUE(program.waitForStarted());
        long largest = 0;
        const bool reached = WaitUntil([&] {
            largest = std::max(largest, ResidentMb(program));
            return program.state() != QProcess::Running || largest > 400
                || ReadWholeFile(pro).contains("(Commands : Check)");
        }, kEventLimitMs);
        EXPECT_LE(largest, 400) << "the program grew reading the settings file";
        ASSERT_TRUE(reached && largest <= 400 && program.state() == QProcess::Running)
            << "no start-up check; " << ReadWholeFile(pro).right(2000).constData();
        // Said before the check began: the log takes its lines in order.
        EXPECT_TRUE(ReadWholeFile(pro).contains(QByteArray("korvant.ini ") + c.reason))
            << ReadWholeFile(pro).right(3000).constData();
        program.Quit();
        EXPECT_EQ(program.exitCode(), 0);
        const QByteArray log = ReadWholeFile(pro);
        EXPECT_TRUE(log.contains(QByteArray("korvant.ini ") + c.reason)) << log.right(3000).constData();
        struct stat st {};
        ASSERT_EQ(::lstat(ini.constData(), &st), 0);
        EXPECT_TRUE(c.still(st)) << "left as it was";
    }
}

// Another program holds korvant.ini.lock through the whole start: the program
// does not wait for it, reaches the start-up check, says that its values wait,
// leaves a temporary file that the lock holder may be writing, and writes its
// values (the start-up check's error 9 among them) as soon as the lock is free.
TEST_F(SettingsFileProcess, HeldLockNeitherStopsTheStartNorLosesItsValues)
{
    m_lock = ::open(QFile::encodeName(home.file("korvant.ini.lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(m_lock, 0);
    ASSERT_EQ(::flock(m_lock, LOCK_EX), 0);
    const QString writing = home.file("korvant.ini.Wr1tng");
    WriteWholeFile(writing, "[Korvant]\nStat=3\n");

    KorvantProcess program({"pro"});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(ReachesStartupCheck(program)) << "the start waited for the lock";
    EXPECT_TRUE(WaitUntil([&] { return ReadWholeFile(Pro()).contains("korvant.ini.lock is held by another program"); },
                          kEventLimitMs))
        << "the values that wait are not said to wait";
    EXPECT_FALSE(QFile::exists(home.file("korvant.ini"))) << "nothing written under another's lock";
    EXPECT_TRUE(QFile::exists(writing)) << "a temporary file of the lock holder stays";

    ::close(m_lock);
    m_lock = -1;
    EXPECT_TRUE(WaitUntil([] { return StatusNumber("ErrorNo") == 9; }, kEventLimitMs))
        << "the values kept while the lock was held reach the file";
    EXPECT_EQ(StatusText("NewFile"), "nul");
    program.Quit();
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(StatusText("State"), "999");
    EXPECT_TRUE(ReadWholeFile(Pro()).contains("korvant.ini written again"));
}

// Another program holds korvant.ini.lock while the program ends, longer than
// the program waits for its other values: the values that say it has ended
// (State 999, IsLive 0, MachineReady 0) wait longer still and reach the file
// once the lock is free, so that a supervisor never sees a live program that
// has gone. What the protocol log says about the lock is whole.
TEST_F(SettingsFileProcess, TheEndsStateValuesOutwaitAHeldLock)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    FlushSettings();
    program.start(ProgramBinary(), {"pro", "-m"});
    ASSERT_TRUE(program.waitForStarted());
    QString said;
    const auto errors = [&] {
        said += QString::fromLocal8Bit(program.readAllStandardError());
        return said;
    };
    ASSERT_TRUE(WaitUntil([&] {
        return program.state() != QProcess::Running
            || (StatusText("NewFile") == "nul" && ReadWholeFile(Pro()).contains("(Commands : Check)"));
    }, 90000));
    ASSERT_EQ(program.state(), QProcess::Running);

    m_lock = ::open(QFile::encodeName(home.file("korvant.ini.lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(m_lock, 0);
    ASSERT_EQ(::flock(m_lock, LOCK_EX), 0);
    program.terminate();
    // Held until the program has given up on its other values (or has ended).
    EXPECT_TRUE(WaitUntil([&] {
        return errors().contains("waiting up to") || program.state() != QProcess::Running;
    }, 90000)) << errors().toStdString();
    ::close(m_lock);
    m_lock = -1;
    ASSERT_TRUE(program.state() == QProcess::NotRunning || program.waitForFinished(90000));
    errors();
    EXPECT_EQ(StatusText("State"), "999") << said.toStdString();
    EXPECT_EQ(StatusText("IsLive"), "0");
    EXPECT_EQ(StatusText("MachineReady"), "0");

    // Every line about the lock holds its reason whole.
    const QList<QByteArray> lines = ReadWholeFile(Pro()).split('\n');
    int told = 0;
    for (const QByteArray& line : lines) {
        if (line.contains("held by another")) {
            ++told;
            EXPECT_TRUE(line.contains("korvant.ini.lock is held by another program")) << line.constData();
        }
    }
    EXPECT_GT(told, 0) << ReadWholeFile(Pro()).right(3000).constData();
}

// Leftovers of a killed run are gone after the next start: the settings
// store's temporary files (by their exact name form, readable by their owner
// only) and the instance lock's removal marker. Other files of similar names,
// such as a copy the user made, stay.
TEST_F(SettingsFileProcess, LeftoversOfAKilledRunAreRemovedAtTheNextStart)
{
    const QStringList leftovers = {"korvant.ini.k1LLed", "korvant.ini.Q9x2Ab", "Korvant3.lock.rmlock"};
    const QStringList kept = {"korvant.ini.1st", "korvant.ini.backup", "korvant.ini.Q9x2A", "notes.ini.Q9x2Ab"};
    for (const QString& name : leftovers + kept) {
        WriteWholeFile(home.file(name), "x\n");
        // A temporary file is its owner's alone; a copy the user made is not.
        QFile::setPermissions(home.file(name), leftovers.contains(name) ? QFile::ReadOwner | QFile::WriteOwner
                                                                          : QFile::ReadOwner | QFile::WriteOwner
                                                                                | QFile::ReadGroup | QFile::ReadOther);
    }
    // The marker of a process that has ended.
    QProcess ended;
    ended.start("sleep", {"0.2"});
    ASSERT_TRUE(ended.waitForStarted(10000));
    const qint64 pid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished(10000));
    WriteWholeFile(home.file("Korvant3.lock.rmlock"),
                   QByteArray::number(pid) + "\nkorvant\n" + QSysInfo::machineHostName().toUtf8() + "\n");

    KorvantProcess program({"pro", "-m"});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(WaitUntil([] { return StatusText("NewFile") == "nul"; }, kEventLimitMs));
    for (const QString& name : leftovers)
        EXPECT_FALSE(QFile::exists(home.file(name))) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(QFile::exists(home.file(name))) << name.toStdString();
    program.Quit();
    const QByteArray log = ReadWholeFile(Pro());
    EXPECT_TRUE(log.contains("(Removed korvant.ini.k1LLed, left by an earlier run)")) << log.left(3000).constData();
    EXPECT_TRUE(log.contains("(Removed Korvant3.lock.rmlock, left by an earlier run)"));
}

} // namespace
