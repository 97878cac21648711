// Path mode under a stream of a million short segments: a real-world job of about
// 170,000 lines, run forward and back again until a million segments have gone
// through the channel as fast as flow control allows. The benchmark drives the
// engine's cycles itself and lets the step ring execute 10 ms of step time after
// each, as the timer would, so the figures are the engine's own work per 10 ms
// cycle without the wait between cycles.
//
// Set KORVANT_MOVE_LIST to a file name to get the same move list as G-code in
// millimetres, to feed another planner for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "BenchEngine.h"
#include "EngineChannel.h"
#include "EngineCore.h"
#include "EngineInterpreters.h"
#include "EngineParams.h"
#include "MotionInterpolation.h"
#include "PathMode.h"
#include "StepRing.h"
#include "Engine.h"

namespace {

constexpr size_t SEGMENTS = 1000000;
constexpr const char* JOB = "lcnc_stellabee1.ngc";

struct Point {
    int32_t x = 0, y = 0, z = 0;
    bool operator==(const Point&) const = default;
};

std::string SamplePath(const char* name)
{
    const char* env = std::getenv("KORVANT_SAMPLES");
    const std::string dir = env && *env ? env : std::string(KORVANT_SOURCE_DIR_DEFAULT) + "/../shared/samples";
    return dir + "/gcode/" + name;
}

// The job's positions in micrometres from its modal X, Y and Z words (G20 inch,
// G21 mm); arcs count as straight moves to their end point.
std::vector<Point> LoadJobPoints()
{
    std::ifstream in(SamplePath(JOB));
    std::vector<Point> points;
    double scale = 1000;
    double pos[3] = {0, 0, 0};
    std::string line;
    while (std::getline(in, line)) {
        bool moved = false;
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i])));
            if (c == '(') {
                const size_t end = line.find(')', i);
                if (end == std::string::npos)
                    break;
                i = end;
                continue;
            }
            if (!std::strchr("GXYZ", c) || c == 0)
                continue;
            char* after = nullptr;
            const double v = std::strtod(line.c_str() + i + 1, &after);
            if (after == line.c_str() + i + 1)
                continue;
            if (c == 'G' && v == 20)
                scale = 25400;
            else if (c == 'G' && v == 21)
                scale = 1000;
            else if (c != 'G') {
                pos[c == 'X' ? 0 : c == 'Y' ? 1 : 2] = v;
                moved = true;
            }
            i = static_cast<size_t>(after - line.c_str()) - 1;
        }
        if (!moved)
            continue;
        const Point p{static_cast<int32_t>(std::lround(pos[0] * scale)), static_cast<int32_t>(std::lround(pos[1] * scale)),
                      static_cast<int32_t>(std::lround(pos[2] * scale))};
        if (points.empty() || !(points.back() == p))
            points.push_back(p);
    }
    return points;
}

// Forward, then backward, and so on: a million segments without a long jump.
const std::vector<Point>& MoveList()
{
    static const std::vector<Point> list = [] {
        const std::vector<Point> job = LoadJobPoints();
        std::vector<Point> out;
        if (job.size() < 2)
            return out;
        out.reserve(SEGMENTS + 1);
        out.push_back(job.front());
        for (bool forward = true; out.size() <= SEGMENTS; forward = !forward) {
            for (size_t k = 1; k < job.size() && out.size() <= SEGMENTS; ++k)
                out.push_back(forward ? job[k] : job[job.size() - 1 - k]);
        }
        if (const char* file = std::getenv("KORVANT_MOVE_LIST")) {
            if (FILE* f = std::fopen(file, "w")) {
                std::fputs("G21 G90 G94\n", f);
                for (const Point& p : out)
                    std::fprintf(f, "G1 X%.3f Y%.3f Z%.3f F6000\n", p.x / 1000.0, p.y / 1000.0, p.z / 1000.0);
                std::fclose(f);
            }
        }
        return out;
    }();
    return list;
}

