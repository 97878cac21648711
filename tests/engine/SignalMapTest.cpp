// The signal map over the simulated port bytes.
#include <gtest/gtest.h>

#include "EngineCore.h"
#include "EngineParams.h"
#include "EngineTimer.h"
#include "SignalMap.h"
#include "StepRing.h"
#include "Engine.h"

namespace {

// These tests map logical inputs and outputs to port bits and check both directions. For inputs, a
// simulated pin changes the port byte, ReadInputPorts carries it through inversion and debounce,
// and IsInputActive, InputRose or InputFell give the result. For outputs, SetOutput changes the
// logical state and WriteOutputPorts builds the port image from it. All tests share
// ProcessEngine(), so the fixture puts map, parameters, clock and ring back around each one.
class SignalMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RestoreEngineParamDefaults();
        // With no debounce time a single SetPin is enough to change an input; the debounce test
        // sets its own 50.
        ProcessEngine().EngineParamTable[EP_PZEIT].value = 0;
        // The debounce counts the engine's milliseconds: the test moves them.
        ASSERT_TRUE(SetEngineClockDriven(true));
        // The simulated pins need the ring block: without one SimInputByte stays 0 whatever pin is
        // set.
        ASSERT_TRUE(StepRingCreate());
        ClearSignalMap();
    }
    void TearDown() override
    {
        // The ring must be gone afterwards, because StepRingAbsent asserts that none exists.
        StepRingFree();
        ClearSignalMap();
        RestoreEngineParamDefaults();
        SetEngineClockDriven(false);
    }
    void SetPin(int pin, bool on)
    {
        SetSimInputPin(pin, on ? 1 : 0);
        // The clock is brought up to date before the ports are read, since the debounce measures
        // against it.
        UpdateEngineClock();
        ReadInputPorts();
    }
};

} // namespace

TEST_F(SignalMapTest, HardwareInversionsAreAppliedAndUndone)
{
    struct Case {
        bool output;
        int n, port, bit, invert;
        int storedIdle;   // the mask when stored inverted
        int backPort;
    };
    // The port's own inversion and the requested one cancel out. Bit 7 of 889 with invert 0 is
    // stored with the mask 1 << 7 = 128, but bit 7 of 633 with invert 1 is stored with 0. Reading
    // the map back must give the requested invert, and the port as its short code.
    const Case cases[] = {
        {false, 239, 889, 7, 0, 128, 1},   // status bit 7 is inverted by the port
        {false, 239, 889, 6, 0, 0, 1},
        {false, 5, 633, 7, 1, 0, 2},
        {false, 6, 3, 7, 0, 0, 3},         // port 3 has no inversion
        {true, 242, 890, 2, 0, 0, 1},
        {true, 242, 890, 0, 0, 1, 1},      // control bits 0, 1 and 3 are
        {true, 243, 634, 3, 1, 0, 2},
    };
    for (const Case& c : cases) {
        ClearSignalMap();
        // The reference is taken before the mapping call, so that call has to fill in this very
        // entry.
        const SignalMapEntry& e = c.output ? ProcessEngine().g_OutputMap[c.n] : ProcessEngine().g_InputMap[c.n];
        EXPECT_EQ(c.output ? MapOutput(c.n, c.port, c.bit, c.invert) : MapInput(c.n, c.port, c.bit, c.invert), 0);
        EXPECT_EQ(e.idle, c.storedIdle) << c.n << " " << c.port << " bit " << c.bit;
        // The -1 values make a result that was never written fail the checks below.
        int port = -1, bit = -1, invert = -1;
        EXPECT_EQ(c.output ? GetOutputMap(c.n, &port, &bit, &invert) : GetInputMap(c.n, &port, &bit, &invert), 1);
        EXPECT_EQ(port, c.backPort);
        EXPECT_EQ(bit, c.bit);
        EXPECT_EQ(invert, c.invert);
    }
}

TEST_F(SignalMapTest, PortCodesOutsideTheMapUnmap)
{
    for (int port : {0, 5, 890, 378}) {
        // A valid mapping comes first, so the bad port code has to remove it and not merely be
        // ignored.
        MapInput(7, 1, 3, 0);
        MapInput(7, port, 3, 0);
        EXPECT_FALSE(IsInputMapped(7)) << port;
    }
    MapOutput(8, 889, 1, 0);   // an input alias is no output port
    EXPECT_FALSE(IsOutputMapped(8));
}

TEST_F(SignalMapTest, SimulatedPinsDriveInputs)
{
    MapInput(10, 889, 6, 0);   // pin 10
    MapInput(11, 889, 7, 0);   // pin 11, inverted by the port
    MapInput(12, 889, 3, 1);   // pin 15, inverted
    // Pins 11 and 15 are still low, so the two inverted inputs are already active.
    SetPin(10, false);
    EXPECT_FALSE(IsInputActive(10));
    EXPECT_TRUE(IsInputActive(11));
    EXPECT_TRUE(IsInputActive(12));
    SetPin(10, true);
    SetPin(11, true);
    SetPin(15, true);
    EXPECT_TRUE(IsInputActive(10));
    EXPECT_FALSE(IsInputActive(11));
    EXPECT_FALSE(IsInputActive(12));
    // The byte shows the raw pin levels, all three high, whatever the inversions make of them.
    EXPECT_EQ(SimInputByte(1), 0x40 | 0x80 | 0x08);
    EXPECT_FALSE(IsInputActive(13)) << "unmapped inputs are inactive";
}

