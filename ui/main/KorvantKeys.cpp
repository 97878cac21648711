// Operator input besides menus and buttons: the PC keyboard, the USB keypads,
// the controller's key messages, the handwheel and the joystick, mapped onto
// the operation commands and the running sequences' key handlers.
#include "KorvantOperations.h"
#include "ProgramRoot.h"

#include <QString>
#include <cstring>

#include "KorvantNeeds.h"
#include "MilliClock.h"
#include "core/CommandRequest.h"
#include "link/CommandQueue.h"
#include "core/ConnectionStatus.h"
#include "core/Views.h"
#include "core/PathHelpers.h"
#include "core/ErrorReporter.h"
#include "core/Frage.h"
#include "core/KeyState.h"
#include "core/MachineState.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ModeRegistry.h"
#include "core/PreviewState.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/RemoteControl.h"
#include "core/ZeroPoint.h"
#include "core/Startup.h"
#include "files/KeyFiles.h"
#include "files/KeypadKeys.h"
#include "job/RunCursor.h"
#include "link/LinkState.h"
#include "link/MessageQueue.h"
#include "link/ReplyParser.h"
#include "ui/manual/ManualMode.h"
#include "core/MachineStatusView.h"

MainWindowFlags& TheMainWindowFlags()
{
    return ProgramRoot::Current().Part<MainWindowFlags>();
}

