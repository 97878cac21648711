// Surface digitizing against the built-in controller engine: the probe is
// input 221 on a simulated pin that switches on when Z has gone down to the
// surface.
#include "EngineMotionFixture.h"
#include "core/Registry.h"
#include "engine/EngineNumbers.h"
#include "sequences/digitizing/MessenZustand.h"

namespace {

// Runs one whole digitizing pass through the sequence and the built-in engine, with a plain array
// behind the window interface. The fixture wires input 221 to the simulated pin and installs the
// sequence; the test then enters the mode, waits for idle, fills in the fields and starts the run.
// Ticking drives the simulated Z down until its step position switches the probe, and the heights
// land in the shared grid, which is checked and written to a file.
constexpr int kMessenProbeInput = 221;
constexpr int kProbePin = 13;

struct Fields : MessView {
    int32_t fields[MESS_FIELD_COUNT] = {};
    void SetField(MessField f, int32_t value) override { fields[f] = value; }
    int32_t Field(MessField f) const override { return fields[f]; }
    bool Meander() const override { return true; }
    void SetChecks(bool, bool, bool) override {}
    void EnableButtons(unsigned, bool) override {}
    void ShowPosition(int, const QString&) override {}
    void ShowProgress(const QString&) override {}
    void SetLed(bool) override {}
    void Close() override {}
};

class MessenEngineTest : public EngineMotionTest {
protected:
    // The sequence waits for the motion-finished byte and the probe's edges.
    MessenEngineTest()
    {
        // Set in the constructor because that runs before SetUp, so both values are in place when
        // the base fixture starts up.
        positionReports = 1;
        singleByteEvents = 1;
    }
    void MapInputs() override { MapInput(kMessenProbeInput, kPortStatus, kPin13Bit, 0); }
    void SetUp() override
    {
        EngineMotionTest::SetUp();
        ResetMessen();
        TheMessGrid() = MessGrid();
        InstallMessen();
        SetMessView(&view);
    }
    void TearDown() override
    {
        // The view is a member of the fixture, so its pointer is withdrawn before the fixture is
        // destroyed.
        SetMessView(nullptr);
        ResetMessen();
        EngineMotionTest::TearDown();
    }
    Fields view;
};

TEST_F(MessenEngineTest, ThreeByTwoGridIsProbedAndSaved)
{
    ASSERT_TRUE(IsInputMapped(kMessenProbeInput));
    ParamTable[P_REFPOSZ].value = 0;
    ParamTable[P_MZ].value = 3000;
    ParamTable[P_AC].value = 1;
    // The surface 400 µm below the start height; the retract of 1 mm clears it.
    constexpr int32_t kSurface = 400;
    SimulatedSwitch surface(kProbePin, 2, UnitsToSteps(kSurface, 2), true);
    Zustand(ZUSTAND_PUSH, MODE_DIGITIZE);
    for (int i = 0; i < 5000 && MessenState() != MESS_IDLE; ++i)
        Tick();
    ASSERT_EQ(MessenState(), MESS_IDLE);
    // Filled in only once the start-up is idle, because entering the mode writes fields itself. 0
    // to 200 and 0 to 100 in steps of 100 give 3 x 2 = 6 points.
    view.fields[MESS_FIELD_X_MIN] = view.fields[MESS_FIELD_Y_MIN] = 0;
    view.fields[MESS_FIELD_X_MAX] = 200;
    view.fields[MESS_FIELD_Y_MAX] = 100;
    view.fields[MESS_FIELD_X_DIFF] = view.fields[MESS_FIELD_Y_DIFF] = 100;
    view.fields[MESS_FIELD_Z_INIT] = 0;
    view.fields[MESS_FIELD_Z_REL] = 1000;
    view.fields[MESS_FIELD_SPEED] = 5000;
    MessenStart();
    for (int i = 0; i < 60000 && MessenState() != MESS_IDLE; ++i)
        Tick();
    ASSERT_EQ(MessenState(), MESS_IDLE) << "state " << MessenState();
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    EXPECT_EQ(Count("$E88"), 6);
    EXPECT_EQ(Count("@B"), 6) << "every point was touched";
    const MessGrid& g = TheMessGrid();
    ASSERT_TRUE(g.Complete());
    ASSERT_EQ(g.z.size(), 6u);
    for (int32_t z : g.z) {
        EXPECT_GE(z, kSurface) << "touched the surface";
        // A probe that never switched would let Z run on towards 3000, so a bound of 900 tells a
        // touch from the depth limit.
        EXPECT_LT(z, kSurface + 500) << "braked there, far from the depth limit";
    }
    const QString path = home.file("surface.MES");
    ASSERT_TRUE(WriteMesFile(g, path));
    EXPECT_EQ(ReadWholeFile(path).count('\n'), 7);
}

} // namespace
