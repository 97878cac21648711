// The USB handwheel's jogging in manual mode, driven through TheKeyState().handwheelInput
// against a played controller that moves its axes: step moves, continuous
// mode, speed following, the soft limits, the spindle value, the keys, and
// the panel's handwheel button.
#include <gtest/gtest.h>

#include <QStringList>
#include <cstdlib>
#include <vector>

#include "ManualFixture.h"
#include "core/ErrorReporter.h"
#include "core/KeyState.h"
#include "core/ModeRegistry.h"
#include "core/Units.h"
#include "core/WorkOffsets.h"
#include "link/CommandSequencer.h"
#include "FakeViews.h"
#include "sequences/manual/Manual.h"
#include "sequences/manual/ManualView.h"
#include "link/MachineStatus.h"

namespace {

// The panel as the handwheel sees it; its spindle and coolant boxes switch
// the outputs as the panel's handlers do.
struct WheelView : QuietView {
    // jogPageShown holds the argument of the latest HideHandwheelPage call, so a test can tell a
    // close that goes on to the jog page from a plain close.
    bool pageShown = false, jogPageShown = false, closed = false;
    // Starts at -1, which is no selector position, so an expected 0 proves that the selector was
    // really shown.
    int shownMode = -1, shownStep = -1, shownAxis = -1;
    int enables = 0, disables = 0, pageFunctionsEnded = 0;

    void DisableFunctionButtons() override { ++disables; }
    void EnableFunctionButtons(const ManualOptionalButtons&) override { ++enables; }
    void ToggleSpindleBox() override { ToggleOutput(1); }
    void ToggleCoolantBox() override { ToggleOutput(2); }
    void CloseModal() override { closed = true; }

    bool HandwheelPageShown() const override { return pageShown; }
    // Showing the page clears jogPageShown too, so a value from an earlier close cannot satisfy a
    // later check.
    void ShowHandwheelPage() override { pageShown = true, jogPageShown = false; }
    void HideHandwheelPage(bool jogPage) override
    {
        pageShown = false;
        jogPageShown = jogPage;
    }
    void ShowHandwheelMode(int mode) override { shownMode = mode; }
    void ShowHandwheelStep(int step) override { shownStep = step; }
    void ShowHandwheelAxis(int axis) override { shownAxis = axis; }
    void EndActivePageFunction() override { ++pageFunctionsEnded; }
};

// A line sent and the played time it went out.
struct Sent {
    QByteArray line;
    // Milliseconds of the played clock. One tick moves it on by 10, which the spindle test checks
    // directly.
    int64_t at;
};

// A small simulation of four axes behind the controller's answer hook. Answer records every line
// and changes pos or velocity, Step turns velocity into travel before the tick, and the tests
// compare the lines, their times and the positions reached. Positions are in micrometres and
// velocities in micrometres per second.
class HandwheelTest : public ManualFixture<WheelView> {
protected:
    void SetUp() override
    {
        // Comes first because it resets and installs manual mode; the values below then go on top
        // of that fresh state.
        ManualFixture::SetUp();
        // The outputs must start off, since the keys toggle them: a coolant output left on would
        // be switched off by the test that expects it on.
        TheOutputSwitches().spindleOn = TheOutputSwitches().coolantOn = TheOutputSwitches().auxOutputOn = false;
        LinkMachineStatus().drivesNotReady = false;
        TheMachineState().homingCompleted = false;
        TheModes().angleScalingStep = 0;
        TheWorkOffsets().selectedZeroPoint = 0;
        TheKeyState().handwheelPresent = true;
        // A fresh block drops counts, speed and key events that an earlier test may have left
        // behind.
        TheKeyState().handwheelInput = HandwheelBlock();
        // The link reads the handwheel's value as the program's views give it.
        TestViews().on.GetHandwheelAxis = [] { return GetHandwheelSpindleValue(); };
        struct P {
            int index, value;
        };
        // These values fix the numbers the tests expect. GM1X 10000 with RMPX 250 allows a
        // velocity change of 400 per 10 ms, GM2X 2000 is the slow scale for following the wheel,
        // and TOP 500 is the wait for a reply in milliseconds.
        for (P p : {P{P_GM1X, 10000}, P{P_GMX, 10000}, P{P_RMPX, 250}, P{P_GM2X, 2000}, P{P_GM1Y, 10000},
                    P{P_GM2Y, 2000}, P{P_GMY, 10000}, P{P_RMPY, 250}, P{P_GM1Z, 5000}, P{P_GM2Z, 1000},
                    P{P_GMZ, 5000}, P{P_RMPZ, 250}, P{P_TOP, 500}, P{P_UL, 0}, P{P_HRTOOLLIFT, 0}, P{P_HRPARK, 0}})
            ParamTable[p.index].value = p.value;
        controller->answer = [this](const QByteArray& line) { return Answer(line); };
    }
    void TearDown() override
    {
        // The hook and the handwheel state live outside the fixture, so they are put back before
        // the base class takes the mode down.
        TestViews().on.GetHandwheelAxis = nullptr;
        TheKeyState().handwheelPresent = false;
        TheKeyState().handwheelInput = HandwheelBlock();
        ManualFixture::TearDown();
    }

    // Gives 0 to 3 for x, y, z and u in either case, and -1 for another letter. Answer uses the -1
    // to let lines such as "!G99" pass on to the default reply.
    static int AxisOf(char letter) { return QByteArray("xyzu").indexOf(char(QChar::fromLatin1(letter).toLower().toLatin1())); }

