// Calibrating the joystick (mode 9): the four confirmed positions, the stored
// values, the rejected presses and a run closed before its end.
#include <gtest/gtest.h>

#include <QStringList>

#include "MotionFixture.h"
#include "core/ControllerFlags.h"
#include "core/ModeRegistry.h"
#include "sequences/joystick/JoystickCalibration.h"
#include "sequences/joystick/JoystickJog.h"

namespace {

// The component's calibration as the steps see it: each method takes the
// current reading, so the stored values show which steps ran.
struct RecordingCalibrator : JoystickCalibrator {
    // The same defaults that the component is expected to have again when a run is closed with no
    // calibration stored.
    int values[6] = {32768, 32768, 8192, 8192, 8192, 8192};
    void CalibrateCenter() override
    {
        // The offset of 30000 keeps the reading visible: the last centre press at (1, 2) leaves
        // 30001 and 30002, so a second call can be told from the first at (0, 0).
        values[0] = 30000 + TheJoystickJog().reading.x;
        values[1] = 30000 + TheJoystickJog().reading.y;
    }
    void CalibrateUpLeft() override
    {
        // The signs make both values grow with the deflection: (-40, 40) gives 140 and 140.
        values[4] = 100 - TheJoystickJog().reading.x;
        values[5] = 100 + TheJoystickJog().reading.y;
    }
    void CalibrateDownRight() override
    {
        values[2] = 100 + TheJoystickJog().reading.x;
        values[3] = 100 - TheJoystickJog().reading.y;
    }
    int GetValue(int no) const override { return values[no]; }
    void SetValue(int no, int value) override { values[no] = value; }
};

// Keeps the steps in the order they were enabled, so a skipped or repeated one shows up in the
// comparison.
struct RecordingCalView : JoystickCalibrationView {
    std::vector<int> steps;
    bool done = false;
    void EnableStep(int step) override { steps.push_back(step); }
    void ShowDone() override { done = true; }
};

// In the order of the calibrator's value numbers: centre, then the pair from CalibrateDownRight(),
// then the pair from CalibrateUpLeft(). The tests compare the two by index, so a change of order
// has to be made in both.
constexpr int kParams[6] = {P_JCX, P_JCY, P_DPX, P_DPY, P_DNX, P_DNY};

// SetUp() brings the mode to the point where it waits for the first position; each Press() then
// offers one position.
class JoystickCalibrationTest : public MotionTest {
protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        ResetJoystickCalibration();
        ResetJoystickJog();
        InstallJoystickCalibration();
        SetJoystickCalibrator(&stick);
        // The first function creates the panel, the second destroys it. Clearing `view` there lets
        // a test see that the panel is gone and keeps it from using a dangling pointer.
        SetJoystickCalibrationFactory({[this] { return static_cast<JoystickCalibrationView*>(view = new RecordingCalView); },
                                       [this](JoystickCalibrationView* v) {
                                           if (v == view)
                                               view = nullptr;
                                           delete v;
                                       }});
        for (int p : kParams)
            ParamTable[p].value = 0;  // no calibration stored yet
        // Cleared before the start, so that a set flag later can be put down to the calibration
        // run.
        ChangeSettings().ControllerSetup(false);
        StartLog();
        Zustand(ZUSTAND_PUSH, MODE_JOYSTICK_CALIBRATION);
        Tick();
        // The first tick asks for the panel; the request is taken here, between the ticks, before
        // the mode goes on.
        EXPECT_TRUE(TakeJoystickCalibrationPending());
        Tick();
    }
    void TearDown() override
    {
        ResetJoystickCalibration();
        ResetJoystickJog();
        UnregisterMode(MODE_JOYSTICK_CALIBRATION);
        MotionTest::TearDown();
    }
    // Holds the stick at (x, y), presses a button and lets it go.
    void Press(int32_t x, int32_t y)
    {
        // The position is in place before the button goes down. The ticks after the release matter
        // as much as those before it, because the next position is not accepted while the button
        // is still held.
        TheJoystickJog().reading.x = x;
        TheJoystickJog().reading.y = y;
        TheJoystickJog().reading.button1 = true;
        Tick();
        Tick();
        TheJoystickJog().reading.button1 = false;
        Tick();
        Tick();
    }
    QStringList LogLines()
    {
        QStringList out;
        for (const QByteArray& l : Log().split('\n'))
            out << QString::fromLatin1(l).trimmed();
        return out;
    }

    // The mode works with the address of this member. TearDown() resets the calibration while the
    // fixture still exists, so the pointer does not outlive its target.
    RecordingCalibrator stick;
    RecordingCalView* view = nullptr;
};

