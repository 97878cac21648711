#include <gtest/gtest.h>
#include "job/ImportContext.h"

#include <QDir>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>

#include "ImportRunSupport.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "job/DxfImport.h"
#include "job/JobImport.h"
#include "job/JobReader.h"
#include "job/JobRecorder.h"
#include "JobTestSupport.h"

namespace {

using Pair = std::pair<int, const char*>;

// Code and value lines, codes padded as many writers do.
QByteArray Pairs(std::initializer_list<Pair> pairs)
{
    QByteArray out;
    for (const Pair& p : pairs)
        out += QByteArray::number(p.first).rightJustified(3, ' ') + '\n' + p.second + '\n';
    return out;
}

QByteArray Section(const char* name, const QByteArray& body)
{
    return Pairs({{0, "SECTION"}, {2, name}}) + body + Pairs({{0, "ENDSEC"}});
}

QByteArray Drawing(const QByteArray& entities, const QByteArray& blocks = QByteArray())
{
    QByteArray out;
    if (!blocks.isEmpty())
        out += Section("BLOCKS", blocks);
    return out + Section("ENTITIES", entities) + Pairs({{0, "EOF"}});
}

QByteArray Block(const char* name, const QByteArray& body, const char* bx = "0", const char* by = "0")
{
    return Pairs({{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "0"}, {10, bx}, {20, by}, {30, "0"}, {3, name}}) +
           body + Pairs({{0, "ENDBLK"}, {8, "0"}});
}

QByteArray Line(const char* x1, const char* y1, const char* x2, const char* y2)
{
    return Pairs({{0, "LINE"}, {8, "0"}, {10, x1}, {20, y1}, {11, x2}, {21, y2}});
}

QByteArray Point(const char* x, const char* y) { return Pairs({{0, "POINT"}, {8, "0"}, {10, x}, {20, y}}); }

QByteArray Arc(const char* r, const char* s, const char* e)
{
    return Pairs({{0, "ARC"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, r}, {50, s}, {51, e}});
}

QByteArray Circle(const char* r) { return Pairs({{0, "CIRCLE"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, r}}); }

class DxfTest : public JobTest {
protected:
    void SetUp() override
    {
        JobTest::SetUp();
        ParamTable[P_SP].value = DATA_FORMAT_DXF;
        ParamTable[P_MA].value = 1;
        ParamTable[P_KR].value = 200;
        CurrentImport().dxf.insertBudget = DXF_DEFAULT_INSERT_BUDGET;
    }
    void TearDown() override
    {
        CurrentImport().dxf.insertBudget = DXF_DEFAULT_INSERT_BUDGET;
        JobTest::TearDown();
    }
    std::vector<ElementView> Run(const QByteArray& text) { return RunImporter(WriteFile("job.dxf", text)); }
    // The trace after its title, job path and empty line.
    std::vector<std::string> TraceLines()
    {
        const auto lines = TextLines(home.file("korvant.DXFLOG").toStdString());
        return lines.size() > 3 ? std::vector<std::string>(lines.begin() + 3, lines.end())
                                : std::vector<std::string>();
    }
    static std::vector<ElementView> Moves(const std::vector<ElementView>& v, bool penDown)
    {
        std::vector<ElementView> out;
        for (const auto& e : v)
            if ((e.kind & ELEM_TYPE_MASK) == ELEM_MOVE_XY && !(e.kind & ELEM_FLAG_PEN_UP) == penDown)
                out.push_back(e);
        return out;
    }
    // The path as the machine travels it: every move but the final lift.
    static std::vector<ElementView> Path(const std::vector<ElementView>& v)
    {
        std::vector<ElementView> out(v.begin(), v.empty() ? v.end() : v.end() - 1);
        return out;
    }
    static int PenUpMoves(const std::vector<ElementView>& v)
    {
        int n = 0;
        for (size_t i = 0; i + 1 < v.size(); ++i)  // the final lift is not counted
            n += (v[i].kind & ELEM_FLAG_PEN_UP) != 0;
        return n;
    }
};

// The drawing of the minimal example, codes padded by blanks.
const QByteArray kMinimal = Pairs({{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {10, "1"}, {20, "2"},
                                   {11, "3"}, {21, "4"}, {0, "ENDSEC"}, {0, "EOF"}});
} // namespace

TEST_F(DxfTest, MinimalLineGivesFourElementsAndTheTrace)
{
    const auto v = Run(kMinimal);
    ASSERT_EQ(v.size(), 4u);
    const uint32_t kinds[] = {UP, DOWN, DOWN, UP};
    const double xy[][2] = {{1000, 2000}, {1000, 2000}, {3000, 4000}, {3000, 4000}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].kind, kinds[i]) << i;
        EXPECT_EQ(v[i].x, xy[i][0]) << i;
        EXPECT_EQ(v[i].y, xy[i][1]) << i;
        EXPECT_EQ(v[i].tool, 1) << i;
    }
    EXPECT_TRUE(CurrentImport().importEndOfInput);
    EXPECT_EQ(Param(P_MA), 3);
    EXPECT_EQ(TraceLines(), (std::vector<std::string>{"SECTION ENTITIES", "LINE", "ENDSEC"}));
}

TEST_F(DxfTest, NoamdxfKeepsTheDataUnit)
{
    ParamTable[P_NOAMDXF].value = 1;
    Run(kMinimal);
    EXPECT_EQ(Param(P_MA), 1);
}

