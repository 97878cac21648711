#include <gtest/gtest.h>
#include "job/ImportContext.h"

#include <QFile>
#include <cmath>
#include <cstring>
#include <string>

#include "ImportRunSupport.h"
#include "core/ParamTable.h"
#include "job/DrillImport.h"
#include "job/JobImport.h"
#include "JobTestSupport.h"

namespace {

class DrillTest : public JobTest {
protected:
    void SetUp() override
    {
        JobTest::SetUp();
        ParamTable[P_SP].value = DATA_FORMAT_DRILL;
        ParamTable[P_MA].value = 3;
    }
    std::vector<ElementView> Run(const QByteArray& text, int format = DATA_FORMAT_DRILL)
    {
        ParamTable[P_SP].value = format;
        return RunImporter(WriteFile("job.drl", text));
    }
    // The holes: the lifted move of each hole, in order.
    static std::vector<std::pair<double, double>> Holes(const std::vector<ElementView>& v)
    {
        std::vector<std::pair<double, double>> out;
        for (size_t i = 0; i + 1 < v.size(); ++i)
            if (v[i].kind == UP && v[i + 1].kind == DOWN)
                out.emplace_back(v[i].x, v[i].y);
        return out;
    }
};
using HoleList = std::vector<std::pair<double, double>>;
} // namespace

TEST_F(DrillTest, HeaderIsPassedOverAndEachHoleIsLiftedMoveDownUp)
{
    // M72: inch, four decimals; the data unit is the micrometre.
    const auto v = Run("M48\nM72\nT1C0.8\n%\nT2\nX1000Y2000\nM30\n");
    ASSERT_EQ(v.size(), 3u);
    const uint32_t kinds[] = {UP, DOWN, UP};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(v[i].kind, kinds[i]) << i;
        EXPECT_NEAR(v[i].x, 2540, 1e-6) << i;
        EXPECT_NEAR(v[i].y, 5080, 1e-6) << i;
        EXPECT_EQ(v[i].tool, 2) << i;
    }
    EXPECT_EQ(Param(P_DJ), 1);
    EXPECT_TRUE(CurrentImport().importEndOfInput);
}

