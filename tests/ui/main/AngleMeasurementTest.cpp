// The two-point measurement: the computation of rotation and zero point from
// two pairs of points, and the run in the main window through mode 23 with a
// manual mode played by the test.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <cmath>

#include "AngleCorrection.h"
#include "MainWindowFixture.h"
#include "core/HandwheelDecoder.h"
#include "core/KeyState.h"
#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "core/ModeRegistry.h"
#include "core/Texts.h"
#include "core/ZeroPoint.h"
#include "job/JobLoader.h"
#include "job/RunCursor.h"
#include "link/CommandQueue.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "core/CommandRequest.h"
#include "link/MachineStatus.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

class AngleCorrectionTest : public HomeTest {
protected:
    void SetUp() override
    {
        ResetParamTable();
        // Sends the protocol to a file in the test's home, where Log can read it back.
        ProtocolStart(home.file("k.PRO"), QStringLiteral("test"));
        TheRunCursor().scaleX = TheRunCursor().scaleY = 1.0;
    }
    void TearDown() override
    {
        ProtocolStart(QString(), QString());
        // A successful computation leaves a zero point change pending, which would otherwise reach
        // the next test.
        ForgetZeroPointChange();
        TheJobLoader().modified = false;
        LinkMachineStatus().livePosX = LinkMachineStatus().livePosY = 0;
        TheRunCursor().scaleX = TheRunCursor().scaleY = 1.0;
    }
    QStringList Log()
    {
        // Flushed before reading, since a line just written may not be in the file yet.
        ProtocolFlush();
        return ProtocolLogTexts(home.file("k.PRO"));
    }
    bool LogHas(const QString& line)
    {
        // A partial match is enough, so the caller does not have to know what else stands on the
        // line.
        for (const QString& l : Log())
            if (l.contains(line))
                return true;
        return false;
    }
};

// One measuring position seen twice: mx, my is where the machine stood and gx, gy the matching
// point in the drawing.
struct Pair {
    double mx, my, gx, gy;
};

// Rotations are in hundredths of a degree: 3 degrees measured on top of 500 gives 800.
struct Case {
    const char* name;
    int32_t previous;     // WTAST before
    Pair p1, p2;          // machine and drawing points, µm
    bool device2;
    int32_t rotation;     // WTAST after
    int32_t ux, uy;       // zero point after (machine stands at M2 as measured)
};

// Vector of length 50 mm at `deg` degrees from (10, 10) mm.
Pair At(double deg, double gx, double gy)
{
    // The start point is built in, so a row that uses At has to give 10000, 10000 as its first
    // machine point. At 0 degrees the result is 60000, 10000.
    return {10000 + 50000 * std::cos(deg * kDeg), 10000 + 50000 * std::sin(deg * kDeg), gx, gy};
}

