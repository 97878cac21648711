// The macro executor (mode 12) against a played controller: the lines of
// both dialects, the waits between nodes, the ends, the cancel, the limit
// check, and the overrides and torch-height corrections of a macro that runs
// inside a job.
#include <gtest/gtest.h>
#include "core/ZeroPoint.h"

#include <functional>
#include <tuple>

#include "MotionFixture.h"
#include "TestHome.h"
#include "core/MachineState.h"
#include "job/RunCursor.h"
#include "core/WorkOffsets.h"
#include "sequences/AxisDisplay.h"
#include "core/Texts.h"
#include "sequences/jobrun/JobPanel.h"
#include "sequences/jobrun/JobRun.h"
#include "sequences/jobrun/JobRunState.h"
#include "sequences/macro/MakroRun.h"
#include "FakeViews.h"

namespace {

// Counts the boxes that are shown without a modal loop, and forwards the
// modal ones to the fixture's seam.
struct TrackingSeam : OperatorSeam {
    // Ask and Close use this pointer without a check, so it has to be set before the seam is
    // installed.
    OperatorSeam* inner = nullptr;
    int shown = 0, hidden = 0;
    int Ask(OperatorRequest& r) override { return inner->Ask(r); }
    void Close(OperatorRequest& r, int result) override { inner->Close(r, result); }
    // Show and Hide only count and forward nothing, so a test can compare the two numbers and see
    // whether a window that was opened has been closed again.
    void Show(OperatorBox&) override { ++shown; }
    void Hide(OperatorBox&) override { ++hidden; }
};

// Fixture for the macro tests. It puts the shared state that macros read or change at known
// values, answers position queries itself, and offers helpers that push a macro and tick it to its
// end. The state is reached through program-wide accessors, so whatever one test leaves there
// could reach the next.
class MakroTest : public MotionTest {
protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        ResetMakro();
        TheMachineState().macrosEnabled = true;
        LinkMachineStatus().feedOverride = LinkMachineStatus().spindleOverride = 100;
        TheJobRun().zCorrection = TheJobRun().zCorrectionRequest = TheJobRun().zCorrectionLastRequest = 0;
        TheJobRun().zCorrectionTick = 0;
        LinkMachineStatus().torchHeightControlOn = false;
        LinkMachineStatus().hasSurfaceProbe = false;
        SetOverrideRequest(0);
        for (auto& v : TheRunCursor().macroOffset)
            v = 0;
        // Position queries are answered with the axis at 0.
        controller->answer = [this](const QByteArray& line) -> QByteArray {
            // A bare query such as "@PX" is echoed with a 0, giving "@PX0\r". The length check
            // passes longer lines that begin with "@P" on to the default answers.
            if (line.size() == 3 && line.startsWith("@P"))
                return line + "0\r";
            return controller->DefaultAnswer(line);
        };
        // The inner seam is set first, because a modal box that arrives after the swap is
        // forwarded to it at once.
        tracking.inner = &seam;
        SetOperatorSeam(&tracking);
    }
    void TearDown() override
    {
        // The global seam pointer goes back to the fixture's own seam, because `tracking` is a
        // member and dies with this test object.
        SetOperatorSeam(&seam);
        ResetMakro();
        TheMachineState().macrosEnabled = false;
        LinkMachineStatus().torchHeightControlOn = false;
        LinkMachineStatus().hasSurfaceProbe = false;
        // The changer, probe and override tests alter the values from here on, so they are put
        // back for whichever test runs next.
        LinkMachineStatus().spindleWasOn = false;
        ForgetZeroPointChange();
        SetCurrentZero(0, 0, 0);
        SetOverrideRequest(0);
        SetJobOutputBit(0, false);
        MotionTest::TearDown();
    }

