// The operation commands of the main window: each checks its preconditions,
// asks where needed, stores the request of its program mode and pushes it. The
// sequences do the motion in later ticks.
#include "KorvantOperations.h"

#include <QFile>

#include "FileList.h"
#include "KorvantNeeds.h"
#include "Werkwaehlenform.h"
#include "core/CommandRequest.h"
#include "link/CommandQueue.h"
#include "link/ControllerIdentity.h"
#include "core/ConnectionStatus.h"
#include "core/ErrorReporter.h"
#include "core/Frage.h"
#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/PositionMove.h"
#include "core/Settings.h"
#include "core/PathHelpers.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Startup.h"
#include "core/Texts.h"
#include "core/UiHelpers.h"
#include "core/WorkOffsets.h"
#include "job/JobLoader.h"
#include "job/RunCursor.h"
#include "job/WorkArea.h"
#include "job/ZeroPoints.h"
#include "link/LinkState.h"
#include "sequences/jobrun/JobPanel.h"
#include "ui/manual/ManualMode.h"
#include "ui/tests/SonderFunctions.h"

namespace {

constexpr int ERROR_GUARD_HOOD = 12;
constexpr int ERROR_DRIVES_NOT_READY = 214;
constexpr int ERROR_CONTROLLER_OFFLINE = 122;

// Windows virtual-key codes (0x72 and 0x77), not Qt key values; they are compared with
// lastShortCutKey to tell in the log how a command was called.
constexpr int KEY_F3 = 114;
constexpr int KEY_F8 = 119;

// Results of the work-area check that may raise the warning question.
struct WorkAreaRule {
    int result;
    // Chooses the parameter that switches this question on; while that parameter is 0 the result
    // passes without a question.
    bool askedByAC;  // else by MBC
    int textId;      // section 6
    const char* logLine;
};
// The results are unique, so one check raises at most one question. Result 4, for example, asks
// with text 89 only while P_AC is nonzero; results 5 and 6 share text 90 and differ only in the
// log line. A result without a row counts as OK.
constexpr WorkAreaRule kWorkAreaRules[] = {
    {1, true, 71, "Exceed workpiece area"},
    {2, false, 87, "Exceed machine dimension"},
    {3, false, 88, "Exceed Z to negative"},
    {4, true, 89, "Exceed workpiece area Z"},
    {5, false, 90, "Exceed machine dimension Z"},
    {6, false, 90, "Exceed machine dimension Z-"},
};

void Push(int mode) { Zustand(ZUSTAND_PUSH, mode); }

// Pushes no mode but requests a command. The callers use it right after pushing their mode on the
// paths that go on without homing: no reference switches, or the homing question answered No.
void PushReferenceReset()
{
    RequestCommand(CMD_REFERENCE_RESET);
}

// Like the two checks below, it shows its message itself when it refuses. Callers chain the checks
// with ||, so the first refusal ends the chain and the operator sees one message, not several.
bool GuardHoodRefuses()
{
    if (!TheMachineStatus().guardHoodOpen)
        return false;
    ShowErrorMessage(ERROR_GUARD_HOOD);
    return true;
}

// A command that moves the machine says so when there is no controller to
// move it, rather than running its sequence against a link that is down (and
// showing progress that never happened).
bool LinkRefuses()
{
    if (!TheConnectionStatus().linkOffline)
        return false;
    ProtocolLog(QStringLiteral("Refused: the controller is offline"));
    ShowErrorMessage(ERROR_CONTROLLER_OFFLINE);
    return true;
}

bool DrivesRefuse()
{
    if (!TheMachineStatus().drivesNotReady)
        return false;
    ShowErrorMessage(ERROR_DRIVES_NOT_READY);
    return true;
}

// Looks at the last mode as well as the current one, so that a run covered by another mode still
// counts as running.
bool JobRunCurrentOrBelow()
{
    return Zustand(ZUSTAND_REQUEST) == MODE_JOB_RUN || Zustand(ZUSTAND_REQLAST) == MODE_JOB_RUN;
}

// The homing a job start needs: an unreferenced machine on a live link (unless
// the job run homes by itself), or a tangential knife whose fourth axis is not.
bool StartNeedsHoming(bool jobRunHomesItself)
{
    // Offline there is nothing to home, so only the knife can ask for it then. The knife test
    // ignores both the link and jobRunHomesItself: with P_SCHNENA 1, tangential on and the fourth
    // axis unreferenced, homing is needed even on a referenced machine.
    const bool machine = !TheMachineState().machineReferenced && !TheConnectionStatus().linkOffline && !jobRunHomesItself;
    const bool knife = TheMachineState().techTangentialOn && Param(P_SCHNENA) == 1 && !TheHoming().fourthAxisReferenced;
    return machine || knife;
}

// Also false for an unreferenced machine without reference switches, which could not answer a
// homing question with a homing move; its callers then go straight on.
bool NeedsHomingFirst() { return !TheMachineState().machineReferenced && TheMachineStatus().hasReferenceSwitches; }

} // namespace


