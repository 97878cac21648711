// The stopwatch: its display after running seconds, the commands of the job
// run, its place from one opening to the next and the job time it publishes.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "components/ScreenMetrics.h"
#include "CoreFixture.h"
#include "FakeViews.h"
#include "WindowCheck.h"
#include "components/ThreadedTimer.h"
#include "sequences/jobrun/JobRun.h"
#include "sequences/jobrun/JobRunState.h"
#include "ui/operator/Stopwatch.h"

namespace {

// Drives the stopwatch window second by second and checks its display, its running state and the
// time it hands out. OpenStill opens the window and halts its timer, then Tick calls the timer's
// handler once per second wanted, so no test but the last waits for real time. Commands of the job
// run travel from StopwatchCommand through the hook in TestViews to the window. That hook and the
// time sink are program-wide and outlive the window, so TearDown removes both.
class StopwatchWindow : public CoreTest {
protected:
    void TearDown() override
    {
        CloseStopwatch();
        TestViews().on.StopwatchCommand = nullptr;
        SetStopwatchTimeSink(nullptr);
        CoreTest::TearDown();
    }

    // The test is the clock: the window's own timer stands still.
    static Tuhrform* OpenStill()
    {
        ShowStopwatch();
        // Without this the real timer would add seconds of its own between the ticks.
        TheForms().uhrform->ThreadedTimer1->SetEnabled(false);
        return TheForms().uhrform;
    }

    static void Tick(Tuhrform* w, int seconds)
    {
        for (int i = 0; i < seconds; ++i)
            w->ThreadedTimer1Timer();
    }

