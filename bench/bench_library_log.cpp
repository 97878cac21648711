// The engine library's log window on the engine's cycle: how late the 10 ms ticks
// come while a million lines are logged from the host's thread, with the log sink
// handing them to the GUI thread's window and with the sink detached; and what one
// LogLine call costs the calling thread (it must never wait for the GUI thread).
// The GUI thread keeps processing events throughout, as a host's would.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

#include "BenchEngine.h"
#include "BenchQtMain.h"
#include "EngineLog.h"
#include "EngineTimer.h"
#include "LogWindow.h"
#include "Mainform.h"

namespace {

constexpr int LINES = 1000000;
constexpr size_t MAX_TICKS = 1 << 16;

std::vector<int64_t> g_Ticks(MAX_TICKS);
std::atomic<size_t> g_TickCount{0};

void Observe(int64_t latenessNs)
{
    const size_t i = g_TickCount.fetch_add(1, std::memory_order_relaxed);
    if (i < MAX_TICKS)
        g_Ticks[i] = latenessNs;
}

void Report(benchmark::State& state, const char* prefix, std::vector<int64_t> ns)
{
    std::sort(ns.begin(), ns.end());
    const size_t n = ns.size();
    const std::string p(prefix);
    state.counters[p + "_n"] = double(n);
    state.counters[p + "_mean_us"] = n ? std::accumulate(ns.begin(), ns.end(), 0.0) / double(n) / 1000.0 : 0;
    state.counters[p + "_p99_us"] = n ? double(ns[std::min(n - 1, n * 99 / 100)]) / 1000.0 : 0;
    state.counters[p + "_max_us"] = n ? double(ns.back()) / 1000.0 : 0;
}

// Runs `work` on a thread of its own while this (the GUI) thread handles events,
// for at least a few seconds so that both cases watch a like number of ticks.
template <typename F>
void WhileGuiRuns(F work)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done.store(true);
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done.load() || std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    QCoreApplication::processEvents();
}

void CycleWhileLogging(benchmark::State& state, bool sinkAttached)
{
    for (auto _ : state) {
        BenchEngine engine({"PR=1"});
        if (!sinkAttached)
            SetEngineLogSink(nullptr);
        std::vector<int64_t> calls;
        g_TickCount.store(0);
        SetEngineTickObserver(Observe);
        WhileGuiRuns([&] {
            calls.reserve(LINES / 100);
            for (int i = 0; i < LINES; ++i) {
                const auto t0 = std::chrono::steady_clock::now();
                dralbex::LogLine("&C4");
                if (i % 100 == 0)
                    calls.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now() - t0).count());
            }
        });
        SetEngineTickObserver(nullptr);
        const size_t n = std::min(g_TickCount.load(), MAX_TICKS);
        Report(state, "late", std::vector<int64_t>(g_Ticks.begin(), g_Ticks.begin() + long(n)));
        Report(state, "logline", calls);
        if (TMainform* w = dralbex::Mainform())
            state.counters["list_lines"] = w->List->count();
    }
}

} // namespace

BENCHMARK_CAPTURE(CycleWhileLogging, sink_attached, true)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(CycleWhileLogging, sink_detached, false)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

KORVANT_QT_BENCHMARK_MAIN();
