// The operation commands as the operator gives them in the running window: the
// menu item or the tool-bar button, each question answered in the question's
// own window, and then what the command leaves on the mode stack, what it asks
// of the command sequencer and which modes run on the built-in engine.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <deque>
#include <functional>
#include <vector>

#include "GraphicsView.h"
#include "MainWindowFixture.h"
#include "components/AutoLed.h"
#include "core/FahrMeldung.h"
#include "core/Frage.h"
#include "core/MachineState.h"
#include "core/MachineStatusView.h"
#include "core/ModeRegistry.h"
#include "core/PathHelpers.h"
#include "core/Texts.h"
#include "engine/StepRing.h"
#include "link/CommandQueue.h"
#include "link/LinkState.h"
#include "link/MachineStatus.h"
#include "sequences/Homing.h"
#include "sequences/jobrun/JobPanel.h"
#include "sequences/manual/Manual.h"
#include "ui/jobpanel/PlottenPanel.h"
#include "ui/dialogs/GuiOperatorSeam.h"
#include "ui/enginepanel/Tinfo.h"
#include "ui/machine/TypwahlForm.h"
#include "ui/manual/ManuellPanel.h"

namespace {

// A box nobody answers within this time is closed by force and the case fails.
constexpr int kBoxLimitMs = 30000;

// Every box in its own window, as the program shows it; a copy of each as it
// was asked.
class ShownBoxes : public OperatorSeam {
public:
    std::vector<OperatorRequest> asked;

    int Ask(OperatorRequest& request) override
    {
        asked.push_back(request);
        return m_windows.Ask(request);
    }
    void Close(OperatorRequest& request, int result) override { m_windows.Close(request, result); }
    void Show(OperatorBox& box) override { m_windows.Show(box); }
    void Hide(OperatorBox& box) override { m_windows.Hide(box); }

    std::vector<int> Numbers(OperatorBoxKind kind) const
    {
        std::vector<int> n;
        for (const OperatorRequest& r : asked)
            if (r.kind == kind)
                n.push_back(r.number);
        return n;
    }

private:
    GuiOperatorSeam m_windows;
};

// What the operator saw in a question window before pressing its button.
struct SeenQuestion {
    QString heading;
    bool noEnabled = false;
    bool cancelEnabled = false;
};

using Modes = std::vector<int>;

class OperationCommandsInWindow : public MainWindowTest {
protected:
    std::unique_ptr<ShippedTexts> texts;  // the test home has no language files of its own
    ShownBoxes shown;
    std::unique_ptr<ScopedOperatorSeam> windows;
    QTimer operatorHand;
    // The window in front and how long it has been there.
    QPointer<QDialog> watched;
    QElapsedTimer boxOpenFor;
    std::vector<QPointer<QDialog>> handled;
    // Buttons of the question windows, pressed in this order: "B1Frage" (OK),
    // "B2Frage" (No), "B3Frage" (Cancel).
    std::deque<QString> presses;
    std::vector<SeenQuestion> questions;
    // Any other modal window the program opens, until it returns true.
    std::function<bool(QDialog*)> otherWindow;
    bool forced = false;

    void SetUp() override
    {
        MainWindowTest::SetUp();
        operatorHand.setInterval(5);
        QObject::connect(&operatorHand, &QTimer::timeout, [this] { Look(); });
    }

    void TearDown() override
    {
        operatorHand.stop();
        windows.reset();
        MainWindowTest::TearDown();
        texts.reset();
    }

    // The window after its start-up check, its boxes shown as windows.
    void OpenReady()
    {
        Open();
        ASSERT_TRUE(RunUntil(CheckOver));
        ASSERT_FALSE(TheConnectionStatus().linkOffline);
        ReferenceSwitchesFound();
        // A window opened again in the same test: the texts and the seam of
        // the one before go first, or their going would undo the new ones.
        windows.reset();
        texts.reset();
        texts = std::make_unique<ShippedTexts>();
        windows = std::make_unique<ScopedOperatorSeam>(&shown);
        operatorHand.start();
    }

    // What the start-up check makes of a controller with reference switches
    // (the built-in engine has none assigned): the homing commands are
    // offered, and a command on an unreferenced machine asks to home first.
    static void ReferenceSwitchesFound()
    {
        LinkMachineStatus().hasReferenceSwitches = true;
        TheMachineSettings().SetEnabled(Setting::HomingCommand, true);
        TheMachineSettings().SetEnabled(Setting::RehomingCommand, true);
    }