namespace {

constexpr int ERROR_GUARD_HOOD = 12;
constexpr unsigned KEY_F1 = 112;
// A control letter arrives as its place in the alphabet: N is the 14th letter, so Ctrl+N comes as
// character 14.
constexpr int CTRL_N = 14;
// A key's release is its press code plus 128, which is why the key paths compare with shift +
// RELEASE and alt + RELEASE.
constexpr int RELEASE = 128;
constexpr int ALT_OFFSET = 1000, SHIFT_OFFSET = 2000;
constexpr int MESSAGE_QUIT_ERROR_BOX = 548;

// The key actions that open manual mode from the idle or job-loaded mode.
constexpr const char* kManualKeyActions[] = {
    "alt", "movexp", "movexm", "moveyp", "moveym", "movezp", "movezm", "set0z",
    "settoollift", "setz", "setmaxz", "set0zblock", "settoolliftblock", "setzblock",
    "setmaxzblock", "move0z", "movetoollift", "movez", "movemaxz", "spindle", "mister",
    "set0xy", "move0xy", "setparkxy", "moveparkxy", "moveparkxyz", "setparkz", "moveparkz",
    "set0x", "set0y", "move0x", "move0y", "setparkx", "setparky", "moveparkx", "moveparky",
    "setdist", "setdist001m", "setdist01m", "setdist1m", "setdist10m", "setdist100m",
    "setdist001i", "setdist01i", "setdist1i", "setdist10i", "setdistendless", "move4p",
    "move4m", "set04", "move04",
};

// --- controller messages that stand for keys ---------------------------------------
enum class MessageCondition { None, Homing, AutoStart, TorchHeight, ProgramReady };
// Key turns the message into a key code for the caller to act on. The other effects are carried
// out during the translation itself and leave code 0.
enum class MessageEffect { Key, Park, ProgramReady, TorchUpOff, TorchDownOff };

// One row for one controller message. Both fullPathOnly and the condition must allow the row,
// otherwise the message keeps its own number.
struct MessageRule {
    int message;
    MessageEffect effect;
    const char* keyAction;  // the key it counts as (MessageEffect::Key)
    MessageCondition condition;
    bool fullPathOnly;
    int singleStep;         // -1 unchanged, 0 off, 1 on
    int torchKey;           // 555 or 556: the torch key held on; 0 none
};

// The search stops at the first row with the message's number, so each message may have one row
// only. 552, 554 and 558 all stand for the start key, but 558 also asks for single step.
constexpr MessageRule kMessageRules[] = {
    {549, MessageEffect::Park, nullptr, MessageCondition::None, false, -1, 0},
    {550, MessageEffect::Key, "reference", MessageCondition::Homing, false, -1, 0},
    {551, MessageEffect::Key, "start", MessageCondition::AutoStart, true, -1, 0},
    {552, MessageEffect::Key, "start", MessageCondition::None, false, 0, 0},
    {554, MessageEffect::Key, "start", MessageCondition::None, false, 0, 0},
    {555, MessageEffect::Key, "movezp", MessageCondition::TorchHeight, true, -1, 555},
    {556, MessageEffect::Key, "movezm", MessageCondition::TorchHeight, true, -1, 556},
    {557, MessageEffect::ProgramReady, nullptr, MessageCondition::ProgramReady, false, -1, 0},
    {558, MessageEffect::Key, "start", MessageCondition::None, false, 1, 0},
    {811, MessageEffect::TorchUpOff, nullptr, MessageCondition::TorchHeight, true, -1, 0},
    {812, MessageEffect::TorchDownOff, nullptr, MessageCondition::TorchHeight, true, -1, 0},
};

// The parameters and the machine status are read anew for each message, so a changed setting
// counts from the next message on.
bool ConditionHolds(MessageCondition c)
{
    switch (c) {
    case MessageCondition::None: return true;
    case MessageCondition::Homing: return Param(P_SENSREF) != 0 || Param(P_SELPING) != 0;
    case MessageCondition::AutoStart: return Param(P_SENSAUTO) != 0;
    case MessageCondition::ProgramReady: return Param(P_EXTPROG) != 0;
    // Torch height control must be on and P_ZHKENA must be 2, 4 or 5. With 3, the messages 555,
    // 556, 811 and 812 stay untranslated.
    case MessageCondition::TorchHeight: {
        const int z = Param(P_ZHKENA);
        return TheMachineStatus().torchHeightControlOn && (z == 2 || z == 4 || z == 5);
    }
    }
    return false;
}

// A message's code after the table: the key code it stands for, or 0 when the
// message did its work itself (park, program ready, torch off).
struct Translated {
    int code = 0;
    // Stays -1 unless a rule with MessageEffect::Key applied; KeyStart takes it over from there.
    int singleStep = -1;
};

// One key with its action for each keypad: KeypadActionOf reads kind4 for KEYPAD_TALDEX, kind1 for
// KEYPAD_BRANNOW and kind3 for KEYPAD_NUMERIC.
struct KeypadRow {
    unsigned key;
    KeypadAction kind4, kind1, kind3;
};

using KA = KeypadAction;
// A key needs a single row, because the first match counts. Pass hands the key back to the caller:
// key 114 starts a job on the Taldex keypad and is left alone on the other two.
constexpr KeypadRow kKeypadRows[] = {
    {8, KA::Pass, KA::Pass, KA::NumericBackspace},
    {12, KA::Pass, KA::Pass, KA::PrefixXyZero},
    {13, KA::Pass, KA::Pass, KA::NumericEnter},
    {16, KA::Prefix, KA::Prefix, KA::Prefix},
    {17, KA::Prefix, KA::Prefix, KA::Prefix},
    {18, KA::Prefix, KA::Prefix, KA::Prefix},
    {32, KA::Pass, KA::BrannowSpace, KA::Pass},
    {33, KA::Manual, KA::Manual, KA::Manual},
    {34, KA::Manual, KA::Manual, KA::Manual},
    {35, KA::Manual, KA::Manual, KA::Manual},
    {36, KA::Manual, KA::Manual, KA::Manual},
    {37, KA::Manual, KA::Manual, KA::Manual},
    {38, KA::Manual, KA::Manual, KA::Manual},
    {39, KA::Manual, KA::Manual, KA::Manual},
    {40, KA::Manual, KA::Manual, KA::Manual},
    {45, KA::ManualIf4thAxis, KA::ManualIf4thAxis, KA::ManualIf4thAxis},
    {46, KA::ManualIf4thAxis, KA::ManualIf4thAxis, KA::ManualIf4thAxis},
    {69, KA::Pass, KA::Manual, KA::Pass},
    {78, KA::PrefixXyZero, KA::PrefixXyZero, KA::PrefixXyZero},
    {83, KA::Pass, KA::BrannowS, KA::Pass},
    {87, KA::Manual, KA::Manual, KA::Manual},
    {88, KA::Manual, KA::Manual, KA::Manual},
    {89, KA::Manual, KA::Manual, KA::Manual},
    {90, KA::Manual, KA::Manual, KA::Manual},
    {97, KA::Manual, KA::Manual, KA::Manual},
    {98, KA::Manual, KA::Manual, KA::Manual},
    {99, KA::Manual, KA::Manual, KA::Manual},
    {100, KA::Manual, KA::Manual, KA::Manual},
    {101, KA::Pass, KA::Pass, KA::PrefixXyZero},
    {102, KA::Manual, KA::Manual, KA::Manual},
    {103, KA::Manual, KA::Manual, KA::Manual},
    {104, KA::Manual, KA::Manual, KA::Manual},
    {105, KA::Manual, KA::Manual, KA::Manual},
    {107, KA::Manual, KA::Manual, KA::Manual},
    {109, KA::Manual, KA::Manual, KA::Manual},
    {114, KA::Start, KA::Pass, KA::Pass},
    {119, KA::Homing, KA::Pass, KA::Pass},
    {120, KA::Park, KA::Park, KA::Park},
    {144, KA::Prefix, KA::Prefix, KA::Prefix},
};

// Entries of the numeric keypad that open manual mode from the form: the
// digits 1 to 4 and 6 to 9 and the cursor keys of the same pad.
constexpr int kKeypadManualEntries[] = {4, 5, 6, 7, 8, 9, 11, 12, 15, 16, 18, 19, 20, 21, 22, 23};

void LogKeypad(int kind, unsigned key, const char* text)
{
    ProtocolLog(KeypadPrefixText(kind) + QString::number(key) + QString::fromUtf8(text));
}

int CurrentMode() { return Zustand(ZUSTAND_REQUEST); }

// Folds held alt and shift into a press code, so that combinations can have codes of their own: 5
// becomes 1005 with alt, 2005 with shift and 3005 with both.
int WithHeldOffsets(int code)
{
    // Releases must stay as they are: with the offset added, letting go of shift would no longer
    // match shift + RELEASE and shift would stay held. Codes that already carry an offset pass
    // unchanged too.
    if (code >= RELEASE)
        return code;
    if (TheKeyState().altHeld)
        code += ALT_OFFSET;
    if (TheKeyState().shiftHeld)
        code += SHIFT_OFFSET;
    return code;
}

bool QuestionOpen() { return TheQuestionBoxes().frage && TheQuestionBoxes().frage->IsOpen(); }

// What a keypad action does, for the lock of a running job.
CommandKind KindOf(KeypadAction action)
{
    switch (action) {
    case KA::Pass:
    case KA::Taken:
    case KA::Prefix:
        return CommandKind::Looks;
    // These two only stop a movement or a run, so they must not be classed with the commands that
    // change something.
    case KA::NumericEnter:
    case KA::BrannowSpace:
        return CommandKind::Stops;
    // An action not listed above counts as a change, so a newly added one falls under the
    // strictest of the three kinds used here until it is sorted in.
    default:
        return CommandKind::Changes;
    }
}

// Logs the refusal with its key when the command is locked. Callers ask before they touch the
// prefix, the parameters or the mode, so a refused key leaves those as they were.
bool Locked(CommandKind kind, unsigned key)
{
    if (!CommandLocked(kind))
        return false;
    ProtocolLog(QStringLiteral("Locked while a job runs: key %1").arg(key));
    return true;
}

} // namespace

