// A job in the program's own data format runs on the built-in engine from
// the start queue to "End job"; the engine's debug file shows what it executed.
#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <QFile>
#include <chrono>
#include <thread>

#include "JobRunFixture.h"
#include "core/ConnectionStatus.h"
#include "core/MachineStatusView.h"
#include "core/MachineMessages.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/Texts.h"
#include "core/Units.h"
#include "job/JobImport.h"
#include "engine/EngineCore.h"
#include "engine/EngineParams.h"
#include "engine/SignalMap.h"
#include "engine/StepRing.h"
#include "engine/EngineTimer.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "link/ReplyParser.h"
#include "link/Serial.h"
#include "files/MacroFiles.h"
#include "sequences/Makro.h"
#include "sequences/jobrun/JobRun.h"
#include "Engine.h"
#include "link/MachineStatus.h"

namespace {

class JobRunEngineTest : public JobRunTest {
protected:
    void SetUp() override
    {
        JobRunTest::SetUp();
        LinkSession().serialLink = nullptr;
        link.reset();
        engineDir = home.file("engine");
        QDir().mkpath(engineDir);
        // A full-size parameter file with the debug file switched on.
        RestoreEngineParamDefaults();
        ProcessEngine().EngineParamTable[EP_DEBUG].value = 1;
        // The file takes the signal map along: none left by an earlier test's engine.
        ClearSignalMap();
        SetEngineWorkDir(engineDir.toStdString());
        ASSERT_EQ(SaveControllerParameters(), 1);
        EngineSetHostClosing(false);
        engineLink = std::make_unique<Serial>();
        LinkSession().serialLink = engineLink.get();
        ASSERT_TRUE(SetEngineClockDriven(true));
        engineLink->Open(0, 0);
        TheProtocolLog().msClock = 1000;
        LinkMachineStatus().lastSendTick = LinkMachineStatus().lastReceiveTick = 1000;
        LinkMachineStatus().controllerFirmwareVersion = AskFirmware();
        PrepareQuickMachineSpeeds();
        // The machine counts as homed: path mode needs it.
        Controller().Forget();
        LinkSession().serialLink->SendString("@D01\r");
        PlayUntil([] { return Controller().Answered() != 0; }, 3000);
    }
    void TearDown() override
    {
        if (engineLink)
            engineLink->Close();
        SetEngineClockDriven(false);
        LinkSession().serialLink = nullptr;
        engineLink.reset();
        SetEngineWorkDir("");
        JobRunTest::TearDown();
    }
    // One millisecond of played time for the program and the engine alike: the
    // engine's cycles run on this thread as its clock passes their slots.
    void PlayedTick()
    {
        TheProtocolLog().msClock += 1;
        AdvanceEngineClock(1);
        PollMachineInput();
        DispatchZustand();
        // The display timer shows the run's message windows every 100 ms.
        if (TheProtocolLog().msClock - lastDisplay >= 100) {
            lastDisplay = TheProtocolLog().msClock;
            CloseJobMessage();
        }
    }
    bool PlayUntil(const std::function<bool()>& done, int limitMs = 60000)
    {
        for (int ms = 0; ms < limitMs && !done(); ++ms)
            PlayedTick();
        return done();
    }
    void RunFor(int ms)
    {
        for (int i = 0; i < ms; ++i)
            PlayedTick();
    }
    // major * 10000 + minor * 100 + build from the "@V1" answer ("1.80/63X").
    int32_t AskFirmware()
    {
        Controller().Forget();
        LinkSession().serialLink->SendString("@V1\r");
        EXPECT_TRUE(PlayUntil([] { return Controller().Answered() != 0; }, 3000));
        int major = 0, minor = 0, build = 0;
        std::sscanf(GetReplyLine(), "@V%d.%d/%d", &major, &minor, &build);
        return major * 10000 + minor * 100 + build;
    }
    // The lines the engine executed, from its debug file.
    std::vector<std::string> EngineLines()
    {
        QFile f(engineDir + "/dralbex.deb");
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        std::vector<std::string> lines;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            if (!raw.startsWith("--- "))
                continue;
            lines.push_back(raw.mid(4).trimmed().toStdString());
        }
        return lines;
    }
    int32_t AskPosition(const char* query, int32_t* axis)
    {
        Controller().ForgetPosition();
        LinkSession().serialLink->SendString(query);
        EXPECT_TRUE(PlayUntil([] { return Controller().PositionAnswered() != 0; }, 3000));
        return *axis;
    }

    bool RunToTheEnd(int limitMs = 60000)
    {
        return PlayUntil([] { return TheModes().currentMode != MODE_JOB_RUN && JobRunStateNumber() == 0; }, limitMs);
    }
    // Where a run that did not end stands, and the end of its protocol.
    std::string Stuck()
    {
        const QByteArray log = Log();
        QFile dump("/tmp/interrupt_stuck.log");
        if (dump.open(QIODevice::WriteOnly))
            dump.write(log);
        return "state " + std::to_string(JobRunStateNumber()) + " mode " + std::to_string(TheModes().currentMode) +
               "\n" + log.right(3000).toStdString();
    }

    QString engineDir;
    std::unique_ptr<Serial> engineLink;
    uint32_t lastDisplay = 0;
};

TEST_F(JobRunEngineTest, ProgressFollowsTheMachineThroughArcs)
{
    // Most of the job's elements are the chord lines of two full circles,
    // which travel inside their arcs' blocks; the lines after them are few.
    for (int t = 0; t < 30; ++t)
        for (int p : {P_WE1, P_WV1, P_WAU1})
            ParamTable[p + t].value = 100000;
    LoadJob("G90 G21 G17\nG0 X10 Y10\nG1 Z-1 F6000\nG2 X10 Y10 I5 J0\nG2 X10 Y10 I3 J0\n"
            "G1 X30 Y10\nG1 X30 Y20\nG1 X10 Y20\nG1 X10 Y10\nG0 Z5\nM30\n",
            DATA_FORMAT_NC);
    StartRun();
    std::vector<int32_t> seen;
    const bool ended = PlayUntil([&] {
        if (seen.empty() || seen.back() != TheJobRun().jobProgressPercent)
            seen.push_back(TheJobRun().jobProgressPercent);
        return TheModes().currentMode != MODE_JOB_RUN && JobRunStateNumber() == 0;
    });
    ASSERT_TRUE(ended) << Stuck();
    EXPECT_TRUE(ErrorCodes().empty()) << ErrorCodes().front();
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "progress went back";
    EXPECT_EQ(seen.back(), 100);
    // Before the end it climbed through the job, not from a few percent to 100.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_GE(seen[seen.size() - 2], 90);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](int32_t p) { return p > 10 && p < 90; }));
}

