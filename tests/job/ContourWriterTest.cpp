// The optimised job written in the program's own data format.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "ContourTestSupport.h"
#include "core/Texts.h"
#include "job/JobLoader.h"
#include "ImportRunSupport.h"
#include "TestHome.h"
#include "core/ParamIndex.h"
#include "core/ParamTable.h"
#include "job/DataFormats.h"
#include "job/JobReader.h"

namespace {

// An abort request is held outside the model and would outlive the test that raises it, so it is
// cleared on both sides of each test.
class ContourWriterTest : public ::testing::Test {
protected:
    void SetUp() override { ClearAbortRequest(); }
    void TearDown() override { ClearAbortRequest(); }
};

// A fixed time with one-digit parts lets the header be compared byte for byte, leading zeros
// included.
const QDateTime kWhen(QDate(2026, 3, 7), QTime(4, 5, 6));

// The body of the file: its lines after the header, joined by "/".
std::string Body(const QByteArray& file)
{
    QList<QByteArray> lines = file.split('\n');
    EXPECT_TRUE(lines.size() >= 4);
    // Splitting at the line feed leaves an empty piece behind the last one, so a file whose final
    // line is not ended fails here.
    EXPECT_TRUE(lines.last().isEmpty());
    lines.removeLast();
    std::string out;
    // The first three lines are the header with its stars; the carriage return is checked and cut
    // off, so the expected bodies need not spell it out.
    for (int i = 3; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].endsWith('\r')) << i;
        if (!out.empty())
            out += "/";
        out += lines[i].chopped(1).toStdString();
    }
    return out;
}

TEST_F(ContourWriterTest, EmptyModelGivesTheHeaderAndTheEndLine)
{
    ContourModel m;
    // A model without segments still gets the closing T 0. The third header line is taken from the
    // text table, as the writer's text is, and not spelled out here.
    const QByteArray expected = "* KORVANT DATA\r\n* 07.03.2026   04:05:06\r\n* " + GetText(0, 2).toLatin1() + "\r\nT 0\r\n";
    EXPECT_EQ(FormatOptimisedData(m, false, kWhen), expected);
}