// --- tables ----------------------------------------------------------------------------

int KeyActionCode(const char* name)
{
    // The names and the action table share their index, so both must keep the same order. The code
    // found is the one assigned at present; an unknown name gives -1.
    for (int i = 0; i < KEY_ACTION_COUNT; ++i)
        if (std::strcmp(kKeyActionNames[i], name) == 0)
            return TheKeyAssignments().actionTable[i];
    return -1;
}

// Looks up the assigned code of each name in kManualKeyActions and compares it with the code
// given, so a reassigned key is recognised without any change here.
bool IsManualKeyAction(int code)
{
    for (const char* name : kManualKeyActions)
        if (KeyActionCode(name) == code)
            return true;
    return false;
}

// The empty text for other kinds is also a test: ChildKey takes it to mean that no supported
// keypad is set and leaves the key alone.
QString KeypadPrefixText(int kind)
{
    switch (kind) {
    case KEYPAD_TALDEX: return QStringLiteral("Taldex Keypad - Main- ");
    case KEYPAD_BRANNOW: return QStringLiteral("Brannow Keypad - Main- ");
    case KEYPAD_NUMERIC: return QStringLiteral("Numeric Keypad - Main- ");
    default: return QString();
    }
}

// An unknown key and an unknown keypad kind both end as Pass, which ChildKey reports as not taken.
KeypadAction KeypadActionOf(int kind, unsigned key)
{
    for (const KeypadRow& row : kKeypadRows) {
        if (row.key != key)
            continue;
        switch (kind) {
        case KEYPAD_TALDEX: return row.kind4;
        case KEYPAD_BRANNOW: return row.kind1;
        case KEYPAD_NUMERIC: return row.kind3;
        default: return KA::Pass;
        }
    }
    return KA::Pass;
}

// --- keys of the form -------------------------------------------------------------------

void TKorvantOperations::FormShortCut(int key) { TheMainWindowFlags().lastShortCutKey = key; }

