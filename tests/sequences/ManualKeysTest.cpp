// Manual mode's keyboard stages against recorded actions: the layouts by
// keypad type, the screen orientation, the latch, the log lines and what a
// key leaves for its release.
#include <gtest/gtest.h>

#include <QStringList>

#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/VirtualKeys.h"
#include "core/WorkOffsets.h"
#include "files/KeypadKeys.h"
#include "link/LinkState.h"
#include "sequences/manual/ManualKeys.h"

namespace {

// Test double for ManualKeyActions: an action call becomes one text entry in `calls`, so a test
// checks order, arguments and unwanted extra calls with a single string comparison. Log lines go
// to a separate list, because a key may log without acting.
class Recorder : public ManualKeyActions {
public:
    QStringList calls, log;
    // The answer JobStartPossible gives the stages. Clear leaves it alone, so a test that sets it
    // to false keeps it false until its end.
    bool startPossible = true;
    void Jog(int axis, int positive, bool fast) override
    {
        // Axis, sign and speed are part of the text: axis 1 with a nonzero `positive` and `fast`
        // false reads "Jog 1+ slow". Expected strings in the tables must match this spelling
        // exactly.
        calls << QStringLiteral("Jog %1%2 %3").arg(axis).arg(positive ? '+' : '-').arg(fast ? "fast" : "slow");
    }
    void JogDiagonal(int quadrant, bool fast) override
    {
        calls << QStringLiteral("Diagonal %1 %2").arg(quadrant).arg(fast ? "fast" : "slow");
    }
    void MoveTo(int code) override { calls << QStringLiteral("MoveTo %1").arg(code); }
    void SetZeropoint(int code) override { calls << QStringLiteral("SetZeropoint %1").arg(code); }
    void ZeroFollowUp() override { calls << QStringLiteral("FollowUp"); }
    void StopMan() override { calls << QStringLiteral("StopMan"); }
    void StopManKey() override { calls << QStringLiteral("StopManKey"); }
    void ToggleSpindle() override { calls << QStringLiteral("Spindle"); }
    void ToggleCoolant() override { calls << QStringLiteral("Coolant"); }
    void ExitPanel() override { calls << QStringLiteral("Exit"); }
    // A query, not an action, so it leaves no entry in `calls`.
    bool JobStartPossible() override { return startPossible; }
    void HandOverJobStart() override { calls << QStringLiteral("JobStart"); }
    void HandOverHoming() override { calls << QStringLiteral("Homing"); }
    void SetStepEntry(int entry) override { calls << QStringLiteral("Step %1").arg(entry); }
    void OpenHelp(const QString& letter) override { calls << QStringLiteral("Help ") + letter; }
    void Log(const QString& line) override
    {
        // This line is dropped so that the expected logs need to list only what a key itself
        // writes.
        if (line != QLatin1String("FormKeyDown"))
            log << line;
    }
};

class KeysTest : public ::testing::Test {
protected:
    Recorder act;
    // Handed to the stages below and changed by them: a test sets `latch` to choose the fast or
    // alternate function and reads it back after a key. Both flags must stay declared before
    // `stages`, since members are initialised in declaration order.
    bool latch = false, noStop = false;
    ManualKeyStages stages{act, latch, noStop};
    ManualKeyContext c;

    // The loaded keypad codes are not part of the fixture and would outlast a test that loads
    // another type, so each test starts from type 0.
    void SetUp() override { SetDefaultKeypadKeys(0); }

