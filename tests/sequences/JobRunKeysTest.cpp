// Keys, handwheel and torch signals while a job runs (PollJobKeys).
#include <gtest/gtest.h>

#include "JobRunFixture.h"
#include "core/KeyState.h"
#include "core/ControllerFacts.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "files/KeyFiles.h"
#include "link/ControllerIdentity.h"
#include "link/MessageQueue.h"
#include "sequences/jobrun/JobRun.h"
#include "sequences/jobrun/JobRunState.h"

namespace {

class JobRunKeysTest : public JobRunTest {
protected:
    void SetUp() override
    {
        JobRunTest::SetUp();
        HandwheelInput = HandwheelBlock();
        g_HandwheelPresent = false;
        g_TorchHeightControlOn = false;
        g_THCSwitchedOn = false;
        g_ArcGoodAssigned = g_ArcGoodOn = g_ArcGoodSeen = false;
        g_HwKey555 = g_HwKey556 = false;
        g_ZCorrectionRequest = 0;
        g_ZCorrectionReleased = false;
        g_JobStopReason = 0;
        for (int i = 0; i < KEY_ACTION_SLOTS; ++i)
            TheKeyAssignments().actionTable[i] = i + 1;
    }
    void TearDown() override
    {
        HandwheelInput = HandwheelBlock();
        g_HandwheelPresent = false;
        g_TorchHeightControlOn = false;
        g_THCSwitchedOn = false;
        g_ArcGoodAssigned = false;
        JobRunTest::TearDown();
    }

    void StreamLongJob()
    {
        LoadDataJob(ContourJob(400));
        StartRun();
        ASSERT_TRUE(RunUntil([&] { return controller->blocks >= 30; }));
    }

