#include <gtest/gtest.h>
#include "job/ImportContext.h"
#include "FakeViews.h"

#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>

#include "ImportRunSupport.h"
#include "JobTestSupport.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "job/JobImport.h"
#include "job/JobRecorder.h"

TEST_F(JobTest, PenChangesAtTheStartRecordNothing)
{
    RecordPenUp();
    RecordPenDown();
    RecordPenUp();
    // Only the implicit selection of tool 1 happened.
    EXPECT_EQ(JobList, nullptr);
    EXPECT_EQ(CurrentImport().record.tool, 1);
    EXPECT_TRUE(IsToolUsedInJob(1));
}

// Once something moved, coming back to the start point is a place like any
// other: the pen change there is recorded.
TEST_F(JobTest, PenChangesBackAtTheStartPointAreRecorded)
{
    RecordToolSelect(1);
    RecordMove2D(5, 5);
    RecordPenDown();
    RecordMove2D(0, 0);
    RecordPenUp();
    auto v = ListElements(JobList);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[3].kind, ELEM_FLAG_PEN_UP | ELEM_FLAG_ABSOLUTE);
    EXPECT_EQ(v[3].x, 0);
    EXPECT_EQ(v[3].y, 0);

    PrepareImport();
    RecordToolSelect(1);
    RecordMove2D(0, 0);  // lifted, to the start point
    RecordPenDown();
    v = ListElements(JobList);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1].kind, ELEM_FLAG_ABSOLUTE);
}

TEST_F(JobTest, KindFlagsAreCombinedNotAdded)
{
    RecordToolSelect(1);
    RecordMove2D(10, 0);
    RecordPenDown();
    RecordMove2D(20, 0);
    const auto v = ListElements(JobList);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].kind, ELEM_FLAG_PEN_UP | ELEM_FLAG_ABSOLUTE);
    EXPECT_EQ(v[1].kind, ELEM_FLAG_ABSOLUTE);  // pen re-emission at (10, 0), pen down
    EXPECT_EQ(v[2].kind, ELEM_FLAG_ABSOLUTE);
    EXPECT_EQ(JobExtents.minX, 10);
    EXPECT_EQ(JobExtents.maxX, 20);
}

TEST_F(JobTest, ToolNumbersWrapIntoTheConfiguredTools)
{
    struct Case { int family, count, n, tool, flag; } cases[] = {
        {0, 10, 35, 5, 5}, {4, 10, 35, 1, 1}, {0, 10, 150, 99, 0}, {0, 30, 35, 5, 5},
    };
    for (const auto& c : cases) {
        // The import takes the machine's tools as they are when it begins.
        TheMachineState().controllerFamily = c.family;
        TheMachineState().toolCount = c.count;
        PrepareImport();
        RecordToolSelect(c.n);
        EXPECT_EQ(CurrentImport().record.tool, c.tool) << c.n;
        EXPECT_TRUE(IsToolUsedInJob(c.flag)) << c.n;
    }
}

TEST_F(JobTest, TransformMirrorsAndRotates)
{
    ParamTable[P_NCDREHEN].value = 90;
    InitImportCommon();
    RecordMove2D(10, 0);
    RecordAxisMove(5, 0, 0, 0, ELEM_AXIS_X);
    ASSERT_EQ(ThreadJob().elementCount, 2);
    EXPECT_EQ(JobList->x, 0.0);
    EXPECT_FALSE(std::signbit(JobList->x));
    EXPECT_EQ(JobList->y, 10.0);
    EXPECT_EQ(JobList->next->axes(), ELEM_AXIS_Y);
}

TEST_F(JobTest, ArcSweepChangesSignWithOneMirrorOnly)
{
    ParamTable[P_SPX].value = 1;
    InitImportCommon();
    RecordArc(1, 2, 0, 1.5, 1);
    ParamTable[P_SPY].value = 1;
    RecordArc(1, 2, 0, 1.5, 1);
    ASSERT_EQ(ThreadJob().elementCount, 2);
    EXPECT_EQ(JobList->u, -1.5);
    EXPECT_EQ(JobList->x, -1.0);
    EXPECT_EQ(JobList->next->u, 1.5);
}

