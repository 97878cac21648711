// The main window's answers to the manual panel: the measuring device's
// records, the camera view beside the panel, teach-in and the two-point
// measurement's device flags.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>

#include "core/ConnectionStatus.h"
#include "core/ModeRegistry.h"
#include "files/KeypadKeys.h"
#include "sequences/manual/Manual.h"

#include "AngleCorrection.h"
#include "MainWindowFixture.h"
#include "components/SetAndFire.h"
#include "link/LinkState.h"
#include "ui/camera/CameraForm.h"
#include "ui/manual/ManualMode.h"
#include "ui/manual/ManuellPanel.h"

namespace {

// The flag present is read on each call, so one type plays both cases: a device that is listed and
// opens, and an empty list with an Open that fails.
struct OneCamera : CameraSource {
    bool present = true;
    QStringList Cameras() override { return present ? QStringList{QStringLiteral("cam")} : QStringList(); }
    bool Open(const QString&) override { return present; }
    void Close() override {}
};

class ManualPanelWiring : public MainWindowTest {
protected:
    // The camera seam and the two point flags outlive the window, so a test that left them changed
    // would pass them on to the next one. The seam also has to go because a factory set by a test
    // may hold references to that test's locals.
    void TearDown() override
    {
        TFCameraForm2::TheSeams().MakeSource = MakeQtCameraSource;
        TheAnglePoints().point1ByDevice = TheAnglePoints().point2ByDevice = false;
        MainWindowTest::TearDown();
    }
};

TEST_F(ManualPanelWiring, HooksAnswerFromTheMainWindow)
{
    Open();
    struct Case {
        int messg, camg;
    };
    // The parameters change after the window is open, so the hooks must read the table when
    // called. With {1, 0} only the pilot laser answers true, with {0, 1} only the camera, and {0,
    // 0} shows that both fall back to false.
    for (const Case& c : {Case{1, 0}, Case{0, 1}, Case{0, 0}}) {
        ParamTable[P_USEMESSG].value = c.messg;
        ParamTable[P_USECAMG].value = c.camg;
        EXPECT_EQ(TheManualPanelHooks().pilotLaser(), c.messg != 0);
        EXPECT_EQ(TheManualPanelHooks().camera(), c.camg != 0);
    }
    EXPECT_FALSE(TheManualPanelHooks().teachinFormExists());
    // Point 2 goes first: point 1 still being false afterwards shows that the number picks the
    // flag and that the call does not set both.
    TheManualPanelHooks().pointTakenByDevice(2);
    EXPECT_FALSE(TheAnglePoints().point1ByDevice);
    EXPECT_TRUE(TheAnglePoints().point2ByDevice);
    TheManualPanelHooks().pointTakenByDevice(1);
    EXPECT_TRUE(TheAnglePoints().point1ByDevice);
    EXPECT_FALSE(form->StartBtn->isEnabled());
    EXPECT_FALSE(TheManualPanelHooks().jobStartPossible());
    TheManualPanelHooks().requestHoming();
    EXPECT_TRUE(form->DeferredHoming);
    // The request only leaves this flag behind; it is cleared so that no homing is pending when
    // the window is taken down.
    form->DeferredHoming = false;
}

TEST_F(ManualPanelWiring, TheMeasuringDeviceOpensAndClosesTheCameraViewBesideThePanel)
{
    auto* source = new OneCamera;
    bool sourceTaken = false;
    // Set before the box is ticked, because ticking it creates the view, which then asks this
    // factory for its source.
    TFCameraForm2::TheSeams().MakeSource = [&] {
        sourceTaken = true;
        return std::unique_ptr<CameraSource>(source);
    };
    Open();
    ParamTable[P_USECAMG].value = 1;
    LinkMachineStatus().guardHoodOpen = 0;
    auto panel = std::make_unique<TManuellPanel>();
    auto* box = panel->ControlAs<QCheckBox>(QStringLiteral("cbUseMessgeraet"));
    ASSERT_FALSE(box->isHidden());
    SetAndFire::SetChecked(box, true);
    // The QPointer turns null when the view is destroyed, so the wait at the end can watch for
    // that without touching a deleted object.
    QPointer<TFCameraForm2> view = panel->findChild<TFCameraForm2*>();
    ASSERT_FALSE(view.isNull());
    EXPECT_TRUE(sourceTaken);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(TheManualPanelHooks().cameraViewOpen());
    SetAndFire::SetChecked(box, false);
    EXPECT_FALSE(TheManualPanelHooks().cameraViewOpen());
    // The hook reports the view closed at once, but the object may go only later in the event
    // loop, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.isNull(); }, 2000));
}

TEST_F(ManualPanelWiring, WithoutACameraTheViewClosesThroughThePanelsBox)
{
    TFCameraForm2::TheSeams().MakeSource = [] {
        auto none = std::make_unique<OneCamera>();
        none->present = false;
        return std::unique_ptr<CameraSource>(std::move(none));
    };
    Open();
    ParamTable[P_USECAMG].value = 1;
    LinkMachineStatus().guardHoodOpen = 0;
    auto panel = std::make_unique<TManuellPanel>();
    auto* box = panel->ControlAs<QCheckBox>(QStringLiteral("cbUseMessgeraet"));
    SetAndFire::SetChecked(box, true);
    QPointer<TFCameraForm2> view = panel->findChild<TFCameraForm2*>();
    ASSERT_FALSE(view.isNull());
    // Nobody unticks the box here. The view exists right after the tick and must then go by itself
    // within three seconds, leaving the box unticked and the hook answering closed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.isNull(); }, 3000));
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(TheManualPanelHooks().cameraViewOpen());
}

} // namespace

