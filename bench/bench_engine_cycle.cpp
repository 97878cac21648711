// The engine's 10 ms cycle: how late its ticks come (idle, and with every other
// core busy) and how much of one core its thread takes, idle and while executing
// steps at the highest step rate. Each case runs the engine for 10 s of real time;
// the lateness is given as p50/p99/max and the ticks skipped after an overrun are
// counted by the engine itself.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "BenchEngine.h"
#include "EngineChannel.h"
#include "EngineCore.h"
#include "EngineParams.h"
#include "EngineTimer.h"
#include "StepRing.h"
#include "Engine.h"

namespace {

constexpr auto RUN_TIME = std::chrono::seconds(10);
constexpr size_t MAX_SAMPLES = 4096;
constexpr uint32_t FASTEST_PERIOD = 12;   // 12 x 1.6 us: about 52,000 steps per second

std::vector<int64_t> g_Samples(MAX_SAMPLES);
std::atomic<size_t> g_SampleCount{0};

void Observe(int64_t latenessNs)
{
    const size_t i = g_SampleCount.fetch_add(1, std::memory_order_relaxed);
    if (i < MAX_SAMPLES)
        g_Samples[i] = latenessNs;
}

int64_t ThreadCpuNs()
{
    clockid_t clock;
    timespec ts{};
    if (!EngineTimerCpuClock(&clock) || clock_gettime(clock, &ts) != 0)
        return 0;
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Keeps the step ring filled with steps at the fastest period, so that the tick's
// catch-up executes about 520 entries every 10 ms.
void FeedSteps(std::atomic<bool>& stop)
{
    while (!stop.load()) {
        {
            std::scoped_lock hold(EngineCycleLock(), EngineStepLock());
            while (QueuedEntries() < 60000)
                PushStep(3, FASTEST_PERIOD, 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

void Burn(std::atomic<bool>& stop)
{
    volatile uint64_t x = 0;
    while (!stop.load(std::memory_order_relaxed))
        x = x + 1;
}

// Lateness figures of sorted samples in nanoseconds, as counters in microseconds.
void ReportLateness(benchmark::State& state, std::vector<int64_t> samples)
{
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    state.counters["ticks"] = double(n);
    state.counters["late_mean_us"] = n ? std::accumulate(samples.begin(), samples.end(), 0.0) / double(n) / 1000.0 : 0;
    state.counters["late_p50_us"] = n ? double(samples[n / 2]) / 1000.0 : 0;
    state.counters["late_p99_us"] = n ? double(samples[std::min(n - 1, n * 99 / 100)]) / 1000.0 : 0;
    state.counters["late_max_us"] = n ? double(samples.back()) / 1000.0 : 0;
}

enum class Load { Idle, OtherCoresBusy, Stepping };

// wakeEarlyUs: how long before its slot the tick stops sleeping and spins (0:
// it sleeps right up to the slot).
void RunCycle(benchmark::State& state, Load load, int64_t wakeEarlyUs)
{
    for (auto _ : state) {
        SetEngineTickWakeEarly(wakeEarlyUs);
        BenchEngine engine;
        std::atomic<bool> stop{false};
        std::vector<std::thread> helpers;
        if (load == Load::OtherCoresBusy) {
            const unsigned others = std::max(1u, std::thread::hardware_concurrency()) - 1;
            for (unsigned i = 0; i < others; ++i)
                helpers.emplace_back(Burn, std::ref(stop));
        } else if (load == Load::Stepping) {
            helpers.emplace_back(FeedSteps, std::ref(stop));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));

        const int32_t stepsBefore = GetEngineAxisPosition(0);
        g_SampleCount.store(0);
        SetEngineTickObserver(Observe);
        const EngineTickStatistics statsBefore = EngineTimerStatistics();
        const int64_t cpuBefore = ThreadCpuNs();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(RUN_TIME);
        const int64_t cpuUsed = ThreadCpuNs() - cpuBefore;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        SetEngineTickObserver(nullptr);
        const EngineTickStatistics statsAfter = EngineTimerStatistics();
        const int32_t steps = GetEngineAxisPosition(0) - stepsBefore;

        stop.store(true);
        for (std::thread& t : helpers)
            t.join();

        const size_t n = std::min(g_SampleCount.load(), MAX_SAMPLES);
        ReportLateness(state, std::vector<int64_t>(g_Samples.begin(), g_Samples.begin() + static_cast<long>(n)));
        state.counters["skipped_ticks"] = double(statsAfter.skippedTicks - statsBefore.skippedTicks);
        state.counters["cpu_pct_of_core"] = 100.0 * double(cpuUsed) / (seconds * 1e9);
        state.counters["steps_per_s"] = double(steps) / seconds;
        state.counters["realtime"] = EngineTimerRealtime() ? 1 : 0;
        state.counters["wake_early_us"] = double(EngineTickWakeEarly());
    }
    SetEngineTickWakeEarly(DEFAULT_TICK_WAKE_EARLY_US);
}

// The floor of this machine: a thread that does nothing but wake every 10 ms.
void BareTenMillisecondThread(benchmark::State& state)
{
    for (auto _ : state) {
        std::atomic<int64_t> cpuNs{0};
        std::vector<int64_t> lateness;
        lateness.reserve(1000);
        std::thread sleeper([&cpuNs, &lateness] {
            timespec c0{}, c1{}, next{}, woke{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
            clock_gettime(CLOCK_MONOTONIC, &next);
            for (int i = 0; i < 1000; ++i) {
                next.tv_nsec += 10000000;
                if (next.tv_nsec >= 1000000000) {
                    next.tv_nsec -= 1000000000;
                    ++next.tv_sec;
                }
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
                clock_gettime(CLOCK_MONOTONIC, &woke);
                lateness.push_back(int64_t(woke.tv_sec - next.tv_sec) * 1000000000 + (woke.tv_nsec - next.tv_nsec));
            }
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
            cpuNs = int64_t(c1.tv_sec - c0.tv_sec) * 1000000000 + (c1.tv_nsec - c0.tv_nsec);
        });
        sleeper.join();
        ReportLateness(state, lateness);
        state.counters["cpu_pct_of_core"] = 100.0 * double(cpuNs.load()) / 10e9;
    }
}

// The engine's own work in one cycle at rest, without the wake-up around it.
void EngineCycleWork(benchmark::State& state)
{
    BenchEngine engine;
    std::lock_guard hold(EngineCycleLock());
    for (auto _ : state)
        EngineCycle();
}

// One tick's catch-up at the fastest step rate: 10 ms of 19.2 us steps.
void CatchUpAtFastestRate(benchmark::State& state)
{
    BenchEngine engine;
    std::scoped_lock hold(EngineCycleLock(), EngineStepLock());
    for (auto _ : state) {
        state.PauseTiming();
        while (QueuedEntries() < 600)
            PushStep(3, FASTEST_PERIOD, 0);
        const int64_t until = ProcessEngine().g_StepClockMs.load() + ENGINE_TICK_MS;
        state.ResumeTiming();
        while (ProcessEngine().g_StepClockMs.load() < until)
            ExecuteSteps();
    }
}

} // namespace

BENCHMARK(EngineCycleWork);
BENCHMARK(CatchUpAtFastestRate);
BENCHMARK(BareTenMillisecondThread)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
// Each load with the default early wake-up, then sleeping right up to the slot.
BENCHMARK_CAPTURE(RunCycle, idle, Load::Idle, DEFAULT_TICK_WAKE_EARLY_US)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(RunCycle, idle_sleep_only, Load::Idle, 0)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(RunCycle, other_cores_busy, Load::OtherCoresBusy, DEFAULT_TICK_WAKE_EARLY_US)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(RunCycle, other_cores_busy_sleep_only, Load::OtherCoresBusy, 0)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(RunCycle, stepping_fastest, Load::Stepping, DEFAULT_TICK_WAKE_EARLY_US)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(RunCycle, stepping_fastest_sleep_only, Load::Stepping, 0)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