    void Look()
    {
        auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!window || !window->isVisible())
            return;
        for (const QPointer<QDialog>& done : handled)
            if (done == window)
                return;
        if (watched != window) {
            watched = window;
            boxOpenFor.start();
        } else if (boxOpenFor.elapsed() > kBoxLimitMs) {
            forced = true;
            handled.emplace_back(window);
            window->done(OPERATOR_CANCEL);
            return;
        }
        if (window->findChild<QPushButton*>(QStringLiteral("B1Frage"))) {
            if (presses.empty()) {
                // A question the case did not expect: it fails, and the
                // question goes without starting anything.
                forced = true;
                handled.emplace_back(window);
                window->done(OPERATOR_CANCEL);
                return;
            }
            SeenQuestion seen;
            seen.heading = window->findChild<QLabel*>(QStringLiteral("LFrage"))->text();
            auto* no = window->findChild<QPushButton*>(QStringLiteral("B2Frage"));
            auto* cancel = window->findChild<QPushButton*>(QStringLiteral("B3Frage"));
            seen.noEnabled = no->isVisible() && no->isEnabled();
            seen.cancelEnabled = cancel->isVisible() && cancel->isEnabled();
            questions.push_back(seen);
            auto* button = window->findChild<QPushButton*>(presses.front());
            presses.pop_front();
            handled.emplace_back(window);
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
        if (TheMessageWindows().errorBox && TheMessageWindows().errorBox->IsShown()) {
            handled.emplace_back(window);
            QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("BitBtn2")), Qt::LeftButton);
            return;
        }
        if (otherWindow && otherWindow(window)) {
            handled.emplace_back(window);
        }
    }

    // The stack from the bottom to the current mode.
    static Modes Stack()
    {
        Modes s(TheModes().stack, TheModes().stack + TheModes().stackDepth);
        s.push_back(TheModes().currentMode);
        return s;
    }

    // What a command pushed goes again before any tick ran it, with the
    // request it queued: the next case starts where this one did.
    static void Unwind()
    {
        while (TheModes().stackDepth > 0)
            Zustand(ZUSTAND_POP);
        ControllerCommands().Reset();
    }

    void Clear()
    {
        shown.asked.clear();
        questions.clear();
        presses.clear();
    }

    int Count(const QString& line) { return ProtocolTexts().count(QLatin1Char('(') + line + QLatin1Char(')')); }

    static bool Idle() { return TheModes().currentMode == MODE_IDLE && TheModes().stackDepth == 0; }

    // The machine homed through the menu, as a run needs it, and the run's
    // settings the tests of a whole run start from.
    bool HomedForARun()
    {
        form->Referenz1->trigger();
        if (!RunUntil([] { return Idle() && TheMachineState().machineReferenced; }, 60000))
            return false;
        ParamTable[P_REGCONTROL].value = 1;
        ParamTable[P_AI].value = 1;
        ParamTable[P_AC].value = ParamTable[P_MBC].value = 0;
        return true;
    }
};

