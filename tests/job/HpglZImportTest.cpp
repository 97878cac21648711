/*
 * Feeds short plotter texts through the HPGL importer that knows depth commands and compares the
 * recorded elements and the error state with expected values. The fixture sets the format, writes
 * the text to a job file and runs it; small helpers then filter, count or compare the element
 * list. The import context outlives a run, so tests read scaling, lift and abort flag afterwards,
 * and the last command carries into the next import. Parameters are global and must be set before
 * the run they are meant for.
 */
#include <gtest/gtest.h>
#include "job/ImportContext.h"

#include <QFile>
#include <cmath>

#include "ImportRunSupport.h"
#include "core/ParamTable.h"
#include "job/HpglZImport.h"
#include "job/JobImport.h"
#include "job/JobRecorder.h"

namespace {
// A kind holds the element type and its flags in one number, so comparing it whole also checks pen
// state and absolute mode.
constexpr uint32_t MOVE_UP = ELEM_MOVE_AXES | ELEM_FLAG_PEN_UP | ELEM_FLAG_ABSOLUTE;
constexpr uint32_t MOVE_DOWN = ELEM_MOVE_AXES | ELEM_FLAG_ABSOLUTE;

class HpglZTest : public JobTest {
protected:
    void SetUp() override
    {
        JobTest::SetUp();
        ParamTable[P_SP].value = DATA_FORMAT_HPGL_ZDU;
        ParamTable[P_MA].value = 1;
        ParamTable[P_KR].value = 200;  // 8 plotter units
    }
    std::vector<ElementView> Run(const QByteArray& text, int format = DATA_FORMAT_HPGL_ZDU)
    {
        ParamTable[P_SP].value = format;
        return RunImporter(WriteFile("job.plt", text));
    }
    static std::vector<ElementView> Moves(const std::vector<ElementView>& v)
    {
        return ElementsOfType(v, ELEM_MOVE_AXES);
    }
    // The importer state of the import this thread runs.
    static HpglZState& Z() { return CurrentImport().hpglZ; }
    // Number of line moves between the arc element and its closing element.
    static int ArcChords(const std::vector<ElementView>& v)
    {
        // Chords are recognised by their place between ELEM_ARC and ELEM_ARC_END, so the approach
        // to the arc is not counted.
        int n = 0;
        bool inside = false;
        for (const auto& e : v) {
            const uint32_t type = e.kind & ELEM_TYPE_MASK;
            if (type == ELEM_ARC)
                inside = true;
            else if (type == ELEM_ARC_END)
                inside = false;
            else if (inside && type == ELEM_MOVE_AXES)
                ++n;
        }
        return n;
    }
};

struct Xyz {
    uint32_t kind;
    double x, y, z;
};

// The size assertion keeps the indexing in range, but it leaves only this helper; the calling test
// goes on.
void ExpectMoves(const std::vector<ElementView>& v, const std::vector<Xyz>& e, const char* what)
{
    ASSERT_EQ(v.size(), e.size()) << what;
    for (size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(v[i].kind, e[i].kind) << what << " element " << i;
        EXPECT_NEAR(v[i].x, e[i].x, 1e-9) << what << " element " << i;
        EXPECT_NEAR(v[i].y, e[i].y, 1e-9) << what << " element " << i;
        EXPECT_NEAR(v[i].z, e[i].z, 1e-9) << what << " element " << i;
    }
}
} // namespace

TEST_F(HpglZTest, ScaledPointAfterBareInputPoints)
{
    const auto v = Run("IP;SC0,1000,0,1000;PA500,500;");
    // 500 is halfway along both 0 to 1000 ranges, so the expected point is the middle of the
    // rectangle the bare IP leaves in force.
    ExpectMoves(v, {{MOVE_UP, 5603, 4121, 0}}, "scaled point");
    EXPECT_FALSE(CurrentImport().abort);
}

