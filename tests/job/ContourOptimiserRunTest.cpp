// A whole optimiser run on the loaded job and the hand-over of its result.
#include <gtest/gtest.h>

#include <QFile>

#include "ContourTestSupport.h"
#include "ImportRunSupport.h"
#include "TestHome.h"
#include "core/JobFile.h"
#include "core/OperatorSeam.h"
#include "job/DataFormats.h"
#include "job/FormatDetect.h"
#include "job/JobImport.h"
#include "core/ParamIndex.h"
#include "core/ParamTable.h"
#include "core/Registry.h"
#include "core/Startup.h"
#include "job/JobLoader.h"
#include "job/JobModel.h"

namespace {

// Puts the global job list, job path, parameter table, abort request and REG_NEW_FILE into a known
// state and restores all but the registry entry afterwards. The list points into m_job, so it is
// valid just while the fixture lives.
class ContourOptimiserRunTest : public HomeTest {
protected:
    void SetUp() override
    {
        ResetParamTable();
        ClearAbortRequest();
        // A square drawn as pen moves.
        const double pts[][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
        for (size_t i = 0; i < 5; ++i) {
            JobElement& e = m_job.Add();
            // The first element is lifted and merely sets the start, so the five points give four
            // cuts.
            e.kind = ELEM_MOVE_XY | ELEM_FLAG_ABSOLUTE | (i == 0 ? ELEM_FLAG_PEN_UP : 0);
            e.x = pts[i][0];
            e.y = pts[i][1];
            e.tool = 1;
        }
        for (size_t i = 0; i + 1 < m_job.size(); ++i)
            m_job[i].next = &m_job[i + 1];
        m_savedList = JobList;
        JobList = m_job.data();
        m_savedName = JobFilePath();
        SetJobFilePath(home.file("job.HPG"));
        // A sentinel: a run that hands nothing over leaves this text in place, which NewFile()
        // then returns.
        RegistryWrite(REG_NEW_FILE, 0, 0, QStringLiteral("untouched"));
    }
    void TearDown() override
    {
        // Must happen before m_job is destroyed, or JobList would be left pointing at dead
        // elements.
        JobList = m_savedList;
        SetJobFilePath(m_savedName);
        ClearAbortRequest();
        ResetParamTable();
    }
    QString NewFile()
    {
        QString text;
        RegistryStoredText(REG_NEW_FILE, &text);
        return text;
    }

    JobElementBlock m_job;
    JobElement* m_savedList = nullptr;
    QString m_savedName;
};

// One main option is enough for a full run. The result takes the job's folder and base name with
// the extension OPT, so job.HPG gives job.OPT, and that path goes into REG_NEW_FILE.
TEST_F(ContourOptimiserRunTest, IdlePathsAloneWriteAndHandOverTheResult)
{
    ParamTable[P_KMLEERWEGE].value = 1;
    RecordingSink sink;
    RunContourOptimiser(&sink);
    const QString opt = home.file("job.OPT");
    const QByteArray text = ReadWholeFile(opt);
    EXPECT_TRUE(text.startsWith("* KORVANT DATA\r\n"));
    EXPECT_TRUE(text.endsWith("\r\nT 0\r\n"));
    EXPECT_EQ(NewFile(), opt);
    // The run remembers its input here; ReturnToPreOptimiserJob() goes back to it.
    EXPECT_EQ(TheContourOptimiser().preOptimiserJobFile, JobFilePath());
    EXPECT_GT(sink.resets, 0);
}

// A job without a single cut reads 0 segments, and that count stays on its
// line instead of clearing the result page.
TEST_F(ContourOptimiserRunTest, CountOfZeroIsShownAndClearsNothing)
{
    // The job is walked through next, so cutting this link leaves a list of one element although
    // m_job still holds five.
    m_job[0].next = nullptr;  // only the lifted move
    ParamTable[P_KMLEERWEGE].value = 1;
    RecordingSink sink;
    RunContourOptimiser(&sink);
    EXPECT_EQ(sink.resets, 1);
    ASSERT_FALSE(sink.linesShown.empty());
    EXPECT_EQ(sink.linesShown.front(), 1);
    EXPECT_EQ(sink.values.at(1), "0");
}

TEST_F(ContourOptimiserRunTest, NothingHappensWithoutAMainOptionOrAfterACancel)
{
    // First pass: no main option, just a secondary one. Second pass: a main option, but the abort
    // request is already set before the run starts.
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        ParamTable[P_KMLEERWEGE].value = cancel ? 1 : 0;
        ParamTable[P_KMANFAHR].value = 100;  // not a main option
        if (cancel)
            RequestAbort();
        else
            ClearAbortRequest();
        RecordingSink sink;
        RunContourOptimiser(&sink);
        EXPECT_FALSE(QFile::exists(home.file("job.OPT")));
        EXPECT_EQ(NewFile(), "untouched");
        // The cancelled pass leaves open whether the result page was reset.
        if (!cancel) {
            EXPECT_EQ(sink.resets, 0);
        }
    }
}

TEST_F(ContourOptimiserRunTest, UnwritableJobFolderReportsError41AndHandsNothingOver)
{
    ScriptedOperatorSeam boxes;
    // Declared after boxes, so it is destroyed first and the seam does not outlive the object it
    // refers to.
    ScopedOperatorSeam seam{&boxes};
    ParamTable[P_KMLEERWEGE].value = 1;
    // The folder "gone" is not created, so the result cannot be written next to the job.
    SetJobFilePath(home.file("gone/job.HPG"));
    RecordingSink sink;
    RunContourOptimiser(&sink);
    EXPECT_EQ(NewFile(), "untouched");
    std::vector<int> errors;
    for (const OperatorRequest& box : boxes.asked)
        if (box.kind == OperatorBoxKind::Error)
            errors.push_back(box.number);
    // Exactly one error box may appear, with number 41; boxes of other kinds are not counted.
    EXPECT_EQ(errors, std::vector<int>{41});
}

// Cancels the run as soon as the contour search opens its result line, the
// third after reading and distributing.
class CancelAtSearch : public RecordingSink {
public:
    void ShowLine(int line, const QString& text) override
    {
        RecordingSink::ShowLine(line, text);
        if (line == 3)
            CancelContourOptimiser();
    }
};

// The first run completes and is remembered; the second, on another job, is cancelled. The
// remembered job must stay that of the first run, or a reset would lead to other.HPG, which was
// not optimised.
TEST_F(ContourOptimiserRunTest, CancelDuringTheSearchKeepsThePreviousRunForReset)
{
    ParamTable[P_KMLEERWEGE].value = 1;
    const QString first = JobFilePath();
    RunContourOptimiser(nullptr);
    ASSERT_EQ(TheContourOptimiser().preOptimiserJobFile, first);

    RegistryWrite(REG_NEW_FILE, 0, 0, QStringLiteral("untouched"));
    SetJobFilePath(home.file("other.HPG"));
    ParamTable[P_KMSUCHEN].value = 1;
    ClearAbortRequest();
    CancelAtSearch sink;
    RunContourOptimiser(&sink);
    EXPECT_TRUE(AbortRequested());
    EXPECT_FALSE(QFile::exists(home.file("other.OPT")));
    EXPECT_EQ(NewFile(), "untouched");
    EXPECT_EQ(TheContourOptimiser().preOptimiserJobFile, first);
    // The search's line was the last one opened.
    EXPECT_EQ(sink.linesShown, (std::vector<int>{1, 2, 3}));

    // The reset sets the current job path and also writes it to REG_NEW_FILE.
    EXPECT_TRUE(ReturnToPreOptimiserJob());
    EXPECT_EQ(JobFilePath(), first);
    EXPECT_EQ(NewFile(), first);
}

TEST_F(ContourOptimiserRunTest, ACancelledRunLeavesNoEarlierResultBesideTheJob)
{
    ParamTable[P_KMLEERWEGE].value = 1;
    RunContourOptimiser(nullptr);
    const QString opt = home.file("job.OPT");
    ASSERT_TRUE(QFile::exists(opt));

    RegistryWrite(REG_NEW_FILE, 0, 0, QStringLiteral("untouched"));
    ParamTable[P_KMSUCHEN].value = 1;
    CancelAtSearch sink;
    RunContourOptimiser(&sink);
    ASSERT_TRUE(AbortRequested());
    EXPECT_FALSE(QFile::exists(opt)) << "the earlier run's result would pass for this one's";
    EXPECT_EQ(NewFile(), "untouched");

    // An optimised job optimised again and cancelled stays where it is.
    WriteWholeFile(opt, "* KORVANT DATA\r\n");
    // Now the input and the result have the same path, so removing the old result would delete the
    // job itself.
    SetJobFilePath(opt);
    // The request of the cancelled run is still set and would end this one before it began.
    ClearAbortRequest();
    RunContourOptimiser(&sink);
    ASSERT_TRUE(AbortRequested());
    EXPECT_TRUE(QFile::exists(opt));
}

TEST_F(ContourOptimiserRunTest, ResetBeforeAnyCompletedRunChangesNothing)
{
    // The optimiser object is shared by the tests in one process and may still remember an earlier
    // run.
    TheContourOptimiser().preOptimiserJobFile.clear();
    const QString job = JobFilePath();
    EXPECT_FALSE(ReturnToPreOptimiserJob());
    EXPECT_EQ(JobFilePath(), job);
    EXPECT_EQ(NewFile(), "untouched");
}
} // namespace

