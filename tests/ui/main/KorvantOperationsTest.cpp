// The operation commands, keys, keypads, controller key messages and display
// timers of the main window, driven without a window.
#include "../../core/CoreFixture.h"

#include <QWidget>
#include <gtest/gtest.h>

#include "core/CommandRequest.h"
#include "core/Frage.h"
#include "core/HandwheelDecoder.h"
#include "core/KeyState.h"
#include "core/MachineState.h"
#include "core/WorkOffsets.h"
#include "core/UiHelpers.h"
#include "files/KeyFiles.h"
#include "files/KeypadKeys.h"
#include "files/SettingsLock.h"
#include "job/RunCursor.h"
#include "job/ZeroPoints.h"
#include "link/CommandQueue.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "link/MessageQueue.h"
#include "ui/main/KorvantNeeds.h"
#include "ui/main/KorvantOperations.h"
#include "ui/manual/ManualMode.h"
#include "core/ZeroPoint.h"
#include "link/MachineStatus.h"
#include "sequences/Homing.h"
#include "sequences/special/Sonder.h"

namespace {

// Stands in for the main window: it overrides the hooks through which the operations reach the
// form and notes the calls, so the tests can run the inherited handlers directly and then look at
// what they asked of the window.
class FakeWindow : public TKorvantOperations {
public:
    // The answer StartButtonEnabled gives. With false the numeric keypad's plain backspace is
    // taken but starts nothing.
    bool startEnabled = true;
    // A count, though StartHomingDecision only asks whether it is above zero: a start cancelled at
    // the homing question has to leave a mark.
    int suppressMarks = 0;
    int dialogsShown = 0;
    QString lastPage;
    bool viewHold = false;

protected:
    void MarkSuppressClicks() override { ++suppressMarks; }
    bool StartButtonEnabled() const override { return startEnabled; }
    void SetViewHold(bool on) override { viewHold = on; }
    // The tab rule is dropped here. How a rule decides is tested on MachineTabVisible itself, in
    // MachineTabRules.
    void ShowParameterDialog(const QString& page, MachineTabRule) override
    {
        ++dialogsShown;
        lastPage = page;
    }
};

// Much of the state here is reached through global accessors and outlives a test. SetUp therefore
// brings it to one base: a loaded job, a link that is up and a referenced machine, on which a
// start goes straight into the run without a homing question. A test changes just what it is
// about, and some put back at their end what SetUp does not cover.
class OperationsTest : public CoreTest {
protected:
    FakeWindow w;

    void SetUp() override
    {
        // The base class goes first, so that the values set below are the ones the test sees.
        CoreTest::SetUp();
        ClearMessages();
        // Slot 0 gets 1, slot 1 gets 2 and so on, so no two slots share an action value and none
        // is zero.
        for (int i = 0; i < KEY_ACTION_SLOTS; ++i)
            TheKeyAssignments().actionTable[i] = i + 1;
        SetDefaultKeypadKeys(0);
        TheConnectionStatus().linkOffline = false;
        TheMachineState().machineReferenced = 1;
        LinkMachineStatus().hasReferenceSwitches = false;
        LinkMachineStatus().guardHoodOpen = 0;
        // Zero selects the short path for controller messages. Tests that use named keys such as
        // "start" or "alt" switch the full path on themselves.
        TheKeyAssignments().controllerKeysEnabled = 0;
        TheRunCursor().singleStep = false;
        TheKeyState().altHeld = TheKeyState().shiftHeld = false;
        TheMainWindowFlags().lastShortCutKey = 0;
        TheHoming().fourthAxisReferenced = false;
        TheSettingsLock().acceptTick = 0;
        TheCommandRequests().current = CMD_NONE;
        // A panel left here would hold back the deferred start, which waits until this pointer is
        // null.
        TheForms().ManuellPanel = nullptr;
        // No job is loaded: the work-area check would warn about it.
        ParamTable[P_AC].value = 0;
        ParamTable[P_MBC].value = 0;
        // The reset has to come before the replace: it empties the stack, and the replace then
        // swaps the current mode without stacking the old one. Stack() thus begins as just
        // MODE_JOB_LOADED.
        ResetProgramModes();
        Zustand(ZUSTAND_REPLACE, MODE_JOB_LOADED);
    }

