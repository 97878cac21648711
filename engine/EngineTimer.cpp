#include "EngineTimer.h"
#include "Engine.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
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
// The top of the tick thread's stack that is kept resident: the tick's deepest
// calls (formatting replies and log lines) stay well inside it.
constexpr size_t TICK_STACK_BYTES = 128 * 1024;
// The least the tick spins before its slot while the early wake-up is on.
constexpr int64_t MIN_TICK_SPIN_NS = 20000;
// Skipped ticks reach the engine's log at most this often; the debug file gets each.
constexpr int64_t SKIP_LOG_INTERVAL_NS = 1000000000;

// Where a driven clock starts: any positive reading does.
constexpr int64_t DRIVEN_CLOCK_START_MS = 1000000;

size_t PageSize()
{
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// The whole pages a range lies on.
void PageRange(void* data, size_t bytes, char** first, size_t* length)
{
    const auto begin = reinterpret_cast<uintptr_t>(data) & ~(uintptr_t(PageSize()) - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + bytes + PageSize() - 1) & ~(uintptr_t(PageSize()) - 1);
    *first = reinterpret_cast<char*>(begin);
    *length = end - begin;
}

// The top of the calling thread's stack (it grows down), or false.
bool StackTop(char** first, size_t* length)
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return false;
    void* base = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attr, &base, &size) == 0;
    pthread_attr_destroy(&attr);
    if (!known || size == 0)
        return false;
    const size_t bytes = std::min(size, TICK_STACK_BYTES);
    *first = static_cast<char*>(base) + size - bytes;
    *length = bytes;
    return true;
}

