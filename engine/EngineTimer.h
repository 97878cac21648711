// The periodic 10 ms tick on its own thread: absolute wake-ups on the steady clock,
// real-time priority where the system grants it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <atomic>

void StartPeriodicTick();
// Stops the running tick thread. A stalled thread (wait = false) is left to finish
// its tick on its own; EngineTimerStop later joins every such thread.
void KillPeriodicTick(bool wait);
void JoinAllTickThreads();

// The tick sleeps until shortly before its slot and spins the rest of the way:
// a timer wake-up comes late by up to about this much on a loaded or virtual
// machine, a spinning thread by next to nothing. The spin covers twice the
// lateness its recent wake-ups showed (at least 20 us), at most this long, so
// it costs at most this much of one core per tick and little where wake-ups
// come on time; 0 sleeps right up to the slot. Taken from the next tick on;
// clamped to 0..2000 us.
constexpr int64_t DEFAULT_TICK_WAKE_EARLY_US = 250;
void SetEngineTickWakeEarly(int64_t microseconds);
int64_t EngineTickWakeEarly();

// Instrumentation: called on the tick thread with each tick's lateness.
void SetEngineTickObserver(void (*observer)(int64_t latenessNs));
// The CPU-time clock of the running tick thread.
bool EngineTimerCpuClock(clockid_t* clock);
// Whether the running tick thread got real-time scheduling.
bool EngineTimerRealtime();

// Keeps a range of the engine's working memory resident for the tick: locked
// where the memory-lock limit allows, otherwise only touched in. Only the ranges
// the tick reads are locked, never the whole process: a host's own allocations
// must not count against the limit. Returns whether the range is locked.
bool LockEngineMemory(void* data, size_t bytes);
void UnlockEngineMemory(void* data, size_t bytes);

// Counts of the tick thread since the engine's timer last started.
struct EngineTickStatistics {
    uint64_t ticks = 0;          // ticks run
    uint64_t skippedTicks = 0;   // ticks left out because one ran past their slot
    bool realtime = false;       // the tick thread runs with real-time priority
    bool stackLocked = false;    // the tick thread's stack is locked in memory
};
EngineTickStatistics EngineTimerStatistics();
void ResetEngineTickStatistics();
// Writes the counts to the engine's log when ticks were skipped.
void LogEngineTickStatistics();

// The fixed schedule: the slot after the tick of slot `scheduledNs` that ended at
// `nowNs` is the first one still in the future; the slots passed over are skipped,
// not run late in a burst. Returns how many were skipped and sets *nextNs.
uint64_t NextTickSlot(int64_t scheduledNs, int64_t periodNs, int64_t nowNs, int64_t* nextNs);

// A clock that tests drive cycle by cycle instead of the steady clock and the
// 10 ms thread, which stay the product's. While it is driven no tick thread runs
// and the engine's time stands still: AdvanceEngineClock moves it on and runs
// the tick of every 10 ms slot it passes, on the caller's thread; a wait inside
// the engine (WaitEngineMillis) moves it on by the wait, as time would pass
// while the cycle is held. Switched only while the engine is closed (false
// otherwise); the engine clock starts again from its next reading.
bool SetEngineClockDriven(bool driven);
bool EngineClockDriven();
void AdvanceEngineClock(int64_t ms);
// The driven clock moved on by a wait, without running ticks.
void PassDrivenTime(int64_t ms);
// The clock the engine reads: the steady clock's milliseconds, or the driven ones.
int64_t EngineClockSourceMs();

struct TickThread {
    std::atomic<bool> stop{false};
    std::atomic<bool> realtime{false};
    std::atomic<bool> stackLocked{false};
    std::thread thread;
};

// The engine's timer: its tick threads (a stalled one is replaced by a new one)
// and what it counts from one start to the next.
struct EngineTimer {
    std::mutex threadsLock;   // host thread bookkeeping only
    std::shared_ptr<TickThread> current;
    std::vector<std::shared_ptr<TickThread>> abandoned;   // stalled, not yet joined
    std::atomic<void (*)(int64_t)> observer{nullptr};
    std::atomic<uint64_t> tickCount{0};
    std::atomic<uint64_t> skippedTicks{0};
    std::atomic<bool> fallbackNoted{false};   // the missing real-time priority was logged
    std::atomic<int64_t> wakeEarlyUs{DEFAULT_TICK_WAKE_EARLY_US};
    // Nothing moved or was left to move at the last tick: the next one needs
    // no spin to be on time.
    std::atomic<bool> atRest{false};
};

// The clock a test drives (see EngineTimer.h). Only the driving thread moves it;
// any thread may read it.
struct DrivenClock {
    std::atomic<bool> on{false};
    std::atomic<int64_t> nowMs{0};
    std::atomic<bool> ticking{false};   // the engine's timer is started
    std::atomic<int64_t> nextSlotMs{0};
};
