/*
 * Runs short keyword NC programs through the importer and checks the elements they leave in the
 * job, along with the import state behind them. A test sets parameters and unit factors first,
 * then calls Run, which writes the text to a file, imports it and returns the job as flat views.
 * OfType and Moves narrow that list down. Parameters and import state are global, so what a test
 * reads from them after Run belongs to the latest program. The last test imports a complete sample
 * file instead.
 */
#include <gtest/gtest.h>
#include "job/ImportContext.h"

#include "ImportRunSupport.h"

#include <cmath>

#include "JobTestSupport.h"
#include "core/ParamTable.h"
#include "job/FormatDetect.h"
#include "job/JobImport.h"
#include "job/JobReader.h"
#include "job/JobRecorder.h"
#include "job/KeywordNcImport.h"

namespace {
constexpr double kNcPi = 3.14159265358979323846;

uint32_t NcTypeOf(const ElementView& e) { return e.kind & ELEM_TYPE_MASK; }
// The mask has one bit per axis: X is 1, Y is 2, Z is 4 and the rotary value u is 8, so a move in
// X and Z gives 5.
uint32_t NcMaskOf(const ElementView& e) { return (e.kind & ELEM_AXIS_MASK) >> ELEM_AXIS_SHIFT; }
bool NcPenUp(const ElementView& e) { return (e.kind & ELEM_FLAG_PEN_UP) != 0; }

class KeywordNcTest : public JobTest {
protected:
    void SetUp() override
    {
        // The base class resets the parameter table, so it has to run before the format and chord
        // length are set here.
        JobTest::SetUp();
        ParamTable[P_SP].value = DATA_FORMAT_KEYWORD_NC;
        ParamTable[P_KR].value = 200;
        CurrentImport().keywordLinearFactor = 1.0;
        CurrentImport().keywordRotaryFactor = 3.6;
    }
    void TearDown() override
    {
        // The base fixture does not touch these factors, and StraightMoves changes them, so they
        // are put back for whichever test runs next.
        CurrentImport().keywordLinearFactor = 1.0;
        CurrentImport().keywordRotaryFactor = 3.6;
        JobTest::TearDown();
    }
    // Imports `text` as it stands, without post-passes or the empty-job check.
    std::vector<ElementView> Run(const QByteArray& text)
    {
        return RunImporter(WriteFile("job.ncp", text));
    }
    static std::vector<ElementView> OfType(const std::vector<ElementView>& v, uint32_t type)
    {
        return ElementsOfType(v, type);
    }
    // The moves a statement itself records (mask set), without pen repeats.
    static std::vector<ElementView> Moves(const std::vector<ElementView>& v)
    {
        std::vector<ElementView> out;
        for (const auto& e : v)
            if (NcTypeOf(e) == ELEM_MOVE_AXES && NcMaskOf(e) != 0)
                out.push_back(e);
        return out;
    }
};
} // namespace

TEST_F(KeywordNcTest, SpeedIsRecordedOnlyWhenItChanges)
{
    const auto v = Run("IMF_PBL_V1.0\nVEL 1000\nMOVEABS X1\nMOVEABS X2\nFASTABS X3\nMOVEABS X4\n");
    ASSERT_GE(v.size(), 2u);
    EXPECT_EQ(NcTypeOf(v[0]), ELEM_FEED);
    EXPECT_EQ(NcTypeOf(v[1]), ELEM_MOVE_AXES);
    EXPECT_EQ(NcTypeOf(v[2]), ELEM_MOVE_AXES);  // one feed element for both moves
    const auto feeds = OfType(v, ELEM_FEED);
    ASSERT_EQ(feeds.size(), 3u);
    // VEL is recorded divided by 1000, so VEL 1000 gives 1.0. FASTABS switches to the rapid speed,
    // 10 when no FASTVEL was given, and MOVEABS X4 has to switch back, which makes the third
    // element.
    const double speeds[] = {1.0, 10.0, 1.0};
    for (size_t i = 0; i < feeds.size(); ++i) {
        EXPECT_DOUBLE_EQ(feeds[i].x, speeds[i]) << i;
        EXPECT_DOUBLE_EQ(feeds[i].y, speeds[i]) << i;
        EXPECT_DOUBLE_EQ(feeds[i].z, speeds[i]) << i;
    }
    const auto moves = Moves(v);
    ASSERT_EQ(moves.size(), 4u);
    // Index 2 is FASTABS X3, which travels with the pen up; the MOVEABS after it must lower the
    // pen again.
    EXPECT_TRUE(NcPenUp(moves[2]));
    EXPECT_FALSE(NcPenUp(moves[3]));
    EXPECT_EQ(moves[3].x, 4);
}

