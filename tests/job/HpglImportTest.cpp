#include <gtest/gtest.h>
#include "job/ImportContext.h"

#include <QFile>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>
#include <string>

#include "JobTestSupport.h"
#include "core/ParamTable.h"
#include "job/JobImport.h"
#include "job/JobReader.h"
#include "job/HpglNumber.h"
#include "job/JobRecorder.h"

namespace {

class HpglTest : public JobTest {
protected:
    void SetUp() override
    {
        JobTest::SetUp();
        ParamTable[P_SP].value = DATA_FORMAT_HPGL;
        ParamTable[P_MA].value = 1;
        ParamTable[P_KR].value = 200;  // 8 plotter units
    }
    // Imports `text` as it stands, without post-passes or the empty-job check.
    std::vector<ElementView> Run(const QByteArray& text)
    {
        EXPECT_TRUE(OpenJobFile(WriteFile("job.plt", text).c_str()));
        PrepareImport();
        ImportContext& ctx = CurrentImport();
        ctx.abort = 0;
        CurrentImport().importer.init(ctx);
        for (int guard = 0; guard < 1000000 && !ctx.abort && CurrentImport().importer.parse(ctx); ++guard) {}
        CloseJobFile();
        return ListElements(JobList);
    }
    static std::vector<ElementView> OfType(const std::vector<ElementView>& v, uint32_t type)
    {
        std::vector<ElementView> out;
        for (const auto& e : v)
            if ((e.kind & ELEM_TYPE_MASK) == type)
                out.push_back(e);
        return out;
    }
};
} // namespace

// The pen goes down where the lifted move ended, the zero point included.
TEST_F(HpglTest, SquareCornerGivesItsElements)
{
    const auto v = Run("IN;SP1;PU0,0;PD400,0,400,400;PU;");
    ASSERT_EQ(v.size(), 5u);
    const uint32_t kinds[] = {49152, 16384, 16384, 16384, 49152};
    const double xy[][2] = {{0, 0}, {0, 0}, {400, 0}, {400, 400}, {400, 400}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(v[i].kind, kinds[i]) << i;
        EXPECT_EQ(v[i].x, xy[i][0]) << i;
        EXPECT_EQ(v[i].y, xy[i][1]) << i;
        EXPECT_EQ(v[i].tool, 1) << i;
    }
    EXPECT_TRUE(CurrentImport().importEndOfInput);
}

TEST_F(HpglTest, NumberEndsAtTheFollowingLetter)
{
    Run("PA100,100PR50,0");
    EXPECT_EQ(CurrentImport().record.importPosX, 150);
    EXPECT_EQ(CurrentImport().record.importPosY, 100);
}

TEST_F(HpglTest, CircleIsBracketedAndFlattened)
{
    const auto v = Run("SP1;PU1000,1000;CI40;");
    // Pen-up move and pen-down repeat at the start point, arc, 32 chords,
    // arc end, pen-up repeat, move back to the centre.
    ASSERT_EQ(v.size(), 1u + 2 + 1 + 32 + 1 + 1 + 1);
    EXPECT_EQ(v[1].kind, UP);
    EXPECT_EQ(v[1].x, 1040);
    EXPECT_EQ(v[2].kind, DOWN);
    EXPECT_EQ(v[3].kind & ELEM_TYPE_MASK, ELEM_ARC);
    EXPECT_EQ(v[3].x, -40);
    EXPECT_DOUBLE_EQ(v[3].u, 6.283185);
    for (int i = 4; i < 36; ++i)
        EXPECT_EQ(v[i].kind, DOWN) << i;
    EXPECT_NEAR(v[35].x, 1040, 1e-9);
    EXPECT_NEAR(v[35].y, 1000, 1e-9);
    EXPECT_EQ(v[36].kind & ELEM_TYPE_MASK, ELEM_ARC_END);
    EXPECT_EQ(v.back().kind, UP);
    EXPECT_NEAR(v.back().x, 1000, 1e-9);
    EXPECT_EQ(v.back().y, 1000);
}

TEST_F(HpglTest, SmallCircleGetsTheMinimumOfEightChords)
{
    const auto v = Run("SP1;PU1000,1000;CI4;");
    EXPECT_EQ(v.size(), 1u + 2 + 1 + 8 + 1 + 1 + 1);
}

