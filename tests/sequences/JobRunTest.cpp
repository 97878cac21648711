// The job run (mode 7) against a scripted controller: start queue, streamed
// lines, stop and resume, restart, repeats, error stop and time-outs.
#include <gtest/gtest.h>

#include <algorithm>

#include "JobRunFixture.h"
#include "core/ConnectionStatus.h"
#include "core/MachineSettings.h"
#include "core/MachineStatusView.h"
#include "core/ProtocolLog.h"
#include "core/ControllerFlags.h"
#include "core/MachineState.h"
#include "core/ModeRegistry.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/Registry.h"
#include "core/Units.h"
#include "files/MacroFiles.h"
#include "job/DataFormats.h"
#include "job/RunCursor.h"
#include "link/LinkState.h"
#include "link/MessageQueue.h"
#include "sequences/jobrun/JobRun.h"
#include "sequences/jobrun/JobPanel.h"
#include "link/MachineStatus.h"

namespace {

const QByteArray kSquare =
    "* KORVANT DATA\n"
    "T 1\n"
    "M 10000 10000\n"
    "L 20000 10000\n"
    "L 20000 20000\n"
    "L 10000 20000\n"
    "T 0\n";

// Lines must appear in this order (others may lie between).
void ExpectSentInOrder(const std::vector<std::string>& sent, const std::vector<std::string>& wanted)
{
    size_t at = 0;
    for (const std::string& w : wanted) {
        while (at < sent.size() && sent[at] != w)
            ++at;
        ASSERT_LT(at, sent.size()) << "missing or out of order: " << w;
        ++at;
    }
}

TEST_F(JobRunTest, DataJobStreamsFromStartQueueToEnd)
{
    LoadDataJob(kSquare);
    StartRun();
    ASSERT_TRUE(RunToEnd());
    const auto& sent = controller->lines;
    // The start queue, one line per reply, ends with path mode and a status poll.
    ExpectSentInOrder(sent, {"@M0", "#C2,4", "#C14,1", "#C43,1", "@N0", "@I176", "@I175", "@M2", "@X"});
    // Spindle on at the start, then the square: rapid, pen down, first cut
    // with its speed set, bare cuts, pen up.
    ExpectSentInOrder(sent, {"A51", "E", "V2,X10000,Y10000", "E", "A53", "V3,Z0", "C08", "W10", "V101,Z1000",
                         "E", "V201,X20000,Y10000", "E", "X20000,Y20000", "E", "X10000,Y20000", "A59",
                         "C10", "W10", "A51", "D0", "A50", "@X", "@@", "@M2", "@M", "@-"});
    EXPECT_EQ(sent.back(), "@-");
    EXPECT_EQ(Count("E"), 7) << "six moves and the tool-0 element";
    EXPECT_EQ(TheJobRun().sentBlockCount, 7);
    int32_t progress = 0;
    ASSERT_TRUE(SettingsReadInt("CurrentJobProgress", &progress));
    EXPECT_EQ(progress, 100);
    EXPECT_TRUE(TheJobRun().jobCompleted);
    EXPECT_EQ(TheJobRun().panel, nullptr);
    EXPECT_EQ(TheJobRun().jobTool, 1);
    const QByteArray log = Log();
    EXPECT_TRUE(log.contains("(Start job)"));
    EXPECT_TRUE(log.contains("(End job)"));
    EXPECT_TRUE(ErrorCodes().empty());
}

// The wait for the spindle-ready input follows the spindle's switching on
// only when it is asked for and the set-up offers it (the input is assigned).
TEST_F(JobRunTest, TheSpindleWaitNeedsItsSettingAndTheInput)
{
    struct Case {
        const char* name;
        int wsp;
        bool offered;
        bool waits;
    } const cases[] = {
        {"asked for and offered", 1, true, true},
        {"asked for, input not assigned", 1, false, false},
        {"offered, not asked for", 0, true, false},
    };
    for (const Case& c : cases) {
        ParamTable[P_WSP].value = c.wsp;
        ParamTable[P_SZEIT].value = 0;
        TheMachineSettings().SetEnabled(Setting::WaitForSpindle, c.offered);
        controller->lines.clear();
        LoadDataJob(kSquare);
        StartRun();
        ASSERT_TRUE(RunToEnd()) << c.name;
        EXPECT_EQ(Count("I228"), c.waits ? 1 : 0) << c.name;
        if (c.waits)
            ExpectSentInOrder(controller->lines, {"A51", "I228", "V2,X10000,Y10000"});
    }
}

TEST_F(JobRunTest, ContourMovesNameTheirSpeedSetOnlyOnce)
{
    LoadDataJob(ContourJob(4));
    StartRun();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Count("V201,X11000,Y10500"), 1);
    EXPECT_EQ(Find("X12000,Y10000") > Find("V201,X11000,Y10500"), true);
    EXPECT_EQ(Find("V201,X12000,Y10000"), -1);
}

