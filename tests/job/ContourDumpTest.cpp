// The optimiser's debug dump: when it is written and what a block lists.
#include <gtest/gtest.h>

#include <QFile>

#include "ContourTestSupport.h"
#include "TestHome.h"
#include "core/JobFile.h"
#include "core/MachineSettings.h"
#include "core/ParamIndex.h"
#include "core/ParamTable.h"
#include "core/Startup.h"
#include "job/JobLoader.h"
#include "job/JobModel.h"

namespace {

// Checks the text of the optimiser's debug dump and the conditions under which a run writes it to
// disk. Two tests fill a model directly and format one block for a given stage, while the last
// runs the whole optimiser over a tiny job and reads the file back. That run takes its input from
// global state, so the fixture saves the dump path, job path and job list before a test and puts
// them back afterwards. The parameter table and machine settings are reset on both sides instead.
class ContourDumpTest : public HomeTest {
protected:
    void SetUp() override
    {
        ResetParamTable();
        ClearAbortRequest();
        m_savedKon = TheStartup().konPath;
        m_savedJob = JobFilePath();
        m_savedList = JobList;
        TheMachineSettings().Reset();
    }
    void TearDown() override
    {
        TheStartup().konPath = m_savedKon;
        SetJobFilePath(m_savedJob);
        JobList = m_savedList;
        TheMachineSettings().Reset();
        ResetParamTable();
    }
    QString m_savedKon, m_savedJob;
    JobElement* m_savedList = nullptr;
};

// Splits at line feeds and drops the carriage return before each. Empty pieces are kept, so the
// line break that opens a block gives an empty entry 0 and the heading is entry 1.
std::vector<std::string> Lines(const QByteArray& text)
{
    std::vector<std::string> out;
    for (const QByteArray& l : text.split('\n'))
        out.push_back(l.endsWith('\r') ? l.chopped(1).toStdString() : l.toStdString());
    return out;
}

TEST_F(ContourDumpTest, OneLooseSegmentHasNoPredecessor)
{
    ContourModel m;
    LoadSlots(m, {{10, 20, 30, 40, 2}});
    EXPECT_EQ(FormatContourDump(m, 1), QByteArray("\r\n2 --- nach Einlesen\r\n"
                                                  "     1  V       0 -     10      20      30      40\r\n"));
}

TEST_F(ContourDumpTest, ContourLinesJoinAndSumTheirTurns)
{
    ContourModel m;
    LoadSlots(m, Square(0, 0, 100));
    SearchContours(m);
    const std::vector<std::string> lines = Lines(FormatContourDump(m, 3));
    ASSERT_EQ(lines.size(), 8u);  // empty, heading, contour, four sides, end
    EXPECT_EQ(lines[1], "1 --- nach Konturensuchen");
    EXPECT_EQ(lines[2].rfind("Kontur  ", 0), 0u);
    // Offset 18 holds the join mark. The first side shows a minus although the contour is closed,
    // and only the three sides after it show a plus.
    EXPECT_EQ(lines[3].substr(18, 1), "-") << lines[3];
    for (int i = 4; i <= 6; ++i)
        EXPECT_EQ(lines[i].substr(18, 1), "+") << lines[i];
    // A counter-clockwise square turns by a quarter at each corner.
    const std::string& last = lines[6];
    // The turns add up along the contour, so the fourth side carries the total: 4 * pi/2 = 6.2832.
    EXPECT_EQ(last.substr(last.size() - 6), "6.2832") << last;
}

TEST_F(ContourDumpTest, RunDumpsOnlyWithTheSwitchAndTheServiceField)
{
    JobElementBlock job(2);
    job[0].kind = ELEM_MOVE_XY | ELEM_FLAG_ABSOLUTE | ELEM_FLAG_PEN_UP;
    job[1].kind = ELEM_MOVE_XY | ELEM_FLAG_ABSOLUTE;
    job[1].x = 100;
    job[0].tool = job[1].tool = 1;
    job[0].next = &job[1];
    // The list points into a local block, so TearDown must put the old pointer back.
    JobList = job.data();
    SetJobFilePath(home.file("job.HPG"));
    ParamTable[P_KMLEERWEGE].value = 1;
    const QString kon = home.file("korvant.KON");
    const struct {
        bool protocol, service, written;
    } cases[] = {{false, true, false}, {true, false, false}, {true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol * 10 + c.service);
        // A file left by an earlier case would satisfy the check for existence below.
        QFile::remove(kon);
        TheStartup().konPath = c.protocol ? kon : QString();
        TheMachineSettings().SetShown(Setting::SystemPage, c.service);
        RunContourOptimiser(nullptr);
        ASSERT_EQ(QFile::exists(kon), c.written);
        if (!c.written)
            continue;
        const QByteArray text = ReadWholeFile(kon);
        EXPECT_TRUE(text.startsWith("\r\n1 --- nach Einlesen\r\n")) << text.toStdString();
        EXPECT_TRUE(text.contains("\r\n1 --- nach Leerwegen\r\n")) << text.toStdString();
        // Stage 2 on: the second run starts the file anew.
        RunContourOptimiser(nullptr);
        // Appending would double the text, and a time stamp in the dump would break the equality.
        EXPECT_EQ(ReadWholeFile(kon), text);
    }
}
} // namespace
