// Keys, handwheel and torch signals while a job runs (PollJobKeys).
#include <gtest/gtest.h>

#include "JobRunFixture.h"
#include "core/KeyState.h"
#include "core/MachineStatusView.h"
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
        // Handwheel events and counts are global and stay until consumed, so leftovers would act
        // on the next run.
        TheKeyState().handwheelInput = HandwheelBlock();
        TheKeyState().handwheelPresent = false;
        LinkMachineStatus().torchHeightControlOn = false;
        TheMakro().thcSwitchedOn = false;
        TheJobRun().arcGoodAssigned = TheJobRun().arcGoodOn = TheJobRun().arcGoodSeen = false;
        // Which torch key is held is remembered between messages and decides the result of the
        // next one, so both start released.
        SetTorchKeyHeld(555, false);
        SetTorchKeyHeld(556, false);
        TheJobRun().zCorrectionRequest = 0;
        TheJobRun().zCorrectionReleased = false;
        TheJobRun().jobStopReason = 0;
        for (int i = 0; i < KEY_ACTION_SLOTS; ++i)
            TheKeyAssignments().actionTable[i] = i + 1;
    }
    void TearDown() override
    {
        TheKeyState().handwheelInput = HandwheelBlock();
        TheKeyState().handwheelPresent = false;
        LinkMachineStatus().torchHeightControlOn = false;
        TheMakro().thcSwitchedOn = false;
        TheJobRun().arcGoodAssigned = false;
        JobRunTest::TearDown();
    }

    void StreamLongJob()
    {
        // With 400 moves and a wait for only 30 blocks, most of the job is still unsent when the
        // test steps in.
        LoadDataJob(ContourJob(400));
        StartRun();
        ASSERT_TRUE(RunUntil([&] { return controller->blocks >= 30; }));
    }

    void Message(int code)
    {
        // Queued and polled at once, so the effect can be checked without a tick and without a
        // running job.
        AppendMessage(code);
        PollJobKeys();
    }
};

TEST_F(JobRunKeysTest, HandwheelStopEndsTheRun)
{
    ParamTable[P_HANDRAD].value = 1;
    TheKeyState().handwheelPresent = true;
    StreamLongJob();
    TheKeyState().handwheelInput.stopEvent = true;
    PollJobKeys();
    EXPECT_FALSE(TheKeyState().handwheelInput.stopEvent) << "the event is consumed";
    // The poll itself moves the run to state 40; the halt line "@B" is looked for only after the
    // end.
    EXPECT_EQ(JobRunStateNumber(), 40);
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(Log().contains("(Jobstop HR)"));
    EXPECT_NE(Find("@B"), -1);
    EXPECT_FALSE(TheJobRun().jobCompleted);
}

TEST_F(JobRunKeysTest, HandwheelOverrideCountsAreWorkedOffStepByStep)
{
    ParamTable[P_HANDRAD].value = 1;
    TheKeyState().handwheelPresent = true;
    StreamLongJob();
    // One spindle step down gives request -2, two feed steps up give 1 and 1. At 5 percent each
    // that ends at spindle 95 and feed 110.
    TheKeyState().handwheelInput.spindleOverrideSteps = -1;
    TheKeyState().handwheelInput.feedOverrideSteps = 2;
    // One step per call, only while no override is pending, spindle first.
    std::vector<int32_t> requests;
    for (int i = 0; i < 10; ++i) {
        PollJobKeys();
        if (GetOverrideRequest() != 0)
            requests.push_back(GetOverrideRequest());
        // The next step is taken only once the run has worked off this request, so each round has
        // to wait for it.
        ASSERT_TRUE(RunUntil([] { return GetOverrideRequest() == 0; }, 5000));
    }
    EXPECT_EQ(requests, (std::vector<int32_t>{-2, 1, 1}));
    ASSERT_TRUE(RunToEnd());
    EXPECT_NE(Find("@C95"), -1);
    EXPECT_NE(Find("@O110"), -1);
    EXPECT_EQ(LinkMachineStatus().feedOverride, 110);

    // A reset brings the override back to 100 %.
    TheKeyState().handwheelInput.feedOverrideReset = true;
    // From 110 percent it takes two steps of 5 down to 100. The poll turns the first into request
    // -1 at once, which leaves -1 in the count.
    PollJobKeys();
    EXPECT_FALSE(TheKeyState().handwheelInput.feedOverrideReset);
    EXPECT_EQ(TheKeyState().handwheelInput.feedOverrideSteps, -1) << "one step was worked off at once";
    EXPECT_EQ(GetOverrideRequest(), -1);
}

TEST_F(JobRunKeysTest, HandwheelStartAndStopChooseWhileHeld)
{
    ParamTable[P_HANDRAD].value = 1;
    ParamTable[P_RESUME].value = 1;
    TheKeyState().handwheelPresent = true;
    StreamLongJob();
    // The first run is stopped on the way so that the second start finds a position and holds.
    CancelJob();
    ASSERT_TRUE(RunToEnd());
    StartRun();
    ASSERT_TRUE(RunUntil([] { return JobRunStateNumber() == 80; }));
    TheKeyState().handwheelInput.stopEvent = true;  // held: stop means start again from the top
    PollJobKeys();
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(Log().contains("(Restart job)"));
}

// One row: the torch height mode, the key messages in order, and what they must leave behind. Code
// 555 asks for 1 and 556 for -1; the release code is the press code plus 256, so 811 and 812.
struct TorchCase {
    int zhkena;
    std::vector<int> messages;
    int32_t request;     // TheJobRun().zCorrectionRequest afterwards
    bool released;       // TheJobRun().zCorrectionReleased afterwards
};

