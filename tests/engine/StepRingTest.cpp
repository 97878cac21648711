// The step ring on its own: entries, execution against the step clock, the ramp
// emitter and braking. No engine thread runs here.
#include <gtest/gtest.h>

#include "EngineParams.h"
#include "StepRing.h"
#include "Engine.h"

namespace {

// These tests drive the step ring directly: PushStep, PushSpecialEntry and PushRampStep queue
// entries, and ExecuteSteps works them off while it moves the axis positions and the step clock.
// Durations are in units of 1.6 us. The braking functions rewrite or drop entries still queued,
// which the tests check by reading the ring through Queued(). The ring, the ramp and the positions
// belong to the shared ProcessEngine(), so SetUp and TearDown must bracket each test.
class StepRingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StepRingCreate());
        for (int a = 0; a < 4; ++a) {
            ProcessEngine().g_BacklashOffset[a].store(0);
            SetEngineAxisPosition(a, 0);
        }
        SetStepClockMs(0);
        ProcessEngine().aktmdauer = 0;
        ProcessEngine().g_LeadingAxis = 0;
        ProcessEngine().g_CurrentPeriod = 0;
        ProcessEngine().g_PathNoRamp = false;
    }
    void TearDown() override
    {
        StepRingFree();
        // The ramp set points into m_table, which ends with the fixture, so the pointer must not
        // outlive it.
        ProcessEngine().RampSets[0] = RampSet{};
    }
    // Usable only between SetUp and TearDown, since the pointer is dereferenced without a check.
    StepRingBlock& Ring() { return *ProcessEngine().g_StepRing.load(); }
    // Periods go from fastest to slowest; the last one, the slowest, becomes the start period
    // sdauer.
    void UseRamp(std::initializer_list<uint32_t> periods)
    {
        m_table.assign(periods);
        ProcessEngine().RampSets[0] = RampSet{};
        // The pointer holds until m_table is assigned again, so a new ramp has to be set through
        // this function.
        ProcessEngine().RampSets[0].periods = m_table.data();
        ProcessEngine().RampSets[0].ramp = static_cast<int32_t>(m_table.size());
        ProcessEngine().RampSets[0].sdauer = m_table.back();
    }
    // Durations of the queued entries, oldest first.
    std::vector<uint32_t> Queued()
    {
        std::vector<uint32_t> out;
        for (uint32_t i = Ring().readIndex; i != Ring().writeIndex;) {
            // readIndex names the slot consumed last and writeIndex the newest entry, so the index
            // moves on before it is read. Equal indices mean an empty ring.
            i = (i + 1) & STEP_RING_MASK;
            out.push_back(Ring().kind[i]);
        }
        return out;
    }
    std::vector<uint32_t> m_table;
};

} // namespace

TEST_F(StepRingTest, DirectionBitsAreSticky)
{
    PushStep(0x02, 100, 0);          // X steps minus
    PushStep(0x0C, 100, 0);          // Y steps plus; X keeps its clear direction bit
    PushStep(0x03, 100, 0);          // X steps plus
    PushStep(0x08, 100, 0);          // Y steps minus; X keeps plus
    EXPECT_EQ(Ring().pattern[1], 0x02);
    EXPECT_EQ(Ring().pattern[2], 0x0C);
    // Of each axis's two bits the upper one is the step and the lower one the direction. This is
    // Y's step 0x08 with its direction clear, plus X's direction 0x01 left from the entry before.
    EXPECT_EQ(Ring().pattern[4], 0x09);
    for (int i = 0; i < 4; ++i)
        ExecuteSteps();
    // Each axis made one step either way, so both are back at 0.
    EXPECT_EQ(GetEngineAxisPosition(0), 0);
    EXPECT_EQ(GetEngineAxisPosition(1), 0);
    EXPECT_EQ(Ring().delta[0][1], -1);
}

TEST_F(StepRingTest, EmptyRingAdvancesTheClockOneMillisecondPerCall)
{
    for (int i = 1; i <= 5; ++i) {
        ExecuteSteps();
        EXPECT_EQ(ProcessEngine().g_StepClockMs.load(), i);
    }
    EXPECT_EQ(GetBrakedFlag(), 1);
}

