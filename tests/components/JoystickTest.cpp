/*
 * Checks the joystick component against a fake device whose position, buttons, ranges and presence
 * the tests set directly. The fixture records moves and button events and sets a poll rate of
 * 10000, so that tests can call Poll themselves; one later test lets the timer run. Range, rate
 * and port have to be set before Activate, and calibration follows it. The last test asks the real
 * SDL device and accepts a machine without a stick.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "FakeJoystickDevice.h"
#include "Joystick.h"

namespace {

class JoystickTest : public ::testing::Test {
protected:
    // Declared before the joystick, which is given its address, so the device exists first and is
    // destroyed last.
    FakeJoystickDevice stick;
    TJoystick joystick{nullptr, &stick};
    std::vector<std::pair<int, int>> moves;
    std::vector<std::pair<int, bool>> buttons;

    void SetUp() override
    {
        joystick.OnJoyMove = [this](QObject* sender, int& x, int& y) {
            EXPECT_EQ(sender, &joystick);
            moves.emplace_back(x, y);
        };
        joystick.OnButton1 = [this](QObject*, bool pushed) { buttons.emplace_back(1, pushed); };
        joystick.OnButton2 = [this](QObject*, bool pushed) { buttons.emplace_back(2, pushed); };
        joystick.OnButton3 = [this](QObject*, bool pushed) { buttons.emplace_back(3, pushed); };
        joystick.OnButton4 = [this](QObject*, bool pushed) { buttons.emplace_back(4, pushed); };
        // The tests step the poll themselves.
        joystick.SetPollRate(10000);
    }

    std::pair<int, int> PollAt(uint32_t x, uint32_t y)
    {
        stick.Rest(x, y);
        moves.clear();
        joystick.Poll();
        EXPECT_EQ(moves.size(), 1u);
        // No test expects -999, so a missing report fails the comparison instead of calling back()
        // on an empty vector.
        return moves.empty() ? std::pair{-999, -999} : moves.back();
    }
};

TEST_F(JoystickTest, InitialCalibrationScalesRawPositionsTowardZero)
{
    joystick.Activate();
    ASSERT_TRUE(joystick.Active());
    // The readings fit a centre of 32768 and 8192 raw steps per unit, cut toward zero: 65535 gives
    // 32767 / 8192 = 3, 0 gives exactly -4, and 8191 steps below the centre still read 0.
    struct Case {
        uint32_t x, y;
        int joyX, joyY;
    };
    // Y grows upward: a raw y below the centre is a positive reading.
    const Case cases[] = {
        {0, 32768, -4, 0},       {65535, 32768, 3, 0},  {32768, 0, 0, 4},   {32768, 65535, 0, -3},
        {32768 - 8191, 32768, 0, 0}, {32768 + 8192, 32768, 1, 0}, {32768, 32768, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(PollAt(c.x, c.y), std::pair(c.joyX, c.joyY));
    }
}

TEST_F(JoystickTest, PortRangeAndRateTakeOnlyWhileInactive)
{
    struct Case {
        TGamePort port;
        unsigned short id;
    };
    // None and One both give id 0, Two gives id 1. One comes last because the port check after
    // activation relies on it.
    for (const Case& c : {Case{Two, 1}, Case{None, 0}, Case{One, 0}}) {
        joystick.SetGamePort(c.port);
        EXPECT_EQ(joystick.GamePort(), c.port);
        EXPECT_EQ(joystick.JoyId(), c.id);
    }
    joystick.SetNotifyRange(20);
    joystick.SetNotifyRange(0);  // refused: the calibration divides by it
    EXPECT_EQ(joystick.NotifyRange(), 20);

    joystick.Activate();
    ASSERT_TRUE(joystick.Active());
    joystick.SetNotifyRange(30);
    joystick.SetPollRate(5);
    joystick.SetGamePort(Two);
    EXPECT_EQ(joystick.NotifyRange(), 20);
    EXPECT_EQ(joystick.PollRate(), 10000);
    EXPECT_EQ(joystick.GamePort(), One);
    joystick.DeActivate();
    joystick.SetNotifyRange(30);
    EXPECT_EQ(joystick.NotifyRange(), 30);
}

TEST_F(JoystickTest, AMissingStickStaysInactiveAndAnUnpluggedOneReportsNothing)
{
    stick.plugged = false;
    joystick.Activate();
    EXPECT_FALSE(joystick.Active());
    joystick.Poll();
    EXPECT_TRUE(moves.empty());

    stick.plugged = true;
    joystick.Activate();
    ASSERT_TRUE(joystick.Active());
    // Pulled out while active: the poll must drop the failed read and report neither a position
    // nor a button release.
    stick.plugged = false;
    joystick.Poll();
    EXPECT_TRUE(moves.empty());
    EXPECT_TRUE(buttons.empty());

    // The second stick is not there.
    stick.plugged = true;
    // With one stick supported, id 1 is out of range. The port is taken only while inactive, so
    // DeActivate has to come before SetGamePort.
    stick.supported = 1;
    joystick.DeActivate();
    joystick.SetGamePort(Two);
    joystick.Activate();
    EXPECT_FALSE(joystick.Active());
}

TEST_F(JoystickTest, WithoutRepeatARestingStickReportsOnceUntilItMoves)
{
    joystick.SetRepeatPosition(false);
    joystick.Activate();
    stick.Rest(0, 32768);
    for (int i = 0; i < 3; ++i)
        joystick.Poll();
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{-4, 0}}));
    stick.Rest(0, 0);
    joystick.Poll();
    joystick.Poll();
    EXPECT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves.back(), std::pair(-4, 4));

    // With repeat every poll reports.
    joystick.SetRepeatPosition(true);
    moves.clear();
    joystick.Poll();
    joystick.Poll();
    EXPECT_EQ(moves.size(), 2u);
}

TEST_F(JoystickTest, AMoveHandlerThatChangesXDecidesTheNextComparison)
{
    joystick.SetRepeatPosition(false);
    joystick.Activate();
    // The handler gets x by reference, and what it leaves there is stored for the next comparison.
    joystick.OnJoyMove = [this](QObject*, int& x, int& y) {
        moves.emplace_back(x, y);
        x = 0;  // the handler keeps the reading at 0
    };
    stick.Rest(0, 32768);
    joystick.Poll();
    EXPECT_EQ(joystick.LastJoyX, 0);
    // The stick still reads -4, which differs from the stored 0: reported again.
    joystick.Poll();
    EXPECT_EQ(moves.size(), 2u);

    // A handler that leaves the value: a resting stick is then quiet.
    joystick.OnJoyMove = [this](QObject*, int& x, int& y) { moves.emplace_back(x, y); };
    // The stored x is still 0, so the first poll reports once more, as the third move, and stores
    // -4; the second poll finds no change.
    joystick.Poll();
    joystick.Poll();
    EXPECT_EQ(moves.size(), 3u);
}

TEST_F(JoystickTest, ButtonsReportChangesOrEveryPollWithRepeat)
{
    joystick.Activate();
    joystick.SetRepeatButton(3, true);
    stick.Rest(32768, 32768, 0b0001);
    joystick.Poll();
    // Button 1 changed, button 3 repeats its (released) state.
    EXPECT_EQ(buttons, (std::vector<std::pair<int, bool>>{{1, true}, {3, false}}));
    buttons.clear();
    // Bit 0 is button 1. It is still held and stays quiet, 2 and 4 are new, and 3 is reported
    // again because it repeats.
    stick.Rest(32768, 32768, 0b1011);
    joystick.Poll();
    EXPECT_EQ(buttons, (std::vector<std::pair<int, bool>>{{2, true}, {3, false}, {4, true}}));
    buttons.clear();
    stick.Rest(32768, 32768, 0b0000);
    // The buttons are released while the component is disabled. That poll must leave the stored
    // states alone, or the releases of 1, 2 and 4 would be lost after enabling again.
    joystick.SetEnabled(false);
    joystick.Poll();
    EXPECT_TRUE(buttons.empty());
    joystick.SetEnabled(true);
    joystick.Poll();
    EXPECT_EQ(buttons, (std::vector<std::pair<int, bool>>{{1, false}, {2, false}, {3, false}, {4, false}}));
}

TEST_F(JoystickTest, DevicesReportsAtMostTwoAndButtonsTheChosenStick)
{
    struct Case {
        unsigned supported;
        unsigned short expected;
    };
    for (const Case& c : {Case{16, 2}, Case{2, 2}, Case{1, 1}, Case{0, 0}}) {
        stick.supported = c.supported;
        unsigned short count = 99;
        joystick.Devices(count);
        EXPECT_EQ(count, c.expected) << c.supported;
    }
    stick.supported = 1;
    stick.caps.buttons = 4;
    unsigned short count = 99;
    joystick.Buttons(1, count);
    EXPECT_EQ(count, 4);
    joystick.Buttons(2, count);  // the second stick is missing
    EXPECT_EQ(count, 0);
}

TEST_F(JoystickTest, CalibrationMeasuresCentreAndDivisorsPerDirection)
{
    joystick.SetNotifyRange(20);
    joystick.Activate();
    stick.Rest(30000, 31000);
    // The centre comes first, because both later steps measure their distance from it. Up-left is
    // the low raw end of both axes and sets the divisors below the centre; down-right sets those
    // above.
    joystick.CalibrateCenter();
    stick.Rest(1000, 2000);
    joystick.CalibrateUpLeft();
    stick.Rest(60000, 62000);
    joystick.CalibrateDownRight();
    // In order: centre x and y, divisors above the centre, divisors below it; here 30000, 31000,
    // 1500, 1550, 1450 and 1450.
    const int expected[6] = {30000, 31000, (60000 - 30000) / 20, (62000 - 31000) / 20,
                             (30000 - 1000) / 20, (31000 - 2000) / 20};
    for (int no = 0; no < 6; ++no)
        EXPECT_EQ(joystick.GetValue(no), expected[no]) << no;
    EXPECT_EQ(joystick.GetValue(6), 0);
    // Full deflection reads the range.
    EXPECT_EQ(PollAt(60000, 2000), std::pair(20, 20));
    EXPECT_EQ(PollAt(1000, 62000), std::pair(-20, -20));
}

TEST_F(JoystickTest, CalibratingAtRestLeavesNoDivisorAtZero)
{
    joystick.Activate();
    stick.Rest(32000, 33000);
    joystick.CalibrateCenter();
    // The stick has not moved, so its distance from the centre is 0 on both axes. The divisors
    // have to become 1, or the next poll would divide by zero.
    joystick.CalibrateUpLeft();
    joystick.CalibrateDownRight();
    for (int no = 2; no < 6; ++no)
        EXPECT_EQ(joystick.GetValue(no), 1) << no;
    EXPECT_EQ(PollAt(32000, 33000), std::pair(0, 0));
    // Stored divisors of 0 are kept as 1 as well.
    joystick.SetValue(TJoystick::VAL_DELTA_POS_X, 0);
    EXPECT_EQ(joystick.GetValue(TJoystick::VAL_DELTA_POS_X), 1);
    EXPECT_EQ(PollAt(32005, 33000), std::pair(5, 0));
}

TEST_F(JoystickTest, CalibrationWithoutAStickFallsBackToTheRanges)
{
    stick.caps.xMax = 40000;
    stick.caps.yMax = 20000;
    joystick.SetNotifyRange(50);
    joystick.Activate();
    ASSERT_TRUE(joystick.Active());
    stick.plugged = false;
    joystick.CalibrateCenter();
    joystick.CalibrateUpLeft();
    joystick.CalibrateDownRight();
    // The centre is half of each maximum, and the centre over the notify range gives the divisors:
    // 40000 / 2 = 20000 and 20000 / 50 = 400.
    const int expected[6] = {20000, 10000, 400, 200, 400, 200};
    for (int no = 0; no < 6; ++no)
        EXPECT_EQ(joystick.GetValue(no), expected[no]) << no;
}

TEST_F(JoystickTest, AnActiveStickIsPolledOnItsTimer)
{
    joystick.SetPollRate(5);
    joystick.Activate();
    ASSERT_TRUE(joystick.Active());
    stick.Rest(0, 32768);
    QElapsedTimer clock;
    clock.start();
    // The timer fires only while events are processed, so the loop runs them; the 5 second bound
    // ends it if no polls come.
    while (moves.size() < 3 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_GE(moves.size(), 3u);
    joystick.DeActivate();
    // Events still queued are run before the count is taken, so they do not pass for later polls.
    QCoreApplication::processEvents();
    const size_t after = moves.size();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(moves.size(), after);
}

} // namespace

namespace {

// SDL's joystick interface needs no display; on a machine without a stick
// the component simply stays inactive.
TEST(SystemJoystick, AnswersWithoutADisplay)
{
    JoystickDevice& system = SdlJoystickDevice();
    const unsigned count = system.DeviceCount();
    JoystickCaps caps;
    JoystickPosition at;
    // Indices start at 0, so count is one past the last stick and both calls must fail, with or
    // without sticks on the machine.
    EXPECT_EQ(system.Caps(count, caps), false);
    EXPECT_EQ(system.Position(count, at), false);
    if (count == 0) {
        TJoystick joystick;
        joystick.Activate();
        EXPECT_FALSE(joystick.Active());
    } else {
        ASSERT_TRUE(system.Position(0, at));
        EXPECT_LE(at.x, 65535u);
    }
}

} // namespace
