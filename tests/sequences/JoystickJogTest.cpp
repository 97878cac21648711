// Jogging with the joystick and the 3D mouse (mode 10) against a played
// controller: the velocity lines, the stop latch, the zero choice, the
// controller statuses, the time-out, leaving, and the 3D mouse's ramp.
#include <gtest/gtest.h>

#include <QStringList>
#include <map>

#include "MotionFixture.h"
#include "core/ModeRegistry.h"
#include "core/Texts.h"
#include "core/WorkOffsets.h"
#include "core/ZeroPoint.h"
#include "sequences/joystick/JoystickJog.h"

namespace {

// The panel as the mode sees it.
struct RecordingJoyView : JoystickJogView {
    QString hint;
    bool stopEnabled = false;
    int closed = 0;  // 1 OK, 2 cancel
    bool mouseLayout = false, joystickLayout = false, ready = true;
    // Starts as "-" so that an empty letter handed over by the mode can be told from a call that
    // was not made.
    QString fourthLetter = "-";
    // Per axis the machine text and the workpiece text, as last shown.
    std::map<int, std::pair<QString, QString>> texts;
    std::map<int, bool> lockShown;

    void SetHint(const QString& text) override { hint = text; }
    void SetStopEnabled(bool e) override { stopEnabled = e; }
    void ShowAxisTexts(int axis, const QString& m, const QString& w) override { texts[axis] = {m, w}; }
    void ShowJoystickLayout() override { joystickLayout = true; }
    void ShowMouseLayout(const QString& letter) override
    {
        mouseLayout = true;
        fourthLetter = letter;
    }
    void ShowAxisLock(int axis, bool locked) override { lockShown[axis] = locked; }
    void CloseModal(bool ok) override { closed = ok ? 1 : 2; }
    bool MouseReady() const override { return ready; }
};

// The tests play the stick by writing into TheJoystickJog().reading and then look at the lines the
// played controller received. The mode creates and destroys the panel through the factory, so
// `view` is valid between those two calls and null otherwise.
class JoystickJogTest : public MotionTest {
protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        ResetJoystickJog();
        InstallJoystickJog();
        SetJoystickPanelFactory({[this] {
                                     view = new RecordingJoyView;
                                     // Copied when the panel is created, so a test has to set
                                     // mouseReady before it starts the mode.
                                     view->ready = mouseReady;
                                     return static_cast<JoystickJogView*>(view);
                                 },
                                 [this](JoystickJogView* v) {
                                     // Cleared if the destroyed panel is the current one; a newer
                                     // panel keeps its pointer.
                                     if (v == view)
                                         view = nullptr;
                                     delete v;
                                 }});
        // Dead zone 5 and full scale 20 leave a span of 15, which gives round velocities: each
        // reading step beyond 5 is worth 1000 on X, 800 on Y and 400 on Z.
        ParamTable[P_JSMIN].value = 5;
        ParamTable[P_JSNR].value = 20;
        ParamTable[P_GM1X].value = 15000;
        ParamTable[P_GM1Y].value = 12000;
        ParamTable[P_GM1Z].value = 6000;
        controller->answer = [this](const QByteArray& line) -> QByteArray {
            // An empty answer plays a lost reply: the line is still recorded, but the mode waits
            // in vain.
            if (silent.contains(line))
                return {};
            // A position query is exactly "@P" and an axis letter. The answer repeats both and
            // adds that axis's entry of pos, so "@PY" with pos[1] = 2000 gives "@PY2000".
            if (line.size() == 3 && line.startsWith("@P")) {
                const char axis = line[2];
                return "@P" + QByteArray(1, axis) + QByteArray::number(pos[QByteArray("XYZU").indexOf(axis)]) + "\r";
            }
            // A velocity other than 0 keeps the machine moving until "@B".
            if (line.startsWith("!") && !line.startsWith("!G") && line.mid(2) != "0")
                controller->busy = true;
            return controller->DefaultAnswer(line);
        };
    }
    void TearDown() override
    {
        // Done while the fixture is still whole, because the factory functions capture `this` and
        // use its members when a panel is destroyed.
        ResetJoystickJog();
        UnregisterMode(MODE_JOYSTICK_JOG);
        MotionTest::TearDown();
    }