// Touches the stack the tick will use, so that no tick takes a page fault on it
// where the stack could not be locked.
void PrefaultStack()
{
    constexpr size_t BYTES = 64 * 1024;
    [[maybe_unused]] volatile unsigned char buffer[BYTES];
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

// The last stretch to the slot, awake: a pause between the clock reads keeps the
// core's sibling and its power draw out of it.
void SpinUntil(Clock::time_point when)
{
    while (Clock::now() < when) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

} // namespace

void Engine::RequestRealtime(TickThread& t)
{
    // The default 50 us timer slack would defer every wake-up by that much; a
    // real-time thread has none, any other one gets the least there is.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    sched_param param{};
    // Above ordinary threads, below the kernel's own real-time work.
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
    const int rc = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    if (rc == 0) {
        t.realtime.store(true);
        return;
    }
    // Not allowed here (no privilege, no real-time budget): the tick runs at
    // normal priority. Said once per start, not on every watchdog restart.
    if (!g_Timer.fallbackNoted.exchange(true) && EngineDebugIsOpen()) {
        char line[160];
        std::snprintf(line, sizeof line, "++++ Tick without real-time priority: %s\n", std::strerror(rc));
        WriteDebugTimeStamp();
        EngineDebugWrite(line);
    }
}

void Engine::NoteSkippedTicks(uint64_t skipped, int64_t nowNs, int64_t* lastLogNs)
{
    const uint64_t total = g_Timer.skippedTicks.fetch_add(skipped, std::memory_order_relaxed) + skipped;
    if (EngineDebugIsOpen()) {
        char line[96];
        std::snprintf(line, sizeof line, "++++ Ticks skipped: %llu (%llu since start)\n",
                      static_cast<unsigned long long>(skipped), static_cast<unsigned long long>(total));
        WriteDebugTimeStamp();
        EngineDebugWrite(line);
    }
    // The log (and the library's log window) shows the running count; a machine
    // that keeps the tick late would otherwise fill it.
    if (*lastLogNs == 0 || nowNs - *lastLogNs >= SKIP_LOG_INTERVAL_NS) {
        *lastLogNs = nowNs;
        char text[64];
        std::snprintf(text, sizeof text, "Takte ausgelassen: %llu", static_cast<unsigned long long>(total));
        EngineLog(text);
    }
}

void Engine::TickLoop(TickThread* t)
{
    pthread_setname_np(pthread_self(), "engine tick");
    RequestRealtime(*t);
    PrefaultStack();
    char* stack = nullptr;
    size_t stackBytes = 0;
    if (StackTop(&stack, &stackBytes) && mlock(stack, stackBytes) == 0)
        t->stackLocked.store(true);
    int64_t lastSkipLogNs = 0;
    constexpr int64_t PERIOD_NS = std::chrono::duration_cast<std::chrono::nanoseconds>(PERIOD).count();
    auto next = Clock::now() + PERIOD;
    // How late the sleeps have woken lately (a maximum that fades): the spin
    // before the slot covers that and a margin, up to the early wake-up set.
    // A thread that wakes on time (real-time priority, a quiet machine)
    // sleeps nearly to its slot instead of spinning a quarter of a
    // millisecond every tick.
    int64_t overshootNs = 0;
    while (!t->stop.load(std::memory_order_acquire)) {
        const int64_t earlyNs = g_Timer.wakeEarlyUs.load(std::memory_order_relaxed) * 1000;
        // A machine at rest needs its next cycle on time no more than to the
        // tenth of a millisecond the sleep is late by: the spin, most of
        // an idle engine's CPU, is kept for the ticks that step axes.
        const bool atRest = g_Timer.atRest.load(std::memory_order_relaxed);
        const int64_t spinNs =
            earlyNs > 0 && !atRest ? std::clamp(2 * overshootNs + MIN_TICK_SPIN_NS, int64_t(0), earlyNs) : 0;
        const auto wake = next - std::chrono::nanoseconds(spinNs);
        SleepUntil(wake);
        if (!atRest)
            overshootNs = std::max(Nanoseconds(Clock::now()) - Nanoseconds(wake), overshootNs - overshootNs / 64);
        if (t->stop.load(std::memory_order_acquire))
            break;
        if (spinNs > 0)
            SpinUntil(next);
        const auto woke = Clock::now();
        if (auto observer = g_Timer.observer.load(std::memory_order_relaxed))
            observer(std::chrono::duration_cast<std::chrono::nanoseconds>(woke - next).count());
        EngineTimerTick();
        g_Timer.tickCount.fetch_add(1, std::memory_order_relaxed);
        // Missed ticks are not replayed in a burst: the step ring catches up by
        // its clock, so the next tick simply keeps the 10 ms phase.
        int64_t nextNs = 0;
        const uint64_t skipped = NextTickSlot(Nanoseconds(next), PERIOD_NS, Nanoseconds(Clock::now()), &nextNs);
        next = Clock::time_point(std::chrono::nanoseconds(nextNs));
        if (skipped != 0)
            NoteSkippedTicks(skipped, Nanoseconds(Clock::now()), &lastSkipLogNs);
    }
    // The thread's stack may be reused by another thread of the host.
    if (t->stackLocked.load())
        munlock(stack, stackBytes);
}

void Engine::StartPeriodicTick()
{
    if (g_Driven.on.load()) {
        if (!g_Driven.ticking.exchange(true))
            g_Driven.nextSlotMs.store(g_Driven.nowMs.load() + ENGINE_TICK_MS);
        return;
    }
    std::lock_guard lock(g_Timer.threadsLock);
    if (g_Timer.current)
        return;
    auto t = std::make_shared<TickThread>();
    t->thread = std::thread(&Engine::TickLoop, this, t.get());
    g_Timer.current = std::move(t);
}

void Engine::KillPeriodicTick(bool wait)
{
    g_Driven.ticking.store(false);
    std::shared_ptr<TickThread> t;
    {
        std::lock_guard lock(g_Timer.threadsLock);
        t = std::move(g_Timer.current);
        g_Timer.current.reset();
    }
    if (!t)
        return;
    t->stop.store(true, std::memory_order_release);
    if (wait && t->thread.joinable() && t->thread.get_id() != std::this_thread::get_id()) {
        t->thread.join();
    } else {
        std::lock_guard lock(g_Timer.threadsLock);
        g_Timer.abandoned.push_back(std::move(t));
    }
}

void Engine::JoinAllTickThreads()
{
    std::vector<std::shared_ptr<TickThread>> threads;
    {
        std::lock_guard lock(g_Timer.threadsLock);
        threads.swap(g_Timer.abandoned);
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

void Engine::SetEngineTickWakeEarly(int64_t microseconds)
{
    g_Timer.wakeEarlyUs.store(std::clamp<int64_t>(microseconds, 0, 2000), std::memory_order_relaxed);
}

int64_t Engine::EngineTickWakeEarly() { return g_Timer.wakeEarlyUs.load(std::memory_order_relaxed); }

void Engine::SetEngineTickObserver(void (*observer)(int64_t latenessNs)) { g_Timer.observer.store(observer); }

bool Engine::EngineTimerCpuClock(clockid_t* clock)
{
    std::lock_guard lock(g_Timer.threadsLock);
    if (!g_Timer.current || !g_Timer.current->thread.joinable())
        return false;
    return pthread_getcpuclockid(g_Timer.current->thread.native_handle(), clock) == 0;
}

bool Engine::EngineTimerRealtime()
{
    std::lock_guard lock(g_Timer.threadsLock);
    return g_Timer.current && g_Timer.current->realtime.load();
}

EngineTickStatistics Engine::EngineTimerStatistics()
{
    EngineTickStatistics s;
    s.ticks = g_Timer.tickCount.load(std::memory_order_relaxed);
    s.skippedTicks = g_Timer.skippedTicks.load(std::memory_order_relaxed);
    std::lock_guard lock(g_Timer.threadsLock);
    if (g_Timer.current) {
        s.realtime = g_Timer.current->realtime.load();
        s.stackLocked = g_Timer.current->stackLocked.load();
    }
    return s;
}

void Engine::ResetEngineTickStatistics()
{
    g_Timer.tickCount.store(0, std::memory_order_relaxed);
    g_Timer.skippedTicks.store(0, std::memory_order_relaxed);
    g_Timer.fallbackNoted.store(false);
}

void Engine::LogEngineTickStatistics()
{
    const EngineTickStatistics s = EngineTimerStatistics();
    if (s.skippedTicks == 0)
        return;
    char text[96];
    std::snprintf(text, sizeof text, "Takte: %llu, davon ausgelassen: %llu", static_cast<unsigned long long>(s.ticks),
                  static_cast<unsigned long long>(s.skippedTicks));
    EngineLog(text);
}

bool LockEngineMemory(void* data, size_t bytes)
{
    if (!data || bytes == 0)
        return false;
    char* first = nullptr;
    size_t length = 0;
    PageRange(data, bytes, &first, &length);
    if (mlock(first, length) == 0)
        return true;
    // Over the limit: fault the pages in now at least, each with its own value
    // (the range is not shared yet when the engine sets it up).
    auto* bytesOf = static_cast<volatile char*>(data);
    for (size_t i = 0; i < bytes; i += PageSize())
        bytesOf[i] = bytesOf[i];
    return false;
}

void UnlockEngineMemory(void* data, size_t bytes)
{
    if (!data || bytes == 0)
        return;
    char* first = nullptr;
    size_t length = 0;
    PageRange(data, bytes, &first, &length);
    munlock(first, length);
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

bool Engine::SetEngineClockDriven(bool driven)
{
    if (g_Driven.on.load() == driven)
        return true;
    // A running timer keeps the clock it was started on.
    if (EngineTimerStarted())
        return false;
    g_Driven.ticking.store(false);
    g_Driven.nowMs.store(DRIVEN_CLOCK_START_MS);
    g_Driven.on.store(driven);
    RestartEngineClockSource();
    return true;
}

bool Engine::EngineClockDriven() { return g_Driven.on.load(); }

void Engine::AdvanceEngineClock(int64_t ms)
{
    if (!g_Driven.on.load())
        return;
    const int64_t target = g_Driven.nowMs.load() + std::max<int64_t>(ms, 0);
    while (g_Driven.ticking.load() && g_Driven.nextSlotMs.load() <= target) {
        const int64_t slot = g_Driven.nextSlotMs.load();
        if (g_Driven.nowMs.load() < slot)
            g_Driven.nowMs.store(slot);
        EngineTimerTick();
        g_Timer.tickCount.fetch_add(1, std::memory_order_relaxed);
        // A wait inside the tick moved the clock on: the slots it covered are
        // skipped, as the thread skips them.
        int64_t next = 0;
        const uint64_t skipped = NextTickSlot(slot, ENGINE_TICK_MS, g_Driven.nowMs.load(), &next);
        g_Timer.skippedTicks.fetch_add(skipped, std::memory_order_relaxed);
        g_Driven.nextSlotMs.store(next);
    }
    if (g_Driven.nowMs.load() < target)
        g_Driven.nowMs.store(target);
}

void Engine::PassDrivenTime(int64_t ms)
{
    if (g_Driven.on.load())
        g_Driven.nowMs.fetch_add(std::max<int64_t>(ms, 0));
}

int64_t Engine::EngineClockSourceMs()
{
    if (g_Driven.on.load())
        return g_Driven.nowMs.load();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}