    void PushMacro(int slot)
    {
        // The slot is stored before the mode is pushed, so that it is in place when mode 12 first
        // runs. The request reads 0 again after a macro has ended, so each push has to set it
        // anew.
        TheMacroRequest().program = slot;
        Zustand(ZUSTAND_PUSH, MODE_MACRO);
    }
    // Runs the macro until mode 12 has popped; true when it did.
    bool RunMacro(int slot, int limit = 2000)
    {
        // The mode underneath is remembered instead of assuming idle, so the helper also works
        // with a job run below the macro.
        const int below = TheModes().currentMode;
        PushMacro(slot);
        for (int i = 0; i < limit; ++i) {
            Tick();
            // The pop alone is not enough for success: the macro's state number must be back at 0
            // as well. The check follows the tick, so a macro that ends in its first tick also
            // counts.
            if (TheModes().currentMode == below)
                return MakroStateNumber() == 0;
        }
        // The tick limit turns a macro that hangs into a failed test instead of an endless loop.
        // The macro mode is then still pushed.
        return false;
    }
    // A job run below the macro that only waits.
    void JobRunBelow()
    {
        // The empty handler gives the macro a mode to return to while sending no lines of its own,
        // so the recorded lines are not mixed with those of a job.
        RegisterModeHandler(MODE_JOB_RUN, [] {});
        Zustand(ZUSTAND_PUSH, MODE_JOB_RUN);
    }
    // The played surface probe at Z -12000: "@I221" says whether it touches at
    // the start; the line `down` moves until it touches (event 6), `up` until
    // it is free (event 7).
    std::function<QByteArray(const QByteArray&)> PlayedProbe(bool touching, const QByteArray& down,
                                                              const QByteArray& up = QByteArray())
    {
        // The two lines are captured by value, because the returned function is called long after
        // the arguments are gone.
        return [this, touching, down, up](const QByteArray& line) -> QByteArray {
            if (line == "@I221")
                return touching ? "@I221,1\r" : "@I221,0\r";
            // Without the test for an empty `up`, an empty line would match the default argument
            // and start a movement.
            if (line == down || (!up.isEmpty() && line == up)) {
                // The reply only acknowledges the line. The touch or release comes later as an
                // event, so a node that went on after the reply alone would not pass.
                controller->busy = true;
                controller->EventLater(3, line == down ? 6 : 7);
                return "\r";
            }
            // This has to stand before the general position answer, which would otherwise report Z
            // as 0.
            if (line == "@PZ")
                return "@PZ-12000\r";
            if (line.size() == 3 && line.startsWith("@P"))
                return line + "0\r";
            return controller->DefaultAnswer(line);
        };
    }
    // Returns a copy, so a list taken by a test does not change when the controller receives more
    // lines.
    QList<QByteArray> Lines() const { return controller->lines; }
    QList<QByteArray> LinesStarting(const QByteArray& prefix) const
    {
        // The matching lines keep the order in which they were sent, so a caller can take the
        // first one or count them.
        QList<QByteArray> out;
        for (const QByteArray& l : controller->lines)
            if (l.startsWith(prefix))
                out << l;
        return out;
    }

    // GoogleTest builds a new fixture object for each test, so the counters start at 0 every time.
    TrackingSeam tracking;
};

// The position queries that close a macro which ran to its end. The expected lists append them,
// and the limit test uses the absence of "@PX" as proof that the macro did not go on.
const QList<QByteArray> kPositionQueries = {"@PX", "@PY", "@PZ", "@PU"};