TEST_F(JobRunTest, SynchronisesAfterMbsMotionCommands)
{
    ParamTable[P_MBS].value = 10;
    LoadDataJob(ContourJob(40));
    StartRun();
    ASSERT_TRUE(RunToEnd());
    // Between two "@N" of the stream there are at most MBS + 1 moves.
    int moves = 0, worst = 0;
    bool streaming = false;
    for (const std::string& l : controller->lines) {
        if (l == "A51")
            streaming = true;
        if (!streaming)
            continue;
        if (l == "@N") {
            worst = std::max(worst, moves);
            moves = 0;
        } else if (l[0] == 'X' || (l[0] == 'V' && l.find(",Z") == std::string::npos)) {
            ++moves;
        }
        if (l == "D0")
            break;
    }
    EXPECT_EQ(worst, 11);
}

TEST_F(JobRunTest, CopiesRunTheJobSixTimesBeforeTheEnd)
{
    ParamTable[P_NUANZX].value = 2;
    ParamTable[P_NUANZY].value = 3;
    ParamTable[P_NUDIFFX].value = 50000;
    ParamTable[P_NUDIFFY].value = 50000;
    LoadDataJob(kSquare);
    StartRun();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Count("E"), 42);
    EXPECT_NE(Find("X70000,Y120000"), -1) << "the last copy is offset once in X, twice in Y";
    EXPECT_GT(Find("D0"), Find("X60000,Y120000"));
    EXPECT_EQ(Find("X110000,Y20000"), -1) << "no third copy in X";
}

TEST_F(JobRunTest, ProgramRepeatRunsTheJobThreeTimes)
{
    SetJobRepeats(2);  // PRGW 2
    LoadDataJob(kSquare);
    StartRun();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Count("V201,X20000,Y10000"), 3);
    EXPECT_EQ(Count("@N0"), 3) << "one in the start queue, one per repetition";
    EXPECT_EQ(Count("@-"), 1);
    EXPECT_EQ(JobRepeatsLeft(), 0);
}

TEST_F(JobRunTest, StopSavesThePositionAndWeiterResumesOneBlockBefore)
{
    ParamTable[P_RESUME].value = 1;
    LoadDataJob(ContourJob(300));
    StartRun();
    ASSERT_TRUE(RunUntil([&] { return controller->blocks >= 120; }));
    TheMachineState().machinePosX = 123000;
    TheMachineState().machinePosY = 45600;
    AppendMessage(553);  // the stop key of the controller
    PollJobKeys();
    ASSERT_TRUE(RunToEnd());
    EXPECT_NE(Find("@B"), -1);
    QByteArray log = Log();
    EXPECT_TRUE(log.contains("(Cancel job)"));
    EXPECT_TRUE(log.contains("(Saved Pos. X = 123000)"));
    EXPECT_TRUE(log.contains("(Saved Pos. Y = 45600)"));
    const int saved = GetJobPosition();
    EXPECT_EQ(saved, controller->blocks);
    EXPECT_TRUE(log.contains(QByteArray("(Saved command = ") + QByteArray::number(saved) + ")"));
    EXPECT_FALSE(TheJobRun().jobCompleted);

    // The next start waits for the operator's choice.
    const size_t before = controller->lines.size();
    StartRun();
    ASSERT_TRUE(RunUntil([] { return JobRunStateNumber() == 80; }));
    for (int i = 0; i < 50; ++i)
        Tick();
    EXPECT_EQ(JobRunStateNumber(), 80);
    ASSERT_NE(TheJobRun().panel, nullptr);
    EXPECT_TRUE(TheJobRun().panel->Weiter.enabled);
    EXPECT_TRUE(TheJobRun().panel->Neustart.enabled);
    ResumeJob();
    ASSERT_TRUE(RunToEnd());
    log = Log();
    EXPECT_TRUE(log.contains("(Resume job)"));
    EXPECT_NE(Find("@N" + std::to_string(saved - 1), int(before)), -1);
    // Streaming goes on with the element after the saved block, not from the top.
    EXPECT_EQ(Find("V2,X10000,Y10000", int(before)), -1);
    EXPECT_EQ(GetJobPosition(), 0);
    EXPECT_TRUE(TheJobRun().jobCompleted);
}

TEST_F(JobRunTest, NeustartRunsAStoppedJobFromTheTop)
{
    ParamTable[P_RESUME].value = 1;
    LoadDataJob(ContourJob(300));
    StartRun();
    ASSERT_TRUE(RunUntil([&] { return controller->blocks >= 50; }));
    CancelJob();
    ASSERT_TRUE(RunToEnd());
    ASSERT_GT(GetJobPosition(), 0);
    const size_t before = controller->lines.size();
    StartRun();
    ASSERT_TRUE(RunUntil([] { return JobRunStateNumber() == 80; }));
    RestartJob();
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(Log().contains("(Restart job)"));
    EXPECT_NE(Find("V2,X10000,Y10000", int(before)), -1);
    EXPECT_TRUE(TheJobRun().jobCompleted);
}

