// The main window's joystick component and key grabber: the set-up from the
// joystick parameters, the stick's readings on their way to manual operation,
// and F1 on the grabber.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "FakeJoystickDevice.h"
#include "Joystick.h"
#include "KeyGrabber.h"
#include "MainWindowFixture.h"
#include "core/ConnectionStatus.h"
#include "core/ModeRegistry.h"
#include "sequences/joystick/JoystickCalibration.h"
#include "ui/manual/JoyCal.h"
#include "ui/manual/ManJoyPanel.h"
#include "ui/manual/ManualMode.h"
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QPushButton>
#include <QToolButton>
#include "core/MachineState.h"
#include "core/Settings.h"
#include "files/FileLines.h"

namespace {

// Drives the real main window with a fake stick, so a test chooses the raw axis and button values
// and checks what comes out behind them. Values written to the parameter table reach the joystick
// component when SetupJoystick runs; from then on polled readings go into the shared jog state
// that manual operation uses. The second fixture builds on the first: it takes the link offline
// and works through a list of operator steps from a timer while the jog mode or the calibration
// dialog is open. The window has to be open before the fake device can be attached, and the
// parameters set before the set-up.
class MainWindowJoystick : public MainWindowTest {
protected:
    FakeJoystickDevice stick;

    void OpenWithStick()
    {
        Open();
        form->Joystick->SetDevice(&stick);
    }

