// The homing against the built-in controller engine, on a machine whose
// reference switches are simulated input pins that a thread switches by the
// engine's axis positions.
#include "EngineMotionFixture.h"
#include "Engine.h"
#include "core/MachineStatusView.h"

namespace {

constexpr int kInputXReference = 235;
constexpr int kInputXPlusLimit = 243;

// X's reference input and X's plus limit on simulated pins.
class HomingEngineTest : public EngineMotionTest {
protected:
    void MapInputs() override
    {
        MapInput(kInputXReference, kPortStatus, kPin10Bit, 0);
        MapInput(kInputXPlusLimit, kPortStatus, kPin12Bit, 0);
    }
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
    ASSERT_TRUE(RunHoming(20000)) << "state " << TheHoming().state;
    EXPECT_TRUE(sent.contains("$HXY"));
    EXPECT_TRUE(sent.contains("@Y"));
    EXPECT_TRUE(Log().contains("#04")) << "the homing-finished byte";
    EXPECT_TRUE(TheMachineState().machineReferenced);
    EXPECT_TRUE(TheMachineState().homingCompleted);
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(ProcessEngine().g_EngineReferenced.load());
}

TEST_F(HomingEngineTest, SecondHomingWithUnchangedParametersSendsNoSetup)
{
    SimulatedSwitch xReference(10, 0, -40, false);
    ASSERT_TRUE(RunHoming(20000));
    EXPECT_EQ(Count("#D"), 3);
    EXPECT_TRUE(sent.contains("#DX,0,90,94,90"));

    sent.clear();
    ChangeSettings().Resend(Resend::HomingParams);
    ASSERT_TRUE(RunHoming(20000));
    EXPECT_EQ(Count("#D"), 0);
    EXPECT_EQ(Count("#G"), 0);
    EXPECT_TRUE(sent.contains("$HZXY"));
    EXPECT_TRUE(TheMachineState().machineReferenced);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(HomingEngineTest, LimitSwitchDuringHomingStopsAndReportsError233)
{
    ParamTable[P_RRX].value = 1;  // X searches upward, into its plus limit
    ParamTable[P_RR].value = 6;
    SimulatedSwitch xPlusLimit(12, 0, 40, true);
    ASSERT_TRUE(RunHoming(20000)) << "state " << TheHoming().state;
    EXPECT_TRUE(sent.contains("@S"));
    EXPECT_EQ(Errors(), std::vector<int>{233});
    EXPECT_FALSE(TheMachineState().machineReferenced);
    EXPECT_FALSE(TheMachineState().homingCompleted);
}

TEST_F(HomingEngineTest, JobOnAnUnreferencedMachineHomesFirstThenRuns)
{
    // The job start pushes the job run and the homing on top of it; the job
    // run's own steps stand in here as a counter.
    int jobTicks = 0, jobTicksUnreferenced = 0;
    RegisterModeHandler(MODE_JOB_RUN, [&] {
        ++jobTicks;
        jobTicksUnreferenced += !TheMachineState().machineReferenced;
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

// The guard hood's input on a simulated pin, its edges sent as single bytes.
class GuardHoodEngineTest : public HomingEngineTest {
protected:
    static constexpr int kInputGuardHood = 222;
    // As the shipped engine file has it: motion-finished byte and hood edges.
    GuardHoodEngineTest()
    {
        positionReports = 1;
        singleByteEvents = 2;
    }
    void MapInputs() override
    {
        HomingEngineTest::MapInputs();
        MapInput(kInputGuardHood, kPortStatus, kPin13Bit, 0);
    }
};

TEST_F(GuardHoodEngineTest, OpeningTheGuardHoodStopsAHomingUnderWay)
{
    ParamTable[P_RR].value = 6;
    ParamTable[P_REFFREI].value = 1;
    SimulatedSwitch xReference(10, 0, -40, false);
    // The hood is opened while X is on its way to its switch.
    SimulatedSwitch hood(13, 0, -10, false);
    ASSERT_TRUE(RunHoming(20000)) << "state " << TheHoming().state;
    const QByteArray log = Log();
    EXPECT_TRUE(log.contains("#08")) << "the engine reported the hood";
    EXPECT_TRUE(log.contains("(Schutzhaube offen)"));
    EXPECT_TRUE(TheMachineStatus().guardHoodOpen);
    EXPECT_TRUE(sent.contains("@B")) << "the homing's stop";
    EXPECT_EQ(Errors(), std::vector<int>{12}) << "the hood named as the reason";
    EXPECT_FALSE(TheMachineState().machineReferenced);
    EXPECT_FALSE(TheMachineState().homingCompleted);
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
        TheMachineState().macrosEnabled = true;
        TheMachineState().controllerFamily = 4;  // the engine's family
    }
    void TearDown() override
    {
        ResetMakro();
        TheMachineState().macrosEnabled = false;
        HomingEngineTest::TearDown();
    }
    int32_t EngineX()
    {
        std::lock_guard hold(EngineCycleLock());
        return ProcessEngine().g_AxisUnits[0];
    }
    bool RunMacro(int slot, int limit = 20000)
    {
        const int below = TheModes().currentMode;
        TheMacroRequest().program = slot;
        Zustand(ZUSTAND_PUSH, MODE_MACRO);
        for (int i = 0; i < limit; ++i) {
            Tick();
            if (TheModes().currentMode == below)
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
    EXPECT_EQ(TheMachineState().machinePosX, before + 1000);  // the position queries at the end
    EXPECT_TRUE(Errors().empty());
}

TEST_F(MakroEngineTest, HomingRunsTheMacroBeforeItsOwnLines)
{
    AppendMacroCommand(MAKRO_BEFORE_HOMING, 2, 500);
    SimulatedSwitch xReference(10, 0, -40, false);
    ASSERT_TRUE(RunHoming(20000)) << "state " << TheHoming().state;
    const int macro = sent.indexOf("$E5,y500");
    const int homing = sent.indexOf("$HZXY");
    ASSERT_GE(macro, 0);
    ASSERT_GE(homing, 0);
    EXPECT_LT(macro, homing);
    EXPECT_TRUE(TheMachineState().machineReferenced);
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
        ChangeSettings().Resend(Resend::RapidSpeeds);
        ASSERT_TRUE(RunMove(POSFAHR_PARK)) << "state " << ThePosfahr().state;
        QList<QByteArray> moves;
        for (const QByteArray& l : sent)
            if (l.startsWith("$E"))
                moves << l;
        EXPECT_EQ(moves, (QList<QByteArray>{"$E3,z-200", "$E1,x1000,y500"}));
        EXPECT_EQ(requests, std::vector<int32_t>{CMD_QUERY_POS_XYZ});
        EXPECT_TRUE(Errors().empty());
        std::lock_guard hold(EngineCycleLock());
        EXPECT_EQ(ProcessEngine().g_AxisUnits[0], 1000);
        EXPECT_EQ(ProcessEngine().g_AxisUnits[1], 500);
        EXPECT_EQ(ProcessEngine().g_AxisUnits[2], -200);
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