TEST_F(AngleCorrectionTest, RotationAndZeroPointFromTwoPairs)
{
    // Where a zero point is expected, it is the machine point minus the drawing point. In the
    // first row that is 60000 - 50000 = 10000 in x and 10000 - 0 in y; straight down it is 10000 +
    // 50000 = 60000 in y.
    const Case cases[] = {
        // Same direction: no rotation; drawing point 2 lands at the machine.
        {"same way", 0, {10000, 10000, 0, 0}, {60000, 10000, 50000, 0}, false, 0, 10000, 10000},
        {"same way, earlier rotation kept", 300, {10000, 10000, 0, 0}, {60000, 10000, 50000, 0}, false, 300, 10000,
         10000},
        {"both straight down", 0, {10000, 60000, 0, 0}, {10000, 10000, 0, -50000}, false, 0, 10000, 60000},
        // 3 degrees measured on top of a previous 5.
        {"three degrees", 500, {10000, 10000, 0, 0}, At(3, 50000, 0), false, 800, 0, 0},
        // Machine at 179°, drawing at -179°: the short way round is -2°.
        {"across 180", 0, {10000, 10000, 0, 0}, At(179, 50000 * std::cos(-179 * kDeg), 50000 * std::sin(-179 * kDeg)),
         false, -200, 0, 0},
        // Device used for point 2: its offset (1, 2) mm taken off M2 for the
        // angle and added back to the zero point's target.
        {"device at point 2", 0, {10000, 10000, 0, 0}, {61000, 12000, 50000, 0}, true, 0, 10000, 10000},
    };
    for (const Case& c : cases) {
        // A computation writes rotation and zero point into the table, so each row has to start
        // from a fresh one.
        ResetParamTable();
        // The offset of the device. In the last row 61000 - 1000 and 12000 - 2000 give back 60000,
        // 10000, so the measured direction is level and the rotation stays 0.
        ParamTable[P_XNULLOFFS].value = 1000;
        ParamTable[P_YNULLOFFS].value = 2000;
        ParamTable[P_WTAST].value = c.previous;
        // The machine is still at the second point when the correction is computed. At returns
        // fractions while the status holds whole micrometres, so the value is rounded: 12616.8 for
        // y at 3 degrees becomes 12617.
        LinkMachineStatus().livePosX = int32_t(std::lround(c.p2.mx));
        LinkMachineStatus().livePosY = int32_t(std::lround(c.p2.my));
        ASSERT_TRUE(ComputeAngleCorrection(false, c.device2, c.p1.mx, c.p1.my, c.p1.gx, c.p1.gy, c.p2.mx, c.p2.my,
                                           c.p2.gx, c.p2.gy))
            << c.name;
        EXPECT_EQ(Param(P_WTAST), c.rotation) << c.name;
        // A row with both values 0 leaves the zero point unchecked. The two rows that turn the
        // drawing use this, as they are about the angle alone.
        if (c.ux || c.uy) {
            EXPECT_EQ(Param(P_UX), c.ux) << c.name;
            EXPECT_EQ(Param(P_UY), c.uy) << c.name;
        }
        EXPECT_EQ(TheRunCursor().scaleX, 1.0);
        EXPECT_TRUE(ZeroPointChangePending()) << c.name;
        // Dropped in each round, so that the next row has to raise the pending change itself.
        ForgetZeroPointChange();
    }
}

TEST_F(AngleCorrectionTest, ADrawingVectorStraightDownIsMinus157)
{
    // Both vectors are (0, -50000), which is -90 degrees or -1.570796 radians, and the log shows
    // it times 100. The sign matters: the same direction could also be written as 270 degrees.
    ComputeAngleCorrection(false, false, 0, 50000, 0, 0, 0, 0, 0, -50000);
    EXPECT_TRUE(LogHas(QStringLiteral("2Punkte,wG: -157.0796327"))) << Log().join('\n').toStdString();
    EXPECT_TRUE(LogHas(QStringLiteral("2Punkte,wM: -157.0796327")));
}

TEST_F(AngleCorrectionTest, RefusedMeasurementsChangeNothing)
{
    // Two rows put the points too close together, 9000 µm apart at the machine and 9990 µm in the
    // drawing. The third adds 3 degrees, that is 300, to 1900 and arrives at 2200, which is beyond
    // what the rotation may hold.
    struct Refused {
        const char* name;
        int32_t previous;
        Pair p1, p2;
    } const cases[] = {
        {"machine points 9 mm apart", 0, {0, 0, 0, 0}, {9000, 0, 50000, 0}},
        {"drawing points 9.99 mm apart", 0, {0, 0, 0, 0}, {50000, 0, 0, 9990}},
        {"beyond the rotation's range", 1900, {10000, 10000, 0, 0}, At(3, 50000, 0)},
    };
    for (const Refused& c : cases) {
        ResetParamTable();
        ParamTable[P_WTAST].value = c.previous;
        // 1234 here and 0.5 for the scale are values no default would give, so even a write of an
        // ordinary value shows up.
        ParamTable[P_UX].value = 1234;
        TheRunCursor().scaleX = 0.5;
        EXPECT_FALSE(ComputeAngleCorrection(false, false, c.p1.mx, c.p1.my, c.p1.gx, c.p1.gy, c.p2.mx, c.p2.my,
                                            c.p2.gx, c.p2.gy))
            << c.name;
        EXPECT_EQ(Param(P_WTAST), c.previous) << c.name;
        EXPECT_EQ(Param(P_UX), 1234) << c.name;
        EXPECT_EQ(TheRunCursor().scaleX, 0.5) << c.name;
        EXPECT_FALSE(ZeroPointChangePending()) << c.name;
    }
    EXPECT_TRUE(LogHas(QStringLiteral("2Punkte,Messung ungültig")));
}

