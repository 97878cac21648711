// What a supervising program gets from the built program when it writes its
// commands at moments the program cannot act on them: during a job run,
// before the program started, with the listing window open. Driven as such a
// program drives it: remote-control values in korvant.ini written by the
// shipped writer, the answers and states read back, and the lines the program
// sent to the built-in engine read from its protocol log.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <climits>
#include <gtest/gtest.h>

#include "KorvantProcess.h"
#include "ProgramMode.h"
#include "TestHome.h"
#include "RemoteAnswers.h"

namespace {

// Generous: the machines that run the tests are often busy.
constexpr int kSupervisorLimitMs = 90000;
// How long a refused command is watched for anything it might still start.
constexpr int kSupervisorQuietMs = 2000;


class SupervisorCommands : public ::testing::Test {
protected:
    TestHome home {true};

    void Parameters(const ParameterValues& more = {})
    {
        ParameterValues values = {{"REGCONTROL", "1"}, {"POSTOREGISTRY", "50"}};
        values += more;
        WriteParameterFile(home, "korvant.KVI", values);
    }
    std::string Protocol() const { return ProtocolTail(home); }
    QByteArray FullProtocol() const { return ReadWholeFile(home.file("korvant.PRO")); }
    QString WriteJob(const QByteArray& text)
    {
        const QString job = home.file("job.nc");
        WriteWholeFile(job, text);
        return job;
    }
    // Writes a command and waits until the program has answered it.
    static int Command(int n, const std::function<bool()>& alive)
    {
        SetRemoteValue("Stat", QString::number(n));
        WaitUntil([&] { return StatusNumber("Stat") != n || !alive(); }, kSupervisorLimitMs);
        return StatusNumber("Stat");
    }
    // True when `bad` never held while the program ran for `ms`.
    static bool StaysAway(const std::function<bool()>& bad, int ms = kSupervisorQuietMs) { return !WaitUntil(bad, ms); }
    // The protocol from the first line that contains `mark` on.
    QByteArray ProtocolAfter(const QByteArray& mark) const
    {
        const QByteArray all = FullProtocol();
        const qsizetype at = all.indexOf(mark);
        return at < 0 ? QByteArray() : all.mid(at);
    }
};

// Commands that would move the machine, written while a job runs, are refused
// at once and never carried out: no second run of the job when it ends, no
// move to the park position after it.
TEST_F(SupervisorCommands, MovesWrittenDuringARunAreRefusedAtOnceAndNotCarriedOutAfterIt)
{
    Parameters();
    // About five seconds of machine time.
    const QString job = WriteJob("G90 G21\nG1 X10 Y10 F600\nG1 X40 Y10\nG1 X40 Y30\nM30\n");
    KorvantProcess program({"pro", job});
    ASSERT_TRUE(program.waitForStarted());
    const auto alive = [&] { return program.state() == QProcess::Running; };
    ASSERT_TRUE(ReachJobLoaded(program, job, kSupervisorLimitMs)) << Protocol();

    ASSERT_EQ(Command(3, alive), kAnswerAccepted);
    ASSERT_TRUE(WaitUntil([] { return StatusNumber("State") == MODE_JOB_RUN; }, kSupervisorLimitMs)) << Protocol();
    for (int command : {3, 9, 5}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(Command(command, alive), kAnswerRefused) << "State " << StatusNumber("State") << "\n" << Protocol();
    }
    ASSERT_TRUE(WaitUntil([] {
        return StatusNumber("State") == MODE_JOB_LOADED && StatusNumber("CurrentJobProgress") == 100;
    }, kSupervisorLimitMs)) << Protocol();
    EXPECT_TRUE(StaysAway([] {
        const int state = StatusNumber("State");
        return state == MODE_JOB_RUN || state == MODE_MOVE_TO_POSITION || state == MODE_HOMING;
    })) << "State " << StatusNumber("State") << "\n" << Protocol();
    EXPECT_EQ(StatusNumber("Stat"), kAnswerRefused) << "the refusal rests";

    SetRemoteValue("Stat", "99");
    ASSERT_TRUE(program.waitForFinished(kSupervisorLimitMs)) << Protocol();
    const QByteArray all = FullProtocol();
    EXPECT_EQ(all.count("(Start job)"), 1) << "a second run";
    EXPECT_TRUE(all.contains("(Registry Command=3 refused: busy in job run)")) << Protocol();
    EXPECT_TRUE(all.contains("(Registry Command=9 refused: busy in job run)")) << Protocol();
    const QByteArray afterRun = ProtocolAfter("(End job)");
    ASSERT_FALSE(afterRun.isEmpty());
    for (const char* line : {"(Parken Button)", "(Position move", "(Start job)", "(Commands : Referenzfahrt"})
        EXPECT_FALSE(afterRun.contains(line)) << line << "\n" << afterRun.right(3000).constData();
}

// A command left in the settings file from before the start is not carried
// out by the new run, and 7 is a command like any other: answered and logged.
TEST_F(SupervisorCommands, CommandsLeftFromBeforeTheStartAreClearedAndSevenIsAnswered)
{
    Parameters();
    struct Case {
        const char* left;
        const char* mustNotLog;
    };
    const Case cases[] = {{"9", "(Registry Command=9)"}, {"50", "(Registry Command=50)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        SetRemoteValue("Stat", QString::fromLatin1(c.left));
        KorvantProcess program({"pro"});
        ASSERT_TRUE(program.waitForStarted());
        const auto alive = [&] { return program.state() == QProcess::Running; };
        ASSERT_TRUE(WaitUntil([&] { return StatusNumber("ErrorNo") == 9 || !alive(); }, kSupervisorLimitMs)) << Protocol();
        SetRemoteValue("ErrorQuit", "1");
        ASSERT_TRUE(WaitUntil([&] {
            return (StatusNumber("State") == MODE_IDLE && StatusNumber("ErrorNo") == 0) || !alive();
        }, kSupervisorLimitMs)) << Protocol();
        EXPECT_TRUE(StaysAway([] {
            const int state = StatusNumber("State");
            return state == MODE_MOVE_TO_POSITION || state == MODE_HOMING;
        })) << "State " << StatusNumber("State") << "\n" << Protocol();
        EXPECT_EQ(StatusNumber("Stat"), 0);
        EXPECT_EQ(StatusNumber("Command"), 0);

        EXPECT_EQ(Command(7, alive), 0) << Protocol();
        SetRemoteValue("Stat", "99");
        ASSERT_TRUE(program.waitForFinished(kSupervisorLimitMs)) << Protocol();
        const QByteArray all = FullProtocol();
        EXPECT_FALSE(all.contains(c.mustNotLog)) << Protocol();
        EXPECT_FALSE(all.contains("(Parken Button)")) << Protocol();
        EXPECT_TRUE(all.contains("(Registry Command=7)")) << Protocol();
    }
}

// The program listing window is a window of its own: with it open, command 99
// still ends the program, and the end's work runs (State 999, IsLive 0).
TEST_F(SupervisorCommands, CloseEndsTheProgramWithTheListingWindowOpen)
{
    Parameters({{"NCFENSTER", "1"}});
    const QString job = WriteJob("G90 G21\nG1 X10 Y10 F3000\nG1 X20 Y10\nM30\n");
    KorvantProcess program({"pro", job});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(ReachJobLoaded(program, job, kSupervisorLimitMs)) << Protocol();
    ASSERT_TRUE(WaitUntil([&] { return FullProtocol().contains("(Open FileList - Ende)"); }, kSupervisorLimitMs))
        << "the listing window did not open\n" << Protocol();

    SetRemoteValue("Stat", "99");
    ASSERT_TRUE(program.waitForFinished(30000))
        << "the program stayed: State " << StatusNumber("State") << ", IsLive " << StatusNumber("IsLive") << "\n"
        << Protocol();
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(StatusNumber("State"), 999);
    EXPECT_EQ(StatusNumber("IsLive"), 0);
    EXPECT_TRUE(FullProtocol().contains("(SavePositionMainWindow ok)"));
}

// The listing's marked line, and CurrentJobCommandNo with it, follow the line
// the machine executes past an arc of a G-code job to the job's last move.
TEST_F(SupervisorCommands, TheMarkedLineFollowsTheRunPastAnArc)
{
    Parameters({{"NCFENSTER", "1"}});
    // Line 4 is the arc; lines 5 and 6 take seconds each.
    const QString job = WriteJob("G90 G21\nG1 X10 Y10 F1200\nG1 X20 Y10\nG2 X30 Y20 I10 J0\n"
                                 "G1 X30 Y40 F300\nG1 X50 Y40\nM30\n");
    KorvantProcess program({"pro", job});
    ASSERT_TRUE(program.waitForStarted());
    const auto alive = [&] { return program.state() == QProcess::Running; };
    ASSERT_TRUE(ReachJobLoaded(program, job, kSupervisorLimitMs)) << Protocol();
    ASSERT_TRUE(WaitUntil([&] { return FullProtocol().contains("(Open FileList - Ende)"); }, kSupervisorLimitMs));

    ASSERT_EQ(Command(3, alive), kAnswerAccepted);
    ASSERT_TRUE(WaitUntil([] { return StatusNumber("State") == MODE_JOB_RUN; }, kSupervisorLimitMs)) << Protocol();
    QList<int> seen;
    ASSERT_TRUE(WaitUntil([&] {
        const int line = StatusNumber("CurrentJobCommandNo");
        if (line != INT_MIN && (seen.isEmpty() || seen.last() != line))
            seen.append(line);
        return StatusNumber("State") == MODE_JOB_LOADED && StatusNumber("CurrentJobProgress") == 100;
    }, kSupervisorLimitMs)) << Protocol();
    QString shown;
    for (int line : seen)
        shown += QString::number(line) + ' ';
    EXPECT_TRUE(seen.contains(4)) << shown.toStdString();
    EXPECT_TRUE(seen.contains(5)) << "the line after the arc: " << shown.toStdString();
    EXPECT_TRUE(seen.contains(6)) << "the last move: " << shown.toStdString();

    SetRemoteValue("Stat", "99");
    EXPECT_TRUE(program.waitForFinished(kSupervisorLimitMs));
}

// The operating counters count what a job does on the built-in engine: the
// spindle's and the coolant's time and switch-ons from the job's own M3 ... M5
// and M8 ... M9, and the run in TNcSt with its duration in TNcTime.
TEST_F(SupervisorCommands, AFinishedRunCountsInTheOperatingCounters)
{
    Parameters();
    // A few seconds of machine time with the spindle and the coolant on.
    const QString job = WriteJob("G90 G21\nM3 S1000\nM8\nG1 X10 Y10 F600\nG1 X40 Y10\nM9\nM5\nG0 X0 Y0\nM30\n");
    KorvantProcess program({"pro", job});
    ASSERT_TRUE(program.waitForStarted());
    const auto alive = [&] { return program.state() == QProcess::Running; };
    ASSERT_TRUE(ReachJobLoaded(program, job, kSupervisorLimitMs)) << Protocol();
    ASSERT_TRUE(WaitUntil([] { return StatusNumber("TNcTime") == -1; }, kSupervisorLimitMs))
        << "the job's load resets the run counters: TNcTime " << StatusNumber("TNcTime");
    // A home of its own: every total starts at 0 (a missing value reads as none).
    for (const char* name : {"TSpTime", "TSpSt", "TKuTime", "TKuSt"})
        ASSERT_LE(StatusNumber(name), 0) << name;

    ASSERT_EQ(Command(3, alive), kAnswerAccepted);
    ASSERT_TRUE(WaitUntil([] { return StatusNumber("State") == MODE_JOB_RUN; }, kSupervisorLimitMs)) << Protocol();
    ASSERT_TRUE(WaitUntil([] {
        return StatusNumber("State") == MODE_JOB_LOADED && StatusNumber("CurrentJobProgress") == 100;
    }, kSupervisorLimitMs)) << Protocol();
    // Saved once a second.
    EXPECT_TRUE(WaitUntil([] { return StatusNumber("TNcSt") == 1; }, kSupervisorLimitMs)) << "TNcSt " << StatusNumber("TNcSt");
    EXPECT_GE(StatusNumber("TNcTime"), 2) << "the run's seconds";
    // The spindle and the coolant ran for the two cuts, about four seconds.
    EXPECT_TRUE(WaitUntil([] { return StatusNumber("TSpTime") >= 2 && StatusNumber("TKuTime") >= 2; }, kSupervisorLimitMs))
        << "TSpTime " << StatusNumber("TSpTime") << ", TKuTime " << StatusNumber("TKuTime");
    EXPECT_EQ(StatusNumber("TSpSt"), 1);
    EXPECT_EQ(StatusNumber("TKuSt"), 1);
    EXPECT_GE(StatusNumber("TMaTime"), 2) << "the seconds the machine moved";
    EXPECT_GE(StatusNumber("TOpTime"), StatusNumber("TMaTime")) << "the seconds the program ran";
    // Both went off with the job's M9 and M5, before its last move.
    const int spindleSeconds = StatusNumber("TSpTime");
    EXPECT_TRUE(StaysAway([&] { return StatusNumber("TSpTime") != spindleSeconds; }))
        << "the spindle counts on after the run";

    SetRemoteValue("Stat", "99");
    EXPECT_TRUE(program.waitForFinished(kSupervisorLimitMs));
}

// With SELPING a supervising program sets the feed override a run starts
// with (StartSpdOvr, taken once and cleared) and steps it during the run
// (IncDecSpdOvr, taken and cleared); CurrentSpdOvr says the override in force
// and the engine is sent it. Its commands then come through Command.
TEST_F(SupervisorCommands, TheFeedOverrideOfARunIsSetAndSteppedFromOutside)
{
    Parameters({{"SELPING", "1"}, {"OVRRESET", "3"}});
    // About ten seconds of machine time at the override.
    const QString job = WriteJob("G90 G21\nG1 X10 Y10 F300\nG1 X40 Y10\nG1 X40 Y30\nG1 X0 Y30\nM30\n");
    KorvantProcess program({"pro", job});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(ReachJobLoaded(program, job, kSupervisorLimitMs)) << Protocol();

    SetRemoteValue("StartSpdOvr", "150");
    SetRemoteValue("Command", "3");
    ASSERT_TRUE(WaitUntil([] { return StatusNumber("State") == MODE_JOB_RUN; }, kSupervisorLimitMs)) << Protocol();
    EXPECT_TRUE(WaitUntil([] { return StatusNumber("CurrentSpdOvr") == 150; }, kSupervisorLimitMs))
        << "CurrentSpdOvr " << StatusNumber("CurrentSpdOvr");
    EXPECT_EQ(StatusNumber("StartSpdOvr"), 0) << "taken once";

    SetRemoteValue("IncDecSpdOvr", "1");
    EXPECT_TRUE(WaitUntil([] { return StatusNumber("CurrentSpdOvr") == 155; }, kSupervisorLimitMs))
        << "CurrentSpdOvr " << StatusNumber("CurrentSpdOvr");
    EXPECT_EQ(StatusNumber("IncDecSpdOvr"), 0);
    SetRemoteValue("IncDecSpdOvr", "-1");
    EXPECT_TRUE(WaitUntil([] { return StatusNumber("CurrentSpdOvr") == 150; }, kSupervisorLimitMs))
        << "CurrentSpdOvr " << StatusNumber("CurrentSpdOvr");
    ASSERT_EQ(StatusNumber("State"), MODE_JOB_RUN) << "the steps came after the run";

    ASSERT_TRUE(WaitUntil([] {
        return StatusNumber("State") == MODE_JOB_LOADED && StatusNumber("CurrentJobProgress") == 100;
    }, kSupervisorLimitMs)) << Protocol();
    SetRemoteValue("Command", "99");
    ASSERT_TRUE(program.waitForFinished(kSupervisorLimitMs)) << Protocol();
    const QByteArray all = FullProtocol();
    EXPECT_TRUE(all.contains("(Registry StartSpdOvr)")) << Protocol();
    EXPECT_EQ(all.count("(Registry IncDecSpdOvr)"), 2) << Protocol();
    for (const char* line : {"@O150", "@O155"})
        EXPECT_TRUE(all.contains(line)) << line << "\n" << Protocol();
}

// A remote work-offset selection with a job loaded presses the work-offset
// button until the offset is reached and then moves to its zero point; a
// question the program asks on the way (here the close's question about the
// changed parameters) names itself in the protocol log.
TEST_F(SupervisorCommands, RemoteWorkOffsetWithAJobLoadedReachesTheOffsetAndTheQuestionsAreLogged)
{
    Parameters({{"USEMULTIPLE0", "1"}});
    const QString job = WriteJob("G90 G21\nG1 X10 Y10 F3000\nG1 X20 Y10\nM30\n");
    KorvantProcess program({"pro", job});
    ASSERT_TRUE(program.waitForStarted());
    const auto alive = [&] { return program.state() == QProcess::Running; };
    ASSERT_TRUE(ReachJobLoaded(program, job, kSupervisorLimitMs)) << Protocol();

    EXPECT_EQ(Command(56, alive), 0) << Protocol();
    // The answer comes before the presses and the move: let them begin (a
    // quick machine may already be done), then wait for their end.
    WaitUntil([] { return StatusNumber("State") != MODE_JOB_LOADED; }, 10000);
    ASSERT_TRUE(WaitUntil([] { return StatusNumber("State") == MODE_JOB_LOADED; }, kSupervisorLimitMs))
        << "State " << StatusNumber("State") << "\n" << Protocol();
    // The state may be read before the selection's move has begun: a close
    // refused while the move runs is written again once it has ended.
    for (int tries = 0; tries < 20 && Command(99, alive) == kAnswerRefused; ++tries)
        ASSERT_TRUE(WaitUntil([] { return StatusNumber("State") == MODE_JOB_LOADED; }, kSupervisorLimitMs));
    // The selection changed the parameters: the close asks about saving them.
    ASSERT_TRUE(WaitUntil([&] { return StatusNumber("State") == MODE_QUESTION || !alive(); }, kSupervisorLimitMs));
    SetRemoteValue("ErrorQuit", "2");
    ASSERT_TRUE(program.waitForFinished(kSupervisorLimitMs)) << "State " << StatusNumber("State") << "\n" << Protocol();
    const QByteArray all = FullProtocol();
    for (const char* line : {"(Nullpunkt-Button G55)", "(Nullpunkt-Button G56)", "(Position move end)"})
        EXPECT_TRUE(all.contains(line)) << line << "\n" << Protocol();
    EXPECT_FALSE(all.contains("(Nullpunkt-Button G57)")) << "pressed past the offset";
    EXPECT_TRUE(all.contains("(Frage 1: ")) << "the question is not named\n" << Protocol();
}

} // namespace
