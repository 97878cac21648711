// A timer whose interval is timed by a worker thread of its own; every tick is
// handed to the GUI thread and the worker waits until the handler has run. The
// ticks keep coming while a modal dialog runs its own event loop.
#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "NotifyEvent.h"

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TThreadedTimer;

// The worker: sleeps until the next tick is due and the last one has run,
// then hands the next one over.
class TTimerThread {
public:
    explicit TTimerThread(TThreadedTimer* timer) : FTimer(timer) {}
    ~TTimerThread();

    void Pause();
    void Resume();          // starts the thread at the first call
    void Terminate();       // ends the loop and waits for the thread
    bool Paused() const;
    void TickDone();        // GUI thread: the handed-over tick has run

private:
    void Execute();

    TThreadedTimer* FTimer;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_paused = true;
    bool m_terminated = false;
    bool m_tickDone = false;
    bool m_waitingForTick = false;  // the worker waits for the handed-over tick
};

class TThreadedTimer : public QObject {
    Q_OBJECT
public:
    explicit TThreadedTimer(QObject* owner = nullptr);
    ~TThreadedTimer() override;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    unsigned short Interval() const { return FInterval.load(std::memory_order_relaxed); }
    void SetInterval(unsigned short ms);
    const TNotifyEvent& OnTimer() const { return FOnTimer; }
    void SetOnTimer(TNotifyEvent handler);
    TThreadPriority ThreadPriority() const { return FThreadPriority.load(std::memory_order_relaxed); }
    void SetThreadPriority(TThreadPriority priority);

    // Calls OnTimer with this timer as sender; does not look at Enabled. An
    // exception from the handler is logged and the timer keeps running.
    void Timer();

    // True while the worker runs (not paused): interval, Enabled and handler all set.
    bool WorkerRunning() const { return FTimerThread && !FTimerThread->Paused(); }

    // GUI thread, before a modal loop opened inside a handler: the ticks in
    // progress count as done, so their timers hand over the next ticks while
    // the loop runs (a handler that opens a box would otherwise stop its timer
    // until the box closes). A handler entered again this way must guard
    // itself against what its outer call is still doing.
    static void ReleaseTicksInProgress();

private:
    friend class TTimerThread;
    void UpdateTimer();
    void RunHandedOverTick();

    bool FEnabled = true;
    std::atomic<unsigned short> FInterval{1000};
    TNotifyEvent FOnTimer;
    TTimerThread* FTimerThread = nullptr;
    std::atomic<TThreadPriority> FThreadPriority{tpNormal};
    bool m_destroying = false;
};
