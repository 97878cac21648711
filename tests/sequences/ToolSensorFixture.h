// The built-in engine with a tool-length sensor on input 221: a thread presses
// the sensor (a simulated input pin) while the engine's Z stands at or beyond
// a contact height, so that measurements, release checks and laser Z
// measuring run against the real engine.
#pragma once

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "MotionFixture.h"
#include "engine/EngineCore.h"
#include "engine/EngineNumbers.h"
#include "engine/EngineParams.h"
#include "engine/PointMode.h"
#include "engine/SignalMap.h"
#include "engine/StepRing.h"
#include "link/ByteRoute.h"

// Pin 13 of the simulated parallel port is bit 4 of its status port.
constexpr int kSensorPortStatus = 889;
constexpr int kSensorPin = 13;
constexpr int kSensorPinBit = 4;
constexpr int kSensorInput = 221;
// The guard hood on pin 12 (bit 5).
constexpr int kGuardHoodPin = 12;
constexpr int kGuardHoodPinBit = 5;
constexpr int kGuardHoodInput = 222;

// The engine's guard hood input 222 is on pin 12, reported as events 8 and 9.
// Pressed while Z (micrometres) is at or beyond `contactZ`; a contact height
// of kNoContact is never reached.
class SimulatedLengthSensor {
public:
    static constexpr int32_t kNoContact = INT32_MAX;

    explicit SimulatedLengthSensor(int32_t contactZ) : m_contactZ(contactZ)
    {
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                const int32_t at = m_contactZ.load();
                const bool pressed = at != kNoContact && GetEngineAxisPosition(2) >= UnitsToSteps(at, 2);
                SetSimInputPin(kSensorPin, pressed ? 1 : 0);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            SetSimInputPin(kSensorPin, 0);
        });
    }
    ~SimulatedLengthSensor()
    {
        m_stop.store(true);
        m_thread.join();
    }
    void MoveTo(int32_t contactZ) { m_contactZ.store(contactZ); }

private:
    std::atomic<int32_t> m_contactZ;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The engine through its channel, keeping the lines sent.
struct RecordingSensorRoute : EngineRoute {
    QList<QByteArray>* lines;
    QByteArray partial;
    explicit RecordingSensorRoute(QList<QByteArray>* l) : lines(l) {}
    bool Write(const char* data, int length) override
    {
        partial.append(data, length);
        int cr;
        while ((cr = partial.indexOf('\r')) >= 0) {
            *lines << partial.left(cr);
            partial.remove(0, cr + 1);
        }
        return EngineRoute::Write(data, length);
    }
};

class ToolSensorEngineTest : public MotionTest {
protected:
    std::unique_ptr<ByteRoute> MakeRoute() override
    {
        // The engine's own full parameter file, the sensor mapped, motion-end
        // and sensor events switched on.
        EXPECT_TRUE(engineDir.isValid());
        SetEngineWorkDir(engineDir.path().toStdString());
        RestoreEngineParamDefaults();
        SetParameterDefaults();
        ClearSignalMap();
        MapInput(kSensorInput, kSensorPortStatus, kSensorPinBit, 0);
        MapInput(kGuardHoodInput, kSensorPortStatus, kGuardHoodPinBit, 0);
        for (const auto& [name, value] : {std::pair{"PS", 1}, {"RQ", 1}, {"SQ", 3}})
            SetEngineParam(value, FindEngineParam(name));
        EXPECT_EQ(SaveControllerParameters(), 1);
        EngineSetHostClosing(false);
        return std::make_unique<RecordingSensorRoute>(&sent);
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
        // The engine counts as homed: its path mode needs that.
        EngineLine("@D01\r");
        StartLog();
    }
    // Sends a line straight to the engine and waits for its answer.
    void EngineLine(const char* line)
    {
        g_ReplyLineReceived = 0;
        SerialLink->SendString(line);
        for (int i = 0; i < 3000 && !g_ReplyLineReceived; ++i)
            Tick();
    }
    void TearDown() override
    {
        SetSimInputPin(kGuardHoodPin, 0);
        link->Close();
        SetEngineWorkDir("");
        MotionTest::TearDown();
    }
    int Count(const QByteArray& prefix) const
    {
        int n = 0;
        for (const QByteArray& l : sent)
            n += l.startsWith(prefix);
        return n;
    }

    QTemporaryDir engineDir;
    QList<QByteArray> sent;
    std::chrono::steady_clock::time_point started;
};
