// Manual mode against a played controller: entry, READY, the stops, the
// watchdog, the common exit, jogging with and without soft limits, the
// positioning runner and the offline simulation.
#include <gtest/gtest.h>
#include "sequences/teachin/Teachin.h"

#include <QBuffer>
#include <QProcess>
#include <QStringList>
#include <map>

#include "ManualFixture.h"
#include "core/ModeRegistry.h"
#include "core/Registry.h"
#include "core/RemoteControl.h"
#include "FakeViews.h"
#include "core/ControllerFlags.h"
#include "core/KeyState.h"
#include "core/ZeroPoint.h"
#include "files/KeyFiles.h"
#include "link/MessageQueue.h"
#include "link/ControllerIdentity.h"
#include "sequences/manual/Manual.h"
#include "sequences/manual/ManualView.h"
#include "link/MachineStatus.h"
#include "core/MachineStatusView.h"
#include "sequences/jobrun/JobRun.h"
#include "core/Settings.h"

namespace {

// The panel as the engine sees it: what it was told, kept for the tests.
struct RecordingView : ManualView {
    // Keyed by axis number, with 3 for the fourth axis. The first string is the machine position,
    // the second the position relative to the zero point: X at 2500 with a zero point of 1000
    // gives 2.500 and 1.500.
    std::map<int, std::pair<QString, QString>> texts;
    // Starting captions for the X/Y buttons. A test that expects other captions thereby proves
    // that SetXyCaptions was called with them.
    QStringList captions = {"X-", "X+", "Y+", "Y-"};
    bool zSwapped = false, fourthHidden = false, endEnabled = true, closed = false, timerStarted = false;
    int disables = 0, enables = 0, spindleToggles = 0, coolantToggles = 0, locks = 0;
    bool focusLost = false;

    void DisableFunctionButtons() override { ++disables; }
    void EnableFunctionButtons(const ManualOptionalButtons&) override { ++enables; }
    void SetEndButtonEnabled(bool e) override { endEnabled = e; }
    bool EndButtonEnabled() const override { return endEnabled; }
    void ShowAxisTexts(int axis, const QString& m, const QString& w) override { texts[axis] = {m, w}; }
    void SetXyCaptions(const char* a, const char* b, const char* c, const char* d) override
    {
        captions = {a, b, c, d};
    }
    // Flips the flag, so two calls in a row read as not swapped, just as two swaps on a panel
    // would cancel out.
    void SwapZCaptions() override { zSwapped = !zSwapped; }
    void SetFourthAxisLetter(const QString&) override {}
    void HideFourthAxis() override { fourthHidden = true; }
    // The item lands in a field inherited from ManualView. The engine also reads that field back
    // when the step key is pressed, so a test can write it to play an operator picking an item
    // from the list.
    void SetStepItem(int item) override { stepItem = item; }
    void SetEndlessReset(bool) override {}
    void SetBusyCursor(bool) override {}
    void LockAllButZ() override { ++locks; }
    void UncheckSpindleBoxes() override { spindleBoxChecked = false; }
    void UncheckCoolantBoxes() override { coolantBoxChecked = false; }
    void ToggleSpindleBox() override { ++spindleToggles; }
    void ToggleCoolantBox() override { ++coolantToggles; }
    void StartShowTimer() override { timerStarted = true; }
    void CloseModal() override { closed = true; }
    bool HeldJogControlLostFocus() const override { return focusLost; }
};

// The speeds compared at entry with the values last sent. The position in this array is not the
// slot number: GM1X goes out as #G80 and GM2Y as #G85, but GABX, at index 8, goes out as #G89.
constexpr int kSpeedParams[] = {P_GM1X, P_GM1Y, P_GM1Z, P_X4GM1, P_GM2X, P_GM2Y, P_GM2Z, P_X4GM2, P_GABX};

// Base of the tests below. It plays the controller's answers from pos and silent, steps the main
// tick and filters the recorded lines, so a test can state the exact traffic it expects.
class ManualTest : public ManualFixture<RecordingView> {
protected:
    void SetUp() override
    {
        ManualFixture::SetUp();
        // With value and last sent value equal, entry sends no #G line unless a test changes a
        // speed afterwards.
        for (int p : kSpeedParams)
            ParamMarkSent(p);
        // These switches are reached through accessors and not held by the fixture, so they are
        // put into a known state here instead of relying on what a test before this one left.
        TheOutputSwitches().spindleOn = TheOutputSwitches().coolantOn = TheOutputSwitches().auxOutputOn = false;
        LinkMachineStatus().drivesNotReady = false;
        TheMachineState().homingCompleted = false;
        TheModes().angleScalingStep = 0;
        // The lambda captures the fixture and looks up silent and pos at the moment of each line,
        // so a test may change either of them while the mode is running.
        controller->answer = [this](const QByteArray& line) -> QByteArray {
            // An empty answer means that the controller says nothing. The whole line must match,
            // without its carriage return, so "@M1" silences that line and leaves the other polls
            // answered.
            if (silent.contains(line))
                return {};
            // A position poll in either letter case is answered with the capital letter and the
            // value from pos, for example "@PZ-20000". No move changes pos, so after a played move
            // the machine still reports the place where the test put it.
            if (line.size() == 3 && line.startsWith("@P")) {
                const char axis = char(QChar::fromLatin1(line[2]).toUpper().toLatin1());
                return "@P" + QByteArray(1, axis) + QByteArray::number(pos[QByteArray("XYZU").indexOf(axis)]) +
                       "\r";
            }
            // A nudge ends at once; an endless "$L" line runs until "@B".
            if (line.startsWith("$L")) {
                controller->busy = true;
                // Endless lines carry x9999999, or x9999998 on a diagonal, and both contain 9999.
                // A nudge of 1, 0 or -1 does not, so just the nudge gets its end event scheduled
                // here; an endless jog stays busy until something stops it.
                if (!line.contains("9999"))
                    controller->EventLater(3, 1);
                return "\r";
            }
            return controller->DefaultAnswer(line);
        };
    }
    void TearDown() override
    {
        // Done here and not at the end of a test, because a failed ASSERT leaves the test body
        // early and would carry the resend request or the rotary mode over into the next test.
        ChangeSettings().Resend(Resend::Speeds, false);
        TheManual().rotaryAxisMode = false;
        ManualFixture::TearDown();
    }

    // One main tick and the panel's show timer.
    void Step() override
    {
        // TakeManualPanelPending is asked after the tick, since the tick is what requests the
        // panel. The result is latched in shown, so a test may look at it many ticks later.
        Tick();
        if (TakeManualPanelPending())
            shown = true;
    }
    // Manual mode entered and READY, with the lines sent so far forgotten.
    void Enter()
    {
        // The link state has to be chosen before this call, as it decides which READY is waited
        // for. The ASSERT leaves just this helper on failure; the calling test goes on with its
        // next statement.
        Zustand(ZUSTAND_PUSH, MODE_MANUAL);
        ASSERT_TRUE(StepUntilState(TheConnectionStatus().linkOffline ? MAN_READY_OFFLINE : MAN_READY));
        // Entry has sent its own lines by now. A test that finds "@M1" in the list after this
        // point sees one that was sent later.
        controller->lines.clear();
    }
    // Referenced and homed: soft limits apply from the next entry (MBC).
    void WithSoftLimits()
    {
        // Call this before Enter. It sets the referenced state, the homing flag and the parameter
        // together; the tests check the outcome through softLimitsActive.
        TheMachineState().machineReferenced = 1;
        controller->referenced = true;  // "@X" polls keep it so
        TheMachineState().homingCompleted = true;
        ParamTable[P_MBC].value = 1;
        // The window in micrometres: X from 0 to 200 mm, Y from 0 to 150 mm. Z gets no bounds
        // here, and the limit tests jog X alone or X and Y together.
        ParamTable[P_ABMX].value = 200000;
        ParamTable[P_ABNX].value = 0;
        ParamTable[P_ABMY].value = 150000;
        ParamTable[P_ABNY].value = 0;
    }
    // Y defaults to 50 mm, well inside its window, so that in the limit cases it is X that decides
    // what happens.
    void At(int32_t x, int32_t y = 50000)
    {
        // The polled position and the shown one are set together. With just one of them changed,
        // the next position answer would bring back the old value and the limit arithmetic would
        // start from the wrong place.
        pos[0] = TheMachineState().machinePosX = x;
        pos[1] = TheMachineState().machinePosY = y;
    }
    QStringList Lines() const
    {
        QStringList out;
        for (const QByteArray& l : controller->lines)
            out << QString::fromLatin1(l);
        return out;
    }
    // Keeps the motion lines and the stop "@B" and drops polls and mode lines. How many polls go
    // out depends on timing, so tests that compare whole lists use this and not Lines.
    QStringList Moves() const
    {
        QStringList out;
        for (const QByteArray& l : controller->lines)
            if (l.startsWith("$") || l.startsWith("@B"))
                out << QString::fromLatin1(l);
        return out;
    }