    // One main tick and the display timer's look at the panel.
    void Step()
    {
        // The tick comes first, so a panel request it raises is served within the same step.
        Tick();
        if (TakeJoystickPanelPending())
            shown = true;
    }
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
            Step();
    }
    // Looks before it steps: if the state is already there, no tick is made. The last line covers
    // a state reached on the final step.
    bool StepUntilState(int32_t state, int limit = 300)
    {
        for (int i = 0; i < limit; ++i) {
            if (TheJoystickJog().state == state)
                return true;
            Step();
        }
        return TheJoystickJog().state == state;
    }
    // Mode 10 started and its first velocity pass reached, lines forgotten.
    void Enter()
    {
        Zustand(ZUSTAND_PUSH, MODE_JOYSTICK_JOG);
        // The state to wait for depends on the link, so a test for offline jogging has to set
        // linkOffline before it calls Enter().
        ASSERT_TRUE(StepUntilState(TheConnectionStatus().linkOffline ? JOY_OFFLINE : JOY_CHOOSE));
        // Drops the start lines "@M4" and "!G99", so that tests compare just what the stick
        // causes.
        controller->lines.clear();
    }
    // The lines that start with `prefix`, in order.
    QStringList Sent(const char* prefix) const
    {
        QStringList out;
        for (const QByteArray& l : controller->lines)
            if (l.startsWith(prefix))
                out << QString::fromLatin1(l);
        return out;
    }
    // An empty prefix matches each line, so this is the full record.
    QStringList Lines() const { return Sent(""); }

    // Set and cleared by the factory functions; the fixture does not delete it itself.
    RecordingJoyView* view = nullptr;
    bool shown = false, mouseReady = true;
    // Positions the controller reports for X, Y, Z and U, in thousandths of the shown unit: 4000
    // appears as 4.000.
    int32_t pos[4] = {0, 0, 0, 0};
    QList<QByteArray> silent;
};

// The dead zone is taken off the reading and the rest scaled by the span: with 5 and 20, a reading
// of 7 at speed 1000 gives 2 * 1000 / 15 = 133. The negative side must give -133, not -134, or the
// axis would run at different speeds in the two directions.
TEST(JoystickVelocity, ScalesOutsideTheDeadZoneAndTruncatesTowardZero)
{
    // A plain TEST has no fixture to put the parameters into a known state.
    ResetParamTable();
    struct Case {
        int32_t jsmin, jsnr, reading, fast, velocity;
    } cases[] = {
        {5, 20, 20, 15000, 15000}, {5, 20, 6, 15000, 1000},   {5, 20, 5, 15000, 0},
        {5, 20, -5, 15000, 0},     {5, 20, -6, 15000, -1000}, {5, 20, -20, 15000, -15000},
        {5, 20, 7, 1000, 133},     {5, 20, -7, 1000, -133},
        // No span between the dead zone and the full scale: standing still.
        {20, 20, 50, 15000, 0},    {25, 20, 50, 15000, 0},
    };
    for (const Case& c : cases) {
        ParamTable[P_JSMIN].value = c.jsmin;
        ParamTable[P_JSNR].value = c.jsnr;
        EXPECT_EQ(JoystickVelocity(c.reading, c.fast), c.velocity)
            << c.jsmin << "/" << c.jsnr << " reading " << c.reading;
    }
}