    // Fills the parameter table and nothing more; the component keeps its old values until
    // SetupJoystick is called. The one delta goes into all four direction parameters.
    void SetJoystickParams(int kind, int jcx, int jcy, int delta)
    {
        ParamTable[P_JSTCK].value = kind;
        ParamTable[P_JCX].value = jcx;
        ParamTable[P_JCY].value = jcy;
        for (int p : {P_DPX, P_DPY, P_DNX, P_DNY})
            ParamTable[p].value = delta;
    }
};

TEST_F(MainWindowJoystick, SetupAppliesPortRangeRateAndTheStoredCalibration)
{
    OpenWithStick();
    ParamTable[P_JSNR].value = 25;
    ParamTable[P_JSPR].value = 0;
    SetJoystickParams(1, 30000, 31000, 0);
    // Set beforehand so that the check after the set-up proves the flag is cleared, not merely
    // that it was never set.
    form->Joystick->InUse = true;
    SetupJoystick(form);
    EXPECT_TRUE(form->Joystick->Active());
    EXPECT_FALSE(form->Joystick->InUse);
    EXPECT_EQ(form->Joystick->GamePort(), One);
    EXPECT_EQ(form->Joystick->NotifyRange(), 25);
    EXPECT_EQ(form->Joystick->PollRate(), 50);  // a stored 0 would never poll
    EXPECT_EQ(form->Joystick->GetValue(0), 30000);
    EXPECT_EQ(form->Joystick->GetValue(1), 31000);
    // Values 2 to 5 are the four deltas. Stored as 0 they arrive in the component as 1, while the
    // protocol line still shows the stored 0.
    for (int no = 2; no <= 5; ++no)
        EXPECT_EQ(form->Joystick->GetValue(no), 1) << no;
    const QStringList log = ProtocolTexts();
    for (const char* line : {"(Set joystick parameters)", "(Center 30000 31000)", "(DeltaP 0 0)", "(DeltaN 0 0)"})
        EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << line;

    // A second set-up after a parameter change takes the new values.
    ParamTable[P_JSNR].value = 40;
    ParamTable[P_JSPR].value = 20;
    // Here the centre is 0 as well as the deltas. The protocol then says that no parameters are
    // set, yet the stick still becomes active, on port Two.
    SetJoystickParams(2, 0, 0, 0);
    SetupJoystick(form);
    EXPECT_TRUE(form->Joystick->Active());
    EXPECT_EQ(form->Joystick->GamePort(), Two);
    EXPECT_EQ(form->Joystick->NotifyRange(), 40);
    EXPECT_EQ(form->Joystick->PollRate(), 20);
    EXPECT_TRUE(ProtocolTexts().contains(QStringLiteral("(No joystick parameters set)")));
}

TEST_F(MainWindowJoystick, TheKindChoosesThePortOrNoJoystickAtAll)
{
    OpenWithStick();
    struct Case {
        int kind;
        TGamePort port;
        bool active;
    };
    // The cases share one window, so kind 0 at the end must also switch off the stick that kind 2
    // has just left active.
    const Case cases[] = {{1, One, true}, {3, One, true}, {2, Two, true}, {0, None, false}};
    for (const Case& c : cases) {
        SetJoystickParams(c.kind, 0, 0, 0);
        SetupJoystick(form);
        EXPECT_EQ(form->Joystick->GamePort(), c.port) << c.kind;
        EXPECT_EQ(form->Joystick->Active(), c.active) << c.kind;
    }
}

TEST_F(MainWindowJoystick, TheStickReachesManualOperationExceptWithThe3dMouse)
{
    OpenWithStick();
    SetJoystickParams(1, 0, 0, 0);
    SetupJoystick(form);
    ASSERT_TRUE(form->Joystick->Active());
    // The jog state does not belong to the window, so it is cleared first; what is found after the
    // poll then comes from this stick.
    TheJoystickJog().reading.x = TheJoystickJog().reading.y = 0;
    TheJoystickJog().reading.button1 = TheJoystickJog().reading.button2 = false;

    // Both axes at their low end give x = -4 but y = 4, since the y direction is turned round. The
    // two low bits are button 1 and button 2.
    stick.Rest(0, 0, 0b11);
    form->Joystick->Poll();
    EXPECT_EQ(TheJoystickJog().reading.x, -4);
    EXPECT_EQ(TheJoystickJog().reading.y, 4);
    EXPECT_TRUE(TheJoystickJog().reading.button1);
    EXPECT_TRUE(TheJoystickJog().reading.button2);

    // The kind is changed without a new set-up, so the component stays active and is still polled.
    // The stick moves to the opposite corner with its buttons released; if that reading got
    // through, x, y and the buttons would all change.
    ParamTable[P_JSTCK].value = 4;
    stick.Rest(65535, 65535, 0);
    form->Joystick->Poll();
    EXPECT_EQ(TheJoystickJog().reading.x, -4);
    EXPECT_EQ(TheJoystickJog().reading.y, 4);
    EXPECT_TRUE(TheJoystickJog().reading.button1);

    // The component's own timer delivers the readings too.
    ParamTable[P_JSTCK].value = 1;
    stick.Rest(65535, 32768, 0);
    // Nobody calls Poll here. The last x was -4, so a 3 can only come from a fresh reading of the
    // high end.
    EXPECT_TRUE(RunUntil([] { return TheJoystickJog().reading.x == 3; }, 5000));
    TheJoystickJog().reading.x = TheJoystickJog().reading.y = 0;
    TheJoystickJog().reading.button1 = TheJoystickJog().reading.button2 = false;
}

TEST_F(MainWindowJoystick, F1OnTheGrabberAsksQuestion17WithoutTheHelpFile)
{
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    form->activateWindow();
    // Without an active window the focus and the key press prove nothing, so the test is skipped
    // instead of failing.
    if (!QTest::qWaitForWindowActive(form, 2000))
        GTEST_SKIP() << "this platform does not activate windows";
    form->KeyGrabber1->setFocus();
    ASSERT_EQ(form->focusWidget(), form->KeyGrabber1);
    EXPECT_EQ(form->KeyGrabber1->size(), QSize(0, 0));
    QStringList opened;
    // Stands in for opening a file: it notes the path and reports success, so no viewer starts.
    TestViews().on.ShellOpen = [&](const QString& path) {
        opened << path;
        return true;
    };
    // The form's own F1 (it sees the key first) opens the page, else the
    // manual, else asks question 17; the grabber, which has the focus, does
    // not act on the key again.
    const QString manual = TheStartup().programDir + QStringLiteral("Korvant.pdf");
    const QString page = TheStartup().helpDir + QStringLiteral("10200.pdf");
    QDir().mkpath(QFileInfo(manual).absolutePath());
    WriteWholeFile(manual, "%PDF-1.4\n%%EOF\n");
    QFile::remove(page);
    struct Case {
        bool pagePresent, manualPresent;
        QStringList opened;
        int questions;
    };
    // The manual alone is opened, the page wins when both exist, and with neither file question 17
    // is asked once.
    const Case cases[] = {{false, true, {manual}, 0}, {true, true, {page}, 0}, {false, false, {}, 1}};
    for (const Case& c : cases) {
        QFile::remove(page);
        QFile::remove(manual);
        if (c.pagePresent) {
            QDir().mkpath(QFileInfo(page).absolutePath());
            WriteWholeFile(page, "%PDF-1.4\n%%EOF\n");
        }
        if (c.manualPresent)
            WriteWholeFile(manual, "%PDF-1.4\n%%EOF\n");
        boxes.asked.clear();
        opened.clear();
        // The key enters at the window, not at the grabber, so it takes Qt's usual route. A second
        // reaction by the grabber would show as an extra path or an extra question.
        QTest::keyClick(form->windowHandle(), Qt::Key_F1);
        int questions = 0;
        for (const OperatorRequest& r : boxes.asked)
            if (r.kind == OperatorBoxKind::Question && r.number == 17)
                ++questions;
        EXPECT_EQ(questions, c.questions) << c.pagePresent;
        EXPECT_EQ(opened, c.opened) << c.pagePresent;
        EXPECT_EQ(form->focusWidget(), form->KeyGrabber1);
    }
    // The hook refers to the local list, which ends with this test, so it must be removed here. An
    // ASSERT added above that returned early would leave it dangling.
    TestViews().on.ShellOpen = nullptr;
}

} // namespace

