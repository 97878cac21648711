#include <gtest/gtest.h>
#include "job/ImportContext.h"

#include "ImportRunSupport.h"

#include <cmath>
#include <cstring>

#include "JobTestSupport.h"
#include "core/ParamTable.h"
#include "job/JobImport.h"
#include "job/JobReader.h"
#include "job/JobRecorder.h"
#include "job/VectorImport.h"

namespace {

class VectorTest : public JobTest {
protected:
    void SetUp() override
    {
        JobTest::SetUp();
        std::memset(CurrentImport().vectorColourTable, 0, sizeof CurrentImport().vectorColourTable);
        ParamTable[P_SP].value = DATA_FORMAT_VECTOR;
        ParamTable[P_KR].value = 200;
    }
    void TearDown() override
    {
        std::memset(CurrentImport().vectorColourTable, 0, sizeof CurrentImport().vectorColourTable);
        JobTest::TearDown();
    }
    // Imports `text` as it stands, without post-passes or the empty-job check.
    std::vector<ElementView> Run(const QByteArray& text)
    {
        return RunImporter(WriteFile("job.eps", text));
    }
    // The pen-down line moves.
    static std::vector<ElementView> Lines(const std::vector<ElementView>& v)
    {
        std::vector<ElementView> out;
        for (const auto& e : v)
            if (e.kind == DOWN)
                out.push_back(e);
        return out;
    }
};
} // namespace

// The page's transformation is applied to every point, and gsave/grestore
// (save/restore) bring back the one they kept.
TEST_F(VectorTest, PointsPassThroughTheCurrentTransformation)
{
    struct Case { const char* body; double x0, y0, x1, y1; } cases[] = {
        {"-110 -300 translate\n1.1 dup scale\n100 200 m\n300 200 l\n", 0, -80000, 220000,
         -80000},
        {"10 20 translate\n2 3 scale\n1 1 m\n2 1 l\n", 12000, 23000, 14000, 23000},
        {"90 rotate\n10 0 m\n20 0 l\n", 0, 10000, 0, 20000},
        {"[2 0 0 2 5 5] concat\n1 1 m\n2 2 l\n", 7000, 7000, 9000, 9000},
        {"gsave\n50 50 translate\ngrestore\n1 1 m\n2 2 l\n", 1000, 1000, 2000, 2000},
        {"save\n2 2 scale\ngsave 5 0 translate grestore\n1 1 m\nrestore\n2 2 l\n", 2000, 2000,
         2000, 2000},
        {"grestore\n1 1 m\n2 2 l\n", 1000, 1000, 2000, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto lines = Lines(Run(QByteArray("%!PS-Adobe-2.0 EPSF-1.2\n") + c.body));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NEAR(lines[0].x, c.x0, 1e-6);
        EXPECT_NEAR(lines[0].y, c.y0, 1e-6);
        EXPECT_NEAR(lines[1].x, c.x1, 1e-6);
        EXPECT_NEAR(lines[1].y, c.y1, 1e-6);
    }
    // Definitions inside a procedure set are not run.
    const auto lines = Lines(Run("%!PS-Adobe-2.0\n%%BeginProcSet\n/B {gsave 9 9 translate} def\n"
                                 "%%EndProcSet\n1 1 m\n2 2 l\n"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].x, 1000);
}

TEST_F(VectorTest, MoveThenLineRecordsLiftedMoveRepeatAndLine)
{
    const auto v = Run("junk before the start\n%!PS-Adobe-3.0\n100 200 m\n300 200 l\n");
    ASSERT_EQ(v.size(), 4u);
    const uint32_t kinds[] = {UP, DOWN, DOWN, UP};
    const double xy[][2] = {{100000, 200000}, {100000, 200000}, {300000, 200000}, {300000, 200000}};
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(v[i].kind, kinds[i]) << i;
        EXPECT_EQ(v[i].x, xy[i][0]) << i;
        EXPECT_EQ(v[i].y, xy[i][1]) << i;
    }
    EXPECT_EQ(v[2].tool, 1);
    EXPECT_TRUE(CurrentImport().importEndOfInput);
    EXPECT_EQ(Param(P_MA), 6);
}

