#include <gtest/gtest.h>
#include "job/ImportContext.h"

#include "ImportRunSupport.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>
#include <system_error>

#include "JobTestSupport.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "job/GcodeImport.h"
#include "job/GcodeState.h"
#include "job/JobImport.h"
#include "job/JobReader.h"
#include "job/JobRecorder.h"
#include "core/OperatorSeam.h"

namespace {

constexpr double kPi = std::numbers::pi;

struct Reported {
    int code, a;
};

// One G-code program imported element by element, without the load's post-passes,
// and the errors it reported (the error boxes it asked).
class GcodeTest : public JobTest {
protected:
    ScriptedOperatorSeam boxes;
    ScopedOperatorSeam seam{&boxes};

    void SetUp() override
    {
        JobTest::SetUp();
        ProtocolStart(home.file("korvant.PRO"), "test");
        ParamTable[P_SP].value = DATA_FORMAT_NC;
        ParamTable[P_KR].value = 200;
        ParamTable[P_INVDINR].value = 1;
        ParamTable[P_DREH].value = 1000;
        TheMachineState().has4thAxis = false;
        TheMachineState().printMode3D = false;
    }
    void TearDown() override
    {
        ProtocolStart(QString(), QString());
        Nc().segmentLimit = NC_DEFAULT_SEGMENT_LIMIT;
        Nc().linesAheadFromBytes = NC_LINES_AHEAD_FROM_BYTES;
        Nc().linesAheadWait = false;
        JobTest::TearDown();
    }

    // Runs the importer over `program` as the loader would. Returns whether it was
    // aborted; the elements stay in the job lists either way.
    bool Run(const char* program, const QString& name = "job.nc")
    {
        return Run(QByteArray(program), name);
    }
    bool Run(const std::string& program) { return Run(QByteArray(program.data(), qsizetype(program.size()))); }
    bool Run(const QByteArray& program, const QString& name = "job.nc")
    {
        const std::string path = WriteFile(name, program);
        EXPECT_TRUE(OpenJobFile(path.c_str()));
        PrepareImport();
        CurrentImport().abort = 0;
        InitNcImport(CurrentImport());
        int guard = 0;
        while (!CurrentImport().abort && InterpretNcProgram(CurrentImport()))
            EXPECT_LT(++guard, 1000000) << "import does not end";
        CloseJobFile();
        const bool aborted = CurrentImport().abort != 0;
        CurrentImport().abort = 0;
        return aborted;
    }

    // Reads the first block of `program` into the importer state, without interpreting it.
    int32_t ReadFirstBlock(const char* program)
    {
        const std::string path = WriteFile("block.nc", program);
        EXPECT_TRUE(OpenJobFile(path.c_str()));
        PrepareImport();
        CurrentImport().abort = 0;
        InitNcImport(CurrentImport());
        const int32_t result = ReadNcBlock(Nc());
        CloseJobFile();
        return result;
    }

    std::vector<ElementView> Elements(const char* program)
    {
        EXPECT_FALSE(Run(program)) << program;
        return ListElements(JobList);
    }

    void ClearErrors() { boxes.asked.clear(); }

    // The importer state of the import this thread runs.
    static NcState& Nc() { return CurrentImport().nc; }

    std::vector<Reported> Errors()
    {
        std::vector<Reported> out;
        for (const OperatorRequest& box : boxes.asked)
            if (box.kind == OperatorBoxKind::Error)
                out.push_back({box.number, box.argument});
        return out;
    }

    std::vector<int> ErrorCodes()
    {
        std::vector<int> codes;
        for (const Reported& r : Errors()) codes.push_back(r.code);
        return codes;
    }
};

uint32_t TypeOf(const ElementView& e) { return e.kind & ELEM_TYPE_MASK; }
uint32_t MaskOf(const ElementView& e) { return (e.kind & ELEM_AXIS_MASK) >> ELEM_AXIS_SHIFT; }
bool PenUp(const ElementView& e) { return (e.kind & ELEM_FLAG_PEN_UP) != 0; }

// Compact expectation of one element: type, mask (moves), pen, x, y, z.
struct Expect {
    uint32_t type;
    double x;
    uint32_t mask = 0;
    int pen = -1;  // -1: not checked, 0 down, 1 up
    double y = 0, z = 0;
};

void ExpectSequence(const std::vector<ElementView>& v, const std::vector<Expect>& want)
{
    ASSERT_EQ(v.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(TypeOf(v[i]), want[i].type);
        EXPECT_DOUBLE_EQ(v[i].x, want[i].x);
        if (want[i].type == ELEM_MOVE_AXES) {
            EXPECT_EQ(MaskOf(v[i]), want[i].mask);
            EXPECT_DOUBLE_EQ(v[i].y, want[i].y);
            EXPECT_DOUBLE_EQ(v[i].z, want[i].z);
        }
        if (want[i].pen >= 0) {
            EXPECT_EQ(PenUp(v[i]), want[i].pen == 1);
        }
    }
}

std::vector<ElementView> OfType(const std::vector<ElementView>& v, uint32_t type)
{
    return ElementsOfType(v, type);
}

// Segments recorded between an arc element and its arc end.
int SegmentsOfFirstArc(const std::vector<ElementView>& v)
{
    int count = -1;
    for (const auto& e : v) {
        if (TypeOf(e) == ELEM_ARC) count = 0;
        else if (TypeOf(e) == ELEM_ARC_END) return count;
        else if (count >= 0 && TypeOf(e) == ELEM_MOVE_AXES) ++count;
    }
    return -1;
}

}  // namespace

TEST_F(GcodeTest, ShortProgramGivesTheFullElementSequence)
{
    const auto v = Elements("G90\nG0 X10 Y5\nG1 Z-1 F600\nG1 X20\nM30\n");
    ExpectSequence(v, {
        {ELEM_COORD_MODE, 1},                                 // the importer's init
        {ELEM_COORD_MODE, 1},                                 // the G90 word
        {ELEM_MOVE_AXES, 10000, 3, 1, 5000, 0},               // rapid
        {ELEM_FEED, 600},
        {ELEM_MOVE_AXES, 10000, 0, 0, 5000, 0},               // pen down where it stands
        {ELEM_MOVE_AXES, 10000, 4, 0, 5000, -1000},           // Z cut
        {ELEM_MOVE_AXES, 20000, 1, 0, 5000, -1000},           // X cut
        {ELEM_SWITCH, -2}, {ELEM_SWITCH, -1}, {ELEM_SWITCH, -8},
        {ELEM_MOVE_AXES, 20000, 0, 1, 5000, -1000},           // final lift
    });
    EXPECT_TRUE(ErrorCodes().empty());
    EXPECT_EQ(CurrentImport().importEndOfInput, 1);
    // The extents come from the walk at the end of the input.
    EXPECT_EQ(JobExtents.minX, 10000);
    EXPECT_EQ(JobExtents.maxX, 20000);
    EXPECT_EQ(JobExtents.minZ, -1000);
}