    bool shown = false;
    // Machine position in micrometres in the order X, Y, Z, U, the same order the answer lambda
    // uses to find an axis letter.
    int32_t pos[4] = {0, 0, 0, 0};
    // Complete lines, without the carriage return, that the played controller leaves unanswered.
    QList<QByteArray> silent;
};

// --- entry ---------------------------------------------------------------------------------

TEST_F(ManualTest, EntrySendsOnlyTheSpeedSlotsThatChanged)
{
    struct Case {
        const char* what;
        bool resend;
        int changed;  // parameter whose value differs from the last sent, or -1
        // The lines that entry must send first. The comparison is cut to this length, because
        // further lines may follow before READY is seen.
        QStringList first;
        bool rotary = false;
    } cases[] = {
        {"nothing changed", false, -1, {"@M1"}},
        {"GM2Y changed", true, P_GM2Y, {"@M0", "#G85,7777", "@M1"}},
        {"GABX changed", true, P_GABX, {"@M0", "#G89,7777", "@M1"}},
        {"resend without change", true, -1, {"@M0", "@M1"}},
        // The rotary axis's count starts from 0 at every entry, changed speeds or not.
        {"rotary mode", false, -1, {"@M0", "#PU,0", "@M1"}, true},
        {"rotary mode and GM1X changed", true, P_GM1X, {"@M0", "#G80,7777", "#PU,0", "@M1"}, true},
    };
    for (const Case& c : cases) {
        ResetManual();
        TheManual().rotaryAxisMode = c.rotary;
        ResetProgramModes();
        requests.clear();
        // A case before this one may have left 7777 in a parameter, so the values are marked as
        // sent again. A new row must name a parameter that no other row uses: a second 7777 would
        // equal the value last sent and produce no #G line.
        for (int p : kSpeedParams)
            ParamMarkSent(p);
        if (c.changed >= 0)
            ParamTable[c.changed].value = 7777;
        ChangeSettings().Resend(Resend::Speeds, c.resend);
        controller->lines.clear();
        Zustand(ZUSTAND_PUSH, MODE_MANUAL);
        ASSERT_TRUE(StepUntilState(MAN_READY)) << c.what;
        // Changed speeds are bracketed by "@M0" before and "@M1" after. The row "resend without
        // change" shows that the request alone causes the "@M0", while the #G lines depend on a
        // real difference.
        EXPECT_EQ(Lines().mid(0, c.first.size()), c.first) << c.what;
        // Entry asks for the X, Y and Z position exactly once, and for nothing else, whether or
        // not speeds were sent.
        EXPECT_EQ(requests, std::vector<int32_t>{CMD_QUERY_POS_XYZ}) << c.what;
        // Entry uses up the resend request. If it stayed pending, the following entry would go
        // through "@M0" again without need.
        EXPECT_EQ(ResendPending(Resend::Speeds), 0) << c.what;
        if (c.changed >= 0) {
            EXPECT_EQ(ParamTable[c.changed].lastSent, 7777) << c.what;
        }
        EXPECT_TRUE(shown);
    }
    TheManual().rotaryAxisMode = false;
}

TEST_F(ManualTest, NumLockIsKeptOnWhileTheModeRunsAndGivenBackAfterwards)
{
    // The accessors installed below refer to variables of the loop body. The destructor removes
    // them even when a failed ASSERT returns early, so nothing can call them after those variables
    // are gone.
    struct Guard {
        ~Guard() { SetNumLockAccess({}); }
    } guard;
    for (const int32_t nnl : {0, 1}) {
        ResetManual();
        ResetProgramModes();
        bool numLock = false;
        std::vector<bool> writes;
        // Plays the keyboard: one function reads the NumLock state, the other sets it and notes
        // the write, so that a write of the same value is noticed too.
        SetNumLockAccess({[&] { return numLock; }, [&](bool on) {
                              numLock = on;
                              writes.push_back(on);
                          }});
        ParamTable[P_NNL].value = nnl;
        Zustand(ZUSTAND_PUSH, MODE_MANUAL);
        ASSERT_TRUE(StepUntilState(MAN_READY)) << nnl;
        // With NNL 0 the mode has switched the key on by READY; with NNL 1 it is still off, as it
        // was at the start.
        EXPECT_EQ(numLock, nnl == 0) << nnl;
        // The key is given back when the panel closes. Calling this directly tests that step
        // without going through LeaveManual.
        ManualPanelClosed();
        // The state found at entry comes back; NNL 1 never touches the key.
        EXPECT_FALSE(numLock) << nnl;
        if (nnl == 0) {
            ASSERT_FALSE(writes.empty());
            EXPECT_FALSE(writes.back());
        } else {
            EXPECT_TRUE(writes.empty());
        }
        // Removed before numLock and writes of this pass go out of scope.
        SetNumLockAccess({});
    }
}

TEST_F(ManualTest, OfflineEntrySendsNothingButMarksTheSpeedsSent)
{
    TheConnectionStatus().linkOffline = true;
    ParamTable[P_GM1Z].value = 4321;
    ChangeSettings().Resend(Resend::Speeds);
    Zustand(ZUSTAND_PUSH, MODE_MANUAL);
    // A single tick is enough offline, because no answer has to be waited for.
    Step();
    EXPECT_EQ(TheManual().state, MAN_READY_OFFLINE);
    EXPECT_TRUE(controller->lines.isEmpty());
    // The speeds count as sent although no line went out, so lastSent equals the current value for
    // the changed GM1Z, 4321, as well as for the rest.
    for (int p : kSpeedParams)
        EXPECT_EQ(ParamTable[p].lastSent, Param(p)) << p;
}

TEST_F(ManualTest, ASilentControllerRaisesOneError100AfterTop)
{
    silent << "@M1";
    // The time in milliseconds that the mode waits for an answer before it raises error 100.
    ParamTable[P_TOP].value = 500;
    Zustand(ZUSTAND_PUSH, MODE_MANUAL);
    ASSERT_TRUE(StepUntilState(MAN_M1_REPLY, 10));
    // Taken once the mode is already waiting for the reply, so the difference measures the waiting
    // and not the entry steps before it.
    const int64_t waitingSince = TheProtocolLog().msClock;
    ASSERT_TRUE(StepUntilState(MAN_READY, 200));
    EXPECT_EQ(Errors(), std::vector<int>{100});
    // At 10 ms a tick the upper bound of 530 leaves three ticks beyond TOP. The mode also reaches
    // READY without the reply: a silent controller is reported but does not hold up the entry.
    EXPECT_GT(TheProtocolLog().msClock - waitingSince, 500);
    EXPECT_LE(TheProtocolLog().msClock - waitingSince, 530);
    // One further second, twice TOP, in which a watchdog that was not disarmed would have raised a
    // second error.
    Steps(100);
    EXPECT_EQ(Errors(), std::vector<int>{100});
}

TEST_F(ManualTest, TheWatchdogIgnoresThe32BitWrap)
{
    // The clock has 64 bits and the link's ticks have 32. Four ticks on, the clock is 4294967305,
    // which is 9 in 32 bits, while the start was 4294967265. An unsigned 32-bit difference still
    // gives the right 40 ms; comparing the clock with the narrow ticks directly would look like a
    // huge silence.
    TheProtocolLog().msClock = int64_t(UINT32_MAX) - 30;
    // Both ticks are moved along with the clock, otherwise the jump itself would look like a long
    // silence before the test has begun.
    LinkMachineStatus().lastSendTick = LinkMachineStatus().lastReceiveTick = uint32_t(TheProtocolLog().msClock);
    silent << "@M1";
    Zustand(ZUSTAND_PUSH, MODE_MANUAL);
    ASSERT_TRUE(StepUntilState(MAN_M1_REPLY, 10));
    Steps(20);  // 200 ms, across the wrap, well inside TOP
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(TheManual().state, MAN_M1_REPLY);
}

TEST_F(ManualTest, ALimitSwitchStatusEndsManualMode)
{
    TheMachineState().machineReferenced = 1;
    Enter();
    TheOutputSwitches().spindleOn = true;
    // A status is reported as 200 plus its number, so 35 becomes error 235. Unlike 41 in the next
    // test, 35 also ends the mode, drops the reference and switches the spindle off.
    LinkMachineStatus().controllerStatus = 35;
    Step();
    EXPECT_EQ(Lines().mid(0, 2), (QStringList{"@M1", "@X"}));
    EXPECT_EQ(Errors(), std::vector<int>{235});
    EXPECT_NE(TheModes().currentMode, MODE_MANUAL);
    // The state is back at the entry step, so the next push of the mode runs the whole entry again
    // instead of resuming in READY.
    EXPECT_EQ(TheManual().state, MAN_ENTRY);
    EXPECT_EQ(TheMachineState().machineReferenced, 0);
    EXPECT_FALSE(TheOutputSwitches().spindleOn);
    // The view has been told to close but still exists here; it goes away when ManualPanelClosed
    // is called.
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->closed);
}

TEST_F(ManualTest, OtherStatusesOnlyReport)
{
    Enter();
    LinkMachineStatus().controllerStatus = 41;
    Step();
    EXPECT_EQ(Lines(), QStringList{"@M1"});
    EXPECT_EQ(Errors(), std::vector<int>{241});
    EXPECT_EQ(TheModes().currentMode, MODE_MANUAL);
    // The status is cleared once it has been reported, otherwise the following tick would report
    // it again.
    EXPECT_EQ(TheMachineStatus().controllerStatus, 0);
    // Teach-in reads the status itself.
    TheTeachin().jogPurpose = 1;
    // With a jog purpose set for teach-in, manual mode leaves the status in place so that teach-in
    // can still find it after the tick.
    LinkMachineStatus().controllerStatus = 41;
    Step();
    EXPECT_EQ(TheMachineStatus().controllerStatus, 41);
}