TEST_F(StepRingTest, StepDurationsAdvanceTheStepClock)
{
    PushStep(3, 625, 0);   // 625 x 1.6 us = 1 ms
    PushStep(3, 1250, 0);
    ExecuteSteps();
    EXPECT_EQ(ProcessEngine().g_StepClockUs.load(), 1000);
    ExecuteSteps();
    // 1250 x 1.6 us = 2000 us on top of the first 1000.
    EXPECT_EQ(ProcessEngine().g_StepClockUs.load(), 3000);
    EXPECT_EQ(GetEngineAxisPosition(0), 2);
    EXPECT_EQ(GetMoveFlag(), 2);
    ExecuteSteps();
    EXPECT_EQ(GetMoveFlag(), 0) << "an empty ring ends the move";
}

TEST_F(StepRingTest, Wait50msEntriesHoldTheExecution)
{
    PushSpecialEntry(SK_WARTE_50MS, 3);
    PushStep(3, 625, 0);
    // The count of 3 becomes three separate entries, plus the step.
    EXPECT_EQ(QueuedEntries(), 4u);
    int waits = 0;
    // The limit of 10 ends the loop if the waits never run out.
    while (GetEngineAxisPosition(0) == 0 && waits < 10) {
        ExecuteSteps();
        waits += GetWaitingFlag();
    }
    EXPECT_EQ(waits, 3);
    EXPECT_EQ(ProcessEngine().g_StepClockMs.load(), 151) << "three waits of 50 ms, then the 1 ms step";
}

TEST_F(StepRingTest, WaitForInputPassesOnceItsFlagIsSet)
{
    // The special kind goes in as the duration, and the 5 selects the input flag to wait for.
    PushStep(0x55, SK_WARTE_EING, 5);
    PushStep(3, 625, 0);
    ExecuteSteps();
    ExecuteSteps();
    EXPECT_EQ(GetWaitingFlag(), 1);
    EXPECT_EQ(GetEngineAxisPosition(0), 0);
    EXPECT_EQ(ProcessEngine().g_StepClockMs.load(), 2) << "polled every millisecond";
    Ring().inputFlags[5] = 1;
    ExecuteSteps();
    EXPECT_EQ(GetWaitingFlag(), 0);
    // One call both passes the wait and runs the step behind it.
    EXPECT_EQ(GetEngineAxisPosition(0), 1);
}

TEST_F(StepRingTest, FeedOverrideScalesDurationsDownToTheMinimum)
{
    struct Case {
        int32_t feed;
        uint32_t duration;
        int32_t expected;   // 0.1 us
    };
    // 128 is normal speed, and a duration is scaled by 128 / feed. 2000 units are 3200 us, or
    // 32000 in 0.1 us, which 256 halves to 16000. For 1000 units the half would be 8000, so the
    // minimum of 10000 holds.
    const Case cases[] = {
        {256, 2000, 16000},   // halved
        {256, 1000, 10000},   // halved, held at the minimum duration
        {0, 2000, 32000},     // override 0 leaves it
        {128, 2000, 32000},
    };
    for (const Case& c : cases) {
        SetOverrideState(0);
        SetOverrideState(1);
        SetFeedOverride(c.feed);
        PushStep(3, c.duration, 0);
        ExecuteSteps();
        EXPECT_EQ(Ring().lastDuration, c.expected) << c.feed << " " << c.duration;
    }
}

TEST_F(StepRingTest, SetOutputEntriesSwitchStepTimeOutputs)
{
    PushSpecialEntry(SK_SET_OUTPUT, 3);
    ExecuteSteps();
    EXPECT_EQ(Ring().outputFlags[3], 1);
    // 0xFD is -3 as a signed byte: it switches output 3 off again.
    PushSpecialEntry(SK_SET_OUTPUT, 0xFD);
    ExecuteSteps();
    EXPECT_EQ(Ring().outputFlags[3], 0);
}

TEST_F(StepRingTest, CommandCounterCountsExecutedEntries)
{
    PushStep(3, 625, 0);
    PushSpecialEntry(SK_BEFEHL_INC, 0);
    PushStep(3, 625, 0);
    PushSpecialEntry(SK_BEFEHL_INC, 0);
    ExecuteSteps();
    EXPECT_EQ(GetCommandCounter(), 0);
    // This call counts the command and also runs the step behind it; otherwise the third call
    // couldn't reach the second counter entry.
    ExecuteSteps();
    EXPECT_EQ(GetCommandCounter(), 1);
    ExecuteSteps();
    EXPECT_EQ(GetCommandCounter(), 2);
}

