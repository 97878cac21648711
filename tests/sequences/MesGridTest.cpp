// The digitized surface's files, program and transforms, without the sequence
// or the window.
#include <gtest/gtest.h>

#include <QDir>

#include "TestHome.h"
#include "core/Registry.h"
#include "sequences/digitizing/MesGrid.h"

namespace {

// Builds a finished grid with its corner at 0, 0 and the same step on both axes. The heights are
// given row by row with X running fastest. Counts and extents are not checked against each other
// here, so the caller must pass numbers that fit: columns = xMax / step + 1, and rows likewise.
MessGrid Grid(int32_t columns, int32_t rows, int32_t xMax, int32_t yMax, std::vector<int32_t> z, int32_t step = 10000)
{
    MessGrid g;
    g.columns = columns;
    g.rows = rows;
    g.xMin = 0;
    g.xMax = xMax;
    g.yMin = 0;
    g.yMax = yMax;
    g.xDiff = g.yDiff = step;
    g.zInit = 5000;
    g.z = std::move(z);
    g.state = MESS_GRID_COMPLETE;
    return g;
}

// The 2 x 2 example: 10 mm spacing from a start height of 5 mm.
MessGrid Example() { return Grid(2, 2, 10000, 10000, {6000, 6100, 6200, 6300}); }

// Cuts a text into lines and checks on the way that each one ends in CR LF. The final LF leaves an
// empty last piece, which is removed before the CRs are taken off.
QList<QByteArray> Lines(const QByteArray& text)
{
    EXPECT_TRUE(text.endsWith("\r\n"));
    QList<QByteArray> lines = text.split('\n');
    lines.removeLast();
    for (QByteArray& l : lines) {
        EXPECT_TRUE(l.endsWith('\r')) << l.constData();
        l.chop(1);
    }
    return lines;
}

class MesGrid : public HomeTest {};

} // namespace

// The header holds columns, rows, the X and Y ranges, both steps and the start height. A point's
// position follows from its place in the file, so the invented X and Y values below still lead to
// the same grid as the example.
TEST_F(MesGrid, SavedFileHoldsTheHeaderAndOnePointPerLineAndReadsBack)
{
    const QString path = QDir::temp().filePath("korvant-mesgrid-test.MES");
    ASSERT_TRUE(WriteMesFile(Example(), path));
    const QByteArray text = ReadWholeFile(path);
    EXPECT_EQ(Lines(text), (QList<QByteArray>{"2 2 0 10000 0 10000 10000 10000 5000", "X:0 Y:0 Z:6000",
                                              "X:10000 Y:0 Z:6100", "X:0 Y:10000 Z:6200",
                                              "X:10000 Y:10000 Z:6300"}));
    // The point lines' X and Y are not read; LF alone is taken too.
    MessGrid back;
    ASSERT_EQ(ParseMesFile("2 2 0 10000 0 10000 10000 10000 5000\nX:7 Y:7 Z:6000\nX:7 Y:7 Z:6100\n"
                           "X:1 Y:2 Z:6200\nX:3 Y:4 Z:6300\n",
                           back),
              MES_READ_OK);
    const MessGrid example = Example();
    EXPECT_EQ(back.z, example.z);
    EXPECT_EQ(FormatMesFile(back), FormatMesFile(example));
    EXPECT_TRUE(back.Complete());
    MessGrid read;
    EXPECT_EQ(ReadMesFile(path, read), MES_READ_OK);
    EXPECT_EQ(read.z, example.z);
    QFile::remove(path);
}

// A range of 25000 with a step of 10000 gives three columns at 0, 10000 and 20000. The header has
// to keep 25000, not the last column's position, or the range would shrink on every save.
TEST_F(MesGrid, AMaximumOffTheGridStaysInTheHeader)
{
    const MessGrid g = Grid(3, 2, 25000, 10000, {1, 2, 3, 4, 5, 6});
    const QList<QByteArray> lines = Lines(FormatMesFile(g));
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], "3 2 0 25000 0 10000 10000 10000 5000");
    EXPECT_EQ(lines[3], "X:20000 Y:0 Z:3");
}