TEST_F(JoystickJogTest, TheStickSendsItsVelocityAndThePositionsFollow)
{
    Zustand(ZUSTAND_PUSH, MODE_JOYSTICK_JOG);
    ASSERT_TRUE(StepUntilState(JOY_CHOOSE));
    EXPECT_TRUE(shown);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->joystickLayout);
    // These two lines have to come before any velocity line.
    EXPECT_EQ(Lines().mid(0, 2), (QStringList{"@M4", "!G99"}));
    controller->lines.clear();

    pos[0] = 4000;
    TheJoystickJog().reading.x = 20;
    Steps(12);
    // Twelve steps with an unchanged reading send a single line: a velocity goes out when it
    // changes, not on each pass.
    EXPECT_EQ(Sent("!"), QStringList{"!X15000"});
    EXPECT_EQ(Sent("@P").mid(0, 2), (QStringList{"@PX", "@PY"}));
    EXPECT_TRUE(view->stopEnabled);
    EXPECT_EQ(view->texts[0].first, QString::asprintf("%6.3f", 4.0));

    controller->lines.clear();
    // Just outside the dead zone: (6 - 5) * 15000 / 15 = 1000 on X, while Y at full negative
    // deflection gives its whole speed of 12000.
    TheJoystickJog().reading.x = 6;
    TheJoystickJog().reading.y = -20;
    Steps(12);
    EXPECT_EQ(Sent("!"), (QStringList{"!X1000", "!Y-12000"}));

    // Back to rest: one line of velocity 0 each, then nothing.
    controller->lines.clear();
    // Not exactly 0 but within the dead zone of 5, which has to count as rest as well.
    TheJoystickJog().reading.x = 3;
    TheJoystickJog().reading.y = 0;
    Steps(30);
    EXPECT_EQ(Sent("!"), (QStringList{"!X0", "!Y0"}));
    EXPECT_FALSE(view->stopEnabled);
}

TEST_F(JoystickJogTest, ARangeNotAboveTheDeadZoneMovesNothingAndSaysSo)
{
    StartLog();
    // Equal limits leave a span of 0, which must not be used as a divisor.
    ParamTable[P_JSNR].value = ParamTable[P_JSMIN].value = 5;
    Enter();
    TheJoystickJog().reading.x = 20;
    Steps(12);
    // The deflection still produces one line, with velocity 0, and the log entry tells the
    // operator why nothing moves.
    EXPECT_EQ(Sent("!"), QStringList{"!X0"});
    EXPECT_TRUE(Log().contains("JSNR 5 not above the dead zone JSMIN 5"));
}

TEST_F(JoystickJogTest, ZFollowsTheYReadingWithButtonOneOnceXAndYRest)
{
    Enter();
    // The button is pressed before the deflection. X and Y are at rest at that moment, which is
    // what lets the Y reading be handed to Z.
    TheJoystickJog().reading.button1 = true;
    TheJoystickJog().reading.y = 20;
    Steps(12);
    EXPECT_EQ(Sent("!"), QStringList{"!Z6000"}) << "X and Y were at an exact rest";
    // Button 1 let go: Z goes on until Y rests again.
    controller->lines.clear();
    TheJoystickJog().reading.button1 = false;
    TheJoystickJog().reading.y = 0;
    Steps(12);
    // The closing 0 goes to Z although the button is already up; sent to Y, it would leave Z
    // running.
    EXPECT_EQ(Sent("!"), QStringList{"!Z0"});
    controller->lines.clear();
    // Shows that X and Y answer to the stick again once Z has come to rest.
    TheJoystickJog().reading.x = 20;
    Steps(12);
    EXPECT_EQ(Sent("!"), QStringList{"!X15000"});
}

TEST_F(JoystickJogTest, AfterStopNothingIsSentUntilBothReadingsRest)
{
    Enter();
    TheJoystickJog().reading.x = 20;
    Steps(12);
    // The stop has to meet a running motion, or the lines below would not show that "@B" was
    // needed.
    ASSERT_TRUE(controller->busy);
    controller->lines.clear();
    StopJoystickMove();
    Steps(30);
    // The stop comes first and the position queries follow, so the display ends at the place where
    // the axes came to a halt.
    EXPECT_EQ(Lines().mid(0, 4), (QStringList{"@B", "@PX", "@PY", "@PZ"}));
    EXPECT_TRUE(TheJoystickJog().stopLatch);
    controller->lines.clear();
    // A reading of 19 would normally give (19 - 5) * 1000 = 14000. It is the latch, not an
    // unchanged value, that holds the line back.
    TheJoystickJog().reading.x = 19;  // still deflected, and a different reading
    Steps(30);
    EXPECT_TRUE(Sent("!").isEmpty());
    TheJoystickJog().reading.x = 0;
    Steps(12);
    EXPECT_FALSE(TheJoystickJog().stopLatch);
    EXPECT_EQ(Sent("!"), QStringList{"!X0"});
    TheJoystickJog().reading.x = 20;
    Steps(12);
    // The lines were not cleared since the stick came to rest, so the list still begins with that
    // "!X0".
    EXPECT_EQ(Sent("!"), (QStringList{"!X0", "!X15000"}));
}

