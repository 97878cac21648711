// The manual panel over manual mode's engine and a played controller: the
// jog buttons' presses, releases and leaving, and the modal panel while the
// main tick goes on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "PanelFixture.h"
#include "core/ControllerFlags.h"
#include "core/MachineSettings.h"
#include "core/ModeRegistry.h"
#include "sequences/manual/Manual.h"
#include "ui/manual/ManualMode.h"
#include "ui/manual/ManuellPanel.h"
#include "components/VarEdit.h"
#include "core/WorkOffsets.h"
#include "files/KeypadKeys.h"
#include "FakeViews.h"
#include "link/MachineStatus.h"

namespace {

class PanelEngineTest : public PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        TheOutputSwitches().spindleOn = TheOutputSwitches().coolantOn = TheOutputSwitches().auxOutputOn = false;
        controller->answer = [this](const QByteArray& line) -> QByteArray {
            if (line.size() == 3 && line.startsWith("@P"))
                return "@P" + QByteArray(1, line[2] & ~0x20) + "0\r";
            if (line.startsWith("$L")) {
                controller->busy = true;
                if (!line.contains("9999"))
                    controller->EventLater(3, 1);
                return "\r";
            }
            return controller->DefaultAnswer(line);
        };
    }
    // Manual mode READY with its panel shown and active.
    TManuellPanel* Enter() { return PanelFixture::Enter(true); }
    static QPushButton* Button(TManuellPanel* p, const char* name)
    {
        return p->ControlAs<QPushButton>(QString::fromLatin1(name));
    }
    static void Mouse(QWidget* w, QEvent::Type type)
    {
        const QPointF at(5, 5);
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    static void Leave(QWidget* w)
    {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }
    QStringList Moves() const
    {
        QStringList out;
        for (const QByteArray& l : controller->lines)
            if (l.startsWith("$") || l.startsWith("@B"))
                out << QString::fromLatin1(l);
        return out;
    }
};

TEST_F(PanelEngineTest, JogButtonsFollowOrientationAndZDirection)
{
    struct Case {
        int to, zaxdis;
        const char* button;
        const char* move;  // the first jog line
    };
    for (const Case& c : {Case{1, 0, "BtnXPlusFast", ",y-1"}, Case{0, 0, "BtnXPlusFast", ",x1"},
                          Case{0, 1, "BtnZPlusFast", ",z-1"}, Case{0, 0, "BtnZPlusFast", ",z1"}}) {
        ParamTable[P_TO].value = c.to;
        ParamTable[P_ZAXDIS].value = c.zaxdis;
        TManuellPanel* p = Enter();
        ASSERT_NE(p, nullptr);
        QPushButton* b = Button(p, c.button);
        Mouse(b, QEvent::MouseButtonPress);
        Steps(2);
        ASSERT_FALSE(Moves().isEmpty()) << c.button;
        EXPECT_TRUE(Moves().first().endsWith(QLatin1String(c.move))) << c.button << " " << Moves().first().toStdString();
        Mouse(b, QEvent::MouseButtonRelease);
        ASSERT_TRUE(StepUntilState(MAN_READY, 200));
        LeaveManual();
        Steps(20);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(PanelEngineTest, ASecondPressStopsTheHeldJogAndStartsNothing)
{
    TManuellPanel* p = Enter();
    ASSERT_NE(p, nullptr);
    Mouse(Button(p, "BtnXPlusSlow"), QEvent::MouseButtonPress);
    Steps(70);  // past the nudge: running endlessly
    ASSERT_EQ(Moves().size(), 2);
    Mouse(Button(p, "BtnYPlusSlow"), QEvent::MouseButtonPress);
    ASSERT_TRUE(StepUntilState(MAN_READY, 200));
    Steps(20);
    EXPECT_EQ(Moves().mid(2), QStringList{"@B"});
    EXPECT_FALSE(p->JogButtonHeld);
}

TEST_F(PanelEngineTest, DraggingOffAHeldButtonStopsItOnce)
{
    TManuellPanel* p = Enter();
    ASSERT_NE(p, nullptr);
    QPushButton* b = Button(p, "BtnYMinusSlow");
    Mouse(b, QEvent::MouseButtonPress);
    Steps(70);
    Leave(b);
    EXPECT_EQ(TheManual().state, MAN_STOP);
    ASSERT_TRUE(StepUntilState(MAN_READY, 200));
    Mouse(b, QEvent::MouseButtonRelease);
    Steps(20);
    EXPECT_EQ(controller->Count("@B"), 1);
    EXPECT_EQ(p->HeldJogControl, nullptr);
}

TEST_F(PanelEngineTest, TheMainTickRunsWhileThePanelIsModal)
{
    Zustand(ZUSTAND_PUSH, MODE_MANUAL);
    ASSERT_TRUE(StepUntilState(MAN_READY));
    TManuellPanel* p = Panel();
    ASSERT_NE(p, nullptr);
    ParamTable[P_TO].value = 0;
    SetStepIndex(3);  // one step of 1 mm
    int32_t shownX = 0;
    QString shownText;
    // The main tick and the operator, every millisecond inside the modal loop.
    int phase = 0, ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        Tick();
        ++ticks;
        if (phase == 0 && p->isVisible()) {
            Mouse(Button(p, "BtnXPlusSlow"), QEvent::MouseButtonPress);
            Mouse(Button(p, "BtnXPlusSlow"), QEvent::MouseButtonRelease);
            phase = 1;
        } else if (phase == 1 && TheManual().state == MAN_READY && Moves().size() >= 1) {
            shownX = TheMachineState().machinePosX;
            shownText = p->ControlAs<QLabel>(QStringLiteral("AbsPosX"))->text();
            phase = 2;
            p->BitBtn1Click();
        }
        if (ticks > 3000)
            p->done(0);
    });
    controller->lines.clear();
    tick.start(1);
    RunManualPanelModal();
    tick.stop();
    EXPECT_EQ(phase, 2);
    EXPECT_EQ(Moves().value(0), QStringLiteral("$E84,x1000"));
    EXPECT_FALSE(shownText.isEmpty());
    (void)shownX;
}