TEST_F(KeywordNcTest, FastVelChangesTheRapidSpeedOnly)
{
    const auto v = Run("FASTVEL 5000\nMOVEABS X1\nFASTABS X2\n");
    const auto feeds = OfType(v, ELEM_FEED);
    // FASTVEL adds no element of its own. The cutting move keeps the default 1.0, and 5000 shows
    // up as 5.0 only once FASTABS uses it.
    ASSERT_EQ(feeds.size(), 2u);
    EXPECT_DOUBLE_EQ(feeds[0].x, 1.0);
    EXPECT_DOUBLE_EQ(feeds[1].x, 5.0);
}

TEST_F(KeywordNcTest, StraightMoves)
{
    struct Case {
        const char* program;
        // Selects the unit factors. With a decimal point X1.5 becomes 1.5 * 1000 = 1500 and A90
        // becomes 90 * 3600 = 324000; without one, A90 is 90 * 3.6 = 324.
        bool decimals;  // coordinates written with a decimal point
        bool zinv;
        size_t moves;
        double x, y, z, u;  // the last move
        // Axes named by the last move alone, while x to u hold the full position reached. After
        // MOVEABS X1 and MOVEABS Y2 the mask is 2 but x is still 1. A and C both feed u; B sets no
        // bit, so X1.5 B2 C3 gives 1 + 8 = 9. A letter whose number is absent, unreadable or too
        // large still sets its bit, with the value 0.
        uint32_t mask;
    } cases[] = {
        {"MOVEREL X5\nMOVEREL X5\n", false, false, 2, 10, 0, 0, 0, 1},
        {"MOVEABS A90\n", true, false, 1, 0, 0, 0, 324000, 8},
        {"MOVEABS A90\n", false, false, 1, 0, 0, 0, 324, 8},
        {"MOVEABS X1.5 B2 C3\n", true, false, 1, 1500, 0, 0, 10800, 9},
        {"MOVEABS Z5\n", false, true, 1, 0, 0, -5, 0, 4},
        {"MOVEABS Z0\n", false, true, 1, 0, 0, 0, 0, 4},
        {"moveabs x1 y2\n", false, false, 1, 1, 2, 0, 0, 3},
        {"N10 MOVEABS X1\n", false, false, 1, 1, 0, 0, 0, 1},
        {"n10\tMOVEABS X1\n", false, false, 1, 1, 0, 0, 0, 1},
        {"MOVEABS X1 ; go Y7\n", false, false, 1, 1, 0, 0, 0, 1},
        {"MOVEABS X 12,Y3\n", false, false, 1, 12, 3, 0, 0, 3},
        {"MOVEABS X1 Y,3\n", false, false, 1, 1, 0, 0, 0, 3},  // Y alone, 3 no word
        {"MOVEABS X1 X2\n", false, false, 1, 2, 0, 0, 0, 1},
        {"MOVEABS Xabc\n", false, false, 1, 0, 0, 0, 0, 1},
        {"MOVEABS X1e999\n", false, false, 1, 0, 0, 0, 0, 1},
        {"MOVEABS X1\n\nMOVEABS Y2\n", false, false, 2, 1, 2, 0, 0, 2},
        {"FASTREL X1 Y1\nFASTREL Y2\n", false, false, 2, 1, 3, 0, 0, 2},
    };
    for (const Case& c : cases) {
        // Set anew for each case before its import, since the values would otherwise carry over
        // from the case before.
        ParamTable[P_ZINV].value = c.zinv;
        CurrentImport().keywordLinearFactor = c.decimals ? 1000.0 : 1.0;
        CurrentImport().keywordRotaryFactor = c.decimals ? 3600.0 : 3.6;
        const auto moves = Moves(Run(c.program));
        ASSERT_EQ(moves.size(), c.moves) << c.program;
        const ElementView& m = moves.back();
        EXPECT_DOUBLE_EQ(m.x, c.x) << c.program;
        EXPECT_DOUBLE_EQ(m.y, c.y) << c.program;
        EXPECT_DOUBLE_EQ(m.z, c.z) << c.program;
        EXPECT_DOUBLE_EQ(m.u, c.u) << c.program;
        EXPECT_EQ(NcMaskOf(m), c.mask) << c.program;
    }
}

