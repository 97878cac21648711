/*
 * Checks the passes that rework a recorded job before it runs: removal of short moves, power
 * scaling, rotation, dropping of origin moves and dosing stops. A test sets parameters, records
 * elements by hand or imports a small file, lets a pass run directly or within the import, and
 * then walks the shared JobList. Parameters must be in place before the pass, which takes its
 * limits and units from them. The dosing tests also check links or the tail, since that pass
 * inserts and replaces elements.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "JobTestSupport.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "job/JobImport.h"
#include "job/JobPostPasses.h"
#include "job/JobRecorder.h"

namespace {
std::vector<double> Xs(const JobElement* head, uint32_t type = ELEM_MOVE_XY)
{
    std::vector<double> v;
    for (const JobElement* e = head; e; e = e->next)
        if (e->type() == type)
            v.push_back(e->x);
    return v;
}

// Dosing on with a stop distance of 2 mm, and a path from (1000, 0) to (11000, 0).
void StartDosingPath()
{
    // The flag lives in the shared machine state, so the callers clear it themselves. P_DSAUS
    // counts tenths of a millimetre: 20 is 2 mm, which is 2000 job units with P_MA at 3.
    TheMachineState().techDosingOn = true;
    ParamTable[P_DSAUS].value = 20;
    ParamTable[P_MA].value = 3;
    RecordToolSelect(1);
    RecordMove2D(1000, 0);
    RecordPenDown();
    RecordMove2D(11000, 0);
}
} // namespace

TEST_F(JobTest, ShortMovesFromTheThirdCandidateOnAreRemoved)
{
    ParamTable[P_CVMIN].value = 5;
    ParamTable[P_KR].value = 200;
    ParamTable[P_MA].value = 3;
    RecordToolSelect(1);
    RecordPenDown();  // at the start position: records nothing
    // The steps 0-2 and 2-4 are spared although they are below the limit of 5. 6 lies 2 from the
    // kept 4 and goes. 8 lies 4 from it, still below 5, yet stays, so the path keeps its end.
    for (double x : {0, 2, 4, 6, 8})
        RecordMove2D(x, 0);
    RemoveShortMoves();
    EXPECT_EQ(Xs(JobList), (std::vector<double>{0, 2, 4, 8}));
    EXPECT_EQ(ThreadJob().elementCount, 4);
}

TEST_F(JobTest, ShortMoveLimitFollowsTheChordLength)
{
    // CVMIN above KR: the limit is KR - 1 units (199 micrometres here).
    ParamTable[P_CVMIN].value = 300;
    ParamTable[P_KR].value = 200;
    ParamTable[P_MA].value = 3;
    RecordToolSelect(1);
    RecordPenDown();
    for (double x : {0, 1, 2, 3, 201, 400, 600})
        RecordMove2D(x, 0);
    RemoveShortMoves();
    // 0-1 and 1-2 are spared, 3 goes; 2-201 is 199 apart, not below the
    // limit of 199, so 201 stays (a limit of 200 would remove it).
    EXPECT_EQ(Xs(JobList), (std::vector<double>{0, 1, 2, 201, 400, 600}));
}

TEST_F(JobTest, PowerIsNormalisedToPercent)
{
    ParamTable[P_MCL].value = 1;
    ParamTable[P_UL].value = 1;
    // 127.5 under a maximum of 200 gives 50, its share of 255 and not of 200, which would be
    // 63.75. 1000 of 1000 gives 100, and 80 of 100 stays 80.
    struct Case { int32_t max; double value, expected; } cases[] = {
        {200, 127.5, 50}, {1000, 1000, 100}, {100, 80, 80},
    };
    for (const auto& c : cases) {
        PrepareImport();
        AppendJobRecord(ELEM_POWER, c.value, 0, 0, 0, 0, 1);
        ThreadJob().maxPower = c.max;
        NormalisePower();
        EXPECT_DOUBLE_EQ(JobList->x, c.expected) << c.max;
        EXPECT_EQ(ThreadJob().maxPower, c.max);
    }
}

TEST_F(JobTest, RotationTurnsMovesAndMarksBothAxes)
{
    // 1000 turns the job by 10 degrees: (100, 0) becomes (100 cos 10, 100 sin 10) = (98.48,
    // 17.36).
    ParamTable[P_WTAST].value = 1000;
    ParamTable[P_SP].value = DATA_FORMAT_HPGL;
    RecordMove2D(100, 0);
    RecordMove2D(0, 0);
    RotateJob();
    EXPECT_NEAR(JobList->x, 98.48, 0.005);
    EXPECT_NEAR(JobList->y, 17.36, 0.005);
    EXPECT_EQ(JobList->next->x, 0);
    // A turn mixes X and Y, so a move has to carry both axes afterwards, even this one whose
    // values stay 0.
    EXPECT_EQ(JobList->next->axes(), ELEM_AXIS_X | ELEM_AXIS_Y);
    EXPECT_EQ(Param(P_NP), 1);
}

TEST_F(JobTest, PenUpMovesToTheOriginGoWhenTheDrawingLiesAwayFromIt)
{
    ParamTable[P_PA00].value = 1;
    ParamTable[P_SP].value = DATA_FORMAT_HPGL;
    ParamTable[P_MA].value = 1;
    // The drawing spans 100 to 200 on both axes and does not touch the origin, so the closing
    // PU0,0 has to go.
    const std::string tail = WriteFile("tail.plt", "SP1;PU100,100;PD200,100,200,200;PU0,0;");
    ASSERT_EQ(ImportJobFile(tail.c_str()), IMPORT_OK);
    for (const JobElement* e = JobList; e; e = e->next)
        EXPECT_FALSE(e->x == 0 && e->y == 0);
    const std::string start = WriteFile("start.plt", "SP1;PU0,0;PD200,0,200,200;PU;");
    ASSERT_EQ(ImportJobFile(start.c_str()), IMPORT_OK);
    // Here the drawing itself starts at the origin and the move stays. Its X is stored as 0.0001,
    // which no longer compares equal to 0.
    EXPECT_EQ(JobList->x, 0.0001);
}

TEST_F(JobTest, DosingStopLiesTheStopDistanceBeforeThePathEnd)
{
    StartDosingPath();
    RecordPenUp();
    // A path of 1 mm is shorter than the stop distance.
    RecordMove2D(20000, 0);
    RecordPenDown();
    RecordMove2D(21000, 0);
    RecordPenUp();
    ApplyDosingPass();
    ApplyDosingPass();  // a second run replaces, not adds
    TheMachineState().techDosingOn = false;
    std::vector<std::pair<uint32_t, double>> seq;
    for (const JobElement* e = JobList; e; e = e->next)
        seq.push_back({e->type(), e->x});
    // The first path ends at 11000, so its line is split at 11000 - 2000 = 9000 and the stop
    // follows that point. The doubled points are the repeats recorded when the pen goes down or
    // up.
    const std::vector<std::pair<uint32_t, double>> expected = {
        {ELEM_MOVE_XY, 1000},  {ELEM_MOVE_XY, 1000},  {ELEM_MOVE_XY, 9000},
        {ELEM_DOSING_OFF, 0},  {ELEM_MOVE_XY, 11000}, {ELEM_MOVE_XY, 11000},
        {ELEM_MOVE_XY, 20000}, {ELEM_MOVE_XY, 20000}, {ELEM_MOVE_XY, 21000},
        {ELEM_MOVE_XY, 21000},
    };
    EXPECT_EQ(seq, expected);
    for (const JobElement* e = JobList; e; e = e->next) {
        if (e->next) {
            EXPECT_EQ(e->next->prev, e);
        }
    }
}

// With a stop distance the dosing pass makes an arc's two marks moves that
// repeat the point before them; the arc's end, kept without values, is
// replaced by a move in its place.
TEST_F(JobTest, DosingPassMakesAnArcsMarksMovesToThePointBefore)
{
    StartDosingPath();
    RecordArc(11000, 5000, -1.0, 3.14159, 1);
    RecordMove2D(11000, 10000);
    RecordArc(0, 0, 0, 0, 0);
    RecordMove2D(31000, 10000);
    RecordPenUp();
    ApplyDosingPass();
    // Cleared before the assertions, because a failing ASSERT leaves the test at once and would
    // skip a later reset.
    TheMachineState().techDosingOn = false;
    std::vector<std::pair<uint32_t, double>> seq;
    for (const JobElement* e = JobList; e; e = e->next) {
        ASSERT_TRUE(HasJobValues(e));
        seq.push_back({e->type(), e->y});
    }
    // The third 10000 is the split point: the last line runs from X 11000 to 31000, so the stop
    // lies at 29000 with Y unchanged.
    const std::vector<std::pair<uint32_t, double>> expected = {
        {ELEM_MOVE_XY, 0},     {ELEM_MOVE_XY, 0},     {ELEM_MOVE_XY, 0},     {ELEM_MOVE_XY, 0},
        {ELEM_MOVE_XY, 10000}, {ELEM_MOVE_XY, 10000}, {ELEM_MOVE_XY, 10000}, {ELEM_DOSING_OFF, 0},
        {ELEM_MOVE_XY, 10000}, {ELEM_MOVE_XY, 10000},
    };
    EXPECT_EQ(seq, expected);
    int count = 0;
    const JobElement* last = nullptr;
    for (const JobElement* e = JobList; e; e = e->next, ++count) {
        EXPECT_EQ(e->prev, last);
        last = e;
    }
    // Later records are appended at this tail, so it has to name the list's real last element
    // after the pass has replaced and inserted some.
    EXPECT_EQ(ThreadJob().appendTail, last);
}