TEST_F(SignalMapTest, DebounceKeepsShortPulsesOut)
{
    ProcessEngine().EngineParamTable[EP_PZEIT].value = 50;
    MapInput(10, 1, 6, 0);
    SetPin(10, false);
    AdvanceEngineClock(60);
    // The level has now been stable for 60 ms, longer than 50, so low is the settled state before
    // the pulse.
    SetPin(10, false);
    // The clock doesn't move between these two calls, so the pulse lasts 0 ms.
    SetPin(10, true);
    SetPin(10, false);
    AdvanceEngineClock(60);
    SetPin(10, false);
    EXPECT_FALSE(IsInputActive(10)) << "a pulse shorter than PZEIT never counts";
    SetPin(10, true);
    EXPECT_FALSE(IsInputActive(10));
    AdvanceEngineClock(60);
    // The clock alone changes nothing here: the ports are read again to take over the level that
    // has lasted long enough.
    SetPin(10, true);
    EXPECT_TRUE(IsInputActive(10));
}

TEST_F(SignalMapTest, EdgesAreReportedOnce)
{
    MapInput(20, 1, 6, 0);
    SetPin(10, true);
    EXPECT_EQ(InputRose(20), 1);
    // Asking for an edge uses it up, so a second caller would miss it.
    EXPECT_EQ(InputRose(20), 0);
    EXPECT_EQ(InputFell(20), 0);
    SetPin(10, false);
    EXPECT_EQ(InputFell(20), 1);
    EXPECT_EQ(InputFell(20), 0);
    EXPECT_EQ(InputRose(21), 0) << "unmapped";
}

TEST_F(SignalMapTest, SignalByteSwitchesTheEightSignalOutputs)
{
    // All eight start switched on, so the clear bits of the byte must really switch outputs off.
    for (int n = 242; n <= 249; ++n)
        SetOutput(n);
    // Bit 0 belongs to output 242: 0x41 has bits 0 and 6 set, which leaves 242 and 248 on.
    SetSignalByte(0x41);
    for (int n = 242; n <= 249; ++n)
        EXPECT_EQ(IsOutputOn(n), n == 242 || n == 248 ? 1 : 0) << n;
}

TEST_F(SignalMapTest, OutputPortImageFollowsOutputsAndInversion)
{
    MapOutput(1, 1, 2, 0);
    MapOutput(2, 1, 4, 1);
    MapOutput(3, 1, 0, 0);   // flipped by the port: high while off
    WriteOutputPorts(1);
    // All three are off: bit 4 is high by its mapping's inversion, bit 0 by the port's, and bit 2
    // stays low.
    EXPECT_EQ(OutputPortImage(1), 0x10 | 0x01);
    SetOutput(1);
    SetOutput(2);
    SetOutput(3);
    WriteOutputPorts(1);
    // With all three on, each bit flips: only the plain bit 2 is high.
    EXPECT_EQ(OutputPortImage(1), 0x04);
}

TEST_F(SignalMapTest, LimitBits)
{
    MapInput(229, 1, 6, 0);   // common X limit
    MapInput(244, 1, 5, 0);   // Y plus
    MapInput(241, 1, 4, 0);   // Z minus
    SetPin(10, true);
    SetPin(12, true);
    SetPin(13, true);
    ReadLimitSwitches();
    // The common X input sets both X bits, 0x01 and 0x02; Y plus adds 0x04 and Z minus 0x20.
    EXPECT_EQ(ProcessEngine().g_LimitBits, 0x01 | 0x02 | 0x04 | 0x20);
}

TEST_F(SignalMapTest, InputPinIndex)
{
    MapInput(1, 1, 6, 0);
    MapInput(2, 1, 7, 0);    // stored inverted
    MapInput(3, 2, 3, 0);
    MapInput(4, 3, 6, 0);
    EXPECT_EQ(InputPinIndex(1), 1);
    // The sign carries the stored inversion, which here comes from the port alone; 0 stands for no
    // index.
    EXPECT_EQ(InputPinIndex(2), -2);
    EXPECT_EQ(InputPinIndex(3), 10);
    EXPECT_EQ(InputPinIndex(4), 0);
    EXPECT_EQ(InputPinIndex(5), 0);
}

TEST_F(SignalMapTest, Port4SharesOneSlot)
{
    MapInput(1, 1, 0, 0);
    MapInput(2, 4, 1, 0);
    MapInput(3, 4, 2, 0);
    // Both inputs name port 4, so the second finds the slot the first one took. Port 1 already
    // holds slot 1.
    EXPECT_EQ(ProcessEngine().g_InputMap[2].slot, ProcessEngine().g_InputMap[3].slot);
    EXPECT_EQ(ProcessEngine().g_InputMap[2].slot, 2) << "the first free slot";
    int port, bit, invert;
    GetInputMap(3, &port, &bit, &invert);
    // The answer is the port code 4, not the slot number 2.
    EXPECT_EQ(port, 4);
}
