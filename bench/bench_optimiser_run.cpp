// A whole contour-optimiser run with every option on (cleaning, search with
// nesting, scaling, radius offsets with lead moves, parts one by one and the
// idle paths, then the file's text), stage by stage, on the tiger drawing of
// the shared samples and on a generated drawing of 100,000 segments; the
// cutting order of 10,000 to 1,000,000 drill holes from (0, 0), with the
// walk over every candidate for comparison; and the longest time the event
// loop waited during a run on the GUI thread (how long the window froze).
#include <benchmark/benchmark.h>

#include "BenchImport.h"
#include "BenchTiger.h"
#include "BenchQtMain.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "core/JobFile.h"
#include "core/ParamIndex.h"
#include "core/ParamTable.h"
#include "core/Startup.h"
#include "job/DataFormats.h"
#include "job/JobImport.h"
#include "job/JobLoader.h"
#include "job/JobModel.h"
#include "job/VectorImport.h"
#include "job/optimiser/ContourModel.h"

namespace {
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// About `count` segments as pen moves: polygons of 3 to 12 corners in cells of
// 1000 units, every fifth with a smaller one inside, and open zigzags;
// shuffled and half of them reversed, each drawn as its own lifted move and cut.
JobElementBlock GeneratedJob(int64_t count)
{
    std::mt19937 rng(4711);
    std::uniform_int_distribution<int> corners(3, 12), pathLen(2, 10);
    struct Seg {
        int32_t x1, y1, x2, y2;
    };
    std::vector<Seg> segs;
    const int side = static_cast<int>(std::sqrt(static_cast<double>(count) / 7)) + 1;
    auto polygon = [&](double cx, double cy, double r) {
        const int n = corners(rng);
        std::vector<std::pair<int32_t, int32_t>> p;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / n;
            p.push_back({static_cast<int32_t>(cx + r * std::cos(a)), static_cast<int32_t>(cy + r * std::sin(a))});
        }
        for (int i = 0; i < n; ++i)
            segs.push_back({p[i].first, p[i].second, p[(i + 1) % n].first, p[(i + 1) % n].second});
    };
    for (int64_t cell = 0; static_cast<int64_t>(segs.size()) < count; ++cell) {
        const double cx = (cell % side) * 1000.0, cy = (cell / side) * 1000.0;
        if (cell % 6 == 5) {
            int32_t x = static_cast<int32_t>(cx - 300), y = static_cast<int32_t>(cy);
            for (int i = 0, n = pathLen(rng); i < n; ++i) {
                const int32_t nx = x + 60, ny = static_cast<int32_t>(cy + (i % 2 ? 100 : -100));
                segs.push_back({x, y, nx, ny});
                x = nx;
                y = ny;
            }
        } else {
            polygon(cx, cy, 450);
            if (cell % 5 == 0)
                polygon(cx, cy, 150);
        }
    }
    std::shuffle(segs.begin(), segs.end(), rng);
    JobElementBlock job;
    for (Seg s : segs) {
        if (rng() % 2) {
            std::swap(s.x1, s.x2);
            std::swap(s.y1, s.y2);
        }
        JobElement& up = job.Add();
        JobElement& down = job.Add();
        up.kind = ELEM_MOVE_XY | ELEM_FLAG_ABSOLUTE | ELEM_FLAG_PEN_UP;
        up.x = s.x1;
        up.y = s.y1;
        down.kind = ELEM_MOVE_XY | ELEM_FLAG_ABSOLUTE;
        down.x = s.x2;
        down.y = s.y2;
        up.tool = down.tool = 1;
    }
    for (size_t i = 0; i + 1 < job.size(); ++i)
        job[i].next = &job[i + 1];
    return job;
}


// Every option of a run on: the stages in the run's order, each timed.
void SetEveryOption(OptimiserOptions& o, double unitsPerMm)
{
    o.clean = 1;
    o.search = 1;
    o.nesting = 1;
    o.scale = 1;
    o.scaleX = o.scaleY = 1100;
    o.radii = 1;
    for (int t = 1; t <= OPT_SLOTS; ++t) {
        o.radius[t] = 500;
        o.inside[t] = t % 2;
    }
    o.approach = 2000;
    o.idlePaths = 1;
    o.partsOneByOne = 1;
    o.unitsPerMm = unitsPerMm;
}

