// The job panel as a window beside a running job: its controls, Esc and the
// close guard, the buttons and keys that steer the run, single step and the
// external keypad layouts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "components/ScreenMetrics.h"
#include "JobRunFixture.h"
#include "core/ConnectionStatus.h"
#include "FakeViews.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/Registry.h"
#include "core/Startup.h"
#include "core/Texts.h"
#include "core/VirtualKeys.h"
#include "core/WindowCheck.h"
#include "files/KeypadKeys.h"
#include "job/RunCursor.h"
#include "link/ControllerIdentity.h"
#include "sequences/jobrun/JobRun.h"
#include "sequences/jobrun/JobRunState.h"
#include "sequences/jobrun/JobPanel.h"
#include "ui/jobpanel/PlottenPanel.h"
#include "link/MachineStatus.h"

namespace {

// Shows the job panel as a real window beside a job that is run tick by tick against a test
// controller. UpdatePlotPanel() is called by hand where the program has its display timer: it
// brings the window up and, once ShowRequest is cleared, lets the panel go. The tests press
// buttons or send keys and then look at the log, the run's state number, the override request and
// the lines the controller received. Run, machine state and keypad tables are shared between
// tests, so SetUp and TearDown put back the parts changed here.
class PlottenPanelTest : public JobRunTest {
protected:
    void SetUp() override
    {
        JobRunTest::SetUp();
        // As the program's views open the panel's window.
        TestViews().on.CreatePanelWindow = [](JobPanel& panel) -> JobPanelView* { return new TPlottenPanel(panel); };
        TheMachineState().printMode3D = false;
        // Called for its effect and not for its result: no printer pause may be pending when a
        // test begins.
        TakePrinterPause();
        LinkMachineStatus().extendedIoAvailable = true;
        LinkMachineStatus().controllerFirmwareVersion = 16000;
    }
    void TearDown() override
    {
        TheMachineState().printMode3D = false;
        TakePrinterPause();
        // Takes back the key table that the keypad tests load for their own layout.
        SetDefaultKeypadKeys(0);
        JobRunTest::TearDown();
        TestViews().on.CreatePanelWindow = nullptr;
    }

    // The window of the run's panel.
    static TPlottenPanel* Window() { return JobPanelWindow(); }

    // A long job streaming with its panel on the screen.
    void StreamWithPanel(int blocks = 30)
    {
        // The job must still be streaming when the panel is examined, so it is far longer than the
        // 30 blocks waited for by default.
        LoadDataJob(ContourJob(400));
        StartRun();
        ASSERT_TRUE(RunUntil([&] { return controller->blocks >= blocks; }));
        UpdatePlotPanel();  // the main window's display timer
        ASSERT_NE(Window(), nullptr);
        ASSERT_TRUE(Window()->isVisible());
    }

    // A stopped job held in state 80, waiting for Weiter or Neustart.
    void HoldStoppedJob()
    {
        // Holding takes two runs. The first is cancelled on the way and must leave a position
        // above 0, otherwise there is nothing to resume. The second start then stops in state 80
        // to ask how to go on.
        ParamTable[P_RESUME].value = 1;
        StreamWithPanel();
        CancelJob();
        ASSERT_TRUE(RunToEnd());
        ASSERT_GT(GetJobPosition(), 0);
        StartRun();
        ASSERT_TRUE(RunUntil([] { return JobRunStateNumber() == 80; }));
        UpdatePlotPanel();
        ASSERT_NE(TheJobRun().panel, nullptr);
    }

    // Delivers press and release straight to `target`, one after the other and before returning,
    // so the window needs no keyboard focus from the system. The release follows at once; a test
    // that needs a key held down has to send the two events itself.
    static void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(target, &release);
    }
};

