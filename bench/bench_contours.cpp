// The contour optimiser's stages on large drawings, by the wall clock:
// contour search with duplicate cleaning and nesting on generated drawings of
// closed polygons (some nested) and open paths whose segments are shuffled and
// partly reversed, with and without a snap tolerance; and the tool-radius
// offsets in input vertices per second, on the tiger drawing of the shared
// samples (read through the vector importer) and on generated contours of 10
// to 10,000 vertices.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "BenchImport.h"
#include "BenchTiger.h"
#include "core/ParamTable.h"
#include "job/DataFormats.h"
#include "job/JobLoader.h"
#include "job/JobModel.h"
#include "job/VectorImport.h"
#include "job/optimiser/ContourModel.h"

namespace {

struct Seg {
    int32_t x1, y1, x2, y2;
};

void Load(ContourModel& m, const std::vector<Seg>& segs)
{
    int32_t n = 0;
    ContourSegment* head = m.segments[1];
    for (const Seg& in : segs) {
        ContourSegment* s = m.NewSegment();
        s->x1 = in.x1;
        s->y1 = in.y1;
        s->x2 = in.x2;
        s->y2 = in.y2;
        s->tool = 1;
        s->seqNo = ++n;
        s->prev = head->prev;
        s->next = head;
        head->prev->next = s;
        head->prev = s;
    }
}

// About `count` segments: polygons of 3 to 12 corners in cells of 1000 units,
// every fifth with a smaller polygon inside, and open paths; 1 in 50 segments
// twice; shuffled, half of them reversed. With `jitter` one joint in ten is
// drawn 1 to 3 units apart on the two segments that share it.
std::vector<Seg> Drawing(int64_t count, bool jitter)
{
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> corners(3, 12), pathLen(2, 10), off(-3, 3);
    std::vector<Seg> segs;
    segs.reserve(static_cast<size_t>(count * 1.05));
    const int side = static_cast<int>(std::sqrt(static_cast<double>(count) / 7)) + 1;
    auto polygon = [&](double cx, double cy, double r) {
        const int n = corners(rng);
        std::vector<std::pair<int32_t, int32_t>> p;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / n;
            const double rr = r * (0.6 + 0.4 * (rng() % 1000) / 1000.0);
            p.push_back({static_cast<int32_t>(cx + rr * std::cos(a)), static_cast<int32_t>(cy + rr * std::sin(a))});
        }
        for (int i = 0; i < n; ++i) {
            auto a = p[i], b = p[(i + 1) % n];
            Seg s{a.first, a.second, b.first, b.second};
            if (jitter && rng() % 10 == 0) {
                s.x2 += off(rng) | 1;
                s.y2 += off(rng) | 1;
            }
            segs.push_back(s);
        }
    };
    int64_t cell = 0;
    while (static_cast<int64_t>(segs.size()) < count) {
        const double cx = (cell % side) * 1000.0, cy = (cell / side) * 1000.0;
        if (cell % 6 == 5) {
            const int n = pathLen(rng);
            int32_t x = static_cast<int32_t>(cx - 300), y = static_cast<int32_t>(cy);
            for (int i = 0; i < n; ++i) {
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
        ++cell;
    }
    const size_t base = segs.size();
    for (size_t i = 0; i < base; i += 50)
        segs.push_back(segs[i]);
    std::shuffle(segs.begin(), segs.end(), rng);
    for (Seg& s : segs)
        if (rng() % 2) {
            std::swap(s.x1, s.x2);
            std::swap(s.y1, s.y2);
        }
    return segs;
}

void BM_ContourSearch(benchmark::State& state)
{
    const bool tolerance = state.range(1) != 0;
    const std::vector<Seg> segs = Drawing(state.range(0), tolerance);
    int64_t contours = 0;
    ClearAbortRequest();
    for (auto _ : state) {
        state.PauseTiming();
        {
            ContourModel m;
            m.options.unitsPerMm = 40;
            m.options.snap = tolerance ? 100 : 0;  // 4 units
            Load(m, segs);
            state.ResumeTiming();
            DeleteZeroLengthSegments(m);
            DeleteDuplicateSegments(m);
            SearchContours(m);
            StartContoursAtLongest(m);
            NumberContoursAndPaths(m);
            DetectNesting(m);
            state.PauseTiming();
            contours = m.contourCounter;
        }
        state.ResumeTiming();
    }
    state.counters["segments"] = static_cast<double>(segs.size());
    state.counters["contours"] = static_cast<double>(contours);
    state.counters["segments/s"] =
        benchmark::Counter(static_cast<double>(segs.size()) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ContourSearch)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->ArgNames({"segments", "tolerance"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Segments of the model's contours: the offsets' input vertices.
int64_t ContourVertices(const ContourModel& m)
{
    int64_t n = 0;
    for (int t = 1; t <= OPT_SLOTS; ++t)
        for (const ClosedContour* c = m.contours[t]->next; c != m.contours[t]; c = c->next) {
            const ContourSegment* s = c->first;
            do {
                ++n;
                s = s->next;
            } while (s != c->first);
        }
    return n;
}

void PrepareForOffsets(ContourModel& m, bool inside)
{
    m.options.unitsPerMm = 1000;  // 1 µm radius: an offset of one unit
    for (int t = 1; t <= OPT_SLOTS; ++t) {
        m.options.radius[t] = 1;
        m.options.inside[t] = inside ? 1 : 0;
    }
    SearchContours(m);
    StartContoursAtLongest(m);
    NumberContoursAndPaths(m);
    RemoveBowTiesAll(m);
    NumberContoursAndPaths(m);
    DetectNesting(m);
}

void RunOffsets(benchmark::State& state, const std::function<void(ContourModel&)>& fill)
{
    ClearAbortRequest();
    int64_t vertices = 0, total = 0, failed = 0;
    for (auto _ : state) {
        for (bool inside : {false, true}) {
            state.PauseTiming();
            {
                ContourModel m;
                fill(m);
                PrepareForOffsets(m, inside);
                vertices = ContourVertices(m);
                total += vertices;
                state.ResumeTiming();
                ComputeOffsetPaths(m);
                state.PauseTiming();
                failed = m.failedOffsets;
            }
            state.ResumeTiming();
        }
    }
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["failed"] = static_cast<double>(failed);
    state.counters["vertices/s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}


void BM_OffsetsTiger(benchmark::State& state)
{
    std::string why;
    const JobElement* job = bench_import::Tiger(why);
    if (!job) {
        state.SkipWithError(why.c_str());
        return;
    }
    RunOffsets(state, [job](ContourModel& m) {
        BuildSegmentsFromJob(m, job);
        NumberSegments(m);
        AssignSegmentsToTools(m);
    });
}
BENCHMARK(BM_OffsetsTiger)->Unit(benchmark::kMillisecond)->UseRealTime();

// Contours of `n` vertices: slightly uneven circles side by side, about
// 200,000 vertices in all.
void BM_OffsetsGenerated(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int contours = std::max(1, 200000 / n);
    std::mt19937 rng(99);
    std::vector<Seg> segs;
    const double r = std::max(200.0, n * 8.0);
    for (int c = 0; c < contours; ++c) {
        const double cx = c * 3 * r, cy = 0;
        std::vector<std::pair<int32_t, int32_t>> p;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / n;
            const double rr = r * (1 + 0.002 * static_cast<int>(rng() % 5));
            p.push_back({static_cast<int32_t>(cx + rr * std::cos(a)), static_cast<int32_t>(cy + rr * std::sin(a))});
        }
        for (int i = 0; i < n; ++i)
            segs.push_back({p[i].first, p[i].second, p[(i + 1) % n].first, p[(i + 1) % n].second});
    }
    RunOffsets(state, [&segs](ContourModel& m) { Load(m, segs); });
}
BENCHMARK(BM_OffsetsGenerated)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