// A fault in the header is told apart from missing or incomplete points, and in both cases the
// grid passed in must come out unchanged. For the absurd size the counts do fit the extents
// (1000000000 / 10000 + 1 = 100001), so it is the size alone that leads to the refusal.
TEST_F(MesGrid, BadFilesAreRefusedAndTheOldGridStays)
{
    struct Case {
        const char* what;
        QByteArray text;
        MesReadResult result;
    } cases[] = {
        {"no columns", "0 2 0 10000 0 10000 10000 10000 5000\n", MES_READ_BAD_HEADER},
        {"a step of 0", "2 2 0 10000 0 10000 0 10000 5000\nX:0 Y:0 Z:1\nX:0 Y:0 Z:1\nX:0 Y:0 Z:1\nX:0 Y:0 Z:1\n", MES_READ_BAD_HEADER},
        {"counts the extents do not give", "3 2 0 10000 0 10000 10000 10000 5000\n", MES_READ_BAD_HEADER},
        {"eight numbers", "2 2 0 10000 0 10000 10000 10000\n", MES_READ_BAD_HEADER},
        {"not a number", "2 2 0 10000 0 ten 10000 10000 5000\n", MES_READ_BAD_HEADER},
        {"beyond 32 bits", "2 2 0 10000 0 10000 10000 10000 99999999999\n", MES_READ_BAD_HEADER},
        {"an absurd size", "100001 100001 0 1000000000 0 1000000000 10000 10000 0\n", MES_READ_BAD_HEADER},
        {"a missing point line", "2 2 0 10000 0 10000 10000 10000 5000\nX:0 Y:0 Z:1\nX:0 Y:0 Z:1\nX:0 Y:0 Z:1\n", MES_READ_SHORT},
        {"a point without Z", "2 2 0 10000 0 10000 10000 10000 5000\nX:0 Y:0 Z:1\nX:0 Y:0\nX:0 Y:0 Z:1\nX:0 Y:0 Z:1\n", MES_READ_SHORT},
        {"empty", "", MES_READ_BAD_HEADER},
    };
    for (const Case& c : cases) {
        MessGrid g = Example();
        EXPECT_EQ(ParseMesFile(c.text, g), c.result) << c.what;
        EXPECT_EQ(FormatMesFile(g), FormatMesFile(Example())) << c.what;
    }
    // A grid that is being measured refuses even a text that is valid.
    MessGrid running = Example();
    running.state = MESS_GRID_MEASURING;
    EXPECT_EQ(ParseMesFile(FormatMesFile(Example()), running), MES_READ_BUSY);
    MessGrid g;
    EXPECT_EQ(ReadMesFile("/nonexistent/korvant/x.MES", g), MES_READ_NO_FILE);
}

// Heights are written relative to the start height: 6000 - 5000 gives Z1.000, and 1000 - 5000
// gives Z-4.000. With the first flag set, every other row runs backwards, so the tool goes
// straight on to the neighbouring point; without it each row starts from the left again.
TEST_F(MesGrid, ProgramTracesTheSurfaceInMillimetresFromTheCorner)
{
    EXPECT_EQ(Lines(FormatMesProgram(Example(), true, false)),
              (QList<QByteArray>{"%noname", "G90 T1 M6", "M3 M7", "G0 Z0.000", "G0 X0.000 Y0.000",
                                 "G1 X0.000 Y0.000 Z1.000", "G1 X10.000 Y0.000 Z1.100",
                                 "G1 X10.000 Y10.000 Z1.300", "G1 X0.000 Y10.000 Z1.200", "G0 Z0", "M5 M9",
                                 "M30"}));
    // Row by row: back to the row start between the rows, through a safe height.
    const MessGrid wide = Grid(3, 2, 20000, 10000, {1000, 2000, 3000, 4000, 5000, 6000});
    // The first five lines are the preamble; the eight after it are two rows of three points and
    // the two lines that lead back between them.
    EXPECT_EQ(Lines(FormatMesProgram(wide, false, false)).mid(5, 8),
              (QList<QByteArray>{"G1 X0.000 Y0.000 Z-4.000", "G1 X10.000 Y0.000 Z-3.000",
                                 "G1 X20.000 Y0.000 Z-2.000", "G0 Z0.000", "G1 X0.000 Y10.000",
                                 "G1 X0.000 Y10.000 Z-1.000", "G1 X10.000 Y10.000 Z0.000",
                                 "G1 X20.000 Y10.000 Z1.000"}));
    EXPECT_FALSE(FormatMesProgram(wide, true, false).contains("G0 Z0.000\r\nG1 X0.000 Y10.000\r\n"));
    // Crosswise: the Y pass after the X pass, from the corner again.
    const QList<QByteArray> cross = Lines(FormatMesProgram(Example(), true, true));
    // Five preamble lines and four points of the X pass come before index 9. The second pass
    // visits the same points column by column, and with three closing lines the total is 9 + 6 + 3
    // = 18.
    EXPECT_EQ(cross.mid(9, 6), (QList<QByteArray>{"G0 Z0.000", "G0 X0.000 Y0.000", "G1 X0.000 Y0.000 Z1.000",
                                                  "G1 X0.000 Y10.000 Z1.200", "G1 X10.000 Y10.000 Z1.300",
                                                  "G1 X10.000 Y0.000 Z1.100"}));
    EXPECT_EQ(cross.size(), 18);
}