    // The played axes: a point move lands on its target when its event
    // comes; a velocity line keeps the axis moving until "@B", "@M1" or
    // another velocity.
    QByteArray Answer(const QByteArray& line)
    {
        // Recorded before the silence check, so that a line without a reply still appears with its
        // time.
        sent.push_back({line, TheProtocolLog().msClock});
        // The isEmpty test is needed because every line starts with an empty prefix, which would
        // silence the whole controller. Returning here also leaves velocity untouched: with "!X"
        // silenced the played axis keeps its old speed until "@B" or "@M1" arrives.
        if (!silenced.isEmpty() && line.startsWith(silenced))
            return {};
        // A position query is exactly three characters long. With X at 50000, "@PX" gets
        // "@PX50000" and a carriage return.
        if (line.size() == 3 && line.startsWith("@P") && AxisOf(line[2]) >= 0)
            return "@P" + line.mid(2, 1).toUpper() + QByteArray::number(pos[AxisOf(line[2])]) + "\r";
        // The axis parts begin after the five characters of, say, "$E80,"; the digit before the
        // comma has no effect on the played motion. pos takes the end value right away, while the
        // event that reports the end is delayed by motionTicks.
        if (line.startsWith("$E8") && line.size() > 5) {
            for (const QByteArray& part : line.mid(5).split(',')) {
                const int axis = AxisOf(part[0]);
                const int32_t v = part.mid(1).toInt();
                // A capital letter gives an absolute target, a small one a distance. From 50000,
                // "x-10" leads to 49990, while "Z0" sets Z to 0 wherever it was.
                pos[axis] = QChar::fromLatin1(part[0]).isUpper() ? v : pos[axis] + v;
            }
            controller->busy = true;
            controller->EventLater(controller->motionTicks, 1);
            return "\r";
        }
        // "!X200" sets X to 200 and stays in force until another line changes it. A velocity of 0
        // leaves the controller busy if another axis still moves.
        if (line.size() > 2 && line.startsWith('!') && AxisOf(line[1]) >= 0) {
            velocity[AxisOf(line[1])] = line.mid(2).toInt();
            controller->busy = Following();
            return "\r";
        }
        // Ends velocity motion but not a point move: busy stays set while an event is still
        // queued. There is no return here, so the line still gets its default reply.
        if (line == "@M1") {
            for (int32_t& v : velocity)
                v = 0;
            controller->busy = !controller->later.empty();
        }
        // Handled here just for a running velocity motion. The default answer follows in either
        // case.
        if (line == "@B" && Following()) {
            for (int32_t& v : velocity)
                v = 0;
            controller->busy = false;
        }
        return controller->DefaultAnswer(line);
    }
    bool Following() const { return velocity[0] || velocity[1] || velocity[2] || velocity[3]; }

    // One main tick; the followed axes move on first.
    void Step() override
    {
        // Velocity times 10 ms gives nanometres: 200 um/s is 2000 nm, so 2 um a step. What does
        // not fill a micrometre stays in travel, otherwise a slow axis would never move: 50 um/s
        // adds 500 nm and gives 1 um every second step. Division and remainder both round towards
        // zero, so negative velocities keep their remainder correctly.
        for (int a = 0; a < 4; ++a) {
            travel[a] += int64_t(velocity[a]) * 10;  // nanometres in 10 ms
            pos[a] += int32_t(travel[a] / 1000);
            travel[a] %= 1000;
        }
        Tick();
        TakeManualPanelPending();
    }
    // The condition is tested before each step, so one that already holds costs no played time.
    // One that first comes true in the very last step is reported as false. The default limit of
    // 2000 steps is 20 seconds of played time.
    bool StepUntil(const std::function<bool()>& done, int limit = 2000)
    {
        for (int i = 0; i < limit; ++i) {
            if (done())
                return true;
            Step();
        }
        return false;
    }
    // Replaces the base version to allow more steps. Mode and state are both tested, because the
    // state variable can already hold the wanted number while another mode is current.
    bool StepUntilState(int32_t state, int limit = 2000)
    {
        return StepUntil([state] { return TheManual().state == state && TheModes().currentMode == MODE_MANUAL; }, limit);
    }
    // Manual mode entered, the handwheel page opened by its button and the
    // handwheel's READY reached; what was sent so far forgotten.
    void EnterHandwheel()
    {
        // Gives the program the same starting point as the played axes. A test that wants another
        // start must therefore change pos before calling EnterHandwheel.
        TheMachineState().machinePosX = pos[0];
        TheMachineState().machinePosY = pos[1];
        TheMachineState().machinePosZ = pos[2];
        Zustand(ZUSTAND_PUSH, MODE_MANUAL);
        ASSERT_TRUE(StepUntilState(MAN_READY));
        // The panel factory sets view when the panel is made, so it is checked before it is
        // dereferenced.
        ASSERT_NE(view, nullptr);
        HandwheelButtonClick(*view);
        ASSERT_TRUE(StepUntilState(MAN_HANDWHEEL_READY));
        // Two more ticks and a second check show that the state rests in READY and is not just
        // passing through it.
        Steps(2);
        ASSERT_EQ(TheManual().state, MAN_HANDWHEEL_READY);
        // Both records are cleared together, so that lines[i] and sent[i] go on describing the
        // same line.
        controller->lines.clear();
        sent.clear();
        seam.asked.clear();
    }
    // Mode 0 moves in steps and mode 1 continuously. In step mode, positions 0, 1 and 2 give 10,
    // 100 and 1000 um. Axis runs from 0 to 3. Callers run two steps afterwards, so that the change
    // is taken over before the wheel turns.
    void Select(int mode, int step, int axis)
    {
        TheKeyState().handwheelInput.mode = mode;
        TheKeyState().handwheelInput.step = step;
        TheKeyState().handwheelInput.axis = axis;
    }
    // Runs a move the wheel started until the handwheel's READY again.
    bool RunToReady(int limit = 3000) { return StepUntilState(MAN_HANDWHEEL_READY, limit); }
    // Limits X to 0..100000 and Z to -80000..0. Y gets no values here, so tests with limits use X
    // or Z.
    void SoftLimits()
    {
        TheManual().softLimitsActive = true;
        ParamTable[P_ABMX].value = 100000;
        ParamTable[P_ABNX].value = 0;
        ParamTable[P_ABMZ].value = 0;
        ParamTable[P_ABNZ].value = -80000;
    }
    // The default empty prefix matches every line; "$E" picks the point moves and "!" the velocity
    // lines together with "!G99".
    QStringList Lines(const char* prefix = "") const
    {
        QStringList out;
        for (const QByteArray& l : controller->lines)
            if (l.startsWith(prefix))
                out << QString::fromLatin1(l);
        return out;
    }
    // The velocity lines of axis letter `axis`, in order.
    std::vector<Sent> Velocities(char axis = 'X') const
    {
        std::vector<Sent> out;
        for (const Sent& s : sent)
            if (s.line.size() > 1 && s.line[0] == '!' && s.line[1] == axis)
                out.push_back(s);
        return out;
    }
    // Skips the "!" and the axis letter, so "!X-200" gives -200. Meant for lines that Velocities
    // has picked out.
    static int32_t ValueOf(const Sent& s) { return s.line.mid(2).toInt(); }

