// Loading the real ~1 M-line G-code program (a real 169k-line program six times
// over) through mode 1 and building its preview, as the window does it: load plus
// preview time, memory, and the longest time the GUI event loop went without
// running a zero-interval timer (how long the window froze), over the whole
// load and preview and over the read alone (which runs on the worker thread),
// with the longest single step of mode 1.
#include <benchmark/benchmark.h>

#include "BenchImport.h"
#include "BenchMemory.h"
#include "BenchQtMain.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "components/GlSink.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/Startup.h"
#include "job/JobImport.h"
#include "job/JobLoader.h"
#include "job/JobModel.h"
#include "ui/preview/JobView.h"

namespace {
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_LoadAndPreviewMillionLines(benchmark::State& state)
{
    bench_import::Home();
    static const bench_import::Input input = bench_import::MillionLineProgram(true);
    if (input.path.empty()) {
        state.SkipWithError(input.why.c_str());
        return;
    }
    ResetParamTable();
    ParamTable[P_SP].value = DATA_FORMAT_NC;
    ParamTable[P_KR].value = 200;
    ParamTable[P_INVDINR].value = 1;
    ParamTable[P_NCFENSTER].value = 0;
    InstallJobLoader();
    SetJobReadInBackground(true);
    InstallJobPreview();
    TGlRecorder rec;
    g_JobGl = &rec;
    const long rssEmptyKb = CurrentRssKb();
    double longestGapMs = 0, loadMs = 0, previewMs = 0, longestStep = 0, readingGap = 0;
    bool failed = false;
    for (auto _ : state) {
        QEventLoop loop;
        Clock::time_point t0 = Clock::now();
        QTimer probe;
        probe.setInterval(0);
        Clock::time_point last = Clock::now();
        double longest = 0;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            longest = std::max(longest, Ms(now - last));
            if (JobReadRunning())
                readingGap = std::max(readingGap, Ms(now - last));
            last = now;
        });
        // The window's mode tick: it starts the read (on the worker thread)
        // and, once the job is in, the preview is built.
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const auto s0 = Clock::now();
            LoadJobFile();
            longestStep = std::max(longestStep, Ms(Clock::now() - s0));
            if (JobReadRunning())
                return;
            tick.stop();
            const auto t1 = Clock::now();
            for (size_t t = 0; t < JOB_TOOL_FLAGS; ++t)
                g_ViewToolCompile[t] = ToolUsedInJob[t];
            RebuildJobView();
            const auto t2 = Clock::now();
            loadMs = Ms(t1 - t0);
            previewMs = Ms(t2 - t1);
            failed = g_JobElementCount <= 0;
            // A few more probe runs, so that the gap that ends with the load is seen.
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
        });
        QTimer::singleShot(0, &loop, [&] {
            t0 = Clock::now();
            g_JobFileName = QString::fromStdString(input.path);
            g_LoaderStage = 0;
            tick.start();
        });
        last = Clock::now();
        probe.start();
        loop.exec();
        probe.stop();
        longestGapMs = std::max(longestGapMs, longest);
        if (failed) {
            state.SkipWithError("the 1 M-line program did not load");
            break;
        }
    }
    g_JobGl = nullptr;
    const double elements = g_JobElementCount;
    state.counters["lines"] = double(input.lines);
    state.counters["elements"] = elements;
    state.counters["load_ms"] = loadMs;
    state.counters["preview_ms"] = previewMs;
    state.counters["longest_event_loop_gap_ms"] = longestGapMs;
    state.counters["longest_loader_step_ms"] = longestStep;
    state.counters["longest_gap_while_reading_ms"] = readingGap;
    state.counters["peak_rss_mb"] = PeakRssKb() / 1024.0;
    state.counters["pool_mb"] = JobPoolBytes() / 1048576.0;
    state.counters["rss_bytes_per_element"] =
        elements > 0 ? double(CurrentRssKb() - rssEmptyKb) * 1024.0 / elements : 0;
    ClearJobLists();
}
BENCHMARK(BM_LoadAndPreviewMillionLines)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
} // namespace

KORVANT_QT_BENCHMARK_MAIN()