    void Message(int code)
    {
        AppendMessage(code);
        PollJobKeys();
    }
};

TEST_F(JobRunKeysTest, HandwheelStopEndsTheRun)
{
    ParamTable[P_HANDRAD].value = 1;
    g_HandwheelPresent = true;
    StreamLongJob();
    HandwheelInput.stopEvent = true;
    PollJobKeys();
    EXPECT_FALSE(HandwheelInput.stopEvent) << "the event is consumed";
    EXPECT_EQ(JobRunStateNumber(), 40);
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(Log().contains("(Jobstop HR)"));
    EXPECT_NE(Find("@B"), -1);
    EXPECT_FALSE(g_JobCompleted);
}

TEST_F(JobRunKeysTest, HandwheelOverrideCountsAreWorkedOffStepByStep)
{
    ParamTable[P_HANDRAD].value = 1;
    g_HandwheelPresent = true;
    StreamLongJob();
    HandwheelInput.spindleOverrideSteps = -1;
    HandwheelInput.feedOverrideSteps = 2;
    // One step per call, only while no override is pending, spindle first.
    std::vector<int32_t> requests;
    for (int i = 0; i < 10; ++i) {
        PollJobKeys();
        if (GetOverrideRequest() != 0)
            requests.push_back(GetOverrideRequest());
        ASSERT_TRUE(RunUntil([] { return GetOverrideRequest() == 0; }, 5000));
    }
    EXPECT_EQ(requests, (std::vector<int32_t>{-2, 1, 1}));
    ASSERT_TRUE(RunToEnd());
    EXPECT_NE(Find("@C95"), -1);
    EXPECT_NE(Find("@O110"), -1);
    EXPECT_EQ(g_FeedOverride, 110);

    // A reset brings the override back to 100 %.
    HandwheelInput.feedOverrideReset = true;
    PollJobKeys();
    EXPECT_FALSE(HandwheelInput.feedOverrideReset);
    EXPECT_EQ(HandwheelInput.feedOverrideSteps, -1) << "one step was worked off at once";
    EXPECT_EQ(GetOverrideRequest(), -1);
}

TEST_F(JobRunKeysTest, HandwheelStartAndStopChooseWhileHeld)
{
    ParamTable[P_HANDRAD].value = 1;
    ParamTable[P_RESUME].value = 1;
    g_HandwheelPresent = true;
    StreamLongJob();
    CancelJob();
    ASSERT_TRUE(RunToEnd());
    StartRun();
    ASSERT_TRUE(RunUntil([] { return JobRunStateNumber() == 80; }));
    HandwheelInput.stopEvent = true;  // held: stop means start again from the top
    PollJobKeys();
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(Log().contains("(Restart job)"));
}

struct TorchCase {
    int zhkena;
    std::vector<int> messages;
    int32_t request;     // g_ZCorrectionRequest afterwards
    bool released;       // g_ZCorrectionReleased afterwards
};

class JobRunTorchKeysTest : public JobRunKeysTest, public ::testing::WithParamInterface<TorchCase> {};

TEST_P(JobRunTorchKeysTest, HardwareKeysRequestZCorrection)
{
    const TorchCase& c = GetParam();
    g_TorchHeightControlOn = true;
    ParamTable[P_ZHKENA].value = c.zhkena;
    for (int m : c.messages)
        Message(m);
    EXPECT_EQ(g_ZCorrectionRequest, c.request);
    EXPECT_EQ(g_ZCorrectionReleased, c.released);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, JobRunTorchKeysTest,
    ::testing::Values(TorchCase{2, {555}, 1, false}, TorchCase{4, {556}, -1, false},
                      // Down held: up does not win.
                      TorchCase{5, {556, 555}, -1, false},
                      // Down released while up is held: up again.
                      TorchCase{2, {556, 555, 812}, 1, false},
                      // Both released: the release flag.
                      TorchCase{2, {555, 811}, 1, true}, TorchCase{2, {556, 812}, -1, true},
                      TorchCase{4, {555, 556, 811}, -1, false},
                      // Analog THC has no such keys.
                      TorchCase{3, {555}, 0, false}));

TEST_F(JobRunKeysTest, ThcFaultLongerThan900MsStopsTheJob)
{
    g_THCSwitchedOn = true;
    ParamTable[P_ZHKENA].value = 4;
    StreamLongJob();
    g_TorchHeightControlOn = true;  // switched on once streaming, without its macros
    Message(499);
    g_MsClock += 500;
    Message(755);  // a short fault clears
    g_MsClock += 1000;
    PollJobKeys();
    EXPECT_EQ(g_JobStopReason, 0);
    Message(499);
    g_MsClock += 901;
    PollJobKeys();
    EXPECT_EQ(g_JobStopReason, 2);
    EXPECT_EQ(JobRunStateNumber(), 40);
    EXPECT_TRUE(Log().contains("(THC, Fault)"));
}

TEST_F(JobRunKeysTest, ArcGoodLostLongerThan300MsStopsTheJob)
{
    g_THCSwitchedOn = true;
    g_ArcGoodAssigned = true;
    ParamTable[P_ZHKENA].value = 2;
    StreamLongJob();
    g_TorchHeightControlOn = true;  // switched on once streaming, without its macros
    Message(500);
    EXPECT_TRUE(g_ArcGoodOn);
    Message(756);
    g_MsClock += 300;
    PollJobKeys();
    EXPECT_EQ(g_JobStopReason, 0);
    g_MsClock += 1;
    PollJobKeys();
    EXPECT_EQ(g_JobStopReason, 1);
    EXPECT_FALSE(g_ArcGoodSeen);
    EXPECT_TRUE(Log().contains("(THC, Arcgood clear)"));
    EXPECT_EQ(JobRunStateNumber(), 40);
}

TEST_F(JobRunKeysTest, ArcGoodIsForgottenWhileTheThcIsOff)
{
    g_TorchHeightControlOn = true;
    g_ArcGoodAssigned = true;
    ParamTable[P_ZHKENA].value = 2;
    Message(500);
    EXPECT_TRUE(g_ArcGoodOn);
    EXPECT_FALSE(g_ArcGoodSeen) << "the THC is switched off";
}

TEST_F(JobRunKeysTest, ZCorrectionKeysActWhileHeld)
{
    g_TorchHeightControlOn = true;
    ParamTable[P_ZHKENA].value = 1;
    const int up = TheKeyAssignments().actionTable[35], down = TheKeyAssignments().actionTable[36];
    Message(up);
    EXPECT_EQ(g_ZCorrectionRequest, -1);
    Message(up + 128);
    EXPECT_EQ(g_ZCorrectionRequest, 0);
    Message(down);
    EXPECT_EQ(g_ZCorrectionRequest, 1);
    Message(down + 128);
    EXPECT_EQ(g_ZCorrectionRequest, 0);
    ParamTable[P_ZHKENA].value = 3;
    Message(down);
    EXPECT_EQ(g_ZCorrectionRequest, 0) << "not with the analog THC";
}

TEST_F(JobRunKeysTest, OverrideKeysRequestOverrides)
{
    const struct {
        int slot;
        int32_t request;
    } cases[] = {{31, 2}, {32, -2}, {33, 1}, {34, -1}};
    for (const auto& c : cases) {
        SetOverrideRequest(0);
        Message(TheKeyAssignments().actionTable[c.slot]);
        EXPECT_EQ(GetOverrideRequest(), c.request) << "slot " << c.slot;
    }
}

} // namespace
