// The preview builders: the job compiled once into one display list per tool,
// so that redrawing (orbit, zoom) never walks the job again.
#include "JobView.h"
#include "ProgramRoot.h"

#include <QCoreApplication>
#include <QPen>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "job/JobImport.h"
#include "job/JobLoader.h"
#include "job/JobModel.h"
#include "job/JobPreviewHooks.h"
#include "job/RunCursor.h"
#include "job/ZeroPoints.h"
#include "components/GlSink.h"
#include "components/Koordinaten.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/PreviewState.h"
#include "core/Texts.h"
#include "core/UnitConvert.h"
#include "core/Units.h"

JobPreview& TheJobPreview()
{
    return ProgramRoot::Current().Part<JobPreview>();
}

namespace {
void Notify(JobViewChange what)
{
    if (TheJobPreview().notify)
        TheJobPreview().notify(what);
}

class NullSink : public TGlSink {
public:
    void DeleteLists() override {}
    void GenLists() override {}
    void NewList(int) override {}
    void EndList(int) override {}
    void BeginLineStrip() override {}
    void BeginPolygon() override {}
    void EndPrimitive() override {}
    void Vertex(float, float, float) override {}
    void Color(float, float, float, float) override {}
};

TGlSink& Sink()
{
    static NullSink none;
    return TheJobPreview().gl ? *TheJobPreview().gl : none;
}

constexpr int PROGRESS_STEP = 3756;

enum BuilderKind { BUILD_2D, BUILD_Z, BUILD_3D };

bool IsDrillFormat(int sp) { return DataFormatDrawsHoles(sp); }

// A length in display units, by the committed unit system of the settings
// the build reads (the snapshot on the worker).
double DisplayLength(bool inch, double v) { return inch ? double(v * (1.0L / 25.4L)) : v; }
double DisplayLength(double v) { return DisplayLength(Param(P_EINH) == 2, v); }

int DrawRingInto(TGlSink& gl, bool filled, double x, double y, double z, double r,
                 const float* colour);

// Everything the walk of one build shares.
struct Build {
    BuilderKind kind;
    TGlSink& gl;
    bool collectOnly = false;  // CollectDrillExtents: boxes only
    int sp = 0;
    bool dj = false;
    bool drill = false;
    double drillR = 0;
    double sx = 1, sy = 1, sz = 1;
    uint64_t vertices = 0;
    int64_t counted = 0;
    int64_t nextProgress = PROGRESS_STEP;
    float cur[4] = {-1, -1, -1, -1};
    float list[3] = {0, 0, 0};
    double prev[3] = {0, 0, 0};
    double mark[2] = {0, 0};
    bool afterPenUp = true;
    int liftToggle = 0;
    int power = 0;
    int farb = 0;
    // What the walk found: the boxes (only the pen-down box when collecting)
    // and whether the last pen-up move was drawn visibly (-1: none seen).
    ViewBox all{}, penDown{}, firstCopy{};
    int idleDrawn = -1;
    // The view state the walk reads, taken when the build starts.
    double refX = 0, refY = 0;
    int viewMode = 0;
    bool idlePaths = false;
    int32_t maxPower = 0;
    double maxZ = 0;
    bool extentsEmpty = true;
    // Set off the GUI thread: progress goes here and the walk stops when
    // `cancel` is raised; no main tick, no run cursor.
    std::atomic<int64_t>* progress = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    bool stopped = false;