TEST_F(JobTest, SwitchZeroAndBadSubprogramRecordNothing)
{
    RecordSwitch(0);
    RecordSubprogramCall(101);
    RecordSwitch(-5);
    ASSERT_EQ(ThreadJob().elementCount, 1);
    EXPECT_EQ(JobList->type(), ELEM_SWITCH);
    EXPECT_EQ(JobList->x, -5.0);
}

TEST_F(JobTest, ExtentsWalkFollowsSubprogramCallsFromEachCallPosition)
{
    RecordCoordinateMode(0);  // incremental
    RecordPenDown();
    RecordAxisMove(100, 0, 0, 0, ELEM_AXIS_X);
    RecordSubprogramCall(3);
    RecordSubprogramCall(3);
    BeginSubprogram(3);
    RecordAxisMove(0, 50, 0, 0, ELEM_AXIS_Y);
    ASSERT_TRUE(ComputeJobExtents());
    EXPECT_EQ(JobExtents.maxX, 100);
    EXPECT_EQ(JobExtents.maxY, 100);
    EXPECT_EQ(ThreadJob().recordingSubprogram, 3);  // the walk leaves it as it found it
    EXPECT_EQ(ThreadJob().subprogramDepth, 0);
}

TEST_F(JobTest, SelfCallingSubprogramEndsTheWalkAsAJobError)
{
    BeginSubprogram(4);
    RecordSubprogramCall(4);
    BeginSubprogram(0);
    RecordSubprogramCall(4);
    EXPECT_FALSE(ComputeJobExtents());
    EXPECT_EQ(CurrentImport().abort, 1);
    EXPECT_EQ(ThreadJob().subprogramDepth, 0);
}

TEST_F(JobTest, ReturningToTheMainListAppendsThere)
{
    RecordHalt();
    BeginSubprogram(7);
    RecordSync();
    BeginSubprogram(0);
    RecordHalt();
    EXPECT_EQ(ListElements(JobList).size(), 2u);
    EXPECT_EQ(ListElements(SubprogramLists[7]).size(), 1u);
}

TEST_F(JobTest, ReloadClearsTheWholeJob)
{
    RecordToolSelect(3);
    RecordHalt();
    BeginSubprogram(9);
    RecordHalt();
    PrepareImport();
    EXPECT_EQ(JobList, nullptr);
    EXPECT_EQ(SubprogramLists[9], nullptr);
    EXPECT_EQ(ThreadJob().elementCount, 0);
    EXPECT_FALSE(IsToolUsedInJob(3));
    EXPECT_EQ(ThreadJob().viewToolUsed[3], 0);
    EXPECT_EQ(ThreadJob().viewToolCompile[3], 0) << "the view would still compile the old job's tool";
    EXPECT_TRUE(JobExtentsEmpty());
}

TEST_F(JobTest, FormatAboveNineInstallsHpgl)
{
    ParamTable[P_SP].value = 12;
    PrepareImport();
    EXPECT_EQ(CurrentImport().importer.parse, &InterpretHpgl);
    EXPECT_EQ(TheDataFormatSelection().active, 12);
}

TEST_F(JobTest, NcFormatForcesMicrometres)
{
    ParamTable[P_SP].value = DATA_FORMAT_NC;
    ParamTable[P_MA].value = 1;
    PrepareImport();
    EXPECT_EQ(Param(P_MA), 3);
}

TEST_F(JobTest, CallsOfSubprogramZeroOrAnEmptyListWalkNothing)
{
    ParamTable[P_SP].value = DATA_FORMAT_NC;  // extents only from the walk
    RecordPenDown();
    RecordAxisMove(10, 0, 0, 0, ELEM_AXIS_X);
    RecordSubprogramCall(0);
    RecordSubprogramCall(5);
    RecordAxisMove(20, 0, 0, 0, ELEM_AXIS_X);
    ASSERT_TRUE(ComputeJobExtents());
    EXPECT_EQ(JobExtents.minX, 10);
    EXPECT_EQ(JobExtents.maxX, 20);
}

TEST_F(JobTest, SetDataFormatNeedsTheFormatPage)
{
    ParamTable[P_SP].value = 0;
    SetDataFormat(5);
    EXPECT_EQ(Param(P_SP), 0);
    EXPECT_EQ(TheDataFormatSelection().active, 5);
    static int selected = -1;
    TheDataFormatSelection().selectButton = [](int f) { selected = f; };
    SetDataFormat(5);
    TheDataFormatSelection().selectButton = nullptr;
    EXPECT_EQ(selected, 5);
    EXPECT_EQ(Param(P_SP), 5);
    EXPECT_STREQ(DataFormatCaption(5), "MultiCAM (2D)  ");
}