namespace {
class ContourOptimiserDrillTest : public JobTest {
protected:
    void TearDown() override
    {
        // The path points into this test's home folder, so it is dropped before the base class
        // tears down.
        SetJobFilePath(QString());
        ClearAbortRequest();
        JobTest::TearDown();
    }
};

// Holes in millimetres: the lifted move of each hole.
std::vector<std::pair<double, double>> HolesMm(const std::vector<ElementView>& v, double unitsPerMm)
{
    std::vector<std::pair<double, double>> out;
    // A hole is a lifted element directly followed by a lowered one, so of several lifted moves in
    // a row the last counts. Writing i + 1 < size() also copes with an empty vector.
    for (size_t i = 0; i + 1 < v.size(); ++i)
        if ((v[i].kind & ELEM_FLAG_PEN_UP) && !(v[i + 1].kind & ELEM_FLAG_PEN_UP))
            out.emplace_back(v[i].x / unitsPerMm, v[i].y / unitsPerMm);
    return out;
}

// A drill job read in hundredths of a millimetre is handed over as the
// program's own data format, which reloads in micrometres: the holes must
// stay where they were.
TEST_F(ContourOptimiserDrillTest, DrillJobOfAnotherUnitReloadsAtItsPlaces)
{
    ParamTable[P_SP].value = DATA_FORMAT_DRILL;
    ParamTable[P_MA].value = 2;
    ParamTable[P_KMLEERWEGE].value = 1;
    ParamTable[P_KMSKALIEREN].value = 1;  // no scaling for drill data
    ParamTable[P_KMSKALIERENX].value = 2000;
    const std::string drl = WriteFile("job.drl", "M48\nM71\n%\nT1\nX30.0Y20.0\nX10.0Y20.0\nM30\n");
    // Hundredths of a millimetre are 100 units per mm: X30.0 is read as 3000 and becomes 30 again
    // here.
    const auto before = HolesMm(RunImporter(drl), 100);
    ASSERT_EQ(before.size(), 2u);
    SetJobFilePath(QString::fromStdString(drl));
    RunContourOptimiser(nullptr);
    const QString opt = home.file("job.OPT");
    ASSERT_TRUE(QFile::exists(opt));

    ParamTable[P_AI].value = 1;
    DetectDataFormat(opt.toLocal8Bit().constData());
    ASSERT_EQ(TheDataFormatSelection().active, DATA_FORMAT_DATAFILE) << ReadWholeFile(opt).toStdString();
    // Detection has replaced the 2 set above, which fits the divisor of 1000 used for the reloaded
    // job.
    EXPECT_EQ(Param(P_MA), 3);
    ParamTable[P_SP].value = TheDataFormatSelection().active;
    auto after = HolesMm(RunImporter(opt.toStdString()), 1000);
    // The idle-path order starts at the hole nearer the origin.
    const std::vector<std::pair<double, double>> expected = {before[1], before[0]};
    // Hole (10,20) lies about 22.4 mm from the origin and (30,20) about 36.1 mm, so the drilled
    // order is reversed.
    EXPECT_EQ(after, expected);
}
} // namespace