// Called before the refusal checks, so the view has left orbit mode even when the command then
// does nothing. The hold is set whether or not orbit mode was on.
void TKorvantOperations::LeaveOrbitMode(bool hold)
{
    if (OrbitModeOn())
        LeaveOrbitButton();
    if (hold)
        SetViewHold(true);
}

// Returns OPERATOR_OK when nothing had to be asked, so callers need to test only for that value.
// It can also change a parameter, so it is more than a query.
int TKorvantOperations::WorkAreaAnswer()
{
    int answer = OPERATOR_OK;
    const int result = CheckJobInWorkArea();
    for (const WorkAreaRule& rule : kWorkAreaRules) {
        if (rule.result != result || Param(rule.askedByAC ? P_AC : P_MBC) == 0)
            continue;
        TFrage box;
        box.LFrage = GetText(TEXT_MESSAGES, rule.textId);
        ProtocolLog(QString::fromLatin1(rule.logLine));
        answer = box.Frage(10);
        break;
    }
    // Applies as well when P_MBC is 0 and nothing was asked, since the answer is then still OK.
    // With P_UZ 5000 and P_ABNZ 2000, P_TLIFT becomes 3000. The old value is read first because
    // the log needs both.
    if (result == 3 && answer == OPERATOR_OK) {
        const int32_t old = Param(P_TLIFT);
        ChangeSettings().Value(P_TLIFT, Param(P_UZ) - Param(P_ABNZ));
        LogParameterChange(P_TLIFT, old, Param(P_TLIFT));
    }
    return answer;
}

// Only OK pushes anything here. No is merely logged, so a caller that wants to go on without
// homing must push its mode itself; Cancel leaves the modes as they were.
int TKorvantOperations::AskHoming(int mode, bool disableNo)
{
    TFrage box;
    // With P_FORCEHOM set, the operator can only home or cancel, but only where the caller allows
    // the button to be disabled.
    box.NoDisabled = disableNo && Param(P_FORCEHOM) != 0;
    const int answer = box.Frage(3);
    if (answer == OPERATOR_OK) {
        // The wanted mode goes in first and homing on top of it, so homing runs first and the
        // wanted mode follows when it ends. Swapping the two pushes would reverse that.
        Push(mode);
        Push(MODE_HOMING);
    } else if (answer == OPERATOR_NO) {
        ProtocolLog(QStringLiteral("Reject reference move"));
    }
    return answer;
}