TEST_F(JobRunTest, ResumeAtTheFirstElementRestarts)
{
    ParamTable[P_RESUME].value = 1;
    LoadDataJob(kSquare);
    StartRun();
    ASSERT_TRUE(RunUntil([] { return JobRunStateNumber() == 80; }));
    // A stop position at element 1 leaves nothing to resume: Weiter restarts.
    ResetJobPosition();
    ASSERT_TRUE(RunToEnd());
    StartRun();
    ASSERT_TRUE(RunUntil([] { return JobRunStateNumber() == 5; }));
    Tick();
    ASSERT_EQ(JobRunStateNumber(), 80);
}

TEST_F(JobRunTest, ControllerErrorEndsThroughTheErrorStop)
{
    LoadDataJob(ContourJob(300));
    controller->failOn = "@N";
    controller->failStatus = 33;
    TheJobRun().jobCompleted = true;  // left by an earlier run that ended regularly
    StartRun();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(ErrorCodes(), std::vector<int>{233});
    ExpectSentInOrder(controller->lines, {"@B", "@Q100,0", "@Q101,0", "@Q102,0", "@Q103,0", "@Q104,0",
                                      "@Q105,0", "@Q106,0", "@Q107,0", "@X", "@M1", "$D0", "$A40"});
    EXPECT_EQ(Find("@-"), -1);
    EXPECT_FALSE(TheJobRun().jobCompleted);
    EXPECT_FALSE(TheMachineState().machineReferenced) << "status 33 is a limit switch";
    EXPECT_NE(TheModes().currentMode, MODE_JOB_RUN);
}

TEST_F(JobRunTest, UnansweredStartQueueAbortsWithoutStreaming)
{
    LoadDataJob(kSquare);
    controller->silent = true;
    StartRun();
    ASSERT_TRUE(RunToEnd(20000));
    EXPECT_EQ(ErrorCodes(), std::vector<int>{100});
    EXPECT_EQ(Find("E"), -1);
    EXPECT_EQ(Find("@M2"), -1) << "the rest of the queue is not sent";
    EXPECT_FALSE(TheJobRun().jobCompleted);
}

TEST_F(JobRunTest, SilenceWhileEndingFinishesTheEndPath)
{
    LoadDataJob(kSquare);
    StartRun();
    ASSERT_TRUE(RunUntil([] { return JobRunStateNumber() == 49; }));
    controller->silent = true;
    ASSERT_TRUE(RunToEnd(100000));
    EXPECT_EQ(ErrorCodes(), std::vector<int>{100}) << "one time-out report for the whole end path";
    EXPECT_NE(Find("@-"), -1);
    EXPECT_EQ(Count("E"), 7) << "never back into streaming";
}

TEST_F(JobRunTest, FullCommandBufferPausesStreamingUntilItDrains)
{
    LoadDataJob(ContourJob(200));
    StartRun();
    ASSERT_TRUE(RunUntil([&] { return controller->blocks >= 20; }));
    controller->incoming += '\x03';
    ASSERT_TRUE(RunUntil([] { return JobRunStateNumber() == 22 || JobRunStateNumber() == 23; }));
    const int blocks = controller->blocks;
    for (int i = 0; i < 200; ++i)
        Tick();
    EXPECT_EQ(controller->blocks, blocks) << "nothing streams while the buffer is full";
    EXPECT_GE(Count("@N"), 2);
    controller->incoming += '\x02';
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(TheJobRun().jobCompleted);
}

// With a length sensor and its compensation but no reference tool, the run
// asks question 11 before it sends anything: Cancel gives the run up, Yes
// makes tool 1 the reference and the job tool and the run goes on.
TEST_F(JobRunTest, TheLengthQuestionDecidesBeforeAnythingIsSent)
{
    struct SensorOff {
        ~SensorOff() { TheMachineState().hasLengthSensor = false; }
    } restore;
    TheMachineState().hasLengthSensor = true;
    ParamTable[P_WLENA].value = 1;
    ParamTable[P_WLENR].value = 0;
    LoadDataJob(kSquare);
    const auto questions11 = [this] {
        int n = 0;
        for (const OperatorRequest& box : Asked())
            n += box.kind == OperatorBoxKind::Question && box.number == 11;
        return n;
    };
    Answer({OPERATOR_CANCEL});
    StartRun();
    ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_JOB_RUN); }, 100));
    EXPECT_EQ(questions11(), 1);
    EXPECT_TRUE(controller->lines.empty()) << controller->lines.front();
    EXPECT_EQ(JobRunStateNumber(), 0);
    EXPECT_EQ(Param(P_WLENR), 0);

    Answer({OPERATOR_OK});
    StartRun();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(questions11(), 2);
    EXPECT_EQ(Param(P_WLENR), 1);
    EXPECT_EQ(TheJobRun().jobTool, 1);
    EXPECT_TRUE(TheJobRun().jobCompleted);
}

