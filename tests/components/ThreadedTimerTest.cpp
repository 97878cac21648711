/*
 * Checks a timer whose worker thread paces the ticks while the handler runs in the GUI thread. The
 * tests therefore have to keep Qt's events going: they set interval and handler, then wait until a
 * counter has moved. The worker runs while the timer is enabled and has both a handler and an
 * interval above zero, and the tests take these away in turn. Others let the handler throw,
 * disable the timer or delete it. The worker's priority is read back from /proc, which ties that
 * check to Linux.
 */
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <optional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/resource.h>
#include <QDir>
#include <QFile>

#include "TestHome.h"
#include "ThreadedTimer.h"

namespace {

// The nice value of this process's one thread named "timer", or none.
std::optional<int> TimerThreadNice()
{
    std::optional<int> nice;
    for (const QString& tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + tid + "/comm");
        // The kernel ends the name with a newline, hence the trimming. A thread that has ended
        // since the listing fails to open and is passed over.
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "timer")
            continue;
        // -1 is a valid nice value as well as the error result, so errno has to be cleared before
        // the call and looked at after it. Linux keeps the nice value per thread and accepts a
        // thread id here.
        errno = 0;
        const int value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid.toInt()));
        if (errno == 0)
            nice = value;
    }
    return nice;
}

TEST(ThreadedTimer, DefaultsAndRunsOnlyWithIntervalEnabledAndHandler)
{
    TThreadedTimer timer;
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000);
    EXPECT_EQ(timer.ThreadPriority(), tpNormal);
    EXPECT_FALSE(timer.WorkerRunning()) << "no handler yet";
    timer.SetInterval(5);
    EXPECT_FALSE(timer.WorkerRunning());
    // Interval and enabled state are already in place, so the handler is the last condition and
    // starts the worker.
    timer.SetOnTimer([](QObject*) {});
    EXPECT_TRUE(timer.WorkerRunning());
    timer.SetEnabled(false);
    EXPECT_FALSE(timer.WorkerRunning());
    timer.SetEnabled(true);
    EXPECT_TRUE(timer.WorkerRunning());
    timer.SetOnTimer(nullptr);
    EXPECT_FALSE(timer.WorkerRunning());
}

TEST(ThreadedTimer, IntervalZeroNeverTicks)
{
    TThreadedTimer timer;
    int ticks = 0;
    // Set before the handler, because the default interval of 1000 would start the worker as soon
    // as a handler is there.
    timer.SetInterval(0);
    timer.SetOnTimer([&](QObject*) { ++ticks; });
    EXPECT_FALSE(timer.WorkerRunning());
    QTest::qWait(100);
    EXPECT_EQ(ticks, 0);
    timer.SetInterval(2);
    EXPECT_TRUE(WaitUntil([&] { return ticks >= 3; }));
}

TEST(ThreadedTimer, HandlerRunsInTheGuiThreadWithTheTimerAsSender)
{
    TThreadedTimer timer;
    QObject* sender = nullptr;
    QThread* thread = nullptr;
    std::atomic<int> running{0}, overlap{0}, ticks{0};
    timer.SetEnabled(false);
    timer.SetInterval(1);
    timer.SetOnTimer([&](QObject* s) {
        // The old value is 0 for a lone call; a second call starting during the wait below would
        // see 1 and count as an overlap.
        if (running++ > 0)
            ++overlap;
        sender = s;
        thread = QThread::currentThread();
        QTest::qWait(3); // events processed inside the handler bring no second tick
        --running;
        ++ticks;
    });
    timer.SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return ticks >= 5; }));
    EXPECT_EQ(sender, &timer);
    EXPECT_EQ(thread, qApp->thread());
    EXPECT_EQ(overlap, 0);
}