TEST_F(MakroTest, EmptyMacrosEndByTheirDialect)
{
    struct Case {
        int slot;
        QList<QByteArray> lines;
    } const cases[] = {
        {MAKRO_JOB_START, kPositionQueries},                      // straight to the queries
        {MAKRO_TOOL_1, QList<QByteArray>{"@M", "@X", "@X"} + kPositionQueries},  // "@M", idle twice
        {MAKRO_SESSION_START, kPositionQueries},
        {0, kPositionQueries},
        {39, kPositionQueries},
    };
    for (const Case& c : cases) {
        // Cleared for each slot, since the whole traffic is compared and a single extra line must
        // fail the case.
        controller->lines.clear();
        ASSERT_TRUE(RunMacro(c.slot)) << "slot " << c.slot;
        EXPECT_EQ(Lines(), c.lines) << "slot " << c.slot;
        EXPECT_EQ(TheMacroRequest().program, 0);
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(MakroTest, BufferedMoveWaitsForIdleUnlessItsCodeIsAbove100)
{
    // Code 101 is code 1 plus 100: it gives the same kind of line but drops the wait. In the
    // expected list "V4,x1000" is followed by "W10" and "@X", while "V4,x5" is followed directly
    // by "V5,y7". Only the third node, code 2, waits again.
    AppendMacroCommand(MAKRO_JOB_START, 1, 1000);
    AppendMacroCommand(MAKRO_JOB_START, 101, 5);
    AppendMacroCommand(MAKRO_JOB_START, 2, 7);
    ASSERT_TRUE(RunMacro(MAKRO_JOB_START));
    EXPECT_EQ(Lines(), (QList<QByteArray>{"@X", "V4,x1000", "W10", "@X", "V4,x5", "V5,y7", "W10", "@X"} +
                        kPositionQueries));
}

TEST_F(MakroTest, MoveLinesOfBothDialects)
{
    // The digit after V or E follows the axis with the largest signed value, not the largest
    // distance. Code 6 with y 3 and z -3 gives V5, the y axis; comparing magnitudes would make it
    // a tie, and a tie goes to the later axis, V6. Likewise 8, 7, -1 gives V4, and 1, 7, 7 gives
    // V6.
    struct Case {
        uint32_t code;
        int32_t v1, v2, v3;
        // One string may hold several lines, each ended by "\r", as for code 20. An empty string
        // means only that this function yields no line. In the immediate dialect code 20 still
        // sends its speeds, one line per answer, as a later test shows.
        const char* buffered;
        const char* immediate;
    } const cases[] = {
        {1, 1000, 0, 0, "V4,x1000\r", "$E4,x1000\r"},
        {3, -20, 0, 0, "V6,z-20\r", "$E6,z-20\r"},
        {4, 5, 5, 0, "V5,x5,y5\r", "$E5,x5,y5\r"},      // equal: the later axis
        {4, 9, 5, 0, "V4,x9,y5\r", "$E4,x9,y5\r"},
        {5, 1, 2, 0, "V6,x1,z2\r", "$E6,x1,z2\r"},
        {6, 3, -3, 0, "V5,y3,z-3\r", "$E5,y3,z-3\r"},
        {7, 1, 7, 7, "V6,x1,y7,z7\r", "$E6,x1,y7,z7\r"},
        {7, 8, 7, -1, "V4,x8,y7,z-1\r", "$E4,x8,y7,z-1\r"},
        {10, 300, 0, 0, "V6,Z300\r", "$E6,Z300\r"},
        {119, 42, 0, 0, "V8,U42\r", "$E8,U42\r"},
        {20, 900, 0, 0, "G4,900\rG5,900\rG6,900\rG8,900\r", ""},
        {30, 500, 0, 0, "W500\r", ""},
        {131, 12, 0, 0, "I12\rW10\r", ""},
        {32, 12, 0, 0, "I-12\rW10\r", ""},
        {35, 7, 0, 0, "Q7,1\r", "@Q7,1\r"},
        {36, 130, 0, 0, "", "@Q130,0\r"},
        {14, 1, 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        // The node is built by hand and never put in a slot, because the line depends on the node
        // and the dialect alone and needs no running macro.
        MacroCommandNode node;
        node.type = c.code;
        node.value1 = c.v1;
        node.value2 = c.v2;
        node.value3 = c.v3;
        EXPECT_EQ(MakroNodeLine(node, true), QByteArray(c.buffered)) << "code " << c.code;
        EXPECT_EQ(MakroNodeLine(node, false), QByteArray(c.immediate)) << "code " << c.code;
    }
}

TEST_F(MakroTest, ImmediateMoveWaitsForTheMotionEvent)
{
    AppendMacroCommand(MAKRO_SESSION_START, 1, 1000);
    AppendMacroCommand(MAKRO_SESSION_START, 30, 200);
    // The set-up divides this by 5, so 5000 appears below as "#G4,1000".
    ParamTable[P_GEX].value = 5000;
    ASSERT_TRUE(RunMacro(MAKRO_SESSION_START));
    const QList<QByteArray> lines = Lines();
    const int move = lines.indexOf("$E4,x1000");
    // indexOf gives -1 for a missing line, and the mid() calls below would then compare the wrong
    // part of the list, so the test stops here.
    ASSERT_GE(move, 0);
    // The set-up lines come first, with the rapid speed divided by 5.
    EXPECT_EQ(lines.mid(0, 3), (QList<QByteArray>{"@X", "@M0", "#G4,1000"}));
    EXPECT_EQ(lines.mid(move - 1, 1), QList<QByteArray>{"@M1"});
    // The queries follow the move directly, so the dwell node 30 sends no line of its own in this
    // dialect.
    EXPECT_EQ(lines.mid(move + 1), kPositionQueries);
    EXPECT_TRUE(Errors().empty());
}

// The immediate dialect's nodes that wait on the controller: each line of a
// node goes out only on the answer to the one before, in the order the table
// of the dialect gives.
TEST_F(MakroTest, ImmediateNodesWaitForTheirAnswers)
{
    TheMachineState().controllerFamily = 0;
    int inputAsked = 0;
    controller->answer = [&](const QByteArray& line) -> QByteArray {
        // The counter rises with each look: the first and second are answered 0, the third 1. That
        // is why the expected list holds "@I5" exactly three times before the output goes on.
        if (line == "@I5")
            return ++inputAsked < 3 ? "@I5,0\r" : "@I5,1\r";  // on at the third look
        if (line.size() == 3 && line.startsWith("@P"))
            return line + "0\r";
        return controller->DefaultAnswer(line);
    };
    AppendMacroCommand(MAKRO_SESSION_START, 20, 777);  // speeds
    AppendMacroCommand(MAKRO_SESSION_START, 31, 5);    // wait for input 5 on
    AppendMacroCommand(MAKRO_SESSION_START, 35, 9);    // output 9 on
    ASSERT_TRUE(RunMacro(MAKRO_SESSION_START));
    const QList<QByteArray> lines = Lines();
    // The set-up also sends a "#G4" line, so the last match is taken to be sure of the node's own.
    // The comparison starts one line earlier to include the "@M0" that precedes the speeds.
    const int speeds = lines.lastIndexOf("#G4,777");
    ASSERT_GT(speeds, 0);
    EXPECT_EQ(lines.mid(speeds - 1), (QList<QByteArray>{"@M0", "#G4,777", "#G5,777", "#G6,777", "#G8,777", "@M1",
                                                        "@I5", "@I5", "@I5", "@Q9,1"} + kPositionQueries));
    EXPECT_TRUE(Errors().empty());
}

// An immediate homing node homes its axis, sets the reference position and
// waits until the machine stands before the next node; its window goes.
TEST_F(MakroTest, ImmediateHomingNodeEndsWithTheReferencePositionAndAnIdleMachine)
{
    TheMachineState().controllerFamily = 0;
    // Starts as false so that the true expected at the end can only come from this homing.
    TheMachineState().homingCompleted = false;
    // The parameter reaches the controller unchanged, as "#PX,1500".
    ParamTable[P_REFPOSX].value = 1500;
    AppendMacroCommand(MAKRO_SESSION_START, 37);
    ASSERT_TRUE(RunMacro(MAKRO_SESSION_START));
    const QList<QByteArray> lines = Lines();
    const int homing = lines.indexOf("$Hx");
    ASSERT_GT(homing, 0);
    EXPECT_EQ(lines.mid(homing), (QList<QByteArray>{"$Hx", "@M0", "#PX,1500", "@X", "@M1"} + kPositionQueries));
    EXPECT_TRUE(TheMachineState().homingCompleted);
    EXPECT_EQ(tracking.shown, 1);
    EXPECT_EQ(tracking.hidden, 1);
    EXPECT_TRUE(Errors().empty());
}

// The immediate surface probe: a probe already touching is first driven off
// it, then down until it touches; the Z zero point is the touch plus SURBL,
// and the tool lifts by TLIFT.
TEST_F(MakroTest, ImmediateProbeNodeFreesTheProbeFirstAndTakesTheZeroFromTheTouch)
{
    for (bool touchingAtStart : {false, true}) {
        SCOPED_TRACE(touchingAtStart ? "touching at the start" : "free at the start");
        controller->lines.clear();
        // Commands are appended to a slot, so without this the second pass would run the probe
        // node twice.
        ClearAllMacros();
        TheMachineState().controllerFamily = 0;
        LinkMachineStatus().hasSurfaceProbe = true;
        LinkMachineStatus().controllerUsb = false;
        ParamTable[P_UZ].value = -5000;
        ParamTable[P_SURBL].value = 200;
        ParamTable[P_TLIFT].value = 3000;
        // The release line is played too, but it is expected only in the pass that starts with the
        // probe touching.
        controller->answer = PlayedProbe(touchingAtStart, "$E86,z999999", "$E82,z-999999");
        AppendMacroCommand(MAKRO_SESSION_START, 45);
        ASSERT_TRUE(RunMacro(MAKRO_SESSION_START));
        const QList<QByteArray> lines = Lines();
        const int asked = lines.indexOf("@I221");
        ASSERT_GT(asked, 0);
        QList<QByteArray> expected{"@I221"};
        if (touchingAtStart)
            expected << "$E82,z-999999" << "@B";
        // The lift comes from TLIFT: 3000 becomes "$E82,z-3000", a move relative to the touch. Z
        // is asked for before the lift, because the zero point needs the touch position.
        expected << "$E86,z999999" << "@B" << "@PZ" << "$E82,z-3000";
        EXPECT_EQ(lines.mid(asked), expected + kPositionQueries);
        // The touch at -12000 plus SURBL 200 gives -11800, replacing the -5000 set above.
        EXPECT_EQ(Param(P_UZ), -11800);
        EXPECT_TRUE(ZeroPointChangePending());
        // Cleared so that the second pass has to raise the pending change itself.
        ForgetZeroPointChange();
        EXPECT_TRUE(Errors().empty());
    }
}

TEST_F(MakroTest, MacroOffsetsAreSetOnlyForControllerFamilyZero)
{
    for (int family : {0, 1, 4}) {
        TheMachineState().controllerFamily = family;
        // Family 0 runs first and leaves values behind, so without this reset the zeros expected
        // for families 1 and 4 would fail.
        for (auto& v : TheRunCursor().macroOffset)
            v = 0;
        ClearAllMacros();
        AppendMacroCommand(MAKRO_JOB_START, 41, 1250);
        // Code 143 is code 43 with 100 added. It fills index 2, the Z offset, while 41 fills index
        // 0, and the sign is kept.
        AppendMacroCommand(MAKRO_JOB_START, 143, -300);
        ASSERT_TRUE(RunMacro(MAKRO_JOB_START)) << "family " << family;
        EXPECT_EQ(TheRunCursor().macroOffset[0], family == 0 ? 1250 : 0) << "family " << family;
        EXPECT_EQ(TheRunCursor().macroOffset[2], family == 0 ? -300 : 0) << "family " << family;
    }
}

TEST_F(MakroTest, OffsetWindowOpensThroughTheViewSideEntryWithFamilyZeroOnly)
{
    int opened = 0;
    // Stands in for the window and for the value an operator would enter there.
    TestViews().on.RunMakroOffsetDialog = [&] {
        ++opened;
        TheRunCursor().macroOffset[0] = 2000;
    };
    // Family 1 comes first. The single opening counted at the end then has to come from family 0,
    // since the offset of 2000 is also still there afterwards.
    for (int family : {1, 0}) {
        TheMachineState().controllerFamily = family;
        ClearAllMacros();
        AppendMacroCommand(MAKRO_JOB_START, 49);
        ASSERT_TRUE(RunMacro(MAKRO_JOB_START));
    }
    // The callback holds a reference to the local counter and must not outlive this test.
    TestViews().on.RunMakroOffsetDialog = nullptr;
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(TheRunCursor().macroOffset[0], 2000);
}

TEST_F(MakroTest, CancelDuringAnImmediateHomingNodeStillPollsAndClosesTheWindow)
{
    AppendMacroCommand(MAKRO_SESSION_START, 37);
    // Makes the homing long enough to be still under way when the cancel comes.
    controller->homingTicks = 100;
    PushMacro(MAKRO_SESSION_START);
    for (int i = 0; i < 500 && !controller->lines.contains("$Hx"); ++i)
        Tick();
    ASSERT_TRUE(controller->lines.contains("$Hx"));
    // Two more ticks after "$Hx" give the node time to settle into its wait with its window open,
    // which the counts below confirm.
    Tick();
    Tick();
    EXPECT_EQ(tracking.shown, 1);
    EXPECT_EQ(tracking.hidden, 0);
    // Cleared so that the first recorded line is the first one the cancel causes.
    controller->lines.clear();
    MakroAbbrechen();
    EXPECT_EQ(TheModes().currentMode, MODE_MACRO);  // the node cleans up first
    for (int i = 0; i < 200 && TheModes().currentMode == MODE_MACRO; ++i)
        Tick();
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
    // "@B" first, then polled until idle, then back to point mode.
    ASSERT_GE(Lines().size(), 3);
    EXPECT_EQ(Lines().front(), "@B");
    EXPECT_EQ(Lines().back(), "@M1");
    // Everything between the first and the last line must be an idle query. With "@B", "@X", "@X",
    // "@M1", for example, two of four lines are "@X".
    EXPECT_EQ(LinesStarting("@X").size(), Lines().size() - 2);
    EXPECT_EQ(tracking.hidden, 1);
    EXPECT_FALSE(TheMessageWindows().messageBoxOpen);
    EXPECT_EQ(MakroStateNumber(), 0);
}

TEST_F(MakroTest, CancelOfABufferedMacroPopsAtOnce)
{
    AppendMacroCommand(MAKRO_JOB_START, 30, 100000);
    // A busy controller keeps the macro waiting, so it is still in mode 12 when it is cancelled.
    controller->busy = true;  // the job's stream runs
    JobRunBelow();
    PushMacro(MAKRO_JOB_START);
    for (int i = 0; i < 20; ++i)
        Tick();
    ASSERT_EQ(TheModes().currentMode, MODE_MACRO);
    MakroAbbrechen();
    // No tick lies between the cancel and this check: the pop happens inside the call, unlike the
    // immediate homing node, which first has to stop the axis.
    EXPECT_EQ(TheModes().currentMode, MODE_JOB_RUN);
    EXPECT_EQ(MakroStateNumber(), 0);
}

TEST_F(MakroTest, LimitDuringAMacroOfTheHomingPopsTheMacroOnlyAndTheHomingReportsIt)
{
    AppendMacroCommand(MAKRO_BEFORE_HOMING, 30, 5000);
    // Set beforehand so that the false expected below shows that the limit took the reference
    // away.
    TheMachineState().machineReferenced = 1;
    StartLog();
    // The homing's window is shown modally: the ticks run inside it. The
    // limit switch trips while the macro's dwell runs.
    bool tripped = false, seen = false;
    int modeAfterLimit = -1;
    int32_t statusAfterLimit = 0;
    QList<QByteArray> linesAfterLimit;
    seam.pump = [&] {
        Tick();
        // This stands before the block that trips the switch, so the snapshot is taken one pump
        // later, after exactly one tick has seen the limit.
        if (tripped && !seen) {
            seen = true;
            modeAfterLimit = TheModes().currentMode;
            statusAfterLimit = TheMachineStatus().controllerStatus;
            linesAfterLimit = controller->lines;
        }
        if (!tripped && TheModes().currentMode == MODE_MACRO && MakroStateNumber() == 45) {
            tripped = true;
            LinkMachineStatus().controllerStatus = 33;
            // Cleared at the moment of the trip, so the snapshot holds only what that one tick
            // sent, the "@S".
            controller->lines.clear();
        }
    };
    ASSERT_TRUE(RunHoming());
    ASSERT_TRUE(tripped);
    EXPECT_EQ(modeAfterLimit, MODE_HOMING);
    EXPECT_EQ(statusAfterLimit, 33);  // left for the homing
    EXPECT_EQ(linesAfterLimit, QList<QByteArray>{"@S"});
    EXPECT_TRUE(Log().contains("Limit or EStop"));
    EXPECT_FALSE(TheMachineState().machineReferenced);
    // The whole list is compared, so the limit has to be reported exactly once and not by both the
    // macro and the homing.
    EXPECT_EQ(Errors(), std::vector<int>{233});
    EXPECT_FALSE(controller->lines.contains("@PX"));  // the macro did not go on
    EXPECT_EQ(MakroStateNumber(), 0);
}

TEST_F(MakroTest, InactiveMacrosEndAtOnce)
{
    // Each row changes a single condition: macros disabled, MAKIA set, or the link offline. Each
    // of them alone has to be enough to end the macro.
    struct Case {
        bool enabled;
        int makia;
        bool offline;
    } const cases[] = {{false, 0, false}, {true, 1, false}, {true, 0, true}};
    // The slot holds a move, so the missing lines come from the macro being inactive and not from
    // an empty slot.
    AppendMacroCommand(MAKRO_JOB_START, 1, 1000);
    for (const Case& c : cases) {
        TheMachineState().macrosEnabled = c.enabled;
        ParamTable[P_MAKIA].value = c.makia;
        TheConnectionStatus().linkOffline = c.offline;
        controller->lines.clear();
        PushMacro(MAKRO_JOB_START);
        // A single dispatch is enough: the mode pops and the request is cleared without a line
        // being sent.
        DispatchZustand();
        EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
        EXPECT_TRUE(controller->lines.isEmpty());
        EXPECT_EQ(TheMacroRequest().program, 0);
    }
    // The fixture's own set-up and tear-down do not reset this flag, so the test does.
    TheConnectionStatus().linkOffline = false;
}

TEST_F(MakroTest, MissingReplyReportsError100)
{
    AppendMacroCommand(MAKRO_JOB_START, 1, 1000);
    // An empty array stands for a controller that does not reply.
    controller->answer = [](const QByteArray&) { return QByteArray(); };
    PushMacro(MAKRO_JOB_START);
    for (int i = 0; i < 100; ++i)
        Tick();
    // A hundred ticks pass, yet the list must hold a single entry, so the error is not repeated
    // while the reply stays away.
    EXPECT_EQ(Errors(), std::vector<int>{100});
}

// --- a buffered macro inside a job ------------------------------------------------

TEST_F(MakroTest, OverrideRequestsOfTheJobGoOutWhileTheMacroWaits)
{
    // Requests 1 and -1 move the feed by 5, and -2 lowers the spindle. From 50, request 1 gives 55
    // and "@O55". From 105, request -1 gives 100, which goes out as "@O0". Request -2 sends "@C95"
    // and leaves the feed at 100. At 200 the value stays but is still sent.
    struct Case {
        int32_t request;
        int32_t feed;
        QByteArray line;
        int32_t feedAfter;
    } const cases[] = {
        {1, 200, "@O200", 200},  // at the top already: sent again
        {-1, 105, "@O0", 100},
        {1, 50, "@O55", 55},
        {-2, 100, "@C95", 100},
    };
    AppendMacroCommand(MAKRO_JOB_START, 30, 1000);
    JobRunBelow();
    for (const Case& c : cases) {
        LinkMachineStatus().feedOverride = c.feed;
        LinkMachineStatus().spindleOverride = 100;
        controller->busy = true;  // the job's stream still runs
        controller->lines.clear();
        PushMacro(MAKRO_JOB_START);
        SetOverrideRequest(c.request);
        for (int i = 0; i < 30; ++i)
            Tick();
        EXPECT_TRUE(controller->lines.contains(c.line)) << "request " << c.request;
        EXPECT_TRUE(controller->lines.contains("@N"));
        EXPECT_EQ(LinkMachineStatus().feedOverride, c.feedAfter);
        // The request is consumed once it has been sent; otherwise every later tick would step the
        // override again.
        EXPECT_EQ(GetOverrideRequest(), 0);
        // Freeing the controller lets the macro finish and return to the job mode, where the next
        // case pushes it again.
        controller->busy = false;
        for (int i = 0; i < 300 && TheModes().currentMode == MODE_MACRO; ++i)
            Tick();
        ASSERT_EQ(TheModes().currentMode, MODE_JOB_RUN);
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(MakroTest, TorchHeightCorrectionsOfTheMacro)
{
    // Both analog rows with gain fit the live value times the gain divided by 4: 40 * 4 / 4 gives
    // 40, and -8 * 2 / 4 gives -4. With ZHKENA 2 the amount comes from OLZKORR, and the request
    // supplies only its sign.
    struct Case {
        int ena;          // ZHKENA: 3 analog
        int32_t request;  // from the controller's messages
        int8_t live;      // analog value
        int verst;        // ZHKZVERST
        int family;
        QList<QByteArray> gz;
    } const cases[] = {
        {2, 1, 0, 0, 0, {"@GZ10"}},     // OLZKORR 5 is raised to 10
        {2, -1, 0, 0, 0, {"@GZ-10"}},
        {2, 1, 0, 0, 4, {}},           // only family 0 takes corrections
        {3, 0, 40, 0, 0, {}},          // analog without gain: no amount
        {3, 0, 40, 4, 0, {"@GZ40"}},
        {3, 0, -8, 2, 0, {"@GZ-4"}},
    };
    ParamTable[P_OLZKORR].value = 5;
    ParamTable[P_ZHKZYKLUS].value = 100;
    ParamTable[P_ZHKZAEOFF].value = 0;
    ParamTable[P_ZHKZAETOT].value = 0;
    AppendMacroCommand(MAKRO_JOB_START, 30, 1000);
    JobRunBelow();
    for (const Case& c : cases) {
        TheMachineState().controllerFamily = c.family;
        LinkMachineStatus().torchHeightControlOn = true;
        ParamTable[P_ZHKENA].value = c.ena;
        ParamTable[P_ZHKZVERST].value = c.verst;
        // Request, last request and tick are reset together, so a correction from the previous
        // case cannot be sent or held back in this one.
        TheJobRun().zCorrectionRequest = c.request;
        TheJobRun().zCorrectionLastRequest = 0;
        TheJobRun().zCorrectionTick = 0;
        LinkMachineStatus().liveA = c.live;
        controller->busy = true;
        controller->lines.clear();
        PushMacro(MAKRO_JOB_START);
        for (int i = 0; i < 30; ++i)
            Tick();
        // Only the first correction is compared, since more may follow within 30 ticks. For an
        // empty expectation it still proves that none was sent at all.
        EXPECT_EQ(LinesStarting("@GZ").mid(0, 1), c.gz) << "ZHKENA " << c.ena << " request " << c.request;
        // Switched off before the macro runs out, so that no further corrections are made on the
        // way to the next case.
        LinkMachineStatus().torchHeightControlOn = false;
        controller->busy = false;
        SetOverrideRequest(0);
        for (int i = 0; i < 300 && TheModes().currentMode == MODE_MACRO; ++i)
            Tick();
        ASSERT_EQ(TheModes().currentMode, MODE_JOB_RUN);
    }
}

// --- nodes ------------------------------------------------------------------------

TEST_F(MakroTest, ThcNodesSwitchTheControlAndOutputsGoAsLines)
{
    AppendMacroCommand(MAKRO_JOB_START, 46);
    // Code 135 is code 35 plus 100 and gives the same output line, here "Q3,1".
    AppendMacroCommand(MAKRO_JOB_START, 135, 3);
    AppendMacroCommand(MAKRO_JOB_START, 48, 1000);
    ASSERT_TRUE(RunMacro(MAKRO_JOB_START));
    EXPECT_TRUE(TheMakro().thcSwitchedOn);
    EXPECT_TRUE(controller->lines.contains("C04"));
    EXPECT_TRUE(controller->lines.contains("Q3,1"));
    EXPECT_EQ(LinesStarting("D").size(), 1);
    AppendMacroCommand(MAKRO_JOB_END, 47);
    ASSERT_TRUE(RunMacro(MAKRO_JOB_END));
    // The switched-on state outlived the first macro, as checked above, and is ended by node 47 in
    // a different slot.
    EXPECT_FALSE(TheMakro().thcSwitchedOn);
}

TEST_F(MakroTest, BufferedHomingNodeHomesTheAxisAndSetsItsReferencePosition)
{
    ParamTable[P_REFPOSX].value = 1500;
    AppendMacroCommand(MAKRO_JOB_START, 37);
    TheMachineState().homingCompleted = false;
    ASSERT_TRUE(RunMacro(MAKRO_JOB_START));
    const QList<QByteArray> lines = Lines();
    const int homing = lines.indexOf("$Hx");
    ASSERT_GT(homing, 0);
    EXPECT_EQ(lines.at(homing - 1), "@M1");
    // The search starts at the homing line, because an "@M0" may also occur before it.
    const int m0 = lines.indexOf("@M0", homing);
    ASSERT_GT(m0, homing);
    // The axis is homed in point mode, "@M1", but here the node returns to "@M2", where the
    // immediate dialect goes back to "@M1".
    EXPECT_EQ(lines.mid(m0, 4), (QList<QByteArray>{"@M0", "#PX,1500", "@M2", "C08"}));
    EXPECT_TRUE(TheMachineState().homingCompleted);
    EXPECT_EQ(TheMachineState().machinePosX, 0);  // the position query after the macro
}

TEST_F(MakroTest, BufferedProbeNodeSetsTheZeroPointFromTheTouch)
{
    LinkMachineStatus().hasSurfaceProbe = true;
    ParamTable[P_UZ].value = -5000;
    ParamTable[P_TLIFT].value = 3000;
    // With this at 0 the touch itself becomes the zero point and nothing is added, hence -12000
    // below.
    ParamTable[P_USETASTBL].value = 0;
    controller->answer = PlayedProbe(false, "V86,z999999");
    // With work offsets the new zero point becomes the current one and the
    // axis displays show it.
    ParamTable[P_USEMULTIPLE0].value = 1;
    std::vector<std::tuple<int, int32_t, int32_t>> shown;
    SetAxisDisplay([&](int axis, int32_t machine, int32_t workpiece) { shown.emplace_back(axis, machine, workpiece); });
    AppendMacroCommand(MAKRO_AFTER_PD, 45);
    ASSERT_TRUE(RunMacro(MAKRO_AFTER_PD));
    // The callback refers to the local vector, so it is removed as soon as the macro has ended.
    SetAxisDisplay(nullptr);
    ASSERT_EQ(shown.size(), 4u);
    // Axis 2 stands at -12000 and the new zero point is -12000 too, so the workpiece coordinate
    // shown is 0.
    EXPECT_EQ(shown[2], std::make_tuple(2, -12000, 0));
    EXPECT_EQ(CurrentZero().z, -12000);
    EXPECT_EQ(Param(P_UZ), -12000);
    // The lift height is the touch less TLIFT: -12000 - 3000 = -15000. The zero point that applied
    // before is kept beside it.
    EXPECT_EQ(TheMakro().probeLiftZ, -15000);
    EXPECT_EQ(TheMakro().probePreviousZeroZ, -5000);
    EXPECT_TRUE(ZeroPointChangePending());
    const QList<QByteArray> lines = Lines();
    const int search = lines.indexOf("V86,z999999");
    ASSERT_GT(search, 0);
    const int lift = lines.indexOf("V82,z-3000", search);
    ASSERT_GT(lift, search);
    EXPECT_LT(lines.indexOf("@B", search), lift);
    EXPECT_EQ(lines.indexOf("C08", lift) > lift, true);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(MakroTest, SpindleOutputOfTheChangerMacrosSwitchesTheJobBitAndTheCollet)
{
    ParamTable[P_IGSIG].value = 1;  // the job byte is frozen, but not for a macro
    // Set to 1 so that the release macro below has a tool measurement to delete.
    ParamTable[P_WLDONE].value = 1;
    AppendMacroCommand(MAKRO_ATC_GRAB, 35, 248);
    ASSERT_TRUE(RunMacro(MAKRO_ATC_GRAB));
    EXPECT_TRUE(LinkMachineStatus().spindleWasOn);
    EXPECT_EQ(LinesStarting("A").size(), 1);
    EXPECT_EQ(Param(P_IGSIG), 1);
    AppendMacroCommand(MAKRO_ATC_RELEASE, 36, 248);
    // Logging starts only now, so the message checked below has to come from the release.
    StartLog();
    ASSERT_TRUE(RunMacro(MAKRO_ATC_RELEASE));
    EXPECT_FALSE(LinkMachineStatus().spindleWasOn);
    EXPECT_EQ(Param(P_WLDONE), 0);
    EXPECT_TRUE(Log().contains("Tool meas. delete"));
    // The lines were not cleared in between, so this counts one "A" line for each of the two
    // macros.
    EXPECT_EQ(LinesStarting("A").size(), 2);
}

TEST_F(MakroTest, StatusBarShowsTheRunningMacroAndIsClearedAtTheEnd)
{
    std::vector<QString> texts;
    TestViews().on.SetStatusPanel = [&](int panel, const QString& text, bool) {
        // Other panels may be written as well; the macro's text is the one on panel 6.
        if (panel == 6)
            texts.push_back(text);
    };
    AppendMacroCommand(MAKRO_JOB_START, 30, 100);
    ASSERT_TRUE(RunMacro(MAKRO_JOB_START));
    ASSERT_GE(texts.size(), 2u);
    EXPECT_FALSE(texts.front().isEmpty());
    EXPECT_EQ(texts.front().count(" - "), 2);  // the slot's text and the dwell's
    EXPECT_TRUE(texts.back().isEmpty());
}

} // namespace

namespace {

TEST_F(MakroTest, BufferedMacroInAJobShowsTheRunningHintOnceTheBlockIsPastThree)
{
    // Block 3 is the last one without the hint, and 12 lies clearly past it.
    struct Case {
        int32_t block;
        bool hint;
    } const cases[] = {{3, false}, {12, true}};
    ShippedTexts texts;
    // If the text were empty, an untouched label would equal it and the comparison below would
    // prove nothing.
    ASSERT_FALSE(GetText(6, 27).isEmpty());
    AppendMacroCommand(MAKRO_JOB_START, 30, 1000);
    JobRunBelow();
    TheRun().elementCount = 100;
    for (const Case& c : cases) {
        JobPanel panel;
        TheJobRun().panel = &panel;
        const QByteArray reply = "@N" + QByteArray::number(c.block) + "\r";
        // The reply is captured by value, since the function stays installed after this pass of
        // the loop has ended.
        controller->answer = [this, reply](const QByteArray& line) -> QByteArray {
            if (line == "@N")
                return reply;
            if (line.size() == 3 && line.startsWith("@P"))
                return line + "0\r";
            return controller->DefaultAnswer(line);
        };
        controller->busy = true;  // the macro waits for idle and keeps asking
        PushMacro(MAKRO_JOB_START);
        for (int i = 0; i < 30; ++i)
            Tick();
        EXPECT_EQ(panel.Label1 == GetText(6, 27), c.hint) << "block " << c.block;
        EXPECT_EQ(panel.Label1LeftAligned, c.hint);
        controller->busy = false;
        for (int i = 0; i < 300 && TheModes().currentMode == MODE_MACRO; ++i)
            Tick();
        // The panel is local to this pass, so the job must not keep a pointer to it.
        TheJobRun().panel = nullptr;
        ASSERT_EQ(TheModes().currentMode, MODE_JOB_RUN);
    }
    // The fixture does not reset this count, so it is put back here.
    TheRun().elementCount = 0;
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