namespace {

class MainWindowJoystickModes : public MainWindowJoystick {
protected:
    void OpenOffline()
    {
        OpenWithStick();
        ASSERT_TRUE(RunUntil(CheckOver));
        SetConnectionOffline();
        // A full deflection reads 32: well outside the dead zone.
        SetJoystickParams(1, 32768, 32768, 1000);
        // With centre 32768 and delta 1000, the far end 65535 lies 32767 away, which makes 32
        // whole steps.
        SetupJoystick(form);
        ASSERT_TRUE(form->joystickbtn->isEnabled());
        ASSERT_TRUE(form->joycal1->isEnabled());
    }
    // The operator's steps, tried every 5 ms also inside a modal loop: each
    // returns true when its moment has come and it acted. A window still
    // open after ten seconds is closed, so that the test cannot hang.
    int Operate(std::vector<std::function<bool()>> steps, QDialog* (*window)())
    {
        size_t next = 0;
        QElapsedTimer since;
        since.start();
        QTimer op;
        QObject::connect(&op, &QTimer::timeout, [&] {
            // At most one step is taken per tick, so the event loop runs between two steps. A step
            // that returns false is tried again at the next tick.
            if (next < steps.size() && steps[next]())
                ++next;
            // The window is asked for anew each time because it appears and goes during the run.
            if (since.elapsed() > 10000 && window())
                window()->reject();
        });
        op.start(5);
        // The limit of 12 seconds leaves two seconds after the forced closing for the mode to
        // unwind.
        RunUntil([&] { return next == steps.size() || since.elapsed() > 12000; }, 15000);
        op.stop();
        // The number of steps done; a caller that finds fewer than it passed knows which step got
        // stuck.
        return int(next);
    }
};

TEST_F(MainWindowJoystickModes, TheJoystickCommandRunsTheModeWithItsPanelUntilEnde)
{
    OpenOffline();
    int32_t x = 0;
    bool inUse = false;
    auto panel = []() -> QDialog* { return TheForms().ManJoyPanel; };
    const int done = Operate(
        {[&] {
             form->joystickbtn->click();
             return true;
         },
         [&] {
             if (!TheForms().ManJoyPanel || !TheForms().ManJoyPanel->isVisible())
                 return false;
             EXPECT_EQ(TheModes().currentMode, MODE_JOYSTICK_JOG);
             // Noted while the mode is running, because the flag is expected to be off again once
             // it has ended.
             inUse = form->Joystick->InUse;
             x = TheMachineState().machinePosX;
             stick.Rest(65535, 32768);  // the link is offline: the shown position follows
             return true;
         },
         [&] {
             // Waits for the position to pass the value noted before the stick was moved, then
             // centres the stick to stop the travel.
             if (TheMachineState().machinePosX <= x)
                 return false;
             stick.Rest(32768, 32768);
             return true;
         },
         [&] {
             if (!TheForms().ManJoyPanel->endebtn->isEnabled())
                 return false;
             TheForms().ManJoyPanel->endebtn->click();
             return true;
         },
         [&] { return !ModeOnStack(MODE_JOYSTICK_JOG) && !TheForms().ManJoyPanel; }},
        panel);
    EXPECT_EQ(done, 5);
    EXPECT_TRUE(inUse);
    EXPECT_FALSE(form->Joystick->InUse);
}

TEST_F(MainWindowJoystickModes, ACalibrationClosedHalfwayLeavesStickAndParametersAsBefore)
{
    OpenOffline();
    int before[6];
    for (int no = 0; no < 6; ++no)
        before[no] = form->Joystick->GetValue(no);
    int calibratedCentre = 0;
    auto dialog = []() -> QDialog* { return TheForms().joycal; };
    // Holds the stick at (x, y) with the buttons once the run is in `state`.
    auto hold = [&](int32_t state, uint32_t x, uint32_t y, uint32_t buttons) -> std::function<bool()> {
        // State, position and buttons are copied, because the step runs long after this call to
        // hold has returned.
        return [=, this] {
            if (!TheForms().joycal || !TheForms().joycal->isVisible() || TheJoystickCalibration().state != state)
                return false;
            stick.Rest(x, y, buttons);
            return true;
        };
    };
    const int done = Operate({[&] {
                                  form->joycal1->trigger();
                                  return true;
                              },
                              hold(11, 33000, 32000, 1), hold(12, 33000, 32000, 0), hold(13, 0, 0, 1),
                              hold(14, 0, 0, 0),
                              [&] {
                                  if (TheJoystickCalibration().state != 15)
                                      return false;
                                  EXPECT_TRUE(TheForms().joycal->Label[4]->isEnabled());
                                  // Read before the cancel: 33000 shows that the component was
                                  // already recalibrated, so the later comparison with the old
                                  // values proves they were put back.
                                  calibratedCentre = form->Joystick->GetValue(0);
                                  TheForms().joycal->cancelbtn->click();
                                  return true;
                              },
                              [&] { return !ModeOnStack(MODE_JOYSTICK_CALIBRATION) && !TheForms().joycal; }},
                             dialog);
    EXPECT_EQ(done, 7);
    EXPECT_EQ(calibratedCentre, 33000) << "the steps calibrated the stick";
    EXPECT_EQ(before[0], 32768);
    for (int no = 0; no < 6; ++no)
        EXPECT_EQ(form->Joystick->GetValue(no), before[no]) << no;
    // The table still holds what OpenOffline stored, so the steps taken before the cancel left no
    // trace in the parameters.
    EXPECT_EQ(Param(P_JCX), 32768);
    for (int p : {P_DPX, P_DPY, P_DNX, P_DNY})
        EXPECT_EQ(Param(p), 1000);
}

} // namespace