    // A key-down as the panel passes it: the layout stage, then the key-down
    // stage. Returns the key as the focused control would get it.
    uint16_t Press(uint16_t key)
    {
        // True from the layout stage means the key is used up: the key-down stage must not see it
        // as well, or one press could act twice. The 0 stands for nothing left to pass on.
        if (stages.LayoutStage(key, c))
            return 0;
        stages.KeyDownStage(key, c);
        return key;
    }
    void Release(uint16_t key) { stages.KeyUpStage(key, c); }
    // Empties only the recordings. The latch, the context and whatever the stages remember of a
    // held key stay, so a test can clear between press and release.
    void Clear()
    {
        act.calls.clear();
        act.log.clear();
    }
};

struct LayoutCase {
    // `to` is the screen orientation. It turns directions, not key codes: with the fallback layout
    // VK_UP jogs axis 1 at 0 but axis 0 at 1.
    int keypad, to;
    bool latch;
    uint16_t key;
    const char* calls;  // joined by "; "
    // The keypad's name, the decimal key code and the text run together without a separator:
    // VK_INSERT is 45, so "454.Achse" is 45 followed by "4.Achse".
    const char* log;    // joined by "|"
};

TEST_F(KeysTest, LayoutsMapKeysByOrientationAndLatch)
{
    // Diagonal quadrants count from 0 for +X +Y through 1 for -X +Y to 2 for -X -Y. VK_PRIOR gives
    // quadrant 0 at orientation 0, 3 at 1 and 2 at 2. In these rows setting a zero point is
    // followed by FollowUp, while storing the park position, code 5, is not. Exit, homing and job
    // start log their line twice.
    const LayoutCase cases[] = {
        // Fallback: no log line; TO rotates the cursor block.
        {0, 0, false, VK_UP, "Jog 1+ slow", ""},
        {0, 1, false, VK_UP, "Jog 0+ slow", ""},
        {0, 1, false, VK_LEFT, "Jog 1+ slow", ""},
        {0, 1, false, VK_PRIOR, "Diagonal 3 slow", ""},
        {0, 2, false, VK_RIGHT, "Jog 0- slow", ""},
        {0, 0, false, VK_INSERT, "Jog 3+ slow", ""},
        {0, 0, true, 'N', "MoveTo 1", ""},
        {2, 0, false, 'S', "Spindle", ""},
        // Brannow.
        {1, 0, false, VK_PRIOR, "Diagonal 0 slow", "Brannow Keypad 33+X +Y langsam fahren rechts"},
        {1, 0, true, VK_LEFT, "Jog 0- fast", "Brannow Keypad 37X schnell fahren links"},
        {1, 1, false, VK_INSERT, "Jog 3- slow", "Brannow Keypad 454.Achse langsam fahren links"},
        {1, 0, false, 'X', "MoveTo 2", "Brannow Keypad 88Nullfahren X"},
        {1, 0, true, 'X', "SetZeropoint 2; FollowUp", "Brannow Keypad 88Nullsetzen X"},
        {1, 0, false, VK_SPACE, "", "Brannow Keypad "},
        {1, 0, false, VK_F1 + 2, "", "Brannow Keypad "},
        {1, 0, true, VK_F1 + 2, "SetZeropoint 5", "Brannow Keypad 114Parkposition setzen"},
        {1, 0, false, 'E', "Exit", "Brannow Keypad 69Exit Manuell fahren|Brannow Keypad 69Exit Manuell fahren"},
        // Numeric keypad.
        {3, 0, false, VK_NUMPAD0 + 6, "Jog 0+ slow", "Numeric Keypad 102X langsam fahren rechts"},
        {3, 0, false, VK_NUMPAD0 + 8, "Jog 1+ slow", "Numeric Keypad 104Y langsam fahren hoch"},
        {3, 2, false, VK_PRIOR, "Diagonal 2 slow", "Numeric Keypad 33-X -Y langsam fahren "},
        {3, 0, false, VK_NUMPAD0 + 7, "Diagonal 1 slow", "Numeric Keypad 103-X +Y langsam fahren"},
        {3, 0, false, VK_ADD, "Jog 2+ slow", "Numeric Keypad 107Z nach Unten"},
        {3, 0, true, VK_SUBTRACT, "Jog 2- fast", "Numeric Keypad 109Z nach Oben"},
        {3, 0, false, VK_NUMPAD0 + 5, "MoveTo 1", "Numeric Keypad 101 - Nullfahren XY"},
        {3, 0, true, VK_MULTIPLY, "SetZeropoint 24; FollowUp", "Numeric Keypad 106Null setzen Z"},
        {3, 0, true, VK_DIVIDE, "Spindle", "Numeric Keypad 111Spinde an/aus"},
        {3, 0, false, VK_RETURN, "Exit", "Numeric Keypad 13Exit Manuell fahren|Numeric Keypad 13Exit Manuell fahren"},
        {3, 0, true, VK_BACK, "Homing", "Numeric Keypad 8Referenz fahren|Numeric Keypad 8Referenz fahren"},
        // Taldex.
        {4, 0, false, VK_INSERT, "Jog 3+ slow", "Taldex Keypad 454.Achse langsam fahren rechts"},
        {4, 0, false, VK_F1 + 8, "MoveTo 5", "Taldex Keypad 120Parkposition fahren"},
        {4, 0, false, 'N', "SetZeropoint 0; FollowUp", "Taldex Keypad 78Nullsetzen XYZ"},
        {4, 0, false, VK_F1 + 2, "JobStart", "Taldex Keypad 114Job Starten|Taldex Keypad 114Job Starten"},
    };
    for (const LayoutCase& k : cases) {
        SCOPED_TRACE(testing::Message() << "keypad " << k.keypad << " TO " << k.to << " latch " << k.latch
                                        << " key " << k.key);
        Clear();
        // Set again for each row, because a key or its release may have changed the latch in the
        // row before.
        latch = k.latch;
        c = ManualKeyContext();
        c.keypad = k.keypad;
        c.to = k.to;
        // True even for rows with no action, such as VK_SPACE on keypad 1: the layout still claims
        // the key and logs its bare name.
        EXPECT_TRUE(stages.LayoutStage(k.key, c));
        EXPECT_EQ(act.calls.join(QStringLiteral("; ")).toStdString(), k.calls);
        EXPECT_EQ(act.log.join(QLatin1Char('|')).toStdString(), k.log);
        // Ends the held key before the next row. Two neighbouring rows press VK_F1 + 2, and
        // without a release the second would count as a repeat and do nothing. What the release
        // records is cleared at the top of the loop.
        Release(k.key);
    }
}

TEST_F(KeysTest, LatchSpeedsUpJogsUntilNumLockOrCtrlIsReleased)
{
    c.keypad = 1;
    Press(VK_SHIFT);
    EXPECT_EQ(act.log, QStringList{QStringLiteral("Brannow Keypad 16Shift bzw. Numlock gedr\u00fcckt")});
    // Releasing Shift leaves the latch on; that is what makes it a latch and not a held modifier.
    // Only the later release of Ctrl drops it here.
    Release(VK_SHIFT);
    EXPECT_TRUE(latch);
    Clear();
    Press(VK_LEFT);
    EXPECT_EQ(act.calls, QStringList{QStringLiteral("Jog 0- fast")});
    Release(VK_LEFT);
    Release(VK_CONTROL);
    EXPECT_FALSE(latch);
    // Taldex: Shift+F3 stores the park position and drops the latch.
    c.keypad = 4;
    latch = true;
    // The press alone must drop the latch, so no release comes before the check.
    Press(VK_F1 + 2);
    EXPECT_FALSE(latch);
}

TEST_F(KeysTest, ReleaseStopsJogsButNotMoves)
{
    struct Case {
        int keypad;
        bool latch;
        // Decides for some keys whether the release stops the motion: Z on keypad 1 with the
        // latch, and N on keypad 0, stop at 0 but run on at 500. Without the latch, Z on keypad 1
        // runs on even at 0.
        int32_t tlift;
        uint16_t key;
        bool stops;
    };
    const Case cases[] = {
        {1, false, 0, VK_LEFT, true},   {1, false, 0, 'X', false},      {1, false, 0, 'Y', false},
        {1, false, 0, 'Z', false},      {1, false, 0, 'W', false},      {1, false, 0, VK_F1 + 8, false},
        {1, true, 0, 'Z', true},        {1, true, 500, 'Z', false},     {0, false, 0, 'N', true},
        {0, false, 500, 'N', false},    {0, false, 0, 'S', false},      {1, false, 0, VK_SHIFT, false},
        {3, false, 0, VK_NUMPAD0 + 4, true}, {0, false, 0, VK_F1 + 5, false},
        // Jogs by the key-down stage (keypad digits without a layout).
        {0, false, 0, VK_NUMPAD0 + 6, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "keypad " << k.keypad << " key " << k.key);
        c = ManualKeyContext();
        // Only the layout is chosen here; the loaded keypad codes stay at type 0 from SetUp.
        c.keypad = k.keypad;
        c.tlift = k.tlift;
        latch = k.latch;
        Press(k.key);
        // Drops what the press recorded, so that a StopMan found below can only come from the
        // release.
        Clear();
        Release(k.key);
        EXPECT_EQ(act.calls.contains(QStringLiteral("StopMan")), k.stops);
        // Whether or not the release stopped anything, no key may count as active and `noStop`
        // must be down again, or this key would affect the next one.
        EXPECT_FALSE(stages.KeyActionActive());
        EXPECT_FALSE(noStop);
    }
}

TEST_F(KeysTest, AHeldKeysRepeatDoesNothingMore)
{
    c.keypad = 1;
    // A repeat returns 0 like the first press: it is still swallowed, though it adds no call.
    EXPECT_EQ(Press('S'), 0);
    EXPECT_EQ(Press('S'), 0);
    EXPECT_EQ(Press('S'), 0);
    EXPECT_EQ(act.calls, QStringList{QStringLiteral("Spindle")});
    // A move key held past the repeat delay still runs to its end.
    Clear();
    Press('X');
    Press('X');
    // The exact list below also proves that this release adds no StopMan.
    Release('X');
    EXPECT_EQ(act.calls, QStringList{QStringLiteral("MoveTo 2")});
    // Released, the key acts again.
    Clear();
    // S had no release of its own; the release of X in between is enough for it to act again.
    Press('S');
    EXPECT_EQ(act.calls, QStringList{QStringLiteral("Spindle")});
}

// On Taldex the latch turns N from setting the XYZ zero into moving. Code 4 moves Z and is chosen
// only when XY already stands at the work zero; otherwise code 1 moves XY first.
TEST_F(KeysTest, TaldexNWithTheLatchMovesToZAtTheWorkZero)
{
    c.keypad = 4;
    for (bool atZero : {true, false}) {
        Clear();
        latch = true;
        c.workXyAtZero = atZero;
        Press('N');
        Release('N');
        // `value(0)` yields an empty string when nothing was recorded, so a missing call fails the
        // comparison instead of reading past the list.
        EXPECT_EQ(act.calls.value(0), atZero ? QStringLiteral("MoveTo 4") : QStringLiteral("MoveTo 1"));
        EXPECT_EQ(act.log.value(0), atZero ? QStringLiteral("Taldex Keypad 78Nullfahren Z")
                                           : QStringLiteral("Taldex Keypad 78 - Nullfahren XY"));
    }
}

TEST_F(KeysTest, GuardHoodWithGallBlocksEveryXyAndFourthAxisJog)
{
    c.gallHood = true;
    // Set so that a missing jog of axis 3 cannot be put down to a machine without a fourth axis.
    c.has4th = true;
    for (int keypad : {0, 1, 3, 4})
        for (int key : {int(VK_LEFT), int(VK_PRIOR), int(VK_INSERT), VK_NUMPAD0 + 6, VK_NUMPAD0 + 9, int(VK_DECIMAL)}) {
            c.keypad = keypad;
            // The context picks the layout and this call loads the codes for the key-down stage.
            // Both must name the same type, or the two stages would work from different keypads.
            SetDefaultKeypadKeys(keypad);
            Press(key);
            Release(key);
        }
    // The calls were not cleared inside the loop, so this one search covers all keypads and keys,
    // whatever the axis, sign or speed.
    EXPECT_FALSE(act.calls.join(' ').contains(QStringLiteral("Jog")));
    // Z stays: the keypad's Z keys of the numeric layout.
    c.keypad = 3;
    Press(VK_ADD);
    EXPECT_TRUE(act.calls.contains(QStringLiteral("Jog 2+ slow")));
}

// Calls the key-down stage directly, since a layout would take many of these keys first. The rows
// show that `ctrl` gives fast jogs as the latch does, that orientation turns the digits too, that
// VK_ADD jogs axis 2 negative with `zaxdis` set, and that VK_NUMPAD0 acts only with `has4th`.
TEST_F(KeysTest, KeyDownStageJogsByKeypadCodes)
{
    struct Case {
        int keypad, to;
        bool latch, ctrl, zaxdis, has4th;
        uint16_t key;
        const char* call;
    };
    const Case cases[] = {
        {0, 0, false, false, false, false, VK_NUMPAD0 + 6, "Jog 0+ slow"},
        {0, 0, false, true, false, false, VK_NUMPAD0 + 6, "Jog 0+ fast"},
        {0, 1, false, false, false, false, VK_NUMPAD0 + 8, "Jog 0+ slow"},
        {0, 0, false, false, true, false, VK_ADD, "Jog 2- slow"},
        {0, 0, false, false, false, true, VK_NUMPAD0, "Jog 3+ slow"},
        {0, 0, false, false, false, false, VK_NUMPAD0, ""},
        {4, 0, true, false, false, false, VK_NUMPAD0 + 3, "Diagonal 3 fast"},
        {4, 0, false, false, false, false, VK_NUMPAD0 + 8, "Jog 1+ slow"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "keypad " << k.keypad << " key " << k.key);
        Clear();
        c = ManualKeyContext();
        c.keypad = k.keypad;
        c.to = k.to;
        c.ctrl = k.ctrl;
        c.zaxdis = k.zaxdis;
        c.has4th = k.has4th;
        latch = k.latch;
        SetDefaultKeypadKeys(k.keypad);
        uint16_t key = k.key;
        stages.KeyDownStage(key, c);
        EXPECT_EQ(act.calls.join(QStringLiteral("; ")).toStdString(), k.call);
        Release(k.key);
    }
}

// The same key means different things by stage and type. Latched VK_F1 + 2 homes here with the
// Taldex codes, though the Taldex layout stores the park position with it; VK_BACK starts the job
// with the numeric codes.
TEST_F(KeysTest, KeypadCodesFollowTheLoadedType)
{
    c.keypad = 4;
    latch = true;
    SetDefaultKeypadKeys(4);
    uint16_t key = VK_F1 + 2;
    stages.KeyDownStage(key, c);
    EXPECT_EQ(act.calls, QStringList{QStringLiteral("Homing")});
    Release(VK_F1 + 2);
    Clear();
    c.keypad = 3;
    latch = false;
    SetDefaultKeypadKeys(3);
    key = VK_BACK;
    stages.KeyDownStage(key, c);
    EXPECT_EQ(act.calls, QStringList{QStringLiteral("JobStart")});
    Release(VK_BACK);
    Clear();
    // With the start refused, the key must not hand over the job.
    act.startPossible = false;
    key = VK_BACK;
    stages.KeyDownStage(key, c);
    EXPECT_TRUE(act.calls.isEmpty());
}

TEST_F(KeysTest, SpaceCyclesTheStepWidthByRastedit)
{
    struct Case {
        int rastEdit, entry, next;
    };
    // With rastEdit 0 the entries run up to 9 and wrap to 0. With 1, entry 5 already wraps; with
    // 2, entry 0 jumps to 6. Entries outside these shorter rounds just go up by one, such as 7 to
    // 8 with 1 or 3 to 4 with 2. An entry of -1 gives 0.
    const Case cases[] = {{0, 9, 0}, {0, 3, 4}, {1, 5, 0}, {1, 4, 5}, {1, 7, 8}, {2, 0, 6},
                          {2, 9, 0}, {2, 6, 7}, {2, 3, 4}, {0, -1, 0}};
    for (const Case& k : cases)
        EXPECT_EQ(NextStepEntry(k.entry, k.rastEdit), k.next) << k.rastEdit << " " << k.entry;
    c.rastEdit = 2;
    c.stepEntry = 0;
    EXPECT_EQ(Press(VK_SPACE), 0);
    EXPECT_EQ(act.calls, QStringList{QStringLiteral("Step 6")});
}

TEST_F(KeysTest, KeyDownStageOddKeys)
{
    // Alt+F4 is swallowed and does nothing.
    c.alt = true;
    // VK_F1 + 3 is F4. The Alt check has to win over the move to the XY zero that the same key
    // starts without Alt.
    EXPECT_EQ(Press(VK_F1 + 3), 0);
    EXPECT_TRUE(act.calls.isEmpty());
    Release(VK_F1 + 3);
    c.alt = false;
    // F4 moves to the XY zero, with the set modifier it sets it.
    c.keypad = 1;
    Press(VK_F1 + 3);
    Release(VK_F1 + 3);
    c.ctrl = true;
    Press(VK_F1 + 3);
    Release(VK_F1 + 3);
    // Neither release adds a StopMan, so the move runs on. Setting the zero this way records no
    // FollowUp, unlike the zero keys of the layouts.
    EXPECT_EQ(act.calls, (QStringList{QStringLiteral("MoveTo 1"), QStringLiteral("SetZeropoint 1")}));
    // Esc stops; F1 opens the page of the page in front.
    Clear();
    c.ctrl = false;
    Press(VK_ESCAPE);
    Release(VK_ESCAPE);
    c.softstickPage = true;
    Press(VK_F1);
    Release(VK_F1);
    c.softstickPage = false;
    Press(VK_F1);
    // Esc accounts for two entries, StopManKey on the press and StopMan on the release. F1 passes
    // "b" with the softstick page in front and an empty letter otherwise, and its release stops
    // nothing.
    EXPECT_EQ(act.calls, (QStringList{QStringLiteral("StopManKey"), QStringLiteral("StopMan"),
                                      QStringLiteral("Help b"), QStringLiteral("Help ")}));
}

} // namespace