TEST_F(GcodeTest, DwellsWaitsAndPowerWords)
{
    struct Case {
        const char* program;
        std::vector<Expect> tail;  // elements after the init's coordinate mode
    } cases[] = {
        {"G4 X2.5\n", {{ELEM_DWELL, 2000}}},
        {"G4 F500\n", {{ELEM_DWELL, 500}}},
        {"G0 X50\nG4 F500\n", {{ELEM_MOVE_AXES, 50000, 1, 1}, {ELEM_DWELL, 500}}},
        {"M10 Q128\n", {{ELEM_SWITCH, 3}, {ELEM_POWER, 501}}},
        {"M11\n", {{ELEM_SWITCH, -3}, {ELEM_POWER, 0}}},
        {"M16 F5\n", {{ELEM_WAIT_INPUT, 5}}},
        {"M16 F-5\n", {{ELEM_WAIT_INPUT, -5}}},
        {"M16\n", {{ELEM_WAIT_INPUT, 0}}},
        {"M3 M8\n", {{ELEM_SWITCH, 2}, {ELEM_SWITCH, -8}, {ELEM_SWITCH, 1}}},
        {"M4 S12000\n", {{ELEM_SWITCH, 8}, {ELEM_SWITCH, 1}, {ELEM_POWER, 12000}}},
        {"S100 E7\n", {{ELEM_POWER, 7}}},
        {"M5 M9\n", {{ELEM_SWITCH, -2}, {ELEM_SWITCH, -1}}},
        {"M70 M71.1 M87\n", {{ELEM_SWITCH, 100}, {ELEM_SWITCH, -101}, {ELEM_SWITCH, 115}}},
        {"M92 M90\n", {{ELEM_MACRO, 1}, {ELEM_MACRO, 3}}},
        {"G54 G55\n", {{ELEM_SYNC, 0}, {ELEM_ZERO_POINT, 0}}},
        {"L5\n", {{ELEM_CALL_SUB, 5}}},
        {"M250\n", {{ELEM_HALT, 0}}},
        {"G5 X10\nX20\n", {}},
        {"M2\n", {{ELEM_SWITCH, -2}, {ELEM_SWITCH, -1}, {ELEM_SWITCH, -8}}},
        {"(only a comment)\n\n; and another\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        PrepareImport();
        auto v = Elements(c.program);
        ASSERT_FALSE(v.empty());
        v.erase(v.begin());
        ExpectSequence(v, c.tail);
    }
}

TEST_F(GcodeTest, SwitchesOfABlockDoNotRepeatInLaterBlocks)
{
    // A wait, the M10 switch and M11 act in their own block only: the laser that M11
    // switched off stays off.
    const auto v = Elements("M16 F3\nM10 Q255\nM11\nG0 X1\nG0 X2\n");
    EXPECT_EQ(OfType(v, ELEM_WAIT_INPUT).size(), 1u);
    const auto switches = OfType(v, ELEM_SWITCH);
    ASSERT_EQ(switches.size(), 2u);
    EXPECT_EQ(switches[0].x, 3);
    EXPECT_EQ(switches[1].x, -3);
}

TEST_F(GcodeTest, CommentsCutTheBlockWhereTheyBegin)
{
    struct Case {
        const char* program;
        uint32_t mask;
    } cases[] = {
        {"G1 X10 (cut) Y5\n", 3},  {"G1 X10 ; cut Y5\n", 1}, {"G1 X10 $ text Y5\n", 1},
        {"G1 X10 * text Y5\n", 1}, {"g1 x10 y5\n", 3},       {"G1\tX1,5\tY5\n", 3},
        {"/G1 X10\nG1 Y5\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        PrepareImport();
        const auto moves = OfType(Elements(c.program), ELEM_MOVE_AXES);
        ASSERT_FALSE(moves.empty());
        EXPECT_EQ(MaskOf(moves.back()), c.mask);
    }
    PrepareImport();
    const auto moves = OfType(Elements("G1 X1,5\n"), ELEM_MOVE_AXES);
    EXPECT_EQ(moves.back().x, 1500);

    // Words after the cut do nothing, whatever they are: no switch, no mode change.
    PrepareImport();
    const auto cut = Elements("G1 X1 $ M3 G91 M30\nG1 X2\n");
    EXPECT_TRUE(OfType(cut, ELEM_SWITCH).empty());
    ASSERT_EQ(OfType(cut, ELEM_MOVE_AXES).size(), 2u);
    EXPECT_EQ(OfType(cut, ELEM_MOVE_AXES).back().x, 2000);
    EXPECT_TRUE(OfType(cut, ELEM_MOVE_AXES).back().kind & ELEM_FLAG_ABSOLUTE);
}

TEST_F(GcodeTest, WordValuesAndTheirSpecialForms)
{
    ASSERT_FALSE(Run("T\n"));
    EXPECT_EQ(Nc().lastT, 1);
    ASSERT_FALSE(Run("G90.1\n"));
    EXPECT_EQ(Param(P_KAVEL), 1);
    ASSERT_FALSE(Run("G91.1\n"));
    EXPECT_EQ(Param(P_KAVEL), 0);

    // The ".1" forms read negated; P keeps its size; integers stop at the point.
    EXPECT_EQ(ReadNcIntWord(Nc(), "90.1"), -90);
    EXPECT_EQ(ReadNcIntWord(Nc(), "12.7"), 12);
    EXPECT_EQ(ReadNcIntWord(Nc(), "X"), -1);
    EXPECT_DOUBLE_EQ(ReadNcRealWord(Nc(), "-.5"), -0.5);
    EXPECT_DOUBLE_EQ(ReadNcRealWord(Nc(), "1,25"), 1.25);
    EXPECT_DOUBLE_EQ(ReadNcRealWord(Nc(), "5-3"), 5.0);
    EXPECT_DOUBLE_EQ(ReadNcRealWord(Nc(), ""), 0.0);
    EXPECT_DOUBLE_EQ(ReadNcRealWord(Nc(), "0.1"), 0.1);
    EXPECT_DOUBLE_EQ(ReadNcRealWord(Nc(), "123456.123456789"), 123456.123456789);
    EXPECT_DOUBLE_EQ(ReadNcRealWord(Nc(), "1234567890.12345678"), 1234567890.12345678);
}

TEST_F(GcodeTest, WordsOfOneBlock)
{
    ASSERT_EQ(ReadFirstBlock("N10 G1 P-2 L3 S100 E7 Q4 F1,5 M70.1 M3\n"), 1);
    EXPECT_EQ(Nc().p, 2);
    EXPECT_DOUBLE_EQ(Nc().pReal, -2.0);
    EXPECT_EQ(Nc().l, 3);
    EXPECT_EQ(Nc().s, 7);
    EXPECT_EQ(Nc().q, 4);
    EXPECT_DOUBLE_EQ(Nc().feed, 1.5);
    EXPECT_EQ(Nc().feedInt, 1);
    EXPECT_EQ(Nc().mFlags[70], NC_M_FLAG_OFF_FORM);
    EXPECT_EQ(Nc().mFlags[3], NC_M_FLAG_SET);
    EXPECT_EQ(Nc().motionCode, 1);

    // Only the first five G and M words of a block count.
    ReadFirstBlock("M7 M8 M9 M10 M11 M12\n");
    EXPECT_EQ(Nc().mFlags[11], NC_M_FLAG_SET);
    EXPECT_EQ(Nc().mFlags[12], 0);

    // ZINV negates Z; with SINUMERIK, U is the radius.
    ParamTable[P_ZINV].value = 1;
    ParamTable[P_SINUMERIK].value = 1;
    ReadFirstBlock("X1 Z2 R3 U4 I5\n");
    EXPECT_DOUBLE_EQ(Nc().z, -2.0);
    EXPECT_DOUBLE_EQ(Nc().r, 4.0);
    EXPECT_EQ(Nc().axisMask, 1u | 2u | 4u);  // I marks Y
    ParamTable[P_ZINV].value = 0;
    ParamTable[P_SINUMERIK].value = 0;

    // PRELLO: U, V, W are incremental X, Y, Z.
    ParamTable[P_PRELLO].value = 1;
    ReadFirstBlock("G54 G0 X1 V2 W3\n");
    EXPECT_DOUBLE_EQ(Nc().y, 2.0);
    EXPECT_EQ(Nc().incrementalBits, 32u | 64u);
    EXPECT_EQ(Nc().prevGWord, 54);
    EXPECT_EQ(Nc().lastGWord, 0);
    ParamTable[P_PRELLO].value = 0;

    // The fourth axis reads its configured letter only with a fourth axis.
    ParamTable[P_X4PROG].value = 3;  // A
    ReadFirstBlock("A90\n");
    EXPECT_EQ(Nc().axisMask, 0u);
    TheMachineState().has4thAxis = true;
    ReadFirstBlock("A90\n");
    EXPECT_DOUBLE_EQ(Nc().u, 90.0);
    EXPECT_EQ(Nc().axisMask, 8u);

    // End of input before any character of a block.
    EXPECT_EQ(ReadFirstBlock(""), 0);
}

TEST_F(GcodeTest, AssignmentsAndVariables)
{
    ASSERT_FALSE(Run("#5=10/4\n#6=#5+1\n#7=#6*2\n#8=#7-0.5\n#9=-3\n#0=4\n"));
    EXPECT_DOUBLE_EQ(Nc().vars[5], 2.5);
    EXPECT_DOUBLE_EQ(Nc().vars[6], 3.5);
    EXPECT_DOUBLE_EQ(Nc().vars[7], 7.0);
    EXPECT_DOUBLE_EQ(Nc().vars[8], 6.5);
    EXPECT_DOUBLE_EQ(Nc().vars[9], -3.0);
    EXPECT_DOUBLE_EQ(Nc().vars[0], 4.0);
    EXPECT_TRUE(ErrorCodes().empty());

    // Variables in words, and '/' after a '#' is arithmetic, not a comment.
    PrepareImport();
    const auto moves = OfType(Elements("#1=12.5\n#2=#1/5\nG0 X#1 Y#2\n"), ELEM_MOVE_AXES);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].x, 12500);
    EXPECT_EQ(moves[0].y, 2500);
}