class JobRunTorchKeysTest : public JobRunKeysTest, public ::testing::WithParamInterface<TorchCase> {};

TEST_P(JobRunTorchKeysTest, HardwareKeysRequestZCorrection)
{
    const TorchCase& c = GetParam();
    // No job is loaded here: the request is worked out by the poll alone.
    LinkMachineStatus().torchHeightControlOn = true;
    ParamTable[P_ZHKENA].value = c.zhkena;
    for (int m : c.messages)
        Message(m);
    EXPECT_EQ(TheJobRun().zCorrectionRequest, c.request);
    EXPECT_EQ(TheJobRun().zCorrectionReleased, c.released);
}

// In the row 556, 555, 812 the request is first -1, stays -1 while both are held, and becomes 1
// when 556 is released. After the last release the request keeps its value and only the flag tells
// that no key is held.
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
    TheMakro().thcSwitchedOn = true;
    ParamTable[P_ZHKENA].value = 4;
    StreamLongJob();
    LinkMachineStatus().torchHeightControlOn = true;  // switched on once streaming, without its macros
    Message(499);
    // The clock is moved without ticks, so the run itself does not advance and only the fault's
    // duration counts. 500 ms is below the limit.
    TheProtocolLog().msClock += 500;
    Message(755);  // a short fault clears
    TheProtocolLog().msClock += 1000;
    PollJobKeys();
    EXPECT_EQ(TheJobRun().jobStopReason, 0);
    // Timing starts afresh with this message: the earlier 500 ms are not added, and 901 ms are
    // enough by themselves.
    Message(499);
    TheProtocolLog().msClock += 901;
    PollJobKeys();
    EXPECT_EQ(TheJobRun().jobStopReason, 2);
    EXPECT_EQ(JobRunStateNumber(), 40);
    EXPECT_TRUE(Log().contains("(THC, Fault)"));
}

TEST_F(JobRunKeysTest, ArcGoodLostLongerThan300MsStopsTheJob)
{
    TheMakro().thcSwitchedOn = true;
    TheJobRun().arcGoodAssigned = true;
    ParamTable[P_ZHKENA].value = 2;
    StreamLongJob();
    LinkMachineStatus().torchHeightControlOn = true;  // switched on once streaming, without its macros
    Message(500);
    EXPECT_TRUE(TheJobRun().arcGoodOn);
    // Code 756 is the loss of signal 500, and the time runs from here. Exactly 300 ms is still
    // accepted; one more millisecond stops the job with reason 1.
    Message(756);
    TheProtocolLog().msClock += 300;
    PollJobKeys();
    EXPECT_EQ(TheJobRun().jobStopReason, 0);
    TheProtocolLog().msClock += 1;
    PollJobKeys();
    EXPECT_EQ(TheJobRun().jobStopReason, 1);
    EXPECT_FALSE(TheJobRun().arcGoodSeen);
    EXPECT_TRUE(Log().contains("(THC, Arcgood clear)"));
    EXPECT_EQ(JobRunStateNumber(), 40);
}

TEST_F(JobRunKeysTest, ArcGoodIsForgottenWhileTheThcIsOff)
{
    LinkMachineStatus().torchHeightControlOn = true;
    TheJobRun().arcGoodAssigned = true;
    ParamTable[P_ZHKENA].value = 2;
    // The signal's state is followed in any case, but it is noted as seen only while thcSwitchedOn
    // is set, which SetUp has cleared.
    Message(500);
    EXPECT_TRUE(TheJobRun().arcGoodOn);
    EXPECT_FALSE(TheJobRun().arcGoodSeen) << "the THC is switched off";
}

TEST_F(JobRunKeysTest, ZCorrectionKeysActWhileHeld)
{
    LinkMachineStatus().torchHeightControlOn = true;
    ParamTable[P_ZHKENA].value = 1;
    // Slots 35 and 36 hold codes 36 and 37, and a release adds 128, giving 164 and 165. Slot 35
    // asks for -1 and slot 36 for 1.
    const int up = TheKeyAssignments().actionTable[35], down = TheKeyAssignments().actionTable[36];
    Message(up);
    EXPECT_EQ(TheJobRun().zCorrectionRequest, -1);
    Message(up + 128);
    // A release clears the request directly, unlike the torch keys, which keep it and raise a
    // flag.
    EXPECT_EQ(TheJobRun().zCorrectionRequest, 0);
    Message(down);
    EXPECT_EQ(TheJobRun().zCorrectionRequest, 1);
    Message(down + 128);
    EXPECT_EQ(TheJobRun().zCorrectionRequest, 0);
    ParamTable[P_ZHKENA].value = 3;
    Message(down);
    EXPECT_EQ(TheJobRun().zCorrectionRequest, 0) << "not with the analog THC";
}

TEST_F(JobRunKeysTest, OverrideKeysRequestOverrides)
{
    const struct {
        int slot;
        int32_t request;
    } cases[] = {{31, 2}, {32, -2}, {33, 1}, {34, -1}};
    for (const auto& c : cases) {
        // Cleared first, so that each row sees only the request of its own key.
        SetOverrideRequest(0);
        Message(TheKeyAssignments().actionTable[c.slot]);
        EXPECT_EQ(GetOverrideRequest(), c.request) << "slot " << c.slot;
    }
}

} // namespace
