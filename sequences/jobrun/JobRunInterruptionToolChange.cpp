// The tool changes inside a running job: by hand (states 400 to 412, WW 1
// and 2), where the run parks the tool, waits for the operator's message
// window and returns to the job; and by the automatic changer (650 to 672,
// WW 4), which puts the old tool back into its place, fetches the new one and
// returns. Both measure the new tool when a length sensor asks for it.
//
// State map (-> next; "push" runs a program mode on top and comes back). The
// poll states ("@X", busy -> "@N" and poll again) leave for JR_OVERRIDE on an
// override request.
//   JR_MANUAL_TOOL_CHANGE  park                            -> JR_MANUAL_POLL
//   JR_MANUAL_POLL / _POLL_REPLY / _BLOCK_QUERY / _BLOCK_REPLY  until idle, then the
//                          message opens                  -> JR_MANUAL_MESSAGE
//   JR_MANUAL_MESSAGE      the operator's message         -> JR_MANUAL_MEASURE
//                          (the collet key -> JR_MANUAL_COLLET -> JR_MANUAL_MESSAGE)
//   JR_MANUAL_MEASURE      push tool measuring             -> JR_MANUAL_SPINDLE_NEXT
//   JR_MANUAL_SPINDLE_NEXT -> JR_MANUAL_SPINDLE_ON         -> JR_MANUAL_BACK_POLL
//   JR_MANUAL_BACK_POLL / _BACK_REPLY  until idle, position query -> JR_MANUAL_END
//   JR_MANUAL_END          back to the job
//   JR_AUTO_TOOL_CHANGE    put the old tool back -> JR_PUT_BACK_POLL | JR_FETCH_NEXT
//   JR_PUT_BACK_POLL / _POLL_REPLY / _BLOCK_QUERY / _BLOCK_REPLY  until idle, place
//                          input read                      -> JR_PUT_BACK_PLACE_CHECK
//   JR_PUT_BACK_PLACE_CHECK  release macro -> JR_RELEASE_CHECK; place empty -> JR_EXIT
//   JR_RELEASE_CHECK       push the release check          -> JR_FETCH_NEXT
//   JR_FETCH_NEXT          -> JR_FETCH_NEW_TOOL            -> JR_FETCH_POLL | JR_TAKEN_NEXT
//   JR_FETCH_POLL / _POLL_REPLY / _BLOCK_QUERY / _BLOCK_REPLY  until idle, place input
//                          read                            -> JR_FETCH_PLACE_CHECK
//   JR_FETCH_PLACE_CHECK   -> JR_GRAB_POLL; no tool in the place -> JR_EXIT
//   JR_GRAB_POLL / _POLL_REPLY  until idle, grab macro     -> JR_TAKEN_NEXT
//   JR_TAKEN_NEXT          -> JR_NEW_TOOL_TAKEN (push measuring) -> JR_BACK_NEXT
//   JR_BACK_NEXT           -> JR_BACK_FROM_CHANGER         -> JR_CHANGER_BACK_POLL
//   JR_CHANGER_BACK_POLL / _BACK_REPLY  until idle, position query -> JR_AUTO_CHANGE_END
//   JR_AUTO_CHANGE_END     back to the job
#include "sequences/jobrun/JobRunInterruption.h"


#include "core/CommandRequest.h"
#include "core/ErrorReporter.h"
#include "core/FahrMeldung.h"
#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "core/OperatorSeam.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Texts.h"
#include "core/UiHelpers.h"
#include "core/Units.h"
#include "job/JobImport.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "core/SpindleTool.h"
#include "sequences/jobrun/JobRun.h"
#include "files/ParamFiles.h"