TEST_F(HpglZTest, ScaleWindowReadsXAsIntegers)
{
    Run("SC0.5,100.7,0.5,100.7;");
    // X limits lose their fraction, 0.5 becoming 0 and 100.7 becoming 100, while the Y limits keep
    // theirs.
    EXPECT_EQ(Z().userWindow[0], 0);
    EXPECT_EQ(Z().userWindow[1], 100);
    EXPECT_EQ(Z().userWindow[2], 0.5);
    EXPECT_EQ(Z().userWindow[3], 100.7);
    EXPECT_EQ(Z().scaling, 1);
}

// A window without width or height is refused instead of dividing by zero.
TEST_F(HpglZTest, DegenerateScaleWindowIsError8AndKeepsTheScaling)
{
    // The first text fails on equal X limits 5,5, the second on equal Y limits 3,3. The valid
    // window set before must survive, hence the 1000 in the checks below.
    for (const char* text : {"IP;SC0,1000,0,1000;SC5,5,0,10;PA1,1;", "IP;SC0,1000,0,1000;SC0,10,3,3;"}) {
        const auto v = Run(text);
        EXPECT_EQ(CurrentImport().lastImportError, 8) << text;
        EXPECT_TRUE(CurrentImport().abort) << text;
        EXPECT_TRUE(v.empty()) << text;
        EXPECT_EQ(Z().scaling, 1) << text;
        EXPECT_EQ(Z().userWindow[1], 1000) << text;
        EXPECT_EQ(Z().userWindow[6], 1000) << text;
    }
}

TEST_F(HpglZTest, MissingNumbersAreError8AndStopTheImport)
{
    // Neither a minus sign nor a tab separates the two coordinates of a point here, although a
    // space does in the next test. With ZZ1 a point needs three numbers, so PA1,2 is one short.
    const char* cases[] = {"PA10-20;PA5,5;", "PA10\t20;", "PA10", "ZZ1;PA1,2;PA3,4;", "CI;",
                           "AA1,2;", "ZD;", "ZU;", "ZO1;", "IP1,2,3;", "SC0,10;", "FC;"};
    for (const char* text : cases) {
        const auto v = Run(text);
        EXPECT_EQ(CurrentImport().lastImportError, 8) << text;
        EXPECT_TRUE(CurrentImport().abort) << text;
        EXPECT_TRUE(Moves(v).empty()) << text;
    }
    ParamTable[P_SP].value = DATA_FORMAT_HPGL_ZDU;
    // In a whole import the moves recorded before the bad PA are dropped too: no half job stays in
    // the list.
    EXPECT_EQ(ImportJobFile(WriteFile("bad.plt", "SP1;PD;PA100,100;PA10-20;").c_str()),
              IMPORT_ABORTED);
    EXPECT_EQ(JobList, nullptr);
}

TEST_F(HpglZTest, TokensNeedNoSeparatorsAndAreCaseBlind)
{
    const auto canonical = Moves(Run("PA100,200;PD300,400;"));
    ASSERT_EQ(canonical.size(), 4u);
    EXPECT_EQ(canonical[0].x, 100);
    EXPECT_EQ(canonical[0].y, 200);
    EXPECT_EQ(canonical[2].x, 300);
    EXPECT_EQ(canonical[2].y, 400);
    // Each spelling must read like the canonical text. Exclamation marks vanish even inside a
    // number, so 2!00 is 200, and a semicolon may stand between two coordinates.
    for (const char* text : {"pa100,200pd300,400;", "PA100,200PD300,400", "PA100 200;PD300;400;",
                             "PA100,(a comment)200;PD300,400;", "!PA100,2!00;PD300,400;"}) {
        const auto v = Moves(Run(text));
        ASSERT_EQ(v.size(), canonical.size()) << text;
        for (size_t i = 0; i < v.size(); ++i) {
            EXPECT_EQ(v[i].kind, canonical[i].kind) << text;
            EXPECT_EQ(v[i].x, canonical[i].x) << text;
            EXPECT_EQ(v[i].y, canonical[i].y) << text;
        }
    }
}