// One start for every way a job is started, so that each runs the same
// drives, work-area and homing checks.
void TKorvantOperations::StartJob(const StartOptions& o)
{
    if (o.fromKeys && Zustand(ZUSTAND_REQUEST) != MODE_JOB_LOADED)
        return;
    LeaveOrbitMode(true);
    if (o.viewModesOff)
        SwitchOffViewMouseModes();
    // This happens before the refusals below, so the setting stays changed even if the start is
    // refused. A value other than ON or KEEP_OFF switches single step on outside 3D print mode and
    // leaves it untouched within it.
    if (o.singleStep == StartOptions::ON)
        SetJobSingleStep(true);
    else if (o.singleStep == StartOptions::KEEP_OFF)
        SetJobSingleStep(false);
    else if (!TheMachineState().printMode3D)
        SetJobSingleStep(true);
    if (LinkRefuses() || DrivesRefuse())
        return;
    // The job that is being read replaces the loaded one when it is in: a
    // start waits for it.
    if (JobReadRunning())
        return;
    if (o.fromKeys) {
        // A changed file is loaded again first; the start waits for that.
        CheckFileAge();
        if (Zustand(ZUSTAND_REQUEST) != MODE_JOB_LOADED)
            return;
    }
    const int answer = WorkAreaAnswer();
    if (answer == OPERATOR_NO && o.suppressClicks)
        MarkSuppressClicks();
    // Tested after the question, so that a run already requested by then is not pushed a second
    // time.
    if (answer != OPERATOR_OK || JobRunCurrentOrBelow())
        return;
    if (!o.logLine.isEmpty()) {
        ProtocolLog(o.logLine);
    } else if (TheMainWindowFlags().lastShortCutKey == KEY_F3) {
        // Cleared once used, or a later start from the menu would be logged as F3 too.
        TheMainWindowFlags().lastShortCutKey = 0;
        ProtocolLog(QStringLiteral("Jobstart F3"));
    } else {
        ProtocolLog(QStringLiteral("Jobstart Menu/Speedbutton"));
    }
    // Comes after the log line, so the log shows the attempt even when the open hood stops it.
    if (GuardHoodRefuses())
        return;
    // Zero point and repeats are set ahead of the homing branches, so each way into the run below
    // finds them ready.
    TakeJobZeroPointFromSelection();
    SetJobRepeats(Param(P_PRGW));
    if (!StartNeedsHoming(Param(P_REFJOB) != 0)) {
        Push(MODE_JOB_RUN);
        return;
    }
    // Homing cannot be offered without switches, so the run is pushed unhomed and the reference
    // reset is requested after it.
    if (!TheMachineStatus().hasReferenceSwitches) {
        ProtocolLog(QStringLiteral("No reference switches"));
        NoteFourthAxisReferenced();
        Push(MODE_JOB_RUN);
        PushReferenceReset();
        return;
    }
    if (o.atHandwheel) {
        // The operator stands at the handwheel: its keys answer the question.
        HandwheelHomingQuestion(MODE_JOB_RUN);
        return;
    }
    // For OK, AskHoming has already pushed the run and the homing; only the other two answers are
    // left to handle.
    const int homing = AskHoming(MODE_JOB_RUN, true);
    if (homing == OPERATOR_NO) {
        NoteFourthAxisReferenced();
        Push(MODE_JOB_RUN);
        PushReferenceReset();
    } else if (homing == OPERATOR_CANCEL && o.suppressClicks) {
        // No has started the job in this question, so Cancel is the answer that ends the start
        // here.
        MarkSuppressClicks();
    }
}

void TKorvantOperations::Start1Click(CommandSender)
{
    StartOptions o;
    o.viewModesOff = true;
    o.suppressClicks = true;
    StartJob(o);
}

// In 3D print mode the single-step setting stays as it was, neither set nor cleared.
void TKorvantOperations::StartEinzelschritt1Click(CommandSender)
{
    StartOptions o;
    o.singleStep = StartOptions::ON_UNLESS_PRINTER;
    StartJob(o);
}