// An unreferenced machine with reference switches: each command that moves
// asks first. OK homes before the command's own mode; No goes on unhomed
// (after the reference reset where the command says so); Cancel leaves all.
TEST_F(OperationCommandsInWindow, TheHomingQuestionDecidesWhatEachCommandLeavesOnTheStack)
{
    WriteWholeFile(home.file("korvant.KVI"), "JSTCK=1\n");
    OpenReady();
    TheMachineSettings().SetEnabled(Setting::DigitizingCommand, true);
    const QString ok = QStringLiteral("B1Frage"), no = QStringLiteral("B2Frage"), cancel = QStringLiteral("B3Frage");
    struct Case {
        const char* what;
        std::function<QObject*()> control;
        QString press;
        Modes stack;
        int request;        // what reaches the command sequencer
        bool rejectLogged;  // "Reject reference move"
        int target = 0;     // of the move to position, when one is pushed
    };
    auto action = [this](QAction* TKorvant::*a) { return [this, a]() -> QObject* { return form->*a; }; };
    auto button = [this](QToolButton* TKorvant::*b) { return [this, b]() -> QObject* { return form->*b; }; };
    const Case cases[] = {
        {"manual, OK", action(&TKorvant::Manuell1), ok, {MODE_IDLE, MODE_MANUAL, MODE_HOMING}, CMD_NONE, false},
        {"manual button, No", button(&TKorvant::ManuellBtn), no, {MODE_IDLE, MODE_MANUAL, MODE_COMMANDS},
         CMD_REFERENCE_RESET, true},
        {"manual, Cancel", action(&TKorvant::Manuell1), cancel, {MODE_IDLE}, CMD_NONE, false},
        {"joystick, OK", button(&TKorvant::joystickbtn), ok, {MODE_IDLE, MODE_JOYSTICK_JOG, MODE_HOMING}, CMD_NONE,
         false},
        {"joystick, No", action(&TKorvant::JoystickFahren1), no, {MODE_IDLE, MODE_JOYSTICK_JOG, MODE_COMMANDS},
         CMD_REFERENCE_RESET, true},
        {"joystick, Cancel", button(&TKorvant::joystickbtn), cancel, {MODE_IDLE}, CMD_NONE, false},
        {"XY zero, OK", action(&TKorvant::NullpunktXY1), ok, {MODE_IDLE, MODE_MOVE_TO_POSITION, MODE_HOMING},
         CMD_NONE, false, 1},
        {"XY zero, No", action(&TKorvant::NullpunktXY1), no, {MODE_IDLE}, CMD_NONE, false},
        {"park, OK", action(&TKorvant::Parken1), ok, {MODE_IDLE, MODE_MOVE_TO_POSITION, MODE_HOMING}, CMD_NONE,
         false, 5},
        {"park, Cancel", action(&TKorvant::Parken1), cancel, {MODE_IDLE}, CMD_NONE, false},
        {"digitizing, OK", action(&TKorvant::flaeche), ok, {MODE_IDLE, MODE_DIGITIZE, MODE_HOMING}, CMD_NONE, false},
        {"digitizing, No", action(&TKorvant::flaeche), no, {MODE_IDLE}, CMD_NONE, true},
        {"teach-in, OK", action(&TKorvant::teachin), ok, {MODE_IDLE, MODE_TEACH_IN, MODE_HOMING}, CMD_NONE, false},
        {"teach-in, Cancel", action(&TKorvant::teachin), cancel, {MODE_IDLE}, CMD_NONE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Idle());
        TheMachineState().machineReferenced = 0;
        ParamTable[P_SELPING].value = 1;  // after homing the XY zero still goes to target 1
        Clear();
        presses = {c.press};
        const int rejects = Count(QStringLiteral("Reject reference move"));
        QObject* control = c.control();
        ASSERT_TRUE(control->property("enabled").toBool());
        if (auto* a = qobject_cast<QAction*>(control))
            a->trigger();
        else
            QTest::mouseClick(qobject_cast<QToolButton*>(control), Qt::LeftButton);
        EXPECT_EQ(Stack(), c.stack);
        EXPECT_EQ(ControllerCommands().Running(), c.request);
        EXPECT_EQ(shown.Numbers(OperatorBoxKind::Question), std::vector<int>{3});
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].heading, GetText(TEXT_MESSAGES, 20));
        EXPECT_EQ(Count(QStringLiteral("Reject reference move")) - rejects, c.rejectLogged ? 1 : 0);
        if (c.target) {
            EXPECT_EQ(ThePositionMove().target, c.target);
        }
        EXPECT_FALSE(forced);
        Unwind();
    }
    ParamTable[P_SELPING].value = 0;
}

// With FORCEHOM the question offers only OK, in every command that asks it.
TEST_F(OperationCommandsInWindow, ForcedHomingOffersOnlyOk)
{
    WriteWholeFile(home.file("korvant.KVI"), "JSTCK=1\nFORCEHOM=1\n");
    OpenReady();
    ASSERT_EQ(Param(P_FORCEHOM), 1);
    for (QAction* a : {form->JoystickFahren1, form->NullpunktXY1, form->Parken1, form->teachin}) {
        SCOPED_TRACE(a->objectName().toStdString());
        ASSERT_TRUE(Idle());
        TheMachineState().machineReferenced = 0;
        Clear();
        presses = {QStringLiteral("B1Frage")};
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_FALSE(questions[0].noEnabled);
        EXPECT_FALSE(questions[0].cancelEnabled);
        EXPECT_EQ(TheModes().currentMode, MODE_HOMING);
        Unwind();
    }
}

// Park on an unreferenced machine, OK to homing: the engine homes, then parks,
// and the program is idle again with the machine referenced.
TEST_F(OperationCommandsInWindow, OkToHomingHomesFirstThenRunsTheCommandsOwnMode)
{
    OpenReady();
    TheMachineState().machineReferenced = 0;
    presses = {QStringLiteral("B1Frage")};
    form->Parken1->trigger();
    ASSERT_EQ(Stack(), (Modes{MODE_IDLE, MODE_MOVE_TO_POSITION, MODE_HOMING}));
    ASSERT_TRUE(RunUntil([] { return Idle(); }, 60000));
    const QStringList log = ProtocolTexts();
    const qsizetype homed = log.lastIndexOf(QStringLiteral("(Reference move end)"));
    const qsizetype parked = log.lastIndexOf(QStringLiteral("(Position move end)"));
    ASSERT_GE(homed, 0);
    ASSERT_GE(parked, 0);
    EXPECT_LT(homed, parked) << "homing ran first";
    EXPECT_TRUE(TheMachineState().machineReferenced);
    EXPECT_FALSE(forced);
}