TEST_F(HpglZTest, DepthAndLiftIn2DMode)
{
    // Besides the recorder's pen repeats: ZD moves down at once (the
    // importer's pen starts down), PU lifts, PD plunges, the last PU lifts.
    const auto v = Run("ZD5;ZU10;PU;PA0,0;PD;PA100,0;PU;");
    // Z grows downwards: ZD5 gives 5 and ZU10 gives -10. ZU only stores its height, so eight moves
    // remain: one each for ZD, the first PU and both PA, two each for PD and the last PU.
    ExpectMoves(v,
                {{MOVE_UP, 0, 0, 5},
                 {MOVE_UP, 0, 0, -10},
                 {MOVE_UP, 0, 0, -10},
                 {MOVE_DOWN, 0, 0, -10},  // pen-down repeat
                 {MOVE_DOWN, 0, 0, 5},
                 {MOVE_DOWN, 100, 0, 5},
                 {MOVE_UP, 100, 0, 5},  // pen-up repeat
                 {MOVE_UP, 100, 0, -10}},
                "ZD/ZU");
}

TEST_F(HpglZTest, LiftStartsAtTlIftInFormat4)
{
    Run("PU;", DATA_FORMAT_HPGL_Z3);
    EXPECT_EQ(Z().liftZ, -400);  // 10 mm at 40 units per mm
    Run("PU;", DATA_FORMAT_HPGL_ZDU);
    EXPECT_EQ(Z().liftZ, 0);
}

TEST_F(HpglZTest, ThreeDMovesLiftAtTheOldPointFirst)
{
    // The third number is added to the current height: -10 from ZU10 plus 2 is -8. In the relative
    // case below the depth is the base, 3 + 2 = 5 and then 5 + 1 = 6.
    ExpectMoves(Run("ZU10;ZZ1;PU;PA10,10,2;"), {{MOVE_UP, 0, 0, -8}, {MOVE_UP, 10, 10, -8}},
                "with the vertical move");
    ExpectMoves(Run("ZU10;ZZ1;SP1;PU;PA10,10,2;"), {{MOVE_UP, 10, 10, -8}}, "after SP");
    ExpectMoves(Run("ZD3;ZZ1;PR10,10,2;PR1,1,1;"),
                {{MOVE_UP, 0, 0, 3}, {MOVE_UP, 10, 10, 5}, {MOVE_UP, 11, 11, 6}}, "relative");
}

TEST_F(HpglZTest, CircleChordsFollowTheArcSegmentLength)
{
    const auto v = Run("SP1;PA1000,1000;CI100;");
    // Radius 100 has a circumference of about 628.3 units; at 8 units a chord that is 78.5,
    // rounded up to 79.
    EXPECT_EQ(ArcChords(v), 79);
    const auto arc = ElementsOfType(v, ELEM_ARC);
    ASSERT_EQ(arc.size(), 1u);
    // The centre is stored relative to the start: the circle starts at 1100, right of the centre
    // at 1000, hence -100.
    EXPECT_EQ(arc[0].x, -100);
    EXPECT_DOUBLE_EQ(arc[0].u, 6.283185);
    const auto m = Moves(v);
    EXPECT_NEAR(m.back().x, 1000, 1e-9);  // back above the centre
    EXPECT_EQ(m.back().kind, MOVE_UP);

    ParamTable[P_KR].value = 5000;  // 200 units
    // 628.3 / 200 alone would ask for 4 chords, so a coarse segment length does not decide the
    // count by itself.
    EXPECT_EQ(ArcChords(Run("SP1;PA1000,1000;CI100;")), 8);
    // Radius 0 makes no chords; a negative one the same circle from the left.
    EXPECT_EQ(ArcChords(Run("SP1;PA1000,1000;CI0;")), 0);
    const auto neg = Moves(Run("SP1;PA1000,1000;CI-100;"));
    EXPECT_EQ(neg[1].x, 900);
    EXPECT_NEAR(neg.back().x, 1000, 1e-9);
}