TEST_F(JoystickJogTest, EscapeStopsOnlyWhatMoves)
{
    Enter();
    // Escape reaches the mode while no axis moves, and must not leave a stop behind that would
    // meet the next motion.
    StopCurrentMode(StopCause::Escape);
    Steps(5);
    EXPECT_TRUE(Sent("@B").isEmpty()) << "at rest there is nothing to stop";
    TheJoystickJog().reading.x = 20;
    Steps(12);
    controller->lines.clear();
    StopCurrentMode(StopCause::Escape);
    Steps(10);
    // Exactly one "@B" over ten steps: the stop is not repeated while the stick stays deflected.
    EXPECT_EQ(Sent("@B").size(), 1);
    EXPECT_TRUE(TheJoystickJog().stopLatch);
}

// The choice counts down from 6, which stands for none, and goes from 0 back to 6. So three
// releases give 3, and seven go once round to 6.
TEST_F(JoystickJogTest, ReleasesOfButtonTwoStepTheZeroChoice)
{
    Enter();
    struct Case {
        int releases, choice;
    } cases[] = {{1, 5}, {3, 3}, {7, 6}};
    for (const Case& c : cases) {
        // Each case starts from 6 again, which makes the number of releases the single difference
        // between them.
        TheJoystickJog().zeroChoice = 6;
        for (int i = 0; i < c.releases; ++i) {
            // The button has to be seen as pressed before it is let go; waiting for
            // JOY_ZERO_CHOICE ensures that, since the count goes by the release.
            TheJoystickJog().reading.button2 = true;
            ASSERT_TRUE(StepUntilState(JOY_ZERO_CHOICE)) << c.releases;
            TheJoystickJog().reading.button2 = false;
            Steps(2);
        }
        EXPECT_EQ(TheJoystickJog().zeroChoice, c.choice) << c.releases << " releases";
        // The hint texts follow the choices in order: 38 + 6 = 44 is the text for none.
        EXPECT_EQ(view->hint, GetText(6, 38 + c.choice)) << c.releases << " releases";
    }
    EXPECT_TRUE(Sent("!").isEmpty()) << "the stick stayed at rest";
}