TEST_F(JobRunEngineTest, DataJobRunsOnTheEngineToItsEnd)
{
    ASSERT_GE(LinkMachineStatus().controllerFirmwareVersion, 15000) << "block mode needs firmware 15000";
    LoadDataJob("* KORVANT DATA\nT 1\nM 10000 10000\nL 20000 10000\nL 20000 20000\nT 0\n");
    StartRun();
    ASSERT_TRUE(PlayUntil([] { return TheModes().currentMode != MODE_JOB_RUN && JobRunStateNumber() == 0; }));
    EXPECT_TRUE(ErrorCodes().empty()) << ErrorCodes().front();
    EXPECT_TRUE(TheJobRun().jobCompleted);
    int32_t progress = 0;
    ASSERT_TRUE(SettingsReadInt("CurrentJobProgress", &progress));
    EXPECT_EQ(progress, 100);
    EXPECT_TRUE(Log().contains("(End job)"));

    const std::vector<std::string> executed = EngineLines();
    std::vector<std::string> path;
    bool inPath = false;
    for (const std::string& l : executed) {
        if (l == "A51")
            inPath = true;
        if (inPath)
            path.push_back(l);
    }
    ASSERT_FALSE(path.empty()) << "the engine saw no streamed line";
    // Block mode: an "E" before every element.
    const std::vector<std::string> wanted = {
        "A51", "E", "V2,X10000,Y10000", "E", "A53", "V3,Z0", "C08", "W10", "V101,Z1000",
        "E", "V201,X20000,Y10000", "E", "X20000,Y20000", "E", "A59", "C10", "W10", "V301,Z0", "A51"};
    size_t at = 0;
    for (const std::string& w : wanted) {
        while (at < path.size() && path[at] != w)
            ++at;
        ASSERT_LT(at, path.size()) << "the engine did not execute, in order: " << w;
    }
    // The end: the end queue, then the engine's "@-".
    const auto endQueue = std::find(executed.begin(), executed.end(), "@M");
    EXPECT_NE(std::find(endQueue, executed.end(), "@-"), executed.end());

    // X and Y stand at the job's last point, Z at the safe height.
    EXPECT_EQ(AskPosition("@PX\r", &TheMachineState().machinePosX), 20000);
    EXPECT_EQ(AskPosition("@PY\r", &TheMachineState().machinePosY), 20000);
    EXPECT_EQ(AskPosition("@PZ\r", &TheMachineState().machinePosZ), 0);
}

// The first line at or after `from` that the engine executed and that
// starts with `prefix`; -1 if none.
int FindExecuted(const std::vector<std::string>& executed, const std::string& prefix, int from = 0)
{
    for (size_t i = size_t(from); i < executed.size(); ++i)
        if (executed[i].rfind(prefix, 0) == 0)
            return int(i);
    return -1;
}

TEST_F(JobRunEngineTest, ManualToolChangeParksTheToolAndTheJobGoesOn)
{
    ShippedTexts texts;
    ASSERT_FALSE(GetText(6, 25).isEmpty());
    ParamTable[P_WW].value = 2;
    // Short ways: the engine moves in real time.
    ParamTable[P_PX].value = 3000;
    ParamTable[P_PY].value = 5000;
    LoadDataJob("* KORVANT DATA\nT 1\nM 2000 2000\nL 4000 2000\nT 2\nM 5000 2000\nL 7000 2000\nT 0\n");
    StartRun();
    ASSERT_TRUE(RunToTheEnd()) << Stuck();
    EXPECT_TRUE(ErrorCodes().empty()) << ErrorCodes().front();
    EXPECT_TRUE(TheJobRun().jobCompleted);
    std::vector<QString> headings;
    for (const OperatorRequest& box : Asked())
        if (box.kind == OperatorBoxKind::Message)
            headings.push_back(box.heading);
    ASSERT_EQ(headings.size(), 2u) << "one change for each tool";
    EXPECT_EQ(headings[1], GetText(6, 25) + " (2)");
    const QByteArray log = Log();
    EXPECT_EQ(log.count("(Change tool end)"), 2);
    EXPECT_TRUE(log.contains("(New tool 2)"));

    // Tool 1 cuts, then Z up and the rapid to the change position; tool 2
    // cuts after the change.
    const std::vector<std::string> executed = EngineLines();
    const int cut1 = FindExecuted(executed, "V201,X4000,Y2000");
    ASSERT_NE(cut1, -1);
    const int up = FindExecuted(executed, "V3,Z0", cut1);
    ASSERT_NE(up, -1);
    const int park = FindExecuted(executed, "V2,X3000,Y5000", up);
    ASSERT_NE(park, -1);
    EXPECT_NE(FindExecuted(executed, "V202,X7000,Y2000", park), -1);
    EXPECT_EQ(AskPosition("@PX\r", &TheMachineState().machinePosX), 7000);
}