TEST_F(DxfTest, ArcAndCircleSegmentCounts)
{
    struct Case {
        QByteArray entity;
        size_t moves;
    } cases[] = {
        {Circle("10"), 315},             // ceil(2 pi / asin(0.02))
        {Arc("10", "0", "90"), 78},      // trunc(90 * 315 / 360)
        {Arc("10", "350", "10"), 17},    // passes 0 degrees
        {Arc("10", "45", "45"), 315},    // equal angles: full circle
        {Circle("0.1"), 16},             // radius below the chord length
    };
    for (const Case& c : cases) {
        const auto v = Run(Drawing(c.entity));
        // The pen-down re-emission at the start is one of the pen-down moves.
        EXPECT_EQ(Moves(v, true).size() - 1, c.moves) << c.entity.constData();
    }
}

TEST_F(DxfTest, CircleEndsWhereItStartsOnTheRadius)
{
    const auto d = Moves(Run(Drawing(Circle("10"))), true);
    for (const auto& e : d)
        EXPECT_NEAR(std::hypot(e.x, e.y), 10000, 1e-6);
    EXPECT_NEAR(d.back().x, 10000, 1e-6);
    EXPECT_NEAR(d.back().y, 0, 1e-6);
}

TEST_F(DxfTest, ArcsOutsideTheRadiusRangeAreLeftOut)
{
    for (const char* r : {"0", "-5", "1000000"})
        EXPECT_TRUE(Run(Drawing(Circle(r) + Point("1", "1"))).size() == 4) << r;
}

TEST_F(DxfTest, MeetingPathsChainWithoutLifting)
{
    // The pen goes down once where the first line starts (the zero point here),
    // and the second line follows on without a lift.
    const auto v = Run(Drawing(Line("0", "0", "10", "0") + Line("10", "0", "10", "5")));
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0].kind, UP);
    EXPECT_EQ(v[1].kind, DOWN);
    EXPECT_EQ(v[1].x, 0);
    EXPECT_EQ(v[2].kind, DOWN);
    EXPECT_EQ(v[2].x, 10000);
    EXPECT_EQ(v[3].kind, DOWN);
    EXPECT_EQ(v[3].y, 5000);
    EXPECT_EQ(v[4].kind, UP);
}

TEST_F(DxfTest, NumbersWrittenDifferentlyMeet)
{
    const char* forms[] = {"10.5", "10.50000000000000000000", "+10.5", "1.05e1", "10.500000000000000000000000001"};
    for (const char* x : forms) {
        const auto v = Run(Drawing(Line("1", "0", "10.5", "0") + Line(x, "0", x, "5")));
        EXPECT_EQ(PenUpMoves(v), 1) << x;
        EXPECT_EQ(v[v.size() - 2].x, 10500) << x;
    }
}

TEST_F(DxfTest, ToolsFromLayerOrColour)
{
    auto onLayer = [](const char* layer, const char* colour) {
        return Pairs({{0, "POINT"}, {8, layer}, {62, colour}, {10, "1"}, {20, "1"}});
    };
    struct Case {
        QByteArray entities;
        std::vector<int> tools;  // tool of each pen-down move
    } cases[] = {
        // Layer 0: the last digit of the colour; 256 (by layer) gives tool 6.
        {onLayer("0", "1") + onLayer("0", "11") + onLayer("0", "21"), {1, 1, 1, 1}},
        {onLayer("0", "256"), {6, 6}},
        {onLayer("0", "10"), {1, 1}},
        // Named layers in order of first use; letter case counts.
        {onLayer("Cut", "1") + onLayer("cut", "1") + onLayer("Cut", "1"), {1, 1, 2, 2, 1, 1}},
        // An empty name is a name like any other, first used or not.
        {onLayer("", "1") + onLayer("Cut", "1") + onLayer("", "1"), {1, 1, 2, 2, 1, 1}},
    };
    for (const Case& c : cases) {
        std::vector<int> tools;
        for (const auto& e : Moves(Run(Drawing(c.entities)), true))
            tools.push_back(e.tool);
        EXPECT_EQ(tools, c.tools) << c.entities.constData();
    }
}

TEST_F(DxfTest, NestedInsertAddsItsOffsets)
{
    const QByteArray blocks = Block("A", Pairs({{0, "INSERT"}, {8, "0"}, {2, "B"}, {10, "10"}, {20, "10"}})) +
                              Block("B", Point("0", "0"));
    const auto v = Run(Drawing(Pairs({{0, "INSERT"}, {8, "0"}, {2, "A"}, {10, "100"}, {20, "50"}}), blocks));
    const auto d = Moves(v, true);
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d.back().x, 110000);
    EXPECT_EQ(d.back().y, 60000);
}

TEST_F(DxfTest, TraceNamesBlocksAndInserts)
{
    const QByteArray blocks = Block("Rahmen", Line("0", "0", "1", "0"));
    Run(Section("HEADER", Pairs({{9, "$ACADVER"}, {1, "AC1015"}})) +
        Drawing(Pairs({{0, "INSERT"}, {2, "Rahmen"}, {10, "5"}, {20, "5"}}), blocks));
    EXPECT_EQ(TraceLines(),
              (std::vector<std::string>{"SECTION HEADER", "ENDSEC", "SECTION BLOCKS", "BLOCK - Rahmen", "LINE",
                                        "ENDBLOCK", "ENDSEC", "SECTION ENTITIES", "INSERT - Rahmen", "ENDSEC"}));
}

TEST_F(DxfTest, InsertDefinedLaterOrNotAtAll)
{
    // B is defined after the block that inserts it; C is never defined.
    const QByteArray blocks =
        Block("A", Pairs({{0, "INSERT"}, {2, "B"}, {10, "1"}, {20, "0"}, {0, "INSERT"}, {2, "C"}})) +
        Block("B", Point("0", "0"));
    const auto d = Moves(Run(Drawing(Pairs({{0, "INSERT"}, {2, "A"}, {10, "0"}, {20, "0"}}), blocks)), true);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[1].x, 1000);
}

