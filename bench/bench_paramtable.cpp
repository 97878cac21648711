#include <benchmark/benchmark.h>

#include "ParamTable.h"

// The file readers look every key up by walking the table.
static void BM_FindParamIndexLast(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(FindParamIndex("LEFTP"));
}
BENCHMARK(BM_FindParamIndexLast);

BENCHMARK_MAIN();