TEST_F(HpglTest, ArcsEndWhereTheSweepSays)
{
    struct Case { const char* text; double x, y; } cases[] = {
        {"SP1;PA100,0;PD;AA0,0,90;", 0, 100},
        {"SP1;PA100,0;PD;AA0,0,-90;", 0, -100},
        {"SP1;PA100,0;PD;AR-100,0,180;", -100, 0},
    };
    for (const auto& c : cases) {
        const auto v = Run(c.text);
        const auto moves = OfType(v, ELEM_MOVE_XY);
        ASSERT_FALSE(moves.empty()) << c.text;
        EXPECT_NEAR(moves.back().x, c.x, 1e-6) << c.text;
        EXPECT_NEAR(moves.back().y, c.y, 1e-6) << c.text;
        EXPECT_EQ(OfType(v, ELEM_ARC).size(), 1u) << c.text;
        EXPECT_EQ(OfType(v, ELEM_ARC_END).size(), 1u) << c.text;
    }
}

// AT draws from the pen through its first point to its second, with the pen
// down even when it was up; coincident points make it a straight line.
TEST_F(HpglTest, ThreePointArcs)
{
    const auto v = Run("SP1;PU100,0;AT0,100,-100,0;");
    const auto moves = OfType(v, ELEM_MOVE_XY);
    ASSERT_GT(moves.size(), 3u);
    EXPECT_EQ(moves.back().kind, DOWN);
    EXPECT_NEAR(moves.back().x, -100, 1e-6);
    EXPECT_NEAR(moves.back().y, 0, 1e-6);
    const auto arcs = OfType(v, ELEM_ARC);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_NEAR(arcs[0].x, -100, 1e-6);  // centre offset from the pen
    EXPECT_NEAR(arcs[0].u, M_PI, 1e-6);  // counter-clockwise half circle
    EXPECT_EQ(OfType(v, ELEM_ARC_END).size(), 1u);
    for (const auto& m : moves)
        if (m.kind == DOWN && m.y != 0) {
            EXPECT_GT(m.y, 0) << "through the first point, above the chord";
        }

    const auto line = Run("SP1;PA100,0;PD;AT100,0,300,50;");
    EXPECT_TRUE(OfType(line, ELEM_ARC).empty());
    EXPECT_EQ(OfType(line, ELEM_MOVE_XY).back().x, 300);
    EXPECT_EQ(OfType(line, ELEM_MOVE_XY).back().y, 50);
}

// SC maps the user window onto P1..P2; IP after SC waits for the next SC.
// Device-control escapes are passed over.
TEST_F(HpglTest, UserScalingAndEscapes)
{
    const auto a = Run("IP0,0,1000,2000;SC0,10,0,10;SP1;PA5,5;PR1,1;");
    auto moves = OfType(a, ELEM_MOVE_XY);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_NEAR(moves[0].x, 500, 1e-6);
    EXPECT_NEAR(moves[0].y, 1000, 1e-6);
    EXPECT_NEAR(moves[1].x, 600, 1e-6);
    EXPECT_NEAR(moves[1].y, 1200, 1e-6);

    const auto b = Run("IP0,0,1000,1000;SC0,10,0,10;IP0,0,10,10;SP1;PA5,5;SC;PA7,7;");
    moves = OfType(b, ELEM_MOVE_XY);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_NEAR(moves[0].x, 500, 1e-6) << "the IP after SC does not change this scaling";
    EXPECT_NEAR(moves[1].x, 7, 1e-6) << "SC without numbers turns scaling off";

    const auto c = Run("\x1b.I81;;17:SP1;PA30,40;\x1b.@:PA50,60;");
    moves = OfType(c, ELEM_MOVE_XY);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].x, 30);
    EXPECT_EQ(moves[1].y, 60);
}

TEST_F(HpglTest, MoveClosingTheGapAfterAnArcIsLeftOut)
{
    const auto a = Run("SP1;PA100,0;PD;AA0,0,90;");
    const auto b = Run("SP1;PA100,0;PD;AA0,0,90;PA1,101;");
    EXPECT_EQ(a.size(), b.size());
    const auto c = Run("SP1;PA100,0;PD;AA0,0,90;PA5,101;");
    EXPECT_EQ(c.size(), a.size() + 1);
}