TEST_F(ManualTest, PositionTextsAndCaptions)
{
    TheMachineState().has4thAxis = true;
    ParamTable[P_UT].value = 1;
    ParamTable[P_TO].value = 3;
    ParamTable[P_PRELLO].value = 1;
    ParamTable[P_UX].value = 1000;
    // The text shows one turn added: -90.000 + 360 = 270.000. X at 2500 with UX 1000 shows 2.500
    // as machine position and 2.500 - 1.000 = 1.500 as work position.
    TheMachineState().machinePosU = -90000;
    TheMachineState().machinePosX = 2500;
    Enter();
    ASSERT_TRUE(view);
    // The texts are padded for the panel, so they are trimmed before the comparison.
    EXPECT_EQ(view->texts[3].first.trimmed(), "270.000");
    EXPECT_EQ(view->texts[3].second.trimmed(), "270.000");
    EXPECT_EQ(view->texts[0].first.trimmed(), "2.500");
    EXPECT_EQ(view->texts[0].second.trimmed(), "1.500");
    EXPECT_EQ(view->captions, (QStringList{"Y-", "Y+", "X+", "X-"}));
}

TEST_F(ManualTest, LeaveManualOnlyFromReady)
{
    Enter();
    // Stands for a step that is not READY. LeaveManual must then change nothing, since the mode
    // would otherwise be taken away from under a running move.
    TheManual().state = 13;
    LeaveManual();
    EXPECT_EQ(TheModes().currentMode, MODE_MANUAL);
    TheManual().state = MAN_READY;
    LeaveManual();
    EXPECT_EQ(TheManual().state, MAN_ENTRY);
    EXPECT_NE(TheModes().currentMode, MODE_MANUAL);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->closed);
    // The panel's own closing releases the view. LeaveManual merely asks for the close, which is
    // why the view could still be read above.
    ManualPanelClosed();
    EXPECT_EQ(view, nullptr);
}

// --- jogs --------------------------------------------------------------------------------------

TEST_F(ManualTest, SingleAxisJogLinesAgainstTheSoftLimits)
{
    WithSoftLimits();
    // A capital letter in a line is a target position, a small letter a distance. Ten millimetres
    // from 197000 would reach 207000, so the line goes to X200000 instead; from 189000 they end at
    // 199000 and stay x10000. Downwards, 400 - 1000 is below 0 and becomes X0. Beyond a limit, a
    // jog further out sends nothing, while a jog back is carried out.
    struct Case {
        const char* what;
        // Index into the panel's step list: 0 is continuous, 3 is 1 mm and 4 is 10 mm. Index 11
        // behaves as continuous too.
        int step;
        int32_t x;
        int positive;
        QStringList moves;  // the move lines sent while the key is held
    } cases[] = {
        {"continuous at the limit", 0, 200000, 1, {"$L84,x0", "$E84,X200000"}},
        {"continuous inside", 0, 100000, 1, {"$L84,x1", "$E84,X200000"}},
        {"continuous back from beyond", 0, 210000, 0, {"$L84,x-1", "$E84,X0"}},
        {"continuous beyond", 0, 210000, 1, {}},
        {"step 10 mm, 3 mm below", 4, 197000, 1, {"$E84,X200000"}},
        {"step 10 mm, 11 mm below", 4, 189000, 1, {"$E84,x10000"}},
        {"step beyond", 4, 210000, 1, {}},
        {"step back from beyond", 4, 210000, 0, {"$E84,x-10000"}},
        {"step down near the lower limit", 3, 400, 0, {"$E84,X0"}},
        {"index 11 is continuous", 11, 100000, 1, {"$L84,x1", "$E84,X200000"}},
    };
    for (const Case& c : cases) {
        ManualAfresh();
        At(c.x);
        SetStepIndex(c.step);
        Enter();
        // Checked first, because without active limits the lines would differ for a reason that
        // the row's text does not explain.
        ASSERT_TRUE(TheManual().softLimitsActive) << c.what << " errors " << Errors().size();
        JogSlow(0, c.positive);
        Steps(120);  // held past EZ
        EXPECT_EQ(Moves().mid(0, 2), c.moves) << c.what;
        if (c.moves.isEmpty()) {
            EXPECT_EQ(TheManual().state, MAN_READY) << c.what;
        }
        // Ends a jog that may still be running and gives it time to come to rest before the next
        // row starts afresh.
        StopMan();
        Steps(40);
    }
}

TEST_F(ManualTest, FastJogWithTheHoodOpenUsesTheSlowSlot)
{
    ParamTable[P_HAUBESCHNELL].value = 0;
    Enter();
    // Set after entry, so the hood is open at the moment of the jog. With HAUBESCHNELL at 0 the
    // fast request is turned into a slow one: slot 85 instead of 81, both for Y.
    LinkMachineStatus().guardHoodOpen = 1;
    JogFast(1, 1);
    EXPECT_EQ(TheManual().jogFastFlag, 0);
    // JogFast prepares the line and a later tick sends it. No tick runs in this test, so the
    // buffer is read directly.
    EXPECT_EQ(QByteArray(TheManual().preMoveLine), "$L85,y1\r");
    LinkMachineStatus().guardHoodOpen = 0;
    // A jog starts from READY. The first one was prepared but not run, so the state is put back by
    // hand for the second call.
    TheManual().state = MAN_READY;
    JogFast(1, 1);
    EXPECT_EQ(TheManual().jogFastFlag, 1);
    EXPECT_EQ(QByteArray(TheManual().preMoveLine), "$L81,y1\r");
}

TEST_F(ManualTest, ContinuousJogNudgesThenRunsUntilReleased)
{
    Enter();
    JogSlow(2, 0);
    // 100 ms, well short of the 500 ms hold time: the nudge has gone out, the endless line has
    // not.
    Steps(10);
    EXPECT_EQ(TheManual().state, 21);
    EXPECT_EQ(Moves(), QStringList{"$L86,z-1"});
    Steps(60);  // EZ 500 ms
    EXPECT_EQ(Moves(), (QStringList{"$L86,z-1", "$L86,z-9999999"}));
    EXPECT_EQ(TheManual().jogButtonsEnabled, 0);
    StopMan();
    // StopMan changes the state at once, while the "@B" goes out in the ticks after it. The jog
    // buttons come back with READY.
    EXPECT_EQ(TheManual().state, MAN_STOP);
    ASSERT_TRUE(StepUntilState(MAN_READY, 100));
    EXPECT_EQ(Moves().last(), "@B");
    EXPECT_EQ(TheManual().jogButtonsEnabled, 1);
    // Released during the nudge: no continuous line.
    controller->lines.clear();
    JogSlow(2, 1);
    // Long enough for the nudge to be sent and too short for the hold time, so the release falls
    // between the nudge and the endless line.
    Steps(3);
    StopMan();
    ASSERT_TRUE(StepUntilState(MAN_READY, 100));
    EXPECT_EQ(Moves(), QStringList{"$L86,z1"});
}

