// The controller's key messages and the handwheel while the machine rests,
// taken by the real window's key timer against the built-in engine: what each
// message starts, and when the handwheel opens manual mode.
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include "MainWindowFixture.h"
#include "core/HandwheelDecoder.h"
#include "core/MachineState.h"
#include "files/KeyFiles.h"
#include "link/LinkState.h"
#include "link/MachineStatus.h"
#include "link/MessageQueue.h"
#include "sequences/jobrun/JobRunState.h"
#include "ui/dialogs/UiForms.h"
#include "ui/params/PagesDlg.h"

namespace {

class KeyTimerAtRest : public MainWindowTest {
protected:
    void OpenAtRest()
    {
        Open();
        ASSERT_TRUE(RunUntil(CheckOver));
        ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_IDLE; }));
        ASSERT_FALSE(TheConnectionStatus().linkOffline);
        ClearMessages();
    }

    void TearDown() override
    {
        watch.stop();
        LinkMachineStatus().guardHoodOpen = false;
        LinkMachineStatus().hasReferenceSwitches = false;
        LinkMachineStatus().torchHeightControlOn = false;
        RunWork().hwKey555 = RunWork().hwKey556 = false;
        TheKeyState().altHeld = TheKeyState().shiftHeld = false;
        MainWindowTest::TearDown();
    }

    // Manual mode, once it opens, is noted and left again: its panel is
    // closed as the operator would close it, once manual mode has taken what
    // the handwheel brought.
    void LeaveManualModeWhenItOpens()
    {
        manualOpened = false;
        watch.disconnect();
        QObject::connect(&watch, &QTimer::timeout, [this] {
            if (ModeOnStack(MODE_MANUAL))
                manualOpened = true;
            const HandwheelBlock& h = Handwheel();
            const bool handwheelTaken = h.axis == h.previousAxis && h.wheelCount[0] == 0;
            if (auto* panel = qobject_cast<QDialog*>(TheForms().ManuellPanel); panel && panel->isVisible() && handwheelTaken)
                panel->reject();
        });
        watch.start(1);
    }

    static bool AtRest() { return TheModes().currentMode == MODE_IDLE && TheModes().stackDepth == 0; }

    int CountLines(const QString& text) { return ProtocolTexts().count(QLatin1Char('(') + text + QLatin1Char(')')); }

    QTimer watch;
    bool manualOpened = false;
};

// Messages that act by themselves or stand for a key, through both key paths
// (the full path with the controller's keys on).
TEST_F(KeyTimerAtRest, ControllerMessagesStartWhatTheyStandFor)
{
    OpenAtRest();
    // The commands refuse with the hood open, after their own line.
    LinkMachineStatus().guardHoodOpen = true;
    struct Case {
        int message;
        bool fullPath;
        int sensref, selping;
        const char* line;  // the command's line; nullptr: none
        std::vector<int> boxes;
    };
    const Case cases[] = {
        {549, true, 0, 0, "Parken Button", {12}},
        {549, false, 0, 0, "Parken Button", {12}},
        {550, true, 1, 0, nullptr, {12}},
        {550, false, 0, 1, nullptr, {12}},
        {550, true, 0, 0, nullptr, {}},
        {550, false, 0, 0, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.message << (c.fullPath ? " full" : " short") << " SENSREF " << c.sensref
                                        << " SELPING " << c.selping);
        ParamTable[P_PRELLO].value = c.fullPath;
        ParamTable[P_SENSREF].value = c.sensref;
        ParamTable[P_SELPING].value = c.selping;
        boxes.asked.clear();
        const int before = c.line ? CountLines(QString::fromLatin1(c.line)) : 0;
        AppendMessage(c.message);
        ASSERT_TRUE(RunUntil([] { return !MessageAvailable(); }));
        RunFor(100);
        if (c.line) {
            EXPECT_EQ(CountLines(QString::fromLatin1(c.line)), before + 1);
        }
        std::vector<int> asked;
        for (const OperatorRequest& box : boxes.asked)
            asked.push_back(box.number);
        EXPECT_EQ(asked, c.boxes);
        EXPECT_TRUE(AtRest());
    }
}

