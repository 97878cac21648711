#include "RemoteControl.h"
#include "ProgramRoot.h"

#include <climits>
#include <cstdint>

#include "ConnectionStatus.h"
#include "Views.h"
#include "FahrMeldung.h"
#include "Frage.h"
#include "ModeRegistry.h"
#include "OperatorSeam.h"
#include "ParamTable.h"
#include "ProgramMode.h"
#include "ProtocolLog.h"
#include "Registry.h"
#include "SettingsFile.h"
#include "JobFile.h"
#include "Startup.h"
#include "WorkOffsets.h"
#include "Settings.h"

namespace {

// Controller messages the commands are turned into.
constexpr int kMessageHoming = 550;
constexpr int kMessageStartJob = 552;

enum RemoteCommand : int {
    RC_NONE = 0,
    RC_START_JOB = 3,
    RC_STOP = 4,
    RC_HOMING = 5,
    RC_PARK = 9,
    RC_RELOAD = 50,
    RC_OFFSET_MOVE_FIRST = 54,   // 54..59: select G54..G59 and move to the zero point
    RC_OFFSET_SELECT_FIRST = 154,  // 154..159: select only
    RC_CLOSE = 99,
};

// What the last poll saw: the file's generation and the mode it ran in. The
// command value only changes with the file, and its meaning only with the mode.
struct PollMemo {
    bool primed = false;
    uint64_t generation = 0;
    int mode = -1;
    int32_t selping = 0;
    uint64_t boxGeneration = 0;  // the same for the poll inside a box
    bool boxPrimed = false;
    // A close accepted while it could not happen yet (a box open, the job
    // panel still up after a run): carried out by the next poll that can.
    bool closePending = false;
    // Our last answer and the mode changes counted when it was given. Read
    // back before the mode has changed it is no news: the file also changes
    // when the program writes its own status values, and an "accepted" read
    // back before the accepted action has changed the mode would turn into
    // "unknown" at once.
    int32_t lastAnswer = INT32_MIN;
    uint32_t answeredAt = 0;
};

PollMemo& Memo()
{
    return ProgramRoot::Current().Part<PollMemo>();
}

bool RemoteControlOn()
{
    const int32_t oem = Param(P_OEM);
    return oem == 6 || oem == 7 || Param(P_REGCONTROL) != 0;
}

void Log(int n) { ProtocolLog(QStringLiteral("Registry Command=%1").arg(n)); }
// Our own answer is no news for the next poll: taken as a change of the file,
// it would be read back as a command before the accepted action has even
// changed the mode, and an "accepted" would rest as "unknown" at once.
void Answer(int a)
{
    Memo().lastAnswer = a;
    Memo().answeredAt = ModeChanges();
    RegistryWrite(REG_COMMAND, a);
    SettingsFileChanged(Memo().generation);
}

void Refuse(int n, const QString& why)
{
    ProtocolLog(QStringLiteral("Registry Command=%1 refused: %2").arg(n).arg(why));
    Answer(REMOTE_ANSWER_REFUSED);
}

// Commands that move the machine need the controller.
bool MovesTheMachine(int n, bool jobLoaded)
{
    return n == RC_HOMING || n == RC_PARK || (n == RC_START_JOB && jobLoaded) ||
           (n >= RC_OFFSET_MOVE_FIRST && n < RC_OFFSET_MOVE_FIRST + 6 && Param(P_USEMULTIPLE0) != 0);
}

// The commands that may start a move once the machine is free again. Read
// while another mode runs the machine they are refused at once: kept for later,
// they would start a move at a moment nobody asked for (a second run of the
// job, a park after the run or after the operator's End).
bool MayMoveLater(int n)
{
    return n == RC_START_JOB || n == RC_HOMING || n == RC_PARK ||
           (n >= RC_OFFSET_MOVE_FIRST && n < RC_OFFSET_MOVE_FIRST + 6);
}

RemoteRole RoleOf(int mode)
{
    const ModeRecord* record = FindModeRecord(mode);
    return record ? record->remote : RemoteRole::Ignore;
}

bool JobRunOnStack() { return ModeOnStack(MODE_JOB_RUN); }

// The main window refuses to close while the job panel is up, which it still
// is for a moment after a run has ended.
bool CloseWaitsForJobPanel() { return TheViews().JobPanelShown(); }

// Command 99: refused while a job runs (its stop is command 4); otherwise the
// program closes, at once or as soon as it can.
void CloseCommand(bool inBox)
{
    Log(RC_CLOSE);
    if (JobRunOnStack()) {
        Refuse(RC_CLOSE, QStringLiteral("a job runs"));
        return;
    }
    Answer(REMOTE_ANSWER_ACCEPTED);
    if (inBox || CloseWaitsForJobPanel()) {
        Memo().closePending = true;
        return;
    }
    TheViews().CloseMainWindow();
}

void CopyZeroPoint()
{
    TakeZeroFromParameters();
}

void SelectWorkOffset(int k)
{
    if (!JobFilePath().isEmpty()) {
        // The main window's button advances the selection by one and applies
        // it; an offset already selected comes round again after six presses.
        for (int presses = 0; presses < 6; ++presses) {
            TheViews().MultipleZeroClick();
            if (TheWorkOffsets().selectedZeroPoint == k)
                break;
        }
        return;
    }
    TheWorkOffsets().selectedZeroPoint = k;
    ParamTable[P_NULLC].value = k;
    ChangeSettings().Changed();
    SetNullpunkt(k);
    CopyZeroPoint();
    TheViews().PosInfoUpdateAll();
}

void Reload(bool applyOffset)
{
    TheViews().LoadParameterFiles();
    if (applyOffset) {
        SetNullpunkt(TheWorkOffsets().selectedZeroPoint);
        CopyZeroPoint();
    }
    TheViews().PosInfoUpdateAll();
}

// Idle or job loaded. Returns false for a command these modes do not know.
bool IdleCommand(int n, bool jobLoaded)
{
    const bool multiple = Param(P_USEMULTIPLE0) != 0;
    const bool known = n == RC_HOMING || n == RC_START_JOB || n == RC_PARK || n == RC_RELOAD ||
                       (n >= RC_OFFSET_MOVE_FIRST && n < RC_OFFSET_MOVE_FIRST + 6) ||
                       (n >= RC_OFFSET_SELECT_FIRST && n < RC_OFFSET_SELECT_FIRST + 6);
    if (known && CommandLocked()) {
        Log(n);
        Refuse(n, "a job runs");
    } else if (TheConnectionStatus().linkOffline && MovesTheMachine(n, jobLoaded)) {
        Log(n);
        Refuse(n, QStringLiteral("the controller is offline"));
    } else if (n == RC_HOMING) {
        Log(n);
        TheViews().PushBackMessage(kMessageHoming);
        Answer(REMOTE_ANSWER_ACCEPTED);
    } else if (n == RC_START_JOB && jobLoaded) {
        Log(n);
        TheViews().PushBackMessage(kMessageStartJob);
        Answer(REMOTE_ANSWER_ACCEPTED);
    } else if (n == RC_PARK) {
        Log(n);
        Answer(REMOTE_ANSWER_ACCEPTED);
        TheViews().ParkPositionClick();
    } else if (n >= RC_OFFSET_MOVE_FIRST && n < RC_OFFSET_MOVE_FIRST + 6) {
        Log(n);
        Answer(REMOTE_ANSWER_IDLE);
        if (multiple) {
            SelectWorkOffset(n - RC_OFFSET_MOVE_FIRST);
            TheViews().NullFahrenClick();
        }
    } else if (n >= RC_OFFSET_SELECT_FIRST && n < RC_OFFSET_SELECT_FIRST + 6) {
        Log(n);
        Answer(REMOTE_ANSWER_IDLE);
        if (multiple)
            SelectWorkOffset(n - RC_OFFSET_SELECT_FIRST);
    } else if (n == RC_RELOAD) {
        Log(n);
        Answer(REMOTE_ANSWER_IDLE);
        Reload(jobLoaded || multiple);
    } else {
        return false;
    }
    return true;
}

// What the command does is the current mode's answer (its record's role).
void Act(int n, int mode)
{
    switch (RoleOf(mode)) {
    case RemoteRole::Idle:
        if (n == RC_NONE || n == REMOTE_ANSWER_REFUSED || IdleCommand(n, false))
            return;
        Log(n);
        Answer(REMOTE_ANSWER_IDLE);
        return;
    case RemoteRole::JobLoaded:
        if (n == REMOTE_ANSWER_JOB_LOADED || n == REMOTE_ANSWER_REFUSED || IdleCommand(n, true))
            return;
        Log(n);
        Answer(REMOTE_ANSWER_JOB_LOADED);
        return;
    case RemoteRole::Stoppable:
    case RemoteRole::StoppableModal:
        if (n == RC_STOP) {
            Log(n);
            StopCurrentMode(StopCause::Remote);
            Answer(REMOTE_ANSWER_ACCEPTED);
        } else if (MayMoveLater(n)) {
            Log(n);
            const ModeRecord* record = FindModeRecord(mode);
            Refuse(n, QStringLiteral("busy in %1").arg(QLatin1String(record ? record->name : "another mode")));
        }
        return;
    case RemoteRole::Ignore:
        return;
    }
}

} // namespace

