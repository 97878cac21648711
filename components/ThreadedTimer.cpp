#include "ThreadedTimer.h"

#include <QPointer>
#include <chrono>
#include <exception>
#include <vector>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <pthread.h>
#include <unistd.h>

#include "ProtocolLog.h"

namespace {

// Nice values for the priorities. Raising a priority needs the right to do
// so; without it the worker simply keeps the normal one.
constexpr int kNiceOf[] = {19, 10, 5, 0, -5, -10, -20};

void ApplyPriority(TThreadPriority priority)
{
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, tid, kNiceOf[priority]);
}

// The handed-over ticks now running on the GUI thread, innermost last, and
// whether each has already let its worker go on.
struct TickInProgress {
    QPointer<TThreadedTimer> timer;  // the handler may free its own timer
    bool released;
};
std::vector<TickInProgress*>& TicksInProgress()
{
    static std::vector<TickInProgress*> ticks;
    return ticks;
}

void LogHandlerException(const QString& what)
{
    const QString line = QStringLiteral("Timer handler exception: %1").arg(what);
    ProtocolLog(line);
    qWarning("%s", qPrintable(line));
}

} // namespace

TTimerThread::~TTimerThread() { Terminate(); }

void TTimerThread::Pause()
{
    std::lock_guard lock(m_mutex);
    m_paused = true;
}

void TTimerThread::Resume()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_terminated)
            return;
        m_paused = false;
    }
    m_cv.notify_all();
    // The loop begins at the first resumption, so the priority it applies is
    // the one in force when the timer is first switched on.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Execute(); });
}

void TTimerThread::Terminate()
{
    {
        std::lock_guard lock(m_mutex);
        m_terminated = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool TTimerThread::Paused() const
{
    std::lock_guard lock(m_mutex);
    return m_paused;
}

void TTimerThread::TickDone()
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_tickDone = true;
        wake = m_waitingForTick;
    }
    // Mostly the worker still sleeps towards its next tick and looks at the
    // flag when it wakes: waking it now as well would cost a second switch
    // of threads per tick.
    if (wake)
        m_cv.notify_all();
}

void TTimerThread::Execute()
{
    using Clock = std::chrono::steady_clock;
    // Named, so that a profile or the system's thread list tells it apart.
    pthread_setname_np(pthread_self(), "timer");
    ApplyPriority(FTimer->ThreadPriority());
    std::unique_lock lock(m_mutex);
    // When the last tick was handed over (the start of the loop counts as
    // one that is done): the next one is due an interval later, or as soon
    // as the last one has run when it took longer than that.
    auto start = Clock::now();
    m_tickDone = true;
    while (!m_terminated) {
        // The interval is read again at every wake, so that a change made
        // meanwhile (which wakes the sleep) sets the deadline.
        for (;;) {
            const auto deadline = start + std::chrono::milliseconds(FTimer->Interval());
            if (m_terminated || Clock::now() >= deadline)
                break;
            m_cv.wait_until(lock, deadline);
        }
        m_waitingForTick = true;
        m_cv.wait(lock, [this] { return m_terminated || m_tickDone; });
        m_waitingForTick = false;
        // A tick that finished while the timer was paused counts as running
        // until the resumption; a pause in the sleep holds the next tick
        // until then.
        m_cv.wait(lock, [this] { return m_terminated || !m_paused; });
        if (m_terminated)
            break;
        start = Clock::now();
        m_tickDone = false;
        lock.unlock();
        QMetaObject::invokeMethod(FTimer, [timer = FTimer] { timer->RunHandedOverTick(); },
                                  Qt::QueuedConnection);
        lock.lock();
    }
}

TThreadedTimer::TThreadedTimer(QObject* owner) : QObject(owner)
{
    FTimerThread = new TTimerThread(this);
}

TThreadedTimer::~TThreadedTimer()
{
    // From here on no handler runs: a tick still queued for the GUI thread is dropped.
    m_destroying = true;
    FEnabled = false;
    UpdateTimer();
    delete FTimerThread;
    FTimerThread = nullptr;
}

void TThreadedTimer::SetEnabled(bool value)
{
    if (value == FEnabled)
        return;
    FEnabled = value;
    UpdateTimer();
}

void TThreadedTimer::SetInterval(unsigned short ms)
{
    if (ms == Interval())
        return;
    FInterval.store(ms, std::memory_order_relaxed);
    UpdateTimer();
}

void TThreadedTimer::SetOnTimer(TNotifyEvent handler)
{
    FOnTimer = std::move(handler);
    UpdateTimer();
}

void TThreadedTimer::SetThreadPriority(TThreadPriority priority)
{
    if (priority == ThreadPriority())
        return;
    FThreadPriority.store(priority, std::memory_order_relaxed);
    UpdateTimer();
}

void TThreadedTimer::UpdateTimer()
{
    if (!FTimerThread)
        return;
    if (!FTimerThread->Paused())
        FTimerThread->Pause();
    if (Interval() != 0 && FEnabled && FOnTimer && !m_destroying)
        FTimerThread->Resume();
}

void TThreadedTimer::Timer()
{
    if (!FOnTimer)
        return;
    try {
        FOnTimer(this);
    } catch (const std::exception& e) {
        LogHandlerException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        LogHandlerException(QStringLiteral("unknown"));
    }
}

void TThreadedTimer::RunHandedOverTick()
{
    if (m_destroying)
        return;
    // The handler may free its own timer (closing the form that owns it).
    QPointer<TThreadedTimer> alive(this);
    TickInProgress tick {this, false};
    TicksInProgress().push_back(&tick);
    Timer();
    TicksInProgress().pop_back();
    if (alive && FTimerThread && !tick.released)
        FTimerThread->TickDone();
}

void TThreadedTimer::ReleaseTicksInProgress()
{
    for (TickInProgress* tick : TicksInProgress()) {
        if (tick->released)
            continue;
        tick->released = true;
        if (tick->timer && tick->timer->FTimerThread)
            tick->timer->FTimerThread->TickDone();
    }
}