TEST_F(VectorTest, NoamaiKeepsTheDataUnit)
{
    ParamTable[P_NOAMAI].value = 1;
    ParamTable[P_MA].value = 3;
    Run("%\n1 1 m\n");
    EXPECT_EQ(Param(P_MA), 3);
}

TEST_F(VectorTest, MatrixRotatesFromTheUntransformedPoint)
{
    const auto v = Run("%\n[0 1 -1 0 0 0] tm\n1 0 m\n");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].x, 0);
    EXPECT_EQ(v[0].y, 1000);
    const double rotated[6] = {0, 1, -1, 0, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(CurrentImport().vector.matrix[i], rotated[i]);
}

TEST_F(VectorTest, MatrixChangesOnlyWithAllSixFiniteNumbers)
{
    for (const char* line : {"[0 1 -1 0 0] tm", "[0 1 -1 0 0 1e999] tm", "[0 1 -1 0 0 x] tm"}) {
        const auto v = Run(QByteArray("%\n") + line + "\n2 3 m\n");
        ASSERT_EQ(v.size(), 1u) << line;
        EXPECT_EQ(v[0].x, 2000) << line;
        EXPECT_EQ(v[0].y, 3000) << line;
    }
    // Brackets and commas separate too, and the "]" on the sixth is ignored.
    const auto v = Run("%\n[2,0,0,[2 5 7] tm\n1 1 m\n");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].x, 7000);
    EXPECT_EQ(v[0].y, 9000);
}

TEST_F(VectorTest, MoveLinesByTheirOperands)
{
    struct Case {
        const char* line;
        bool moves;
        double x, y;
    } cases[] = {
        {"100 200 m", true, 100000, 200000},
        {"-1.5 2.25 M", true, -1500, 2250},
        {"100 2e3 m", false, 0, 0},        // the second operand must be plain
        {"4 M", false, 0, 0},              // one operand: the pen only
        {"1e999 5 m", true, 999000, 5000}, // cleaned to "999 5 m"
        {"7 x 1 2 m", true, 1000, 2000},   // cleaned to the numbers before m
        {"100 200m", false, 0, 0},         // no blank before the operator
        {"abc 1 2 m", false, 0, 0},        // begins with a letter
        {".5 .5 m", false, 0, 0},          // begins with a point
    };
    for (const Case& c : cases) {
        const auto v = Run(QByteArray("%\n") + c.line + "\n");
        ASSERT_EQ(v.size(), c.moves ? 1u : 0u) << c.line;
        if (c.moves) {
            EXPECT_EQ(v[0].kind, UP) << c.line;
            EXPECT_EQ(v[0].x, c.x) << c.line;
            EXPECT_EQ(v[0].y, c.y) << c.line;
        }
    }
}

TEST_F(VectorTest, PointsThatAreNoFiniteNumberAreNotRecorded)
{
    const auto v = Run("%\n1e999 5 l\n-1e300 1e300 l\n[1e300 0 0 1e300 0 0] tm\n1e10 1 l\n");
    EXPECT_TRUE(v.empty());
}

TEST_F(VectorTest, OneOperandMoveLiftsThePenOnly)
{
    const auto v = Run("%\n10 10 l\n4 M\n");
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].kind, DOWN);
    EXPECT_EQ(v[1].kind, UP);
    EXPECT_EQ(v[1].x, 10000);
    EXPECT_EQ(v[1].y, 10000);
}

TEST_F(VectorTest, BeginEndBlocksArePassedOverAndNest)
{
    const auto v = Run("%!PS-Adobe\n%%BeginProlog\n100 100 m\n%%BeginResource: x\n200 200 l\n"
                       "%%EndResource\n300 300 l\n[0 1 -1 0 0 0] tm\n%%EndProlog\n1 2 m\n");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].x, 1000);
    EXPECT_EQ(v[0].y, 2000);
    EXPECT_EQ(CurrentImport().vector.skipDepth, 0);
}

