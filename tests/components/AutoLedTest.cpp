/*
 * Checks the lamp through two views of it: the number of the picture shown, 0 for lit and 1 for
 * unlit, and the colour in the middle of what it paints. Blinking is on from the start, so a true
 * value sets a child QTimer going unless ChangeBlink(false) came first. Some tests step the phases
 * by calling OnLedTimer themselves, others let the event loop run the timer.
 */
#include <QImage>
#include <QTest>
#include <QTimer>
#include <vector>
#include <gtest/gtest.h>

#include "AutoLed.h"
#include "TestHome.h"

namespace {

// Renders the widget and takes the middle pixel, (11, 11) at the default 22 x 22, well away from
// the rim.
QColor Face(TAutoLed& led) { return led.grab().toImage().pixelColor(led.width() / 2, led.height() / 2); }

TEST(AutoLed, ShowsTheColourOfItsValue)
{
    TAutoLed led;
    EXPECT_EQ(led.size(), QSize(22, 22));
    // With blinking left on, the true value below would start the timer and the lamp would not be
    // steady.
    led.ChangeBlink(false);
    EXPECT_EQ(Face(led), QColor(192, 192, 192)) << "silver while false";
    led.ChangeValue(true);
    EXPECT_EQ(led.ShownPicture(), 0);
    EXPECT_EQ(Face(led), QColor(0, 255, 0)) << "lime while true";
    EXPECT_FALSE(led.Blinking());
    led.SetFalseColor(Qt::blue);
    led.ChangeValue(false);
    EXPECT_EQ(Face(led), QColor(Qt::blue));
}

TEST(AutoLed, BlinksBetweenBothColoursWhileTrue)
{
    TAutoLed led;
    int phases = 0;
    QObject* sender = nullptr;
    led.OnTimer = [&](QObject* s) {
        ++phases;
        sender = s;
    };
    led.ChangeValue(true);
    ASSERT_TRUE(led.Blinking());
    EXPECT_EQ(led.ShownPicture(), 0) << "starts lit";
    auto* timer = led.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 1000);
    // Stepping by hand spares the wait of 1000 ms; the callback still has to name the timer as its
    // sender.
    led.OnLedTimer();
    EXPECT_EQ(led.ShownPicture(), 1);
    EXPECT_EQ(phases, 1);
    EXPECT_EQ(sender, timer);
    led.ChangeValue(true); // same value: nothing redrawn, timer kept
    EXPECT_EQ(led.ShownPicture(), 1);
    EXPECT_EQ(led.findChild<QTimer*>(), timer);
    led.ChangeBlink(false);
    EXPECT_EQ(led.ShownPicture(), 0) << "steady on the current value";
    EXPECT_FALSE(led.Blinking());
    // Blinking is allowed again, so the unlit end below comes from the false value and not from
    // the blink setting.
    led.ChangeBlink(true);
    led.ChangeValue(false);
    EXPECT_EQ(led.ShownPicture(), 1) << "false always ends unlit";
    EXPECT_FALSE(led.Blinking());
}

// The lamp's own timer changes the phases: lit at once, unlit after one
// interval, lit again after the next, each change reported through OnTimer.
TEST(AutoLed, ItsTimerAlternatesThePicturesEveryInterval)
{
    TAutoLed led;
    led.SetInterval(5);
    int phases = 0;
    std::vector<int> shown;
    led.OnTimer = [&](QObject*) {
        ++phases;
        // The picture has already changed when OnTimer runs: the lamp starts at 0, so the first
        // entry is 1.
        shown.push_back(led.ShownPicture());
    };
    led.ChangeValue(true);
    EXPECT_EQ(led.ShownPicture(), 0);
    ASSERT_TRUE(WaitUntil([&] { return phases >= 3; }));
    // More than three phases may have passed before the wait noticed, so the comparison takes the
    // first three.
    EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + 3), (std::vector<int>{1, 0, 1}));
    led.ChangeValue(false);
    const int stopped = phases;
    // 30 ms is six intervals of 5 ms, time enough for a timer still running to show itself.
    QTest::qWait(30);
    EXPECT_EQ(phases, stopped) << "no phase after the lamp went off";
    EXPECT_EQ(led.ShownPicture(), 1);
}

TEST(AutoLed, IntervalZeroNeverFiresAndTheLampStaysLit)
{
    TAutoLed led;
    led.SetInterval(0);
    led.ChangeValue(true);
    ASSERT_TRUE(led.Blinking());
    // A running QTimer with interval 0 fires on each pass of the event loop, so the lamp must
    // leave it stopped although it counts as blinking.
    EXPECT_FALSE(led.findChild<QTimer*>()->isActive());
    EXPECT_EQ(led.ShownPicture(), 0);
}

TEST(AutoLed, ColourChangeWhileBlinkingShowsAtOnceAndRestarts)
{
    TAutoLed led;
    led.ChangeValue(true);
    // From the unlit phase, picture 0 after the colour change proves that the blinking began anew.
    led.OnLedTimer(); // unlit phase
    led.SetTrueColor(Qt::red);
    EXPECT_TRUE(led.Blinking());
    EXPECT_EQ(led.ShownPicture(), 0);
    EXPECT_EQ(Face(led), QColor(Qt::red));
}

TEST(AutoLed, SmallerLampShowsThePictureScaled)
{
    TAutoLed led;
    led.resize(20, 20);
    led.ChangeBlink(false);
    led.SetTrueColor(Qt::red);
    led.ChangeValue(true);
    EXPECT_EQ(Face(led), QColor(Qt::red));
}

} // namespace