    // X and Z start in the middle of the ranges that SoftLimits sets, 50 mm and 40 mm from either
    // end, so a limit matters only where a test moves the start or the limit.
    int32_t pos[4] = {50000, 50000, -40000, 0};
    int32_t velocity[4] = {0, 0, 0, 0};
    // Nanometres not yet turned into whole micrometres, with the sign of the motion.
    int64_t travel[4] = {0, 0, 0, 0};
    QByteArray silenced;  // lines starting so get no reply
    std::vector<Sent> sent;
};

// --- step moves ------------------------------------------------------------------------------

TEST_F(HandwheelTest, OneCountMovesTheSelectedAxisByTheSelectedStep)
{
    struct Case {
        int step, axis, count;
        const char* move;
        int32_t moved;
    };
    // The last digit of the speed code follows the axis: 80 for x, 81 for y, 82 for z. The letters
    // are small because a step is a relative move. One count on step 1 of axis 1 thus gives
    // "$E81,y100".
    const Case cases[] = {
        {0, 0, 1, "$E80,x10", 10},       {0, 0, -1, "$E80,x-10", -10}, {1, 1, 1, "$E81,y100", 100},
        {2, 2, -1, "$E82,z-1000", -1000}, {1, 0, -1, "$E80,x-100", -100},
    };
    EnterHandwheel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        Select(0, c.step, c.axis);
        Steps(2);  // the selectors taken over
        controller->lines.clear();
        sent.clear();
        const int32_t before = pos[c.axis];
        TheKeyState().handwheelInput.wheelCount[0] = c.count;
        // Waits until the state has left READY. Without this RunToReady would succeed at once,
        // before the count was even seen.
        ASSERT_TRUE(StepUntil([] { return TheManual().state != MAN_HANDWHEEL_READY; }));
        ASSERT_TRUE(RunToReady());
        const QStringList lines = Lines();
        // Guards the indexing below: stop line, move, "@X", position query and closing "@M1" make
        // at least five.
        ASSERT_GE(lines.size(), 5);
        EXPECT_EQ(lines.first(), "@M1");
        EXPECT_EQ(lines[1], c.move);
        // More than 100 ms of played time must pass between the opening "@M1" and the move.
        EXPECT_GT(sent[1].at - sent[0].at, 100);
        EXPECT_EQ(lines[2], "@X");
        const QString query = QStringLiteral("@P") + QChar("XYZ"[c.axis]);
        // Counted from the end, because the number of lines between the first "@X" and the
        // position query is not fixed.
        EXPECT_EQ(lines[lines.size() - 2], query);
        EXPECT_EQ(lines.last(), "@M1");
        EXPECT_EQ(pos[c.axis] - before, c.moved);
        // The program's own position must agree with the played axis after the final query.
        EXPECT_EQ(GetAxisPosition(c.axis), pos[c.axis]);
        EXPECT_EQ(Lines("!").size(), 0);
        // The count has to be used up, or the same turn of the wheel would start another move.
        EXPECT_EQ(TheKeyState().handwheelInput.wheelCount[0], 0);
    }
}

TEST_F(HandwheelTest, StepMovesAreCutAtTheSoftLimitAndSlowInItsLastTwoMillimetres)
{
    // Leaves 1500 um to the upper limit. Set before EnterHandwheel, which copies pos into the
    // machine position.
    pos[0] = 100000 - 1500;
    EnterHandwheel();
    SoftLimits();
    Select(0, 2, 0);
    Steps(2);
    controller->lines.clear();
    // Two counts of 1000 um ask for more than the 1500 um left. The first goes from 98500 to 99500
    // in full, the second is cut to 500 and ends on 100000. Both use speed code 84 instead of 80,
    // as they lie within the last two millimetres.
    TheKeyState().handwheelInput.wheelCount[0] = 2;
    // A further count while the second move runs: the limit ends the steps.
    ASSERT_TRUE(StepUntil([this] { return Lines("$E").size() == 2; }));
    TheKeyState().handwheelInput.wheelCount[0] = 1;
    ASSERT_TRUE(RunToReady());
    EXPECT_EQ(Lines("$E"), (QStringList{"$E84,x1000", "$E84,x500"}));
    EXPECT_EQ(pos[0], 100000);
    // "@M4" opens a velocity run, so its absence shows that these stayed point moves.
    EXPECT_EQ(Lines("@M4").size(), 0);
    EXPECT_EQ(Lines().last(), "@M1");

    // At the limit, a count onwards sends nothing; one back moves.
    controller->lines.clear();
    TheKeyState().handwheelInput.wheelCount[0] = 1;
    ASSERT_TRUE(StepUntil([] { return TheManual().state != MAN_HANDWHEEL_READY; }));
    ASSERT_TRUE(RunToReady());
    EXPECT_EQ(Lines("$E").size(), 0);
    TheKeyState().handwheelInput.wheelCount[0] = -1;
    ASSERT_TRUE(StepUntil([] { return TheManual().state != MAN_HANDWHEEL_READY; }));
    ASSERT_TRUE(RunToReady());
    // Moving away from the limit is not slowed: the code is 80 again, and the step has its full
    // length.
    EXPECT_EQ(Lines("$E"), QStringList{"$E80,x-1000"});
}

TEST_F(HandwheelTest, FourthAxisCountsWithoutAFourthAxisAreDropped)
{
    TheMachineState().has4thAxis = false;
    EnterHandwheel();
    // The rule must hold for step moves and for continuous mode alike.
    for (int mode : {0, 1}) {
        Select(mode, 0, 3);
        Steps(2);
        controller->lines.clear();
        TheKeyState().handwheelInput.wheelCount[0] = 3;
        Steps(5);
        EXPECT_EQ(TheManual().state, MAN_HANDWHEEL_READY);
        // The count is thrown away, not kept for the axis that is selected next.
        EXPECT_EQ(TheKeyState().handwheelInput.wheelCount[0], 0);
        EXPECT_TRUE(Lines().isEmpty()) << Lines().join(' ').toStdString();
    }
}