TEST_F(PlottenPanelTest, IsAWindowWithTheFormsControls)
{
    StreamWithPanel();
    TPlottenPanel* p = Window();
    EXPECT_EQ(p->objectName(), "PlottenPanel");
    EXPECT_EQ(p->windowTitle(), QStringLiteral("Arbeitsprozeß")) << "designed caption without a language";
    EXPECT_FALSE(p->windowFlags() & Qt::WindowCloseButtonHint) << "no border icons";
    // Lower bounds, since a style or font may make the window larger than its designed size.
    EXPECT_GE(p->width(), 349);
    EXPECT_GE(p->height(), 201);
    for (const char* name : {"StopBtn", "WeiterBtn", "ResetBtn", "BtnFOMinus", "BtnFOPlus", "BtnSOMinus",
                             "BtnSOPlus"})
        EXPECT_NE(p->findChild<QPushButton*>(name), nullptr) << name;
    for (const char* name : {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7"})
        EXPECT_NE(p->findChild<QLabel*>(name), nullptr) << name;
    EXPECT_NE(p->findChild<QCheckBox*>("CBEinzelschritt"), nullptr);
    EXPECT_NE(p->findChild<QTimer*>("SetInvisible"), nullptr);
    // As the run wants it while it streams.
    EXPECT_TRUE(p->ui.StopBtn->isEnabled());
    EXPECT_FALSE(p->ui.WeiterBtn->isEnabled());
    EXPECT_FALSE(p->ui.ResetBtn->isEnabled());
    EXPECT_FALSE(p->ui.CBEinzelschritt->isEnabled());
    EXPECT_EQ(p->ui.Label4->text(), "100%");
    EXPECT_EQ(p->ui.BtnFOMinus->focusPolicy(), Qt::NoFocus) << "override buttons are no tab stops";
    EXPECT_TRUE(p->ui.Label2->text().endsWith(QLatin1String("%     ")));
    EXPECT_TRUE(Log().contains("(Plot dialog)"));
}

// With the language files the program ships, the panel reads as designed.
TEST_F(PlottenPanelTest, ShippedTextsCaptionThePanel)
{
    LoadLanguageFilesFrom(TestHome::sourceDir() + "/data");
    SetLanguageIndex(0);
    StreamWithPanel();
    TPlottenPanel* p = Window();
    EXPECT_EQ(p->windowTitle(), QStringLiteral("Arbeitsprozeß"));
    EXPECT_EQ(p->ui.StopBtn->text(), "Stop");
    EXPECT_EQ(p->ui.WeiterBtn->text(), "Fortsetzen");
    EXPECT_EQ(p->ui.ResetBtn->text(), "Neustart");
    EXPECT_EQ(p->ui.Label3->text(), "Vorschub");
    EXPECT_EQ(p->ui.Label5->text(), "Spindel");
    EXPECT_EQ(p->ui.CBEinzelschritt->text(), "Einzelschritt");
    EXPECT_EQ(p->ui.Label7->text(), QStringLiteral("Arbeitsprozeß läuft..."));
    LoadLanguageFilesFrom(QString());  // an empty table for the next test
}

TEST_F(PlottenPanelTest, EscPressesStopAndTheJobStops)
{
    StreamWithPanel();
    // Sent to the button and not to the window: the key has to work from whichever control has the
    // focus.
    Key(Window()->ui.StopBtn, Qt::Key_Escape);
    ASSERT_TRUE(RunToEnd());
    const QByteArray log = Log();
    EXPECT_TRUE(log.contains("(Plotten-Dialog Stop-Button)"));
    EXPECT_TRUE(log.contains("(Cancel job)"));
    // Stopping has to reach the machine too, so the controller must have received this command.
    EXPECT_NE(Find("@B"), -1);
    EXPECT_FALSE(TheJobRun().jobCompleted);
    EXPECT_EQ(TheJobRun().panel, nullptr);
    EXPECT_TRUE(log.contains("(Plot dialog end)"));
}

TEST_F(PlottenPanelTest, ClosesOnlyAfterStop)
{
    StreamWithPanel();
    TPlottenPanel* p = Window();
    // close() returns false because the window refuses it while the job runs. The show request
    // must stay set as well, otherwise the next display update would take the panel away.
    EXPECT_FALSE(p->close());
    EXPECT_TRUE(p->isVisible());
    EXPECT_TRUE(TheJobRun().panel->ShowRequest);
    Key(p, Qt::Key_Escape);  // Esc never just closes the window
    EXPECT_TRUE(p->isVisible());

    // Pressing Stop is what lifts the guard: the same close() call that was refused above now
    // succeeds.
    p->StopBtnClick();
    EXPECT_TRUE(p->close());
    EXPECT_FALSE(TheJobRun().panel->ShowRequest) << "closing clears the run's show request";
    UpdatePlotPanel();
    EXPECT_EQ(TheJobRun().panel, nullptr);
    // The panel is already gone here, and the cancelled run still has to come to its end without
    // it.
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(Log().contains("(Cancel job)"));
}

// A handler of the window may keep the main tick going (through a box it
// opens), and the run may let go of its panel meanwhile: the window must
// outlive its handler and go only afterwards.
TEST_F(PlottenPanelTest, TheRunLettingGoDuringAHandlerFreesTheWindowAfterIt)
{
    StreamWithPanel();
    // A QPointer turns null when its object is deleted, which lets the test ask whether the window
    // still exists without touching freed memory.
    QPointer<TPlottenPanel> window = Window();
    bool aliveInHandler = false;
    // This hook is called from inside the Stop handler, which makes it the place to let the run
    // drop its panel while the handler is still on the stack.
    TestViews().on.MarkDialogClick = [&] {
        TheJobRun().panel->ShowRequest = false;
        UpdatePlotPanel();  // the display timer, from inside the Stop handler
        aliveInHandler = !window.isNull() && !window->isVisible();
    };
    window->ui.StopBtn->click();
    TestViews().on.MarkDialogClick = nullptr;
    EXPECT_EQ(TheJobRun().panel, nullptr);
    EXPECT_TRUE(aliveInHandler) << "hidden, not freed, while the handler ran";
    ASSERT_FALSE(window.isNull()) << "freed only once the event loop is back";
    EXPECT_FALSE(Log().contains("(Plot dialog end)"));
    // Deferred deletions wait for the event loop, which this test does not enter, so they are
    // delivered by hand. The end line in the log appears only now, together with the deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(Log().contains("(Plot dialog end)"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(Log().contains("(Cancel job)"));
}

TEST_F(PlottenPanelTest, StopPressedTwiceFindsTheRunStopping)
{
    StreamWithPanel();
    Window()->ui.StopBtn->click();
    // The tick lets the run act on the first press, so the second one meets a run that is already
    // stopping and must not send or log the cancel again.
    Tick();
    Window()->ui.StopBtn->click();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Count("@B"), 1);
    EXPECT_EQ(Log().count("(Cancel job)"), 1);
}

struct HeldCase {
    const char* button;
    const char* logged;
    // True if the job's first move must be sent again after the button, false if the run carries
    // on behind it.
    bool fromTop;
};

class PlottenPanelHeldTest : public PlottenPanelTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(PlottenPanelHeldTest, ButtonDrivesAStoppedJob)
{
    const HeldCase& c = GetParam();
    HoldStoppedJob();
    QPushButton* b = Window()->findChild<QPushButton*>(c.button);
    ASSERT_TRUE(b->isEnabled());
    // The cancelled first run sent the opening move as well, so the search below must start behind
    // the lines already received.
    const size_t before = controller->lines.size();
    b->click();
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(Log().contains(c.logged));
    EXPECT_EQ(Find("V2,X10000,Y10000", int(before)) != -1, c.fromTop);
    EXPECT_TRUE(TheJobRun().jobCompleted);
}

INSTANTIATE_TEST_SUITE_P(WeiterAndNeustart, PlottenPanelHeldTest,
                         ::testing::Values(HeldCase{"WeiterBtn", "(Resume job)", false},
                                           HeldCase{"ResetBtn", "(Restart job)", true}));

TEST_F(PlottenPanelTest, OverrideButtonsAndKeysRequestOverrides)
{
    StreamWithPanel();
    TPlottenPanel* p = Window();
    // `request` is the value expected in the override request: plus or minus 1 for the BtnFO pair,
    // plus or minus 2 for the BtnSO pair. The keypad's 4 and 6 match the first pair, 2 and 8 the
    // second.
    struct Case {
        std::function<void()> press;
        int32_t request;
    };
    const Case cases[] = {
        {[p] { p->ui.BtnFOMinus->click(); }, -1},
        {[p] { p->ui.BtnFOPlus->click(); }, 1},
        {[p] { p->ui.BtnSOMinus->click(); }, -2},
        {[p] { p->ui.BtnSOPlus->click(); }, 2},
        // The numeric keypad, whatever control has the focus.
        {[p] { Key(p->ui.StopBtn, Qt::Key_4, Qt::KeypadModifier); }, -1},
        {[p] { Key(p->ui.StopBtn, Qt::Key_6, Qt::KeypadModifier); }, 1},
        {[p] { Key(p->ui.StopBtn, Qt::Key_2, Qt::KeypadModifier); }, -2},
        {[p] { Key(p, Qt::Key_8, Qt::KeypadModifier); }, 2},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Cleared before each press, so a value left by the previous case cannot pass for this
        // one.
        SetOverrideRequest(0);
        cases[i].press();
        EXPECT_EQ(GetOverrideRequest(), cases[i].request) << "case " << i;
    }
    SetOverrideRequest(0);
    p->ui.BtnFOPlus->click();
    ASSERT_TRUE(RunToEnd());
    // One press of BtnFOPlus raises the rate from 100 to 105 percent, and that is the command the
    // controller has to see.
    EXPECT_NE(Find("@O105"), -1) << "the run applies the override";
}

TEST_F(PlottenPanelTest, NumericPlusAndMinusCorrectZWhileHeld)
{
    // The Z correction is tested with both switches on: torch height control reported by the
    // machine and the parameter that enables the keys.
    LinkMachineStatus().torchHeightControlOn = true;
    ParamTable[P_ZHKENA].value = 1;
    CreateJobPanel();
    QWidget* focus = Window()->ui.StopBtn;
    for (auto [key, request] : {std::pair{Qt::Key_Plus, 1}, std::pair{Qt::Key_Minus, -1}}) {
        // Press and release are sent separately here, because the request has to be seen while the
        // key is down and must be back at 0 once it is up.
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeypadModifier);
        QCoreApplication::sendEvent(focus, &press);
        EXPECT_EQ(TheJobRun().zCorrectionRequest, request);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::KeypadModifier);
        QCoreApplication::sendEvent(focus, &release);
        EXPECT_EQ(TheJobRun().zCorrectionRequest, 0) << "Z correction off on release";
    }
    LinkMachineStatus().torchHeightControlOn = false;
}

