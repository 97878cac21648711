// The surface-block probe against the built-in controller engine: the probe
// input 221 is a simulated pin that a thread raises once Z has gone down far
// enough, as the block would.
#include "EngineMotionFixture.h"
#include "core/ModeRegistry.h"
#include "sequences/manual/Manual.h"
#include "link/MachineStatus.h"
#include "core/Settings.h"

namespace {

constexpr int kProbeInput = 221;

class ManualEngineProbeTest : public EngineMotionTest {
protected:
    // Position reports with the motion-finished byte; the probe input's edges.
    ManualEngineProbeTest()
    {
        positionReports = 1;
        singleByteEvents = 1;
    }
    void MapInputs() override { MapInput(kProbeInput, kPortStatus, kPin10Bit, 0); }
    void SetUp() override
    {
        EngineMotionTest::SetUp();
        ResetManual();
        InstallManual();
        LinkMachineStatus().hasSurfaceProbe = true;
        LinkMachineStatus().controllerUsb = 0;
        ParamTable[P_SURBL].value = 5000;
        // Quick moves: the slow Z speed probes, the fast one lifts.
        ParamTable[P_GM2Z].value = 20000;
        ParamTable[P_GM1Z].value = 50000;
        ChangeSettings().Resend(Resend::Speeds);
    }
    void TearDown() override
    {
        ResetManual();
        UnregisterMode(MODE_MANUAL);
        LinkMachineStatus().hasSurfaceProbe = false;
        ChangeSettings().Resend(Resend::Speeds, false);
        EngineMotionTest::TearDown();
    }
    bool TickUntilState(int32_t state, int limit)
    {
        for (int i = 0; i < limit; ++i) {
            if (TheManual().state == state)
                return true;
            Tick();
        }
        return false;
    }
};

TEST_F(ManualEngineProbeTest, ContactOnTheSimulatedPinStopsTheProbeAndSetsZ)
{
    Zustand(ZUSTAND_PUSH, MODE_MANUAL);
    ASSERT_TRUE(TickUntilState(MAN_READY, 5000)) << TheManual().state;
    std::atomic<int32_t> touchedAt{0};
    auto block = std::make_unique<MachineSimulation>(
        [&] {
            const int32_t z = GetEngineAxisPosition(2);
            const bool on = z >= 40;
            if (on && touchedAt.load() == 0)
                touchedAt.store(z);
            SetSimInputPin(10, on ? 1 : 0);
        },
        [] { SetSimInputPin(10, 0); });
    MoveTo(20);
    EXPECT_EQ(TheManual().state, MAN_SURFACE_PROBE);
    // Through the probe and the lift back to READY.
    bool left = false;
    for (int i = 0; i < 20000 && !(left && TheManual().state == MAN_READY); ++i) {
        Tick();
        left = left || TheManual().state != MAN_READY;
    }
    block.reset();
    EXPECT_EQ(TheManual().state, MAN_READY);
    EXPECT_NE(touchedAt.load(), 0);
    EXPECT_TRUE(Errors().empty());
    // The contact height stays far short of the probe's full length, and the
    // lift went at least 5 mm back up from it.
    const int32_t contact = Param(P_UZ) - 5000;
    EXPECT_GT(contact, 0);
    EXPECT_LT(contact, 999999 / 2);
    EXPECT_LE(TheMachineState().machinePosZ, contact - 5000);
}

} // namespace
