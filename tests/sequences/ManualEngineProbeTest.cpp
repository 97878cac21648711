// The surface-block probe against the built-in controller engine: the probe
// input 221 is a simulated pin that a thread raises once Z has gone down far
// enough, as the block would.
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "MotionFixture.h"
#include "core/ModeRegistry.h"
#include "engine/EngineCore.h"
#include "engine/EngineParams.h"
#include "engine/PointMode.h"
#include "engine/SignalMap.h"
#include "engine/StepRing.h"
#include "sequences/manual/Manual.h"

namespace {

constexpr int kPortStatus = 889;
constexpr int kPin10Bit = 6;
constexpr int kProbeInput = 221;

class ManualEngineProbeTest : public MotionTest {
protected:
    std::unique_ptr<ByteRoute> MakeRoute() override
    {
        EXPECT_TRUE(engineDir.isValid());
        SetEngineWorkDir(engineDir.path().toStdString());
        RestoreEngineParamDefaults();
        SetParameterDefaults();
        ClearSignalMap();
        MapInput(kProbeInput, kPortStatus, kPin10Bit, 0);
        // Position reports with the motion-finished byte; the probe input's edges.
        for (const auto& [name, value] : {std::pair{"PS", 1}, {"RQ", 1}, {"SQ", 1}})
            SetEngineParam(value, FindEngineParam(name));
        EXPECT_EQ(SaveControllerParameters(), 1);
        EngineSetHostClosing(false);
        return std::make_unique<EngineRoute>();
    }
    void AdvanceClock() override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        g_MsClock = 1000 + std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - started)
                               .count();
    }
    void SetUp() override
    {
        MotionTest::SetUp();
        started = std::chrono::steady_clock::now();
        ASSERT_TRUE(link->Open(0, 0));
        {
            std::lock_guard hold(EngineCycleLock());
            for (int axis = 0; axis < 4; ++axis) {
                SetEngineAxisPosition(axis, 0);
                g_AxisSteps[axis] = g_AxisUnits[axis] = 0;
            }
        }
        ResetManual();
        InstallManual();
        g_HasSurfaceProbe = true;
        g_ControllerUsb = 0;
        ParamTable[P_SURBL].value = 5000;
        // Quick moves: the slow Z speed probes, the fast one lifts.
        ParamTable[P_GM2Z].value = 20000;
        ParamTable[P_GM1Z].value = 50000;
        g_ResendSpeeds = 1;
    }
    void TearDown() override
    {
        ResetManual();
        UnregisterMode(MODE_MANUAL);
        g_HasSurfaceProbe = false;
        g_ResendSpeeds = 0;
        link->Close();
        SetEngineWorkDir("");
        MotionTest::TearDown();
    }
    bool TickUntilState(int32_t state, int limit)
    {
        for (int i = 0; i < limit; ++i) {
            if (g_ManualState == state)
                return true;
            Tick();
        }
        return false;
    }

    QTemporaryDir engineDir;
    std::chrono::steady_clock::time_point started;
};

TEST_F(ManualEngineProbeTest, ContactOnTheSimulatedPinStopsTheProbeAndSetsZ)
{
    Zustand(ZUSTAND_PUSH, MODE_MANUAL);
    ASSERT_TRUE(TickUntilState(MAN_READY, 5000)) << g_ManualState;
    std::atomic<bool> stop{false};
    std::atomic<int32_t> touchedAt{0};
    std::thread block([&] {
        while (!stop.load()) {
            const int32_t z = GetEngineAxisPosition(2);
            const bool on = z >= 40;
            if (on && touchedAt.load() == 0)
                touchedAt.store(z);
            SetSimInputPin(10, on ? 1 : 0);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        SetSimInputPin(10, 0);
    });
    MoveTo(20);
    EXPECT_EQ(g_ManualState, MAN_SURFACE_PROBE);
    // Through the probe and the lift back to READY.
    bool left = false;
    for (int i = 0; i < 20000 && !(left && g_ManualState == MAN_READY); ++i) {
        Tick();
        left = left || g_ManualState != MAN_READY;
    }
    stop.store(true);
    block.join();
    EXPECT_EQ(g_ManualState, MAN_READY);
    EXPECT_NE(touchedAt.load(), 0);
    EXPECT_TRUE(Errors().empty());
    // The contact height stays far short of the probe's full length, and the
    // lift went at least 5 mm back up from it.
    const int32_t contact = Param(P_UZ) - 5000;
    EXPECT_GT(contact, 0);
    EXPECT_LT(contact, 999999 / 2);
    EXPECT_LE(g_MachinePosZ, contact - 5000);
}

} // namespace