// Goes through its own checks instead of StartJob, because the dialog and the start position come
// between the work-area check and the homing. Single step is switched off even if a later check
// refuses.
void TKorvantOperations::Startab1Click(CommandSender)
{
    LeaveOrbitMode(true);
    SetJobSingleStep(false);
    if (LinkRefuses() || DrivesRefuse())
        return;
    if (WorkAreaAnswer() != OPERATOR_OK)
        return;
    if (GuardHoodRefuses())
        return;
    StartFromChoice choice;
    choice.markedLineAllowed = TheFileListState().loaded;
    choice.stopPositionAllowed = GetJobPosition() != 0;
    // The question mode covers the dialog only. The pop must stay ahead of the result test, or a
    // cancelled dialog would leave MODE_QUESTION on the stack.
    Push(MODE_QUESTION);
    const int result = RunStartFromDialog(choice);
    Zustand(ZUSTAND_POP);
    if (result != OPERATOR_OK)
        return;
    const int radio = choice.radioButton;
    // Tests the chosen button against what was allowed when the dialog opened. Button 3 with a job
    // position of 0, for example, is not accepted and ends in StartJobFrom(0, 0).
    const bool offered = radio == 1 || (radio == 2 && choice.markedLineAllowed) ||
                         ((radio == 3 || radio == 4) && choice.stopPositionAllowed);
    if (offered) {
        ProtocolLog(QStringLiteral("Jobstart Menu Start ab...(%1)").arg(radio));
        int32_t value = 0;
        switch (radio) {
        // A percent value of 12000 becomes 9990, while 5000 passes unchanged.
        case 1: value = choice.percent > 10000 ? 9990 : choice.percent; break;
        case 2: value = GetFileListMarkedLine() + 1; break;
        case 3: value = choice.stopPercent; break;
        case 4: value = choice.stopLines; break;
        }
        StartJobFrom(radio, value);
    } else {
        StartJobFrom(0, 0);
    }
    SetJobRepeats(Param(P_PRGW));
    TakeJobZeroPointFromSelection();
    // Starting from a point never homes inside the job run, so REFJOB does not count.
    if (!StartNeedsHoming(false)) {
        Push(MODE_JOB_RUN);
        return;
    }
    if (!TheMachineStatus().hasReferenceSwitches) {
        ProtocolLog(QStringLiteral("No reference switches"));
        Push(MODE_JOB_RUN);
        PushReferenceReset();
        return;
    }
    if (AskHoming(MODE_JOB_RUN, true) == OPERATOR_NO) {
        Push(MODE_JOB_RUN);
        PushReferenceReset();
    }
}

// The confirmation concerns only the reference button, and only with P_MOVEBCONFIRM set. It comes
// before anything else, so declining it changes neither the view nor the log.
void TKorvantOperations::Referenz1Click(CommandSender sender)
{
    if (sender == SENDER_REFBTN && Param(P_MOVEBCONFIRM) != 0) {
        TFrage box;
        box.LFrage = GetText(TEXT_FORM_LABELS, 23) + QLatin1Char(' ') + GetText(TEXT_CAPTIONS, 98);
        if (box.Frage(25) != OPERATOR_OK)
            return;
    }
    LeaveOrbitMode(true);
    if (LinkRefuses() || DrivesRefuse())
        return;
    if (TheMainWindowFlags().lastShortCutKey == KEY_F8) {
        TheMainWindowFlags().lastShortCutKey = 0;
        ProtocolLog(QStringLiteral("Referenzfahrt F8"));
    } else {
        ProtocolLog(QStringLiteral("Referenzfahrt Menu/Speedbutton"));
    }
    if (!GuardHoodRefuses())
        Push(MODE_HOMING);
}

// Needs no drives check to get here, unlike Referenz1Click, and hands over to StartRehoming
// instead of pushing MODE_HOMING.
void TKorvantOperations::rehomingClick(CommandSender)
{
    LeaveOrbitMode(false);
    if (LinkRefuses() || GuardHoodRefuses())
        return;
    StartRehoming();
}