TEST_F(VectorTest, CurveWithCloseEndsIsOneMoveWhateverItsControlPoints)
{
    // The first pen-down move is the pen going down where the curve starts.
    const auto v = Run("%\n0 0 m\n0 1000 1000 -1000 0.4 0.3 c\n");
    const auto lines = Lines(v);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_DOUBLE_EQ(lines[1].x, 400);
    EXPECT_DOUBLE_EQ(lines[1].y, 300);
}

TEST_F(VectorTest, CurveDepthFollowsKr)
{
    const struct {
        int32_t kr, level;
    } cases[] = {{50, 5}, {99, 5}, {100, 5}, {200, 10}, {1000, 50}};
    for (const auto& c : cases) {
        ParamTable[P_KR].value = c.kr;
        EXPECT_EQ(VectorCurveDepthLimit(), c.level) << c.kr;
    }
    // A long straight curve is halved down to the limit: 2^(5+1) moves, after
    // the pen going down at the start.
    ParamTable[P_KR].value = 100;
    auto lines = Lines(Run("%\n0 0 m\n1000 0 2000 0 3000 0 c\n"));
    ASSERT_EQ(lines.size(), 65u);
    EXPECT_DOUBLE_EQ(lines.back().x, 3000000);
    EXPECT_DOUBLE_EQ(lines[32].x, 1500000);  // the middle of the curve
    // v and y take the current point and the end point as control points.
    lines = Lines(Run("%\n0 0 m\n2000 0 3000 0 v\n3000 0 y\n"));
    EXPECT_EQ(lines.size(), 65u);
    lines = Lines(Run("%\n0 0 m\n1000 0 3000 0 y\n"));
    ASSERT_EQ(lines.size(), 65u);
    EXPECT_DOUBLE_EQ(lines.back().x, 3000000);
}

TEST_F(VectorTest, HugeCurveStopsAtTheLevelCap)
{
    // KR 1000 allows 50 levels; a curve of 7 km (2 * 10^10 units) must still end.
    ParamTable[P_KR].value = 1000;
    const auto lines = Lines(Run("%\n0 0 m\n0.7e7 0 1.4e7 0 2e7 0 c\n"));
    EXPECT_EQ(lines.size(), (size_t(1) << (VECTOR_CURVE_LEVEL_CAP + 1)) + 1);
    // Beyond any machine the import ends.
    Run("%\n0 0 m\n1e12 0 2e12 0 3e12 0 c\n");
    EXPECT_TRUE(CurrentImport().abort);
    EXPECT_EQ(CurrentImport().lastImportError, 58);
    CurrentImport().abort = 0;
}

TEST_F(VectorTest, CurveWithMissingOperandsLowersThePenOnly)
{
    const auto v = Run("%\n5 5 m\n1 2 3 4 5 c\n1 2 3 v\n");
    ASSERT_EQ(v.size(), 3u);  // move, pen-down repeat, pen-up repeat at the end
    EXPECT_EQ(v[1].kind, DOWN);
    EXPECT_EQ(v[1].x, 5000);
}

TEST_F(VectorTest, ColoursSelectToolsKeptAcrossImports)
{
    auto toolsOf = [](const std::vector<ElementView>& v) {
        std::vector<int32_t> tools;
        for (const auto& e : v)
            if (e.kind == DOWN && e.x == 10000)
                tools.push_back(e.tool);
        return tools;
    };
    const QByteArray draw = "0 0 m\n10 0 l\n";
    auto v = Run("%\n0 0 0 1 k\n" + draw + "0 1 1 0 K\n" + draw + "0 0 0 1 k\n" + draw);
    EXPECT_EQ(toolsOf(v), (std::vector<int32_t>{1, 2, 1}));
    // A later file of the same run keeps the numbers.
    v = Run("%\n0 1 1 0 k\n" + draw + "0 0 0 1 k\n" + draw + "0.5 0 0 0 k\n" + draw);
    EXPECT_EQ(toolsOf(v), (std::vector<int32_t>{2, 1, 3}));
    // The further colour forms.
    v = Run("%\n[0 1 1 0] set_outline_color\n" + draw + "0 0 0 1 0.5 set_outline\n" + draw +
            "0.5 0 0 0 create_cmyk_color x\n" + draw);
    EXPECT_EQ(toolsOf(v), (std::vector<int32_t>{2, 1, 3}));
}

