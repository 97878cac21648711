// Drill-data import throughput in lines per second, on a generated drill
// file of two million lines as a board's drill export writes them: a header,
// then per tool a T line and its holes as fixed-width coordinates.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>

#include "BenchImport.h"
#include "core/ParamTable.h"
#include "job/JobImport.h"
#include "job/JobModel.h"
#include "job/JobReader.h"

namespace {
constexpr long kLines = 2000000;

struct DrillFile {
    std::string path;
    long lines = 0;
    long bytes = 0;
    ~DrillFile()
    {
        if (!path.empty())
            unlink(path.c_str());
    }
};

const DrillFile& File()
{
    static DrillFile file;
    if (!file.path.empty())
        return file;
    char name[] = "/tmp/korvant_bench_drillXXXXXX";
    const int fd = mkstemp(name);
    FILE* f = fdopen(fd, "w");
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(0, 250000), run(50, 2000);
    long lines = 0, bytes = 0;
    bytes += std::fprintf(f, "M48\nMETRIC,TZ\n");
    lines += 2;
    for (int t = 1; t <= 20; ++t, ++lines)
        bytes += std::fprintf(f, "T%02dC%.3f\n", t, 0.2 + 0.05 * t);
    bytes += std::fprintf(f, "%%\nG90\nG05\n");
    lines += 3;
    for (int tool = 1; lines < kLines - 1; tool = tool % 20 + 1) {
        bytes += std::fprintf(f, "T%02d\n", tool);
        ++lines;
        for (int n = run(rng); n > 0 && lines < kLines - 1; --n, ++lines)
            bytes += std::fprintf(f, "X%06dY%06d\n", coord(rng), coord(rng));
    }
    bytes += std::fprintf(f, "M30\n");
    ++lines;
    std::fclose(f);
    file.path = name;
    file.lines = lines;
    file.bytes = bytes;
    return file;
}

void SetUpParameters()
{
    ResetParamTable();
    ParamTable[P_SP].value = DATA_FORMAT_DRILL_LZ;
    ParamTable[P_MA].value = 3;
}

void Report(benchmark::State& state, const DrillFile& file)
{
    state.counters["lines/s"] =
        benchmark::Counter(double(file.lines) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["MB/s"] =
        benchmark::Counter(double(file.bytes) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
    state.counters["lines"] = double(file.lines);
    state.counters["elements"] = g_JobElementCount;
}
} // namespace

// The importer alone: reader, line interpretation and recording.
static void BM_DrillImport(benchmark::State& state)
{
    SetUpParameters();
    const DrillFile& file = File();
    for (auto _ : state) {
        if (!OpenJobFile(file.path.c_str())) {
            state.SkipWithError("cannot open the drill file");
            return;
        }
        PrepareImport();
        g_Importer.init();
        while (g_Importer.parse()) {}
        CloseJobFile();
    }
    Report(state, file);
    ClearJobLists();
}
BENCHMARK(BM_DrillImport)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// A whole load as the program does it, with the post-passes over the job.
static void BM_DrillLoad(benchmark::State& state)
{
    SetUpParameters();
    const DrillFile& file = File();
    for (auto _ : state) {
        if (ImportJobFile(file.path.c_str()) != IMPORT_OK) {
            state.SkipWithError("import failed");
            ClearJobLists();
            return;
        }
    }
    Report(state, file);
    ClearJobLists();
}
BENCHMARK(BM_DrillLoad)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The real drill files of the shared samples, loaded whole.
static void BM_DrillSample(benchmark::State& state, const char* name)
{
    bench_import::RunLoad(state, bench_import::Sample(std::string("excellon/") + name), SetUpParameters);
}
BENCHMARK_CAPTURE(BM_DrillSample, limesdr, "gerbv_LimeSDR-RoundHoles.drl")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DrillSample, ekf2, "gerbv_ekf2_drill0.exc")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
