// A job with two tools on the built-in engine with a length sensor: after the
// manual change the run has the new tool measured and goes on; the guard hood
// opening during that measurement stops it.
#include <gtest/gtest.h>

#include "ToolSensorFixture.h"
#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "job/ImportContext.h"
#include "job/JobImport.h"
#include "job/JobModel.h"
#include "job/JobReader.h"
#include "job/RunCursor.h"
#include "sequences/Werkwahl.h"
#include "sequences/jobrun/JobRun.h"
#include "sequences/jobrun/JobPanel.h"
#include "link/MachineStatus.h"
#include "core/Settings.h"

namespace {

// Two tools with moves of their own, so a run that starts with tool 0 in the spindle has to change
// twice. The tests tell how far a run came from the number of measurements in the log: two for a
// full run, one for a stopped one.
const QByteArray kMeasuredTools =
    "* KORVANT DATA\n"
    "T 1\n"
    "M 10000 10000\n"
    "L 20000 10000\n"
    "T 2\n"
    "M 30000 10000\n"
    "L 40000 10000\n"
    "T 0\n";

// SetUp() puts the singletons into a known state, LoadJob() fills the job lists, and the test then
// pushes MODE_JOB_RUN and ticks with RunWhile(). The job has to be loaded before the push, since
// the run works on the imported lists.
class JobRunToolMeasureTest : public ToolSensorEngineTest {
protected:
    void SetUp() override
    {
        ToolSensorEngineTest::SetUp();
        ResetJobRun();
        InstallJobRun();
        TheMachineState().toolCount = 10;
        // With both at 0, tool 1 of the job counts as a change too, and so it is measured like
        // tool 2.
        RunSpindleTool().currentTool = TheJobRun().jobTool = 0;
        // Without an automatic changer the change goes through a message to the operator, which
        // the handler set at the end of SetUp() answers.
        LinkMachineStatus().atcAvailable = false;
        TheMachineState().hasLengthSensor = true;
        TheMachineState().machineReferenced = 1;
        TheRunCursor().singleStep = false;
        TheJobRun().jobCompleted = false;
        CurrentImport().abort = 0;
        for (int p : {P_GMX, P_GMY, P_GMZ, P_GEX, P_GEY, P_GEZ})
            ParamTable[p].value = 50000;
        // The casts give the list one element type: P_WV1 + 1 is already an int, and a braced list
        // in a range-for must not mix it with the enum. The plain entries belong to the first
        // tool, those with + 1 to the second.
        for (int p : {int(P_WV1), int(P_WE1), int(P_WAU1), P_WV1 + 1, P_WE1 + 1, P_WAU1 + 1})
            ParamTable[p].value = 50000;
        ParamTable[P_GM2Z].value = 20000;
        ParamTable[P_GR1Z].value = 20000;
        ParamTable[P_WW].value = 2;
        ParamTable[P_LAUTOMESS].value = 1;
        ParamTable[P_WLENX].value = 5000;
        ParamTable[P_WLENY].value = 8000;
        ParamTable[P_WLENZ].value = 0;
        ParamTable[P_TOP].value = 3000;
        ChangeSettings().Resend(Resend::RapidSpeeds).Resend(Resend::ToolPlungeSpeeds).Resend(Resend::ToolFeedSpeeds);
        ChangeSettings().Resend(Resend::ToolLiftSpeeds).Resend(Resend::Speeds);
        // Every box is answered at once: the change message with OK.
        seam.onAsk = [](OperatorRequest& r) { (void)r; return int(OPERATOR_OK); };
    }
    void TearDown() override
    {
        // The panel goes first and its pointer is cleared, so that ResetJobRun() finds no pointer
        // to a deleted object.
        delete TheJobRun().panel;
        TheJobRun().panel = nullptr;
        ResetJobRun();
        ResetWerkwahl();
        CloseJobFile();
        ClearJobLists();
        TheMachineState().hasLengthSensor = false;
        LinkMachineStatus().guardHoodOpen = 0;
        ToolSensorEngineTest::TearDown();
    }
    // Returns void because the ASSERT macros need it. A failed one leaves just this method, and
    // the calling test goes on.
    void LoadJob(const QByteArray& content)
    {
        const QString path = home.file("job.txt");
        WriteWholeFile(path, content);
        ParamTable[P_MA].value = 3;
        ParamTable[P_SP].value = DATA_FORMAT_DATAFILE;
        ASSERT_TRUE(OpenJobFile(path.toLocal8Bit().constData()));
        PrepareImport();
        ImportContext& ctx = CurrentImport();
        CurrentImport().importer.init(ctx);
        // Parses step by step until the importer reports no more work or an abort; the guard keeps
        // a parser that makes no progress from hanging the test.
        for (int guard = 0; guard < 10000000 && !ctx.abort && CurrentImport().importer.parse(ctx); ++guard) {}
        CloseJobFile();
        // The loop also ends on an abort or a used-up guard, so this flag is what proves that the
        // whole text was read.
        ASSERT_TRUE(CurrentImport().importEndOfInput);
        RewindJobCursor();
    }
    // Ticks with the display timer's windows until `done` or the limit.
    bool RunWhile(const std::function<bool()>& going, int limit = 120000)
    {
        // The condition says when to go on, not when to stop: the loop ends as soon as `going`
        // returns false.
        for (int i = 0; i < limit && going(); ++i) {
            Tick();
            if (i % 10 == 0) {
                CloseJobMessage();
                CloseWerkwahlInfo();
            }
        }
        // Asked once more, so that a run ending on the very last permitted tick still counts as
        // finished.
        return !going();
    }
    // The run is over when the mode is idle and both state machines are back at 0; one of them
    // alone can be at rest in the middle of a job.
    static bool RunGoing() { return TheModes().currentMode != MODE_IDLE || JobRunStateNumber() != 0 || WerkwahlStateNumber() != 0; }
    std::string Stuck()
    {
        // Lines with @X or @N are dropped before the cut to the last 2500 bytes, so they take no
        // room from the lines that show where the run stands.
        QByteArray lines;
        for (const QByteArray& l : Log().split('\n'))
            if (!l.contains("@X") && !l.contains("@N"))
                lines += l + '\n';
        return "mode " + std::to_string(TheModes().currentMode) + " run " + std::to_string(JobRunStateNumber()) + " change " +
               std::to_string(WerkwahlStateNumber()) + "\n" + lines.right(2500).toStdString();
    }
};

TEST_F(JobRunToolMeasureTest, TheNewToolIsMeasuredAfterTheManualChangeAndTheJobGoesOn)
{
    SimulatedLengthSensor sensor(8000);
    LoadJob(kMeasuredTools);
    Zustand(ZUSTAND_PUSH, MODE_JOB_RUN);
    ASSERT_TRUE(RunWhile(RunGoing)) << Stuck();
    // The streamed part is evaluated on failure, when the list has an entry, so front() is not
    // called on an empty one.
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    EXPECT_TRUE(TheJobRun().jobCompleted);
    EXPECT_EQ(Log().count("(Zustand, PUSH, 0 7 13)"), 2) << "both tools were measured";
    EXPECT_GE(Param(P_WLEN1), 8000);
    // Index 0 is the first tool's length, index 1 the second's. A range is checked here, not an
    // exact value.
    const int32_t length = Param(P_WLEN1 + 1);
    EXPECT_GE(length, 8000);
    EXPECT_LE(length, 10000);
    EXPECT_TRUE(Log().contains("(End job)"));
}

TEST_F(JobRunToolMeasureTest, TheGuardHoodOpeningDuringTheMeasurementStopsItAndTheJob)
{
    SimulatedLengthSensor sensor(8000);
    // A value no measurement here would give by chance, so any write to the length shows at the
    // end.
    ParamTable[P_WLEN1].value = 12345;
    LoadJob(kMeasuredTools);
    Zustand(ZUSTAND_PUSH, MODE_JOB_RUN);
    // On the way down to the sensor the hood opens.
    ASSERT_TRUE(RunWhile([] { return WerkwahlStateNumber() != 90; })) << Stuck();
    // The change has reached state 90 by now, so the first measurement has begun but has no result
    // yet.
    SetSimInputPin(kGuardHoodPin, 1);
    ASSERT_TRUE(RunWhile(RunGoing)) << Stuck();
    EXPECT_TRUE(Log().contains("(Werkzeug-Auswahl Stop-Button)"));
    EXPECT_TRUE(Log().contains("(Schutzhaube offen)"));
    EXPECT_FALSE(TheJobRun().jobCompleted);
    EXPECT_EQ(Param(P_WLEN1), 12345) << "no length from a stopped measurement";
    EXPECT_EQ(Log().count("(Zustand, PUSH, 0 7 13)"), 1) << "the job did not go on to the second tool";
}

} // namespace