// A supervising program drives manual mode through the settings file: 4 stops
// the jog as the panel's Stop does (the panel stays for the operator), and a
// command that would move the machine is refused at once, so that nothing
// moves when the operator ends manual mode.
TEST_F(ManualTest, ARemoteStopEndsTheJogAndMovesAreRefusedNotCarriedOutAfterEnd)
{
    // Changes the setting from a separate process, as a supervising program would, so the change
    // has to be noticed through the file. The ASSERTs leave just this lambda; the test itself goes
    // on.
    const auto externalSet = [](const char* name, const QString& value) {
        QProcess p;
        p.start(QStringLiteral("bash"), {TestHome::sourceDir() + QStringLiteral("/scripts/korvant-set"),
                                          QString::fromLatin1(name), value});
        ASSERT_TRUE(p.waitForFinished(10000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    };
    const auto answer = [] {
        // This start value is neither of the two expected answers, so a missing entry cannot pass
        // as accepted or refused.
        int32_t v = INT32_MIN;
        RegistryRead(REG_COMMAND, &v);
        return v;
    };
    int parks = 0, zeroMoves = 0;
    QVector<int> pushed;
    // The hooks count what the main window would be asked to do. They refer to local variables, so
    // they are taken out again at the end of the test.
    TestViews().on.ParkPositionClick = [&] { ++parks; };
    TestViews().on.NullFahrenClick = [&] { ++zeroMoves; };
    TestViews().on.PushBackMessage = [&](int m) { pushed.append(m); };
    ParamTable[P_REGCONTROL].value = 1;
    ParamTable[P_USEMULTIPLE0].value = 1;

    Enter();
    JogSlow(2, 0);
    Steps(70);  // past the nudge: running endlessly
    ASSERT_EQ(Moves(), (QStringList{"$L86,z-1", "$L86,z-9999999"}));
    externalSet("Stat", QStringLiteral("4"));
    // Up to 200 ticks are allowed, because the command first has to be picked up from the settings
    // file and the jog then has to come to rest.
    ASSERT_TRUE(StepUntilState(MAN_READY, 200)) << "the jog went on: state " << TheManual().state;
    EXPECT_EQ(Moves().last(), "@B");
    EXPECT_EQ(answer(), REMOTE_ANSWER_ACCEPTED);
    EXPECT_EQ(TheModes().currentMode, MODE_MANUAL) << "the panel stays";

    for (int command : {9, 3, 5, 56}) {
        SCOPED_TRACE(command);
        externalSet("Stat", QString::number(command));
        Steps(5);
        EXPECT_EQ(answer(), REMOTE_ANSWER_REFUSED);
    }
    // From here on the list holds just what happens after the end of manual mode. A command kept
    // for later, instead of refused, would show up within the 50 ticks below.
    controller->lines.clear();
    LeaveManual();
    ManualPanelClosed();
    Steps(50);
    EXPECT_NE(TheModes().currentMode, MODE_MANUAL);
    EXPECT_EQ(parks, 0) << "a park after End";
    EXPECT_EQ(zeroMoves, 0);
    EXPECT_TRUE(pushed.isEmpty()) << pushed.value(0);
    EXPECT_TRUE(Moves().isEmpty()) << Moves().join(' ').toStdString();
    EXPECT_EQ(answer(), REMOTE_ANSWER_REFUSED);
    TestViews().on = FakeViews::Entries();
    ChangeSettings().Changed(false);
}

TEST_F(ManualTest, AStepJogRunsToItsEndWhateverStopManSays)
{
    // Index 3 is the 1 mm step, which appears as x1000 in the line.
    SetStepIndex(3);
    Enter();
    JogSlow(0, 1);
    Step();
    StopMan();
    // StopMan is what letting go of a jog button calls. A step is meant to complete after a short
    // click, so it must not be cut off by the release; StopManKey is the one that stops it.
    EXPECT_NE(TheManual().state, MAN_STOP);
    ASSERT_TRUE(StepUntilState(MAN_READY, 100));
    EXPECT_EQ(Moves(), QStringList{"$E84,x1000"});
    // StopManKey stops even a step.
    JogSlow(0, 1);
    Step();
    StopManKey();
    EXPECT_EQ(TheManual().state, MAN_STOP);
}

TEST_F(ManualTest, DiagonalJogs)
{
    // When one axis has less room than the step, both are shortened alike, so the path stays
    // diagonal: X at 199600 has 400 left of a 1000 step, and the line becomes x400,y400. Stopping
    // X alone would bend the path.
    struct Case {
        const char* what;
        bool limits;
        int step;
        int32_t x;
        // Direction 0 raises both axes and direction 2 lowers both, as the rows show.
        int direction;
        QStringList moves;
    } cases[] = {
        {"step 1 mm, X 0.4 mm below ABMX", true, 3, 199600, 0, {"$E84,x400,y400"}},
        {"step 1 mm, far inside", true, 3, 100000, 2, {"$E84,x-1000,y-1000"}},
        {"step beyond ABMX", true, 3, 200100, 0, {}},
        {"continuous, no limits", false, 0, 100000, 0, {"$L84,x1,y1", "$L84,x9999998,y9999998"}},
        {"continuous at the limit", true, 0, 200000, 3, {}},
    };
    for (const Case& c : cases) {
        ManualAfresh();
        // A row before this one may have called WithSoftLimits. Clearing these first keeps its
        // limits out of the row that is meant to run without them.
        TheMachineState().machineReferenced = 0;
        TheMachineState().homingCompleted = false;
        if (c.limits)
            WithSoftLimits();
        At(c.x);
        SetStepIndex(c.step);
        Enter();
        JogDiagonal(c.direction, 0);
        Steps(120);
        EXPECT_EQ(Moves().mid(0, 2), c.moves) << c.what;
        StopMan();
        Steps(40);
    }
}

TEST_F(ManualTest, OfflineContinuousJogCreeps)
{
    TheConnectionStatus().linkOffline = true;
    for (bool fast : {false, true}) {
        ManualAfresh();
        TheMachineState().machinePosX = 0;
        Enter();
        if (fast)
            JogFast(0, 1);
        else
            JogSlow(0, 1);
        Step();
        // The first tick moves the axis by one micrometre, which plays the nudge.
        EXPECT_EQ(TheMachineState().machinePosX, 1);
        Steps(51);  // EZ 500 ms
        const int32_t before = TheMachineState().machinePosX;
        Steps(10);
        // Once the hold time is over, ten ticks bring 10 micrometres slowly, one a tick, or 500
        // fast, fifty a tick.
        EXPECT_EQ(TheMachineState().machinePosX - before, fast ? 500 : 10);
        StopMan();
        // Offline there is no stop line to send and no answer to await, so READY is reached within
        // StopMan itself, without a tick.
        EXPECT_EQ(TheManual().state, MAN_READY_OFFLINE);
    }
}

TEST_F(ManualTest, OfflineStepJogIsSimulated)
{
    TheConnectionStatus().linkOffline = true;
    SetStepIndex(3);
    TheMachineState().machinePosX = 0;
    TheMachineState().machinePosZ = 0;
    Enter();
    JogSlow(0, 1);
    // Offline a step skips the line runner and goes straight into the simulated move.
    EXPECT_EQ(TheManual().state, MAN_SIM_MOVE);
    ASSERT_TRUE(StepUntilState(MAN_READY_OFFLINE, 100));
    EXPECT_EQ(TheMachineState().machinePosX, 1000);
    EXPECT_TRUE(controller->lines.isEmpty());
}

// --- positioning runner ------------------------------------------------------------------

TEST_F(ManualTest, PositioningRunnerSendsItsThreeLinesInOrder)
{
    struct Case {
        const char* what;
        const char* pre;
        const char* main;
        const char* post;
        // After a move the runner polls the axes concerned, and this is the last of those polls.
        QByteArray lastPoll;
        // Z must be polled exactly when a line before or after the main move concerns Z; the X/Y
        // and fourth axis rows must cause no "@PZ".
        bool zTraffic;
    } cases[] = {
        {"X/Y only", "", "$E81,x3000,y-4000\r", "", "@PY", false},
        {"lift, X/Y, plunge", "$E82,z-10000\r", "$E80,x5000\r", "$E82,z10000\r", "@PZ", true},
        {"fourth axis", "", "", "$E83,u9000\r", "@PU", false},
    };
    for (const Case& c : cases) {
        ManualAfresh();
        Enter();
        // The three buffers and the state are filled by hand, which tests the runner apart from
        // MoveTo. An empty buffer means that its part of the move is skipped, and the carriage
        // return belongs to the line.
        std::snprintf(TheManual().preMoveLine, MAN_LINE_SIZE, "%s", c.pre);
        std::snprintf(TheManual().mainMoveLine, MAN_LINE_SIZE, "%s", c.main);
        std::snprintf(TheManual().postMoveLine, MAN_LINE_SIZE, "%s", c.post);
        TheManual().state = MAN_MOVE;
        ASSERT_TRUE(StepUntilState(MAN_READY, 300)) << c.what;
        EXPECT_EQ(controller->Count("@PZ") > 0, c.zTraffic) << c.what;
        EXPECT_EQ(controller->lines.last(), c.lastPoll) << c.what;
        EXPECT_EQ(TheManual().jogButtonsEnabled, 1) << c.what;
        EXPECT_TRUE(Errors().empty()) << c.what;
    }
}

// --- ways in and out ---------------------------------------------------------------------

TEST_F(ManualTest, TheGuardHoodSwitchesTheOutputsOffAndStopsTheJog)
{
    Enter();
    ToggleOutput(1);
    EXPECT_TRUE(TheOutputSwitches().spindleOn);
    requests.clear();
    Steps(2);
    JogSlow(0, 1);
    Steps(70);
    // Either state can be met while a jog runs, depending on where the polling stands after these
    // ticks.
    ASSERT_TRUE(TheManual().state == MAN_JOG_POLL || TheManual().state == 15) << TheManual().state;
    controller->incoming += "\x08";  // the hood opens
    // The input is read without a tick, so the checks that follow prove that the outputs and the
    // jog react to the hood byte itself and not to a later step.
    PollMachineInput();
    EXPECT_FALSE(TheOutputSwitches().spindleOn);
    EXPECT_EQ(TheManual().state, MAN_STOP);
    ASSERT_TRUE(StepUntilState(MAN_READY, 100));
    EXPECT_TRUE(controller->lines.contains("@B"));
}

TEST_F(ManualTest, TheAngleScalingJogStepRunsTheManualTick)
{
    Zustand(ZUSTAND_PUSH, MODE_ANGLE_SCALING);
    // Manual mode itself is not on the stack here. This step of angle scaling runs the same tick
    // and brings it to READY.
    TheModes().angleScalingStep = 1;
    for (int i = 0; i < 50 && TheManual().state != MAN_READY; ++i)
        Step();
    EXPECT_EQ(TheManual().state, MAN_READY);
    EXPECT_TRUE(controller->lines.contains("@M1"));
    // Leaving keeps mode 23 running (below the request that switches the
    // outputs off).
    LeaveManual();
    EXPECT_TRUE(ModeOnStack(MODE_ANGLE_SCALING));
    EXPECT_EQ(TheManual().state, MAN_ENTRY);
}

} // namespace

namespace {

// --- move-to, zero points and keys ----------------------------------------------------

class ManualCommandsTest : public ManualTest {
protected:
    // Zero point at X 10 mm, Y 10 mm and Z -20 mm with a lift of 10 mm. The distances expected in
    // the tests below are worked out from these values unless a test sets its own.
    void SetUp() override
    {
        ManualTest::SetUp();
        RunSpindleTool().currentTool = 0;
        ParamTable[P_WLENA].value = 0;
        ParamTable[P_UX].value = 10000;
        ParamTable[P_UY].value = 10000;
        ParamTable[P_UZ].value = -20000;
        ParamTable[P_TLIFT].value = 10000;
    }
    void Place(int32_t x, int32_t y, int32_t z)
    {
        TheMachineState().machinePosX = pos[0] = x;
        TheMachineState().machinePosY = pos[1] = y;
        TheMachineState().machinePosZ = pos[2] = z;
    }
    // Turns a character buffer into a byte array, so that EXPECT_EQ compares the text and not two
    // addresses.
    static QByteArray Line(const char* l) { return QByteArray(l); }
    // Puts the action's code into the message queue and lets manual mode read it at once, without
    // the link and without a tick. An offset of 128 is the same key being let go.
    void Key(const char* action, int offset = 0)
    {
        for (int i = 0; i < KEY_ACTION_COUNT; ++i)
            if (QByteArray(kKeyActionNames[i]) == action)
                AppendMessage(TheKeyAssignments().actionTable[i] + offset);
        ManualMessageInput();
    }
    static int32_t Code(const char* action)
    {
        for (int i = 0; i < KEY_ACTION_COUNT; ++i)
            if (QByteArray(kKeyActionNames[i]) == action)
                return TheKeyAssignments().actionTable[i];
        return -1;
    }
};

TEST_F(ManualCommandsTest, MoveToLines)
{
    // The slot follows the longer way: 3000 against 4000 uses $E81, 5000 against 2000 uses $E80.
    // Code 9 works in two presses: off the zero point in X or Y it lifts and travels; once above
    // it, it goes down.
    struct Case {
        const char* what;
        int code;
        int zaxdis;
        // The lift height is UZ minus TLIFT. From -20000 a TLIFT of 10000 leads to -30000, so the
        // line is z-10000; a TLIFT of -10000 leads to -10000, so the line is z10000.
        int32_t tlift;
        int32_t x, y, z;
        const char* pre;
        const char* main;
        const char* post;
    } cases[] = {
        {"XY: |dx| not above |dy|", 1, 0, 10000, 7000, 14000, -20000, "", "$E81,x3000,y-4000\r", ""},
        {"XY: |dx| above |dy|", 1, 0, 10000, 5000, 12000, -20000, "", "$E80,x5000,y-2000\r", ""},
        {"9 first press lifts and moves XY", 9, 0, 10000, 7000, 10000, -20000, "$E82,z-10000\r", "$E80,x3000\r", ""},
        {"9 second press goes down", 9, 0, 10000, 10000, 10000, -30000, "", "", "$E82,z10000\r"},
        {"8 with ZAXDIS lifts positive", 8, 1, -10000, 0, 0, -20000, "$E82,z10000\r", "", ""},
        {"park XYZ", 5, 0, 10000, 0, 0, -20000, "", "$E80,x1000,y500\r", "$E82,z5000\r"},
    };
    ParamTable[P_PX].value = 1000;
    ParamTable[P_PY].value = 500;
    ParamTable[P_PZ].value = -15000;
    for (const Case& c : cases) {
        ManualAfresh();
        ParamTable[P_ZAXDIS].value = c.zaxdis;
        ParamTable[P_TLIFT].value = c.tlift;
        Place(c.x, c.y, c.z);
        Enter();
        // No tick follows, so the buffers still hold what MoveTo wrote and nothing has been sent.
        MoveTo(c.code);
        EXPECT_EQ(TheManual().state, MAN_MOVE) << c.what;
        EXPECT_EQ(Line(TheManual().preMoveLine), c.pre) << c.what;
        EXPECT_EQ(Line(TheManual().mainMoveLine), c.main) << c.what;
        EXPECT_EQ(Line(TheManual().postMoveLine), c.post) << c.what;
    }
}

TEST_F(ManualCommandsTest, MoveToRunsOnTheLinkAndTheGuardHoodRefuses)
{
    Place(7000, 14000, -20000);
    Enter();
    MoveTo(1);
    ASSERT_TRUE(StepUntilState(MAN_READY, 300));
    EXPECT_EQ(Moves(), QStringList{"$E81,x3000,y-4000"});
    // The move has no Z part, so Z is not polled either.
    EXPECT_EQ(controller->Count("@PZ"), 0);

    controller->lines.clear();
    ParamTable[P_X4U].value = 9000;
    MoveTo(10);
    ASSERT_TRUE(StepUntilState(MAN_READY, 300));
    EXPECT_EQ(Moves(), QStringList{"$E83,u9000"});
    EXPECT_EQ(controller->lines.last(), "@PU");

    LinkMachineStatus().guardHoodOpen = 1;
    MoveTo(1);
    // With the hood open the move is refused with error 12 and the state stays READY. The second
    // check of the same list shows that the lift adds no error of its own.
    EXPECT_EQ(Errors(), std::vector<int>{12});
    EXPECT_EQ(TheManual().state, MAN_READY);
    MoveTo(8);  // the lift is allowed
    EXPECT_EQ(Errors(), std::vector<int>{12});
    EXPECT_EQ(TheManual().state, MAN_MOVE);
}

TEST_F(ManualCommandsTest, SetZeropointStoresByItsCode)
{
    Place(1234, 5678, -9000);
    Enter();
    SetZeropoint(1);
    EXPECT_EQ(Param(P_UX), 1234);
    EXPECT_EQ(Param(P_UY), 5678);
    EXPECT_EQ(Param(P_UZ), -20000);
    EXPECT_TRUE(ZeroPointChangePending());
    // A tool beyond the ten depths stores nothing, but the common end runs.
    RunSpindleTool().currentTool = 11;
    // Clears the flag, so that the check further down proves that SetZeropoint sets it even when
    // there is no depth to store.
    ChangeSettings().Changed(false);
    int32_t depths[10];
    for (int t = 0; t < 10; ++t)
        depths[t] = Param(P_WT1 + t);
    SetZeropoint(6);
    for (int t = 0; t < 10; ++t)
        EXPECT_EQ(Param(P_WT1 + t), depths[t]);
    EXPECT_EQ(ParamsChanged(), 1);
    RunSpindleTool().currentTool = 2;
    SetZeropoint(6);
    // The depth of tool 2 lies at index 1 and is measured from the zero point: -9000 - -20000 =
    // 11000.
    EXPECT_EQ(Param(P_WT1 + 1), -9000 - -20000);
    // Outside READY nothing is stored.
    TheManual().state = 13;
    SetZeropoint(2);
    EXPECT_EQ(Param(P_UX), 1234);
}

TEST_F(ManualCommandsTest, JogKeys)
{
    ParamTable[P_ZAXDIS].value = 1;
    Enter();
    // No tick follows, so the nudge is merely prepared. ZAXDIS at 1 turns the sign: the Z plus key
    // gives z-1 here.
    Key("movezp");
    EXPECT_EQ(Line(TheManual().preMoveLine), "$L86,z-1\r");
    Key("movezp", 128);  // released before the nudge went out
    EXPECT_EQ(TheManual().state, MAN_READY);
    Key("movezm");
    Steps(2);
    Key("movezm", 128);
    ASSERT_TRUE(StepUntilState(MAN_READY, 100));
    EXPECT_EQ(Moves(), QStringList{"$L86,z1"});
    // Alt while a jog key is held restarts the jog fast once READY, with the
    // held key's continuous line at once.
    ParamTable[P_ZAXDIS].value = 0;
    controller->lines.clear();
    Key("movexp");
    Steps(2);
    Key("alt");
    // The slow jog has to stop before the fast one can start, and the restart comes from the
    // message input, so both are driven in turn until a line of slot 80 appears.
    for (int i = 0; i < 100 && controller->Count("$L80") == 0; ++i) {
        Step();
        ManualMessageInput();
    }
    // Slot 84 is the slow X jog, slot 80 the fast one. The fast line goes straight to the endless
    // distance, without a second nudge.
    EXPECT_EQ(Moves().mid(0, 2), (QStringList{"$L84,x1", "$L80,x9999999"}));
    Key("movexp", 128);
    Key("alt", 128);
    EXPECT_FALSE(TheKeyState().altHeld);
}

TEST_F(ManualCommandsTest, AStartKeyDuringAMoveWaitsAndEndsManualModeOnce)
{
    Place(0, 0, -20000);
    Enter();
    MoveTo(1);
    Step();
    Key("start");
    EXPECT_EQ(TheModes().currentMode, MODE_MANUAL);
    // The key must not end the mode while the machine moves. The loop goes on until the move is
    // over and the waiting key takes effect.
    for (int i = 0; i < 300 && TheModes().currentMode == MODE_MANUAL; ++i) {
        Step();
        ManualMessageInput();
    }
    EXPECT_FALSE(ModeOnStack(MODE_MANUAL));
    // The start message is left in the queue for the main window, and exactly once: the next read
    // finds the queue empty.
    EXPECT_EQ(PopMessage(), Code("start"));
    EXPECT_EQ(PopMessage(), 0);
}

TEST_F(ManualCommandsTest, ActionKeys)
{
    Place(3000, 4000, -20000);
    Enter();
    Key("set0xy");
    EXPECT_EQ(Param(P_UX), 3000);
    EXPECT_EQ(Param(P_UY), 4000);
    Key("setdist1m");
    EXPECT_EQ(GetStepIndex(), 3);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->stepItem, 3);
    Key("setdist");
    EXPECT_EQ(GetStepIndex(), 4);
    // Plays an operator picking the item at index 9. The key goes on from the panel's item and not
    // from the last index it set, and from 9 it wraps round to 0.
    view->stepItem = 9;
    Key("setdist");
    EXPECT_EQ(GetStepIndex(), 0);
    Key("spindle");
    EXPECT_EQ(view->spindleToggles, 1);
    LinkMachineStatus().guardHoodOpen = 1;
    Key("spindle");
    EXPECT_EQ(view->spindleToggles, 1);
}

} // namespace

