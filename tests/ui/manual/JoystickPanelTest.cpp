// The joystick jog panel over mode 10 and a played controller: shown by the
// display timer's call while the main tick steps the mode, and the 3D mouse
// through a stand-in of its client library.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <dlfcn.h>

#include "MotionFixture.h"
#include "core/ModeRegistry.h"
#include "core/ZeroPoint.h"
#include "sequences/joystick/JoystickJog.h"
#include "sequences/joystick/SpaceMouseReader.h"
#include "ui/manual/JoystickWindows.h"
#include "ui/manual/ManJoyPanel.h"
#include "ui/manual/ManualMode.h"

namespace {

// Runs the joystick jog mode and its modal panel against a played controller, with a test library
// loaded in place of the 3D mouse client. SetUp prepares that library before the reader gets its
// name, then installs the mode and its windows. The tests enter the mode with Zustand and Tick,
// then either let RunPanel tick it inside the modal loop or call the panel's mouse handlers
// directly. Mode, panel and tests share TheJoystickJog() and the parameter table, so TearDown
// takes down windows and mode before it closes the library.
class JoystickPanelTest : public MotionTest {
protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        fake = dlopen(FAKE_SPNAV_PATH, RTLD_NOW);
        ASSERT_NE(fake, nullptr) << dlerror();
        // While some handle on the library remains, dlopen returns the same loaded instance with
        // its variables, so a failure switch set by an earlier test is put back to 0 before the
        // reader can open a device.
        reinterpret_cast<void (*)(int)>(dlsym(fake, "fake_spnav_fail_open"))(0);
        SpaceMouseReader::SetLibraryName(QStringLiteral(FAKE_SPNAV_PATH));
        ResetJoystickJog();
        InstallJoystickJog();
        InstallJoystickWindows(nullptr);
        // A reading of 20 equals P_JSNR, so the stick test's deflection asks for the full P_GM1X
        // speed and goes out as !X15000.
        ParamTable[P_JSMIN].value = 5;
        ParamTable[P_JSNR].value = 20;
        ParamTable[P_GM1X].value = 15000;
        ParamTable[P_JOY3DMAX].value = 512;
        // A three-byte line "@P" plus one character is answered with that line, a 0 and a carriage
        // return, so "@P1" gets "@P10\r"; other lines keep the default answer.
        controller->answer = [this](const QByteArray& line) -> QByteArray {
            if (line.size() == 3 && line.startsWith("@P"))
                return "@P" + QByteArray(1, line[2]) + "0\r";
            return controller->DefaultAnswer(line);
        };
    }
    void TearDown() override
    {
        RemoveJoystickWindows();
        ResetJoystickJog();
        UnregisterMode(MODE_JOYSTICK_JOG);
        // Objects handed to deleteLater go only when their event is delivered. No event loop runs
        // here, so it is delivered by hand while the library is still loaded.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SpaceMouseReader::SetLibraryName(QStringLiteral("libspnav.so.0"));
        // TearDown also runs after a failed assertion in SetUp, and then the handle can be null.
        if (fake)
            dlclose(fake);
        MotionTest::TearDown();
    }
    static TManJoyPanel* Panel() { return dynamic_cast<TManJoyPanel*>(JoystickPanelView()); }
    void Push(int type, int a, int b, int c = 0, int d = 0, int e = 0, int f = 0)
    {
        // dlsym returns a bare address, so the type in this cast must match the library's own
        // function: seven ints, the event type first.
        reinterpret_cast<void (*)(int, int, int, int, int, int, int)>(dlsym(fake, "fake_spnav_push"))(type, a, b, c, d,
                                                                                                    e, f);
    }
    // The display timer's call with the main tick running inside the modal
    // loop; `operate` acts as the operator on each tick. True when the panel
    // closed by itself or by the operator within the limit.
    bool RunPanel(const std::function<void(TManJoyPanel*)>& operate, int limit = 2000)
    {
        int n = 0;
        bool gaveUp = false;
        QTimer tick;
        // The lambda uses this function's locals by reference, which holds because the timer lives
        // and is stopped within the function.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            Tick();
            if (TManJoyPanel* p = Panel(); p && p->isVisible()) {
                operate(p);
                // Only ticks with a visible panel count. With a limit of 2000 the 2001st closes
                // the panel, so a mode that hangs fails the test instead of blocking it.
                if (++n > limit) {
                    gaveUp = true;
                    p->done(0);
                }
            }
        });
        tick.start(1);
        // Blocks until the panel closes. The timer has to run already, since its ticks inside this
        // loop are what step the mode.
        RunJoystickPanelModal();
        tick.stop();
        return !gaveUp;
    }
    QStringList Sent(const char* prefix) const
    {
        QStringList out;
        for (const QByteArray& l : controller->lines)
            if (l.startsWith(prefix))
                out << QString::fromLatin1(l);
        return out;
    }

    void* fake = nullptr;
};