void TKorvantOperations::Manuell1Click(CommandSender)
{
    if (Param(P_USBKEYPAD) == KEYPAD_NUMERIC)
        HomingQuestionOpen = 0;
    LeaveOrbitMode(true);
    // No drives test: manual mode opens with the drives not ready, as the
    // controller's manual key opens it; the panel shows where the machine
    // stands, and its move-to, store and zero buttons tell the fault themselves.
    if (TheMachineState().machineReferenced || TheConnectionStatus().linkOffline) {
        Push(MODE_MANUAL);
        return;
    }
    if (!TheMachineStatus().hasReferenceSwitches) {
        ProtocolLog(QStringLiteral("No reference switches"));
        // Soft limits are measured from the reference position, which this machine does not have,
        // so they are switched off before manual mode opens.
        SoftLimitsOff();
        Push(MODE_MANUAL);
        PushReferenceReset();
        return;
    }
    // Does not use AskHoming: No stays available whatever P_FORCEHOM says, it also switches the
    // soft limits off, and OK is subject to the guard hood. With the hood open, OK pushes neither
    // mode.
    TFrage box;
    HomingQuestionOpen = 1;
    const int answer = box.Frage(3);
    if (answer == OPERATOR_OK) {
        if (!GuardHoodRefuses()) {
            Push(MODE_MANUAL);
            Push(MODE_HOMING);
        }
    } else if (answer == OPERATOR_NO) {
        ProtocolLog(QStringLiteral("Reject reference move"));
        SoftLimitsOff();
        Push(MODE_MANUAL);
        PushReferenceReset();
    }
}

void TKorvantOperations::joystickbtnClick(CommandSender)
{
    LeaveOrbitMode(true);
    if (DrivesRefuse())
        return;
    // An offline link does not refuse here; it opens the jog mode without the homing question.
    if (TheMachineState().machineReferenced || TheConnectionStatus().linkOffline) {
        Push(MODE_JOYSTICK_JOG);
    } else if (!TheMachineStatus().hasReferenceSwitches) {
        ProtocolLog(QStringLiteral("No reference switches"));
        Push(MODE_JOYSTICK_JOG);
        PushReferenceReset();
    } else if (AskHoming(MODE_JOYSTICK_JOG, true) == OPERATOR_NO) {
        Push(MODE_JOYSTICK_JOG);
        PushReferenceReset();
    }
}

void TKorvantOperations::joycal1Click(CommandSender)
{
    LeaveOrbitMode(false);
    Push(MODE_JOYSTICK_CALIBRATION);
}

void TKorvantOperations::NullpunktXY1Click(CommandSender)
{
    ProtocolLog(QStringLiteral("Nullpunkt-XY Button"));
    LeaveOrbitMode(true);
    DisableMultipleZeroButton();
    // Like every other move, not with the guard hood open.
    if (LinkRefuses() || GuardHoodRefuses())
        return;
    // A machine without reference switches skips this block and moves without being asked. Inside
    // it, any answer but OK ends the command with nothing pushed.
    if (NeedsHomingFirst()) {
        TFrage box;
        box.NoDisabled = Param(P_FORCEHOM) != 0;
        if (box.Frage(3) == OPERATOR_OK) {
            // The target is set before the move mode is pushed, so it is in place when the mode
            // runs after homing.
            AimPositionMove(1);
            Push(MODE_MOVE_TO_POSITION);
            Push(MODE_HOMING);
        }
        return;
    }
    // The selected zero point has to be taken over before the move is aimed and pushed, or the
    // move would start with the previous one in force.
    if (Param(P_USEMULTIPLE0) != 0) {
        SetNullpunkt(TheWorkOffsets().selectedZeroPoint);
        TakeZeroFromParameters();
    }
    AimPositionMove(Param(P_SELPING) != 0 ? 8 : 1);
    Push(MODE_MOVE_TO_POSITION);
}

// Follows the pattern of NullpunktXY1Click with target 5, whether or not homing comes first, and
// without taking over a zero point.
void TKorvantOperations::Parken1Click(CommandSender)
{
    ProtocolLog(QStringLiteral("Parken Button"));
    LeaveOrbitMode(true);
    if (LinkRefuses() || GuardHoodRefuses())
        return;
    DisableMultipleZeroButton();
    if (NeedsHomingFirst()) {
        TFrage box;
        box.NoDisabled = Param(P_FORCEHOM) != 0;
        if (box.Frage(3) == OPERATOR_OK) {
            AimPositionMove(5);
            Push(MODE_MOVE_TO_POSITION);
            Push(MODE_HOMING);
        }
        return;
    }
    AimPositionMove(5);
    Push(MODE_MOVE_TO_POSITION);
}