// The collet key and the program-ready message hand their command to the
// controller: the collet's output is switched, the program number's inputs
// are read.
TEST_F(KeyTimerAtRest, ColletKeyAndProgramReadyRunTheirControllerCommands)
{
    OpenAtRest();
    ParamTable[P_PRELLO].value = 1;
    const bool colletBefore = LinkMachineStatus().spindleWasOn;
    AppendMessage(KeyActionCode("molette"));
    EXPECT_TRUE(RunUntil([&] { return LinkMachineStatus().spindleWasOn != colletBefore && AtRest(); }));

    // Without EXTPROG 557 is no request.
    ParamTable[P_EXTPROG].value = 0;
    AppendMessage(557);
    ASSERT_TRUE(RunUntil([] { return !MessageAvailable(); }));
    RunFor(200);
    EXPECT_EQ(CountLines(QStringLiteral("Commands : Programm ready")), 0);
    ParamTable[P_EXTPROG].value = 1;
    AppendMessage(557);
    EXPECT_TRUE(RunUntil([&] { return CountLines(QStringLiteral("Commands : Programm ready")) == 1 && AtRest(); }));
    ParamTable[P_EXTPROG].value = 0;
}

// The controller's shift key is held from its code to its release (code +
// 128); while it is held the other keys arrive 2000 higher and open nothing.
TEST_F(KeyTimerAtRest, HeldShiftKeyChangesTheKeysUntilItsRelease)
{
    OpenAtRest();
    ParamTable[P_PRELLO].value = 1;
    TheMachineState().machineReferenced = 1;
    LeaveManualModeWhenItOpens();
    AppendMessage(KeyActionCode("shift"));
    ASSERT_TRUE(RunUntil([] { return TheKeyState().shiftHeld; }));
    AppendMessage(KeyActionCode("movexp"));
    ASSERT_TRUE(RunUntil([] { return !MessageAvailable(); }));
    RunFor(200);
    EXPECT_FALSE(manualOpened);
    AppendMessage(KeyActionCode("shift") + 128);
    ASSERT_TRUE(RunUntil([] { return !TheKeyState().shiftHeld; }));
    AppendMessage(KeyActionCode("movexp"));
    EXPECT_TRUE(RunUntil([&] { return manualOpened && AtRest(); }, 30000));
}