// A file that states its units, the zeros it keeps or its digits is read as
// it says; a number with a point as written. Data unit: micrometres.
TEST_F(DrillTest, StatedNumberFormatHolds)
{
    struct Case { const char* text; int format; double x, y; } cases[] = {
        {"M48\nINCH,TZ\n%\nX010000Y010000\n", DATA_FORMAT_DRILL_LZ, 25400, 25400},
        {"M48\nINCH,TZ\n%\nX10000Y5\n", DATA_FORMAT_DRILL, 25400, 12.7},
        {"M48\nINCH,LZ\n%\nX01Y0025\n", DATA_FORMAT_DRILL, 25400, 6350},
        {"M48\nMETRIC,LZ\n%\nX0125Y-0015\n", DATA_FORMAT_DRILL_LZ, 12500, -1500},
        {"M48\nMETRIC,TZ\n%\nX12500Y5\n", DATA_FORMAT_DRILL, 12500, 5},
        {"M48\n;FILE_FORMAT=4:4\nMETRIC,LZ\n%\nX00242Y00158255\n", DATA_FORMAT_DRILL_LZ,
         24200, 15825.5},
        {"M48\n;FILE_FORMAT = 4 : garbage\nMETRIC,LZ\n%\nX0024\n", DATA_FORMAT_DRILL_LZ,
         2400, 0},
        {"M48\nMETRIC,TZ,000.00\n%\nX12500Y5\n", DATA_FORMAT_DRILL, 125000, 50},
        {"M48\nMETRIC\n%\nX1.5Y-2.25\n", DATA_FORMAT_DRILL_LZ, 1500, -2250},
        {"M48\nM71\n%\nX1.5Y2\n", DATA_FORMAT_DRILL, 1500, 2},
        {"M48\n%\nM72\nX1.5Y20000\n", DATA_FORMAT_DRILL, 38100, 50800},
        // Words longer than the usual ones, and signs.
        {"M48\nMETRIC,LZ\n%\nX012345678901Y+0125\n", DATA_FORMAT_DRILL_LZ, 12345.678901, 12500},
        {"M48\nMETRIC,LZ\n%\nX0123456789012345Y-1\n", DATA_FORMAT_DRILL_LZ, 12345.6789012345,
         -100000},
        {"M48\nMETRIC,TZ\n%\nX+125Y-5\n", DATA_FORMAT_DRILL, 125, -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto holes = Holes(Run(c.text, c.format));
        ASSERT_EQ(holes.size(), 1u);
        EXPECT_NEAR(holes[0].first, c.x, 1e-6);
        EXPECT_NEAR(holes[0].second, c.y, 1e-6);
    }
    // The data unit is the job's: 0.025 mm.
    ParamTable[P_MA].value = 1;
    const auto holes = Holes(Run("M48\nMETRIC,LZ\n%\nX0100Y0050\n", DATA_FORMAT_DRILL_LZ));
    ASSERT_EQ(holes.size(), 1u);
    EXPECT_NEAR(holes[0].first, 400, 1e-9);
    EXPECT_NEAR(holes[0].second, 200, 1e-9);
}

TEST_F(DrillTest, NoPercentLineNoHoles)
{
    EXPECT_TRUE(Run("T1\nX100Y100\n").empty());
}

TEST_F(DrillTest, CoordinatesPaddedInFormat1AndPlainInFormat2)
{
    struct Case { int format; const char* word; double x; } cases[] = {
        {DATA_FORMAT_DRILL_LZ, "X0125", 1250},    {DATA_FORMAT_DRILL_LZ, "X1", 10000},
        {DATA_FORMAT_DRILL_LZ, "X-1", -10000},    {DATA_FORMAT_DRILL_LZ, "X+1", 1000},
        {DATA_FORMAT_DRILL_LZ, "X123456", 123456},
        {DATA_FORMAT_DRILL_LZ, "X1.5", 15000},    {DATA_FORMAT_DRILL_LZ, "X-00159755", -159755},
        {DATA_FORMAT_DRILL, "X0125", 125},        {DATA_FORMAT_DRILL, "X1.5", 15},
        {DATA_FORMAT_DRILL, "X-7", -7},           {DATA_FORMAT_DRILL, "x12", 12},
    };
    for (const auto& c : cases) {
        const auto v = Run(QByteArray("%\n") + c.word + "Y1\n", c.format);
        ASSERT_EQ(v.size(), 3u) << c.word;
        EXPECT_EQ(v[0].x, c.x) << c.word << " format " << c.format;
    }
    // A word that is no number in either format (read as 0 or as its first
    // digits it would drill elsewhere) ends the import with error 58.
    for (const int format : {DATA_FORMAT_DRILL, DATA_FORMAT_DRILL_LZ}) {
        for (const char* word : {"X", "X-", "X1-2", "X12.345.6", "X0x10"}) {
            Run(QByteArray("%\n") + word + "Y1\n", format);
            EXPECT_EQ(CurrentImport().lastImportError, 58) << word << " format " << format;
        }
    }
    // A coordinate beyond any machine ends the import instead of being held to 32 bits.
    Run("%\nX1Y1\nX99999999999999Y1\n");
    EXPECT_TRUE(CurrentImport().abort);
    EXPECT_EQ(CurrentImport().lastImportError, 58);
    CurrentImport().abort = 0;
    // Tool numbers are never padded.
    const auto t = Run("%\nT3\nX1Y1\n", DATA_FORMAT_DRILL_LZ);
    EXPECT_EQ(t[0].tool, 3);
    EXPECT_EQ(t[0].y, 10000);
}

TEST_F(DrillTest, AnyOtherWordVoidsTheWholeLine)
{
    EXPECT_TRUE(Run("%\nG81X100Y100\n").empty());
    EXPECT_TRUE(Run("%\nX100Y100G81\n").empty());
    EXPECT_TRUE(Run("%\n100\n").empty());
    // Not even the tool of a void line is taken.
    const auto v = Run("%\nT2\nT3C0.8\nX10Y10\n");
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].tool, 2);
}

TEST_F(DrillTest, MissingCoordinateComesFromThePreviousHole)
{
    EXPECT_EQ(Holes(Run("%\nY500\nX100Y200\nY300\nX-999999Y400\n")),
              (HoleList{{0, 500}, {100, 200}, {100, 300}, {100, 400}}));
    // Also where the file states its format.
    EXPECT_EQ(Holes(Run("M48\nMETRIC,TZ\n%\nX100Y200\nX-999999Y300\n")),
              (HoleList{{100, 200}, {100, 300}}));
}

TEST_F(DrillTest, BlanksAndTabsAnywhereAreIgnored)
{
    EXPECT_EQ(Holes(Run("%\n X 1 00\tY2 0 0 \n\tM 3 0\nX5Y5\n")), (HoleList{{100, 200}}));
}

TEST_F(DrillTest, M30EndsTheBodyUntilTheNextPercentLine)
{
    EXPECT_EQ(Holes(Run("%\nX1Y1\nm30\nX2Y2\n%%X3Y3\nX4Y4\n")), (HoleList{{1, 1}, {3, 3}, {4, 4}}));
}

