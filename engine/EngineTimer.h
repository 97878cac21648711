// The periodic 10 ms tick on its own thread: absolute wake-ups on the steady clock,
// real-time priority where the system grants it.
#pragma once

#include <cstdint>
#include <ctime>

void StartPeriodicTick();
// Stops the running tick thread. A stalled thread (wait = false) is left to finish
// its tick on its own; EngineTimerStop later joins every such thread.
void KillPeriodicTick(bool wait);
void JoinAllTickThreads();

// Instrumentation: called on the tick thread with each tick's lateness.
void SetEngineTickObserver(void (*observer)(int64_t latenessNs));
// The CPU-time clock of the running tick thread.
bool EngineTimerCpuClock(clockid_t* clock);
// Whether the running tick thread got real-time scheduling.
bool EngineTimerRealtime();
