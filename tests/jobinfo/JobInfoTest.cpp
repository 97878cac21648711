// Job files read as the program reads them: the shipped template's parameters,
// the format taken from the file, the job loader.
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <cmath>
#include <vector>

#include "TestHome.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "job/JobImport.h"
#include "job/JobModel.h"
#include "jobinfo/JobInfo.h"

namespace {

class JobInfoTest : public ::testing::Test {
protected:
    TestHome home{true};

    void SetUp() override
    {
        TheMachineState().toolCount = 10;
        LoadHomeParameters();
    }
    void TearDown() override { ClearJobLists(); }

    JobInfo Read(const QString& name, const QByteArray& content)
    {
        WriteWholeFile(home.file(name), content);
        return ReadJobInfo(home.file(name).toStdString());
    }
};

constexpr double kTolerance = 0.02;

// Expected box: x, y and z ranges; a NaN bound is not checked.
struct Range {
    double lo, hi;
};
constexpr double kNo = NAN;

void ExpectRange(const JobBox& b, int axis, Range r, const char* what,
                 double tolerance = kTolerance)
{
    if (std::isnan(r.lo))
        return;
    ASSERT_FALSE(b.empty) << what;
    EXPECT_NEAR(b.min[axis], r.lo, tolerance) << what << " axis " << axis;
    EXPECT_NEAR(b.max[axis], r.hi, tolerance) << what << " axis " << axis;
}

} // namespace

// The real files no one here wrote, against what other readers take from them.
// For G-code the box covers every move, rapid ones included; for the other
// formats the cutting moves and holes. Counts are compared where the formats
// count alike: G-code motions (an arc once), drill holes.
TEST_F(JobInfoTest, SampleFilesReadAsOtherReadersReadThem)
{
    struct Row {
        const char* file;
        long long count;  // -1: not compared
        bool allMoves;    // the box of every move (else of the cutting moves)
        Range x, y, z;
        double lastX, lastY;  // NaN: not compared
        double tolerance = kTolerance;
    } rows[] = {
        {"gcode/lcnc_stellabee1.ngc", 169208, true, {0, 84.811}, {0, 123.393}, {-6.167, 0.305},
         0, 0.051},
        {"gcode/ugs_rotation_XZA.ngc", 51539, true, {0, 81}, {0, 0}, {0, 49.985}, 0, 0},
        {"gcode/ugs_Gates_combined_R12.nc", 15947, true, {0, 142.130}, {0, 114.996}, {-5.5, 3},
         109.479, 19.244},
        {"gcode/cncjs_tball-pocket-laser.gcode", 40253, true, {0, 135.867}, {-135.868, 0},
         {0, 0}, 0, 0},
        {"excellon/gerbv_LimeSDR-RoundHoles.drl", 4255, false, {0.05, 190.025}, {6.999, 111.2},
         {kNo, kNo}, 7.5, 94.75},
        {"excellon/gerbv_ekf2_drill0.exc", 2704, false, {38.369, 196.601}, {27.076, 124.181},
         {kNo, kNo}, 149.281, 42.205},
        // The other reader's figures come from the drawing as the page
        // renderer handed it on, its points moved by up to half a point; the
        // file's own numbers span 6.237..197.887 x 63.048..260.636 mm.
        {"eps/tiger.eps", -1, false, {6.085, 197.972}, {63.059, 260.674}, {kNo, kNo}, kNo, kNo,
         0.2},
        // Its 21 entities include arcs, which this reader records as chords:
        // the counts do not compare.
        {"dxf/ugs_R14.dxf", -1, false, {482.352, 593.072}, {54.405, 165.125}, {kNo, kNo},
         544.534, 96.723},
    };
    const QString samples = TestHome::samplesDir();
    if (!QFile::exists(samples + "/MANIFEST.tsv"))
        GTEST_SKIP() << "the sample files are not available at " << samples.toStdString();
    // On the shipped machine, in an empty home without a seed folder (the
    // built-in defaults), and on
    // the shipped machine with the files' Z taken as it stands.
    enum Home { kShipped, kEmpty, kShippedFileZ };
    for (const Home kind : {kShipped, kEmpty, kShippedFileZ}) {
        SCOPED_TRACE(kind == kShipped ? "shipped template" : kind == kEmpty ? "empty home" : "ZINV 0");
        TestHome machine{kind != kEmpty};
        // Without a seed folder an empty home has nothing to start from.
        if (kind == kEmpty)
            qputenv("KORVANT_DATA", machine.path().toLocal8Bit());
        for (const Row& row : rows) {
            SCOPED_TRACE(row.file);
            const QString path = samples + "/" + row.file;
            if (!QFile::exists(path)) {
                ADD_FAILURE() << "sample missing: " << row.file;
                continue;
            }
            LoadHomeParameters();
            if (kind == kShippedFileZ)
                ParamTable[P_ZINV].value = 0;
            const JobInfo info = ReadJobInfo(path.toStdString());
            EXPECT_TRUE(info.loaded);
            EXPECT_TRUE(info.errors.empty()) << JobInfoJson(info);
            if (row.count >= 0) {
                const bool drill =
                    info.format == DATA_FORMAT_DRILL || info.format == DATA_FORMAT_DRILL_LZ;
                EXPECT_EQ(drill ? info.holes : info.moves, row.count) << JobInfoJson(info);
            }
            // The other readers give the file's own Z, plus away from the work;
            // ZINV turns it round for a machine whose Z grows towards the work.
            const bool turned = Param(P_ZINV) && info.format == DATA_FORMAT_NC;
            const Range z = turned ? Range{-row.z.hi, -row.z.lo} : row.z;
            const JobBox& b = row.allMoves ? info.box : info.boxDown;
            ExpectRange(b, 0, row.x, row.file, row.tolerance);
            ExpectRange(b, 1, row.y, row.file, row.tolerance);
            ExpectRange(b, 2, z, row.file, row.tolerance);
            if (!std::isnan(row.lastX)) {
                EXPECT_NEAR(info.last[0], row.lastX, kTolerance) << JobInfoJson(info);
                EXPECT_NEAR(info.last[1], row.lastY, kTolerance) << JobInfoJson(info);
            }
            ClearJobLists();
        }
    }
}