TEST_F(PanelEngineTest, SpindleBoxSwitchesTheOutputAndTheKeysToggleBothBoxes)
{
    TManuellPanel* p = Enter();
    ASSERT_NE(p, nullptr);
    auto* spindle = p->ControlAs<QCheckBox>(QStringLiteral("SpindelSignal"));
    auto* twin = p->ControlAs<QCheckBox>(QStringLiteral("HRSpindelSignal"));
    spindle->click();
    Steps(5);
    EXPECT_TRUE(twin->isChecked());
    EXPECT_TRUE(p->spindleBoxChecked);
    EXPECT_TRUE(TheOutputSwitches().spindleOn);
    p->ToggleSpindleBox();
    Steps(5);
    EXPECT_FALSE(spindle->isChecked());
    EXPECT_FALSE(twin->isChecked());
    EXPECT_FALSE(TheOutputSwitches().spindleOn);
    // Drives not ready: a checked box is taken back and the status reported.
    spindle->click();
    Steps(5);
    LinkMachineStatus().drivesNotReady = true;
    p->SpindelSignalClick(spindle);
    EXPECT_FALSE(spindle->isChecked());
    EXPECT_EQ(TheMachineStatus().controllerStatus, 14);
    LinkMachineStatus().drivesNotReady = false;
    LinkMachineStatus().controllerStatus = 0;
}

} // namespace

namespace {

TEST_F(PanelEngineTest, StoringAZeroPointRewritesTheSelectedOffsetToo)
{
    ParamTable[P_USEMULTIPLE0].value = 1;
    ParamTable[P_TLIFT].value = 0;
    TheWorkOffsets().selectedZeroPoint = 2;  // G56
    ParamTable[P_N3X].value = 7000;
    ParamTable[P_N1X].value = 9000;
    TManuellPanel* p = Enter();
    ASSERT_NE(p, nullptr);
    // The stored offsets reach the panel as the program's views carry them.
    TestViews().on.ShowManualPanelWorkOffset = [p](int n, int axis, double value) { p->ShowWorkOffset(n, axis, value); };
    p->FormShow();
    EXPECT_EQ(Param(P_UX), 7000);
    TheMachineState().machinePosX = 12345;
    p->ControlAs<QPushButton>(QStringLiteral("b0SetzenX"))->click();
    Steps(5);
    EXPECT_NE(Param(P_UX), 7000);
    EXPECT_EQ(Param(P_N3X), Param(P_UX));
    EXPECT_EQ(Param(P_N1X), 9000);
    EXPECT_DOUBLE_EQ(p->ControlAs<TVarEdit>(QStringLiteral("vNull3X"))->InitialWert().toDouble(),
                     Param(P_UX) * 0.001);
    TestViews().on.ShowManualPanelWorkOffset = nullptr;
}

} // namespace

namespace {

TEST_F(PanelEngineTest, TheHandwheelButtonClosesAndOpensThePageThatShowsTheSelectors)
{
    TheKeyState().handwheelPresent = true;
    TheKeyState().handwheelInput = HandwheelBlock();
    TManuellPanel* p = Enter();
    ASSERT_NE(p, nullptr);
    // With a handwheel the panel opens on its page, which enters its READY.
    EXPECT_EQ(p->VisiblePage(), 2);
    ASSERT_TRUE(StepUntilState(MAN_HANDWHEEL_READY));

    QPushButton* button = Button(p, "HandradBtn");
    ASSERT_TRUE(button->isEnabled());
    button->click();
    EXPECT_EQ(p->VisiblePage(), 0);
    Steps(2);
    EXPECT_EQ(TheManual().state, MAN_READY);
    // Opened again: the selectors are shown afresh.
    button->click();
    EXPECT_EQ(p->VisiblePage(), 2);
    ASSERT_TRUE(StepUntilState(MAN_HANDWHEEL_READY));
    Steps(1);
    EXPECT_TRUE(p->ControlAs<QRadioButton>(QStringLiteral("RBStep"))->isChecked());
    EXPECT_TRUE(p->ControlAs<QRadioButton>(QStringLiteral("RBDist001"))->isChecked());
    TheKeyState().handwheelInput.mode = 1;
    TheKeyState().handwheelInput.step = 3;
    Steps(2);
    EXPECT_TRUE(p->ControlAs<QRadioButton>(QStringLiteral("RBCont"))->isChecked());
    EXPECT_TRUE(p->ControlAs<QRadioButton>(QStringLiteral("RBDistX"))->isChecked());
    TheKeyState().handwheelPresent = false;
    TheKeyState().handwheelInput = HandwheelBlock();
}

} // namespace