TEST_F(PlottenPanelTest, HidesItselfWithoutMessageWindows)
{
    TheStartup().noMessageWindow = true;
    StreamWithPanel();
    // The panel hides itself through a timer of its own, so the condition has to process Qt
    // events; the run's ticks alone would not fire it.
    EXPECT_TRUE(RunUntil([] { QCoreApplication::processEvents(); return !Window()->isVisible(); }, 1000));
    EXPECT_TRUE(TheJobRun().panel->ShowRequest) << "still wanted: only off the screen";
    TheStartup().noMessageWindow = false;
}

TEST_F(PlottenPanelTest, SingleStepUncheckedStaysOffForTheRun)
{
    TheRunCursor().singleStep = true;
    CreateJobPanel();
    TPlottenPanel* p = Window();
    EXPECT_TRUE(p->ui.CBEinzelschritt->isChecked());
    EXPECT_TRUE(p->ui.CBEinzelschritt->isEnabled());
    // Unchecking works one way: it clears the run's flag and also disables the box, so single step
    // cannot be switched on again from this panel.
    p->ui.CBEinzelschritt->click();
    EXPECT_FALSE(TheRunCursor().singleStep);
    EXPECT_FALSE(p->ui.CBEinzelschritt->isChecked());
    EXPECT_FALSE(p->ui.CBEinzelschritt->isEnabled());
}