TEST_F(HpglZTest, ShortMoveAfterAnArcIsDropped)
{
    const size_t base = Run("SP1;PA1000,1000;CI100;").size();
    // A point 2 units off on each axis is swallowed. PA1010 below is 10 units away and recorded;
    // after it even the 1 unit step to 1011 counts, hence base + 2.
    EXPECT_EQ(Run("SP1;PA1000,1000;CI100;PA1002,998;").size(), base);
    EXPECT_EQ(Run("SP1;PA1000,1000;CI100;PR2,2;PR1,1;").size(), base);
    EXPECT_EQ(Run("SP1;PA1000,1000;CI100;PA1002,998;PA1010,1000;PA1011,1000;").size(), base + 2);
    // AR0,0 records nothing but still counts as an arc.
    const auto v = Run("PA50,50;AR0,0,90;PA51,51;");
    EXPECT_EQ(v.size(), 1u);
}

TEST_F(HpglZTest, ArcsEndWhereTheSweepSays)
{
    // AA takes an absolute centre, AR one relative to the current point: from 100,0 the offset
    // -100,0 turns about the origin and ends at -100,0 after 180 degrees. The fourth number in the
    // last case must not shift the end point.
    struct Case { const char* text; double x, y; } cases[] = {
        {"PA100,0;AA0,0,90;", 0, 100},
        {"PA100,0;AA0,0,-90;", 0, -100},
        {"PA100,0;AR-100,0,180;", -100, 0},
        {"PA100,0;AA0,0,360;", 100, 0},
        {"PA100,0;AA0,0,45,5;", 100 * M_SQRT1_2, 100 * M_SQRT1_2},
    };
    for (const auto& c : cases) {
        const auto v = Run(c.text);
        EXPECT_NEAR(Moves(v).back().x, c.x, 1e-9) << c.text;
        EXPECT_NEAR(Moves(v).back().y, c.y, 1e-9) << c.text;
        EXPECT_EQ(ElementsOfType(v, ELEM_ARC).size(), 1u) << c.text;
        EXPECT_EQ(ElementsOfType(v, ELEM_ARC_END).size(), 1u) << c.text;
    }
    // Counter-clockwise: the first chord of a positive sweep goes up.
    const auto ccw = Moves(Run("PA100,0;AA0,0,90;"));
    EXPECT_GT(ccw[1].y, 0);
    EXPECT_EQ(Z().absolute, 1);  // the mode of before returns
}

TEST_F(HpglZTest, MachineFunctions)
{
    // FC40000 is capped at 32000, and FC102 caps 500 at 127 before negating it. The last case is
    // the smallest 32-bit integer, whose negation does not fit, so the result stops at 2147483647.
    struct Case { const char* text; uint32_t type; double value; } cases[] = {
        {"FC100,0;", ELEM_DWELL, 100},      {"FC5;", ELEM_DWELL, 5},
        {"FC40000;", ELEM_DWELL, 32000},    {"FC100,20;", ELEM_DWELL, 20},
        {"FC101,7;", ELEM_WAIT_INPUT, 7},   {"FC101,-4;", ELEM_WAIT_INPUT, -4},
        {"FC102,500;", ELEM_WAIT_INPUT, -127},
        {"FC200,3;", ELEM_SWITCH, 3},       {"FC201,3;", ELEM_SWITCH, -3},
        {"ZO1,250;", ELEM_POWER, 250},      {"SF5;", ELEM_FEED, 5},
        {"FC102,-2147483648;", ELEM_WAIT_INPUT, 2147483647},
    };
    for (const auto& c : cases) {
        const auto v = Run(c.text);
        ASSERT_EQ(v.size(), 1u) << c.text;
        EXPECT_EQ(v[0].kind & ELEM_TYPE_MASK, c.type) << c.text;
        EXPECT_EQ(v[0].x, c.value) << c.text;
    }
    EXPECT_TRUE(Run("FC300,4;").empty());
    EXPECT_TRUE(Run("SF;ZO;").empty());
    const auto feed = Run("SF5,7;");
    EXPECT_EQ(feed[0].y, 5);
    EXPECT_EQ(feed[0].z, 7);
}