void TKorvantOperations::Steuerung1Click(CommandSender)
{
    LeaveOrbitMode(false);
    StartSonderFunction(1);
}

void TKorvantOperations::SIGNALTEST1Click(CommandSender)
{
    LeaveOrbitMode(false);
    StartSonderFunction(2);
}

// Of the three commands here that call StartSonderFunction, only this one requires ready drives
// and a closed guard hood.
void TKorvantOperations::Motortest1Click(CommandSender)
{
    LeaveOrbitMode(false);
    if (DrivesRefuse() || GuardHoodRefuses())
        return;
    StartSonderFunction(3);
}

void TKorvantOperations::flaecheClick(CommandSender)
{
    LeaveOrbitMode(false);
    if (DrivesRefuse())
        return;
    if (NeedsHomingFirst())
        AskHoming(MODE_DIGITIZE, true);
    else
        Push(MODE_DIGITIZE);
}

void TKorvantOperations::teachinClick(CommandSender)
{
    LeaveOrbitMode(false);
    if (DrivesRefuse())
        return;
    if (NeedsHomingFirst())
        AskHoming(MODE_TEACH_IN, true);
    else
        Push(MODE_TEACH_IN);
}

void TKorvantOperations::werkwaehlenbtnClick(CommandSender)
{
    LeaveOrbitMode(false);
    if (DrivesRefuse())
        return;
    RunToolSelectionDialog();
}

// Works only when idle or with a job loaded; in other modes it returns without a message. The
// question depends on both states being equal: with P_SZDZ 0 and spindleWasOn false it asks, with
// P_SZDZ 1 and spindleWasOn false it does not.
void TKorvantOperations::SpannzangebtnClick(CommandSender)
{
    LeaveOrbitMode(false);
    const int mode = Zustand(ZUSTAND_REQUEST);
    if (mode != MODE_IDLE && mode != MODE_JOB_LOADED)
        return;
    if (LinkRefuses())
        return;
    ProtocolLog(QStringLiteral("Set molette output"));
    // Asked only before the toggle that drives output 248 to 1.
    if (TheMachineStatus().spindleWasOn == (Param(P_SZDZ) != 0)) {
        TFrage box;
        if (box.Frage(2) != OPERATOR_OK)
            return;
    }
    RequestCommand(CMD_COLLET);
}

// Has two ways: with a readable MA file beside the program and a live link it goes to the
// machine-type mode, otherwise it requests the reset command. A successful rename uses up the MA
// file, so the next reset takes the second way unless a new one is put there.
void TKorvantOperations::paramresetClick(CommandSender)
{
    LeaveOrbitMode(false);
    const QString ma = ReplaceExtension(TheStartup().programPath, QStringLiteral("MA"));
    if (!TheStartup().programPath.isEmpty() && FileReadable(ma) && !TheConnectionStatus().linkOffline) {
        // A failed move is not reported: the machine-type mode finds no list then.
        const QString mat = ReplaceExtension(TheStartup().programPath, QStringLiteral("MAT"));
        // QFile::rename does not overwrite, so a MAT file left from an earlier reset has to go
        // first.
        QFile::remove(mat);
        QFile::rename(ma, mat);
        Push(MODE_MACHINE_TYPE);
        return;
    }
    RequestCommand(CMD_RESET_SPECIAL_PARAMETERS);
}

bool TKorvantOperations::ParamDialogVisible() const { return false; }

// With this answer Startab1Click pops its question mode and returns before it sets a start
// position or pushes a run.
int TKorvantOperations::RunStartFromDialog(StartFromChoice&) { return OPERATOR_CANCEL; }

void TKorvantOperations::RunToolSelectionDialog() { ShowToolSelectionDialog(); }

bool TKorvantOperations::RunPanelExists() const { return TheJobRun().panel != nullptr; }

void TKorvantOperations::StopRunPanel() { CancelJob(); }