// Choice 0 sets all three axes, 2 just X and 3 just Y. Choice 5 writes X to P_PX and leaves the
// zero point alone, and 6 changes nothing. In the offline case P_UX is stored, but no zero point
// change is left pending.
TEST_F(JoystickJogTest, ButtonOneAppliesTheChoiceToTheMachinePosition)
{
    struct Case {
        int choice;
        bool offline;
        int32_t ux, uy, uz, px;
        bool zeroChanged;
    } cases[] = {
        {0, false, 1000, 2000, 3000, 0, true}, {3, false, 0, 2000, 0, 0, true},
        {5, false, 0, 0, 0, 1000, false},      {6, false, 0, 0, 0, 0, false},
        {2, true, 1000, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh mode, so the reset is followed by a new installation and a new
        // factory before the mode is pushed.
        ResetJoystickJog();
        InstallJoystickJog();
        SetJoystickPanelFactory({[this] { return static_cast<JoystickJogView*>(view = new RecordingJoyView); },
                                 [this](JoystickJogView* v) {
                                     view = nullptr;
                                     delete v;
                                 }});
        ResetProgramModes();
        // A mark left by the case before would make the check of ZeroPointChangePending()
        // meaningless.
        ForgetZeroPointChange();
        ParamTable[P_UX].value = ParamTable[P_UY].value = ParamTable[P_UZ].value = ParamTable[P_PX].value = 0;
        TheConnectionStatus().linkOffline = c.offline;
        Enter();
        // The stored position and the reported one are set alike, so a position reply arriving
        // meanwhile does not change the value the choice will take.
        TheMachineState().machinePosX = pos[0] = 1000;
        TheMachineState().machinePosY = pos[1] = 2000;
        TheMachineState().machinePosZ = pos[2] = 3000;
        TheJoystickJog().zeroChoice = c.choice;
        // Button 2 opens the choice and is still held when button 1 confirms it. Releasing it in
        // between would step to the next choice.
        TheJoystickJog().reading.button2 = true;
        ASSERT_TRUE(StepUntilState(c.offline ? JOY_OFFLINE_ZERO_CHOICE : JOY_ZERO_CHOICE)) << c.choice;
        TheJoystickJog().reading.button1 = true;
        Step();
        EXPECT_EQ(Param(P_UX), c.ux) << c.choice;
        EXPECT_EQ(Param(P_UY), c.uy) << c.choice;
        EXPECT_EQ(Param(P_UZ), c.uz) << c.choice;
        EXPECT_EQ(Param(P_PX), c.px) << c.choice;
        EXPECT_EQ(ZeroPointChangePending(), c.zeroChanged) << c.choice;
        EXPECT_EQ(view->hint, GetText(6, 45));
        // The choice is back to none once both buttons are let go.
        TheJoystickJog().reading.button1 = TheJoystickJog().reading.button2 = false;
        // Two steps for the release: the mode has to see both buttons up before it returns to no
        // choice.
        Steps(2);
        EXPECT_EQ(TheJoystickJog().zeroChoice, 6);
        EXPECT_EQ(view->hint, GetText(6, 44));
        TheJoystickJog().reading.button1 = TheJoystickJog().reading.button2 = false;
    }
}

TEST_F(JoystickJogTest, ALimitSwitchEndsTheModeAndTheNextStartIsClean)
{
    // Set to 1 beforehand, so that the loss of the reference at the limit switch can be seen.
    TheMachineState().machineReferenced = 1;
    Enter();
    ASSERT_TRUE(view);
    // Status 35 becomes error 235, the status plus 200. It ends the mode within a single step, and
    // "@S" is the first line to go out.
    LinkMachineStatus().controllerStatus = 35;
    Step();
    EXPECT_EQ(Lines().mid(0, 1), QStringList{"@S"});
    EXPECT_EQ(Errors(), std::vector<int>{235});
    EXPECT_NE(TheModes().currentMode, MODE_JOYSTICK_JOG);
    EXPECT_EQ(TheMachineState().machineReferenced, 0);
    // The mode has ended, but the panel object must still exist: CloseModal() just asks the modal
    // loop to return, and the panel is destroyed by JoystickPanelClosed().
    ASSERT_TRUE(view);
    EXPECT_EQ(view->closed, 1);
    // The panel's modal loop returns: nothing is left to leave.
    JoystickPanelClosed();
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(TheJoystickJog().state, JOY_IDLE);

    controller->lines.clear();
    // The second start must send the start lines again, which shows that no state was carried over
    // from the run that was cut short.
    Zustand(ZUSTAND_PUSH, MODE_JOYSTICK_JOG);
    ASSERT_TRUE(StepUntilState(JOY_CHOOSE));
    EXPECT_EQ(Lines().mid(0, 2), (QStringList{"@M4", "!G99"}));
    EXPECT_EQ(TheModes().currentMode, MODE_JOYSTICK_JOG);
}

TEST_F(JoystickJogTest, OtherStatusesOnlyReport)
{
    Enter();
    // Reported as 241 by the same rule, 41 + 200, but the mode stays. The status is set back to 0,
    // so the next tick does not report it again.
    LinkMachineStatus().controllerStatus = 41;
    Step();
    EXPECT_EQ(Errors(), std::vector<int>{241});
    EXPECT_EQ(TheModes().currentMode, MODE_JOYSTICK_JOG);
    EXPECT_EQ(TheMachineStatus().controllerStatus, 0);
}

TEST_F(JoystickJogTest, ALostReplyStopsTheMotionBeforeTheError)
{
    Enter();
    // From here on this one velocity line gets no answer, while the stop that follows is answered
    // as usual.
    silent << "!X15000";
    TheJoystickJog().reading.x = 20;
    Steps(80);  // TOP 500 ms
    const QStringList lines = Lines();
    const int at = lines.indexOf("!X15000");
    ASSERT_GE(at, 0);
    // An axis may be moving although the reply was lost, so "@B" has to be the very next line,
    // ahead of the return with "@M1".
    EXPECT_EQ(lines.mid(at + 1, 2), (QStringList{"@B", "@M1"}));
    EXPECT_EQ(Errors(), std::vector<int>{100});
    // The mode is not popped: it goes on within the range of the offline states, and the panel
    // stays usable.
    EXPECT_GE(TheJoystickJog().state, JOY_OFFLINE);
    EXPECT_LE(TheJoystickJog().state, 35);
}

TEST_F(JoystickJogTest, ClosingThePanelLeavesFollowModeAndPops)
{
    StartLog();
    Enter();
    JoystickPanelClosed();
    Steps(20);
    // "@X" comes before "@M1", and no stop is sent, since nothing was moving when the panel
    // closed.
    EXPECT_EQ(Lines(), (QStringList{"@X", "@M1"}));
    EXPECT_NE(TheModes().currentMode, MODE_JOYSTICK_JOG);
    EXPECT_EQ(view, nullptr);
    EXPECT_TRUE(Log().contains("Joystick move end"));
}

TEST_F(JoystickJogTest, LeavingStopsARunningMotionAndEndsEvenWithoutAReply)
{
    // In the second case the controller still reports motion, which adds "@S" before "@M1". In the
    // third the reply to "@M1" is missing, so after the time-out "@B" and a second "@M1" follow
    // along with error 100.
    struct Case {
        const char* what;
        bool busy;
        QByteArray silent;
        QStringList lines;
        std::vector<int> errors;
    } cases[] = {
        {"at rest", false, "", {"@X", "@M1"}, {}},
        {"still moving", true, "", {"@X", "@S", "@M1"}, {}},
        // The panel is gone: a lost reply ends the mode, it does not jog on.
        {"last reply lost", false, "@M1", {"@X", "@M1", "@B", "@M1"}, {100}},
    };
    for (const Case& c : cases) {
        ResetProgramModes();
        seam.asked.clear();
        silent.clear();
        Enter();
        TheConnectionStatus().linkOffline = false;
        // Busy and the silent line are set after Enter(), because the start itself needs a
        // controller at rest that answers.
        controller->busy = c.busy;
        if (!c.silent.isEmpty())
            silent << c.silent;
        JoystickPanelClosed();
        // The bound is larger than the wait for a lost reply needs; a mode that does not leave
        // fails the checks below instead of hanging the test.
        for (int i = 0; i < 80 && TheModes().currentMode == MODE_JOYSTICK_JOG; ++i)
            Step();
        EXPECT_EQ(Lines(), c.lines) << c.what;
        EXPECT_EQ(Errors(), c.errors) << c.what;
        EXPECT_NE(TheModes().currentMode, MODE_JOYSTICK_JOG) << c.what;
        EXPECT_EQ(TheJoystickJog().state, JOY_IDLE) << c.what;
    }
}

TEST_F(JoystickJogTest, OfflineTheStickMovesTheShownPositionAndLeavingPopsAtOnce)
{
    TheConnectionStatus().linkOffline = true;
    Enter();
    TheJoystickJog().reading.x = 10;
    TheJoystickJog().reading.y = -3;  // inside the dead zone
    Steps(3);
    // The position moves in the program itself, with no controller involved. Y stays at 0 because
    // -3 does not leave the dead zone of 5.
    EXPECT_EQ(TheMachineState().machinePosX, 90);
    EXPECT_EQ(TheMachineState().machinePosY, 0);
    TheJoystickJog().reading.x = 0;
    JoystickPanelClosed();
    Step();
    EXPECT_NE(TheModes().currentMode, MODE_JOYSTICK_JOG);
    // Offline there is no follow mode to end, so neither "@X" nor "@M1" may appear.
    EXPECT_TRUE(Lines().isEmpty());
}

// --- 3D mouse ------------------------------------------------------------------------------

class MouseJogTest : public JoystickJogTest {
protected:
    void SetUp() override
    {
        JoystickJogTest::SetUp();
        // Selects the 3D mouse, whose loop runs through state 105 instead of the joystick's
        // states.
        ParamTable[P_JSTCK].value = 4;
        ParamTable[P_JSMIN].value = 20;
        ParamTable[P_JSNR].value = 512;
        ParamTable[P_GM1X].value = 4920;  // 10 um/s per reading step
        // At 100 the factors leave the velocity as it is: a reading of 100 gives (100 - 20) * 10 =
        // 800.
        for (int p : {P_JOY3DEMPX, P_JOY3DEMPY, P_JOY3DEMPZ, P_JOY3DEMP4})
            ParamTable[p].value = 100;
    }
    void EnterMouse()
    {
        Zustand(ZUSTAND_PUSH, MODE_JOYSTICK_JOG);
        ASSERT_TRUE(StepUntilState(105));
        controller->lines.clear();
    }
    // One loop pass from state 105 back to 105.
    void Pass()
    {
        // One step has to come first, because StepUntilState() would return at once while the
        // state is still 105.
        Step();
        StepUntilState(105);
    }
};

TEST_F(MouseJogTest, AJumpToFullScaleRampsOneStepPerPass)
{
    ParamTable[P_GMX].value = 40000;
    // The ramp step is 40000 * 50 / 1000 = 2000.
    ParamTable[P_RMPX].value = 1000;  // 2000 um/s per pass
    ParamTable[P_GM1X].value = 4920;
    EnterMouse();
    // Called after the start, so that the steps in use are those of the parameters set above.
    JoystickRampSteps();
    // Full scale asks for (512 - 20) * 10 = 4920 at once; the ramp spreads this over three passes.
    TheJoystickJog().reading.x = 512;
    std::vector<QString> velocities;
    for (int i = 0; i < 4; ++i) {
        controller->lines.clear();
        Pass();
        // value(0) gives an empty string when no X line was sent, which is the expected fourth
        // entry.
        velocities.push_back(Sent("!X").value(0));
    }
    // The third step is cut to 920 so that the ramp ends on the target and does not overshoot it.
    // With the target reached, the fourth pass sends nothing.
    EXPECT_EQ(velocities, (std::vector<QString>{"!X2000", "!X4000", "!X4920", ""}));
    EXPECT_TRUE(view->stopEnabled);
}

TEST_F(MouseJogTest, ALockedAxisAndAMissingFourthAxisSendZeroOnceButTheFourthIsStillAsked)
{
    ParamTable[P_X4GM1].value = 4920;
    TheJoystickJog().rampStep[0] = TheJoystickJog().rampStep[3] = 100000;
    EnterMouse();
    // Written again after the start, so that whatever the start put there, the step is large
    // enough to reach the target in one pass.
    TheJoystickJog().rampStep[0] = TheJoystickJog().rampStep[3] = 100000;
    TheJoystickJog().reading.x = 100;
    TheJoystickJog().reading.u = 100;
    Pass();
    // The fourth axis has a deflection too, yet no U velocity goes out, while its position is
    // still asked for with "@PU".
    EXPECT_EQ(Sent("!"), QStringList{"!X800"});
    EXPECT_EQ(Sent("@PU"), QStringList{"@PU"});
    // The reading stays at 100. Locking alone must bring the axis to a halt, with one "!X0" in the
    // next pass and no further line after that.
    ToggleJoystickAxisLock(0);
    EXPECT_TRUE(view->lockShown[0]);
    controller->lines.clear();
    Pass();
    EXPECT_EQ(Sent("!"), QStringList{"!X0"});
    controller->lines.clear();
    Pass();
    EXPECT_TRUE(Sent("!").isEmpty());
    EXPECT_EQ(Sent("@PU"), QStringList{"@PU"});
    // Toggles the lock off again, so that it does not outlast the test.
    ToggleJoystickAxisLock(0);
}

TEST_F(MouseJogTest, WithoutTheDeviceThePanelClosesAndTheModeLeaves)
{
    mouseReady = false;
    Zustand(ZUSTAND_PUSH, MODE_JOYSTICK_JOG);
    // The mode may already have gone past the loop's first state when it is looked at, so a later
    // state counts as well.
    ASSERT_TRUE(StepUntilState(JOY_MOUSE_LOOP, 100) || TheJoystickJog().state > JOY_MOUSE_LOOP);
    ASSERT_TRUE(view);
    // Closed as a cancel, unlike the OK after a limit switch. The mode itself stays until the
    // panel is reported closed.
    EXPECT_EQ(view->closed, 2);
    EXPECT_TRUE(view->mouseLayout);
    // With no fourth axis the letter is empty; the initial "-" would show that the layout was not
    // set.
    EXPECT_EQ(view->fourthLetter, QString());
    JoystickPanelClosed();
    Steps(20);
    EXPECT_NE(TheModes().currentMode, MODE_JOYSTICK_JOG);
}

TEST_F(MouseJogTest, TheButtonTwoHintComesAfterItIsHeldAndGoesOnRelease)
{
    EnterMouse();
    TheJoystickJog().reading.button2 = true;
    // Ten steps are too short to count as held, so the first hint remains; after forty in all the
    // second one has replaced it.
    Steps(10);
    EXPECT_EQ(view->hint, GetText(6, 130));
    Steps(30);
    EXPECT_EQ(view->hint, GetText(6, 131));
    TheJoystickJog().reading.button2 = false;
    Steps(10);
    EXPECT_EQ(view->hint, GetText(6, 130));
}

TEST_F(MouseJogTest, ZeroPointsOfTheMouseAreLoggedAndMarkedForSending)
{
    TheMachineState().machinePosY = 2500;
    TheMachineState().machinePosU = 700;
    // Both send flags and the pending mark are cleared first, so what is found set afterwards
    // comes from the two calls below.
    ParamTable[P_UY].sendFlag = ParamTable[P_X4U].sendFlag = 0;
    ForgetZeroPointChange();
    SetJoystickZeropoint(1);
    EXPECT_EQ(Param(P_UY), 2500);
    EXPECT_TRUE(ParamTable[P_UY].sendFlag);
    EXPECT_TRUE(ZeroPointChangePending());
    ForgetZeroPointChange();
    // Number 3 is the fourth axis. Its position goes to a parameter of its own and, unlike Y
    // above, does not mark the zero point as changed.
    SetJoystickZeropoint(3);
    EXPECT_EQ(Param(P_X4U), 700);
    EXPECT_FALSE(ZeroPointChangePending());
}

// The step is maximum speed * 50 / ramp time: 40000 * 50 / 250 = 8000. A ramp time of 0 must not
// be divided by; the step is then the maximum speed itself, here 9000.
TEST(JoystickRamp, StepsFromMaximumSpeedAndRampTime)
{
    ResetParamTable();
    ResetJoystickJog();
    ParamTable[P_GMX].value = 40000;
    ParamTable[P_RMPX].value = 250;
    ParamTable[P_X4GM].value = 9000;
    ParamTable[P_X4RMP].value = 0;  // no ramp: full speed in one pass
    JoystickRampSteps();
    EXPECT_EQ(TheJoystickJog().rampStep[0], 8000);
    EXPECT_EQ(TheJoystickJog().rampStep[3], 9000);
}

} // namespace