// The order of the checks matters: the registry has to be read after both refused writes and
// before the successful one, since that one stores the two choices.
TEST_F(MesGrid, ProgramWritesOnlyACompleteGridAndKeepsTheChoicesAfterASuccess)
{
    const QString path = QDir::temp().filePath("korvant-mesgrid-test.CNC");
    MessGrid incomplete = Example();
    incomplete.state = MESS_GRID_MEASURING;
    EXPECT_FALSE(WriteMesProgram(incomplete, path, true, true));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(WriteMesProgram(Example(), "/nonexistent/korvant/x.CNC", true, true));
    int32_t value = -1;
    EXPECT_FALSE(RegistryRead(REG_MESS_S_RICHT, &value)) << "nothing kept after a failed write";
    ASSERT_TRUE(WriteMesProgram(Example(), path, true, false));
    EXPECT_TRUE(RegistryRead(REG_MESS_S_RICHT, &value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(RegistryRead(REG_MESS_K_RICHT, &value));
    EXPECT_EQ(value, 0);
    QFile::remove(path);
}

// A duplicate is mirrored at its outer column or row, which is not repeated: three columns become
// 2 * 3 - 1 = 5. To the right, xMax moves to the last column, 4 * 10000. To the left, xMin goes
// down by two steps to -20000 and xMax keeps its 25000, which still gives five columns.
TEST_F(MesGrid, TransformsMirrorTheGridAndKeepItsSizeAndExtentsTogether)
{
    MessGrid inverted = Example();
    ASSERT_TRUE(TransformMesData(inverted, MESS_INVERT));
    EXPECT_EQ(inverted.z, (std::vector<int32_t>{6300, 6200, 6100, 6000}));

    struct Case {
        int kind;
        int columns, rows;
        std::vector<int32_t> z;
        int32_t xMin, xMax, yMin, yMax;
    } cases[] = {
        // a b c / d e f
        {MESS_DUPLICATE_RIGHT, 5, 2, {1, 2, 3, 2, 1, 4, 5, 6, 5, 4}, 0, 40000, 0, 10000},
        {MESS_DUPLICATE_LEFT, 5, 2, {3, 2, 1, 2, 3, 6, 5, 4, 5, 6}, -20000, 25000, 0, 10000},
        {MESS_DUPLICATE_TOP, 3, 3, {1, 2, 3, 4, 5, 6, 1, 2, 3}, 0, 25000, 0, 20000},
        {MESS_DUPLICATE_BOTTOM, 3, 3, {4, 5, 6, 1, 2, 3, 4, 5, 6}, 0, 25000, -10000, 10000},
    };
    for (const Case& c : cases) {
        MessGrid g = Grid(3, 2, 25000, 10000, {1, 2, 3, 4, 5, 6});
        ASSERT_TRUE(TransformMesData(g, c.kind)) << c.kind;
        EXPECT_EQ(g.columns, c.columns) << c.kind;
        EXPECT_EQ(g.rows, c.rows) << c.kind;
        EXPECT_EQ(g.z, c.z) << c.kind;
        EXPECT_EQ(g.xMin, c.xMin) << c.kind;
        EXPECT_EQ(g.xMax, c.xMax) << c.kind;
        EXPECT_EQ(g.yMin, c.yMin) << c.kind;
        EXPECT_EQ(g.yMax, c.yMax) << c.kind;
        EXPECT_TRUE(MessGridConsistent(g)) << c.kind;
        EXPECT_EQ(Lines(FormatMesFile(g)).size(), 1 + c.columns * c.rows) << c.kind;
    }
    // A single column is refused, even for the inversion, which adds no points.
    MessGrid thin = Grid(1, 2, 0, 10000, {1, 2});
    EXPECT_FALSE(TransformMesData(thin, MESS_INVERT));
    MessGrid far = Example();
    // One more step of 10000 would put xMax at 2147490000, above the 32-bit limit of 2147483647.
    // The column count shows that a refused transform leaves the grid at its old size.
    far.xMin = 2147470000;
    far.xMax = 2147480000;
    EXPECT_FALSE(TransformMesData(far, MESS_DUPLICATE_RIGHT)) << "beyond the 32-bit range";
    EXPECT_EQ(far.columns, 2);
}
