// What interrupts a running job, against the scripted controller: tool
// changes by hand and by the changer, overrides, halts and single step, the
// torch height control's Z correction and the fourth-axis jog while held.
#include <gtest/gtest.h>

#include <QPushButton>
#include <deque>

#include "JobRunFixture.h"
#include "core/CommandRequest.h"
#include "core/FahrMeldung.h"
#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/Texts.h"
#include "files/KeyFiles.h"
#include "job/JobImport.h"
#include "job/RunCursor.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "link/MessageQueue.h"
#include "sequences/jobrun/JobRun.h"
#include "sequences/jobrun/JobPanel.h"
#include "link/MachineStatus.h"

namespace {

// Tool 1 cuts one line, tool 2 the next.
const QByteArray kTwoTools =
    "* KORVANT DATA\n"
    "T 1\n"
    "M 10000 10000\n"
    "L 20000 10000\n"
    "T 2\n"
    "M 30000 10000\n"
    "L 40000 10000\n"
    "T 0\n";

// Checks a subsequence: other lines may lie between the wanted ones. Each match moves past its
// line, so "@X" listed twice needs two separate polls. The search starts at `from`, that line
// included.
void ExpectInOrder(const std::vector<std::string>& sent, const std::vector<std::string>& wanted, size_t from = 0)
{
    size_t at = from;
    for (const std::string& w : wanted) {
        while (at < sent.size() && sent[at] != w)
            ++at;
        // A fatal assertion leaves only this helper; the calling test goes on with its next
        // statement.
        ASSERT_LT(at, sent.size()) << "missing or out of order: " << w;
        ++at;
    }
}

class JobRunInterruptionTest : public JobRunTest {
protected:
    void SetUp() override
    {
        JobRunTest::SetUp();
        // Gives every slot its own nonzero key code, one above its index: slot 3, the stop key,
        // answers to code 4.
        for (int i = 0; i < KEY_ACTION_SLOTS; ++i)
            TheKeyAssignments().actionTable[i] = i + 1;
    }
    void TearDown() override
    {
        // These values are global and the base SetUp leaves most of them alone, so whatever a test
        // sets here would leak into the next one.
        LinkMachineStatus().atcAvailable = false;
        LinkMachineStatus().torchHeightControlOn = false;
        TheMachineState().controllerFamily = 0;
        for (bool& assigned : LinkMachineStatus().generalInputAssigned)
            assigned = false;
        LinkMachineStatus().guardHoodOpen = 0;
        LinkMachineStatus().liveA = 0;
        delete TheMessageWindows().fahrMeldung;
        // Nulled after the delete, since tests that loop over cases come through here several
        // times.
        TheMessageWindows().fahrMeldung = nullptr;
        JobRunTest::TearDown();
    }
    // Index of the first line sent that contains `part`; -1 if none.
    int Containing(const std::string& part) const
    {
        // Matches part of a line, for moves whose command prefix the test does not want to fix.
        for (size_t i = 0; i < controller->lines.size(); ++i)
            if (controller->lines[i].find(part) != std::string::npos)
                return int(i);
        return -1;
    }
    // The headings of the message windows the run showed.
    std::vector<QString> MessageHeadings() const
    {
        std::vector<QString> headings;
        for (const OperatorRequest& box : Asked())
            if (box.kind == OperatorBoxKind::Message)
                headings.push_back(box.heading);
        return headings;
    }
    // A manual change (WW 2) of the two-tool job up to its message, which the
    // display timer does not show: it stays pending.
    void RunToPendingChangeMessage()
    {
        ParamTable[P_WW].value = 2;
        LoadDataJob(kTwoTools);
        // Switched off before the start, so that no tick can close the message. The run then stays
        // in state 403 until the test acts.
        displayTimer = false;
        StartRun();
        ASSERT_TRUE(RunUntil([] { return JobRunStateNumber() == 403; }, 20000));
    }
    // Stops a long job after some blocks and starts it again: the run then
    // holds in state 80 with the stop position kept.
    void HoldAfterStop()
    {
        ParamTable[P_RESUME].value = 1;
        LoadDataJob(ContourJob(300));
        StartRun();
        // Stops at 50 of some 300 moves, so that plenty of the job is left to resume.
        ASSERT_TRUE(RunUntil([&] { return controller->blocks >= 50; }));
        // Set before the stop, so the kept position carries U 7000. The jog test expects exactly
        // this value back as "#PU,7000".
        TheMachineState().machinePosU = 7000;
        CancelJob();
        // The first run has to be over completely before the second start; only then can the kept
        // position lead it into state 80.
        ASSERT_TRUE(RunToEnd());
        ASSERT_GT(GetJobPosition(), 0);
        StartRun();
        ASSERT_TRUE(RunUntil([] { return JobRunStateNumber() == 80; }));
    }
};

TEST_F(JobRunInterruptionTest, ManualToolChangeParksWaitsForTheOperatorAndGoesOn)
{
    struct Case {
        int ww;
        std::vector<std::string> park;  // after the first cut of tool 1
    };
    // WW 2 drives to the place given by PX, PY and PZ, here "V2,X5000,Y60000" and "V3,Z1000".
    // Afterwards it returns to X20000,Y10000, where tool 1 stopped cutting, and only then goes on
    // to tool 2's contour. WW 1 has neither trip.
    const Case cases[] = {
        {2, {"C10", "W10", "V3,Z0", "V2,X5000,Y60000", "V3,Z1000", "@X", "@M2", "V3,Z0",
             "V2,X20000,Y10000", "V1,X30000,Y10000", "@X", "V202,X40000,Y10000"}},
        {1, {"C10", "W10", "V3,Z0", "D0", "@X", "@M2", "@X", "V202,X40000,Y10000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ww);
        // Each case gets a fresh controller and fresh global state. The framework has already run
        // SetUp once, so the loop begins with TearDown.
        TearDown();
        SetUp();
        ShippedTexts texts;
        // Without a loaded text the headings below would be compared with little more than the
        // tool number.
        ASSERT_FALSE(GetText(6, 25).isEmpty());
        // Parameters have to be set after SetUp, which resets the table.
        ParamTable[P_WW].value = c.ww;
        ParamTable[P_PX].value = 5000;
        ParamTable[P_PY].value = 60000;
        ParamTable[P_PZ].value = 1000;
        LoadDataJob(kTwoTools);
        StartRun();
        ASSERT_TRUE(RunToEnd());
        EXPECT_TRUE(ErrorCodes().empty());
        EXPECT_TRUE(TheJobRun().jobCompleted);
        const int firstCut = Find("V201,X20000,Y10000");
        ASSERT_NE(firstCut, -1);
        // Starts at tool 1's cut, because the change to tool 1 at the start of the job sends
        // similar lines.
        ExpectInOrder(controller->lines, c.park, size_t(firstCut));
        if (c.ww == 1) {
            EXPECT_EQ(Find("V2,X5000,Y60000"), -1) << "WW 1 changes the tool where it stands";
        }
        // One message per tool, each naming the new tool.
        const std::vector<QString> headings = MessageHeadings();
        // The run begins with tool 0, so tool 1 needs a change as well. The closing "T 0" brings
        // no third message and leaves jobTool at 2.
        ASSERT_EQ(headings.size(), 2u);
        EXPECT_EQ(headings[0], GetText(6, 25) + " (1)");
        EXPECT_EQ(headings[1], GetText(6, 25) + " (2)");
        EXPECT_EQ(TheMessageWindows().fahrMeldung, nullptr) << "the confirmed message is freed";
        const QByteArray log = Log();
        EXPECT_EQ(log.count("(Change tool)"), 2);
        EXPECT_EQ(log.count("(Change tool end)"), 2);
        EXPECT_TRUE(log.contains("(New tool 2)"));
        EXPECT_EQ(TheJobRun().jobTool, 2);
    }
}

TEST_F(JobRunInterruptionTest, ManualChangeWaitsWhileTheMessageIsOpen)
{
    ASSERT_NO_FATAL_FAILURE(RunToPendingChangeMessage());
    const size_t sent = controller->lines.size();
    // 400 ticks are 800 ms, well past the 100 ms after which the display timer would have closed
    // the message.
    for (int i = 0; i < 400; ++i)
        Tick();
    EXPECT_EQ(JobRunStateNumber(), 403);
    for (size_t i = sent; i < controller->lines.size(); ++i) {
        if (controller->lines[i] != "@X")  // the link's own idle poll
            ADD_FAILURE() << "sent while the operator changes the tool: " << controller->lines[i];
    }
    ASSERT_NE(TheMessageWindows().fahrMeldung, nullptr);
    EXPECT_TRUE(TheMessageWindows().fahrMeldung->BitBtn1.isHidden()) << "no Stop button in the change message";
    EXPECT_FALSE(TheMessageWindows().fahrMeldung->ManuellBtn.isHidden());
    CancelJob();
    EXPECT_EQ(JobRunStateNumber(), 403) << "Stop waits for the message";
    // The next full 50 ticks now close the message. The job then runs to completion: the CancelJob
    // call made during the message has no later effect.
    displayTimer = true;
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(TheJobRun().jobCompleted);
}

TEST_F(JobRunInterruptionTest, StopKeyDuringTheChangeMessageStopsTheJob)
{
    ASSERT_NO_FATAL_FAILURE(RunToPendingChangeMessage());
    // Unlike CancelJob, the key takes effect while the message is pending. It is queued and then
    // polled directly, so no tick comes in between.
    AppendMessage(TheKeyAssignments().actionTable[3]);  // the stop key
    PollJobKeys();
    EXPECT_EQ(TheMessageWindows().fahrMeldung, nullptr) << "the message that was never shown is gone";
    ASSERT_TRUE(RunToEnd());
    EXPECT_FALSE(TheJobRun().jobCompleted);
    EXPECT_TRUE(Log().contains("(Jobstop ESC/Keypad)"));
    // The stop came during the change to tool 1, so its cut must not have been sent.
    EXPECT_EQ(Find("V201,X20000,Y10000"), -1);
}

TEST_F(JobRunInterruptionTest, GuardHoodOpenWhenTheMessageClosesStopsTheJob)
{
    ASSERT_NO_FATAL_FAILURE(RunToPendingChangeMessage());
    LinkMachineStatus().guardHoodOpen = 1;
    CloseJobMessage();
    ASSERT_TRUE(RunUntil([] { return JobRunStateNumber() != 403; }));
    // The hood is shut again once the run has left 403. What counts is its state when the message
    // closed; shutting it later must not bring the job back.
    LinkMachineStatus().guardHoodOpen = 0;
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(Log().contains("(Cancel job)"));
    EXPECT_FALSE(TheJobRun().jobCompleted);
    EXPECT_EQ(Find("V201,X20000,Y10000"), -1);
}

// The changer with its places at X 100 mm and 110 mm.
class ChangerTest : public JobRunInterruptionTest {
protected:
    void SetUp() override
    {
        JobRunInterruptionTest::SetUp();
        // WW 4 selects the changer, in contrast to the manual changes 1 and 2.
        ParamTable[P_WW].value = 4;
        LinkMachineStatus().atcAvailable = true;
        // Positions are in thousandths of a millimetre, so 100000 is 100 mm. The second place
        // takes the next parameter of each group.
        ParamTable[P_WWX1].value = 100000;
        ParamTable[P_WWY1].value = 5000;
        ParamTable[P_WWZ1].value = 30000;
        ParamTable[P_WWX1 + 1].value = 110000;
        ParamTable[P_WWY1 + 1].value = 5000;
        ParamTable[P_WWZ1 + 1].value = 30000;
        // The occupancy inputs of the places read as the test says.
        RegisterModeHandler(MODE_COMMANDS, [this] {
            if (TheCommandRequests().current == CMD_READ_INPUT) {
                queried.push_back(InputToRead());
                // Answers are used up in order, and 0 is given once none are left. The state is
                // handed over before the pop, so the run finds it when it is dispatched again.
                TakeInputReadState(placeAnswers.empty() ? 0 : placeAnswers.front());
                if (!placeAnswers.empty())
                    placeAnswers.pop_front();
            }
            TheCommandRequests().current = CMD_NONE;
            Zustand(ZUSTAND_POP);
        });
    }
    std::deque<int32_t> placeAnswers;
    std::vector<int32_t> queried;
};

TEST_F(ChangerTest, JobToolChangePutsTheOldToolBackAndFetchesTheNewOne)
{
    // After the job, tool 0 on a rapid: tool 2 goes back once.
    LoadDataJob(kTwoTools + "M 0 0\nM 5000 5000\n");
    // Tool 0 stays selected for both rapids at the end, which gives a repeated put-back the chance
    // to show up.
    StartRun();
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(ErrorCodes().empty());
    EXPECT_TRUE(TheJobRun().jobCompleted);
    const auto& sent = controller->lines;
    // Tool 1: nothing to put back, fetched from its place, back to the job.
    ExpectInOrder(sent, {"C10", "W10", "V3,Z0", "D0", "V1,X100000,Y5000", "V3,Z30000", "@X", "@X", "V3,Z0",
                         "V1,X0,Y0", "@X", "V2,X10000,Y10000", "V201,X20000,Y10000"});
    // Tool 2: tool 1 back into its place, tool 2 fetched from the next one.
    const int firstCut = Find("V201,X20000,Y10000");
    // The search begins at tool 1's cut, so the visit to X100000 found here is the put-back and
    // not the earlier fetch.
    ExpectInOrder(sent, {"V3,Z0", "D0", "V1,X100000,Y5000", "V3,Z30000", "@X", "V1,X110000,Y5000", "V3,Z30000",
                         "@X", "@X", "V3,Z0", "V1,X20000,Y10000", "@X", "V1,X30000,Y10000", "V202,X40000,Y10000"},
                  size_t(firstCut));
    // A second put-back on the last rapid would make this three.
    EXPECT_EQ(Count("V1,X110000,Y5000"), 2) << "fetched once and put back once";
    EXPECT_EQ(Count("V1,X100000,Y5000"), 2) << "tool 1 fetched and put back";
    const QByteArray log = Log();
    EXPECT_TRUE(log.contains("(New tool 1)"));
    EXPECT_TRUE(log.contains("(New tool 2)"));
    // generalInputAssigned is false for both places here, so the run must not ask for their state
    // at all.
    EXPECT_TRUE(queried.empty()) << "no place has an occupancy input";
}

TEST_F(ChangerTest, PlaceInputsCheckThePutBackAndTheFetch)
{
    struct Case {
        std::deque<int32_t> answers;  // fetch 1, put back 1, fetch 2, put back 2 (tool 0)
        std::vector<int> errors;
        std::vector<int32_t> queried;
    };
    // An input reads 1 for an empty place and 0 for an occupied one. A fetch therefore needs 1 and
    // a put-back 0, which makes 1, 0, 1, 0 the good sequence. A wrong answer ends the job at once,
    // so the failing cases query fewer inputs.
    const Case cases[] = {
        {{1, 0, 1, 0}, {}, {201, 201, 202, 202}},
        {{1, 1}, {101}, {201, 201}},   // the place of tool 1 still empty after the put-back
        {{0}, {102}, {201}},           // tool 1 still in its place after the fetch
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errors.empty() ? 0 : c.errors.front());
        TearDown();
        SetUp();
        // Entries 0 and 1 belong to inputs 201 and 202, the numbers expected in `queried`.
        LinkMachineStatus().generalInputAssigned[0] = LinkMachineStatus().generalInputAssigned[1] = true;
        placeAnswers = c.answers;
        // Fixture members survive the TearDown and SetUp above, so the queries of the previous
        // case have to be dropped here.
        queried.clear();
        LoadDataJob(kTwoTools);
        StartRun();
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(ErrorCodes(), c.errors);
        EXPECT_EQ(queried, c.queried);
        EXPECT_EQ(TheJobRun().jobCompleted, c.errors.empty());
        // Tool 2 cuts only if every check before it went well.
        EXPECT_EQ(Find("V202,X40000,Y10000") != -1, c.errors.empty());
    }
}

TEST_F(JobRunInterruptionTest, OverrideStepsStayWithinTenAndTwoHundredPercent)
{
    struct Case {
        bool feed;
        int32_t before, request;
        std::string line;
        int32_t after;
    };
    // Requests 1 and -1 step the feed, 2 and -2 the spindle, by 5 percent each: 195 becomes 200
    // and 15 becomes 10. At a limit the value stays and its line is still sent. A feed of 100
    // percent goes out as "@O0", not "@O100".
    const Case cases[] = {
        {true, 195, 1, "@O200", 200},  {true, 200, 1, "@O200", 200}, {true, 105, -1, "@O0", 100},
        {true, 10, -1, "@O10", 10},    {false, 100, 2, "@C105", 105}, {false, 15, -2, "@C10", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line + " from " + std::to_string(c.before));
        TearDown();
        SetUp();
        LoadDataJob(ContourJob(300));
        StartRun();
        // Waits until blocks are flowing, so that the override meets a streaming run.
        ASSERT_TRUE(RunUntil([&] { return controller->blocks >= 20; }));
        (c.feed ? LinkMachineStatus().feedOverride : LinkMachineStatus().spindleOverride) = c.before;
        RequestOverride(c.request);
        ASSERT_TRUE(RunUntil([&] { return Find(c.line) != -1; }));
        EXPECT_EQ(c.feed ? LinkMachineStatus().feedOverride : LinkMachineStatus().spindleOverride, c.after);
        ASSERT_NE(TheJobRun().panel, nullptr);
        EXPECT_EQ(c.feed ? TheJobRun().panel->FeedLabel : TheJobRun().panel->SpindleLabel, QString("%1%").arg(c.after));
        ASSERT_TRUE(RunToEnd());
        EXPECT_TRUE(TheJobRun().jobCompleted);
        EXPECT_TRUE(ErrorCodes().empty());
    }
}

TEST_F(JobRunInterruptionTest, UnansweredOverrideGoesBackWhereItWasAsked)
{
    HoldAfterStop();
    // Silenced only now, since reaching the hold needs answers.
    controller->silent = true;
    RequestOverride(1);
    ASSERT_TRUE(RunUntil([] { return JobRunStateNumber() == 701; }));
    const size_t sent = controller->lines.size();
    // 5000 ticks give the missing answer 10 seconds to be reported as error 100.
    ASSERT_TRUE(RunUntil([&] { return !ErrorCodes().empty(); }, 5000));
    EXPECT_EQ(ErrorCodes(), std::vector<int>{100});
    EXPECT_EQ(JobRunStateNumber(), 80) << "still held, not re-synchronising";
    EXPECT_EQ(Find("E", int(sent)), -1);
    // The request is dropped together with the error, so it is not tried again by itself.
    EXPECT_EQ(GetOverrideRequest(), 0);
}

TEST_F(JobRunInterruptionTest, SingleStepHaltsUntilWeiterOrTheControllersKeys)
{
    // Set after SetUp, which turns single step off.
    TheRunCursor().singleStep = true;
    LoadDataJob(ContourJob(4));
    StartRun();
    ASSERT_TRUE(RunUntil([] { return JobRunStateNumber() == 744; }));
    ASSERT_NE(TheJobRun().panel, nullptr);
    EXPECT_TRUE(TheJobRun().panel->Weiter.enabled);
    EXPECT_TRUE(TheJobRun().panel->Weiter.focused);
    const int blocks = controller->blocks;
    // 500 ticks are one second, during which no block may go out.
    for (int i = 0; i < 500; ++i)
        Tick();
    EXPECT_EQ(JobRunStateNumber(), 744) << "a halt waits for the operator";
    EXPECT_EQ(controller->blocks, blocks);

    ResumeJob();  // Weiter
    // This tick takes the run out of the halt. RunUntil checks before it ticks, so without it the
    // wait below could be satisfied by the old halt.
    Tick();
    EXPECT_FALSE(TheJobRun().panel->Weiter.enabled);
    ASSERT_TRUE(RunUntil([] { return JobRunStateNumber() == 744; }));
    EXPECT_GT(controller->blocks, blocks);

    AppendMessage(552);  // the controller's key: single step off, go on
    PollJobKeys();
    EXPECT_FALSE(TheRunCursor().singleStep);
    EXPECT_FALSE(TheJobRun().panel->CBEinzelschritt);
    // With single step off the remaining moves have to pass without another halt.
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(TheJobRun().jobCompleted);
}

TEST_F(JobRunInterruptionTest, ProgrammedHaltInGcodeWaitsForWeiter)
{
    // M0 stands between the moves to X20 and X30. Coordinates go out in thousandths of a
    // millimetre, so "X30000" in a line shows that the halt was passed.
    LoadJob("G21 G90\nG0 X10 Y10\nG1 X20 F600\nM0\nG1 X30\nM30\n", DATA_FORMAT_NC);
    StartRun();
    ASSERT_TRUE(RunUntil([] { return JobRunStateNumber() == 744; }));
    for (int i = 0; i < 300; ++i)
        Tick();
    EXPECT_EQ(JobRunStateNumber(), 744);
    EXPECT_EQ(Containing("X30000"), -1) << "nothing after the halt is sent";
    ResumeJob();
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(TheJobRun().jobCompleted);
    EXPECT_NE(Containing("X30000"), -1);
}

TEST_F(JobRunInterruptionTest, HaltWithWaitForStartWaitsForTheStartInputOnce)
{
    ParamTable[P_WST].value = 1;
    LoadJob("G21 G90\nG0 X10 Y10\nG1 X20 F600\nM0\nG1 X30\nM30\n", DATA_FORMAT_NC);
    StartRun();
    // Nobody calls ResumeJob here, so reaching the end shows that the halt did not wait for
    // Weiter.
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(TheJobRun().jobCompleted);
    // One wait at the start of streaming, one at the halt; the run itself
    // does not stop there.
    EXPECT_EQ(Count("I-255"), 2);
    EXPECT_EQ(Count("I255"), 2);
    // Looks for the second pair by starting behind the first "I255"; the first pair belongs to the
    // start of streaming.
    const int halt = Find("I-255", Find("I255") + 1);
    ASSERT_NE(halt, -1);
    EXPECT_EQ(controller->lines[size_t(halt) + 1], "I255");
    EXPECT_NE(Containing("X30000"), -1);
}

TEST_F(JobRunInterruptionTest, TorchHeightCorrectionIsSentOnlyToFamilyZero)
{
    struct Case {
        int family;
        int32_t zhkena, verst, liveA;
        int32_t keyRequest;  // RequestOverride(3/-3) by the panel's keys; 0: none
        std::string wanted;  // "" : no "@GZ" line at all
    };
    const Case cases[] = {
        {0, 1, 0, 0, 3, "@GZ10"},     // OLZKORR below 10: steps of 10
        {0, 1, 0, 0, -3, "@GZ-10"},
        {4, 1, 0, 0, 3, ""},          // the built-in engine's family takes no Z correction
        {0, 3, 8, 20, 0, "@GZ40"},    // analog: |20| x 8 / 4
        {0, 3, 0, 20, 0, ""},         // analog with no gain: nothing to send
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted + " family " + std::to_string(c.family));
        TearDown();
        SetUp();
        // The family goes in after SetUp, which sets it to 0.
        TheMachineState().controllerFamily = c.family;
        LinkMachineStatus().torchHeightControlOn = true;
        ParamTable[P_ZHKENA].value = c.zhkena;
        ParamTable[P_ZHKZVERST].value = c.verst;
        ParamTable[P_OLZKORR].value = 5;
        LinkMachineStatus().liveA = c.liveA;
        // Long enough to be still streaming after 20 blocks and the 40 ticks below.
        LoadDataJob(ContourJob(2000));
        StartRun();
        ASSERT_TRUE(RunUntil([&] { return controller->blocks >= 20; }));
        if (c.keyRequest)
            RequestOverride(c.keyRequest);
        for (int i = 0; i < 40; ++i)
            Tick();
        // If the run had already ended, the cases that expect no correction would pass without
        // proving anything.
        ASSERT_GE(JobRunStateNumber(), 100) << "still streaming";
        // Request 10 ends the key's correction and a zero liveA takes away the analog deviation.
        // Both are done in every case, whichever source was in use.
        RequestOverride(10);
        LinkMachineStatus().liveA = 0;
        ASSERT_TRUE(RunToEnd());
        EXPECT_TRUE(TheJobRun().jobCompleted);
        int corrections = 0;  // "@GZ" lines that move Z
        for (const std::string& l : controller->lines)
            corrections += l.rfind("@GZ", 0) == 0 && l != "@GZ0";
        if (c.wanted.empty()) {
            EXPECT_EQ(corrections, 0);
            // Another family must not even get the line that switches the correction off. For the
            // analog case without gain, "@GZ0" is left open.
            if (c.family != 0) {
                EXPECT_EQ(Find("@GZ0"), -1);
            }
        } else {
            EXPECT_NE(Find(c.wanted), -1);
            EXPECT_NE(Find("@GZ0"), -1) << "released: the correction is switched off";
        }
    }
}

TEST_F(JobRunInterruptionTest, FourthAxisJogsWhileHeldAndTheStopPositionIsRestored)
{
    // The jog runs at the slow manual speed of slot 87, not the axis's maximum.
    ParamTable[P_X4GM].value = 30000;
    // Differs from the maximum above, so "#G87,4000" shows which of the two was used.
    ParamTable[P_X4GM2].value = 4000;
    HoldAfterStop();
    // Start and stop of the first run have already sent "@M2" and the like; the searches must
    // begin behind them.
    const size_t from = controller->lines.size();
    JogFourthAxisHeld(1);
    ASSERT_TRUE(RunUntil([] { return JobRunStateNumber() == 805; }));
    // The speed has to be set before the move. The target lies far out, so the axis keeps going
    // until it is stopped.
    ExpectInOrder(controller->lines, {"@M0", "#G87,4000", "@M1", "$E87,u9999999"}, from);
    for (int i = 0; i < 100; ++i)
        Tick();
    EXPECT_EQ(JobRunStateNumber(), 805) << "jogs while the button is held";
    JogFourthAxisHeld(0);
    ASSERT_TRUE(RunUntil([] { return JobRunStateNumber() == 80; }));
    // Releasing the button stops the axis first, waits for standstill and then sets U back to the
    // 7000 kept at the stop. Only then does the run return to its hold in state 80.
    ExpectInOrder(controller->lines, {"@B", "@X", "@M0", "#PU,7000", "@M2"}, from);
    EXPECT_TRUE(ErrorCodes().empty());
    // The run is still held and has to be ended before TearDown.
    CancelJob();
    ASSERT_TRUE(RunToEnd());
}

} // namespace
