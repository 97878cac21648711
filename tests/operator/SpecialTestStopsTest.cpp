// The special functions' windows as the operator uses them, against a played
// controller: a stop during the motor test's pause ends the test without a
// further move, a laser window left without its test sets nothing for the
// next function, and the file-driven signal test serves a click made while
// another output's query is still unanswered.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "MotionFixture.h"
#include "components/AutoLed.h"
#include "core/MachineStatusView.h"
#include "core/ControllerFlags.h"
#include "core/MachineState.h"
#include "core/Startup.h"
#include "link/ControllerIdentity.h"
#include "sequences/special/Sonder.h"
#include "ui/tests/LaserTestWindows.h"
#include "ui/tests/SonderWindows.h"
#include "link/MachineStatus.h"

namespace {

class SpecialTestStops : public MotionTest {
protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        ResetSonder();
        InstallSonder();
        InstallSonderWindows();
        LinkMachineStatus().drivesNotReady = false;
        TheMachineState().has4thAxis = false;
        LinkMachineStatus().extendedIoAvailable = true;
        SetWorkingPaths(home.file("korvant"));
    }
    void TearDown() override
    {
        SetSonderViews({});
        ResetSonder();
        MotionTest::TearDown();
    }
    // Runs special function `function` with the main tick and the display
    // timer as the program runs them; after every tick `act` sees the modal
    // window that is up (or null). True once the mode has ended.
    bool Run(int function, const std::function<void(QDialog*)>& act)
    {
        QTimer tick, display;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            Tick();
            act(qobject_cast<QDialog*>(QApplication::activeModalWidget()));
        });
        QObject::connect(&display, &QTimer::timeout, [] { SonderCloseFinishedForms(); });
        tick.start(1);
        display.start(20);
        TheSonder().function = function;
        Zustand(ZUSTAND_PUSH, MODE_SPECIAL_FUNCTION);
        QElapsedTimer clock;
        clock.start();
        while (TheModes().currentMode != MODE_IDLE && clock.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        return TheModes().currentMode == MODE_IDLE;
    }
    static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }
    // An LED takes its click on the release over it; the press and the
    // release go to it as the window system hands them on.
    static void ClickLed(QWidget* led)
    {
        const QPointF at = led->rect().center();
        QMouseEvent press(QEvent::MouseButtonPress, at, led->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, led->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(led, &press);
        QApplication::sendEvent(led, &release);
    }
    int MovesFrom(int from) const
    {
        int n = 0;
        for (int i = from; i < controller->lines.size(); ++i)
            n += controller->lines[i].startsWith("$E99");
        return n;
    }
};

