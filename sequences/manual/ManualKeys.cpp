/*
 * Turns key presses and releases into jogs, moves, zero points and switching commands. A press
 * goes first to LayoutStage, which looks it up in the table of the configured keypad, and then to
 * KeyDownStage, which skips what the first stage took and handles the remaining keys by keypad
 * entry or fixed code. The stages share a latch (fast jogs and second meanings), a note that a key
 * action is running, and a note that its release must not stop it; KeyUpStage evaluates and resets
 * them. ManualKeyContext carries the settings and machine conditions they decide by, and
 * EngineKeyActions hands the resulting actions to the engine functions.
 */
#include "ManualKeys.h"

#include "Manual.h"
#include "core/ConnectionStatus.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/VirtualKeys.h"
#include "core/WorkOffsets.h"
#include "files/KeypadKeys.h"
#include "link/LinkState.h"

namespace {

using R = KeyRelease;

// The argument is narrowed to int8_t, so a code in a table must stay within -128..127.
constexpr KeyStep Step(KeyOp op, int arg = 0, const char* text = nullptr, KeyRelease release = R::Neither,
                       bool followUp = false, bool atOnce = false)
{
    return KeyStep{op, static_cast<int8_t>(arg), text, release, followUp, atOnce};
}
// In the latched column this means "as without the latch": LayoutStage then runs the plain step.
// It differs from kNothing, which takes the key and does nothing at its press.
constexpr KeyStep kSame = Step(KeyOp::Same);
// The key still counts as handled, so the later stage does not act on it, and its release still
// calls StopMan.
constexpr KeyStep kNothing = Step(KeyOp::None, 0, nullptr, R::Stop);
// The literal is split because a hex escape takes as many hex digits as follow: the c of "ckt"
// would otherwise become part of \xbc.
constexpr const char* kLatchText = "Shift bzw. Numlock gedr\xc3\xbc" "ckt";
constexpr KeyStep kLatch = Step(KeyOp::Latch, 0, kLatchText);
constexpr KeyStep kLatchQuiet = Step(KeyOp::Latch);
// The argument is a direction on the screen, counter-clockwise from 0 = right over 1 = up and 2 =
// left to 3 = down. It becomes a machine direction when the step runs, after the rotation by P_TO.
constexpr KeyStep Straight(int s) { return Step(KeyOp::Jog, s, nullptr, R::Stop); }
// Quadrants count the same way as the straight directions: 0 right up, 1 left up, 2 left down, 3
// right down.
constexpr KeyStep Diagonal(int q) { return Step(KeyOp::JogDiagonal, q, nullptr, R::Stop); }
// The argument is the direction itself and is not rotated with the screen, because the fourth axis
// has no place in the X/Y plane.
constexpr KeyStep Fourth(int positive) { return Step(KeyOp::Jog4, positive, nullptr, R::Stop); }
// A move to a position has to run to its end after a short key press, hence NoStop; a jog lasts as
// long as its key is held.
constexpr KeyStep Move(int code, const char* text = nullptr) { return Step(KeyOp::MoveTo, code, text, R::NoStop); }
// Switching starts no motion, so the release rule stays at Neither and letting go of the key stops
// nothing.
constexpr KeyStep Coolant(const char* text = "K\xc3\xbchlung an/aus") { return Step(KeyOp::Coolant, 0, text); }
constexpr KeyStep Spindle(const char* text = "Spinde an/aus") { return Step(KeyOp::Spindle, 0, text); }
constexpr KeyStep Park(const char* text = "Parkposition setzen") { return Step(KeyOp::SetZero, 5, text, R::NoStop); }

// The eight jog keys of the cursor block, as every layout has them.
#define CURSOR_BLOCK                                                                             \
    {{VK_PRIOR}, Diagonal(0), kSame}, {{VK_NEXT}, Diagonal(3), kSame}, {{VK_END}, Diagonal(2), kSame}, \
        {{VK_HOME}, Diagonal(1), kSame}, {{VK_LEFT}, Straight(2), kSame}, {{VK_UP}, Straight(1), kSame},   \
        {{VK_RIGHT}, Straight(0), kSame}, {{VK_DOWN}, Straight(3), kSame}

// Each row holds its keys, the step without the latch and the step with it. Here the plain X, Y
// and Z keys move to zero and the latched ones set it, so a forgotten latch changes the zero point
// instead of moving the axis.
constexpr KeyRow kBrannow[] = {
    {{VK_TAB, VK_SHIFT, VK_CONTROL, VK_MENU, VK_NUMLOCK}, kLatch, kSame},
    {{VK_SPACE}, Step(KeyOp::StopIfManualBusy, 0, "Stop fahren", R::Neither, false, true), kSame},
    CURSOR_BLOCK,
    {{VK_INSERT}, Fourth(0), kSame},
    {{VK_DELETE}, Fourth(1), kSame},
    {{'E'}, Step(KeyOp::ExitIfIdle, 0, "Exit Manuell fahren", R::Stop, false, true), kSame},
    {{'K'}, Coolant(), kSame},
    {{'S'}, Spindle(), kSame},
    {{'W'}, Move(20, "Tasterblock Z"), kSame},
    {{'X'}, Move(2, "Nullfahren X"), Step(KeyOp::SetZero, 2, "Nullsetzen X", R::Stop, true)},
    {{'Y'}, Move(3, "Nullfahren Y"), Step(KeyOp::SetZero, 3, "Nullsetzen Y", R::Stop, true)},
    {{'Z'}, Move(4, "Nullfahren Z"), Step(KeyOp::SetZero, 4, "Nullsetzen Z", R::StopUnlessTlift, true)},
    {{VK_F1 + 2}, kNothing, Park()},
    {{VK_F1 + 8}, Move(5, "Parkposition anfahren"), kSame},
};

// The pad's keys are listed with both of their codes, such as VK_PRIOR and numpad 9, because
// Windows reports one or the other depending on Num Lock. VK_CLEAR is the 5 with Num Lock off.
constexpr KeyRow kNumeric[] = {
    {{VK_TAB, VK_SHIFT, VK_CONTROL, VK_MENU, VK_NUMLOCK}, kLatch, kSame},
    {{VK_BACK}, Step(KeyOp::JobStart, 0, "Job Starten", R::Stop, false, true),
     Step(KeyOp::Homing, 0, "Referenz fahren", R::Stop, false, true)},
    {{VK_CLEAR, VK_NUMPAD0 + 5, 'N'}, Move(1, " - Nullfahren XY"),
     Step(KeyOp::SetZero, 1, "Nullsetzen XY", R::Stop, true)},
    {{VK_RETURN}, Step(KeyOp::StopOrExit, 0, nullptr, R::Stop, false, true), kSame},
    {{VK_PRIOR, VK_NUMPAD0 + 9}, Diagonal(0), kSame},
    {{VK_NEXT, VK_NUMPAD0 + 3}, Diagonal(3), kSame},
    {{VK_END, VK_NUMPAD0 + 1}, Diagonal(2), kSame},
    {{VK_HOME, VK_NUMPAD0 + 7}, Diagonal(1), kSame},
    {{VK_LEFT, VK_NUMPAD0 + 4}, Straight(2), kSame},
    {{VK_UP, VK_NUMPAD0 + 8}, Straight(1), kSame},
    {{VK_RIGHT, VK_NUMPAD0 + 6}, Straight(0), kSame},
    {{VK_DOWN, VK_NUMPAD0 + 2}, Straight(3), kSame},
    {{VK_INSERT, VK_NUMPAD0}, Fourth(0), kSame},
    {{VK_DELETE, VK_DECIMAL}, Fourth(1), kSame},
    // With HRTOOLLIFT the tool lifts after Z is set: the lift runs to its end
    // like every other move a key starts.
    {{VK_MULTIPLY}, Move(4, " - Nullfahren Z"), Step(KeyOp::SetZeroZ, 0, "Null setzen Z", R::StopUnlessTlift, true)},
    {{VK_ADD}, Step(KeyOp::JogZ, 1, "Z nach Unten", R::Stop), kSame},
    {{VK_SUBTRACT}, Step(KeyOp::JogZ, 0, "Z nach Oben", R::Stop), kSame},
    {{VK_DIVIDE}, Coolant(), Spindle()},
    {{'K'}, Coolant(), kSame},
    {{'S'}, Spindle(), kSame},
    {{'W'}, Move(20, "Tasterblock Z"), kSame},
    {{'X'}, Move(2, "Nullfahren X"), kSame},
    {{'Y'}, Move(3, "Nullfahren Y"), kSame},
    {{'Z'}, Move(4, "Nullfahren Z"), kSame},
    {{VK_F1 + 2}, kNothing, Park()},
    {{VK_F1 + 8}, Move(5, "Parkposition anfahren"), kSame},
};

// N works the other way round from the numeric table: plain sets the zero point and latched moves.
// Insert and Delete also turn the fourth axis in the opposite direction, and Tab is no latch key
// here.
constexpr KeyRow kTaldex[] = {
    {{VK_SHIFT, VK_CONTROL, VK_MENU, VK_NUMLOCK}, kLatch, kSame},
    CURSOR_BLOCK,
    {{VK_INSERT}, Fourth(1), kSame},
    {{VK_DELETE}, Fourth(0), kSame},
    {{'K'}, Coolant(), kSame},
    {{'N'}, Step(KeyOp::SetZero, 0, "Nullsetzen XYZ", R::StopUnlessTlift, true),
     Step(KeyOp::MoveToZOrXy, 0, nullptr, R::NoStop)},
    {{'S'}, Spindle(), kSame},
    {{'W'}, Move(20, "Tasterblock Z"), kSame},
    {{'X'}, Move(2, "Nullfahren X"), kSame},
    {{'Y'}, Move(3, "Nullfahren Y"), kSame},
    {{'Z'}, Move(4, "Nullfahren Z"), kSame},
    {{VK_F1 + 2}, Step(KeyOp::JobStart, 0, "Job Starten", R::Stop, false, true),
     Step(KeyOp::ParkAndUnlatch, 0, "Parkposition setzen", R::NoStop)},
    {{VK_F1 + 7}, Step(KeyOp::Homing, 0, "Referenz fahren", R::Neither, false, true), kSame},
    {{VK_F1 + 8}, Move(5, "Parkposition fahren"), kSame},
};

// Keys no layout took, for every keypad type; they write no log line.
constexpr KeyRow kFallback[] = {
    {{VK_SHIFT, VK_CONTROL, VK_MENU, VK_NUMLOCK}, kLatchQuiet, kSame},
    CURSOR_BLOCK,
    {{VK_INSERT}, Fourth(1), kSame},
    {{VK_DELETE}, Fourth(0), kSame},
    {{'K'}, Coolant(nullptr), kSame},
    {{'N'}, Step(KeyOp::SetZero, 0, nullptr, R::StopUnlessTlift), Move(1)},
    {{'S'}, Spindle(nullptr), kSame},
    {{'W'}, Move(20), kSame},
    {{'X'}, Move(2), kSame},
    {{'Y'}, Move(3), kSame},
    {{'Z'}, Move(4), kSame},
    {{VK_F1 + 2}, kNothing, Park(nullptr)},
    {{VK_F1 + 8}, Move(5), kSame},
};

#undef CURSOR_BLOCK

// The first row that holds the key wins. The result points into a constant table and stays valid
// for the whole run of the program; null means that the table does not know the key.
template <size_t N>
const KeyRow* Find(const KeyRow (&rows)[N], uint16_t key)
{
    for (const KeyRow& row : rows)
        for (uint16_t k : row.keys) {
            // Rows with fewer keys than the array has places are filled up with zeros, so a zero
            // ends the list. A key of 0 therefore matches no row.
            if (k == 0)
                break;
            if (k == key)
                return &row;
        }
    return nullptr;
}

bool EntryIs(uint16_t key, std::initializer_list<int> entries)
{
    const int entry = KeypadEntryOf(key);
    for (int e : entries)
        if (entry == e)
            return true;
    return false;
}

} // namespace

