// HP-GL import throughput on a generated plot of some tens of megabytes, and
// the memory the job takes per element.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>

#include "BenchImport.h"
#include "core/ParamTable.h"
#include "job/JobImport.h"
#include "job/JobModel.h"

namespace {
// Polylines of short strokes as a plotter driver writes them, with a circle
// and an arc now and then.
const std::string& PlotFile()
{
    static std::string path;
    if (!path.empty())
        return path;
    char name[] = "/tmp/korvant_bench_hpglXXXXXX";
    const int fd = mkstemp(name);
    FILE* f = fdopen(fd, "w");
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> coord(0, 30000), step(-200, 200), count(2, 40);
    std::fputs("IN;SP1;", f);
    long bytes = 0;
    while (bytes < 48L * 1024 * 1024) {
        int x = coord(rng), y = coord(rng);
        bytes += std::fprintf(f, "PU%d,%d;PD", x, y);
        const int n = count(rng);
        for (int i = 0; i < n; ++i) {
            x += step(rng);
            y += step(rng);
            bytes += std::fprintf(f, i ? ",%d,%d" : "%d,%d", x, y);
        }
        bytes += std::fprintf(f, ";\n");
        if (n == 39)
            bytes += std::fprintf(f, "CI%d;AA%d,%d,90;PU;\n", 50 + n, x + 100, y);
    }
    std::fclose(f);
    path = name;
    return path;
}

void SetUpParameters()
{
    ResetParamTable();
    ParamTable[P_SP].value = DATA_FORMAT_HPGL;
    ParamTable[P_MA].value = 1;
    ParamTable[P_KR].value = 200;
}
} // namespace

static void BM_HpglImport(benchmark::State& state)
{
    SetUpParameters();
    const std::string& path = PlotFile();
    FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    for (auto _ : state) {
        const ImportResult r = ImportJobFile(path.c_str());
        if (r != IMPORT_OK) {
            state.SkipWithError("import failed");
            ClearJobLists();
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    state.counters["MB/s"] = benchmark::Counter(double(size) * state.iterations() / 1e6,
                                                benchmark::Counter::kIsRate);
    state.counters["elements"] = g_JobElementCount;
    state.counters["bytes/element"] = double(JobPoolBytes()) / g_JobElementCount;
    state.counters["file MB"] = size / 1e6;
}
BENCHMARK(BM_HpglImport)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The real plots of the shared samples, and a 14 MB plot of one of them 200 times.
static void BM_HpglSample(benchmark::State& state, const char* name)
{
    bench_import::RunLoad(state, bench_import::Sample(std::string("hpgl/") + name), SetUpParameters);
}
BENCHMARK_CAPTURE(BM_HpglSample, acad, "hp2xx_acad.hp")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_HpglSample, inter, "hp2xx_inter.hp")->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_HpglSampleX200(benchmark::State& state)
{
    static const bench_import::Input input = bench_import::Repeated("hpgl/hp2xx_inter.hp", 200, "inter_x200.hp");
    bench_import::RunLoad(state, input, SetUpParameters);
}
BENCHMARK(BM_HpglSampleX200)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