TEST_F(GcodeTest, BadAssignmentsReportErrorFiftyEightAndGoOn)
{
    struct Case {
        const char* program;
        int variable;
        double value;
    } cases[] = {
        {"#5=3+\n", 5, 3.0},     // operator without an operand
        {"#5=7/0\n", 5, 0.0},    // a quotient without a value is 0
        {"#101=1\n", 100, 0.0},  // no such variable; nothing stored
        {"#5 1\n#5+1=2\n", 5, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        ClearErrors();
        EXPECT_FALSE(Run(c.program));
        EXPECT_DOUBLE_EQ(Nc().vars[c.variable], c.value);
        const auto codes = ErrorCodes();
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes[0], 58);
    }
    ClearErrors();
    EXPECT_FALSE(Run("G0 X#0\n"));
    EXPECT_EQ(ErrorCodes(), std::vector<int>{58});
}

TEST_F(GcodeTest, InvalidGAndMNumbersStopTheImport)
{
    for (const char* program : {"G2.1 X1\n", "M3.1\n", "M200\n", "G100\n", "G\n", "M-5\n"}) {
        SCOPED_TRACE(program);
        ClearErrors();
        EXPECT_TRUE(Run(program));
        EXPECT_EQ(ErrorCodes(), std::vector<int>{58});
    }
}

TEST_F(GcodeTest, OverlongLinesAndNumbersAreRefused)
{
    std::string longLine = "G1 X1";
    longLine += std::string(300, '0');
    longLine += "\n";
    EXPECT_TRUE(Run(longLine.c_str()));
    EXPECT_EQ(ErrorCodes(), std::vector<int>{58});

    ClearErrors();
    EXPECT_TRUE(Run("G1 X123456789012345678901\n"));
    EXPECT_EQ(ErrorCodes(), std::vector<int>{58});

    // The error names the line.
    ClearErrors();
    const std::string second = "G0 X0\n" + longLine;
    EXPECT_TRUE(Run(second.c_str()));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].a, 2);

    // A comment of any length is skipped, wherever in the line it begins.
    ClearErrors();
    for (const std::string& line :
         {"G1 X3" + std::string(300, ' ') + "; note\n", "G1 X3 ;" + std::string(300, ' ') + "x\n",
          "G1 X3" + std::string(260, '\t') + "$ note\n"}) {
        PrepareImport();
        const auto moves = OfType(Elements(line.c_str()), ELEM_MOVE_AXES);
        ASSERT_FALSE(moves.empty());
        EXPECT_EQ(moves.back().x, 3000);
    }
    EXPECT_TRUE(ErrorCodes().empty());

    // A long comment after the words is harmless.
    ClearErrors();
    std::string commented = "G1 X1 ;" + std::string(400, 'c') + "\nG1 X2 (" + std::string(400, 'c') + ")\n";
    const auto moves = OfType(Elements(commented.c_str()), ELEM_MOVE_AXES);
    EXPECT_EQ(moves.back().x, 2000);
    EXPECT_TRUE(ErrorCodes().empty());
}

// A number reads to the value its text has, as the C library reads it: on the
// line read in one pass, in the assembled block (a word that pass leaves) and
// in the trace's reading; from one digit to the fifteen the reading takes,
// around the eight characters read at once.
TEST_F(GcodeTest, NumbersReadToTheValueOfTheirText)
{
    const char* const numbers[] = {
        "3.2040", "-0.1539", "+.5", "7", "-0", "0.", "-.0001", "1,25", "1234567", "01234567", "123456.7",
        "1234567.5", "1.234567", "1.2345678", "0.1234567", ".1234567", "3.214000", "99999.99", "-12.",
        "0.000001", "1234567.1234567", "0.00000000000001", "-000000.5",
    };
    for (int trace : {0, 1}) {
        ParamTable[P_NCFENSTER].value = trace;
        for (const char* number : numbers) {
            std::string text = number;
            std::replace(text.begin(), text.end(), ',', '.');
            double expected = 0;
            const char* begin = text.c_str() + (text[0] == '+' ? 1 : 0);
            ASSERT_EQ(std::from_chars(begin, text.c_str() + text.size(), expected).ec, std::errc()) << number;
            for (const char* after : {"\n", " Y1\n", "Y2\n", " M3\n"}) {
                // The second line: the first is read before the one pass can take a line.
                const std::string program = std::string("G1\nX") + number + after;
                const std::string path = WriteFile("number.nc", program.c_str());
                ASSERT_TRUE(OpenJobFile(path.c_str()));
                PrepareImport();
                CurrentImport().abort = 0;
                InitNcImport(CurrentImport());
                EXPECT_EQ(ReadNcBlock(Nc()), 1);
                EXPECT_EQ(ReadNcBlock(Nc()), 1);
                CloseJobFile();
                EXPECT_FALSE(CurrentImport().abort) << program;
                EXPECT_EQ(std::bit_cast<uint64_t>(Nc().x), std::bit_cast<uint64_t>(expected))
                    << program << (trace ? " (trace)" : "");
            }
        }
    }
    ParamTable[P_NCFENSTER].value = 0;
}

