// The built program pointed at a serial controller: the far end of a
// pseudo-terminal pair (socat) plays the controller with scripted replies.
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "ControllerAnswers.h"
#include "KorvantProcess.h"
#include "ProgramMode.h"
#include "TestHome.h"

namespace {

constexpr int kSerialLimitMs = 60000;

// A controller that acknowledges every line with a CR and answers the queries
// the program makes. After each path command it reports motion for a while,
// so that a job is still running when the test stops it.
class ScriptedController {
public:
    explicit ScriptedController(const QString& device, int busyMsPerMove)
        : m_busyMsPerMove(busyMsPerMove)
    {
        m_fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        if (m_fd < 0)
            return;
        termios tio {};
        if (::tcgetattr(m_fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(m_fd, TCSANOW, &tio);
        }
        m_thread = std::thread([this] { Serve(); });
    }
    ~ScriptedController()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool open() const { return m_fd >= 0; }

    QList<QByteArray> lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    bool received(const QByteArray& line) const { return lines().contains(line); }
    int count(const std::function<bool(const QByteArray&)>& match) const
    {
        int n = 0;
        for (const QByteArray& line : lines())
            n += match(line) ? 1 : 0;
        return n;
    }

private:
    using Clock = std::chrono::steady_clock;

    void Serve()
    {
        QByteArray pending;
        while (!m_stop) {
            pollfd p {m_fd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN))
                continue;
            char buf[512];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                continue;
            pending.append(buf, int(n));
            int cr;
            while ((cr = pending.indexOf('\r')) >= 0) {
                QByteArray line = pending.left(cr);
                pending.remove(0, cr + 1);
                // Single command bytes (below blank) may stand ahead of a line.
                while (!line.isEmpty() && uint8_t(line[0]) < 0x20)
                    line.remove(0, 1);
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_lines.append(line);
                }
                const QByteArray reply = Answer(line);
                [[maybe_unused]] ssize_t w = ::write(m_fd, reply.constData(), size_t(reply.size()));
            }
        }
    }

    bool Busy() const { return Clock::now() < m_busyUntil; }

    QByteArray Answer(const QByteArray& line)
    {
        if (line == "@M")
            return "@M00\r";
        if (line == "@V1")
            return "@V1.80/63E\r";  // a serial controller family without a start-up warning
        if (line.startsWith("@V"))
            return "@V0\r";
        if (line == "@X")
            // Referenced; busy while a move lasts.
            return Busy() ? "@X14\r" : "@X04\r";
        if (line == "@N0") {
            m_blocks = 0;
            return "\r";
        }
        if (line == "@N")
            return "@N" + QByteArray::number(m_blocks) + '\r';
        if (line == "@B") {
            m_busyUntil = Clock::now();
            return "\r";
        }
        if (line.startsWith("@P"))
            return line + "0\r";
        if (line.startsWith('&'))
            return PlainQueryAnswer(line);
        if (line.startsWith('E')) {
            ++m_blocks;
            m_busyUntil = std::max(m_busyUntil, Clock::now()) + std::chrono::milliseconds(m_busyMsPerMove);
        }
        return "\r";
    }

    int m_fd = -1;
    int m_busyMsPerMove;
    int m_blocks = 0;
    Clock::time_point m_busyUntil = Clock::now();
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_lines;
};

class SerialController : public ::testing::Test {
protected:
    TestHome home {true};
    QTemporaryDir ptys;
    QProcess pair;
    QString programEnd, controllerEnd;

    void SetUp() override
    {
        const QString socat = QStandardPaths::findExecutable("socat");
        if (socat.isEmpty())
            GTEST_SKIP() << "socat is not installed";
        programEnd = ptys.filePath("korvant-side");
        controllerEnd = ptys.filePath("controller-side");
        pair.start(socat, {"-d", "-d", "pty,raw,echo=0,link=" + programEnd, "pty,raw,echo=0,link=" + controllerEnd});
        ASSERT_TRUE(pair.waitForStarted());
        ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(programEnd) && QFileInfo::exists(controllerEnd); }));
        WriteParameterFile(home, "korvant.KVI",
                           {{"REGCONTROL", "1"}, {"POSTOREGISTRY", "50"}, {"AI", "1"}, {"MX", "200000"},
                            {"MY", "200000"}, {"NZ", "-10000"},
                            // The scripted controller is a thread of this test: on a busy machine
                            // it may answer late, which a real controller never does.
                            {"TOP", "20000"}});
    }
    void TearDown() override
    {
        if (pair.state() != QProcess::NotRunning) {
            pair.terminate();
            pair.waitForFinished(5000);
        }
    }

    std::string Protocol() const { return ProtocolTail(home); }

    QString WriteJob()
    {
        const QString job = home.file("short.nc");
        WriteWholeFile(job, "G90 G21\nG0 X10 Y10\nG1 X20 Y10 F3000\nG1 X20 Y20\nG1 X10 Y20\nG1 X10 Y10\nM30\n");
        return job;
    }
};

