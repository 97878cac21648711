// What the built program tells another program and the operator when things
// do not go as asked: no controller at the far end of the link, a move while
// the link is down, a close during a job run, a job file it cannot take, a
// box that opens inside the main tick. Driven as a supervising program drives
// it: remote-control values in korvant.ini, a pseudo-terminal for a serial
// controller that never answers.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include "KorvantProcess.h"
#include "ProgramMode.h"
#include "TestHome.h"
#include "RemoteAnswers.h"

namespace {

// Generous: the machines that run the tests are often busy.
constexpr int kAnswersLimitMs = 90000;
// How long a refused command is watched for anything it might still start.
constexpr int kAnswersQuietMs = 1500;

constexpr int kNoDevice = 120, kNoAnswer = 121;

// The program with its standard error kept, for what it says there.
class WatchedProgram : public QProcess {
public:
    explicit WatchedProgram(const QStringList& args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        setProcessEnvironment(env);
        setProcessChannelMode(QProcess::SeparateChannels);
        setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        start(ProgramBinary(), args);
    }
    ~WatchedProgram() override
    {
        if (state() != QProcess::NotRunning) {
            kill();
            waitForFinished(5000);
        }
    }
    bool alive() const { return state() == QProcess::Running; }
    QString errors()
    {
        m_errors += QString::fromLocal8Bit(readAllStandardError());
        return m_errors;
    }

private:
    QString m_errors;
};

// A serial device with nothing behind it: one end of a pty pair whose other
// end nobody reads or answers.
class SilentDevice {
public:
    SilentDevice()
    {
        const QString socat = QStandardPaths::findExecutable("socat");
        if (socat.isEmpty())
            return;
        device = dir.filePath("silent");
        const QString far = dir.filePath("far");
        pair.start(socat, {"-d", "-d", "pty,raw,echo=0,link=" + device, "pty,raw,echo=0,link=" + far});
        if (pair.waitForStarted())
            ready = WaitUntil([&] { return QFileInfo::exists(device) && QFileInfo::exists(far); });
    }
    ~SilentDevice()
    {
        if (pair.state() != QProcess::NotRunning) {
            pair.terminate();
            pair.waitForFinished(5000);
        }
    }
    QTemporaryDir dir;
    QProcess pair;
    QString device;
    bool ready = false;
};

class LinkAndRemoteAnswers : public ::testing::Test {
protected:
    TestHome home {true};

    void SetUp() override { WriteParameterFile(home, "korvant.KVI", {{"REGCONTROL", "1"}, {"POSTOREGISTRY", "50"}}); }

    std::string Protocol() const { return ProtocolTail(home); }
    QByteArray FullProtocol() const { return ReadWholeFile(home.file("korvant.PRO")); }

    QString WriteJob(const QByteArray& text)
    {
        const QString job = home.file("job.nc");
        WriteWholeFile(job, text);
        return job;
    }

    // Writes a command and waits until the program has answered it.
    int Command(int n, const std::function<bool()>& alive)
    {
        SetRemoteValue("Stat", QString::number(n));
        WaitUntil([&] { return StatusNumber("Stat") != n || !alive(); }, kAnswersLimitMs);
        return StatusNumber("Stat");
    }