// The plain lines that go into the block in one pass read exactly as the full
// block assembly reads them; the trace file makes every line take the latter.
TEST_F(GcodeTest, PlainLinesReadAsTheFullAssemblyReadsThem)
{
    // Longer than the reader's read-ahead, so that lines straddle its refills.
    std::string longProgram = "G21\nG1\n";
    for (int i = 0; i < 40000; ++i)
        longProgram += " X" + std::to_string(i % 97) + "." + std::to_string(i % 1000) + " Z-0." + std::to_string(i) + "\n";
    const std::string programs[] = {
        "G1 X1.5 Y-.5 Z+.25\nx1,5y2,z3.\nG1 X-0 Y-0.0\n",
        // 15 digits are read in the one pass; more go to the general reading.
        "G1 X123.456789012345 Y0.000000000000001 Z1234.567890123456\n",
        "G1 X1234.56789 Y-0.12345678 Z0.123456789012\nG1 X1 2 . 5 Y 3\n",
        "G1 X5+ Y+-3\nG1 X1.2.3 Y4-5\n",
        // Words that hold no number end the import on either path, alike.
        "G1 X1\nG1 X- Y.\n", "G1 X1\nG1 X1e5 Y1\n", "G1 X1\nG1 X1.#QNAN\n", "G1 X1\nG1 Z-1\nY\n",
        "G1 X1 X2 Y3 y4\nG0 G1 G0 G1 G0 G0 X5\nM3 M5 M7 M9 M8 M3 G1 X6\n",
        // 255 characters fit the block; the blanks of a longer line are dropped.
        "G1 X7" + std::string(250, ' ') + "\nG1 X8" + std::string(251, ' ') + "\n",
        "G1 X1\r\nG1 X2 Y3\r\nG2 X4 Y5 I1 J1\r\n",
        "G1 X1 (note) Y2\nG1 X3 ; note\nG1 X4\tY5\n#1=2\nG1 X#1\n%\nG1 X6\nG1 X7 Y8",
        "N10 G0 X1 M3 S200 F100\nN20 G1 X2 M5 T2\nG2 X3 Y1 R1\nM30\n",
        // Lines of axis, centre, radius, motion, feed and line-number words alone,
        // in every spelling, beside the words and forms that leave them to the
        // general reading.
        "N10 G01 X1 Y2 F300.15\nn20 g1x3y4f-5\nG1X1Y2Z3F100,1\nG2 X1 Y0 I0.5 J0\nG3 X0 Y1 R1 \n   \n",
        "G18\nG3 X1 Z1 I0.5 K0.5\nG2 Z0 X0 K-1 I0\nG17\nG80 X2\nG0 X3 Y3\n",
        "G1 X1 N5\nN1.5 X2\nG1 X1 G0\nG1 X2 E5\nG1 F100 X1 F200\nG53 X9\nG90 X1\nG91 X1\nG90\nM3 X2\n",
        "G1 X1\nG1 X384615.38 Y1\nG1 X400000\nG20\nG1 X400000\n",
        "G1 X1\nG100 X1\n", "G1 X1\nG0001 X2\nG1 X+.5 Y-0. Z.0\n",
        // Motion and line numbers longer than a 32-bit number holds.
        "G1 X1\nN1777777777777 X2\nG177777777777777 X3\nN" + std::string(40, '7') + " X4\nG" + std::string(40, '7') + "\n",
        longProgram,
        // Lines of every kind among the long runs, and a word that ends the
        // import halfway, while the lines after it are being read ahead.
        longProgram + "G1 X1 (note) Y2\nG2 X4 Y5 I1 J1\r\nN10 G0 X1 M3 S200 F100\n#1=2\nG1 X#1\n" + longProgram,
        longProgram + "G1 X1\nG1 X- Y.\n" + longProgram,
        // A last line without its line feed, and a zero byte that ends the input.
        longProgram + "G1 X2 Y3",
        longProgram + std::string("G1 X2\0Y3\n", 10) + longProgram,
        // An include file between runs of lines read ahead: the job file reads
        // on after it where it left off.
        longProgram + "#INCL long.nc\nG1 X3\n" + longProgram,
        "G1 X1\n#INCL long.nc\n" + longProgram + "#INCL long.nc\n",
    };
    WriteFile("long.nc", QByteArray::fromStdString("G0 X5 Y5\n" + longProgram.substr(0, longProgram.size() / 2)));
    struct Read {
        std::vector<std::array<uint64_t, 6>> elements;  // kind, tool and the four values' bits
        std::vector<std::pair<int, int>> errors;        // code and line
        bool aborted;
        bool operator==(const Read&) const = default;
    };
    // Read as ever, through the block assembly (the trace wants every line
    // the way it sees it), and with the lines read ahead on a second thread,
    // whatever the file's size: every line the thread takes from it, and
    // from it or the importer's own reading, whichever comes first.
    enum Way { kPlain, kTrace, kAhead, kAheadOrOwn, kWays };
    // The shipped settings turn Z round: the words are read alike either way.
    for (int zInverted : {0, 1})
    for (const std::string& program : programs) {
        ParamTable[P_ZINV].value = zInverted;
        Read read[kWays];
        for (int way = 0; way < kWays; ++way) {
            ParamTable[P_NCFENSTER].value = way == kTrace;
            Nc().linesAheadFromBytes = way >= kAhead ? 0 : NC_LINES_AHEAD_FROM_BYTES * 1000;
            Nc().linesAheadWait = way == kAhead;
            ClearErrors();
            read[way].aborted = Run(program);
            for (const JobElement* e = JobList; e; e = e->next) {
                const bool values = HasJobValues(e);  // an arc's end has none: they are zero
                const auto bits = [values](const JobCoord& c) { return values ? std::bit_cast<uint64_t>(double(c)) : 0; };
                read[way].elements.push_back(
                    {e->kind, uint64_t(int64_t(e->tool)), bits(e->x), bits(e->y), bits(e->z), bits(e->u)});
            }
            for (const Reported& r : Errors()) read[way].errors.push_back({r.code, r.a});
        }
        if (!read[kPlain].aborted) {
            EXPECT_GT(read[kPlain].elements.size(), 1u) << program.substr(0, 60);
        }
        const std::string shown = program.substr(0, 60) + (zInverted ? " (Z inverted)" : "");
        EXPECT_TRUE(read[kPlain].elements == read[kTrace].elements && read[kPlain].aborted == read[kTrace].aborted &&
                    read[kPlain].errors.size() == read[kTrace].errors.size())
            << shown;
        for (size_t k = 0; k < read[kPlain].errors.size() && k < read[kTrace].errors.size(); ++k)
            EXPECT_EQ(read[kPlain].errors[k].first, read[kTrace].errors[k].first) << shown;
        EXPECT_TRUE(read[kPlain] == read[kAhead]) << shown << " (read ahead)";
        EXPECT_TRUE(read[kPlain] == read[kAheadOrOwn]) << shown << " (read ahead or not)";
    }
}

TEST_F(GcodeTest, QuarterArcByCentreOffsets)
{
    const auto v = Elements("G0 X10 Y0\nG3 X0 Y10 I-10 J0\n");
    const auto arcs = OfType(v, ELEM_ARC);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_DOUBLE_EQ(arcs[0].x, -10000);
    EXPECT_DOUBLE_EQ(arcs[0].y, 0);
    EXPECT_DOUBLE_EQ(arcs[0].z, -1.0);
    EXPECT_NEAR(arcs[0].u, kPi / 2, 1e-12);
    const int n = SegmentsOfFirstArc(v);
    EXPECT_EQ(n, int(std::ceil((kPi / 2) / std::asin(0.02))));
    EXPECT_EQ(OfType(v, ELEM_ARC_END).size(), 1u);
    // The segments run counter-clockwise on the circle and end on the programmed point.
    const auto moves = OfType(v, ELEM_MOVE_AXES);
    const ElementView& last = moves.back();
    EXPECT_EQ(MaskOf(last), 3u);
    EXPECT_EQ(last.x, 0);
    EXPECT_EQ(last.y, 10000);
    for (const auto& m : moves) {
        if (MaskOf(m) != 3 || PenUp(m)) continue;
        EXPECT_NEAR(std::hypot(m.x, m.y), 10000, 1.0);
    }
    EXPECT_EQ(CurrentImport().record.importPosX, 0);
    EXPECT_EQ(CurrentImport().record.importPosY, 10000);
}

TEST_F(GcodeTest, SegmentCountFollowsTheChordLength)
{
    struct Case {
        const char* program;
        int segments;
        double sweep;
    } cases[] = {
        {"G0 X10 Y0\nG2 X10 Y0 I-10 J0\n", 315, -2 * kPi},
        {"G0 X1 Y0\nG2 X1 Y0 I-1 J0\n", 63, -2 * kPi},
        {"G0 X1 Y0\nG3 X1 Y0 I-1 J0\n", 63, 2 * kPi},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        PrepareImport();
        const auto v = Elements(c.program);
        EXPECT_EQ(SegmentsOfFirstArc(v), c.segments);
        ASSERT_EQ(OfType(v, ELEM_ARC).size(), 1u);
        EXPECT_DOUBLE_EQ(OfType(v, ELEM_ARC)[0].u, c.sweep);
    }
    // End equal to the start but other X, Y words than the last motion block: the
    // sweep is a hair, not a circle.
    PrepareImport();
    const auto v = Elements("G0 X10 Y0\nG2 X10.0001 Y0 I-10 J0\n");
    ASSERT_EQ(OfType(v, ELEM_ARC).size(), 1u);
    EXPECT_DOUBLE_EQ(OfType(v, ELEM_ARC)[0].u, -0.0001);
    EXPECT_EQ(SegmentsOfFirstArc(v), 1);
}