TEST_F(HpglTest, ProgramFunctions)
{
    struct Case { const char* text; uint32_t type; double value; } cases[] = {
        {"FC500;", ELEM_DWELL, 500},        {"FC40000;", ELEM_DWELL, 32000},
        {"FC100,20;", ELEM_DWELL, 20},      {"FC101,7;", ELEM_WAIT_INPUT, 7},
        {"FC102,7;", ELEM_WAIT_INPUT, -7},  {"FC200,5;", ELEM_SWITCH, 5},
        {"FC201,200;", ELEM_SWITCH, -127},  {"FC300,4;", ELEM_MACRO, 4},
    };
    for (const auto& c : cases) {
        const auto v = Run(c.text);
        ASSERT_EQ(v.size(), 1u) << c.text;
        EXPECT_EQ(v[0].kind & ELEM_TYPE_MASK, c.type) << c.text;
        EXPECT_EQ(v[0].x, c.value) << c.text;
    }
    EXPECT_TRUE(Run("FC300,11;").empty());
    EXPECT_TRUE(Run("FC999,3;").empty());
}

TEST_F(HpglTest, LabelsAreReadOverUpToTheTerminator)
{
    const auto a = Run("SP1;PA10,10;LBPD;PA99,99;\x03PD;PA20,20;");
    EXPECT_EQ(OfType(a, ELEM_MOVE_XY).back().x, 20);
    EXPECT_EQ(a.back().kind, UP);
    // DT* makes the asterisk end the next label.
    const auto b = Run("DT*;SP1;PA10,10;LBtext PD;*PD;PA20,20;");
    EXPECT_EQ(OfType(b, ELEM_MOVE_XY).back().x, 20);
}

TEST_F(HpglTest, PenSelectionRepeatsThePositionBeforePenDown)
{
    const auto v = Run("PA10,10;SP2;PD;PA20,20;");
    ASSERT_GE(v.size(), 3u);
    EXPECT_EQ(v[1].kind, UP);
    EXPECT_EQ(v[1].x, 10);
    EXPECT_EQ(v[1].tool, 2);
}

TEST_F(HpglTest, LowerCaseAndLeadingNumbers)
{
    const auto v = Run("5,5;sp1;pa100,100;pd;pa200,100;");
    const auto moves = OfType(v, ELEM_MOVE_XY);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.front().x, 100);
    EXPECT_EQ(moves.back().x, 200);
}

TEST_F(HpglTest, ReloadGivesTheSameJob)
{
    Run("SP1;PA1,1;");
    // A file starting with numbers: they are read over after every init.
    EXPECT_TRUE(Run("5,5;").empty());
}

TEST_F(HpglTest, MissingOrDegenerateNumbersAreError8)
{
    const char* cases[] = {"PA10;PD;", "CI0;", "SC0,0,0,10;", "AA0,0;", "IP1;",
                           "SP1;PA0,0;PD;AT10,10,10;"};
    for (const char* c : cases) {
        Run(c);
        EXPECT_EQ(CurrentImport().abort, 1) << c;
        EXPECT_EQ(CurrentImport().lastImportError, 8) << c;
    }
}

TEST_F(HpglTest, ImportJobFileGivesUpAnAbortedJob)
{
    ParamTable[P_SP].value = DATA_FORMAT_HPGL;
    EXPECT_EQ(ImportJobFile(WriteFile("bad.plt", "SP1;PD100,100;PA5;").c_str()), IMPORT_ABORTED);
    EXPECT_EQ(JobList, nullptr);
    EXPECT_EQ(ImportJobFile(WriteFile("ok.plt", "SP1;PD100,100;PU;").c_str()), IMPORT_OK);
    EXPECT_NE(JobList, nullptr);
    EXPECT_EQ(ImportJobFile(WriteFile("empty.plt", "PU100,100;").c_str()), IMPORT_EMPTY);
}

