// The preview builders, the 2-D plot, the plot's mouse modes with the view
// conversions, and the tool buttons, all without a display: the builders
// draw into a recorder and the plot is an off-screen picture.
#include "EventLoopGap.h"
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <cmath>

#include "ImportRunSupport.h"
#include "JobTestSupport.h"
#include "components/GlSink.h"
#include "components/Koordinaten.h"
#include "core/JobFile.h"
#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/PreviewState.h"
#include "core/ProgramMode.h"
#include "core/Startup.h"
#include "job/JobImport.h"
#include "job/JobLoader.h"
#include "job/JobPostPasses.h"
#include "job/JobPreviewHooks.h"
#include "ui/preview/JobView.h"
#include "job/RunCursor.h"
#include "job/ZeroPoints.h"
#include "core/ZeroPoint.h"
#include "FakeViews.h"
#include "core/Settings.h"

namespace {
// Builds small jobs in the global job list, runs the preview code over them and checks the
// recorded drawing commands, the plot's pixels and the view state. A test sets parameters and adds
// elements; RebuildJobView then fills a list per tool at once, or StartJobViewBuild and
// FinishJobViewBuild do so through a worker. PlotTest adds an off-screen plot for drawing and
// mouse clicks. Job, parameters and view state are global, so SetUp puts them at known values and
// TearDown ends a running build before the recorder goes away.
struct SmallJob;

// Gives the tests a recorder in place of the display, a log of view notifications and helpers that
// append job elements. The helpers also mark the element's tool as used and compiled, which the
// builders need before they draw that tool's list.
class JobViewTest : public JobTest {
public:  // the table cases below build their jobs through these
    // Keeps the commands of each list. The list number is the tool number, and list 0 takes tools
    // 0 and 99.
    TGlRecorder gl;
    std::vector<JobViewChange> notes;
    // The notify lambda captures nothing, so it finds the running test through this pointer.
    static JobViewTest* self;