TEST_F(GcodeTest, RadiusFormArcs)
{
    struct Case {
        const char* program;
        double centreX;  // offset from the start
        double sweep;
    } cases[] = {
        {"G2 X20 Y0 R10\n", 10000, -kPi},
        {"G2 X20 Y0 R9.9\n", 10000, -kPi},  // within 2 %: the radius is corrected
        {"G3 X10 Y10 R10\n", 0, kPi / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        PrepareImport();
        const auto arcs = OfType(Elements(c.program), ELEM_ARC);
        ASSERT_EQ(arcs.size(), 1u);
        EXPECT_NEAR(arcs[0].x, c.centreX, 1e-6);
        EXPECT_NEAR(arcs[0].u, c.sweep, 1e-9);
    }
    // A negative programmed radius asks for the longer arc.
    PrepareImport();
    const auto arcs = OfType(Elements("G3 X10 Y10 R-10\n"), ELEM_ARC);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_NEAR(arcs[0].u, 1.5 * kPi, 1e-9);

    // R stays for the next arc block.
    PrepareImport();
    const auto two = OfType(Elements("G2 X10 Y0 R5\nX20 Y0\n"), ELEM_ARC);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NEAR(two[1].u, -kPi, 1e-9);
}

TEST_F(GcodeTest, RadiusTooSmallIsErrorFifteen)
{
    EXPECT_TRUE(Run("G2 X20 Y0 R9.7\nG1 X30\n"));
    EXPECT_EQ(ErrorCodes(), std::vector<int>{15});
    EXPECT_TRUE(OfType(ListElements(JobList), ELEM_ARC).empty());
}

TEST_F(GcodeTest, AbsoluteCentreWordsAfterG901)
{
    PrepareImport();
    auto arcs = OfType(Elements("G90.1\nG0 X2 Y0\nG2 X8 Y0 I5 J0\n"), ELEM_ARC);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_NEAR(arcs[0].x, 3000, 1e-9);  // centre (5, 0)
    PrepareImport();
    arcs = OfType(Elements("G91.1\nG0 X2 Y0\nG2 X8 Y0 I5 J0\n"), ELEM_ARC);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_NEAR(arcs[0].x, 5000, 1e-9);  // centre (7, 0)
}

TEST_F(GcodeTest, HelixIsSegmentsWithLinearZ)
{
    const auto v = Elements("G0 X10 Y0 Z0\nG2 X10 Y0 Z-2 I-10 J0\n");
    EXPECT_TRUE(OfType(v, ELEM_ARC).empty());
    std::vector<ElementView> segments;
    for (const auto& e : OfType(v, ELEM_MOVE_AXES))
        if (MaskOf(e) == 7 && !PenUp(e)) segments.push_back(e);
    ASSERT_EQ(segments.size(), 315u);
    EXPECT_NEAR(segments[0].z, -2000.0 / 315, 1e-9);
    EXPECT_NEAR(segments.back().z, -2000.0, 1e-9);
    EXPECT_EQ(CurrentImport().record.importPosZ, -2000);
}

// A helix far steeper than its circle is wide goes as one straight move.
TEST_F(GcodeTest, SteepHelixIsOneStraightMove)
{
    const auto v = Elements("G0 X0 Y0 Z0\nG2 X0.01 Y0 Z-50 I5 J0\n");
    EXPECT_TRUE(OfType(v, ELEM_ARC).empty());
    std::vector<ElementView> down;
    for (const auto& e : OfType(v, ELEM_MOVE_AXES))
        if (MaskOf(e) == 7 && !PenUp(e)) down.push_back(e);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].x, 10);
    EXPECT_EQ(down[0].z, -50000);
    EXPECT_EQ(CurrentImport().record.importPosX, 10);
    EXPECT_EQ(CurrentImport().record.importPosZ, -50000);
}

TEST_F(GcodeTest, ArcsInOtherPlanesAndIncrementalMode)
{
    // XZ plane: I and K are the centre; the J word does not stop the R form.
    auto v = Elements("G18\nG0 X10 Z0\nG3 X0 Z10 I-10 K0\n");
    auto arcs = OfType(v, ELEM_ARC);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_DOUBLE_EQ(arcs[0].x, -10000);
    EXPECT_DOUBLE_EQ(arcs[0].y, -1.0);
    EXPECT_DOUBLE_EQ(arcs[0].z, 0);
    EXPECT_EQ(MaskOf(OfType(v, ELEM_MOVE_AXES).back()), 5u);

    PrepareImport();
    arcs = OfType(Elements("G18\nG2 X20 Z0 J3 R10\n"), ELEM_ARC);
    ASSERT_EQ(arcs.size(), 1u);

    // Incremental: the segments are steps that add up to the travel.
    PrepareImport();
    v = Elements("G91\nG3 X-10 Y10 I-10 J0\n");
    double sx = 0, sy = 0;
    for (const auto& e : OfType(v, ELEM_MOVE_AXES)) {
        if (MaskOf(e) != 3) continue;
        sx += e.x;
        sy += e.y;
    }
    EXPECT_EQ(sx, -10000);
    EXPECT_EQ(sy, 10000);
    EXPECT_EQ(CurrentImport().record.importPosX, -10000);
    EXPECT_EQ(CurrentImport().record.importPosY, 10000);
}

// G2 and G3 in the XZ plane turn as seen from positive Y (Z to the right, X
// up), in the R form as with centre words; the YZ plane keeps its sense. With
// ZINV the Z words are negated, and the arc is the file's arc with its Z
// turned round: the same extremes, negated in Z.
TEST_F(GcodeTest, ArcDirectionInTheSidePlanes)
{
    struct Case { const char* program; int axis; double extreme; } cases[] = {
        {"G18 G21 G90\nG0 X0 Z0\nG2 X10 Z0 I5 K0\n", 2, -5000},
        {"G18 G21 G90\nG0 X0 Z0\nG3 X10 Z0 I5 K0\n", 2, 5000},
        {"G18 G21 G90\nG0 X0 Z0\nG2 X5 Z-5 R-5\n", 2, -10000},
        {"G18 G21 G90\nG0 X0 Z0\nG3 X5 Z5 R-5\n", 2, 10000},
        {"G19 G21 G90\nG0 Y0 Z0\nG2 Y10 Z0 J5 K0\n", 2, 5000},
        {"G19 G21 G90\nG0 Y0 Z0\nG3 Y10 Z0 J5 K0\n", 2, -5000},
        // The centre below the start: out to X 15 on the way to Z -10.
        {"G18 G21 G90\nG0 X10 Z0\nG3 X10 Z-10 I0 K-5\n", 0, 15000},
        {"G18 G21 G90\nG0 X10 Z0\nG3 X10 Z-10 I0 K-5\n", 2, -10000},
        {"G19 G21 G90\nG0 Y0 Z0\nG2 Y0 Z-10 J0 K-5\n", 1, 5000},
        {"G19 G21 G90\nG0 Y0 Z0\nG2 Y0 Z10 R5\n", 1, -5000},
    };
    for (const int zinv : {0, 1}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.program);
            SCOPED_TRACE(zinv ? "ZINV 1" : "ZINV 0");
            ParamTable[P_ZINV].value = zinv;
            PrepareImport();
            const auto v = Elements(c.program);
            double lo = 0, hi = 0;
            for (const auto& e : OfType(v, ELEM_MOVE_AXES)) {
                const double w = c.axis == 2 ? e.z : c.axis == 1 ? e.y : e.x;
                lo = std::min(lo, w);
                hi = std::max(hi, w);
            }
            const double extreme = zinv && c.axis == 2 ? -c.extreme : c.extreme;
            if (extreme < 0) {
                EXPECT_NEAR(lo, extreme, 2);
                EXPECT_EQ(hi, 0);
            } else {
                EXPECT_NEAR(hi, extreme, 2);
                EXPECT_EQ(lo, 0);
            }
        }
    }
}