    // The text colour tells the state: red while the clock runs, black once it is stopped.
    static QColor DisplayColour(Tuhrform* w) { return w->Panel1->palette().color(QPalette::WindowText); }
};

TEST_F(StopwatchWindow, ShowsHoursMinutesAndSecondsOfTheRunningTime)
{
    struct Case {
        int seconds;
        const char* shown;
    };
    ShippedTexts texts;
    // No count can give -1, so a sink that is never called is noticed.
    int published = -1;
    SetStopwatchTimeSink([&](int s) { published = s; });
    Tuhrform* w = OpenStill();
    EXPECT_EQ(w->Panel1->text(), "00:00:00");
    EXPECT_EQ(w->windowTitle(), "Stopuhr");
    w->BitBtn1->click();
    int total = 0;
    // The seconds are added to those before, not totals: 59 + 1 = 60 gives 00:01:00, and 60 + 3601
    // = 3661 gives 01:01:01. The fourth case fills up to 359999, the last time with two-digit
    // hours; one more second makes 360000, and the hours grow to three digits instead of wrapping.
    for (const Case& c : {Case{59, "00:00:59"}, Case{1, "00:01:00"}, Case{3601, "01:01:01"},
                          Case{359999 - 3661, "99:59:59"}, Case{1, "100:00:00"}}) {
        Tick(w, c.seconds);
        total += c.seconds;
        EXPECT_EQ(w->Panel1->text(), c.shown) << total;
        EXPECT_EQ(published, total);
    }
}

TEST_F(StopwatchWindow, AStoppedClockDoesNotCount)
{
    Tuhrform* w = OpenStill();
    // The timer's handler may be called while the clock is stopped; it must then leave the count
    // alone.
    Tick(w, 5);
    EXPECT_EQ(w->Panel1->text(), "00:00:00");
    w->BitBtn1->click();
    EXPECT_EQ(DisplayColour(w), QColor(Qt::red));
    Tick(w, 3);
    w->BitBtn2->click();
    EXPECT_EQ(DisplayColour(w), QColor(Qt::black));
    // Stopping keeps the three seconds counted so far; only the third button clears them.
    Tick(w, 10);
    EXPECT_EQ(w->Panel1->text(), "00:00:03");
    w->BitBtn3->click();
    EXPECT_EQ(w->Panel1->text(), "00:00:00");
    EXPECT_FALSE(w->Running());
}

TEST_F(StopwatchWindow, TheJobRunsCommandsReachTheShownWindow)
{
    struct Case {
        int command;
        bool runningAfter;
        const char* shownAfter;  // after two more seconds
    };
    // As the program's views carry the job run's commands.
    TestViews().on.StopwatchCommand = [](int command) {
        // The job run sends its commands whether or not the window is open, so the pointer is
        // tested first.
        if (TheForms().uhrform)
            TheForms().uhrform->StopwatchCommand(command);
    };
    StopwatchCommand(1);  // no window: nothing to do
    Tuhrform* w = OpenStill();
    // All cases share one window, so their order matters. 1 starts or goes on from the present
    // count, 2 stops and keeps it, 0 stops and clears it, 3 clears it and runs. After the stop at
    // 2 seconds, 1 goes on to 4; the unknown commands 7 and -1 change nothing, so the count
    // reaches 6 and 8.
    for (const Case& c : {Case{1, true, "00:00:02"}, Case{3, true, "00:00:02"}, Case{2, false, "00:00:02"},
                          Case{1, true, "00:00:04"}, Case{7, true, "00:00:06"}, Case{-1, true, "00:00:08"},
                          Case{0, false, "00:00:00"}, Case{3, true, "00:00:02"}}) {
        StopwatchCommand(c.command);
        EXPECT_EQ(w->Running(), c.runningAfter) << c.command;
        Tick(w, 2);
        EXPECT_EQ(w->Panel1->text(), c.shownAfter) << c.command;
    }
    // Restarting while running begins again at zero and keeps running.
    Tick(w, 100);
    StopwatchCommand(3);
    EXPECT_EQ(w->Panel1->text(), "00:00:00");
    EXPECT_TRUE(w->Running());
    // Command 2 would stop the clock if it still arrived.
    TestViews().on.StopwatchCommand = nullptr;
    StopwatchCommand(2);
    EXPECT_TRUE(w->Running()) << "without the entry the job run reaches no window";
}

TEST_F(StopwatchWindow, TheWindowReopensWhereItWasAndKeepsNoTime)
{
    StoreScreenMetrics();
    // The saved place is used again only if the stored screen matches the present one, so both are
    // made equal before the first opening.
    TheScreenCheck().screenChanged = false;
    const int metrics[4] = {SCREEN_VIRTUAL_WIDTH, SCREEN_VIRTUAL_HEIGHT, SCREEN_VIRTUAL_LEFT, SCREEN_VIRTUAL_TOP};
    for (int i = 0; i < 4; ++i)
        TheScreenCheck().storedVirtualScreen[i] = TheScreenMetrics().values[metrics[i]];
    ShowStopwatch();
    ASSERT_NE(TheForms().uhrform, nullptr);
    // StopwatchRunning tells that the window is open, not that the clock counts: it is true here
    // before any start. The counting itself is asked with Running().
    EXPECT_TRUE(StopwatchRunning());
    EXPECT_EQ(TheForms().uhrform->pos(), QPoint(1, 200));
    EXPECT_GE(TheForms().uhrform->width(), 248);
    EXPECT_GE(TheForms().uhrform->height(), 124);
    TheForms().uhrform->ThreadedTimer1->SetEnabled(false);
    TheForms().uhrform->BitBtn1Click();
    // Thirty seconds are counted so that the zero after reopening proves the time was dropped;
    // only the place survives the close.
    Tick(TheForms().uhrform, 30);
    TheForms().uhrform->move(400, 300);
    CloseStopwatch();
    EXPECT_EQ(TheForms().uhrform, nullptr);
    EXPECT_FALSE(StopwatchRunning());
    EXPECT_EQ(ReadInt(REG_STOP_WATCH_LEFT), 400);
    EXPECT_EQ(ReadInt(REG_STOP_WATCH_TOP), 300);
    Tuhrform* w = OpenStill();
    EXPECT_EQ(w->pos(), QPoint(400, 300));
    EXPECT_EQ(w->Panel1->text(), "00:00:00");
    EXPECT_FALSE(w->Running());
}

// The clock runs on its own thread-timed timer, once a second.
TEST_F(StopwatchWindow, ItsOwnTimerCountsSeconds)
{
    // Opened without OpenStill, since here the real timer has to do the counting.
    ShowStopwatch();
    ASSERT_TRUE(TheForms().uhrform->ThreadedTimer1->WorkerRunning());
    EXPECT_EQ(TheForms().uhrform->ThreadedTimer1->Interval(), 1000);
    TheForms().uhrform->BitBtn1Click();
    // Five intervals are allowed for the first second to arrive from the timer's own thread.
    EXPECT_TRUE(WaitUntil([] { return TheForms().uhrform->Seconds() >= 1; }, 5000));
    EXPECT_EQ(TheForms().uhrform->Panel1->text(), "00:00:01");
}

} // namespace