// The knife cannot follow an arc the controller draws on its own: it cuts the
// arc's chords and turns with each of them.
TEST_F(JobRunEngineTest, TheKnifeCutsAnArcAlongItsChords)
{
    TheMachineState().techTangentialOn = true;
    ParamTable[P_UT].value = 1;
    ParamTable[P_SCHNENA2].value = 0;  // every tool cuts with the knife
    ParamTable[P_SCHNW1].value = 10;
    ParamTable[P_SCHNW2].value = 60;
    ParamTable[P_SCHNH].value = 2000;
    // Along X to (20, 10) mm, a quarter circle about (20, 20) mm to (30, 20) mm.
    LoadJob("IN;SP1;PU400,400;PD800,400;AA800,800,90;PU;SP0;", DATA_FORMAT_HPGL);
    StartRun();
    const bool ended = RunToTheEnd();
    TheMachineState().techTangentialOn = false;
    ASSERT_TRUE(ended) << Stuck();
    EXPECT_TRUE(ErrorCodes().empty()) << ErrorCodes().front();
    EXPECT_TRUE(TheJobRun().jobCompleted);
    const std::vector<std::string> executed = EngineLines();
    EXPECT_EQ(FindExecuted(executed, "K"), -1) << "no arc line";
    // The chords, each with the knife's direction: it turns a quarter along
    // them, and the last one ends where the arc ends.
    const int first = FindExecuted(executed, "V201,X20000,Y10000,U0");
    ASSERT_NE(first, -1);
    std::vector<long> turns;
    std::string last;
    for (size_t i = size_t(first) + 1; i < executed.size(); ++i) {
        long x = 0, y = 0, u = 0;
        if (std::sscanf(executed[i].c_str(), "X%ld,Y%ld,U%ld", &x, &y, &u) != 3)
            continue;
        turns.push_back(u);
        last = executed[i];
    }
    ASSERT_GE(turns.size(), 10u);
    EXPECT_TRUE(std::is_sorted(turns.begin(), turns.end()));
    EXPECT_GT(turns.back(), 85000);
    EXPECT_LE(turns.back(), 90000);
    EXPECT_EQ(last.rfind("X30000,Y20000,U", 0), 0u) << last;
    // The arc's end record is no point to cut to.
    EXPECT_EQ(FindExecuted(executed, "V3,z-2000", first), -1) << "no lift after the arc";
    EXPECT_EQ(AskPosition("@PX\r", &TheMachineState().machinePosX), 30000);
    EXPECT_EQ(AskPosition("@PY\r", &TheMachineState().machinePosY), 20000);
}

// The path lines the engine executed from the first line equal to `from` up
// to the first line starting with `until`: no block marks, no output bits.
std::vector<std::string> PathBetween(const std::vector<std::string>& executed, const std::string& from,
                                     const std::string& until)
{
    std::vector<std::string> path;
    bool on = false;
    for (const std::string& l : executed) {
        on = on || l == from;
        if (!on || l == "E" || l[0] == '@' || l[0] == 'A')
            continue;
        if (l.rfind(until, 0) == 0)
            break;
        path.push_back(l);
    }
    return path;
}

// A 3-D printer waits for its axes to stand where one of them reverses or
// hands the motion over to another: U reversing, Z reversing by more than
// 50 µm, U alone then Z alone, Z without U then U without Z, Z alone then
// X/Y, X/Y then Z alone.
TEST_F(JobRunEngineTest, ThePrinterWaitsWhereItsAxesReverseOrHandOver)
{
    TheMachineState().has4thAxis = true;
    TheMachineState().printMode3D = true;
    LoadJob("G90 G21\nG0 X1 Y1 Z0\n"
            "G1 Z-1 F600\n"   // Z alone
            "G1 U10\n"        // Z then U: wait
            "G1 U5\n"         // U reverses: wait
            "G1 Z-2\n"        // U alone then Z alone: wait
            "G1 X2\n"         // Z alone then X/Y: wait
            "G1 Z-1.95\n"     // X/Y then Z alone: wait
            "G1 Z-2\n"        // Z reverses by 50 µm: no wait
            "G1 Z-1.9\n"      // Z reverses by 100 µm: wait
            "G1 X3 Z-1.8\n"   // Z alone then X with Z: no wait
            "G1 X4 U6\n"      // Z without U then U without Z: wait
            "G0 Z3\nM30\n",
            DATA_FORMAT_NC);
    StartRun();
    const bool ended = RunToTheEnd();
    TheMachineState().printMode3D = false;
    TheMachineState().has4thAxis = false;
    ASSERT_TRUE(ended) << Stuck();
    EXPECT_TRUE(ErrorCodes().empty()) << ErrorCodes().front();
    const std::vector<std::string> wanted = {"V201,z-1000", "W10", "G9,10000", "V9,U10000", "W10", "V9,U5000",
                                             "W10", "V201,z-1000", "W10", "V201,X2000", "W10", "V201,z50",
                                             "V201,z-50", "W10", "V201,z100", "V201,X3000,Z-1800", "W10",
                                             "V201,X4000,U6000"};
    EXPECT_EQ(PathBetween(EngineLines(), "V201,z-1000", "C10"), wanted);
    EXPECT_EQ(AskPosition("@PU\r", &TheMachineState().machinePosU), 0) << "the job end zeroes the printer's U";
}

// An arc of a 3-D job goes to the controller as one line in its plane: X/Y,
// X/Z or Y/Z, with the centre's offset and the sweep.
TEST_F(JobRunEngineTest, ThreeDArcsGoOutInTheirPlane)
{
    LoadJob("G90 G21\nG0 X10 Y10\nG1 Z-1 F600\nG2 X20 Y10 I5 J0\nG18\nG2 X30 Z-1 I5 K0\nG19\nG3 Y20 Z-1 J5 K0\n"
            "G0 Z5\nM30\n",
            DATA_FORMAT_NC);
    StartRun();
    ASSERT_TRUE(RunToTheEnd()) << Stuck();
    EXPECT_TRUE(ErrorCodes().empty()) << ErrorCodes().front();
    const std::vector<std::string> wanted = {"V201,X10000,Y10000,Z-1000", "K201,x5000,y0,p-3141592",
                                             "K201,x5000,z0,p3141593", "K201,y5000,z0,p3141593"};
    EXPECT_EQ(PathBetween(EngineLines(), "V201,X10000,Y10000,Z-1000", "C10"), wanted);
    // Each arc's end is where the next one starts.
    EXPECT_EQ(AskPosition("@PX\r", &TheMachineState().machinePosX), 30000);
    EXPECT_EQ(AskPosition("@PY\r", &TheMachineState().machinePosY), 20000);
}