// The element dump of the protocol mode stops growing at its limit.
TEST_F(JobTest, ElementDumpIsCapped)
{
    const std::string dump = home.file("dump.DATA").toStdString();
    ASSERT_TRUE(CurrentImport().record.elementDump.Open(dump, ""));
    CurrentImport().elementDumpLines = 0;
    RecordToolSelect(1);
    for (int i = 0; i < ELEMENT_DUMP_MAX_LINES + 100; ++i)
        RecordMove2D(i % 1000, 0);
    CloseElementDump();
    const auto lines = TextLines(dump);
    ASSERT_EQ(lines.size(), size_t(ELEMENT_DUMP_MAX_LINES) + 1);
    EXPECT_EQ(lines.back().rfind("... cut", 0), 0u) << lines.back();
}

namespace {
struct WalkResult {
    double box[7];
    int32_t walk[3];
    int absolute;
    int32_t incrementalAxes;
    bool operator==(const WalkResult& o) const
    {
        return std::equal(std::begin(box), std::end(box), std::begin(o.box)) &&
               std::equal(std::begin(walk), std::end(walk), std::begin(o.walk)) &&
               absolute == o.absolute && incrementalAxes == o.incrementalAxes;
    }
};

WalkResult WalkFromEmptyExtents()
{
    ResetJobExtents();
    EXPECT_TRUE(ComputeJobExtents());
    const JobExtentBox& b = JobExtents;
    return {{b.maxX, b.maxY, b.minX, b.minY, b.maxZ, b.minZ, b.minRapidZ},
            {ThreadJob().walkPosition[0], ThreadJob().walkPosition[1], ThreadJob().walkPosition[2]},
            ThreadJob().coordinatesAbsolute,
            ThreadJob().incrementalAxes};
}

int g_Ticks = 0;
} // namespace

// The extents kept while recording are those of a walk over the finished job:
// absolute and incremental moves, per-axis incremental modes, pen-up travel,
// and a subprogram recorded but never called.
TEST_F(JobTest, ExtentsKeptWhileRecordingMatchTheWalk)
{
    const struct {
        const char* name;
        bool perAxis;
        void (*record)();
    } programs[] = {
        {"absolute", false,
         [] {
             RecordToolSelect(1);
             RecordMove3D(10, 20, 5);
             RecordPenDown();
             RecordMove3D(-30.7, 40.2, -2);
             RecordAxisMove(55.9, 0, 0, 0, ELEM_AXIS_X);
             RecordPenUp();
             RecordAxisMove(0, 0, 8, 0, ELEM_AXIS_Z);
         }},
        {"incremental", false,
         [] {
             RecordPenDown();
             RecordCoordinateMode(0);
             for (int i = 0; i < 50; ++i)
                 RecordAxisMove(i % 7 - 2.5, 3.25, i % 3 - 1, 0, ELEM_AXIS_X | ELEM_AXIS_Y | ELEM_AXIS_Z);
             RecordCoordinateMode(1);
             RecordAxisMove(-100, 0, 0, 0, ELEM_AXIS_X);
             RecordPenUp();
             RecordAxisMove(0, 0, -7, 0, ELEM_AXIS_Z);
         }},
        {"per-axis incremental", true,
         [] {
             RecordPenDown();
             RecordCoordinateMode(1 | COORD_INCR_Y);
             RecordAxisMove(5, 5, 5, 0, ELEM_AXIS_X | ELEM_AXIS_Y | ELEM_AXIS_Z);
             RecordAxisMove(5, 5, 5, 0, ELEM_AXIS_X | ELEM_AXIS_Y | ELEM_AXIS_Z);
             RecordCoordinateMode(COORD_INCR_X | COORD_INCR_Z);
             RecordAxisMove(-20, 1, 4, 0, ELEM_AXIS_X | ELEM_AXIS_Y | ELEM_AXIS_Z);
         }},
        {"uncalled subprogram", false,
         [] {
             RecordPenDown();
             RecordAxisMove(3, 4, 0, 0, ELEM_AXIS_X | ELEM_AXIS_Y);
             BeginSubprogram(2);
             RecordAxisMove(900, 900, 0, 0, ELEM_AXIS_X | ELEM_AXIS_Y);
             BeginSubprogram(0);
             RecordAxisMove(-3, 1, 0, 0, ELEM_AXIS_X | ELEM_AXIS_Y);
         }},
    };
    // The formats that take their extents from the walk keep it while
    // recording; the others (HP-GL) walk when asked.
    for (const int format : {DATA_FORMAT_NC, DATA_FORMAT_KEYWORD_NC, DATA_FORMAT_HPGL}) {
        for (const auto& p : programs) {
            SCOPED_TRACE(testing::Message() << p.name << ", format " << format);
            ParamTable[P_SP].value = format;
            PrepareImport();
            ParamTable[P_PRELLO].value = p.perAxis ? 1 : 0;
            p.record();
            const WalkResult kept = WalkFromEmptyExtents();
            NoteJobEdited();  // no longer the job as recorded: the full walk
            const WalkResult walked = WalkFromEmptyExtents();
            EXPECT_TRUE(kept == walked);
            EXPECT_FALSE(JobExtentsEmpty());
        }
    }
    ParamTable[P_PRELLO].value = 0;
    ParamTable[P_SP].value = DATA_FORMAT_HPGL;
}