// The letters are included because a unit can be typed after the number. Arrow and function keys
// are not, so LayoutStage still acts on them while the step box has the focus.
bool TypedIntoStepBox(uint16_t key)
{
    return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) ||
           key == VK_SPACE || key == VK_BACK ||
           key == VK_DELETE || key == VK_OEM_PERIOD || key == VK_OEM_COMMA || key == VK_DECIMAL;
}

KeyLayout LayoutOfKeypad(int keypad)
{
    switch (keypad) {
    case 1: return KeyLayout::Brannow;
    case 3: return KeyLayout::Numeric;
    case 4: return KeyLayout::Taldex;
    default: return KeyLayout::Fallback;
    }
}

const char* LayoutName(KeyLayout layout)
{
    switch (layout) {
    case KeyLayout::Brannow: return "Brannow Keypad ";
    case KeyLayout::Numeric: return "Numeric Keypad ";
    case KeyLayout::Taldex: return "Taldex Keypad ";
    case KeyLayout::Fallback: break;
    }
    return "";
}

// Searches the one table of the given layout. Trying the fallback table after a miss is left to
// LayoutStage, which also has to switch the layout it logs under.
const KeyRow* FindKeyRow(KeyLayout layout, uint16_t key)
{
    switch (layout) {
    case KeyLayout::Brannow: return Find(kBrannow, key);
    case KeyLayout::Numeric: return Find(kNumeric, key);
    case KeyLayout::Taldex: return Find(kTaldex, key);
    case KeyLayout::Fallback: break;
    }
    return Find(kFallback, key);
}

