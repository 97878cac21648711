/*
 * Checks how the M, L, D and T lines of a data file become job elements. The fixture selects the
 * format and its unit, and Run writes the text to a file and imports it into a list that
 * ExpectElements compares by kind and position. The results also stay in CurrentImport and
 * JobList, where some tests look for the abort flag, the error number or the source lines.
 * Parameters set inside a test hold for its later Run calls too, so their order within a test
 * matters.
 */
#include <gtest/gtest.h>
#include "job/ImportContext.h"

#include "ImportRunSupport.h"
#include "core/ParamTable.h"
#include "job/DataFileImport.h"
#include "job/JobImport.h"
#include "job/JobReader.h"
#include "JobTestSupport.h"

namespace {
constexpr uint32_t SWITCH = ELEM_SWITCH | ELEM_FLAG_ABSOLUTE;
constexpr uint32_t POWER_UP = ELEM_POWER | UP;
// Pen repeats after a switch element are axis moves (the recorder repeats a
// plain move only right after one).
constexpr uint32_t AXES_UP = ELEM_MOVE_AXES | UP;
constexpr uint32_t AXES_DOWN = ELEM_MOVE_AXES | DOWN;

class DataFileTest : public JobTest {
protected:
    void SetUp() override
    {
        // The base class goes first, so the two settings below are made on top of whatever it sets
        // up.
        JobTest::SetUp();
        ParamTable[P_SP].value = DATA_FORMAT_DATAFILE;
        ParamTable[P_MA].value = 3;
    }
    std::vector<ElementView> Run(const QByteArray& text)
    {
        return RunImporter(WriteFile("job.opt", text));
    }
};

struct Expected {
    uint32_t kind;
    double x, y;
};

void ExpectElements(const std::vector<ElementView>& v, const std::vector<Expected>& e,
                    const char* what)
{
    // A difference in length ends this helper before the loop could index past the shorter list;
    // the calling test itself goes on.
    ASSERT_EQ(v.size(), e.size()) << what;
    for (size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(v[i].kind, e[i].kind) << what << " element " << i;
        EXPECT_EQ(v[i].x, e[i].x) << what << " element " << i;
        EXPECT_EQ(v[i].y, e[i].y) << what << " element " << i;
    }
}
} // namespace

TEST_F(DataFileTest, MoveThenLine)
{
    const auto v = Run("* KORVANT DATA\n* 13.12.2026\nM 100 200\nL 300 200\n");
    // Lifted move, pen-down repeat, line, and the pen-up repeat at the end.
    ExpectElements(v, {{UP, 100, 200}, {DOWN, 100, 200}, {DOWN, 300, 200}, {UP, 300, 200}},
                   "M then L");
    EXPECT_EQ(v[2].tool, 1);
    EXPECT_TRUE(CurrentImport().importEndOfInput);
}

TEST_F(DataFileTest, ValuesAreReadAsIntegers)
{
    struct Case { const char* line; double x, y; } cases[] = {
        {"L 1.5 2.5", 1, 2},  {"LINE 5 6", 5, 6},  {"L\t-3   +4 9 9 9", -3, 4},  {"L 7 8 nan", 7, 8},
    };
    for (const auto& c : cases) {
        const auto v = Run(QByteArray("M 10 10\n") + c.line + "\n");
        ASSERT_GE(v.size(), 3u) << c.line;
        // Elements 0 and 1 are the lifted move to 10,10 and its pen-down repeat, so the line under
        // test is element 2.
        EXPECT_EQ(v[2].kind, DOWN) << c.line;
        EXPECT_EQ(v[2].x, c.x) << c.line;
        EXPECT_EQ(v[2].y, c.y) << c.line;
    }
    // A coordinate the job cannot hold, a value that is no number and one the
    // line leaves out (the program writes every value a line uses) end the
    // import rather than becoming another point.
    for (const char* line : {"L 99999999999 0", "L 0 -99999999999", "L 7", "L", "L100 5", "L x12 12",
                             "L 12x 5", "L 5 1e3", "T", "T one"}) {
        Run(QByteArray("M 10 10\n") + line + "\n");
        EXPECT_TRUE(CurrentImport().abort) << line;
        EXPECT_EQ(CurrentImport().lastImportError, 58) << line;
        // The flag is cleared by hand so that an abort seen in the next round comes from that
        // round's own line.
        CurrentImport().abort = 0;
    }
}

TEST_F(DataFileTest, OnlyUpperCaseKindInColumnOneCounts)
{
    const char* ignored[] = {" M 100 200", "m 100 200", "\tL 5 5", "X 1 1", "", "5 5"};
    for (const char* line : ignored) {
        // The importer is stepped by hand here, in the order open, prepare, init, parse. A skipped
        // line still returns 1, meaning go on, and leaves the job empty; only the end of the input
        // returns 0.
        ASSERT_TRUE(OpenJobFile(WriteFile("one.opt", QByteArray(line) + "\n").c_str()));
        PrepareImport();
        CurrentImport().importer.init(CurrentImport());
        EXPECT_EQ(CurrentImport().importer.parse(CurrentImport()), 1) << line;
        EXPECT_EQ(JobList, nullptr) << line;
        EXPECT_EQ(CurrentImport().importer.parse(CurrentImport()), 0) << line;
        CloseJobFile();
    }
}