TEST_F(HpglZTest, PenSelection)
{
    const auto v = Run("SP;");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].kind, ELEM_POWER | ELEM_FLAG_PEN_UP | ELEM_FLAG_ABSOLUTE);
    const auto t = Run("SP4;PD;PA5,5;");
    EXPECT_EQ(t.back().tool, 4);
}

TEST_F(HpglZTest, TextAndDeviceWordsAreSkipped)
{
    // A label ends at character 3 or at the one DT sets, TC is skipped to its semicolon and the
    // escape sequence to its colon. One leaked PA99,99 would add a second move.
    const char* cases[] = {
        "LBPA99,99;PD;\x03PA5,5;",
        "DT*;LBPA99,99;*PA5,5;",
        "TCPA99,99;PA5,5;",
        "\x1b.I81;;17:PA5,5;",
        "CA1,2;LT3;VS36;XY1,2,3;PA5,5;",
    };
    for (const char* text : cases) {
        const auto v = Moves(Run(text));
        ASSERT_EQ(v.size(), 1u) << text;
        EXPECT_EQ(v[0].x, 5) << text;
        EXPECT_FALSE(CurrentImport().abort) << text;
    }
}

TEST_F(HpglZTest, TraceLinesAndSourceLines)
{
    ParamTable[P_NCFENSTER].value = 1;
    const auto v = Run("IN;SP1;PU0,0;PA5,5;\n");
    const std::vector<std::string> expected = {"00001  IN;", "00002  SP1;", "00003  PU0,0;",
                                               "00004  PA5,5;"};
    EXPECT_EQ(TextLines(ProgramFilePath("NCF")), expected);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].z, 0);  // PU's lift
    EXPECT_EQ(JobList->sourceLine, 2);
    // The number counts statements, not line feeds: the text is a single line, yet PA5,5 as the
    // fourth statement carries 4.
    EXPECT_EQ(JobList->next->next->sourceLine, 4);
}

TEST_F(HpglZTest, OverlongTokensAndCommentsAreCut)
{
    ParamTable[P_NCFENSTER].value = 1;
    const QByteArray digits(5000, '7');
    const QByteArray comment = "(" + QByteArray(5000, 'c') + ")";
    // A number of thousands of digits is read whole, and lies beyond any machine.
    Run("PA" + digits + ",1;");
    EXPECT_TRUE(CurrentImport().abort);
    EXPECT_EQ(CurrentImport().lastImportError, 58);
    EXPECT_LE(std::string(HpglZTokenText(Z())).size(), size_t(HPGLZ_TOKEN_MAX - 1));
    CurrentImport().abort = 0;
    const auto v = Run("PA1,1;PA1," + comment + "2;");
    EXPECT_FALSE(CurrentImport().abort);
    ASSERT_EQ(Moves(v).size(), 2u);
    EXPECT_EQ(Moves(v)[1].y, 2);
    EXPECT_LE(std::string(HpglZTokenText(Z())).size(), size_t(HPGLZ_TOKEN_MAX - 1));
    // The 8 allows for the statement number and the blanks in front of the text, 7 characters in
    // "00001  IN;".
    for (const auto& line : TextLines(ProgramFilePath("NCF")))
        EXPECT_LE(line.size(), size_t(HPGLZ_TRACE_MAX + 8));
}

TEST_F(HpglZTest, LeadingNumberRepeatsTheLastCommandOfThePreviousImport)
{
    Run("PA1,1;");
    const auto v = Moves(Run("7,8;"));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].x, 7);
}

