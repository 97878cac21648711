// The controller's start and stop messages and the remote-control commands
// that stand for them, taken by the real window's key timer, on a loaded job
// run by the built-in engine.
#include <QAction>
#include <QDateTime>
#include <QFile>

#include "MainWindowFixture.h"
#include "core/HandwheelDecoder.h"
#include "job/RunCursor.h"
#include "link/ControllerIdentity.h"
#include "link/MessageQueue.h"
#include "sequences/jobrun/JobRun.h"
#include "sequences/jobrun/JobRunState.h"

namespace {

// The own pendant, plugged in for the run's start and stop keys.
HandwheelDecoder& Pendant()
{
    static HandwheelDecoder decoder;
    return decoder;
}

void PendantKeys(uint8_t keys)
{
    const uint8_t r[] = {0x7F, 0, 0, 0, keys, 0, 0x10};
    Pendant().DecodeHandwheelReport(HANDWHEEL_OWN, 0x04D8, 0x0666, 4, r, sizeof r, TheProtocolLog().msClock);
}

void PlugInPendant()
{
    ParamTable[P_HANDRAD].value = HANDWHEEL_OWN;
    TheKeyState().handwheelPresent = true;
    TheKeyState().handwheelInput = HandwheelBlock{};
    ResetHandwheelSpeedEstimator();
    Pendant().Reset();
    for (int i = 0; i < 4; ++i)
        PendantKeys(0);  // the first reports only take over the selectors
}

void PressOnPendant(uint8_t key)
{
    PendantKeys(0);
    PendantKeys(key);
    PendantKeys(0);
}

struct StartStop;
void PrintTo(const StartStop& c, std::ostream* os);

struct StartStop {
    const char* name;
    std::function<void()> start;
    std::function<void()> stop;
    bool singleStep;
    const char* startLine;  // the run's start in the protocol
    const char* stopLine;
};

void PrintTo(const StartStop& c, std::ostream* os) { *os << c.name; }

class KeyTimerJob : public MainWindowTest, public ::testing::WithParamInterface<StartStop> {
protected:
    HandwheelUnplugged unplugged;

    void OpenWithJob()
    {
        Open();
        ASSERT_TRUE(RunUntil(CheckOver));
        ParamTable[P_REGCONTROL].value = 1;
        ParamTable[P_AI].value = 1;  // the format from the file
        const QString path = home.file("long.kdt");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Long strokes, so that the run is still moving when it is stopped.
        f.write("* KORVANT DATA\nT 1\nM 1000 1000\n");
        for (int i = 0; i < 100; ++i)
            f.write(i % 2 ? "L 1000 1000\n" : "L 90000 1000\n");
        f.write("T 0\n");
        f.close();
        OpenJobFile(form, path);
        ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED && !JobReloadPending(); }));
        ASSERT_TRUE(RunUntil([&] { return form->Start1->isEnabled(); }));
        // A machine as the program finds it after its start, before any run.
        TheMachineState().machineReferenced = false;
    }

    // The run streams or waits for the next single step.
    static bool Moving()
    {
        const int s = TheRun().plzustand;
        return TheModes().currentMode == MODE_JOB_RUN && ((s >= 100 && s < 400) || s == 744);
    }
};

TEST_P(KeyTimerJob, StartsTheLoadedJobWithItsReferenceReset)
{
    const StartStop& c = GetParam();
    OpenWithJob();
    ASSERT_FALSE(TheMachineState().machineReferenced);
    ASSERT_FALSE(LinkMachineStatus().hasReferenceSwitches) << "the built-in engine has no reference switches assigned";
    TheRunCursor().singleStep = !c.singleStep;

    c.start();
    ASSERT_TRUE(RunUntil([] { return ModeOnStack(MODE_JOB_RUN); }));
    EXPECT_EQ(TheRunCursor().singleStep, c.singleStep);
    // Unreferenced and without switches: the homing state is reset before the run.
    EXPECT_TRUE(RunUntil([] { return TheMachineState().machineReferenced; }));
    const QStringList log = ProtocolTexts();
    EXPECT_TRUE(log.contains(QStringLiteral("(%1)").arg(c.startLine))) << c.startLine;
    EXPECT_TRUE(log.contains("(No reference switches)"));
}

