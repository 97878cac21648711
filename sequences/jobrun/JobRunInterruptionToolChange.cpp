// The tool changes inside a running job: by hand (states 400 to 412, WW 1
// and 2), where the run parks the tool, waits for the operator's message
// window and returns to the job; and by the automatic changer (650 to 672,
// WW 4), which puts the old tool back into its place, fetches the new one and
// returns. Both measure the new tool when a length sensor asks for it.
#include "sequences/jobrun/JobRunInterruption.h"


#include "core/CommandRequest.h"
#include "core/ErrorReporter.h"
#include "core/FahrMeldung.h"
#include "core/ControllerFacts.h"
#include "core/MachineState.h"
#include "core/OperatorSeam.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/SharedState.h"
#include "core/Texts.h"
#include "core/UiHelpers.h"
#include "core/Units.h"
#include "job/JobImport.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"

namespace {

bool g_JobMessageShowing = false;  // the tool-change message is on the screen
int g_JobMessageResult = OPERATOR_NONE;

bool LengthSensorMeasures() { return Param(P_LAUTOMESS) != 0 && g_HasLengthSensor; }

// Formats 3 and 6 with NOAO leave the spindle to the job's own switch elements.
bool JobSwitchesSpindle()
{
    return IsFormat3D() && Param(P_NOAO) != 0;
}

void ToolInSpindle(int32_t tool)
{
    ShowStatusTool(tool);
    g_Run.spindleTool = tool;
}

// "D%d" for the new tool: its own spindle speed unless it has none, or
// unless the format takes the speed from the job (DI not 1).
void SendToolPower(int32_t tool)
{
    const int32_t speed = ToolParam(P_WD1, tool);
    const int32_t format = Param(P_SP);
    const bool jobPower = speed == 0 || (Param(P_DI) != 1 && DataFormatHas(format, FORMAT_JOB_SPEEDS));
    if (!jobPower)
        g_Run.lastPower = std::min(SpindleSpeedToPwm(speed), 255);
    SendLine("D%d", g_Run.lastPower);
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
    g_Run.bitsBeforeChange = JobOutputByte();
    if (Param(P_WW) == 2) {
        SendLine("V3,Z0");
        SetJobOutputBit(-1, true);
        SendRapidXY(Param(P_PX), Param(P_PY), g_Run.lastX, g_Run.lastY);
        SendLine("V3,Z%ld", long(Param(P_PZ)));
    } else {
        SendRaw("V3,Z0\rD0\r");
        g_Run.lastPower = 0;
        SetJobOutputBit(-1, true);
    }
    g_Run.stateTick = Now();
    Go(401);
}

void OpenChangeMessage()
{
    ProtocolLog(QStringLiteral("Change tool"));
    delete FahrMeldung;
    FahrMeldung = new TFahrMeldung;
    TFahrMeldung& w = *FahrMeldung;
    const int32_t tool = g_CurrentTool;
    w.Label1.setText(GetText(6, 25) + QStringLiteral(" (%1)").arg(tool));
    if (tool >= 1 && tool <= 30)
        w.Label2.setText(FromCodePage(QByteArray(g_ToolNames[tool - 1])));
    w.BitBtn2.setText(GetText(3, 0));
    w.BitBtn2.show();
    w.BitBtn1.hide();
    w.ManuellBtn.show();
    if (g_MainColletButton.enabled) {
        w.spannzangebtn.setChecked(g_MainColletButton.down);
        w.spannzangebtn.show();
    }
    g_JobMessageResult = OPERATOR_NONE;
    g_Run.jobMessageOpen = true;
    g_Run.toolBeforeChange = g_CurrentTool;
    g_Run.jobToolBeforeChange = g_JobTool;
    Go(403);
}

void AfterChangeMessage()
{
    if (g_Run.jobMessageOpen || g_JobMessageShowing)
        return;
    if (g_JobMessageResult != OPERATOR_OK) {
        // Closed without confirming: the tool is not changed yet, ask again.
        g_Run.jobMessageOpen = FahrMeldung != nullptr;
        return;
    }
    delete FahrMeldung;
    FahrMeldung = nullptr;
    g_CurrentTool = g_Run.toolBeforeChange;
    ProtocolLogF("New tool %d", g_CurrentTool);
    g_JobTool = g_Run.jobToolBeforeChange;
    SetZeroZFromToolLength(1, g_CurrentTool);
    g_ReplyLineReceived = 0;
    SendLine("@M2");
    PlottenStepTimeout(0);
    Go(404);
    // Left the change state first, so that the stop takes effect.
    if (g_GuardHoodOpen)
        CancelJob();
}

void MeasureAfterManualChange()
{
    if (!ReplyIn(ReplyTimeLimit()))
        return;
    Go(408);
    if (LengthSensorMeasures()) {
        ToolInSpindle(g_CurrentTool);
        g_WerkzeugRequest = 400 + g_CurrentTool;
        PushMode(MODE_TOOL_CHANGE);
    }
}

void ColletDuringMessage()
{
    Go(403);
    PushRequest(CMD_COLLET);
}

void SpindleOnAfterManualChange()
{
    if (JobSwitchesSpindle()) {
        if (g_Run.bitsBeforeChange & 1)
            SetJobOutputBit(1, true);
        WaitAfterSpindleOn();
    } else {
        SetJobOutputBit(7, false);
        SpindleOnWithBit1(g_CurrentTool);
    }
    ToolInSpindle(g_CurrentTool);
    if (Param(P_WW) == 2) {
        const bool sensor = LengthSensorMeasures();
        const int32_t px = sensor ? Param(P_WLENX) : Param(P_PX);
        const int32_t py = sensor ? Param(P_WLENY) : Param(P_PY);
        const int32_t pz = sensor ? 0 : Param(P_PZ);
        SendLine("V3,Z0");
        if (Param(P_NOMB)) {
            g_Run.lastX = px;
            g_Run.lastY = py;
        } else {
            SendRapidXY(g_Run.lastX, g_Run.lastY, px, py);
        }
        g_Run.lastZ = pz;
        if (g_Run.jobPosition == 0) {
            SendRapidXY(g_Run.elemX, g_Run.elemY, g_Run.lastX, g_Run.lastY);
            g_Run.lastX = g_Run.elemX;
            g_Run.lastY = g_Run.elemY;
        }
        // The element's Z was meant for the job tool's length.
        g_Run.elemZ = 2 * g_Run.elemZ - ApplyJobToolLength(g_Run.elemZ);
        const int32_t z = ApplyCurrentToolLength(g_Run.elemZ);
        if (z > 0) {
            SendLine("V3,Z%ld", long(z));
            g_Run.lastZ = z;
        }
    } else {
        g_Run.lastZ = 0;
    }
    g_Run.stateTick = Now();
    Go(410);
}

void QueryPositionThen(int32_t next)
{
    Go(next);
    PushRequest(CMD_QUERY_POS_XYZ);
}

void EndManualChange()
{
    if (g_Run.jobPosition != 0) {
        g_JobTool = g_CurrentTool;
        ReturnToJob(82);
    } else {
        if (IsFormat3D() && g_HasLengthSensor && g_JobTool > 0)
            g_Run.elemZ = g_Run.elemZ - ToolParam(P_WLEN1, g_JobTool) + ToolParam(P_WLEN1, g_CurrentTool);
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
    if (g_ChangerFourthAxis)
        SendLine("V7,U%ld", long(ToolParam(P_WWU1, tool)));
    SendLine("V3,Z%ld", long(PlaceZ(tool)));
    g_Run.stateTick = Now();
}

void PutBackOldTool()
{
    SendLine("C10");
    SendLine("W10");
    if (Param(P_ATCZN0)) {
        if (g_JobTool > 0)
            SendLine("V3,Z%ld", long(PlaceZ(g_JobTool)));
        else if (g_CurrentTool != 0)
            SendLine("V3,Z%ld", long(PlaceZ(g_CurrentTool)));
        SendLine("D0");
    } else {
        SendRaw("V3,Z0\rD0\r");
    }
    g_Run.lastPower = 0;
    if (!JobSwitchesSpindle())
        SetJobOutputBit(-1, true);
    if (g_JobTool < 1) {
        Go(657);  // nothing in the spindle to put back
        return;
    }
    TravelToPlace(g_JobTool, g_Run.lastX, g_Run.lastY);
    Go(651);
}

// The place last asked about: read from its occupancy input, or assumed.
bool s_PlaceRead = false;
int32_t s_AssumedPlace = 0;

// Asks the occupancy input of `tool`'s place when it has one (controller
// family 0); otherwise the place is taken to be as `assumed` says.
void AskPlace(int32_t tool, int32_t assumed, int32_t next)
{
    Go(next);
    const bool sensor = tool >= 1 && tool <= 10 && g_GeneralInputAssigned[tool - 1];
    s_PlaceRead = sensor && g_ControllerFamily == 0;
    s_AssumedPlace = assumed;
    if (s_PlaceRead) {
        ReadControllerInput(200 + tool);
        g_EndStepsThisTick = true;
    }
}

// 1 occupied, 0 free; anything else when the read gave no answer.
int32_t PlaceState() { return s_PlaceRead ? InputReadState() : s_AssumedPlace; }

void PlaceFailed(int code)
{
    ShowErrorMessage(code);
    Go(JR_EXIT);
}

void ReleaseCheck()
{
    Go(657);
    if (Param(P_OEM) == 6 && Param(P_ATCRC) > 0) {
        g_WerkzeugRequest = 500 + (g_JobTool > 0 ? g_JobTool : 1);
        PushMode(MODE_TOOL_CHANGE);
    }
}

void FetchNewTool()
{
    if (g_CurrentTool == 0) {
        Go(666);
        return;
    }
    g_MacroLinesSent = 0;
    if (g_JobTool > 0)
        TravelToPlace(g_CurrentTool, ToolParam(P_WWX1, g_JobTool), ToolParam(P_WWY1, g_JobTool));
    else
        TravelToPlace(g_CurrentTool, g_Run.lastX, g_Run.lastY);
    Go(659);
}

void NewToolTaken()
{
    ProtocolLogF("New tool %d", g_CurrentTool);
    SetZeroZFromToolLength(1, g_CurrentTool);
    Go(668);
    if (g_CurrentTool > 0 && LengthSensorMeasures()) {
        g_WerkzeugRequest = 400 + g_CurrentTool;
        PushMode(MODE_TOOL_CHANGE);
    }
}

void BackFromChanger()
{
    if (g_CurrentTool > 0) {
        if (!JobSwitchesSpindle()) {
            SpindleOnWithBit1(g_CurrentTool);
        } else if (g_Run.lastPower > 0) {
            g_Run.lastPower -= 1;  // the job's next power element goes out again
        }
    }
    g_MacroLinesSent = 0;
    if (!Param(P_ATCZN0))
        SendLine("V3,Z0");
    const int32_t tool = g_CurrentTool > 0 ? g_CurrentTool : g_JobTool;
    const int32_t px = ToolParam(P_WWX1, tool), py = ToolParam(P_WWY1, tool);
    if (Param(P_NOMB)) {
        g_Run.lastX = px;
        g_Run.lastY = py;
    } else {
        SendRapidXY(g_Run.lastX, g_Run.lastY, px, py);
    }
    g_Run.lastZ = 0;
    if (g_ChangerFourthAxis)
        g_Run.lastU = ToolParam(P_WWU1, tool);
    g_Run.stateTick = Now();
    Go(670);
}

void EndAutoChange()
{
    if (g_CurrentTool == 0) {
        // The spindle is empty now: the job holds no tool until the next
        // one is fetched, so the following elements do not put it back again.
        g_JobTool = 0;
        ToolInSpindle(0);
        ReturnToJob(StreamEntryState());
    } else if (g_Run.jobPosition != 0) {
        g_JobTool = g_CurrentTool;
        ReturnToJob(82);
    } else {
        ReturnToJob(ToolMacroState());
    }
}

} // namespace

void StepManualToolChange(int32_t state)
{
    switch (state) {
    case 400: ParkForChange(); break;
    case 401: SendAfter(150, "@X", 402, RETURN_MANUAL_POLL); break;
    case 402:
        if (IdleAnswer(406))
            OpenChangeMessage();
        break;
    case 403: AfterChangeMessage(); break;
    case 404: MeasureAfterManualChange(); break;
    case 405: ColletDuringMessage(); break;
    case 406: SendAfter(150, "@N", 407, RETURN_MANUAL_POLL); break;
    case 407: BlockAnswer(401); break;
    case 408: Go(409); break;
    case 409: SpindleOnAfterManualChange(); break;
    case 410: SendAfter(150, "@X", 411, RETURN_MANUAL_BACK); break;
    case 411:
        if (IdleAnswer(410))
            QueryPositionThen(412);
        break;
    case 412: EndManualChange(); break;
    default: Go(JR_HOLD); break;
    }
}

void StepAutoToolChange(int32_t state)
{
    switch (state) {
    case 650: PutBackOldTool(); break;
    case 651: SendAfter(150, "@X", 652, RETURN_PUT_BACK); break;
    case 652:
        if (IdleAnswer(653))
            AskPlace(g_JobTool, 0, 655);
        break;
    case 653: SendAfter(150, "@N", 654, RETURN_PUT_BACK); break;
    case 654: BlockAnswer(651); break;
    case 655:
        // The place of the tool just put back must report it.
        if (PlaceState() == 1) {
            PlaceFailed(101);
        } else {
            Go(656);
            RunJobMacro(MAKRO_ATC_RELEASE);
        }
        break;
    case 656: ReleaseCheck(); break;
    case 657: Go(658); break;
    case 658: FetchNewTool(); break;
    case 659: SendAfter(150, "@X", 660, RETURN_FETCH_POLL); break;
    case 660:
        if (IdleAnswer(661))
            AskPlace(g_CurrentTool, 1, 663);
        break;
    case 661: SendAfter(150, "@N", 662, RETURN_FETCH_SYNC); break;
    case 662: BlockAnswer(659); break;
    case 663:
        if (PlaceState() == 0) {
            PlaceFailed(102);
        } else {
            Go(664);
        }
        break;
    case 664: SendAfter(150, "@X", 665, RETURN_GRAB); break;
    case 665:
        if (IdleAnswer(659)) {
            Go(666);
            RunJobMacro(MAKRO_ATC_GRAB);
        }
        break;
    case 666: Go(667); break;
    case 667: NewToolTaken(); break;
    case 668: Go(669); break;
    case 669: BackFromChanger(); break;
    case 670: SendAfter(150, "@X", 671, RETURN_CHANGER_BACK); break;
    case 671:
        if (IdleAnswer(670))
            QueryPositionThen(672);
        break;
    case 672: EndAutoChange(); break;
    default: Go(JR_HOLD); break;
    }
}

// --- the message window ------------------------------------------------------------------

void CloseJobMessage()
{
    if (!g_Run.jobMessageOpen)
        return;
    g_Run.jobMessageOpen = false;
    TFahrMeldung* window = FahrMeldung;
    if (!window)
        return;
    g_JobMessageShowing = true;
    g_JobMessageResult = window->ShowModal();
    g_JobMessageShowing = false;
    // A run that left the change meanwhile (stopped) no longer frees it.
    const int32_t s = g_Run.plzustand;
    if (s != 403 && s != 405 && FahrMeldung == window) {
        delete window;
        FahrMeldung = nullptr;
    }
}

void EndJobMessage()
{
    if (g_Run.jobMessageOpen) {
        // Never shown: there is nothing to close, only to forget.
        g_Run.jobMessageOpen = false;
        delete FahrMeldung;
        FahrMeldung = nullptr;
        g_JobMessageResult = OPERATOR_OK;
        return;
    }
    if (g_JobMessageShowing && FahrMeldung)
        FahrMeldung->SetModalResult(OPERATOR_OK);
}