// The torch keys of a height control count only with a mode that takes them:
// up or down is held from its message to its release message, and the key
// opens manual mode like the Z key it stands for.
TEST_F(KeyTimerAtRest, TorchMessagesHoldTheirKeyWhereTheHeightControlTakesThem)
{
    OpenAtRest();
    ParamTable[P_PRELLO].value = 1;
    LinkMachineStatus().torchHeightControlOn = true;
    LeaveManualModeWhenItOpens();
    struct Case {
        int zhkena;
        int on, off;
        bool JobRunWork::*held;
        bool taken;
    };
    const Case cases[] = {
        {2, 555, 811, &JobRunWork::hwKey555, true},
        {5, 556, 812, &JobRunWork::hwKey556, true},
        {4, 555, 811, &JobRunWork::hwKey555, true},
        {1, 555, 811, &JobRunWork::hwKey555, false},
        {3, 556, 812, &JobRunWork::hwKey556, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ZHKENA " << c.zhkena << " message " << c.on);
        ParamTable[P_ZHKENA].value = c.zhkena;
        manualOpened = false;
        AppendMessage(c.on);
        ASSERT_TRUE(RunUntil([] { return !MessageAvailable(); }));
        EXPECT_EQ(RunWork().*c.held, c.taken);
        EXPECT_TRUE(RunUntil([&] { return manualOpened == c.taken && AtRest(); }, 30000));
        AppendMessage(c.off);
        ASSERT_TRUE(RunUntil([] { return !MessageAvailable(); }));
        EXPECT_FALSE(RunWork().*c.held);
        RunWork().hwKey555 = RunWork().hwKey556 = false;
    }
    // The short path leaves the torch messages alone.
    ParamTable[P_PRELLO].value = 0;
    TheKeyAssignments().controllerKeysEnabled = 0;
    ParamTable[P_ZHKENA].value = 2;
    manualOpened = false;
    AppendMessage(555);
    ASSERT_TRUE(RunUntil([] { return !MessageAvailable(); }));
    RunFor(200);
    EXPECT_FALSE(RunWork().hwKey555);
    EXPECT_FALSE(manualOpened);
    ParamTable[P_ZHKENA].value = 0;
}

// --- the handwheel ------------------------------------------------------------------

class HandwheelAtRest : public KeyTimerAtRest {
protected:
    void PlugIn()
    {
        ParamTable[P_HANDRAD].value = HANDWHEEL_OWN;
        TheKeyState().handwheelPresent = true;
        TheKeyState().handwheelInput = HandwheelBlock{};
        ResetHandwheelSpeedEstimator();
        for (int i = 0; i < 4; ++i)
            Keys(0);  // the first reports only take over the selectors
    }

    // A key report of the own pendant, at the program's time.
    void Keys(uint8_t byte4, uint8_t byte6 = 0x10)
    {
        const uint8_t r[] = {0x7F, 0, 0, 0, byte4, 0, byte6};
        decoder.DecodeHandwheelReport(HANDWHEEL_OWN, 0x04D8, 0x0666, 4, r, sizeof r, TheProtocolLog().msClock);
    }
    void Press(uint8_t key)
    {
        Keys(0);
        Keys(key);
        Keys(0);
    }

    HandwheelUnplugged restore;
    HandwheelDecoder decoder;
    static constexpr uint8_t HOMING = 0x20;
    static constexpr uint8_t AXIS_X = 0x10, AXIS_Y = 0x08;
};

// The homing key homes a machine with switches; with the hood open it says so.
TEST_F(HandwheelAtRest, TheHomingKeyHomesWhereItCan)
{
    OpenAtRest();
    PlugIn();
    LinkMachineStatus().guardHoodOpen = true;
    LinkMachineStatus().hasReferenceSwitches = true;
    Press(HOMING);
    ASSERT_TRUE(RunUntil([] { return !Handwheel().homingEvent; }));
    EXPECT_EQ(CountLines(QStringLiteral("Referenzfahrt Handrad")), 1);
    ASSERT_FALSE(boxes.asked.empty());
    EXPECT_EQ(boxes.asked.back().number, 12);
    EXPECT_TRUE(AtRest());

    // No switches: nothing to home with.
    LinkMachineStatus().guardHoodOpen = false;
    LinkMachineStatus().hasReferenceSwitches = false;
    boxes.asked.clear();
    Press(HOMING);
    ASSERT_TRUE(RunUntil([] { return !Handwheel().homingEvent; }));
    RunFor(100);
    EXPECT_EQ(CountLines(QStringLiteral("Referenzfahrt Handrad")), 2);
    EXPECT_TRUE(boxes.asked.empty());
    EXPECT_TRUE(AtRest());
}

// Turning the axis selector at rest opens manual mode; an unreferenced machine
// with switches is asked about homing first, without switches it jogs unhomed.
TEST_F(HandwheelAtRest, TheAxisSelectorOpensManualModeAfterTheHomingDecision)
{
    OpenAtRest();
    PlugIn();
    struct Case {
        bool referenced, switches;
        int answer;         // to question 3; OPERATOR_NONE: not asked
        bool manual;        // manual mode opened
        const char* line;   // nullptr: none
    };
    const Case cases[] = {
        {true, true, OPERATOR_NONE, true, nullptr},
        {false, false, OPERATOR_NONE, true, "No reference switches"},
        {false, true, OPERATOR_NO, true, "Reject reference move"},
        {false, true, OPERATOR_CANCEL, false, nullptr},
    };
    uint8_t axis = AXIS_X;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "referenced " << c.referenced << " switches " << c.switches << " answer "
                                        << c.answer);
        TheMachineState().machineReferenced = c.referenced;
        LinkMachineStatus().hasReferenceSwitches = c.switches;
        boxes.asked.clear();
        if (c.answer != OPERATOR_NONE)
            boxes.answers = {c.answer};
        const int lines = c.line ? CountLines(QString::fromLatin1(c.line)) : 0;
        LeaveManualModeWhenItOpens();
        axis = axis == AXIS_X ? AXIS_Y : AXIS_X;
        Keys(0, axis);
        ASSERT_TRUE(RunUntil([&] {
            return (c.answer != OPERATOR_NONE ? !boxes.asked.empty() : manualOpened) && AtRest() &&
                   Handwheel().axis == Handwheel().previousAxis;
        }, 30000)) << "manual " << manualOpened;
        RunFor(200);
        EXPECT_EQ(manualOpened, c.manual);
        std::vector<int> asked;
        for (const OperatorRequest& box : boxes.asked)
            asked.push_back(box.number);
        EXPECT_EQ(asked, c.answer != OPERATOR_NONE ? std::vector<int>{3} : std::vector<int>{});
        if (c.line) {
            EXPECT_EQ(CountLines(QString::fromLatin1(c.line)), lines + 1);
        }
        EXPECT_EQ(form->HomingQuestionOpen, 0);
    }
}

