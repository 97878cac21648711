// The tool-length measurement, the release check and laser Z measuring
// against the built-in engine with a simulated length sensor on input 221.
#include <gtest/gtest.h>

#include "ToolSensorFixture.h"
#include "core/MachineStatusView.h"
#include "core/ErrorReporter.h"
#include "core/MachineState.h"
#include "core/ModeRegistry.h"
#include "core/Registry.h"
#include "core/Startup.h"
#include "sequences/Werkwahl.h"
#include "sequences/jobrun/JobRun.h"
#include "FakeViews.h"
#include "link/MachineStatus.h"

namespace {

class WerkwahlEngineTest : public ToolSensorEngineTest {
protected:
    void SetUp() override
    {
        ToolSensorEngineTest::SetUp();
        ResetWerkwahl();
        InstallWerkwahl();
        TheMachineState().toolCount = 10;
        RunSpindleTool().currentTool = TheJobRun().jobTool = 0;
        LinkMachineStatus().atcAvailable = false;
        TheMachineState().hasLengthSensor = true;
        LinkMachineStatus().atcWithFourthAxis = false;
        TheMachineState().machineReferenced = 1;
        // The sensor stands at X 5 mm, Y 8 mm; the head travels at 0 above it.
        ParamTable[P_WLENX].value = 5000;
        ParamTable[P_WLENY].value = 8000;
        ParamTable[P_WLENZ].value = 0;
        ParamTable[P_WLENMAXZ].value = 80000;
        ParamTable[P_TOP].value = 3000;
        // Quick moves: 50 mm/s for the travel, 20 mm/s for the measuring move.
        for (int p : {P_GMX, P_GMY, P_GMZ, P_GEX, P_GEY, P_GEZ})
            ParamTable[p].value = 50000;
        ParamTable[P_GM2Z].value = 20000;
        ParamTable[P_GR1Z].value = 20000;
        // The laser head's 10 mm steps run at speed 82, which no start list sets.
        EngineLine("#G82,20000\r");
    }
    void TearDown() override
    {
        ResetWerkwahl();
        TestViews().on.CloseToolDialog = nullptr;
        RunSpindleTool().currentTool = TheJobRun().jobTool = 0;
        TheMachineState().hasLengthSensor = false;
        ToolSensorEngineTest::TearDown();
    }
    bool RunRequest(int32_t request, int limit = 20000)
    {
        TheWerkwahl().request = request;
        Zustand(ZUSTAND_PUSH, MODE_TOOL_CHANGE);
        for (int i = 0; i < limit; ++i) {
            Tick();
            if (i % 10 == 0)
                CloseWerkwahlInfo();  // as the display timer does
            if (TheModes().currentMode == MODE_IDLE && WerkwahlStateNumber() == 0)
                return true;
        }
        return false;
    }
    std::string Stuck()
    {
        QByteArray lines;
        for (const QByteArray& l : Log().split('\n'))
            if (!l.contains("@X"))
                lines += l + '\n';
        return "state " + std::to_string(WerkwahlStateNumber()) + "\n" + lines.right(1500).toStdString();
    }
};

// The length is the height "@PZ" reports after the contact: measured on the
// sensor with the slow move, with the fast approach and its back-off first,
// and at once with a sensor already pressed.
TEST_F(WerkwahlEngineTest, MeasuringToolTwoStoresTheHeightReportedAfterTheContact)
{
    struct Case {
        const char* name;
        int32_t contactZ;
        int fast;  // LSCHNELL
        int32_t least, most;
        int measuringMoves;  // "$E86" lines
        int fastMoves;       // "$E92,z" lines
    } const cases[] = {
        {"slow", 8000, 0, 8000, 10000, 1, 0},
        {"fast approach", 8000, 1, 8000, 10000, 1, 1},
        {"already pressed", -1000, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        ParamTable[P_LSCHNELL].value = c.fast;
        ParamTable[P_WLEN1 + 1].value = 12345;
        SelectTool(2);
        SimulatedLengthSensor sensor(c.contactZ);
        ASSERT_TRUE(RunRequest(102)) << Stuck();
        EXPECT_TRUE(Errors().empty()) << Errors().front();
        const int32_t length = Param(P_WLEN1 + 1);
        EXPECT_GE(length, c.least);
        EXPECT_LE(length, c.most);
        EXPECT_EQ(Param(P_WLDONE), 1);
        EXPECT_TRUE(Log().contains("@PZ" + QByteArray::number(length))) << length;
        EXPECT_EQ(Count("$E86"), c.measuringMoves);
        EXPECT_EQ(Count("$E92,z9"), c.fastMoves);
    }
}

// After a release the spindle must be empty: it moves from ATCRC short of the
// last length by ATCRC + 100 µm towards the sensor, and a contact there is a
// tool still held. Without a last length nothing is proved.
TEST_F(WerkwahlEngineTest, ReleaseCheckFindsAToolStillInTheSpindle)
{
    ParamTable[P_ATCRC].value = 2000;
    struct Case {
        const char* name;
        int32_t lastLength;
        int32_t contactZ;
        bool error;
        int probingMoves;
    } const cases[] = {
        {"tool still held", 8000, 8000, true, 1},
        {"spindle empty", 8000, SimulatedLengthSensor::kNoContact, false, 1},
        {"no last length", 0, 8000, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        seam.asked.clear();
        StartLog();
        RegistryWrite(REG_LAST_TOOL_LENGTH, 0, c.lastLength);
        SelectTool(3);
        SimulatedLengthSensor sensor(c.contactZ);
        ASSERT_TRUE(RunRequest(503)) << Stuck();
        EXPECT_EQ(Errors(), c.error ? std::vector<int>{104} : std::vector<int>{});
        EXPECT_EQ(Count("$E86"), c.probingMoves);
        EXPECT_EQ(Log().contains("(ATC Check Error)"), c.error);
    }
}

// The laser head's probe touches the surface; the head goes back 10 mm and
// forward by the focus height plus 10 mm, and that height is the work zero Z.
TEST_F(WerkwahlEngineTest, LaserZMeasuringSetsTheZeroAtTheFocusHeightAboveTheContact)
{
    ParamTable[P_KLFOCUSZH].value = 2000;
    ParamTable[P_UZ].value = 777;
    SimulatedLengthSensor sensor(5000);
    ASSERT_TRUE(RunRequest(2)) << Stuck();
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    EXPECT_GE(Param(P_UZ), 5000 + 2000);
    EXPECT_LE(Param(P_UZ), 7000 + 2000);
    EXPECT_EQ(Param(P_UZ), TheMachineState().machinePosZ) << "the zero is where the head stands";
    EXPECT_TRUE(sent.contains("$E82,z12000"));
}

} // namespace
