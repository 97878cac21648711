// The motor-test window over the motor test against a played controller: its
// fields go into the run, the ramp comes back limited, the axis box is locked
// during a run, Pause restores the axis and Ende closes the window.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include "MotionFixture.h"
#include "components/VarEdit.h"
#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "sequences/special/Sonder.h"
#include "ui/tests/SonderWindows.h"
#include "link/MachineStatus.h"

namespace {

// Plays a whole motor test with the window up: Run enters the special-function mode with function
// 3 and pumps events until the mode is idle again. Three timers share that loop: one ticks the
// sequencer, one closes finished forms, one plays the operator on the active modal dialog. The
// test scripts the operator by the number of the look, copies what it sees into locals, and
// afterwards checks the lines the controller received. SetUp resets the Sonder state before
// installing it, and TearDown drops the views before the base fixture goes.
class MotortestWindowTest : public MotionTest {
protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        ResetSonder();
        InstallSonder();
        InstallSonderWindows();
        LinkMachineStatus().drivesNotReady = false;
        TheMachineState().has4thAxis = false;
        controller->motionTicks = 3;
    }
    void TearDown() override
    {
        SetSonderViews({});
        ResetSonder();
        MotionTest::TearDown();
    }
    bool Run(const std::function<void(QDialog*, int)>& act)
    {
        QTimer tick, display, operatorHand;
        int seen = 0;
        QObject::connect(&tick, &QTimer::timeout, [this] { Tick(); });
        QObject::connect(&display, &QTimer::timeout, [] { SonderCloseFinishedForms(); });
        QObject::connect(&operatorHand, &QTimer::timeout, [&] {
            if (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                act(w, ++seen);
        });
        tick.start(1);
        display.start(20);
        operatorHand.start(20);
        TheSonder().function = 3;
        Zustand(ZUSTAND_PUSH, MODE_SPECIAL_FUNCTION);
        QElapsedTimer clock;
        clock.start();
        while (TheModes().currentMode != MODE_IDLE && clock.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        return TheModes().currentMode == MODE_IDLE;
    }
};

TEST_F(MotortestWindowTest, FieldsRunPauseAndEnde)
{
    QString rampShown;
    bool axisLocked = false, fourOffered = true;
    ASSERT_TRUE(Run([&](QDialog* w, int n) {
        auto* axis = w->findChild<QComboBox*>("achse");
        if (n == 1) {
            EXPECT_EQ(w->objectName(), "Motortestform");
            fourOffered = axis->count() == 5;
            axis->setCurrentIndex(1);
            w->findChild<TVarEdit*>("ges")->SetInitialWert(12.5);
            w->findChild<TVarEdit*>("rampe")->SetInitialWert(3000);
            w->findChild<TVarEdit*>("weg")->SetInitialWert(20.0);
            w->findChild<QPushButton*>("FahrBtn")->click();
        }
        if (n == 3) {
            axisLocked = !axis->isEnabled();
            rampShown = w->findChild<TVarEdit*>("rampe")->text().trimmed();
            w->findChild<QPushButton*>("HaltBtn")->click();
        }
        // Looks come every 20 ms at best, so the twelve since HaltBtn give the run about 240 ms to
        // wind down before the window is closed.
        if (n == 15 && w->findChild<QPushButton*>("EndeBtn")->isEnabled())
            w->findChild<QPushButton*>("EndeBtn")->click();
    }));
    const QList<QByteArray>& l = controller->lines;
    EXPECT_FALSE(fourOffered);
    EXPECT_TRUE(axisLocked);
    EXPECT_EQ(rampShown.toInt(), ParamTable[P_RMPX].maxValue);
    // The fields go out multiplied by 1000: 12.5 from ges becomes 12500 and 20.0 from weg becomes
    // 20000, and axis index 1 makes them Y values.
    EXPECT_TRUE(l.contains("#MY,12500"));
    EXPECT_TRUE(l.contains("$E99,y20000"));
    // #MY also goes out with the value of P_GMY, which puts back what the run had changed.
    EXPECT_TRUE(l.contains("#MY," + QByteArray::number(Param(P_GMY))));
    EXPECT_EQ(l.last(), "@B");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
