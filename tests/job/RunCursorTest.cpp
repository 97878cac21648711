/*
 * Checks how a recorded job is handed out element by element for a run, in a 2-D and a 3-D form. A
 * test fills the shared job list, computes the reference point where it matters, rewinds the
 * cursor and pulls elements through Next2D or Next3D; the 3-D runs call BeginJobRun between the
 * rewind and the first element. Parameters, machine state, link status and zero points are shared
 * between the tests and steer the result, so they are set before the rewind, and several tests put
 * them back at their end.
 */
#include <QFile>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "JobTestSupport.h"
#include "core/ConnectionStatus.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "core/MachineStatusView.h"
#include "job/ImportContext.h"
#include "job/JobImport.h"
#include "job/JobRecorder.h"
#include "job/RunCursor.h"
#include "job/ZeroPoints.h"
#include "link/MachineStatus.h"

namespace {
// The fields start at -9, a value that none of the expectations uses, so an output the cursor did
// not write is not mistaken for a real 0 or for the -1 that stands for an axis left alone.
struct Out {
    int32_t kind = -9, x = -9, y = -9, z = -9, u = -9, tool = -9, line = -9;
    bool penUp = false;
};

class RunCursorTest : public JobTest {
protected:
    void SetUp() override
    {
        // The base class goes first, since the protocol file below is placed in its home folder.
        JobTest::SetUp();
        ProtocolStart(home.file("korvant.PRO"), "test");
        TheRunCursor().scaleX = TheRunCursor().scaleY = TheRunCursor().scaleZ = 1.0;
        TheRunCursor().singleStep = false;
        TheRunCursor().stepHaltPending = false;
        LinkMachineStatus().controllerFirmwareVersion = 20000;
        CurrentImport().importEndOfInput = 1;  // the whole job is read
        // Elements of a tool whose parameter is 0 are passed over, so all ten tools are switched
        // on here; a test that needs a disabled tool clears its parameter afterwards.
        for (int t = 0; t < 10; ++t)
            ParamTable[P_WA1 + t].value = 1;
        ParamTable[P_NP].value = 1;  // the job's own origin on the zero point
        TheJobZeroPoints().jobRefX = TheJobZeroPoints().jobRefY = 0;
    }
    void TearDown() override
    {
        // The protocol is switched away from the file in the home folder before the base class
        // tears down, the reverse of the order in SetUp.
        ProtocolStart(QString(), QString());
        JobTest::TearDown();
    }
    // Passes 0 for the pen argument, which records the element with the pen down. Tests that need
    // a pen-up move call AppendJobRecord themselves with 1 in that place.
    static void Add(uint32_t kind, double x, double y, double z = 0, double u = 0, int tool = 1)
    {
        AppendJobRecord(kind, x, y, z, u, 0, tool);
    }
    // The 2-D form has no u output, so an arc's sweep arrives in z here.
    static bool Next2D(Out& o)
    {
        return NextJobElement2D(o.kind, o.x, o.y, o.z, o.penUp, o.tool, o.line);
    }
    static bool Next3D(Out& o)
    {
        return NextJobElement3D(o.kind, o.x, o.y, o.z, o.u, o.penUp, o.tool, o.line);
    }
    QString Log()
    {
        // Flushed first, so that lines still held in memory are in the file when it is read.
        ProtocolFlush();
        return QString::fromLatin1(ReadWholeFile(home.file("korvant.PRO")));
    }
};

TEST_F(RunCursorTest, PlotterUnitsScaleOntoTheZeroPoint)
{
    ParamTable[P_MA].value = 1;  // 40 units per mm
    ParamTable[P_SX].value = ParamTable[P_SY].value = 1000;
    ParamTable[P_UX].value = 10000;
    ParamTable[P_NP].value = 1;
    // 400 units at 40 per mm are 10 mm, or 10000 micrometres. The scale of 1000 leaves that size
    // as it is, and the zero point at 10000 moves the result to 20000.
    Add(ELEM_MOVE_XY, 400, 0);
    ComputeJobReferencePoint();
    RewindJobCursor();
    Out o;
    ASSERT_TRUE(Next2D(o));
    EXPECT_EQ(o.kind, ELEM_MOVE_XY);
    EXPECT_EQ(o.x, 20000);
    EXPECT_EQ(o.z, 0);
    EXPECT_FALSE(Next2D(o));
    // Running off the end puts the cursor back on the first element.
    EXPECT_EQ(TheRunCursor().cursor, JobList);
}

TEST_F(RunCursorTest, SingleStepHaltsBetweenMoves)
{
    ParamTable[P_MA].value = 3;
    Add(ELEM_MOVE_XY, 1000, 0);
    AppendJobRecord(ELEM_MOVE_XY, 2000, 0, 0, 0, 0, 1);
    TheRunCursor().singleStep = true;
    RewindJobCursor();
    Out o;
    std::vector<int> kinds;
    while (Next2D(o))
        kinds.push_back(o.kind);
    // No halt after the last move: a halt needs an element to stand before.
    EXPECT_EQ(kinds, (std::vector<int>{ELEM_MOVE_XY, ELEM_HALT, ELEM_MOVE_XY}));
    // The run ends with no halt waiting, so none can slip in before the first move of the next
    // run.
    EXPECT_FALSE(TheRunCursor().stepHaltPending);
}

TEST_F(RunCursorTest, ArcsReachTheRunOnlyFromFirmware13000)
{
    ParamTable[P_MA].value = 3;
    Add(ELEM_ARC, 1000, 0, 0, 1.5);
    Add(ELEM_MOVE_XY, 1000, 1000);
    Add(ELEM_ARC_END, 0, 0);
    // The same recorded job is walked twice, with the firmware version changed before the rewind.
    // At 12999 both arc marks are left out and the plain move between them remains, so the job
    // still reaches the arc's end point.
    for (const auto& [firmware, expected] :
         std::vector<std::pair<int, std::vector<int>>>{
             {12999, {ELEM_MOVE_XY}},
             {13000, {ELEM_ARC, ELEM_MOVE_XY, ELEM_ARC_END}}}) {
        LinkMachineStatus().controllerFirmwareVersion = firmware;
        RewindJobCursor();
        Out o;
        std::vector<int> kinds;
        while (Next2D(o))
            kinds.push_back(o.kind);
        EXPECT_EQ(kinds, expected) << firmware;
    }
    LinkMachineStatus().controllerFirmwareVersion = 13000;
    RewindJobCursor();
    Out o;
    ASSERT_TRUE(Next2D(o));
    EXPECT_EQ(o.x, 1000);       // centre offset in micrometres
    EXPECT_EQ(o.z, 1500001);    // sweep in millionths of a radian, rounded up
}

TEST_F(RunCursorTest, DisabledToolsArePassedOverToTheEnd)
{
    // Tool 2 is switched off and tool 99 does not exist, so no element qualifies. The cursor must
    // skip them within one call and report the end, without handing out a disabled element.
    ParamTable[P_WA2].value = 0;
    Add(ELEM_MOVE_XY, 1, 1, 0, 0, 2);
    Add(ELEM_MOVE_XY, 2, 2, 0, 0, 2);
    Add(ELEM_MOVE_XY, 3, 3, 0, 0, 99);  // tool above the tool count
    RewindJobCursor();
    Out o;
    EXPECT_FALSE(Next2D(o));
    EXPECT_EQ(TheRunCursor().cursor, JobList);
}

TEST_F(RunCursorTest, ZeroPointElementShiftsByTheDifferenceOfTheSets)
{
    ParamTable[P_SP].value = DATA_FORMAT_NC;
    ParamTable[P_USEMULTIPLE0].value = 1;
    ParamTable[P_NP].value = 1;
    ParamTable[P_UX].value = 5000;
    // The zero points lie four parameters apart: G55 starts at P_N1X + 4 and G56 at P_N1X + 8,
    // with X, Y and Z in the first three places.
    const int n2 = P_N1X + 4, n3 = P_N1X + 8;
    ParamTable[n2].value = 1000;
    ParamTable[n2 + 1].value = 2000;
    ParamTable[n2 + 2].value = 0;
    ParamTable[n3].value = 11000;
    ParamTable[n3 + 1].value = 2500;
    ParamTable[n3 + 2].value = -300;
    Add(ELEM_COORD_MODE, 1, 0);
    Add(ELEM_MOVE_AXES | (3u << ELEM_AXIS_SHIFT), 100, 200);
    // The zero point's number travels in the tool argument and counts from 1, so 3 becomes the
    // active index 2, which is G56.
    AppendJobRecord(ELEM_ZERO_POINT, 0, 0, 0, 0, 0, 3);
    Add(ELEM_MOVE_AXES | (3u << ELEM_AXIS_SHIFT), 100, 200);
    ComputeJobReferencePoint();
    TheWorkOffsets().selectedZeroPoint = 1;
    // The job starts on G55, which makes that set the base for later shifts. The change to G56
    // then adds 11000 - 1000 = 10000 in X and 2500 - 2000 = 500 in Y, on top of the 5000 from
    // P_UX.
    TheJobZeroPoints().jobZeroPoint = 1;  // G55
    RewindJobCursor();
    BeginJobRun();
    Out o;
    ASSERT_TRUE(Next3D(o));
    EXPECT_EQ(o.kind, ELEM_COORD_MODE);
    ASSERT_TRUE(Next3D(o));
    EXPECT_EQ(o.x, 5100);
    EXPECT_EQ(o.y, 200);
    ASSERT_TRUE(Next3D(o));
    EXPECT_EQ(o.kind, ELEM_ZERO_POINT);
    EXPECT_EQ(TheJobZeroPoints().activeZeroPoint, 2);
    ASSERT_TRUE(Next3D(o));
    EXPECT_EQ(o.x, 5100 + 10000);
    EXPECT_EQ(o.y, 200 + 500);
    const QString log = Log();
    EXPECT_TRUE(log.contains("Nullpunkt-Button G55"));
    EXPECT_TRUE(log.contains("Nullpunkt-Button G56"));
    EXPECT_TRUE(log.contains("NullX = 5000 + 11000 - 1000 = 15000"));
}

TEST_F(RunCursorTest, ZeroPointElementsChangeNothingWithoutMultipleZeroPoints)
{
    ParamTable[P_USEMULTIPLE0].value = 0;
    ParamTable[P_N1X + 8].value = 9000;
    AppendJobRecord(ELEM_ZERO_POINT, 0, 0, 0, 0, 0, 3);
    Add(ELEM_MOVE_AXES | (1u << ELEM_AXIS_SHIFT), 100, 0);
    ComputeJobReferencePoint();
    RewindJobCursor();
    BeginJobRun();
    Out o;
    // The zero point element is still handed out as the first element; it just has no effect on
    // the move after it, although the third set holds 9000 in X.
    ASSERT_TRUE(Next3D(o));
    ASSERT_TRUE(Next3D(o));
    EXPECT_EQ(o.x, 100);
}

TEST_F(RunCursorTest, SubprogramExpandsAtEveryCall)
{
    ParamTable[P_NP].value = 1;
    Add(ELEM_COORD_MODE, 1, 0);
    // What is recorded from here goes into subprogram 5 until BeginSubprogram(0) returns to the
    // main job, where the calls are placed.
    BeginSubprogram(5);
    Add(ELEM_MOVE_AXES | (1u << ELEM_AXIS_SHIFT), 7, 0, 0, 0, 0);
    BeginSubprogram(0);
    RecordSubprogramCall(5);
    RecordSubprogramCall(6);  // empty
    RecordSubprogramCall(5);
    ComputeJobReferencePoint();
    RewindJobCursor();
    BeginJobRun();
    Out o;
    std::vector<int> xs;
    while (Next3D(o))
        if (o.kind == ELEM_MOVE_AXES)
            xs.push_back(o.x);
    // The job is absolute, so both calls give 7 and not 7 and 14. The call of the empty subprogram
    // 6 between them yields no move and does not end the run.
    EXPECT_EQ(xs, (std::vector<int>{7, 7}));
}

TEST_F(RunCursorTest, RelativeStartBeginsAtJobZero)
{
    // Far from zero on purpose: if a relative job (mode 0) took the machine's place as its start,
    // the move would come out at 50010 instead of 10.
    TheMachineState().machinePosX = 50000;
    Add(ELEM_COORD_MODE, 0, 0);
    Add(ELEM_MOVE_AXES | (1u << ELEM_AXIS_SHIFT), 10, 0);
    ComputeJobReferencePoint();
    RewindJobCursor();
    BeginJobRun();
    Out o;
    ASSERT_TRUE(Next3D(o));
    ASSERT_TRUE(Next3D(o));
    EXPECT_EQ(o.x, 10);
    TheMachineState().machinePosX = 0;
}

TEST_F(RunCursorTest, ResumePointStepsBackToTheApproach)
{
    ParamTable[P_MA].value = 3;
    Add(ELEM_MOVE_XY, 1000, 0);
    Add(ELEM_MOVE_XY, 2000, 0);
    Add(ELEM_MOVE_XY, 3000, 0);
    RewindJobCursor();
    Out o;
    Next2D(o);
    Next2D(o);
    // Call 1 is made with two moves handed out and call 2 after the third. Call 3 then sets the
    // cursor back, so that the next element is the first move at 1000 and the run approaches again
    // from there.
    JobResumePoint(1);
    Next2D(o);
    JobResumePoint(2);
    EXPECT_EQ(JobResumePoint(3), 2);
    ASSERT_TRUE(Next2D(o));
    EXPECT_EQ(o.x, 1000);
}
// With PA00 the job's closing move to its origin does not move X and Y: the
// last call repeats the depth of the move before it; a pen-up move to the
// origin inside the job keeps X and Y as well.
TEST_F(RunCursorTest, OriginMovesWithPa00LeaveXAndYWhereTheyAre)
{
    ParamTable[P_MA].value = 3;
    ParamTable[P_SP].value = DATA_FORMAT_HPGL;
    for (int pa00 : {0, 1}) {
        SCOPED_TRACE(pa00);
        ParamTable[P_PA00].value = pa00;
        // The job is recorded afresh for both settings, so the second round does not append to the
        // first.
        ClearJobLists();
        AppendJobRecord(ELEM_MOVE_AXES, 1000, 2000, -500, 0, 0, 1);
        AppendJobRecord(ELEM_MOVE_XY, 0, 0, 0, 0, 1, 1);  // pen up to the origin
        AppendJobRecord(ELEM_MOVE_AXES, 3000, 2000, -700, 0, 0, 1);
        AppendJobRecord(ELEM_MOVE_AXES, 0, 0, 0, 0, 0, 1);  // the job's closing move
        RewindJobCursor();
        Out o;
        ASSERT_TRUE(Next2D(o));
        ASSERT_TRUE(Next2D(o));
        // -1 tells the run to leave the axis where it is. Without PA00 the inner pen-up move
        // really goes to 0, while the closing move repeats the last position.
        EXPECT_EQ(o.x, pa00 ? -1 : 0);
        EXPECT_EQ(o.y, pa00 ? -1 : 0);
        ASSERT_TRUE(Next2D(o));
        ASSERT_TRUE(Next2D(o));
        EXPECT_EQ(o.x, pa00 ? -1 : 3000) << "repeats the position of the move before";
        EXPECT_EQ(o.y, pa00 ? -1 : 2000);
        EXPECT_EQ(o.z, -700);
        EXPECT_FALSE(Next2D(o));
    }
    ParamTable[P_PA00].value = 0;
}

// PRELLO: each of X, Y and Z is incremental by its own bit of the mode.
TEST_F(RunCursorTest, PerAxisIncrementalModeWithPrello)
{
    ParamTable[P_PRELLO].value = 1;
    Add(ELEM_COORD_MODE, 1, 0);
    Add(ELEM_MOVE_AXES | (7u << ELEM_AXIS_SHIFT), 100, 200, 300);
    Add(ELEM_COORD_MODE, 64, 0);  // Z incremental only
    // X and Y stay absolute and come out as 150 and 250, not added to the 100 and 200 before. Z is
    // incremental and becomes 300 + 10 = 310.
    Add(ELEM_MOVE_AXES | (7u << ELEM_AXIS_SHIFT), 150, 250, 10);
    ComputeJobReferencePoint();
    RewindJobCursor();
    BeginJobRun();
    Out o;
    // The condition does the work: the loop passes the mode element and stops with the first axis
    // move in o. The second loop goes on to the next one in the same way.
    while (Next3D(o) && o.kind != ELEM_MOVE_AXES) {
    }
    while (Next3D(o) && o.kind != ELEM_MOVE_AXES) {
    }
    EXPECT_EQ(o.x, 150);
    EXPECT_EQ(o.y, 250);
    EXPECT_EQ(ThreadJob().walkPosition[2], 310);
    ParamTable[P_PRELLO].value = 0;
}

// MBC: moves are held inside the travel range while the machine is homed
// and the link is up; offline they go out as computed.
TEST_F(RunCursorTest, TravelRangeClampNeedsAHomedMachineOnline)
{
    ParamTable[P_MA].value = 3;
    ParamTable[P_MBC].value = 1;
    ParamTable[P_ABNX].value = ParamTable[P_ABNY].value = 0;
    ParamTable[P_ABMX].value = ParamTable[P_ABMY].value = 100000;
    Add(ELEM_MOVE_XY, 150000, 50000);
    TheMachineState().machineReferenced = 1;
    TheMachineState().homingCompleted = true;
    for (bool offline : {false, true}) {
        // Just the link state differs between the two rounds. Online, X is held at the range's end
        // of 100000, while Y at 50000 lies inside and is not changed; offline, 150000 goes out as
        // it is.
        TheConnectionStatus().linkOffline = offline;
        RewindJobCursor();
        Out o;
        ASSERT_TRUE(Next2D(o));
        EXPECT_EQ(o.x, offline ? 150000 : 100000) << offline;
        EXPECT_EQ(o.y, 50000);
    }
    // These flags belong to the shared machine and link state and are not set in this fixture's
    // own SetUp, so they are put back here.
    TheMachineState().machineReferenced = 0;
    TheMachineState().homingCompleted = false;
    TheConnectionStatus().linkOffline = true;
    ParamTable[P_MBC].value = 0;
}

// An absolute 3-D job starts from the machine's place, unless the machine
// stands in the tool changer's zone or at the length sensor.
TEST_F(RunCursorTest, AbsoluteStartFromTheMachineUnlessAtTheToolChanger)
{
    struct Case {
        int xa, ya, sensor;
        int32_t expected;
    } cases[] = {
        {0, 0, 0, 50000},  // no zone
        {2, 0, 0, 0},      // X above WWCXP: in the zone
        {1, 0, 0, 50000},  // X below WWCXP: outside
        {2, 1, 0, 50000},  // and Y below WWCYP: not met
        {0, 0, 1, 0},      // at the length sensor
    };
    ParamTable[P_WWCXP].value = 40000;
    ParamTable[P_WWCYP].value = 10000;
    // The sensor is 5 units away from the machine's X of 50000 and still counts as reached, so the
    // comparison allows a small distance.
    ParamTable[P_WLENX].value = 50005;
    ParamTable[P_WLENY].value = 20000;
    TheMachineState().machinePosX = 50000;
    TheMachineState().machinePosY = 20000;
    Add(ELEM_COORD_MODE, 1, 0);
    Add(ELEM_MOVE_AXES | (1u << ELEM_AXIS_SHIFT), 10, 0);
    ComputeJobReferencePoint();
    for (const Case& c : cases) {
        ParamTable[P_WWCXA].value = c.xa;
        ParamTable[P_WWCYA].value = c.ya;
        TheMachineState().hasLengthSensor = c.sensor != 0;
        RewindJobCursor();
        BeginJobRun();
        // BeginJobRun alone decides the start, so no element needs to be pulled. 50000 means the
        // walk starts from the machine's place, 0 that the place was refused. With both axis
        // conditions set, both have to hold: X is above 40000, but Y at 20000 is not below 10000.
        EXPECT_EQ(ThreadJob().walkPosition[0], c.expected) << c.xa << "," << c.ya << "," << c.sensor;
    }
    ParamTable[P_WWCXA].value = ParamTable[P_WWCYA].value = 0;
    TheMachineState().hasLengthSensor = false;
    TheMachineState().machinePosX = TheMachineState().machinePosY = 0;
}

} // namespace