    void Color(float r, float g, float b, float a)
    {
        if (r == cur[0] && g == cur[1] && b == cur[2] && a == cur[3])
            return;
        cur[0] = r, cur[1] = g, cur[2] = b, cur[3] = a;
        gl.Color(r, g, b, a);
    }
    void Vertex(double x, double y, double z)
    {
        gl.Vertex(float(x), float(y), float(-z));
        ++vertices;
    }
};

// Copy offsets of one copy, and the zero point the walk has reached.
struct WalkPlace {
    double cx, cy, cz;    // copy offset (display units)
    double zero[4];       // zero point in mm
    double firstZero[4];
    bool firstCopy;
};

void StartZero(WalkPlace& w)
{
    const double z[4] = {Param(P_UX) * 0.001, Param(P_UY) * 0.001, Param(P_UZ) * 0.001,
                         Param(P_X4U) * 0.001};
    for (int i = 0; i < 4; ++i)
        w.zero[i] = w.firstZero[i] = z[i];
}

void TakeZeroElement(const JobElement* e, WalkPlace& w)
{
    const int n = e->tool;
    if (n < 1 || n > 6 || Param(P_USEMULTIPLE0) == 0)
        return;
    const ZeroPointValues v = WorkOffsetSet(n);
    w.zero[0] = v.x * 0.001;
    w.zero[1] = v.y * 0.001;
    w.zero[2] = v.z * 0.001;
    w.zero[3] = v.u * 0.001;
}

void CopyOffset(const Build& b, int row, int col, WalkPlace& w)
{
    if (b.viewMode > 0) {
        w.cx = DisplayLength((Param(P_UX) + double(col) * Param(P_NUDIFFX)) * 0.001);
        w.cy = DisplayLength((Param(P_UY) + double(row) * Param(P_NUDIFFY)) * 0.001);
        w.cz = DisplayLength(Param(P_UZ) * 0.001);
    } else {
        w.cx = DisplayLength(double(col) * Param(P_NUDIFFX) * 0.001);
        w.cy = DisplayLength(double(row) * Param(P_NUDIFFY) * 0.001);
        w.cz = 0;
    }
    w.firstCopy = row == 0 && col == 0;
}

// False when the walk is to stop.
bool Progress(Build& b)
{
    ++b.counted;
    if (b.counted < b.nextProgress)
        return true;
    b.nextProgress = b.counted + PROGRESS_STEP;
    if (b.progress) {
        b.progress->store(b.counted, std::memory_order_relaxed);
        if (b.cancel && b.cancel->load(std::memory_order_relaxed))
            b.stopped = true;
        return !b.stopped;
    }
    TheJobPreview().view.status[6] = std::to_string(b.counted) + " " + GetText(6, 48).toStdString();
    Notify(JVC_STATUS);
    RunJobMainTick();
    return true;
}

// The list colour of tool t.
void ListColour(int t, float rgb[3])
{
    if (t == 0) {
        rgb[0] = rgb[1] = rgb[2] = 192.0f / 255.0f;
        return;
    }
    const QColor c = ToolColor(t);
    rgb[0] = c.red() / 255.0f;
    rgb[1] = c.green() / 255.0f;
    rgb[2] = c.blue() / 255.0f;
}

// Depth shading of FARB3D 1 and 4: the strongest component stays, the others
// move by d away from the middle.
void DepthShade(const float base[3], double zRaw, int farb, double maxZ, bool extentsEmpty,
                float out[3])
{
    const double k = farb == 4 ? 2048.0 : 128.0;
    double m = maxZ;
    if (m == 0 || extentsEmpty)
        m = 1000;
    const double d = std::fabs(zRaw) * k / std::fabs(m);
    double c[3] = {base[0] * 255.0, base[1] * 255.0, base[2] * 255.0};
    int strongest = 0;
    for (int i = 1; i < 3; ++i)
        if (c[i] >= c[strongest])
            strongest = i;
    for (int i = 0; i < 3; ++i) {
        if (i == strongest)
            continue;
        c[i] = c[i] > 127 ? c[i] - d : c[i] + d;
        while (c[i] > 255)
            c[i] *= 0.1;
        if (c[i] < 0)
            c[i] = 0;
    }
    for (int i = 0; i < 3; ++i)
        out[i] = float(c[i] / 255.0);
}

void WidenBoxes(Build& b, const WalkPlace& w, double x, double y, double z, bool penUp)
{
    if (b.collectOnly) {
        if (!penUp)
            b.penDown.Add(x, y, z);
        return;
    }
    b.all.Add(x, y, z);
    if (!penUp) {
        b.penDown.Add(x, y, z);
        if (w.firstCopy)
            b.firstCopy.Add(x, y, z);
    }
}

void PenDownColour(Build& b, double zRaw)
{
    float c[3] = {b.list[0], b.list[1], b.list[2]};
    if (b.farb == 1 || b.farb == 4) {
        if (b.kind != BUILD_2D)
            DepthShade(b.list, zRaw, b.farb, b.maxZ, b.extentsEmpty, c);
    } else if ((b.farb == 2 || b.farb == 3) && b.kind == BUILD_3D) {
        const double top = b.maxPower > 0 ? b.maxPower : 10000.0;
        double g = std::min(255.0, std::trunc(b.power * 255.0 / top));
        if (b.farb == 3)
            g = 255 - g;
        c[0] = c[1] = c[2] = float(g / 255.0);
    }
    b.Color(c[0], c[1], c[2], 1);
}

void DrawMark(Build& b, double x, double y, double z)
{
    b.vertices += DrawRingInto(b.gl, false, x, y, -z, b.drillR, b.list);
    b.cur[0] = -1;  // the outline changed the colour
}

// One point of tool list t. `zRaw` is the height before display scaling (for shading).
void DrawPointOfList(Build& b, int t, const WalkPlace& w, double x, double y, double z,
                     double zRaw, bool penUp)
{
    WidenBoxes(b, w, x, y, z, penUp);
    if (b.collectOnly)
        return;
    if (!penUp) {
        PenDownColour(b, zRaw);
        if (b.drill && b.kind != BUILD_3D) {
            b.vertices += DrawRingInto(b.gl, true, x, y, -z, b.drillR, nullptr);
        } else {
            b.Vertex(x, y, z);
        }
        if (b.dj && b.kind == BUILD_3D && b.afterPenUp && (x != b.mark[0] || y != b.mark[1])) {
            DrawMark(b, x, y, z);
            b.mark[0] = x, b.mark[1] = y;
        }
        b.afterPenUp = false;
    } else {
        const bool visible = b.idlePaths && !(b.kind == BUILD_2D && t == 0);
        if (visible) {
            b.Color(0.5f, 0.5f, 0.5f, 0.5f);
            b.idleDrawn = 1;
        } else {
            b.Color(0, 0, 0, 0);
            if (!(b.kind == BUILD_2D && t == 0))
                b.idleDrawn = 0;
        }
        if (visible && b.kind == BUILD_2D && t >= 1) {
            const double lift = -Param(P_TLIFT) * 0.001 + w.cz;
            const double depth = z;
            const bool liftFirst = (b.liftToggle++ % 2) == 0;
            b.Vertex(x, y, liftFirst ? lift : depth);
            b.Vertex(x, y, liftFirst ? depth : lift);
        } else {
            b.Vertex(x, y, z);
        }
        if (b.dj) {
            const bool xyMoved = x != b.prev[0] || y != b.prev[1];
            if (b.kind == BUILD_2D && xyMoved) {
                DrawMark(b, x, y, z);
            } else if (b.kind == BUILD_Z && z > b.prev[2] &&
                       (x != b.mark[0] || y != b.mark[1])) {
                DrawMark(b, x, y, z);
                b.mark[0] = x, b.mark[1] = y;
            } else if (b.kind == BUILD_3D && z > b.prev[2] && xyMoved) {
                DrawMark(b, x, y, z);
            }
        }
        b.afterPenUp = true;
    }
    b.prev[0] = x, b.prev[1] = y, b.prev[2] = z;
}

double ZeroDiff(const WalkPlace& w, int axis)
{
    return DisplayLength(w.zero[axis] - w.firstZero[axis]);
}

// Walk of the 2-D and HP-GL-with-Z builders for tool list t (t < 0: every tool).
void Walk2D(Build& b, int t, const WalkPlace& place)
{
    WalkPlace w = place;
    StartZero(w);
    const double depthT = t >= 1 && t <= 30 ? std::trunc(Param(P_WT1 + t - 1) / 1000.0) : 0;
    for (JobElement* e = JobList; e; e = e->next) {
        if (!b.progress)
            PlaceJobCursor(e);
        if (!Progress(b))
            return;
        const uint32_t type = e->type();
        if (type == ELEM_ZERO_POINT) {
            TakeZeroElement(e, w);
            continue;
        }
        if (type != ELEM_MOVE_XY && type != ELEM_MOVE_AXES)
            continue;
        if (t >= 0) {
            const bool mine = t == 0 ? (e->tool == 0 || e->tool == 99) : e->tool == t;
            if (!mine)
                continue;
        }
        const double x = (DisplayLength(e->x) - b.refX) * b.sx + ZeroDiff(w, 0) + w.cx;
        const double y = (DisplayLength(e->y) - b.refY) * b.sy + ZeroDiff(w, 1) + w.cy;
        const double zoff = w.cz + ZeroDiff(w, 2);
        double z;
        if (b.kind == BUILD_Z)
            z = DisplayLength(e->z) * b.sz + zoff;
        else
            z = (t >= 1 ? depthT : 0) + (t >= 1 ? zoff : 0);
        DrawPointOfList(b, t, w, x, y, z, e->z, e->penUp());
    }
}

struct WalkState {
    int32_t pos[4];
    uint8_t absolute;
    int32_t incremental;
    int32_t depth;
    int32_t recording;
    SubprogramReturn stack[SUBPROGRAM_COUNT];
};

void SaveWalk(WalkState& s)
{
    std::copy(ThreadJob().walkPosition, ThreadJob().walkPosition + 4, s.pos);
    s.absolute = ThreadJob().coordinatesAbsolute;
    s.incremental = ThreadJob().incrementalAxes;
    s.depth = ThreadJob().subprogramDepth;
    s.recording = ThreadJob().recordingSubprogram;
    std::copy(ThreadJob().returnStack, ThreadJob().returnStack + SUBPROGRAM_COUNT, s.stack);
}

void RestoreWalk(const WalkState& s)
{
    std::copy(s.pos, s.pos + 4, ThreadJob().walkPosition);
    ThreadJob().coordinatesAbsolute = s.absolute;
    ThreadJob().incrementalAxes = s.incremental;
    ThreadJob().subprogramDepth = s.depth;
    ThreadJob().recordingSubprogram = s.recording;
    std::copy(s.stack, s.stack + SUBPROGRAM_COUNT, ThreadJob().returnStack);
}

// What a 3-D walk reads of the settings for every move: taken once, and
// again whenever the walk let the main tick run (on the GUI thread, where the
// settings may change meanwhile) or reached a zero-point element.
struct WalkSettings {
    bool inch = false, perAxis = false;
    double zeroDiff[3] = {};
    void Take(const WalkPlace& w)
    {
        inch = Param(P_EINH) == 2;
        perAxis = Param(P_PRELLO) != 0;
        for (int a = 0; a < 3; ++a)
            zeroDiff[a] = DisplayLength(inch, w.zero[a] - w.firstZero[a]);
    }
};

// Walk of the 3-D builder: subprograms expanded, coordinate modes applied.
void Walk3D(Build& b, int t, const WalkPlace& place)
{
    WalkPlace w = place;
    StartZero(w);
    ResetSubprogramWalk();
    // The thread's job, asked for once: the walk asks for it at every move.
    JobModel& job = ThreadJob();
    job.recordingSubprogram = 0;
    for (int a = 0; a < 4; ++a)
        job.walkPosition[a] = 0;
    job.coordinatesAbsolute = 1;
    job.incrementalAxes = 0;
    WalkSettings s;
    s.Take(w);
    int drawTool = t;
    JobElement* e = JobList;
    for (;;) {
        while (!e && job.subprogramDepth > 0)
            e = LeaveSubprogram();
        if (!e)
            break;
        if (!b.progress)
            PlaceJobCursor(e);
        const int64_t step = b.nextProgress;
        if (!Progress(b))
            return;
        if (b.nextProgress != step)
            s.Take(w);
        const uint32_t type = e->type();
        if (e->tool >= 0 && type != ELEM_ZERO_POINT)
            drawTool = e->tool;
        switch (type) {
        case ELEM_CALL_SUB: {
            bool overflow = false;
            JobElement* head = EnterSubprogram(e, overflow);
            if (overflow)
                return;
            e = head;  // an empty subprogram is left at once by the loop's head
            continue;
        }
        case ELEM_COORD_MODE: TakeCoordMode(e); break;
        case ELEM_POWER: b.power = TruncToInt32(e->x); break;
        case ELEM_ZERO_POINT:
            TakeZeroElement(e, w);
            s.Take(w);
            break;
        case ELEM_MOVE_XY:
        case ELEM_MOVE_AXES: {
            AdvanceWalkPosition(job, e, s.perAxis);
            const bool mine = t < 0 || drawTool == t || (t == 0 && drawTool == 99);
            if (!mine)
                break;
            const double x =
                (DisplayLength(s.inch, job.walkPosition[0]) - b.refX) * b.sx + s.zeroDiff[0] + w.cx;
            const double y =
                (DisplayLength(s.inch, job.walkPosition[1]) - b.refY) * b.sy + s.zeroDiff[1] + w.cy;
            const double z = DisplayLength(s.inch, job.walkPosition[2]) * b.sz + w.cz + s.zeroDiff[2];
            DrawPointOfList(b, t, w, x, y, z, job.walkPosition[2], e->penUp());
            break;
        }
        default: break;
        }
        e = e->next;
    }
}

void Walk(Build& b, int t, const WalkPlace& w)
{
    if (b.kind == BUILD_3D)
        Walk3D(b, t, w);
    else
        Walk2D(b, t, w);
}

int Copies(int index) { return std::max<int32_t>(1, Param(index)); }

// The list a tool's points go to: tools 0 and 99 share list 0; -1 none.
int ListOfTool(int tool)
{
    if (tool == 99)
        return 0;
    return tool >= 0 && tool < JOB_TOOL_FLAGS ? tool : -1;
}

// Most commands one point of list t can send: its colour and vertex, the
// second vertex of a visible lift, a drill disk, a drill mark.
uint64_t CommandsPerPoint(const Build& b, int t, bool penUp)
{
    constexpr uint64_t RING = 20;  // a ten-sided ring with its primitive breaks
    uint64_t n = 2;
    if (penUp && b.kind == BUILD_2D && t >= 1)
        n = 3;
    if (!penUp && b.drill && b.kind != BUILD_3D)
        n += RING;
    if (b.dj)
        n += RING;
    return n;
}

// Upper bound of the commands each tool list receives from one copy of the
// job, from one pass over its elements: the lists are then sized once, where
// growing by doubling copies each list and for a while holds it twice. Calls
// of the 3-D walk count their subprogram once per call (nested calls not
// followed); a list that still needs more grows as before.
void CountListCommands(const Build& b, uint64_t perList[JOB_TOOL_FLAGS])
{
    std::fill(perList, perList + JOB_TOOL_FLAGS, uint64_t(0));
    uint64_t everyList = 0;  // 3-D: points before the first tool reach every list
    auto add = [&](int tool, bool penUp) {
        const int t = ListOfTool(tool);
        if (t >= 0)
            perList[t] += CommandsPerPoint(b, t, penUp);
    };
    auto isMove = [](const JobElement* e) {
        return e->type() == ELEM_MOVE_XY || e->type() == ELEM_MOVE_AXES;
    };
    if (b.kind != BUILD_3D) {
        for (const JobElement* e = JobList; e; e = e->next)
            if (isMove(e))
                add(e->tool, e->penUp());
        return;
    }
    int drawTool = -1;
    for (const JobElement* e = JobList; e; e = e->next) {
        if (e->tool >= 0 && e->type() != ELEM_ZERO_POINT)
            drawTool = e->tool;
        if (e->type() == ELEM_CALL_SUB) {
            const int n = TruncToInt32(e->x);
            if (n < 1 || n >= SUBPROGRAM_COUNT)
                continue;
            int subTool = drawTool;
            for (const JobElement* s = SubprogramLists[n]; s; s = s->next) {
                if (s->tool >= 0 && s->type() != ELEM_ZERO_POINT)
                    subTool = s->tool;
                if (!isMove(s))
                    continue;
                if (subTool < 0)
                    everyList += CommandsPerPoint(b, 1, s->penUp());
                else
                    add(subTool, s->penUp());
            }
            continue;
        }
        if (!isMove(e))
            continue;
        if (drawTool < 0)
            everyList += CommandsPerPoint(b, 1, e->penUp());
        else
            add(drawTool, e->penUp());
    }
    for (int t = 0; t < JOB_TOOL_FLAGS; ++t)
        perList[t] += everyList;
}

// Everything a build reads, taken on the GUI thread when it starts: the
// settings, the view state the walk needs and the job's lists. The lists are
// only read; while a build runs on the worker the GUI thread keeps the job
// unchanged (a change of the job stops the build first).
struct BuildPlan {
    BuilderKind kind = BUILD_2D;
    std::vector<int32_t> settings;  // the parameter values, as Param reads them
    double sx = 1, sy = 1, sz = 1;
    double refX = 0, refY = 0;
    int viewMode = 0;
    bool idlePaths = false;
    int toolCount = 0;
    JobElement* list = nullptr;
    JobElement* subprograms[SUBPROGRAM_COUNT] = {};
    int32_t maxPower = 0;
    double maxZ = 0;
    bool extentsEmpty = true;
    uint8_t toolUsed[JOB_TOOL_FLAGS] = {};
    uint8_t compile[JOB_TOOL_FLAGS] = {};
    uint32_t edits = 0;  // the job's edit count when the plan was taken
};

// What a geometry build found, for the GUI thread to take over.
struct BuildOutcome {
    ViewBox all{}, penDown{}, firstCopy{};
    int idleDrawn = -1;
    uint64_t vertices = 0;
    bool stopped = false;
};

BuildPlan TakeBuildPlan(BuilderKind kind)
{
    BuildPlan p;
    p.kind = kind;
    p.settings.resize(PARAM_COUNT + 1);
    for (int i = 0; i <= PARAM_COUNT; ++i)
        p.settings[i] = ParamTable[i].value;
    PreviewScales(p.sx, p.sy, p.sz);
    p.refX = TheJobZeroPoints().previewRefX;
    p.refY = TheJobZeroPoints().previewRefY;
    p.viewMode = TheJobZeroPoints().viewMode;
    p.idlePaths = TheJobPreview().view.idlePaths;
    p.toolCount = TheMachineState().toolCount;
    p.list = JobList;
    std::copy(std::begin(SubprogramLists), std::end(SubprogramLists), p.subprograms);
    p.maxPower = ThreadJob().maxPower;
    p.maxZ = JobExtents.maxZ;
    p.extentsEmpty = JobExtentsEmpty();
    std::copy(std::begin(ToolUsedInJob), std::end(ToolUsedInJob), p.toolUsed);
    std::copy(std::begin(ThreadJob().viewToolCompile), std::end(ThreadJob().viewToolCompile), p.compile);
    p.edits = ThreadJob().edits;
    return p;
}

void SetupBuild(Build& b, const BuildPlan& p)
{
    b.sx = p.sx, b.sy = p.sy, b.sz = p.sz;
    b.sp = Param(P_SP);
    b.dj = Param(P_DJ) != 0;
    b.drill = IsDrillFormat(b.sp);
    b.farb = Param(P_FARB3D);
    b.refX = p.refX, b.refY = p.refY;
    b.viewMode = p.viewMode;
    b.idlePaths = p.idlePaths;
    b.maxPower = p.maxPower;
    b.maxZ = p.maxZ;
    b.extentsEmpty = p.extentsEmpty;
    b.all.Reset();
    b.penDown.Reset();
    b.firstCopy.Reset();
}

// The pen-down box of every copy (walked as the 2-D builders walk).
ViewBox CollectPenDownBox(const BuildPlan& p, TGlSink& gl)
{
    Build b{BUILD_2D, gl};
    SetupBuild(b, p);
    b.collectOnly = true;
    if (DataFormatHas(Param(P_SP), FORMAT_Z_PATH))
        b.kind = BUILD_Z;
    const int rows = Copies(P_NUANZY), cols = Copies(P_NUANZX);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            WalkPlace w{};
            CopyOffset(b, row, col, w);
            Walk2D(b, -1, w);
        }
    return b.penDown;
}