TEST_F(ContourWriterTest, BodiesOfSegmentsHolesAndRanks)
{
    // Coordinates are written in micrometres, value * 1000 / unitsPerMm: 41 at 40 units gives
    // 1025, and 100 at 100 units gives 1000. At 40 units 1000000000 would be 25000000000, so it is
    // held at 2147483647; the negative limit is the same number with a minus sign. A body has no M
    // before the first L when the segment starts at 0,0, because the position is taken to begin
    // there.
    const struct {
        const char* what;
        std::vector<SegIn> in;
        double unitsPerMm;
        bool drill;
        std::vector<std::pair<int, int>> ranks;  // slot, rank
        const char* body;
    } cases[] = {
        {"a cut that starts where the last ended needs no move", {{5, 0, 10, 0}, {10, 0, 20, 0}}, 1000, false, {},
         "T 1/M 5 0/L 10 0/L 20 0/T 0"},
        {"ranks order the slots, rank 0 leaves one out", {{1, 1, 2, 2, 1}, {3, 3, 4, 4, 2}, {5, 5, 6, 6, 3}}, 1000,
         false, {{3, 1}, {1, 2}, {2, 0}}, "T 3/M 5 5/L 6 6/T 1/M 1 1/L 2 2/T 0"},
        {"40 units per millimetre", {{0, 0, 41, 0}}, 40, false, {}, "T 1/L 1025 0/T 0"},
        {"negative values round away from zero", {{0, 0, -41, -1}}, 40, false, {}, "T 1/L -1025 -25/T 0"},
        {"drill holes", {{100, 200, 100, 200}, {300, 200, 300, 200}}, 1000, true, {}, "T 1/D 100 200/D 300 200/T 0"},
        {"drill holes of another unit are micrometres too", {{100, 200, 100, 200}}, 100, true, {},
         "T 1/D 1000 2000/T 0"},
        // Beyond what the importer reads back: held at its limit.
        {"the lowest integer", {{0, 0, INT32_MIN, 5}}, 1000, false, {}, "T 1/L -2147483647 5/T 0"},
        {"a micrometre count beyond the limit", {{0, 0, 1000000000, -1000000000}}, 40, false, {},
         "T 1/L 2147483647 -2147483647/T 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ContourModel m;
        m.options.unitsPerMm = c.unitsPerMm;
        for (auto [slot, rank] : c.ranks)
            m.options.rank[slot] = rank;
        LoadSlots(m, c.in);
        EXPECT_EQ(Body(FormatOptimisedData(m, c.drill, kWhen)), c.body);
    }
}

TEST_F(ContourWriterTest, WorkOrderWritesDotsAndTurnedSegments)
{
    ContourModel m;
    m.options.unitsPerMm = 1000;
    // The expected order takes the nearer end each time. From the origin the second segment is
    // turned to run 0,0 to 10,0 and needs no move. From 10,0 the dot at 50,50 is about 64 away and
    // 100,0 is 90 away, so the dot comes next, written as a move and a D.
    LoadSlots(m, {{100, 0, 200, 0}, {10, 0, 0, 0}, {50, 50, 50, 50}});
    OptimiseIdlePaths(m);
    EXPECT_EQ(Body(FormatOptimisedData(m, false, kWhen)), "T 1/L 10 0/M 50 50/D 50 50/M 100 0/L 200 0/T 0");
}

TEST_F(ContourWriterTest, DrawnOutlineComesBeforeTheCuttingPath)
{
    for (int outlines : {0, 1}) {
        ContourModel m;
        m.options.unitsPerMm = 1000;
        m.options.radius[1] = 2;
        m.options.drawnOutlines = outlines;
        LoadSlots(m, Square(0, 0, 100));
        // The passes build on each other: the offset path is computed from contours already found,
        // started and numbered, and the direction is set last.
        SearchContours(m);
        StartContoursAtLongest(m);
        NumberContoursAndPaths(m);
        ComputeOffsetPaths(m);
        OrientContours(m, false, 1);
        const std::string body = Body(FormatOptimisedData(m, false, kWhen));
        if (outlines) {
            // rfind with position 0 can only match at the very start, so this is a "begins with"
            // test. The outline of slot 1 is written under tool 101, starting at 50 0, the middle
            // of a side 100 long.
            EXPECT_EQ(body.rfind("T 101/M 50 0/L 100 0/", 0), 0u) << body;
            // The outline has to come back to its start point before T 1 begins the cutting path.
            EXPECT_NE(body.find("L 50 0/T 1/M "), std::string::npos) << body;
        } else {
            EXPECT_EQ(body.rfind("T 1/M ", 0), 0u) << body;
            EXPECT_EQ(body.find("T 101"), std::string::npos) << body;
        }
        EXPECT_EQ(body.substr(body.size() - 4), "/T 0");
    }
}

TEST_F(ContourWriterTest, FileIsWrittenOrReportedAndACancelLeavesNone)
{
    TestHome home;
    // The path is shared by the first and the last block: the file written first is still there
    // when the cancelled write begins, so that write must also remove it.
    const QString path = home.file("job.OPT");
    {
        ContourModel m;
        LoadSlots(m, {{0, 0, 10, 0}});
        RecordingSink sink;
        m.progress.SetSink(&sink);
        ASSERT_TRUE(WriteOptimisedDataFile(m, path, false));
        const QByteArray content = ReadWholeFile(path);
        EXPECT_TRUE(content.startsWith("* KORVANT DATA\r\n"));
        EXPECT_TRUE(content.endsWith("L 10 0\r\nT 0\r\n"));
        // The result text is looked up on whichever line the progress stands at, so the test does
        // not depend on how many lines were shown before.
        EXPECT_EQ(sink.values.at(m.progress.CurrentLine()), GetText(6, 145).toStdString());
    }
    {
        ContourModel m;
        RecordingSink sink;
        m.progress.SetSink(&sink);
        // The folder "missing" is never created, so the file cannot be opened; the success text
        // must then not appear.
        EXPECT_FALSE(WriteOptimisedDataFile(m, home.file("missing/job.OPT"), false));
        EXPECT_FALSE(QFile::exists(home.file("missing/job.OPT")));
        EXPECT_NE(sink.values.at(m.progress.CurrentLine()), GetText(6, 145).toStdString());
    }
    {
        ContourModel m;
        // The request is raised before the call, so the writer meets it without any timing in the
        // test.
        RequestAbort();
        EXPECT_FALSE(WriteOptimisedDataFile(m, path, false));
        EXPECT_FALSE(QFile::exists(path));
    }
}
} // namespace

namespace {
class ContourWriterReloadTest : public JobTest {};

// What the writer writes loads through the data-file importer to the same
// lines, the micrometres read back with MA 3.
TEST_F(ContourWriterReloadTest, WrittenFileLoadsToTheSameLines)
{
    ContourModel m;
    m.options.unitsPerMm = 1000;
    LoadSlots(m, {{5, 0, 10, 0}, {10, 0, 20, 5}, {40, 40, 60, 40}});
    const QByteArray text = FormatOptimisedData(m, false, kWhen);
    ParamTable[P_SP].value = DATA_FORMAT_DATAFILE;
    ParamTable[P_MA].value = 3;
    const auto v = RunImporter(WriteFile("job.OPT", text));
    std::vector<std::pair<double, double>> down;
    // The importer repeats a point with the pen down after a lifted move, and adds pen-up repeats.
    // Leaving out lifted elements and equal neighbours reduces M 5 0, L 10 0, L 20 5 to the three
    // points 5,0, 10,0 and 20,5.
    for (const ElementView& e : v)
        if (!(e.kind & ELEM_FLAG_PEN_UP) && (down.empty() || down.back() != std::pair{e.x, e.y}))
            down.emplace_back(e.x, e.y);
    const std::vector<std::pair<double, double>> expected = {{5, 0}, {10, 0}, {20, 5}, {40, 40}, {60, 40}};
    EXPECT_EQ(down, expected) << text.toStdString();
}
} // namespace