// The stop can fall into the spindle run-up at the start, where the engine
// only dwells: the run must still come to rest there, and a stop in single
// step must not end as a completed run.
TEST_P(KeyTimerJob, StopsTheRunningJob)
{
    const StartStop& c = GetParam();
    OpenWithJob();
    c.start();
    ASSERT_TRUE(RunUntil(Moving, 30000));
    c.stop();
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED; }, 30000)) << "state " << TheRun().plzustand;
    EXPECT_FALSE(TheJobRun().jobCompleted) << "stopped before its end";
    EXPECT_TRUE(ProtocolTexts().contains(QStringLiteral("(%1)").arg(c.stopLine))) << c.stopLine;
}

// A start from the keys first reads a job file that changed on disk since
// its load again (AL): the run goes with the job as the file now is. A file
// that no longer reads gives the start up with the importer's error, and the
// program is left without a job instead of running the old one.
class KeyStartOfChangedFile : public KeyTimerJob {
protected:
    void Rewrite(const QByteArray& content)
    {
        QFile f(home.file("long.kdt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        // Newer than the loaded job, however coarse the file system's clock.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    }
};

TEST_F(KeyStartOfChangedFile, RunsTheJobAsTheFileNowIs)
{
    OpenWithJob();
    ParamTable[P_AL].value = 1;
    const double loadedTop = JobExtents.maxY;
    Rewrite("* KORVANT DATA\nT 1\nM 1000 1000\nL 90000 50000\nL 1000 1000\nT 0\n");
    PushBackMessage(552);
    ASSERT_TRUE(RunUntil([] { return ModeOnStack(MODE_JOB_RUN); }));
    EXPECT_GT(JobExtents.maxY, loadedTop) << "the run has the new job";
    EXPECT_TRUE(ProtocolTexts().contains(QStringLiteral("(Jobstart EStart)")));
}

TEST_F(KeyStartOfChangedFile, AFileThatNoLongerReadsIsNotRun)
{
    OpenWithJob();
    ParamTable[P_AL].value = 1;
    Rewrite("* KORVANT DATA\nT 1\nM 1000 1000\nL 90000\nT 0\n");
    PushBackMessage(552);
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_IDLE; }));
    RunFor(300);
    EXPECT_FALSE(ModeOnStack(MODE_JOB_RUN));
    EXPECT_FALSE(form->Start1->isEnabled());
    EXPECT_TRUE(JobFilePath().isEmpty());
    int errors58 = 0;
    for (const OperatorRequest& box : boxes.asked)
        errors58 += box.kind == OperatorBoxKind::Error && box.number == 58;
    EXPECT_EQ(errors58, 1);
    EXPECT_FALSE(ProtocolTexts().contains(QStringLiteral("(Jobstart EStart)")));
}

const StartStop kStartStop[] = {
    {"Message552And553", [] { PushBackMessage(552); }, [] { PushBackMessage(553); }, false,
     "Jobstart EStart", "Stop vom Controller, Keypad oder Eingang"},
    {"Message558InSingleStep", [] { PushBackMessage(558); }, [] { PushBackMessage(553); }, true,
     "Jobstart EStart", "Stop vom Controller, Keypad oder Eingang"},
    // 551 counts as the start only with SENSAUTO, and only on the full key path.
    {"Message551WithSensauto",
     [] {
         ParamTable[P_SENSAUTO].value = 1;
         ParamTable[P_PRELLO].value = 1;
         PushBackMessage(551);
     },
     [] { PushBackMessage(553); }, false, "Jobstart Keypad", "Stop vom Controller, Keypad oder Eingang"},
    {"HandwheelStartAndStop",
     [] {
         PlugInPendant();
         PressOnPendant(0x10);
     },
     [] { PressOnPendant(0x08); }, false, "Jobstart Handrad", "Jobstop HR"},
    {"RemoteCommands3And4", [] { RegistryWrite(REG_COMMAND, 3); }, [] { RegistryWrite(REG_COMMAND, 4); },
     false, "Registry Command=3", "Registry Command=4"},
};

INSTANTIATE_TEST_SUITE_P(, KeyTimerJob, ::testing::ValuesIn(kStartStop),
                         [](const ::testing::TestParamInfo<StartStop>& info) { return std::string(info.param.name); });

} // namespace
