#include <gtest/gtest.h>
#include "job/ImportContext.h"

#include <QFile>
#include <sys/stat.h>

#include "JobTestSupport.h"
#include "core/ParamTable.h"
#include "job/FormatDetect.h"
#include "job/JobImport.h"

namespace {
class DetectTest : public JobTest {
protected:
    void SetUp() override
    {
        JobTest::SetUp();
        ParamTable[P_AI].value = 1;
        // Detection sets SP through the format page of the parameter dialog.
        TheDataFormatSelection().selectButton = [](int) {};
    }
    void TearDown() override
    {
        TheDataFormatSelection().selectButton = nullptr;
        JobTest::TearDown();
    }
    int Detect(const QByteArray& content, const char* name = "job.txt")
    {
        DetectDataFormat(WriteFile(name, content).c_str());
        return Param(P_SP);
    }
};
} // namespace

TEST_F(DetectTest, EachSampleIsDetectedAsItsFormat)
{
    struct Case { const char* file; int format; } cases[] = {
        {"hpgl/hp2xx_acad.hp", DATA_FORMAT_HPGL},
        {"hpgl/hp2xx_inter.hp", DATA_FORMAT_HPGL},
        {"gcode/cncjs_part.gcode", DATA_FORMAT_NC},
        {"gcode/cncjs_tball-pocket-laser.gcode", DATA_FORMAT_NC},
        {"gcode/lcnc_random_lines_0.001in.ngc", DATA_FORMAT_NC},
        {"gcode/lcnc_stellabee1.ngc", DATA_FORMAT_NC},
        {"gcode/ugs_Gates_combined_R12.nc", DATA_FORMAT_NC},
        {"gcode/ugs_rotation_XZA.ngc", DATA_FORMAT_NC},
        {"dxf/dxfparser_blocks.dxf", DATA_FORMAT_DXF},
        {"dxf/dxfparser_polylines.dxf", DATA_FORMAT_DXF},
        {"dxf/ugs_R11.dxf", DATA_FORMAT_DXF},
        {"dxf/ugs_R14.dxf", DATA_FORMAT_DXF},
        {"excellon/gerbv_ekf2_drill0.exc", DATA_FORMAT_DRILL},
        {"excellon/gerbv_LimeSDR-RoundHoles.drl", DATA_FORMAT_DRILL_LZ},  // X002365Y00159755
        {"eps/tiger.eps", DATA_FORMAT_VECTOR},
        {"eps/tiger_pstoedit-plot.ai", DATA_FORMAT_VECTOR},
        {"ncp/gerbv-idrill_LimeSDR-RoundHoles.ncp", DATA_FORMAT_KEYWORD_NC},
    };
    int present = 0;
    for (const auto& c : cases) {
        const QString path = TestHome::sampleFile(c.file);
        if (path.isEmpty())
            continue;  // not in this checkout: the samples folder holds it
        ++present;
        EXPECT_EQ(SuggestDataFormat(path.toLocal8Bit().constData()), c.format) << c.file;
    }
    if (present == 0)
        GTEST_SKIP() << "none of the sample files is here ($KORVANT_SAMPLES)";
}

TEST_F(DetectTest, HpglSetsPlotterUnitsUnlessSwitchedOff)
{
    EXPECT_EQ(Detect("IN;\nSP1;\nPA100,100;\n"), DATA_FORMAT_HPGL);
    EXPECT_EQ(Param(P_MA), 1);
    ParamTable[P_MA].value = 3;
    ParamTable[P_NOAMHP].value = 1;
    Detect("IN;\nSP1;\nPA100,100;\n");
    EXPECT_EQ(Param(P_MA), 3);
}

TEST_F(DetectTest, HpglWithZWords)
{
    EXPECT_EQ(Detect("IN;\nZZ1;\nPA1,1;\n"), DATA_FORMAT_HPGL_Z3);
    EXPECT_EQ(Detect("IN;\nZD10;\nZU5;\nPA1,1;\n"), DATA_FORMAT_HPGL_ZDU);
}

TEST_F(DetectTest, DrillVariantsAndUnits)
{
    EXPECT_EQ(Detect("M48\nT1C1.0\n%\nT1\nX012500Y004000\n"), DATA_FORMAT_DRILL_LZ);
    EXPECT_EQ(Detect("M48\nT1C1.0\n%\nT1\nX12.5Y4.0\n"), DATA_FORMAT_DRILL);
    ParamTable[P_MA].value = 0;
    Detect("%1000\nT1\nX12.5Y4.0\n");
    EXPECT_EQ(Param(P_MA), 2);
}