namespace {

// --- the controller's key messages, zero points and moves of every code -------------------

// Key messages come as the controller sends them: a message line read by the
// tick's link poll, taken by the main window's key timer every 50 ms.
class ControllerKeysTest : public ManualCommandsTest {
protected:
    void SetUp() override
    {
        ManualCommandsTest::SetUp();
        // Codes as a key file gives them: every one a message number the link takes.
        for (int i = 0; i < KEY_ACTION_SLOTS; ++i)
            TheKeyAssignments().actionTable[i] = 10 + i;
        ParamTable[P_PX].value = 1000;
        ParamTable[P_PY].value = 500;
        ParamTable[P_PZ].value = -15000;
        ParamTable[P_X4U].value = 9000;
    }
    // Sends the number as three digits, for example "=120", lets one tick read it and then runs
    // the key handling directly instead of waiting for the next 50 ms.
    void Message(int32_t number)
    {
        controller->incoming += "=" + QByteArray::number(number).rightJustified(3, '0') + "\r";
        Step();
        RunModeKeys(KeyPath::Full);
    }
    void Press(const char* action, int offset = 0) { Message(Code(action) + offset); }
    // Played time in ticks of 10 ms, with the key timer every fifth.
    void KeyTimerSteps(int n)
    {
        for (int i = 0; i < n; ++i) {
            Step();
            // keyTicks runs on between calls, so single-tick calls in a loop still reach every
            // fifth tick. Outside manual mode no keys are taken, which leaves the queue for the
            // test to examine.
            if (++keyTicks % 5 == 0 && TheModes().currentMode == MODE_MANUAL)
                RunModeKeys(KeyPath::Full);
        }
    }
    // Looks before it steps, so it returns at once if the mode is READY already. It gives false
    // when the mode has ended or the limit is reached.
    bool KeyTimerUntilReady(int limit = 300)
    {
        for (int i = 0; i < limit; ++i) {
            if (TheManual().state == MAN_READY && TheModes().currentMode == MODE_MANUAL)
                return true;
            KeyTimerSteps(1);
        }
        return false;
    }
    void PlaceU(int32_t u) { TheMachineState().machinePosU = pos[3] = u; }