// The geometry of a build: the job walked into one list per tool of `gl`,
// the boxes and counts into `out`. Reads the settings through Param and the
// job through JobList and SubprogramLists of the calling thread; touches no
// view state, so it runs on a worker as well as on the GUI thread.
void BuildGeometry(const BuildPlan& p, TGlSink& gl, BuildOutcome& out,
                   std::atomic<int64_t>* progress, const std::atomic<bool>* cancel)
{
    Build b{p.kind, gl};
    SetupBuild(b, p);
    b.progress = progress;
    b.cancel = cancel;
    gl.DeleteLists();
    gl.GenLists();
    if (JobList) {
        if (p.kind != BUILD_3D && (b.dj || b.drill)) {
            const ViewBox box = CollectPenDownBox(p, gl);
            b.drillR = box.Empty() ? 0 : DrillMarkRadius(box.minX, box.maxX, box.minY, box.maxY);
        } else if (b.dj) {
            Build c{p.kind, gl};
            SetupBuild(c, p);
            c.collectOnly = true;
            c.progress = progress;
            c.cancel = cancel;
            WalkPlace w{};
            CopyOffset(c, 0, 0, w);
            Walk(c, -1, w);
            b.drillR = c.penDown.Empty() ? 0
                                         : DrillMarkRadius(c.penDown.minX, c.penDown.maxX,
                                                           c.penDown.minY, c.penDown.maxY);
        }
        const int rows = Copies(P_NUANZY), cols = Copies(P_NUANZX);
        const int last = std::min<int>(p.toolCount, JOB_TOOL_FLAGS - 1);
        uint64_t perList[JOB_TOOL_FLAGS];
        CountListCommands(b, perList);
        for (int t = 0; t <= last && !b.stopped; ++t) {
            if (!p.compile[t])
                continue;
            gl.NewList(t);
            gl.ReserveList(size_t(perList[t] * uint64_t(rows) * uint64_t(cols) + 8));
            gl.BeginLineStrip();
            ListColour(t, b.list);
            b.cur[0] = -1;
            b.Color(b.list[0], b.list[1], b.list[2], 1);
            b.prev[0] = b.prev[1] = b.prev[2] = 0;
            b.mark[0] = b.mark[1] = 0;
            b.afterPenUp = true;
            b.liftToggle = 0;
            for (int row = 0; row < rows && !b.stopped; ++row)
                for (int col = 0; col < cols && !b.stopped; ++col) {
                    WalkPlace w{};
                    CopyOffset(b, row, col, w);
                    Walk(b, t, w);
                }
            gl.EndPrimitive();
            gl.EndList(t);
        }
    }
    out.all = b.all;
    out.penDown = b.penDown;
    out.firstCopy = b.firstCopy;
    out.idleDrawn = b.idleDrawn;
    out.vertices = b.vertices;
    out.stopped = b.stopped;
}