TEST(ThreadedTimer, KeepsTickingWhileAModalDialogIsOpen)
{
    TThreadedTimer timer;
    QDialog dialog;
    int ticks = 0;
    int ticksInDialog = 0;
    timer.SetInterval(2);
    timer.SetOnTimer([&](QObject*) {
        ++ticks;
        // done() hides the dialog, so later ticks fail the first condition and the count stays at
        // 5.
        if (dialog.isVisible() && ++ticksInDialog == 5)
            dialog.done(QDialog::Accepted);
    });
    // Safety net so that a broken timer fails instead of hanging.
    QTimer::singleShot(10000, &dialog, [&] { dialog.done(QDialog::Rejected); });
    // Accepted shows that the fifth tick closed the dialog and not the time limit.
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(ticksInDialog, 5);
}

TEST(ThreadedTimer, ExceptionInHandlerIsLoggedAndTicksGoOn)
{
    TThreadedTimer timer;
    int ticks = 0;
    timer.SetInterval(1);
    timer.SetOnTimer([&](QObject*) {
        ++ticks;
        throw std::runtime_error("handler failed");
    });
    EXPECT_TRUE(WaitUntil([&] { return ticks >= 3; }));
    EXPECT_TRUE(timer.WorkerRunning());
}

TEST(ThreadedTimer, DisablingFromTheHandlerStopsFurtherTicks)
{
    TThreadedTimer timer;
    int ticks = 0;
    timer.SetInterval(1);
    timer.SetOnTimer([&](QObject* s) {
        ++ticks;
        static_cast<TThreadedTimer*>(s)->SetEnabled(false);
    });
    ASSERT_TRUE(WaitUntil([&] { return ticks >= 1; }));
    // Room for many 1 ms intervals, so a tick still queued when the timer was disabled would show
    // up as a second one.
    QTest::qWait(50);
    EXPECT_EQ(ticks, 1);
    timer.SetEnabled(true);
    EXPECT_TRUE(WaitUntil([&] { return ticks >= 2; }));
}

TEST(ThreadedTimer, HandlerMayDestroyItsOwnTimer)
{
    auto* timer = new TThreadedTimer;
    bool destroyed = false;
    QObject::connect(timer, &QObject::destroyed, [&] { destroyed = true; });
    timer->SetInterval(1);
    timer->SetOnTimer([](QObject* s) { delete s; });
    EXPECT_TRUE(WaitUntil([&] { return destroyed; }));
    // Lets events left over from the deleted timer run while the test can still notice the damage.
    QTest::qWait(20);
}

TEST(ThreadedTimer, DestroyingASleepingTimerDropsItsTicks)
{
    // Outlives the timer in the block below, whose handler holds a reference to it.
    int ticks = 0;
    {
        TThreadedTimer timer;
        timer.SetInterval(1000);
        timer.SetOnTimer([&](QObject*) { ++ticks; });
    }
    QTest::qWait(20);
    EXPECT_EQ(ticks, 0);
}

// The priority in force when the timer is first switched on is the worker's,
// even when it was set after construction; a later change does not reach the
// running loop. Lowering a priority needs no rights, so the test can see it.
TEST(ThreadedTimer, ThePriorityAtTheFirstStartIsTheWorkersAndStaysSo)
{
    TThreadedTimer timer;
    int ticks = 0;
    timer.SetEnabled(false);
    timer.SetInterval(1);
    QTest::qWait(20); // a worker started at construction would have applied the normal one by now
    timer.SetThreadPriority(tpLowest);
    timer.SetOnTimer([&](QObject*) { ++ticks; });
    timer.SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return ticks >= 2; }));
    // tpLowest corresponds to nice 10.
    EXPECT_EQ(TimerThreadNice(), std::optional<int>(10));
    timer.SetThreadPriority(tpIdle);
    // Two more ticks make sure the loop has gone round since the change. The getter then reports
    // the new priority while the thread keeps the old one.
    const int before = ticks;
    ASSERT_TRUE(WaitUntil([&] { return ticks >= before + 2; }));
    EXPECT_EQ(timer.ThreadPriority(), tpIdle);
    EXPECT_EQ(TimerThreadNice(), std::optional<int>(10));
}

} // namespace