TEST_F(JobRunEngineTest, FeedOverridePlusAtTwoHundredPercentSendsTwoHundred)
{
    LoadDataJob(ContourJob(10));
    StartRun();
    ASSERT_TRUE(PlayUntil([] { return TheJobRun().sentBlockCount > 0; }));
    LinkMachineStatus().feedOverride = 200;
    RequestOverride(1);
    ASSERT_TRUE(PlayUntil([] { return GetOverrideRequest() == 0; }, 5000));
    EXPECT_EQ(LinkMachineStatus().feedOverride, 200);
    ASSERT_TRUE(RunToTheEnd()) << Stuck();
    EXPECT_TRUE(ErrorCodes().empty()) << ErrorCodes().front();
    EXPECT_TRUE(TheJobRun().jobCompleted);
    EXPECT_NE(FindExecuted(EngineLines(), "@O200"), -1);
}

// The job macro runs in the path mode the job's start queue set up, and
// nothing it waits for goes unanswered: no error 100.
TEST_F(JobRunEngineTest, JobStartMacroRunsInPathModeToItsEnd)
{
    InstallMakroExecutor();
    TheMachineState().macrosEnabled = true;
    AppendMacroCommand(MAKRO_JOB_START, 1, 1000);
    AppendMacroCommand(MAKRO_JOB_START, 102, 500);
    AppendMacroCommand(MAKRO_JOB_START, 30, 50);
    LoadDataJob(ContourJob(3));
    StartRun();
    const bool ended = RunToTheEnd();
    TheMachineState().macrosEnabled = false;
    ClearAllMacros();
    ResetMakro();
    ASSERT_TRUE(ended) << Stuck();
    EXPECT_TRUE(ErrorCodes().empty()) << ErrorCodes().front();
    EXPECT_TRUE(TheJobRun().jobCompleted);
    EXPECT_TRUE(Log().contains("Macro finished"));
    const std::vector<std::string> executed = EngineLines();
    const int move = FindExecuted(executed, "V4,x1000");
    ASSERT_NE(move, -1);
    EXPECT_NE(FindExecuted(executed, "V5,y500", move), -1);
    EXPECT_NE(FindExecuted(executed, "W50", move), -1);
}

TEST_F(JobRunEngineTest, ProgrammedHaltPausesUntilWeiter)
{
    LoadJob("G21 G90\nG0 X2 Y2\nG1 X4 F600\nM0\nG1 X6\nM30\n", DATA_FORMAT_NC);
    StartRun();
    ASSERT_TRUE(PlayUntil([] { return JobRunStateNumber() == 744; })) << Stuck();
    // Held: the machine stands at the halt until Weiter.
    RunFor(500);
    EXPECT_EQ(JobRunStateNumber(), 744);
    EXPECT_EQ(AskPosition("@PX\r", &TheMachineState().machinePosX), 4000);
    ResumeJob();  // Weiter
    // The rest is streamed to a standing machine and the end follows at once:
    // the end waits until the engine has run it.
    ASSERT_TRUE(RunToTheEnd()) << Stuck();
    EXPECT_TRUE(ErrorCodes().empty()) << ErrorCodes().front();
    EXPECT_TRUE(TheJobRun().jobCompleted);
    EXPECT_EQ(AskPosition("@PX\r", &TheMachineState().machinePosX), 6000);
}

// Stop soon after the start: the engine brakes, the run waits until the
// machine stands, saves the position and ends.
TEST_F(JobRunEngineTest, StopDuringTheRunSavesThePositionAndEnds)
{
    LoadDataJob(ContourJob(300));
    StartRun();
    ASSERT_TRUE(PlayUntil([] { return JobRunStateNumber() >= 100; }, 30000));
    RunFor(300);
    CancelJob();
    ASSERT_TRUE(PlayUntil([] { return TheModes().currentMode != MODE_JOB_RUN && JobRunStateNumber() == 0; }, 30000))
        << "state " << JobRunStateNumber() << " engine: " << [&] {
               std::string all;
               for (const std::string& l : EngineLines())
                   all += l + " | ";
               const size_t b = all.find("@B");
               return all.substr(b == std::string::npos ? 0 : (b > 1200 ? b - 1200 : 0), 1600);
           }();
    const QByteArray log = Log();
    EXPECT_TRUE(log.contains("(Cancel job)"));
    EXPECT_TRUE(log.contains("(Saved Pos. X = "));
    EXPECT_TRUE(log.contains("(Saved command = "));
    EXPECT_FALSE(TheJobRun().jobCompleted);
}

// A machine message whose stop flag is set stops a running job when its input
// turns on: the engine reports the input's edge as controller message 481, the
// link marks the message pending and the run cancels itself; the input's fall
// (message 737) clears it again.
TEST_F(JobRunEngineTest, AMessageInputWithItsStopFlagStopsTheRun)
{
    ProcessEngine().EngineParamTable[EP_KBSIG].value = 1;
    ASSERT_EQ(MapInput(181, 889, 5, 0), 0);  // 0: mapped; the message input on pin 12
    TheMachineMessageBoxes().inputMessagesEnabled = true;
    MachineMessageRecord& door = TheMachineMessageBoxes().machineMessages[0];
    door = MachineMessageRecord{};
    door.stopFlag = 1;
    LoadDataJob(ContourJob(300));
    StartRun();
    ASSERT_TRUE(PlayUntil([] { return JobRunStateNumber() >= 100; }, 30000));
    RunFor(300);
    ASSERT_EQ(TheModes().currentMode, MODE_JOB_RUN);
    EXPECT_FALSE(Log().contains("(Meldungs-Eingang aktiv)"));

    SetSimInputPin(12, 1);
    ASSERT_TRUE(PlayUntil([] { return TheModes().currentMode != MODE_JOB_RUN && JobRunStateNumber() == 0; }, 30000))
        << Stuck();
    EXPECT_EQ(door.pending, 1);
    const QByteArray log = Log();
    EXPECT_TRUE(log.contains("(Meldungs-Eingang aktiv)")) << log.right(2000).constData();
    EXPECT_TRUE(log.contains("(Cancel job)"));
    EXPECT_FALSE(TheJobRun().jobCompleted);

    SetSimInputPin(12, 0);
    EXPECT_TRUE(PlayUntil([&] { return door.pending == 0; }, 3000)) << "the input's fall clears the message";
    TheMachineMessageBoxes().inputMessagesEnabled = false;
    door = MachineMessageRecord{};
    ProcessEngine().EngineParamTable[EP_KBSIG].value = 0;
}