namespace {

bool LengthSensorMeasures() { return Param(P_LAUTOMESS) != 0 && TheMachineState().hasLengthSensor; }

// Formats 3 and 6 with NOAO leave the spindle to the job's own switch elements.
bool JobSwitchesSpindle()
{
    return IsFormat3D() && Param(P_NOAO) != 0;
}

void ToolInSpindle(int32_t tool)
{
    ShowStatusTool(tool);
    TheRun().spindleTool = tool;
}

// "D%d" for the new tool: its own spindle speed unless it has none, or
// unless the format takes the speed from the job (DI not 1).
void SendToolPower(int32_t tool)
{
    const int32_t speed = ToolParam(P_WD1, tool);
    const int32_t format = Param(P_SP);
    const bool jobPower = speed == 0 || (Param(P_DI) != 1 && DataFormatHas(format, FORMAT_JOB_SPEEDS));
    if (!jobPower)
        TheRun().lastPower = std::min(SpindleSpeedToPwm(speed), 255);
    SendLine("D%d", TheRun().lastPower);
    WaitAfterSpindleOn();
}

void SpindleOnWithBit1(int32_t tool)
{
    SetJobOutputBit(1, true);
    SendToolPower(tool);
}

// After a change the job goes on: a resume at its approach, otherwise at the
// tool macro step of the element that asked for the new tool. The after-change
// macro and "C08" follow in either case.
void ReturnToJob(int32_t next)
{
    Go(next);
    if (Param(P_WW) != 0)
        RunJobMacro(MAKRO_AFTER_TOOL_CHANGE);
    if (Param(P_ZAXDIS) || Param(P_OVRALL) == 1)
        SendLine("C08");
}

// --- manual change ------------------------------------------------------------------

void ParkForChange()
{
    SendLine("C10");
    SendLine("W10");
    TheRun().bitsBeforeChange = JobOutputByte();
    if (Param(P_WW) == 2) {
        SendLine("V3,Z0");
        SetJobOutputBit(-1, true);
        SendRapidXY(Param(P_PX), Param(P_PY), TheRun().lastX, TheRun().lastY);
        SendLine("V3,Z%ld", long(Param(P_PZ)));
    } else {
        SendRaw("V3,Z0\rD0\r");
        TheRun().lastPower = 0;
        SetJobOutputBit(-1, true);
    }
    TheRun().stateTick = Now();
    Go(JR_MANUAL_POLL);
}

void OpenChangeMessage()
{
    ProtocolLog(QStringLiteral("Change tool"));
    FreeSequenceWindow();
    TFahrMeldung& w = PutSequenceWindow();
    const int32_t tool = TheSpindleTool().currentTool;
    w.Label1.setText(GetText(6, 25) + QStringLiteral(" (%1)").arg(tool));
    if (tool >= 1 && tool <= 30)
        w.Label2.setText(FromCodePage(QByteArray(TheParamFiles().toolNames[tool - 1])));
    w.BitBtn2.setText(GetText(3, 0));
    w.BitBtn2.show();
    w.BitBtn1.hide();
    w.ManuellBtn.show();
    if (TheColletButtons().main.enabled) {
        w.spannzangebtn.setChecked(TheColletButtons().main.down);
        w.spannzangebtn.show();
    }
    RunWork().jobMessageResult = OPERATOR_NONE;
    TheRun().jobMessageOpen = true;
    TheRun().toolBeforeChange = TheSpindleTool().currentTool;
    TheRun().jobToolBeforeChange = TheJobRun().jobTool;
    Go(JR_MANUAL_MESSAGE);
}

void AfterChangeMessage()
{
    if (TheRun().jobMessageOpen || RunWork().jobMessageShowing)
        return;
    if (RunWork().jobMessageResult != OPERATOR_OK) {
        // Closed without confirming: the tool is not changed yet, ask again.
        TheRun().jobMessageOpen = TheMessageWindows().fahrMeldung != nullptr;
        return;
    }
    FreeSequenceWindow();
    RunSpindleTool().currentTool = TheRun().toolBeforeChange;
    ProtocolLogF("New tool %d", TheSpindleTool().currentTool);
    TheJobRun().jobTool = TheRun().jobToolBeforeChange;
    SetZeroZFromToolLength(1, TheSpindleTool().currentTool);
    Controller().Forget();
    SendLine("@M2");
    PlottenStepTimeout(0);
    Go(JR_MANUAL_MEASURE);
    // Left the change state first, so that the stop takes effect.
    if (TheMachineStatus().guardHoodOpen)
        CancelJob();
}

void MeasureAfterManualChange()
{
    if (!ReplyIn(ReplyTimeLimit()))
        return;
    Go(JR_MANUAL_SPINDLE_NEXT);
    if (LengthSensorMeasures()) {
        ToolInSpindle(TheSpindleTool().currentTool);
        TheWerkwahl().request = 400 + TheSpindleTool().currentTool;
        PushMode(MODE_TOOL_CHANGE);
    }
}

void ColletDuringMessage()
{
    Go(JR_MANUAL_MESSAGE);
    PushRequest(CMD_COLLET);
}

void SpindleOnAfterManualChange()
{
    if (JobSwitchesSpindle()) {
        if (TheRun().bitsBeforeChange & 1)
            SetJobOutputBit(1, true);
        WaitAfterSpindleOn();
    } else {
        SetJobOutputBit(7, false);
        SpindleOnWithBit1(TheSpindleTool().currentTool);
    }
    ToolInSpindle(TheSpindleTool().currentTool);
    if (Param(P_WW) == 2) {
        const bool sensor = LengthSensorMeasures();
        const int32_t px = sensor ? Param(P_WLENX) : Param(P_PX);
        const int32_t py = sensor ? Param(P_WLENY) : Param(P_PY);
        const int32_t pz = sensor ? 0 : Param(P_PZ);
        SendLine("V3,Z0");
        if (Param(P_NOMB)) {
            TheRun().lastX = px;
            TheRun().lastY = py;
        } else {
            SendRapidXY(TheRun().lastX, TheRun().lastY, px, py);
        }
        TheRun().lastZ = pz;
        if (TheRun().jobPosition == 0) {
            SendRapidXY(TheRun().elemX, TheRun().elemY, TheRun().lastX, TheRun().lastY);
            TheRun().lastX = TheRun().elemX;
            TheRun().lastY = TheRun().elemY;
        }
        // The element's Z was meant for the job tool's length.
        TheRun().elemZ = 2 * TheRun().elemZ - ApplyJobToolLength(TheRun().elemZ);
        const int32_t z = ApplyCurrentToolLength(TheRun().elemZ);
        if (z > 0) {
            SendLine("V3,Z%ld", long(z));
            TheRun().lastZ = z;
        }
    } else {
        TheRun().lastZ = 0;
    }
    TheRun().stateTick = Now();
    Go(JR_MANUAL_BACK_POLL);
}

void QueryPositionThen(int32_t next)
{
    Go(next);
    PushRequest(CMD_QUERY_POS_XYZ);
}

void EndManualChange()
{
    if (TheRun().jobPosition != 0) {
        TheJobRun().jobTool = TheSpindleTool().currentTool;
        ReturnToJob(82);
    } else {
        if (IsFormat3D() && TheMachineState().hasLengthSensor && TheJobRun().jobTool > 0)
            TheRun().elemZ = TheRun().elemZ - ToolParam(P_WLEN1, TheJobRun().jobTool) + ToolParam(P_WLEN1, TheSpindleTool().currentTool);
        ReturnToJob(ToolMacroState());
    }
    ProtocolLog(QStringLiteral("Change tool end"));
}

// --- automatic changer ----------------------------------------------------------------

int32_t PlaceZ(int32_t tool) { return ToolParam(P_WWZ1, tool); }

// Rapid to the changer place of `tool`, the fourth axis to its place value,
// down to its changer height.
void TravelToPlace(int32_t tool, int32_t fromX, int32_t fromY)
{
    SendRapidXY(ToolParam(P_WWX1, tool), ToolParam(P_WWY1, tool), fromX, fromY);
    if (TheMachineStatus().atcWithFourthAxis)
        SendLine("V7,U%ld", long(ToolParam(P_WWU1, tool)));
    SendLine("V3,Z%ld", long(PlaceZ(tool)));
    TheRun().stateTick = Now();
}

void PutBackOldTool()
{
    SendLine("C10");
    SendLine("W10");
    if (Param(P_ATCZN0)) {
        if (TheJobRun().jobTool > 0)
            SendLine("V3,Z%ld", long(PlaceZ(TheJobRun().jobTool)));
        else if (TheSpindleTool().currentTool != 0)
            SendLine("V3,Z%ld", long(PlaceZ(TheSpindleTool().currentTool)));
        SendLine("D0");
    } else {
        SendRaw("V3,Z0\rD0\r");
    }
    TheRun().lastPower = 0;
    if (!JobSwitchesSpindle())
        SetJobOutputBit(-1, true);
    if (TheJobRun().jobTool < 1) {
        Go(JR_FETCH_NEXT);  // nothing in the spindle to put back
        return;
    }
    TravelToPlace(TheJobRun().jobTool, TheRun().lastX, TheRun().lastY);
    Go(JR_PUT_BACK_POLL);
}

// Asks the occupancy input of `tool`'s place when it has one (controller
// family 0); otherwise the place is taken to be as `assumed` says.
void AskPlace(int32_t tool, int32_t assumed, int32_t next)
{
    Go(next);
    const bool sensor = tool >= 1 && tool <= 10 && TheMachineStatus().generalInputAssigned[tool - 1];
    RunWork().placeRead = sensor && TheMachineState().controllerFamily == 0;
    RunWork().assumedPlace = assumed;
    if (RunWork().placeRead) {
        ReadControllerInput(200 + tool);
        RunWork().endStepsThisTick = true;
    }
}

// 1 occupied, 0 free; anything else when the read gave no answer.
int32_t PlaceState() { return RunWork().placeRead ? InputReadState() : RunWork().assumedPlace; }

void PlaceFailed(int code)
{
    ShowErrorMessage(code);
    Go(JR_EXIT);
}

void ReleaseCheck()
{
    Go(JR_FETCH_NEXT);
    if (Param(P_OEM) == 6 && Param(P_ATCRC) > 0) {
        TheWerkwahl().request = 500 + (TheJobRun().jobTool > 0 ? TheJobRun().jobTool : 1);
        PushMode(MODE_TOOL_CHANGE);
    }
}

void FetchNewTool()
{
    if (TheSpindleTool().currentTool == 0) {
        Go(JR_TAKEN_NEXT);
        return;
    }
    TheMakro().linesSent = 0;
    if (TheJobRun().jobTool > 0)
        TravelToPlace(TheSpindleTool().currentTool, ToolParam(P_WWX1, TheJobRun().jobTool), ToolParam(P_WWY1, TheJobRun().jobTool));
    else
        TravelToPlace(TheSpindleTool().currentTool, TheRun().lastX, TheRun().lastY);
    Go(JR_FETCH_POLL);
}

void NewToolTaken()
{
    ProtocolLogF("New tool %d", TheSpindleTool().currentTool);
    SetZeroZFromToolLength(1, TheSpindleTool().currentTool);
    Go(JR_BACK_NEXT);
    if (TheSpindleTool().currentTool > 0 && LengthSensorMeasures()) {
        TheWerkwahl().request = 400 + TheSpindleTool().currentTool;
        PushMode(MODE_TOOL_CHANGE);
    }
}

void BackFromChanger()
{
    if (TheSpindleTool().currentTool > 0) {
        if (!JobSwitchesSpindle()) {
            SpindleOnWithBit1(TheSpindleTool().currentTool);
        } else if (TheRun().lastPower > 0) {
            TheRun().lastPower -= 1;  // the job's next power element goes out again
        }
    }
    TheMakro().linesSent = 0;
    if (!Param(P_ATCZN0))
        SendLine("V3,Z0");
    const int32_t tool = TheSpindleTool().currentTool > 0 ? TheSpindleTool().currentTool : TheJobRun().jobTool;
    const int32_t px = ToolParam(P_WWX1, tool), py = ToolParam(P_WWY1, tool);
    if (Param(P_NOMB)) {
        TheRun().lastX = px;
        TheRun().lastY = py;
    } else {
        SendRapidXY(TheRun().lastX, TheRun().lastY, px, py);
    }
    TheRun().lastZ = 0;
    if (TheMachineStatus().atcWithFourthAxis)
        TheRun().lastU = ToolParam(P_WWU1, tool);
    TheRun().stateTick = Now();
    Go(JR_CHANGER_BACK_POLL);
}

void EndAutoChange()
{
    if (TheSpindleTool().currentTool == 0) {
        // The spindle is empty now: the job holds no tool until the next
        // one is fetched, so the following elements do not put it back again.
        TheJobRun().jobTool = 0;
        ToolInSpindle(0);
        ReturnToJob(StreamEntryState());
    } else if (TheRun().jobPosition != 0) {
        TheJobRun().jobTool = TheSpindleTool().currentTool;
        ReturnToJob(82);
    } else {
        ReturnToJob(ToolMacroState());
    }
}

} // namespace