TEST_F(HpglTest, SampleFilesImport)
{
    int present = 0;
    for (const char* name : {"hp2xx_acad.hp", "hp2xx_inter.hp"}) {
        const QString path = TestHome::sampleFile(QStringLiteral("hpgl/") + name);
        if (path.isEmpty())
            continue;  // not in this checkout: the samples folder holds it
        ++present;
        EXPECT_EQ(ImportJobFile(path.toLocal8Bit().constData()), IMPORT_OK) << name;
        EXPECT_GT(ThreadJob().elementCount, 100) << name;
        EXPECT_LT(JobExtents.minX, JobExtents.maxX) << name;
    }
    if (present == 0)
        GTEST_SKIP() << "none of the sample files is here ($KORVANT_SAMPLES)";
}

TEST_F(HpglTest, ZeroByteInsideTheFileDoesNotPassForItsEnd)
{
    const QByteArray text("SP1;PD10,10;\0PD20,20;PU;", 24);
    EXPECT_EQ(ImportJobFile(WriteFile("nul.plt", text).c_str()), IMPORT_ABORTED);
    EXPECT_EQ(CurrentImport().lastImportError, 10);
    EXPECT_EQ(JobList, nullptr);
}

// Tokens are taken straight from the reader's buffer where that is simple and
// character by character otherwise (always while the statement log is on):
// both ways give the same job, the same position and the same error.
TEST_F(HpglTest, StatementLogDoesNotChangeTheJob)
{
    const QByteArray cases[] = {
        "IN;SP1;PU3598,4271;PD673,4271,673,7197,;PU10,10;",
        "in;sp2;pu100,100;pd200,100 200,200\t300,300\r\n;pu;",
        "SP1;PD+12,-7,-0,+0;PR5,5,-5,-5;PA1.5,2.25,1e2,3;PU;",
        "SP1;PD100,100PR50,0PA7,8;PU;",
        "SP1;P!D10,1!0;PD(a comment)20,20;PU;",
        "SP1;PD12345678901234567890,5;PD123456789012345678,1;PU;",
        "DT*;SP1;LBtext*PD5,5;PU;",
        "DT5;SP1;PD1525,2;LBa5PD3,4;PU;",
        "DTP;SP1;PD10,10;LBxPPD20,20;PU;",
        "SP1;PU10,10;PD\x1b.@;:20,20;PU;",
        "SP1;P*10,10;PD20,20;X;PD30,30,;PU;",
        "SP1;PD10,10;PA5;",
        "SP1;CI50;AA100,100,90;AR10,0,-45;PU;",
        "SP1;SC0,100,0,100;PD50,50,100,100;PU;",
        "SP1;CI+00;",
        "SP1;SC-99999999999,00100,0,100;PD50,50;PU;",
        "SP1;SC0,10,7,007;",
    };
    for (const QByteArray& text : cases) {
        ParamTable[P_NCFENSTER].value = 0;
        const auto direct = Run(text);
        const double x = CurrentImport().record.importPosX, y = CurrentImport().record.importPosY;
        const int32_t error = CurrentImport().lastImportError;
        ParamTable[P_NCFENSTER].value = 1;
        const auto logged = Run(text);
        ParamTable[P_NCFENSTER].value = 0;
        ASSERT_EQ(direct.size(), logged.size()) << text.constData();
        for (size_t i = 0; i < direct.size(); ++i) {
            EXPECT_EQ(direct[i].kind, logged[i].kind) << text.constData() << " element " << i;
            EXPECT_EQ(direct[i].x, logged[i].x) << text.constData() << " element " << i;
            EXPECT_EQ(direct[i].y, logged[i].y) << text.constData() << " element " << i;
            EXPECT_EQ(direct[i].tool, logged[i].tool) << text.constData() << " element " << i;
        }
        EXPECT_EQ(x, CurrentImport().record.importPosX) << text.constData();
        EXPECT_EQ(y, CurrentImport().record.importPosY) << text.constData();
        EXPECT_EQ(error, CurrentImport().lastImportError) << text.constData();
    }
}