// With the shipped parameters a positive R is the shorter arc.
TEST_F(JobInfoTest, RadiusArcWithTheShippedDefaultIsTheShorterOne)
{
    const JobInfo info = Read("arc.nc", "G17 G21 G90\nG0 X0 Y0\nG3 X10 Y10 R10\n");
    ASSERT_TRUE(info.loaded) << JobInfoJson(info);
    EXPECT_EQ(info.format, DATA_FORMAT_NC);
    ExpectRange(info.box, 0, {0, 10}, "x");
    ExpectRange(info.box, 1, {0, 10}, "y");
    EXPECT_EQ(info.moves, 2);
}

TEST_F(JobInfoTest, InchProgramAndSidePlaneArc)
{
    JobInfo info = Read("inch.nc", "G20 G90\nG0 X0 Y0\nG1 X1 Y2\nM30\n");
    ASSERT_TRUE(info.loaded) << JobInfoJson(info);
    ExpectRange(info.box, 0, {0, 25.4}, "x");
    ExpectRange(info.box, 1, {0, 50.8}, "y");

    // The arc dips 5 mm into the work, which the shipped machine's Z (growing
    // towards the work) reads as +5.
    info = Read("side.nc", "G18 G21 G90\nG0 X0 Z0\nG2 X10 Z0 I5 K0\n");
    ASSERT_TRUE(info.loaded) << JobInfoJson(info);
    ExpectRange(info.box, 2, {0, 5}, "z");
}