// A hole at the zero point is drilled like any other, first or after others.
TEST_F(DrillTest, HoleAtTheStartPointIsDrilled)
{
    EXPECT_EQ(Holes(Run("%\nX0Y0\nX5Y0\n")), (HoleList{{0, 0}, {5, 0}}));
    EXPECT_EQ(Holes(Run("%\nX5Y0\nX0Y0\n")), (HoleList{{5, 0}, {0, 0}}));
    const auto v = Run("%\nX5Y5\nX0Y0\n");
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[5].kind, UP);
}

// A long line is read whole: cutting it after 35 characters would turn its
// tail into a hole of its own.
TEST_F(DrillTest, LongLinesAreReadWholeOrSkippedWhole)
{
    const QByteArray zeros(30, '0');
    EXPECT_EQ(Holes(Run("%\nT1X" + zeros + "1Y22\n")), (HoleList{{1, 22}}));

    const QByteArray huge = "X7Y7" + QByteArray(DRILL_LINE_MAX, '1');
    EXPECT_EQ(Holes(Run("%\nX1Y1\n" + huge + "\nX2Y2\n")), (HoleList{{1, 1}, {2, 2}}));
}

TEST_F(DrillTest, TraceHoldsEveryLineNumberedFromOne)
{
    ParamTable[P_NCFENSTER].value = 1;
    const auto v = Run("M48\n%\nX 5Y5\nM30\n");
    const auto lines = TextLines(ProgramFilePath("NCF"));
    const std::vector<std::string> expected = {"1      M48", "2      %", "3      X 5Y5",
                                               "4      M30"};
    EXPECT_EQ(lines, expected);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(JobList->sourceLine, 3);
}

TEST_F(DrillTest, SampleFilesImport)
{
    struct Case { const char* file; int format; size_t minHoles; } cases[] = {
        {"gerbv_ekf2_drill0.exc", DATA_FORMAT_DRILL, 2000},
        {"gerbv_LimeSDR-RoundHoles.drl", DATA_FORMAT_DRILL_LZ, 3000},
    };
    int present = 0;
    for (const auto& c : cases) {
        const QString path = TestHome::sampleFile(QStringLiteral("excellon/") + c.file);
        if (path.isEmpty())
            continue;  // not in this checkout: the samples folder holds it
        ++present;
        ParamTable[P_SP].value = c.format;
        ASSERT_EQ(ImportJobFile(path.toLocal8Bit().constData()), IMPORT_OK) << c.file;
        const auto v = ListElements(JobList);
        EXPECT_GE(Holes(v).size(), c.minHoles) << c.file;
    }
    if (present == 0)
        GTEST_SKIP() << "none of the sample files is here ($KORVANT_SAMPLES)";
}

// Lines are taken straight from the reader's buffer, or character by character
// while the trace is written: both ways give the same holes, tools and errors,
// lines longer than the reader's buffer and a last line without its line feed
// included.
TEST_F(DrillTest, TraceDoesNotChangeTheJob)
{
    const QByteArray longLine = "X1Y1" + QByteArray(1500, ' ') + "X2\n";
    const QByteArray overLong = "X" + QByteArray(300, '1') + "\n";
    const QByteArray cases[] = {
        "M48\nMETRIC,LZ\n;FILE_FORMAT=4:4\nT1C0.2\n%\nT1\nX00248233Y00159755\nY00185617\nX-0012\nM30\n",
        "M48\nINCH,TZ\n%\nX010000Y010000\nX1.5Y+25\nX+Y-\nM30\n",
        "%\nT 2\nX 1 2 5 Y\t7\n\tX-7Y1-2\nx3y4\nX99999999999999Y1\n",
        "%\n" + longLine + overLong + "X5Y5",
        "%\r\nT3\r\nX0125Y0050\r\nM30\r\n",
        // CR alone ends lines, also among CR LF ones.
        "%\rT3\rX0125Y0050\rX1\rM30\r",
        "%\r\nX1Y1\r\nX2Y2\rX3\r\nY4\n",
        // More words than are scanned at once, one of them voiding the line.
        "%\nX1X2X3X4X5X6X7X8X9Y9\nT1T2T3T4T5T6T7T8X5Y5T9\nX1X2X3X4X5X6X7X8Q\nX1X2X3X4X5X6X7X8X9Y9Q\n",
        // Digits beyond what is taken eight at a time, and signs alone.
        "%\nX123456789012345678901Y0000000012345\nX00000000000000001Y-000000001\nX-Y+\nX12345678\n",
        // A zero byte ends the input where it stands.
        QByteArray("%\nX1Y1\nX2Y2\0X3\nX4Y4\n", 20),
    };
    for (const int format : {DATA_FORMAT_DRILL, DATA_FORMAT_DRILL_LZ}) {
        for (const QByteArray& text : cases) {
            ParamTable[P_NCFENSTER].value = 0;
            const auto direct = Run(text, format);
            const int32_t error = CurrentImport().lastImportError;
            CurrentImport().abort = 0;
            ParamTable[P_NCFENSTER].value = 1;
            const auto traced = Run(text, format);
            ParamTable[P_NCFENSTER].value = 0;
            CurrentImport().abort = 0;
            SCOPED_TRACE(text.left(60).constData());
            ASSERT_EQ(direct.size(), traced.size()) << "format " << format;
            for (size_t i = 0; i < direct.size(); ++i) {
                EXPECT_EQ(direct[i].kind, traced[i].kind) << i;
                EXPECT_EQ(direct[i].x, traced[i].x) << i;
                EXPECT_EQ(direct[i].y, traced[i].y) << i;
                EXPECT_EQ(direct[i].tool, traced[i].tool) << i;
            }
            EXPECT_EQ(error, CurrentImport().lastImportError);
        }
    }
}

