// The share of the job done, from the block marks the controller executed.
#include <gtest/gtest.h>

#include "job/JobModel.h"
#include "sequences/jobrun/RunProgress.h"

namespace {

TEST(RunProgress, ArcLinesCountWithTheirArc)
{
    // Three elements lie between ELEM_ARC and ELEM_ARC_END. They make the difference between the
    // two totals, 7 with them and 4 without.
    const struct {
        bool arcLinesCount;
        int32_t expected;
    } cases[] = {{false, 4}, {true, 7}};
    for (const auto& c : cases) {
        RunProgress p;
        p.Start(0, 0);
        for (int32_t type : {int32_t(ELEM_MOVE_XY), int32_t(ELEM_ARC), int32_t(ELEM_MOVE_XY),
                             int32_t(ELEM_MOVE_XY), int32_t(ELEM_MOVE_AXES), int32_t(ELEM_ARC_END),
                             int32_t(ELEM_MOVE_XY)})
            p.ElementRead(type, c.arcLinesCount);
        EXPECT_EQ(p.ElementsRead(), c.expected) << c.arcLinesCount;
    }
}

TEST(RunProgress, FollowsTheExecutedBlockMarksAndNeverGoesBack)
{
    RunProgress p;
    p.Start(0, 0);
    // Three elements behind block 1, ten behind block 2, twelve behind block 3.
    for (int i = 0; i < 3; ++i)
        p.ElementRead(ELEM_MOVE_XY, false);
    // A block mark stands for the elements read up to the moment it is sent, so marks 1, 2 and 3
    // stand for 3, 10 and 12.
    p.BlockSent(1);
    for (int i = 0; i < 7; ++i)
        p.ElementRead(ELEM_MOVE_XY, false);
    p.BlockSent(2);
    p.ElementRead(ELEM_MOVE_XY, false);
    p.ElementRead(ELEM_MOVE_XY, false);
    p.BlockSent(3);
    // Marks may repeat, skip or fall back. Going from 1 to 3 jumps from 3 to 12, and a later 2 or
    // 0 keeps 12 instead of dropping to 10 or 0.
    const struct {
        int32_t executed, done;
    } steps[] = {{0, 0}, {1, 3}, {1, 3}, {3, 12}, {2, 12}, {0, 12}};
    for (const auto& s : steps)
        EXPECT_EQ(p.ElementsDone(s.executed), s.done) << "after block " << s.executed;
}

TEST(RunProgress, ResumeStartsBehindTheResumePoint)
{
    RunProgress p;
    // The run resumes with 40 elements done at block 17. Marks 0 and 17 both give 40, and the
    // first element read afterwards counts on top, so block 18 gives 41.
    p.Start(40, 17);
    EXPECT_EQ(p.ElementsDone(0), 40);
    p.ElementRead(ELEM_MOVE_XY, false);
    p.BlockSent(18);
    EXPECT_EQ(p.ElementsDone(17), 40);
    EXPECT_EQ(p.ElementsDone(18), 41);
}

} // namespace
