// The tangential knife while a 2-D job streams: the knife turns with the
// contour, small turns on the move, medium ones standing, large ones lifted.
#include <gtest/gtest.h>

#include "JobRunFixture.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "sequences/jobrun/JobRun.h"

namespace {

// From (10000, 10000): along X (0°), a right angle up (90°), straight on,
// then 26.6° to the right (to 63.4°). The rapid to the start names the set
// of X on a diagonal (the knife's test is strict).
const QByteArray kKnifeJob =
    "* KORVANT DATA\n"
    "T 1\n"
    "M 10000 10000\n"
    "L 20000 10000\n"
    "L 20000 11000\n"
    "L 20000 12000\n"
    "L 20500 13000\n"
    "T 0\n";

class JobRunKnifeTest : public JobRunTest {
protected:
    void SetUp() override
    {
        JobRunTest::SetUp();
        TheMachineState().techTangentialOn = true;
        ParamTable[P_UT].value = 1;
        ParamTable[P_SCHNENA2].value = 0;  // every tool cuts with the knife
        ParamTable[P_SCHNW1].value = 10;   // below: turn on the move
        ParamTable[P_SCHNW2].value = 60;   // from here: lift to turn
        ParamTable[P_SCHNH].value = 2000;
    }
    void TearDown() override
    {
        TheMachineState().techTangentialOn = false;
        JobRunTest::TearDown();
    }

    // Lines equal to `wanted` in this order, others between.
    ::testing::AssertionResult InOrder(const std::vector<std::string>& wanted, int from = 0) const
    {
        int at = from;
        for (const std::string& w : wanted) {
            at = Find(w, at);
            if (at < 0)
                return ::testing::AssertionFailure() << "missing or out of order: " << w;
            ++at;
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(JobRunKnifeTest, KnifeTurnsWithTheContour)
{
    LoadDataJob(kKnifeJob);
    StartRun();
    ASSERT_TRUE(RunToEnd());
    // Pen down: the knife faces the first cut, goes down by its height and cuts.
    EXPECT_TRUE(InOrder({"V1,X10000,Y10000", "W10", "V7,U0", "V7,U0", "V3,z2000", "V201,X20000,Y10000,U0"}));
    // 90°: lifted, turned, lowered, then the cut.
    EXPECT_TRUE(InOrder({"V201,X20000,Y10000,U0", "W10", "V3,z-2000", "V7,U90000", "V3,z2000",
                         "V201,X20000,Y11000"}));
    // Straight on: a bare move that keeps the direction.
    EXPECT_TRUE(InOrder({"V201,X20000,Y11000", "X20000,Y12000,U90000"}));
    // 26.6°: turned standing, the knife stays down.
    EXPECT_TRUE(InOrder({"X20000,Y12000,U90000", "W10", "V7,U63434", "V201,X20500,Y13000"}));
    EXPECT_EQ(Count("V3,z2000"), 2);
    EXPECT_EQ(Count("V3,z-2000"), 1);
    EXPECT_TRUE(TheJobRun().jobCompleted);
}

TEST_F(JobRunKnifeTest, LargeTurnLiftsThroughThePenStepsWithAushebpupd)
{
    ParamTable[P_AUSHEBPUPD].value = 1;
    LoadDataJob(kKnifeJob);
    StartRun();
    ASSERT_TRUE(RunToEnd());
    const int firstCut = Find("V201,X20000,Y10000,U0");
    ASSERT_NE(firstCut, -1);
    // The knife goes up as the pen does, turns, and comes down as the pen does.
    EXPECT_TRUE(InOrder({"C10", "W10", "V7,U90000", "V3,z2000", "V201,X20000,Y11000,U90000"}, firstCut));
    EXPECT_EQ(Find("V3,z-2000"), -1) << "no relative lift";
    EXPECT_TRUE(TheJobRun().jobCompleted);
}

} // namespace