// While the parameter dialog is up the handwheel's keys and selectors are
// dropped, not kept for after it.
TEST_F(HandwheelAtRest, WhileTheParameterDialogIsUpTheHandwheelIsDropped)
{
    OpenAtRest();
    PlugIn();
    TheMachineState().machineReferenced = 1;
    LinkMachineStatus().hasReferenceSwitches = true;
    LeaveManualModeWhenItOpens();
    std::unique_ptr<TPagesDlg> dialog(new TPagesDlg);
    TheForms().PagesDlg = dialog.get();
    dialog->show();
    Press(HOMING);
    Keys(0, AXIS_Y);
    EXPECT_TRUE(RunUntil([] { return !Handwheel().homingEvent && Handwheel().axis == Handwheel().previousAxis; }));
    dialog->hide();
    RunFor(300);
    TheForms().PagesDlg = nullptr;
    dialog.reset();
    EXPECT_FALSE(manualOpened);
    EXPECT_EQ(CountLines(QStringLiteral("Referenzfahrt Handrad")), 0);
    EXPECT_TRUE(AtRest());
}

// A wheel without reports for more than 100 ms stands.
TEST_F(HandwheelAtRest, AWheelWithoutReportsStands)
{
    OpenAtRest();
    PlugIn();
    TheMachineState().machineReferenced = 1;
    LeaveManualModeWhenItOpens();
    auto turn = [this] {
        const uint8_t r[] = {5, 0, 0, 0, 0, 0, 0x10};
        decoder.DecodeHandwheelReport(HANDWHEEL_OWN, 0x04D8, 0x0666, 4, r, sizeof r, TheProtocolLog().msClock);
    };
    bool turning = false;
    for (int i = 0; i < 200 && !turning; ++i) {
        turn();
        turning = Handwheel().wheelSpeed != 0;
        RunFor(5);
    }
    ASSERT_TRUE(turning);
    const int64_t reported = Handwheel().lastReportMs;
    ASSERT_TRUE(RunUntil([&] { return Handwheel().wheelSpeed == 0; }));
    EXPECT_GT(TheProtocolLog().msClock, reported + 100);
    EXPECT_TRUE(RunUntil([&] { return AtRest(); }, 30000));
}

} // namespace