TEST_F(KeywordNcTest, MoveWithoutKnownLetterGoesNowhere)
{
    auto v = Run("MOVEABS X4\nMOVEABS Q5\n");
    ASSERT_FALSE(v.empty());
    // The unknown letter still yields a move element, with an empty mask and the old position.
    // Moves would filter it out, so the raw list is checked.
    EXPECT_EQ(NcTypeOf(v.back()), ELEM_MOVE_AXES);
    EXPECT_EQ(NcMaskOf(v.back()), 0u);
    EXPECT_EQ(v.back().x, 4);
    // No word at all, and a speed without its number, record nothing.
    EXPECT_TRUE(Run("MOVEABS\nVEL\nFASTREL ; X1\nCWREL\nDRILL\n").empty());
}

TEST_F(KeywordNcTest, JoinAxisWordsLooksAtTheFirstOccurrenceOnly)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"MOVEREL X 12 Y 3", "MOVEREL X12 Y3"},
        {"CCWABS C 5", "CCWABS C 5"},  // the first C belongs to the keyword
        {"FASTREL Z 1 Z 2", "FASTREL Z1 Z 2"},
        {"X", "X"},
    };
    for (const auto& c : cases) {
        std::string line = c.in;
        // The line is changed in place, by taking out the blank between an axis letter and its
        // number. Only the first place a letter occurs is tried: in CCWABS that is inside the
        // keyword, so C 5 stays apart. A lone X checks a letter with nothing after it.
        JoinAxisWords(line);
        EXPECT_EQ(line, c.out);
    }
}

TEST_F(KeywordNcTest, FullCircleRelativeArc)
{
    for (const bool clockwise : {false, true}) {
        const auto v = Run(clockwise ? "CWREL X0 Y0 I10 J0\n" : "CCWREL X0 Y0 I10 J0\n");
        // The end point equals the start, which has to be read as a whole turn and not as an arc
        // of no length. The order is feed, arc, the chord moves, arc end.
        ASSERT_GE(v.size(), 4u);
        EXPECT_EQ(NcTypeOf(v[0]), ELEM_FEED);
        const ElementView& arc = v[1];
        ASSERT_EQ(NcTypeOf(arc), ELEM_ARC);
        EXPECT_EQ(arc.x, 10);
        EXPECT_EQ(arc.y, 0);
        // The axis outside the arc's plane carries -1; in the X/Z test below it is y instead of z.
        EXPECT_EQ(arc.z, -1.0);
        EXPECT_DOUBLE_EQ(arc.u, clockwise ? -2 * kNcPi : 2 * kNcPi);
        EXPECT_EQ(NcTypeOf(v.back()), ELEM_ARC_END);
        const auto moves = Moves(v);
        // Everything but the feed, the arc and the arc end is a chord move.
        ASSERT_EQ(moves.size(), v.size() - 3);
        EXPECT_EQ(moves.size(), 63u);  // chord 1 (a tenth of I) on radius 10
        for (const auto& m : moves) {
            EXPECT_EQ(NcMaskOf(m), 3u);
            // Rounding both coordinates to whole units shifts a point by at most the square root
            // of 0.5, about 0.707, hence the tolerance of 0.71.
            EXPECT_NEAR(std::hypot(m.x - 10, m.y), 10, 0.71);
        }
        EXPECT_EQ(moves.back().x, 0);
        EXPECT_EQ(moves.back().y, 0);
        // Clockwise from the origin around (10, 0) goes up first.
        EXPECT_EQ(moves[15].y > 0, clockwise);
    }
}