TEST_F(VectorTest, ColourZeroSharesItsToolWithTheNextNewColour)
{
    const QByteArray draw = "0 0 m\n10 0 l\n";
    const auto v = Run("%\n0 0 0 0 k\n" + draw + "1 0 0 0 k\n" + draw + "0 1 0 0 k\n" + draw);
    std::vector<int32_t> tools;
    for (const auto& e : v)
        if (e.kind == DOWN && e.x == 10000)
            tools.push_back(e.tool);
    EXPECT_EQ(tools, (std::vector<int32_t>{1, 1, 2}));
}

TEST_F(VectorTest, FullColourTableKeepsTheTool)
{
    QByteArray text = "%\n";
    for (int i = 1; i <= 101; ++i)
        text += "0 0 0 " + QByteArray::number(i) + " k\n";
    text += "0 0 m\n10 0 l\n";
    const auto v = Run(text);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v.back().tool, 99);  // tool 100 is folded to 99 by the recorder
    EXPECT_EQ(CurrentImport().vectorColourTable[99][3], 100);
}

TEST_F(VectorTest, LongLinesAreReadWholeOrRefusedWhole)
{
    // 300 characters: one line, not a line of 250 and one of 50.
    QByteArray longLine = "100" + QByteArray(290, ' ') + "200 l";
    auto lines = Lines(Run("%\n" + longLine + "\n"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].x, 100000);
    EXPECT_EQ(lines[0].y, 200000);
    // Over the limit: the whole line is passed over; its tail never becomes a line.
    QByteArray tooLong = "1" + QByteArray(VECTOR_LINE_MAX - 1, ' ') + "9 9 l";
    const auto v = Run("%\n" + tooLong + "\n7 8 m\n");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].x, 7000);
    EXPECT_EQ(v[0].y, 8000);
}

TEST_F(VectorTest, FileWithoutPercentRecordsNothing)
{
    EXPECT_TRUE(Run("100 200 m\n300 200 l\n").empty());
    EXPECT_TRUE(CurrentImport().importEndOfInput);
    EXPECT_EQ(ImportJobFile(WriteFile("none.eps", "100 200 m\n").c_str()), IMPORT_EMPTY);
}

TEST_F(VectorTest, SampleDrawingsImport)
{
    int present = 0;
    for (const char* name : {"eps/tiger.eps", "eps/tiger_pstoedit-plot.ai"}) {
        const QString sample = TestHome::sampleFile(name);
        if (sample.isEmpty())
            continue;  // not in this checkout: the samples folder holds it
        ++present;
        const std::string path = sample.toStdString();
        std::memset(CurrentImport().vectorColourTable, 0, sizeof CurrentImport().vectorColourTable);
        ASSERT_EQ(ImportJobFile(path.c_str()), IMPORT_OK) << name;
        EXPECT_GT(ThreadJob().elementCount, 10000) << name;
        int tools = 0;
        for (int t = 1; t <= 10; ++t)
            tools += IsToolUsedInJob(t);
        EXPECT_GE(tools, 5) << name;
        // The drawing lies in its bounding box (points, in 1/1000).
        EXPECT_GT(JobExtents.minX, 0) << name;
        EXPECT_GT(JobExtents.minY, 0) << name;
        EXPECT_LT(JobExtents.maxX, 1000000) << name;
        EXPECT_LT(JobExtents.maxY, 1000000) << name;
        for (const JobElement* e = JobList; e; e = e->next)
            ASSERT_TRUE(std::isfinite(e->x) && std::isfinite(e->y)) << name;
    }
    if (present == 0)
        GTEST_SKIP() << "none of the sample files is here ($KORVANT_SAMPLES)";
}
