#include <QFile>
#include "job/ImportContext.h"
#include <gtest/gtest.h>

#include "JobTestSupport.h"
#include "core/JobFile.h"
#include "core/OperatorSeam.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/Startup.h"
#include "job/JobImport.h"
#include "job/JobLoader.h"
#include "job/JobPostPasses.h"
#include "job/JobReader.h"
#include "job/RunCursor.h"
#include "FakeViews.h"

namespace {
class JobLoaderTest : public JobTest {
protected:
    ScriptedOperatorSeam boxes;
    ScopedOperatorSeam seam{&boxes};

    void SetUp() override
    {
        JobTest::SetUp();
        ResetProgramModes();
        InstallJobLoader();
        TheJobLoader().stage = 0;
        TheJobLoader().busy = 0;
        TheJobLoader().streamed = 0;
        TheJobLoader().modified = 0;
        EndJobReload();
        TestViews().on.JobMainTick = nullptr;
    }
    void TearDown() override
    {
        SetJobFilePath(QString());
        TheJobLoader().stage = 0;
        CurrentImport().loneCrEndsLine = 0;
        JobTest::TearDown();
    }
    // Names the file, pushes mode 1 and runs its first step.
    void Load(const std::string& path, int format)
    {
        ParamTable[P_SP].value = format;
        SetJobFilePath(QString::fromStdString(path));
        Zustand(ZUSTAND_PUSH, MODE_JOB_LOADED);
        RunModeHandler(MODE_JOB_LOADED);
    }
    std::vector<int> ErrorCodes()
    {
        std::vector<int> codes;
        for (const OperatorRequest& box : boxes.asked)
            if (box.kind == OperatorBoxKind::Error)
                codes.push_back(box.number);
        return codes;
    }
};

TEST_F(JobLoaderTest, FileThatImportsNothingGivesError10AndIdle)
{
    Load(WriteFile("empty.nc", "(only a comment)\n"), DATA_FORMAT_NC);
    EXPECT_EQ(ErrorCodes(), std::vector<int>{10});
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
    EXPECT_EQ(TheJobLoader().stage, 0);
    EXPECT_TRUE(JobFilePath().isEmpty());
    EXPECT_EQ(TheJobLoader().status5, "0:0");
    EXPECT_EQ(JobList, nullptr);
}

// The window asks for the load with a reload pending; a load that fails must
// not leave the exported state at "reload pending" with nothing to reload.
TEST_F(JobLoaderTest, FailedLoadExportsTheIdleState)
{
    struct Case { const char* name; const char* content; } cases[] = {
        {"empty.nc", "(only a comment)\n"},
        {"bad.nc", "G1 X1\nG1 M\n"},
    };
    for (const auto& c : cases) {
        RequestJobReload();
        Load(WriteFile(c.name, c.content), DATA_FORMAT_NC);
        EXPECT_FALSE(JobReloadPending()) << c.name;
        DispatchZustand();
        int32_t state = -1;
        ASSERT_TRUE(RegistryRead(REG_STATE, &state)) << c.name;
        EXPECT_EQ(state, MODE_IDLE) << c.name;
    }
}

TEST_F(JobLoaderTest, UnreadableFileGivesIdleWithoutMessage)
{
    Load(home.file("missing.nc").toStdString(), DATA_FORMAT_NC);
    EXPECT_TRUE(ErrorCodes().empty());
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
    EXPECT_FALSE(TheJobLoader().startCommandsEnabled);
}

TEST_F(JobLoaderTest, LineEndsOfEveryKindReadTheSameJob)
{
    for (const char* ends : {"\r\n", "\n", "\r"}) {
        QByteArray text = QByteArray("G90") + ends + "G1 X10 Y5" + ends + "G1 X20" + ends;
        const std::string path = WriteFile("job.nc", text);
        TheJobLoader().stage = 0;
        Load(path, DATA_FORMAT_NC);
        EXPECT_EQ(TheModes().currentMode, MODE_JOB_LOADED) << ends;
        EXPECT_EQ(TheJobLoader().stage, 1);
        EXPECT_DOUBLE_EQ(JobExtents.maxX, 20000.0) << int(ends[0]) << int(ends[1]);
        EXPECT_DOUBLE_EQ(JobExtents.maxY, 5000.0);
        EXPECT_EQ(CurrentImport().reader.jobFile, nullptr);
        // Nothing is written beside the job.
        EXPECT_FALSE(QFile::exists(home.file("job.$$$")));
        Zustand(ZUSTAND_POP);
    }
}

TEST_F(JobLoaderTest, ReadPlanOfHeaderAndLineEnds)
{
    JobFileReadPlan plan;
    EXPECT_EQ(PrepareJobFileCopy(WriteFile("a.eps", "%!PS\r\n"), plan), 1);
    EXPECT_EQ(PrepareJobFileCopy(WriteFile("b.ai", QByteArray(30, '\x05') + "%!PS\n"), plan), 0);
    EXPECT_TRUE(plan.skipHeader);
    EXPECT_EQ(PrepareJobFileCopy(WriteFile("c.plt", "IN;\rPU;\r"), plan), 0);
    EXPECT_TRUE(plan.loneCrEnds);
    EXPECT_EQ(PrepareJobFileCopy(WriteFile("d.plt", "IN;\nPU;\n"), plan), 1);
    EXPECT_FALSE(plan.loneCrEnds);
    EXPECT_FALSE(plan.lineEndsOpen);
    // Left to the reader, the line ends are not searched; the header still is.
    EXPECT_EQ(PrepareJobFileCopy(WriteFile("e.plt", "IN;\rPU;\r"), plan, false), 1);
    EXPECT_TRUE(plan.lineEndsOpen);
    EXPECT_FALSE(plan.loneCrEnds);
    EXPECT_EQ(PrepareJobFileCopy(WriteFile("f.ai", QByteArray(30, '\x05') + "%!PS\r"), plan, false), 0);
    EXPECT_TRUE(plan.skipHeader);
    EXPECT_FALSE(plan.lineEndsOpen);
}

// The first carriage return decides, wherever it lies in a large file: the
// line end after it may sit in the next block read, or be the end of the file.
TEST_F(JobLoaderTest, FirstCarriageReturnDecidesAcrossBlocks)
{
    const QByteArray lead(65535, 'A');
    struct Case {
        const char* name;
        QByteArray content;
        bool loneCr;
    } cases[] = {
        {"crlf_at_boundary.plt", lead + "\r\nPU;\r", false},
        {"cr_at_boundary.plt", lead + "\rPU;\r\n", true},
        {"cr_last.plt", lead + "\n\r", true},
        {"lf_only.plt", lead + "\n" + lead + "\n", false},
    };
    for (const Case& c : cases) {
        JobFileReadPlan plan;
        EXPECT_EQ(PrepareJobFileCopy(WriteFile(c.name, c.content), plan), c.loneCr ? 0 : 1) << c.name;
        EXPECT_EQ(plan.loneCrEnds, c.loneCr) << c.name;
    }
}

TEST_F(JobLoaderTest, ChangedFileIsReloadedByTheAgeWatch)
{
    ParamTable[P_AL].value = 1;
    const std::string path = WriteFile("job.nc", "G1 X10\n");
    Load(path, DATA_FORMAT_NC);
    ASSERT_EQ(TheJobLoader().stage, 1);
    WriteFile("job.nc", "G1 X30\n");
    TheJobLoader().fileAge -= 1000;  // the file is newer than the loaded job
    TheProtocolLog().msClock += 1000;
    RunModeHandler(MODE_JOB_LOADED);
    EXPECT_EQ(TheJobLoader().stage, 2);
    RunModeHandler(MODE_JOB_LOADED);
    EXPECT_EQ(TheJobLoader().stage, 1);
    EXPECT_DOUBLE_EQ(JobExtents.maxX, 30000.0);
}

// Before a start from the keys: a file changed since its load is read again
// at once when AL asks for it, and PRELLO reads it again in any case.
TEST_F(JobLoaderTest, StartReadsAChangedFileAgainFirst)
{
    struct Case { int al; int prello; bool changed; double maxX; };
    const Case cases[] = {
        {1, 0, true, 30000.0}, {0, 0, true, 10000.0}, {1, 0, false, 10000.0}, {0, 1, false, 30000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "AL " << c.al << ", PRELLO " << c.prello << (c.changed ? ", changed" : ""));
        ParamTable[P_AL].value = c.al;
        ParamTable[P_PRELLO].value = c.prello;
        const std::string path = WriteFile("job.nc", "G1 X10\n");
        TheJobLoader().stage = 0;  // as every open of a file starts
        Load(path, DATA_FORMAT_NC);
        ASSERT_EQ(TheJobLoader().stage, 1);
        ASSERT_DOUBLE_EQ(JobExtents.maxX, 10000.0);
        // The new text is what a reload reads, changed or not.
        WriteFile("job.nc", "G1 X30\n");
        TheJobLoader().fileAge = c.changed ? TheJobLoader().fileAge - 1000 : JobFileAgeOf(path);
        CheckFileAge();
        EXPECT_EQ(TheJobLoader().stage, 1);
        EXPECT_FALSE(JobReloadPending());
        EXPECT_DOUBLE_EQ(JobExtents.maxX, c.maxX);
        Zustand(ZUSTAND_POP);
    }
    ParamTable[P_AL].value = ParamTable[P_PRELLO].value = 0;
}

TEST_F(JobLoaderTest, ParseLoopKeepsTheMainTickRunning)
{
    static int ticks = 0;
    ticks = 0;
    TestViews().on.JobMainTick = [] { ++ticks; };
    QByteArray text;
    for (int i = 0; i < 20000; ++i)
        text += "G1 X" + QByteArray::number(i % 100) + "\n";
    Load(WriteFile("big.nc", text), DATA_FORMAT_NC);
    EXPECT_EQ(TheJobLoader().stage, 1);
    EXPECT_GE(ticks, 20000 / 3756);
    TestViews().on.JobMainTick = nullptr;
}

TEST(RoundAxisStart, Table)
{
    EXPECT_DOUBLE_EQ(RoundAxisStart(1234.7, 120), 1100);
    EXPECT_DOUBLE_EQ(RoundAxisStart(-37.5, 12), -45);
    EXPECT_DOUBLE_EQ(RoundAxisStart(10.5, 0.5), 10.0);
    EXPECT_DOUBLE_EQ(RoundAxisStart(7.9, 2), 5);
}

TEST(PlotGridStep, Thresholds)
{
    const std::vector<std::pair<double, double>> cases = {
        {5.5, 1}, {4.5, 0.5}, {2000.5, 500}, {2000, 200}, {0.05, 0.02}, {3000000, 500000}};
    for (const auto& [width, step] : cases)
        EXPECT_DOUBLE_EQ(PlotGridStep(width), step) << width;
}
} // namespace
