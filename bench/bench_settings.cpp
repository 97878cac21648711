#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "Registry.h"
#include "SettingsFile.h"

namespace {
// The store lives in a fresh home folder for the whole run.
struct BenchHome {
    QTemporaryDir dir;
    BenchHome() { qputenv("KORVANT_HOME", dir.path().toLocal8Bit()); }
};

void Seed()
{
    static BenchHome home;
    for (int code : {REG_MAIN_WIDTH, REG_MAIN_HEIGHT, REG_STATE, REG_ERROR_NO, REG_IS_LIVE})
        RegistryWrite(code, 1);
    RegistryWrite(REG_CURRENT_NC_FILE, 0, 0, QStringLiteral("/home/operator/jobs/front panel.nc"));
}
} // namespace

// The remote-control poller reads the command value every tick; the file has
// not changed, so this is one stat() and a lookup in the cached parse.
static void BM_ReadUnchanged(benchmark::State& state)
{
    Seed();
    int32_t v = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(RegistryRead(REG_COMMAND, &v));
}
BENCHMARK(BM_ReadUnchanged);

// A status value that changes: lock, rewrite, sync and rename.
static void BM_WriteChanged(benchmark::State& state)
{
    Seed();
    int32_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(RegistryWrite(REG_CURRENT_JOB_PROGRESS, ++n));
}
BENCHMARK(BM_WriteChanged)->Unit(benchmark::kMicrosecond);

// A status value written again with the same number: nothing touches the disk.
static void BM_WriteSame(benchmark::State& state)
{
    Seed();
    for (auto _ : state)
        benchmark::DoNotOptimize(RegistryWrite(REG_STATE, 1));
}
BENCHMARK(BM_WriteSame);

// A file grown by other programs to tens of thousands of values: parsed once
// at every change from outside, on the window's thread.
static void BM_ParseManyValues(benchmark::State& state)
{
    QByteArray text = "[Korvant]\n";
    for (int64_t i = 0; i < state.range(0); ++i)
        text += "Foreign" + QByteArray::number(i) + "=value number " + QByteArray::number(i) + "\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(SettingsDocument::Parse(text));
    state.SetComplexityN(state.range(0));
    state.counters["bytes"] = text.size();
}
BENCHMARK(BM_ParseManyValues)->Arg(60000)->Arg(1500000)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