// A dwell of 30000 ms is beyond the 2-D and HP-GL-with-Z streams and is left
// out there; the 3-D stream takes it.
TEST_F(JobRunTest, TheDwellLimitDependsOnTheStream)
{
    const struct {
        const char* what;
        QByteArray job;
        int format;
        int sent30000, sent29999;
    } cases[] = {
        {"HP-GL with Z", "SP1;PD;FC30000;FC29999;PA400,0;PU;SP0;\n", 5, 0, 1},
        {"keyword NC", "GETTOOL 1\nWAIT 30000\nWAIT 29999\nMOVEABS X400\n", 6, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller->lines.clear();
        LoadJob(c.job, c.format);
        StartRun();
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(Count("W30000"), c.sent30000);
        EXPECT_EQ(Count("W29999"), c.sent29999);
    }
}

// With GI 1 a 3-D move of Z alone goes with the tool's plunge speed set
// downwards and its lift speed set upwards, whatever came before it.
TEST_F(JobRunTest, ZAloneWithGiTakesThePlungeOrLiftSet)
{
    ParamTable[P_GI].value = 1;
    LoadJob("GETTOOL 1\nMOVEABS X400 Y0\nMOVEABS Z500\nMOVEABS Z200\nMOVEABS X800\n", 6);
    StartRun();
    ASSERT_TRUE(RunToEnd());
    ExpectSentInOrder(controller->lines, {"V201,X400,Y0", "V101,Z500", "V301,Z200", "V201,X800,Y0"});
}

// A tool with pass parameter 2 cuts each contour three times, every pass
// lowered by its pass depth once more.
TEST_F(JobRunTest, MultiPassToolCutsEachContourOncePerPassDeeper)
{
    ParamTable[P_WPW1].value = 2;
    ParamTable[P_WZK1].value = 500;
    LoadDataJob(kSquare);
    StartRun();
    ASSERT_TRUE(RunToEnd());
    std::vector<long> depths;
    for (const std::string& line : controller->lines)
        if (line.rfind("V101,Z", 0) == 0)
            depths.push_back(std::stol(line.substr(6)));
    ASSERT_EQ(depths.size(), 3u);
    EXPECT_EQ(depths[1] - depths[0], 500);
    EXPECT_EQ(depths[2] - depths[1], 500);
    EXPECT_EQ(Count("X10000,Y20000") + Count("V201,X10000,Y20000"), 3) << "the contour's last corner, once per pass";
    EXPECT_TRUE(TheJobRun().jobCompleted);
}

// The job-end macro follows a regular end; after a stop only with
// MAKJOBENDCANCEL.
TEST_F(JobRunTest, TheJobEndMacroFollowsAStopOnlyWhenAsked)
{
    std::vector<int> started;
    RegisterModeHandler(MODE_MACRO, [&] {
        started.push_back(TheMacroRequest().program);
        TheMacroRequest().program = 0;
        Zustand(ZUSTAND_POP);
    });
    AppendMacroCommand(MAKRO_JOB_END, 102, 500);
    const struct {
        const char* what;
        int cancelRunsIt;
        bool stop;
        bool runs;
    } cases[] = {
        {"regular end", 0, false, true},
        {"stopped", 0, true, false},
        {"stopped with MAKJOBENDCANCEL", 1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        started.clear();
        controller->blocks = 0;
        controller->lines.clear();
        ParamTable[P_MAKJOBENDCANCEL].value = c.cancelRunsIt;
        LoadDataJob(ContourJob(300));
        StartRun();
        if (c.stop) {
            ASSERT_TRUE(RunUntil([&] { return controller->blocks >= 120; }));
            AppendMessage(553);  // the stop key of the controller
            PollJobKeys();
        }
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(TheJobRun().jobCompleted, !c.stop);
        EXPECT_EQ(std::count(started.begin(), started.end(), int(MAKRO_JOB_END)), c.runs ? 1 : 0);
    }
    ClearAllMacros();
    RegisterModeHandler(MODE_MACRO, nullptr);
}

TEST_F(JobRunTest, OverridesAtHundredAreSentAsZero)
{
    ParamTable[P_OVRRESET].value = 3;
    ParamTable[P_STARTSPIN].value = 80;
    LoadDataJob(kSquare);
    StartRun();
    ASSERT_TRUE(RunToEnd());
    ExpectSentInOrder(controller->lines, {"@O0", "@C80", "@M0"});
}

// The start queue's controller settings follow the set-up: the torch height
// control's kind, the path smoothing factor and the power reduction at corners.
TEST_F(JobRunTest, StartQueueSetsTheControllerUpForTheSetUp)
{
    struct Case {
        const char* name;
        void (*setUp)();
        std::vector<std::string> inOrder;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"analog torch height control",
         [] {
             ParamTable[P_ZHKENA].value = 3;
             LinkMachineStatus().torchHeightControlOn = true;
         },
         {"@M0", "#C56,120", "#C60,2", "#Q90,079h,1,0", "#Q91,079h,0,0", "#I200,079h,5,1", "#I221,079h,4,1",
          "@Q90,0", "@Q91,0", "@N0"},
         {"#Q216,0,0,0", "@Q116,0"}},
        {"torch height control kind 4",
         [] {
             ParamTable[P_ZHKENA].value = 4;
             LinkMachineStatus().torchHeightControlOn = true;
         },
         {"@M0", "#Q216,0,0,0", "#C56,0", "#C60,2", "@Q116,0", "@Q90,0", "#Q90,0,0,0", "@Q91,0", "#Q91,0,0,0",
          "@N0", "@I176", "@I175", "#Q216,079h,2,0", "@M2"},
         {"#C60,1"}},
        {"torch height control kind 1",
         [] {
             ParamTable[P_ZHKENA].value = 1;
             LinkMachineStatus().torchHeightControlOn = true;
         },
         {"@Q90,0", "@Q91,0", "#C56,0", "#C60,1", "#Q90,0,0,0", "#Q91,0,0,0", "@N0"},
         {"#C60,2", "#Q216,0,0,0"}},
        {"no torch height control", [] {}, {"@M0", "@N0"}, {"#C56,0", "#C56,120", "@Q90,0"}},
        {"path factor 2.0",
         [] {
             LinkMachineStatus().pathFactorAvailable = 1;
             ParamTable[P_BAHNFAKTOR].value = 20;
             ParamTable[P_GMX].value = 30000;
             ParamTable[P_GMY].value = 10000;
             ParamTable[P_GSX].value = 3;
             ParamTable[P_GSY].value = 3;
         },
         {"#C2,4", "#C14,3", "#C21,40000", "#C20,10", "#C24,30", "#C25,50", "#C26,5", "#C27,5", "#C28,1",
          "#C43,1"},
         {"#C14,1"}},
        {"path factor 30 on a controller that knows it",
         [] {
             LinkMachineStatus().pathFactorAvailable = 1;
             ParamTable[P_BAHNFAKTOR].value = 30;
             LinkMachineStatus().controllerFirmwareVersion = 16053;
         },
         {"#C14,33", "#C43,1"},
         {"#C21,30000", "#C24,30", "#C14,3"}},
        {"corner power on an older controller",
         [] {
             ParamTable[P_MCD].value = ParamTable[P_UD].value = ParamTable[P_DOREDUKTION].value = 1;
             ParamTable[P_LASERMINPWM].value = 20;
         },
         {"@I175", "#C485,1", "@M2"},
         {"#C498,51", "#C499,0"}},
        {"corner power on a newer controller",
         [] {
             ParamTable[P_MCD].value = ParamTable[P_UD].value = ParamTable[P_DOREDUKTION].value = 1;
             ParamTable[P_LASERMINPWM].value = 20;
             LinkMachineStatus().controllerFirmwareVersion = 16071;
         },
         {"@I175", "#C485,1", "#C498,51", "#C499,0", "@M2"},
         {}},
        {"no corner power", [] {}, {"@I175", "#C485,0", "@M2"}, {"#C485,1", "#C499,0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetParamTable();
        LinkMachineStatus().controllerFirmwareVersion = 16000;
        LinkMachineStatus().torchHeightControlOn = false;
        LinkMachineStatus().pathFactorAvailable = 0;
        c.setUp();
        LoadDataJob(kSquare);
        const size_t from = controller->lines.size();
        StartRun();
        ASSERT_TRUE(RunToEnd());
        // The start queue ends with the status poll before the first element.
        std::vector<std::string> queue(controller->lines.begin() + long(from), controller->lines.end());
        const auto end = std::find(queue.begin(), queue.end(), "@X");
        ASSERT_NE(end, queue.end());
        queue.erase(end + 1, queue.end());
        ExpectSentInOrder(queue, c.inOrder);
        for (const std::string& line : c.absent)
            EXPECT_EQ(std::find(queue.begin(), queue.end(), line), queue.end()) << line;
    }
    LinkMachineStatus().torchHeightControlOn = false;
    LinkMachineStatus().pathFactorAvailable = 0;
}

// At the job end the endless axes are set back to 0 on the controller and in
// the program, so that the next job counts from there again.
TEST_F(JobRunTest, TheJobEndZeroesTheEndlessAxes)
{
    ParamTable[P_ENDLOSX].value = 1;
    ParamTable[P_ENDLOSU].value = 1;
    TheMachineState().machinePosX = LinkMachineStatus().livePosX = 1234;
    TheMachineState().machinePosU = LinkMachineStatus().livePosU = 77;
    LoadDataJob(kSquare);
    StartRun();
    const size_t from = controller->lines.size();
    ASSERT_TRUE(RunToEnd());
    std::vector<std::string> end(controller->lines.begin() + long(from), controller->lines.end());
    // The end queue follows the last "C10" of the job.
    const auto last = std::find(end.rbegin(), end.rend(), "C10");
    ASSERT_NE(last, end.rend());
    end.erase(end.begin(), last.base() - 1);
    ExpectSentInOrder(end, {"C10", "@M", "@M0", "#PX,0", "#PU,0", "@M2", "@-"});
    EXPECT_EQ(std::find(end.begin(), end.end(), "#PY,0"), end.end());
    EXPECT_EQ(std::find(end.begin(), end.end(), "#PZ,0"), end.end());
    EXPECT_EQ(TheMachineState().machinePosX, 0);
    EXPECT_EQ(TheMachineState().machinePosU, 0);
    EXPECT_EQ(TheMachineStatus().livePosX, 0);
    EXPECT_EQ(TheMachineStatus().livePosU, 0);
    EXPECT_TRUE(TheJobRun().jobCompleted);
}

// Before the first element a changer machine whose head stands in the
// changer's zone lifts Z first. The zone is given per axis by a side (1 below,
// 2 above) and a limit; the head stands at X 1000, Y 5000, Z -200.
TEST_F(JobRunTest, AHeadInTheChangersZoneIsLiftedBeforeTheJob)
{
    struct Case {
        int32_t xa, ya, za, atczn0;
        const char* lift;  // nullptr: no warning, no lift
    };
    const Case cases[] = {
        {0, 0, 0, 0, nullptr},
        {1, 0, 0, 0, "V3,Z0"},      // X below 2000
        {2, 0, 0, 0, nullptr},      // X above 2000: no
        {0, 1, 0, 0, nullptr},      // Y below 4000: no
        {0, 2, 0, 0, "V3,Z0"},      // Y above 4000
        {1, 2, 0, 0, "V3,Z0"},      // both
        {1, 1, 0, 0, nullptr},      // X below, but Y not below
        {2, 2, 0, 0, nullptr},      // Y above, but X not above
        {0, 0, 1, 0, "V3,Z0"},      // Z below -100
        {0, 0, 2, 0, nullptr},      // Z above -100: no
        {1, 0, 0, 1, "V3,Z-3000"},  // the changer's height of tool 1 instead of Z 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xa << "," << c.ya << "," << c.za << " atczn0 " << c.atczn0);
        ResetParamTable();
        ParamTable[P_OEM].value = 6;
        ParamTable[P_WWCXA].value = c.xa;
        ParamTable[P_WWCYA].value = c.ya;
        ParamTable[P_WWCZA].value = c.za;
        ParamTable[P_WWCXP].value = 2000;
        ParamTable[P_WWCYP].value = 4000;
        ParamTable[P_WWCZP].value = -100;
        ParamTable[P_ATCZN0].value = c.atczn0;
        ParamTable[P_WWZ1].value = -3000;
        LinkMachineStatus().atcAvailable = true;
        TheMachineState().machinePosX = 1000;
        TheMachineState().machinePosY = 5000;
        TheMachineState().machinePosZ = -200;
        const int logFrom = Log().size();
        LoadDataJob(kSquare);
        const size_t from = controller->lines.size();
        StartRun();
        ASSERT_TRUE(RunToEnd());
        std::vector<std::string> sent(controller->lines.begin() + long(from), controller->lines.end());
        // Between the start queue's last line and the run's first "C10".
        const auto queueEnd = std::find(sent.begin(), sent.end(), "@X");
        ASSERT_NE(queueEnd, sent.end());
        const auto c10 = std::find(queueEnd, sent.end(), "C10");
        ASSERT_NE(c10, sent.end());
        const std::vector<std::string> between(queueEnd + 1, c10);
        const bool warned = Log().mid(logFrom).contains("Collision warning, Z up");
        if (c.lift) {
            EXPECT_TRUE(warned);
            EXPECT_EQ(between, std::vector<std::string>{c.lift});
        } else {
            EXPECT_FALSE(warned);
            EXPECT_TRUE(between.empty());
        }
    }
    LinkMachineStatus().atcAvailable = false;
}

TEST_F(JobRunTest, OfflineAtStartCountsToHundredAndEnds)
{
    LoadDataJob(kSquare);
    TheConnectionStatus().linkOffline = true;
    StartRun();
    ASSERT_TRUE(RunToEnd(100000));
    EXPECT_GT(TheProtocolLog().msClock, 1000 + 100 * 500);
    EXPECT_EQ(Find("E"), -1);
}

TEST_F(JobRunTest, StartFromPercentBeginsInsideTheJob)
{
    StartJobFrom(1, 5000);  // 50.00 %
    LoadDataJob(ContourJob(100));
    StartRun();
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(Log().contains("(Start from... (1) : 5000)"));
    EXPECT_EQ(Find("V201,X11000,Y10500"), -1) << "the first half is skipped";
    EXPECT_NE(Find("X100000,Y10000"), -1);
}

TEST_F(JobRunTest, StartFromBeyondTheJobIsClamped)
{
    StartJobFrom(4, -1000000);  // lines before a stop position that lie behind the job
    LoadDataJob(kSquare);
    StartRun();
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(Log().contains("(Resume job)"));
    EXPECT_TRUE(ErrorCodes().empty());
}

// The waits the set-up asks for after the tool is lowered (the Z-down input,
// WNS milliseconds) and after it is lifted (the Z-up input, WNH milliseconds),
// in every stream: before the first cut, and after the lift before anything else.
TEST_F(JobRunTest, TheRunWaitsAfterLoweringAndLiftingAsSetUp)
{
    ParamTable[P_WZ].value = 1;
    ParamTable[P_WZO].value = 1;
    ParamTable[P_WNS].value = 300;
    ParamTable[P_WNH].value = 200;
    // The set-up check offers both waits: their inputs are assigned.
    struct Offered {
        Offered() { Set(true); }
        ~Offered() { Set(false); }
        static void Set(bool on)
        {
            TheMachineSettings().SetEnabled(Setting::WaitForZ, on);
            TheMachineSettings().SetEnabled(Setting::WaitForZUp, on);
        }
    } offered;
    const struct {
        const char* what;
        QByteArray job;
        int format;
        std::vector<std::string> lowered, lifted;
    } cases[] = {
        {"data", kSquare, DATA_FORMAT_DATAFILE,
         {"C08", "W10", "V101,Z1000", "I233", "W300", "V201,X20000,Y10000"},
         {"C10", "W10", "V301,Z0", "I234", "W200"}},
        {"HP-GL with Z", "IN;SP1;PU400,400;PD800,400;PU;SP0;", DATA_FORMAT_HPGL_ZDU,
         {"C08", "W10", "I233", "W300"},
         {"C10", "W10", "I234", "W200"}},
        {"G-code", "G90 G21\nG0 X2 Y2\nG1 Z-1 F600\nG1 X4\nG0 Z1\nM30\n", DATA_FORMAT_NC,
         {"C08", "W10", "I233", "W300", "V201,X2000,Y2000,Z-1000"},
         {"C10", "W10", "I234", "W200"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller->lines.clear();
        LoadJobOfFormat(c.job, c.format);
        StartRun();
        ASSERT_TRUE(RunToEnd());
        EXPECT_TRUE(ErrorCodes().empty());
        // From the first lowering on.
        const int lowering = Find("C08");
        EXPECT_EQ(LinesFrom(c.lowered.front(), c.lowered.size(), lowering), c.lowered);
        EXPECT_EQ(LinesFrom(c.lifted.front(), c.lifted.size(), lowering), c.lifted);
    }
}

// A dispenser opens its valve when the tool is down and, with DSEIN, starts
// the flow at full power for that long before the job's power: in the 2-D and
// the HP-GL-with-Z streams, right after lowering and before the first cut.
TEST_F(JobRunTest, ADispenserStartsItsFlowAfterLowering)
{
    struct Dosing {
        Dosing() { TheMachineState().techDosingOn = true; }
        ~Dosing() { TheMachineState().techDosingOn = false; }
    } dosing;
    ParamTable[P_UD].value = 1;
    ParamTable[P_DSEIN].value = 150;
    ParamTable[P_DREH].value = 24000;  // the start's power: tool 1's 1000 of 24000
    const std::string power = "D" + std::to_string(SpindleSpeedToPwm(1000));
    const struct {
        const char* what;
        QByteArray job;
        int format;
        std::vector<std::string> lowered;
    } cases[] = {
        {"data", kSquare, DATA_FORMAT_DATAFILE, {"V101,Z1000", "A57", "D255", "W150", power, "V201,X20000,Y10000"}},
        {"HP-GL with Z", "IN;SP1;PU400,400;PD800,400;PU;SP0;", DATA_FORMAT_HPGL_ZDU,
         {"C08", "W10", "A57", "D255", "W150", power}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller->lines.clear();
        LoadJobOfFormat(c.job, c.format);
        StartRun();
        ASSERT_TRUE(RunToEnd());
        EXPECT_TRUE(ErrorCodes().empty());
        EXPECT_EQ(LinesFrom(c.lowered.front(), c.lowered.size()), c.lowered);
    }
}

} // namespace

namespace {
// The moves the controller was sent, from the X word on, and the powers.
std::vector<std::string> SentMoves(const std::vector<std::string>& lines)
{
    std::vector<std::string> moves;
    for (const std::string& line : lines) {
        const size_t x = line.find('X');
        if (x != std::string::npos && (x == 0 || line[x - 1] == ',') && line.find(",Y", x) != std::string::npos)
            moves.push_back(line.substr(x));
    }
    return moves;
}
std::vector<std::string> SentPowers(const std::vector<std::string>& lines)
{
    std::vector<std::string> powers;
    for (const std::string& line : lines)
        if (line.size() > 1 && line[0] == 'D')
            powers.push_back(line);
    return powers;
}

// A grey-scale job (FARB3D 2 or 3, grey by power) runs thinned on a machine
// that does not rescale its powers: a move between two of the same power that
// lies on the way from the one before to the one after goes out with the
// next, and the powers go out on sixteen levels. Without grey-scale colouring,
// and on a laser machine (UL and MCL), every move goes out as it was read.
TEST_F(JobRunTest, GreyScaleJobRunsThinnedUnlessTheMachineIsALaser)
{
    const auto engraving = [](int low, int high) {
        const QByteArray l = QByteArray::number(low), h = QByteArray::number(high);
        return "G21 G90\nT1 M6\nG0 X0 Y0\nG1 X1 F600 S" + l + "\nX2 S" + l + "\nX3 S" + l + "\nX4 S" + h +
               "\nX5 S255\nX6 S255\nG0 X0 Y0\nM30\n";
    };
    using Lines = std::vector<std::string>;
    const Lines every = {"X0,Y0,Z0", "X1000,Y0", "X2000,Y0", "X3000,Y0", "X4000,Y0",
                         "X5000,Y0", "X6000,Y0", "X0,Y0,Z0"};
    const Lines thinned = {"X0,Y0,Z0", "X1000,Y0", "X3000,Y0", "X4000,Y0", "X6000,Y0", "X0,Y0,Z0"};
    // The largest power is 255: the levels are 15 apart.
    ParamTable[P_FARB3D].value = 0;
    LoadJob(engraving(90, 195), DATA_FORMAT_NC);
    StartRun();
    ASSERT_TRUE(RunToEnd());
    const Lines levelled = SentPowers(controller->lines);
    ASSERT_FALSE(levelled.empty());

    struct Case {
        const char* what;
        int farb, laser;
        bool thinned;
    } cases[] = {
        {"grey by power", 2, 0, true},
        {"grey inverted", 3, 0, true},
        {"no grey", 0, 0, false},
        {"laser machine", 2, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller->lines.clear();
        ParamTable[P_FARB3D].value = c.farb;
        ParamTable[P_UL].value = ParamTable[P_MCL].value = c.laser;
        LoadJob(engraving(100, 200), DATA_FORMAT_NC);
        StartRun();
        ASSERT_TRUE(RunToEnd());
        EXPECT_TRUE(TheJobRun().jobCompleted);
        EXPECT_EQ(SentMoves(controller->lines), c.thinned ? thinned : every);
        if (c.thinned) {
            EXPECT_EQ(SentPowers(controller->lines), levelled);
        } else if (!c.laser) {
            EXPECT_NE(SentPowers(controller->lines), levelled);
        }
    }
    ParamTable[P_UL].value = ParamTable[P_MCL].value = ParamTable[P_FARB3D].value = 0;
}
} // namespace

namespace {
// The thinning looks at the moves' points: steps of an incremental program are
// no points, and one left out would shift all that follows it. Such a job
// reaches every position it reaches without grey-scale colouring, whether the
// program went incremental itself or a subprogram left it so; its absolute
// part is still thinned.
TEST_F(JobRunTest, GreyScaleJobKeepsEveryIncrementalStep)
{
    const QByteArray steps = "G1 X1 F600 S100\nX1 S100\nX1 S100\nX1 S200\nX1 S255\nX1 S255\n";
    const QByteArray line = "G1 X11 F600 S100\nX12 S100\nX13 S100\nX14 S200\nX15 S255\nX16 S255\n";
    struct Case {
        const char* what;
        QByteArray job;
        std::vector<std::string> thinnedAway;
    } cases[] = {
        {"G91", "G21 G90\nT1 M6\nG0 X0 Y0\nG91\n" + steps + "G90\nG0 X0 Y0\nM30\n", {}},
        {"G91 after an absolute part",
         "G21 G90\nT1 M6\nG0 X10 Y0\n" + line + "G91\n" + steps + "G90\nG0 X0 Y0\nM30\n",
         {"X12000,Y0", "X15000,Y0"}},
        {"G91 left by a subprogram",
         "G21 G90\nT1 M6\nG0 X0 Y0\nL7\n" + steps + "G90\nG0 X0 Y0\nM30\nG98 L7\nG91\nG1 X1 F600\nM99\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> every;
        for (int farb : {0, 2}) {
            controller->lines.clear();
            ParamTable[P_FARB3D].value = farb;
            LoadJob(c.job, DATA_FORMAT_NC);
            StartRun();
            ASSERT_TRUE(RunToEnd());
            EXPECT_TRUE(TheJobRun().jobCompleted);
            if (farb == 0) {
                every = SentMoves(controller->lines);
                continue;
            }
            std::vector<std::string> kept = every;
            for (const std::string& gone : c.thinnedAway)
                kept.erase(std::find(kept.begin(), kept.end(), gone));
            EXPECT_EQ(SentMoves(controller->lines), kept);
        }
    }
    ParamTable[P_FARB3D].value = 0;
}
} // namespace