// Manual mode, No to homing: the homing state is reset, then the panel opens
// with the work-area limits off; its End button returns to idle.
TEST_F(OperationCommandsInWindow, NoToHomingOpensTheManualPanelWithoutSoftLimits)
{
    OpenReady();
    TheMachineState().machineReferenced = 0;
    presses = {QStringLiteral("B2Frage")};
    QTest::mouseClick(form->ManuellBtn, Qt::LeftButton);
    ASSERT_EQ(Stack(), (Modes{MODE_IDLE, MODE_MANUAL, MODE_COMMANDS}));
    EXPECT_EQ(ControllerCommands().Running(), CMD_REFERENCE_RESET);
    EXPECT_EQ(form->HomingQuestionOpen, 1) << "the keypads may answer the homing question of manual mode";
    // The panel is modal: the operator looks at it once it is ready and
    // leaves it by its End button.
    bool ready = false, softLimits = true, resetFirst = false;
    otherWindow = [&](QDialog* d) {
        auto* panel = dynamic_cast<TManuellPanel*>(ManualPanelView());
        if (d != panel || TheManual().state != MAN_READY)
            return false;
        ready = TheModes().currentMode == MODE_MANUAL;
        softLimits = TheManual().softLimitsActive;
        resetFirst = ProtocolTexts().contains(QStringLiteral("(Commands : Referenz Reset)"));
        QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
        return true;
    };
    ASSERT_TRUE(RunUntil([&] { return ready && Idle(); }, 30000));
    EXPECT_FALSE(softLimits);
    EXPECT_TRUE(resetFirst);
    EXPECT_FALSE(forced);
    otherWindow = nullptr;
}

// Start from a point never leaves the homing to the job run: with REFJOB on an
// unreferenced machine Start pushes the run alone, Start from asks; its No
// starts the run after the reference reset and leaves the fourth axis as it was.
TEST_F(OperationCommandsInWindow, WithRefjobStartRunsAloneWhileStartFromAsksForHoming)
{
    OpenReady();
    ParamTable[P_REGCONTROL].value = 1;
    ParamTable[P_AI].value = 1;
    const int family = TheMachineState().controllerFamily;
    TheMachineState().controllerFamily = 0;  // a controller that starts from a point
    const QString job = home.file("short.kdt");
    WriteWholeFile(job, "* KORVANT DATA\nT 1\nM 1000 1000\nL 3000 1000\nL 3000 3000\nT 0\n");
    OpenJobFile(form, job);
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED && !JobReloadPending(); }));
    ASSERT_TRUE(RunUntil([&] { return form->Start1->isEnabled() && form->Startab1->isEnabled(); }));
    TheMachineState().controllerFamily = family;
    ParamTable[P_REFJOB].value = 1;
    ParamTable[P_AC].value = ParamTable[P_MBC].value = 0;
    ParamTable[P_PRGW].value = 3;

    TheMachineState().machineReferenced = 0;
    form->Start1->trigger();
    EXPECT_EQ(Stack(), (Modes{MODE_JOB_LOADED, MODE_JOB_RUN}));
    EXPECT_TRUE(shown.asked.empty()) << "the run homes by itself";
    Zustand(ZUSTAND_POP);

    struct Case {
        QString press;
        Modes stack;
        int request;
    };
    const Case cases[] = {
        {QStringLiteral("B2Frage"), {MODE_JOB_LOADED, MODE_JOB_RUN, MODE_COMMANDS}, CMD_REFERENCE_RESET},
        {QStringLiteral("B1Frage"), {MODE_JOB_LOADED, MODE_JOB_RUN, MODE_HOMING}, CMD_NONE},
        {QStringLiteral("B3Frage"), {MODE_JOB_LOADED}, CMD_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press.toStdString());
        TheMachineState().machineReferenced = 0;
        TheHoming().fourthAxisReferenced = false;
        Clear();
        presses = {c.press};
        bool dialogShown = false;
        otherWindow = [&](QDialog* d) {
            if (!d->findChild<QRadioButton*>(QStringLiteral("RadioButton1")))
                return false;
            dialogShown = true;
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
            return true;
        };
        form->Startab1->trigger();
        EXPECT_TRUE(dialogShown);
        EXPECT_EQ(Stack(), c.stack);
        EXPECT_EQ(ControllerCommands().Running(), c.request);
        EXPECT_EQ(shown.Numbers(OperatorBoxKind::Question), std::vector<int>{3});
        EXPECT_FALSE(TheHoming().fourthAxisReferenced);
        EXPECT_EQ(JobRepeatsLeft(), 3);
        EXPECT_FALSE(forced);
        while (TheModes().currentMode != MODE_JOB_LOADED)
            Zustand(ZUSTAND_POP);
        ControllerCommands().Reset();
    }
    otherWindow = nullptr;
    ParamTable[P_REFJOB].value = 0;
}