// A word's number is its text's, whether the line is taken where it lies in
// the reader's block (several digits at once) or character by character, and
// whatever ends it.
TEST_F(DrillTest, WordsReadAsTheirText)
{
    const char* const words[] = {
        "7", "12", "-3", "+45", "0012345", "1234567", "12345678", "123456789", "9999999999",
        "-000000123", "00000000001", "1.5", "+0", "87654321", "-87654321",
    };
    for (const int format : {DATA_FORMAT_DRILL, DATA_FORMAT_DRILL_LZ}) {
        for (const char* word : words) {
            for (const char* after : {"Y1\n", "\n", "\r\n", "Y12345678\n"}) {
                const QByteArray line = QByteArray("X") + word + after;
                const double x = DrillWordValue(word, int(std::strlen(word)), format == DATA_FORMAT_DRILL_LZ);
                for (const int traced : {0, 1}) {
                    ParamTable[P_NCFENSTER].value = traced;
                    const auto v = Run("%\n" + line + line, format);
                    SCOPED_TRACE(line.constData());
                    ASSERT_EQ(v.size(), 6u) << "format " << format << " traced " << traced;
                    EXPECT_EQ(v[0].x, x) << "format " << format << " traced " << traced;
                    EXPECT_EQ(v[3].x, x) << "format " << format << " traced " << traced;
                }
            }
        }
    }
    ParamTable[P_NCFENSTER].value = 0;
    // Under a stated format up to 15 digits count: their value scaled as the
    // format says (thousandths of a millimetre here, in micrometres).
    const char* const digits[] = {"000001234567891", "00000123456789", "0001234567891", "-000000000000042",
                                  "12345678", "1234567891"};
    for (const char* word : digits) {
        const double x = static_cast<double>(std::stoll(word)) * std::pow(10.0, -3) * 1000.0;
        const auto holes = Holes(Run(QByteArray("M48\nMETRIC,TZ\n%\nX") + word + "Y1\n", DATA_FORMAT_DRILL));
        ASSERT_EQ(holes.size(), 1u) << word;
        EXPECT_EQ(holes[0].first, x) << word;
    }
}

// A file larger than what the reader holds at once: the lines across the
// border between two reads are read whole.
TEST_F(DrillTest, LinesAcrossTheReadersBlocks)
{
    QByteArray text = "M48\nMETRIC,LZ\n%\n";
    HoleList expected;
    for (int i = 0; text.size() < 600000; ++i) {
        const int x = i * 37 % 100000, y = i * 11 % 1000000;
        text += "X" + QByteArray::number(x).rightJustified(6, '0') + "Y" + QByteArray::number(y).rightJustified(7, '0');
        text += i % 3 ? "\n" : "\r\n";
        expected.emplace_back(x * 0.001 * 1000.0, y * 0.0001 * 1000.0);
    }
    ParamTable[P_MA].value = 3;
    const auto holes = Holes(Run(text, DATA_FORMAT_DRILL_LZ));
    ASSERT_EQ(holes.size(), expected.size());
    for (size_t i = 0; i < holes.size(); ++i) {
        ASSERT_EQ(holes[i].first, expected[i].first) << i;
        ASSERT_EQ(holes[i].second, expected[i].second) << i;
    }
}