// The loader imports on a worker thread in a context of its own: the command
// a leading number repeats still comes from the import before, and the next
// import on the GUI thread takes over the worker's.
TEST_F(HpglZTest, LeadingNumberRepeatsTheLastCommandAcrossAWorkerImport)
{
    Run("PA1,1;");
    ImportContext worker;
    worker.SnapshotSettings();
    // Must come before the worker's import, whose leading 7,8 needs the PA of the earlier context.
    worker.TakeDetectionFrom(CurrentImport());
    {
        ImportScope scope(worker);
        const auto v = Moves(Run("7,8;PR1,1;"));
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(v[0].x, 7);
        EXPECT_EQ(v[1].x, 8);
    }
    worker.DeliverToGui();
    // Four numbers make two points. With the worker's PR the second is 2 + 4 = 6 and 3 + 5 = 8;
    // with PA it would be 4,5.
    const auto v = Moves(Run("2,3,4,5;"));
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1].x, 6);  // relative: PR came last
    EXPECT_EQ(v[1].y, 8);
}

TEST_F(HpglZTest, SampleFilesImport)
{
    int present = 0;
    for (const char* name : {"hp2xx_acad.hp", "hp2xx_inter.hp"}) {
        const QString path = TestHome::sampleFile(QStringLiteral("hpgl/") + name);
        if (path.isEmpty())
            continue;  // not in this checkout: the samples folder holds it
        ++present;
        ParamTable[P_SP].value = DATA_FORMAT_HPGL_ZDU;
        EXPECT_EQ(ImportJobFile(path.toLocal8Bit().constData()), IMPORT_OK) << name;
        EXPECT_GT(ThreadJob().elementCount, 1000) << name;
    }
    // One sample is enough to run the test; it is skipped only when both are absent.
    if (present == 0)
        GTEST_SKIP() << "none of the sample files is here ($KORVANT_SAMPLES)";
}

// Tokens are taken straight from the reader's buffer where that is simple and
// character by character otherwise (always while the import log is written):
// both ways give the same job and the same error.
TEST_F(HpglZTest, ImportLogDoesNotChangeTheJob)
{
    // The texts mix signs, fractions, missing separators, interrupted tokens, labels, escape
    // sequences and a number too large for a signed 64-bit integer. PA5 without a second number
    // checks that both ways report the same error.
    const QByteArray cases[] = {
        "IN;SP1;ZD-200;ZU300;PU100,100;PD200,100,200,200;PU;",
        "in;sp2;pu100,100;pd200,100 200,200\t300,300\r\n;pu;",
        "SP1;PD+12,-7,-0,+0;PR5,5,-5,-5;PA1.5,2.25,3;PU;",
        "SP1;PD100,100PR50,0PA7,8;PU;",
        "SP1;P!D10,1!0;PD(a comment)20,20;PU;",
        "SP1;PD12345678901234567890,5;PD1234567890123456,1;PU;",
        "DT*;SP1;LBtext*PD5,5;PU;",
        "DTP;SP1;PD10,10;LBxPPD20,20;PU;",
        "SP1;PU10,10;PD\x1b.@;:20,20;PU;",
        "SP1;P*10,10;PD20,20;X;PD30,30,;PU;",
        "SP1;PD10,10;PA5;",
        "SP1;ZZ1;PA10,10,-5;PD20,20,-5;CI50;AA100,100,90;PU;",
    };
    for (const QByteArray& text : cases) {
        ParamTable[P_NCFENSTER].value = 0;
        const auto direct = Run(text);
        // Saved now because the logged run uses the same context and may overwrite it.
        const int32_t error = CurrentImport().lastImportError;
        CurrentImport().abort = 0;
        ParamTable[P_NCFENSTER].value = 1;
        const auto logged = Run(text);
        ParamTable[P_NCFENSTER].value = 0;
        CurrentImport().abort = 0;
        SCOPED_TRACE(text.constData());
        ASSERT_EQ(direct.size(), logged.size());
        for (size_t i = 0; i < direct.size(); ++i) {
            EXPECT_EQ(direct[i].kind, logged[i].kind) << i;
            EXPECT_EQ(direct[i].x, logged[i].x) << i;
            EXPECT_EQ(direct[i].y, logged[i].y) << i;
            EXPECT_EQ(direct[i].z, logged[i].z) << i;
            EXPECT_EQ(direct[i].tool, logged[i].tool) << i;
        }
        EXPECT_EQ(error, CurrentImport().lastImportError);
    }
}