    int keyTicks = 0;
};

TEST_F(ControllerKeysTest, ActionKeysStoreAndMoveFromReady)
{
    struct Case {
        const char* action;
        int tool;  // in the spindle
        // Parameters with the value they must have afterwards. Some rows list neighbours that must
        // stay as they were, such as P_PY 500 after "setparkx".
        std::vector<std::pair<int, int32_t>> stored;
        // Worked from the positions below: "set0z" makes UZ -25000, so the lift goes to -35000 and
        // the line is z-10000. "setmaxz" leaves UZ at -20000, so the lift goes to -30000 and the
        // line is z-5000. "moveparkxy" is 1000 - 3000 and 500 - 4000, and as Y is the longer way
        // it uses slot 81.
        QStringList moves;
    };
    // At X 3000, Y 4000, Z -25000, U 7000; zero point 10000, 10000, -20000;
    // park position 1000, 500, -15000; the lift 10 mm above the zero point.
    const Case cases[] = {
        {"set0z", 0, {{P_UZ, -25000}}, {"$E82,z-10000"}},
        {"setmaxz", 0, {{P_MZ, -25000}}, {"$E82,z-5000"}},
        {"setz", 2, {{P_WT1 + 1, -5000}}, {"$E82,z-5000"}},
        {"setparkxy", 0, {{P_PX, 3000}, {P_PY, 4000}, {P_PZ, -15000}}, {}},
        {"setparkx", 0, {{P_PX, 3000}, {P_PY, 500}}, {}},
        {"setparky", 0, {{P_PX, 1000}, {P_PY, 4000}}, {}},
        {"setparkz", 0, {{P_PZ, -25000}, {P_PX, 1000}}, {}},
        {"set0x", 0, {{P_UX, 3000}, {P_UY, 10000}}, {}},
        {"set0y", 0, {{P_UX, 10000}, {P_UY, 4000}}, {}},
        {"set04", 0, {{P_X4U, 7000}}, {}},
        {"moveparkxyz", 0, {}, {"$E81,x-2000,y-3500", "$E82,z10000"}},
        {"moveparkxy", 0, {}, {"$E81,x-2000,y-3500"}},
        {"moveparkx", 0, {}, {"$E80,x-2000"}},
        {"moveparky", 0, {}, {"$E81,y-3500"}},
        {"moveparkz", 0, {}, {"$E82,z10000"}},
        {"move0xy", 0, {}, {"$E80,x7000,y6000"}},
        {"move0x", 0, {}, {"$E80,x7000"}},
        {"move0y", 0, {}, {"$E81,y6000"}},
        {"move04", 0, {}, {"$E83,u2000"}},
    };
    Place(3000, 4000, -25000);
    PlaceU(7000);
    Enter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // The row before may have stored new values, so they are set again. The position needs no
        // reset, because the played moves do not change it.
        ParamTable[P_UX].value = ParamTable[P_UY].value = 10000;
        ParamTable[P_UZ].value = -20000;
        ParamTable[P_PX].value = 1000;
        ParamTable[P_PY].value = 500;
        ParamTable[P_PZ].value = -15000;
        ParamTable[P_X4U].value = 9000;
        RunSpindleTool().currentTool = c.tool;
        controller->lines.clear();
        Press(c.action);
        ASSERT_TRUE(KeyTimerUntilReady());
        for (const auto& [param, value] : c.stored)
            EXPECT_EQ(Param(param), value) << param;
        EXPECT_EQ(Moves(), c.moves);
        EXPECT_EQ(PopMessage(), 0);
    }
}

TEST_F(ControllerKeysTest, TheMisterKeyTogglesTheCoolantBoxUnlessTheHoodIsOpen)
{
    Enter();
    ASSERT_TRUE(view);
    Press("mister");
    EXPECT_EQ(view->coolantToggles, 1);
    LinkMachineStatus().guardHoodOpen = 1;
    Press("mister");
    EXPECT_EQ(view->coolantToggles, 1);
    EXPECT_EQ(view->spindleToggles, 0);
}

// The machine's start and homing inputs (messages 550, 551, 552) and the torch
// key 555 end manual mode once nothing moves, and stay for the main window.
TEST_F(ControllerKeysTest, ControllerMessagesThatEndManualModeWaitForTheMoveToEnd)
{
    for (int32_t message : {550, 551, 552, 555}) {
        SCOPED_TRACE(message);
        ManualAfresh();
        ClearMessages();
        Place(0, 0, -20000);
        Enter();
        MoveTo(1);
        Message(message);
        EXPECT_EQ(TheModes().currentMode, MODE_MANUAL);
        for (int i = 0; i < 300 && TheModes().currentMode == MODE_MANUAL; ++i)
            KeyTimerSteps(1);
        EXPECT_FALSE(ModeOnStack(MODE_MANUAL));
        // The whole move and no "@B": the message waited for the end and did not cut the move
        // short.
        EXPECT_EQ(Moves(), QStringList{"$E81,x10000,y10000"});
        EXPECT_EQ(PopMessage(), message);
        EXPECT_EQ(PopMessage(), 0);
    }
}

TEST_F(ControllerKeysTest, TheStopKeyStopsAMoveAndAtRestEndsManualMode)
{
    Place(3000, 4000, -25000);
    Enter();
    MoveTo(5);
    Step();
    Press("stop");
    ASSERT_TRUE(KeyTimerUntilReady());
    EXPECT_TRUE(controller->lines.contains("@B"));
    EXPECT_EQ(TheModes().currentMode, MODE_MANUAL);
    // The stop key was used up by stopping the move, so it does not reach the main window as well.
    EXPECT_EQ(PopMessage(), 0);
    // At rest the stop key goes to the main window, after manual mode.
    Press("stop");
    EXPECT_FALSE(ModeOnStack(MODE_MANUAL));
    EXPECT_EQ(PopMessage(), Code("stop"));
}

TEST_F(ControllerKeysTest, TheHandwheelsStopKeyStopsAPositioningMove)
{
    TheKeyState().handwheelPresent = true;
    Place(3000, 4000, -25000);
    Enter();
    MoveTo(5);
    Steps(2);
    // Makes sure that a positioning move is really under way; otherwise the stop event would be
    // tested at rest.
    ASSERT_GE(TheManual().state, MAN_MOVE);
    ASSERT_LE(TheManual().state, MAN_MOVE_END);
    TheKeyState().handwheelInput.stopEvent = true;
    RunModeKeys(KeyPath::Full);
    // The event is cleared when it is handled, so a single press cannot stop a later move too.
    EXPECT_FALSE(TheKeyState().handwheelInput.stopEvent);
    ASSERT_TRUE(KeyTimerUntilReady());
    EXPECT_TRUE(controller->lines.contains("@B"));
    TheKeyState().handwheelPresent = false;
}

// Torch height control: 555 and 556 move the torch up and down until 811 and
// 812 end it.
TEST_F(ControllerKeysTest, TorchKeysMoveZUntilTheirEndMessage)
{
    // With torch height control on and ZHKENA at 2 the message 555 moves the torch. In the test of
    // the ending messages, which sets neither, the same number ends manual mode.
    LinkMachineStatus().torchHeightControlOn = true;
    ParamTable[P_ZHKENA].value = 2;
    Enter();
    Message(555);
    KeyTimerSteps(80);  // past the nudge: running on
    EXPECT_EQ(Moves().value(0), QStringLiteral("$L86,z1"));
    EXPECT_NE(TheManual().state, MAN_READY);
    Message(811);
    ASSERT_TRUE(KeyTimerUntilReady());
    EXPECT_TRUE(controller->lines.contains("@B"));
    EXPECT_EQ(TheModes().currentMode, MODE_MANUAL);

    controller->lines.clear();
    Message(556);
    KeyTimerSteps(80);
    EXPECT_EQ(Moves().value(0), QStringLiteral("$L86,z-1"));
    Message(812);
    ASSERT_TRUE(KeyTimerUntilReady());
    EXPECT_TRUE(controller->lines.contains("@B"));
    LinkMachineStatus().torchHeightControlOn = false;
}

