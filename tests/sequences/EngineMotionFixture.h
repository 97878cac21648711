// The sequences against the built-in controller engine through its channel: a
// full engine parameter file in a folder of the test's own, input signals on
// simulated pins that the machine's simulations switch by the engine's axis
// positions, and played time that drives the engine's clock: each main tick
// is one millisecond of the engine's time, and the engine's cycles run on the
// test's thread, so a busy machine changes nothing of what the test sees.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "MotionFixture.h"
#include "engine/EngineCore.h"
#include "engine/EngineParams.h"
#include "engine/PointMode.h"
#include "engine/SignalMap.h"
#include "engine/EngineTimer.h"
#include "engine/StepRing.h"
#include "Engine.h"

// Pins 10, 12 and 13 of the simulated parallel port are bits 6, 5 and 4 of port 889.
constexpr int kPortStatus = 889;
constexpr int kPin10Bit = 6, kPin12Bit = 5, kPin13Bit = 4;

// The engine through its channel, with the lines sent kept for the test.
struct RecordingEngineRoute : EngineRoute {
    QList<QByteArray>* lines;
    QByteArray partial;
    explicit RecordingEngineRoute(QList<QByteArray>* l) : lines(l) {}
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

// The simulated parts of the machine, run before the engine's time moves on.
class MachineSimulations {
public:
    static MachineSimulations& Get()
    {
        static MachineSimulations all;
        return all;
    }
    void Add(const std::function<void()>* step) { m_steps.push_back(step); }
    void Remove(const std::function<void()>* step) { std::erase(m_steps, step); }
    void Run()
    {
        for (const auto* step : m_steps)
            (*step)();
    }

private:
    std::vector<const std::function<void()>*> m_steps;
};

// A part of the machine that sets input pins by the engine's positions, before
// every step of the engine's time while it lives.
class MachineSimulation {
public:
    explicit MachineSimulation(std::function<void()> step, std::function<void()> end = {})
        : m_step(std::move(step)), m_end(std::move(end))
    {
        m_step();
        MachineSimulations::Get().Add(&m_step);
    }
    ~MachineSimulation()
    {
        MachineSimulations::Get().Remove(&m_step);
        if (m_end)
            m_end();
    }
    MachineSimulation(const MachineSimulation&) = delete;
    MachineSimulation& operator=(const MachineSimulation&) = delete;

private:
    std::function<void()> m_step;
    std::function<void()> m_end;
};

// A switch that is on while its axis stands beyond a position.
class SimulatedSwitch {
public:
    SimulatedSwitch(int pin, int axis, int32_t at, bool atPlusEnd)
        : m_simulation(
              [=] {
                  const int32_t p = GetEngineAxisPosition(axis);
                  SetSimInputPin(pin, (atPlusEnd ? p >= at : p <= at) ? 1 : 0);
              },
              [pin] { SetSimInputPin(pin, 0); })
    {
    }

private:
    MachineSimulation m_simulation;
};

class EngineMotionTest : public MotionTest {
protected:
    // The test's input signals on simulated pins (MapInput).
    virtual void MapInputs() {}

    std::unique_ptr<ByteRoute> MakeRoute() override
    {
        // A full engine parameter file as the engine itself writes it.
        EXPECT_TRUE(engineDir.isValid());
        SetEngineWorkDir(engineDir.path().toStdString());
        RestoreEngineParamDefaults();
        SetParameterDefaults();
        ClearSignalMap();
        MapInputs();
        for (const auto& [name, value] : {std::pair{"PS", positionReports}, {"RQ", 1}, {"SQ", singleByteEvents}})
            SetEngineParam(value, FindEngineParam(name));
        EXPECT_EQ(SaveControllerParameters(), 1);
        EngineSetHostClosing(false);
        return std::make_unique<RecordingEngineRoute>(&sent);
    }
    void AdvanceClock() override
    {
        MachineSimulations::Get().Run();
        TheProtocolLog().msClock += 1;
        AdvanceEngineClock(1);
    }
    void SetUp() override
    {
        MotionTest::SetUp();
        ASSERT_TRUE(SetEngineClockDriven(true));
        ASSERT_TRUE(link->Open(0, 0));
        {
            // Every test starts with the axes at 0, whatever an earlier one left.
            std::lock_guard hold(EngineCycleLock());
            for (int axis = 0; axis < 4; ++axis) {
                SetEngineAxisPosition(axis, 0);
                ProcessEngine().g_AxisSteps[axis] = ProcessEngine().g_AxisUnits[axis] = 0;
            }
        }
        ChangeSettings().Resend(Resend::HomingParams);  // as after the link came up
        StartLog();
    }
    void TearDown() override
    {
        link->Close();
        SetEngineClockDriven(false);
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

    int positionReports = 0;   // PS: position reports and the motion-finished byte
    int singleByteEvents = 0;  // SQ: bit 1 sends input 221's edges as bytes 6 and 7
    QTemporaryDir engineDir;
    QList<QByteArray> sent;
};