// The remainder of a negative number is negative in C++, so 4 is added and the remainder taken
// again: screen 0 with to 1 gives -1, then 3.
int RotateByOrientation(int screen, int to) { return ((screen - to) % 4 + 4) % 4; }

// Expects 0..3 as RotateByOrientation returns it: 0 is +X, 1 is +Y, 2 is -X and 3 is -Y.
void StraightAxis(int machine, int& axis, int& positive)
{
    axis = machine % 2;
    positive = machine < 2 ? 1 : 0;
}

// Moves one entry on and wraps round. With rastEdit 1 the cycle is 0 to 5 and back to 0; with
// rastEdit 2 it goes 0, 6, 7, 8, 9 and back to 0. An entry outside 0..9 starts again at 0.
int NextStepEntry(int entry, int rastEdit)
{
    if (entry < 0 || entry > 9)
        return 0;
    if (entry == 9)
        return 0;
    if (rastEdit == 1 && entry == 5)
        return 0;
    if (rastEdit == 2 && entry == 0)
        return 6;
    return entry + 1;
}

// Takes a snapshot of parameters and machine state, so one key press is judged by one set of
// values. The open page, the focus of the step box, the step entry and the modifier keys are not
// read here and have to be filled in by the caller.
ManualKeyContext ManualKeyContext::Read()
{
    ManualKeyContext c;
    c.keypad = Param(P_USBKEYPAD);
    c.to = Param(P_TO);
    c.zaxdis = Param(P_ZAXDIS) != 0;
    c.tlift = Param(P_TLIFT);
    c.hrToolLift = Param(P_HRTOOLLIFT) == 1;
    c.rastEdit = Param(P_RASTEDIT);
    c.gallHood = GuardHoodLocksJogs();
    c.machineBusy = TheConnectionStatus().machineBusy;
    c.manualMode = TheModes().currentMode == MODE_MANUAL;
    c.has4th = TheMachineState().has4thAxis;
    const bool active = Param(P_USEMULTIPLE0) == 1;
    const int32_t zeroX = active ? CurrentZero().x : Param(P_UX);
    const int32_t zeroY = active ? CurrentZero().y : Param(P_UY);
    // Exact equality: a position one unit beside the zero point counts as not there, and
    // MoveToZOrXy then moves X and Y again before it offers Z.
    c.workXyAtZero = GetAxisPosition(0) - zeroX == 0 && GetAxisPosition(1) - zeroY == 0;
    return c;
}