namespace {

TEST_F(KeysTest, TypingIntoTheStepWidthBoxActsOnNothing)
{
    c.stepBoxFocused = true;
    for (int keypad : {0, 1, 3, 4}) {
        c.keypad = keypad;
        SetDefaultKeypadKeys(keypad);
        for (uint16_t key : {uint16_t('I'), uint16_t('N'), uint16_t('C'), uint16_t('H'), uint16_t(VK_BACK),
                             uint16_t(VK_DELETE)}) {
            // The key must come back unchanged to reach the box as typed text. Outside the box
            // some of these act: N moves to or sets a zero, and VK_BACK can start a job.
            EXPECT_EQ(Press(key), key) << keypad << " " << key;
            Release(key);
        }
    }
    // Checked after all presses and releases, so a StopMan from a release would fail it too.
    EXPECT_TRUE(act.calls.isEmpty()) << act.calls.join(' ').toStdString();
}

} // namespace

namespace {

// What the stages read of the parameters and the machine.
TEST_F(KeysTest, ContextReadsGallAndTheWorkZero)
{
    // The parameters, link status and machine state read here are shared by the whole program, so
    // the test starts from defaults and puts them back at its end.
    ResetParamTable();
    const int gall = P_KOLT;  // GALL's index; its record is keyed KOLT
    struct GallCase {
        int gall;
        uint8_t hood;
        bool blocked;
    };
    // The block needs both the parameter and the open hood; either one alone leaves the jogs free.
    for (const GallCase& k : {GallCase{1, 1, true}, GallCase{1, 0, false}, GallCase{0, 1, false}}) {
        ParamTable[gall].value = k.gall;
        LinkMachineStatus().guardHoodOpen = k.hood;
        EXPECT_EQ(ManualKeyContext::Read().gallHood, k.blocked) << k.gall << " " << int(k.hood);
    }
    LinkMachineStatus().guardHoodOpen = 0;

    struct ZeroCase {
        int useMultiple;
        int32_t ux, activeX, posX;
        bool atZero;
    };
    // With useMultiple 0 the work zero comes from P_UX: 5000 matches position 5000 but not 0. With
    // 1 it comes from the current zero and P_UX is ignored, so position 0 matches an active zero
    // of 0 although P_UX holds 5000.
    const ZeroCase cases[] = {
        {0, 5000, 0, 5000, true},
        {0, 5000, 0, 0, false},
        {1, 5000, 0, 0, true},
        {1, 0, 5000, 0, false},
    };
    for (const ZeroCase& k : cases) {
        ParamTable[P_USEMULTIPLE0].value = k.useMultiple;
        ParamTable[P_UX].value = k.ux;
        // Y is zero in the parameter, the current zero and the position, so X alone decides each
        // case.
        ParamTable[P_UY].value = 0;
        SetCurrentZero(k.activeX, 0, 0);
        TheMachineState().machinePosX = k.posX;
        TheMachineState().machinePosY = 0;
        EXPECT_EQ(ManualKeyContext::Read().workXyAtZero, k.atZero) << k.useMultiple << " " << k.ux;
    }
    TheMachineState().machinePosX = 0;
    SetCurrentZero(0, 0, 0);
    ResetParamTable();
}

} // namespace
