// The signal test against the built-in controller engine: the engine answers
// the assignment queries from its signal map and the input polls from its
// simulated pins.
#include "EngineMotionFixture.h"
#include "core/MachineStatusView.h"
#include "link/ControllerIdentity.h"
#include "sequences/special/Sonder.h"
#include "sequences/special/SonderViews.h"
#include "link/MachineStatus.h"

namespace {

constexpr int kSonderProbeInput = 221;

// Stands in for the modal window: ShowModal loops until EndModal sets the flag, pumping a tick and
// then running the test's script. The flag is checked again after the pump because the pump itself
// may close the window. The tick limit keeps a window that never closes from hanging the test.
struct OpenWindow : SonderWindow {
    std::function<void()> pump;
    std::function<void(int)> script;
    bool ended = false;
    void ShowModal() override
    {
        for (int tick = 1; !ended && tick < 20000; ++tick) {
            pump();
            if (!ended)
                script(tick);
        }
    }
    void EndModal() override { ended = true; }
    void Refresh() override {}
};

class SonderEngineTest : public EngineMotionTest {
protected:
    // Only the probe input gets a pin here, which is why its row is live while the X row shows
    // grey.
    void MapInputs() override { MapInput(kSonderProbeInput, kPortStatus, kPin10Bit, 0); }
    void SetUp() override
    {
        EngineMotionTest::SetUp();
        ResetSonder();
        InstallSonder();
        LinkMachineStatus().drivesNotReady = false;
        LinkMachineStatus().extendedIoAvailable = false;
        SonderViews views;
        views.signalTest = [this](SignalTestModel& m) {
            // The address is kept for the scripts, which read the rows while the window is open.
            model = &m;
            auto w = std::make_unique<OpenWindow>();
            w->pump = [this] {
                Tick();
                if (ticks % 10 == 0)
                    SonderCloseFinishedForms();
            };
            // Looks up the fixture's script at each call, so a test can set it after SetUp, but
            // must do so before the window opens.
            w->script = [this](int tick) { script(tick); };
            return w;
        };
        SetSonderViews(views);
    }
    void TearDown() override
    {
        // The pin goes back to 0 so that the level set by a test does not carry over to the next
        // one. The views are cleared because their lambda holds this fixture.
        SetSimInputPin(10, 0);
        SetSonderViews({});
        ResetSonder();
        EngineMotionTest::TearDown();
    }

    SignalTestModel* model = nullptr;
    std::function<void(int)> script;
};

TEST_F(SonderEngineTest, TheProbeLedFollowsItsSimulatedPin)
{
    std::vector<bool> seen;
    bool probeGrey = true, xGrey = false;
    // The lamp is read at tick 200, the pin rises at 201 and the lamp is read again at 600, which
    // leaves the polls time to bring the new level in. A window that closes early leaves fewer
    // than two values in seen and fails the comparison.
    script = [&](int tick) {
        if (tick == 1) {
            probeGrey = model->rows[17].silver;
            xGrey = model->rows[0].silver;
        }
        if (tick == 200)
            seen.push_back(model->rows[17].on);
        if (tick == 201)
            SetSimInputPin(10, 1);
        if (tick == 600)
            seen.push_back(model->rows[17].on);
        if (tick == 601)
            SignalTestFinish();
    };
    TheSonder().function = 2;
    Zustand(ZUSTAND_PUSH, MODE_SPECIAL_FUNCTION);
    // Ticks until the mode stack is idle again; the bound turns a stuck sequence into a failure
    // that prints its state.
    for (int i = 0; i < 20000 && TheModes().currentMode != MODE_IDLE; ++i) {
        Tick();
        if (ticks % 10 == 0)
            SonderCloseFinishedForms();
    }
    ASSERT_EQ(TheModes().currentMode, MODE_IDLE) << "state " << GetSonderState();
    EXPECT_FALSE(probeGrey);
    EXPECT_TRUE(xGrey);
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_TRUE(Errors().empty());
}

} // namespace