// A run stopped half-way leaves its position: only then does Start from offer
// the two choices before it, and each hands the job run its kind and the
// value typed (hundredths of a percent, or lines).
TEST_F(OperationCommandsInWindow, StartFromBeforeTheStopPositionOnlyAfterAStoppedRun)
{
    OpenReady();
    ASSERT_TRUE(HomedForARun());
    const int family = TheMachineState().controllerFamily;
    TheMachineState().controllerFamily = 0;  // a controller that starts from a point
    // Long cuts: the machine moves for seconds at a time.
    QByteArray text = "* KORVANT DATA\nT 1\nM 1000 1000\n";
    for (int i = 1; i <= 20; ++i)
        text += "L " + QByteArray::number(1000 + 20000 * (i % 2)) + " " + QByteArray::number(1000 + 500 * i) + "\n";
    text += "T 0\n";
    const QString job = home.file("long.kdt");
    WriteWholeFile(job, text);
    OpenJobFile(form, job);
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED && !JobReloadPending(); }));
    ASSERT_TRUE(RunUntil([&] { return form->Start1->isEnabled() && form->Startab1->isEnabled(); }));
    TheMachineState().controllerFamily = family;

    struct Offer {
        bool stopChoices = false;
        bool shown = false;
    } offer;
    // Cancels the dialog after looking at what it offers.
    auto look = [&](QDialog* d) {
        auto* stopLines = d->findChild<QRadioButton*>(QStringLiteral("RadioButton4"));
        if (!stopLines)
            return false;
        offer.shown = true;
        offer.stopChoices = stopLines->isEnabled() &&
                            d->findChild<QRadioButton*>(QStringLiteral("RadioButton3"))->isEnabled();
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("BitBtn2")), Qt::LeftButton);
        return true;
    };
    otherWindow = look;
    form->Startab1->trigger();
    ASSERT_TRUE(offer.shown);
    EXPECT_FALSE(offer.stopChoices) << "no run has stopped yet";
    EXPECT_EQ(Stack(), Modes{MODE_JOB_LOADED});

    // Start, and Esc on the job panel while a cut is under way.
    form->Start1->trigger();
    ASSERT_EQ(Stack(), (Modes{MODE_JOB_LOADED, MODE_JOB_RUN}));
    auto cutting = [] {
        return JobPanelWindow() && JobPanelWindow()->isVisible() && JobRunStateNumber() >= 20 && IsMoving() != 0;
    };
    ASSERT_TRUE(RunUntil(cutting, 60000)) << "state " << JobRunStateNumber() << " mode " << TheModes().currentMode
                                          << "\n" << ProtocolTexts().join('\n').right(2000).toStdString();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(JobPanelWindow(), &esc);
    ASSERT_TRUE(RunUntil([] { return Stack() == Modes{MODE_JOB_LOADED}; }, 60000));
    ASSERT_NE(GetJobPosition(), 0);

    offer = Offer{};
    form->Startab1->trigger();
    ASSERT_TRUE(offer.shown);
    EXPECT_TRUE(offer.stopChoices) << "the stopped run left its position";

    struct Case {
        const char* radio;
        const char* edit;
        const char* typed;
        int kind;
        int value;
    };
    const Case cases[] = {
        {"RadioButton3", "VarEdit2", "12.50", 3, 1250},
        {"RadioButton4", "VarEdit3", "2", 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radio);
        otherWindow = [&](QDialog* d) {
            auto* radio = d->findChild<QRadioButton*>(QLatin1String(c.radio));
            if (!radio)
                return false;
            QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
            auto* edit = d->findChild<QWidget*>(QLatin1String(c.edit));
            edit->setFocus();
            QTest::keyClicks(edit, QLatin1String(c.typed));
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
            return true;
        };
        const int logged = Count(QStringLiteral("Jobstart Menu Start ab...(%1)").arg(c.kind));
        form->Startab1->trigger();
        EXPECT_EQ(Stack(), (Modes{MODE_JOB_LOADED, MODE_JOB_RUN}));
        EXPECT_EQ(JobStartFromKind(), c.kind);
        EXPECT_EQ(JobStartFromValue(), c.value);
        EXPECT_EQ(Count(QStringLiteral("Jobstart Menu Start ab...(%1)").arg(c.kind)) - logged, 1);
        // Taken back before the run's first tick: the stop position stays.
        Unwind();
    }
    otherWindow = nullptr;
    EXPECT_FALSE(forced);
}

// In the integration variants 6 and 7 the parameters are saved beside the job
// as soon as a run ends; otherwise a run saves nothing.
class ParametersAfterARun : public OperationCommandsInWindow, public ::testing::WithParamInterface<int> {};