void PollRegistryCommand()
{
    if (!RemoteControlOn()) {
        Memo().primed = false;
        return;
    }
    if (Memo().closePending && !CloseWaitsForJobPanel()) {
        Memo().closePending = false;
        TheViews().CloseMainWindow();
        return;
    }
    const bool fileChanged = SettingsFileChanged(Memo().generation);
    const int mode = Zustand(ZUSTAND_REQUEST);
    const int32_t selping = Param(P_SELPING);
    if (Memo().primed && !fileChanged && mode == Memo().mode && selping == Memo().selping)
        return;
    Memo().primed = true;
    Memo().mode = mode;
    Memo().selping = selping;

    // With the store off or no settings file there is no number to act on.
    int32_t n = INT32_MIN;
    RegistryRead(REG_COMMAND, &n);
    if (n == INT32_MIN)
        return;
    if (n == Memo().lastAnswer && ModeChanges() == Memo().answeredAt)
        return;
    if (n == RC_CLOSE) {
        // Under a modal window of its mode the close waits for the mode's end.
        if (RoleOf(mode) != RemoteRole::StoppableModal)
            CloseCommand(false);
        return;
    }
    Act(n, mode);
}

void ResetRemoteControl() { Memo() = PollMemo(); }

void PollRemoteCloseInBox()
{
    if (!RemoteControlOn()) {
        Memo().boxPrimed = false;
        return;
    }
    const bool fileChanged = SettingsFileChanged(Memo().boxGeneration);
    if (Memo().boxPrimed && !fileChanged)
        return;
    Memo().boxPrimed = true;
    int32_t n = INT32_MIN;
    RegistryRead(REG_COMMAND, &n);
    if (n != RC_CLOSE)
        return;
    CloseCommand(true);
    if (!Memo().closePending)
        return;
    // The box ends as the least it can do would end it: the question's Esc,
    // else its no, else its OK; the error box by its OK.
    const int mode = Zustand(ZUSTAND_REQUEST);
    if (mode == MODE_ERROR_BOX) {
        CloseErrorBox();
    } else if (mode == MODE_QUESTION && TheQuestionBoxes().frage && TheQuestionBoxes().frage->IsOpen()) {
        const OperatorRequest& request = TheQuestionBoxes().frage->Request();
        int result = request.escapeResult;
        if (result == OPERATOR_NONE) {
            const OperatorButton* no = request.button(OPERATOR_NO);
            result = no && no->visible && no->enabled ? OPERATOR_NO : OPERATOR_OK;
        }
        TheQuestionBoxes().frage->Answer(result);
    }
}

void CloseErrorBox()
{
    if (Zustand(ZUSTAND_REQUEST) == MODE_ERROR_BOX && TheMessageWindows().errorBox)
        TheMessageWindows().errorBox->SetModalResult(OPERATOR_OK);
}
