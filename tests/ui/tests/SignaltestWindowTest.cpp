// The signal-test window over the signal test against a played controller:
// shown by the display timer once the queries are in, its LEDs grey and lit
// by the answers, its clicks and the analog bar, F1 and Ende.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include "MotionFixture.h"
#include "components/AutoLed.h"
#include "core/MachineStatusView.h"
#include "core/ControllerFlags.h"
#include "core/MachineState.h"
#include "core/Startup.h"
#include "link/ControllerIdentity.h"
#include "sequences/special/Sonder.h"
#include "ui/tests/SonderWindows.h"
#include "link/MachineStatus.h"

namespace {

// Runs the signal test with its window against scripted controller answers. SetUp replaces the
// controller's answer function and the ShellOpen view, so that a test knows which signals are
// assigned and which help page was opened. Run enters the special-function mode with function 2
// and pumps events while timers tick the sequencer, close finished forms and hand the active modal
// dialog to the test's callback. That callback steps through the window by look number, clicks,
// and copies what it sees into locals, which are checked once the mode is idle and the window
// gone.
class SignaltestWindowTest : public MotionTest {
protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        ResetSonder();
        InstallSonder();
        InstallSonderWindows();
        LinkMachineStatus().drivesNotReady = false;
        LinkMachineStatus().extendedIoAvailable = true;
        TheOutputSwitches().spindleOn = TheOutputSwitches().coolantOn = false;
        SetWorkingPaths(home.file("korvant"));
        // Five-character queries starting with & ask for one signal: the three listed here are
        // answered as assigned, the others with zeros. &Q100, for example, gives &Q100,378h,3,0. A
        // line not matched below falls through to the fixture's default answer.
        controller->answer = [this](const QByteArray& line) -> QByteArray {
            if (line.size() == 5 && line[0] == '&') {
                const bool assigned = line == "&I221" || line == "&Q242" || line == "&Q100";
                return line + (assigned ? ",378h,3,0\r" : ",000h,0,0\r");
            }
            if (line.startsWith("@Q1") && line.size() == 5)
                return line + ",0\r";
            // The reply carries 8 + 1 + 55 = 64 digits, and the 2 in ninth place is the one digit
            // that isn't zero.
            if (line == "@I")
                return "@I," + QByteArray(8, '0') + "2" + QByteArray(55, '0') + "\r";  // input 221
            return controller->DefaultAnswer(line);
        };
        TestViews().on.ShellOpen = [this](const QString& path) {
            opened << path;
            return true;
        };
    }
    void TearDown() override
    {
        SetSonderViews({});
        ResetSonder();
        MotionTest::TearDown();
    }
    // The main tick and the display timer as the program runs them, while
    // `act` sees the window whenever it is up, until the mode has ended.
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
        TheSonder().function = 2;
        Zustand(ZUSTAND_PUSH, MODE_SPECIAL_FUNCTION);
        QElapsedTimer clock;
        clock.start();
        while (TheModes().currentMode != MODE_IDLE && clock.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        return TheModes().currentMode == MODE_IDLE;
    }
    static TAutoLed* Led(QDialog* w, const char* name) { return w->findChild<TAutoLed*>(name); }
    // Sends press and release straight to the widget, so the click has been handled when the call
    // returns, wherever the real mouse is.
    static void Click(QWidget* w)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
    QStringList opened;
};