// A zero sweep whose end lies on its start in the plane's own two axes is a
// full turn, also when the third axis climbs: a helix of radius 10 about
// X -10 Z 0 down 5 of Y, and one of radius 8 about Y 0 Z 8 down 5 of X.
TEST_F(GcodeTest, FullTurnHelixInTheSidePlanes)
{
    struct Case {
        const char* program;
        double radius;
        int climbAxis;  // 0 X, 1 Y
    } cases[] = {
        {"G18 G21 G90\nG0 X0 Y0 Z0\nG2 X0 Y-5 Z0 I-10 K0\n", 10, 1},
        {"G19 G21 G90\nG0 X0 Y0 Z0\nG3 X-5 Y0 Z0 J0 K8\n", 8, 0},
    };
    for (const int zinv : {0, 1}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.program);
            SCOPED_TRACE(zinv ? "ZINV 1" : "ZINV 0");
            ParamTable[P_ZINV].value = zinv;
            PrepareImport();
            const auto v = Elements(c.program);
            EXPECT_TRUE(OfType(v, ELEM_ARC).empty());
            std::vector<ElementView> segments;
            for (const auto& e : OfType(v, ELEM_MOVE_AXES))
                if (MaskOf(e) == 7 && !PenUp(e)) segments.push_back(e);
            // KR 200 µm: chord 0.2 mm on the radius.
            const int n = int(std::ceil(2 * kPi / std::asin(0.2 / c.radius)));
            ASSERT_EQ(int(segments.size()), n);
            double lo[2] = {0, 0}, hi[2] = {0, 0};
            for (const auto& e : segments) {
                const double w[2] = {c.climbAxis == 1 ? e.x : e.y, e.z};
                for (int a = 0; a < 2; ++a) {
                    lo[a] = std::min(lo[a], w[a]);
                    hi[a] = std::max(hi[a], w[a]);
                }
            }
            // Across the whole circle: two radii along each of the plane's axes.
            EXPECT_NEAR(hi[0] - lo[0], 2000 * c.radius, 2);
            EXPECT_NEAR(hi[1] - lo[1], 2000 * c.radius, 2);
            const ElementView& last = segments.back();
            EXPECT_NEAR(c.climbAxis == 1 ? last.y : last.x, -5000, 1e-6);
            EXPECT_NEAR(c.climbAxis == 1 ? last.x : last.y, 0, 1);
            EXPECT_NEAR(last.z, 0, 1);
        }
    }
}

// An arc block with neither centre words of its plane nor a radius is error
// 58 on its line, and the import stops there: the modal G2 after a full
// circle, and a G18 arc with only J, which is no centre word of that plane.
TEST_F(GcodeTest, ArcWithoutCentreOrRadiusStopsTheImport)
{
    struct Case { const char* program; int line; } cases[] = {
        {"G21 G90\nG0 X0 Y0 Z1\nG1 Z-0.5 F100\nG2 X0 Y0 I-1.1 J0\nX.75\nZ.2\nG0 X-4.75 Y-3.4\n", 5},
        {"G21 G90 G18\nG0 X0 Z0\nG2 X10 Z0 J5\nG0 X20\n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        ClearErrors();
        PrepareImport();
        EXPECT_TRUE(Run(c.program));
        const auto errors = Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, 58);
        EXPECT_EQ(errors[0].a, c.line);
        // Nothing of the blocks after it: the last move is still where the
        // block before left the tool.
        for (const auto& e : OfType(ListElements(JobList), ELEM_MOVE_AXES)) {
            EXPECT_NE(e.x, -4750);
            EXPECT_NE(e.x, 20000);
        }
    }
}

// G53 moves are passed over; the log says so once, naming the first.
TEST_F(GcodeTest, MachineCoordinateMovesAreNamedInTheLogOnce)
{
    const auto v = Elements("G21 G90\nG0 X0 Y0 Z5\nG1 Z-1 F200\nG1 X10\nG0 G53 Z-10\nG0 X20 Y5\nG0 G53 Z-10\n");
    for (const auto& e : OfType(v, ELEM_MOVE_AXES))
        if (MaskOf(e) & 4) { EXPECT_NE(e.z, -10000); }
    ProtocolFlush();
    const QStringList lines = ProtocolLogTexts(home.file("korvant.PRO")).filter(QStringLiteral("G53"));
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("line 5"))) << lines[0].toStdString();
}