// The GUI side before the geometry: busy, the graphics timer held, tool 0's button.
void BeginBuild(const BuildPlan& p)
{
    TheJobPreview().view.busy = true;
    TheJobPreview().view.graphicsTimerEnabled = false;
    Notify(JVC_BUSY);
    Notify(JVC_TIMER);
    TheJobPreview().listsReady = false;
    if (!p.list)
        return;
    if (p.toolUsed[0]) {
        TheJobPreview().view.werk0Enabled = true;
        UpdateToolButtons();
    } else {
        TheJobPreview().view.werk0Enabled = false;
        ToolButtonLook& l = TheJobPreview().view.buttons[TOOL_BUTTON_WERK0];
        l = {QColor(240, 240, 240), QColor(128, 128, 128), 2, false};
        Notify(JVC_TOOL_BUTTONS);
    }
}

// The GUI side after the geometry: the view takes the boxes, the list flags,
// the view buttons and the redraw rate.
void ApplyBuild(const BuildPlan& p, const BuildOutcome& o)
{
    TheJobPreview().view.all = o.all;
    TheJobPreview().view.penDown = o.penDown;
    TheJobPreview().view.firstCopy = o.firstCopy;
    if (o.idleDrawn >= 0)
        TheJobPreview().idlePathsDrawn = o.idleDrawn != 0;
    if (p.list) {
        if (p.viewMode == 0) {
            TheJobPreview().view.originShift[0] = -p.refX * p.sx;
            TheJobPreview().view.originShift[1] = -p.refY * p.sy;
        } else {
            TheJobPreview().view.originShift[0] = TheJobPreview().view.originShift[1] = 0;
        }
        const int last = std::min<int>(p.toolCount, JOB_TOOL_FLAGS - 1);
        for (int t = 0; t <= last; ++t) {
            TheJobPreview().view.drawFlag[t] = p.toolUsed[t];
            if (!p.compile[t])
                continue;
            TheJobPreview().view.status[6].clear();
            Notify(JVC_STATUS);
            DrawPlotMarkers();
            ClearPreviewStale();
        }
        // Flat jobs cannot be turned.
        if (!TheJobPreview().view.jobPanelOpen) {
            const ViewBox& b = TheJobPreview().view.penDown;
            TheJobPreview().view.flatJob = b.Empty() || (b.minZ == 0 && b.maxZ == 0);
            const bool ad = Param(P_AD) != 0;
            for (int i = 0; i < VB_COUNT; ++i)
                TheJobPreview().view.viewButtonEnabled[i] = !TheJobPreview().view.flatJob && (i < VB_ACENTER || ad);
            Notify(JVC_VIEW_BUTTONS);
        }
    }
    // The view fits itself to the boxes; the redraw rate follows the size.
    Notify(JVC_EXTENTS);
    TheJobPreview().view.vertexCount = o.vertices;
    TheJobPreview().view.graphicsInterval = PreviewRefreshInterval(o.vertices);
    TheJobPreview().view.graphicsTimerEnabled = true;
    Notify(JVC_TIMER);
    TheJobPreview().listsReady = true;
    TheJobPreview().view.busy = false;
    Notify(JVC_BUSY);
}

