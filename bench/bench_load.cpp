// Loading a G-code job of one million lines through mode 1: load time, peak
// memory and the longest gap between two main ticks run during the load.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "BenchMemory.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/Startup.h"
#include "job/JobImport.h"
#include "job/JobLoader.h"
#include "job/JobModel.h"

namespace {
using Clock = std::chrono::steady_clock;
Clock::time_point g_LastTick;
double g_LongestGapMs = 0;

void Tick()
{
    const auto now = Clock::now();
    g_LongestGapMs = std::max(g_LongestGapMs,
                              std::chrono::duration<double, std::milli>(now - g_LastTick).count());
    g_LastTick = now;
}

void BM_LoadMillionLines(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/big.nc").toStdString();
    {
        FILE* f = std::fopen(path.c_str(), "w");
        for (int i = 0; i < 1000000; ++i)
            std::fprintf(f, "G1 X%d.%03d Y%d Z-%d F1200\n", i % 500, i % 1000, (i / 500) % 300, i % 3);
        std::fclose(f);
    }
    ResetParamTable();
    ParamTable[P_SP].value = DATA_FORMAT_NC;
    InstallJobLoader();
    g_JobMainTick = Tick;
    for (auto _ : state) {
        g_JobFileName = QString::fromStdString(path);
        g_LoaderStage = 0;
        g_LongestGapMs = 0;
        g_LastTick = Clock::now();
        LoadJobFile();
        Tick();
        benchmark::DoNotOptimize(JobList);
    }
    state.counters["elements"] = g_JobElementCount;
    state.counters["longest_tick_gap_ms"] = g_LongestGapMs;
    state.counters["peak_rss_mb"] = PeakRssKb() / 1024.0;
    state.counters["pool_mb"] = JobPoolBytes() / 1048576.0;
}
BENCHMARK(BM_LoadMillionLines)->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace

BENCHMARK_MAIN();