namespace {

// The numeric keypad's homing key (Backspace with the NumLock latch) in the
// manual panel: the panel closes and the main window's display timer starts
// the homing, as the menu's homing would.
TEST_F(ManualPanelWiring, TheKeypadsHomingKeyClosesThePanelAndTheMainWindowStartsTheHoming)
{
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    ASSERT_FALSE(TheConnectionStatus().linkOffline);
    ParamTable[P_USBKEYPAD].value = KEYPAD_NUMERIC;
    SetDefaultKeypadKeys(KEYPAD_NUMERIC);
    boxes.answers = {OPERATOR_NO};  // not referenced: jog without homing first
    // sendEvent delivers straight to the widget and returns once the event is handled, so keyboard
    // focus plays no part and the keys arrive strictly in the order sent.
    auto key = [](QWidget* w, QEvent::Type type, Qt::Key k) {
        QKeyEvent e(type, k, Qt::NoModifier, QString());
        QApplication::sendEvent(w, &e);
    };
    bool panelSeen = false, keysSent = false, homingStarted = false;
    QElapsedTimer since;
    since.start();
    QTimer op;
    // The panel is modal, so the operator's part runs from a timer, which keeps firing while the
    // panel is open. It first waits for the panel to be ready, sends the keys once, then watches
    // for the homing.
    QObject::connect(&op, &QTimer::timeout, [&] {
        auto* panel = qobject_cast<QDialog*>(TheForms().ManuellPanel);
        if (!panelSeen) {
            if (panel && panel->isVisible() && TheManual().state == MAN_READY) {
                panelSeen = true;
                // NumLock stays down around the whole Backspace stroke, since it is the latch that
                // makes Backspace the homing key.
                key(panel, QEvent::KeyPress, Qt::Key_NumLock);
                key(panel, QEvent::KeyPress, Qt::Key_Backspace);
                key(panel, QEvent::KeyRelease, Qt::Key_Backspace);
                key(panel, QEvent::KeyRelease, Qt::Key_NumLock);
                keysSent = true;
            }
        } else if (!TheForms().ManuellPanel && ModeOnStack(MODE_HOMING)) {
            // Counts only once the panel is gone, which proves the order. The flag keeps the
            // sighting even if the homing leaves the stack before the next look.
            homingStarted = true;
        }
        // The limits are staggered: a panel still open after 10 s is rejected, the wait gives up
        // after 12 s, and RunUntil's own 15 s limit comes last.
        if (since.elapsed() > 10000 && panel)
            panel->reject();
    });
    op.start(5);
    form->Manuell1->trigger();
    RunUntil([&] { return homingStarted || since.elapsed() > 12000; }, 15000);
    op.stop();
    EXPECT_TRUE(keysSent);
    EXPECT_TRUE(homingStarted);
    // Manual mode must have left the stack, not merely lie beneath the homing.
    EXPECT_FALSE(ModeOnStack(MODE_MANUAL));
    // The menu's homing writes this same protocol text, so finding it shows that the key took the
    // menu's path.
    EXPECT_TRUE(ProtocolTexts().join('\n').contains(QStringLiteral("Referenzfahrt Menu/Speedbutton")));
    SetDefaultKeypadKeys(0);
}

} // namespace