TEST_P(ParametersAfterARun, AreSavedBesideTheJobOnlyInTheIntegrationVariants)
{
    const int oem = GetParam();
    const bool saves = oem == 6 || oem == 7;
    WriteWholeFile(home.file("korvant.KVI"), "OEM=" + QByteArray::number(oem) + "\n");
    OpenReady();
    ASSERT_TRUE(HomedForARun());
    const QString job = home.file("short.kdt");
    WriteWholeFile(job, "* KORVANT DATA\nT 1\nM 1000 1000\nL 3000 1000\nL 3000 3000\nT 0\n");
    OpenJobFile(form, job);
    ASSERT_TRUE(RunUntil([] { return Stack() == Modes{MODE_JOB_LOADED} && !JobReloadPending(); }));
    ASSERT_TRUE(RunUntil([&] { return form->Start1->isEnabled(); }));
    const QString besideTheJob = home.file("short.KVI");
    QFile::remove(besideTheJob);
    const int before = Count(QStringLiteral("Save parameters"));
    form->Start1->trigger();
    ASSERT_EQ(Stack(), (Modes{MODE_JOB_LOADED, MODE_JOB_RUN}));
    ASSERT_TRUE(RunUntil([] { return Stack() == Modes{MODE_JOB_LOADED}; }, 60000));
    EXPECT_TRUE(TheJobRun().jobCompleted);
    RunFor(100);
    EXPECT_EQ(Count(QStringLiteral("Save parameters")) - before, saves ? 1 : 0);
    EXPECT_EQ(QFile::exists(besideTheJob), saves);
    EXPECT_FALSE(forced);
}

INSTANTIATE_TEST_SUITE_P(Variants, ParametersAfterARun, ::testing::Values(6, 7, 0));

// The guard hood open: the commands that would move refuse with error 12 and
// push nothing; manual mode asks first and refuses only the homing it was
// given.
TEST_F(OperationCommandsInWindow, AnOpenGuardHoodRefusesEveryMoveWithErrorTwelve)
{
    OpenReady();
    ParamTable[P_MOVEBCONFIRM].value = 0;
    struct Case {
        const char* what;
        std::function<void()> command;
        bool referenced;
        QString press;  // to the homing question; empty: none asked
    };
    const Case cases[] = {
        {"homing menu", [this] { form->Referenz1->trigger(); }, true, {}},
        {"homing button", [this] { QTest::mouseClick(form->RefBtn, Qt::LeftButton); }, true, {}},
        {"position check", [this] { form->rehoming->trigger(); }, true, {}},
        {"park", [this] { form->Parken1->trigger(); }, true, {}},
        {"motor test", [this] { form->Motortest1->trigger(); }, true, {}},
        {"manual, OK to homing", [this] { form->Manuell1->trigger(); }, false, QStringLiteral("B1Frage")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Idle());
        TheMachineState().machineReferenced = c.referenced;
        LinkMachineStatus().guardHoodOpen = 1;
        Clear();
        if (!c.press.isEmpty())
            presses = {c.press};
        c.command();
        LinkMachineStatus().guardHoodOpen = 0;
        EXPECT_EQ(shown.Numbers(OperatorBoxKind::Error), std::vector<int>{12});
        EXPECT_EQ(Stack(), Modes{MODE_IDLE});
        EXPECT_EQ(ControllerCommands().Running(), CMD_NONE);
        EXPECT_EQ(questions.size(), c.press.isEmpty() ? 0u : 1u);
        EXPECT_FALSE(forced);
        Unwind();
    }
}

// The homing button asks for confirmation with MOVEBCONFIRM; the menu item
// and its key do not.
TEST_F(OperationCommandsInWindow, TheHomingButtonAsksForConfirmationWithMoveConfirm)
{
    OpenReady();
    TheMachineState().machineReferenced = 1;
    ParamTable[P_MOVEBCONFIRM].value = 1;
    struct Case {
        const char* what;
        std::function<void()> command;
        QString press;  // to question 25; empty: not asked
        bool homes;
    };
    const Case cases[] = {
        {"button, Cancel", [this] { QTest::mouseClick(form->RefBtn, Qt::LeftButton); }, QStringLiteral("B3Frage"),
         false},
        {"button, OK", [this] { QTest::mouseClick(form->RefBtn, Qt::LeftButton); }, QStringLiteral("B1Frage"), true},
        {"menu", [this] { form->Referenz1->trigger(); }, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Idle());
        Clear();
        if (!c.press.isEmpty())
            presses = {c.press};
        const int logged = Count(QStringLiteral("Referenzfahrt Menu/Speedbutton"));
        c.command();
        if (c.press.isEmpty()) {
            EXPECT_TRUE(shown.asked.empty());
        } else {
            EXPECT_EQ(shown.Numbers(OperatorBoxKind::Question), std::vector<int>{25});
            ASSERT_EQ(questions.size(), 1u);
            EXPECT_EQ(questions[0].heading,
                      GetText(TEXT_FORM_LABELS, 23) + QLatin1Char(' ') + GetText(TEXT_CAPTIONS, 98));
            EXPECT_FALSE(questions[0].noEnabled);
            EXPECT_TRUE(questions[0].cancelEnabled);
        }
        EXPECT_EQ(Stack(), c.homes ? (Modes{MODE_IDLE, MODE_HOMING}) : (Modes{MODE_IDLE}));
        EXPECT_EQ(Count(QStringLiteral("Referenzfahrt Menu/Speedbutton")) - logged, c.homes ? 1 : 0);
        EXPECT_FALSE(forced);
        Unwind();
    }
}