TEST_F(KeywordNcTest, HalfCircleAndAbsoluteArc)
{
    auto moves = Moves(Run("CCWREL X20 Y0 I10 J0\n"));
    // Half the circumference is 31.4 at chord 1, rounded up to 32 moves. The 16th is exactly a
    // quarter turn, the lowest point of the circle.
    ASSERT_EQ(moves.size(), 32u);
    EXPECT_EQ(moves[15].x, 10);
    EXPECT_EQ(moves[15].y, -10);
    EXPECT_EQ(moves.back().x, 20);
    EXPECT_EQ(moves.back().y, 0);
    // The position must follow the arc to its end, as the next relative statement counts from
    // there.
    EXPECT_EQ(CurrentImport().record.importPosX, 20);

    // Absolute: from (10, 0) around the origin to (-10, 0), over the top.
    const auto v = Run("MOVEABS X10 Y0\nCCWABS X-10 Y0 I0 J0\n");
    const auto arcs = OfType(v, ELEM_ARC);
    ASSERT_EQ(arcs.size(), 1u);
    // The arc element stores its centre relative to the start point: 0 - 10 = -10, although I0 J0
    // named the centre in absolute coordinates.
    EXPECT_EQ(arcs[0].x, -10);
    EXPECT_DOUBLE_EQ(arcs[0].u, kNcPi);
    moves = Moves(v);
    // Index 0 is the MOVEABS, so index 16 is the 16th chord move, the top of the half circle.
    EXPECT_EQ(moves[16].x, 0);
    EXPECT_EQ(moves[16].y, 10);
    EXPECT_EQ(moves.back().x, -10);
    EXPECT_EQ(moves.back().y, 0);
}

TEST_F(KeywordNcTest, ArcInTheXzPlaneLeavesY)
{
    // After PLANE XZ the words Y and J of an arc stand for the second axis of the plane, so they
    // act on Z and the real Y keeps its 7.
    const auto v = Run("MOVEABS Y7\nPLANE XZ\nCWREL X20 Y0 I10 J0\n");
    const auto arcs = OfType(v, ELEM_ARC);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_EQ(arcs[0].x, 10);
    EXPECT_EQ(arcs[0].y, -1.0);
    EXPECT_EQ(arcs[0].z, 0);
    EXPECT_DOUBLE_EQ(arcs[0].u, -kNcPi);
    const auto moves = Moves(v);
    ASSERT_GT(moves.size(), 2u);
    // Starts at 1 to pass over the MOVEABS Y7, whose mask is 2.
    for (size_t i = 1; i < moves.size(); ++i) {
        EXPECT_EQ(NcMaskOf(moves[i]), 5u);
        EXPECT_EQ(moves[i].y, 7);
    }
    EXPECT_EQ(moves.back().x, 20);
    EXPECT_EQ(moves.back().z, 0);
    EXPECT_GT(moves[moves.size() / 2].z, 0);  // clockwise in X/Z goes up first
}