// A G53 block is the controller's business: whichever G word comes first it
// records nothing, its axis words are not the position the next blocks build
// on, and the motion code in force before it stays in force after it.
TEST_F(GcodeTest, AMachineCoordinateBlockLeavesTheJobsPositionAndMotionAsTheyWere)
{
    struct Case {
        const char* program;
        size_t moves;
        double lastX, lastZ;
    } cases[] = {
        {"G21 G90\nG0 X0 Y0 Z5\nG0 G53 Z-10\nG0 X20 Y5\nG1 X30\n", 4, 30000, 5000},
        {"G21 G90\nG0 X0 Y0 Z5\nG53 G0 Z-10\nG0 X20\n", 2, 20000, 5000},
        {"G21 G90\nG0 X0 Y0 Z5\nG0 G53 Z-10\nX20 Y5\n", 2, 20000, 5000},
        {"G21 G90\nG1 X0 Y0 Z-1 F100\nG53 X-300 Z0\nX7\nG81 X9 R2 F50\n", 9, 9000, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        PrepareImport();
        ClearErrors();
        const auto moves = OfType(Elements(c.program), ELEM_MOVE_AXES);
        EXPECT_TRUE(ErrorCodes().empty());
        for (const auto& e : moves) {
            EXPECT_NE(e.z, -10000);
            EXPECT_NE(e.x, -300000);
        }
        ASSERT_EQ(moves.size(), c.moves);
        EXPECT_EQ(moves.back().x, c.lastX);
        EXPECT_EQ(moves.back().z, c.lastZ);
        // The cycle drills to the depth in force before the G53 block, not to its Z0.
        if (std::string(c.program).find("G81") != std::string::npos) {
            EXPECT_EQ(moves[moves.size() - 3].z, -1000);
        }
    }
}

TEST_F(GcodeTest, G20AndG21AreInchAndMillimetres)
{
    struct Case { const char* program; double x; } cases[] = {
        {"G20\nG1 X1\n", 25400},
        {"G20 G1 X2\n", 50800},
        {"G20\nG21\nG1 X1\n", 1000},
        {"G70\nG21 G1 X1\n", 1000},
        {"G20\nG0 X0\nX1\n", 25400},  // the motion code stays in force
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        PrepareImport();
        const auto moves = OfType(Elements(c.program), ELEM_MOVE_AXES);
        ASSERT_FALSE(moves.empty());
        EXPECT_EQ(moves.back().x, c.x);
    }
    EXPECT_TRUE(ErrorCodes().empty());
}

// After M2 or M30 of the main program the rest of the file is not program;
// subprograms that follow it are still read.
TEST_F(GcodeTest, ProgramEndsAtM2AndM30)
{
    struct Case { const char* program; double lastX; } cases[] = {
        {"G1 X5\nM30\nPost Process Timed at; 32 Min\nG1 X100\n", 5000},
        {"G1 X5\nM2\n%\nM\nG1 X100\n", 5000},
        {"G1 X5\nm30 (end)\nG1 X100\n", 5000},
        {"G1 X5\nL7\nM30\nnotes M\nG98 L7\nG1 X9\n", 9000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        PrepareImport();
        ClearErrors();
        EXPECT_FALSE(Run(c.program));
        EXPECT_TRUE(ErrorCodes().empty());
        double last = 0;
        for (int n = 0; n < SUBPROGRAM_COUNT; ++n)
            for (const auto& e : OfType(ListElements(n ? SubprogramLists[n] : JobList), ELEM_MOVE_AXES))
                if (MaskOf(e) & 1) last = std::max(last, e.x);
        EXPECT_EQ(last, c.lastX);
    }
}

TEST_F(GcodeTest, DrillingCycles)
{
    const auto v = Elements("G81 X10 Y5 Z-3 R2 P1\nX20\nG80 Z7 R9\n");
    std::vector<Expect> want = {
        {ELEM_COORD_MODE, 1},
        {ELEM_MOVE_AXES, 10000, 3, 1, 5000, -3000},
        {ELEM_MOVE_AXES, 10000, 4, 1, 5000, 2000},
        {ELEM_MOVE_AXES, 10000, 0, 0, 5000, 2000},  // pen down where it stands
        {ELEM_MOVE_AXES, 10000, 4, 0, 5000, -3000},
        {ELEM_DWELL, 1000},
        {ELEM_MOVE_AXES, 10000, 0, 1, 5000, -3000},  // pen up where it stands
        {ELEM_MOVE_AXES, 10000, 4, 1, 5000, 2000},
        // the modal cycle again at X20
        {ELEM_MOVE_AXES, 20000, 3, 1, 5000, -3000},
        {ELEM_MOVE_AXES, 20000, 4, 1, 5000, 2000},
        {ELEM_MOVE_AXES, 20000, 0, 0, 5000, 2000},
        {ELEM_MOVE_AXES, 20000, 4, 0, 5000, -3000},
        {ELEM_MOVE_AXES, 20000, 0, 1, 5000, -3000},
        {ELEM_MOVE_AXES, 20000, 4, 1, 5000, 2000},
        // G80 Z7 R9: Z takes R
        {ELEM_MOVE_AXES, 20000, 4, 1, 5000, 9000},
    };
    ExpectSequence(v, want);
}

TEST_F(GcodeTest, ToolSelectionRecordsAPositionFirst)
{
    const auto v = Elements("G0 X5\nT2 X10\n");
    ASSERT_GE(v.size(), 4u);
    // T2 appends no element itself (only tool 0 does); the position element follows.
    EXPECT_EQ(TypeOf(v[2]), ELEM_MOVE_AXES);
    EXPECT_EQ(MaskOf(v[2]), 0u);
    EXPECT_EQ(v[2].x, 5000);
    EXPECT_EQ(v[2].tool, 2);
    EXPECT_EQ(MaskOf(v[3]), 1u);
    EXPECT_EQ(v[3].x, 10000);
    EXPECT_TRUE(IsToolUsedInJob(2));
}

TEST_F(GcodeTest, SubprogramsByG98)
{
    const auto v = Elements("G98 L5\nG1 X1\nG98 L6\nG1 X2\n");
    // The main list holds only the init's coordinate mode.
    ASSERT_EQ(v.size(), 1u);
    const auto sub5 = ListElements(SubprogramLists[5]);
    ASSERT_FALSE(sub5.empty());
    EXPECT_EQ(sub5.back().x, 1000);
    EXPECT_EQ(sub5.back().tool, -1);
    const auto sub6 = ListElements(SubprogramLists[6]);
    ASSERT_FALSE(sub6.empty());
    EXPECT_EQ(sub6.back().x, 2000);
}

TEST_F(GcodeTest, ReturnToMachineZero)
{
    ParamTable[P_UX].value = 100000;
    ParamTable[P_UY].value = 50000;
    ParamTable[P_UZ].value = 20000;
    PrepareImport();
    const auto v = Elements("G0 X1 Y1 Z1\nG28 Z5 X3\n");
    std::vector<Expect> want = {
        {ELEM_COORD_MODE, 1},
        {ELEM_MOVE_AXES, 1000, 7, 1, 1000, 1000},
        {ELEM_MOVE_AXES, 1000, 7, 1, 1000, 5000},
        {ELEM_MOVE_AXES, 1000, 4, 1, 1000, -20000},
        {ELEM_MOVE_AXES, 3000, 1, 1, 1000, -20000},
        {ELEM_MOVE_AXES, -100000, 1, 1, 1000, -20000},
    };
    ExpectSequence(v, want);
    EXPECT_EQ(CurrentImport().record.importPosX, -100000);
    EXPECT_EQ(CurrentImport().record.importPosY, 1000);
    EXPECT_EQ(CurrentImport().record.importPosZ, -20000);
}

TEST_F(GcodeTest, IncrementalInchAndProgramStart)
{
    auto moves = OfType(Elements("G91\nG0 X1 Y1\nX1\n"), ELEM_MOVE_AXES);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[1].x, 1000);
    EXPECT_EQ(moves[1].y, 0);  // incremental words do not repeat
    EXPECT_EQ(CurrentImport().record.importPosX, 2000);

    PrepareImport();
    moves = OfType(Elements("G70\nG0 X1\n"), ELEM_MOVE_AXES);
    EXPECT_EQ(moves.back().x, 25400);

    // '%' brings back millimetres, absolute words, and G0 as the modal code.
    PrepareImport();
    moves = OfType(Elements("G70 G91\nG1 X1\n%\nX2\n"), ELEM_MOVE_AXES);
    EXPECT_EQ(moves.back().x, 2000);
    EXPECT_TRUE(PenUp(moves.back()));
}

TEST_F(GcodeTest, G10IsConsumedOrRefused)
{
    // The zero-point data is consumed; the block leaves no modal motion behind.
    auto v = Elements("G0 X1\nG10 L2 P1 X10\nX7\nG0 X5\n");
    auto moves = OfType(v, ELEM_MOVE_AXES);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[1].x, 5000);
    EXPECT_TRUE(ErrorCodes().empty());

    ClearErrors();
    PrepareImport();
    EXPECT_FALSE(Run("G10 P9 X10\n"));
    EXPECT_EQ(ErrorCodes(), std::vector<int>{45});
}

TEST_F(GcodeTest, IncludeFilesAndTheirEnd)
{
    WriteFile("sub.nc", "X7\nG1 X8\n");
    const auto v = Elements("G0 X1\n#INCL sub.nc\nX9\n");
    const auto moves = OfType(v, ELEM_MOVE_AXES);
    std::vector<double> xs;
    for (const auto& m : moves)
        if (MaskOf(m) == 1) xs.push_back(m.x);
    // After the include line no modal motion is left: X7 moves nothing; the include's
    // G1 then holds for the including file too.
    EXPECT_EQ(xs, (std::vector<double>{1000, 8000, 9000}));

    ClearErrors();
    PrepareImport();
    EXPECT_TRUE(Run("#INCL missing.nc\n"));
    EXPECT_EQ(ErrorCodes(), std::vector<int>{64});
}

// With PRELLO an include file must say where it ends; one that just runs out
// stops the import, and is closed all the same.
TEST_F(GcodeTest, AnIncludeWithoutItsEndStatementStopsThePrelloImport)
{
    ParamTable[P_PRELLO].value = 1;
    struct Case {
        const char* include;
        std::vector<int> errors;
    };
    const Case cases[] = {
        {"G1 X8 Y0\nM99\n", {}},
        {"G1 X8 Y0\n#END\n", {}},
        {"G1 X8 Y0\n", {66}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.include);
        ClearErrors();
        PrepareImport();
        WriteFile("sub.nc", c.include);
        Run("G0 X1 Y0\n#INCL sub.nc\nG0 X9 Y0\n");
        EXPECT_EQ(ErrorCodes(), c.errors);
        EXPECT_EQ(CurrentImport().reader.includeDepth, 0);
    }
}

TEST_F(GcodeTest, SteppedMovesAndTheirDegenerateForms)
{
    ParamTable[P_PRELLO].value = 1;
    auto moves = OfType(Elements("M188 G1 X3 P1 R0.2\n"), ELEM_MOVE_AXES);
    std::vector<double> xs;
    for (const auto& m : moves)
        if (MaskOf(m) == 1) xs.push_back(m.x);
    EXPECT_EQ(xs, (std::vector<double>{1000, 800, 2000, 1800, 3000, 2800, 3000}));

    // Zero length and steps under a micrometre are plain moves.
    for (const char* program : {"M188 G1 X0 P1\n", "M188 G1 X0.0005 P0.0001\n"}) {
        SCOPED_TRACE(program);
        PrepareImport();
        moves = OfType(Elements(program), ELEM_MOVE_AXES);
        ASSERT_FALSE(moves.empty());
        EXPECT_EQ(MaskOf(moves.back()), 1u);
        int masked = 0;
        for (const auto& m : moves) masked += MaskOf(m) == 1;
        EXPECT_EQ(masked, 1);
    }
}

TEST_F(GcodeTest, PrelloStartBlockNeedsXAndY)
{
    ParamTable[P_PRELLO].value = 1;
    EXPECT_TRUE(Run("G54\nG0 X10\nG1 X20\nM2\n"));
    EXPECT_EQ(ErrorCodes(), std::vector<int>{67});
}