// A file that opens with a drill header (M48, tool definitions, up to % or
// M95) is drill data whatever its letters score: the N and Z of INCH,TZ and
// METRIC,TZ and a G90 in the body count for G-code. Without such a header
// the score decides, also for a program that switches overrides on with M48.
TEST_F(DetectTest, DrillHeaderDecidesOverTheLetterScore)
{
    struct Case { const char* text; int format; } cases[] = {
        {"M48\n; DRILL file\n; FORMAT={-:-/ absolute / inch / decimal}\nFMAT,2\nINCH,TZ\n"
         "T1C0.0315\nT2C0.0400\n%\nG90\nG05\nT1\nX1.0Y-1.0\nX1.5Y-1.0\nT0\nM30\n",
         DATA_FORMAT_DRILL},
        {"M48\nFMAT,2\nMETRIC,TZ\nT01C0.800\nM95\nG90\nG05\nT01\nX10000Y5000\nM30\n",
         DATA_FORMAT_DRILL},
        {"M48\nMETRIC,LZ\nT1F00S00C0.2000\n%\nG90\nT01\nX002365Y00159755\n", DATA_FORMAT_DRILL_LZ},
        // Set-up codes before the header.
        {"G90\nM72\nM48\nINCH,TZ\nT1C0.012\n%\nG90\nG05\nT1\nX69724Y10689\n", DATA_FORMAT_DRILL},
        // No tool definition, a move before the header's end, or no header.
        {"G21 G90\nM48\nG0 X0 Y0\nG1 X10 F100\n%\n", DATA_FORMAT_NC},
        {"M48\nG90\nG0 X0 Y0\nT1C0.8\n%\nG1 X10 Z-1\n", DATA_FORMAT_NC},
        {"G21 G90\nG0 X0 Y0\nM48\nT1C0.8\n%\nG1 X10 Z-1\n", DATA_FORMAT_NC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Detect(c.text), c.format);
    }
}

TEST_F(DetectTest, DxfSwitchesTheImporterLogOff)
{
    ParamTable[P_NCFENSTER].value = 1;
    EXPECT_EQ(Detect("  0\r\nSECTION\r\n  2\r\nHEADER\r\n  0\r\nENDSEC\r\n"), DATA_FORMAT_DXF);
    EXPECT_EQ(Param(P_NCFENSTER), 0);
}

TEST_F(DetectTest, CommentLinesDoNotCount)
{
    // 60 lines: parenthesised and ';' comment lines are passed over.
    QByteArray text;
    for (int i = 0; i < 20; ++i)
        text += "(comment PA PD PU SP)\n;PA PD PU\n";
    for (int i = 0; i < 20; ++i)
        text += "G01 X1 Y2\n";
    EXPECT_EQ(Detect(text), DATA_FORMAT_NC);
}

TEST_F(DetectTest, KeywordUnitsFollowTheDecimalPoint)
{
    Detect("IMF_PBL_V1.0\nVEL 5000\nFASTABS X12.5 Y1\n");
    EXPECT_EQ(Param(P_SP), DATA_FORMAT_KEYWORD_NC);
    EXPECT_EQ(CurrentImport().keywordLinearFactor, 1000.0);
    EXPECT_EQ(CurrentImport().keywordRotaryFactor, 3600.0);
    Detect("IMF_PBL_V1.0\nFASTABS X12500 Y1000\n");
    EXPECT_EQ(CurrentImport().keywordLinearFactor, 1.0);
    EXPECT_EQ(CurrentImport().keywordRotaryFactor, 3.6);
}

TEST_F(DetectTest, OwnFormatNeedsTheHeaderAndOneMoreLine)
{
    EXPECT_EQ(SuggestDataFormat(WriteFile("a.txt", "* KORVANT DATA\n").c_str()) ==
                  DATA_FORMAT_DATAFILE,
              false);
    EXPECT_EQ(Detect("* KORVANT DATA\nT 1\n"), DATA_FORMAT_DATAFILE);
    EXPECT_EQ(Param(P_MA), 3);
}

TEST_F(DetectTest, DetectionOffOrUnreadableFileChangesNothing)
{
    ParamTable[P_SP].value = 5;
    DetectDataFormat((home.path() + "/missing.plt").toLocal8Bit().constData());
    EXPECT_EQ(Param(P_SP), 5);
    ParamTable[P_AI].value = 0;
    Detect("IN;SP1;PA1,1;");
    EXPECT_EQ(Param(P_SP), 5);
    EXPECT_EQ(TheDataFormatSelection().active, -1);
}

// Detection reads a bounded head of regular files only: a pipe with no writer,
// an endless device and a sparse terabyte are each decided (or left alone) at once.
TEST_F(DetectTest, NeverReadsBeyondTheHeadNorWaitsOnAPipe)
{
    const QString fifo = home.path() + "/pipe.plt";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ParamTable[P_SP].value = 5;
    DetectDataFormat(QFile::encodeName(fifo).constData());
    EXPECT_EQ(Param(P_SP), 5) << "no regular file: nothing decided";
    EXPECT_EQ(SuggestDataFormat("/dev/zero"), -1);

    // Drill data whose first line with a leading zero lies past the head.
    const QString sparse = home.path() + "/huge.drl";
    {
        QFile f(sparse);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("M48\nX1.5Y2.5\n");
        ASSERT_TRUE(f.resize(qint64(1) << 40));
        ASSERT_TRUE(f.seek((qint64(1) << 40) - 16));
        f.write("\nX00125Y00250\n");
    }
    EXPECT_EQ(SuggestDataFormat(QFile::encodeName(sparse).constData()), DATA_FORMAT_DRILL);
}