TEST_F(KeywordNcTest, ArcOnItsCentreRecordsSpeedAndPenOnly)
{
    // Both arcs have radius 0: the first has no offset to its centre, the second names the current
    // point (5, 0) as its centre. The second case holds only because the first leaves the position
    // alone, X1 Y1 included.
    const auto v = Run("MOVEABS X5\nCCWREL X1 Y1 I0 J0\nCCWABS X1 Y1 I5 J0\n");
    EXPECT_TRUE(OfType(v, ELEM_ARC).empty());
    EXPECT_EQ(Moves(v).size(), 1u);
    EXPECT_EQ(CurrentImport().record.importPosX, 5);
}

TEST_F(KeywordNcTest, Helices)
{
    // W is the sweep in arc seconds: 1296000 is 360 * 3600, one full turn. Radius 1000 at chord
    // 100 again gives 63 moves.
    auto v = Run("CCWHLXREL W1296000 Z-1000 I1000 J0\n");
    EXPECT_TRUE(OfType(v, ELEM_ARC).empty());
    EXPECT_TRUE(OfType(v, ELEM_ARC_END).empty());
    auto moves = Moves(v);
    ASSERT_EQ(moves.size(), 63u);
    for (size_t i = 0; i < moves.size(); ++i) {
        EXPECT_EQ(NcMaskOf(moves[i]), 7u);
        // The third axis advances by an equal share with each chord move and is not rounded to
        // whole units.
        EXPECT_NEAR(moves[i].z, -1000.0 * double(i + 1) / 63, 1e-9);
    }
    EXPECT_EQ(moves.back().x, 0);
    EXPECT_EQ(moves.back().y, 0);
    EXPECT_DOUBLE_EQ(CurrentImport().record.importPosZ, moves.back().z);

    // No turn: one move along the third axis.
    moves = Moves(Run("CCWHLXREL W0 Z-1000 I1000 J0\n"));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].x, 0);
    EXPECT_EQ(moves[0].y, 0);
    EXPECT_EQ(moves[0].z, -1000);

    // Clockwise half turn in the Y/Z plane: X is the third axis.
    moves = Moves(Run("PLANE YZ\nCWHLXREL W648000 Z30 I10 J0\n"));
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().y, 20);
    EXPECT_EQ(moves.back().z, 0);
    EXPECT_NEAR(moves.back().x, 30, 1e-9);
    EXPECT_GT(moves[moves.size() / 2].z, 0);
}

TEST_F(KeywordNcTest, DrillCycle)
{
    // Without a DRILLDEF there is no cycle to run, so not even the travel to the point is
    // recorded.
    EXPECT_TRUE(Run("DRILL X10 Y10\n").empty());

    const auto v = Run("DRILLDEF D2000 V500 S1000 P0\nDRILL X10 Y10\n");
    // The tool lifts to the safety height S before it travels, then goes down to the reference
    // height P still at rapid speed. Only the stroke to the depth and the way back to P use V, 500
    // recorded as 0.5. Mask and pen are compared for moves alone, so the feed rows leave them at 0
    // and false.
    struct Expect {
        uint32_t type;
        double x, y, z;
        uint32_t mask;
        bool up;
    } expected[] = {
        {ELEM_FEED, 10, 10, 10, 0, false},
        {ELEM_MOVE_AXES, 0, 0, 1000, 4, true},
        {ELEM_MOVE_AXES, 10, 10, 1000, 3, true},
        {ELEM_MOVE_AXES, 10, 10, 1000, 0, false},  // pen down where it stands
        {ELEM_MOVE_AXES, 10, 10, 0, 4, false},
        {ELEM_FEED, 0.5, 0.5, 0.5, 0, false},
        {ELEM_MOVE_AXES, 10, 10, -2000, 4, false},
        {ELEM_MOVE_AXES, 10, 10, 0, 4, false},     // retract at the drilling speed
        {ELEM_MOVE_AXES, 10, 10, 0, 0, true},      // pen up where it stands
        {ELEM_FEED, 10, 10, 10, 0, false},
        {ELEM_MOVE_AXES, 10, 10, 1000, 4, true},
    };
    ASSERT_EQ(v.size(), std::size(expected));
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(NcTypeOf(v[i]), expected[i].type) << i;
        EXPECT_DOUBLE_EQ(v[i].x, expected[i].x) << i;
        EXPECT_DOUBLE_EQ(v[i].y, expected[i].y) << i;
        EXPECT_DOUBLE_EQ(v[i].z, expected[i].z) << i;
        if (expected[i].type == ELEM_MOVE_AXES) {
            EXPECT_EQ(NcMaskOf(v[i]), expected[i].mask) << i;
            EXPECT_EQ(NcPenUp(v[i]), expected[i].up) << i;
        }
    }
    // The cycle ends at the safety height, and the next statement starts from there.
    EXPECT_EQ(CurrentImport().record.importPosZ, 1000);
}