// --- continuous mode ---------------------------------------------------------------------

TEST_F(HandwheelTest, ContinuousModeRampsToTheWheelsTargetAndNeverReverses)
{
    EnterHandwheel();
    Select(1, 0, 0);
    Steps(2);
    sent.clear();
    controller->lines.clear();
    // In step position 0 a count is worth 50 um/s, so 4 counts ask for 200. That is below one ramp
    // step of 400, so the first velocity line already carries the whole target.
    TheKeyState().handwheelInput.wheelCount[0] = 4;
    ASSERT_TRUE(StepUntil([this] { return !Velocities().empty(); }));
    EXPECT_EQ(Lines().mid(0, 3), (QStringList{"@M4", "!G99", "!X200"}));
    EXPECT_EQ(TheManual().handwheel.targetVelocity, 200);
    // At 200 um/s the axis gains 2 um a step, about 40 um over these twenty.
    Steps(20);
    EXPECT_GT(pos[0], 50000);
    // Turned back by more than it went forward: the axis stops, no further.
    TheKeyState().handwheelInput.wheelCount[0] = -10;
    // 4 counts forward and 10 back would come to -300 um/s. The target ends at 0 instead, and
    // state 500 follows once the axis has stopped.
    ASSERT_TRUE(StepUntil([] { return TheManual().state == 500; }));
    ASSERT_TRUE(RunToReady());
    for (const Sent& s : Velocities())
        EXPECT_GE(ValueOf(s), 0) << s.line.constData();
    EXPECT_EQ(ValueOf(Velocities().back()), 0);
    EXPECT_EQ(Lines().last(), "@M1");
    EXPECT_EQ(velocity[0], 0);
    EXPECT_GT(view->enables, 0);
}

TEST_F(HandwheelTest, VelocityLinesKeepToTheRampAndTenMilliseconds)
{
    EnterHandwheel();
    Select(1, 0, 0);
    Steps(2);
    sent.clear();
    // 400 counts at 50 um/s would be 20000, so the target is held at 10000.
    TheKeyState().handwheelInput.wheelCount[0] = 400;  // far beyond GM1X: 10000 um/s
    ASSERT_TRUE(StepUntil([this] { return !Velocities().empty() && ValueOf(Velocities().back()) == 10000; }));
    TheKeyState().handwheelInput.stopEvent = true;
    ASSERT_TRUE(RunToReady());
    const std::vector<Sent> v = Velocities();
    ASSERT_GT(v.size(), 4u);
    // The velocity may change by 400 um/s in 10 ms, which takes it from 0 to 10000 in 250 ms.
    const int32_t ramp = 10 * 10000 / 250;
    for (size_t i = 1; i < v.size(); ++i) {
        const int64_t dt = v[i].at - v[i - 1].at;
        EXPECT_GE(dt, 10);
        // The allowed change grows with the time between two lines: 20 ms apart, they may differ
        // by 800. The loop covers the braking after the stop key as well as the run-up.
        EXPECT_LE(std::llabs(int64_t(ValueOf(v[i])) - ValueOf(v[i - 1])), dt * ramp / 10) << i;
        // A line goes out only for a new velocity; repeating the old one is an error here.
        EXPECT_NE(ValueOf(v[i]), ValueOf(v[i - 1]));
    }
    EXPECT_EQ(ValueOf(v.back()), 0);
}

TEST_F(HandwheelTest, AStopKeyOrASelectorChangeStopsTheContinuousMove)
{
    struct Case {
        const char* what;
        void (*change)();
    };
    const Case cases[] = {
        {"stop key", [] { TheKeyState().handwheelInput.stopEvent = true; }},
        {"step mode", [] { TheKeyState().handwheelInput.mode = 0; }},
        {"step selector", [] { TheKeyState().handwheelInput.step = 2; }},
        {"axis selector", [] { TheKeyState().handwheelInput.axis = 1; }},
    };
    StartLog();
    EnterHandwheel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Also undoes the selector change made by the case before.
        Select(1, 0, 0);
        Steps(2);
        sent.clear();
        // The log keeps growing, so its length is noted and only text added by this case is
        // searched for the stop message.
        const QByteArray logBefore = Log();
        TheKeyState().handwheelInput.wheelCount[0] = 20;
        // 20 counts at 50 um/s each. The change is made once the axis really runs at that speed,
        // so the stop has something to brake.
        ASSERT_TRUE(StepUntil([this] { return velocity[0] == 1000; }));
        c.change();
        ASSERT_TRUE(StepUntil([] { return TheManual().state == 500; }, 300));
        EXPECT_EQ(velocity[0], 0);
        EXPECT_EQ(ValueOf(Velocities().back()), 0);
        EXPECT_TRUE(Log().mid(logBefore.size()).contains("Handrad Contmode Stop"));
        EXPECT_FALSE(TheKeyState().handwheelInput.stopEvent);
        ASSERT_TRUE(RunToReady());
    }
}

TEST_F(HandwheelTest, AContinuousMoveCloseToASoftLimitIsOneSlowMoveOntoIt)
{
    pos[2] = -200;  // 200 um below ABMZ 0
    EnterHandwheel();
    SoftLimits();
    Select(1, 0, 2);
    Steps(2);
    controller->lines.clear();
    // The 200 um left are too few for a velocity run. One absolute move to the limit takes its
    // place, with code 86: the slow code 84 seen for X plus 2 for the Z axis.
    TheKeyState().handwheelInput.wheelCount[0] = 5;
    ASSERT_TRUE(StepUntil([] { return TheManual().state == 500; }));
    ASSERT_TRUE(RunToReady());
    EXPECT_EQ(Lines("$E"), QStringList{"$E86,Z0"});
    EXPECT_TRUE(Lines("!").isEmpty());
    EXPECT_EQ(pos[2], 0);
}

