// The graphics view's rules without OpenGL: extents and grid step, zoom, pan
// and orbit, the mouse modes and buttons, and the pin and move-to-point results.
#include <gtest/gtest.h>

#include "TestHome.h"
#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "ui/preview/JobView.h"
#include "ui/main/GraphicsViewState.h"
#include "core/ZeroPoint.h"
#include "link/MachineStatus.h"
#include "core/Settings.h"

namespace {
// Parameters, modes, job view, zero points and machine status live behind global accessors, so
// SetUp puts each back before a test. Only the view state s is new for each test, because gtest
// builds a fresh fixture object every time.
class ViewStateTest : public HomeTest {
protected:
    TGraphicsViewState s;
    void SetUp() override
    {
        ResetParamTable();
        ResetProgramModes();
        ResetJobViewState();
        TheJobZeroPoints().viewMode = VIEW_JOB;
        TheMachineState().machineReferenced = 0;
        TheModes().angleScalingStep = 0;
        // The pin result is worked out from the live position, so a value left by an earlier test
        // would shift the expected zero point.
        LinkMachineStatus().livePosX = LinkMachineStatus().livePosY = 0;
        s.JobLoaded = true;
    }
    // Some tests leave the workpiece or machine view selected. The view mode is global, so it is
    // put back for whichever test runs next.
    void TearDown() override { TheJobZeroPoints().viewMode = VIEW_JOB; }
    // A successful pick with the same point in both coordinate fields and Z at 0. A
    // default-constructed PickResult{} serves as the failed pick in these tests.
    static PickResult Pick(double x, double y)
    {
        return PickResult{true, {x, y, 0}, {x, y, 0}};
    }
};

TEST_F(ViewStateTest, GridStepOfTheJobViewAndTheOthers)
{
    TheJobZeroPoints().viewMode = VIEW_JOB;
    EXPECT_DOUBLE_EQ(GridStep(120, 0), 30);
    EXPECT_DOUBLE_EQ(GridStep(0.01, 0), 0.0);
    EXPECT_DOUBLE_EQ(GridStep(1000, 0), 200);
    // The workpiece and machine views share one rule that differs from the job view's: the same
    // extent of 120 gives a step of 20 instead of 30.
    for (int kind : {VIEW_WORKPIECE, VIEW_MACHINE}) {
        TheJobZeroPoints().viewMode = kind;
        EXPECT_DOUBLE_EQ(GridStep(120, 0), 20) << kind;
    }
}

TEST_F(ViewStateTest, JobWindowOfAJobAtNegativeX)
{
    const double drawn[6] = {-20, -80, 10, -10, 0, 0};
    s.TakeJobExtents(drawn, drawn);
    s.CalcViewExtents();
    // The margin is a thirtieth of the edge's own value, pushed outward: -20 - 20/30 = -20.6667
    // and -80 - 80/30 = -82.6667.
    EXPECT_NEAR(s.JobWindow[0], -20.6667, 1e-3);
    EXPECT_NEAR(s.JobWindow[1], -82.6667, 1e-3);
    // Despite its name this is the whole padded width: 10.3333 + 20.6667 = 31. FrameSetup then
    // uses it as plus and minus 31.
    EXPECT_NEAR(s.HalfExtentX, 31, 1e-9);
    const auto f = s.FrameSetup();
    EXPECT_DOUBLE_EQ(f.world[0], 31);
    EXPECT_DOUBLE_EQ(f.world[1], -31);
}

TEST_F(ViewStateTest, WorkpieceAndMachineWindows)
{
    // The limits are in thousandths of a millimetre and the windows in millimetres: 200000 is 200,
    // and a tenth on top gives 220. These windows start with the X maximum and then the X minimum,
    // whereas JobWindow starts with the two minimums.
    ParamTable[P_NX].value = 0;
    ParamTable[P_MX].value = 200000;
    ParamTable[P_NY].value = -50000;
    ParamTable[P_MY].value = 100000;
    TheJobZeroPoints().viewMode = VIEW_WORKPIECE;
    s.CalcViewExtents();
    EXPECT_DOUBLE_EQ(s.WorkpieceWindow[0], 220);
    EXPECT_DOUBLE_EQ(s.WorkpieceWindow[1], 0);    // no margin at 0
    EXPECT_DOUBLE_EQ(s.WorkpieceWindow[3], -45);  // towards the centre
    ParamTable[P_ABNX].value = -100000;
    ParamTable[P_ABMX].value = 500000;
    ParamTable[P_ABNY].value = 0;
    ParamTable[P_ABMY].value = 300000;
    TheJobZeroPoints().viewMode = VIEW_MACHINE;
    s.CalcViewExtents();
    EXPECT_DOUBLE_EQ(s.MachineWindow[0], 550);
    EXPECT_DOUBLE_EQ(s.MachineWindow[1], -110);
    // The Y minimum is 0 and would get no margin of its own. The X margin, a tenth of -100, moves
    // it to -10.
    EXPECT_DOUBLE_EQ(s.MachineWindow[3], -10);  // the X margin serves Y too
    EXPECT_DOUBLE_EQ(s.GridStepX, 100);
}

TEST_F(ViewStateTest, WheelZoomStaysWithinItsLimits)
{
    // Ten notches of 120 add 0.1 each, taking the zoom from 1.0 to 2.0.
    for (int i = 0; i < 10; ++i)
        s.Wheel(120);
    EXPECT_NEAR(s.ZoomFactor, 2.0, 1e-9);
    for (int i = 0; i < 500; ++i)
        s.Wheel(120);
    // The zoom is a running sum of 0.1 steps, so rounding decides on which side of the limit the
    // last step falls. Both ends are therefore checked as a band one step wide.
    EXPECT_LE(s.ZoomFactor, 15.1 + 1e-9);
    EXPECT_GT(s.ZoomFactor, 15.0);
    EXPECT_EQ(s.WheelStep, 0.0);
    for (int i = 0; i < 500; ++i)
        s.Wheel(-120);
    EXPECT_GE(s.ZoomFactor, 0.2 - 1e-9);
    EXPECT_LT(s.ZoomFactor, 0.3);
    EXPECT_FALSE(s.GraphicsBusy);
}

TEST_F(ViewStateTest, ZoomDragCountsOnlyTheDirection)
{
    s.ZoomBtn();
    s.MouseDown(false, true, 200, 100, Pick(0, 0));
    s.DragLast[0] = 100, s.DragLast[1] = 200;
    // X falls by 50 pixels here and by 1 in the next move, yet both add exactly 0.1. The jump of
    // 200 pixels in Y adds nothing either.
    s.MouseMove(150, 100, 800, 500, 200, 200, Pick(0, 0));
    EXPECT_NEAR(s.ZoomFactor, 1.1, 1e-9);
    s.MouseMove(149, 300, 800, 500, 200, 200, Pick(0, 0));
    EXPECT_NEAR(s.ZoomFactor, 1.2, 1e-9);
}

TEST_F(ViewStateTest, PanFollowsTheMouseInWorldUnits)
{
    s.MouseDown(true, false, 100, 100, Pick(0, 0));
    // A move at the press position gives the drag its starting point, so the next move measures
    // exactly 100 pixels.
    s.MouseMove(100, 100, 800, 500, 200, 200, Pick(0, 0));
    s.MouseMove(200, 100, 800, 500, 200, 200, Pick(0, 0));
    // The height sets the scale: 200 world units over 500 pixels is 0.4 per pixel, so 100 pixels
    // pan by 40. The width would have given 25.
    EXPECT_NEAR(s.PanX, 40, 1e-9);
    // A collapsed world window does not divide by zero.
    s.MouseMove(300, 100, 800, 500, 0, 0, Pick(0, 0));
    EXPECT_NEAR(s.PanX, 40, 1e-9);
}

TEST_F(ViewStateTest, OrbitDragOfOnePixel)
{
    s.Orbit();
    s.MouseDown(false, true, 100, 100, Pick(0, 0));
    s.MouseMove(101, 100, 800, 500, 200, 200, Pick(0, 0));
    EXPECT_NEAR(s.OrbitAngleX, 1.0, 1e-9);
    EXPECT_NEAR(s.OrbitAngleY, -0.2, 1e-9);
}

TEST_F(ViewStateTest, AFailedPickChangesNothing)
{
    s.MouseDown(true, false, 100, 100, Pick(0, 0));
    s.MouseMove(100, 100, 800, 500, 200, 200, Pick(0, 0));
    s.readout = "before";
    // With a good pick these 800 pixels would pan the view by 320. The move must report false and
    // leave both pan and readout alone.
    EXPECT_FALSE(s.MouseMove(900, 100, 800, 500, 200, 200, PickResult{}));
    EXPECT_EQ(s.PanX, 0);
    EXPECT_EQ(s.readout, "before");
}

TEST_F(ViewStateTest, PinMovesTheZeroPointUnderTheMachine)
{
    ParamTable[P_NP].value = 2;
    ParamTable[P_UX].value = 5000;
    LinkMachineStatus().livePosX = 100000;
    s.PosBtn();
    EXPECT_TRUE(s.PinMode);
    // The picked job point lies at X 30 mm in work coordinates: view 30 - 5.
    s.MouseMove(10, 10, 800, 500, 200, 200, Pick(25, 0));
    s.MouseDown(false, true, 10, 10, Pick(25, 0));
    EXPECT_EQ(s.MouseUp(), TGraphicsViewState::UP_PIN);
    // The machine stands at 100 mm and the picked point at 30 mm in work coordinates, so the zero
    // point moves by the 70 mm between them.
    EXPECT_EQ(Param(P_UX), 5000 + 70000);
    EXPECT_FALSE(s.PinMode);
    EXPECT_TRUE(s.viewChangeRequested);
    EXPECT_EQ(TheJobZeroPoints().viewMode, VIEW_MACHINE);  // the view change then steps on to the job view
    EXPECT_TRUE(ZeroPointChangePending());
}

TEST_F(ViewStateTest, PinAndMoveToPointNeverUseAStalePick)
{
    ParamTable[P_UX].value = 0;
    LinkMachineStatus().livePosX = 100000;
    TheMachineState().machineReferenced = 1;
    // A pick made before the mode started...
    s.MouseMove(10, 10, 800, 500, 200, 200, Pick(25, 0));
    s.PosBtn();
    s.MouseDown(false, true, 10, 10, PickResult{});
    // Had the pick at 25 survived PosBtn, the zero point would now be 75000, from 100 mm less 25
    // mm. The release still ends pin mode, although it gives no result.
    EXPECT_EQ(s.MouseUp(), TGraphicsViewState::UP_NONE);
    EXPECT_EQ(Param(P_UX), 0);
    EXPECT_FALSE(s.PinMode);
    // ...and a failed pick in the mode both leave nothing to use.
    s.MoveBtn();
    s.MouseMove(10, 10, 800, 500, 200, 200, Pick(25, 0));
    s.MouseMove(900, 10, 800, 500, 200, 200, PickResult{});
    s.MouseDown(false, true, 900, 10, PickResult{});
    EXPECT_EQ(s.MouseUp(), TGraphicsViewState::UP_NONE);
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
    EXPECT_FALSE(s.MoveToPointMode);
}

TEST_F(ViewStateTest, MoveToPointWritesTheTargetThePositionMoveReads)
{
    ParamTable[P_NP].value = 2;
    TheMachineState().machineReferenced = 1;
    s.MoveBtn();
    s.MouseMove(10, 10, 800, 500, 200, 200, Pick(40, 12.5));
    s.MouseDown(false, true, 10, 10, Pick(40, 12.5));
    EXPECT_EQ(s.MouseUp(), TGraphicsViewState::UP_MOVE_TO);
    // The target is stored in thousandths of a millimetre, so the picked 40 and 12.5 become 40000
    // and 12500.
    EXPECT_EQ(ThePositionMove().pointX, 40000);
    EXPECT_EQ(ThePositionMove().pointY, 12500);
    EXPECT_EQ(ThePositionMove().target, 7);
    EXPECT_EQ(TheModes().currentMode, MODE_MOVE_TO_POSITION);
}

TEST_F(ViewStateTest, DuringTheTwoPointMeasurementAPinHandsThePointOver)
{
    ParamTable[P_NP].value = 2;
    ParamTable[P_UX].value = 1234;
    TheModes().angleScalingStep = 98;
    s.PosBtn();
    s.MouseMove(10, 10, 800, 500, 200, 200, Pick(25, 0));
    s.MouseDown(false, true, 10, 10, Pick(25, 0));
    // The same click that normally moves the zero point only reports the point while
    // angleScalingStep is 98, so P_UX keeps its value.
    EXPECT_EQ(s.MouseUp(), TGraphicsViewState::UP_ANGLE_POINT);
    EXPECT_EQ(Param(P_UX), 1234);
}

TEST_F(ViewStateTest, RightDragInPinModePansAndKeepsPinMode)
{
    s.PosBtn();
    s.MouseDown(true, false, 100, 100, Pick(0, 0));
    s.MouseMove(100, 100, 800, 500, 200, 200, Pick(0, 0));
    s.MouseMove(120, 100, 800, 500, 200, 200, Pick(0, 0));
    // Releasing the right button ends only the drag. The pin stays armed with its cursor, so the
    // operator can pan to the spot and then click it.
    s.MouseUp();
    EXPECT_TRUE(s.PinMode);
    EXPECT_STREQ(s.cursor, "PinNadel");
    EXPECT_NE(s.PanX, 0);
}

TEST_F(ViewStateTest, MeasureButtonOnlyInTheTopViewWithoutOrbit)
{
    s.DrehenOben();  // isometric
    s.Scale();
    EXPECT_FALSE(s.MeasureMode);
    // The view button steps through four views: one press has left the top view, and three more
    // come round to step 0.
    for (int i = 0; i < 3; ++i)
        s.DrehenOben();  // back to top
    EXPECT_EQ(s.ViewStep, 0);
    s.Orbit();
    s.Scale();
    EXPECT_FALSE(s.MeasureMode);
    // Orbit is a toggle. This second press switches it off, which makes measuring available again.
    s.Orbit();
    s.Scale();
    EXPECT_TRUE(s.MeasureMode);
    s.MouseDown(false, true, 0, 0, Pick(0, 0));
    s.MouseMove(1, 1, 800, 500, 200, 200, Pick(3, 4));
    // The distance is the straight line from the pressed point to the current one: 3 and 4 give 5.
    EXPECT_DOUBLE_EQ(s.MeasureDistance, 5);
}

TEST_F(ViewStateTest, DisplaySwitchesComeFromTheParametersAndGoBack)
{
    ParamTable[P_GRID].value = 1;
    ParamTable[P_SHOWAXIS].value = 3;
    ParamTable[P_BACKGRND].value = 0;
    s.InitState();
    // The grid parameter works in reverse: 1 hides the grid and 0 shows it, which is why Gitter
    // leaves a working value of 0.
    EXPECT_FALSE(s.GridVisible);
    EXPECT_FALSE(s.buttons.gridDown);
    EXPECT_TRUE(s.DarkBackground);
    EXPECT_FALSE(s.AxisCrossVisible);
    s.Gitter();
    EXPECT_TRUE(s.GridVisible);
    EXPECT_EQ(ParamTable[P_GRID].working, 0);
    // The change mark is cleared here so that the last check sees the one FreeState sets, not one
    // left by the click on the grid button.
    ChangeSettings().Changed(false);
    s.FreeState();
    EXPECT_EQ(Param(P_GRID), 0);
    EXPECT_EQ(Param(P_SHOWAXIS), -1);  // 2..5 act and are stored as -1
    EXPECT_TRUE(ParamsChanged());
}

TEST_F(ViewStateTest, SlowModeDrawsOneTickInFive)
{
    ParamTable[P_NOGRAFIKECHTZ].value = 1;
    s.GraphicsBusy = false;
    int drawn = 0;
    // Counting over 25 ticks gives 5 whichever tick of each group of five is the one that draws.
    for (int i = 0; i < 25; ++i)
        drawn += s.TickDraws(false, false, true);
    EXPECT_EQ(drawn, 5);
    EXPECT_FALSE(s.TickDraws(true, false, true));  // never while the machine moves
    ParamTable[P_NOGRAFIKECHTZ].value = 0;
    EXPECT_FALSE(s.TickDraws(false, true, true));  // started minimised
}

TEST_F(ViewStateTest, MarkerLiesInTheTablePlaneInTheTopViewAndHidesWhenFlatInIso)
{
    ParamTable[P_NP].value = 2;
    Vec3 p{};
    EXPECT_TRUE(s.MarkerPoint(10, 20, 5, p));
    // The given height of 5 is dropped in the top view, so the marker comes out at Z 0.
    EXPECT_DOUBLE_EQ(p.x, 10);
    EXPECT_DOUBLE_EQ(p.z, 0);
    s.DrehenOben();
    s.OrbitAngleX = 0;
    EXPECT_FALSE(s.MarkerPoint(10, 20, 5, p));
}
} // namespace