// ---- Stages ---------------------------------------------------------------

void ManualKeyStages::JogStraight(int screen, bool fast, const ManualKeyContext& c)
{
    // The rotation comes before the split into axis and sign. Screen right (0) with to at 1
    // becomes machine direction 3, which is axis 1 in the negative direction.
    int axis = 0, positive = 0;
    StraightAxis(RotateByOrientation(screen, c.to), axis, positive);
    // No keyboard jogging of X and Y while the guard hood is open with GALL.
    if (!c.gallHood)
        m_act.Jog(axis, positive, fast);
}

void ManualKeyStages::ApplyRelease(KeyRelease release, const ManualKeyContext& c)
{
    // Decides what KeyUpStage will do with this key. Neither returns before m_keyAction is set, so
    // the release of such a key does not stop a motion on its own account.
    switch (release) {
    case KeyRelease::Neither:
        return;
    case KeyRelease::Stop:
        // This key's action is the one started last: a no-stop left by an
        // earlier move (a button clicked with the mouse) is not its own.
        m_noStop = false;
        break;
    case KeyRelease::NoStop:
        m_noStop = true;
        break;
    case KeyRelease::StopUnlessTlift:
        // A tool lift follows the setting of Z, and stopping it at the release would leave the
        // tool partway.
        if (c.tlift != 0)
            m_noStop = true;
        break;
    }
    m_keyAction = true;
}