// F1 works with every keypad setting; the rest serves the numeric keypad only. The order matters:
// an open homing question takes the key before it can home the machine, start a job or open manual
// mode.
void TKorvantOperations::FormKeyDown(unsigned& key)
{
    if (key == KEY_F1) {
        OpenFormHelp(10200);
        // The key is passed by reference; setting it to 0 marks it as used, and ChildKey ignores
        // key 0.
        key = 0;
        return;
    }
    if (Param(P_USBKEYPAD) != KEYPAD_NUMERIC)
        return;
    const int entry = KeypadEntryOf(key);
    if (entry == KEYPAD_NUMLOCK) {
        KeypadPrefix = true;
        return;
    }
    // Backspace answers yes and Enter answers no. Other entries that get this far are dropped, so
    // that none of them acts behind the open box.
    if (CurrentMode() == MODE_QUESTION && QuestionOpen() && HomingQuestionOpen == 1) {
        if (entry == KEYPAD_BACKSPACE)
            TheQuestionBoxes().frage->Answer(OPERATOR_OK);
        else if (entry == KEYPAD_ENTER)
            TheQuestionBoxes().frage->Answer(OPERATOR_NO);
        return;
    }
    if (entry == KEYPAD_BACKSPACE) {
        if (Locked(CommandKind::Changes, key))
            return;
        // With NumLock held Backspace homes the machine, alone it starts the job. The prefix is
        // cleared before homing, so one press of NumLock serves for one homing and the next
        // Backspace is a plain one.
        if (KeypadPrefix) {
            KeypadPrefix = false;
            Referenz1Click(SENDER_MAIN_WINDOW);
        } else if (StartButtonEnabled()) {
            Start1Click(SENDER_MAIN_WINDOW);
        }
        return;
    }
    for (int manualEntry : kKeypadManualEntries) {
        if (entry == manualEntry) {
            if (Locked(CommandKind::Changes, key))
                return;
            Manuell1Click(SENDER_MAIN_WINDOW);
            return;
        }
    }
}

// Letting go of NumLock ends the prefix set in FormKeyDown, unless Backspace has used it up
// before.
void TKorvantOperations::FormKeyUp(unsigned key)
{
    if (Param(P_USBKEYPAD) == KEYPAD_NUMERIC && KeypadEntryOf(key) == KEYPAD_NUMLOCK)
        KeypadPrefix = false;
}

// F1 opens the help page as a PDF from the help folder; when that file can't be read, box 17 is
// shown instead.
void TKorvantOperations::KeyGrabber1KeyDown(unsigned key)
{
    if (key != KEY_F1)
        return;
    const QString page = TheStartup().helpDir + QStringLiteral("10200.pdf");
    if (FileReadable(page)) {
        ShellOpenFile(page);
        return;
    }
    TFrage box;
    box.Frage(17);
}

// Ctrl+N takes the present axis positions as the zero point; s and k open manual mode. Outside the
// idle and job-loaded modes characters are ignored, so typing can't change the zero point under a
// running sequence.
void TKorvantOperations::FormKeyPress(int character)
{
    const int mode = CurrentMode();
    if (mode != MODE_IDLE && mode != MODE_JOB_LOADED)
        return;
    // The lock is asked only for characters that do something here. Otherwise each stray character
    // typed during a run would add a line to the log.
    if ((character == CTRL_N || character == 's' || character == 'k') && Locked(CommandKind::Changes, character))
        return;
    if (character == CTRL_N) {
        const int params[3] = {P_UX, P_UY, P_UZ};
        for (int axis = 0; axis < 3; ++axis) {
            // The old value has to be read before the new one is stored, or the change log would
            // show the same value twice.
            const int32_t old = Param(params[axis]);
            ChangeSettings().Value(params[axis], GetAxisPosition(axis));
            LogParameterChange(params[axis], old, Param(params[axis]));
            ChangeSettings().Send(params[axis]);
        }
        MarkZeroPointChanged();
        ChangeSettings().Changed();
        MarkPreviewStale();
        if (TheMachineStatus().controllerHoldsParameters) {
            RequestCommand(CMD_WRITE_SPECIAL_PARAMETERS);
        }
        return;
    }
    if (character != 's' && character != 'k')
        return;
    // Modes are pushed, so the last one is on top: homing goes over manual mode, which is what
    // remains once homing is done. Swapping the two would put manual mode in front of the homing.
    Zustand(ZUSTAND_PUSH, MODE_MANUAL);
    if (!TheMachineState().machineReferenced && TheMachineStatus().hasReferenceSwitches && !TheMachineStatus().guardHoodOpen)
        Zustand(ZUSTAND_PUSH, MODE_HOMING);
    SoftLimitsAfterHoming();
}

// --- keypads through the child controls -------------------------------------------------

