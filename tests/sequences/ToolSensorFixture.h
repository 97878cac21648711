// The built-in engine with a tool-length sensor on input 221: the simulation presses
// the sensor (a simulated input pin) while the engine's Z stands at or beyond
// a contact height, so that measurements, release checks and laser Z
// measuring run against the real engine.
#pragma once

#include "EngineMotionFixture.h"
#include "engine/EngineNumbers.h"
#include "link/ByteRoute.h"
#include "link/LinkState.h"

// The sensor on pin 13 of the simulated parallel port.
constexpr int kSensorPin = 13;
constexpr int kSensorPinBit = kPin13Bit;
constexpr int kSensorInput = 221;
// The guard hood on pin 12 (bit 5).
constexpr int kGuardHoodPin = 12;
constexpr int kGuardHoodPinBit = kPin12Bit;
constexpr int kGuardHoodInput = 222;

// The engine's guard hood input 222 is on pin 12, reported as events 8 and 9.
// Pressed while Z (micrometres) is at or beyond `contactZ`; a contact height
// of kNoContact is never reached.
class SimulatedLengthSensor {
public:
    static constexpr int32_t kNoContact = INT32_MAX;

    explicit SimulatedLengthSensor(int32_t contactZ)
        : m_contactZ(contactZ), m_simulation(
                                    [this] {
                                        const int32_t at = m_contactZ;
                                        const bool pressed =
                                            at != kNoContact && GetEngineAxisPosition(2) >= UnitsToSteps(at, 2);
                                        SetSimInputPin(kSensorPin, pressed ? 1 : 0);
                                    },
                                    [] { SetSimInputPin(kSensorPin, 0); })
    {
    }
    void MoveTo(int32_t contactZ) { m_contactZ = contactZ; }

private:
    int32_t m_contactZ;
    MachineSimulation m_simulation;
};

class ToolSensorEngineTest : public EngineMotionTest {
protected:
    // Motion-end and sensor events switched on.
    ToolSensorEngineTest()
    {
        positionReports = 1;
        singleByteEvents = 3;
    }
    void MapInputs() override
    {
        MapInput(kSensorInput, kPortStatus, kSensorPinBit, 0);
        MapInput(kGuardHoodInput, kPortStatus, kGuardHoodPinBit, 0);
    }
    void SetUp() override
    {
        EngineMotionTest::SetUp();
        // The engine counts as homed: its path mode needs that.
        EngineLine("@D01\r");
    }
    // Sends a line straight to the engine and waits for its answer.
    void EngineLine(const char* line)
    {
        Controller().Forget();
        LinkSession().serialLink->SendString(line);
        for (int i = 0; i < 3000 && !Controller().Answered(); ++i)
            Tick();
    }
    void TearDown() override
    {
        SetSimInputPin(kGuardHoodPin, 0);
        EngineMotionTest::TearDown();
    }
};