TEST_F(JoystickCalibrationTest, ACompletedRunStoresTheComponentsValues)
{
    Press(0, 0);
    Press(-40, 40);
    Press(45, -45);
    // The centre is taken a second time at the end, slightly off the first, and this later reading
    // is the one that must be stored.
    Press(1, 2);
    Tick();
    ASSERT_EQ(TheJoystickCalibration().state, JOYCAL_DONE);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->steps, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(view->done);
    // From the presses: the second centre gives 30001 and 30002, (45, -45) gives 100 + 45 = 145
    // twice, and (-40, 40) gives 100 + 40 = 140 twice.
    const int expected[6] = {30001, 30002, 145, 145, 140, 140};
    for (int no = 0; no < 6; ++no)
        EXPECT_EQ(Param(kParams[no]), expected[no]) << no;
    EXPECT_TRUE(ControllerSetupChanged());
    const QString log = LogLines().join('\n');
    // Each search starts at the previous hit, so the lines must appear in this order. std::max
    // keeps the position when a line is missing, since indexOf() then returns -1.
    int at = 0;
    for (const char* line : {"Joystick calibration", "Center 0 0", "UpLeft -40 40", "DownRight 45 -45", "Center 1 2"}) {
        const int found = log.indexOf(QString::fromLatin1(line), at);
        EXPECT_GE(found, 0) << line;
        at = std::max(at, found);
    }
    EXPECT_EQ(log.count(QStringLiteral("Param ")), 6);

    JoystickCalibrationClosed();
    EXPECT_NE(TheModes().currentMode, MODE_JOYSTICK_CALIBRATION);
    EXPECT_EQ(stick.values[0], 30001) << "a completed run keeps its calibration";
}

TEST_F(JoystickCalibrationTest, APressOnAnEarlierXOrYIsRejectedUntilReleasedAndMoved)
{
    // The cases build on one another: state 13 waits for the second position, 15 for the third, 17
    // for the fourth. A rejected press leaves the state where it was, so (0, 30) stays at 13 and
    // (-40, 40) moves on to 15.
    struct Case {
        int32_t x, y;
        int32_t state;  // after the press and release
    } cases[] = {
        {0, 30, 13},   // X of the centre
        {-40, 0, 13},  // Y of the centre
        {-40, 40, 15},
        {-40, -45, 15},  // X of the upper left
        {45, 0, 15},     // Y of the centre
        {45, -45, 17},
    };
    Press(0, 0);
    for (const Case& c : cases) {
        Press(c.x, c.y);
        EXPECT_EQ(TheJoystickCalibration().state, c.state) << c.x << "," << c.y;
    }
    // Holding the button does not take two positions at once.
    TheJoystickJog().reading.x = TheJoystickJog().reading.y = 3;
    // The fourth position is taken, but with the button still down the run stays at 18 through all
    // five ticks.
    TheJoystickJog().reading.button1 = true;
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_EQ(TheJoystickCalibration().state, 18);
}

TEST_F(JoystickCalibrationTest, ClosingBeforeTheEndKeepsParametersAndComponentAsBefore)
{
    Press(5, 6);
    Press(-40, 40);
    ASSERT_EQ(TheJoystickCalibration().state, 15);
    // Makes sure the component was changed by the first press; otherwise the comparison with the
    // defaults below would prove nothing.
    ASSERT_NE(stick.values[0], 32768);
    JoystickCalibrationClosed();
    EXPECT_NE(TheModes().currentMode, MODE_JOYSTICK_CALIBRATION);
    EXPECT_EQ(TheJoystickCalibration().state, JOYCAL_START);
    for (int p : kParams)
        EXPECT_EQ(Param(p), 0);
    const int before[6] = {32768, 32768, 8192, 8192, 8192, 8192};
    for (int no = 0; no < 6; ++no)
        EXPECT_EQ(stick.values[no], before[no]) << no;
    EXPECT_FALSE(ControllerSetupChanged());
    EXPECT_EQ(view, nullptr);
}

TEST_F(JoystickCalibrationTest, ClosingBeforeTheEndPutsTheStoredCalibrationBack)
{
    // Written after the mode was started, so closing has to read the parameters at that moment.
    // Unlike in the test above, where all six are 0 and the defaults come back, a single 0 among
    // stored values is replaced by 1.
    const int32_t stored[6] = {31000, 32000, 900, 0, 800, 700};
    for (int no = 0; no < 6; ++no)
        ParamTable[kParams[no]].value = stored[no];
    Press(5, 6);
    JoystickCalibrationClosed();
    const int expected[6] = {31000, 32000, 900, 1, 800, 700};  // a divisor of 0 as 1
    for (int no = 0; no < 6; ++no)
        EXPECT_EQ(stick.values[no], expected[no]) << no;
}

} // namespace