// The number a fault is found in is named as it was written, and a scaling
// bound beyond 32 bits is held at the 32-bit limit.
TEST_F(HpglTest, FaultyNumbersAreNamedAsWrittenAndBoundsHeldTo32Bits)
{
    const struct {
        const char* text;
        const char* token;
    } errors[] = {
        {"SP1;CI0;", "0"},
        {"SP1;PA5,5;CI+00,5;", "+00"},
        {"SC0,10,7,007;", "007"},
        {"SC0,10,-3,-3;", "-3"},
        {"PA10;PD;", "PD"},
    };
    for (const auto& c : errors) {
        EXPECT_TRUE(OpenJobFile(WriteFile("job.plt", c.text).c_str()));
        PrepareImport();
        ImportContext& ctx = CurrentImport();
        ctx.abort = 0;
        ctx.background = true;
        ctx.messages.clear();
        CurrentImport().importer.init(ctx);
        for (int guard = 0; guard < 1000 && !ctx.abort && CurrentImport().importer.parse(ctx); ++guard) {}
        CloseJobFile();
        ctx.background = false;
        ASSERT_EQ(ctx.messages.size(), 1u) << c.text;
        EXPECT_EQ(ctx.messages[0].code, 8) << c.text;
        EXPECT_EQ(ctx.messages[0].text, std::string(c.token)) << c.text;
        ctx.messages.clear();
    }
    const auto wide = Run("SP1;SC-99999999999,99999999999,0,100;PD50,50;PU;");
    const auto held = Run("SP1;SC-2147483648,2147483647,0,100;PD50,50;PU;");
    ASSERT_EQ(wide.size(), held.size());
    ASSERT_FALSE(wide.empty());
    for (size_t i = 0; i < wide.size(); ++i) {
        EXPECT_EQ(wide[i].x, held[i].x) << i;
        EXPECT_EQ(wide[i].y, held[i].y) << i;
    }
}

// With the statement log open every token goes through the character scan;
// without it runs of plain moves are taken straight from the line buffer.
// Both give the same job, and fail alike, whatever form the points take.
TEST_F(HpglTest, PlotReadsAlikeWithAndWithoutTheStatementLog)
{
    QByteArray longLine = "IN;SP1;PU0,0;PD";
    for (int i = 0; i < 400; ++i)
        longLine += QByteArray::number(i * 7 % 3001) + "," + QByteArray::number(-i * 13 % 2003) + ",";
    longLine += "5;PU;\n";
    const QByteArray cases[] = {
        "IN;SP1;PU10,20;PD30,40,50,60;PU;PA70,80;PD;PR5,5,-5,-5;PU;",
        "in;sp2;pu1,1;pd2,2,3,3;pa4,4;pr1,1;pu;",
        // Points of other forms within a run of plain ones.
        "SP1;PD10,20,1.5,2,-0,+7,30.,40,1234567890123456789,5,-12,-000000000000000000007;PU;",
        "SP1;PD 10 20 , 30\t40;\nPA50,60\r\n70,80;;PU,;",
        "SP1;PU0,0;PD;AA100,0,90;PA101,1,102,2,150,50;PU;",
        "PU30,30;SP2;PD;PA40,40;SP3;PD40,50;PU;",
        "IP0,0,1000,1000;SC0,100,0,100;SP1;PU10,10;PD20,20,30,30;PR-5,-5;PU;",
        "DT@;SP1;PD1,1;LBab,c;PD9,9@PA5,5;PU;",
        "SP1;PD1,1(x)2,2;\x1b.@;:PA3,3;PU;",
        // A point that lacks its second number, after a run.
        "SP1;PD1,2,3,4CI5;PA6,7;PA8;",
        "SP1;PD1,2,3,4,5PU;",
        longLine,
        // A run over the end of the last line.
        "SP1;PD1,2,3,4",
        // Numbers of eight digits and more, and leading zeros, in runs.
        "SP1;PD12345678,1,-87654321,2,123456789,3,00000000000000000001,4,+099999999,-00000008;PU;",
        "SP1;PD1,2,12345678;PD5,6;PU;",
        // A point beyond any machine inside a run ends the import there.
        "SP1;PD1,1,2,2,99999999999,5,3,3,4,4;PU;",
        "SP1;PD1,1,2,2;PR400000000,0,5,5;PU;",
        // Whole numbers at the ends of the range a run writes straight into
        // the job, and just past them; six digits and seven; -0 and +.
        "SP1;PU1,1;PD214748,-187904,214749,5,-187905,6,999999,7,1000000,8,-0,9,+12,-13,0,0;PU;",
        // Pen changes within such runs: repeated, after SP, between PA and PR.
        "SP1;PU1,1;PD2,2;SP2;PD3,3;PU4,4;PD;PD;PU;PU;PA5,5;PD6,6PA7,7;PU8,8;",
        "SP1;PU1,1;PD2,2;PR3,3;PA4,4,5,5;PU;PD;pu6,6;pd7,7;PD8,8,9;",
    };
    std::vector<QByteArray> all(std::begin(cases), std::end(cases));
    // The real plots, whose lines run far past the line buffer.
    for (const char* name : {"hp2xx_acad.hp", "hp2xx_inter.hp"}) {
        QFile sample(TestHome::sampleFile(QStringLiteral("hpgl/") + name));
        if (sample.open(QIODevice::ReadOnly))
            all.push_back(sample.readAll());
    }
    // With the laser on M10 each pen change also switches it.
    for (const bool laser : {false, true})
    for (const QByteArray& text : all) {
        ParamTable[P_UL].value = laser ? 1 : 0;
        ParamTable[P_AUTOLASGX].value = 0;
        ParamTable[P_NCFENSTER].value = 0;
        const auto direct = Run(text);
        const JobExtentBox directBox = JobExtents;
        const int32_t error = CurrentImport().lastImportError;
        CurrentImport().abort = 0;
        ParamTable[P_NCFENSTER].value = 1;
        const auto traced = Run(text);
        ParamTable[P_NCFENSTER].value = 0;
        CurrentImport().abort = 0;
        SCOPED_TRACE(testing::Message() << (laser ? "laser, " : "") << text.left(60).constData());
        ASSERT_EQ(direct.size(), traced.size());
        EXPECT_GT(direct.size(), 0u);
        for (size_t i = 0; i < direct.size(); ++i) {
            EXPECT_EQ(direct[i].kind, traced[i].kind) << i;
            EXPECT_EQ(direct[i].x, traced[i].x) << i;
            EXPECT_EQ(direct[i].y, traced[i].y) << i;
            EXPECT_EQ(direct[i].tool, traced[i].tool) << i;
        }
        EXPECT_EQ(error, CurrentImport().lastImportError);
        const JobExtentBox& box = JobExtents;
        EXPECT_EQ(std::memcmp(&directBox, &box, sizeof box), 0)
            << directBox.minX << " " << directBox.maxX << " " << directBox.minY << " " << directBox.maxY << " / "
            << box.minX << " " << box.maxX << " " << box.minY << " " << box.maxY;
    }
    ParamTable[P_UL].value = 0;
}