TEST_F(AngleCorrectionTest, TheInchSystemGivesTheSameResult)
{
    int32_t results[2][3];
    // The machine vector lies at 7 degrees and the drawing vector at 5, so 200 is added to the
    // previous 100 and both units must give 300. Units 1 and 2 fill rows 0 and 1.
    for (int unit : {1, 2}) {
        ResetParamTable();
        ParamTable[P_EINH].value = unit;
        ParamTable[P_WTAST].value = 100;
        const Pair p2 = At(7, 50000 * std::cos(5 * kDeg), 50000 * std::sin(5 * kDeg));
        LinkMachineStatus().livePosX = int32_t(p2.mx);
        LinkMachineStatus().livePosY = int32_t(p2.my);
        ASSERT_TRUE(ComputeAngleCorrection(false, false, 10000, 10000, 0, 0, p2.mx, p2.my, p2.gx, p2.gy));
        results[unit - 1][0] = Param(P_WTAST);
        results[unit - 1][1] = Param(P_UX);
        results[unit - 1][2] = Param(P_UY);
    }
    EXPECT_EQ(results[0][0], 300);
    EXPECT_EQ(results[0][0], results[1][0]);
    EXPECT_EQ(results[0][1], results[1][1]);
    EXPECT_EQ(results[0][2], results[1][2]);
}

// --- in the main window ------------------------------------------------------------

class AngleMeasurementWindow : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Open();
        ASSERT_TRUE(RunUntil(CheckOver));
        // Lets the measurement start at once; with 0 here the click would lead to the homing
        // question or the reference reset first.
        TheMachineState().machineReferenced = 1;
    }
    void TearDown() override
    {
        // The manual mode played by a test is removed before the window is taken down, so that no
        // later tick runs it.
        RegisterModeHandler(MODE_MANUAL, nullptr);
        MainWindowTest::TearDown();
        // What a measurement leaves for the job that is loaded next.
        TheJobLoader().modified = false;
        LinkMachineStatus().livePosX = LinkMachineStatus().livePosY = 0;
        TheMachineState().machineReferenced = 0;
        LinkMachineStatus().hasReferenceSwitches = false;
        TheModes().angleScalingStep = 0;
        ForgetZeroPointChange();
    }
    bool WindowLocked()
    {
        // Combined with or, so a single enabled menu is enough to say the window is not locked.
        // WindowFree combines with and, so a half-locked window satisfies neither of them.
        bool menus = false;
        for (QAction* a : form->menuBar()->actions())
            menus = menus || a->isEnabled();
        return !form->ToolBar1->isEnabled() && !form->ToolBar2->isEnabled() && !menus;
    }
    bool WindowFree()
    {
        bool menus = true;
        for (QAction* a : form->menuBar()->actions())
            menus = menus && a->isEnabled();
        // The instruction panel must be gone as well; enabled bars alone do not count as free.
        return form->ToolBar1->isEnabled() && form->ToolBar2->isEnabled() && menus &&
               !form->PanelAnleitung->isVisible();
    }
};