TEST_F(HandwheelTest, TheSoftLimitBrakesAndStopsAContinuousMove)
{
    EnterHandwheel();
    SoftLimits();
    // Must come after SoftLimits, which would set 100000 again. It leaves 10 mm from the start at
    // 50000.
    ParamTable[P_ABMX].value = 60000;
    Select(1, 0, 0);
    Steps(2);
    TheKeyState().handwheelInput.wheelCount[0] = 400;
    ASSERT_TRUE(StepUntil([] { return TheManual().state == 500; }, 5000));
    ASSERT_TRUE(RunToReady());
    EXPECT_LE(pos[0], 60000);
    // Braking must not give up early either: the axis has to end within the last millimetre before
    // the limit.
    EXPECT_GT(pos[0], 59000);
    EXPECT_EQ(velocity[0], 0);
}

TEST_F(HandwheelTest, ClampHandwheelVelocityBrakesByTheDistanceLeft)
{
    TheManual().softLimitsActive = true;
    ParamTable[P_ABMX].value = 100000;
    ParamTable[P_ABNX].value = 0;
    ParamTable[P_RMPX].value = 250;
    TheManual().jogAxis = 0;
    TheManual().handwheel.velocityStep = 50;
    struct Case {
        int32_t pos, target, clamped, limitStop;
    };
    // Near a limit the braked velocity in this table is a quarter of the distance left: 1000 um
    // gives 250 and 200 um gives 50. A target already lower, such as 30, stays. At 50 um the
    // target is left alone but limitStop is set, and on the limit itself the target becomes 0.
    // Negative targets mirror this at the lower limit.
    const Case cases[] = {
        {100000, 500, 0, 0},   {99950, 500, 500, 1},  {99800, 500, 50, 0},   {99000, 500, 250, 0},
        {90000, 500, 500, 0},  {0, -500, 0, 0},       {50, -500, -500, 1},   {200, -500, -50, 0},
        {1000, -500, -250, 0}, {50000, -500, -500, 0}, {99800, 30, 30, 0},   {99000, 8000, 250, 0},
    };
    for (const Case& c : cases) {
        TheMachineState().machinePosX = c.pos;
        TheManual().handwheel.targetVelocity = c.target;
        // Cleared so that a 1 from the case before cannot pass for a new result.
        TheManual().handwheel.limitStop = 0;
        ClampHandwheelVelocity();
        EXPECT_EQ(TheManual().handwheel.targetVelocity, c.clamped) << c.pos << " " << c.target;
        EXPECT_EQ(TheManual().handwheel.limitStop, c.limitStop) << c.pos << " " << c.target;
    }
    // The fourth axis and inactive soft limits are not braked.
    TheManual().jogAxis = 3;
    TheManual().handwheel.targetVelocity = 500;
    ClampHandwheelVelocity();
    EXPECT_EQ(TheManual().handwheel.targetVelocity, 500);
}

TEST_F(HandwheelTest, ClampHandwheelVelocityFastBrakesTheFollowingVelocity)
{
    TheManual().softLimitsActive = true;
    ParamTable[P_ABMX].value = 100000;
    ParamTable[P_ABNX].value = 0;
    ParamTable[P_RMPX].value = 250;
    TheManual().jogAxis = 0;
    TheManual().handwheel.followFast = 10000;  // b = 20
    struct Case {
        int32_t pos, velocity, clamped;
    };
    // Here 200 um left gives 100, while 1000 and 1500 um both give 400, so the result is not
    // proportional to the distance. At 50 um the velocity is already 0, where
    // ClampHandwheelVelocity would set limitStop instead. A velocity below the braked value, such
    // as 50, is kept.
    const Case cases[] = {
        {100000, 5000, 0}, {99950, 5000, 0},   {99800, 5000, 100}, {99000, 5000, 400},
        {90000, 5000, 5000}, {50, -5000, 0},   {200, -5000, -100}, {1500, -5000, -400}, {99800, 50, 50},
    };
    for (const Case& c : cases) {
        TheMachineState().machinePosX = c.pos;
        TheManual().handwheel.followVelocity = c.velocity;
        ClampHandwheelVelocityFast();
        EXPECT_EQ(TheManual().handwheel.followVelocity, c.clamped) << c.pos << " " << c.velocity;
    }
}

// --- speed following -------------------------------------------------------------------

TEST_F(HandwheelTest, AFastWheelFollowsItsSpeedFromStandstill)
{
    EnterHandwheel();
    Select(0, 1, 0);
    Steps(2);
    sent.clear();
    controller->lines.clear();
    // The speed makes the difference: the mode is still step mode, but at 250 the wheel starts a
    // velocity run and no "$E" move is sent.
    TheKeyState().handwheelInput.wheelSpeed = 250;
    TheKeyState().handwheelInput.wheelCount[0] = 5;
    ASSERT_TRUE(StepUntil([this] { return Velocities().size() >= 3; }));
    EXPECT_EQ(Lines("$E").size(), 0);
    EXPECT_EQ(Lines().mid(0, 3), (QStringList{"@M1", "@M4", "!G99"}));
    // 400 again. Half of 2000 would be 1000, so it is the ramp that decides the first line.
    const int32_t ramp = 10 * 10000 / 250;
    // The first line: slow scale (250 of 500 counts/s of GM2X 2000), at most one ramp step.
    EXPECT_EQ(ValueOf(Velocities()[0]), std::min(1000, ramp));
    EXPECT_GT(ValueOf(Velocities()[2]), ValueOf(Velocities()[0]));
    // A wheel at rest brings the axis down the same ramp to 0, which the loop below checks along
    // with the run-up.
    TheKeyState().handwheelInput.wheelSpeed = 0;
    ASSERT_TRUE(RunToReady());
    const std::vector<Sent> v = Velocities();
    EXPECT_EQ(ValueOf(v.back()), 0);
    for (size_t i = 1; i < v.size(); ++i) {
        const int64_t dt = v[i].at - v[i - 1].at;
        EXPECT_GE(dt, 10);
        EXPECT_LE(std::llabs(int64_t(ValueOf(v[i])) - ValueOf(v[i - 1])), dt * ramp / 10) << i;
    }
    EXPECT_EQ(Lines().last(), "@M1");
    EXPECT_GT(pos[0], 50000);
}