// The drawing's entities before its first INSERT are drawn as they are read;
// the order must still be the file's, and an insert draws its block as the
// whole file defines it, even where a later section defines or extends it.
TEST_F(DxfTest, EntitiesAroundAnInsertKeepTheFileOrder)
{
    const QByteArray entities =
        Point("1", "1") + Line("1", "1", "2", "1") +
        Pairs({{0, "INSERT"}, {8, "0"}, {2, "A"}, {10, "10"}, {20, "0"}}) + Point("3", "3");
    const auto expected = Run(Drawing(entities, Block("A", Point("0", "0")) + Block("A", Point("0", "5"))));
    const auto d = Moves(expected, true);
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d.front().x, 1000);
    EXPECT_EQ(d.back().x, 3000);
    const QByteArray blocksAfter = Section("ENTITIES", entities) + Section("BLOCKS", Block("A", Point("0", "0"))) +
                                   Section("BLOCKS", Block("A", Point("0", "5"))) + Pairs({{0, "EOF"}});
    const auto v = Run(blocksAfter);
    ASSERT_EQ(v.size(), expected.size());
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(v[i].kind, expected[i].kind) << i;
        EXPECT_EQ(v[i].x, expected[i].x) << i;
        EXPECT_EQ(v[i].y, expected[i].y) << i;
        EXPECT_EQ(v[i].tool, expected[i].tool) << i;
    }
}

TEST_F(DxfTest, ScaledAndRotatedInsertLandsWhereTheTransformSays)
{
    // Base point (1, 1): the block's line from (1, 1) to (3, 1) starts on the
    // insertion point; scale 2 in X, rotation 90 degrees turns it upwards.
    const QByteArray blocks = Block("P", Line("1", "1", "3", "1"), "1", "1");
    const auto v = Run(Drawing(Pairs({{0, "INSERT"}, {8, "0"}, {2, "P"}, {10, "10"}, {20, "20"},
                                      {41, "2"}, {42, "3"}, {50, "90"}}),
                               blocks));
    const auto d = Moves(v, true);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_NEAR(d[0].x, 10000, 1e-9);
    EXPECT_NEAR(d[0].y, 20000, 1e-9);
    EXPECT_NEAR(d[1].x, 10000, 1e-9);
    EXPECT_NEAR(d[1].y, 24000, 1e-9);
}

TEST_F(DxfTest, MirroredInsertKeepsArcsTurningTheRightWay)
{
    // The quarter arc from (1, 0) to (0, 1) about the origin, mirrored in X:
    // from (-1, 0) to (0, 1) through the upper left quadrant.
    const QByteArray blocks = Block("Q", Arc("1", "0", "90"));
    const auto d = Moves(Run(Drawing(Pairs({{0, "INSERT"}, {2, "Q"}, {10, "0"}, {20, "0"}, {41, "-1"}}),
                                     blocks)),
                         true);
    ASSERT_GT(d.size(), 3u);
    EXPECT_NEAR(d.front().x, -1000, 1e-9);
    EXPECT_NEAR(d.back().x, 0, 1e-9);
    EXPECT_NEAR(d.back().y, 1000, 1e-9);
    for (const auto& e : d) {
        EXPECT_LE(e.x, 1e-9);
        EXPECT_GE(e.y, -1e-9);
        EXPECT_NEAR(std::hypot(e.x, e.y), 1000, 1e-9);
    }
}

TEST_F(DxfTest, DownwardExtrusionMirrorsArcs)
{
    // An arc written with extrusion (0, 0, -1): its own X axis points left.
    const QByteArray arc = Pairs({{0, "ARC"}, {10, "5"}, {20, "0"}, {40, "1"}, {50, "0"}, {51, "90"}, {230, "-1"}});
    const auto d = Moves(Run(Drawing(arc)), true);
    EXPECT_NEAR(d.front().x, -6000, 1e-9);
    EXPECT_NEAR(d.back().x, -5000, 1e-9);
    EXPECT_NEAR(d.back().y, 1000, 1e-9);
}

// A circle of radius 1 about (0, 0) at elevation 3 in the plane whose
// extrusion is +X: its own X axis is the world's Y, its own Y axis the
// world's Z. Seen from above it is the line X 3, Y -1 .. 1.
TEST_F(DxfTest, CircleInAnUprightPlaneIsSeenEdgeOn)
{
    const QByteArray circle =
        Pairs({{0, "CIRCLE"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "3"}, {40, "1"}, {210, "1"}, {220, "0"}, {230, "0"}});
    const auto d = Moves(Run(Drawing(circle)), true);
    ASSERT_GT(d.size(), 16u);
    double lo = 0, hi = 0;
    for (const auto& e : d) {
        EXPECT_NEAR(e.x, 3000, 1e-9);
        lo = std::min(lo, e.y);
        hi = std::max(hi, e.y);
    }
    EXPECT_NEAR(lo, -1000, 1e-6);
    EXPECT_NEAR(hi, 1000, 1e-6);
}

// An array insert turned 15 degrees: each of its 2 x 2 copies of the point
// (0, 0) lies at the insertion point plus the column and row steps turned
// with it, and a copy is not scaled by the insert's scale.
TEST_F(DxfTest, ArrayInsertStepsAlongItsTurnedAxes)
{
    const QByteArray blocks = Block("P", Point("0", "0"));
    // Each point is a pen-down move where the pen was put down: one place per copy.
    std::vector<ElementView> d;
    for (const auto& e : Moves(Run(Drawing(Pairs({{0, "INSERT"}, {2, "P"}, {10, "1"}, {20, "2"}, {41, "3"}, {42, "3"},
                                                  {50, "15"}, {70, "2"}, {71, "2"}, {44, "10"}, {45, "5"}}),
                                           blocks)),
                               true))
        if (d.empty() || d.back().x != e.x || d.back().y != e.y)
            d.push_back(e);
    const double c = std::cos(15 * M_PI / 180), sn = std::sin(15 * M_PI / 180);
    ASSERT_EQ(d.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        const double ox = (k % 2) * 10.0, oy = (k / 2) * 5.0;
        EXPECT_NEAR(d[k].x, 1000 * (1 + c * ox - sn * oy), 1e-6) << k;
        EXPECT_NEAR(d[k].y, 1000 * (2 + sn * ox + c * oy), 1e-6) << k;
    }
}

