#include "EngineTimer.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <type_traits>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "EngineCore.h"
#include "EngineLog.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto PERIOD = std::chrono::milliseconds(ENGINE_TICK_MS);

struct TickThread {
    std::atomic<bool> stop{false};
    std::atomic<bool> realtime{false};
    std::thread thread;
};

std::mutex g_ThreadsLock;   // host thread bookkeeping only
std::shared_ptr<TickThread> g_Current;
std::vector<std::shared_ptr<TickThread>> g_Abandoned;   // stalled, not yet joined
std::atomic<void (*)(int64_t)> g_Observer{nullptr};
std::atomic<uint64_t> g_TickCount{0};
std::atomic<uint64_t> g_SkippedTicks{0};

void RequestRealtime(TickThread& t)
{
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) {
        t.realtime.store(true);
    } else {
        // Without real-time priority the wake-up may still be deferred by the
        // default 50 us timer slack; the tick wants it as exact as it can get.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    }
}

// Touches the stack the tick will use, so that no tick takes a page fault on it
// (and, where the host locked its memory, those pages stay resident).
void PrefaultStack()
{
    constexpr size_t BYTES = 64 * 1024;
    volatile unsigned char buffer[BYTES];
    for (size_t i = 0; i < BYTES; i += 4096)
        buffer[i] = 0;
}

int64_t Nanoseconds(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// An absolute wake-up on the steady clock in one system call (the library's
// sleep_until turns it into a relative sleep and reads the clock around it).
void SleepUntil(Clock::time_point when)
{
    static_assert(std::is_same_v<Clock, std::chrono::steady_clock>);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void TickLoop(TickThread* t)
{
    RequestRealtime(*t);
    PrefaultStack();
    constexpr int64_t PERIOD_NS = std::chrono::duration_cast<std::chrono::nanoseconds>(PERIOD).count();
    auto next = Clock::now() + PERIOD;
    while (!t->stop.load(std::memory_order_acquire)) {
        SleepUntil(next);
        if (t->stop.load(std::memory_order_acquire))
            break;
        const auto woke = Clock::now();
        if (auto observer = g_Observer.load(std::memory_order_relaxed))
            observer(std::chrono::duration_cast<std::chrono::nanoseconds>(woke - next).count());
        EngineTimerTick();
        g_TickCount.fetch_add(1, std::memory_order_relaxed);
        // Missed ticks are not replayed in a burst: the step ring catches up by
        // its clock, so the next tick simply keeps the 10 ms phase.
        int64_t nextNs = 0;
        const uint64_t skipped = NextTickSlot(Nanoseconds(next), PERIOD_NS, Nanoseconds(Clock::now()), &nextNs);
        next = Clock::time_point(std::chrono::nanoseconds(nextNs));
        if (skipped != 0) {
            g_SkippedTicks.fetch_add(skipped, std::memory_order_relaxed);
            if (EngineDebugIsOpen()) {
                char line[64];
                std::snprintf(line, sizeof line, "++++ Ticks skipped: %llu\n", static_cast<unsigned long long>(skipped));
                WriteDebugTimeStamp();
                EngineDebugWrite(line);
            }
        }
    }
}

struct JoinAtExit {
    ~JoinAtExit()
    {
        KillPeriodicTick(true);
        JoinAllTickThreads();
    }
} g_JoinAtExit;

} // namespace

void StartPeriodicTick()
{
    std::lock_guard lock(g_ThreadsLock);
    if (g_Current)
        return;
    auto t = std::make_shared<TickThread>();
    t->thread = std::thread(TickLoop, t.get());
    g_Current = std::move(t);
}

void KillPeriodicTick(bool wait)
{
    std::shared_ptr<TickThread> t;
    {
        std::lock_guard lock(g_ThreadsLock);
        t = std::move(g_Current);
        g_Current.reset();
    }
    if (!t)
        return;
    t->stop.store(true, std::memory_order_release);
    if (wait && t->thread.joinable() && t->thread.get_id() != std::this_thread::get_id()) {
        t->thread.join();
    } else {
        std::lock_guard lock(g_ThreadsLock);
        g_Abandoned.push_back(std::move(t));
    }
}

void JoinAllTickThreads()
{
    std::vector<std::shared_ptr<TickThread>> threads;
    {
        std::lock_guard lock(g_ThreadsLock);
        threads.swap(g_Abandoned);
    }
    for (auto& t : threads) {
        if (t->thread.joinable()) {
            if (t->thread.get_id() == std::this_thread::get_id())
                t->thread.detach();
            else
                t->thread.join();
        }
    }
}

void SetEngineTickObserver(void (*observer)(int64_t latenessNs)) { g_Observer.store(observer); }

bool EngineTimerCpuClock(clockid_t* clock)
{
    std::lock_guard lock(g_ThreadsLock);
    if (!g_Current || !g_Current->thread.joinable())
        return false;
    return pthread_getcpuclockid(g_Current->thread.native_handle(), clock) == 0;
}

bool EngineTimerRealtime()
{
    std::lock_guard lock(g_ThreadsLock);
    return g_Current && g_Current->realtime.load();
}

EngineTickStatistics EngineTimerStatistics()
{
    EngineTickStatistics s;
    s.ticks = g_TickCount.load(std::memory_order_relaxed);
    s.skippedTicks = g_SkippedTicks.load(std::memory_order_relaxed);
    return s;
}

void ResetEngineTickStatistics()
{
    g_TickCount.store(0, std::memory_order_relaxed);
    g_SkippedTicks.store(0, std::memory_order_relaxed);
}

uint64_t NextTickSlot(int64_t scheduledNs, int64_t periodNs, int64_t nowNs, int64_t* nextNs)
{
    const int64_t following = scheduledNs + periodNs;
    if (periodNs <= 0 || following > nowNs) {
        *nextNs = following;
        return 0;
    }
    const auto skipped = static_cast<uint64_t>((nowNs - following) / periodNs + 1);
    *nextNs = following + static_cast<int64_t>(skipped) * periodNs;
    return skipped;
}