void StepManualToolChange(int32_t state)
{
    switch (state) {
    case JR_MANUAL_TOOL_CHANGE: ParkForChange(); break;
    case JR_MANUAL_POLL: SendAfter(150, "@X", JR_MANUAL_POLL_REPLY, RETURN_MANUAL_POLL); break;
    case JR_MANUAL_POLL_REPLY:
        if (IdleAnswer(JR_MANUAL_BLOCK_QUERY))
            OpenChangeMessage();
        break;
    case JR_MANUAL_MESSAGE: AfterChangeMessage(); break;
    case JR_MANUAL_MEASURE: MeasureAfterManualChange(); break;
    case JR_MANUAL_COLLET: ColletDuringMessage(); break;
    case JR_MANUAL_BLOCK_QUERY: SendAfter(150, "@N", JR_MANUAL_BLOCK_REPLY, RETURN_MANUAL_POLL); break;
    case JR_MANUAL_BLOCK_REPLY: BlockAnswer(JR_MANUAL_POLL); break;
    case JR_MANUAL_SPINDLE_NEXT: Go(JR_MANUAL_SPINDLE_ON); break;
    case JR_MANUAL_SPINDLE_ON: SpindleOnAfterManualChange(); break;
    case JR_MANUAL_BACK_POLL: SendAfter(150, "@X", JR_MANUAL_BACK_REPLY, RETURN_MANUAL_BACK); break;
    case JR_MANUAL_BACK_REPLY:
        if (IdleAnswer(JR_MANUAL_BACK_POLL))
            QueryPositionThen(JR_MANUAL_END);
        break;
    case JR_MANUAL_END: EndManualChange(); break;
    default: Go(JR_HOLD); break;
    }
}