// A drawing that states its length unit in $INSUNITS is read in millimetres
// (and the log says so); one that states none, or millimetres, as it stands.
TEST_F(DxfTest, DrawingUnitsBecomeMillimetres)
{
    ProtocolStart(home.file("korvant.PRO"), "test");
    struct Case { const char* units; double mm; const char* logged; } cases[] = {
        {"1", 25.4, "inches"},
        {"5", 10, "centimetres"},
        {"6", 1000, "metres"},
        {"4", 1, "millimetres"},
        {"0", 1, nullptr},
        {nullptr, 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units ? c.units : "none");
        QByteArray header = Pairs({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}});
        if (c.units)
            header += Pairs({{9, "$INSUNITS"}, {70, c.units}});
        header += Pairs({{9, "$MEASUREMENT"}, {70, "0"}, {0, "ENDSEC"}});
        const auto d = Moves(Run(header + Drawing(Line("1", "2", "3", "2"))), true);
        ASSERT_FALSE(d.empty());
        EXPECT_NEAR(d.back().x, 3000 * c.mm, 1e-6);
        EXPECT_NEAR(d.back().y, 2000 * c.mm, 1e-6);
        ProtocolFlush();
        const QStringList lines = ProtocolLogTexts(home.file("korvant.PRO")).filter(QStringLiteral("$INSUNITS"));
        if (c.logged) {
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_TRUE(lines.last().contains(QString::fromLatin1(c.logged))) << lines.last().toStdString();
            EXPECT_TRUE(lines.last().contains(QStringLiteral("$INSUNITS ") + c.units)) << lines.last().toStdString();
        } else {
            EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
        }
        ProtocolStart(home.file("korvant.PRO"), "test");  // a fresh log for the next
    }
    ProtocolStart(QString(), QString());
}

TEST_F(DxfTest, SelfInsertingBlocksAreReported)
{
    const QByteArray self = Block("S", Point("0", "0") + Pairs({{0, "INSERT"}, {2, "S"}, {10, "1"}, {20, "0"}}));
    const QByteArray mutual = Block("A", Pairs({{0, "INSERT"}, {2, "B"}})) + Block("B", Pairs({{0, "INSERT"}, {2, "A"}}));
    for (const QByteArray& blocks : {self, mutual}) {
        Run(Drawing(Pairs({{0, "INSERT"}, {2, blocks == self ? "S" : "A"}}), blocks));
        EXPECT_TRUE(CurrentImport().abort);
        EXPECT_EQ(CurrentImport().lastImportError, ERR_DXF_INSERT_NESTING);
    }
    EXPECT_EQ(ImportJobFile(WriteFile("self.dxf", Drawing(Pairs({{0, "INSERT"}, {2, "S"}}), self)).c_str()),
              IMPORT_ABORTED);
    EXPECT_EQ(JobList, nullptr);
}

TEST_F(DxfTest, InsertsMultiplyingBeyondTheBoundAreReported)
{
    // Eight levels of ten inserts each: 10^8 entities.
    QByteArray blocks;
    const char* names[] = {"L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8"};
    for (int level = 0; level < 8; ++level) {
        QByteArray body;
        for (int i = 0; i < 10; ++i)
            body += Pairs({{0, "INSERT"}, {2, names[level + 1]}});
        blocks += Block(names[level], body);
    }
    blocks += Block("L8", Point("0", "0"));
    CurrentImport().dxf.insertBudget = 100000;
    Run(Drawing(Pairs({{0, "INSERT"}, {2, "L0"}}), blocks));
    EXPECT_TRUE(CurrentImport().abort);
    EXPECT_EQ(CurrentImport().lastImportError, ERR_DXF_INSERT_NESTING);
}

// Few entities that each make many elements are bounded by the elements they
// record, not only by their number.
TEST_F(DxfTest, InsertedElementsAreBounded)
{
    EXPECT_LE(DXF_DEFAULT_INSERT_BUDGET, 10'000'000);
    EXPECT_LE(DXF_MAX_INSERTED_ELEMENTS, 10'000'000);
    QByteArray blocks;
    const char* names[] = {"L0", "L1", "L2", "L3"};
    for (int level = 0; level < 3; ++level) {
        QByteArray body;
        for (int i = 0; i < 10; ++i)
            body += Pairs({{0, "INSERT"}, {2, names[level + 1]}});
        blocks += Block(names[level], body);
    }
    blocks += Block("L3", Circle("50"));
    CurrentImport().dxfInsertedElementBudget = 20000;
    Run(Drawing(Pairs({{0, "INSERT"}, {2, "L0"}}), blocks));
    CurrentImport().dxfInsertedElementBudget = DXF_MAX_INSERTED_ELEMENTS;
    EXPECT_TRUE(CurrentImport().abort);
    EXPECT_EQ(CurrentImport().lastImportError, ERR_DXF_INSERT_NESTING);
    EXPECT_LT(ThreadJob().elementCount, 25000);
}

TEST_F(DxfTest, DrawingWithoutEofEndsAtTheEndOfInput)
{
    struct Case {
        QByteArray text;
        size_t elements;
    } cases[] = {
        {Section("ENTITIES", Line("1", "0", "2", "0")), 4},
        // Cut off inside the second LINE: only what was complete is drawn.
        {Pairs({{0, "SECTION"}, {2, "ENTITIES"}}) + Line("1", "0", "2", "0") + Pairs({{0, "LINE"}, {10, "5"}}), 4},
        {Pairs({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}}), 0},
        {QByteArray(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.text).size(), c.elements) << c.text.constData();
        EXPECT_TRUE(CurrentImport().importEndOfInput);
        EXPECT_FALSE(CurrentImport().abort);
    }
}