TEST_F(KeywordNcTest, DrillDefinitionSignsAndDwell)
{
    ParamTable[P_ZINV].value = 1;
    Run("DRILLDEF D2000 T300 S1000 P50 V700\n");
    const KeywordNcState& st = CurrentImport().keywordNc;
    EXPECT_EQ(st.drillDepth, 2000);
    // With Z inverted, up is negative: safety and reference heights turn negative while the depth
    // becomes positive.
    EXPECT_EQ(st.drillSafety, -1000);
    EXPECT_EQ(st.drillReference, -50);
    // No L word was given, so the retract value falls back to the D number, with the sign opposite
    // to the depth.
    EXPECT_EQ(st.drillRetract, -2000);
    EXPECT_EQ(st.drillDwell, 300);
    EXPECT_EQ(st.drillSpeed, 700);

    ParamTable[P_ZINV].value = 0;
    // The second DRILLDEF names only T; the depth of the first stays in force, which is why the
    // retract value below is still 100.
    const auto v = Run("DRILLDEF D100\nDRILLDEF T250;L5\nDRILL X1\n");
    const auto dwells = OfType(v, ELEM_DWELL);
    ASSERT_EQ(dwells.size(), 1u);
    EXPECT_EQ(dwells[0].x, 250);
    EXPECT_EQ(CurrentImport().keywordNc.drillRetract, 100);  // L 5 was cut off as a comment
}

TEST_F(KeywordNcTest, SwitchesWaitsDwellsAndHalts)
{
    struct Case {
        const char* program;
        // Type and x value of each expected element. A switch is the output number, positive for
        // on and negative for off: 1 is the spindle, 8 its direction, 2 the coolant. RPS is
        // converted to turns per minute, 100 * 60 = 6000, and a speed also switches the spindle
        // on. The last program lists statements that are accepted but record nothing.
        std::vector<std::pair<uint32_t, double>> elements;
    } cases[] = {
        {"SETBIT 126\n", {{ELEM_SWITCH, 126}}},
        {"RESBIT 5\n", {{ELEM_SWITCH, -5}}},
        {"WAITBIT 3\n", {{ELEM_WAIT_INPUT, 3}}},
        {"WAIT 250\n", {{ELEM_DWELL, 250}}},
        {"WAIT\n", {}},
        {"HALT\n", {{ELEM_HALT, 0}}},
        {"SPINDLE ON CW\n", {{ELEM_SWITCH, 1}, {ELEM_SWITCH, -8}}},
        {"SPINDLE CCW RPM 12000\n", {{ELEM_SWITCH, 8}, {ELEM_POWER, 12000}, {ELEM_SWITCH, 1}}},
        {"SPINDLE RPS 100\n", {{ELEM_POWER, 6000}, {ELEM_SWITCH, 1}}},
        {"SPINDLE RPM\n", {}},
        {"SPINDLE TIME 400\n", {{ELEM_DWELL, 400}}},
        {"SPINDLE OFF\n", {{ELEM_SWITCH, -1}}},
        {"COOLANT ON\n", {{ELEM_SWITCH, 2}}},
        {"COOLANT OFF\n", {{ELEM_SWITCH, -2}}},
        {"WPZEROABS\nWPZERO\nSETPORT 5\nWAITPORT 1\nPATH\nPATHEND\nPROGEND\nPLANE XY\n", {}},
    };
    for (const Case& c : cases) {
        const auto v = Run(c.program);
        ASSERT_EQ(v.size(), c.elements.size()) << c.program;
        for (size_t i = 0; i < v.size(); ++i) {
            EXPECT_EQ(NcTypeOf(v[i]), c.elements[i].first) << c.program << i;
            EXPECT_EQ(v[i].x, c.elements[i].second) << c.program << i;
        }
    }
}

