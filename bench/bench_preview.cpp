// The job preview at size: the real ~1 M-line G-code job through the 3-D builder
// (on the GUI thread and on the worker),
// compiling a flat job of 10,000 and of 1,000,000 segments into display lists,
// and the time of one frame of the graphics view.
// The GL cases need an OpenGL context: run under
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/bench_preview
// (Mesa's software renderer); without one they are skipped.
#include <benchmark/benchmark.h>

#include "BenchImport.h"
#include "BenchMemory.h"
#include "BenchQtMain.h"
#include "BenchView.h"

#include <QApplication>

#include "components/GlSink.h"
#include "components/OpenGl.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "job/JobImport.h"
#include "job/JobModel.h"
#include "ui/preview/JobView.h"
#include "job/RunCursor.h"
#include "ui/main/GraphicsView.h"

namespace {
// A zig-zag job of `segments` pen-down moves of tool 1, in micrometres.
void MakeJob(int64_t segments)
{
    ClearJobLists();
    ResetParamTable();
    ParamTable[P_MA].value = 3;
    ParamTable[P_GRID].value = 1;
    ParamTable[P_WF1].value = 0x00FF00;
    ParamTable[P_WA1].value = 1;
    TheRunCursor().scaleX = TheRunCursor().scaleY = TheRunCursor().scaleZ = 1;
    std::fill(std::begin(ThreadJob().viewToolCompile), std::end(ThreadJob().viewToolCompile), 0);
    std::fill(std::begin(ToolUsedInJob), std::end(ToolUsedInJob), 0);
    ToolUsedInJob[1] = ThreadJob().viewToolCompile[1] = 1;
    JobElement* tail = nullptr;
    const int64_t perRow = 1000;
    for (int64_t i = 0; i <= segments; ++i) {
        JobElement* e = AllocJobElement();
        e->kind = ELEM_MOVE_XY | (i == 0 ? ELEM_FLAG_PEN_UP : 0);
        const int64_t row = i / perRow, col = i % perRow;
        e->x = double((row % 2) ? perRow - col : col) * 100;
        e->y = double(row) * 100 + (col % 2) * 50;
        e->tool = 1;
        InsertJobElementAfter(JobList, tail, e);
        tail = e;
    }
}

void BM_BuildRecorded(benchmark::State& state)
{
    MakeJob(state.range(0));
    TGlRecorder rec;
    TheJobPreview().gl = &rec;
    for (auto _ : state)
        RebuildJobView();
    TheJobPreview().gl = nullptr;
    state.counters["vertices"] = double(TheJobPreview().view.vertexCount);
    ClearJobLists();
}
BENCHMARK(BM_BuildRecorded)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

void SetUpNc()
{
    ResetParamTable();
    ParamTable[P_SP].value = DATA_FORMAT_NC;
    ParamTable[P_KR].value = 200;
    ParamTable[P_INVDINR].value = 1;
    ParamTable[P_NCFENSTER].value = 0;
}

// Loads the real ~1 M-line program as the program loads it and marks its
// tools for the preview; null (the benchmark skipped with the reason) when it
// is not at hand or its import fails.
const bench_import::Input* LoadRealJob(benchmark::State& state)
{
    bench_import::Home();
    static const bench_import::Input input = bench_import::MillionLineProgram(true);
    if (input.path.empty()) {
        state.SkipWithError(input.why.c_str());
        return nullptr;
    }
    SetUpNc();
    if (ImportJobFile(input.path.c_str()) != IMPORT_OK || ThreadJob().elementCount <= 0) {
        state.SkipWithError("import of the 1 M-line program failed");
        ClearJobLists();
        return nullptr;
    }
    for (size_t t = 0; t < JOB_TOOL_FLAGS; ++t)
        ThreadJob().viewToolCompile[t] = ToolUsedInJob[t];
    return &input;
}

// The real ~1 M-line program, loaded as the program loads it, then its preview
// built through the 3-D builder into a recorder (wall time of the build only).
void BM_BuildRealJob3D(benchmark::State& state)
{
    const bench_import::Input* loaded = LoadRealJob(state);
    if (!loaded)
        return;
    const bench_import::Input& input = *loaded;
    TGlRecorder rec;
    TheJobPreview().gl = &rec;
    const long rssBeforeKb = CurrentRssKb();
    for (auto _ : state)
        RebuildJobView();
    // What the recorded lists hold resident, and the process's peak so far
    // (the import included).
    state.counters["lists_MB"] = double(CurrentRssKb() - rssBeforeKb) / 1024.0;
    state.counters["peak_rss_MB"] = double(PeakRssKb()) / 1024.0;
    TheJobPreview().gl = nullptr;
    state.counters["lines"] = double(input.lines);
    state.counters["elements"] = ThreadJob().elementCount;
    state.counters["vertices"] = double(TheJobPreview().view.vertexCount);
    state.counters["vertices/s"] = benchmark::Counter(double(TheJobPreview().view.vertexCount) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
    ClearJobLists();
}
BENCHMARK(BM_BuildRealJob3D)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same build as the window runs it for a load: the walk on the worker
// thread, its lists then swapped in and the view state set on the GUI thread
// (wall time from the start to the lists in place).
void BM_BuildRealJob3DOnWorker(benchmark::State& state)
{
    if (!LoadRealJob(state))
        return;
    TGlRecorder rec;
    TheJobPreview().gl = &rec;
    for (auto _ : state) {
        StartJobViewBuild();
        if (!FinishJobViewBuild(true)) {
            state.SkipWithError("the worker's build was not taken over");
            break;
        }
    }
    TheJobPreview().gl = nullptr;
    state.counters["elements"] = ThreadJob().elementCount;
    state.counters["vertices"] = double(TheJobPreview().view.vertexCount);
    ClearJobLists();
}
BENCHMARK(BM_BuildRealJob3DOnWorker)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Build into the view's real lists (vertex buffers where the context has
// them): the recorded walk plus the whole upload that the first frames do.
void BM_BuildGl(benchmark::State& state)
{
    if (!OpenGlContextAvailable()) {
        state.SkipWithError("no OpenGL context (run under xvfb-run)");
        return;
    }
    MakeJob(state.range(0));
    TGraphicsView* v = bench_view::ShownGraphicsView();
    for (auto _ : state) {
        RebuildJobView();
        v->PanelOpenGl->makeCurrent();
        do
            v->OpenGl->CallList(1);  // compiles what was recorded, a frame's share at a time
        while (v->OpenGl->CompilePending());
        v->PanelOpenGl->doneCurrent();
    }
    ClearJobLists();
}
BENCHMARK(BM_BuildGl)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Frames until the lists are compiled and the job's picture is whole.
int FramesUntilWhole(TGraphicsView* v)
{
    int frames = 0;
    do {
        v->GrabFrame();
        ++frames;
    } while (v->OpenGl->DrawPending() && frames < 1000000);
    return frames;
}

// The shown view holding the benchmark's job with its picture whole; null
// (the benchmark skipped) without an OpenGL context.
TGraphicsView* ViewWithWholePicture(benchmark::State& state)
{
    if (!OpenGlContextAvailable()) {
        state.SkipWithError("no OpenGL context (run under xvfb-run)");
        return nullptr;
    }
    MakeJob(state.range(0));
    TGraphicsView* v = bench_view::ShownGraphicsView();
    RebuildJobView();
    FramesUntilWhole(v);
    return v;
}

// One frame of the view once the job's picture is whole (drawn and read back).
void BM_Frame(benchmark::State& state)
{
    TGraphicsView* v = ViewWithWholePicture(state);
    if (!v)
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(v->GrabFrame());
    ClearJobLists();
}
BENCHMARK(BM_Frame)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The job's picture drawn again after a change of the view: the frames it
// takes (each within the frame budget where the picture is drawn in pieces).
void BM_PictureAfterViewChange(benchmark::State& state)
{
    TGraphicsView* v = ViewWithWholePicture(state);
    if (!v)
        return;
    int frames = 0;
    for (auto _ : state) {
        v->State.PanX += 0.5;
        frames = FramesUntilWhole(v);
    }
    state.counters["frames"] = frames;
    state.counters["drawn_in_pieces"] = v->OpenGl->UsesJobLayer() ? 1 : 0;
    ClearJobLists();
}
BENCHMARK(BM_PictureAfterViewChange)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

KORVANT_QT_BENCHMARK_MAIN()