TEST_F(AngleMeasurementWindow, CancelBeforeStartRestoresTheWindowAtOnce)
{
    form->sbWinkelSkalierungClick();
    EXPECT_TRUE(form->PanelAnleitung->isVisible());
    EXPECT_TRUE(WindowLocked());
    EXPECT_FALSE(form->sbWinkelSkalierung->isEnabled());
    EXPECT_EQ(Param(P_NP), 0);
    // No measuring mode is running before Start, so the window must be free directly after the
    // click, without waiting for a tick.
    form->bWinkelSkalierungAbbrechen->click();
    EXPECT_TRUE(WindowFree());
    EXPECT_TRUE(form->sbWinkelSkalierung->isEnabled());
    EXPECT_EQ(TheModes().angleScalingStep, 0);
}

TEST_F(AngleMeasurementWindow, CancelDuringTheMeasurementEndsInTheNextTickAndChangesNothing)
{
    RegisterModeHandler(MODE_MANUAL, [] {});  // the operator still jogs
    // A rotation other than 0 makes it visible if the cancelled run wrote or reset it; the zero
    // point is remembered for the same reason.
    ParamTable[P_WTAST].value = 250;
    const int32_t ux = Param(P_UX);
    const int below = TheModes().currentMode;
    form->sbWinkelSkalierungClick();
    form->bWinkelSkalierungStart->click();
    EXPECT_FALSE(form->bWinkelSkalierungStart->isEnabled());
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_ANGLE_SCALING; }));
    RunFor(50);
    form->bWinkelSkalierungAbbrechen->click();
    // The button only sets the step to 5. The mode handler picks that up in a tick, restores the
    // window and sets the step to 0, so the panel is still up here.
    EXPECT_EQ(TheModes().angleScalingStep, 5);
    EXPECT_TRUE(form->PanelAnleitung->isVisible()) << "the handler finishes it";
    ASSERT_TRUE(RunUntil([] { return TheModes().angleScalingStep == 0; }));
    EXPECT_EQ(TheModes().currentMode, below);
    EXPECT_TRUE(WindowFree());
    EXPECT_TRUE(form->bWinkelSkalierungStart->isEnabled());
    EXPECT_EQ(Param(P_WTAST), 250);
    EXPECT_EQ(Param(P_UX), ux);
}

TEST_F(AngleMeasurementWindow, EscapeTheGuardHoodAndARemoteStopDoNotReachIt)
{
    RegisterModeHandler(MODE_MANUAL, [] {});
    form->sbWinkelSkalierungClick();
    form->bWinkelSkalierungStart->click();
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_ANGLE_SCALING; }));
    // None of these causes may move the step on from the 1 that Start has set. The ticks run
    // afterwards show that the mode does not end late either.
    for (StopCause cause : {StopCause::Escape, StopCause::LinkStop, StopCause::Remote})
        StopCurrentMode(cause);
    EXPECT_EQ(TheModes().angleScalingStep, 1);
    RunFor(50);
    EXPECT_EQ(TheModes().currentMode, MODE_ANGLE_SCALING);
    // The measurement's own button still ends it, and using it keeps the mode from staying behind
    // after the test.
    form->bWinkelSkalierungAbbrechen->click();
    ASSERT_TRUE(RunUntil([] { return TheModes().angleScalingStep == 0; }));
}