// Start-up check, a short job to its end, the end of the program: all over the
// serial device, with the rate from the command line.
TEST_F(SerialController, StartupCheckAndAShortJobRunOverTheSerialDevice)
{
    ScriptedController controller(controllerEnd, 5);
    ASSERT_TRUE(controller.open());
    const QString job = WriteJob();
    KorvantProcess program({"pro", "-serial", programEnd, "-baud", "57600", job});
    ASSERT_TRUE(program.waitForStarted());
    const auto alive = [&] { return program.state() == QProcess::Running; };

    // The controller named itself with a known letter: no start-up error, the
    // job loads at once.
    ASSERT_TRUE(WaitUntil([&] {
        return (StatusNumber("State") == MODE_JOB_LOADED && StatusText("CurrentNCFile") == job)
               || StatusNumber("ErrorNo", 0) != 0 || !alive();
    }, kSerialLimitMs)) << Protocol();
    ASSERT_TRUE(alive());
    ASSERT_EQ(StatusNumber("ErrorNo", 0), 0) << Protocol();
    const QByteArray log = ReadWholeFile(home.file("korvant.PRO"));
    EXPECT_TRUE(log.contains("(Link: serial " + programEnd.toLocal8Bit() + " at 57600 baud)")) << Protocol();
    for (const char* query : {"@M", "@V1", "&ZX"})
        EXPECT_TRUE(controller.received(query)) << query;

    SetRemoteValue("Stat", "3");
    ASSERT_TRUE(WaitUntil([&] {
        return (StatusNumber("CurrentJobProgress") == 100 && StatusNumber("State") == MODE_JOB_LOADED)
               || StatusNumber("ErrorNo", 0) != 0 || StatusNumber("State") == MODE_QUESTION || !alive();
    }, kSerialLimitMs)) << "State " << StatusNumber("State") << "\n" << Protocol();
    ASSERT_TRUE(alive());
    EXPECT_EQ(StatusNumber("ErrorNo", 0), 0) << Protocol();
    EXPECT_EQ(StatusNumber("CurrentJobProgress"), 100);
    EXPECT_TRUE(controller.received("@N0"));
    EXPECT_GE(controller.count([](const QByteArray& l) { return l.startsWith('E'); }), 5)
        << "every move of the job went to the controller";

    SetRemoteValue("Stat", "99");
    ASSERT_TRUE(program.waitForFinished(kSerialLimitMs));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(ReadWholeFile(home.file("korvant.PRO")).contains("End job")) << Protocol();
}

// A stop while the controller still moves: the program tells it to break off
// and returns to the loaded job.
TEST_F(SerialController, StopBreaksOffARunningJob)
{
    ScriptedController controller(controllerEnd, 3000);
    ASSERT_TRUE(controller.open());
    const QString job = WriteJob();
    KorvantProcess program({"pro", "-serial=" + programEnd, job});
    ASSERT_TRUE(program.waitForStarted());
    const auto alive = [&] { return program.state() == QProcess::Running; };
    ASSERT_TRUE(WaitUntil([&] {
        return (StatusNumber("State") == MODE_JOB_LOADED && StatusText("CurrentNCFile") == job)
               || StatusNumber("ErrorNo", 0) != 0 || !alive();
    }, kSerialLimitMs)) << Protocol();
    ASSERT_EQ(StatusNumber("ErrorNo", 0), 0) << Protocol();
    EXPECT_TRUE(ReadWholeFile(home.file("korvant.PRO")).contains(" at 115200 baud)")) << "the machine's rate (CB 5)";

    SetRemoteValue("Stat", "3");
    ASSERT_TRUE(WaitUntil([&] {
        return controller.count([](const QByteArray& l) { return l.startsWith('E'); }) > 0 || !alive();
    }, kSerialLimitMs)) << Protocol();
    ASSERT_EQ(StatusNumber("State"), MODE_JOB_RUN);
    SetRemoteValue("Stat", "4");
    ASSERT_TRUE(WaitUntil([&] {
        return StatusNumber("State") == MODE_JOB_LOADED || StatusNumber("State") == MODE_QUESTION || !alive();
    }, kSerialLimitMs)) << "State " << StatusNumber("State") << "\n" << Protocol();
    ASSERT_TRUE(alive());
    EXPECT_EQ(StatusNumber("State"), MODE_JOB_LOADED) << Protocol();
    EXPECT_TRUE(controller.received("@B")) << "the controller was told to break off";
    EXPECT_LT(StatusNumber("CurrentJobProgress"), 100);

    SetRemoteValue("Stat", "99");
    ASSERT_TRUE(program.waitForFinished(kSerialLimitMs));
    EXPECT_EQ(program.exitCode(), 0);
}

// The machine's own parameter file chooses the port and its rate; a device
// that is not there is named in the protocol with the reason.
TEST(SerialControllerChoice, MachineFileChoosesThePort)
{
    const QString device = QStringLiteral("/dev/ttyUSB3");
    if (QFileInfo::exists(device))
        GTEST_SKIP() << device.toStdString() << " exists on this machine";
    TestHome home(true);
    WriteParameterFile(home, "korvant.KVI", {{"CC", "8"}, {"CB", "1"}});
    KorvantProcess program({"pro"});
    ASSERT_TRUE(program.waitForStarted());
    const QByteArray expected = "(Link: serial " + device.toLocal8Bit() + " at 9600 baud cannot be opened: ";
    EXPECT_TRUE(WaitUntil([&] {
        return ReadWholeFile(home.file("korvant.PRO")).contains(expected) || program.state() != QProcess::Running;
    }, kSerialLimitMs)) << ProtocolTail(home);
    EXPECT_EQ(program.state(), QProcess::Running);
    program.Quit();
    EXPECT_EQ(program.exitCode(), 0);
}

} // namespace