// A message acknowledged while its input stays on (its quit flag set) is shown
// once with a job loaded and raised again by the next job start: with its stop
// flag the run then stops at once.
TEST_F(JobRunEngineTest, AnAcknowledgedMessageIsRaisedAgainByTheNextStart)
{
    ProcessEngine().EngineParamTable[EP_KBSIG].value = 1;
    ASSERT_EQ(MapInput(182, 889, 5, 0), 0);  // 0: mapped; message 2's input on pin 12
    TheMachineMessageBoxes().inputMessagesEnabled = true;
    MachineMessageRecord& oil = TheMachineMessageBoxes().machineMessages[1];
    oil = MachineMessageRecord{};
    qstrcpy(oil.text, "Oil low");
    oil.stopFlag = 1;
    oil.quitFlag = 1;
    LoadDataJob(ContourJob(300));
    Zustand(ZUSTAND_PUSH, MODE_JOB_LOADED);  // where the loader leaves a loaded job

    SetSimInputPin(12, 1);
    ASSERT_TRUE(PlayUntil([&] { return oil.lastPending != 0; }, 3000)) << "shown and acknowledged";
    EXPECT_EQ(oil.pending, 0);
    RunFor(100);
    EXPECT_EQ(oil.pending, 0) << "shown once";

    StartRun();
    ASSERT_TRUE(PlayUntil([] { return TheModes().currentMode != MODE_JOB_RUN && JobRunStateNumber() == 0; }, 30000))
        << Stuck();
    EXPECT_TRUE(Log().contains("(Meldungs-Eingang aktiv)"));
    EXPECT_FALSE(TheJobRun().jobCompleted);

    SetSimInputPin(12, 0);
    EXPECT_TRUE(PlayUntil([&] { return oil.pending == 0 && oil.lastPending == 0; }, 3000));
    TheMachineMessageBoxes().inputMessagesEnabled = false;
    oil = MachineMessageRecord{};
    ProcessEngine().EngineParamTable[EP_KBSIG].value = 0;
}

// Whether the spindle's job output (bit 0 of the "A" lines) was on when the
// engine executed each line that ends with one of `cuts`, in the order found.
std::vector<bool> SpindleAtCuts(const std::vector<std::string>& executed, const std::vector<std::string>& cuts)
{
    std::vector<bool> on;
    bool spindle = false;
    for (const std::string& l : executed) {
        if (l.size() == 3 && l[0] == 'A')
            spindle = (std::stoi(l.substr(1), nullptr, 16) & 1) != 0;
        for (const std::string& c : cuts)
            if (l.size() >= c.size() && l.compare(l.size() - c.size(), c.size(), c) == 0)
                on.push_back(spindle);
    }
    return on;
}

// Each copy of a 3-D job starts with the spindle on again, even after the job
// itself switched it off at its end; "D0" follows the last copy only.
TEST_F(JobRunEngineTest, EveryCopyOfAThreeDJobCutsWithTheSpindleOn)
{
    ParamTable[P_NUANZX].value = 2;
    ParamTable[P_NUDIFFX].value = 5000;
    LoadJob("G90 G21\nG0 X2 Y2\nG1 Z-1 F600\nG1 X4\nG0 Z1\nM5\nM30\n", DATA_FORMAT_NC);
    StartRun();
    ASSERT_TRUE(RunToTheEnd()) << Stuck();
    EXPECT_TRUE(ErrorCodes().empty()) << ErrorCodes().front();
    EXPECT_TRUE(TheJobRun().jobCompleted);
    const std::vector<std::string> executed = EngineLines();
    // The first copy's cut, then the second's five millimetres further in X.
    EXPECT_EQ(SpindleAtCuts(executed, {"X4000,Y2000", "X9000,Y2000"}), (std::vector<bool>{true, true}));
    const int second = FindExecuted(executed, "X9000,Y2000");
    ASSERT_NE(second, -1);
    EXPECT_EQ(FindExecuted(executed, "D0"), FindExecuted(executed, "D0", second)) << "no D0 between the copies";
    EXPECT_EQ(AskPosition("@PX\r", &TheMachineState().machinePosX), 9000);
    int32_t progress = 0;
    ASSERT_TRUE(SettingsReadInt("CurrentJobProgress", &progress));
    EXPECT_EQ(progress, 100);
}

// A keyword NC job switches an output of the controller's own beyond the job
// bits and waits for an input: the machine stands at the wait until the input
// comes, with the output on, and the job then goes on to its end.
TEST_F(JobRunEngineTest, AJobSwitchesAnOutputAndWaitsForAnInput)
{
    ASSERT_GE(LinkMachineStatus().controllerFirmwareVersion, 12004) << "numbered outputs need firmware 12004";
    ASSERT_EQ(MapOutput(20, 890, 2, 0), 0);  // 0: mapped
    ASSERT_EQ(MapInput(21, 889, 5, 0), 0);   // the input on pin 12
    ASSERT_NE(IsOutputMapped(20), 0);
    LoadJob("GETTOOL 1\nMOVEABS X2000 Y0\nSETBIT 20\nWAITBIT 21\nMOVEABS X4000 Y0\nRESBIT 20\n"
            "MOVEABS X6000 Y0\n",
            DATA_FORMAT_KEYWORD_NC);
    StartRun();
    ASSERT_TRUE(PlayUntil([] { return IsOutputOn(20) != 0; })) << Stuck();
    RunFor(500);
    EXPECT_EQ(AskPosition("@PX\r", &TheMachineState().machinePosX), 2000) << "the machine waits for the input";
    EXPECT_EQ(TheModes().currentMode, MODE_JOB_RUN);
    EXPECT_NE(IsOutputOn(20), 0);

    SetSimInputPin(12, 1);
    const bool ended = RunToTheEnd();
    SetSimInputPin(12, 0);
    ASSERT_TRUE(ended) << Stuck();
    EXPECT_TRUE(ErrorCodes().empty()) << ErrorCodes().front();
    EXPECT_TRUE(TheJobRun().jobCompleted);
    EXPECT_EQ(IsOutputOn(20), 0);
    const std::vector<std::string> executed = EngineLines();
    const int on = FindExecuted(executed, "Q20,1");
    ASSERT_NE(on, -1);
    const int wait = FindExecuted(executed, "I21", on);
    ASSERT_NE(wait, -1);
    EXPECT_NE(FindExecuted(executed, "Q20,0", wait), -1);
    EXPECT_EQ(AskPosition("@PX\r", &TheMachineState().machinePosX), 6000);
}