    void SetUp() override
    {
        JobTest::SetUp();
        ResetProgramModes();
        ResetJobViewState();
        InstallJobPreview();
        TheJobPreview().gl = &gl;
        TheJobPreview().plot = nullptr;
        self = this;
        TheJobPreview().notify = [](JobViewChange w) { self->notes.push_back(w); };
        // No main tick runs from the preview code in these tests, so a build advances only as far
        // as the test drives it.
        TestViews().on.JobMainTick = nullptr;
        TheJobZeroPoints().viewMode = 0;
        TheRunCursor().scaleX = TheRunCursor().scaleY = TheRunCursor().scaleZ = 1.0;
        TheJobZeroPoints().previewRefX = TheJobZeroPoints().previewRefY = TheJobZeroPoints().previewRefZ = 0;
        TheJobLoader().streamed = 0;
        TheMachineState().machineReferenced = 0;
        TheMachineState().machinePosX = TheMachineState().machinePosY = 0;
        std::fill(std::begin(ThreadJob().viewToolCompile), std::end(ThreadJob().viewToolCompile), 0);
        std::fill(std::begin(ToolUsedInJob), std::end(ToolUsedInJob), 0);
        ParamTable[P_MA].value = 3;  // micrometres: 1000 file units per mm
    }
    void TearDown() override
    {
        // Comes first, because a worker may still be busy with the job and the recorder that are
        // taken away below.
        CancelJobViewBuild();
        SetJobViewBuildInBackground(false);
        TheJobPreview().gl = nullptr;
        TheJobPreview().plot = nullptr;
        TheJobPreview().notify = nullptr;
        JobTest::TearDown();
    }
    // Appends one element to the main list.
    JobElement* Add(uint32_t type, double x, double y, double z, bool penUp, int tool)
    {
        JobElement* e = AllocJobElement();
        e->kind = type | (penUp ? ELEM_FLAG_PEN_UP : 0);
        e->x = x, e->y = y, e->z = z;
        e->tool = tool;
        // Searches for the end on each call, which is fine for a handful of elements; AddMoves
        // keeps its tail for large jobs. In an empty list the tail is null and the element becomes
        // the head.
        JobElement* tail = JobList;
        while (tail && tail->next)
            tail = tail->next;
        InsertJobElementAfter(JobList, tail, e);
        // Power, mode and call elements draw nothing themselves and leave the marks alone, as does
        // tool -1, which has no slot in the arrays.
        if (tool >= 0 && tool < JOB_TOOL_FLAGS && (type & ELEM_TYPE_MASK) <= ELEM_MOVE_AXES) {
            // Tool 99 shares slot 0 with tool 0.
            const int t = tool == 99 ? 0 : tool;
            ToolUsedInJob[t] = ThreadJob().viewToolCompile[t] = 1;
        }
        return e;
    }
    // Coordinates are in file units, which SetUp makes micrometres, so 10000 is 10 mm. Tool 1 at
    // height 0 is the default.
    JobElement* Move(double x, double y, bool penUp, int tool = 1, double z = 0)
    {
        return Add(ELEM_MOVE_XY, x, y, z, penUp, tool);
    }
    // A clean job and settings with tools 1 and 2 compiled, then `job`'s elements.
    void PrepareJob(const SmallJob& job);
    // Appends `n` moves of tool 1 along a zig-zag.
    void AddMoves(int n)
    {
        // Finds the end once and moves it along with the inserts, so the time grows with n and not
        // with its square.
        JobElement* tail = JobList;
        while (tail && tail->next)
            tail = tail->next;
        for (int i = 0; i < n; ++i) {
            JobElement* e = AllocJobElement();
            // Starts a new stroke at moves 0, 50, 100 and so on.
            e->kind = ELEM_MOVE_XY | (i % 50 == 0 ? ELEM_FLAG_PEN_UP : 0);
            e->x = (i % 1000) * 10.0;
            // Rows hold 1000 moves and lie 10 units apart, with odd moves 5 higher. Move 1001
            // gives x = 10 and y = 10 + 5 = 15.
            e->y = (i / 1000) * 10.0 + (i % 2) * 5;
            e->tool = 1;
            InsertJobElementAfter(JobList, tail, e);
            tail = e;
        }
        ToolUsedInJob[1] = ThreadJob().viewToolCompile[1] = 1;
    }
    // Returns the commands of one kind in the order they were recorded, so an index into the
    // result follows the drawing order.
    std::vector<GlCmd> Of(int list, GlCmdOp op) const
    {
        std::vector<GlCmd> v;
        for (const GlCmd& c : gl.List(list))
            if (c.op == op)
                v.push_back(c);
        return v;
    }
};
JobViewTest* JobViewTest::self = nullptr;

TEST_F(JobViewTest, NoJobGivesEmptyListsAndTheShortestRedrawInterval)
{
    RebuildJobView();
    for (int n = 0; n < JOB_LIST_COUNT; ++n)
        EXPECT_TRUE(gl.List(n).empty());
    EXPECT_EQ(TheJobPreview().view.graphicsInterval, 40);
    EXPECT_TRUE(TheJobPreview().view.graphicsTimerEnabled);
    EXPECT_TRUE(TheJobPreview().listsReady);
    // The extents are announced even for an empty job, so that a view showing an older job's size
    // can drop it.
    EXPECT_NE(std::find(notes.begin(), notes.end(), JVC_EXTENTS), notes.end());
}

TEST_F(JobViewTest, RefreshIntervalBySize)
{
    // Several values sit at the edge of a step: 299999 still gives 100 ms and 300000 gives 150.
    // From 15000000 the interval stays at 1000.
    const struct { uint64_t n; int ms; } cases[] = {
        {0, 40},         {49999, 40},     {60000, 80},      {100000, 100},   {299999, 100},
        {300000, 150},   {2000000, 250},  {5999999, 350},   {7000000, 450},  {9000000, 650},
        {14999999, 750}, {15000000, 1000}, {900000000, 1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreviewRefreshInterval(c.n), c.ms) << c.n;
}

TEST_F(JobViewTest, DrillMarkRadiusTakesTheLargerSpan)
{
    // The radius is 0.4 % of the larger side, so 100 gives 0.4 and 50 gives 0.2. A single point
    // has no size and gives 0.
    EXPECT_DOUBLE_EQ(DrillMarkRadius(0, 100, 0, 50), 0.4);
    EXPECT_DOUBLE_EQ(DrillMarkRadius(0, 0, 0, 50), 0.2);   // zero span takes the other
    EXPECT_DOUBLE_EQ(DrillMarkRadius(5, 5, 7, 7), 0.0);
}

TEST_F(JobViewTest, ListPerToolInItsColourWithIdlePathsInvisibleByDefault)
{
    // Tool parameters start with tool 1, so the offset is the tool number less 1. Red is the low
    // byte of the colour value.
    ParamTable[P_WF1 + 1].value = 0x0000FF;  // tool 2 red
    Move(0, 0, true, 2);
    Move(10000, 0, false, 2);
    Move(10000, 5000, false, 2);
    RebuildJobView();
    const auto colours = Of(2, GLC_COLOR);
    ASSERT_FALSE(colours.empty());
    EXPECT_FLOAT_EQ(colours[0].a, 1.0f);  // list colour first
    EXPECT_FLOAT_EQ(colours[0].b, 0.0f);
    // The pen-up start is a fully transparent vertex; then the list colour again.
    EXPECT_FLOAT_EQ(colours[1].d, 0.0f);
    EXPECT_FLOAT_EQ(colours[2].a, 1.0f);
    EXPECT_FALSE(TheJobPreview().idlePathsDrawn);
    const auto v = Of(2, GLC_VERTEX);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_FLOAT_EQ(v[1].a, 10.0f);  // 10000 µm in mm
    EXPECT_FLOAT_EQ(v[2].b, 5.0f);
    // No element uses tool 1, so its list stays empty while tool 2's is filled.
    EXPECT_TRUE(gl.List(1).empty());
    // The pen-down box is in millimetres, like the vertices.
    EXPECT_DOUBLE_EQ(TheJobPreview().view.penDown.maxX, 10.0);
    EXPECT_DOUBLE_EQ(TheJobPreview().view.penDown.minY, 0.0);
    EXPECT_TRUE(TheJobPreview().view.drawFlag[2]);
}

TEST_F(JobViewTest, IdlePathsOfA2DToolRiseToTheLiftHeightAndBack)
{
    ParamTable[P_TLIFT].value = 5000;
    ParamTable[P_WT1].value = 2500;  // tool 1 depth 2.5 mm → 2 whole mm
    // Has to be on before the build, because the lift moves are recorded as vertices and not added
    // when drawing.
    TheJobPreview().view.idlePaths = true;
    Move(0, 0, true);
    Move(1000, 0, false);
    Move(2000, 0, true);
    RebuildJobView();
    const auto v = Of(1, GLC_VERTEX);
    // Three elements give five vertices: the pen state changes twice, and each change adds one for
    // the vertical stroke.
    ASSERT_EQ(v.size(), 5u);
    // Heights are sent negated: lift -5 mm → +5, depth 2 mm → -2.
    EXPECT_FLOAT_EQ(v[0].c, 5.0f);
    EXPECT_FLOAT_EQ(v[1].c, -2.0f);
    EXPECT_FLOAT_EQ(v[2].c, -2.0f);
    EXPECT_FLOAT_EQ(v[3].c, -2.0f);  // the next pen-up point takes depth first
    EXPECT_FLOAT_EQ(v[4].c, 5.0f);
    EXPECT_TRUE(TheJobPreview().idlePathsDrawn);
}

TEST_F(JobViewTest, ToolZeroOnlyIsGreyAndItsIdlePathsStayInvisible)
{
    TheJobPreview().view.idlePaths = true;
    Move(0, 0, true, 0);
    Move(1000, 1000, false, 0);
    Move(0, 0, true, 99);
    RebuildJobView();
    EXPECT_TRUE(TheJobPreview().view.werk0Enabled);
    const auto c = Of(0, GLC_COLOR);
    ASSERT_FALSE(c.empty());
    // The grey is 192 / 255 = 0.752941.
    EXPECT_NEAR(c[0].a, 0.752941f, 1e-5);
    for (const GlCmd& k : c)
        EXPECT_TRUE(k.d == 0.0f || k.d == 1.0f) << "no grey idle path in list 0";
    // The pen goes up, down and up as in the tool 1 test, but list 0 gets no extra vertices for
    // vertical strokes and stays at three.
    EXPECT_EQ(Of(0, GLC_VERTEX).size(), 3u);
}

TEST_F(JobViewTest, CopiesRepeatTheJobAndTheFirstCopyBoxHoldsOnlyTheFirst)
{
    ParamTable[P_NUANZX].value = 2;
    ParamTable[P_NUANZY].value = 1;
    // The copies lie 50 mm apart. The job reaches x = 10, so the second copy reaches 10 + 50 = 60,
    // while the first copy's box ends at 10.
    ParamTable[P_NUDIFFX].value = 50000;
    Move(0, 0, true);
    Move(10000, 10000, false);
    RebuildJobView();
    // Two moves in each of the two copies.
    EXPECT_EQ(Of(1, GLC_VERTEX).size(), 4u);
    EXPECT_DOUBLE_EQ(TheJobPreview().view.penDown.maxX, 60.0);
    EXPECT_DOUBLE_EQ(TheJobPreview().view.firstCopy.maxX, 10.0);
    EXPECT_EQ(TheJobPreview().view.status[5], "2:1");
}

TEST_F(JobViewTest, DrillDataDrawsTenSidedDisks)
{
    ParamTable[P_SP].value = DATA_FORMAT_DRILL_LZ;
    Move(0, 0, false);
    Move(100000, 50000, false);
    RebuildJobView();
    const auto polys = Of(1, GLC_POLYGON);
    ASSERT_EQ(polys.size(), 2u);
    // Radius 0.4 % of the larger side of the pen-down box (100 mm).
    const auto v = Of(1, GLC_VERTEX);
    // Two disks of twelve vertices each. Index 12 therefore starts the second disk, whose centre
    // is at x = 100.
    ASSERT_EQ(v.size(), 24u);
    EXPECT_NEAR(v[0].a, 0.4f, 1e-5);
    EXPECT_NEAR(v[12].a - 100.0f, 0.4f, 1e-4);
}

TEST_F(JobViewTest, PowerShadingOfThe3DBuilder)
{
    ParamTable[P_SP].value = DATA_FORMAT_NC;
    // Colour mode 3 shades by power. The shade runs from white at 0 to black at maxPower, so 800
    // of 800 gives 0.0 and 0 of 800 gives 1.0.
    ParamTable[P_FARB3D].value = 3;
    ThreadJob().maxPower = 800;
    // A power element holds for the moves after it, so it has to come before the move it shades.
    Add(ELEM_POWER, 800, 0, 0, false, 1);
    // The axis bits say which coordinates the move carries: 1 is X, 2 is Y and 4 is Z, so 7 means
    // all three.
    Add(ELEM_MOVE_AXES | (7u << ELEM_AXIS_SHIFT), 1000, 0, 0, false, 1);
    Add(ELEM_POWER, 0, 0, 0, false, 1);
    Add(ELEM_MOVE_AXES | (7u << ELEM_AXIS_SHIFT), 2000, 0, 0, false, 1);
    RebuildJobView();
    const auto c = Of(1, GLC_COLOR);
    // The first colour is the list's own, and the two moves follow with one each.
    ASSERT_GE(c.size(), 3u);
    EXPECT_FLOAT_EQ(c[1].a, 0.0f);  // largest power: black
    EXPECT_FLOAT_EQ(c[2].a, 1.0f);  // power 0: white
}

TEST_F(JobViewTest, ThreeDBuilderExpandsSubprogramsAndIncrementalMoves)
{
    ParamTable[P_SP].value = DATA_FORMAT_NC;
    JobElement* sub = AllocJobElement();
    // Moves X alone. With no tool of its own, it is drawn in the list of the tool that was active
    // at the call.
    sub->kind = ELEM_MOVE_AXES | (1u << ELEM_AXIS_SHIFT);
    sub->x = 5000;
    sub->tool = -1;
    InsertJobElementAfter(SubprogramLists[3], nullptr, sub);
    Add(ELEM_MOVE_AXES | (3u << ELEM_AXIS_SHIFT), 1000, 1000, 0, false, 1);
    Add(ELEM_COORD_MODE, 0, 0, 0, false, 1);  // incremental from here
    // The x field of a call element holds the number of the subprogram list, here 3.
    Add(ELEM_CALL_SUB, 3, 0, 0, false, 1);
    Add(ELEM_CALL_SUB, 3, 0, 0, false, 1);
    RebuildJobView();
    const auto v = Of(1, GLC_VERTEX);
    ASSERT_EQ(v.size(), 3u);
    // The first move ends at x = 1 mm. Each call then adds the subprogram's 5 mm as an incremental
    // move, giving 6 and 11.
    EXPECT_FLOAT_EQ(v[1].a, 6.0f);
    EXPECT_FLOAT_EQ(v[2].a, 11.0f);
}

TEST_F(JobViewTest, RebuildLeavesThePausedRunsPlaceUntouched)
{
    ParamTable[P_SP].value = DATA_FORMAT_NC;
    Add(ELEM_MOVE_AXES | (7u << ELEM_AXIS_SHIFT), 1000, 2000, 0, false, 1);
    JobElement* second = Add(ELEM_MOVE_AXES | (7u << ELEM_AXIS_SHIFT), 3000, 2000, 0, false, 1);
    // Stands in for a run stopped at the second move. The 3-D builder walks through the same job,
    // so it must put back the cursor, the position and the coordinate mode it used on the way, or
    // the run would continue from a wrong place.
    TheRunCursor().cursor = second;
    ThreadJob().walkPosition[0] = 1000;
    ThreadJob().walkPosition[1] = 2000;
    ThreadJob().coordinatesAbsolute = 0;
    RebuildJobView();
    EXPECT_EQ(TheRunCursor().cursor, second);
    EXPECT_EQ(ThreadJob().walkPosition[0], 1000);
    EXPECT_EQ(ThreadJob().coordinatesAbsolute, 0);
}

TEST_F(JobViewTest, SampleHpglJobFitsItsExtents)
{
    ParamTable[P_SP].value = DATA_FORMAT_HPGL;
    ParamTable[P_MA].value = 1;  // 40 plotter units per mm
    KORVANT_SAMPLE(sample, "hpgl/hp2xx_acad.hp");
    RunImporter(sample.toStdString());
    ASSERT_NE(JobList, nullptr);
    // Comes before the rebuild, because the builder shifts the vertices by this reference point;
    // that is what centres the job.
    ComputeJobReferencePoint();
    RebuildJobView();
    const double f = 40.0;
    const ViewBox& b = TheJobPreview().view.penDown;
    // Extents are in plotter units and the box is in millimetres, so the extents are divided by
    // 40. The spans are compared because the reference point shifts the ends.
    EXPECT_NEAR(b.maxX - b.minX, (JobExtents.maxX - JobExtents.minX) / f, 1e-6);
    EXPECT_NEAR(b.maxY - b.minY, (JobExtents.maxY - JobExtents.minY) / f, 1e-6);
    // The job view centres the job on the origin.
    EXPECT_NEAR(b.maxX + b.minX, 0, 1e-6);
    uint64_t vertices = 0;
    for (int t = 0; t < JOB_LIST_COUNT; ++t)
        vertices += gl.VertexCount(t);
    // The view's own count must match what was really recorded, since it also decides the redraw
    // interval.
    EXPECT_EQ(TheJobPreview().view.vertexCount, vertices);
    EXPECT_GT(vertices, 100u);
}

// Remembers the size each list was given before it was filled.
class ReservingRecorder : public TGlRecorder {
public:
    size_t reserved[JOB_LIST_COUNT] = {};
    void ReserveList(size_t commands) override
    {
        // The size is noted for the list that is open at the moment. The call then goes on to the
        // recorder, so the space is really reserved.
        if (m_open >= 0)
            reserved[m_open] = commands;
        TGlRecorder::ReserveList(commands);
    }
};

// Small jobs of every builder, with the options that change what they draw.
struct SmallJob {
    const char* what;
    // A plain function pointer: the functions capture nothing and work on the test passed in. They
    // run after the lists and parameters have been cleared and add just what their case needs.
    void (*setUp)(JobViewTest& t);
};
const SmallJob kSmallJobs[] = {
    {"2-D, two tools, idle paths, 2x2 copies",
     [](JobViewTest& t) {
         TheJobPreview().view.idlePaths = true;
         ParamTable[P_NUANZX].value = ParamTable[P_NUANZY].value = 2;
         for (int i = 0; i < 50; ++i) {
             // Tools alternate between 1 and 2, and the first move of every third pair is pen-up,
             // so both lists get working and idle paths.
             t.Move(i * 1000, 0, i % 3 == 0, 1 + i % 2);
             t.Move(i * 1000, 500, false, 1 + i % 2);
         }
     }},
    {"drill data with marks",
     [](JobViewTest& t) {
         ParamTable[P_SP].value = DATA_FORMAT_DRILL_LZ;
         ParamTable[P_DJ].value = 1;
         for (int i = 0; i < 20; ++i)
             t.Move(i * 1000, i * 500, i % 2 == 0);
     }},
    {"HP-GL with Z, marks",
     [](JobViewTest& t) {
         ParamTable[P_SP].value = DATA_FORMAT_HPGL_Z3;
         ParamTable[P_DJ].value = 1;
         // Heights step through 0, -100, -200 and -300, so consecutive elements differ in depth.
         for (int i = 0; i < 20; ++i)
             t.Add(ELEM_MOVE_XY, i * 1000, 0, -(i % 4) * 100.0, i % 2 == 0, 1);
     }},
    {"3-D with depth shading, subprogram calls, moves before any tool",
     [](JobViewTest& t) {
         ParamTable[P_SP].value = DATA_FORMAT_NC;
         ParamTable[P_FARB3D].value = 1;
         for (int i = 0; i < 5; ++i) {
             JobElement* e = AllocJobElement();
             // Axis bits 5 are X and Z, so Y keeps the caller's value. Pen-up alternates with
             // pen-down.
             e->kind = ELEM_MOVE_AXES | (5u << ELEM_AXIS_SHIFT) | (i % 2 ? ELEM_FLAG_PEN_UP : 0);
             e->x = i * 700, e->z = -i * 100.0;
             e->tool = -1;
             JobElement* tail = SubprogramLists[4];
             while (tail && tail->next)
                 tail = tail->next;
             InsertJobElementAfter(SubprogramLists[4], tail, e);
         }
         // Has tool -1, so the builder meets a move before a tool is known.
         t.Add(ELEM_MOVE_AXES | (7u << ELEM_AXIS_SHIFT), 100, 100, -50, false, -1);
         t.Add(ELEM_MOVE_AXES | (7u << ELEM_AXIS_SHIFT), 900, 100, -80, false, 2);
         for (int i = 0; i < 4; ++i)
             t.Add(ELEM_CALL_SUB, 4, 0, 0, false, 1 + i % 2);
     }},
    {"3-D with marks",
     [](JobViewTest& t) {
         ParamTable[P_SP].value = DATA_FORMAT_NC;
         ParamTable[P_DJ].value = 1;
         for (int i = 0; i < 30; ++i)
             t.Add(ELEM_MOVE_AXES | (7u << ELEM_AXIS_SHIFT), i * 1000, (i % 5) * 300,
                   (i % 3) * 200.0, i % 2 == 0, 1);
     }},
};

void JobViewTest::PrepareJob(const SmallJob& job)
{
    ClearJobLists();
    ResetParamTable();
    ParamTable[P_MA].value = 3;
    // Some of the jobs switch idle paths on, so the flag is cleared before the next one sets
    // itself up.
    TheJobPreview().view.idlePaths = false;
    TheJobPreview().idlePathsDrawn = false;
    std::fill(std::begin(ThreadJob().viewToolCompile), std::end(ThreadJob().viewToolCompile), 0);
    std::fill(std::begin(ToolUsedInJob), std::end(ToolUsedInJob), 0);
    // Both tools are marked in advance, because elements placed straight into a subprogram list
    // don't pass through Add, which would mark them.
    ToolUsedInJob[1] = ThreadJob().viewToolCompile[1] = ToolUsedInJob[2] = ThreadJob().viewToolCompile[2] = 1;
    job.setUp(*this);
}

// Every builder sizes each list once from the job: the list never outgrows
// what it was given, so it is never copied while it fills.
TEST_F(JobViewTest, ListsAreSizedFromTheJobBeforeTheyAreFilled)
{
    for (const SmallJob& c : kSmallJobs) {
        SCOPED_TRACE(c.what);
        ClearJobLists();
        ResetParamTable();
        ParamTable[P_MA].value = 3;
        TheJobPreview().view.idlePaths = false;
        std::fill(std::begin(ThreadJob().viewToolCompile), std::end(ThreadJob().viewToolCompile), 0);
        std::fill(std::begin(ToolUsedInJob), std::end(ToolUsedInJob), 0);
        ToolUsedInJob[1] = ThreadJob().viewToolCompile[1] = ToolUsedInJob[2] = ThreadJob().viewToolCompile[2] = 1;
        c.setUp(*this);
        ReservingRecorder rec;
        // The sizing recorder takes over for one build. The fixture's recorder is put back right
        // after it, because this one ends with the loop pass.
        TheJobPreview().gl = &rec;
        RebuildJobView();
        TheJobPreview().gl = &gl;
        // Counts the lists that were checked, so that a build which draws nothing can't pass.
        int filled = 0;
        for (int n = 0; n < JOB_LIST_COUNT; ++n) {
            if (rec.List(n).empty())
                continue;
            ++filled;
            EXPECT_LE(rec.List(n).size(), rec.reserved[n]) << "list " << n;
            // A list that outgrew its space would have been given a larger capacity, so equal
            // numbers show that it was sized once.
            EXPECT_EQ(rec.List(n).capacity(), rec.reserved[n]) << "list " << n << " grew";
        }
        EXPECT_GT(filled, 0);
    }
}

// The loader reaches the preview only through what the view installs: with
// the view installed a loaded job's first tick builds the lists; without it
// the loader runs on and nothing is drawn.
TEST_F(JobViewTest, LoaderBuildsThePreviewThroughTheInstalledView)
{
    // The loader's mode handler must be in place before RunModeHandler can read the job.
    InstallJobLoader();
    ParamTable[P_SP].value = DATA_FORMAT_NC;
    const std::string path = WriteFile("job.nc", "G90\nG0 X1 Y1\nG1 Z-1 F600\nG1 X20 Y10\nM30\n");
    // The pass with the view comes first. The second pass clears the lists and the ready flag
    // again, so what it finds can't be left over from the first.
    for (bool installed : {true, false}) {
        SCOPED_TRACE(installed ? "view installed" : "no view");
        if (installed)
            InstallJobPreview();
        else
            InstallJobPreviewHooks({});
        gl.DeleteLists();
        TheJobPreview().listsReady = false;
        TheJobLoader().stage = 0;
        EndJobReload();
        SetJobFilePath(QString::fromStdString(path));
        Zustand(ZUSTAND_PUSH, MODE_JOB_LOADED);
        RunModeHandler(MODE_JOB_LOADED);  // reads the job
        ASSERT_EQ(TheJobLoader().stage, 1);
        // The first handler run reads the job and ends at stage 1. The build belongs to the next
        // tick, which looks for a stale preview.
        MarkPreviewStale();
        RunModeHandler(MODE_JOB_LOADED);  // the loaded job's first tick
        EXPECT_EQ(TheJobPreview().listsReady, installed);
        uint64_t vertices = 0;
        for (int n = 0; n < JOB_LIST_COUNT; ++n)
            vertices += gl.VertexCount(n);
        EXPECT_EQ(vertices > 0, installed);
        EXPECT_EQ(DrawJobPlotStep(1) != 0, installed);
        // Takes the pushed mode off again, so the next pass starts from the same mode stack.
        Zustand(ZUSTAND_POP);
    }
    // The last pass left empty hooks behind, so the view is installed again.
    InstallJobPreview();
    SetJobFilePath(QString());
    TheJobLoader().stage = 0;
}

// What a build leaves: every recorded list and the view state it sets.
struct BuildResult {
    // Copies instead of references, because the recorder is filled again by the next build.
    std::vector<std::vector<GlCmd>> lists;
    ViewBox all, penDown, firstCopy;
    uint64_t vertices;
    bool idleDrawn, listsReady, busy, timerEnabled, flat;
    std::vector<uint8_t> drawFlags;
    double originShift[2];
    std::string status[7];
};

// Takes the lists from the given recorder but the view state from the globals, so it has to run
// before another build or a reset changes them.
BuildResult TakeResult(const TGlRecorder& rec)
{
    BuildResult r;
    for (int n = 0; n < JOB_LIST_COUNT; ++n)
        r.lists.emplace_back(rec.List(n).begin(), rec.List(n).end());
    r.all = TheJobPreview().view.all, r.penDown = TheJobPreview().view.penDown, r.firstCopy = TheJobPreview().view.firstCopy;
    r.vertices = TheJobPreview().view.vertexCount;
    r.idleDrawn = TheJobPreview().idlePathsDrawn;
    r.listsReady = TheJobPreview().listsReady;
    r.busy = TheJobPreview().view.busy;
    r.timerEnabled = TheJobPreview().view.graphicsTimerEnabled;
    r.flat = TheJobPreview().view.flatJob;
    r.drawFlags.assign(std::begin(TheJobPreview().view.drawFlag), std::end(TheJobPreview().view.drawFlag));
    r.originShift[0] = TheJobPreview().view.originShift[0], r.originShift[1] = TheJobPreview().view.originShift[1];
    std::copy(std::begin(TheJobPreview().view.status), std::end(TheJobPreview().view.status), r.status);
    return r;
}

// Compares exactly, without a tolerance: the two builds do the same arithmetic on the same job, so
// a difference in the last digit already counts.
bool SameBox(const ViewBox& a, const ViewBox& b)
{
    return a.minX == b.minX && a.maxX == b.maxX && a.minY == b.minY && a.maxY == b.maxY &&
           a.minZ == b.minZ && a.maxZ == b.maxZ;
}

// Stops at the first difference, which keeps a shifted list from reporting thousands of commands.
// The ASSERTs leave this function alone; the caller carries on.
void ExpectSameLists(const BuildResult& a, const BuildResult& b)
{
    for (int n = 0; n < JOB_LIST_COUNT; ++n) {
        ASSERT_EQ(a.lists[n].size(), b.lists[n].size()) << "list " << n;
        for (size_t i = 0; i < a.lists[n].size(); ++i) {
            const GlCmd &x = a.lists[n][i], &y = b.lists[n][i];
            ASSERT_TRUE(x.op == y.op && x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d)
                << "list " << n << " command " << i;
        }
    }
}

// Compares the view state even when the lists differ, so one run shows both kinds of difference.
void ExpectSameBuild(const BuildResult& a, const BuildResult& b)
{
    ExpectSameLists(a, b);
    EXPECT_TRUE(SameBox(a.all, b.all));
    EXPECT_TRUE(SameBox(a.penDown, b.penDown));
    EXPECT_TRUE(SameBox(a.firstCopy, b.firstCopy));
    EXPECT_EQ(a.vertices, b.vertices);
    EXPECT_EQ(a.idleDrawn, b.idleDrawn);
    EXPECT_EQ(a.listsReady, b.listsReady);
    EXPECT_EQ(a.busy, b.busy);
    EXPECT_EQ(a.timerEnabled, b.timerEnabled);
    EXPECT_EQ(a.flat, b.flat);
    EXPECT_EQ(a.drawFlags, b.drawFlags);
    EXPECT_EQ(a.originShift[0], b.originShift[0]);
    EXPECT_EQ(a.originShift[1], b.originShift[1]);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(a.status[i], b.status[i]) << "status panel " << i;
}

// The build on the worker records exactly the commands of the build on the
// GUI thread and leaves the same view state, for every builder.
TEST_F(JobViewTest, WorkerBuildEqualsTheBuildOnTheGuiThread)
{
    for (const SmallJob& c : kSmallJobs) {
        SCOPED_TRACE(c.what);
        PrepareJob(c);
        TheJobZeroPoints().previewRefX = 700;  // a reference point moves every vertex
        gl.SetLineWidth(3);   // the worker's lists take the shown lists' width
        RebuildJobView();
        const BuildResult gui = TakeResult(gl);
        // The reset below clears this option, but the worker's build needs the same setting as the
        // first one.
        const bool idlePaths = TheJobPreview().view.idlePaths;
        ResetJobViewState();
        TheJobPreview().view.idlePaths = idlePaths;
        // Set to the opposite of the expected value, so the check fails unless the build writes
        // it.
        TheJobPreview().idlePathsDrawn = !gui.idleDrawn;
        TGlRecorder worker;
        worker.SetLineWidth(3);
        TheJobPreview().gl = &worker;
        StartJobViewBuild();
        EXPECT_TRUE(JobViewBuildRunning());
        // Busy stays set until the result has been taken over, which is what FinishJobViewBuild
        // does after waiting for the worker.
        EXPECT_TRUE(TheJobPreview().view.busy);
        ASSERT_TRUE(FinishJobViewBuild(true));
        EXPECT_FALSE(JobViewBuildRunning());
        TheJobPreview().gl = &gl;
        ExpectSameBuild(gui, TakeResult(worker));
        TheJobZeroPoints().previewRefX = 0;
        gl.SetLineWidth(1);
    }
}

// Whatever stops a build in flight leaves the lists shown before, the view
// usable (not busy, redrawn) and no worker behind; a rebuild on the GUI thread
// replaces it with the lists of the job as it is.
TEST_F(JobViewTest, StoppingAWorkerBuildKeepsTheShownLists)
{
    // The column jobStays tells whether JobList still has elements after the stop, and rebuilt
    // whether new lists replace the shown ones.
    const struct {
        const char* what;
        void (*stop)();
        bool jobStays;
        bool rebuilt;
    } cases[] = {
        {"cancelled", [] { CancelJobViewBuild(); }, true, false},
        {"the job is cleared", [] { ClearJobLists(); }, false, false},
        {"the job is taken away", [] { JobModel gone = TakeJobModel(); }, false, false},
        {"the job is closed", [] { CloseJob(); }, true, false},
        {"a rebuild on the GUI thread", [] { RebuildJobView(); }, true, true},
        {"a pass edits the job", [] { NormalisePower(); }, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearJobLists();
        ResetJobViewState();
        // Makes 25 copies of 20000 moves, half a million in all, so that the worker has enough to
        // do to be still at it when the build is stopped.
        ParamTable[P_NUANZX].value = ParamTable[P_NUANZY].value = 5;  // 25 copies
        AddMoves(20000);
        RebuildJobView();
        const BuildResult before = TakeResult(gl);
        // Uses tool 2, which the shown lists don't contain. List 2 therefore tells the old lists
        // from the rebuilt ones.
        Move(5000, 5000, false, 2);  // the job changes after what is shown
        StartJobViewBuild();
        c.stop();
        EXPECT_FALSE(JobViewBuildRunning());
        EXPECT_FALSE(TheJobPreview().view.busy);
        EXPECT_TRUE(TheJobPreview().view.graphicsTimerEnabled);
        if (c.rebuilt) {
            EXPECT_FALSE(gl.List(2).empty());
        } else {
            // The stopped build has added nothing, so the lists are the same, command for command,
            // as before it started.
            ExpectSameLists(before, TakeResult(gl));
        }
        EXPECT_EQ(JobList != nullptr, c.jobStays);
        // Nothing is left to take over, so even a waiting call returns false.
        EXPECT_FALSE(FinishJobViewBuild(true));
    }
}

// A view closed while its build runs takes no lists; the build still ends.
TEST_F(JobViewTest, AWorkerBuildOutlivesTheClosedViewHarmlessly)
{
    AddMoves(50000);
    StartJobViewBuild();
    // The view goes away after the start, so the finished lists have nowhere to go. The view state
    // is still updated, while the fixture's recorder stays empty.
    TheJobPreview().gl = nullptr;
    ASSERT_TRUE(FinishJobViewBuild(true));
    EXPECT_TRUE(TheJobPreview().listsReady);
    EXPECT_GT(TheJobPreview().view.vertexCount, 0u);
    for (int n = 0; n < JOB_LIST_COUNT; ++n)
        EXPECT_TRUE(gl.List(n).empty());
    TheJobPreview().gl = &gl;
}

// A generous bound: the read and the preview build of a few hundred thousand
// lines take far longer on a slow or instrumented build; the window's event
// loop must not wait for either.
TEST_F(JobViewTest, EventLoopKeepsRunningWhileALargeJobIsReadAndPreviewed)
{
    QByteArray text = "G21 G90\n";
    // The coordinates repeat within 500 by 300 mm, so the file is long while the drawing stays
    // small.
    for (int i = 0; i < 300000; ++i)
        text += QByteArray("G1 X") + QByteArray::number(i % 500) + " Y" +
                QByteArray::number((i * 7) % 300) + " Z-" + QByteArray::number(i % 3) + " F1000\n";
    text += "M30\n";
    const std::string path = WriteFile("large.nc", text);
    InstallJobLoader();
    // Both steps go to the background here. TearDown switches the view build back, and the read is
    // switched back below.
    SetJobReadInBackground(true);
    SetJobViewBuildInBackground(true);
    ParamTable[P_SP].value = DATA_FORMAT_NC;
    TheJobLoader().stage = 0;
    EndJobReload();
    SetJobFilePath(QString::fromStdString(path));
    Zustand(ZUSTAND_PUSH, MODE_JOB_LOADED);

    bool sawBuild = false;
    const EventLoopGap gap = MeasureEventLoopGap(
        [&] {
            RunModeHandler(MODE_JOB_LOADED);
            // The build can start and end between two checks at the end, so it is noted on each
            // pass.
            sawBuild = sawBuild || JobViewBuildRunning();
            // Reading and building follow each other, so each condition alone can hold too early:
            // between the two, nothing is running but the preview is still stale.
            return !JobReadRunning() && TheJobLoader().stage == 1 && !PreviewStale() && !JobViewBuildRunning();
        },
        60000);
    const qint64 longest = gap.longestMs;
    const int probes = gap.probes;
    SetJobReadInBackground(false);
    EXPECT_TRUE(sawBuild);
    EXPECT_GT(ThreadJob().elementCount, 300000);
    EXPECT_TRUE(TheJobPreview().listsReady);
    size_t vertices = 0;
    for (int n = 0; n < JOB_LIST_COUNT; ++n)
        vertices += gl.VertexCount(n);
    EXPECT_GT(vertices, 300000u);
    // More than one probe must have run, or the longest gap would say nothing.
    EXPECT_GT(probes, 1);
    EXPECT_LT(longest, gap.Bound()) << "the event loop was blocked";
    Zustand(ZUSTAND_POP);
    SetJobFilePath(QString());
    TheJobLoader().stage = 0;
}

// --- plot --------------------------------------------------------------------------

class PlotTest : public JobViewTest {
protected:
    TKoordinaten plot;
    void SetUp() override
    {
        JobViewTest::SetUp();
        // 400 pixels for 100 mm: pixel column margin + 4·x is x exactly.
        plot.resize(0, 0);
        // The margins lie on both sides and come on top of the 400 pixels, so the scale is 4
        // pixels per millimetre.
        plot.resize(400 + 2 * plot.HMargin(), 400 + 2 * plot.VMargin());
        plot.SetValues(0, 100, 0, 100, 10, 10);
        TheJobPreview().plot = &plot;
        // The loader keeps its own record of the plot's pixel size, which has to match the resized
        // plot.
        TheJobLoader().plotPixelSize[0] = plot.width();
        TheJobLoader().plotPixelSize[1] = plot.height();
    }
    // Masks out the alpha byte before comparing and counts over the whole picture, margins
    // included.
    int CountColour(QRgb c)
    {
        const QImage img = plot.Image();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += (img.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF);
        return n;
    }
    // Turns plot coordinates into the pixel positions that the mouse calls expect.
    int Px(double x) { return plot.PhysX(float(x)); }
    int Py(double y) { return plot.PhysY(float(y)); }
};

TEST_F(PlotTest, StepDrawingInTheToolColourAndDisabledToolsVanish)
{
    ParamTable[P_WF1].value = 0x00FF00;  // green
    ParamTable[P_WA1].value = 1;
    Move(10000, 10000, true);
    Move(90000, 10000, false);
    Move(90000, 90000, false);
    TheJobLoader().plotWindow = {0, 0, 100, 100, 100, 100};
    int steps = 0;
    // The first call passes 1 to start the drawing over and later calls pass 0 to go on. The loop
    // ends when a step returns 0, which makes one counted step per element.
    for (int r = 1; DrawJobPreviewStep(r); r = 0)
        ++steps;
    EXPECT_EQ(steps, 3);
    EXPECT_GT(CountColour(qRgb(0, 255, 0)), 100);

    ParamTable[P_WA1].value = 0;
    // The redraw starts afresh, so green pixels from the first drawing must be gone as well.
    for (int r = 1; DrawJobPreviewStep(r); r = 0) {
    }
    EXPECT_EQ(CountColour(qRgb(0, 255, 0)), 0);
    EXPECT_EQ(TheJobPreview().view.buttons[1].bevel, 2);  // the button still shows the tool
}

// The fit names the axes; a PRELLO machine has X upright and Y across.
TEST_F(PlotTest, TheFittedPlotNamesItsAxes)
{
    // Unit 0 gives mm and unit 2 gives inch. With prello set to 1 the two axis names change
    // places.
    struct Case {
        int32_t prello, einh;
        const char *across, *upright;
    };
    const Case cases[] = {
        {0, 0, "x [mm]", "y [mm]"},
        {0, 2, "x [inch]", "y [inch]"},
        {1, 0, "y [mm]", "x [mm]"},
    };
    Move(0, 0, false);
    Move(50000, 20000, false);
    for (const Case& c : cases) {
        ParamTable[P_PRELLO].value = c.prello;
        ParamTable[P_EINH].value = c.einh;
        FitPlotWindow();
        EXPECT_EQ(plot.XName(), c.across) << c.prello << "/" << c.einh;
        EXPECT_EQ(plot.YName(), c.upright) << c.prello << "/" << c.einh;
    }
}

TEST_F(PlotTest, ZoomTwiceThenFitReturnsToTheFittedWindow)
{
    Move(0, 0, false);
    Move(50000, 20000, false);
    FitPlotWindow();
    const PlotWindow fitted = TheJobLoader().plotWindow;
    SetPreviewMouseMode(PMM_ZOOM);
    ZoomPreview(0);
    ZoomPreview(0);
    // Each zoom halves the window, so two of them leave a quarter of the width.
    EXPECT_DOUBLE_EQ(TheJobLoader().plotWindow.width, fitted.width / 4);
    // Argument 1 goes straight back to the fitted window instead of one step, and it also ends the
    // zoom mode.
    ZoomPreview(1);
    EXPECT_DOUBLE_EQ(TheJobLoader().plotWindow.x0, fitted.x0);
    EXPECT_DOUBLE_EQ(TheJobLoader().plotWindow.width, fitted.width);
    EXPECT_EQ(TheJobPreview().mouse.mode, PMM_NONE);
}

TEST_F(PlotTest, ZoomRectangle)
{
    TheJobLoader().plotWindow = {0, 0, 100, 100, 100, 100};
    SetPreviewMouseMode(PMM_ZOOM);
    // A click without dragging changes nothing.
    PreviewMouseDown(Px(20), Py(20));
    PreviewMouseUp(Px(20), Py(20));
    EXPECT_DOUBLE_EQ(TheJobLoader().plotWindow.width, 100);
    // A tall rectangle keeps its height and widens to the plot's aspect.
    PreviewMouseDown(Px(20), Py(10));
    PreviewMouseMove(Px(30), Py(50));
    PreviewMouseUp(Px(30), Py(50));
    EXPECT_NEAR(TheJobLoader().plotWindow.y0, 10, 0.01);
    EXPECT_NEAR(TheJobLoader().plotWindow.height, 40, 0.01);
    // The rectangle is 10 wide and 40 high. The height is kept, and the width becomes 40 times the
    // plot's width over its height, growing to the right so that x0 stays 20.
    EXPECT_NEAR(TheJobLoader().plotWindow.width, 40.0 * plot.width() / plot.height(), 0.01);
    EXPECT_NEAR(TheJobLoader().plotWindow.x0, 20, 0.01);
}

TEST_F(PlotTest, SetZeroByClickMovesTheZeroPointUnderTheTool)
{
    Move(0, 0, false);
    Move(50000, 50000, false);
    ParamTable[P_UX].value = 1000;
    ParamTable[P_UY].value = 0;
    TheMachineState().machinePosX = 100000;
    TheMachineState().machinePosY = 30000;
    SetPreviewMouseMode(PMM_SET_ZERO);
    PreviewMouseDown(Px(40), Py(30));
    PreviewMouseUp(Px(40), Py(30));
    // The tool stands at 100 mm and the click was at 40 mm, so the zero point moves by 100000 -
    // 40000 = 60000. In Y both are at 30 mm and nothing moves.
    EXPECT_EQ(Param(P_UX), 1000 + 60000);
    EXPECT_EQ(Param(P_UY), 0);
    EXPECT_TRUE(ParamsChanged());
    EXPECT_TRUE(ZeroPointChangePending());
    EXPECT_EQ(TheJobPreview().mouse.mode, PMM_NONE);
}

TEST_F(PlotTest, MoveToPointNeedsAReferencedMachine)
{
    SetPreviewMouseMode(PMM_MOVE_TO);
    // A value no click here would give, so it shows that the refused click wrote nothing.
    ThePositionMove().pointX = -1;
    PreviewMouseUp(Px(40), Py(30));
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
    EXPECT_EQ(ThePositionMove().pointX, -1);
    // The mouse mode ends even when the move is refused, so the next click doesn't try again.
    EXPECT_EQ(TheJobPreview().mouse.mode, PMM_NONE);

    TheMachineState().machineReferenced = 1;
    SetPreviewMouseMode(PMM_MOVE_TO);
    PreviewMouseUp(Px(40), Py(30));
    EXPECT_EQ(TheModes().currentMode, MODE_MOVE_TO_POSITION);
    EXPECT_EQ(ThePositionMove().target, 7);
    // The click at 40 mm is handed on in micrometres.
    EXPECT_EQ(ThePositionMove().pointX, 40000);  // what the position move reads
    EXPECT_EQ(ThePositionMove().pointY, 30000);
    EXPECT_TRUE(PreviewStale());
}

TEST_F(PlotTest, InchClicksBecomeMachineMicrometres)
{
    ParamTable[P_EINH].value = 2;
    TheMachineState().machineReferenced = 1;
    SetPreviewMouseMode(PMM_MOVE_TO);
    PreviewMouseUp(Px(1), Py(2));  // the plot's world is in inches now
    // One inch is 25400 micrometres, so y = 2 gives 50800.
    EXPECT_EQ(ThePositionMove().pointX, 25400);
    EXPECT_EQ(ThePositionMove().pointY, 50800);
}

TEST_F(PlotTest, MarkersShowTheZeroPointAndTheReferencedMachine)
{
    ParamTable[P_UX].value = 20000;
    ParamTable[P_UY].value = 20000;
    TheMachineState().machinePosX = 70000;
    TheMachineState().machinePosY = 60000;
    DrawPlotMarkers();
    EXPECT_FALSE(TheJobPreview().plotMarkers.machineDrawn);
    // Without a reference the machine position means nothing, so no red marker may appear.
    EXPECT_EQ(CountColour(qRgb(255, 0, 0)), 0);
    TheMachineState().machineReferenced = 1;
    DrawPlotMarkers();
    EXPECT_TRUE(TheJobPreview().plotMarkers.machineDrawn);
    const QImage img = plot.Image();
    // The marker sits at the machine position, 70000 and 60000 micrometres, which is 70 and 60 mm
    // on the plot.
    EXPECT_EQ(img.pixel(Px(70), Py(60)) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(img.pixel(Px(20) + 1, Py(20)) & 0xFFFFFF, 0x000000u);  // the cross
}

// --- view conversions ------------------------------------------------------------

TEST_F(JobViewTest, ViewConversionsByOriginMode)
{
    ParamTable[P_UX].value = 100000;  // 100 mm
    TheJobPreview().view.firstCopy = {-30, 10, -5, 5, 0, 0};
    TheJobPreview().view.originShift[0] = 7;
    // v = 1: by NP, U = 100, Mn = -30, S = 7, H = (30 + 10) / 2 = 20.
    const struct { int np; double expected; } cases[] = {
        {0, 131}, {1, 94}, {2, 101}, {3, 81}, {4, 81}, {5, 131},
    };
    for (const auto& c : cases) {
        ParamTable[P_NP].value = c.np;
        // NP 0 and 5 give v + U - Mn = 1 + 100 + 30 = 131, NP 1 gives v + U - S = 94, NP 2 gives v
        // + U = 101, and NP 3 and 4 give v + U - H = 81.
        EXPECT_DOUBLE_EQ(ConvertViewX(1), c.expected) << c.np;
    }
    TheJobZeroPoints().viewMode = 1;
    // In view mode 1 the X value comes back unchanged, whatever the origin setting is.
    EXPECT_DOUBLE_EQ(ConvertViewX(1), 1);
    ParamTable[P_UZ].value = -2000;
    // The Z zero point is at -2 mm and is subtracted: 1 - (-2) = 3.
    EXPECT_DOUBLE_EQ(ConvertViewZ(1), 3);
    ParamTable[P_NP].value = 2;
    // Goes the other way from ConvertViewX with NP 2: the zero point is taken off, 150 - 100 = 50.
    EXPECT_DOUBLE_EQ(MachineToViewX(150), 50);
}

// --- tool buttons ------------------------------------------------------------------

TEST_F(JobViewTest, PageTenShowsToolsElevenToTwenty)
{
    TheMachineState().toolCount = 30;
    ToolUsedInJob[13] = 1;
    ParamTable[P_WF1 + 12].value = 0x804020;
    ParamTable[P_WA1 + 12].value = 1;
    // The page value is added to the button number, so button 3 stands for tool 13, whose
    // parameters lie 12 after tool 1's.
    TheJobPreview().view.toolPage = 10;
    UpdateToolButtons();
    // The colour value has red in its low byte, so 0x804020 becomes red 0x20, green 0x40 and blue
    // 0x80.
    EXPECT_EQ(TheJobPreview().view.buttons[3].color, QColor(0x20, 0x40, 0x80));
    EXPECT_EQ(TheJobPreview().view.buttons[3].bevel, 0);
    EXPECT_EQ(TheJobPreview().view.buttons[4].color, QColor(240, 240, 240));  // not used
}

TEST_F(JobViewTest, ToggleSwitchesAToolOffAndOnAndMarksItForSending)
{
    ToolUsedInJob[2] = 1;
    ParamTable[P_WF1 + 1].value = 0x0000FF;
    ParamTable[P_WA1 + 1].value = 1;
    ParamTable[P_WA1 + 1].sendFlag = 0;
    ToggleToolEnabled(2);
    EXPECT_EQ(Param(P_WA1 + 1), 0);
    EXPECT_EQ(TheJobPreview().view.drawFlag[2], 0);
    // The flag was cleared above, so it is the toggle that marks the changed parameter for the
    // controller.
    EXPECT_EQ(ParamTable[P_WA1 + 1].sendFlag, 1);
    // A tool that is switched off shows its colour in the text; switched on again, it shows it on
    // the button's face.
    EXPECT_EQ(TheJobPreview().view.buttons[2].fontColor, QColor(255, 0, 0));
    EXPECT_EQ(TheJobPreview().view.buttons[2].bevel, 2);
    ToggleToolEnabled(2);
    EXPECT_EQ(TheJobPreview().view.buttons[2].color, QColor(255, 0, 0));

    // P_WA1 belongs to tool 1. Tool 0 has no such parameter, so toggling it must leave its
    // neighbour alone.
    const int before = Param(P_WA1);
    ToggleToolEnabled(0);
    EXPECT_EQ(Param(P_WA1), before);
}

TEST_F(JobViewTest, IdlePathSwitchRebuildsTheView)
{
    Move(0, 0, true);
    Move(1000, 0, false);
    TheJobPreview().view.idlePaths = true;
    TheJobPreview().view.rebuildWanted = true;
    // The number after the last tool stands for the idle-path button. It toggles no tool but
    // carries out the wanted rebuild and clears the request.
    ToggleToolEnabled(TheMachineState().toolCount + 1);
    EXPECT_FALSE(TheJobPreview().view.rebuildWanted);
    EXPECT_TRUE(TheJobPreview().idlePathsDrawn);
    EXPECT_EQ(TheJobPreview().view.buttons[TOOL_BUTTON_LEERWEGE].color, QColor(128, 128, 128));
}

TEST_F(JobViewTest, CloseJobReturnsToIdle)
{
    // Pushed on top of the idle mode, so that closing has a mode to take off again.
    Zustand(ZUSTAND_PUSH, MODE_JOB_LOADED);
    TheJobLoader().stage = 1;
    CloseJob();
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
    EXPECT_EQ(TheJobLoader().stage, 0);
    // The view is told of the closing through the same notification path as the extents.
    EXPECT_NE(std::find(notes.begin(), notes.end(), JVC_CLOSE_JOB), notes.end());
}
} // namespace