TEST_F(KeywordNcTest, BitNumbersOutOfRangeReportError53AndGoOn)
{
    for (const char* program : {"SETBIT 0\nRESBIT 2\n", "SETBIT 127\nRESBIT 2\n",
                                "RESBIT 200\nRESBIT 2\n", "WAITBIT -1\nRESBIT 2\n"}) {
        // Valid numbers run from 1 to 126. The RESBIT 2 behind each bad statement shows that
        // reading goes on, and the single element shows that the bad one left nothing in the job.
        const auto v = Run(program);
        EXPECT_EQ(CurrentImport().lastImportError, 53) << program;
        EXPECT_FALSE(CurrentImport().abort) << program;
        ASSERT_EQ(v.size(), 1u) << program;
        EXPECT_EQ(v[0].x, -2) << program;
    }
}

TEST_F(KeywordNcTest, RepeatedGetToolSelectsOnce)
{
    // A second selection would lift the pen and repeat the point before X2.
    const auto v = Run("GETTOOL 3\nMOVEABS X1\nGETTOOL 3\nMOVEABS X2\n");
    // OfType is used here because Moves would drop the pen repeat, which has an empty mask and is
    // the very element being counted.
    const auto moves = OfType(v, ELEM_MOVE_AXES);
    ASSERT_EQ(moves.size(), 2u);
    for (const auto& m : moves)
        EXPECT_EQ(m.tool, 3);
    // A new number selects and lifts the pen.
    EXPECT_EQ(OfType(Run("GETTOOL 3\nMOVEABS X1\nGETTOOL 4\nMOVEABS X2\n"), ELEM_MOVE_AXES).size(),
              3u);
    // Numbers are folded into the configured tools.
    Run("GETTOOL 13\nMOVEABS X1\n");
    // SetUp configures 10 tools, so 13 becomes 3.
    EXPECT_TRUE(IsToolUsedInJob(3));
}

TEST_F(KeywordNcTest, LineReading)
{
    struct Case {
        const char* program;
        size_t moves;
    } cases[] = {
        {"%\nMOVEABS X1\nMOVEABS X2\n", 2},      // a lone character is passed over
        {"MOVEABS X1\n%\nMOVEABS X2\n", 2},
        {"MOVEABS X1\n;\nMOVEABS X2\n", 2},
        {"N10\nMOVEABS X1\nN20", 1},            // a block number ends at its line
        {"N10 MOVEABS X1\nN20 MOVEABS X2", 2},   // no final line feed
        {"\n\n\nMOVEABS X1\n\n", 1},
        {"MOVEABS X1\r\nMOVEABS X2\r\n", 2},
    };
    for (const Case& c : cases) {
        const auto v = Run(c.program);
        // Each MOVEABS gives one move, so a line lost to its neighbour or read twice would change
        // the count.
        EXPECT_EQ(Moves(v).size(), c.moves) << c.program;
        EXPECT_TRUE(CurrentImport().importEndOfInput) << c.program;
    }
}

