// The homing against the built-in controller engine, on a machine whose
// reference switches are simulated input pins that a thread switches by the
// engine's axis positions.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "MotionFixture.h"
#include "engine/EngineCore.h"
#include "engine/EngineParams.h"
#include "engine/PointMode.h"
#include "engine/SignalMap.h"
#include "engine/StepRing.h"

namespace {

// Pins 10 and 12 of the simulated parallel port are bits 6 and 5 of port 889.
constexpr int kPortStatus = 889;
constexpr int kPin10Bit = 6, kPin12Bit = 5;
constexpr int kInputXReference = 235;
constexpr int kInputXPlusLimit = 243;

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

// A switch that is on while its axis stands beyond a position.
class SimulatedSwitch {
public:
    SimulatedSwitch(int pin, int axis, int32_t at, bool atPlusEnd)
    {
        m_thread = std::thread([=, this] {
            while (!m_stop.load()) {
                const int32_t p = GetEngineAxisPosition(axis);
                SetSimInputPin(pin, (atPlusEnd ? p >= at : p <= at) ? 1 : 0);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            SetSimInputPin(pin, 0);
        });
    }
    ~SimulatedSwitch()
    {
        m_stop.store(true);
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class HomingEngineTest : public MotionTest {
protected:
    std::unique_ptr<ByteRoute> MakeRoute() override
    {
        // A full engine parameter file as the engine itself writes it, with X's
        // reference input and X's plus limit on simulated pins.
        EXPECT_TRUE(engineDir.isValid());
        SetEngineWorkDir(engineDir.path().toStdString());
        RestoreEngineParamDefaults();
        SetParameterDefaults();
        ClearSignalMap();
        MapInput(kInputXReference, kPortStatus, kPin10Bit, 0);
        MapInput(kInputXPlusLimit, kPortStatus, kPin12Bit, 0);
        for (const auto& [name, value] : {std::pair{"PS", positionReports}, {"RQ", 1}, {"SQ", 0}})
            SetEngineParam(value, FindEngineParam(name));
        EXPECT_EQ(SaveControllerParameters(), 1);
        EngineSetHostClosing(false);
        return std::make_unique<RecordingEngineRoute>(&sent);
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
            // Every test starts with the axes at 0, whatever an earlier one left.
            std::lock_guard hold(EngineCycleLock());
            for (int axis = 0; axis < 4; ++axis) {
                SetEngineAxisPosition(axis, 0);
                g_AxisSteps[axis] = g_AxisUnits[axis] = 0;
            }
        }
        g_ResendHomingParams = 1;  // as after the link came up
        StartLog();
    }
    void TearDown() override
    {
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

    int positionReports = 0;  // PS: position reports and the motion-finished byte
    QTemporaryDir engineDir;
    QList<QByteArray> sent;
    std::chrono::steady_clock::time_point started;
};

TEST_F(HomingEngineTest, TheEngineFileIsFullSizeAndMapsTheReferenceInput)
{
    EXPECT_GE(QFileInfo(QDir(engineDir.path()).filePath("DRALBEX.SYS")).size(), 1800);
    EXPECT_TRUE(IsInputMapped(kInputXReference));
}

TEST_F(HomingEngineTest, OrderSixHomesXAndYAndTheEngineReportsTheEnd)
{
    ParamTable[P_RR].value = 6;
    ParamTable[P_REFFREI].value = 1;  // the switches are looked at first
    SimulatedSwitch xReference(10, 0, -40, false);
    ASSERT_TRUE(RunHoming(20000)) << "state " << g_HomingState;
    EXPECT_TRUE(sent.contains("$HXY"));
    EXPECT_TRUE(sent.contains("@Y"));
    EXPECT_TRUE(Log().contains("#04")) << "the homing-finished byte";
    EXPECT_TRUE(g_MachineReferenced);
    EXPECT_TRUE(g_HomingCompleted);
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(g_EngineReferenced.load());
}

TEST_F(HomingEngineTest, SecondHomingWithUnchangedParametersSendsNoSetup)
{
    SimulatedSwitch xReference(10, 0, -40, false);
    ASSERT_TRUE(RunHoming(20000));
    EXPECT_EQ(Count("#D"), 3);
    EXPECT_TRUE(sent.contains("#DX,0,90,94,90"));

    sent.clear();
    g_ResendHomingParams = 1;
    ASSERT_TRUE(RunHoming(20000));
    EXPECT_EQ(Count("#D"), 0);
    EXPECT_EQ(Count("#G"), 0);
    EXPECT_TRUE(sent.contains("$HZXY"));
    EXPECT_TRUE(g_MachineReferenced);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(HomingEngineTest, LimitSwitchDuringHomingStopsAndReportsError233)
{
    ParamTable[P_RRX].value = 1;  // X searches upward, into its plus limit
    ParamTable[P_RR].value = 6;
    SimulatedSwitch xPlusLimit(12, 0, 40, true);
    ASSERT_TRUE(RunHoming(20000)) << "state " << g_HomingState;
    EXPECT_TRUE(sent.contains("@S"));
    EXPECT_EQ(Errors(), std::vector<int>{233});
    EXPECT_FALSE(g_MachineReferenced);
    EXPECT_FALSE(g_HomingCompleted);
}

TEST_F(HomingEngineTest, JobOnAnUnreferencedMachineHomesFirstThenRuns)
{
    // The job start pushes the job run and the homing on top of it; the job
    // run's own steps stand in here as a counter.
    int jobTicks = 0, jobTicksUnreferenced = 0;
    RegisterModeHandler(MODE_JOB_RUN, [&] {
        ++jobTicks;
        jobTicksUnreferenced += !g_MachineReferenced;
    });
    SimulatedSwitch xReference(10, 0, -40, false);
    Zustand(ZUSTAND_PUSH, MODE_JOB_RUN);
    Zustand(ZUSTAND_PUSH, MODE_HOMING);
    for (int i = 0; i < 20000 && jobTicks < 3; ++i)
        Tick();
    EXPECT_EQ(jobTicks, 3);
    EXPECT_EQ(jobTicksUnreferenced, 0);
    EXPECT_TRUE(sent.contains("$HZXY"));
}

// Macros on the engine: the session and homing macros in point mode.
class MakroEngineTest : public HomingEngineTest {
protected:
    // Point-mode moves end on the engine's motion-finished byte.
    MakroEngineTest() { positionReports = 1; }
    void SetUp() override
    {
        HomingEngineTest::SetUp();
        ResetMakro();
        g_MacrosEnabled = true;
        g_ControllerFamily = 4;  // the engine's family
    }
    void TearDown() override
    {
        ResetMakro();
        g_MacrosEnabled = false;
        HomingEngineTest::TearDown();
    }
    int32_t EngineX()
    {
        std::lock_guard hold(EngineCycleLock());
        return g_AxisUnits[0];
    }
    bool RunMacro(int slot, int limit = 20000)
    {
        const int below = g_CurrentMode;
        g_MakroRequest = slot;
        Zustand(ZUSTAND_PUSH, MODE_MACRO);
        for (int i = 0; i < limit; ++i) {
            Tick();
            if (g_CurrentMode == below)
                return MakroStateNumber() == 0;
        }
        return false;
    }
};

TEST_F(MakroEngineTest, ImmediateMoveNodeMovesTheEngineAxis)
{
    AppendMacroCommand(MAKRO_SESSION_START, 1, 1000);
    const int32_t before = EngineX();
    ASSERT_TRUE(RunMacro(MAKRO_SESSION_START)) << "state " << MakroStateNumber();
    EXPECT_TRUE(sent.contains("$E4,x1000"));
    EXPECT_EQ(EngineX(), before + 1000);
    EXPECT_EQ(g_MachinePosX, before + 1000);  // the position queries at the end
    EXPECT_TRUE(Errors().empty());
}

TEST_F(MakroEngineTest, HomingRunsTheMacroBeforeItsOwnLines)
{
    AppendMacroCommand(MAKRO_BEFORE_HOMING, 2, 500);
    SimulatedSwitch xReference(10, 0, -40, false);
    ASSERT_TRUE(RunHoming(20000)) << "state " << g_HomingState;
    const int macro = sent.indexOf("$E5,y500");
    const int homing = sent.indexOf("$HZXY");
    ASSERT_GE(macro, 0);
    ASSERT_GE(homing, 0);
    EXPECT_LT(macro, homing);
    EXPECT_TRUE(g_MachineReferenced);
    EXPECT_TRUE(Errors().empty());
}

// Moves to the park position: Z away from the work first, then X and Y.
class MoveEngineTest : public HomingEngineTest {
protected:
    void ParkMoveArrives()
    {
        ParamTable[P_PX].value = 1000;
        ParamTable[P_PY].value = 500;
        ParamTable[P_PZ].value = -200;
        g_ResendRapidSpeeds = 1;
        ASSERT_TRUE(RunMove(POSFAHR_PARK)) << "state " << g_PosfahrState;
        QList<QByteArray> moves;
        for (const QByteArray& l : sent)
            if (l.startsWith("$E"))
                moves << l;
        EXPECT_EQ(moves, (QList<QByteArray>{"$E3,z-200", "$E1,x1000,y500"}));
        EXPECT_EQ(requests, std::vector<int32_t>{CMD_QUERY_POS_XYZ});
        EXPECT_TRUE(Errors().empty());
        std::lock_guard hold(EngineCycleLock());
        EXPECT_EQ(g_AxisUnits[0], 1000);
        EXPECT_EQ(g_AxisUnits[1], 500);
        EXPECT_EQ(g_AxisUnits[2], -200);
    }
};

TEST_F(MoveEngineTest, ParkMoveEndsOnTheIdleAnswerWithoutPositionReports)
{
    ParkMoveArrives();
}

class MoveEngineReportsTest : public MoveEngineTest {
protected:
    MoveEngineReportsTest() { positionReports = 1; }
};

TEST_F(MoveEngineReportsTest, ParkMoveEndsOnTheMotionFinishedByte)
{
    ParkMoveArrives();
    EXPECT_TRUE(Log().contains("#01"));
}

} // namespace