struct Stage {
    const char* name;
    std::function<void(ContourModel&)> run;
    double ms = 0;
};

std::vector<Stage> EveryStage(const JobElement* job)
{
    return {
        {"read_ms", [job](ContourModel& m) { BuildSegmentsFromJob(m, job); }},
        {"number_ms", NumberSegments},
        {"tools_ms", AssignSegmentsToTools},
        {"zero_length_ms", DeleteZeroLengthSegments},
        {"duplicates_ms", DeleteDuplicateSegments},
        {"search_ms", SearchContours},
        {"starts_ms", StartContoursAtLongest},
        {"numbering_ms", NumberContoursAndPaths},
        {"bow_ties_ms", RemoveBowTiesAll},
        {"renumbering_ms", NumberContoursAndPaths},
        {"nesting_ms", DetectNesting},
        {"scale_ms", [](ContourModel& m) { ScaleContourModel(m, m.options.scaleX, m.options.scaleY); }},
        {"offsets_ms", ComputeOffsetPaths},
        {"orient_ms", [](ContourModel& m) { OrientContours(m, false, 1); }},
        {"approach_ms", AddApproachMoves},
        {"idle_paths_ms", OptimiseIdlePaths},
        {"file_text_ms", [](ContourModel& m) { benchmark::DoNotOptimize(FormatOptimisedData(m, false, QDateTime())); }},
    };
}

void RunEveryStageTimed(benchmark::State& state, const JobElement* job, double unitsPerMm)
{
    ClearAbortRequest();
    std::vector<Stage> stages = EveryStage(job);
    int64_t segments = 0;
    for (auto _ : state) {
        ContourModel m;
        SetEveryOption(m.options, unitsPerMm);
        for (Stage& s : stages) {
            const auto start = Clock::now();
            s.run(m);
            s.ms += Ms(Clock::now() - start);
        }
        segments = m.segmentsRead;
    }
    const double n = static_cast<double>(state.iterations());
    double total = 0;
    for (const Stage& s : stages) {
        state.counters[s.name] = s.ms / n;
        total += s.ms / n;
    }
    state.counters["all_ms"] = total;
    state.counters["segments"] = static_cast<double>(segments);
}