TEST_F(AngleMeasurementWindow, AMeasurementRunsThroughToTheEnd)
{
    // Manual mode played by the test: each jog ends at its machine point and
    // is confirmed there.
    RegisterModeHandler(MODE_MANUAL, [] {
        // Steps 1 and 3 are the jogs to the two machine points. The position is written before the
        // step goes to 2 or 4, so the point is already in place when the step says it is
        // confirmed. In the other steps the handler does nothing.
        if (TheModes().angleScalingStep == 1) {
            LinkMachineStatus().livePosX = 10000;
            LinkMachineStatus().livePosY = 10000;
            TheModes().angleScalingStep = 2;
        } else if (TheModes().angleScalingStep == 3) {
            LinkMachineStatus().livePosX = 60000;
            LinkMachineStatus().livePosY = 10000;
            TheModes().angleScalingStep = 4;
        }
    });
    TheRunCursor().scaleX = TheRunCursor().scaleY = 1.0;
    const int below = TheModes().currentMode;
    form->sbWinkelSkalierungClick();
    form->bWinkelSkalierungStart->click();
    // The drawing's two clicks, as the view reports them.
    ASSERT_TRUE(RunUntil([] { return TheModes().angleScalingStep == 98; }));
    EXPECT_EQ(form->lWinkelSkalierungAnweisung->text(), GetText(TEXT_MESSAGES, 171));
    form->CaptureAnglePoint(98, 0, 0);
    // Sends the run back to manual mode for the second jog, which the handler above answers with
    // step 4.
    TheModes().angleScalingStep = 3;
    ASSERT_TRUE(RunUntil([] { return TheModes().angleScalingStep == 99; }));
    EXPECT_EQ(form->lWinkelSkalierungAnweisung->text(), GetText(TEXT_MESSAGES, 172));
    form->CaptureAnglePoint(99, 0, 50000);
    // Both pairs are complete now, so step 5 lets the mode handler finish the run.
    TheModes().angleScalingStep = 5;
    // The new zero point goes to the controller first (mode 5).
    ASSERT_TRUE(RunUntil([&] { return TheModes().angleScalingStep == 0 && TheModes().currentMode == below; }));
    EXPECT_TRUE(WindowFree());
    EXPECT_EQ(TheRunCursor().scaleX, 1.0);
    EXPECT_EQ(TheRunCursor().scaleY, 1.0);
    EXPECT_EQ(Param(P_WTAST), 0);
    // Index 4 holds x of the second machine point, the 60000 the manual mode put into the status.
    EXPECT_EQ(form->AngleMeasurePoints[4], 60000);
}

} // namespace

namespace {

// An unreferenced machine: the homing first, or without reference switches
// the reference reset through the controller queue.
TEST_F(AngleMeasurementWindow, AnUnreferencedMachineIsHomedFirst)
{
    struct Case {
        const char* name;
        bool switches;
        // 0 means that no answer is scripted, as in the row where no homing question is expected.
        int answer;
        bool hoodOpen;
        bool panel, homing;
        int error;
    } const cases[] = {
        {"no reference switches", false, 0, false, false, false, 0},
        {"homing accepted", true, OPERATOR_OK, false, true, true, 0},
        {"homing accepted, hood open", true, OPERATOR_OK, true, false, false, 12},
        {"homing refused", true, OPERATOR_NO, false, false, false, 0},
    };
    for (const Case& c : cases) {
        // A round may leave a mode running for a few ticks, and the next one has to start from
        // rest, idle or with a job loaded.
        ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_IDLE || TheModes().currentMode == MODE_JOB_LOADED; }));
        const int below = TheModes().currentMode;
        TheMachineState().machineReferenced = 0;
        LinkMachineStatus().hasReferenceSwitches = c.switches;
        LinkMachineStatus().guardHoodOpen = c.hoodOpen;
        boxes.asked.clear();
        boxes.answers.clear();
        if (c.answer)
            boxes.answers = {c.answer};
        // Acknowledges error boxes so that the run continues. The 0 for other boxes leaves the
        // homing question to the scripted answer.
        boxes.onAsk = [](OperatorRequest& r) { return r.kind == OperatorBoxKind::Error ? int(OPERATOR_OK) : 0; };
        form->sbWinkelSkalierungClick();
        EXPECT_EQ(form->PanelAnleitung->isVisible(), c.panel) << c.name;
        EXPECT_EQ(ModeOnStack(MODE_HOMING), c.homing) << c.name;
        if (!c.switches) {
            // The reset may by now be requested, running or still waiting in the queue, depending
            // on how far the ticks have come, so any of the three stages counts.
            EXPECT_TRUE(TheCommandRequests().current == CMD_REFERENCE_RESET ||
                        ControllerCommands().Running() == CMD_REFERENCE_RESET ||
                        ControllerCommands().IsWaiting(CMD_REFERENCE_RESET))
                << c.name;
        }
        // Collects the numbers in order, so the comparison fails on a missing error as well as on
        // an extra one.
        std::vector<int> errors;
        for (const OperatorRequest& r : boxes.asked)
            if (r.kind == OperatorBoxKind::Error)
                errors.push_back(r.number);
        EXPECT_EQ(errors, c.error ? std::vector<int>{c.error} : std::vector<int>{}) << c.name;
        // Back to where it started.
        LinkMachineStatus().guardHoodOpen = 0;
        boxes.onAsk = nullptr;
        // The homing is not played to its end here; the stack is cleared and the starting mode put
        // back by hand.
        if (c.homing) {
            ResetProgramModes();
            Zustand(ZUSTAND_REPLACE, below);
        }
        // An open panel would keep the window locked for the next round. The ticks after it let
        // the cancel finish.
        if (form->PanelAnleitung->isVisible())
            form->bWinkelSkalierungAbbrechen->click();
        RunFor(100);
    }
}