void TKorvantOperations::DoKeypadAction(KeypadAction action, int kind, unsigned key)
{
    // Combined actions below call this method again with the simple action they come down to, so
    // the lock and the log line follow what is really done.
    if (Locked(KindOf(action), key))
        return;
    switch (action) {
    case KA::Pass:
    case KA::Taken:
        break;
    case KA::Prefix:
        LogKeypad(kind, key, "Shift bzw. Numlock gedrückt");
        KeypadPrefix = true;
        break;
    case KA::ManualIf4thAxis:
        // Without a fourth axis nothing happens, though ChildKey still reports the key as taken.
        // With one, the key opens manual mode like the others.
        if (!TheMachineState().has4thAxis)
            break;
        [[fallthrough]];
    case KA::Manual:
        LogKeypad(kind, key, "Manuell Fenster öffnen");
        Manuell1Click(SENDER_MAIN_WINDOW);
        break;
    case KA::Start:
        LogKeypad(kind, key, "Job Starten");
        Start1Click(SENDER_MAIN_WINDOW);
        break;
    case KA::Homing:
        LogKeypad(kind, key, "Referenz fahren");
        Referenz1Click(SENDER_MAIN_WINDOW);
        break;
    case KA::Park:
        LogKeypad(kind, key, "Parkposition anfahren");
        Parken1Click(SENDER_MAIN_WINDOW);
        break;
    case KA::XyZero:
        LogKeypad(kind, key, "Nullpunkt XY - anfahren");
        NullpunktXY1Click(SENDER_MAIN_WINDOW);
        break;
    case KA::PrefixXyZero:
        // The key has no effect of its own; only after a prefix key does it move to the XY zero
        // point. The prefix is left set, so the move can be asked for again.
        if (KeypadPrefix)
            DoKeypadAction(KA::XyZero, kind, key);
        break;
    case KA::NumericBackspace:
        if (KeypadPrefix) {
            KeypadPrefix = false;
            DoKeypadAction(KA::Homing, kind, key);
        } else if (StartButtonEnabled()) {
            DoKeypadAction(KA::Start, kind, key);
        }
        break;
    case KA::NumericEnter:
        // Enter stops a movement only in manual mode while the machine is busy; at other times it
        // does nothing here.
        if (TheConnectionStatus().machineBusy && CurrentMode() == MODE_MANUAL) {
            LogKeypad(kind, key, "Stop fahren");
            StopManKey();
        }
        break;
    case KA::BrannowSpace:
        // One key for both kinds of stop: the manual movement and the run panel are tested
        // separately, one after the other.
        if (TheConnectionStatus().machineBusy) {
            LogKeypad(kind, key, "Stop fahren");
            if (CurrentMode() == MODE_MANUAL)
                StopManKey();
            if (RunPanelExists())
                StopRunPanel();
        }
        break;
    case KA::BrannowS:
        // A machine not yet homed is homed by this key first. Once it is homed, or while the link
        // is offline, the same key opens manual mode.
        if (!TheMachineState().machineReferenced && !TheConnectionStatus().linkOffline)
            DoKeypadAction(KA::Homing, kind, key);
        else
            DoKeypadAction(KA::Manual, kind, key);
        break;
    }
}

// True means that the key belongs to the keypad, not that something happened: it is also returned
// when the lock refused the action or the action found nothing to do.
bool TKorvantOperations::ChildKey(unsigned key)
{
    const int kind = Param(P_USBKEYPAD);
    if (key == 0 || KeypadPrefixText(kind).isEmpty())
        return false;
    const KeypadAction action = KeypadActionOf(kind, key);
    if (action == KA::Pass)
        return false;
    DoKeypadAction(action, kind, key);
    return true;
}

// --- joystick ---------------------------------------------------------------------------

void TKorvantOperations::JoystickButton1(bool pressed)
{
    // P_JSTCK 4 switches off this window's joystick events. The same test stands in all three
    // handlers and must stay the same in them, or the buttons and the stick would disagree.
    if (Param(P_JSTCK) != 4)
        NoteJoystickButton(1, pressed);
}

void TKorvantOperations::JoystickButton2(bool pressed)
{
    if (Param(P_JSTCK) != 4)
        NoteJoystickButton(2, pressed);
}

void TKorvantOperations::JoystickJoyMove(int x, int y)
{
    if (Param(P_JSTCK) == 4)
        return;
    NoteJoystickStick(x, y);
}

// --- handwheel --------------------------------------------------------------------------

