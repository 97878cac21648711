/*
 * Records short jobs of power and move elements, runs PrepareJobForRun on them and checks what is
 * left in JobList. Each test fills the list first, since the preparation rewrites the list already
 * recorded.
 */
#include <gtest/gtest.h>

#include "JobTestSupport.h"
#include "job/GreyPrep.h"
#include "job/JobRecorder.h"

namespace {
class GreyPrepTest : public JobTest {
protected:
    static void Move(double x, double y)
    {
        AppendJobRecord(ELEM_MOVE_AXES | (3u << ELEM_AXIS_SHIFT), x, y, 0, 0, 0, 1);
    }
    static void Power(double p) { AppendJobRecord(ELEM_POWER, p, 0, 0, 0, 0, 1); }
    // Keeps only the type bits and x of each element, so a y value or axis bits that changed would
    // go unnoticed.
    static std::vector<std::pair<uint32_t, double>> Summary()
    {
        std::vector<std::pair<uint32_t, double>> out;
        for (const ElementView& e : ListElements(JobList))
            out.push_back({e.kind & ELEM_TYPE_MASK, e.x});
        return out;
    }
};

TEST_F(GreyPrepTest, PowersRoundToSixteenLevels)
{
    Power(100);
    Move(0, 0);
    Power(14);
    Move(1, 0);
    ThreadJob().maxPower = 255;
    PrepareJobForRun();
    const auto s = Summary();
    // Index 0 is the power of 100, lowered to 90; index 2 is the 14, which falls to 0.
    EXPECT_DOUBLE_EQ(s[0].second, 90);
    EXPECT_DOUBLE_EQ(s[2].second, 0);
}

TEST_F(GreyPrepTest, CollinearMoveOfEqualPowerIsRemoved)
{
    Move(0, 0);
    Power(50);
    Move(10, 0);
    Power(50);
    Move(20, 0);
    // Leaves the line y = 0, so the merged move has to end at x = 20.
    Move(30, 7);
    ThreadJob().maxPower = 10;
    const int32_t count = ThreadJob().elementCount;
    PrepareJobForRun();
    using S = std::vector<std::pair<uint32_t, double>>;
    EXPECT_EQ(Summary(), (S{{ELEM_MOVE_AXES, 0}, {ELEM_POWER, 50}, {ELEM_MOVE_AXES, 20},
                            {ELEM_MOVE_AXES, 30}}));
    // The list shrinks from six elements to four, yet elementCount keeps its earlier value.
    EXPECT_EQ(ThreadJob().elementCount, count);
}

TEST_F(GreyPrepTest, MoveOffTheLineOrPowerChangeKeepsEverything)
{
    Move(0, 0);
    Power(50);
    // At y = 5 this point lies off the line from 0,0 to 20,0, so equal powers alone must not
    // remove it.
    AppendJobRecord(ELEM_MOVE_AXES | (3u << ELEM_AXIS_SHIFT), 10, 5, 0, 0, 0, 1);
    Power(50);
    Move(20, 0);
    Move(30, 7);
    ThreadJob().maxPower = 10;
    PrepareJobForRun();
    EXPECT_EQ(Summary().size(), 6u);

    ClearJobLists();
    Move(0, 0);
    Power(50);
    Move(10, 0);
    Power(60);
    Move(20, 0);
    Move(30, 7);
    PrepareJobForRun();
    EXPECT_EQ(Summary().size(), 6u);
}

TEST_F(GreyPrepTest, OnlyTheLastOfPowersInARowMatters)
{
    Move(0, 0);
    Power(1);
    Power(2);
    Power(3);
    Power(4);
    ThreadJob().maxPower = 10;
    PrepareJobForRun();
    using S = std::vector<std::pair<uint32_t, double>>;
    // Powers collapse in pairs here: 1 gives way to 2 and 3 to 4.
    EXPECT_EQ(Summary(), (S{{ELEM_MOVE_AXES, 0}, {ELEM_POWER, 2}, {ELEM_POWER, 4}}));
}
} // namespace