TEST_F(HandwheelTest, FollowingAfterALimitSwitchEndedRunStartsFromStandstill)
{
    EnterHandwheel();
    Select(0, 3, 0);
    Steps(2);
    TheKeyState().handwheelInput.wheelSpeed = 500;
    TheKeyState().handwheelInput.wheelCount[0] = 1;
    ASSERT_TRUE(StepUntil([this] { return !Velocities().empty() && ValueOf(Velocities().back()) >= 5000; }));
    // A limit switch ends manual mode while the axis follows.
    LinkMachineStatus().controllerStatus = 32;
    Step();
    ASSERT_NE(TheModes().currentMode, MODE_MANUAL);
    EXPECT_EQ(velocity[0], 0);
    TheMachineState().machineReferenced = 1;

    TheKeyState().handwheelInput = HandwheelBlock();
    EnterHandwheel();
    Select(0, 3, 0);
    Steps(2);
    sent.clear();
    // Turning the other way exposes a leftover velocity: starting from the old 5000 or more, one
    // ramp step could not give a first line between -400 and -1.
    TheKeyState().handwheelInput.wheelSpeed = -500;
    TheKeyState().handwheelInput.wheelCount[0] = -1;
    ASSERT_TRUE(StepUntil([this] { return !Velocities().empty(); }));
    const int32_t first = ValueOf(Velocities()[0]);
    EXPECT_LT(first, 0);
    EXPECT_GE(first, -10 * 10000 / 250);
}

// --- velocity states without a reply ---------------------------------------------------

TEST_F(HandwheelTest, AMissingReplyWhileFollowingStopsTheAxisBeforeError100)
{
    struct Case {
        int mode, step;
        QByteArray silenced;  // from the start ("!G99"), or once the axis moves
    };
    // Step and continuous mode are each tried with the reply missing at the start of the run and
    // in the middle of it.
    const Case cases[] = {{1, 0, "!G99"}, {1, 0, "!X"}, {0, 3, "!G99"}, {0, 3, "!X"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.silenced.constData());
        TheKeyState().handwheelInput = HandwheelBlock();
        silenced.clear();
        EnterHandwheel();
        Select(c.mode, c.step, 0);
        Steps(2);
        const bool fromStart = c.silenced == "!G99";
        if (fromStart)
            silenced = c.silenced;
        TheKeyState().handwheelInput.wheelSpeed = 100;
        TheKeyState().handwheelInput.wheelCount[0] = 4;
        if (!fromStart) {
            // The axis must be moving before "!X" is silenced, otherwise the very first velocity
            // line would already go unanswered.
            ASSERT_TRUE(StepUntil([this] { return velocity[0] > 0; }));
            silenced = c.silenced;
            // A new velocity goes out and gets no reply.
            TheKeyState().handwheelInput.wheelSpeed = 300;
            TheKeyState().handwheelInput.wheelCount[0] = 20;
        }
        int linesAtError = -1;
        int64_t errorAt = 0;
        const auto answer = seam.onAsk;
        // Wraps the fixture's answer to note how many lines had gone out when error 100 was first
        // asked, then passes the request on so that the operator's reply stays the same.
        seam.onAsk = [&](OperatorRequest& r) {
            if (r.number == 100 && linesAtError < 0) {
                linesAtError = int(controller->lines.size());
                errorAt = TheProtocolLog().msClock;
            }
            return answer(r);
        };
        ASSERT_TRUE(StepUntil([&] { return linesAtError >= 0; }, 300));
        // Restored before the test goes on, because the wrapper refers to variables local to this
        // loop pass.
        seam.onAsk = answer;
        // Lines sent after the error are left out; what counts is that the axis had been stopped
        // before the operator was asked.
        const QList<QByteArray> before = controller->lines.mid(0, linesAtError);
        ASSERT_GE(before.size(), 3);
        EXPECT_TRUE(before[before.size() - 3].startsWith(c.silenced));
        EXPECT_EQ(before[before.size() - 2], "@B");
        EXPECT_EQ(before.last(), "@M1");
        EXPECT_EQ(velocity[0], 0);
        EXPECT_EQ(TheManual().state, MAN_READY);
        // The reply was awaited for TOP (500 ms), not less.
        int64_t silencedAt = 0;
        // The last match wins. With "!X" silenced, earlier velocity lines had their replies, and
        // the wait runs from the one that did not.
        for (const Sent& s : sent)
            if (s.line.startsWith(c.silenced))
                silencedAt = s.at;
        EXPECT_GT(errorAt - silencedAt, 500);
        // Allows three ticks beyond the 500 ms for noticing the timeout and stopping the axis.
        EXPECT_LE(errorAt - silencedAt, 530);
        // Out of manual mode, and the link back, for the next case.
        silenced.clear();
        // With the page still marked as shown, READY would lead into the handwheel states again
        // rather than stay.
        view->pageShown = false;
        Step();
        ASSERT_EQ(TheManual().state, MAN_READY);
        LeaveManual();
        ASSERT_TRUE(StepUntil([] { return TheModes().currentMode != MODE_MANUAL; }));
        TheConnectionStatus().linkOffline = false;
    }
}

// --- spindle --------------------------------------------------------------------------------

TEST_F(HandwheelTest, SpindleStepsChangeTheAnalogValueOnePerTick)
{
    struct Case {
        int32_t value, steps;
        QStringList lines;
        int32_t after;
        bool spindleOnAfter;
    };
    // Each step is worth 4 and the result is held to 0..255. From 4, two steps down give 0 twice,
    // and both lines are sent; from 250, two steps up give 254 and then 255 instead of 258. Ending
    // at 0 also switches the spindle off.
    const Case cases[] = {
        {4, -2, {"$D0", "$D0"}, 0, false},
        {100, 3, {"$D104", "$D108", "$D112"}, 112, true},
        {250, 2, {"$D254", "$D255"}, 255, true},
    };
    EnterHandwheel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The case ending at 0 leaves the spindle off, so the next one has to switch it on again
        // before its steps can count.
        if (!TheOutputSwitches().spindleOn) {
            ToggleOutput(1);
            Steps(3);
        }
        ASSERT_TRUE(TheOutputSwitches().spindleOn);
        ASSERT_TRUE(RunToReady());
        controller->lines.clear();
        sent.clear();
        TheManual().handwheel.spindleValue = c.value;
        TheKeyState().handwheelInput.spindleOverrideSteps = c.steps;
        ASSERT_TRUE(StepUntil([] { return TheManual().state == 505; }));
        // One step is worked off in each tick, so the number of expected lines is also the number
        // of ticks to run.
        Steps(int(c.lines.size()));
        EXPECT_EQ(Lines("$D"), c.lines);
        for (size_t i = 1; i < sent.size(); ++i)
            EXPECT_EQ(sent[i].at - sent[i - 1].at, 10);
        ASSERT_TRUE(StepUntil([] { return TheManual().state == 500; }));
        ASSERT_TRUE(RunToReady());
        // Gives READY three ticks to start anything that follows from the new value, then waits
        // for it to finish before comparing the outputs.
        Steps(3);
        ASSERT_TRUE(RunToReady());
        EXPECT_EQ(TheManual().handwheel.spindleValue, c.after);
        EXPECT_EQ(TheOutputSwitches().spindleOn, c.spindleOnAfter);
    }
}