// The number scan gives the same with eight digits taken at once as with one
// at a time, wherever the number lies against the end of its buffer.
TEST(HpglNumberScan, WordAtOnceMatchesDigitByDigit)
{
    const char* const numbers[] = {
        "0,",   "7;",        "-12PA",      "+3456,",     "1234567,",      "12345678,",  "123456789 ",
        "-99999999;", "000000000000000000001,", "12345678901234567890123,", "1.5,", "-.5,", "12-3,",
        "9+,",  "-,",        ".",          "55555555",   "8",
    };
    for (const char* number : numbers) {
        for (size_t at = 0; at < 24; ++at) {
            // The number at `at` in a buffer whose readable end follows its text closely.
            char buffer[64];
            std::memset(buffer, '7', sizeof buffer);
            const size_t len = std::strlen(number);
            std::memcpy(buffer + at, number, len + 1);
            const char* const p = buffer + at;
            for (const char* end : {buffer + at + len + 1, buffer + sizeof buffer}) {
                SCOPED_TRACE(std::string(number) + " at " + std::to_string(at));
                const HpglNumberScan one = ScanHpglNumber(p);
                const HpglNumberScan word = ScanHpglNumber(p, end);
                EXPECT_EQ(one.end, word.end);
                EXPECT_EQ(one.value, word.value);
                EXPECT_EQ(one.digits, word.digits);
                EXPECT_EQ(one.negative, word.negative);
                EXPECT_EQ(one.plain, word.plain);
            }
        }
    }
    const HpglNumberScan n = ScanHpglNumber("-123456789,", nullptr);
    EXPECT_EQ(n.value, 123456789u);
    EXPECT_EQ(n.digits, 9);
    EXPECT_TRUE(n.negative && n.plain);
}
