#include <QFile>
#include <QFileInfo>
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
#include "job/ZeroPoints.h"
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

// With AUTOSORT 2 a loaded two-dimensional job is offered to the optimiser by
// question 5: only a yes writes the optimised job beside it and hands that
// over as the next job to load; the loaded job stays loaded either way. An
// optimiser result is not offered again.
TEST_F(JobLoaderTest, AutosortTwoAsksBeforeTheOptimiserRuns)
{
    ParamTable[P_AUTOSORT].value = 2;
    ParamTable[P_KMLEERWEGE].value = 1;
    const QByteArray square = "IN;SP1;PU400,400;PD3600,400,3600,2400,400,2400,400,400;PU;SP0;\n";
    struct Case {
        const char* name;
        int answer;
        bool asked;
        bool optimised;
    } cases[] = {
        {"yes.plt", OPERATOR_OK, true, true},
        {"no.plt", OPERATOR_NO, true, false},
        {"cancel.plt", OPERATOR_CANCEL, true, false},
        {"done.OPT", OPERATOR_OK, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.asked.clear();
        boxes.answers = {c.answer};
        RegistryWrite(REG_NEW_FILE, 0, 0, QStringLiteral("untouched"));
        const QString name = QString::fromLatin1(c.name);
        const QString opt = home.file(name.left(name.lastIndexOf('.')) + ".OPT");
        TheJobLoader().stage = 0;
        Load(WriteFile(name, square), DATA_FORMAT_HPGL);
        ASSERT_EQ(TheJobLoader().stage, 1);
        EXPECT_EQ(TheModes().currentMode, MODE_JOB_LOADED);
        int questions5 = 0;
        for (const OperatorRequest& box : boxes.asked)
            questions5 += box.kind == OperatorBoxKind::Question && box.number == 5;
        EXPECT_EQ(questions5, c.asked ? 1 : 0);
        QString newFile;
        RegistryStoredText(REG_NEW_FILE, &newFile);
        if (c.optimised) {
            EXPECT_TRUE(ReadWholeFile(opt).startsWith("* KORVANT DATA")) << opt.toStdString();
            EXPECT_EQ(QFileInfo(newFile).absoluteFilePath(), QFileInfo(opt).absoluteFilePath());
        } else {
            EXPECT_EQ(newFile, QStringLiteral("untouched"));
            if (c.asked) {
                EXPECT_FALSE(QFile::exists(opt)) << opt.toStdString();
            }
        }
        // The offer leaves the loaded job as it was read.
        EXPECT_EQ(JobFilePath(), home.file(name));
        Zustand(ZUSTAND_POP);
    }
}

// A plate from X 10 to 110 mm and Y -5 to 45 mm, in plotter units (40 per mm).
const QByteArray kPlate = "IN;SP1;PU400,-200;PD4400,-200,4400,1800,400,1800,400,-200;PU;SP0;\n";

// The loaded job's first step after its read places it: NP chooses the job
// point that goes onto the zero point. The job view (0) centres the preview
// on the job whatever NP says; the workpiece and machine views (1, 2) take
// NP's point for the preview too, and with a corner or side of NP 3 to 5
// leave the preview's Z where it was. The job's walk starts afresh.
TEST_F(JobLoaderTest, OriginModeChoosesTheJobReferencePoint)
{
    const std::string path = WriteFile("plate.plt", kPlate);
    struct Case {
        int np, view;
        double refX, refY;          // job units
        double previewX, previewY;  // job units in display length (mm)
        bool previewZKept;
    } cases[] = {
        {0, 1, 400, -200, 400, -200, false}, {1, 2, 0, 0, 0, 0, false},
        {2, 2, 2400, 800, 2400, 800, false}, {3, 1, 4400, -200, 4400, -200, true},
        {4, 2, 4400, 800, 4400, 800, true},  {5, 1, 400, 1800, 400, 1800, true},
        {5, 0, 400, 1800, 2400, 800, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "NP " << c.np << ", view " << c.view);
        ParamTable[P_NP].value = c.np;
        SetJobViewMode(c.view);
        TheJobLoader().stage = 0;
        Load(path, DATA_FORMAT_HPGL);
        ASSERT_EQ(TheJobLoader().stage, 1);
        const double earlierZ = 7.5;
        TheJobZeroPoints().previewRefZ = earlierZ;
        ThreadJob().walkPosition[0] = 123;
        ThreadJob().coordinatesAbsolute = 0;
        RunModeHandler(MODE_JOB_LOADED);
        EXPECT_DOUBLE_EQ(TheJobZeroPoints().jobRefX, c.refX);
        EXPECT_DOUBLE_EQ(TheJobZeroPoints().jobRefY, c.refY);
        EXPECT_DOUBLE_EQ(TheJobZeroPoints().previewRefX, c.previewX);
        EXPECT_DOUBLE_EQ(TheJobZeroPoints().previewRefY, c.previewY);
        EXPECT_EQ(TheJobZeroPoints().previewRefZ == earlierZ, c.previewZKept);
        EXPECT_EQ(ThreadJob().walkPosition[0], 0);
        EXPECT_EQ(ThreadJob().coordinatesAbsolute, 1);
        Zustand(ZUSTAND_POP);
    }
}

// In the machine view the plot's axes are labelled in machine coordinates:
// the job, placed by NP on the zero point, lies inside them wherever that
// zero point is, and moving the zero point moves the axes with it.
TEST_F(JobLoaderTest, MachineViewAxesFollowTheZeroPoint)
{
    const std::string path = WriteFile("plate.plt", kPlate);
    SetJobViewMode(2);
    struct Case {
        int np;
        double left, bottom;  // the job's lower left corner, mm from the zero point
    } cases[] = {{0, 0, 0}, {2, -50, -25}, {3, -100, 0}};
    for (const Case& c : cases) {
        std::vector<double> minX;
        for (int32_t ux : {20000, 70000, -33000}) {
            SCOPED_TRACE(testing::Message() << "NP " << c.np << ", UX " << ux);
            ParamTable[P_NP].value = c.np;
            ParamTable[P_UX].value = ux;
            ParamTable[P_UY].value = 30000;
            TheJobLoader().stage = 0;
            Load(path, DATA_FORMAT_HPGL);
            ASSERT_EQ(TheJobLoader().stage, 1);
            RunModeHandler(MODE_JOB_LOADED);
            const PlotAxes& a = TheJobLoader().plotAxes;
            const double x0 = ux / 1000.0 + c.left, y0 = 30 + c.bottom;
            EXPECT_LE(a.minX, x0);
            EXPECT_GE(a.maxX, x0 + 100);
            EXPECT_LE(a.minY, y0);
            EXPECT_GE(a.maxY, y0 + 50);
            EXPECT_LT(a.maxX - a.minX, 100 + 3 * a.grid) << "the axes span the window, not the machine";
            minX.push_back(a.minX);
            Zustand(ZUSTAND_POP);
        }
        EXPECT_DOUBLE_EQ(minX[1] - minX[0], 50.0) << "NP " << c.np;
    }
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
    // Steps above 300 start on fifties, above 30 on tens.
    EXPECT_DOUBLE_EQ(RoundAxisStart(1234.7, 500), 700);
    EXPECT_DOUBLE_EQ(RoundAxisStart(-12.3, 50), -60);
}

TEST(PlotGridStep, Thresholds)
{
    const std::vector<std::pair<double, double>> cases = {
        {5.5, 1}, {4.5, 0.5}, {2000.5, 500}, {2000, 200}, {0.05, 0.02}, {3000000, 500000}};
    for (const auto& [width, step] : cases)
        EXPECT_DOUBLE_EQ(PlotGridStep(width), step) << width;
}
} // namespace
