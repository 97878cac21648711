// Loading the real ~1 M-line G-code program (a real 169k-line program six times
// over, the program end only in the last copy) through mode 1 as the window
// does it: the read on the worker thread, then the loaded mode's tick that
// builds the preview. Reports the load and preview wall times, the longest
// time the GUI event loop went without running a zero-interval timer (how long
// the window froze) over the whole load and preview, over the read alone and
// over the preview alone, the longest single step of mode 1, and the resident
// memory per element (loaded minus empty: after the first load, and after
// the job is read again while the first is shown, the storage the first
// released then kept for reuse). Under a display with OpenGL (run
// under xvfb-run -a -s "-screen 0 1280x1024x24") the preview goes into the
// graphics view's real display lists, and the frames that compile them are
// timed too (until all is compiled and the job's picture is whole, and the
// longest gap meanwhile); without one it is recorded only. Memory per element
// is given for the whole process and for its parts: the job model's storage
// and the preview's vertex buffers.
#include <benchmark/benchmark.h>

#include "BenchImport.h"
#include "BenchTemplate.h"
#include "BenchMemory.h"
#include "BenchQtMain.h"
#include "BenchView.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "components/GlSink.h"
#include "components/OpenGl.h"
#include "core/JobFile.h"
#include "core/PreviewState.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/Startup.h"
#include "job/JobImport.h"
#include "job/JobLoader.h"
#include "job/JobModel.h"
#include "ui/main/GraphicsView.h"
#include "ui/preview/JobView.h"