QString ManualKeyStages::JogText(KeyLayout layout, uint16_t key, const KeyStep& step, const ManualKeyContext& c) const
{
    const QString speed = m_latch ? QStringLiteral("schnell") : QStringLiteral("langsam");
    if (step.op == KeyOp::JogDiagonal) {
        // The text names the machine direction after the rotation, not the arrow on the key, so
        // the log agrees with the axis that really moves.
        const int q = RotateByOrientation(step.arg, c.to);
        QString text = QLatin1String(q == 0 || q == 3 ? "+X" : "-X") + QLatin1Char(' ') +
                       QLatin1String(q < 2 ? "+Y" : "-Y") + QLatin1Char(' ') + speed + QStringLiteral(" fahren");
        if (layout != KeyLayout::Numeric)
            text += QStringLiteral(" rechts");
        else if ((key == VK_PRIOR || key == VK_NUMPAD0 + 9) && c.to == 2 && !m_latch)
            text += QLatin1Char(' ');
        return text;
    }
    QString axis;
    int positive = step.arg;
    if (step.op == KeyOp::Jog4) {
        axis = QStringLiteral("4.Achse");
    } else {
        int a = 0;
        // Overwrites positive as well as the axis, so the side in the text also follows the
        // rotation. For the fourth axis the step's own argument stands.
        StraightAxis(RotateByOrientation(step.arg, c.to), a, positive);
        axis = a == 0 ? QStringLiteral("X") : QStringLiteral("Y");
    }
    QString side = positive ? QStringLiteral("rechts") : QStringLiteral("links");
    if (positive && layout == KeyLayout::Numeric && (key == VK_UP || key == VK_NUMPAD0 + 8))
        side = QStringLiteral("hoch");
    return axis + QLatin1Char(' ') + speed + QStringLiteral(" fahren ") + side;
}

// Runs one step; returns the log text (empty: the layout name alone).
QString ManualKeyStages::Run(KeyLayout layout, uint16_t key, const KeyStep& step, const ManualKeyContext& c,
                             bool& atOnce)
{
    QString text = step.text ? QString::fromUtf8(step.text) : QString();
    const QString head = QString::fromLatin1(LayoutName(layout)) + QString::number(key);
    // For steps that stop, leave the panel or hand over: the line is written before the action, so
    // it stands in the log ahead of whatever the action writes itself.
    auto logNow = [&](const QString& t) {
        atOnce = true;
        if (layout != KeyLayout::Fallback)
            m_act.Log(head + t);
    };
    const bool fast = m_latch;
    switch (step.op) {
    case KeyOp::None:
    case KeyOp::Same:
        break;
    case KeyOp::Latch:
        m_latch = true;
        break;
    case KeyOp::Jog:
        text = JogText(layout, key, step, c);
        JogStraight(step.arg, fast, c);
        break;
    case KeyOp::JogDiagonal:
        text = JogText(layout, key, step, c);
        if (!c.gallHood)
            m_act.JogDiagonal(RotateByOrientation(step.arg, c.to), fast);
        break;
    case KeyOp::Jog4:
        text = JogText(layout, key, step, c);
        if (!c.gallHood)
            m_act.Jog(3, step.arg, fast);
        break;
    case KeyOp::JogZ:
        // zaxdis reverses the sense of Z, so the key's argument is inverted: with it set, VK_ADD
        // (argument 1) jogs with 0. The key keeps its meaning for the operator.
        m_act.Jog(2, c.zaxdis ? !step.arg : step.arg, fast);
        break;
    case KeyOp::MoveTo:
        m_act.MoveTo(step.arg);
        break;
    case KeyOp::SetZero:
        m_act.SetZeropoint(step.arg);
        break;
    case KeyOp::SetZeroZ:
        m_act.SetZeropoint(c.hrToolLift ? 4 : 24);
        break;
    case KeyOp::Spindle:
        m_act.ToggleSpindle();
        break;
    case KeyOp::Coolant:
        m_act.ToggleCoolant();
        break;
    case KeyOp::StopIfManualBusy:
        // Not applicable at the moment: the key is still taken, but no action runs, and the empty
        // text makes LayoutStage log the layout name alone.
        if (!(c.machineBusy && c.manualMode))
            return QString();
        logNow(text);
        m_act.StopManKey();
        break;
    case KeyOp::StopOrExit:
        if (c.machineBusy) {
            text = QStringLiteral("Stop fahren");
            logNow(text);
            m_act.StopManKey();
        } else {
            text = QStringLiteral("Exit Manuell fahren");
            logNow(text);
            m_act.ExitPanel();
        }
        break;
    case KeyOp::ExitIfIdle:
        if (c.machineBusy)
            return QString();
        logNow(text);
        m_act.ExitPanel();
        break;
    case KeyOp::JobStart:
        if (!m_act.JobStartPossible())
            return QString();
        logNow(text);
        m_act.HandOverJobStart();
        break;
    case KeyOp::Homing:
        logNow(text);
        m_act.HandOverHoming();
        break;
    case KeyOp::MoveToZOrXy:
        // Makes one key serve two moves in a safe order: the first press brings X and Y to zero,
        // and a further press, once they are there, brings Z down to its zero.
        if (c.workXyAtZero) {
            text = QStringLiteral("Nullfahren Z");
            m_act.MoveTo(4);
        } else {
            text = QStringLiteral(" - Nullfahren XY");
            m_act.MoveTo(1);
        }
        break;
    case KeyOp::ParkAndUnlatch:
        m_act.SetZeropoint(5);
        m_latch = false;
        break;
    }
    // Reached by steps that did not return early above, so a follow-up belongs to a zero point
    // that was really requested.
    if (step.followUp)
        m_act.ZeroFollowUp();
    return text;
}