// A job recorded without subprogram calls needs no second walk (the walk runs
// the main tick every few thousand elements); a change after the recording
// is seen.
TEST_F(JobTest, ExtentsOfARecordedJobNeedNoSecondWalk)
{
    g_Ticks = 0;
    const auto saved = TestViews().on.JobMainTick;
    TestViews().on.JobMainTick = [] { ++g_Ticks; };
    ParamTable[P_SP].value = DATA_FORMAT_NC;  // extents from the walk
    PrepareImport();
    RecordPenDown();
    for (int i = 0; i < 20000; ++i)
        RecordAxisMove(i % 100, i % 50, 0, 0, ELEM_AXIS_X | ELEM_AXIS_Y);
    ResetJobExtents();
    ASSERT_TRUE(ComputeJobExtents());
    EXPECT_EQ(g_Ticks, 0);
    EXPECT_EQ(JobExtents.maxX, 99);
    // The element that reached X 99 last is removed; others still reach it.
    JobElement* last = JobList;
    while (last->next)
        last = last->next;
    UnlinkJobElement(JobList, last);
    FreeJobElement(last);
    RecordAxisMove(500, 0, 0, 0, ELEM_AXIS_X);
    ResetJobExtents();
    ASSERT_TRUE(ComputeJobExtents());
    EXPECT_GT(g_Ticks, 0);
    EXPECT_EQ(JobExtents.maxX, 500);
    TestViews().on.JobMainTick = saved;
    ParamTable[P_SP].value = DATA_FORMAT_HPGL;
}

// The dump's lines are those printf makes of the element's values.
TEST(ElementDumpFormat, MatchesPrintf)
{
    const double values[] = {0.0,     -0.0,     -0.0001, 0.0005, 2.0005, 0.0625,  -0.0625, 2.5e-3,  1.0005,  -1.0005,
                             123456.7895, 99999999.9995, 1e14 + 0.25, -123.4564999, 1e15,
                             -3e20,   1e300,    INFINITY, -INFINITY, NAN};
    const uint32_t kinds[] = {0, 1 | (0xBu << 8), 11, 17 | (0xFu << 8)};
    int i = 0;
    for (double v : values) {
        for (uint32_t kind : kinds) {
            const ElementDumpWriter::Row row{v, -v, v * 0.5, 1.0, kind, kind | 0xC000u, i % 3 == 0 ? -1 : i,
                                             i * 1000 - 7, uint8_t(i & 1), 0};
            char expected[2048];
            std::snprintf(expected, sizeof expected, "%2d %1X %5d %2d %d %12.3f %12.3f %12.3f %12.3f %5d\n",
                          kind & 0xFF, (kind >> 8) & 0xF, kind | 0xC000u, row.tool, row.penUp, row.x, row.y,
                          row.z, row.u, row.line);
            EXPECT_EQ(ElementDumpWriter::FormatRow(row), expected);
            ++i;
        }
    }
    // Coordinates as importers make them, and values half-way between thousandths.
    uint64_t seed = 99;
    auto next = [&seed] { return seed = seed * 6364136223846793005u + 1442695040888963407u; };
    for (int k = 0; k < 20000; ++k) {
        const double scale[] = {1e-3, 1.0, 1e3, 1e6, 1e9, 1e12};
        double v = (double(next() >> 11) / double(1ull << 53) - 0.5) * scale[k % 6];
        if (k % 5 == 0)
            v = double(int64_t(next() % 2000000) - 1000000) / 2000.0;  // x.yyy5 and exact
        const ElementDumpWriter::Row row{v, -v, v / 3, v * 7, 0, 0, 1, 1, 0, 0};
        char expected[2048];
        std::snprintf(expected, sizeof expected, " 0 0     0  1 0 %12.3f %12.3f %12.3f %12.3f     1\n",
                      row.x, row.y, row.z, row.u);
        ASSERT_EQ(ElementDumpWriter::FormatRow(row), expected) << v;
    }
    const ElementDumpWriter::Row cut{0, 0, 0, 0, 0, 0, 0, 500000, 0, 1};
    EXPECT_EQ(ElementDumpWriter::FormatRow(cut), "... cut after 500000 elements\n");
}