// Every command first ends the 3D view's orbit mode; those that start motion
// also hold the view, the others leave it.
TEST_F(OperationCommandsInWindow, EveryCommandEndsOrbitModeAndTheMovingOnesHoldTheView)
{
    WriteWholeFile(home.file("korvant.KVI"), "JSTCK=1\n");
    OpenReady();
    ParamTable[P_AI].value = 1;
    ParamTable[P_AD].value = 1;  // a workpiece is defined
    // A job with depth: the view may be turned.
    const QString job = home.file("deep.nc");
    WriteWholeFile(job, "G90\nG0 X1 Y1 Z2\nG1 Z-1 F300\nG1 X20 Y1\nG1 X20 Y20\nG0 Z2\nM30\n");
    OpenJobFile(form, job);
    ASSERT_TRUE(RunUntil([this] {
        return TheModes().currentMode == MODE_JOB_LOADED && !JobReloadPending() && form->sbOrbit->isEnabled();
    }));
    TheMachineState().machineReferenced = 1;
    struct Case {
        QAction* TKorvant::*command;
        bool holds;
    };
    const Case cases[] = {
        {&TKorvant::Manuell1, true},   {&TKorvant::Referenz1, true},     {&TKorvant::Parken1, true},
        {&TKorvant::NullpunktXY1, true}, {&TKorvant::JoystickFahren1, true}, {&TKorvant::joycal1, false},
        {&TKorvant::Steuerung1, false}, {&TKorvant::SIGNALTEST1, false},  {&TKorvant::teachin, false},
    };
    for (const Case& c : cases) {
        QAction* a = form->*c.command;
        SCOPED_TRACE(a->objectName().toStdString());
        ASSERT_EQ(Stack(), Modes{MODE_JOB_LOADED});
        ASSERT_TRUE(a->isEnabled());
        QTest::mouseClick(form->sbOrbit, Qt::LeftButton);
        ASSERT_TRUE(form->View->State.OrbitMode);
        ASSERT_TRUE(form->sbOrbit->isChecked());
        form->ViewHold = false;
        Clear();
        a->trigger();
        EXPECT_FALSE(form->View->State.OrbitMode);
        EXPECT_FALSE(form->sbOrbit->isChecked());
        EXPECT_EQ(form->ViewHold, c.holds);
        EXPECT_EQ(Stack().size(), 2u) << "the command pushed its mode";
        EXPECT_TRUE(shown.asked.empty());
        Unwind();
    }
}

// Back to the delivery state: with a supplier's machine-type list beside the
// program and the link up, the list is taken over and the machine-type choice
// opens; without one, the controller's special parameters are reset after two
// confirmations.
TEST_F(OperationCommandsInWindow, BackToTheDeliveryStateOffersTheSuppliersMachineTypes)
{
    // The supplier's list made the machine: the start-up check offers the
    // way back to it.
    const QString ma = home.file("korvant.MA");
    const QString mat = home.file("korvant.MAT");
    WriteWholeFile(ma, "Mill,MILL.SYS,MILL.KVI,\r\nLathe,,,\r\n");
    RegistryWrite(REG_LAST_OPENED_PROFILE, 0, 0, QStringLiteral("Werkstatt"));
    OpenReady();
    ASSERT_EQ(form->ProfileName, QStringLiteral("Werkstatt"));
    ASSERT_EQ(ReplaceExtension(TheStartup().programPath, QStringLiteral("MA")), ma);
    ASSERT_TRUE(form->paramreset->isEnabled());
    QStringList offered;
    bool modeUnderneath = false, listTaken = false;
    otherWindow = [&](QDialog* d) {
        auto* choice = dynamic_cast<TTypwahlForm*>(d);
        if (!choice)
            return false;
        for (int i = 0; i < choice->CBMaschine->count(); ++i)
            offered << choice->CBMaschine->itemText(i);
        modeUnderneath = ModeOnStack(MODE_MACHINE_TYPE);
        listTaken = QFile::exists(mat) && !QFile::exists(ma);
        QTest::mouseClick(choice->CancelBtn, Qt::LeftButton);
        return true;
    };
    form->paramreset->trigger();
    EXPECT_EQ(Stack(), (Modes{MODE_IDLE, MODE_MACHINE_TYPE}));
    EXPECT_EQ(ControllerCommands().Running(), CMD_NONE) << "no reset of the controller's own set";
    ASSERT_TRUE(RunUntil([&] { return !offered.isEmpty() && !ModeOnStack(MODE_MACHINE_TYPE); }, 30000));
    EXPECT_EQ(offered, (QStringList{"Wählen/Select", "Standard", "Mill", "Lathe"}));
    EXPECT_TRUE(modeUnderneath);
    EXPECT_TRUE(listTaken);
    EXPECT_TRUE(RunUntil([] { return CheckOver() && Idle(); }, 30000));
    EXPECT_TRUE(QFile::exists(ma)) << "Cancel keeps the list for another time";
    // The machine's setting is the default one again, and the status bar says so.
    EXPECT_EQ(form->ProfileName, QStringLiteral("default"));
    QString stored;
    RegistryRead(REG_LAST_OPENED_PROFILE, nullptr, nullptr, &stored);
    EXPECT_EQ(stored, QStringLiteral("default"));
    EXPECT_EQ(form->FileStatusText(1),
              GetText(TEXT_CAPTIONS, 132) + QStringLiteral(" default") + QString(8, QLatin1Char(' ')));
    EXPECT_FALSE(forced);
    otherWindow = nullptr;
}

} // namespace