TEST_F(HandwheelTest, TheSpindleKeySwitchesOnAndSendsTheValueOnce)
{
    ParamTable[P_SDREH].value = 12000;
    EnterHandwheel();
    TheManual().handwheel.spindleValue = 77;
    TheKeyState().handwheelInput.spindleEvent = true;
    ASSERT_TRUE(StepUntil([] { return TheManual().state == 506; }));
    ASSERT_TRUE(RunToReady());
    EXPECT_TRUE(TheOutputSwitches().spindleOn);
    // Comparing the whole list also rules out a second "$D" line.
    EXPECT_EQ(Lines("$D"), QStringList{"$D77"});
    // With the laser technology on the wheel sets no spindle value.
    ParamTable[P_UL].value = 1;
    controller->lines.clear();
    TheKeyState().handwheelInput.spindleOverrideSteps = 3;
    // The steps pass through state 506 here, not through 505 where they would change the value.
    // They are still used up.
    ASSERT_TRUE(StepUntil([] { return TheManual().state == 506; }));
    ASSERT_TRUE(RunToReady());
    EXPECT_TRUE(Lines("$D").isEmpty());
    EXPECT_EQ(TheKeyState().handwheelInput.spindleOverrideSteps, 0);
}

TEST_F(HandwheelTest, TheSpindleLineTakesTheHandwheelValueInManualMode)
{
    RegisterCommandSequencer();
    ParamTable[P_SDREH].value = 6000;
    EnterHandwheel();
    // Entering manual mode takes the starting value from the set spindle speed, held to 255 at
    // most.
    EXPECT_EQ(TheManual().handwheel.spindleValue, std::min(SpindleSpeedToPwm(6000), 255));
    struct Case {
        bool present;
        int32_t value;
        QString line;
    };
    const Case cases[] = {
        {true, 128, "$D128"},
        {false, 128, QStringLiteral("$D%1").arg(std::min(SpindleSpeedToPwm(6000), 255))},
    };
    for (const Case& c : cases) {
        TheKeyState().handwheelPresent = c.present;
        TheManual().handwheel.spindleValue = c.value;
        // -1 stands for no handwheel value. The spindle line then falls back to the set speed, as
        // the second case expects.
        EXPECT_EQ(GetHandwheelSpindleValue(), c.present ? c.value : -1);
        controller->lines.clear();
        TheManual().state = MAN_READY;
        TheOutputSwitches().spindleOn = false;
        ToggleOutput(1);
        ASSERT_TRUE(StepUntil([] { return TheModes().currentMode == MODE_MANUAL; }));
        Steps(2);
        EXPECT_TRUE(Lines("$D").contains(c.line)) << Lines().join(' ').toStdString();
    }
}

// --- keys and leaving ------------------------------------------------------------------------

TEST_F(HandwheelTest, StopStartAndHomingKeysCloseThePageAndEndManualMode)
{
    struct Case {
        // A pointer to member, so that one loop can set and read a different key event in each
        // case.
        bool HandwheelBlock::*event;
        const char* log;
        bool kept;
    };
    // The stop key is used up by manual mode, while start and homing stay set after the mode has
    // ended.
    const Case cases[] = {
        {&HandwheelBlock::stopEvent, "Handrad Stop", false},
        {&HandwheelBlock::startEvent, "Handrad Ref oder Start", true},
        {&HandwheelBlock::homingEvent, "Handrad Ref oder Start", true},
    };
    StartLog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        TheKeyState().handwheelInput = HandwheelBlock();
        EnterHandwheel();
        TheKeyState().handwheelInput.*c.event = true;
        TheKeyState().handwheelInput.zeroAllEvent = true;  // refused: the state is no longer 501
        // 1 is a marker: setting zero would replace it with the X position.
        ParamTable[P_UX].value = 1;
        Steps(2);
        EXPECT_EQ(Param(P_UX), 1);
        EXPECT_FALSE(view->pageShown);
        EXPECT_NE(TheModes().currentMode, MODE_MANUAL);
        EXPECT_EQ(TheManual().state, MAN_ENTRY);
        EXPECT_EQ(TheKeyState().handwheelInput.*c.event, c.kept);
        EXPECT_TRUE(Log().contains(c.log));
        // The refused zero key is still logged, so the log alone does not prove that a zero point
        // was set.
        EXPECT_TRUE(Log().contains("Handrad Set0"));
        Steps(5);
    }
}

TEST_F(HandwheelTest, SelectorChangesAreShownAndLogged)
{
    StartLog();
    EnterHandwheel();
    EXPECT_EQ(view->shownMode, 0);
    EXPECT_EQ(view->shownStep, 0);
    EXPECT_EQ(view->shownAxis, 0);
    Select(1, 3, 2);
    Step();
    EXPECT_EQ(view->shownMode, 1);
    EXPECT_EQ(view->shownStep, 3);
    EXPECT_EQ(view->shownAxis, 2);
    const QByteArray log = Log();
    // The log is started before entry because the step mode text belongs to mode 0, which is
    // selected then; the later change goes to mode 1.
    for (const char* text : {"Handrad Contmode", "Handrad Distanz", "Handrad Achse", "Handrad Stepmode"})
        EXPECT_TRUE(log.contains(text)) << text;
}