// Stop pressed, or the guard hood opened, while the axis rests between two
// moves: the axis gets its own settings back and no move follows.
TEST_F(SpecialTestStops, AStopInTheMotorTestsPauseEndsItWithoutAnotherMove)
{
    enum class How { StopButton, GuardHood };
    for (How how : {How::StopButton, How::GuardHood}) {
        SCOPED_TRACE(how == How::StopButton ? "Stop button" : "guard hood");
        controller->lines.clear();
        controller->motionTicks = 3;
        LinkMachineStatus().guardHoodOpen = 0;
        enum { Start, Moving, Stopped, Restored, Ending } step = Start;
        int mark = -1, movesBefore = 0;
        ASSERT_TRUE(Run(3, [&](QDialog* w) {
            if (!w || w->objectName() != "Motortestform")
                return;
            auto* fahren = w->findChild<QPushButton*>("FahrBtn");
            if (step == Start && fahren->isEnabled()) {
                Click(fahren);
                step = Moving;
            } else if (step == Moving && GetSonderState() == 68 && controller->Count("$E99") >= 2) {
                // Resting between the second and the third move.
                mark = controller->lines.size();
                movesBefore = controller->Count("$E99");
                if (how == How::StopButton)
                    Click(w->findChild<QPushButton*>("StopBtn"));
                else
                    controller->incoming += QByteArray(1, 8);
                step = Stopped;
            } else if (step == Stopped && fahren->isEnabled()) {
                step = Restored;
            } else if (step == Restored && ticks % 100 == 0) {
                // Long after the pause would have ended: nothing moved since.
                Click(w->findChild<QPushButton*>("EndeBtn"));
                step = Ending;
            }
        }));
        ASSERT_GE(mark, 0) << "the test never rested between two moves";
        EXPECT_EQ(MovesFrom(mark), 0) << controller->lines.mid(mark).join(' ').toStdString();
        EXPECT_EQ(controller->Count("$E99"), movesBefore);
        EXPECT_GE(controller->lines.indexOf("#MX," + QByteArray::number(Param(P_GMX)), mark), mark)
            << "the axis's own settings restored";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    LinkMachineStatus().guardHoodOpen = 0;
}

// A laser window whose test has gone (opened with the link down, or left open
// after its test ran out of time): its buttons set nothing, and the status
// window asked for next starts with its "@V".
TEST_F(SpecialTestStops, ALaserWindowWithoutItsTestLeavesTheNextFunctionAlone)
{
    enum class Gone { LinkDown, TimedOut };
    for (Gone gone : {Gone::LinkDown, Gone::TimedOut}) {
        SCOPED_TRACE(gone == Gone::LinkDown ? "opened with the link down" : "after a time-out");
        ResetSonder();
        controller->lines.clear();
        TheConnectionStatus().linkOffline = gone == Gone::LinkDown;
        // A controller that falls silent: the set-up is never answered.
        if (gone == Gone::TimedOut)
            controller->answer = [](const QByteArray&) { return QByteArray(); };
        {
            TFormLaserTest w(nullptr);
            w.show();
            for (int i = 0; i < 2000 && TheModes().currentMode != MODE_IDLE; ++i)
                Tick();
            ASSERT_EQ(TheModes().currentMode, MODE_IDLE) << "the laser test has ended";
            TheConnectionStatus().linkOffline = false;
            controller->answer = nullptr;
            // The operator goes on clicking in the window that stayed open.
            for (QPushButton* b : {w.FahrBtn, w.FahrBtnGraustufen, w.StopBtn, w.EndeBtn})
                if (b->isVisible() && b->isEnabled())
                    Click(b);
        }
        EXPECT_EQ(GetSonderState(), 0);
        const int mark = controller->lines.size();
        TheSonder().function = 1;
        Zustand(ZUSTAND_PUSH, MODE_SPECIAL_FUNCTION);
        for (int i = 0; i < 5; ++i)
            Tick();
        EXPECT_GE(controller->lines.indexOf("@V", mark), mark) << controller->lines.mid(mark).join(' ').toStdString();
        EXPECT_FALSE(controller->lines.mid(mark).contains("@M2")) << "no laser set-up went out";
        while (TheModes().currentMode != MODE_IDLE)
            Zustand(ZUSTAND_POP);
    }
}

// Row 1's output is clicked and its query stays unanswered while the operator
// clicks row 2: row 1 switches once the answer comes, then row 2 is served,
// and Ende ends the test.
TEST_F(SpecialTestStops, TheFileSignalTestServesAClickMadeWhileAQueryIsUnanswered)
{
    TheMachineState().controllerFamily = 0;
    QFile io(home.file("korvant.IO"));
    ASSERT_TRUE(io.open(QIODevice::WriteOnly));
    io.write("Q242 Spindel\nQ100 Kuehlung\n");
    io.close();
    bool holdQ242 = false;
    QByteArray heldAnswer;
    controller->answer = [&](const QByteArray& line) -> QByteArray {
        if (line.size() == 5 && line[0] == '&')
            return line + ",378h,3,0\r";
        if (line == "@Q242" && holdQ242) {
            heldAnswer = "@Q242,0\r";
            return QByteArray();
        }
        if (line.startsWith("@Q") && line.size() == 5)
            return line + ",0\r";
        return controller->DefaultAnswer(line);
    };
    enum { Sweep, FirstClicked, SecondClicked, Answered, Ending } step = Sweep;
    int mark = -1, waited = 0;
    ASSERT_TRUE(Run(2, [&](QDialog* w) {
        if (!w || w->objectName() != "Signaltestform")
            return;
        auto* row1 = w->findChild<TAutoLed*>("AutoLed1");
        auto* row2 = w->findChild<TAutoLed*>("AutoLed2");
        // The start-up sweep reads both outputs and passes the other 28 rows
        // a few ticks each; clicks switch once it is over.
        if (step == Sweep && controller->Count("@Q100") >= 1 && ++waited > 300) {
            holdQ242 = true;
            mark = controller->lines.size();
            ClickLed(row1);
            step = FirstClicked;
        } else if (step == FirstClicked && controller->lines.indexOf("@Q242", mark) >= 0) {
            ClickLed(row2);
            step = SecondClicked;
            waited = 0;
        } else if (step == SecondClicked && ++waited > 10) {
            holdQ242 = false;
            controller->incoming += heldAnswer;
            step = Answered;
            waited = 0;
        } else if (step == Answered && controller->lines.indexOf("@Q100,1", mark) >= 0 && ++waited > 5) {
            w->findChild<QPushButton*>("BitBtn1")->click();
            step = Ending;
        } else if (step == Answered && ++waited > 3000) {
            w->findChild<QPushButton*>("BitBtn1")->click();
            step = Ending;
        }
    })) << "the test hangs; last lines " << controller->lines.mid(std::max(0, int(controller->lines.size()) - 8)).join(' ').toStdString();
    ASSERT_GE(mark, 0);
    const QList<QByteArray> after = controller->lines.mid(mark);
    EXPECT_TRUE(after.contains("@Q242,1")) << after.join(' ').toStdString();
    EXPECT_TRUE(after.contains("@Q100,1")) << after.join(' ').toStdString();
    EXPECT_LT(after.indexOf("@Q242,1"), after.indexOf("@Q100")) << "row 1 first, then row 2";
}

} // namespace