TEST_F(DataFileTest, ToolLines)
{
    // An L before any T draws with tool 1; T 0 selects tool 0.
    const auto v = Run("L 5 5\nT 3\nM 1 1\nL 2 2\nT 0\n");
    // T 3 lifts the pen at 5,5 where the drawing stopped, and the first L after M 1 1 repeats 1,1
    // with the pen down before it draws. T 0 lifts at 2,2 and adds a power element that carries
    // tool 0.
    ExpectElements(v,
                   {{DOWN, 5, 5}, {UP, 5, 5}, {UP, 1, 1}, {DOWN, 1, 1}, {DOWN, 2, 2},
                    {UP, 2, 2}, {POWER_UP, 0, 0}},
                   "tools");
    EXPECT_EQ(v[0].tool, 1);
    EXPECT_EQ(v[2].tool, 3);
    EXPECT_EQ(v[6].tool, 0);
}

TEST_F(DataFileTest, LaserSwitchingFollowsTheMoves)
{
    ParamTable[P_UL].value = 1;
    ParamTable[P_AUTOLASGX].value = 1;
    // In this and the next case the switch element with -3 stands before the lifted move and the
    // one with 3 before the drawing. For D the switch comes before the pen-down repeat, which
    // therefore is an axis move; for M and L it comes after the repeat.
    ExpectElements(Run("D 500 500\n"),
                   {{SWITCH, -3, 0}, {UP, 500, 500}, {SWITCH, 3, 0}, {AXES_DOWN, 500, 500},
                    {AXES_UP, 500, 500}, {SWITCH, -3, 0}},
                   "D with laser");
    EXPECT_EQ(Param(P_DJ), 1);
    ExpectElements(Run("M 0 100\nL 100 100\n"),
                   {{SWITCH, -3, 0}, {UP, 0, 100}, {DOWN, 0, 100}, {SWITCH, 3, 0},
                    {DOWN, 100, 100}, {UP, 100, 100}},
                   "M, L with laser");

    // Either parameter alone does not switch.
    ParamTable[P_AUTOLASGX].value = 0;
    // The D above has set this parameter to 1, so it is put back to 0 to show that a D sets it
    // without the laser as well.
    ParamTable[P_DJ].value = 0;
    ExpectElements(Run("D 500 500\n"), {{UP, 500, 500}, {DOWN, 500, 500}, {UP, 500, 500}},
                   "D without laser");
    EXPECT_EQ(Param(P_DJ), 1);
}

// A long line is read whole: cutting it after 100 characters would make its
// tail a record line of its own.
TEST_F(DataFileTest, LongLinesAreReadWholeOrSkippedWhole)
{
    // The second L begins after 150 characters. Read as one line it is only surplus text behind
    // 100 200, so nothing may be drawn to 7,7.
    const QByteArray padded = "L 100 200" + QByteArray(141, ' ') + "L 7 7";
    ExpectElements(Run("M 1 1\n" + padded + "\n"),
                   {{UP, 1, 1}, {DOWN, 1, 1}, {DOWN, 100, 200}, {UP, 100, 200}}, "150 characters");

    // Six characters more than the limit: the line is dropped whole, its readable start included.
    // No line then follows M 1 1, so neither move gets a pen-down repeat.
    const QByteArray huge = "L 9 9 " + QByteArray(DATA_FILE_LINE_MAX, '1');
    ExpectElements(Run("M 1 1\n" + huge + "\nM 2 2\n"), {{UP, 1, 1}, {UP, 2, 2}},
                   "too long for the buffer");
}

TEST_F(DataFileTest, LastLineWithoutLineFeedAndPenUpAtTheEnd)
{
    ExpectElements(Run("M 1 1\nL 5 5"), {{UP, 1, 1}, {DOWN, 1, 1}, {DOWN, 5, 5}, {UP, 5, 5}},
                   "no final line feed");
}

TEST_F(DataFileTest, TraceHoldsEveryLineCommentsIncluded)
{
    ParamTable[P_NCFENSTER].value = 1;
    const auto v = Run("* KORVANT DATA\n* V1\nM 1 1\nL 2 2\n");
    const std::vector<std::string> expected = {"00001  * KORVANT DATA", "00002  * V1",
                                               "00003  M 1 1", "00004  L 2 2"};
    EXPECT_EQ(TextLines(ProgramFilePath("NCF")), expected);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(JobList->sourceLine, 3);
    EXPECT_EQ(JobList->next->next->sourceLine, 4);
}