TEST_F(StepRingTest, FindRampIndex)
{
    UseRamp({10, 20, 30, 40, 50});
    struct Case {
        uint32_t period;
        int upward;
        int expected;
    };
    // Upward gives the first index whose period is longer than the one asked for, so 30 gives 3
    // and 55 gives 5, one past the table's end. Downward gives the last index whose period is
    // shorter, so 30 gives 1, and 0 if there is none.
    const Case cases[] = {
        {30, 1, 3}, {30, 0, 1}, {25, 1, 2}, {25, 0, 1}, {5, 1, 0},
        {5, 0, 0},  {55, 1, 5}, {55, 0, 4}, {10, 0, 0}, {50, 1, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindRampIndex(c.period, 0, c.upward), c.expected) << c.period << " up " << c.upward;
}

TEST_F(StepRingTest, EmitterAcceleratesThenStopRewritesTheTail)
{
    UseRamp({100, 200, 300, 400, 500, 600, 700, 800, 900, 1000});
    ProcessEngine().aktmdauer = 300;
    for (int i = 0; i < 12; ++i)
        PushRampStep(3, 1);
    const std::vector<uint32_t> accelerating = Queued();
    // The direction entry comes first, then twelve steps: seven from 1000 down to 400 and five at
    // the target of 300.
    const std::vector<uint32_t> expected = {SK_RICHTUNG, 1000, 900, 800, 700, 600, 500, 400, 300, 300, 300, 300, 300};
    EXPECT_EQ(accelerating, expected);
    EXPECT_EQ(GetBrakedFlag(), 0);

    // A target period of 0 together with an empty pattern asks for a stop.
    ProcessEngine().aktmdauer = 0;
    PushRampStep(0, 0);
    const std::vector<uint32_t> braked = Queued();
    // Rewritten from the newest entry backwards while the ramp is slower than
    // what is queued: the 400 step becomes 500 and the rewrite meets the 500.
    const std::vector<uint32_t> expectedBraked = {SK_RICHTUNG, 1000, 900, 800, 700, 600, 500, 500,
                                                  600, 700, 800, 900, 1000};
    // Only durations change: the queue still holds twelve steps, so the distance stays the same.
    EXPECT_EQ(braked, expectedBraked);
    EXPECT_EQ(GetBrakedFlag(), 1);
    EXPECT_EQ(ProcessEngine().g_CurrentPeriod, 0u);
}

TEST_F(StepRingTest, BrakeQueuedStepsStopsOnTheRamp)
{
    UseRamp({100, 200, 300, 400, 500, 600, 700, 800, 900, 1000});
    for (int i = 0; i < 50; ++i)
        PushStep(3, 300, 0);
    // The count is set by hand to match the fifty queued steps; braking must bring it down to the
    // steps it leaves.
    Ring().pending = 50;
    BrakeQueuedSteps();
    // Unlike the stop above, this one shortens the way: five steps at 300 and seven down the ramp
    // remain, and the other 38 are dropped.
    const std::vector<uint32_t> expected = {300, 300, 300, 300, 300, 400, 500, 600, 700, 800, 900, 1000};
    EXPECT_EQ(Queued(), expected);
    EXPECT_EQ(IsMoving(), 12);
    EXPECT_EQ(GetBrakedFlag(), 1);
}

TEST_F(StepRingTest, BrakeQueuedStepsNeedsSixEntries)
{
    UseRamp({100, 200, 300});
    for (int i = 0; i < 5; ++i)
        PushStep(3, 100, 0);
    BrakeQueuedSteps();
    // With five entries the queue stays as it was, still at full speed.
    EXPECT_EQ(Queued(), std::vector<uint32_t>(5, 100));
}

TEST_F(StepRingTest, DiscardStepsDropsEverything)
{
    PushSpecialEntry(SK_WARTE_50MS, 2);
    PushStep(3, 625, 0);
    // Waits are dropped along with the steps, and the position stays where execution had brought
    // it.
    DiscardSteps();
    EXPECT_EQ(QueuedEntries(), 0u);
    EXPECT_EQ(GetBrakedFlag(), 1);
    ExecuteSteps();
    EXPECT_EQ(GetEngineAxisPosition(0), 0);
}

TEST_F(StepRingTest, FullRingIsEmptiedAheadOfTheClock)
{
    for (uint32_t i = 0; i < STEP_RING_SIZE + 100; ++i)
        PushStep(3, 625, 0);
    // One slot stays unused, because a completely filled ring would look empty.
    EXPECT_EQ(QueuedEntries(), STEP_RING_SIZE - 1);
    // STEP_RING_SIZE + 100 pushed less STEP_RING_SIZE - 1 still queued leaves 101 steps that had
    // to run to make room.
    EXPECT_EQ(GetEngineAxisPosition(0), 101);
    EXPECT_GT(ProcessEngine().g_StepClockMs.load(), 100) << "the producer ran the clock ahead";
}

// This is a plain TEST without the fixture, because it needs the state in which no ring exists.
TEST(StepRingAbsent, AccessorsWithoutABlock)
{
    // It depends on earlier tests having freed their ring.
    ASSERT_EQ(ProcessEngine().g_StepRing.load(), nullptr);
    PushStep(3, 100, 0);
    ExecuteSteps();
    DiscardSteps();
    BrakeQueuedSteps();
    SetSimInputPin(10, 1);
    EXPECT_EQ(GetBrakedFlag(), 1);
    EXPECT_EQ(GetCommandCounter(), 0);
    EXPECT_EQ(IsMoving(), 0);
    EXPECT_EQ(SimInputByte(1), 0);
}

TEST_F(StepRingTest, TrimQueueKeepsAbout32Milliseconds)
{
    PushSpecialEntry(SK_SET_OUTPUT, 1);
    for (int i = 0; i < 1000; ++i)
        PushStep(3, 1000, 0);
    Ring().pending = 1000;
    // 1.6 ms steps: the write index moves to the first step + 20000 / 1000 + 1.
    TrimQueue();
    // The first step is entry 2, behind the output entry, so the write index becomes 2 + 20 + 1 =
    // 23: one output entry and 22 steps.
    EXPECT_EQ(QueuedEntries(), 23u);
    EXPECT_EQ(IsMoving(), 22);
}

TEST_F(StepRingTest, CornerBrakingSlowsTheQueueTowardTheStartPeriod)
{
    struct Case {
        int dy;
        double angle;
        uint32_t newest;   // duration of the newest queued step afterwards
    };
    // Angles are in radians: 2.0 is about 115 degrees and 1.2 about 69.
    const Case cases[] = {
        {0, 0.1, 1000},                      // without DY bit 4 every corner stops
        {16, 2.0, 1000},                     // a right angle or more stops
        {16, 1.2, 1000},                     // from 60 degrees on: down to the start period
        {16, 0.3, 200},                      // target 100 + 900 x 0.3 x 2 / pi = 272; the tail
                                             // is rewritten from the table entry below it
    };
    for (const Case& c : cases) {
        // Each case builds its own state on top of the fixture's, so StepRingCreate also meets an
        // existing ring, and the fixture's last StepRingFree finds none.
        SetUp();
        UseRamp({100, 200, 300, 400, 500, 600, 700, 800, 900, 1000});
        ProcessEngine().aktmdauer = 100;
        // Ten steps run through the table down to 100; the rest are queued at full speed, which
        // the assertion confirms before the corner is tried.
        for (int i = 0; i < 30; ++i)
            PushRampStep(3, 1);
        ASSERT_EQ(ProcessEngine().g_CurrentPeriod, 100u);
        ProcessEngine().EngineParamTable[EP_DY].value = c.dy;
        ProcessEngine().g_CornerAngles[0] = c.angle;
        BrakeForCorner(0);
        EXPECT_EQ(Ring().kind[Ring().writeIndex], c.newest) << c.dy << " " << c.angle;
        TearDown();
    }
    // TearDown doesn't restore parameters, so the changed EP_DY would reach later tests.
    RestoreEngineParamDefaults();
}