// Copies: the run works the NUANZX x NUANZY grid column by column, then row by
// row, each copy shifted by NUDIFFX and NUDIFFY from the first; past the last
// copy there is no next one.
TEST_F(RunCursorTest, CopiesAreWorkedRowByRowEachShiftedByItsPlace)
{
    ParamTable[P_MA].value = 3;
    ParamTable[P_NUDIFFX].value = 5000;
    ParamTable[P_NUDIFFY].value = 7000;
    Add(ELEM_MOVE_XY, 1000, 2000);
    struct Case {
        int columns, rows;
        std::vector<std::pair<int, int>> places;  // column, row
    };
    const Case cases[] = {
        {1, 1, {{0, 0}}},
        {3, 1, {{0, 0}, {1, 0}, {2, 0}}},
        {1, 2, {{0, 0}, {0, 1}}},
        {2, 3, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
        // Back to the first copy before the reference position is taken, since the case before has
        // moved the copy place on.
        SetJobCopy(0, 0);
        Out first;
        RewindJobCursor();
        ASSERT_TRUE(Next2D(first));
        std::vector<std::pair<int, int>> seen;
        // NextJobCopy chooses the place, and the rewind starts the job again for it. The limit of
        // 20 ends the loop should NextJobCopy never return false; the largest grid here has 6
        // copies.
        do {
            RewindJobCursor();
            Out o;
            ASSERT_TRUE(Next2D(o));
            seen.emplace_back((o.x - first.x) / 5000, (o.y - first.y) / 7000);
            // The division above cuts off remainders, so a shift of 5001 would still count as
            // column 1. The remainder has to be 0 as well.
            EXPECT_EQ((o.x - first.x) % 5000, 0);
            EXPECT_EQ((o.y - first.y) % 7000, 0);
        } while (NextJobCopy(c.columns, c.rows) && seen.size() < 20);
        EXPECT_EQ(seen, c.places);
    }
    SetJobCopy(0, 0);
}
