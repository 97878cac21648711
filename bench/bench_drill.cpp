// Drill-data import throughput in lines per second, on a generated drill
// file of two million lines as a board's drill export writes them: a header,
// then per tool a T line and its holes as fixed-width coordinates.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "BenchImport.h"
#include "BenchTemplate.h"
#include "core/ParamTable.h"
#include "job/ImportContext.h"
#include "job/JobImport.h"
#include "job/JobModel.h"
#include "job/JobReader.h"

namespace {
constexpr long kLines = 2000000;

// A board's drill export of about two million lines.
const bench_import::Input& File()
{
    static const bench_import::Input input = [] {
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> coord(0, 250000), run(50, 2000);
        std::string out = "M48\nMETRIC,TZ\n";
        long lines = 2;
        char buf[64];
        for (int t = 1; t <= 20; ++t, ++lines)
            out.append(buf, size_t(std::snprintf(buf, sizeof buf, "T%02dC%.3f\n", t, 0.2 + 0.05 * t)));
        out += "%\nG90\nG05\n";
        lines += 3;
        for (int tool = 1; lines < kLines - 1; tool = tool % 20 + 1) {
            out.append(buf, size_t(std::snprintf(buf, sizeof buf, "T%02d\n", tool)));
            ++lines;
            for (int n = run(rng); n > 0 && lines < kLines - 1; --n, ++lines)
                out.append(buf, size_t(std::snprintf(buf, sizeof buf, "X%06dY%06d\n", coord(rng), coord(rng))));
        }
        out += "M30\n";
        return bench_import::Written("generated.drl", out);
    }();
    return input;
}

void SetUpParameters()
{
    bench_template::LoadShippedParameters();
    ParamTable[P_SP].value = DATA_FORMAT_DRILL_LZ;
}

} // namespace

// The importer alone: reader, line interpretation and recording.
static void BM_DrillImport(benchmark::State& state)
{
    const bench_import::Input& file = File();
    if (file.path.empty()) {
        state.SkipWithError(file.why.c_str());
        return;
    }
    bench_import::WallTimes wall;
    for (auto _ : state) {
        SetUpParameters();
        const auto t0 = std::chrono::steady_clock::now();
        if (!OpenJobFile(file.path.c_str())) {
            bench_import::Fail(state, "drill import " + file.path, "cannot open the drill file");
            return;
        }
        PrepareImport();
        CurrentImport().importer.init(CurrentImport());
        while (CurrentImport().importer.parse(CurrentImport())) {}
        CloseJobFile();
        wall.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (ThreadJob().elementCount <= 0) {
            bench_import::Fail(state, "drill import " + file.path, "import recorded nothing");
            ClearJobLists();
            return;
        }
    }
    bench_import::ReportRates(state, file, wall);
    state.counters["elements"] = ThreadJob().elementCount;
    ClearJobLists();
}
BENCHMARK(BM_DrillImport)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// A whole load as the program does it, with the post-passes over the job.
static void BM_DrillLoad(benchmark::State& state)
{
    bench_import::RunLoad(state, File(), SetUpParameters, "drill");
}
BENCHMARK(BM_DrillLoad)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The real drill files of the shared samples, loaded whole.
static void BM_DrillSample(benchmark::State& state, const char* name)
{
    bench_import::RunLoad(state, bench_import::Sample(std::string("excellon/") + name), SetUpParameters, "drill");
}
BENCHMARK_CAPTURE(BM_DrillSample, limesdr, "gerbv_LimeSDR-RoundHoles.drl")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DrillSample, ekf2, "gerbv_ekf2_drill0.exc")->Unit(benchmark::kMillisecond)->UseRealTime();

// The first drill file 50 times over (214,651 lines), its program end kept only
// in the last copy, as the peer comparison loads it.
static void BM_DrillSampleX50(benchmark::State& state)
{
    static const bench_import::Input input =
        bench_import::Repeated("excellon/gerbv_LimeSDR-RoundHoles.drl", 50, "limesdr_x50.drl",
                               [](const std::string& line, bool last) {
                                   if (last)
                                       return true;
                                   const size_t i = line.find_first_not_of(" \t");
                                   return i == std::string::npos || line.compare(i, 3, "M30") != 0
                                       || line.find_first_not_of(" \t\r\n", i + 3) != std::string::npos;
                               });
    bench_import::RunLoad(state, input, SetUpParameters, "drill");
}
BENCHMARK(BM_DrillSampleX50)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCH_IMPORT_MAIN()