void TKorvantOperations::HandwheelHomingDecision(int mode)
{
    if (TheMachineState().machineReferenced || TheConnectionStatus().linkOffline) {
        Zustand(ZUSTAND_PUSH, mode);
        return;
    }
    // With no switches to home against, a question would be pointless. The position is not
    // referenced, so the soft limits are turned off before the mode opens.
    if (!TheMachineStatus().hasReferenceSwitches) {
        ProtocolLog(QStringLiteral("No reference switches"));
        SoftLimitsOff();
        Zustand(ZUSTAND_PUSH, mode);
        return;
    }
    HandwheelHomingQuestion(mode);
}

// Question 3 decides how the mode opens. OK puts homing on top of it, unless the guard hood is
// open, which gives an error and no mode. No opens it without homing, with the soft limits off and
// a reference reset requested. Any other answer leaves it closed.
void TKorvantOperations::HandwheelHomingQuestion(int mode)
{
    auto clearEvents = [] {
        // Called before and after the box: events from before must not answer the question, and
        // events that arrive while it is up must not home the machine or start a job once it has
        // closed.
        DropHandwheelEvents({&HandwheelBlock::homingEvent, &HandwheelBlock::stopEvent, &HandwheelBlock::startEvent});
    };
    {
        TFrage box;
        box.NoDisabled = Param(P_FORCEHOM) != 0;
        // Must be set before the box opens, because HandwheelPart and FormKeyDown answer an open
        // question only while this is 1.
        HomingQuestionOpen = 1;
        clearEvents();
        const int answer = box.Frage(3);
        if (answer == OPERATOR_OK) {
            if (TheMachineStatus().guardHoodOpen) {
                ShowErrorMessage(ERROR_GUARD_HOOD);
            } else {
                Zustand(ZUSTAND_PUSH, mode);
                if (!TheMachineStatus().guardHoodOpen && TheMachineStatus().hasReferenceSwitches)
                    Zustand(ZUSTAND_PUSH, MODE_HOMING);
            }
        } else if (answer == OPERATOR_NO) {
            ProtocolLog(QStringLiteral("Reject reference move"));
            SoftLimitsOff();
            Zustand(ZUSTAND_PUSH, mode);
            RequestCommand(CMD_REFERENCE_RESET);
        } else {
            ClearRunCounters(true);
        }
    }
    HomingQuestionOpen = 0;
    clearEvents();
}

// Runs on each key timer tick. The mode decides what an event means: an answer to the homing
// question, homing, the start of a loaded job or the opening of manual mode.
void TKorvantOperations::HandwheelPart()
{
    const HandwheelBlock& h = Handwheel();
    if (Param(P_HANDRAD) == 0 || !TheKeyState().handwheelPresent)
        return;
    // While the parameter dialog is visible the method leaves here, before any handwheel event is
    // acted on.
    if (ParamDialogVisible()) {
        ClearRunCounters(true);
        return;
    }
    const int mode = CurrentMode();
    switch (mode) {
    case MODE_QUESTION:
        if (QuestionOpen() && HomingQuestionOpen == 1) {
            // Homing and start both mean yes. They are dropped together, so that the one not used
            // can't act after the box has closed.
            if (h.homingEvent || h.startEvent) {
                DropHandwheelEvents({&HandwheelBlock::homingEvent, &HandwheelBlock::startEvent});
                TheQuestionBoxes().frage->Answer(OPERATOR_OK);
            } else if (TakeHandwheelEvent(&HandwheelBlock::stopEvent)) {
                TheQuestionBoxes().frage->Answer(OPERATOR_NO);
            }
        }
        break;
    case MODE_IDLE:
    case MODE_JOB_LOADED:
        // The event is taken before the hood and the switches are tested, so a homing that is
        // refused does not start by itself when the hood is closed later.
        if (TakeHandwheelEvent(&HandwheelBlock::homingEvent)) {
            ProtocolLog(QStringLiteral("Referenzfahrt Handrad"));
            if (TheMachineStatus().guardHoodOpen)
                ShowErrorMessage(ERROR_GUARD_HOOD);
            else if (TheMachineStatus().hasReferenceSwitches)
                Zustand(ZUSTAND_PUSH, MODE_HOMING);
        }
        // Taken in idle mode too, where it starts nothing; left standing, it would start the next
        // job as soon as that was loaded.
        if (TakeHandwheelEvent(&HandwheelBlock::startEvent)) {
            if (mode == MODE_JOB_LOADED) {
                // Wheel counts left from before the start would make the test below open manual
                // mode right after the job start.
                ClearWheelCounts();
                KeyStart(QStringLiteral("Jobstart Handrad"), 0, true);
            }
        }
        // A changed mode, step or axis, or any counted turn of the wheel, is taken as the wish to
        // move by hand.
        if (h.mode != h.previousMode || h.step != h.previousStep || h.axis != h.previousAxis ||
            h.wheelCount[0] != 0 || h.wheelCount[1] != 0 || h.wheelCount[2] != 0)
            HandwheelHomingDecision(MODE_MANUAL);
        break;
    case MODE_ERROR_BOX:
        break;
    default:
        // The sequences' modes take the handwheel by their records.
        RunModeKeys(KeyPath::Handwheel);
        break;
    }
    // The report's time keeps the clock's low 32 bits: compared in those, the
    // wheel still runs after 2^32 ms (49.7 days) of the program.
    const int32_t sinceReport = int32_t(uint32_t(TheProtocolLog().msClock) - h.lastReportMs);
    // A report at 4294967290 ms and a clock at 4294967400 ms, whose low 32 bits are 104, still
    // give a difference of 110, so the wheel's speed is stopped.
    if (sinceReport > 100)
        StopHandwheelSpeed();
}