TEST_F(GcodeTest, LaserSwitchedByTheMotionCodes)
{
    ParamTable[P_UL].value = 1;
    ParamTable[P_AUTOLASGX].value = 1;
    const auto switches = OfType(Elements("G0 X1\nG1 X2\nG2 X4 Y0 I1 J0\nM5\n"), ELEM_SWITCH);
    std::vector<double> values;
    for (const auto& s : switches) values.push_back(s.x);
    EXPECT_EQ(values, (std::vector<double>{-3, 3, 3, -1, -3}));
}

TEST_F(GcodeTest, ThreeDPrintingExtruderAndFan)
{
    TheMachineState().has4thAxis = true;
    TheMachineState().printMode3D = true;
    ParamTable[P_X4PROG].value = 6;  // E
    const auto v = Elements("G1 X1 E5\nG92 E0\nG1 X2 E1\nM106 P200\n");
    const auto moves = OfType(v, ELEM_MOVE_AXES);
    EXPECT_EQ(moves.back().u, 6000);  // E1 counts from the extruder position 5
    const auto switches = OfType(v, ELEM_SWITCH);
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(switches[0].x, 100);
    EXPECT_EQ(OfType(v, ELEM_POWER).back().x, 200);
}

// Where E is the printer's axis, an E word may follow a coordinate without a
// blank: it is no exponent there, as it is everywhere else.
TEST_F(GcodeTest, AnEWordAfterACoordinateIsAnExponentUnlessEIsTheAxis)
{
    EXPECT_TRUE(Run("G1 X1E5\n"));
    EXPECT_EQ(ErrorCodes(), std::vector<int>{58});
    ClearErrors();
    EXPECT_FALSE(Run("G1 X1 E5\n"));
    EXPECT_TRUE(ErrorCodes().empty());
    TheMachineState().has4thAxis = true;
    TheMachineState().printMode3D = true;
    ParamTable[P_X4PROG].value = 6;  // E
    const auto moves = OfType(Elements("G1 X1E5\n"), ELEM_MOVE_AXES);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().x, 1000);
    EXPECT_EQ(moves.back().u, 5000);
    EXPECT_TRUE(ErrorCodes().empty());
}

TEST_F(GcodeTest, TraceFileNumbersTheLines)
{
    ParamTable[P_NCFENSTER].value = 1;
    ASSERT_FALSE(Run("G0 X1 (go)\nG1 X2\n"));
    const QByteArray trace = ReadWholeFile(home.file("korvant.NCF"));
    EXPECT_EQ(trace, QByteArray("00001  G0 X1 (go)\n00002  G1 X2\n"));
    const JobElement* last = JobList;
    while (last->next) last = last->next;
    EXPECT_EQ(last->sourceLine, 2);
}

TEST_F(GcodeTest, HugeRadiusIsRefusedNotExhaustingMemory)
{
    Nc().segmentLimit = 10000;
    EXPECT_TRUE(Run("G0 X99999999 Y0\nG2 X99999999 Y0 I-99999999 J0\n"));
    EXPECT_EQ(ErrorCodes(), std::vector<int>{58});
}

TEST_F(GcodeTest, RealProgramsImport)
{
    int present = 0;
    struct Case {
        const char* name;
        int errorLine;  // 0: imports cleanly
    } cases[] = {
        {"lcnc_stellabee1.ngc", 0}, {"ugs_Gates_combined_R12.nc", 0}, {"cncjs_part.gcode", 0},
        {"lcnc_random_lines_0.001in.ngc", 0}, {"cncjs_tball-pocket-laser.gcode", 0},
        // Free text after its M30 ("Post Process Timed at; ..."): not part of the program.
        {"ugs_rotation_XZA.ngc", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = TestHome::sampleFile(QStringLiteral("gcode/") + c.name);
        if (path.isEmpty())
            continue;  // not in this checkout: the samples folder holds it
        ++present;
        ClearErrors();
        ParamTable[P_NCFENSTER].value = 1;  // numbered lines for the messages
        PrepareImport();
        ASSERT_TRUE(OpenJobFile(path.toLocal8Bit().constData()));
        CurrentImport().abort = 0;
        InitNcImport(CurrentImport());
        while (!CurrentImport().abort && InterpretNcProgram(CurrentImport())) {
        }
        CloseJobFile();
        EXPECT_GT(ThreadJob().elementCount, 100);
        const auto errors = Errors();
        if (c.errorLine) {
            EXPECT_EQ(CurrentImport().abort, 1);
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].code, 58);
            EXPECT_EQ(errors[0].a, c.errorLine);
        } else {
            EXPECT_EQ(CurrentImport().abort, 0);
            for (const Reported& r : errors) ADD_FAILURE() << "error " << r.code << " in line " << r.a;
            EXPECT_LE(JobExtents.minX, JobExtents.maxX);
        }
        CurrentImport().abort = 0;
    }
    if (present == 0)
        GTEST_SKIP() << "none of the sample files is here ($KORVANT_SAMPLES)";
}

TEST_F(GcodeTest, SegmentPointsEqualTheDirectComputation)
{
    // Random arcs of radii from 10 micrometres to 5 metres: every segment point must
    // be r·(cos, sin)(a0 + k·dA) rounded, as computed here directly.
    if (NC_DEFAULT_SEGMENT_LIMIT < 1000000)
        GTEST_SKIP() << "this build narrows the import's element bounds (the fuzz targets' build); "
                        "the arcs here need the program's";
    std::string program;
    uint32_t seed = 99;
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    struct Arc {
        double sx, sy, i, j;
    };
    std::vector<Arc> arcs;
    for (int a = 0; a < 300; ++a) {
        const double scale = std::pow(10.0, -2.0 + (next() % 5000) / 1000.0);  // 0.01 .. 1000 mm
        Arc arc{(next() % 200001) / 1000.0 - 100, (next() % 200001) / 1000.0 - 100,
                std::round(scale * ((next() % 2001) / 1000.0 - 1) * 1000) / 1000,
                std::round(scale * ((next() % 2001) / 1000.0 - 1) * 1000) / 1000};
        if (arc.i == 0 && arc.j == 0) arc.i = 0.01;
        arcs.push_back(arc);
        const double ex = arc.sx + (next() % 2001) / 100.0 - 10, ey = arc.sy + (next() % 2001) / 100.0 - 10;
        char line[200];
        std::snprintf(line, sizeof line, "G0 X%.3f Y%.3f\nG%d X%.3f Y%.3f I%.3f J%.3f\n", arc.sx, arc.sy,
                      a % 2 ? 2 : 3, ex, ey, arc.i, arc.j);
        program += line;
    }
    const auto v = Elements(program.c_str());
    size_t arcIndex = 0, checked = 0;
    for (size_t e = 0; e < v.size(); ++e) {
        if (TypeOf(v[e]) != ELEM_ARC) continue;
        const Arc& arc = arcs[arcIndex++];
        const double o1 = std::round(arc.i * 1000), o2 = std::round(arc.j * 1000);
        const double r = std::sqrt(v[e].x * v[e].x + v[e].y * v[e].y);
        double a0 = std::atan2(-o2, -o1);
        if (a0 < 0) a0 += 2 * kPi;
        size_t end = e + 1;
        while (TypeOf(v[end]) != ELEM_ARC_END) ++end;
        const int n = int(end - e - 1);
        const double dA = v[e].u / n;
        const double sx = std::round(arc.sx * 1000), sy = std::round(arc.sy * 1000);
        for (int k = 1; k <= n; ++k) {
            const double angle = a0 + k * dA;
            ASSERT_EQ(v[e + k].x, sx + o1 + NcRoundToInt32(r * std::cos(angle))) << arcIndex << " " << k;
            ASSERT_EQ(v[e + k].y, sy + o2 + NcRoundToInt32(r * std::sin(angle))) << arcIndex << " " << k;
            ++checked;
        }
    }
    EXPECT_EQ(arcIndex, arcs.size());
    EXPECT_GT(checked, 100000u);
}