TEST_F(ManualCommandsTest, SetZeropointCodesStoreTheirPositionsAndLogThem)
{
    // Code 13 moves the lower corner and keeps the size of the area: the width 100000 is added to
    // 3000 and the height 50000 to 4000, giving 103000 and 54000. Code 14 sets the upper corner
    // and leaves the lower one alone. Code 8 stores the park position without its Z.
    struct Case {
        int code;
        const char* log;
        std::vector<std::pair<int, int32_t>> stored;
        // Whether storing is followed by a lift. Codes 0 and 20 store the same three values and
        // differ in just this.
        bool lifts;
    };
    // At X 3000, Y 4000, Z -25000, U 7000; the work area 1000/2000 to 101000/52000.
    const Case cases[] = {
        {13, "SetWorkpieceArea bl", {{P_NX, 3000}, {P_NY, 4000}, {P_MX, 103000}, {P_MY, 54000}}, false},
        {14, "SetWorkpieceArea ur", {{P_NX, 1000}, {P_NY, 2000}, {P_MX, 3000}, {P_MY, 4000}}, false},
        {5, "SetParkPosition", {{P_PX, 3000}, {P_PY, 4000}, {P_PZ, -25000}}, false},
        {8, "SetParkPosition", {{P_PX, 3000}, {P_PY, 4000}, {P_PZ, -15000}}, false},
        {9, "SetParkPositionZ", {{P_PX, 1000}, {P_PZ, -25000}}, false},
        {11, "SetParkPositionX", {{P_PX, 3000}, {P_PY, 500}}, false},
        {12, "SetParkPositionY", {{P_PX, 1000}, {P_PY, 4000}}, false},
        {10, "SetZeropoint4", {{P_X4U, 7000}}, false},
        {7, "SetMaxZ", {{P_MZ, -25000}}, true},
        {20, "SetZeropointXYZ", {{P_UX, 3000}, {P_UY, 4000}, {P_UZ, -25000}}, false},
        {24, "SetZeropointZ", {{P_UX, 10000}, {P_UZ, -25000}}, false},
        {0, "SetZeropointXYZ", {{P_UX, 3000}, {P_UY, 4000}, {P_UZ, -25000}}, true},
    };
    StartLog();
    // Without this flag the request for writing the parameters, checked below, would have no
    // reason to appear.
    LinkMachineStatus().controllerHoldsParameters = 1;
    Place(3000, 4000, -25000);
    TheMachineState().machinePosU = pos[3] = 7000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        ManualAfresh();
        ParamTable[P_NX].value = 1000;
        ParamTable[P_NY].value = 2000;
        ParamTable[P_MX].value = 101000;
        ParamTable[P_MY].value = 52000;
        ParamTable[P_PX].value = 1000;
        ParamTable[P_PY].value = 500;
        ParamTable[P_PZ].value = -15000;
        ParamTable[P_UX].value = ParamTable[P_UY].value = 10000;
        ParamTable[P_UZ].value = -20000;
        Enter();
        // Drops the position query made at entry, so that the first request seen below comes from
        // SetZeropoint.
        requests.clear();
        const qsizetype logged = Log().size();
        SetZeropoint(c.code);
        for (const auto& [param, value] : c.stored)
            EXPECT_EQ(Param(param), value) << param;
        EXPECT_EQ(TheManual().state, c.lifts ? MAN_MOVE : MAN_READY);
        EXPECT_TRUE(Log().mid(logged).contains(QByteArray("(") + c.log + ")"));
        // The controller that keeps a parameter set of its own is sent the new values.
        for (int i = 0; i < 5 && requests.empty(); ++i)
            Step();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.front(), int32_t(CMD_WRITE_SPECIAL_PARAMETERS));
        ASSERT_TRUE(StepUntilState(MAN_READY, 300));
    }
    LinkMachineStatus().controllerHoldsParameters = 0;
}

// The zero point Z with tool-length measurement: the job's tool becomes the
// reference tool and the surface-block height follows its length.
TEST_F(ManualCommandsTest, ZeroPointZTakesTheJobsToolAsReferenceAndItsLengthForTheBlock)
{
    ParamTable[P_WLNULL].value = 1;
    ParamTable[P_WLDONE].value = 1;
    // The lengths start with tool 1, so tool 3 is at index 2.
    ParamTable[P_WLEN1 + 2].value = 40000;
    ParamTable[P_WLENR].value = 0;
    ParamTable[P_SURBL2].value = 0;
    SelectToolQuiet(3);
    Place(3000, 4000, -25000);
    Enter();
    SetZeropoint(24);
    EXPECT_EQ(Param(P_UZ), -25000);
    EXPECT_EQ(Param(P_WLENR), 3);
    // The block height is the new zero point minus the tool length: -25000 - 40000 = -65000.
    EXPECT_EQ(Param(P_SURBL2), -25000 - 40000);
    // A tool without a length leaves the height as it was.
    ParamTable[P_WLEN1 + 2].value = 0;
    TheMachineState().machinePosZ = pos[2] = -26000;
    SetZeropoint(24);
    EXPECT_EQ(Param(P_UZ), -26000);
    EXPECT_EQ(Param(P_SURBL2), -65000);
    SelectToolQuiet(0);
}

TEST_F(ManualCommandsTest, MoveToLinesOfTheOtherCodes)
{
    // Z goes before or after X and Y by its direction: away from the work first, towards it last.
    // The zero point is 15000 towards the work, so Z follows; park Z at -40000 is 5000 away from
    // it, so its line is sent first.
    struct Case {
        const char* what;
        int code;
        bool hoodOpen;
        QStringList moves;
    };
    // At X 3000, Y 4000, Z -35000: the zero point 10000, 10000, -20000, the
    // park position 1000, 500, -40000.
    const Case cases[] = {
        {"zero point XYZ: X/Y, then Z down", 0, false, {"$E80,x7000,y6000", "$E82,z15000"}},
        {"zero point X", 2, false, {"$E80,x7000"}},
        {"zero point Y", 3, false, {"$E81,y6000"}},
        {"zero point Z", 4, false, {"$E82,z15000"}},
        {"park XY", 6, false, {"$E81,x-2000,y-3500"}},
        {"park Z lifts first", 7, false, {"$E82,z-5000"}},
        {"park X", 11, false, {"$E80,x-2000"}},
        {"park Y", 12, false, {"$E81,y-3500"}},
        {"an empty move", 13, false, {}},
        {"the lift with the hood open goes slowly", 8, true, {"$E85,z5000"}},
    };
    ParamTable[P_PX].value = 1000;
    ParamTable[P_PY].value = 500;
    ParamTable[P_PZ].value = -40000;
    ParamTable[P_HAUBESCHNELL].value = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ManualAfresh();
        LinkMachineStatus().guardHoodOpen = 0;
        Place(3000, 4000, -35000);
        Enter();
        // Opened after entry, so it is the move that meets the open hood. The lift then uses $E85
        // in place of $E82.
        LinkMachineStatus().guardHoodOpen = c.hoodOpen;
        MoveTo(c.code);
        // Even code 13, which has no lines to send, passes through the move state and comes back
        // to READY through the runner.
        EXPECT_EQ(TheManual().state, MAN_MOVE);
        ASSERT_TRUE(StepUntilState(MAN_READY, 300));
        EXPECT_EQ(Moves(), c.moves);
        EXPECT_TRUE(Errors().empty());
    }
    LinkMachineStatus().guardHoodOpen = 0;
}

// Offline a move is played on the shown positions: Z away from the work
// first, then X and Y together, then Z towards the work, then the fourth
// axis, 50 micrometres a tick; nothing goes to the controller.
TEST_F(ManualCommandsTest, OfflineMovesArePlayedAxisByAxis)
{
    struct Case {
        const char* what;
        int code;
        int32_t z;
        bool has4th;
        const char* order;  // the axes in the order they moved
        int32_t end[4];
    };
    const Case cases[] = {
        {"lift first", 0, -5000, false, "ZXY", {10000, 10000, -20000, 7000}},
        {"plunge last", 0, -30000, false, "XYZ", {10000, 10000, -20000, 7000}},
        {"fourth axis", 10, -20000, true, "U", {3000, 4000, -20000, 9000}},
    };
    ParamTable[P_X4U].value = 9000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TheConnectionStatus().linkOffline = true;
        TheMachineState().has4thAxis = c.has4th;
        ManualAfresh();
        Place(3000, 4000, c.z);
        TheMachineState().machinePosU = 7000;
        Enter();
        controller->lines.clear();
        MoveTo(c.code);
        EXPECT_EQ(TheManual().state, MAN_SIM_MOVE);
        const int32_t start[4] = {3000, 4000, c.z, 7000};
        QString order;
        bool endDisabled = false, busy = false;
        // The longest row takes about 440 ticks, 15000 / 50 for Z and 7000 / 50 for X and Y
        // together, so the limit of 1000 is reached just when the move hangs.
        for (int i = 0; i < 1000 && TheManual().state != MAN_READY_OFFLINE; ++i) {
            Step();
            const int32_t now[4] = {TheMachineState().machinePosX, TheMachineState().machinePosY,
                                    TheMachineState().machinePosZ, TheMachineState().machinePosU};
            for (int a = 0; a < 4; ++a) {
                const QChar letter = QLatin1Char("XYZU"[a]);
                // An axis is noted when it first leaves its start. X and Y start in the same tick
                // and are read in axis order, hence "XY" for their common move.
                if (now[a] != start[a] && !order.contains(letter))
                    order += letter;
            }
            // The End button is off and the machine busy just while the move runs, so both are
            // collected over the ticks and checked afterwards.
            endDisabled = endDisabled || !view->endEnabled;
            busy = busy || TheConnectionStatus().machineBusy;
        }
        EXPECT_EQ(TheManual().state, MAN_READY_OFFLINE);
        EXPECT_EQ(order, QString::fromLatin1(c.order));
        EXPECT_EQ(TheMachineState().machinePosX, c.end[0]);
        EXPECT_EQ(TheMachineState().machinePosY, c.end[1]);
        EXPECT_EQ(TheMachineState().machinePosZ, c.end[2]);
        EXPECT_EQ(TheMachineState().machinePosU, c.end[3]);
        EXPECT_TRUE(endDisabled);
        EXPECT_TRUE(busy);
        // The button and the busy flag are put back in the ticks after READY is reached.
        Steps(2);
        EXPECT_TRUE(view->endEnabled);
        EXPECT_FALSE(TheConnectionStatus().machineBusy);
        EXPECT_TRUE(Moves().isEmpty()) << Moves().join(' ').toStdString();
    }
    TheMachineState().has4thAxis = false;
}