// --- controller keys ------------------------------------------------------------------

namespace {

// Translates a message number above 300 by the table. Messages that act by
// themselves act here and leave code 0.
Translated TranslateMessage(int code, bool fullPath, TKorvantOperations& window,
                            void (TKorvantOperations::*park)(CommandSender))
{
    // The result starts as the message itself, so each early return hands the number on unchanged
    // with single step at -1.
    Translated t;
    t.code = code;
    if (code <= 300)
        return t;
    for (const MessageRule& rule : kMessageRules) {
        if (rule.message != code)
            continue;
        // A rule that does not apply ends the search: 551 on the short path comes back as 551 and
        // not as the start key.
        if ((rule.fullPathOnly && !fullPath) || !ConditionHolds(rule.condition))
            return t;
        switch (rule.effect) {
        case MessageEffect::Park:
            (window.*park)(SENDER_MAIN_WINDOW);
            t.code = 0;
            break;
        case MessageEffect::ProgramReady:
            RequestCommand(CMD_PROGRAM_READY);
            t.code = 0;
            break;
        case MessageEffect::TorchUpOff:
            SetTorchKeyHeld(555, false);
            t.code = 0;
            break;
        case MessageEffect::TorchDownOff:
            SetTorchKeyHeld(556, false);
            t.code = 0;
            break;
        case MessageEffect::Key:
            // The torch key stays marked as held after this; message 811 lets go of 555, and
            // message 812 lets go of 556.
            if (rule.torchKey == 555 || rule.torchKey == 556)
                SetTorchKeyHeld(rule.torchKey, true);
            // Message 558, for example, leaves here as the code assigned to "start" with
            // singleStep 1, which KeyStart turns into StartOptions::ON.
            t.code = KeyActionCode(rule.keyAction);
            t.singleStep = rule.singleStep;
            break;
        }
        return t;
    }
    return t;
}

} // namespace

// Only singleStep 1 switches single step on; 0 and -1 both become KEEP_OFF.
void TKorvantOperations::KeyStart(const QString& logLine, int singleStep, bool atHandwheel)
{
    StartOptions o;
    o.fromKeys = true;
    o.atHandwheel = atHandwheel;
    o.logLine = logLine;
    o.singleStep = singleStep == 1 ? StartOptions::ON : StartOptions::KEEP_OFF;
    StartJob(o);
}

// An open guard hood gives the error box. On a machine without reference switches the key does
// nothing.
void TKorvantOperations::KeyHoming()
{
    if (TheMachineStatus().guardHoodOpen)
        ShowErrorMessage(ERROR_GUARD_HOOD);
    else if (TheMachineStatus().hasReferenceSwitches)
        Zustand(ZUSTAND_PUSH, MODE_HOMING);
}

// On a homed machine the key goes back into the queue and manual mode carries it out. It returns
// with its alt or shift offset, and being above RELEASE it gets no second one. On a machine not
// homed the key is used up: it only opens manual mode, with homing on top where possible, and the
// operator must press again to move.
void TKorvantOperations::OpenManualByKey(int code)
{
    if (TheMachineState().machineReferenced) {
        // Manual mode handles the key itself.
        PushBackMessage(code);
        Zustand(ZUSTAND_PUSH, MODE_MANUAL);
    } else {
        Zustand(ZUSTAND_PUSH, MODE_MANUAL);
        if (!TheMachineStatus().guardHoodOpen && TheMachineStatus().hasReferenceSwitches)
            Zustand(ZUSTAND_PUSH, MODE_HOMING);
    }
    SoftLimitsAfterHoming();
}