TEST_F(DxfTest, ReaderPassesOverWhatItDoesNotDraw)
{
    const QByteArray header = Section("HEADER", Pairs({{9, "$EXTMIN"}, {10, "77"}, {20, "77"}, {0, "LINE"}}));
    const QByteArray entities =
        Pairs({{0, "TEXT"}, {8, "0"}, {10, "50"}, {20, "50"}, {1, "Hello"}}) +
        Pairs({{0, "LINE"}, {102, "{ACAD_REACTORS"}, {330, "1F"}, {0, "NOT A KEYWORD"}, {102, "}"}}) +
        Pairs({{10, "0.5"}, {20, "0"}, {11, "1"}, {21, "0"}}) +
        Pairs({{0, "HATCH"}, {10, "9"}, {20, "9"}}) +
        // EOF inside a section ends nothing.
        Pairs({{0, "EOF"}}) + Point("2", "0");
    const auto v = Run(header + Drawing(entities));
    const auto d = Moves(v, true);
    ASSERT_EQ(d.size(), 4u);  // re-emission, line end, point (re-emission and move)
    EXPECT_EQ(d[1].x, 1000);
    EXPECT_EQ(d[3].x, 2000);
}

TEST_F(DxfTest, ZeroByteEndsTheReadingAndGivesUpTheJob)
{
    QByteArray text = Drawing(Line("1", "0", "2", "0") + Line("3", "0", "4", "0"));
    text.insert(text.lastIndexOf("LINE"), QByteArray(1, '\0'));
    Run(text);
    EXPECT_TRUE(CurrentImport().importEndOfInput);
    EXPECT_TRUE(CurrentImport().reader.jobReadIncomplete);
    EXPECT_EQ(ImportJobFile(WriteFile("nul.dxf", text).c_str()), IMPORT_ABORTED);
    EXPECT_EQ(JobList, nullptr);
}

TEST_F(DxfTest, OverlongLinesAreReadInPieces)
{
    const QByteArray text =
        QByteArray(999, ' ') + "999\n" + QByteArray(700, 'x') + "\n" + Drawing(Line("0", "0", "1", "0"));
    Run(text);
    EXPECT_FALSE(CurrentImport().abort);
    EXPECT_TRUE(CurrentImport().importEndOfInput);
}

TEST_F(DxfTest, BulgeArcsRunFromVertexToVertex)
{
    struct Case {
        const char* bulge;
        double cx, cy, r;  // centre and radius in recorded units
        double farY;       // the point of the arc farthest from the chord
    } cases[] = {
        {"1", 1000, 0, 1000, -1000},     // half circle below the chord
        {"-1", 1000, 0, 1000, 1000},     // the same half circle above it
        {"2", 1000, -750, 1250, -2000},  // more than half a circle
        {"-0.5", 1000, -750, 1250, 500},
    };
    for (const Case& c : cases) {
        const auto d = Path(Run(Drawing(Pairs({{0, "LWPOLYLINE"}, {90, "2"}, {70, "0"}, {10, "0"},
                                                {20, "0"}, {42, c.bulge}, {10, "2"}, {20, "0"}}))));
        ASSERT_GT(d.size(), 4u) << c.bulge;
        EXPECT_EQ(d.front().x, 0) << c.bulge;
        EXPECT_EQ(d.back().x, 2000) << c.bulge;
        EXPECT_EQ(d.back().y, 0) << c.bulge;
        double far = 0;
        for (const auto& e : d) {
            EXPECT_NEAR(std::hypot(e.x - c.cx, e.y - c.cy), c.r, 1e-6) << c.bulge;
            if (std::fabs(e.y) > std::fabs(far))
                far = e.y;
        }
        EXPECT_NEAR(far, c.farY, 10.0) << c.bulge;
    }
}

TEST_F(DxfTest, PolylineWithNegativeBulgesIsOneLiftFreePath)
{
    const QByteArray lw = Pairs({{0, "LWPOLYLINE"}, {90, "4"}, {70, "1"}, {10, "0"}, {20, "0"}, {42, "-1"},
                                 {10, "2"}, {20, "0"}, {10, "2"}, {20, "2"}, {42, "-0.4"}, {10, "0"}, {20, "2"}});
    const QByteArray poly = Pairs({{0, "POLYLINE"}, {66, "1"}, {70, "1"}, {0, "VERTEX"}, {10, "0"}, {20, "0"},
                                   {42, "-1"}, {0, "VERTEX"}, {10, "2"}, {20, "0"}, {0, "VERTEX"}, {10, "2"},
                                   {20, "2"}, {42, "-0.4"}, {0, "VERTEX"}, {10, "0"}, {20, "2"}, {0, "SEQEND"}});
    for (const QByteArray& entity : {lw, poly}) {
        const auto v = Run(Drawing(entity));
        EXPECT_EQ(PenUpMoves(v), 1) << entity.constData();
        const auto d = Moves(v, true);
        EXPECT_EQ(d.back().x, 0);
        EXPECT_EQ(d.back().y, 0);
    }
}