TEST_F(ManualCommandsTest, OfflineMovesTakeFiftyMicrometresATick)
{
    TheConnectionStatus().linkOffline = true;
    Place(9000, 10000, -20000);
    Enter();
    MoveTo(2);
    int ticks = 0;
    int32_t last = 9000;
    while (TheManual().state != MAN_READY_OFFLINE && ticks < 100) {
        Step();
        ++ticks;
        EXPECT_LE(TheMachineState().machinePosX - last, 50);
        last = TheMachineState().machinePosX;
    }
    EXPECT_EQ(TheMachineState().machinePosX, 10000);
    // 1000 micrometres at no more than 50 a tick need at least 20 ticks.
    EXPECT_GE(ticks, 20);
}

} // namespace

namespace {

// A start key that waits for the move's end does not hold up the keys behind
// it: the stop key still stops the move at once, and the start waits no more,
// so that nothing starts once the stopped move has come to rest.
TEST_F(ControllerKeysTest, AStopKeyAfterAWaitingStartKeyStopsTheMoveAndDropsTheStart)
{
    for (int32_t start : {Code("start"), Code("reference"), 550, 551, 552}) {
        SCOPED_TRACE(start);
        ManualAfresh();
        ClearMessages();
        // The move lasts longer than the 300 ticks KeyTimerUntilReady allows, so READY can be
        // reached just through the stop and not because the move happened to end.
        controller->motionTicks = 1000;
        Place(0, 0, -20000);
        Enter();
        MoveTo(1);
        Message(start);
        // Ten ticks hold two runs of the key timer, in which the start key is found and has to
        // wait.
        KeyTimerSteps(10);
        Press("stop");
        ASSERT_TRUE(KeyTimerUntilReady());
        EXPECT_TRUE(controller->lines.contains("@B"));
        // Four more runs of the key timer at rest: a start that was still waiting would end manual
        // mode here.
        KeyTimerSteps(20);
        EXPECT_EQ(TheModes().currentMode, MODE_MANUAL);
        EXPECT_EQ(PopMessage(), 0);
    }
}

} // namespace

namespace {

// Runs the controller key tests with the torch keys enabled, so 555 and 556 jog Z.
class TorchKeysTest : public ControllerKeysTest {
protected:
    void SetUp() override
    {
        ControllerKeysTest::SetUp();
        LinkMachineStatus().torchHeightControlOn = true;
        ParamTable[P_ZHKENA].value = 2;
    }
    void TearDown() override
    {
        LinkMachineStatus().torchHeightControlOn = false;
        ControllerKeysTest::TearDown();
    }
    // Waits for a motion line to appear among those sent since the list was last cleared. A line
    // that is already there counts at once.
    bool KeyTimerUntilMove(const char* line, int limit = 300)
    {
        for (int i = 0; i < limit; ++i) {
            if (Moves().contains(QString::fromLatin1(line)))
                return true;
            KeyTimerSteps(1);
        }
        return false;
    }
};

// Down while the torch goes up: the up move stops and, once it has, the torch
// goes down until its key is let go.
TEST_F(TorchKeysTest, DownWhileGoingUpTurnsTheTorchRound)
{
    Enter();
    Message(555);
    KeyTimerSteps(80);  // past the nudge: running on
    Message(556);
    ASSERT_TRUE(KeyTimerUntilMove("$L86,z-1"));
    // The stop has to come between the two directions. The down nudge goes out once the up move
    // has come to rest.
    EXPECT_EQ(Moves().mid(0, 3), (QStringList{"$L86,z1", "$L86,z9999999", "@B"}));
    KeyTimerSteps(80);
    Message(812);
    ASSERT_TRUE(KeyTimerUntilReady());
    // One stop for the change of direction and one for letting the key go.
    EXPECT_EQ(Moves().count(QStringLiteral("@B")), 2);
    EXPECT_EQ(TheModes().currentMode, MODE_MANUAL);
}

// A torch key while a move to the zero point runs moves the torch once the
// move has ended, and manual mode goes on; let go before that, it moves nothing.
TEST_F(TorchKeysTest, ATorchKeyDuringAMoveActsOnceTheMoveHasEnded)
{
    for (bool letGoEarly : {false, true}) {
        SCOPED_TRACE(letGoEarly);
        ManualAfresh();
        ClearMessages();
        Place(0, 0, -20000);
        Enter();
        MoveTo(1);
        Message(555);
        if (letGoEarly)
            Message(811);
        ASSERT_TRUE(KeyTimerUntilReady());
        // Gives the key timer four runs, enough for the waiting key to start its nudge, or to show
        // that nothing starts.
        KeyTimerSteps(20);
        EXPECT_EQ(TheModes().currentMode, MODE_MANUAL);
        EXPECT_EQ(Moves().contains(QStringLiteral("$L86,z1")), !letGoEarly);
        // Ends the jog in the first pass. In the second it is a repeated end message, which must
        // neither move anything nor end the mode.
        Message(811);
        ASSERT_TRUE(KeyTimerUntilReady());
        EXPECT_EQ(TheModes().currentMode, MODE_MANUAL);
        EXPECT_EQ(PopMessage(), 0);
    }
}

} // namespace

namespace {

// Held with shift or alt a key is another action: the key file gives it its
// code plus 2000 or 1000.
TEST_F(ControllerKeysTest, ShiftAndAltMakeOtherActionsOfAKey)
{
    QBuffer file;
    // Key 120 gets two actions: 2000 + 120 with shift sets the zero point, 1000 + 120 with alt
    // sets the park position.
    file.setData("set0xy=2120\nsetparkxy=1120\n");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ReadKeyAssignments(file);
    Place(3000, 4000, -25000);
    Enter();
    // Without shift or alt the number matches neither entry, so both stored positions stay as they
    // were.
    Message(120);
    EXPECT_EQ(Param(P_UX), 10000);
    EXPECT_EQ(Param(P_PX), 1000);
    Press("shift");
    Message(120);
    EXPECT_EQ(Param(P_UX), 3000);
    EXPECT_EQ(Param(P_UY), 4000);
    EXPECT_EQ(Param(P_PX), 1000);
    Press("shift", 128);
    // Put back to the old value, so that a zero point stored by mistake after shift is let go
    // would be noticed.
    ParamTable[P_UX].value = 10000;
    Message(120);
    EXPECT_EQ(Param(P_UX), 10000);
    Press("alt");
    Message(120);
    EXPECT_EQ(Param(P_PX), 3000);
    EXPECT_EQ(Param(P_PY), 4000);
    EXPECT_EQ(Param(P_UX), 10000);
    Press("alt", 128);
    EXPECT_FALSE(TheKeyState().altHeld);
    EXPECT_FALSE(TheKeyState().shiftHeld);
    EXPECT_EQ(TheManual().state, MAN_READY);
}

} // namespace

namespace {

// A torch key that waits for a move's end is gone with the run a limit switch
// ends: the next time manual mode is READY the torch stays where it is.
TEST_F(TorchKeysTest, AKeyWaitingInARunThatEndedStartsNothingInTheNext)
{
    // Keeps the move running long enough for the limit switch to arrive in the middle of it, with
    // the torch key still waiting.
    controller->motionTicks = 1000;
    Place(0, 0, -20000);
    Enter();
    MoveTo(1);
    Message(556);
    // The status comes in over the link here and is read by the tick. Status 35 ends the mode with
    // error 235.
    controller->incoming += "*035\r";  // a limit switch
    for (int i = 0; i < 50 && TheModes().currentMode == MODE_MANUAL; ++i)
        KeyTimerSteps(1);
    ASSERT_NE(TheModes().currentMode, MODE_MANUAL);
    EXPECT_EQ(Errors(), std::vector<int>{235});
    // The played controller still holds the move that was broken off. Its busy flag and scheduled
    // events are cleared, or the old end event would turn up in the second run.
    controller->busy = false;
    controller->later.clear();
    controller->motionTicks = 5;
    Enter();
    MoveTo(2);  // a move that ends: the machine is idle again
    ASSERT_TRUE(KeyTimerUntilReady());
    // Ten runs of the key timer in READY, in which a torch key left over from the first run would
    // start a Z jog.
    KeyTimerSteps(50);
    // Enter cleared the list, so it holds the second run alone: the move to the zero point X and
    // no $L86 line.
    EXPECT_EQ(Moves(), QStringList{"$E80,x10000"});
    EXPECT_EQ(TheManual().state, MAN_READY);
}

} // namespace