// The path lines of the move list: speed entry 1 first, then axis-only lines
// naming the axes that change.
std::vector<std::string> PathLines()
{
    const std::vector<Point>& moves = MoveList();
    std::vector<std::string> lines;
    lines.reserve(moves.size() + 2);
    lines.push_back("G1,10000000\r");
    char text[96];
    for (size_t k = 0; k < moves.size(); ++k) {
        const Point& p = moves[k];
        if (k == 0) {
            std::snprintf(text, sizeof text, "V1,X%d,Y%d,Z%d\r", p.x, p.y, p.z);
        } else {
            const Point& q = moves[k - 1];
            std::string s;
            char field[24];
            if (p.x != q.x) {
                std::snprintf(field, sizeof field, ",X%d", p.x);
                s += field;
            }
            if (p.y != q.y) {
                std::snprintf(field, sizeof field, ",Y%d", p.y);
                s += field;
            }
            if (p.z != q.z) {
                std::snprintf(field, sizeof field, ",Z%d", p.z);
                s += field;
            }
            std::snprintf(text, sizeof text, "%s\r", s.c_str() + 1);
        }
        lines.emplace_back(text);
    }
    return lines;
}

// Fast axes and the planner bits under test.
std::vector<std::string> EngineSettings(int dy)
{
    return {"MG=60000", "MG1=60000", "MG2=60000", "MG3=60000", "DY=" + std::to_string(dy)};
}

int64_t ThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t WallNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void DrainReplies(int& errors)
{
    while (dx_comm_avail())
        errors += dx_comm_getc() == '*' ? 1 : 0;
}

// One step-clock tick's worth of steps, as the timer executes them.
void ExecuteTenMilliseconds()
{
    std::lock_guard steps(EngineStepLock());
    const int64_t until = ProcessEngine().g_StepClockMs.load() + ENGINE_TICK_MS;
    while (ProcessEngine().g_StepClockMs.load() < until)
        ExecuteSteps();
}

void StreamMillionSegments(benchmark::State& state)
{
    const std::vector<std::string> lines = PathLines();
    if (lines.size() < 2) {
        state.SkipWithError("job sample not found");
        return;
    }
    for (auto _ : state) {
        BenchEngine engine(EngineSettings(static_cast<int>(state.range(0))));
        std::unique_lock hold(EngineCycleLock());
        int errors = 0;
        dx_comm_puts("@@\r@M2\r");
        EngineCycle();
        DrainReplies(errors);
        const int32_t stepsBefore = GetEngineAxisPosition(0);
        std::vector<int64_t> cycleCpu;
        cycleCpu.reserve(lines.size() * 2);
        int64_t worstWall = 0, cycleCpuTotal = 0, stepCpuTotal = 0;
        int64_t worstCpu = 0, worstEntries = 0, busiestEntries = 0, busiestCpu = 0;
        size_t next = 0;
        const int64_t startWall = WallNs();
        for (;;) {
            while (next < lines.size() && !ChannelThrottled())
                dx_comm_puts(lines[next++].c_str());
            const uint32_t queuedBefore = QueuedEntries();
            const int64_t c0 = ThreadCpuNs(), w0 = WallNs();
            EngineCycle();
            const int64_t w1 = WallNs(), c1 = ThreadCpuNs();
            const int64_t queued = int64_t(QueuedEntries()) - queuedBefore;
            if (cycleCpu.empty() || c1 - c0 > worstCpu) {
                worstCpu = c1 - c0;
                worstEntries = queued;
            }
            if (queued > busiestEntries) {
                busiestEntries = queued;
                busiestCpu = c1 - c0;
            }
            ExecuteTenMilliseconds();
            const int64_t c2 = ThreadCpuNs();
            cycleCpu.push_back(c1 - c0);
            cycleCpuTotal += c1 - c0;
            stepCpuTotal += c2 - c1;
            worstWall = std::max(worstWall, w1 - w0);
            DrainReplies(errors);
            if (next == lines.size() && !CommandAvailable() && ProcessEngine().g_PathState == PATH_IDLE && !IsMoving())
                break;
        }
        const double wallSeconds = double(WallNs() - startWall) / 1e9;
        std::sort(cycleCpu.begin(), cycleCpu.end());
        const size_t n = cycleCpu.size();
        const double segments = double(lines.size() - 2);
        state.counters["segments"] = segments;
        state.counters["cycles"] = double(n);
        state.counters["errors"] = errors;
        state.counters["cycle_worst_cpu_us"] = double(cycleCpu.back()) / 1000.0;
        state.counters["cycle_p999_cpu_us"] = double(cycleCpu[std::min(n - 1, n * 999 / 1000)]) / 1000.0;
        state.counters["cycle_mean_cpu_us"] = double(cycleCpuTotal) / double(n) / 1000.0;
        // On a shared machine the single worst figure is often a cycle that was
        // descheduled; the entries it queued tell whether it had work to do.
        state.counters["cycle_worst_entries_queued"] = double(worstEntries);
        state.counters["cycle_p9999_cpu_us"] = double(cycleCpu[std::min(n - 1, n * 9999 / 10000)]) / 1000.0;
        state.counters["busiest_cycle_entries"] = double(busiestEntries);
        state.counters["busiest_cycle_cpu_us"] = double(busiestCpu) / 1000.0;
        state.counters["cycle_worst_wall_us"] = double(worstWall) / 1000.0;
        state.counters["segments_per_cpu_s"] = segments / (double(cycleCpuTotal) / 1e9);
        state.counters["segments_per_cpu_s_with_steps"] = segments / (double(cycleCpuTotal + stepCpuTotal) / 1e9);
        state.counters["x_end_steps"] = GetEngineAxisPosition(0) - stepsBefore;
        state.counters["run_s"] = wallSeconds;
    }
}