TEST_F(JoystickPanelTest, TheDisplayTimerShowsThePanelWhileTheStickJogsAndEndeLeaves)
{
    Zustand(ZUSTAND_PUSH, MODE_JOYSTICK_JOG);
    Tick();
    ASSERT_NE(Panel(), nullptr);
    bool stopWasEnabled = false;
    // The phase makes each act happen once: deflect the stick when the mode waits in JOY_CHOOSE,
    // release it after the first !X, press Ende after the second one.
    int phase = 0;
    EXPECT_TRUE(RunPanel([&](TManJoyPanel* p) {
        if (phase == 0 && TheJoystickJog().state == JOY_CHOOSE) {
            TheJoystickJog().reading.x = 20;
            phase = 1;
        } else if (phase == 1 && Sent("!X").size() == 1 && p->stopbtn->isEnabled()) {
            // While the axis moves, Stop must be usable and Ende locked; the opposite is awaited
            // in phase 2 before Ende is clicked.
            stopWasEnabled = !p->endebtn->isEnabled();
            TheJoystickJog().reading.x = 0;
            phase = 2;
        } else if (phase == 2 && Sent("!X").size() == 2 && p->endebtn->isEnabled()) {
            p->endebtn->click();
        }
    }));
    EXPECT_TRUE(stopWasEnabled);
    EXPECT_EQ(Sent("!X"), (QStringList{"!X15000", "!X0"}));
    EXPECT_TRUE(Panel()->BitBtn[0]->isHidden()) << "the joystick has no axis buttons";
    for (int i = 0; i < 50 && TheModes().currentMode == MODE_JOYSTICK_JOG; ++i)
        Tick();
    EXPECT_NE(TheModes().currentMode, MODE_JOYSTICK_JOG);
    // Counted over all lines of the run, so a second @M1 sent while the mode winds down fails
    // here.
    EXPECT_EQ(Sent("@M1").size(), 1);
}