TEST_F(HandwheelTest, ZeroKeysSetTheZeroPointByTheirCode)
{
    struct Case {
        bool HandwheelBlock::*event;
        int axis;
        bool offsetsShown;
        bool x, y, z;
    };
    // The zero-all and zero-Z keys have fixed axes, while the axis key follows the selector. The
    // last row repeats the X case with the work offsets shown.
    const Case cases[] = {
        {&HandwheelBlock::zeroAllEvent, 0, false, true, true, true},
        {&HandwheelBlock::zeroZEvent, 0, false, false, false, true},
        {&HandwheelBlock::zeroAxisEvent, 0, false, true, false, false},
        {&HandwheelBlock::zeroAxisEvent, 1, false, false, true, false},
        {&HandwheelBlock::zeroAxisEvent, 2, false, false, false, true},
        {&HandwheelBlock::zeroAxisEvent, 0, true, true, false, false},
    };
    TheWorkOffsets().selectedZeroPoint = 2;
    EnterHandwheel();
    for (const Case& c : cases) {
        // Markers that differ from the played positions, so any axis that was set can be told from
        // one left alone.
        ParamTable[P_UX].value = ParamTable[P_UY].value = ParamTable[P_UZ].value = 1;
        ParamTable[WorkOffsetParam(2, 0)].value = 1;
        view->workOffsetsShown = c.offsetsShown;
        TheKeyState().handwheelInput.axis = c.axis;
        Steps(2);
        TheKeyState().handwheelInput.*c.event = true;
        Step();
        EXPECT_FALSE(TheKeyState().handwheelInput.*c.event);
        EXPECT_EQ(Param(P_UX) == pos[0], c.x);
        EXPECT_EQ(Param(P_UY) == pos[1], c.y);
        // Z is only checked for having changed, not for being equal to the played position as X
        // and Y are.
        EXPECT_EQ(Param(P_UZ) != 1, c.z);
        // With the work offsets in use the new zero point is stored into the selected one.
        EXPECT_EQ(Param(WorkOffsetParam(2, 0)), c.offsetsShown ? pos[0] : 1);
        ASSERT_TRUE(RunToReady());
    }
}

TEST_F(HandwheelTest, TheGotoKeyMovesToTheZeroPointOrThePark)
{
    struct Case {
        bool park;
        int axis;
        int moved;  // axis that moves
        int32_t target;
    };
    // HRPARK chooses between the zero point at 1000 and the park position at 2000 for X. With the
    // fourth axis selected, that axis moves instead, to its own zero at 3000.
    const Case cases[] = {{false, 0, 0, 1000}, {true, 0, 0, 2000}, {false, 3, 3, 3000}};
    TheMachineState().has4thAxis = true;
    ParamTable[P_UX].value = 1000;
    ParamTable[P_PX].value = 2000;
    ParamTable[P_X4U].value = 3000;
    EnterHandwheel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        ParamTable[P_HRPARK].value = c.park;
        TheKeyState().handwheelInput.axis = c.axis;
        Steps(2);
        TheKeyState().handwheelInput.gotoZeroEvent = true;
        ASSERT_TRUE(StepUntil([] { return TheManual().state != MAN_HANDWHEEL_READY; }));
        EXPECT_FALSE(TheKeyState().handwheelInput.gotoZeroEvent);
        ASSERT_TRUE(RunToReady());
        EXPECT_EQ(pos[c.moved], c.target);
    }
    // The coolant key switches the coolant through the panel's handler.
    TheKeyState().handwheelInput.coolantEvent = true;
    Step();
    EXPECT_TRUE(TheOutputSwitches().coolantOn);
    EXPECT_FALSE(TheKeyState().handwheelInput.coolantEvent);
}

TEST_F(HandwheelTest, TheHandwheelButtonOpensAndClosesThePage)
{
    StartLog();
    Zustand(ZUSTAND_PUSH, MODE_MANUAL);
    ASSERT_TRUE(StepUntilState(MAN_READY));
    // Open: the count counts as activity, READY enters the handwheel group.
    HandwheelButtonClick(*view);
    // Checked before any tick: the click itself shows the page, and the state follows later.
    EXPECT_TRUE(view->pageShown);
    EXPECT_EQ(view->pageFunctionsEnded, 1);
    ASSERT_TRUE(StepUntilState(MAN_HANDWHEEL_READY));
    EXPECT_EQ(TheKeyState().handwheelInput.wheelCount[0], 0);
    // Close: the jog page, and READY of manual mode.
    HandwheelButtonClick(*view);
    EXPECT_FALSE(view->pageShown);
    EXPECT_TRUE(view->jogPageShown);
    Step();
    EXPECT_EQ(TheManual().state, MAN_READY);
    // Further ticks show that the closed page does not let READY slip back into the handwheel
    // states.
    Steps(5);
    EXPECT_EQ(TheManual().state, MAN_READY);
    EXPECT_TRUE(Log().contains("Handrad Dialog ein"));
    EXPECT_TRUE(Log().contains("Handrad Dialog aus"));
    // Without a handwheel the page only closes, and READY stays.
    TheKeyState().handwheelPresent = false;
    view->pageShown = true;
    HandwheelButtonClick(*view);
    EXPECT_FALSE(view->pageShown);
    // The close before this one left the flag true, so false here proves that the page was hidden
    // without going on to the jog page.
    EXPECT_FALSE(view->jogPageShown);
    // Drives not ready: the common exit ends manual mode with error 214.
    TheKeyState().handwheelPresent = true;
    LinkMachineStatus().drivesNotReady = true;
    HandwheelButtonClick(*view);
    // The click stores the status, and the next tick ends the mode because of it.
    EXPECT_EQ(TheMachineStatus().controllerStatus, 14);
    Step();
    EXPECT_NE(TheModes().currentMode, MODE_MANUAL);
}

TEST_F(HandwheelTest, AnUnpluggedHandwheelEndsTheGroupAndManualMode)
{
    EnterHandwheel();
    TheKeyState().handwheelPresent = false;
    Steps(2);
    EXPECT_NE(TheModes().currentMode, MODE_MANUAL);
    // The panel may already be gone, in which case the factory's delete function has set view to
    // null. If it still exists, its page must be hidden.
    EXPECT_TRUE(view == nullptr || !view->pageShown);
}

} // namespace