void StepAutoToolChange(int32_t state)
{
    switch (state) {
    case JR_AUTO_TOOL_CHANGE: PutBackOldTool(); break;
    case JR_PUT_BACK_POLL: SendAfter(150, "@X", JR_PUT_BACK_POLL_REPLY, RETURN_PUT_BACK); break;
    case JR_PUT_BACK_POLL_REPLY:
        if (IdleAnswer(JR_PUT_BACK_BLOCK_QUERY))
            AskPlace(TheJobRun().jobTool, 0, JR_PUT_BACK_PLACE_CHECK);
        break;
    case JR_PUT_BACK_BLOCK_QUERY: SendAfter(150, "@N", JR_PUT_BACK_BLOCK_REPLY, RETURN_PUT_BACK); break;
    case JR_PUT_BACK_BLOCK_REPLY: BlockAnswer(JR_PUT_BACK_POLL); break;
    case JR_PUT_BACK_PLACE_CHECK:
        // The place of the tool just put back must report it.
        if (PlaceState() == 1) {
            PlaceFailed(101);
        } else {
            Go(JR_RELEASE_CHECK);
            RunJobMacro(MAKRO_ATC_RELEASE);
        }
        break;
    case JR_RELEASE_CHECK: ReleaseCheck(); break;
    case JR_FETCH_NEXT: Go(JR_FETCH_NEW_TOOL); break;
    case JR_FETCH_NEW_TOOL: FetchNewTool(); break;
    case JR_FETCH_POLL: SendAfter(150, "@X", JR_FETCH_POLL_REPLY, RETURN_FETCH_POLL); break;
    case JR_FETCH_POLL_REPLY:
        if (IdleAnswer(JR_FETCH_BLOCK_QUERY))
            AskPlace(TheSpindleTool().currentTool, 1, JR_FETCH_PLACE_CHECK);
        break;
    case JR_FETCH_BLOCK_QUERY: SendAfter(150, "@N", JR_FETCH_BLOCK_REPLY, RETURN_FETCH_SYNC); break;
    case JR_FETCH_BLOCK_REPLY: BlockAnswer(JR_FETCH_POLL); break;
    case JR_FETCH_PLACE_CHECK:
        if (PlaceState() == 0) {
            PlaceFailed(102);
        } else {
            Go(JR_GRAB_POLL);
        }
        break;
    case JR_GRAB_POLL: SendAfter(150, "@X", JR_GRAB_POLL_REPLY, RETURN_GRAB); break;
    case JR_GRAB_POLL_REPLY:
        if (IdleAnswer(JR_FETCH_POLL)) {
            Go(JR_TAKEN_NEXT);
            RunJobMacro(MAKRO_ATC_GRAB);
        }
        break;
    case JR_TAKEN_NEXT: Go(JR_NEW_TOOL_TAKEN); break;
    case JR_NEW_TOOL_TAKEN: NewToolTaken(); break;
    case JR_BACK_NEXT: Go(JR_BACK_FROM_CHANGER); break;
    case JR_BACK_FROM_CHANGER: BackFromChanger(); break;
    case JR_CHANGER_BACK_POLL: SendAfter(150, "@X", JR_CHANGER_BACK_REPLY, RETURN_CHANGER_BACK); break;
    case JR_CHANGER_BACK_REPLY:
        if (IdleAnswer(JR_CHANGER_BACK_POLL))
            QueryPositionThen(JR_AUTO_CHANGE_END);
        break;
    case JR_AUTO_CHANGE_END: EndAutoChange(); break;
    default: Go(JR_HOLD); break;
    }
}

// --- the message window ------------------------------------------------------------------

void CloseJobMessage()
{
    if (!TheRun().jobMessageOpen)
        return;
    TheRun().jobMessageOpen = false;
    TFahrMeldung* window = TheMessageWindows().fahrMeldung;
    if (!window)
        return;
    RunWork().jobMessageShowing = true;
    RunWork().jobMessageResult = window->ShowModal();
    RunWork().jobMessageShowing = false;
    // A run that left the change meanwhile (stopped) no longer frees it.
    const int32_t s = TheRun().plzustand;
    if (s != JR_MANUAL_MESSAGE && s != JR_MANUAL_COLLET)
        FreeSequenceWindowIfCurrent(window);
}

void EndJobMessage()
{
    if (TheRun().jobMessageOpen) {
        // Never shown: there is nothing to close, only to forget.
        TheRun().jobMessageOpen = false;
        FreeSequenceWindow();
        RunWork().jobMessageResult = OPERATOR_OK;
        return;
    }
    if (RunWork().jobMessageShowing && TheMessageWindows().fahrMeldung)
        TheMessageWindows().fahrMeldung->SetModalResult(OPERATOR_OK);
}