    // The stack from the bottom to the current mode.
    static std::vector<int> Stack()
    {
        // The array holds only the modes below the current one, so the current mode is added by
        // hand. With a run pushed on the loaded job the depth is 1 and the result is
        // {MODE_JOB_LOADED, MODE_JOB_RUN}.
        std::vector<int> s(TheModes().stack, TheModes().stack + TheModes().stackDepth);
        s.push_back(TheModes().currentMode);
        return s;
    }
};

using Modes = std::vector<int>;

// The same key code means different things on different keypad kinds: 114 starts the job on kind 4
// but passes on kinds 1 and 3, and 120 parks on kinds 1 and 3 but passes on kind 2. Pass leaves
// the key to the normal handling. A new key needs a row for the kinds that must ignore it too.
TEST_F(OperationsTest, KeypadTableByKind)
{
    struct Case { int kind; unsigned key; KeypadAction action; };
    const Case cases[] = {
        {4, 114, KeypadAction::Start},     {1, 114, KeypadAction::Pass},
        {3, 114, KeypadAction::Pass},      {4, 119, KeypadAction::Homing},
        {1, 120, KeypadAction::Park},      {3, 120, KeypadAction::Park},
        {3, 8, KeypadAction::NumericBackspace}, {4, 8, KeypadAction::Pass},
        {1, 32, KeypadAction::BrannowSpace}, {4, 32, KeypadAction::Pass},
        {1, 69, KeypadAction::Manual},     {3, 69, KeypadAction::Pass},
        {1, 83, KeypadAction::BrannowS},   {3, 101, KeypadAction::PrefixXyZero},
        {4, 78, KeypadAction::PrefixXyZero}, {3, 144, KeypadAction::Prefix},
        {4, 45, KeypadAction::ManualIf4thAxis}, {3, 107, KeypadAction::Manual},
        {0, 114, KeypadAction::Pass},      {2, 120, KeypadAction::Pass},
        {4, 65, KeypadAction::Pass},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeypadActionOf(c.kind, c.key), c.action) << c.kind << "/" << c.key;
}

// ChildKey returns true when the keypad has taken the key. The protocol text joins the key code
// and the action's text without a space, hence "114Job Starten".
TEST_F(OperationsTest, KeypadStartKeyLogsLayoutCodeAndText)
{
    ParamTable[P_USBKEYPAD].value = 4;
    EXPECT_TRUE(w.ChildKey(114));
    EXPECT_TRUE(ProtocolTexts().contains(QStringLiteral("(Taldex Keypad - Main- 114Job Starten)")))
        << ProtocolTexts().join('\n').toStdString();
    EXPECT_EQ(Stack(), (Modes{MODE_JOB_LOADED, MODE_JOB_RUN}));

    ParamTable[P_USBKEYPAD].value = 0;
    EXPECT_FALSE(w.ChildKey(114)) << "no keypad: the key goes on unchanged";
}

// Backspace has two meanings on kind 3: alone it is the start, after Num Lock (144) it is the
// homing.
TEST_F(OperationsTest, NumericKeypadBackspaceStartsOnlyWithStartButtonAndHomesAfterNumLock)
{
    ParamTable[P_USBKEYPAD].value = 3;
    // The disabled button blocks the start, yet the key still counts as taken. The flag stays
    // false to the end of the test, which shows that the homing after the prefix does not depend
    // on the start button.
    w.startEnabled = false;
    EXPECT_TRUE(w.ChildKey(8));
    EXPECT_EQ(Stack(), (Modes{MODE_JOB_LOADED}));
    EXPECT_TRUE(w.ChildKey(144));
    // The prefix is kept between two calls of ChildKey and is used up by the next key; left set,
    // it would turn a later backspace into a homing as well.
    EXPECT_TRUE(w.KeypadPrefix);
    EXPECT_TRUE(w.ChildKey(8));
    EXPECT_FALSE(w.KeypadPrefix);
    EXPECT_EQ(Stack(), (Modes{MODE_JOB_LOADED, MODE_HOMING}));
    EXPECT_TRUE(ProtocolTexts().contains(QStringLiteral("(Numeric Keypad - Main- 8Referenz fahren)")));
}

// Controller messages in the job-loaded mode, through both key paths.
TEST_F(OperationsTest, StartMessagesSetSingleStepAndStartTheJob)
{
    // fullPath goes into controllerKeysEnabled. The flag before the start is the opposite of the
    // one expected after it, so a message that leaves single step alone fails its row.
    struct Case { int message; bool fullPath; bool singleStepBefore; bool singleStepAfter; };
    const Case cases[] = {
        {552, false, true, false}, {552, true, true, false}, {554, true, true, false},
        {558, false, false, true}, {558, true, false, true},
    };
    for (const Case& c : cases) {
        // Without this reset the run of the round before would still be on the stack, and a start
        // is ignored while a run is there.
        ResetProgramModes();
        Zustand(ZUSTAND_REPLACE, MODE_JOB_LOADED);
        TheKeyAssignments().controllerKeysEnabled = c.fullPath;
        TheRunCursor().singleStep = c.singleStepBefore;
        AppendMessage(c.message);
        w.KeyTimerTimer();
        EXPECT_EQ(Stack(), (Modes{MODE_JOB_LOADED, MODE_JOB_RUN})) << c.message;
        EXPECT_EQ(TheRunCursor().singleStep, c.singleStepAfter) << c.message;
        EXPECT_FALSE(MessageAvailable());
    }
}

// What must happen before the run is pushed on top of it: the homing, or the command that resets
// the homing state. The run below gets its turn when that mode is gone.
TEST_F(OperationsTest, MessageStartOnUnreferencedMachineRunsTheStartHomingDecision)
{
    TheMachineState().machineReferenced = 0;
    AppendMessage(552);
    w.KeyTimerTimer();
    // Without reference switches the homing state is reset before the run.
    EXPECT_EQ(Stack(), (Modes{MODE_JOB_LOADED, MODE_JOB_RUN, MODE_COMMANDS}));
    EXPECT_EQ(TheCommandRequests().current, CMD_REFERENCE_RESET);

    ResetProgramModes();
    Zustand(ZUSTAND_REPLACE, MODE_JOB_LOADED);
    LinkMachineStatus().hasReferenceSwitches = true;
    // The answer to question 3, whether to home first. OK puts MODE_HOMING above the run.
    boxes.answers = {OPERATOR_OK};
    AppendMessage(552);
    w.KeyTimerTimer();
    EXPECT_EQ(Stack(), (Modes{MODE_JOB_LOADED, MODE_JOB_RUN, MODE_HOMING}));
    ASSERT_FALSE(boxes.asked.empty());
    EXPECT_EQ(boxes.asked.back().number, 3);
}

// Both refusals leave the mode stack as it was and show an error with its own number, 214 for the
// drives and 12 for the hood. One start comes as a controller message and the other from the menu.
TEST_F(OperationsTest, StartIsRefusedWithDrivesNotReadyOrGuardHoodOpen)
{
    LinkMachineStatus().drivesNotReady = true;
    AppendMessage(552);
    w.KeyTimerTimer();
    EXPECT_EQ(Stack(), (Modes{MODE_JOB_LOADED}));
    EXPECT_EQ(boxes.asked.back().number, 214);
    // Cleared before the second start, so that the error 12 can come from the hood alone.
    LinkMachineStatus().drivesNotReady = false;
    LinkMachineStatus().guardHoodOpen = 1;
    w.Start1Click(SENDER_MENU);
    EXPECT_EQ(Stack(), (Modes{MODE_JOB_LOADED}));
    EXPECT_EQ(boxes.asked.back().number, 12);
}

// Message 550 homes only if P_SENSREF or P_SELPING is set, and one of the two is enough. Message
// 549 moves to a position with both at zero.
TEST_F(OperationsTest, MessagesWithConditions)
{
    LinkMachineStatus().hasReferenceSwitches = true;
    TheKeyAssignments().controllerKeysEnabled = 1;
    struct Case { int message; int sensref, selping; Modes stack; };
    const Case cases[] = {
        {550, 0, 0, {MODE_JOB_LOADED}},
        {550, 1, 0, {MODE_JOB_LOADED, MODE_HOMING}},
        {550, 0, 1, {MODE_JOB_LOADED, MODE_HOMING}},
        {549, 0, 0, {MODE_JOB_LOADED, MODE_MOVE_TO_POSITION}},
    };
    for (const Case& c : cases) {
        ResetProgramModes();
        Zustand(ZUSTAND_REPLACE, MODE_JOB_LOADED);
        ParamTable[P_SENSREF].value = c.sensref;
        ParamTable[P_SELPING].value = c.selping;
        AppendMessage(c.message);
        w.KeyTimerTimer();
        EXPECT_EQ(Stack(), c.stack) << c.message << " " << c.sensref << c.selping;
    }
    // Set by the last row, message 549. The menu's park command uses the same target, as
    // ForcedHomingOffersOnlyOk checks.
    EXPECT_EQ(ThePositionMove().target, 5);
}

// While alt is held, 1000 is added to a key's code, so the code matches no plain key action. The
// release of a key arrives as its code plus 128.
TEST_F(OperationsTest, AltHoldOffsetsKeysUntilReleased)
{
    TheKeyAssignments().controllerKeysEnabled = 1;
    const int alt = KeyActionCode("alt");
    const int movexp = KeyActionCode("movexp");
    TheKeyState().altHeld = true;
    AppendMessage(movexp);  // seen as movexp + 1000: no key action
    w.KeyTimerTimer();
    EXPECT_EQ(Stack(), (Modes{MODE_JOB_LOADED}));
    // The release must get past the offset, or alt would stay held and the second movexp would be
    // lost like the first.
    AppendMessage(alt + 128);
    w.KeyTimerTimer();
    EXPECT_FALSE(TheKeyState().altHeld);
    AppendMessage(movexp);
    w.KeyTimerTimer();
    EXPECT_EQ(Stack(), (Modes{MODE_JOB_LOADED, MODE_MANUAL}));
    // The referenced machine hands the key on to manual mode.
    EXPECT_EQ(PopMessage(), movexp);
}

// The key timer goes on while a question is open and turns keys into its answer: start is OK, stop
// is No, menu is Cancel.
TEST_F(OperationsTest, ControllerKeysAnswerAnOpenQuestion)
{
    TheKeyAssignments().controllerKeysEnabled = 1;
    struct Case { const char* key; int answer; };
    for (const Case& c : {Case{"start", OPERATOR_OK}, Case{"stop", OPERATOR_NO}, Case{"menu", OPERATOR_CANCEL}}) {
        // Runs while the question is open. It returns OPERATOR_NONE, so the answer checked below
        // has to come from the key. It holds a reference to the loop's case and must not stay
        // installed after the loop.
        boxes.onAsk = [this, &c](OperatorRequest&) {
            AppendMessage(KeyActionCode(c.key));
            w.KeyTimerTimer();
            return OPERATOR_NONE;
        };
        TFrage box;
        EXPECT_EQ(box.Frage(6), c.answer) << c.key;
    }
    // With no box open a key in the question mode is taken and ignored.
    boxes.onAsk = nullptr;
    // Here only the mode says that a question is open. The key still has to leave the queue, or it
    // would act later as a start in another mode.
    Zustand(ZUSTAND_PUSH, MODE_QUESTION);
    AppendMessage(KeyActionCode("start"));
    w.KeyTimerTimer();
    EXPECT_FALSE(MessageAvailable());
}

// The operator who started the job at the handwheel answers its homing
// question there too: start (or homing) is OK, stop is No.
TEST_F(OperationsTest, TheHandwheelAnswersTheHomingQuestionOfItsOwnStart)
{
    HandwheelUnplugged restore;
    constexpr uint16_t kVid = 0x04D8, kPid = 0x0666;  // the own pendant
    HandwheelDecoder decoder;
    int64_t now = 1000;
    // The keys travel in byte 4 of the report. The time moves on by 20 ms with each call, so no
    // two reports carry the same one.
    auto report = [&](uint8_t keys, uint8_t stop) {
        const uint8_t r[] = {0x7F, 0, 0, 0, uint8_t(keys | stop), 0, 0};
        decoder.DecodeHandwheelReport(HANDWHEEL_OWN, kVid, kPid, 4, r, sizeof r, now += 20);
    };
    constexpr uint8_t START = 0x10, STOP = 0x08;
    ParamTable[P_HANDRAD].value = HANDWHEEL_OWN;
    TheKeyState().handwheelPresent = true;
    TheKeyState().handwheelInput = HandwheelBlock{};
    ResetHandwheelSpeedEstimator();
    for (int i = 0; i < 4; ++i)
        report(0, 0);  // the first reports only take over the selectors
    TheMachineState().machineReferenced = 0;
    LinkMachineStatus().hasReferenceSwitches = true;
    // Cancel would leave just MODE_JOB_LOADED on the stack, which fits neither case, so the test
    // cannot pass without the handwheel's answer.
    boxes.fallback = OPERATOR_CANCEL;
    struct Case { uint8_t answerKey; Modes stack; };
    // In both cases the job run is entered. Start as the answer puts the homing above it, stop
    // puts the reset of the homing state there.
    for (const Case& c : {Case{START, {MODE_JOB_LOADED, MODE_JOB_RUN, MODE_HOMING}},
                          Case{STOP, {MODE_JOB_LOADED, MODE_JOB_RUN, MODE_COMMANDS}}}) {
        ResetProgramModes();
        Zustand(ZUSTAND_REPLACE, MODE_JOB_LOADED);
        boxes.asked.clear();
        // The start key is still down from the report that began the job. The report without keys
        // lets it go first, so that the answer is a new press.
        boxes.onAsk = [&](OperatorRequest&) {
            report(0, 0);
            report(c.answerKey, 0);
            w.KeyTimerTimer();  // the key timer goes on inside the question's loop
            return int(OPERATOR_NONE);
        };
        report(0, 0);
        report(START, 0);
        // This call does not return before the question is answered, so the timer call inside
        // onAsk runs nested in it. The timer must bear being entered again at this point.
        w.KeyTimerTimer();
        ASSERT_FALSE(boxes.asked.empty());
        EXPECT_EQ(boxes.asked.front().number, 3);
        EXPECT_EQ(Stack(), c.stack) << int(c.answerKey);
        // An event left over from the answer would be taken by the next timer tick as another
        // start or stop.
        EXPECT_FALSE(TheKeyState().handwheelInput.startEvent || TheKeyState().handwheelInput.stopEvent)
            << "the answering key starts nothing more";
    }
}

// The turning wheel keeps its speed while its reports come; without a report
// for more than 100 ms it stands. The report's time keeps only the clock's low
// 32 bits, so the rule must hold past 2^32 ms (49.7 days) of the program too.
TEST_F(OperationsTest, TheWheelStandsOnlyWhenItsReportsStop)
{
    HandwheelUnplugged restore;
    HandwheelDecoder decoder;
    ParamTable[P_HANDRAD].value = HANDWHEEL_OWN;
    TheKeyState().handwheelPresent = true;
    // The second start lies past the first wrap of the 32-bit time. The third begins 60 ms before
    // a wrap: with reports 20 ms apart, the third one falls exactly on low bits of zero, so the
    // wrap happens while the wheel turns.
    for (const int64_t start : {int64_t(5000), (int64_t(1) << 32) + 5000, (int64_t(3) << 32) - 60}) {
        SCOPED_TRACE(start);
        TheKeyState().handwheelInput = HandwheelBlock{};
        ResetHandwheelSpeedEstimator();
        decoder.Reset();
        int64_t clock = start;
        // Sets the program's clock and hands the same time to the decoder, so that the report's
        // time and the timer's time agree.
        auto at = [&clock](int64_t ms) {
            SetProgramClock(clock = ms);
            return clock;
        };
        const uint8_t turn[] = {3, 0, 0, 0, 0, 0, 0};
        for (int i = 0; i < 6; ++i) {
            decoder.DecodeHandwheelReport(HANDWHEEL_OWN, 0x04D8, 0x0666, 4, turn, sizeof turn, at(clock + 20));
            w.KeyTimerTimer();
            ClearWheelCounts();  // taken by manual mode in the program
        }
        EXPECT_NE(TheKeyState().handwheelInput.wheelSpeed, 0) << "reports every 20 ms";
        // For the first start the last report came at 5120. This tick is at 5220, still within the
        // limit, and the next one at 5221 is 101 ms after the report, where the speed must drop to
        // zero.
        at(clock + 100);
        w.KeyTimerTimer();
        EXPECT_NE(TheKeyState().handwheelInput.wheelSpeed, 0) << "100 ms are not more than 100 ms";
        at(clock + 1);
        w.KeyTimerTimer();
        EXPECT_EQ(TheKeyState().handwheelInput.wheelSpeed, 0);
    }
    // The clock is shared by the program's code, so it is put back for the tests that follow.
    SetProgramClock(0);
}

// Message 548 closes an open error box through the same key timer. The message must be used up,
// and the mode must be the loaded job again afterwards.
TEST_F(OperationsTest, ErrorBoxClosedByQuitMessage)
{
    ParamTable[P_REGCONTROL].value = 0;
    boxes.onAsk = [this](OperatorRequest& r) {
        if (r.kind == OperatorBoxKind::Error) {
            AppendMessage(548);
            w.KeyTimerTimer();
        }
        return OPERATOR_NONE;
    };
    boxes.fallback = OPERATOR_CANCEL;
    ShowErrorMessage(12);
    EXPECT_FALSE(MessageAvailable());
    EXPECT_EQ(Zustand(ZUSTAND_REQUEST), MODE_JOB_LOADED);
}

// Here the run is not the current mode but lies under a macro. The start has to look through the
// stack as well, or it would put a second run on top.
TEST_F(OperationsTest, StartIgnoredWhileTheJobRunIsCurrentOrBelow)
{
    Zustand(ZUSTAND_PUSH, MODE_JOB_RUN);
    Zustand(ZUSTAND_PUSH, MODE_MACRO);
    w.Start1Click(SENDER_MENU);
    EXPECT_EQ(Stack(), (Modes{MODE_JOB_LOADED, MODE_JOB_RUN, MODE_MACRO}));
}

// A start that goes on unhomed (no switches, or the operator said no) counts
// the fourth axis as referenced; every start takes the selected work offset
// as the job's zero point.
TEST_F(OperationsTest, StartHomingDecision)
{
    // An answer of 0 marks a row in which no question is expected. marks is the request to
    // suppress clicks after a cancel, fourth the state of the fourth axis after the start.
    struct Case { bool referenced; bool switches; int refjob; int answer; Modes stack; bool marks; bool fourth; };
    const Case cases[] = {
        {true, true, 0, 0, {MODE_JOB_LOADED, MODE_JOB_RUN}, false, false},
        {false, true, 1, 0, {MODE_JOB_LOADED, MODE_JOB_RUN}, false, false},  // the run homes itself
        {false, false, 0, 0, {MODE_JOB_LOADED, MODE_JOB_RUN, MODE_COMMANDS}, false, true},
        {false, true, 0, OPERATOR_OK, {MODE_JOB_LOADED, MODE_JOB_RUN, MODE_HOMING}, false, false},
        {false, true, 0, OPERATOR_NO, {MODE_JOB_LOADED, MODE_JOB_RUN, MODE_COMMANDS}, false, true},
        {false, true, 0, OPERATOR_CANCEL, {MODE_JOB_LOADED}, true, false},
    };
    for (const Case& c : cases) {
        ResetProgramModes();
        Zustand(ZUSTAND_REPLACE, MODE_JOB_LOADED);
        TheMachineState().machineReferenced = c.referenced;
        LinkMachineStatus().hasReferenceSwitches = c.switches;
        ParamTable[P_REFJOB].value = c.refjob;
        TheHoming().fourthAxisReferenced = false;
        // Offset 4 against a job zero point of 0 shows who wrote the value. Even the cancelled
        // start is expected to have taken it, so a cancel does not undo that step.
        NoteSelectedWorkOffset(4);
        TheJobZeroPoints().jobZeroPoint = 0;
        w.suppressMarks = 0;
        // An answer is supplied just for the rows that ask.
        if (c.answer)
            boxes.answers = {c.answer};
        w.Start1Click(SENDER_MENU);
        EXPECT_EQ(Stack(), c.stack) << c.referenced << c.switches << c.refjob << c.answer;
        EXPECT_EQ(w.suppressMarks > 0, c.marks);
        EXPECT_EQ(TheHoming().fourthAxisReferenced, c.fourth) << c.referenced << c.switches << c.refjob << c.answer;
        EXPECT_EQ(TheJobZeroPoints().jobZeroPoint, 4);
    }
    NoteSelectedWorkOffset(0);
}

// The menu commands tell the mode they push what it is to run: the special
// function, and whether a homing shows its differences (on a machine that
// is referenced already).
TEST_F(OperationsTest, MenuCommandsTellTheirModeWhatToRun)
{
    using Click = void (TKorvantOperations::*)(CommandSender);
    // In the table -1 means untouched. Both values are set to -1 before the click, so a homing
    // command that changed the special function, or the reverse, would show up.
    struct Case { Click click; bool referenced; int mode; int function; int rehomingCheck; };
    const Case cases[] = {
        {&TKorvantOperations::Steuerung1Click, true, MODE_SPECIAL_FUNCTION, 1, -1},
        {&TKorvantOperations::SIGNALTEST1Click, true, MODE_SPECIAL_FUNCTION, 2, -1},
        {&TKorvantOperations::Motortest1Click, true, MODE_SPECIAL_FUNCTION, 3, -1},
        {&TKorvantOperations::rehomingClick, true, MODE_HOMING, -1, 1},
        {&TKorvantOperations::rehomingClick, false, MODE_HOMING, -1, 0},
    };
    for (const Case& c : cases) {
        ResetProgramModes();
        Zustand(ZUSTAND_REPLACE, MODE_IDLE);
        TheConnectionStatus().linkOffline = false;
        TheMachineState().machineReferenced = c.referenced;
        TheSonder().function = -1;
        TheHoming().rehomingCheck = -1;
        (w.*c.click)(SENDER_MENU);
        EXPECT_EQ(Stack(), (Modes{MODE_IDLE, c.mode})) << c.mode << ' ' << c.function;
        EXPECT_EQ(TheSonder().function, c.function) << c.mode << ' ' << c.function;
        EXPECT_EQ(TheHoming().rehomingCheck, c.rehomingCheck) << c.referenced;
    }
    // The loop leaves -1 or a command's value behind; both are put back to zero for later tests.
    TheSonder().function = 0;
    TheHoming().rehomingCheck = 0;
}

// With P_FORCEHOM the question stays but No and Cancel are disabled. The homing lies above the
// move to the park position, so the machine is homed before it moves there.
TEST_F(OperationsTest, ForcedHomingOffersOnlyOk)
{
    ParamTable[P_FORCEHOM].value = 1;
    TheMachineState().machineReferenced = 0;
    LinkMachineStatus().hasReferenceSwitches = true;
    boxes.answers = {OPERATOR_OK};
    w.Parken1Click(SENDER_MENU);
    ASSERT_EQ(boxes.asked.size(), 1u);
    const OperatorRequest& q = boxes.asked.back();
    EXPECT_FALSE(q.button(OPERATOR_NO)->enabled);
    EXPECT_FALSE(q.button(OPERATOR_CANCEL)->enabled);
    EXPECT_EQ(Stack(), (Modes{MODE_JOB_LOADED, MODE_MOVE_TO_POSITION, MODE_HOMING}));
    EXPECT_EQ(ThePositionMove().target, 5);
}

// In printer mode the single-step start must not set the flag. The reset after it clears whatever
// modes the first call left, since a run on the stack would block the second start.
TEST_F(OperationsTest, SingleStepStartKeepsTheFlagInPrinterMode)
{
    TheMachineState().printMode3D = true;
    w.StartEinzelschritt1Click(SENDER_MENU);
    EXPECT_FALSE(TheRunCursor().singleStep);
    ResetProgramModes();
    Zustand(ZUSTAND_REPLACE, MODE_JOB_LOADED);
    TheMachineState().printMode3D = false;
    w.StartEinzelschritt1Click(SENDER_MENU);
    EXPECT_TRUE(TheRunCursor().singleStep);
    EXPECT_EQ(Stack(), (Modes{MODE_JOB_LOADED, MODE_JOB_RUN}));
}

// P_SZDZ reverses the sense of the output, so the question comes when wasOn and szdz are equal:
// false with 0 and true with 1 ask, the two mixed rows do not. The command itself is requested in
// all four.
TEST_F(OperationsTest, ColletAsksOnlyBeforeDrivingTheOutputOn)
{
    struct Case { bool wasOn; int szdz; bool asks; };
    for (const Case& c : {Case{false, 0, true}, Case{true, 0, false}, Case{true, 1, true},
                          Case{false, 1, false}}) {
        ResetProgramModes();
        boxes.asked.clear();
        LinkMachineStatus().spindleWasOn = c.wasOn;
        ParamTable[P_SZDZ].value = c.szdz;
        boxes.answers = {OPERATOR_OK};
        w.SpannzangebtnClick(SENDER_TOOLBAR);
        EXPECT_EQ(!boxes.asked.empty(), c.asks) << c.wasOn << c.szdz;
        EXPECT_EQ(TheCommandRequests().current, CMD_COLLET);
        boxes.answers.clear();
    }
    ResetProgramModes();
    // With homing as the current mode the click must leave the command request alone.
    Zustand(ZUSTAND_PUSH, MODE_HOMING);
    TheCommandRequests().current = CMD_NONE;
    w.SpannzangebtnClick(SENDER_TOOLBAR);
    EXPECT_EQ(TheCommandRequests().current, CMD_NONE) << "only in the idle and job-loaded modes";
}

TEST_F(OperationsTest, RefusedLockOpensNoParameterDialog)
{
    ParamTable[P_PWAK].value = 1;
    // Cancels the box that P_PWAK brings up, which refuses the access. All three commands below
    // must then stop before their dialog.
    boxes.onAsk = [](OperatorRequest& r) { return r.box ? OPERATOR_CANCEL : OPERATOR_NONE; };
    w.Koordinaten1Click();
    w.ParameterBtnClick();
    w.Makro1Click();
    EXPECT_EQ(w.dialogsShown, 0);
    ParamTable[P_PWAK].value = 0;
    w.Maschine1Click();
    EXPECT_EQ(w.dialogsShown, 1);
    EXPECT_EQ(w.lastPage, QStringLiteral("TSMaschine"));
}

// Standard shows the tab only with P_BASICSET set and P_OEM other than 3. HideOnly hides under the
// same conditions but leaves a hidden tab hidden, as the row with 1 and 0 shows. HideOnlyBasic
// looks at P_BASICSET alone, so an OEM of 3 does not hide the tab. Where a rule changes the tab,
// before is the opposite of after.
TEST_F(OperationsTest, MachineTabRules)
{
    struct Case { int basicset, oem; MachineTabRule rule; bool before, after; };
    const Case cases[] = {
        {1, 0, MachineTabRule::Standard, false, true},
        {0, 0, MachineTabRule::Standard, true, false},
        {1, 3, MachineTabRule::Standard, true, false},
        {0, 0, MachineTabRule::AlwaysVisible, false, true},
        {1, 0, MachineTabRule::HideOnly, false, false},
        {1, 3, MachineTabRule::HideOnly, true, false},
        {1, 3, MachineTabRule::HideOnlyBasic, true, true},
        {0, 0, MachineTabRule::HideOnlyBasic, true, false},
    };
    for (const Case& c : cases) {
        ParamTable[P_BASICSET].value = c.basicset;
        ParamTable[P_OEM].value = c.oem;
        EXPECT_EQ(MachineTabVisible(c.rule, c.before), c.after) << int(c.rule) << c.basicset << c.oem;
    }
}

TEST_F(OperationsTest, DeferredStartWaitsForThePanelAndTenTicks)
{
    QWidget panel;
    TheForms().ManuellPanel = &panel;
    w.DeferredStart = true;
    w.DeferredStartTicks = 0;
    // The ticks are counted while the panel is open, but fifteen of them start nothing as long as
    // it is there.
    for (int i = 0; i < 15; ++i)
        w.ShowTimerW1Timer();
    EXPECT_EQ(Stack(), (Modes{MODE_JOB_LOADED}));
    EXPECT_EQ(w.DeferredStartTicks, 15);
    // With the count already past ten, the next tick may start. The pointer must also be cleared
    // before the local panel goes out of scope.
    TheForms().ManuellPanel = nullptr;
    w.ShowTimerW1Timer();
    EXPECT_FALSE(w.DeferredStart);
    EXPECT_EQ(Stack(), (Modes{MODE_JOB_LOADED, MODE_JOB_RUN}));

    // The deferred homing has no such wait: it goes on the first tick and clears its own flag, so
    // it is not repeated.
    w.DeferredHoming = true;
    ResetProgramModes();
    w.ShowTimerW1Timer();
    EXPECT_FALSE(w.DeferredHoming);
    EXPECT_EQ(Zustand(ZUSTAND_REQUEST), MODE_HOMING);
}

// Character 14 is what Ctrl+N sends. The position is taken over unchanged, sign included, and the
// parameter is marked for sending besides being stored.
TEST_F(OperationsTest, CtrlNSetsTheWorkZeroAtTheMachinePosition)
{
    TheMachineState().machinePosX = 1000;
    TheMachineState().machinePosY = -2000;
    TheMachineState().machinePosZ = 3000;
    w.FormKeyPress(14);
    EXPECT_EQ(Param(P_UX), 1000);
    EXPECT_EQ(Param(P_UY), -2000);
    EXPECT_EQ(Param(P_UZ), 3000);
    EXPECT_EQ(ParamTable[P_UX].sendFlag, 1);
    EXPECT_TRUE(ZeroPointChangePending());
}

// The new zero reaches a controller that keeps a stored parameter set at once.
TEST_F(OperationsTest, CtrlNWritesTheZeroToAControllerThatKeepsItsParameters)
{
    for (uint8_t holds : {uint8_t(1), uint8_t(0)}) {
        ResetProgramModes();
        Zustand(ZUSTAND_REPLACE, MODE_JOB_LOADED);
        // Drops the command of the round before, so that Running() tells only what this key press
        // began.
        ControllerCommands().Reset();
        LinkMachineStatus().controllerHoldsParameters = holds;
        w.FormKeyPress(14);
        EXPECT_EQ(ControllerCommands().Running(), holds ? CMD_WRITE_SPECIAL_PARAMETERS : CMD_NONE) << int(holds);
    }
    // SetUp does not touch this flag, so it is cleared here.
    LinkMachineStatus().controllerHoldsParameters = 0;
    ControllerCommands().Reset();
}

TEST_F(OperationsTest, ViewButtonCyclesSkippingModeOneWithoutLimits)
{
    TheJobZeroPoints().viewMode = 0;
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        w.ansichtbtnClick(TKorvantOperations::VIEW_CYCLE);
        seen.push_back(TheJobZeroPoints().viewMode);
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 0, 2, 0}));
}