TEST_F(DxfTest, ClosedLwPolylineGivesOneSegmentPerVertex)
{
    const auto d = Moves(Run(Drawing(Pairs({{0, "LWPOLYLINE"}, {90, "4"}, {70, "1"}, {10, "1"}, {20, "1"},
                                            {10, "2"}, {20, "1"}, {10, "2"}, {20, "2"}, {10, "1"}, {20, "2"}}))),
                         true);
    ASSERT_EQ(d.size(), 5u);  // the pen lowered on the first vertex, four sides
    const double xy[][2] = {{1000, 1000}, {2000, 1000}, {2000, 2000}, {1000, 2000}, {1000, 1000}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(d[i].x, xy[i][0]) << i;
        EXPECT_EQ(d[i].y, xy[i][1]) << i;
    }
}

TEST_F(DxfTest, ZeroChordOrAxisDrawsNothing)
{
    const QByteArray zeroChord = Pairs({{0, "LWPOLYLINE"}, {90, "2"}, {10, "3"}, {20, "3"}, {42, "0.5"},
                                        {10, "3"}, {20, "3"}});
    const QByteArray zeroAxis = Pairs({{0, "ELLIPSE"}, {10, "3"}, {20, "3"}, {11, "0"}, {21, "0"},
                                       {40, "0.5"}, {41, "0"}, {42, "6.283185307179586"}});
    for (const QByteArray& entity : {zeroChord, zeroAxis}) {
        const auto v = Run(Drawing(entity + Point("9", "9")));
        for (const auto& e : v) {
            EXPECT_TRUE(std::isfinite(e.x) && std::isfinite(e.y));
            EXPECT_NE(e.x, 3000);
        }
    }
}

TEST_F(DxfTest, EllipseIsDrawnAsAnEllipse)
{
    struct Case {
        const char *mx, *my, *s, *e;
        double startX, startY, endX, endY;
    } cases[] = {
        {"10", "0", "0", "6.283185307179586", 10000, 0, 10000, 0},  // whole ellipse
        {"10", "0", "0", "1.5707963267948966", 10000, 0, 0, 5000},  // quarter, towards the minor axis
        {"0", "10", "0", "3.141592653589793", 0, 10000, 0, -10000}, // major axis upright
    };
    for (const Case& c : cases) {
        const auto d = Moves(Run(Drawing(Pairs({{0, "ELLIPSE"}, {10, "0"}, {20, "0"}, {11, c.mx}, {21, c.my},
                                                {40, "0.5"}, {41, c.s}, {42, c.e}}))),
                             true);
        ASSERT_GT(d.size(), 10u);
        EXPECT_NEAR(d.front().x, c.startX, 1e-6);
        EXPECT_NEAR(d.front().y, c.startY, 1e-6);
        EXPECT_NEAR(d.back().x, c.endX, 1e-6);
        EXPECT_NEAR(d.back().y, c.endY, 1e-6);
        const bool upright = c.mx[0] == '0';
        const double a = 10000, b = 5000;
        for (const auto& e : d) {
            const double u = upright ? e.y / a : e.x / a, w = upright ? e.x / b : e.y / b;
            EXPECT_NEAR(u * u + w * w, 1.0, 1e-9);
        }
    }
}