// Returns true when a table row took the key. Unknown keys and text typed into the step box return
// false and are left to KeyDownStage.
bool ManualKeyStages::LayoutStage(uint16_t key, const ManualKeyContext& c)
{
    // Auto-repeat sends the same key again while it is held; the repeat must not run the step
    // twice. KeyUpStage clears the mark, so a new press counts again.
    if (key == m_lastChildKey)
        return false;
    m_lastChildKey = key;
    // Typing a step width ("0.5 inch") must not set a zero point with its N,
    // stop with its blank, nor start a job with a correcting Backspace.
    if (c.stepBoxFocused && TypedIntoStepBox(key))
        return false;
    KeyLayout layout = LayoutOfKeypad(c.keypad);
    const KeyRow* row = layout == KeyLayout::Fallback ? nullptr : FindKeyRow(layout, key);
    // A key missing from the keypad's own table gets a second chance in the fallback table. The
    // layout is changed with it, which also silences the log for this key.
    if (!row) {
        layout = KeyLayout::Fallback;
        row = FindKeyRow(layout, key);
    }
    if (!row)
        return false;
    // Chosen before Run, because a step can change the latch itself: the press that sets the latch
    // still runs as the plain one.
    const KeyStep& step = m_latch && row->latched.op != KeyOp::Same ? row->latched : row->plain;
    const KeyRelease release = step.release;  // read before the step may clear the latch
    bool atOnce = false;
    const QString text = Run(layout, key, step, c, atOnce);
    ApplyRelease(release, c);
    if (layout != KeyLayout::Fallback)
        m_act.Log(text.isEmpty() ? QString::fromLatin1(LayoutName(layout))
                                 : QString::fromLatin1(LayoutName(layout)) + QString::number(key) + text);
    // Tells KeyDownStage to swallow this key, both now and for its repeats, until a key is
    // released.
    m_layoutHandled = key;
    return true;
}

// The same motions as the jog keys of the layouts, but found through the keypad entries of the
// key. The first matching move ends the search, so one key starts one jog.
void ManualKeyStages::KeypadJogGroup(uint16_t key, const ManualKeyContext& c)
{
    const bool fast = m_latch;
    const bool taldex = c.keypad == 4;
    struct Straightish {
        int entries[2];
        int screen;
        bool diagonal;
    };
    static constexpr Straightish kMoves[] = {
        {{15, 16}, 0, false}, {{6, 7}, 1, false},  {{11, 12}, 2, false}, {{20, 21}, 3, false},
        {{8, 9}, 0, true},    {{4, 5}, 1, true},   {{18, 19}, 2, true},  {{22, 23}, 3, true},
    };
    for (const Straightish& m : kMoves) {
        if (!EntryIs(key, {m.entries[0], m.entries[1]}))
            continue;
        if (m.diagonal)
            m_act.JogDiagonal(RotateByOrientation(m.screen, c.to), fast);
        else
            JogStraight(m.screen, fast, c);
        return;
    }
    if (EntryIs(key, {10, 3})) {
        // Two reversals in a row. On keypad 3 entry 10 means plus, on keypad 4 entry 3 does;
        // zaxdis then inverts the result. Entry 10 on keypad 4 with zaxdis set gives false, then
        // true, and Z jogs positive.
        const bool plus = EntryIs(key, {10}) != taldex;
        m_act.Jog(2, plus != c.zaxdis, fast);
    } else if (c.has4th && EntryIs(key, {25, 26, 27, 28})) {
        // Entries 25 and 26 form one direction and 27 and 28 the other, and keypad 4 swaps them:
        // 25 is minus on keypad 3 and plus on keypad 4.
        const bool plus = EntryIs(key, {25, 26}) == taldex;
        m_act.Jog(3, plus, fast);
    }
}