void TKorvantOperations::QuestionKey()
{
    if (!MessageAvailable())
        return;
    const int code = WithHeldOffsets(PopMessage());
    // The message is already popped here, so a key that finds no open question is used up and does
    // not reach the next mode.
    if (!QuestionOpen() || code == 0)
        return;
    if (code == KeyActionCode("start"))
        TheQuestionBoxes().frage->Answer(OPERATOR_OK);
    else if (code == KeyActionCode("stop"))
        TheQuestionBoxes().frage->Answer(OPERATOR_NO);
    else
        TheQuestionBoxes().frage->Answer(OPERATOR_CANCEL);
}

// Closes the box on the quit key or on message 548, which counts as that key. Other messages are
// popped and dropped, so that they don't act after the box has closed.
void TKorvantOperations::ErrorBoxKey()
{
    if (!MessageAvailable())
        return;
    int code = PopMessage();
    if (code == MESSAGE_QUIT_ERROR_BOX)
        code = KeyActionCode("quit");
    // The test for 0 keeps an empty code from closing the box when the table holds 0 for "quit".
    if (code != 0 && code == KeyActionCode("quit"))
        CloseErrorBox();
}

// Handles at most one message per tick in the idle and job-loaded modes. Translation comes first
// and the alt and shift offsets second, because the offsets belong to key codes and not to message
// numbers.
void TKorvantOperations::FullKeyPath()
{
    const int mode = CurrentMode();
    switch (mode) {
    case MODE_QUESTION: QuestionKey(); return;
    case MODE_ERROR_BOX: ErrorBoxKey(); return;
    case MODE_IDLE:
    case MODE_JOB_LOADED: break;
    default:
        // Every other mode takes its keys by its record.
        RunModeKeys(KeyPath::Full);
        return;
    }
    if (!MessageAvailable())
        return;
    const Translated t = TranslateMessage(PopMessage(), true, *this, &TKorvantOperations::Parken1Click);
    const int code = WithHeldOffsets(t.code);
    if (code == 0)
        return;
    const int shift = KeyActionCode("shift");
    // This test comes first and its list contains "alt", so pressing alt opens manual mode; below,
    // only the release of alt is left to handle.
    if (IsManualKeyAction(code)) {
        OpenManualByKey(code);
    } else if (code == shift) {
        SetShiftHeld(true);
    } else if (code == shift + RELEASE) {
        SetShiftHeld(false);
    } else if (code == KeyActionCode("alt") + RELEASE) {
        SetAltHeld(false);
    } else if (code == KeyActionCode("start")) {
        // With no job loaded the start key is used up without effect.
        if (mode == MODE_JOB_LOADED)
            KeyStart(QStringLiteral("Jobstart Keypad"), t.singleStep);
    } else if (code == KeyActionCode("reference")) {
        KeyHoming();
    } else if (code == KeyActionCode("molette")) {
        RequestCommand(CMD_COLLET);
    }
}

// The reduced path: in the idle and job-loaded modes only homing and start are accepted, with no
// manual keys and no alt or shift offsets. An open question is not treated here but goes to
// RunModeKeys like the sequences' modes.
void TKorvantOperations::ShortKeyPath()
{
    const int mode = CurrentMode();
    if (mode == MODE_ERROR_BOX) {
        ErrorBoxKey();
        return;
    }
    if (mode != MODE_IDLE && mode != MODE_JOB_LOADED) {
        RunModeKeys(KeyPath::Short);
        return;
    }
    if (!MessageAvailable())
        return;
    const Translated t = TranslateMessage(PopMessage(), false, *this, &TKorvantOperations::Parken1Click);
    if (t.code == 0)
        return;
    // In the start branch AcceptLoadedJob stands last, so it is called only for a start key with a
    // job loaded, and its refusal prevents the start.
    if (t.code == KeyActionCode("reference")) {
        KeyHoming();
    } else if (t.code == KeyActionCode("start") && mode == MODE_JOB_LOADED && AcceptLoadedJob()) {
        KeyStart(QStringLiteral("Jobstart EStart"), t.singleStep);
    }
}

// The tick behind the handwheel and the controller's keys: the handwheel goes first, then the key
// path. The mode is read anew in each, so a mode opened by the handwheel already decides who gets
// the key in the same tick.
void TKorvantOperations::KeyTimerTimer()
{
    if (MainTickDepth() != 0) {
        // The main tick is blocked in a modal loop: keep the link serviced.
        SetProgramClock(GetMilliClock());
        PollMachineInput();
    }
    HandwheelPart();
    if (TheKeyAssignments().controllerKeysEnabled || Param(P_PRELLO) != 0)
        FullKeyPath();
    else
        ShortKeyPath();
}