// The operator who jogs with the handwheel answers the homing question of the
// measurement there: its start key is OK, taken by the window's key timer
// while the question waits.
TEST_F(AngleMeasurementWindow, TheHandwheelAnswersTheHomingQuestion)
{
    HandwheelUnplugged restore;
    HandwheelDecoder decoder;
    int64_t now = 1000;
    // Decodes one seven-byte report in which only the key byte, the fifth, varies. The time moves
    // on by 20 with each call, so the first report comes at 1020 and no two share a time.
    auto report = [&](uint8_t keys) {
        const uint8_t r[] = {0x7F, 0, 0, 0, keys, 0, 0};
        decoder.DecodeHandwheelReport(HANDWHEEL_OWN, 0x04D8, 0x0666, 4, r, sizeof r, now += 20);
    };
    constexpr uint8_t START = 0x10;
    ParamTable[P_HANDRAD].value = HANDWHEEL_OWN;
    TheKeyState().handwheelPresent = true;
    TheKeyState().handwheelInput = HandwheelBlock{};
    ResetHandwheelSpeedEstimator();
    for (int i = 0; i < 4; ++i)
        report(0);  // the first reports only take over the selectors
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_IDLE || TheModes().currentMode == MODE_JOB_LOADED; }));
    const int below = TheModes().currentMode;
    TheMachineState().machineReferenced = 0;
    LinkMachineStatus().hasReferenceSwitches = true;
    // With cancel as the fallback, a start key that goes unnoticed cannot pass for an OK, and the
    // panel check below would fail.
    boxes.fallback = OPERATOR_CANCEL;
    bool asked = false;
    boxes.onAsk = [&](OperatorRequest& r) {
        if (r.number != 3)
            return int(OPERATOR_NONE);
        asked = true;
        // A report without keys comes first, so that the start key goes from up to down while the
        // question is open.
        report(0);
        report(START);
        // Runs the window's ticks inside the question until the key timer has closed the request.
        // No answer is returned afterwards, so the OK has to come from the handwheel.
        RunUntil([&r] { return r.closedWith != OPERATOR_NONE; }, 3000);
        return int(OPERATOR_NONE);
    };
    form->sbWinkelSkalierungClick();
    // The function refers to locals of this test, so it is removed as soon as the question is
    // over.
    boxes.onAsk = nullptr;
    EXPECT_TRUE(asked);
    EXPECT_TRUE(form->PanelAnleitung->isVisible());
    EXPECT_TRUE(ModeOnStack(MODE_HOMING));
    EXPECT_EQ(form->HomingQuestionOpen, 0) << "no later question is the handwheel's";
    ResetProgramModes();
    Zustand(ZUSTAND_REPLACE, below);
    if (form->PanelAnleitung->isVisible())
        form->bWinkelSkalierungAbbrechen->click();
    RunFor(100);
}

} // namespace
