// The machine's own start input in manual mode, against the built-in
// controller engine: the engine reports the input's edge as a message line,
// the link queues it and the key timer hands it to manual mode.
#include "EngineMotionFixture.h"
#include "core/ModeRegistry.h"
#include "link/MessageQueue.h"
#include "sequences/manual/Manual.h"
#include "core/Settings.h"

namespace {

constexpr int kStartInput = 179;  // reported as message 552 when it turns active

class ManualEngineKeysTest : public EngineMotionTest {
protected:
    ManualEngineKeysTest() { positionReports = 1; }
    void MapInputs() override { MapInput(kStartInput, kPortStatus, kPin12Bit, 0); }
    void SetUp() override
    {
        EngineMotionTest::SetUp();
        ResetManual();
        InstallManual();
        ParamTable[P_GM1X].value = 40000;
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

TEST_F(ManualEngineKeysTest, TheStartInputEndsManualModeOnceTheMoveHasEnded)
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

} // namespace