// ---- Keys to the panel ------------------------------------------------------

namespace {

void Key(QWidget* w, QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier,
         bool autoRepeat = false)
{
    QKeyEvent e(type, key, mods, QString(), autoRepeat);
    QApplication::sendEvent(w, &e);
}

TEST_F(PanelEngineTest, AKeyToAJogButtonJogsOnceByOrientationAndItsReleaseStops)
{
    ParamTable[P_TO].value = 1;
    ParamTable[P_USBKEYPAD].value = 0;
    TManuellPanel* p = Enter();
    ASSERT_NE(p, nullptr);
    QPushButton* b = Button(p, "BtnYPlusSlow");
    Key(b, QEvent::KeyPress, Qt::Key_Up);
    Steps(2);
    ASSERT_EQ(Moves().size(), 1);
    EXPECT_TRUE(Moves().first().endsWith(QLatin1String(",x1"))) << Moves().first().toStdString();
    // The platform's repeat comes as release and press pairs: the jog goes on.
    Key(b, QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, true);
    Key(b, QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, true);
    Steps(2);
    EXPECT_NE(TheManual().state, MAN_READY);
    EXPECT_EQ(Moves().size(), 1);
    Key(b, QEvent::KeyRelease, Qt::Key_Up);
    EXPECT_TRUE(StepUntilState(MAN_READY, 200));
    EXPECT_FALSE(b->isDown());
}

TEST_F(PanelEngineTest, KeysToThePanelCycleTheStepWidthToggleOnceAndEscAtRestLeaves)
{
    ParamTable[P_USBKEYPAD].value = 0;
    ParamTable[P_RASTEDIT].value = 2;
    TManuellPanel* p = Enter();
    ASSERT_NE(p, nullptr);
    auto* raster = p->ControlAs<QComboBox>(QStringLiteral("RasterBox"));
    p->SetStepItem(0);
    QPushButton* b = Button(p, "BtnXPlusSlow");
    Key(b, QEvent::KeyPress, Qt::Key_Space);
    EXPECT_EQ(raster->currentIndex(), 6);
    EXPECT_EQ(GetStepIndex(), 6);
    EXPECT_FALSE(b->isDown());
    Key(b, QEvent::KeyRelease, Qt::Key_Space);

    // S toggles the spindle once; its repeat does not toggle it back.
    Key(b, QEvent::KeyPress, Qt::Key_S);
    Key(b, QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, true);
    Key(b, QEvent::KeyRelease, Qt::Key_S);
    Steps(5);
    EXPECT_TRUE(p->ControlAs<QCheckBox>(QStringLiteral("SpindelSignal"))->isChecked());
    EXPECT_TRUE(TheOutputSwitches().spindleOn);

    // Alt+F4 does not end manual mode.
    Key(b, QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
    Key(b, QEvent::KeyRelease, Qt::Key_F4, Qt::AltModifier);
    Steps(10);
    EXPECT_EQ(TheModes().currentMode, MODE_MANUAL);
    EXPECT_TRUE(p->isVisible());
    // Esc with nothing moving leaves the panel as End does.
    Key(p, QEvent::KeyPress, Qt::Key_Escape);
    Key(p, QEvent::KeyRelease, Qt::Key_Escape);
    Steps(10);
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
}

TEST_F(PanelEngineTest, TheNumericKeypadHandsAJobStartToTheMainWindowOnlyWhenItCanStart)
{
    ParamTable[P_USBKEYPAD].value = 3;
    SetDefaultKeypadKeys(3);
    bool startPossible = false, requested = false;
    TheManualPanelHooks().jobStartPossible = [&] { return startPossible; };
    TheManualPanelHooks().requestJobStart = [&] { requested = true; };
    TManuellPanel* p = Enter();
    ASSERT_NE(p, nullptr);
    Key(p, QEvent::KeyPress, Qt::Key_Backspace);
    Key(p, QEvent::KeyRelease, Qt::Key_Backspace);
    Steps(10);
    EXPECT_FALSE(requested);
    EXPECT_EQ(TheModes().currentMode, MODE_MANUAL);
    startPossible = true;
    Key(p, QEvent::KeyPress, Qt::Key_Backspace);
    Key(p, QEvent::KeyRelease, Qt::Key_Backspace);
    EXPECT_TRUE(requested);
    Steps(20);
    EXPECT_NE(TheModes().currentMode, MODE_MANUAL);
    SetDefaultKeypadKeys(0);
}

} // namespace

namespace {

TEST_F(PanelEngineTest, UntickingTheMeasuringDeviceClosesTheCameraAndSwitchesThePilotLaserOff)
{
    bool viewOpen = false;
    TheManualPanelHooks().pilotLaser = [] { return true; };
    TheManualPanelHooks().camera = [] { return true; };
    TheManualPanelHooks().cameraViewOpen = [&] { return viewOpen; };
    TheManualPanelHooks().cameraView = [&](QWidget*, bool open) { viewOpen = open; };
    TManuellPanel* p = Enter();
    ASSERT_NE(p, nullptr);
    auto* box = p->ControlAs<QCheckBox>(QStringLiteral("cbUseMessgeraet"));
    box->click();
    Steps(5);
    EXPECT_TRUE(viewOpen);
    EXPECT_TRUE(TheOutputSwitches().auxOutputOn);
    box->click();
    Steps(5);
    EXPECT_FALSE(viewOpen);
    EXPECT_FALSE(TheOutputSwitches().auxOutputOn);
}

} // namespace

namespace {

TEST_F(PanelEngineTest, AStepWidthTypedIntoTheBoxTouchesNoZeroPoint)
{
    ParamTable[P_USBKEYPAD].value = 0;
    TManuellPanel* p = Enter();
    ASSERT_NE(p, nullptr);
    auto* raster = p->ControlAs<QComboBox>(QStringLiteral("RasterBox"));
    raster->setFocus();
    if (p->focusWidget() != raster)
        GTEST_SKIP() << "this platform does not give the box the focus";
    raster->lineEdit()->selectAll();
    const int32_t zeroX = Param(P_UX);
    controller->lines.clear();
    for (QChar ch : QStringLiteral("0.5inch")) {
        const auto key = ch.isDigit() ? Qt::Key(Qt::Key_0 + ch.digitValue())
                         : ch == QLatin1Char('.') ? Qt::Key_Period
                                                  : Qt::Key(Qt::Key_A + (ch.toUpper().unicode() - 'A'));
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(raster, &down);
        QApplication::sendEvent(raster, &up);
    }
    EXPECT_EQ(raster->currentText(), QStringLiteral("0.5inch"));
    p->RasterBoxExit();
    Steps(10);
    EXPECT_EQ(GetStepIndex(), 10);
    EXPECT_EQ(StepWidth(10), 12700);
    EXPECT_EQ(Param(P_UX), zeroX);
    EXPECT_TRUE(Moves().isEmpty()) << Moves().join(' ').toStdString();
}

} // namespace

namespace {

// A held Space on a jog button: its first press changes the step width, its
// repeat jogs by the button (rotated by TO) until the release.
TEST_F(PanelEngineTest, AHeldSpaceOnAJogButtonJogsByTheButton)
{
    ParamTable[P_USBKEYPAD].value = 0;
    ParamTable[P_RASTEDIT].value = 0;
    ParamTable[P_TO].value = 1;
    TManuellPanel* p = Enter();
    ASSERT_NE(p, nullptr);
    p->SetStepItem(9);
    QPushButton* b = Button(p, "BtnXPlusFast");
    Key(b, QEvent::KeyPress, Qt::Key_Space);
    EXPECT_EQ(GetStepIndex(), 0);
    Steps(2);
    EXPECT_TRUE(Moves().isEmpty());
    Key(b, QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, true);
    Key(b, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, true);
    Steps(2);
    ASSERT_EQ(Moves().size(), 1);
    EXPECT_TRUE(Moves().first().endsWith(QLatin1String(",y-1"))) << Moves().first().toStdString();
    EXPECT_FALSE(b->isDown());
    Key(b, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_TRUE(StepUntilState(MAN_READY, 200));
}

} // namespace

namespace {

// With the box ticked, a jog that reached its target leaves the step box at
// continuous, so the next press jogs for as long as it is held.
TEST_F(PanelEngineTest, TheEndlessResetBoxReturnsToContinuousAfterAStepReachedItsTarget)
{
    ParamTable[P_ENDLESSRST].value = 0;
    TManuellPanel* p = Enter();
    ASSERT_NE(p, nullptr);
    auto* box = p->ControlAs<QCheckBox>(QStringLiteral("cbEndlosReset"));
    Mouse(box, QEvent::MouseButtonPress);
    Mouse(box, QEvent::MouseButtonRelease);
    ASSERT_TRUE(box->isChecked());
    EXPECT_EQ(Param(P_ENDLESSRST), 1);
    auto* raster = p->ControlAs<QComboBox>(QStringLiteral("RasterBox"));
    // As the box's list does when the operator picks "1 mm".
    auto pick = [raster](int item) {
        raster->setCurrentIndex(item);
        emit raster->activated(item);
    };
    pick(3);
    ASSERT_EQ(GetStepIndex(), 3);
    QPushButton* b = Button(p, "BtnXPlusSlow");
    Mouse(b, QEvent::MouseButtonPress);
    Mouse(b, QEvent::MouseButtonRelease);
    ASSERT_TRUE(StepUntilState(MAN_READY, 200));
    EXPECT_EQ(Moves(), QStringList{"$E84,x1000"});
    EXPECT_EQ(GetStepIndex(), 0);
    EXPECT_EQ(raster->currentIndex(), 0);
    // Unticked, the width stays for the next step.
    Mouse(box, QEvent::MouseButtonPress);
    Mouse(box, QEvent::MouseButtonRelease);
    EXPECT_EQ(Param(P_ENDLESSRST), 0);
    pick(3);
    controller->lines.clear();
    Mouse(b, QEvent::MouseButtonPress);
    Mouse(b, QEvent::MouseButtonRelease);
    ASSERT_TRUE(StepUntilState(MAN_READY, 200));
    EXPECT_EQ(Moves(), QStringList{"$E84,x1000"});
    EXPECT_EQ(GetStepIndex(), 3);
}

} // namespace

namespace {

// The keypad's homing and job-start keys hand over only what can follow at
// once: while a jog runs they do nothing (the homing would start on top of
// the running jog, the job whenever the panel went), at rest they close the
// panel with the request.
TEST_F(PanelEngineTest, TheKeypadsHandOversWaitForNothingToMove)
{
    ParamTable[P_USBKEYPAD].value = 3;
    SetDefaultKeypadKeys(3);
    int homing = 0, starts = 0;
    TheManualPanelHooks().jobStartPossible = [] { return true; };
    TheManualPanelHooks().requestJobStart = [&] { ++starts; };
    TheManualPanelHooks().requestHoming = [&] { ++homing; };
    TManuellPanel* p = Enter();
    ASSERT_NE(p, nullptr);
    QPushButton* jog = Button(p, "BtnXPlusSlow");
    Mouse(jog, QEvent::MouseButtonPress);
    Steps(70);  // past the nudge: running endlessly
    ASSERT_NE(TheManual().state, MAN_READY);
    Key(p, QEvent::KeyPress, Qt::Key_Backspace);  // job start
    Key(p, QEvent::KeyRelease, Qt::Key_Backspace);
    Key(p, QEvent::KeyPress, Qt::Key_NumLock);    // the latch: homing
    Key(p, QEvent::KeyPress, Qt::Key_Backspace);
    Key(p, QEvent::KeyRelease, Qt::Key_Backspace);
    Key(p, QEvent::KeyRelease, Qt::Key_NumLock);
    EXPECT_EQ(homing, 0);
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(TheModes().currentMode, MODE_MANUAL);
    Mouse(jog, QEvent::MouseButtonRelease);
    ASSERT_TRUE(StepUntilState(MAN_READY, 200));
    Steps(20);
    EXPECT_EQ(homing, 0);
    EXPECT_EQ(TheModes().currentMode, MODE_MANUAL);

    Key(p, QEvent::KeyPress, Qt::Key_NumLock);
    Key(p, QEvent::KeyPress, Qt::Key_Backspace);
    Key(p, QEvent::KeyRelease, Qt::Key_Backspace);
    Key(p, QEvent::KeyRelease, Qt::Key_NumLock);
    EXPECT_EQ(homing, 1);
    EXPECT_EQ(starts, 0);
    Steps(20);
    EXPECT_NE(TheModes().currentMode, MODE_MANUAL);
    SetDefaultKeypadKeys(0);
}

} // namespace

namespace {

// The handwheel page's buttons act as the handwheel's own keys: zero all
// axes, zero the axis chosen on the handwheel, go to the zero point, and
// homing, which ends manual mode and leaves the event for the main window.
void Click(QWidget* w)
{
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const QPointF at(5, 5);
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
}

TEST_F(PanelEngineTest, TheHandwheelPagesButtonsActAsTheHandwheelsKeys)
{
    TheKeyState().handwheelPresent = true;
    TheKeyState().handwheelInput = HandwheelBlock();
    ParamTable[P_HRTOOLLIFT].value = 0;
    ParamTable[P_HRPARK].value = 0;
    ParamTable[P_UX].value = 5000;
    ParamTable[P_UY].value = 6000;
    ParamTable[P_UZ].value = 7000;
    TManuellPanel* p = Enter();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(StepUntilState(MAN_HANDWHEEL_READY));
    Steps(2);

    Click(Button(p, "Set000Btn"));
    Steps(2);
    EXPECT_EQ(Param(P_UX), 0);
    EXPECT_EQ(Param(P_UY), 0);
    EXPECT_EQ(Param(P_UZ), 0);
    EXPECT_TRUE(Moves().isEmpty()) << "code 20 lifts nothing";

    ParamTable[P_UX].value = 3000;
    ParamTable[P_UY].value = 4000;
    TheKeyState().handwheelInput.axis = TheKeyState().handwheelInput.previousAxis = 1;
    Click(Button(p, "Set0Btn"));
    Steps(2);
    EXPECT_EQ(Param(P_UY), 0) << "the axis chosen on the handwheel";
    EXPECT_EQ(Param(P_UX), 3000);

    Click(Button(p, "Goto0Btn"));
    Steps(2);
    ASSERT_NE(TheManual().state, MAN_HANDWHEEL_READY);
    ASSERT_TRUE(StepUntilState(MAN_HANDWHEEL_READY, 300));
    EXPECT_TRUE(Moves().contains(QStringLiteral("$E80,x3000"))) << Moves().join(' ').toStdString();

    Click(Button(p, "HRRefBtn"));
    Steps(5);
    EXPECT_NE(TheModes().currentMode, MODE_MANUAL);
    EXPECT_TRUE(TheKeyState().handwheelInput.homingEvent) << "left for the main window";
    TheKeyState().handwheelPresent = false;
    TheKeyState().handwheelInput = HandwheelBlock();
}

} // namespace

// ---- Zero points and moves by key --------------------------------------------

namespace {

class PanelKeysTest : public PanelEngineTest {
protected:
    void SetUp() override
    {
        PanelEngineTest::SetUp();
        ParamTable[P_WLENA].value = 0;
        ParamTable[P_TLIFT].value = 10000;
        ParamTable[P_UX].value = ParamTable[P_UY].value = 10000;
        ParamTable[P_UZ].value = 0;
    }
    void TearDown() override
    {
        SetDefaultKeypadKeys(0);
        TheMachineState().has4thAxis = false;
        PanelEngineTest::TearDown();
    }
    // Manual mode READY with the keypad of `type` and the machine at x, y, z.
    TManuellPanel* EnterWith(int type, int32_t x, int32_t y, int32_t z)
    {
        ParamTable[P_USBKEYPAD].value = type;
        SetDefaultKeypadKeys(type);
        TManuellPanel* p = Enter();
        TheMachineState().machinePosX = x;
        TheMachineState().machinePosY = y;
        TheMachineState().machinePosZ = z;
        return p;
    }
    // A key pressed and let go, with NumLock held around it for the latch.
    void Tap(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods, bool latch = false)
    {
        if (latch)
            Key(w, QEvent::KeyPress, Qt::Key_NumLock);
        Key(w, QEvent::KeyPress, key, mods);
        Key(w, QEvent::KeyRelease, key, mods);
        if (latch)
            Key(w, QEvent::KeyRelease, Qt::Key_NumLock);
    }
    void Leave()
    {
        ASSERT_TRUE(StepUntilState(MAN_READY, 300));
        LeaveManual();
        Steps(20);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Setting Z with the tool lift (keypad * with the latch, HRTOOLLIFT 1): the
// lift runs to its end however soon the key is let go; without the lift the
// key moves nothing.
TEST_F(PanelKeysTest, TheToolLiftOfAZeroSetByKeyOutlastsTheKeysRelease)
{
    struct Case {
        int keypad, toolLift;
        QStringList moves;
    };
    for (const Case& c : {Case{3, 1, {"$E82,z-10000"}}, Case{4, 1, {"$E82,z-10000"}}, Case{3, 0, {}}, Case{4, 0, {}}}) {
        SCOPED_TRACE(testing::Message() << "keypad " << c.keypad << " HRTOOLLIFT " << c.toolLift);
        ParamTable[P_HRTOOLLIFT].value = c.toolLift;
        ParamTable[P_UZ].value = 0;
        TManuellPanel* p = EnterWith(c.keypad, 3000, 4000, -25000);
        ASSERT_NE(p, nullptr);
        Tap(p, Qt::Key_Asterisk, Qt::KeypadModifier, true);
        EXPECT_EQ(Param(P_UZ), -25000);
        ASSERT_TRUE(StepUntilState(MAN_READY, 300)) << TheManual().state << " " << Moves().join(' ').toStdString();
        Steps(5);
        EXPECT_EQ(Moves(), c.moves);
        Leave();
    }
}

// The keys of the Taldex keypad that its layout leaves to the panel: keypad 5
// goes to the XY zero point or, with the latch, sets it; keypad * likewise for
// Z; keypad + and - jog Z (down and up on this keypad), keypad / switches the
// coolant or, with the latch, the spindle; keypad 0 and the decimal point turn
// the fourth axis.
TEST_F(PanelKeysTest, TheTaldexKeypadsOwnKeys)
{
    struct Case {
        const char* what;
        Qt::Key key;
        bool latch;
        int zaxdis;
        QString firstMove;  // empty: none
        std::vector<std::pair<int, int32_t>> stored;
        bool coolant, spindle;
    };
    const Case cases[] = {
        {"keypad 5", Qt::Key_5, false, 0, "$E80,x7000,y6000", {{P_UX, 10000}}, false, false},
        {"keypad 5 with the latch", Qt::Key_5, true, 0, "", {{P_UX, 3000}, {P_UY, 4000}}, false, false},
        {"keypad *", Qt::Key_Asterisk, false, 0, "$E82,z25000", {{P_UZ, 0}}, false, false},
        {"keypad +", Qt::Key_Plus, false, 0, "$L86,z-1", {}, false, false},
        {"keypad + with ZAXDIS", Qt::Key_Plus, false, 1, "$L86,z1", {}, false, false},
        {"keypad -", Qt::Key_Minus, false, 0, "$L86,z1", {}, false, false},
        {"keypad + with the latch", Qt::Key_Plus, true, 0, "$L82,z-1", {}, false, false},
        {"keypad /", Qt::Key_Slash, false, 0, "", {}, true, false},
        {"keypad / with the latch", Qt::Key_Slash, true, 0, "", {}, false, true},
        {"keypad 0", Qt::Key_0, false, 0, "$L87,u1", {}, false, false},
        {"keypad decimal point", Qt::Key_Period, false, 0, "$L87,u-1", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParamTable[P_ZAXDIS].value = c.zaxdis;
        ParamTable[P_UX].value = ParamTable[P_UY].value = 10000;
        ParamTable[P_UZ].value = 0;
        TheMachineState().has4thAxis = true;
        TheOutputSwitches().spindleOn = TheOutputSwitches().coolantOn = false;
        TManuellPanel* p = EnterWith(4, 3000, 4000, -25000);
        ASSERT_NE(p, nullptr);
        if (c.latch)
            Key(p, QEvent::KeyPress, Qt::Key_NumLock);
        Key(p, QEvent::KeyPress, c.key, Qt::KeypadModifier);
        Steps(3);
        if (c.firstMove.isEmpty())
            EXPECT_TRUE(Moves().isEmpty()) << Moves().join(' ').toStdString();
        else
            EXPECT_EQ(Moves().value(0), c.firstMove);
        Key(p, QEvent::KeyRelease, c.key, Qt::KeypadModifier);
        if (c.latch)
            Key(p, QEvent::KeyRelease, Qt::Key_NumLock);
        ASSERT_TRUE(StepUntilState(MAN_READY, 300));
        Steps(5);
        for (const auto& [param, value] : c.stored)
            EXPECT_EQ(Param(param), value) << param;
        EXPECT_EQ(TheOutputSwitches().coolantOn, c.coolant);
        EXPECT_EQ(TheOutputSwitches().spindleOn, c.spindle);
        Leave();
    }
}

// Taldex N with the latch: at the XY zero point it goes down to Z's, anywhere
// else to the XY zero point.
TEST_F(PanelKeysTest, TaldexNWithTheLatchGoesToZOnlyAtTheXyZeroPoint)
{
    struct Case {
        int32_t x, y;
        const char* move;
    };
    for (const Case& c : {Case{10000, 10000, "$E82,z25000"}, Case{10000, 9000, "$E81,y1000"}}) {
        SCOPED_TRACE(c.move);
        TManuellPanel* p = EnterWith(4, c.x, c.y, -25000);
        ASSERT_NE(p, nullptr);
        Tap(p, Qt::Key_N, Qt::NoModifier, true);
        ASSERT_TRUE(StepUntilState(MAN_READY, 300));
        Steps(5);
        EXPECT_EQ(Moves(), QStringList{QString::fromLatin1(c.move)});
        Leave();
    }
}

// F5 and F6 take the machine position as the work area's lower left corner
// (the area keeps its size) and as its upper right corner.
TEST_F(PanelKeysTest, F5AndF6SetTheWorkAreasCorners)
{
    ParamTable[P_NX].value = 1000;
    ParamTable[P_NY].value = 2000;
    ParamTable[P_MX].value = 101000;
    ParamTable[P_MY].value = 52000;
    TManuellPanel* p = EnterWith(0, 3000, 4000, -25000);
    ASSERT_NE(p, nullptr);
    Tap(p, Qt::Key_F5, Qt::NoModifier);
    EXPECT_EQ(Param(P_NX), 3000);
    EXPECT_EQ(Param(P_NY), 4000);
    EXPECT_EQ(Param(P_MX), 103000);
    EXPECT_EQ(Param(P_MY), 54000);
    TheMachineState().machinePosX = 90000;
    TheMachineState().machinePosY = 60000;
    Tap(p, Qt::Key_F6, Qt::NoModifier);
    EXPECT_EQ(Param(P_NX), 3000);
    EXPECT_EQ(Param(P_MX), 90000);
    EXPECT_EQ(Param(P_MY), 60000);
    Steps(5);
    EXPECT_TRUE(Moves().isEmpty());
}

// Without a keypad of its own the digits of the number block jog, the
// diagonals too, by the screen orientation and fast while Ctrl is held.
TEST_F(PanelKeysTest, TheNumberBlocksDiagonalsJogByOrientation)
{
    struct Case {
        Qt::Key key;
        int to;
        bool ctrl;
        const char* tail;
    };
    for (const Case& c : {Case{Qt::Key_9, 0, false, ",x1,y1"}, Case{Qt::Key_9, 1, false, ",x1,y-1"},
                          Case{Qt::Key_1, 0, true, ",x-1,y-1"}}) {
        SCOPED_TRACE(c.tail);
        ParamTable[P_TO].value = c.to;
        TManuellPanel* p = EnterWith(0, 0, 0, 0);
        ASSERT_NE(p, nullptr);
        const Qt::KeyboardModifiers mods = Qt::KeypadModifier | (c.ctrl ? Qt::ControlModifier : Qt::NoModifier);
        Key(p, QEvent::KeyPress, c.key, mods);
        Steps(3);
        ASSERT_FALSE(Moves().isEmpty());
        EXPECT_TRUE(Moves().first().endsWith(QLatin1String(c.tail))) << Moves().first().toStdString();
        Key(p, QEvent::KeyRelease, c.key, mods);
        Leave();
    }
    ParamTable[P_TO].value = 0;
}

// A held Space on a Z jog button jogs Z by the button's sign (swapped by
// ZAXDIS) until it is let go.
TEST_F(PanelKeysTest, AHeldSpaceOnAZButtonJogsZ)
{
    struct Case {
        const char* button;
        int zaxdis;
        const char* first;
    };
    for (const Case& c : {Case{"BtnZPlusSlow", 0, "$L86,z1"}, Case{"BtnZMinusSlow", 0, "$L86,z-1"},
                          Case{"BtnZPlusSlow", 1, "$L86,z-1"}}) {
        SCOPED_TRACE(c.button);
        ParamTable[P_ZAXDIS].value = c.zaxdis;
        TManuellPanel* p = EnterWith(0, 0, 0, 0);
        ASSERT_NE(p, nullptr);
        p->SetStepItem(9);  // the first Space makes it continuous
        QPushButton* b = Button(p, c.button);
        Key(b, QEvent::KeyPress, Qt::Key_Space);
        EXPECT_EQ(GetStepIndex(), 0);
        Key(b, QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, true);
        Key(b, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, true);
        Steps(2);
        EXPECT_EQ(Moves().value(0), QString::fromLatin1(c.first));
        Key(b, QEvent::KeyRelease, Qt::Key_Space);
        Leave();
    }
    ParamTable[P_ZAXDIS].value = 0;
}

} // namespace

namespace {

// The keypads' stop keys: Brannow Space and the numeric keypad's Enter stop
// a move that runs; at rest Space does nothing and Enter leaves the panel,
// as Brannow E does. While the machine moves E does not leave, and its
// release stops the move as a jog key's does.
TEST_F(PanelKeysTest, TheKeypadsStopAndExitKeysByWhetherTheMachineMoves)
{
    struct Case {
        int keypad;
        Qt::Key key;
        bool stopsAMove;   // pressed and let go while the move to X zero runs
        bool leavesAtRest; // pressed with nothing moving
    };
    const Case cases[] = {
        {1, Qt::Key_Space, true, false},
        {3, Qt::Key_Enter, true, true},
        {1, Qt::Key_E, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "keypad " << c.keypad << " key " << c.key);
        controller->motionTicks = 1000;
        TManuellPanel* p = EnterWith(c.keypad, 3000, 4000, 0);
        ASSERT_NE(p, nullptr);
        const Qt::KeyboardModifiers mods = c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        Tap(p, Qt::Key_X, Qt::NoModifier);  // to the X zero point
        Steps(3);
        ASSERT_EQ(Moves(), QStringList{"$E80,x7000"});
        ASSERT_TRUE(TheConnectionStatus().machineBusy);
        Tap(p, c.key, mods);
        Steps(10);
        EXPECT_EQ(Moves().contains(QStringLiteral("@B")), c.stopsAMove);
        EXPECT_EQ(TheModes().currentMode, MODE_MANUAL);
        ASSERT_TRUE(StepUntilState(MAN_READY, 300));
        Steps(5);
        controller->lines.clear();
        Tap(p, c.key, mods);
        Steps(10);
        EXPECT_EQ(TheModes().currentMode != MODE_MANUAL, c.leavesAtRest);
        EXPECT_TRUE(Moves().isEmpty());
        if (TheModes().currentMode == MODE_MANUAL)
            Leave();
        Steps(20);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// K switches the coolant and S the spindle with every keypad type.
TEST_F(PanelKeysTest, KAndSSwitchCoolantAndSpindle)
{
    for (int keypad : {0, 1, 3, 4}) {
        SCOPED_TRACE(keypad);
        TheOutputSwitches().spindleOn = TheOutputSwitches().coolantOn = false;
        TManuellPanel* p = EnterWith(keypad, 0, 0, 0);
        ASSERT_NE(p, nullptr);
        Tap(p, Qt::Key_K, Qt::NoModifier);
        Steps(5);
        EXPECT_TRUE(TheOutputSwitches().coolantOn);
        EXPECT_FALSE(TheOutputSwitches().spindleOn);
        Tap(p, Qt::Key_S, Qt::NoModifier);
        Steps(5);
        EXPECT_TRUE(TheOutputSwitches().spindleOn);
        Tap(p, Qt::Key_K, Qt::NoModifier);
        Steps(5);
        EXPECT_FALSE(TheOutputSwitches().coolantOn);
        Leave();
    }
}

} // namespace