TEST_F(OperationsTest, UndoAfterAFailedFitRestoresNothing)
{
    // Without a work area the fit fails: the snapshot is emptied again.
    ParamTable[P_MX].value = ParamTable[P_NX].value = 0;
    // A scale that is not zero, since sx at 0 is the sign of an empty snapshot. Only so does the
    // check after the fit show that the snapshot was emptied.
    ParamTable[P_SX].value = 1000;
    ParamTable[P_UX].value = 5;
    TheJobZeroPoints().viewMode = 2;
    w.ansichtbtnClick(TKorvantOperations::VIEW_FIT90);
    EXPECT_EQ(w.ViewUndoSnapshot.sx, 0);
    // A new value before the undo: had the snapshot survived, P_UX would go back to 5 instead of
    // staying at 7.
    ParamTable[P_UX].value = 7;
    w.ansichtbtnClick(TKorvantOperations::VIEW_UNDO);
    EXPECT_EQ(Param(P_UX), 7);
}

TEST_F(OperationsTest, UndoAfterCentringRestoresZeroScaleAndViewMode)
{
    ParamTable[P_NX].value = 0;
    ParamTable[P_MX].value = 400000;
    ParamTable[P_NY].value = 0;
    ParamTable[P_MY].value = 200000;
    ParamTable[P_UX].value = 11;
    ParamTable[P_UY].value = 22;
    TheJobZeroPoints().viewMode = 2;
    w.ansichtbtnClick(TKorvantOperations::VIEW_CENTER);
    // If centring moved nothing, the checks after the undo would hold without any undo, so the
    // test stops here in that case.
    ASSERT_NE(Param(P_UX), 11);
    w.ansichtbtnClick(TKorvantOperations::VIEW_CENTER);  // the snapshot keeps the first values
    // Moved away from 2, so that the undo has to bring the view mode back itself.
    TheJobZeroPoints().viewMode = 0;
    w.ansichtbtnClick(TKorvantOperations::VIEW_UNDO);
    EXPECT_EQ(Param(P_UX), 11);
    EXPECT_EQ(Param(P_UY), 22);
    EXPECT_EQ(TheJobZeroPoints().viewMode, 2);
    // The undo uses the snapshot up, so the next centring can take a fresh one.
    EXPECT_EQ(w.ViewUndoSnapshot.sx, 0);
}

} // namespace
