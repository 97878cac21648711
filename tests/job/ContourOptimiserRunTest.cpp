// A whole optimiser run on the loaded job and the hand-over of its result.
#include <gtest/gtest.h>

#include <QFile>

#include "ContourTestSupport.h"
#include "TestHome.h"
#include "core/ParamIndex.h"
#include "core/ParamTable.h"
#include "core/Registry.h"
#include "core/Startup.h"
#include "job/JobLoader.h"
#include "job/JobModel.h"

namespace {

class ContourOptimiserRunTest : public HomeTest {
protected:
    void SetUp() override
    {
        ResetParamTable();
        g_OptimiserAbort = false;
        // A square drawn as pen moves.
        const double pts[][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
        for (size_t i = 0; i < 5; ++i) {
            JobElement e{};
            e.kind = ELEM_MOVE_XY | ELEM_FLAG_ABSOLUTE | (i == 0 ? ELEM_FLAG_PEN_UP : 0);
            e.x = pts[i][0];
            e.y = pts[i][1];
            e.tool = 1;
            m_job.push_back(e);
        }
        for (size_t i = 0; i + 1 < m_job.size(); ++i)
            m_job[i].next = &m_job[i + 1];
        m_savedList = JobList;
        JobList = m_job.data();
        m_savedName = g_JobFileName;
        g_JobFileName = home.file("job.HPG");
        RegistryWrite(REG_NEW_FILE, 0, 0, QStringLiteral("untouched"));
    }
    void TearDown() override
    {
        JobList = m_savedList;
        g_JobFileName = m_savedName;
        g_OptimiserAbort = false;
        ResetParamTable();
    }
    QString NewFile()
    {
        QString text;
        RegistryStoredText(REG_NEW_FILE, &text);
        return text;
    }

    std::vector<JobElement> m_job;
    JobElement* m_savedList = nullptr;
    QString m_savedName;
};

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
    EXPECT_EQ(g_PreOptimiserJobFile, g_JobFileName);
    EXPECT_GT(sink.resets, 0);
}

TEST_F(ContourOptimiserRunTest, NothingHappensWithoutAMainOptionOrAfterACancel)
{
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        ParamTable[P_KMLEERWEGE].value = cancel ? 1 : 0;
        ParamTable[P_KMANFAHR].value = 100;  // not a main option
        g_OptimiserAbort = cancel;
        RecordingSink sink;
        RunContourOptimiser(&sink);
        EXPECT_FALSE(QFile::exists(home.file("job.OPT")));
        EXPECT_EQ(NewFile(), "untouched");
        if (!cancel)
            EXPECT_EQ(sink.resets, 0);
    }
}

TEST_F(ContourOptimiserRunTest, UnwritableJobFolderHandsNothingOver)
{
    ParamTable[P_KMLEERWEGE].value = 1;
    g_JobFileName = home.file("gone/job.HPG");
    RecordingSink sink;
    RunContourOptimiser(&sink);
    EXPECT_EQ(NewFile(), "untouched");
}
} // namespace