void BM_FullRunTiger(benchmark::State& state)
{
    std::string why;
    const JobElement* job = bench_import::Tiger(why);
    if (!job) {
        state.SkipWithError(why.c_str());
        return;
    }
    RunEveryStageTimed(state, job, 40);
}
BENCHMARK(BM_FullRunTiger)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FullRunGenerated(benchmark::State& state)
{
    const JobElementBlock job = GeneratedJob(state.range(0));
    RunEveryStageTimed(state, job.data(), 40);
}
BENCHMARK(BM_FullRunGenerated)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// `count` holes at random places, cut nearest first from (0, 0).
void IdlePathsHoles(benchmark::State& state, bool walk)
{
    const int64_t count = state.range(0);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> place(0, 2000000);
    std::vector<std::pair<int32_t, int32_t>> holes(static_cast<size_t>(count));
    for (auto& h : holes)
        h = {place(rng), place(rng)};
    ClearAbortRequest();
    for (auto _ : state) {
        state.PauseTiming();
        {
            ContourModel m;
            m.options.indexFrom = walk ? INT32_MAX : 64;
            ContourSegment* head = m.segments[1];
            int32_t n = 0;
            for (auto [x, y] : holes) {
                ContourSegment* s = m.NewSegment();
                s->x1 = s->x2 = x;
                s->y1 = s->y2 = y;
                s->tool = 1;
                s->seqNo = ++n;
                s->prev = head->prev;
                s->next = head;
                head->prev->next = s;
                head->prev = s;
            }
            state.ResumeTiming();
            OptimiseIdlePaths(m);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["holes"] = static_cast<double>(count);
    state.counters["holes/s"] =
        benchmark::Counter(static_cast<double>(count) * state.iterations(), benchmark::Counter::kIsRate);
}
void BM_IdlePathsHoles(benchmark::State& state) { IdlePathsHoles(state, false); }
void BM_IdlePathsHolesWalk(benchmark::State& state) { IdlePathsHoles(state, true); }
BENCHMARK(BM_IdlePathsHoles)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdlePathsHolesWalk)->Arg(3000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Which result line the run is on: the stage a long wait belongs to.
class LineSink : public OptimiserProgressSink {
public:
    void ResetLines(const QString&) override { line = 0; }
    void ShowLine(int n, const QString&) override { line = n; }
    void ShowValue(int, const QString&) override {}
    int line = 0;
};

// The run as the dialog starts it, on the GUI thread, with a zero-interval
// timer standing in for the main tick: the longest wait between two ticks.
void BM_FullRunTickGap(benchmark::State& state)
{
    const JobElementBlock job = GeneratedJob(state.range(0));
    bench_import::Home();
    ResetParamTable();
    for (int p : {P_KMBEREINIGEN, P_KMSUCHEN, P_KMNESTING, P_KMSKALIEREN, P_KMRADIEN, P_KMLEERWEGE, P_KMEFERTIG})
        ParamTable[p].value = 1;
    ParamTable[P_KMSKALIERENX].value = ParamTable[P_KMSKALIERENY].value = 1100;
    ParamTable[P_KMANFAHR].value = 2000;
    for (int t = 0; t < OPT_SLOTS; ++t)
        ParamTable[P_KMRADIUS1 + t].value = 500;
    JobElement* saved = JobList;
    JobList = const_cast<JobElement*>(job.data());
    const QString savedName = JobFilePath();
    SetJobFilePath(QDir::temp().filePath(QStringLiteral("korvant_bench_optimiser.HPG")));
    double longest = 0, runMs = 0;
    int longestLine = 0;
    LineSink sink;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer probe;
        probe.setInterval(0);
        auto last = Clock::now();
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            if (Ms(now - last) > longest) {
                longest = Ms(now - last);
                longestLine = sink.line;
            }
            last = now;
        });
        QTimer::singleShot(0, [&] {
            last = Clock::now();
            const auto start = Clock::now();
            ClearAbortRequest();
            RunContourOptimiser(&sink);
            runMs = Ms(Clock::now() - start);
            const auto now = Clock::now();
            if (Ms(now - last) > longest) {
                longest = Ms(now - last);
                longestLine = -1;  // after the run: freeing the model
            }
            loop.quit();
        });
        probe.start();
        loop.exec();
        probe.stop();
    }
    QFile::remove(JobFilePath());
    QFile::remove(QDir::temp().filePath(QStringLiteral("korvant_bench_optimiser.OPT")));
    JobList = saved;
    SetJobFilePath(savedName);
    state.counters["run_ms"] = runMs;
    state.counters["longest_event_loop_gap_ms"] = longest;
    // The result line open when the longest wait ended (the stage's place in
    // the run's order of result lines; 0 before the first).
    state.counters["longest_gap_line"] = longestLine;
}
BENCHMARK(BM_FullRunTickGap)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same wait stage by stage, to find the stage that holds the window up.
void BM_StageTickGaps(benchmark::State& state)
{
    const JobElementBlock job = GeneratedJob(state.range(0));
    std::vector<Stage> stages = EveryStage(job.data());
    ClearAbortRequest();
    for (auto _ : state) {
        ContourModel m;
        SetEveryOption(m.options, 40);
        for (Stage& s : stages) {
            QEventLoop loop;
            QTimer probe;
            probe.setInterval(0);
            auto last = Clock::now();
            double longest = 0;
            QObject::connect(&probe, &QTimer::timeout, [&] {
                const auto now = Clock::now();
                longest = std::max(longest, Ms(now - last));
                last = now;
            });
            QTimer::singleShot(0, [&] {
                last = Clock::now();
                s.run(m);
                longest = std::max(longest, Ms(Clock::now() - last));
                loop.quit();
            });
            probe.start();
            loop.exec();
            s.ms = std::max(s.ms, longest);
        }
    }
    for (const Stage& s : stages)
        state.counters[std::string("gap_") + s.name] = s.ms;
}
BENCHMARK(BM_StageTickGaps)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

KORVANT_QT_BENCHMARK_MAIN()