// A G-code job calls the program macros with M90 to M98 at their place in the
// job: M91 runs the second one.
TEST_F(JobRunEngineTest, AnMCodeRunsItsProgramMacroInTheJob)
{
    InstallMakroExecutor();
    TheMachineState().macrosEnabled = true;
    AppendMacroCommand(MAKRO_PROG_1 + 1, 1, 1000);
    LoadJob("G90 G21\nG0 X2 Y2\nM91\nG1 Z-1 F600\nG1 X5\nG0 Z1\nM30\n", DATA_FORMAT_NC);
    StartRun();
    const bool ended = RunToTheEnd();
    TheMachineState().macrosEnabled = false;
    ClearAllMacros();
    ResetMakro();
    ASSERT_TRUE(ended) << Stuck();
    EXPECT_TRUE(ErrorCodes().empty()) << ErrorCodes().front();
    EXPECT_TRUE(TheJobRun().jobCompleted);
    const std::vector<std::string> executed = EngineLines();
    const int rapid = FindExecuted(executed, "V2,X2000,Y2000");
    ASSERT_NE(rapid, -1);
    const int macro = FindExecuted(executed, "V4,x1000", rapid);
    ASSERT_NE(macro, -1) << "the macro's move after the rapid";
    EXPECT_NE(FindExecuted(executed, "V201,X2000,Y2000,Z-1000", macro), -1) << "and before the cut";
    EXPECT_EQ(AskPosition("@PX\r", &TheMachineState().machinePosX), 5000);
}

// An HP-GL job with Z words sets the spindle speed (ZO) and the feed (SF) on
// its way: the spindle turns at the job's speed before the first cut, and each
// contour is cut at the feed set before it, unless the tools' own feeds are
// asked for (GI).
TEST_F(JobRunEngineTest, HpglWithZSetsSpindleSpeedAndFeedOnItsWay)
{
    const struct {
        int gi;
        std::vector<std::string> speeds;  // before the first cut, before the second
    } cases[] = {
        {0, {"G201,20000", "G201,10000"}},
        {1, {"G201,100000"}},
    };
    ParamTable[P_DREH].value = 24000;  // the spindle's top speed
    for (const auto& c : cases) {
        SCOPED_TRACE("GI " + std::to_string(c.gi));
        ParamTable[P_GI].value = c.gi;
        LoadJob("IN;SP1;ZO1,12000;SF20;PU400,400;PD800,400;SF10;PD800,800;PU;SP0;", DATA_FORMAT_HPGL_ZDU);
        const int from = int(EngineLines().size());
        StartRun();
        ASSERT_TRUE(RunToTheEnd()) << Stuck();
        EXPECT_TRUE(ErrorCodes().empty()) << ErrorCodes().front();
        EXPECT_TRUE(TheJobRun().jobCompleted);
        const std::vector<std::string> executed = EngineLines();
        const std::string power = "D" + std::to_string(SpindleSpeedToPwm(12000));
        ASSERT_NE(power, "D" + std::to_string(SpindleSpeedToPwm(Param(P_WD1))));
        const int spindle = FindExecuted(executed, power, from);
        const int firstCut = FindExecuted(executed, "V201,x10000,y0", from);
        ASSERT_NE(spindle, -1);
        ASSERT_NE(firstCut, -1);
        EXPECT_LT(spindle, firstCut);
        // The speeds the job's lines set, each before the cut it is for.
        std::vector<std::string> speeds;
        int lastSpeed = -1;
        for (int i = from; i < int(executed.size()); ++i) {
            if (executed[i].rfind("G201,", 0) == 0) {
                speeds.push_back(executed[i]);
                lastSpeed = i;
            }
        }
        EXPECT_EQ(speeds, c.speeds);
        int secondCut = firstCut + 1;
        while (secondCut < int(executed.size()) && executed[secondCut].find("x0,y10000") == std::string::npos)
            ++secondCut;
        ASSERT_LT(secondCut, int(executed.size()));
        EXPECT_LT(lastSpeed, secondCut);
        EXPECT_EQ(AskPosition("@PY\r", &TheMachineState().machinePosY), 20000);
    }
}