namespace {
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

// A dump takes the place of what stood at its path, whatever that was, and the
// next dump can follow at once.
TEST(ElementDumpFile, TakesTheOldOnesPlace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("job.DATA").toStdString();
    enum class Before { Nothing, OldDump, Fifo };
    for (Before before : {Before::Nothing, Before::OldDump, Before::Fifo}) {
        std::remove(path.c_str());
        if (before == Before::OldDump)
            std::ofstream(path) << std::string(3 << 20, 'o');
        if (before == Before::Fifo) {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        }
        for (int round = 0; round < 2; ++round) {
            ElementDumpWriter dump;
            ASSERT_TRUE(dump.Open(path, "head\n"));
            for (int i = 0; i < 40000; ++i)
                dump.Add({double(i), 0, 0, 0, 1, 1, 0, i + round, 0, 0});
            dump.Close();
            const std::string text = ReadWholeFile(path);
            EXPECT_EQ(text.rfind("head\n 1 0     1  0 0        0.000", 0), 0u) << int(before);
            const std::string last = ElementDumpWriter::FormatRow({39999.0, 0, 0, 0, 1, 1, 0, 39999 + round, 0, 0});
            EXPECT_EQ(text.size(), 5 + 40000 * last.size()) << int(before);
            EXPECT_EQ(text.substr(text.size() - last.size()), last) << int(before);
            EXPECT_FALSE(QFile::exists(QString::fromStdString(path + ".part")));
        }
    }
}

namespace {
// Everything a recording leaves behind: the elements with their stored codes,
// the recorder's state, the extents and the storage the values took.
struct RecordedJob {
    std::vector<std::array<int32_t, 8>> elements;  // kind, tool, line, x, y, z, u codes, list
    uint8_t penUp;
    int32_t tool;
    std::array<double, 4> position;
    uint32_t lastKind;
    bool moved;
    std::array<double, 7> extents;
    int32_t count;
    uint64_t poolBytes;
    int32_t lastError;
    bool operator==(const RecordedJob&) const = default;
};

RecordedJob Recorded()
{
    RecordedJob r{};
    for (int list = 0; list < SUBPROGRAM_COUNT; ++list) {
        for (const JobElement* e = JobListHead(list); e; e = e->next)
            r.elements.push_back({e->kind, e->tool, e->sourceLine, e->x.code(), e->y.code(), e->z.code(),
                                  e->u.code(), list});
    }
    const RecorderState& rs = CurrentImport().record;
    r.penUp = rs.penUp;
    r.tool = rs.tool;
    r.position = {rs.position[0], rs.position[1], rs.position[2], rs.position[3]};
    r.lastKind = rs.lastKind;
    r.moved = rs.moved;
    const JobExtentBox& b = JobExtents;
    r.extents = {b.maxX, b.maxY, b.minX, b.minY, b.maxZ, b.minZ, b.minRapidZ};
    r.count = ThreadJob().elementCount;
    r.poolBytes = JobPoolBytes();
    r.lastError = CurrentImport().lastImportError;
    return r;
}

// A state the recorder is put in before a case, and how many rounds of the
// case's records it takes.
struct RecorderSetUp {
    const char* name;
    void (*before)();
    int rounds = 1;
};

// The recorder mirrored in X and turned by 90 degrees, with `tool` chosen.
void MirroredAndTurned(int tool)
{
    ParamTable[P_SPX].value = 1;
    ParamTable[P_NCDREHEN].value = 90;
    InitImportCommon();
    RecordToolSelect(tool);
}

// A fresh import on `scale`, with the recorder put in `setUp`'s state.
void StartCase(const RecorderSetUp& setUp, const jobstore::Scale& scale)
{
    ClearJobLists();
    ResetParamTable();
    TheMachineState().techTangentialOn = false;
    PrepareImport();
    CurrentImport().abort = 0;
    jobstore::UseScale(scale);
    setUp.before();
}

// Records `setUp`'s case twice, step by step and all together, in its
// rounds: the first with all `allSteps` steps (one of them ends the import),
// the later ones with the `saneSteps` before it. Gives what each way left.
template <typename OneStep, typename Together>
std::array<RecordedJob, 2> RecordedBothWays(const RecorderSetUp& setUp, const jobstore::Scale& scale,
                                            size_t allSteps, size_t saneSteps, OneStep oneStep,
                                            Together together)
{
    std::array<RecordedJob, 2> got;
    for (int way = 0; way < 2; ++way) {
        StartCase(setUp, scale);
        for (int round = 0; round < setUp.rounds; ++round) {
            // After the first round only the sane steps: one import ends once.
            const size_t count = round == 0 ? allSteps : saneSteps;
            if (way == 0) {
                for (size_t k = 0; k < count && !CurrentImport().abort; ++k)
                    oneStep(k);
            } else {
                together(count);
            }
            EXPECT_EQ(CurrentImport().abort != 0, round == 0);
            CurrentImport().abort = 0;
        }
        got[way] = Recorded();
    }
    return got;
}
} // namespace

// A hole recorded in one go leaves what its three steps leave one by one,
// whatever state the recorder is in and whatever codes the values take.
TEST_F(JobTest, HoleIsItsMoveAndPenChanges)
{
    const RecorderSetUp states[] = {
        {"tool chosen", [] { RecordToolSelect(3); }},
        {"no tool yet", [] {}},
        {"pen down", [] { RecordToolSelect(1); RecordMove2D(7, 7); RecordPenDown(); }},
        {"mirrored and turned", [] { MirroredAndTurned(2); }},
        {"tangential knife",
         [] {
             TheMachineState().techTangentialOn = true;
             ParamTable[P_SCHNENA].value = 1;
             RecordToolSelect(1);
         }},
        {"incremental", [] { RecordToolSelect(1); RecordCoordinateMode(0); }},
        {"subprogram", [] { RecordToolSelect(1); BeginSubprogram(4); RecordToolSelect(1); }},
        {"storage given back", [] { RecordToolSelect(1); FreeJobElement(AllocJobElement()); }},
        // One element first: a hole's three then reach over a slab's end.
        {"across storage slabs", [] { RecordToolSelect(0); RecordToolSelect(1); }, 3000},
    };
    // Whole, decimal, scaled (a drill word's digits times 10^-4 in micrometres),
    // spilled, the zero point, beyond any machine, no number.
    const double scaled = 159755 * 1e-4 * 1000.0;
    const std::vector<std::pair<double, double>> holes = {
        {10, 20}, {1.5, -2.25}, {scaled, 2365}, {scaled, scaled}, {0.1 + 0.2, -0.0},
        {0, 0}, {1e13, 5}, {std::nan(""), 1}, {10, 20}, {-187905, 214749},
    };
    const jobstore::Scale scale{1e-4, false, 1000.0, 1.0};
    for (const auto& s : states) {
        SCOPED_TRACE(s.name);
        RecordedJob got[2];
        for (int way = 0; way < 2; ++way) {
            StartCase(s, scale);
            for (int round = 0; round < s.rounds; ++round) {
                for (const auto& [x, y] : holes) {
                    if (round > 0 && !(std::fabs(x) < 1e9))
                        continue;  // the points that end an import once are enough
                    if (way == 0) {
                        RecordMove2D(x, y);
                        RecordPenDown();
                        RecordPenUp();
                    } else {
                        RecordHole(x, y);
                    }
                    CurrentImport().abort = 0;
                }
            }
            got[way] = Recorded();
        }
        EXPECT_GE(got[0].elements.size(), 15u);
        EXPECT_TRUE(got[0] == got[1]);
    }
    TheMachineState().techTangentialOn = false;
}

// Moves recorded together leave what the same moves leave one by one, whatever
// state the recorder is in, whatever codes the values take, and up to the
// point that ends the import, which is where both stop: plane moves, and axis
// moves (an arc's segments) with a mask that the quarter turn changes.
TEST_F(JobTest, MovesRecordedTogetherAreTheMovesOneByOne)
{
    const RecorderSetUp states[] = {
        {"pen up", [] { RecordToolSelect(3); }},
        {"pen down", [] { RecordToolSelect(1); RecordMove2D(7, 7); RecordPenDown(); }},
        {"no tool yet", [] {}},
        {"mirrored and turned", [] { MirroredAndTurned(2); RecordPenDown(); }},
        {"incremental", [] { RecordToolSelect(1); RecordCoordinateMode(0); RecordPenDown(); }},
        {"subprogram", [] { RecordToolSelect(1); BeginSubprogram(4); RecordPenDown(); }},
        {"storage given back", [] { RecordToolSelect(1); FreeJobElement(AllocJobElement()); RecordPenDown(); }},
        // Runs reach over a slab's end.
        {"across storage slabs", [] { RecordToolSelect(1); RecordPenDown(); }, 2000},
    };
    // Points of four values (x, y, z, u); the plane moves take the first two.
    struct Recording {
        const char* name;
        void (*oneByOne)(const double* p);
        void (*together)(const double* xyzu, int count);
    };
    constexpr uint32_t kMask = ELEM_AXIS_X | ELEM_AXIS_Z | ELEM_AXIS_U;
    const Recording recordings[] = {
        {"plane moves", [](const double* p) { RecordMove2D(p[0], p[1]); },
         [](const double* xyzu, int count) {
             std::vector<double> xy;
             for (int k = 0; k < count; ++k)
                 xy.insert(xy.end(), {xyzu[4 * k], xyzu[4 * k + 1]});
             RecordMoves2D(xy.data(), count);
         }},
        {"axis moves", [](const double* p) { RecordAxisMove(p[0], p[1], p[2], p[3], kMask); },
         [](const double* xyzu, int count) { RecordAxisMoves(xyzu, count, kMask); }},
    };
    // Whole, decimal, scaled, spilled, -0, the bounds of the whole codes, then
    // beyond any machine and no number (each ends the import once; an axis
    // move already at its fourth axis without a finite value).
    const double scaled = 159755 * 1e-4 * 1000.0;
    std::vector<double> points;
    for (int i = 0; i < 40; ++i) {
        const double sane[][2] = {{10, 20}, {1.5, -2.25}, {scaled, 2365}, {0.1 + 0.2, -0.0},
                                  {0, 0}, {-187905, 214749}, {-187904, 214748}, {i * 3.0, -i * 7.0}};
        const double* xy = sane[i % 8];
        points.insert(points.end(), {xy[0], xy[1], i % 3 == 0 ? -0.5 * i : xy[1], i % 5 == 0 ? 0.1 * i : 0.0});
    }
    const size_t saneCount = points.size() / 4;
    const double inf = std::numeric_limits<double>::infinity();
    points.insert(points.end(), {3, 4, 0, inf, 1e13, 5, 0, 0, std::nan(""), 1, 0, 0, 3, 4, 0, 0});
    const jobstore::Scale scale{1e-4, false, 1000.0, 1.0};
    for (const Recording& recording : recordings) {
        for (const auto& s : states) {
            SCOPED_TRACE(std::string(recording.name) + ", " + s.name);
            const auto got = RecordedBothWays(
                s, scale, points.size() / 4, saneCount,
                [&](size_t k) { recording.oneByOne(&points[4 * k]); },
                [&](size_t count) { recording.together(points.data(), int(count)); });
            EXPECT_GE(got[0].elements.size(), saneCount);
            EXPECT_EQ(got[0].lastError, 58);
            EXPECT_TRUE(got[0] == got[1]);
        }
    }
}

// A plotter's path recorded together leaves what its moves and pen changes
// leave one by one: pen changes before any move, repeated ones, pen changes
// with no tool chosen, with a tangential knife, in incremental mode and
// within a subprogram, up to the point that ends the import.
TEST_F(JobTest, PenPathRecordedTogetherIsItsStepsOneByOne)
{
    const RecorderSetUp states[] = {
        {"pen up", [] { RecordToolSelect(3); }},
        {"pen down", [] { RecordToolSelect(1); RecordMove2D(7, 7); RecordPenDown(); }},
        {"no tool yet", [] {}},
        {"mirrored and turned", [] { MirroredAndTurned(2); }},
        {"tangential knife",
         [] {
             TheMachineState().techTangentialOn = true;
             ParamTable[P_SCHNENA].value = 1;
             CurrentImport().TakeFacts();
             RecordToolSelect(1);
         }},
        {"extents after the parse",
         [] {
             ParamTable[P_SP].value = DATA_FORMAT_NC;
             RecordToolSelect(1);
         }},
        {"last move an axis move", [] { RecordToolSelect(1); RecordAxisMove(4, 0, 2, 1, ELEM_AXIS_X); }},
        {"incremental", [] { RecordToolSelect(1); RecordCoordinateMode(0); }},
        {"subprogram", [] { RecordToolSelect(1); BeginSubprogram(4); RecordToolSelect(1); }},
        {"subprogram after moves",
         [] {
             RecordToolSelect(1);
             RecordMove2D(1, 1);
             BeginSubprogram(4);
             RecordToolSelect(2);
         }},
        {"storage given back", [] { RecordToolSelect(1); FreeJobElement(AllocJobElement()); }},
        {"across storage slabs", [] { RecordToolSelect(1); }, 2000},
    };
    // Steps: 0 a move to the point, 1 the pen down, -1 the pen up.
    struct Step {
        int8_t step;
        double x, y;
    };
    std::vector<Step> path = {{-1, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 10, 20}, {1, 0, 0}, {1, 0, 0}};
    // Strokes of whole points as a plot has them, lifted moves between them.
    for (int i = 0; i < 150; ++i) {
        path.push_back({-1, 0, 0});
        path.push_back({0, double(i * 37 % 1001) - 400, double(i * 53 % 777) - 300});
        path.push_back({1, 0, 0});
        for (int j = 1; j <= i % 6; ++j)
            path.push_back({0, double(i * 37 % 1001 + j * 11) - 400, double(i * 53 % 777 - j * 9) - 300});
    }
    for (int i = 0; i < 30; ++i) {
        const double sane[][2] = {{1.5, -2.25}, {0.1 + 0.2, -0.0}, {-187905, 214749}, {i * 3.0, -i * 7.0}};
        path.push_back({0, sane[i % 4][0], sane[i % 4][1]});
        if (i % 3 == 0)
            path.push_back({-1, 0, 0});
        if (i % 5 == 1)
            path.push_back({1, 0, 0});
    }
    const size_t saneCount = path.size();
    const size_t saneMoves = size_t(std::count_if(path.begin(), path.end(), [](const Step& st) { return st.step == 0; }));
    path.push_back({0, 1e13, 5});  // beyond any machine: ends the import
    path.push_back({1, 0, 0});
    path.push_back({0, 3, 4});
    std::vector<double> xy;
    std::vector<int8_t> steps;
    for (const Step& st : path) {
        xy.push_back(st.x);
        xy.push_back(st.y);
        steps.push_back(st.step);
    }
    const jobstore::Scale scale{1e-4, false, 1000.0, 1.0};
    for (const auto& s : states) {
        SCOPED_TRACE(s.name);
        const auto got = RecordedBothWays(
            s, scale, path.size(), saneCount,
            [&](size_t k) {
                if (steps[k] == 0)
                    RecordMove2D(xy[2 * k], xy[2 * k + 1]);
                else if (steps[k] > 0)
                    RecordPenDown();
                else
                    RecordPenUp();
            },
            [&](size_t count) { RecordPenPath2D(xy.data(), steps.data(), int(count)); });
        EXPECT_GE(got[0].elements.size(), saneMoves);
        EXPECT_EQ(got[0].lastError, 58);
        EXPECT_TRUE(got[0] == got[1]);
    }
    TheMachineState().techTangentialOn = false;
}