// The key is passed by reference: setting it to 0 tells the caller that it is used up and must not
// reach the focused control.
void ManualKeyStages::KeyDownStage(uint16_t& key, const ManualKeyContext& c)
{
    // A key the layout stage took: its repeats neither toggle back nor turn a
    // move into one that its release stops.
    if (key == m_layoutHandled) {
        key = 0;
        return;
    }
    // Repeats of a held key end here, so a toggle such as the spindle switches once per press.
    if (key == m_lastKeyDown)
        return;
    m_lastKeyDown = key;
    m_act.Log(QStringLiteral("FormKeyDown"));
    if (key == VK_F1) {
        QString letter;
        if (c.targetedMovePage)
            letter = QStringLiteral("a");
        else if (c.softstickPage)
            letter = QStringLiteral("b");
        else if (c.edgeFinderPage)
            letter = QStringLiteral("c");
        else if (c.handwheelPageVisible)
            letter = QStringLiteral("d");
        else if (c.touchPlatePage)
            letter = QStringLiteral("e");
        m_act.OpenHelp(letter);
    }
    // A new press starts with the rule that its release stops the motion; the branches below that
    // start a move to a position set the flag again.
    m_noStop = false;
    if (key == VK_ESCAPE)
        m_act.StopManKey();
    // These pages keep help and the Escape stop from this stage; zero points, switching and jogs
    // further down are not reached while one of them is open.
    if (c.softstickPage || c.targetedMovePage || c.edgeFinderPage)
        return;

    // On these two types keys are recognised by their configured keypad entry; the other types use
    // fixed key codes.
    const bool keypad = c.keypad == 3 || c.keypad == 4;
    if (keypad) {
        if (!c.stepBoxFocused) {
            if (EntryIs(key, {13, 14})) {
                if (m_latch) {
                    m_act.SetZeropoint(1);
                    m_keyAction = true;
                    m_act.ZeroFollowUp();
                } else {
                    m_act.MoveTo(1);
                    m_noStop = true;
                    m_keyAction = true;
                }
            } else if (EntryIs(key, {2})) {
                if (m_latch) {
                    m_act.SetZeropoint(c.hrToolLift ? 4 : 24);
                    m_keyAction = true;
                    // The tool lift that follows runs to its end, as a move does.
                    if (c.hrToolLift && c.tlift != 0)
                        m_noStop = true;
                    m_act.ZeroFollowUp();
                } else {
                    m_act.MoveTo(4);
                    m_noStop = true;
                    m_keyAction = true;
                }
            } else if (EntryIs(key, {KEYPAD_BACKSPACE})) {
                if (m_latch) {
                    m_act.HandOverHoming();
                } else if (m_act.JobStartPossible()) {
                    m_act.HandOverJobStart();
                }
            } else if (EntryIs(key, {1})) {
                if (m_latch)
                    m_act.ToggleSpindle();
                else
                    m_act.ToggleCoolant();
            }
        }
    } else if (c.stepBoxFocused) {
        // S and K typed into the step width switch nothing.
    } else if (key == 'S') {
        m_act.ToggleSpindle();
    } else if (key == 'K') {
        m_act.ToggleCoolant();
    }

    if (key == VK_F1 + 3 && c.alt) {
        key = 0;  // the panel is not closed by Alt+F4
        return;
    }
    if (key == VK_SPACE && c.stepBoxFocused)
        return;  // a blank typed into the step width
    if (key == VK_SPACE) {
        m_act.SetStepEntry(NextStepEntry(c.stepEntry, c.rastEdit));
        key = 0;
        return;
    }
    // The lock ends the stage here, so it also holds back the function keys below, not just the
    // jogs. The stop by Escape was handled further up and still works.
    if (c.gallHood)
        return;

    // m_keyAction keeps a second motion from starting while the first key is still down, and also
    // when the zero or move branches above have already acted on this key. Modifier keys are left
    // out because they choose the speed.
    const bool jogGroup = !c.stepBoxFocused && key != VK_CONTROL && key != VK_SHIFT &&
                          !(keypad && EntryIs(key, {KEYPAD_NUMLOCK})) && !m_keyAction;
    if (jogGroup) {
        if (keypad) {
            KeypadJogGroup(key, c);
        } else {
            struct FixedJog {
                uint16_t key;
                int screen;
                bool diagonal;
            };
            static constexpr FixedJog kFixed[] = {
                {VK_NUMPAD0 + 6, 0, false}, {VK_NUMPAD0 + 8, 1, false}, {VK_NUMPAD0 + 4, 2, false},
                {VK_NUMPAD0 + 2, 3, false}, {VK_NUMPAD0 + 9, 0, true},  {VK_NUMPAD0 + 7, 1, true},
                {VK_NUMPAD0 + 1, 2, true},  {VK_NUMPAD0 + 3, 3, true},
            };
            // Without a numeric keypad the Ctrl key selects the fast jog in place of the latch.
            const bool fast = c.ctrl;
            for (const FixedJog& f : kFixed) {
                if (f.key != key)
                    continue;
                if (f.diagonal)
                    m_act.JogDiagonal(RotateByOrientation(f.screen, c.to), fast);
                else
                    JogStraight(f.screen, fast, c);
            }
            if (key == VK_ADD || key == VK_SUBTRACT)
                m_act.Jog(2, (key == VK_ADD) != c.zaxdis, fast);
            else if (c.has4th && (key == VK_NUMPAD0 || key == VK_DECIMAL))
                m_act.Jog(3, key == VK_NUMPAD0, fast);
        }
        // Set for a key that jogged nothing as well, so its release also ends in StopMan unless
        // the no-stop flag is set just below.
        m_keyAction = true;
        // F3 to F9: the moves these keys start must outlast the key press. F4 is the approach key;
        // it sets the X/Y zero with Ctrl on keypad 1 and with Shift on the others, and moves there
        // without it.
        if (!keypad && key >= VK_F1 + 2 && key <= VK_F1 + 8) {
            if (key == VK_F1 + 3 && c.approachEnabled) {
                const bool set = c.keypad == 1 ? c.ctrl : c.shift;
                if (set)
                    m_act.SetZeropoint(1);
                else
                    m_act.MoveTo(1);
            }
            m_noStop = true;
        }
    }
    if (key == VK_F1 + 4)
        m_act.SetZeropoint(13);
    else if (key == VK_F1 + 5)
        m_act.SetZeropoint(14);
}