// Without a tool change stop (WW 3) the second tool cuts with its own speed
// set and spindle speed; without tool changes at all (WW 0) the job stays with
// its first tool's speed set, and the spindle still takes the speed the job
// asks for. Neither stops for the operator.
TEST_F(JobRunEngineTest, ToolsWithoutAChangeStopTakeTheirSpindleSpeed)
{
    ParamTable[P_DREH].value = 24000;  // the spindle's top speed
    ParamTable[P_WD1].value = 6000;
    ParamTable[P_WD2].value = 12000;
    const std::string speed1 = "D" + std::to_string(SpindleSpeedToPwm(6000));
    const std::string speed2 = "D" + std::to_string(SpindleSpeedToPwm(12000));
    ASSERT_NE(speed1, speed2);
    const struct {
        int ww;
        const char* secondCut;
    } cases[] = {{0, "V201,X7000,Y2000"}, {3, "V202,X7000,Y2000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE("WW " + std::to_string(c.ww));
        ParamTable[P_WW].value = c.ww;
        TheJobRun().jobTool = 0;  // no tool in the spindle yet
        LoadDataJob("* KORVANT DATA\nT 1\nM 2000 2000\nL 4000 2000\nT 2\nM 5000 2000\nL 7000 2000\nT 0\n");
        const int from = int(EngineLines().size());
        const size_t asked = Asked().size();
        StartRun();
        ASSERT_TRUE(RunToTheEnd()) << Stuck();
        EXPECT_TRUE(ErrorCodes().empty()) << ErrorCodes().front();
        EXPECT_TRUE(TheJobRun().jobCompleted);
        EXPECT_EQ(Asked().size(), asked) << "no message to the operator";
        const std::vector<std::string> executed = EngineLines();
        const int first = FindExecuted(executed, "V201,X4000,Y2000", from);
        ASSERT_NE(first, -1);
        const int second = FindExecuted(executed, c.secondCut, first);
        ASSERT_NE(second, -1);
        const int before = FindExecuted(executed, speed1, from);
        ASSERT_NE(before, -1);
        EXPECT_LT(before, first);
        const int change = FindExecuted(executed, speed2, first);
        ASSERT_NE(change, -1);
        EXPECT_LT(change, second);
        EXPECT_EQ(AskPosition("@PX\r", &TheMachineState().machinePosX), 7000);
    }
}

// Relative contour moves (REL) take a 3-D job to the same points as absolute
// ones: the plunge, the cuts with and without Z end where the program says.
TEST_F(JobRunEngineTest, RelativeContourMovesEndWhereAbsoluteOnesDo)
{
    const QByteArray job = "G90 G21\nG0 X2 Y2\nG1 Z-1 F600\nG1 X4 Y3\nG1 X6 Y2 Z-2\nG1 X7\nM30\n";
    const struct {
        int rel;
        std::vector<std::string> cuts;
    } cases[] = {
        {0, {"V201,X2000,Y2000,Z-1000", "X4000,Y3000", "X6000,Y2000,Z-2000", "X7000,Y2000"}},
        {1, {"V201,x0,y0,z-1000", "x2000,y1000", "x2000,y-1000,z-1000", "x1000,y0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("REL " + std::to_string(c.rel));
        ParamTable[P_REL].value = c.rel;
        LoadJob(job, DATA_FORMAT_NC);
        StartRun();
        ASSERT_TRUE(RunToTheEnd()) << Stuck();
        EXPECT_TRUE(ErrorCodes().empty()) << ErrorCodes().front();
        EXPECT_EQ(PathBetween(EngineLines(), c.cuts.front(), "C10"), c.cuts);
        EXPECT_EQ(AskPosition("@PX\r", &TheMachineState().machinePosX), 7000);
        EXPECT_EQ(AskPosition("@PY\r", &TheMachineState().machinePosY), 2000);
    }
}

// With the rotary technology the job's Y turns the fourth axis: U stands at
// the job's Y from the zero point on, offset by the fourth axis's zero, and Y
// stays where it is, in the 2-D stream and in the HP-GL-with-Z one alike.
TEST_F(JobRunEngineTest, TheRotaryTechnologyTurnsTheJobsYIntoTheFourthAxis)
{
    struct Rotary {
        Rotary() { LinkMachineStatus().techRotaryOn = true; }
        ~Rotary() { LinkMachineStatus().techRotaryOn = false; }
    } rotary;
    ParamTable[P_UR].value = 1;
    ParamTable[P_X4U].value = 1000;
    const struct {
        const char* what;
        QByteArray job;
        int format;
    } cases[] = {
        {"HP-GL with Z", "IN;SP1;PU80,80;PD160,200;PD160,240;PU;SP0;", DATA_FORMAT_HPGL_ZDU},
        {"data", "* KORVANT DATA\nT 1\nM 2000 2000\nL 4000 5000\nL 4000 6000\nT 0\n", DATA_FORMAT_DATAFILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoadJobOfFormat(c.job, c.format);
        const int from = int(EngineLines().size());
        StartRun();
        ASSERT_TRUE(RunToTheEnd()) << Stuck();
        EXPECT_TRUE(ErrorCodes().empty()) << ErrorCodes().front();
        EXPECT_TRUE(TheJobRun().jobCompleted);
        const std::vector<std::string> executed = EngineLines();
        // The rapid to the contour's start, with the rapid speed of X or of
        // the fourth axis, then the cuts.
        int rapid = from;
        while (rapid < int(executed.size()) && executed[rapid] != "V1,X2000,U3000" &&
               executed[rapid] != "V7,X2000,U3000")
            ++rapid;
        ASSERT_LT(rapid, int(executed.size()));
        const int cut = FindExecuted(executed, "V201,X4000,U6000", rapid);
        ASSERT_NE(cut, -1);
        EXPECT_NE(FindExecuted(executed, "V201,X4000,U7000", cut), -1);
        EXPECT_EQ(AskPosition("@PX\r", &TheMachineState().machinePosX), 4000);
        EXPECT_EQ(AskPosition("@PU\r", &TheMachineState().machinePosU), 7000);
        EXPECT_EQ(AskPosition("@PY\r", &TheMachineState().machinePosY), 0);
    }
}

// Feed moves of a 3-D job that turn the fourth axis: without X or Y the axis
// turns at its own feed; a rotary axis (A, with ZAXDIS) turns at the speed
// that moves the surface at the radius Z stands from the zero point at the
// job's feed, and with X4ANSCH the machine waits where the axis starts or
// stops turning alone.
TEST_F(JobRunEngineTest, TheFourthAxisTurnsAtItsFeedOrAtTheSurfaceSpeed)
{
    struct FourthAxis {
        FourthAxis() { TheMachineState().has4thAxis = true; }
        ~FourthAxis() { TheMachineState().has4thAxis = false; }
    } fourthAxis;
    ParamTable[P_EINH].value = 1;  // F in mm/min
    ParamTable[P_X4GE].value = 100000;
    const struct {
        int x4prog, zaxdis, x4ansch;
        const char* letter;
        std::vector<std::string> path;
    } cases[] = {
        {0, 0, 0, "U", {"V201,z-11000", "G9,10000", "V9,U18000", "V201,X4000,U20000", "V9,U21000", "V201,X5000"}},
        // 10 mm/s at a radius of 10 mm: one radian, 57.296 degrees per second.
        {3, 1, 1, "A",
         {"V201,z-11000", "W10", "G8,57296", "V8,U18000", "V8,X4000,U20000", "V8,U21000", "W10", "V201,X5000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("fourth axis ") + c.letter);
        ParamTable[P_X4PROG].value = c.x4prog;
        ParamTable[P_ZAXDIS].value = c.zaxdis;
        ParamTable[P_X4ANSCH].value = c.x4ansch;
        const QByteArray a = c.letter;
        LoadJob("G90 G21\nG0 X2 Y2 Z1\nG1 Z-10 F600\nG1 " + a + "18\nG1 X4 " + a + "20\nG1 " + a + "21\nG1 X5\n"
                "G0 Z1\nM30\n",
                DATA_FORMAT_NC);
        const size_t from = EngineLines().size();
        StartRun();
        ASSERT_TRUE(RunToTheEnd()) << Stuck();
        EXPECT_TRUE(ErrorCodes().empty()) << ErrorCodes().front();
        EXPECT_TRUE(TheJobRun().jobCompleted);
        const std::vector<std::string> executed = EngineLines();
        // This run's path up to the lift.
        std::vector<std::string> path =
            PathBetween({executed.begin() + long(from), executed.end()}, c.path.front(), "V3");
        path.resize(std::min(path.size(), c.path.size()));
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(AskPosition("@PX\r", &TheMachineState().machinePosX), 5000);
        EXPECT_EQ(AskPosition("@PU\r", &TheMachineState().machinePosU), 21000);
    }
}

// On a laser machine a 3-D job's S words are the laser's power in percent:
// each new power goes out before the cut it is for, a repeated one not again.
TEST_F(JobRunEngineTest, ALaserJobsPowerFollowsItsSWordsInPercent)
{
    ParamTable[P_UL].value = 1;
    ParamTable[P_MCL].value = 1;
    LoadJob("G90 G21\nM3 S50\nG0 X2 Y2\nG1 Z-1 F600\nG1 X4\nS80\nG1 X6\nS80\nG1 X7\nG0 Z1\nM5\nM30\n",
            DATA_FORMAT_NC);
    StartRun();
    ASSERT_TRUE(RunToTheEnd()) << Stuck();
    EXPECT_TRUE(ErrorCodes().empty()) << ErrorCodes().front();
    EXPECT_TRUE(TheJobRun().jobCompleted);
    const std::vector<std::string> executed = EngineLines();
    const int half = FindExecuted(executed, "D127");  // 50 % of 255
    ASSERT_NE(half, -1);
    const int plunge = FindExecuted(executed, "V201,X2000,Y2000,Z-1000", half);
    ASSERT_NE(plunge, -1);
    const int first = FindExecuted(executed, "X4000,Y2000", plunge);
    ASSERT_NE(first, -1);
    const int more = FindExecuted(executed, "D204", first);  // 80 %
    ASSERT_NE(more, -1);
    const int second = FindExecuted(executed, "X6000,Y2000", more);
    ASSERT_NE(second, -1);
    const int last = FindExecuted(executed, "X7000,Y2000", second);
    ASSERT_NE(last, -1);
    for (int i = second; i < last; ++i)
        EXPECT_NE(executed[i].rfind("D", 0), 0u) << "the same power again: " << executed[i];
    EXPECT_EQ(AskPosition("@PX\r", &TheMachineState().machinePosX), 7000);
}

// A macro that probes the surface in the middle of a 3-D job sets the new Z
// zero point, and every move after the probe stands on it once: an element
// the run had read before the probe (the macro before the tool goes down) is
// moved onto it, one read after it (a program macro between elements, M91)
// is there already.
TEST_F(JobRunEngineTest, AfterAProbeInTheJobTheMovesStandOnTheNewZeroPoint)
{
    const struct {
        const char* what;
        int slot;
        QByteArray job;
        std::vector<int32_t> z;  // of the first two moves after the probe, from the new zero point
        std::vector<std::string> moves;
    } cases[] = {
        {"program macro between elements", MAKRO_PROG_1 + 1, "G90 G21\nG0 X2 Y2 Z5\nM91\nG0 Z5\nG0 Z6\nM30\n",
         {5000, 6000}, {"V3,X2000,Y2000,Z", "V3,X2000,Y2000,Z"}},
        {"macro before the tool goes down", MAKRO_BEFORE_PD,
         "G90 G21\nG0 X2 Y2 Z5\nG1 Z4 F600\nG1 X4\nG0 Z6\nM30\n", {4000, 6000},
         {"V201,X2000,Y2000,Z", "V3,X4000,Y2000,Z"}},
    };
    InstallMakroExecutor();
    struct Probe {
        Probe()
        {
            TheMachineState().macrosEnabled = true;
            LinkMachineStatus().hasSurfaceProbe = true;
        }
        ~Probe()
        {
            SetSimInputPin(12, 0);
            TheMachineState().macrosEnabled = false;
            LinkMachineStatus().hasSurfaceProbe = false;
            ClearAllMacros();
            ResetMakro();
        }
    } probe;
    ASSERT_EQ(MapInput(221, 889, 5, 0), 0);  // the probe on pin 12
    ParamTable[P_TLIFT].value = 3000;
    ParamTable[P_USETASTBL].value = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ParamTable[P_UZ].value = 1000;  // the zero point before the probe
        ClearAllMacros();
        AppendMacroCommand(c.slot, 45);  // probe the surface
        LoadJob(c.job, DATA_FORMAT_NC);
        const size_t from = EngineLines().size();
        StartRun();
        // The probe touches the surface when Z has come up to 9 mm.
        const bool ended = PlayUntil([] {
            SetSimInputPin(12, GetEngineAxisPosition(2) >= 9000 ? 1 : 0);
            return TheModes().currentMode != MODE_JOB_RUN && JobRunStateNumber() == 0;
        });
        ASSERT_TRUE(ended) << Stuck();
        EXPECT_TRUE(ErrorCodes().empty()) << ErrorCodes().front();
        EXPECT_TRUE(TheJobRun().jobCompleted);
        const int32_t zero = Param(P_UZ);
        ASSERT_GE(zero, 9000) << "the zero point is where the probe touched";
        const std::vector<std::string> executed = EngineLines();
        const int lift = FindExecuted(executed, "V82,z-3000", int(from));  // off the surface by TLIFT
        ASSERT_NE(lift, -1);
        std::vector<std::string> moves;
        for (size_t i = size_t(lift) + 1; i < executed.size() && moves.size() < 2; ++i)
            if (executed[i].rfind("V", 0) == 0)
                moves.push_back(executed[i]);
        EXPECT_EQ(moves, (std::vector<std::string>{c.moves[0] + std::to_string(zero + c.z[0]),
                                                   c.moves[1] + std::to_string(zero + c.z[1])}));
    }
}

} // namespace