void RunBuild(BuilderKind kind)
{
    // The view may come into being on the busy notification, so the sink is
    // taken after it.
    const BuildPlan plan = TakeBuildPlan(kind);
    BeginBuild(plan);
    BuildOutcome out;
    BuildGeometry(plan, Sink(), out, nullptr, nullptr);
    ApplyBuild(plan, out);
}
} // namespace

// --- small parts -------------------------------------------------------------------

void ViewBox::Reset()
{
    minX = minY = minZ = 1000000;
    maxX = maxY = maxZ = -1000000;
}

void ViewBox::Add(double x, double y, double z)
{
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
    minZ = std::min(minZ, z), maxZ = std::max(maxZ, z);
}

QColor ToolColor(int tool)
{
    if (tool < 1 || tool > 30)
        return QColor(0, 0, 0);
    const int32_t v = Param(P_WF1 + tool - 1);
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

void PreviewScales(double& sx, double& sy, double& sz)
{
    const double f = DataUnitsPerMm();
    sx = TheRunCursor().scaleX / f;
    sy = TheRunCursor().scaleY / f;
    sz = TheRunCursor().scaleZ / f;
}

namespace {
// The ten-sided ring of a drill mark as its own primitive (the running line
// strip is ended before and started again after); `colour` is set after the
// first point when given. Returns the vertices sent.
int DrawRingInto(TGlSink& gl, bool filled, double x, double y, double z, double r,
                 const float* colour)
{
    gl.EndPrimitive();
    if (filled)
        gl.BeginPolygon();
    else
        gl.BeginLineStrip();
    int n = 0;
    for (double a = 0; a < 6.28272; a += 0.628272, ++n) {
        gl.Vertex(float(x + r * std::cos(a)), float(y + r * std::sin(a)), float(z));
        if (n == 0 && colour)
            gl.Color(colour[0], colour[1], colour[2], 1);
    }
    // Two more points close it.
    gl.Vertex(float(x + r), float(y), float(z));
    gl.Vertex(float(x + r * std::cos(0.628272)), float(y + r * std::sin(0.628272)), float(z));
    n += 2;
    gl.EndPrimitive();
    gl.BeginLineStrip();
    return n;
}
} // namespace

int DrawDisk(double x, double y, double z, double r)
{
    return DrawRingInto(Sink(), true, x, y, z, r, nullptr);
}

int DrawCircleOutline(double x, double y, double z, double r, float red, float green, float blue)
{
    const float c[3] = {red, green, blue};
    return DrawRingInto(Sink(), false, x, y, z, r, c);
}

double DrillMarkRadius(double xmin, double xmax, double ymin, double ymax)
{
    double w = std::fabs(xmax - xmin), h = std::fabs(ymax - ymin);
    if (w == 0)
        w = h;
    if (h == 0)
        h = w;
    return 0.004 * std::max(w, h);
}

int PreviewRefreshInterval(uint64_t vertices)
{
    static const struct {
        uint64_t below;
        int ms;
    } table[] = {
        {50000, 40},     {100000, 80},     {300000, 100},    {2000000, 150},   {4000000, 250},
        {6000000, 350},  {8000000, 450},   {10000000, 650},  {15000000, 750},
    };
    for (const auto& row : table)
        if (vertices < row.below)
            return row.ms;
    return 1000;
}

void CollectDrillExtents()
{
    const BuildPlan p = TakeBuildPlan(BUILD_2D);
    TheJobPreview().view.penDown = CollectPenDownBox(p, Sink());
}

void BuildJobLists2D() { RunBuild(BUILD_2D); }
void BuildJobListsZ() { RunBuild(BUILD_Z); }
void BuildJobLists3D() { RunBuild(BUILD_3D); }

namespace {
BuilderKind KindOfFormat(int sp)
{
    if (DataFormatHas(sp, FORMAT_3D))
        return BUILD_3D;
    if (DataFormatHas(sp, FORMAT_Z_PATH))
        return BUILD_Z;
    return BUILD_2D;
}

// What a rebuild does around the lists: the plot's frame and the status panels.
void FinishRebuild()
{
    if (TheJobPreview().plot && TheJobZeroPoints().viewMode != 2) {
        TKoordinaten& p = *TheJobPreview().plot;
        auto mm = [](int idx) { return float(std::trunc(Param(idx) / 1000.0)); };
        p.SetBrushStyle(Qt::NoBrush);
        p.SetPen(QPen(QColor(200, 200, 200), 4, Qt::SolidLine));
        p.Rectangle(mm(P_ABNX), mm(P_ABNY), mm(P_ABMX), mm(P_ABMY));
        p.SetPen(QPen(QColor(144, 144, 144), 1, Qt::DashLine));
        p.Rectangle(mm(P_NX), mm(P_NY), mm(P_MX), mm(P_MY));
        p.SetPen(QPen(p.Pen().color(), 1, Qt::SolidLine));
        p.update();
    }
    TheJobPreview().view.status[5] = std::to_string(Param(P_NUANZX)) + ":" + std::to_string(Param(P_NUANZY));
    TheJobPreview().view.status[3] = Param(P_SCHNENA) ? "T" : Param(P_RAENA) ? "R" : "";
    TheJobPreview().view.status[4] = std::to_string(Param(P_NCDREHEN));
    Notify(JVC_STATUS);
}

// --- the build on a worker thread ---------------------------------------------------

// One build in flight: the plan, the worker's own recorder and what it found.
struct BackgroundBuild {
    BuildPlan plan;
    TGlRecorder lists;
    BuildOutcome outcome;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::atomic<int64_t> progress{0};
    std::thread worker;
    ~BackgroundBuild()
    {
        cancel = true;
        if (worker.joinable())
            worker.join();
    }
};

// The preview's builds on a worker: one object for all they share.
struct PreviewBuilds {
    bool inBackground = false;  // the loader's rebuilds go to the worker
    std::unique_ptr<BackgroundBuild> running;
    // Raised while a worker reads the GUI thread's job; read from any thread
    // that changes a job (an import worker changes its own), so that only
    // the GUI thread's changes stop the build.
    std::atomic<bool> readingGuiJob{false};
    std::thread::id guiThread;  // the thread that installed the view; its job changes stop builds
    QTimer* poll = nullptr;     // takes a finished build over
};
PreviewBuilds& Builds()
{
    return ProgramRoot::Current().Part<PreviewBuilds>();
}
constexpr int BUILD_POLL_MS = 10;

void BuildOnWorker(BackgroundBuild& bb)
{
    // This thread reads the GUI thread's job and a copy of the settings.
    t_ParamSnapshot = bb.plan.settings.data();
    JobList = bb.plan.list;
    std::copy(std::begin(bb.plan.subprograms), std::end(bb.plan.subprograms), SubprogramLists);
    BuildGeometry(bb.plan, bb.lists, bb.outcome, &bb.progress, &bb.cancel);
    JobList = nullptr;
    std::fill(std::begin(SubprogramLists), std::end(SubprogramLists), nullptr);
    t_ParamSnapshot = nullptr;
    bb.done.store(true, std::memory_order_release);
}

std::unique_ptr<BackgroundBuild> TakeFinishedBuild(bool wait)
{
    if (!Builds().running)
        return nullptr;
    if (!wait && !Builds().running->done.load(std::memory_order_acquire))
        return nullptr;
    Builds().running->worker.join();
    Builds().readingGuiJob.store(false, std::memory_order_release);
    if (Builds().poll)
        Builds().poll->stop();
    return std::move(Builds().running);
}

void PollBackgroundBuild()
{
    if (!Builds().running)
        return;
    if (!Builds().running->done.load(std::memory_order_acquire)) {
        const int64_t n = Builds().running->progress.load(std::memory_order_relaxed);
        if (n > 0) {
            TheJobPreview().view.status[6] = std::to_string(n) + " " + GetText(6, 48).toStdString();
            Notify(JVC_STATUS);
        }
        return;
    }
    FinishJobViewBuild();
}

// The loader's rebuild: on the worker where the window asks for it.
void RebuildFromLoader()
{
    if (Builds().inBackground)
        StartJobViewBuild();
    else
        RebuildJobView();
}

void StopBuildBeforeJobChange()
{
    if (!Builds().readingGuiJob.load(std::memory_order_acquire))
        return;
    if (std::this_thread::get_id() == Builds().guiThread)
        CancelJobViewBuild();
}
} // namespace

void RebuildJobView()
{
    CancelJobViewBuild();
    JobElement* const cursor = TheRunCursor().cursor;
    WalkState walk;
    SaveWalk(walk);
    UpdatePositionButtons();
    const int sp = Param(P_SP);
    if (DataFormatHas(sp, FORMAT_3D))
        BuildJobLists3D();
    else if (DataFormatHas(sp, FORMAT_Z_PATH))
        BuildJobListsZ();
    else
        BuildJobLists2D();
    PlaceJobCursor(cursor);
    RestoreWalk(walk);
    FinishRebuild();
}

void SetJobViewBuildInBackground(bool on) { Builds().inBackground = on; }

bool JobViewBuildRunning() { return Builds().running != nullptr; }

void StartJobViewBuild()
{
    CancelJobViewBuild();
    auto* recorder = dynamic_cast<TGlRecorder*>(TheJobPreview().gl);
    // Without an event loop nothing would take the result over, and a sink
    // that is not a recorder cannot take recorded lists: build at once.
    if (!QCoreApplication::instance() || (TheJobPreview().gl && !recorder)) {
        RebuildJobView();
        return;
    }
    UpdatePositionButtons();
    auto bb = std::make_unique<BackgroundBuild>();
    bb->plan = TakeBuildPlan(KindOfFormat(Param(P_SP)));
    // The view may come into being on the busy notification: its line width
    // is known only after it.
    BeginBuild(bb->plan);
    if (auto* shown = dynamic_cast<TGlRecorder*>(TheJobPreview().gl))
        bb->lists.SetLineWidth(shown->LineWidth());
    Builds().readingGuiJob.store(true, std::memory_order_release);
    bb->worker = std::thread(BuildOnWorker, std::ref(*bb));
    Builds().running = std::move(bb);
    if (!Builds().poll) {
        Builds().poll = new QTimer(QCoreApplication::instance());
        Builds().poll->setInterval(BUILD_POLL_MS);
        QObject::connect(Builds().poll, &QTimer::timeout, PollBackgroundBuild);
    }
    Builds().poll->start();
}

bool FinishJobViewBuild(bool wait)
{
    std::unique_ptr<BackgroundBuild> bb = TakeFinishedBuild(wait);
    if (!bb)
        return false;
    if (bb->plan.edits != ThreadJob().edits) {
        // The job changed under the build: what it read is not the job now.
        bb.reset();
        RebuildJobView();
        return true;
    }
    // The finished lists replace the shown ones; a view closed meanwhile
    // takes none.
    if (auto* recorder = dynamic_cast<TGlRecorder*>(TheJobPreview().gl)) {
        recorder->DeleteLists();
        recorder->AdoptLists(bb->lists);
    }
    ApplyBuild(bb->plan, bb->outcome);
    FinishRebuild();
    return true;
}

void CancelJobViewBuild()
{
    if (!Builds().running)
        return;
    Builds().running->cancel = true;
    TakeFinishedBuild(true).reset();
    // The lists shown before stay; the view redraws them again.
    TheJobPreview().view.status[6].clear();
    TheJobPreview().view.graphicsTimerEnabled = true;
    TheJobPreview().view.busy = false;
    Notify(JVC_STATUS);
    Notify(JVC_TIMER);
    Notify(JVC_BUSY);
}

void InstallJobPreview()
{
    JobPreviewHooks hooks;
    hooks.rebuild = RebuildFromLoader;
    hooks.updateToolButtons = UpdateToolButtons;
    hooks.drawStep = DrawJobPreviewStep;
    hooks.showPlotAxes = ShowPlotAxes;
    hooks.beforeJobChange = StopBuildBeforeJobChange;
    // Only the thread that installs the view starts builds; its job changes stop them.
    Builds().guiThread = std::this_thread::get_id();
    InstallJobPreviewHooks(hooks);
}