// The generator alone on the same segments, one FahreRelativ per segment
// (planners and step emission), the ring dropped whenever it fills. The second
// argument stretches every segment by that factor: the same corners with twice
// the steps, so that 2 x (time at 1) - (time at 2) is the planning share of a
// segment without its steps.
void FahreRelativPerSegment(benchmark::State& state)
{
    const std::vector<Point>& moves = MoveList();
    if (moves.size() < 2) {
        state.SkipWithError("job sample not found");
        return;
    }
    BenchEngine engine(EngineSettings(static_cast<int>(state.range(0))));
    std::unique_lock hold(EngineCycleLock());
    dx_comm_puts("@@\r@M2\r");
    EngineCycle();

    size_t k = 1;
    int64_t steps = 0;
    for (auto _ : state) {
        const Point& p = moves[k];
        const Point& q = moves[k - 1];
        const int32_t stretch = static_cast<int32_t>(state.range(1));
        int32_t d[4] = {(p.x - q.x) * stretch, (p.y - q.y) * stretch, (p.z - q.z) * stretch, 0};
        steps += std::max({std::abs(d[0]), std::abs(d[1]), std::abs(d[2])});
        ProcessEngine().g_SpeedIndex = 0;
        FahreRelativ(&d[0], &d[1], &d[2], &d[3], 1);
        if (QueuedEntries() > 60000) {
            state.PauseTiming();
            DiscardSteps();
            state.ResumeTiming();
        }
        k = k + 1 < moves.size() ? k + 1 : 1;
    }
    state.counters["steps_per_segment"] = double(steps) / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
}

// The emission cost of one step, from one long move.
void FahreRelativPerStep(benchmark::State& state)
{
    BenchEngine engine(EngineSettings(0));
    std::unique_lock hold(EngineCycleLock());
    dx_comm_puts("@@\r@M2\r");
    EngineCycle();
    constexpr int32_t LENGTH = 60000;
    for (auto _ : state) {
        int32_t d[4] = {LENGTH, LENGTH / 3, 0, 0};
        ProcessEngine().g_SpeedIndex = 0;
        FahreRelativ(&d[0], &d[1], &d[2], &d[3], 1);
        state.PauseTiming();
        DiscardSteps();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * LENGTH);
}

} // namespace

// DY 0: no planner; 2: corner radius; 4: Z-rotation radius; 32: axis acceleration.
// The job's Z is no rotary axis: with DY 4 its Z steps read as large turns and
// most segments crawl, so the stream runs without that planner.
BENCHMARK(StreamMillionSegments)->Arg(0)->Arg(2)->Arg(32)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(FahreRelativPerSegment)->ArgsProduct({{0, 2, 4, 32}, {1, 2}});
BENCHMARK(FahreRelativPerStep);

BENCHMARK_MAIN();
