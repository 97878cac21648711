// Manual mode's probing sequences against a played controller: the surface
// block (contact, stored value, lift) started through MoveTo.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "ManualProbeFixture.h"
#include "MotionFixture.h"
#include "core/ErrorReporter.h"
#include "core/MachineSettings.h"
#include "core/ModeRegistry.h"
#include "core/KeyState.h"
#include "core/WorkOffsets.h"
#include "link/ControllerIdentity.h"
#include "sequences/jobrun/JobRun.h"
#include "sequences/manual/Manual.h"
#include "sequences/manual/ManualView.h"
#include "sequences/manual/TouchPlateGeometry.h"
#include "link/MachineStatus.h"

namespace {

using SurfaceBlockTest = ProbeTest;

// Each code has its own target: 20 stores UZ, 21 stores MZ, and 22 stores the depth of the current
// tool, where only tools 1 to 10 have a slot. The stored height is the contact Z plus SURBL, here
// 20000 + 5000 = 25000. A tool depth is counted from UZ, so with UZ at 1000 it becomes 24000.
// Cases with param -1 still probe and lift, but none of the watched parameters may change.
TEST_F(SurfaceBlockTest, PurposeStoresTheContactHeightPlusTheBlock)
{
    struct Case {
        const char* what;
        int32_t code, tool, jobTool;
        int param;        // the stored parameter, -1 none
        int32_t expected;
    } cases[] = {
        {"zero point", 20, 0, 7, P_UZ, 25000},
        {"deepest Z", 21, 0, 0, P_MZ, 25000},
        {"tool 3's depth", 22, 3, 0, P_WT1 + 2, 25000 - 1000},
        {"tool 10's depth", 22, 10, 0, P_WT1 + 9, 24000},
        {"tool 11: nothing", 22, 11, 0, -1, 0},
        {"no tool: nothing", 22, 0, 0, -1, 0},
        {"other code: probe only", 25, 3, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetParamTable();
        ParamTable[P_SURBL].value = 5000;
        ParamTable[P_UZ].value = 1000;
        // 99 is a marker no case uses as a tool number, so a WLENR that was written can be told
        // from one left alone.
        ParamTable[P_WLENR].value = 99;
        pos[2] = 0;
        RunSpindleTool().currentTool = c.tool;
        TheJobRun().jobTool = c.jobTool;
        ResetManual();
        Enter();
        // Indexed directly by parameter number, which is why it reaches up to the last tool depth.
        // Only the twelve entries filled below are ever read; the rest stay uninitialised.
        int32_t before[P_WT1 + 10];
        for (int p : {P_UZ, P_MZ})
            before[p] = Param(p);
        for (int t = 0; t < 10; ++t)
            before[P_WT1 + t] = Param(P_WT1 + t);
        ASSERT_TRUE(Probe(c.code));
        for (int p : {P_UZ, P_MZ}) {
            if (p != c.param) {
                EXPECT_EQ(Param(p), before[p]);
            }
        }
        for (int t = 0; t < 10; ++t) {
            if (P_WT1 + t != c.param) {
                EXPECT_EQ(Param(P_WT1 + t), before[P_WT1 + t]);
            }
        }
        // A stored value must also raise its send flag; checking the number alone would miss a
        // parameter that is never marked for sending.
        if (c.param >= 0) {
            EXPECT_EQ(Param(c.param), c.expected);
            EXPECT_TRUE(ParamTable[c.param].sendFlag);
        }
        // Only the zero point probe writes WLENR, and it takes the job's tool (7 here) although
        // the current tool is 0.
        EXPECT_EQ(Param(P_WLENR), c.code == 20 ? c.jobTool : 99);
        // Input query, probe, polls, "@B" on the contact, and a lift of Z.
        const QStringList lines = Lines();
        // Stops the test before lines[0], lines[1] and last() are read from a list that is too
        // short.
        ASSERT_GE(lines.size(), 4);
        EXPECT_EQ(lines[0], "@I221");
        EXPECT_EQ(lines[1], "$E86,z999999");
        EXPECT_EQ(lines.count("@B"), 1);
        EXPECT_TRUE(lines.last().startsWith("@P")) << lines.last().toStdString();
        EXPECT_EQ(Errors(), std::vector<int>{});
        LeaveManual();
    }
}

// The lift is a relative Z move, and since Z grows downwards, going up is negative. The second
// part sets TLIFT to 0: the same sum gives 25000 - 5000 - 0 - 20000 = 0, so the minimum of 5000 is
// used instead.
TEST_F(SurfaceBlockTest, LiftGoesAtLeastFiveMillimetresAboveTheBlock)
{
    // UZ 25000 after the probe; 25000 - SURBL 5000 - TLIFT 10000 - Z 20000.
    Enter();
    ParamTable[P_TLIFT].value = 10000;
    ASSERT_TRUE(Probe(20));
    EXPECT_TRUE(Lines().contains("$E82,z-10000")) << Lines().join(' ').toStdString();
    // A lift that would be shorter goes 5 mm.
    ParamTable[P_TLIFT].value = 0;
    // Drops the first probe's lines and puts Z back above the contact, so that the second probe
    // travels to 20000 again and its lift is the only one in the list.
    controller->lines.clear();
    pos[2] = 0;
    ASSERT_TRUE(Probe(21));
    EXPECT_TRUE(Lines().contains("$E82,z-5000")) << Lines().join(' ').toStdString();
}

// With controllerUsb set, the move line starts with "$I" in place of "$E"; the axis code, the
// length and the stored result stay the same.
TEST_F(SurfaceBlockTest, UsbControllerProbesWithTheLetterI)
{
    LinkMachineStatus().controllerUsb = 1;
    Enter();
    ASSERT_TRUE(Probe(20));
    // value() gives an empty string when the index is out of range, so a short list fails the
    // comparison and does not stop the program.
    EXPECT_EQ(Lines().value(1), "$I86,z999999");
    EXPECT_EQ(Param(P_UZ), 25000);
}

// When the input query already reports contact, the present Z counts as the contact height: 12000
// + SURBL 5000 = 17000. No probing move goes out, and one position query is enough because nothing
// is moving.
TEST_F(SurfaceBlockTest, ProbeAlreadyInContactReadsZOnceWithoutMoving)
{
    inputAnswer = "@I221,1";
    pos[2] = 12000;
    Enter();
    ASSERT_TRUE(Probe(21));
    EXPECT_EQ(Param(P_MZ), 17000);
    const QStringList lines = Lines();
    EXPECT_EQ(lines.value(0), "@I221");
    EXPECT_EQ(lines.value(1), "@PZ");
    EXPECT_FALSE(lines.value(2).startsWith("@P"));
    // The search text leaves out the letter before the axis code, so it would find the probing
    // move in either form, "$E86" or "$I86".
    EXPECT_EQ(lines.filter("86,z").size(), 0);
}

// The answer names input 220 while 221 was asked. The sequence must not take it as "no contact"
// and start moving; it returns to ready after the query with UZ unchanged.
TEST_F(SurfaceBlockTest, AnUnexpectedInputAnswerEndsAtOnce)
{
    inputAnswer = "@I220,0";
    Enter();
    const int32_t uz = Param(P_UZ);
    ASSERT_TRUE(Probe(20));
    EXPECT_EQ(Lines(), QStringList{"@I221"});
    EXPECT_EQ(Param(P_UZ), uz);
}

// Here the contact and the end of the move show up in the same poll. The sequence must still send
// "@B" and go through state 33 to wait for its acknowledgement. Treating the move as simply ended
// would skip the stop.
TEST_F(SurfaceBlockTest, ContactAndEndInOneTickStopAndWaitForTheAcknowledgement)
{
    endWithContact = true;
    Enter();
    MoveTo(20);
    // Up to the poll answer that sees both events.
    bool stopped = false;
    // Stepping one at a time keeps the state that belongs to the very step in which "@B" appeared.
    // The limit of 200 makes a missing stop fail the test at the assertion below.
    for (int i = 0; i < 200 && !stopped; ++i) {
        Step();
        stopped = controller->lines.contains("@B");
    }
    ASSERT_TRUE(stopped);
    EXPECT_EQ(TheManual().state, 33);
    ASSERT_TRUE(StepUntilState(MAN_READY));
    EXPECT_EQ(Param(P_UZ), 25000);
    // After "@B" one more poll before the final query.
    const QStringList lines = Lines();
    const int b = lines.indexOf("@B");
    EXPECT_EQ(lines.mid(b + 1, 2), (QStringList{"@PZ", "@PZ"}));
}

// With no contact in the way the probe runs its full length, and the end position is stored as if
// it were a contact: 999999 + 5000. No "@B" goes out because the move has already ended by itself.
TEST_F(SurfaceBlockTest, MoveEndingWithoutContactStoresWhereItEnded)
{
    contacts.clear();
    step = 10000;
    Enter();
    ASSERT_TRUE(Probe(20));
    EXPECT_EQ(Param(P_UZ), 999999 + 5000);
    EXPECT_EQ(Lines().count("@B"), 0);
}

// A stop event from the handwheel during the probe takes the same path as a contact: one "@B",
// then the height where Z came to rest is stored with SURBL added.
TEST_F(SurfaceBlockTest, HandwheelStopEndsTheProbeLikeAContact)
{
    contacts.clear();
    TheKeyState().handwheelPresent = true;
    Enter();
    MoveTo(21);
    // The event has to arrive while the probe is travelling, so Z is first run to at least 8000.
    while (pos[2] < 8000)
        Step();
    TheKeyState().handwheelInput.stopEvent = true;
    ASSERT_TRUE(StepUntilState(MAN_READY));
    // The sequence has to consume the event; left set, it would still be pending for the next
    // motion.
    EXPECT_FALSE(TheKeyState().handwheelInput.stopEvent);
    EXPECT_EQ(Lines().count("@B"), 1);
    // The event comes at Z 8000 or a little later, which gives at least 8000 + 5000 = 13000. The
    // upper bound leaves 4000 of travel for the steps until the stop takes effect.
    EXPECT_GE(Param(P_MZ), 13000);
    EXPECT_LE(Param(P_MZ), 17000);
}

// The contact height is stored before the lift, so an open hood delays only the lift. The sequence
// waits in state 38 and reports error 12, and closing the hood lets the same run finish without
// probing again.
TEST_F(SurfaceBlockTest, OpenHoodHoldsTheLiftUntilItCloses)
{
    Enter();
    ParamTable[P_HAUBESCHNELL].value = 0;
    MoveTo(20);
    ASSERT_TRUE(StepUntilState(37));
    LinkMachineStatus().guardHoodOpen = 1;
    for (int i = 0; i < 10; ++i)
        Step();
    EXPECT_EQ(TheManual().state, 38);
    EXPECT_EQ(Param(P_UZ), 25000);
    // front() on an empty vector is undefined, so an empty error list has to end the test here.
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors().front(), 12);
    EXPECT_EQ(Lines().filter("$E8").size(), 1);  // the probe only
    LinkMachineStatus().guardHoodOpen = 0;
    ASSERT_TRUE(StepUntilState(MAN_READY));
    EXPECT_EQ(Param(P_UZ), 25000);
    EXPECT_TRUE(Lines().last().startsWith("@PZ"));
    // After the hood closes the lift goes out exactly once; the ten steps spent waiting must not
    // have queued further ones.
    EXPECT_EQ(Lines().filter("$E82,z").size(), 1);
}

// Both refusals come before the first line is sent, and one step is enough to be back in ready. A
// reversed Z axis is reported with error 110, while a missing probe input ends without any error.
TEST_F(SurfaceBlockTest, RefusedWithTheZAxisReversedOrWithoutTheProbe)
{
    struct Case {
        const char* what;
        bool zaxdis, probe;
        std::vector<int> errors;
    } cases[] = {
        {"ZAXDIS", true, true, {110}},
        {"no probe input", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetManual();
        ParamTable[P_ZAXDIS].value = c.zaxdis;
        LinkMachineStatus().hasSurfaceProbe = c.probe;
        Enter();
        MoveTo(20);
        Step();
        EXPECT_EQ(TheManual().state, MAN_READY);
        EXPECT_TRUE(Lines().isEmpty()) << Lines().join(' ').toStdString();
        EXPECT_EQ(Errors(), c.errors);
        LeaveManual();
    }
}

// UZ receives the zero point in both passes. The parameter of the selected work offset gets the
// same value only while the view shows the work offsets; otherwise it keeps its preset 444.
TEST_F(SurfaceBlockTest, ZeroPointGoesIntoTheSelectedWorkOffsetWhenShown)
{
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        ResetManual();
        // Reset in each pass, since the 25000 stored by the first pass would otherwise satisfy the
        // check in the second.
        ParamTable[P_UZ].value = 0;
        ParamTable[WorkOffsetParam(2, 2)].value = 444;
        TheWorkOffsets().selectedZeroPoint = 2;
        pos[2] = 0;
        Enter();
        view->workOffsetsShown = shown;
        ASSERT_TRUE(Probe(20));
        EXPECT_EQ(Param(P_UZ), 25000);
        EXPECT_EQ(Param(WorkOffsetParam(2, 2)), shown ? 25000 : 444);
        LeaveManual();
    }
}

// --- edge finder ---------------------------------------------------------------------------

class EdgeFinderTest : public ProbeTest {
protected:
    void SetUp() override
    {
        ProbeTest::SetUp();
        // Each contact is axis (0 for X, 1 for Y), direction of travel and position. The probe
        // therefore meets an edge 50000 from the origin whichever way it goes.
        contacts = {{0, 1, 50000}, {0, -1, -50000}, {1, 1, 50000}, {1, -1, -50000}};
        // These values reappear in the lines checked below: 1200 in "#G88,1200", 100000 as the
        // length of each pass, half of 3000 as the probe radius and 10000 as the lift.
        ParamTable[P_TASTGES].value = 1200;
        ParamTable[P_MAXKTAST].value = 100000;
        ParamTable[P_TASTDIA].value = 3000;
        ParamTable[P_TLIFT].value = 10000;
    }
};

// The speed is set between "@M0" and "@M1", ahead of the move that uses it. The pass is a relative
// move over MAXKTAST, negative for the left edge. Only the move line changes its letter for a USB
// controller; the speed line does not.
TEST_F(EdgeFinderTest, PassSetsTheProbingSpeedAndProbesTheFullLength)
{
    for (int usb : {0, 1}) {
        SCOPED_TRACE(usb);
        ResetManual();
        LinkMachineStatus().controllerUsb = usb;
        Enter();
        ASSERT_TRUE(Probe(EDGE_LEFT));
        const QStringList moves = Moves();
        ASSERT_GE(moves.size(), 4);
        EXPECT_EQ(moves.mid(0, 4),
                  (QStringList{"@M0", "#G88,1200", "@M1", usb ? "$I88,x-100000" : "$E88,x-100000"}));
        // The input query goes out before the mode change, so a probe already in contact is
        // noticed before the controller is touched.
        EXPECT_EQ(Lines().value(0), "@I221");
        LeaveManual();
    }
}

// After the contact the probe returns to its starting point, lifts, and then travels to the
// contact position plus the probe radius in the probing direction, so that the tool axis stands
// over the edge. For +X that is 50000 + 3000 / 2 = 51500, for -Y with diameter 4000 it is -50000 -
// 2000 = -52000. Capital letters carry absolute targets, small ones relative distances. The lift
// is TLIFT with its sign turned, so a negative TLIFT gives a positive z.
TEST_F(EdgeFinderTest, SingleEdgeReturnsLiftsAndGoesOverTheEdge)
{
    struct Case {
        const char* what;
        int32_t code, diameter, lift;
        bool hoodOpenSlow;
        QStringList after;  // the lines after "@B": return, lift, target
    } cases[] = {
        {"+X", EDGE_RIGHT, 3000, 10000, false, {"$E80,X0,Y0", "$E82,z-10000", "$E80,X51500"}},
        {"odd diameter", EDGE_RIGHT, 3001, 10000, false, {"$E80,X0,Y0", "$E82,z-10000", "$E80,X51500"}},
        {"-X", EDGE_LEFT, 3000, 10000, false, {"$E80,X0,Y0", "$E82,z-10000", "$E80,X-51500"}},
        {"+Y", EDGE_UP, 3000, 10000, false, {"$E81,X0,Y0", "$E82,z-10000", "$E81,Y51500"}},
        {"-Y", EDGE_DOWN, 4000, 10000, false, {"$E81,X0,Y0", "$E82,z-10000", "$E81,Y-52000"}},
        {"negative TLIFT", EDGE_RIGHT, 3000, -10000, false, {"$E80,X0,Y0", "$E82,z10000", "$E80,X51500"}},
        {"hood open, no fast motion", EDGE_RIGHT, 3000, 10000, true, {"$E84,X0,Y0", "$E85,z-10000", "$E84,X51500"}},
        {"hood open, +Y", EDGE_UP, 3000, 10000, true, {"$E85,X0,Y0", "$E85,z-10000", "$E85,Y51500"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetManual();
        pos[0] = pos[1] = pos[2] = 0;
        // An odd diameter is halved in whole micrometres: 3001 gives 1500 and so the same target
        // as 3000.
        ParamTable[P_TASTDIA].value = c.diameter;
        ParamTable[P_TLIFT].value = c.lift;
        // With HAUBESCHNELL 0 an open hood does not hold the edge finder back as it does the
        // surface block's lift; the same moves go out with axis codes 84 and 85 in place of 80, 81
        // and 82.
        ParamTable[P_HAUBESCHNELL].value = 0;
        LinkMachineStatus().guardHoodOpen = 0;
        Enter();
        LinkMachineStatus().guardHoodOpen = c.hoodOpenSlow;
        ASSERT_TRUE(Probe(c.code));
        const QStringList moves = Moves();
        const int b = moves.indexOf("@B");
        // With b at -1 the mid() below would begin at index 0 and compare the whole list, which
        // would hide the real cause of the failure.
        ASSERT_GE(b, 0) << moves.join(' ').toStdString();
        EXPECT_EQ(moves.mid(b + 1), c.after);
        EXPECT_EQ(Errors(), std::vector<int>{});
        LinkMachineStatus().guardHoodOpen = 0;
        LeaveManual();
    }
}

// The passes run +X, -X, +Y, -Y, each with its own input query and its own stop. The middle is
// half the sum of the two contacts on an axis: (20000 + 10001) / 2 = 15000 and (0 - 5) / 2 = -2,
// both cut towards zero. No probe radius enters, because it cancels out between opposite sides.
TEST_F(EdgeFinderTest, CentreRunsFourPassesAndGoesToTheMiddle)
{
    // The start has to lie between the contacts on both axes: 15000 between 10001 and 20000, -3
    // between -5 and 0.
    pos[0] = 15000;
    pos[1] = -3;
    contacts = {{0, 1, 20000}, {0, -1, 10001}, {1, 1, 0}, {1, -1, -5}};
    Enter();
    ASSERT_TRUE(Probe(EDGE_CENTRE));
    const QStringList moves = Moves();
    EXPECT_EQ(moves.filter(QRegularExpression("^\\$E88,")),
              (QStringList{"$E88,x100000", "$E88,x-100000", "$E88,y100000", "$E88,y-100000"}));
    EXPECT_EQ(moves.count("@B"), 4);
    EXPECT_EQ(moves.last(), "$E81,X15000,Y-2");
    EXPECT_EQ(Lines().count("@I221"), 4);
    EXPECT_EQ(TheManual().probe.edgePass, EDGE_NONE);  // the passes end with the run
}

// The contacts come in the order of the passes. Cutting towards zero turns -2.5 into -2, where
// rounding down would give -3. In the last case two contacts add up to 4000000000, more than 32
// bits hold, so the sum has to be formed in a wider type before it is halved.
TEST(EdgeCentre, HalvesEachSumTowardsZero)
{
    struct Case {
        int32_t contacts[4];
        EdgePoint centre;
    } cases[] = {
        {{20000, 10001, 0, -5}, {15000, -2}},
        {{-3, 0, 3, 0}, {-1, 1}},
        {{2000000000, 2000000000, -2000000000, -2000000000}, {2000000000, -2000000000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EdgeCentre(c.contacts), c.centre);
}

// The four codes stay the same and only their buttons change. Orientation 2 swaps each opposite
// pair, while 1 and 3 exchange the horizontal pair with the vertical one. An unknown orientation
// such as 7 falls back to the mapping of 0, and the centre button is the same in all of them.
TEST(EdgeProbeCode, ButtonsFollowTheScreenOrientation)
{
    using B = EdgeButton;
    struct Case {
        int32_t orientation;
        int32_t right, left, up, down;
    } cases[] = {
        {0, 40, 41, 42, 43}, {1, 43, 42, 40, 41}, {2, 41, 40, 43, 42}, {3, 42, 43, 41, 40}, {7, 40, 41, 42, 43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        EXPECT_EQ(EdgeProbeCode(B::Right, c.orientation), c.right);
        EXPECT_EQ(EdgeProbeCode(B::Left, c.orientation), c.left);
        EXPECT_EQ(EdgeProbeCode(B::Up, c.orientation), c.up);
        EXPECT_EQ(EdgeProbeCode(B::Down, c.orientation), c.down);
        EXPECT_EQ(EdgeProbeCode(B::Centre, c.orientation), EDGE_CENTRE);
    }
}

// Unlike the surface block, the edge finder cannot use a contact that exists before the pass. It
// reports error 13, reads X and Y and ends without a move.
TEST_F(EdgeFinderTest, ProbeAlreadyInContactReportsAndDoesNotMove)
{
    inputAnswer = "@I221,1";
    Enter();
    ASSERT_TRUE(Probe(EDGE_RIGHT));
    EXPECT_EQ(Errors(), std::vector<int>{13});
    EXPECT_TRUE(Moves().isEmpty()) << Moves().join(' ').toStdString();
    EXPECT_EQ(Lines(), (QStringList{"@I221", "@PX", "@PY"}));
}

// One pass without a contact leaves no middle to compute, so the remaining three are dropped even
// though an edge exists in -X. The probe stays at 15000 + 10000 = 25000, with no return and no
// lift, and the machine state has to hold that position.
TEST_F(EdgeFinderTest, PassWithoutContactEndsTheMeasurementWhereItStopped)
{
    ParamTable[P_MAXKTAST].value = 10000;
    pos[0] = 15000;
    contacts = {{0, -1, 10001}};  // nothing in +X
    Enter();
    ASSERT_TRUE(Probe(EDGE_CENTRE));
    EXPECT_EQ(Moves(), (QStringList{"@M0", "#G88,1200", "@M1", "$E88,x10000"}));
    EXPECT_EQ(pos[0], 25000);
    EXPECT_EQ(TheMachineState().machinePosX, 25000);
}

// The end of the move must not hide a contact seen in the same tick. The contact at 50000 still
// gives the target 51500, just as when it comes in the middle of the move.
TEST_F(EdgeFinderTest, ContactInTheMovesLastTickIsStillRecorded)
{
    endWithContact = true;
    Enter();
    ASSERT_TRUE(Probe(EDGE_RIGHT));
    const QStringList moves = Moves();
    const int b = moves.indexOf("@B");
    ASSERT_GE(b, 0);
    EXPECT_EQ(moves.mid(b + 1), (QStringList{"$E80,X0,Y0", "$E82,z-10000", "$E80,X51500"}));
}

// --- touch plate ---------------------------------------------------------------------------

// A plate turned by the angle whose tangent is `slope`, its corner at
// (px, py): the Y edge runs from the corner along (1, slope), the X edge at
// right angles to it; its top lies at Z `top` (Z grows downwards). A probing
// line ("$E89") stops where the probe of radius r meets the plate on its way
// (event 6 follows, the move ends after "@B"); otherwise it runs its length.

TEST_F(TouchPlateTest, WithoutAngleTheZeroPointLiesAtTheOffsetsFromTheEdges)
{
    // The expected figures follow from the fixture's plate: corner at 100000, 80000, top at Z
    // 20000 and probe radius 1500. The X edge is therefore touched at 100000 - 1500 = 98500, which
    // is the first number of the HP0 log line.
    Enter();
    StartLog();
    ASSERT_TRUE(Measure());
    EXPECT_EQ(Errors(), std::vector<int>{});
    EXPECT_EQ(Questions(), std::vector<int>{});
    const TouchPlateResult& t = TouchPlate();
    EXPECT_TRUE(t.acceptEnabled);
    // The probe centre stops one radius short of the edge. Adding the radius again gives the edge
    // itself, so only the offset remains in the result.
    EXPECT_EQ(t.z, top);
    // X contact px - r, + XABOFFS + r; Y contact py - r, + YABOFFS + r.
    EXPECT_EQ(t.x, px + 2000);
    EXPECT_EQ(t.y, py + 4000);
    const QStringList moves = Moves();
    EXPECT_EQ(moves.value(0), "$E89,z999999");
    EXPECT_TRUE(moves.contains("$E80,x-15000"));          // side step: XABOFFS 2000 gives the minimum
    EXPECT_TRUE(moves.contains("$E82,Z25000"));           // descent: ZABOFFS 3000 gives top + 5000
    EXPECT_EQ(moves.last(), "$E80,X102000,Y84000");
    const QByteArray log = Log();
    EXPECT_TRUE(log.contains("Antastplatte z-Down tasten"));
    EXPECT_TRUE(log.contains("Tastplatte,HP0: 98500 , 90000"));
    EXPECT_TRUE(log.contains("Tastplatte,OhneWinkelNeu0: 102000 , 84000, 23000"));

    // Preset to a value the measurement cannot produce, so the checks below prove that accepting
    // wrote all three.
    ParamTable[P_UX].value = ParamTable[P_UY].value = ParamTable[P_UZ].value = 1;
    ASSERT_TRUE(AcceptTouchPlate());
    EXPECT_EQ(Param(P_UX), px + 2000);
    EXPECT_EQ(Param(P_UY), py + 4000);
    // The result's z is the bare plate top; ZABOFFS is added only on accepting, 20000 + 3000. X
    // and Y already contain their offsets.
    EXPECT_EQ(Param(P_UZ), top + 3000);
    EXPECT_TRUE(ParamTable[P_UZ].sendFlag);
    EXPECT_FALSE(TouchPlate().notAcceptedShown);
}

// The side step has to carry the probe past the X edge before it goes down. From px + 10000, a
// step of 15000 ends 5000 outside the plate and one of 20000 ends 10000 outside. The sign of
// XABOFFS does not matter here. The descent goes to the plate top plus ZABOFFS, but at least 5000
// below the top: 3000 gives 25000, 8000 gives 28000.
TEST_F(TouchPlateTest, SideStepAndDescentFollowTheOffsets)
{
    struct Case {
        int32_t xOffset, zOffset;
        const char* sideStep;
        const char* descent;
    } cases[] = {
        {2000, 3000, "$E80,x-15000", "$E82,Z25000"},
        {10000, 8000, "$E80,x-20000", "$E82,Z28000"},
        {-10000, 8000, "$E80,x-20000", "$E82,Z28000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sideStep);
        ResetManual();
        pos[0] = px + 10000;
        pos[1] = py + 10000;
        pos[2] = 0;
        ParamTable[P_XABOFFS].value = c.xOffset;
        ParamTable[P_ZABOFFS].value = c.zOffset;
        Enter();
        ASSERT_TRUE(Measure());
        EXPECT_TRUE(Moves().contains(c.sideStep)) << Moves().join(' ').toStdString();
        EXPECT_TRUE(Moves().contains(c.descent));
        EXPECT_TRUE(TouchPlate().acceptEnabled);
        LeaveManual();
    }
}

// Whichever probe finds nothing, the measurement asks question 24, offers no result, and
// AcceptTouchPlate then returns false without writing a parameter. A miss on the plate top ends
// with a lift before any side step; a miss on the X edge ends 5 mm above the top before the Y edge
// is tried.
TEST_F(TouchPlateTest, ProbeWithoutContactEndsWithQuestion24)
{
    struct Case {
        const char* what;
        bool overPlate, xEdge;
        const char* lastMove;  // the lift of the failure end
    } cases[] = {
        {"nothing under the plate-top probe", false, true, "$E82,z-5000"},
        {"no X edge", true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetManual();
        // The list of questions survives ResetManual, so it is emptied here to let each case be
        // checked for exactly one question.
        seam.asked.clear();
        pos[0] = c.overPlate ? px + 10000 : px - 50000;
        pos[1] = py + 10000;
        pos[2] = 0;
        xEdge = c.xEdge;
        Enter();
        ASSERT_TRUE(Measure());
        EXPECT_EQ(Questions(), std::vector<int>{24});
        EXPECT_FALSE(TouchPlate().acceptEnabled);
        ParamTable[P_UZ].value = 1;
        EXPECT_FALSE(AcceptTouchPlate());
        EXPECT_EQ(Param(P_UZ), 1);
        const QStringList moves = Moves();
        if (c.lastMove) {
            EXPECT_EQ(moves.last(), c.lastMove);
            EXPECT_FALSE(moves.contains("$E80,x-15000"));
        } else {
            // lifted to 5 mm above the plate top after the probe ran out
            EXPECT_EQ(pos[2], top - 5000);
            EXPECT_EQ(moves.filter("$E89,y").size(), 0);
        }
        LeaveManual();
    }
}

// Beside the plate a missing contact is the good outcome: the way down is free. The slow probe
// covers the stretch to 2000 below the plate top, and the ordinary descent to 25000 follows
// directly.
TEST_F(TouchPlateTest, SlowProbeBesideThePlateWithoutContactGoesOnDown)
{
    Enter();
    ASSERT_TRUE(Measure());
    const QStringList moves = Moves();
    const int slow = moves.indexOf("$E89,Z22000");
    ASSERT_GE(slow, 0);
    EXPECT_EQ(moves.value(slow + 1), "$E82,Z25000");
}

// A stop event during the probe beside the plate must end the measurement with question 24. It may
// not be answered with another side step, which is why the side steps are counted at the stop and
// compared at the end.
TEST_F(TouchPlateTest, HandwheelStopBesideThePlateEndsTheMeasurement)
{
    TheKeyState().handwheelPresent = true;
    Enter();
    MoveTo(60);
    bool stopped = false;
    for (int i = 0; i < 3000 && !stopped; ++i) {
        Step();
        // The step and the state together pick out the moment at which the event is raised; the
        // assertion after the loop makes sure that this moment was reached at all.
        if (TheManual().probe.plateStep == 205 && TheManual().state == 706) {
            TheKeyState().handwheelInput.stopEvent = true;
            stopped = true;
        }
    }
    ASSERT_TRUE(stopped);
    const int sideSteps = Moves().count("$E80,x-15000");
    ASSERT_TRUE(StepUntilState(MAN_READY, 3000));
    EXPECT_EQ(Questions(), std::vector<int>{24});
    EXPECT_EQ(Moves().count("$E80,x-15000"), sideSteps);
    EXPECT_FALSE(TouchPlate().acceptEnabled);
    EXPECT_FALSE(TheKeyState().handwheelInput.stopEvent);
}

// There are two separate limits. At -25 degrees the measurement itself ends with question 24 and
// offers nothing. At +25 degrees a result is offered, but AcceptTouchPlate refuses it with error
// 111 and leaves UZ and WTAST as they were. At 10 degrees everything is stored, the angle
// included.
TEST_F(TouchPlateTest, AngleOfTheEdgeDecidesTheEnd)
{
    struct Case {
        const char* what;
        long double degrees;
        bool offered, accepted;
    } cases[] = {
        {"10 degrees", 10, true, true},
        {"-25 degrees: steep", -25, false, false},
        {"+25 degrees: offered, not accepted", 25, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TurnPlate(c.degrees);
        ParamTable[P_USEWTAST].value = 1;
        ParamTable[P_WTAST].value = 7;
        ParamTable[P_UZ].value = 1;
        Enter();
        ASSERT_TRUE(Measure());
        EXPECT_EQ(TouchPlate().acceptEnabled, c.offered);
        EXPECT_EQ(Questions(), c.offered ? std::vector<int>{} : std::vector<int>{24});
        EXPECT_NEAR(double(TouchPlate().angleDegrees), double(c.degrees), 0.02);
        if (c.offered) {
            EXPECT_EQ(AcceptTouchPlate(), c.accepted);
            EXPECT_EQ(Param(P_UZ), c.accepted ? top + 3000 : 1);
            EXPECT_EQ(Param(P_WTAST), c.accepted ? PlateAngleHundredths(TouchPlate().angleDegrees) : 7);
            if (!c.accepted) {
                EXPECT_EQ(Errors(), std::vector<int>{111});
            }
        }
        if (c.accepted) {
            // The zero point lies at the turned offsets from the plate's corner.
            const long double a = std::atan(slope);
            // The offsets (2000, 4000) are turned with the plate. For 10 degrees x is 2000 *
            // 0.9848 - 4000 * 0.1736, about 1275, and y is 4000 * 0.9848 + 2000 * 0.1736, about
            // 4287, both from the corner. The tolerance of 3 micrometres covers rounding along the
            // way, because the angle comes from contacts in whole micrometres.
            const long double cx = px, cy = py;
            const long double zx = cx + 2000 * std::cos(a) - 4000 * std::sin(a);
            const long double zy = cy + 4000 * std::cos(a) + 2000 * std::sin(a);
            EXPECT_NEAR(Param(P_UX), double(zx), 3);
            EXPECT_NEAR(Param(P_UY), double(zy), 3);
        }
        LeaveManual();
    }
}

// The touch plate, started with code 60, refuses a reversed Z axis just as the surface block does:
// error 110 and not a single line sent.
TEST_F(TouchPlateTest, RefusedWithTheZAxisReversed)
{
    ParamTable[P_ZAXDIS].value = 1;
    Enter();
    MoveTo(60);
    Step();
    EXPECT_EQ(TheManual().state, MAN_READY);
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_EQ(Errors(), std::vector<int>{110});
}

// --- targeted move --------------------------------------------------------------------------

class TargetedMoveTest : public ProbeTest {
protected:
    void SetUp() override
    {
        // Has to run first, because the lines below change the parameters and the controller it
        // prepares.
        ProbeTest::SetUp();
        // Both are zero so that a test has to ask for the spindle's sensor or its run-up time
        // itself.
        ParamTable[P_WSP].value = 0;
        ParamTable[P_SZEIT].value = 0;
        // Replaces the fixture's answer function. Only the sensor query is handled here, with its
        // time noted so that a test can check the spacing; every other line still goes to
        // Answer().
        controller->answer = [this](const QByteArray& line) {
            if (line == "@I228") {
                // Taken as a copy, since erasing the first element below would invalidate a
                // reference to it.
                const QByteArray state = sensor.empty() ? "1" : sensor.front();
                if (!sensor.empty())
                    sensor.erase(sensor.begin());
                sensorAsked.push_back(TheProtocolLog().msClock);
                return "@I228," + state + "\r";
            }
            return Answer(line);
        };
    }
    // Fills the input fields the sequence reads at its start, so it has to be called after Enter
    // and before code 30 is started. Lengths are in the display unit; the fourth axis is fixed at
    // 0 and shows up as "U0" in the move.
    void Entries(double x, double y, double z, double speed, double rpm,
                 int frame = ManualTargetInput::Machine)
    {
        ManualTargetInput& in = view->targetInput;
        in.frame = frame;
        in.target[0] = x;
        in.target[1] = y;
        in.target[2] = z;
        in.target[3] = 0;
        in.speed = speed;
        in.spindleRpm = rpm;
    }
    // Picks the spindle's lines out of the log in the order they were sent, which lets a test
    // check the switching on and off apart from the motion.
    QStringList Spindle() const
    {
        QStringList out;
        for (const QString& l : Lines())
            if (l.startsWith("$D") || l.startsWith("$A"))
                out << l;
        return out;
    }

    std::vector<QByteArray> sensor;  // the sensor's answers in turn; then 1
    std::vector<int64_t> sensorAsked;
};

// With 0 rpm the spindle is left alone altogether, not switched on and off with speed 0. The
// entries are millimetres and go out in micrometres, 10 as X10000. The run closes with a query of
// all four axes.
TEST_F(TargetedMoveTest, WithoutSpindleSpeedOnlyTheMoveRuns)
{
    Enter();
    Entries(10, 20, 3, 50, 0);
    ASSERT_TRUE(Probe(30));
    const QStringList lines = Lines();
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], "@M0");
    EXPECT_TRUE(lines[1].startsWith("#G88,")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "@M1");
    EXPECT_EQ(lines[3], "$E88,X10000,Y20000,Z3000,U0");
    EXPECT_EQ(Spindle(), QStringList{});
    EXPECT_EQ(pos[0], 10000);
    EXPECT_EQ(lines.mid(lines.size() - 4), (QStringList{"@PX", "@PY", "@PZ", "@PU"}));
}

// Every frame ends up as an absolute machine target. For X, an entry of 1 gives 1000 in the
// machine frame, 5000 + 1000 = 6000 from the workpiece zero UX, and 30000 + 1000 = 31000 from the
// present position.
TEST_F(TargetedMoveTest, TargetFrames)
{
    struct Case {
        int frame;
        const char* move;
    } cases[] = {
        {ManualTargetInput::Machine, "$E88,X1000,Y2000,Z3000,U0"},
        {ManualTargetInput::Workpiece, "$E88,X6000,Y8000,Z10000,U0"},
        {ManualTargetInput::Relative, "$E88,X31000,Y42000,Z3000,U0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        ResetManual();
        ParamTable[P_UX].value = 5000;
        ParamTable[P_UY].value = 6000;
        ParamTable[P_UZ].value = 7000;
        pos[0] = 30000;
        pos[1] = 40000;
        pos[2] = 0;
        Enter();
        Entries(1, 2, 3, 50, 0, c.frame);
        ASSERT_TRUE(Probe(30));
        EXPECT_EQ(Lines().value(3), c.move);
        LeaveManual();
    }
}

// The target edits show the display unit: with inch they are converted, and
// a typed value is taken to the nearest micrometre.
TEST_F(TargetedMoveTest, TargetEntriesAreInTheDisplayUnit)
{
    // EINH 0 and 1 both take the entry as millimetres, 2 takes it as inches: 2.5 * 25400 = 63500.
    // A fraction such as 7.007 has no exact binary form, so cutting off instead of rounding could
    // come out one micrometre short.
    struct Case {
        int einh;
        double x, y, z;
        const char* move;
    } cases[] = {
        {0, 12.345, 0.001, 7.007, "$E88,X12345,Y1,Z7007,U0"},
        {1, 12.345, -0.3, 1, "$E88,X12345,Y-300,Z1000,U0"},
        {2, 1, 2.5, 0.1, "$E88,X25400,Y63500,Z2540,U0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        ResetManual();
        ParamTable[P_EINH].value = c.einh;
        Enter();
        Entries(c.x, c.y, c.z, 50, 0);
        ASSERT_TRUE(Probe(30));
        EXPECT_EQ(Lines().value(3), c.move);
        LeaveManual();
    }
    ParamTable[P_EINH].value = 0;
}

// Each case breaks one rule only: 250 mm is beyond the X maximum of 200000, while 10 mm is within
// it but comes with speed 0. A spindle speed is entered as well, so an empty line list also proves
// that the refusal comes before the spindle is started.
TEST_F(TargetedMoveTest, RefusedTargetOrSpeed)
{
    struct Case {
        const char* what;
        double x, speed;
        int error;
    } cases[] = {
        {"outside the soft limits", 250, 50, 11},
        {"speed 0", 10, 0, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetManual();
        // The soft limits below are set up together with a machine that counts as referenced and
        // homed.
        TheMachineState().machineReferenced = 1;
        controller->referenced = true;
        TheMachineState().homingCompleted = true;
        ParamTable[P_MBC].value = 1;
        ParamTable[P_ABMX].value = 200000;
        ParamTable[P_ABNX].value = 0;
        ParamTable[P_ABMY].value = ParamTable[P_ABMZ].value = 200000;
        ParamTable[P_ABNY].value = ParamTable[P_ABNZ].value = 0;
        Enter();
        Entries(c.x, 1, 1, c.speed, 1000);
        MoveTo(30);
        Step();
        EXPECT_EQ(TheManual().state, MAN_READY);
        EXPECT_EQ(Errors(), std::vector<int>{c.error});
        EXPECT_TRUE(Lines().isEmpty()) << Lines().join(' ').toStdString();
        LeaveManual();
    }
}

// The sensor answers 0 twice and then 1, which makes three queries, each at least 100 ms after the
// one before. The move has to lie between the last query and "$D0", so the spindle turns during
// the whole move and is switched off after it.
TEST_F(TargetedMoveTest, SpindleStartsWaitsForItsSensorAndGoesOff)
{
    ParamTable[P_WSP].value = 1;
    TheMachineSettings().SetEnabled(Setting::WaitForSpindle, true);
    sensor = {"0", "0"};
    Enter();
    Entries(10, 20, 3, 50, 12000);
    ASSERT_TRUE(Probe(30));
    const QStringList lines = Lines();
    const QStringList spindle = Spindle();
    ASSERT_EQ(spindle.size(), 4);
    EXPECT_TRUE(spindle[0].startsWith("$D"));
    EXPECT_EQ(spindle.mid(1), (QStringList{"$A03", "$D0", "$A00"}));
    ASSERT_EQ(sensorAsked.size(), 3u);
    EXPECT_GE(sensorAsked[1] - sensorAsked[0], 100);
    EXPECT_GE(sensorAsked[2] - sensorAsked[1], 100);
    // The move goes out after the sensor reported the spindle turning.
    EXPECT_GT(lines.indexOf("$E88,X10000,Y20000,Z3000,U0"), lines.lastIndexOf("@I228"));
    // indexOf gives -1 for a line that was not sent, so a missing move already fails the
    // comparison above.
    EXPECT_LT(lines.indexOf("$E88,X10000,Y20000,Z3000,U0"), lines.indexOf("$D0"));
}

// SZEIT holds the sequence in state 306 while the spindle runs up. A stop there still has to send
// the two switch-off lines, and the move that was waiting must not go out.
TEST_F(TargetedMoveTest, StopDuringTheRunUpSwitchesTheSpindleOffWithoutMoving)
{
    ParamTable[P_SZEIT].value = 2000;
    Enter();
    Entries(10, 20, 3, 50, 12000);
    MoveTo(30);
    ASSERT_TRUE(StepUntilState(306));
    StopMan();
    ASSERT_TRUE(StepUntilState(MAN_READY));
    EXPECT_EQ(Spindle().mid(1), (QStringList{"$A03", "$D0", "$A00"}));
    EXPECT_EQ(Lines().filter("$E88").size(), 0);
}

// StopMan changes the state to 330 at once, without a step in between. The axes need time to come
// to rest after "@B", so the positions are polled again before the sequence returns to ready.
TEST_F(TargetedMoveTest, StopDuringTheMoveStopsItAndPollsToItsEnd)
{
    // Makes the move last long enough to be still running when state 313 is reached.
    controller->motionTicks = 50;
    Enter();
    Entries(10, 20, 3, 50, 0);
    MoveTo(30);
    ASSERT_TRUE(StepUntilState(313));
    StopMan();
    EXPECT_EQ(TheManual().state, 330);
    ASSERT_TRUE(StepUntilState(MAN_READY));
    const QStringList lines = Lines();
    EXPECT_EQ(lines.count("@B"), 1);
    EXPECT_GT(lines.lastIndexOf("@PU"), lines.indexOf("@B"));
}

// --- softstick -------------------------------------------------------------------------------

class SoftstickTest : public ProbeTest {
protected:
    void SetUp() override
    {
        ProbeTest::SetUp();
        // For X the slow speed is 1000 and the fast one 10000; Y has twice as much. The same
        // deflection therefore gives different numbers on the two axes, and a mix-up would show.
        ParamTable[P_GM2X].value = 1000;
        ParamTable[P_GM1X].value = 10000;
        ParamTable[P_GM2Y].value = 2000;
        ParamTable[P_GM1Y].value = 20000;
        controller->answer = [this](const QByteArray& line) {
            if (silent)
                return QByteArray();
            return Answer(line);
        };
    }
    bool silent = false;  // the controller stops answering
};

// The deflection is limited to 980 either way and scaled by speed / 1000. Speed 0 takes GM2, 2
// takes GM1, and 1 the mean of the two. So -2000 at speed 0 gives -980, and -333 * 5500 / 1000 =
// -1831.5 is cut to -1831. An open hood forces the slow speed: 1000 at speed 2 gives 980, not
// 9800.
TEST_F(SoftstickTest, VelocityOfADeflection)
{
    struct Case {
        int32_t value, speed;
        bool hoodOpen;
        int32_t velocity;
    } cases[] = {
        {1000, 1, false, 5390},  // 980 x (1000 + 10000) / 2000
        {500, 0, false, 500},    {500, 2, false, 5000},   {-2000, 0, false, -980},
        {1000, 2, true, 980},    {-333, 1, false, -1831},
    };
    for (const Case& c : cases) {
        LinkMachineStatus().guardHoodOpen = c.hoodOpen;
        SetSoftstickVelocity(1, c.value, c.speed);
        EXPECT_EQ(TheManual().softstick.velocity[1], c.velocity) << c.value << " " << c.speed;
    }
    LinkMachineStatus().guardHoodOpen = 0;
}

// Index 0 controls the sequence, where value 0 opens it and 1 ends it, while 1 and 2 are the X and
// Y deflections. Changes on both axes at once are sent in separate passes with a position poll in
// between, so the polling goes on during a diagonal drag. 500 gives X 500 and, with GM2Y at 2000,
// Y 1000.
TEST_F(SoftstickTest, DiagonalDragSendsXThenYOnePerPass)
{
    Enter();
    ASSERT_TRUE(SoftstickMayOpen());
    SetSoftstickVelocity(0, 0, 0);
    ASSERT_TRUE(StepUntilState(203));
    SetSoftstickVelocity(1, 500, 0);
    SetSoftstickVelocity(2, 500, 0);
    Steps(12);
    QStringList lines = Lines();
    const int x = lines.indexOf("!X500"), y = lines.indexOf("!Y1000");
    ASSERT_GE(x, 0) << lines.join(' ').toStdString();
    ASSERT_GT(y, x);
    EXPECT_EQ(lines.mid(0, 2), (QStringList{"@M4", "!G99"}));
    EXPECT_TRUE(lines.mid(x + 1, y - x - 1).contains("@PX"));
    // Released: both back to 0, then the end leaves follow mode.
    SetSoftstickVelocity(1, 0, 0);
    SetSoftstickVelocity(2, 0, 0);
    Steps(12);
    EXPECT_TRUE(Lines().contains("!X0"));
    EXPECT_TRUE(Lines().contains("!Y0"));
    ASSERT_TRUE(StepUntilState(203));
    SetSoftstickVelocity(0, 1, 0);
    ASSERT_TRUE(StepUntilState(MAN_READY));
    EXPECT_EQ(Lines().last(), "@M1");
}

// In follow mode an axis keeps its last velocity, so a lost controller must be told to stop before
// the error is reported: "@B" and then "@M1" directly after the last velocity line, although no
// answer comes back. The velocity is the limited 980 * 10000 / 1000 = 9800.
TEST_F(SoftstickTest, SilentControllerInFollowModeIsStoppedBeforeTheError)
{
    Enter();
    SetSoftstickVelocity(0, 0, 0);
    ASSERT_TRUE(StepUntilState(203));
    // Set only after follow mode is reached, because entering it needs the answers.
    silent = true;
    SetSoftstickVelocity(1, 1000, 2);
    ASSERT_TRUE(StepUntilState(MAN_READY, 400)) << TheManual().state << " " << Lines().join(' ').toStdString();
    const QStringList lines = Lines();
    const int sent = lines.indexOf("!X9800");
    ASSERT_GE(sent, 0);
    EXPECT_EQ(lines.mid(sent + 1, 2), (QStringList{"@B", "@M1"}));
    EXPECT_EQ(Errors(), std::vector<int>{100});
}

// In any other state the opening call has to leave the state alone, or it would cut off the
// sequence that is running; here the nudge state stands for such a sequence.
TEST_F(SoftstickTest, OpensOnlyFromReady)
{
    Enter();
    TheManual().state = MAN_JOG_NUDGE;
    EXPECT_FALSE(SoftstickMayOpen());
    SetSoftstickVelocity(0, 0, 0);
    EXPECT_EQ(TheManual().state, MAN_JOG_NUDGE);
    TheManual().state = MAN_READY;
    EXPECT_TRUE(SoftstickMayOpen());
    SetSoftstickVelocity(0, 0, 0);
    EXPECT_EQ(TheManual().state, MAN_SOFTSTICK);
}

} // namespace