TEST_F(JoystickPanelTest, WithoutTheMouseLibraryOrDeviceTheModeReportsAndEnds)
{
    struct Case {
        // A library that cannot be loaded gives error 69; one that loads but fails to open its
        // device gives 68.
        bool library;
        int error;
    } cases[] = {{false, 69}, {true, 68}};
    for (const Case& c : cases) {
        ParamTable[P_JSTCK].value = 4;
        SpaceMouseReader::SetLibraryName(c.library ? QStringLiteral(FAKE_SPNAV_PATH)
                                                   : QStringLiteral("/nonexistent/libspnav.so.0"));
        reinterpret_cast<void (*)(int)>(dlsym(fake, "fake_spnav_fail_open"))(c.library ? 1 : 0);
        seam.asked.clear();
        Zustand(ZUSTAND_PUSH, MODE_JOYSTICK_JOG);
        Tick();
        EXPECT_EQ(Errors(), std::vector<int>{c.error});
        // The operator does nothing here, so RunPanel returns true only if the mode closes the
        // panel by itself within the limit.
        EXPECT_TRUE(RunPanel([](TManJoyPanel*) {})) << "state 104 closes the panel";
        for (int i = 0; i < 50 && TheModes().currentMode == MODE_JOYSTICK_JOG; ++i)
            Tick();
        EXPECT_NE(TheModes().currentMode, MODE_JOYSTICK_JOG) << c.error;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Holds the panel open without its modal loop, so that the tests can feed mouse events to it and
// look at the result after each call.
class MousePanelTest : public JoystickPanelTest {
protected:
    void SetUp() override
    {
        JoystickPanelTest::SetUp();
        ParamTable[P_JSTCK].value = 4;
        // Fixes the focus order for the button test: with three axes the step after Z is X.
        TheMachineState().has4thAxis = false;
        Zustand(ZUSTAND_PUSH, MODE_JOYSTICK_JOG);
        Tick();
        panel = Panel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->MouseReady());
        panel->show();
        panel->activateWindow();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        if (panel)
            panel->hide();
        TheJoystickJog().axisLock[0] = TheJoystickJog().axisLock[1] = false;
        JoystickPanelTest::TearDown();
    }
    TManJoyPanel* panel = nullptr;
};

TEST_F(MousePanelTest, MotionMapsTheAxesAndGrowsTheRange)
{
    // The base fixture had set 20 and 5. With the mouse, the panel takes the range from P_JOY3DMAX
    // and a dead zone of 20.
    EXPECT_EQ(Param(P_JSNR), 512);
    EXPECT_EQ(Param(P_JSMIN), 20);
    // The second value, -300, arrives as z = 300 and the fifth, 600, as u = -600: both change
    // their sign on the way.
    Push(1, 0, -300, 0, 0, 600, 0);
    for (int i = 0; i < 100 && TheJoystickJog().reading.u == 0; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(TheJoystickJog().reading.z, 300);
    EXPECT_EQ(TheJoystickJog().reading.u, -600);
    EXPECT_EQ(TheJoystickJog().reading.x, 0);
    EXPECT_EQ(TheJoystickJog().reading.y, 0);
    EXPECT_EQ(Param(P_JOY3DMAX), 600);
    EXPECT_EQ(ParamTable[P_JOY3DMAX].working, 600);
    EXPECT_EQ(Param(P_JSNR), 600);
    // A bar runs from 0 to twice the range with rest in the middle: range 600 gives a maximum of
    // 1200, and z = 300 shows as 600 + 300 = 900.
    EXPECT_EQ(panel->PB[0]->maximum(), 1200);
    EXPECT_EQ(panel->PB[2]->value(), 900);
    // The largest magnitude equal to the range leaves it as it is.
    panel->MouseMotion(600, 0, 0, 0, 0, 0);
    EXPECT_EQ(Param(P_JSNR), 600);
    panel->MouseZero();
    for (QProgressBar* bar : panel->PB)
        EXPECT_EQ(bar->value(), 600);
}

TEST_F(MousePanelTest, ButtonTwoMovesTheFocusAndButtonOneWithItSetsTheZeroPoint)
{
    // Without a fourth axis the focus goes from Z back to X.
    panel->BitBtn[2]->setFocus();
    // MouseButton counts from 0, so 1 is the mouse's second button.
    panel->MouseButton(1, true);
    panel->MouseButton(1, false);
    EXPECT_EQ(panel->focusWidget(), panel->BitBtn[0]);
    EXPECT_FALSE(TheJoystickJog().reading.button2);

    panel->BitBtn[0]->setFocus();
    panel->MouseButton(1, true);
    panel->MouseButton(1, false);
    ASSERT_EQ(panel->focusWidget(), panel->BitBtn[1]);
    TheMachineState().machinePosY = 4321;
    // Drops a change noted earlier, so that the pending flag checked below can only come from this
    // press.
    ForgetZeroPointChange();
    panel->MouseButton(1, true);  // button 2 held
    panel->MouseButton(0, true);  // button 1 pressed with it
    EXPECT_EQ(Param(P_UY), 4321);
    EXPECT_TRUE(ZeroPointChangePending());
    EXPECT_FALSE(TheJoystickJog().axisLock[1]) << "the press sets the zero point, it locks nothing";

    // Button 1 alone locks the focused axis while it is held.
    panel->MouseButton(0, false);
    panel->MouseButton(1, false);
    panel->BitBtn[1]->setFocus();
    TheJoystickJog().axisLock[1] = false;
    panel->MouseButton(0, true);
    EXPECT_TRUE(TheJoystickJog().axisLock[1]);
    // The small font is how the panel marks a locked axis on its button.
    EXPECT_EQ(panel->BitBtn[1]->font().pointSize(), 6);
    panel->MouseButton(0, false);
    EXPECT_FALSE(TheJoystickJog().axisLock[1]);
}

} // namespace