namespace {

// Pin 13 of the engine's simulated port is the drives' fault input (247); the
// engine reports its edges as bytes 10 and 11.
constexpr int kDrivesFaultInput = 247;

class OperationCommandsWithDriveFault : public OperationCommandsInWindow {
protected:
    void SetUp() override
    {
        OperationCommandsInWindow::SetUp();
        ASSERT_TRUE(SaveEngineParameterFile([] {
            MapInput(kDrivesFaultInput, 889, 4, 0);
            SetEngineParam(4, FindEngineParam("SQ"));
        }));
        SetSimInputPin(13, 0);
    }

    void TearDown() override
    {
        OperationCommandsInWindow::TearDown();
        SetSimInputPin(13, 0);
        SetEngineWorkDir("");
    }
};

// The drives report a fault on the engine's I/O panel: the homing, joystick,
// motor-test and tool commands refuse with error 214 and push nothing; manual
// mode still opens, as the controller's manual key opens it.
TEST_F(OperationCommandsWithDriveFault, TheDrivesFaultRefusesTheMovingCommandsButNotManualMode)
{
    WriteWholeFile(home.file("korvant.KVI"), "JSTCK=1\n");
    OpenReady();
    Tinfo* panel = EngineInfoPanel();
    ASSERT_NE(panel, nullptr);
    QTest::mouseClick(panel->Pin13, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    ASSERT_TRUE(RunUntil([] { return TheMachineStatus().drivesNotReady; }));
    TheMachineState().machineReferenced = 1;
    ParamTable[P_MOVEBCONFIRM].value = 0;
    bool toolsShown = false;
    otherWindow = [&](QDialog* d) {
        if (d->objectName() != QLatin1String("werkwaehlenform"))
            return false;
        toolsShown = true;
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("OkBtn")), Qt::LeftButton);
        return true;
    };
    struct Case {
        const char* what;
        std::function<QObject*()> control;
        bool refused;
        Modes stack;
    };
    const Case cases[] = {
        {"homing menu", [this] { return form->Referenz1; }, true, {MODE_IDLE}},
        {"homing button", [this] { return form->RefBtn; }, true, {MODE_IDLE}},
        {"joystick", [this] { return form->joystickbtn; }, true, {MODE_IDLE}},
        {"motor test", [this] { return form->Motortest1; }, true, {MODE_IDLE}},
        {"tool selection", [this] { return form->werkwaehlenbtn; }, true, {MODE_IDLE}},
        {"manual", [this] { return form->Manuell1; }, false, {MODE_IDLE, MODE_MANUAL}},
        {"manual button", [this] { return form->ManuellBtn; }, false, {MODE_IDLE, MODE_MANUAL}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Idle());
        ASSERT_TRUE(TheMachineStatus().drivesNotReady);
        Clear();
        toolsShown = false;
        QObject* control = c.control();
        ASSERT_TRUE(control->property("enabled").toBool());
        if (auto* a = qobject_cast<QAction*>(control))
            a->trigger();
        else
            QTest::mouseClick(qobject_cast<QToolButton*>(control), Qt::LeftButton);
        EXPECT_EQ(shown.Numbers(OperatorBoxKind::Error), c.refused ? std::vector<int>{214} : std::vector<int>{});
        EXPECT_EQ(Stack(), c.stack);
        EXPECT_FALSE(toolsShown);
        EXPECT_FALSE(forced);
        Unwind();
    }
    // The drives ready again: the tool window opens.
    QTest::mouseClick(panel->Pin13, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    ASSERT_TRUE(RunUntil([] { return !TheMachineStatus().drivesNotReady; }));
    Clear();
    form->Werkzeugwaehlen1->trigger();
    EXPECT_TRUE(toolsShown);
    EXPECT_TRUE(shown.asked.empty());
    EXPECT_EQ(Stack(), Modes{MODE_IDLE});
    otherWindow = nullptr;
}

} // namespace