TEST_F(SignaltestWindowTest, ShowsTheAnswersSwitchesAndEnds)
{
    QTemporaryDir help;
    TheStartup().helpDir = help.path() + '/';
    // The page must exist under the name F1 looks for; it can be empty because the replaced
    // ShellOpen just records the path.
    QFile page(TheStartup().helpDir + QString::number(kSignaltestHelpPage) + ".pdf");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    bool probeOn = false, xGrey = false, spindleGrey = true, q100Shown = false;
    QString analog;
    int mark = -1;
    // Each step waits for what the one before it started: on a starved machine
    // the controller's answers can take more looks at the window than usual.
    int step = 0, stepAt = 0;
    // A step runs once the given number of looks has passed since the last one and its condition
    // holds. After 500 looks it runs anyway, so that a missing answer shows up as a failed
    // expectation. With stepAt 4 and looks 2 that means look 6 at the earliest, and look 505
    // without the condition.
    const auto settled = [&](bool ready, int n, int looks) { return n >= stepAt + looks && (ready || n > stepAt + 500); };
    ASSERT_TRUE(Run([&](QDialog* w, int n) {
        const QColor grey(192, 192, 192);
        // AutoLed28 lit shows that the inputs have arrived, AutoLed10 no longer grey that the
        // assignments have; reading the window before both would record its starting state.
        if (step == 0 && settled(Led(w, "AutoLed28")->Value() && Led(w, "AutoLed10")->FalseColor() != grey, n, 3)) {
            EXPECT_EQ(w->objectName(), "Signaltestform");
            probeOn = Led(w, "AutoLed28")->Value();
            xGrey = Led(w, "AutoLed1")->FalseColor() == grey;
            spindleGrey = Led(w, "AutoLed10")->FalseColor() == grey;
            q100Shown = Led(w, "AutoLed12")->isVisibleTo(w);
            QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
            QApplication::sendEvent(w, &f1);
            // Searches from here on skip the lines sent before the click, so an earlier line of
            // the same text can't satisfy them.
            mark = controller->lines.size();
            Click(Led(w, "AutoLed12"));  // Q100 on
            step = 1, stepAt = n;
        } else if (step == 1 && settled(controller->lines.indexOf("@Q100,1", mark) >= 0, n, 2)) {
            w->findChild<QScrollBar*>("ScrollBar1")->setValue(35);
            // The label is read straight after setValue, so it has to follow the bar at once: 35
            // on the bar is 3.5V. The controller line $D89 may come later and is waited for in the
            // next step.
            analog = w->findChild<QLabel*>("Label29")->text();
            step = 2, stepAt = n;
        } else if (step == 2 && settled(controller->lines.indexOf("$D89", mark) >= 0, n, 3)) {
            w->findChild<QPushButton*>("BitBtn1")->click();
            step = 3;
        }
    }));
    EXPECT_TRUE(probeOn);
    EXPECT_TRUE(xGrey);
    EXPECT_FALSE(spindleGrey);
    EXPECT_TRUE(q100Shown);
    EXPECT_EQ(analog, "3.5V");
    EXPECT_EQ(opened, QStringList{page.fileName()});
    ASSERT_GE(mark, 0);
    EXPECT_GE(controller->lines.indexOf("@Q100,1", mark), mark);
    EXPECT_GE(controller->lines.indexOf("$D89", mark), mark);
    EXPECT_EQ(controller->lines.last(), "$D0");
    EXPECT_FALSE(TheOutputSwitches().spindleOn);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace

namespace {

// With the signal-test file the same window shows the file's rows.
TEST_F(SignaltestWindowTest, TheFilesRowsTakeTheWindow)
{
    TheMachineState().controllerFamily = 0;
    QFile io(home.file("korvant.IO"));
    ASSERT_TRUE(io.open(QIODevice::WriteOnly));
    // One row with a caption and one without: the first fills Label5, the second shows Label6 with
    // no text, and Label7 has no row and stays hidden.
    io.write("I221 Taster vorn\nQ242\n");
    io.close();
    QString caption, second = "<unset>";
    bool secondShown = false, thirdShown = true, barEnabled = true;
    ASSERT_TRUE(Run([&](QDialog* w, int n) {
        if (n == 2) {
            caption = w->findChild<QLabel*>("Label5")->text();
            secondShown = w->findChild<QLabel*>("Label6")->isVisibleTo(w);
            second = w->findChild<QLabel*>("Label6")->text();
            thirdShown = w->findChild<QLabel*>("Label7")->isVisibleTo(w);
            barEnabled = w->findChild<QScrollBar*>("ScrollBar1")->isEnabled();
            w->findChild<QPushButton*>("BitBtn1")->click();
        }
    }));
    EXPECT_EQ(caption, "Taster vorn");
    EXPECT_TRUE(secondShown);
    EXPECT_EQ(second, "") << "a line without a caption shows none";
    EXPECT_FALSE(thirdShown);
    EXPECT_FALSE(barEnabled);
    EXPECT_EQ(TheSonder().function, 5);
}

} // namespace