    // True when `bad` never held while the program ran for `ms`.
    static bool StaysAway(const std::function<bool()>& bad, int ms = kAnswersQuietMs)
    {
        return !WaitUntil(bad, ms);
    }
};

// An absent device and a device that never answers: the box and standard
// error say which, on what device at what rate, and why; no question about
// firmware that nobody read.
TEST_F(LinkAndRemoteAnswers, NoControllerIsNamedWithItsDeviceAndReason)
{
    SilentDevice silent;
    if (!silent.ready)
        GTEST_SKIP() << "socat is not installed";
    const QString absent = QDir(silent.dir.path()).filePath("ttyUSB-absent");
    struct Case {
        const char* what;
        QString device;
        int code;
        QString reason;  // what standard error gives beside the device and rate
    };
    const Case cases[] = {
        {"no device", absent, kNoDevice, QStringLiteral("No such file or directory")},
        {"no answer", silent.device, kNoAnswer, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WatchedProgram program({"pro", "-serial", c.device, "-baud", "57600"});
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_TRUE(WaitUntil([&] {
            return StatusNumber("ErrorNo", 0) != 0 || StatusNumber("State") == MODE_QUESTION || !program.alive();
        }, kAnswersLimitMs)) << Protocol();
        ASSERT_TRUE(program.alive()) << program.errors().toStdString();
        EXPECT_EQ(StatusNumber("ErrorNo", 0), c.code) << "State " << StatusNumber("State") << "\n" << Protocol();
        const QString said = program.errors();
        EXPECT_TRUE(said.contains(c.device + ", 57600 Baud")) << said.toStdString();
        EXPECT_TRUE(said.contains(c.reason)) << said.toStdString();

        SetRemoteValue("ErrorQuit", "1");
        EXPECT_TRUE(WaitUntil([&] { return StatusNumber("ErrorNo", 0) == 0 || !program.alive(); }, kAnswersLimitMs));
        EXPECT_TRUE(StaysAway([&] { return StatusNumber("State") == MODE_QUESTION; }))
            << "a question followed the box\n" << Protocol();
        EXPECT_EQ(StatusNumber("MachineReady"), 0);

        SetRemoteValue("Stat", "99");
        ASSERT_TRUE(program.waitForFinished(kAnswersLimitMs)) << Protocol();
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_FALSE(FullProtocol().contains("Aufforderung FirmwareUpdate")) << Protocol();
    }
}

// With the link down, commands that would move the machine are refused with
// answer -2, and nothing runs or reports progress.
TEST_F(LinkAndRemoteAnswers, MovesAreRefusedWhileTheLinkIsDown)
{
    SilentDevice silent;
    if (!silent.ready)
        GTEST_SKIP() << "socat is not installed";
    const QString job = WriteJob("G90 G21\nG1 X20 Y10 F3000\nG1 X20 Y20\nM30\n");
    WatchedProgram program({"pro", "-serial", silent.device, job});
    ASSERT_TRUE(program.waitForStarted());
    const auto alive = [&] { return program.alive(); };
    ASSERT_TRUE(WaitUntil([&] { return StatusNumber("ErrorNo", 0) == kNoAnswer || !alive(); }, kAnswersLimitMs))
        << Protocol();
    SetRemoteValue("ErrorQuit", "1");
    ASSERT_TRUE(WaitUntil([&] {
        return (StatusNumber("State") == MODE_JOB_LOADED && StatusNumber("ErrorNo", 0) == 0
                && StatusText("CurrentNCFile") == job) || !alive();
    }, kAnswersLimitMs)) << "State " << StatusNumber("State") << "\n" << Protocol();

    for (int command : {3, 5, 9}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(Command(command, alive), kAnswerRefused) << Protocol();
        EXPECT_TRUE(StaysAway([] {
            const int state = StatusNumber("State");
            return state == MODE_JOB_RUN || state == MODE_HOMING || state == MODE_MOVE_TO_POSITION
                   || StatusNumber("CurrentJobProgress", 0) != 0;
        })) << "State " << StatusNumber("State") << "\n" << Protocol();
        EXPECT_EQ(StatusNumber("Stat"), kAnswerRefused) << "the refusal rests until the next command";
    }
    SetRemoteValue("Stat", "99");
    ASSERT_TRUE(program.waitForFinished(kAnswersLimitMs));
    EXPECT_TRUE(FullProtocol().contains("Registry Command=3 refused: the controller is offline")) << Protocol();
}

// Close while a job runs: refused, and the job goes on; after the run the
// same command closes the program.
TEST_F(LinkAndRemoteAnswers, CloseDuringAJobRunIsRefusedAndAfterTheRunCloses)
{
    // Long moves: minutes of machine time, stopped by the test.
    QByteArray moves = "G90 G21\n";
    for (int i = 1; i <= 10; ++i)
        moves += "G1 X" + QByteArray::number(i % 2 ? 190 : 0) + " Y" + QByteArray::number(10 * i) + " F300\n";
    const QString job = WriteJob(moves + "M30\n");
    KorvantProcess program({"pro", job});
    ASSERT_TRUE(program.waitForStarted());
    const auto alive = [&] { return program.state() == QProcess::Running; };
    ASSERT_TRUE(ReachJobLoaded(program, job, kAnswersLimitMs)) << Protocol();

    ASSERT_EQ(Command(3, alive), kAnswerAccepted);
    ASSERT_TRUE(WaitUntil([] { return StatusNumber("State") == MODE_JOB_RUN; }, kAnswersLimitMs)) << Protocol();
    EXPECT_EQ(Command(99, alive), kAnswerRefused) << Protocol();
    EXPECT_TRUE(StaysAway([&] { return !alive() || StatusNumber("State") != MODE_JOB_RUN; }))
        << "the run went on: State " << StatusNumber("State") << "\n" << Protocol();

    ASSERT_EQ(Command(4, alive), kAnswerAccepted);
    ASSERT_TRUE(WaitUntil([] { return StatusNumber("State") == MODE_JOB_LOADED; }, kAnswersLimitMs)) << Protocol();
    SetRemoteValue("Stat", "99");
    ASSERT_TRUE(program.waitForFinished(kAnswersLimitMs)) << "State " << StatusNumber("State") << "\n" << Protocol();
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(StatusNumber("State"), 999);
}

// A job file handed over that cannot be taken leaves no job loaded: what the
// values say is loaded (nothing) is what a start runs (nothing).
TEST_F(LinkAndRemoteAnswers, ARefusedHandOverLeavesNoJobToStart)
{
    const QString job = WriteJob("G90 G21\nG1 X20 Y10 F3000\nM30\n");
    KorvantProcess program({"pro", job});
    ASSERT_TRUE(program.waitForStarted());
    const auto alive = [&] { return program.state() == QProcess::Running; };
    ASSERT_TRUE(ReachJobLoaded(program, job, kAnswersLimitMs)) << Protocol();

    const QString folder = home.file("not-a-job");
    ASSERT_TRUE(QDir().mkpath(folder));
    SetRemoteValue("NewFile", folder);
    ASSERT_TRUE(WaitUntil([] { return StatusText("NewFile") == "nul"; }, kAnswersLimitMs));
    EXPECT_TRUE(WaitUntil([] { return StatusNumber("State") == MODE_IDLE; }, kAnswersLimitMs))
        << "State " << StatusNumber("State") << "\n" << Protocol();
    EXPECT_EQ(StatusText("CurrentNCFile"), "");

    EXPECT_EQ(Command(3, alive), 0) << "a start with no job loaded";
    EXPECT_TRUE(StaysAway([] {
        return StatusNumber("State") == MODE_JOB_RUN || StatusNumber("CurrentJobProgress", 0) != 0;
    })) << Protocol();
    SetRemoteValue("Stat", "99");
    ASSERT_TRUE(program.waitForFinished(kAnswersLimitMs));
}

// The box that refuses a job named on the command line opens inside the main
// tick: the tick and the remote interface go on while it is up. State says
// 14, the life sign comes back, ErrorQuit answers it, or command 99 ends the
// program through it.
TEST_F(LinkAndRemoteAnswers, ABoxOpenedInTheTickKeepsTheRemoteInterface)
{
    enum class End { ErrorQuit, Close };
    for (End end : {End::ErrorQuit, End::Close}) {
        SCOPED_TRACE(end == End::ErrorQuit ? "ErrorQuit" : "command 99");
        const QString folder = home.file("a-folder");
        ASSERT_TRUE(QDir().mkpath(folder));
        KorvantProcess program({"pro", folder});
        ASSERT_TRUE(program.waitForStarted());
        const auto alive = [&] { return program.state() == QProcess::Running; };
        ASSERT_TRUE(WaitUntil([&] { return StatusNumber("ErrorNo") == 9 || !alive(); }, kAnswersLimitMs)) << Protocol();
        SetRemoteValue("ErrorQuit", "1");

        ASSERT_TRUE(WaitUntil([] { return StatusNumber("State") == MODE_QUESTION; }, kAnswersLimitMs))
            << "State " << StatusNumber("State") << "\n" << Protocol();
        SetRemoteValue("IsLive", "0");
        EXPECT_TRUE(WaitUntil([] { return StatusNumber("IsLive") == 1; }, kAnswersLimitMs)) << "the life sign stopped";

        if (end == End::ErrorQuit) {
            SetRemoteValue("ErrorQuit", "1");
            EXPECT_TRUE(WaitUntil([] { return StatusNumber("State") == MODE_IDLE; }, kAnswersLimitMs))
                << "State " << StatusNumber("State") << "\n" << Protocol();
            EXPECT_TRUE(alive());
            SetRemoteValue("Stat", "99");
        } else {
            SetRemoteValue("Stat", "99");
        }
        ASSERT_TRUE(program.waitForFinished(kAnswersLimitMs)) << "State " << StatusNumber("State") << "\n" << Protocol();
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(StatusNumber("State"), 999);
        EXPECT_TRUE(FullProtocol().contains("Job file refused")) << Protocol();
    }
}

} // namespace