namespace {
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The preview of the job just read is still to be built or being built.
bool PreviewPending() { return PreviewStale() || JobViewBuildRunning(); }

// The graphics view that draws the preview when OpenGL is at hand (null: the
// preview is recorded only).
TGraphicsView* GlView()
{
    return OpenGlContextAvailable() ? bench_view::ShownGraphicsView() : nullptr;
}

void BM_LoadAndPreviewMillionLines(benchmark::State& state)
{
    bench_import::Home();
    static const bench_import::Input input = bench_import::MillionLineProgram(true);
    if (input.path.empty()) {
        state.SkipWithError(input.why.c_str());
        return;
    }
    bench_template::LoadShippedParameters();
    ParamTable[P_SP].value = DATA_FORMAT_NC;
    InstallJobLoader();
    SetJobReadInBackground(true);
    InstallJobPreview();
    SetJobViewBuildInBackground(true);
    TGraphicsView* view = GlView();
    TGlRecorder rec;
    if (!view)
        TheJobPreview().gl = &rec;
    const long rssEmptyKb = CurrentRssKb();
    double longestGapMs = 0, loadMs = 0, previewMs = 0, compileMs = 0, longestStep = 0;
    double readingGap = 0, previewGap = 0, compileGap = 0;
    long rssFirstLoadKb = -1;
    bool failed = false;
    for (auto _ : state) {
        QEventLoop loop;
        Clock::time_point t0 = Clock::now(), t1 = t0;
        bool started = false, read = false, compiling = false;
        Clock::time_point c0 = t0;
        QTimer watch;
        watch.setInterval(1);
        QTimer probe;
        probe.setInterval(0);
        Clock::time_point last = Clock::now();
        double longest = 0;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            const double gap = Ms(now - last);
            longest = std::max(longest, gap);
            if (JobReadRunning())
                readingGap = std::max(readingGap, gap);
            else if (compiling)
                compileGap = std::max(compileGap, gap);
            else if (read)
                previewGap = std::max(previewGap, gap);
            last = now;
        });
        // The window's mode tick: it starts the read (on the worker thread),
        // takes the job over when it is in and then builds the preview.
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const auto s0 = Clock::now();
            LoadJobFile();
            longestStep = std::max(longestStep, Ms(Clock::now() - s0));
            if (!started || JobReadRunning())
                return;
            if (!read) {
                read = true;
                t1 = Clock::now();
                loadMs = Ms(t1 - t0);
            }
            if (PreviewPending())
                return;
            tick.stop();
            previewMs = Ms(Clock::now() - t1);
            failed = ThreadJob().elementCount <= 0 || TheJobPreview().view.vertexCount == 0;
            if (!view) {
                // A few more probe runs, so that the gap that ends with the load is seen.
                QTimer::singleShot(20, &loop, &QEventLoop::quit);
                return;
            }
            // The view puts its lists into buffers on its uploader's thread
            // and draws the job's picture piece by piece, in frames and in
            // steps between them that it asks for itself; the event loop
            // runs between them.
            compiling = true;
            c0 = Clock::now();
            view->PanelOpenGl->update();
            watch.start();
        });
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (view->OpenGl && view->OpenGl->DrawPending())
                return;
            watch.stop();
            compiling = false;
            compileMs = Ms(Clock::now() - c0);
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
        });
        QTimer::singleShot(0, &loop, [&] {
            t0 = Clock::now();
            SetJobFilePath(QString::fromStdString(input.path));
            TheJobLoader().stage = 0;
            LoadJobFile();
            started = true;
            tick.start();
        });
        last = Clock::now();
        probe.start();
        loop.exec();
        probe.stop();
        longestGapMs = std::max(longestGapMs, longest);
        if (rssFirstLoadKb < 0)
            rssFirstLoadKb = CurrentRssKb();
        if (failed) {
            state.SkipWithError("the 1 M-line program did not load or gave no preview");
            break;
        }
    }
    const double elements = ThreadJob().elementCount;
    state.counters["lines"] = double(input.lines);
    state.counters["elements"] = elements;
    state.counters["vertices"] = double(TheJobPreview().view.vertexCount);
    state.counters["opengl"] = view ? 1 : 0;
    state.counters["load_ms"] = loadMs;
    state.counters["preview_ms"] = previewMs;
    state.counters["compile_ms"] = compileMs;
    state.counters["longest_gap_while_compiling_ms"] = compileGap;
    state.counters["longest_event_loop_gap_ms"] = longestGapMs;
    state.counters["longest_gap_while_reading_ms"] = readingGap;
    state.counters["longest_gap_while_previewing_ms"] = previewGap;
    state.counters["longest_loader_step_ms"] = longestStep;
    state.counters["peak_rss_mb"] = PeakRssKb() / 1024.0;
    state.counters["pool_mb"] = JobPoolBytes() / 1048576.0;
    state.counters["model_bytes_per_element"] = elements > 0 ? double(JobPoolBytes()) / elements : 0;
    // After the last load, which read the job again while the one before
    // was shown: the slabs that job released are kept in memory for the
    // next load and are counted here; kept_bytes_per_element says how much
    // of it they are. The first load's figure has none of them.
    state.counters["rss_bytes_per_element"] =
        elements > 0 ? double(CurrentRssKb() - rssEmptyKb) * 1024.0 / elements : 0;
    state.counters["rss_bytes_per_element_first_load"] =
        elements > 0 ? double(rssFirstLoadKb - rssEmptyKb) * 1024.0 / elements : 0;
    state.counters["kept_bytes_per_element"] = elements > 0 ? JobPoolKeptBytes() / elements : 0;
    // Where the bytes are: the job model's storage, the preview's vertex
    // buffers and what is left of its recording (none once it is in buffers).
    state.counters["model_bytes_per_element"] = elements > 0 ? JobPoolBytes() / elements : 0;
    if (view && view->OpenGl && elements > 0) {
        state.counters["preview_buffer_bytes_per_element"] = view->OpenGl->BufferBytes() / elements;
        state.counters["preview_recording_bytes_per_element"] =
            double(view->OpenGl->TotalCommands() * sizeof(GlCmd)) / elements;
    }
    if (!view)
        TheJobPreview().gl = nullptr;
    ClearJobLists();
}
BENCHMARK(BM_LoadAndPreviewMillionLines)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
} // namespace

KORVANT_QT_BENCHMARK_MAIN()