TEST_F(DxfTest, SplinesFollowTheirKnotsOrTheirPoints)
{
    // A clamped cubic with one span is a Bezier curve: it starts and ends on
    // its end control points and stays inside their hull.
    const QByteArray knotted = Pairs({{0, "SPLINE"}, {70, "8"}, {71, "3"}, {72, "8"}, {73, "4"}, {74, "0"},
                                      {40, "0"}, {40, "0"}, {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"}, {40, "1"},
                                      {40, "1"}, {10, "0"}, {20, "0"}, {10, "0"}, {20, "10"}, {10, "10"},
                                      {20, "10"}, {10, "10"}, {20, "0"}});
    auto d = Path(Run(Drawing(knotted)));
    ASSERT_GT(d.size(), 4u);
    EXPECT_NEAR(d.front().x, 0, 1e-9);
    EXPECT_NEAR(d.back().x, 10000, 1e-9);
    EXPECT_NEAR(d.back().y, 0, 1e-9);
    double top = 0;
    for (const auto& e : d)
        top = std::max(top, e.y);
    EXPECT_NEAR(top, 7500, 10);  // the curve's height at t = 1/2

    // Without knots: 7 control points of degree 3 are two Bezier segments.
    const QByteArray chain = Pairs({{0, "SPLINE"}, {71, "3"}, {73, "7"}, {74, "0"}, {10, "0"}, {20, "0"},
                                    {10, "0"}, {20, "1"}, {10, "1"}, {20, "1"}, {10, "1"}, {20, "0"},
                                    {10, "1"}, {20, "-1"}, {10, "2"}, {20, "-1"}, {10, "2"}, {20, "0"}});
    d = Moves(Run(Drawing(chain)), true);
    EXPECT_NEAR(d.back().x, 2000, 1e-9);
    EXPECT_NEAR(d.back().y, 0, 1e-9);

    // Fit points only: a curve through each of them.
    const QByteArray fit = Pairs({{0, "SPLINE"}, {71, "3"}, {73, "0"}, {74, "4"}, {11, "0"}, {21, "0"},
                                  {11, "1"}, {21, "1"}, {11, "2"}, {21, "0"}, {11, "3"}, {21, "1"}});
    d = Moves(Run(Drawing(fit)), true);
    for (double x : {1000.0, 2000.0, 3000.0}) {
        bool found = false;
        for (const auto& e : d)
            found = found || (std::fabs(e.x - x) < 1e-3);
        EXPECT_TRUE(found) << x;
    }
}

TEST_F(DxfTest, RealDrawingsImportCompletely)
{
    // The block library has no ENTITIES section: it parses but draws nothing.
    const QDir dir(TestHome::samplesDir() + "/dxf");
    const QStringList files = dir.entryList({"*.dxf"}, QDir::Files);
    if (files.isEmpty())
        GTEST_SKIP() << "no sample drawings in " << dir.path().toStdString() << " ($KORVANT_SAMPLES)";
    for (const QString& f : files) {
        const auto v = Run(ReadWholeFile(dir.filePath(f)));
        EXPECT_FALSE(CurrentImport().abort) << f.toStdString();
        EXPECT_TRUE(CurrentImport().importEndOfInput) << f.toStdString();
        if (!f.contains("blocks")) {
            EXPECT_GT(Moves(v, true).size(), 10u) << f.toStdString();
        }
        for (const auto& e : v)
            ASSERT_TRUE(std::isfinite(e.x) && std::isfinite(e.y)) << f.toStdString();
        if (!v.empty()) {
            EXPECT_EQ(v.back().kind & ELEM_FLAG_PEN_UP, ELEM_FLAG_PEN_UP) << f.toStdString();
        }
    }
}

// However its lines end, a drawing reads the same: line feeds, CR LF pairs,
// empty values, a comment longer than the reader's buffer and a last line
// without its line feed.
TEST_F(DxfTest, LineEndsAndLongLinesDoNotChangeTheDrawing)
{
    const QByteArray plain = Drawing(Line("1", "0", "2.5", "0") + Pairs({{1, ""}}) + Arc("3", "0", "90") +
                                     Point("4", "4"));
    const auto expected = Run(plain);
    ASSERT_FALSE(expected.empty());
    const auto expectedTrace = TraceLines();
    QByteArray crlf = plain;
    crlf.replace("\n", "\r\n");
    QByteArray unterminated = plain;
    unterminated.chop(1);
    const QByteArray comment = Pairs({{999, QByteArray(1200, 'c').constData()}}) + plain;
    for (const QByteArray& text : {crlf, unterminated, comment}) {
        const auto v = Run(text);
        ASSERT_EQ(v.size(), expected.size()) << text.left(40).constData();
        for (size_t i = 0; i < v.size(); ++i) {
            EXPECT_EQ(v[i].kind, expected[i].kind) << i;
            EXPECT_EQ(v[i].x, expected[i].x) << i;
            EXPECT_EQ(v[i].y, expected[i].y) << i;
        }
        EXPECT_EQ(TraceLines(), expectedTrace);
        EXPECT_TRUE(CurrentImport().importEndOfInput);
        EXPECT_FALSE(CurrentImport().abort);
    }
}

// An entity name is a keyword only as written in capitals and whole.
TEST_F(DxfTest, EntityNamesMatchWholeAndInCapitals)
{
    const struct {
        const char* name;
        bool drawn;
    } cases[] = {
        {"LINE", true}, {"line", false}, {"Line", false}, {"LIN", false},  {"LINES", false},
        {"ZLINE", false}, {"1LINE", false}, {"ENDSEC0", false}, {"ELLIPSE", true},
    };
    for (const auto& c : cases) {
        const auto v = Run(Drawing(
            Pairs({{0, c.name}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}, {40, "0.5"}}) +
            Point("5", "5")));
        // The point is drawn in every case: the name before it took nothing with it.
        const auto d = Moves(v, true);
        ASSERT_FALSE(d.empty()) << c.name;
        EXPECT_EQ(d.back().x, 5000) << c.name;
        EXPECT_EQ(d.size() > 2, c.drawn) << c.name << " gave " << d.size();
    }
}

namespace {
// What the line readers make of a value line: blanks cut off the front, CR,
// blanks and tabs off the end.
std::string_view Trimmed(std::string_view v)
{
    while (!v.empty() && v.front() == ' ')
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\r' || v.back() == '\t'))
        v.remove_suffix(1);
    return v;
}

uint64_t Bits(double d)
{
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}
} // namespace

// A group read where it lies gives the code, the value and the number the
// line readers give; every form they would read differently is left to them.
TEST_F(DxfTest, PlainGroupsScanAsTheLineReadersReadThem)
{
    const std::string longValue(299, '7');
    const std::string paddedValue = std::string(298, ' ') + "5";
    const struct {
        std::string code, value;
        bool scanned;
        int32_t expectedCode;
    } cases[] = {
        {"  0", "LINE", true, 0},
        {" 10", "0", true, 10},
        {"10", "-1.5", true, 10},
        {" 20 ", "+2.25", true, 20},
        {"020", ".5", true, 20},
        {"30", "5.", true, 30},
        {"40", "-.0", true, 40},
        {"41", "-0", true, 41},
        {"42", "123456789012345", true, 42},
        {"42", "1234567890123456", true, 42},
        {"42", "0.000000000000001", true, 42},
        {"42", "0.0000000000000001", true, 42},
        {"42", "0.1000000000000000000", true, 42},
        {"42", "12345678901234567890123", true, 42},
        {"50", "1e3", true, 50},
        {"50", "1.5E-02", true, 50},
        {"50", "  7.25  ", true, 50},
        {"50", "\t3", true, 50},
        {"50", "3\t \r", true, 50},
        {"50", "", true, 50},
        {"50", "   ", true, 50},
        {"50", "-", true, 50},
        {"50", ".", true, 50},
        {"50", "1.2.3", true, 50},
        {"50", "0x10", true, 50},
        {"50", "inf", true, 50},
        {"50", "1e400", true, 50},
        {"50", "12 34", true, 50},
        {"50", "1\r2", true, 50},
        {"50", longValue, true, 50},
        {"50", paddedValue, true, 50},
        {"50", longValue + "7", false, 0},
        {"123456789", "1", true, 123456789},
        {"1234567890", "1", false, 0},
        {"-1", "1", false, 0},
        {"+5", "1", false, 0},
        {"", "1", false, 0},
        {"1 0", "1", false, 0},
        {"abc", "1", false, 0},
        {std::string(297, ' ') + "10", "1", true, 10},
        {std::string(298, ' ') + "10", "1", false, 0},
    };
    for (const auto& c : cases) {
        for (const char* lineEnd : {"\n", "\r\n"}) {
            SCOPED_TRACE(c.code + "|" + c.value + "|" + (lineEnd[1] ? "CR LF" : "LF"));
            const std::string group = c.code + lineEnd + c.value + lineEnd;
            // Then a line the scan must not take, and the end of the text.
            const std::string text = group + "  0\nEOF\n";
            DxfGroupText g;
            const char* const next = ScanDxfGroup(text.data(), text.data() + text.size() - 1, g);
            ASSERT_EQ(next != nullptr, c.scanned);
            if (!next)
                continue;
            EXPECT_EQ(next - text.data(), std::ptrdiff_t(group.size()));
            EXPECT_EQ(g.code, c.expectedCode);
            const std::string_view value = Trimmed(c.value);
            EXPECT_EQ(g.value, value);
            EXPECT_EQ(Bits(DxfGroupNumber(g)), Bits(DxfNumber(value)));
        }
    }
}