namespace {

// A whole run through the dialog: the four positions, then Sichern writes
// the stored calibration into the machine's parameter file and Ok ends it.
TEST_F(MainWindowJoystickModes, ACompletedCalibrationIsSavedBySichernAndEndsWithOk)
{
    OpenOffline();
    auto dialog = []() -> QDialog* { return TheForms().joycal; };
    auto hold = [&](int32_t state, uint32_t x, uint32_t y, uint32_t buttons) -> std::function<bool()> {
        return [=, this] {
            if (!TheForms().joycal || !TheForms().joycal->isVisible() || TheJoystickCalibration().state != state)
                return false;
            stick.Rest(x, y, buttons);
            return true;
        };
    };
    int32_t stored[6] = {};
    bool buttonsAtTheEnd = false, setupMarked = false, fileWritten = false;
    QByteArray file;
    const int done = Operate(
        {[&] {
             form->joycal1->trigger();
             return true;
         },
         hold(11, 33000, 32000, 1), hold(12, 33000, 32000, 0), hold(13, 0, 0, 1), hold(14, 0, 0, 0),
         hold(15, 65535, 65535, 2), hold(16, 65535, 65535, 0), hold(17, 32768, 32768, 1),
         hold(18, 32768, 32768, 0),
         [&] {
             if (TheJoystickCalibration().state != JOYCAL_DONE)
                 return false;
             Tjoycal* d = TheForms().joycal;
             buttonsAtTheEnd = d->okbtn->isEnabled() && !d->cancelbtn->isEnabled() && d->savebtn->isEnabled();
             // Read before the save, together with the component's values, so it shows the state
             // the finished run itself leaves.
             setupMarked = ControllerSetupChanged();
             for (int no = 0; no < 6; ++no)
                 stored[no] = form->Joystick->GetValue(no);
             d->savebtn->click();
             // The file is read in the same step as the click on the save button, so the writing
             // has to be finished when click returns.
             QFile f(ProgramFilePath(QStringLiteral("KVI")));
             fileWritten = f.open(QIODevice::ReadOnly);
             file = f.readAll();
             d->okbtn->click();
             return true;
         },
         [&] { return !ModeOnStack(MODE_JOYSTICK_CALIBRATION) && !TheForms().joycal; }},
        dialog);
    // Eleven steps: the start, eight for pressing and releasing at four positions, the save with
    // Ok, and the wait for the end.
    EXPECT_EQ(done, 11);
    EXPECT_TRUE(buttonsAtTheEnd);
    EXPECT_TRUE(setupMarked);
    // The first centre was held at 33000 and the last position at 32768; the later one replaces
    // it.
    EXPECT_EQ(stored[0], 32768) << "the second centre is the one kept";
    // The order must match the component's value numbers: centre x and y, then the positive and
    // the negative deltas.
    const int params[6] = {P_JCX, P_JCY, P_DPX, P_DPY, P_DNX, P_DNY};
    for (int no = 0; no < 6; ++no)
        EXPECT_EQ(Param(params[no]), stored[no]) << no;
    ASSERT_TRUE(fileWritten);
    for (int no = 0; no < 6; ++no) {
        const QByteArray line = QByteArray(ParamTable[params[no]].key) + '=' + QByteArray::number(stored[no]);
        EXPECT_TRUE(file.contains(line)) << line.toStdString();
    }
    // After the save no parameter change is left pending.
    EXPECT_EQ(ParamsChanged(), 0);
}

} // namespace