TEST_F(KeywordNcTest, LongLinesAreReadWholeOrRefusedWhole)
{
    // 300 characters: one statement, not one of 250 and one of 49.
    QByteArray line = "MOVEABS X1" + QByteArray(286, ' ') + "Y2 Z3";
    // Y2 and Z3 stand far behind the keyword. Were the line split, they would land in a piece
    // without a keyword and be lost.
    auto moves = Moves(Run(line + "\n"));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].y, 2);
    EXPECT_EQ(moves[0].z, 3);
    // Over the limit: passed over whole, the next line is read as usual.
    line = "; " + QByteArray(KEYWORD_NC_LINE_MAX, '-') + "MOVEABS X9";
    moves = Moves(Run(line + "\nMOVEABS X4\n"));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].x, 4);
}

TEST_F(KeywordNcTest, TraceHoldsOneNumberedLinePerStatement)
{
    ParamTable[P_NCFENSTER].value = 1;
    const auto v = Run("IMF_PBL_V1.0\nN10 MOVEABS X1 ; go\nn20 MOVEABS X2\n");
    const QByteArray trace = ReadWholeFile(QString::fromStdString(ProgramFilePath("NCF")));
    // The trace keeps the source text as written, with its comment and lower case, behind a
    // five-digit line number.
    EXPECT_EQ(trace, "00001  IMF_PBL_V1.0\n00002  N10 MOVEABS X1 ; go\n00003  n20 MOVEABS X2\n");
    const auto moves = Moves(v);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(JobList ? JobList->next->sourceLine : -1, 2);
    EXPECT_EQ(CurrentImport().importLineNumber, 3);
}

TEST_F(KeywordNcTest, InitSetsMicrometresAndComputesExtents)
{
    // Starts from a value other than the expected 3, so that the check proves the import itself
    // set it.
    ParamTable[P_MA].value = 1;
    ParamTable[P_KR].value = 500;
    Run("MOVEABS X1000 Y2000 Z-300\nFASTABS Z100\n");
    EXPECT_EQ(Param(P_MA), 3);
    EXPECT_DOUBLE_EQ(CurrentImport().record.arcChordLength, 500);
    // The pen-up move to Z100 does not hide the lower Z-300 of the cut before it.
    EXPECT_EQ(JobExtents.maxX, 1000);
    EXPECT_EQ(JobExtents.maxY, 2000);
    EXPECT_EQ(JobExtents.minZ, -300);
}

TEST_F(KeywordNcTest, HugeRadiusEnds)
{
    // Five kilometres: a circle of more moves than the cap allows.
    const auto moves = Moves(Run("CCWREL X0 Y0 I5e9 J0\n"));
    EXPECT_EQ(moves.size(), size_t(KEYWORD_NC_ARC_MOVES_MAX));
    // Beyond any machine: the import ends.
    Run("CCWREL X0 Y0 I1e15 J0\n");
    // Unlike a bad bit number, this error stops the import.
    EXPECT_TRUE(CurrentImport().abort);
    EXPECT_EQ(CurrentImport().lastImportError, 58);
    CurrentImport().abort = 0;
}

TEST_F(KeywordNcTest, SampleDrillProgramImports)
{
    KORVANT_SAMPLE(sample, "ncp/gerbv-idrill_LimeSDR-RoundHoles.ncp");
    const std::string path = sample.toStdString();
    // Goes through ImportJobFile, so the passes that Run leaves out take part here.
    ASSERT_EQ(ImportJobFile(path.c_str()), IMPORT_OK);
    int strokes = 0;
    for (const JobElement* e = JobList; e; e = e->next)
        if (e->type() == ELEM_MOVE_AXES && e->z == -1800 && !e->penUp())
            ++strokes;
    EXPECT_EQ(strokes, 4255);  // one per DRILL
    EXPECT_EQ(JobExtents.minZ, -1800);
    EXPECT_GT(JobExtents.maxX, 40000);
    EXPECT_TRUE(IsToolUsedInJob(1));
}
