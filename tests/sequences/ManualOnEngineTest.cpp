// Manual mode against the built-in controller engine: the moves to the park
// position and the zero point end where they should, and the machine's own
// start input, which the engine reports as a message line that the link
// queues and the key timer hands to manual mode, ends the mode.
#include "EngineMotionFixture.h"
#include "core/ModeRegistry.h"
#include "link/MessageQueue.h"
#include "sequences/manual/Manual.h"
#include "core/Settings.h"

namespace {

constexpr int kStartInput = 179;  // reported as message 552 when it turns active

class ManualOnEngineTest : public EngineMotionTest {
protected:
    ManualOnEngineTest() { positionReports = 1; }
    void MapInputs() override { MapInput(kStartInput, kPortStatus, kPin12Bit, 0); }
    void SetUp() override
    {
        EngineMotionTest::SetUp();
        ResetManual();
        InstallManual();
        ParamTable[P_GM1X].value = 40000;
        ParamTable[P_GM1Y].value = 40000;
        ParamTable[P_GM1Z].value = 40000;
        ChangeSettings().Resend(Resend::Speeds);
    }
    void TearDown() override
    {
        SetSimInputPin(12, 0);
        ResetManual();
        UnregisterMode(MODE_MANUAL);
        ChangeSettings().Resend(Resend::Speeds, false);
        EngineMotionTest::TearDown();
    }
    // One millisecond of played time; the key timer runs every 50.
    void Step()
    {
        Tick();
        if (++elapsed % 50 == 0 && TheModes().currentMode == MODE_MANUAL)
            RunModeKeys(KeyPath::Full);
    }
    bool StepUntilState(int32_t state, int limit)
    {
        for (int i = 0; i < limit; ++i) {
            if (TheManual().state == state)
                return true;
            Step();
        }
        return false;
    }

    int elapsed = 0;
};

TEST_F(ManualOnEngineTest, TheStartInputEndsManualModeOnceTheMoveHasEnded)
{
    Zustand(ZUSTAND_PUSH, MODE_MANUAL);
    ASSERT_TRUE(StepUntilState(MAN_READY, 5000)) << TheManual().state;
    ParamTable[P_UX].value = 2000;
    MoveTo(2);
    ASSERT_EQ(TheManual().state, MAN_MOVE);
    SetSimInputPin(12, 1);
    int leftAt = -1;
    for (int i = 0; i < 20000 && leftAt < 0; ++i) {
        Step();
        if (TheModes().currentMode != MODE_MANUAL)
            leftAt = i;
    }
    ASSERT_GE(leftAt, 0);
    EXPECT_FALSE(ModeOnStack(MODE_MANUAL));
    EXPECT_TRUE(Errors().empty());
    // The move went all the way before the mode ended.
    EXPECT_EQ(TheMachineState().machinePosX, 2000);
    // The main window finds the start key after manual mode.
    EXPECT_EQ(PopMessage(), 552);
    EXPECT_EQ(PopMessage(), 0);
}

// Park position and back to a zero point set on the way: the engine carries
// out the lines and the positions read back are the targets.
TEST_F(ManualOnEngineTest, MovesEndAtTheParkPositionAndTheZeroPoint)
{
    ParamTable[P_PX].value = 3000;
    ParamTable[P_PY].value = -2000;
    ParamTable[P_PZ].value = -4000;
    ParamTable[P_WLENA].value = 0;
    Zustand(ZUSTAND_PUSH, MODE_MANUAL);
    ASSERT_TRUE(StepUntilState(MAN_READY, 5000)) << TheManual().state;
    MoveTo(5);
    ASSERT_EQ(TheManual().state, MAN_MOVE);
    ASSERT_TRUE(StepUntilState(MAN_READY, 20000)) << TheManual().state;
    EXPECT_EQ(TheMachineState().machinePosX, 3000);
    EXPECT_EQ(TheMachineState().machinePosY, -2000);
    EXPECT_EQ(TheMachineState().machinePosZ, -4000);
    SetZeropoint(1);
    EXPECT_EQ(Param(P_UX), 3000);
    EXPECT_EQ(Param(P_UY), -2000);
    ParamTable[P_PX].value = ParamTable[P_PY].value = 0;
    MoveTo(6);
    ASSERT_TRUE(StepUntilState(MAN_READY, 20000)) << TheManual().state;
    EXPECT_EQ(TheMachineState().machinePosX, 0);
    EXPECT_EQ(TheMachineState().machinePosY, 0);
    MoveTo(1);
    ASSERT_TRUE(StepUntilState(MAN_READY, 20000)) << TheManual().state;
    EXPECT_EQ(TheMachineState().machinePosX, 3000);
    EXPECT_EQ(TheMachineState().machinePosY, -2000);
    EXPECT_EQ(TheMachineState().machinePosZ, -4000);
    EXPECT_TRUE(Errors().empty());
}

} // namespace
