// Mode 1 reading the job on a worker thread: the job, boxes and parameters
// it leaves are those of a read inside one step; a cancel leaves the job
// loaded before; the event loop keeps running while a large job is read.
#include "EventLoopGap.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "JobTestSupport.h"
#include "core/JobFile.h"
#include "core/ModeRegistry.h"
#include "core/OperatorSeam.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/Startup.h"
#include "job/ImportContext.h"
#include "job/JobImport.h"
#include "job/JobLoader.h"
#include "job/JobPostPasses.h"
#include "FakeViews.h"

namespace {
class BackgroundReadTest : public JobTest {
protected:
    ScriptedOperatorSeam boxes;
    ScopedOperatorSeam seam{&boxes};

    void SetUp() override
    {
        JobTest::SetUp();
        Restart();
        TestViews().on.JobMainTick = nullptr;
    }
    void TearDown() override
    {
        SetJobReadInBackground(false);
        SetJobFilePath(QString());
        TheJobLoader().stage = 0;
        JobTest::TearDown();
    }
    void Restart()
    {
        ResetProgramModes();
        InstallJobLoader();
        ClearJobLists();
        TheJobLoader().stage = 0;
        TheJobLoader().busy = 0;
        TheJobLoader().streamed = 0;
        TheJobLoader().modified = 0;
        EndJobReload();
        boxes.asked.clear();
    }
    // Names the file, pushes mode 1 and steps it until no read runs.
    void Load(const std::string& path, int format, bool background)
    {
        SetJobReadInBackground(background);
        ParamTable[P_SP].value = format;
        SetJobFilePath(QString::fromStdString(path));
        Zustand(ZUSTAND_PUSH, MODE_JOB_LOADED);
        RunModeHandler(MODE_JOB_LOADED);
        WaitForRead();
    }
    // Mode 1, already up, reads the next file and is stepped until it is done.
    static void ReadNext(const std::string& path)
    {
        SetJobFilePath(QString::fromStdString(path));
        TheJobLoader().stage = 0;
        RunModeHandler(MODE_JOB_LOADED);
        WaitForRead();
    }
    static void WaitForRead()
    {
        for (int i = 0; i < 60000 && JobReadRunning(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            RunModeHandler(MODE_JOB_LOADED);
        }
        ASSERT_FALSE(JobReadRunning());
    }
    std::vector<int> ErrorCodes()
    {
        std::vector<int> codes;
        for (const OperatorRequest& box : boxes.asked)
            if (box.kind == OperatorBoxKind::Error)
                codes.push_back(box.number);
        return codes;
    }
    std::string LargeProgram(int lines)
    {
        QByteArray text = "G21 G90\n";
        for (int i = 0; i < lines; ++i)
            text += QByteArray("G1 X") + QByteArray::number(i % 500) + " Y" +
                    QByteArray::number((i * 7) % 300) + " F1000\n";
        text += "M30\n";
        return WriteFile("large.nc", text);
    }
};

struct Outcome {
    std::vector<ElementView> elements;
    std::vector<int> errors;
    int mode, stage, unit;
    double extents[4];
};

TEST_F(BackgroundReadTest, LeavesTheJobBoxesAndParametersOfAReadInOneStep)
{
    struct Case {
        const char* name;
        const char* content;
        int format;
        double keywordFactor;  // decided by the detection before the read
    } cases[] = {
        {"square.nc", "G21 G90\nG0 X0 Y0\nG1 X10 F100\nG1 Y10\nG2 X0 Y10 I-5 J0\nM30\n", DATA_FORMAT_NC, 1},
        {"bad.nc", "G1 X1\nG1 M\n", DATA_FORMAT_NC, 1},
        {"empty.nc", "(only a comment)\n", DATA_FORMAT_NC, 1},
        {"plot.plt", "IN;SP1;PU0,0;PD400,0,400,400;PU;", DATA_FORMAT_HPGL, 1},
        {"move.ncp", "MOVEABS X1 Y2\nMOVEABS X3.5\n", DATA_FORMAT_KEYWORD_NC, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteFile(c.name, c.content);
        Outcome o[2];
        for (int background = 0; background < 2; ++background) {
            Restart();
            ParamTable[P_MA].value = 0;
            CurrentImport().keywordLinearFactor = c.keywordFactor;
            Load(path, c.format, background != 0);
            CurrentImport().keywordLinearFactor = 1.0;
            o[background] = {ListElements(JobList), ErrorCodes(), TheModes().currentMode, TheJobLoader().stage,
                             Param(P_MA),
                             {JobExtents.minX, JobExtents.maxX, JobExtents.minY, JobExtents.maxY}};
        }
        EXPECT_FALSE(c.format != DATA_FORMAT_NC && o[0].elements.empty());
        EXPECT_EQ(o[1].elements.size(), o[0].elements.size());
        for (size_t i = 0; i < o[0].elements.size() && i < o[1].elements.size(); ++i) {
            EXPECT_EQ(o[1].elements[i].kind, o[0].elements[i].kind) << i;
            EXPECT_EQ(o[1].elements[i].x, o[0].elements[i].x) << i;
            EXPECT_EQ(o[1].elements[i].y, o[0].elements[i].y) << i;
        }
        EXPECT_EQ(o[1].errors, o[0].errors);
        EXPECT_EQ(o[1].mode, o[0].mode);
        EXPECT_EQ(o[1].stage, o[0].stage);
        EXPECT_EQ(o[1].unit, o[0].unit);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(o[1].extents[i], o[0].extents[i]);
    }
}

TEST_F(BackgroundReadTest, CancelLeavesThePreviousJobLoaded)
{
    const std::string first =
        WriteFile("first.nc", "G21 G90\nG0 X0 Y0\nG1 X10 F100\nG1 Y10\nM30\n");
    Load(first, DATA_FORMAT_NC, false);
    ASSERT_EQ(TheJobLoader().stage, 1);
    const JobElement* const head = JobList;
    const std::vector<ElementView> before = ListElements(JobList);
    ParamTable[P_MA].value = 77;  // an import would set the data unit

    const std::string large = LargeProgram(300000);
    SetJobReadInBackground(true);
    SetJobFilePath(QString::fromStdString(large));
    TheJobLoader().stage = 0;
    RunModeHandler(MODE_JOB_LOADED);
    ASSERT_TRUE(JobReadRunning());
    // The loaded job stays shown while the new one is read.
    EXPECT_EQ(JobList, head);
    StopCurrentMode(StopCause::Escape);
    WaitForRead();

    EXPECT_EQ(JobList, head);
    EXPECT_EQ(ListElements(JobList).size(), before.size());
    EXPECT_EQ(JobFilePath(), QString::fromStdString(first));
    EXPECT_EQ(TheJobLoader().stage, 1);
    EXPECT_EQ(TheModes().currentMode, MODE_JOB_LOADED);
    EXPECT_EQ(Param(P_MA), 77);
    EXPECT_TRUE(ErrorCodes().empty());

    // The next read goes through as usual.
    ReadNext(large);
    EXPECT_EQ(TheJobLoader().stage, 1);
    EXPECT_GT(ThreadJob().elementCount, 300000);
    EXPECT_EQ(Param(P_MA), 3);
}

// The job a background read replaces is released when the new one is in
// place, and its storage does not stay resident beside the new job.
TEST_F(BackgroundReadTest, TheReplacedJobsStorageIsGivenBack)
{
    const std::string large = LargeProgram(300000);
    Load(large, DATA_FORMAT_NC, true);
    ASSERT_EQ(TheJobLoader().stage, 1);
    const uint64_t firstJob = JobPoolBytes();
    ASSERT_GT(firstJob, uint64_t(4) << 20);

    ReadNext(large);
    ASSERT_EQ(TheJobLoader().stage, 1);
    EXPECT_GT(ThreadJob().elementCount, 300000);
    EXPECT_EQ(JobPoolKeptBytes(), 0u);
}

TEST_F(BackgroundReadTest, ClosingStopsAReadAndWaitsForIt)
{
    SetJobReadInBackground(true);
    ParamTable[P_SP].value = DATA_FORMAT_NC;
    SetJobFilePath(QString::fromStdString(LargeProgram(300000)));
    Zustand(ZUSTAND_PUSH, MODE_JOB_LOADED);
    RunModeHandler(MODE_JOB_LOADED);
    ASSERT_TRUE(JobReadRunning());
    AbandonJobRead();
    EXPECT_FALSE(JobReadRunning());
    EXPECT_EQ(JobList, nullptr);
    EXPECT_TRUE(ErrorCodes().empty());
}

// A generous bound: the read itself takes far longer than this on a slow or
// instrumented build, the event loop must not wait for it.
TEST_F(BackgroundReadTest, EventLoopKeepsRunningWhileALargeJobIsRead)
{
    const std::string large = LargeProgram(400000);
    SetJobReadInBackground(true);
    ParamTable[P_SP].value = DATA_FORMAT_NC;
    SetJobFilePath(QString::fromStdString(large));
    Zustand(ZUSTAND_PUSH, MODE_JOB_LOADED);

    const EventLoopGap gap = MeasureEventLoopGap(
        [] {
            RunModeHandler(MODE_JOB_LOADED);
            return !JobReadRunning();
        },
        60000);
    const qint64 longest = gap.longestMs;
    const int probes = gap.probes;
    ASSERT_FALSE(JobReadRunning());
    EXPECT_EQ(TheJobLoader().stage, 1);
    EXPECT_GT(ThreadJob().elementCount, 400000);
    EXPECT_GT(probes, 1);
    EXPECT_LT(longest, gap.Bound()) << "the event loop was blocked";
}
} // namespace