// The space bar on a focused jog button acts like holding that button. The flags are set before
// the jog, so JogButtonKeyUp finds an action to stop.
void ManualKeyStages::JogButtonSpace(int screenDirection, bool fast, const ManualKeyContext& c)
{
    m_keyAction = true;
    m_noStop = false;
    JogStraight(screenDirection, fast, c);
}

// Takes plus as the operator sees it and inverts it when zaxdis is set, as the Z keys do.
void ManualKeyStages::JogButtonSpaceZ(bool plus, bool fast, const ManualKeyContext& c)
{
    m_keyAction = true;
    m_noStop = false;
    m_act.Jog(2, plus != c.zaxdis, fast);
}

void ManualKeyStages::KeyUpStage(uint16_t key, const ManualKeyContext& c)
{
    // The release of one key clears the repeat marks for whichever key set them, so the next press
    // is treated as new.
    m_lastChildKey = 0;
    m_lastKeyDown = 0;
    m_layoutHandled = 0;
    // Letting go of the latch key ends the second meanings but stops no motion: a fast jog goes on
    // until its own key is released.
    if (KeypadEntryOf(key) == KEYPAD_NUMLOCK || key == VK_CONTROL) {
        m_latch = false;
    } else {
        if (m_keyAction) {
            m_keyAction = false;
            if (!m_noStop)
                m_act.StopMan();
        }
        m_noStop = false;
    }
    // The numeric layout also latches with Tab, so its release has to end the latch too. Tab has
    // gone through the branch for ordinary keys before it gets here.
    if (c.keypad == 3 && (key == VK_TAB || key == VK_NUMLOCK))
        m_latch = false;
}

// Ignores m_noStop: a jog from a button is stopped at its release in any case. Without a key
// action there is nothing to stop, and the flag is merely reset.
void ManualKeyStages::JogButtonKeyUp()
{
    if (m_keyAction) {
        m_keyAction = false;
        m_act.StopMan();
    }
    m_noStop = false;
}

// ---- On the engine -----------------------------------------------------------

void EngineKeyActions::Jog(int axis, int positive, bool fast)
{
    // Fast is a request: JogFast itself falls back to the slow slot when the guard hood is open
    // and P_HAUBESCHNELL is 0.
    if (fast)
        JogFast(axis, positive);
    else
        JogSlow(axis, positive);
}

// The leading :: is needed in these forwarders. Without it the name would find the member function
// itself, and the call would recurse without end.
void EngineKeyActions::JogDiagonal(int quadrant, bool fast) { ::JogDiagonal(quadrant, fast ? 1 : 0); }
void EngineKeyActions::MoveTo(int code) { ::MoveTo(code); }
void EngineKeyActions::SetZeropoint(int code) { ::SetZeropoint(code); }
void EngineKeyActions::StopMan() { ::StopMan(); }
void EngineKeyActions::StopManKey() { ::StopManKey(); }
void EngineKeyActions::Log(const QString& line) { ProtocolLog(line); }