struct KeypadCase {
    int layout;
    int key;       // Qt key of the event
    int modifier;  // its Qt modifiers
    const char* logged;
    int32_t request;  // override request, or 0
    // Whether the run stands in state 40 right after the key; the override keys must leave it
    // streaming.
    bool stops;
};

class PlottenPanelKeypadTest : public PlottenPanelTest,
                               public ::testing::WithParamInterface<KeypadCase> {};

TEST_P(PlottenPanelKeypadTest, KeyStopsOrOverrides)
{
    const KeypadCase& c = GetParam();
    // The parameter names the layout and the next call loads its keys; both must agree for the
    // panel to recognise the key.
    ParamTable[P_USBKEYPAD].value = c.layout;
    SetDefaultKeypadKeys(c.layout);
    StreamWithPanel();
    SetOverrideRequest(0);
    Window()->ui.StopBtn->setFocus();
    Key(Window()->ui.StopBtn, c.key, Qt::KeyboardModifiers(c.modifier));
    EXPECT_TRUE(Log().contains(c.logged));
    if (c.request) {
        EXPECT_EQ(GetOverrideRequest(), c.request);
    }
    EXPECT_EQ(JobRunStateNumber() == 40, c.stops);
}

// The logged numbers are virtual key codes, not Qt's: 37 to 40 for the arrow keys from left round
// to down, and 32 for Space. The expected texts are beginnings of log lines, since Contains is all
// that is checked.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PlottenPanelKeypadTest,
    ::testing::Values(
        KeypadCase{4, Qt::Key_P, Qt::NoModifier, "(Plotten-Dialog Stop-Button)", 0, true},
        KeypadCase{4, Qt::Key_Escape, Qt::NoModifier, "(Plotten-Dialog Stop-Button)", 0, true},
        KeypadCase{3, Qt::Key_Enter, Qt::KeypadModifier, "(Plotten-Dialog Stop-Button)", 0, true},
        KeypadCase{3, Qt::Key_Left, Qt::KeypadModifier, "(Numeric Keypad - Frage- 37", -1, false},
        KeypadCase{3, Qt::Key_Up, Qt::KeypadModifier, "(Numeric Keypad - Frage- 38", 2, false},
        KeypadCase{3, Qt::Key_Right, Qt::KeypadModifier, "(Numeric Keypad - Frage- 39", 1, false},
        KeypadCase{3, Qt::Key_Down, Qt::KeypadModifier, "(Numeric Keypad - Frage- 40", -2, false},
        KeypadCase{1, Qt::Key_Space, Qt::NoModifier, "(Brannow Keypad - Frage- 32Stop Job gedr", 0, true}));

