// HP-GL import throughput on a generated plot of some tens of megabytes, and
// the memory the job takes per element.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "BenchImport.h"
#include "BenchTemplate.h"
#include "core/ParamTable.h"
#include "job/JobImport.h"
#include "job/JobModel.h"

namespace {
// Polylines of short strokes as a plotter driver writes them, with a circle
// and an arc now and then.
const bench_import::Input& PlotInput()
{
    static const bench_import::Input input = [] {
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> coord(0, 30000), step(-200, 200), count(2, 40);
        std::string out = "IN;SP1;";
        char buf[64];
        while (out.size() < 48u * 1024 * 1024) {
            int x = coord(rng), y = coord(rng);
            out.append(buf, size_t(std::snprintf(buf, sizeof buf, "PU%d,%d;PD", x, y)));
            const int n = count(rng);
            for (int i = 0; i < n; ++i) {
                x += step(rng);
                y += step(rng);
                out.append(buf, size_t(std::snprintf(buf, sizeof buf, i ? ",%d,%d" : "%d,%d", x, y)));
            }
            out += ";\n";
            if (n == 39)
                out.append(buf, size_t(std::snprintf(buf, sizeof buf, "CI%d;AA%d,%d,90;PU;\n", 50 + n, x + 100, y)));
        }
        return bench_import::Written("plot.hp", out);
    }();
    return input;
}

void SetUpParameters()
{
    bench_template::LoadShippedParameters();
    ParamTable[P_SP].value = DATA_FORMAT_HPGL;
}
} // namespace

static void BM_HpglImport(benchmark::State& state)
{
    bench_import::RunLoad(state, PlotInput(), SetUpParameters, "HP-GL");
}
BENCHMARK(BM_HpglImport)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The real plots of the shared samples, and a 14 MB plot of one of them 200 times.
static void BM_HpglSample(benchmark::State& state, const char* name)
{
    bench_import::RunLoad(state, bench_import::Sample(std::string("hpgl/") + name), SetUpParameters, "HP-GL");
}
BENCHMARK_CAPTURE(BM_HpglSample, acad, "hp2xx_acad.hp")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_HpglSample, inter, "hp2xx_inter.hp")->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_HpglSampleX200(benchmark::State& state)
{
    static const bench_import::Input input = bench_import::Repeated("hpgl/hp2xx_inter.hp", 200, "inter_x200.hp");
    bench_import::RunLoad(state, input, SetUpParameters, "HP-GL");
}
BENCHMARK(BM_HpglSampleX200)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCH_IMPORT_MAIN()