// Short decimals read as strtod reads them, to the last bit.
TEST_F(DxfTest, PlainDecimalsReadAsStrtodReadsThem)
{
    const char* values[] = {"0",         "0.0",        "41.6667",    "-0.0152778", "0.00152778",
                            "1.1",       "0.1",        "0.3",        "2.675",      "-123.456789",
                            "999999999999999", "0.123456789012345", "1234567.89012345",
                            "+7",        "-.5",        "5.",         "4503599627370497", "1e22",
                            "1.5e-310",  "-0"};
    for (const char* v : values) {
        SCOPED_TRACE(v);
        const std::string text = std::string(" 10\n") + v + "\n  0\n";
        DxfGroupText g;
        ASSERT_NE(ScanDxfGroup(text.data(), text.data() + text.size() - 1, g), nullptr);
        EXPECT_EQ(Bits(DxfGroupNumber(g)), Bits(std::strtod(v, nullptr)));
        EXPECT_EQ(Bits(DxfNumber(v)), Bits(std::strtod(v, nullptr)));
    }
}

// A drawing read group by group from the reader's block gives what reading
// it line by line gives (the reader reads line by line where each CR ends a
// line; these drawings have no CR alone): the same elements, trace and line
// numbers, whatever form its groups take and wherever the blocks end.
TEST_F(DxfTest, GroupsTakenFromTheBlockReadAsLineByLine)
{
    QByteArray odd = Pairs({{10, "1"}, {20, "2"}});
    odd.replace(" 10\n1\n", "10  \n  1.50 \t\n");
    QByteArray entities;
    for (int i = 0; i < 30000; ++i) {
        const QByteArray n = QByteArray::number(i % 977) + "." + QByteArray::number(i % 13);
        entities += Line(n.constData(), "-0.25", ("+" + n).constData(), (n + "e1").constData());
        if (i % 1000 == 7)
            entities += Pairs({{0, "LINE"}, {102, "{ACAD_REACTORS"}, {330, "1F"}, {102, "}"}}) + odd +
                        Pairs({{11, "3"}, {21, "4"}, {999, QByteArray(400, 'c').constData()}, {1, ""}});
    }
    const QByteArray blocks = Block("B", Circle("2") + Arc("1", "-30", "400"));
    const QByteArray plain = Drawing(entities + Pairs({{0, "INSERT"}, {2, "B"}, {10, "5"}, {20, "5"}}), blocks);
    QByteArray crlf = plain;
    crlf.replace("\n", "\r\n");
    for (const QByteArray& text : {plain, crlf, QByteArray("999\nc\n") + plain, QByteArray("999\nxxxxx\n") + crlf}) {
        SCOPED_TRACE(text.left(12).toStdString());
        CurrentImport().loneCrEndsLine = 1;
        const auto expected = Run(text);
        const auto expectedTrace = TraceLines();
        const int32_t expectedLines = CurrentImport().dxf.lineNumber;
        const int32_t expectedReaderLine = CurrentImport().reader.jobReaderLine;
        CurrentImport().loneCrEndsLine = 0;
        const auto v = Run(text);
        ASSERT_GT(expected.size(), 60000u);
        ASSERT_EQ(v.size(), expected.size());
        for (size_t i = 0; i < v.size(); ++i) {
            ASSERT_EQ(v[i].kind, expected[i].kind) << i;
            ASSERT_EQ(Bits(v[i].x), Bits(expected[i].x)) << i;
            ASSERT_EQ(Bits(v[i].y), Bits(expected[i].y)) << i;
        }
        EXPECT_EQ(TraceLines(), expectedTrace);
        EXPECT_EQ(CurrentImport().dxf.lineNumber, expectedLines);
        EXPECT_EQ(CurrentImport().reader.jobReaderLine, expectedReaderLine);
        EXPECT_TRUE(CurrentImport().importEndOfInput);
    }
}

// An import given up in the middle, its context dropped, leaves its trace
// written and closed.
TEST_F(DxfTest, ATraceGivenUpMidwayIsWrittenAndClosed)
{
    QByteArray entities;
    for (int i = 0; i < 2000; ++i)
        entities += Line("0", "0", "1", "1");
    const std::string path = WriteFile("big.dxf", Drawing(entities));
    {
        auto ctx = std::make_unique<ImportContext>();
        ImportScope scope(*ctx);
        ASSERT_TRUE(OpenJobFile(path.c_str()));
        PrepareImport();
        ctx->importer.init(*ctx);
        ASSERT_EQ(ctx->importer.parse(*ctx), 1);  // one batch of groups, far from the end
        ASSERT_NE(ctx->dxf.trace, nullptr);
    }
    const auto lines = TextLines(home.file("korvant.DXFLOG").toStdString());
    ASSERT_GT(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Korvant DXF import");
    EXPECT_EQ(lines.back(), "LINE");
}