// The error boxes carry what the operator needs to find the fault.
TEST_F(JobInfoTest, ErrorBoxesNameTokenLineAndFile)
{
    struct Case { const char* name; const char* content; int number; const char* shown; } cases[] = {
        {"circles.plt", "CO circles;PU500,500;CI50;", 8, " - RC"},
        {"long.nc", "G21 G90\nG0 X0\nG1 X1 Y1 Z0 F100 S1000 X1", 58, " - 3"},
        {"incl.nc", "G21 G90\nG0 X0 Y0\n#INCL nosuchfile.nc\nG1 X5\n", 64, "nosuchfile.nc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray content = c.content;
        if (c.number == 58)
            content += QByteArray(300, '0') + "\n";
        LoadHomeParameters();
        const JobInfo info = Read(c.name, content);
        EXPECT_FALSE(info.loaded);
        ASSERT_EQ(info.errors.size(), 1u) << JobInfoJson(info);
        EXPECT_EQ(info.errors[0].number, c.number);
        const std::string box = info.errors[0].heading + "\n" + info.errors[0].text;
        EXPECT_NE(box.find(c.shown), std::string::npos) << box;
    }
}

// Figures a script can read: one JSON object with every field. The shipped
// machine's Z grows towards the work, so the file's Z5 clearance reads as -5
// and its Z-1 cut as 1.
TEST_F(JobInfoTest, JsonCarriesEveryFigure)
{
    const JobInfo info = Read("two.nc", "G21 G90\nG0 X0 Y0 Z5\nG1 Z-1\nG1 X10 Y0\nG0 Z5\n");
    const std::string json = JobInfoJson(info);
    for (const char* key : {"\"format\": \"DIN/ISO\"", "\"elements\": ", "\"moves\": 4",
                            "\"box_mm\": [0, 10, 0, 0, -5, 1]",
                            "\"box_down_mm\": [0, 10, 0, 0, -5, 1]", "\"last_mm\": [10, 0, -5]",
                            "\"errors\": []"})
        EXPECT_NE(json.find(key), std::string::npos) << key << " in " << json;
}

// On the shipped machine, whose Z grows towards the work, the demo jobs' Z+
// clearances read as lifts (below machine Z 0) and their cuts as depths.
TEST_F(JobInfoTest, TheShippedMachineLiftsOnTheDemosZPlus)
{
    struct Row {
        const char* file;
        double lift, depth;  // the file's Z5 clearance and its deepest cut
    } rows[] = {
        {"demo.nc", -5, 2},   // G0 Z5, drilling G1 Z-2
        {"demo.knc", -5, 1},  // FASTABS Z5.0, MOVEABS Z-1.0
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        LoadHomeParameters();
        const JobInfo info = ReadJobInfo((TestHome::sourceDir() + "/data/demo/" + row.file).toStdString());
        ASSERT_TRUE(info.loaded) << JobInfoJson(info);
        EXPECT_NEAR(info.box.min[2], row.lift, kTolerance) << JobInfoJson(info);
        EXPECT_NEAR(info.box.max[2], row.depth, kTolerance) << JobInfoJson(info);
        EXPECT_NEAR(info.last[2], row.lift, kTolerance) << "the last Z lifts" << JobInfoJson(info);
        ClearJobLists();
    }
}

// A coordinate beyond any machine, or a value that is no number at all, ends
// the import with error 58 naming the line and the text, whatever the format:
// read as 0, or left out with its point, it would move the tool where the file
// does not say.
TEST_F(JobInfoTest, NumbersNoMachineCanReadOrReachEndTheImport)
{
    // A LINE from (10, 10) to (x, 5); x is the value on line 14.
    auto dxfLine = [](const char* x) {
        return QByteArray("  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n0\n 10\n10\n 20\n10\n 11\n") + x +
               "\n 21\n5\n  0\nENDSEC\n  0\nEOF\n";
    };
    const QByteArray knc = "IMF_PBL_V1.0\nFASTVEL 20000\nFASTABS X10.0 Y10.0\n";
    const QByteArray nc = "G21 G90\nG0 X0 Y0\nG1 Z-1\n";
    const QByteArray kdt = "* KORVANT DATA\nT 1\nM 10 10\n";
    const QByteArray drl = "M48\n%\nX1000Y1000\n";
    const QByteArray hpgl = "IN;SP1;PU0,0;";
    const QByteArray eps = "%!PS-Adobe-2.0 EPSF-1.2\n1 1 m\n";
    const QByteArray hpglz = "IN;SP1;ZD5;ZU10;PU0,0;PD100,0,100,100;PU;ZZ1;PA10,10,2;";
    struct Case { const char* name; QByteArray content; int line; const char* value; } cases[] = {
        // Beyond any machine.
        {"huge.nc", "G21 G90\nG0 X0 Y0\nG1 X99999999999 Y1\n", 3, "X 1e+11 mm"},
        {"huge.knc", knc + "MOVEABS X1e308 Y-1e308\n", 4, "1E308 (no finite number)"},
        {"huge30.knc", "IMF_PBL_V1.0\nFASTVEL 20000\nMOVEABS X1e30 Y0\n", 3, "mm"},
        {"huge.dxf", dxfLine("1e39"), 14, "X 1e+39 mm"},
        {"huge308.dxf", dxfLine("1e308"), 14, "X 1e+308 mm"},
        {"huge.drl", "M48\nM71\n%\nX1000Y1000\nX99999999999999Y5\n", 5, "X 1e+09 mm"},
        {"huge2.drl", "M48\n%\nX1000Y1000\nX99999999999999Y5\n", 4, "X "},
        {"huge.kdt", "* KORVANT DATA\nT 1\nM 10 10\nM 99999999999 0\nL 1 1\n", 4, "X 1e+08 mm"},
        {"huge.plt", "IN;SP1;PU0,0;PD99999999999999999999,0;PU;\n", 1, "X 2.5e+18 mm"},
        {"huge.eps", eps + "1e308 1 l\n", 3, "X (no finite number)"},
        // No number at all.
        {"e309.dxf", dxfLine("1e309"), 14, "1e309"},
        {"e400.dxf", dxfLine("1e400"), 14, "1e400"},
        {"inf.dxf", dxfLine("inf"), 14, "inf"},
        {"nan.dxf", dxfLine("nan"), 14, "nan"},
        {"nanind.dxf", dxfLine("-nan(ind)"), 14, "-nan(ind)"},
        {"qnan.dxf", dxfLine("1.#QNAN"), 14, "1.#QNAN"},
        {"e400.knc", knc + "MOVEABS X1e400 Y0\n", 4, "X1E400"},
        {"digits.knc", knc + "MOVEABS X" + QByteArray(400, '7') + " Y0\n", 4, "X777777"},
        {"nan.knc", knc + "MOVEABS Xnan Y-nan\n", 4, "XNAN"},
        {"nan.nc", nc + "G1 X-nan Y5\n", 4, "X-NAN"},
        {"qnan.nc", nc + "G1 X1.#QNAN Y5\n", 4, "X1.#QNAN"},
        {"bare.nc", nc + "X\n", 4, ": X"},
        {"arc.nc", nc + "G2 X10 Y0 I J0\n", 4, ": I"},
        {"e308.nc", nc + "G1 X1e308 Y5\n", 4, "X1e308"},
        {"e39.nc", nc + "G1 X1e39\n", 4, "X1e39"},
        {"e308.kdt", kdt + "L 1e308 0\n", 4, "1e308"},
        {"nan.kdt", kdt + "L nan 0\n", 4, "nan"},
        {"e308.drl", drl + "X1e308Y10000\n", 4, "X1e308"},
        {"nan.plt", hpgl + "PD nan,5;PU;\n", 1, "NAN"},
        {"inf.plt", hpgl + "PD 5,inf;PU;\n", 1, "INF"},
        {"qnan.plt", hpgl + "PD 1.#QNAN,5;PU;\n", 1, "1."},
        {"nanz.plt", hpglz + "PAnan,10,2;\n", 1, "NAN"},
        {"infz.plt", hpglz + "PDinf,5,2;\n", 1, "INF"},
        {"nan.eps", eps + "nan 1 l\n", 3, "nan"},
        {"inf.eps", eps + "1 -inf l\n", 3, "-inf"},
        {"qnan.eps", eps + "1.#QNAN 1 l\n", 3, "1.#QNAN"},
        // Number words that are no coordinates, and spellings the C library
        // reads but no job format writes: hexadecimal, an exponent where the
        // format has none, a number that runs on.
        {"feede400.nc", nc + "G1 X5 F1e400\n", 4, "F1e400"},
        {"feednan.nc", nc + "G1 X5 Fnan\n", 4, "FNAN"},
        {"spindlenan.nc", nc + "M3 Snan\n", 4, "SNAN"},
        {"dwellnan.nc", nc + "G4 Pnan\n", 4, "PNAN"},
        {"bareexp.nc", nc + "G1 X1e\n", 4, "X1e"},
        {"hexfloat.nc", nc + "G1 X0x1p9999\n", 4, "X0X1"},
        {"hex.nc", nc + "G1 X0x10\n", 4, "X0X10"},
        {"points.nc", nc + "G1 X1.2.3\n", 4, "X1.2.3"},
        {"assign.nc", nc + "#1=0x10\nG1 X#1\n", 4, "#1=0X10"},
        {"hexfloat.knc", knc + "MOVEABS X0x1p9999 Y0\n", 4, "X0X1P9999"},
        {"velnan.knc", knc + "VEL nan\n", 4, "NAN"},
        {"waithex.knc", knc + "WAIT 0x10\n", 4, "0X10"},
        {"drilldef.knc", knc + "DRILLDEF D1e3\n", 4, "1E3"},
        {"bare.drl", drl + "XY10000\n", 4, ": X"},
        {"dash.drl", drl + "X1-2Y5\n", 4, "X1-2"},
        {"hex.drl", drl + "X0x10Y5\n", 4, "X0x10"},
        {"toolnan.drl", "M48\nT1Cnan\n%\nX1000Y1000\n", 2, "Cnan"},
        {"bodytoolnan.drl", drl + "T2Cnan\n", 4, "Cnan"},
        {"hex.eps", eps + "0x10 1 l\n", 3, "0x10"},
        {"hexmatrix.eps", "%!PS-Adobe-2.0 EPSF-1.2\n0x10 0 translate\n1 1 m\n2 2 l\n", 2, "0x10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadHomeParameters();
        const JobInfo info = Read(c.name, c.content);
        EXPECT_FALSE(info.loaded) << JobInfoJson(info);
        ASSERT_EQ(info.errors.size(), 1u) << JobInfoJson(info);
        EXPECT_EQ(info.errors[0].number, 58);
        const std::string& text = info.errors[0].text;
        EXPECT_NE(text.find(" - " + std::to_string(c.line) + ":"), std::string::npos) << text;
        EXPECT_NE(text.find(c.value), std::string::npos) << text;
    }
}

// Inserts that nest beyond the budget or insert their own block say so, with
// the INSERT's line and the block it inserts.
TEST_F(JobInfoTest, DxfInsertsThatNestTooDeepOrRepeatSaySoAndWhere)
{
    const QByteArray self = "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nSELF\n 10\n0\n 20\n0\n"
                            "  0\nPOINT\n 10\n0\n 20\n0\n  0\nINSERT\n  2\nSELF\n 10\n1\n 20\n0\n"
                            "  0\nENDBLK\n  0\nENDSEC\n"
                            "  0\nSECTION\n  2\nENTITIES\n  0\nINSERT\n  2\nSELF\n  0\nENDSEC\n  0\nEOF\n";
    const JobInfo info = Read("self.dxf", self);
    EXPECT_FALSE(info.loaded) << JobInfoJson(info);
    ASSERT_EQ(info.errors.size(), 1u) << JobInfoJson(info);
    EXPECT_EQ(info.errors[0].number, 71);
    const std::string& text = info.errors[0].text;
    // The INSERT inside the block, on line 20, inserts the block again.
    EXPECT_NE(text.find("zu tief verschachtelt oder in sich selbst eingef"), std::string::npos) << text;
    EXPECT_NE(text.find(" - 20: Block SELF"), std::string::npos) << text;
}

namespace {

// Small files of the kinds real CAM, CAD and PCB programs write, each written
// here for the fault it shows (tests/jobinfo/fixtures), read on the shipped
// machine (its template) and in an empty home without a seed folder (the
// built-in defaults).
class FixtureFilesTest : public ::testing::TestWithParam<bool> {
protected:
    TestHome home{GetParam()};

    void SetUp() override
    {
        TheMachineState().toolCount = 10;
        // Without a seed folder an empty home has nothing to start from.
        if (!GetParam())
            qputenv("KORVANT_DATA", home.path().toLocal8Bit());
        LoadHomeParameters();
    }
    void TearDown() override { ClearJobLists(); }

    static std::string Fixture(const char* name)
    {
        return (TestHome::sourceDir() + "/tests/jobinfo/fixtures/" + name).toStdString();
    }
    // The file's own Z range as this machine reads a G-code file: turned
    // round where ZINV says the machine's Z grows towards the work.
    static Range GcodeZ(Range file)
    {
        return Param(P_ZINV) ? Range{-file.hi, -file.lo} : file;
    }
};

// Segments of a DXF circle of radius r mm: chords of KR (µm) on it, at least 16.
int CircleSegments(double r)
{
    return std::max(16, int(std::ceil(2 * M_PI / std::asin(Param(P_KR) / 1000.0 / r))));
}

} // namespace

// A drill file as PCB programs write it (an M48 header whose INCH,TZ and
// FMAT lines and whose G90 and G05 in the body score as G-code letters) is
// drill data: five holes in inches, two tools.
TEST_P(FixtureFilesTest, DrillFileWithAHeaderAndG90IsDrillData)
{
    const JobInfo info = ReadJobInfo(Fixture("pcb_inch_g90.drl"));
    ASSERT_TRUE(info.loaded) << JobInfoJson(info);
    EXPECT_TRUE(info.format == DATA_FORMAT_DRILL || info.format == DATA_FORMAT_DRILL_LZ) << JobInfoJson(info);
    EXPECT_EQ(info.holes, 5) << JobInfoJson(info);
    // X 1.0 .. 2.5 in, Y -2.0 .. -1.0 in.
    ExpectRange(info.boxDown, 0, {25.4, 63.5}, "x");
    ExpectRange(info.boxDown, 1, {-50.8, -25.4}, "y");
    EXPECT_NEAR(info.last[0], 63.5, kTolerance);
    EXPECT_NEAR(info.last[1], -50.8, kTolerance);
}

// Arcs in the XZ and YZ planes come out as the file draws them whatever the
// machine's Z convention: G2 X10 Z0 I5 K0 from the origin dips to Z -5, G3
// X10 Z-10 I0 K-5 bulges out to X 15, G19 G3 Y10 Z-10 J5 K0 dips to Z -15.
TEST_P(FixtureFilesTest, SidePlaneArcsKeepTheirSense)
{
    const JobInfo info = ReadJobInfo(Fixture("side_plane_arcs.nc"));
    ASSERT_TRUE(info.loaded) << JobInfoJson(info);
    EXPECT_EQ(info.format, DATA_FORMAT_NC);
    EXPECT_EQ(info.moves, 4) << "one rapid, three arcs " << JobInfoJson(info);
    ExpectRange(info.box, 0, {0, 15}, "x");
    ExpectRange(info.box, 1, {0, 10}, "y");
    ExpectRange(info.box, 2, GcodeZ({-15, 0}), "z");
    EXPECT_NEAR(info.last[0], 10, kTolerance);
    EXPECT_NEAR(info.last[1], 10, kTolerance);
    EXPECT_NEAR(info.last[2], GcodeZ({-10, -10}).lo, kTolerance);
}

// A full turn whose end lies on its start in the plane's own axes is a whole
// helix: about X -10 Z 0 (radius 10) down 5 mm of Y, and about Y 0 Z 8
// (radius 8) down 5 mm of X.
TEST_P(FixtureFilesTest, FullTurnHelixInTheSidePlanes)
{
    struct Row {
        const char* file;
        Range x, y, z;
    } rows[] = {
        {"helix_g18.nc", {-20, 0}, {-5, 0}, {-10, 10}},
        {"helix_g19.nc", {-5, 0}, {-8, 8}, {0, 16}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const JobInfo info = ReadJobInfo(Fixture(row.file));
        ASSERT_TRUE(info.loaded) << JobInfoJson(info);
        EXPECT_EQ(info.moves, 2) << "the rapid and the helix " << JobInfoJson(info);
        ExpectRange(info.box, 0, row.x, "x");
        ExpectRange(info.box, 1, row.y, "y");
        ExpectRange(info.box, 2, GcodeZ(row.z), "z");
        // A whole turn ends where it began, lowered by the climb.
        EXPECT_NEAR(info.last[0], row.x.lo == -5 ? -5 : 0, kTolerance);
        EXPECT_NEAR(info.last[1], row.y.lo == -5 ? -5 : 0, kTolerance);
        EXPECT_NEAR(info.last[2], 0, kTolerance);
        ClearJobLists();
    }
}

// A modal G2 block without centre words or radius (X.75 after G2 ... I-1.1)
// is no arc: the import stops on its line instead of passing over it and the
// retract after it.
TEST_P(FixtureFilesTest, ModalArcWithoutCentreStopsOnItsLine)
{
    const JobInfo info = ReadJobInfo(Fixture("modal_arc_without_centre.nc"));
    EXPECT_FALSE(info.loaded) << JobInfoJson(info);
    ASSERT_EQ(info.errors.size(), 1u) << JobInfoJson(info);
    EXPECT_EQ(info.errors[0].number, 58);
    const std::string& text = info.errors[0].text;
    EXPECT_NE(text.find(" - 5: G2 without I, J, K or R"), std::string::npos) << text;
}

// G53 moves are passed over and the moves around them are kept: the rapid to
// the start, the plunge, the cut to X 10 and the rapid to X 20 Y 5.
TEST_P(FixtureFilesTest, MachineCoordinateMovesArePassedOver)
{
    const JobInfo info = ReadJobInfo(Fixture("g53_retract.nc"));
    ASSERT_TRUE(info.loaded) << JobInfoJson(info);
    EXPECT_EQ(info.moves, 4) << JobInfoJson(info);
    ExpectRange(info.box, 0, {0, 20}, "x");
    ExpectRange(info.box, 1, {0, 5}, "y");
    ExpectRange(info.box, 2, GcodeZ({-1, 5}), "z");
}

// An INSERT with 3 columns 5 apart and 2 rows 4 apart, turned 90 degrees at
// (10, 20), places its block's line (0, 0)-(2, 0) six times: the columns go up
// (Y 20, 25, 30), the rows to the left (X 10, 6), each line 2 long upwards.
TEST_P(FixtureFilesTest, ArrayInsertPlacesEveryCopy)
{
    const JobInfo info = ReadJobInfo(Fixture("array_insert_3x2.dxf"));
    ASSERT_TRUE(info.loaded) << JobInfoJson(info);
    EXPECT_EQ(info.format, DATA_FORMAT_DXF);
    ExpectRange(info.boxDown, 0, {6, 10}, "x");
    ExpectRange(info.boxDown, 1, {20, 32}, "y");
    // Per copy: the lifted move to its start, the pen put down there, the
    // line, and the pen lifted at its end.
    EXPECT_EQ(info.moves, 6 * 4) << JobInfoJson(info);
    EXPECT_NEAR(info.last[0], 6, kTolerance);
    EXPECT_NEAR(info.last[1], 32, kTolerance);
}

// A closed polyline in the plane whose extrusion is (0, 0.3, 0.95) at
// elevation 2: its own X axis is the world's -X, its own Y axis (0, -nz, ny)
// of the unit direction; the square (0, 0)-(10, 10) lands seen from above at
// X -10 .. 0, Y 2 ny - 10 nz .. 2 ny.
TEST_P(FixtureFilesTest, TiltedPolylineLandsWhereItsPlaneLies)
{
    const double length = std::sqrt(0.3 * 0.3 + 0.95 * 0.95);
    const double ny = 0.3 / length, nz = 0.95 / length;
    const JobInfo info = ReadJobInfo(Fixture("tilted_polyline.dxf"));
    ASSERT_TRUE(info.loaded) << JobInfoJson(info);
    ExpectRange(info.boxDown, 0, {-10, 0}, "x");
    ExpectRange(info.boxDown, 1, {2 * ny - 10 * nz, 2 * ny}, "y");
    // The lifted move to the first corner, the pen down, four sides, the pen up.
    EXPECT_EQ(info.moves, 1 + 1 + 4 + 1) << JobInfoJson(info);
}

// $INSUNITS 1: a drawing in inches is read in millimetres. The line from
// (1, 1) to (3, 2) and the circle of radius 0.5 about (5, 2), in inches (X up
// to 5.5 in, Y from 1 to 2.5 in); the circle has as many segments as one of
// 12.7 mm.
TEST_P(FixtureFilesTest, InchDrawingIsReadInMillimetres)
{
    const JobInfo info = ReadJobInfo(Fixture("inch_drawing.dxf"));
    ASSERT_TRUE(info.loaded) << JobInfoJson(info);
    ExpectRange(info.boxDown, 0, {25.4, 139.7}, "x");
    ExpectRange(info.boxDown, 1, {25.4, 63.5}, "y");
    // The line: lifted move, pen down, the line; the circle: pen up, lifted
    // move to its start, pen down, its segments, and the last pen up.
    EXPECT_EQ(info.moves, 3 + 3 + CircleSegments(12.7) + 1) << JobInfoJson(info);
}

INSTANTIATE_TEST_SUITE_P(Homes, FixtureFilesTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "ShippedTemplate" : "EmptyHome";
                         });

// A home the program has never started in reads as its first start would seed
// it: the machine and tool files from the shipped templates, not the built-in
// defaults.
TEST(JobInfoHomeTest, EmptyHomeReadsTheShippedTemplates)
{
    auto values = [] {
        std::vector<int32_t> v;
        for (int i = 0; i < PARAM_COUNT; ++i)
            v.push_back(ParamTable[i].value);
        return v;
    };
    TestHome empty{false};
    qputenv("KORVANT_DATA", (TestHome::buildDir() + "/share/korvant").toLocal8Bit());
    LoadHomeParameters();
    const std::vector<int32_t> fresh = values();
    ResetParamTable();
    EXPECT_NE(fresh, values()) << "an empty home read the built-in defaults";
    TestHome seeded{true};
    LoadHomeParameters();
    const std::vector<int32_t> started = values();
    // The seeded machine file speaks the user's language (TX); all else is as shipped.
    int differ = 0;
    for (int i = 0; i < PARAM_COUNT; ++i)
        differ += i != P_TX && fresh[i] != started[i];
    EXPECT_EQ(differ, 0);
}