TEST_F(PlottenPanelTest, TaldexF3Continues)
{
    ParamTable[P_USBKEYPAD].value = 4;
    SetDefaultKeypadKeys(4);
    HoldStoppedJob();
    // In layout 4 this key does what Weiter does, so the held job resumes and is not restarted.
    Key(Window()->ui.StopBtn, Qt::Key_F3);
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(Log().contains("(Resume job)"));
}

TEST_F(PlottenPanelTest, BrannowSpaceActsOnTheFocusedButtonWhileIdle)
{
    ParamTable[P_USBKEYPAD].value = 1;
    HoldStoppedJob();
    EXPECT_EQ(Window()->focusWidget(), Window()->ui.WeiterBtn) << "Weiter offered with the focus";
    // The focus starts on Weiter, so moving it to Reset shows that Space follows the focus and
    // does not simply take the button offered first.
    Window()->ui.ResetBtn->setFocus();
    // With this layout Space stops the job while the machine is busy, as the table above shows. It
    // presses the focused button only when the machine is idle.
    TheConnectionStatus().machineBusy = false;
    Key(Window()->ui.ResetBtn, Qt::Key_Space);
    ASSERT_TRUE(RunToEnd());
    const QByteArray log = Log();
    EXPECT_TRUE(log.contains("(Brannow Keypad - Frage- 32Reset gedr"));
    EXPECT_TRUE(log.contains("(Restart job)"));
}

TEST_F(PlottenPanelTest, PrinterWeiterPausesAndContinues)
{
    TheMachineState().printMode3D = true;
    StreamWithPanel();
    TPlottenPanel* p = Window();
    EXPECT_TRUE(p->ui.WeiterBtn->isEnabled());
    // isVisibleTo asks whether the box itself was hidden within the panel, whatever the state of
    // the window on the screen.
    EXPECT_FALSE(p->ui.CBEinzelschritt->isVisibleTo(p));
    // In printer mode Weiter toggles. The first press pauses by cancelling the run, hence state 40
    // and the cancel line in the log, and sets the pause flag; the second press clears the flag.
    p->WeiterBtnClick();
    EXPECT_TRUE(PrinterJobPaused());
    EXPECT_EQ(JobRunStateNumber(), 40);
    const QByteArray log = Log();
    EXPECT_TRUE(log.contains("(Plot dialog 3DP)"));
    EXPECT_TRUE(log.contains("(Plotten-Dialog Weiter-Button)"));
    EXPECT_TRUE(log.contains("(Cancel job)"));
    p->WeiterBtnClick();
    EXPECT_FALSE(PrinterJobPaused());
}

TEST_F(PlottenPanelTest, KeepsItsPlaceForTheNextRun)
{
    // The screen as the settings store last saw it: stored places count.
    StoreScreenMetrics();
    TheScreenCheck().screenChanged = false;
    // The order matters: storedVirtualScreen is filled with width, height, left and top in its
    // first four places, as this list gives them.
    const int metrics[4] = {SCREEN_VIRTUAL_WIDTH, SCREEN_VIRTUAL_HEIGHT, SCREEN_VIRTUAL_LEFT,
                            SCREEN_VIRTUAL_TOP};
    for (int i = 0; i < 4; ++i)
        TheScreenCheck().storedVirtualScreen[i] = TheScreenMetrics().values[metrics[i]];
    CreateJobPanel();
    Window()->move(123, 77);
    // Dropping the request makes the next update release the panel, and the place must have been
    // stored by the time it is gone.
    TheJobRun().panel->ShowRequest = false;
    UpdatePlotPanel();
    ASSERT_EQ(TheJobRun().panel, nullptr);
    int32_t left = 0, top = 0;
    ASSERT_TRUE(RegistryRead(REG_JOB_LEFT, &left));
    ASSERT_TRUE(RegistryRead(REG_JOB_TOP, &top));
    ASSERT_FALSE(TheScreenCheck().screenChanged);
    EXPECT_EQ(left, 123);
    EXPECT_EQ(top, 77);
    CreateJobPanel();
    // A newly created window has to open at the stored place, which shows that the values are read
    // back and not just written.
    EXPECT_EQ(Window()->pos(), QPoint(123, 77));
}

} // namespace
