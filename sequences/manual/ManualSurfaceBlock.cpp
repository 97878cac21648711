// States 30..38: the tool is lowered onto the surface block until the probe
// input (221) switches, and the contact height becomes the Z zero point, the
// deepest Z of the work area or the tool's depth (TheManual().probe.surface):
//   30 "@I221" ─▶ 31 free: 32 probe line ─▶ 33 reply ─▶ 34 ⇄ 35 Z polled ─▶
//   36 "@PZ" ─▶ 37 contact height ─▶ 38 stored, lift (MoveTo(8)).
// Already in contact at 31: straight to 36. A contact or the handwheel's stop
// key in 35 stops the move with "@B" and polls once more until its end.
#include <cstring>

#include "Manual.h"
#include "ManualInternal.h"
#include "ManualView.h"
#include "core/ConnectionStatus.h"
#include "core/ErrorReporter.h"
#include "core/KeyState.h"
#include "core/MachineState.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ProtocolLog.h"
#include "core/Units.h"
#include "core/WorkOffsets.h"
#include "core/ZeroPoint.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "link/ReplyParser.h"
#include "sequences/jobrun/JobRun.h"
#include "core/MachineStatusView.h"
#include "core/SpindleTool.h"

namespace manual {

namespace {

// A stored value goes to the controller with the next parameter transfer;
// the change log carries the value the parameter had before.
void Store(int param, int32_t value, bool send = true)
{
    const int32_t old = Param(param);
    ChangeSettings().Value(param, value);
    if (send)
        ChangeSettings().Send(param);
    LogParameterChange(param, old, value);
}

void StoreZeroPoint(int32_t contact)
{
    Store(P_UZ, contact + Param(P_SURBL));
    MarkZeroPointChanged();
    TheManual().shownMachinePos[2] = kNotShown;
    ManualView* v = View();
    if (v && v->workOffsetsShown) {
        ChangeSettings().Changed();
        StoreNullpunkt(TheWorkOffsets().selectedZeroPoint);
        ShowNullpunkteInManualPanel();
        TakeZeroFromParameters();
    }
    ShowAllAxes();
    const int32_t tool = GetJobTool();
    ChangeSettings().Value(P_WLENR, tool);
    ChangeSettings().Send(P_WLENR);
    UpdateReferenceToolLength();
    if (Param(P_WLNULL) && Param(P_WLDONE) && tool >= 1 && tool <= 30) {
        const int32_t length = Param(P_WLEN1 + tool - 1);
        if (length != 0)
            Store(P_SURBL2, contact - length, false);
    }
}

void Evaluate(int32_t contact)
{
    switch (TheManual().probe.surface) {
    case SurfacePurpose::ZeroPoint: StoreZeroPoint(contact); break;
    case SurfacePurpose::MaxDepth: Store(P_MZ, contact + Param(P_SURBL)); break;
    case SurfacePurpose::ToolDepth:
        if (TheSpindleTool().currentTool >= 1 && TheSpindleTool().currentTool <= 10)
            Store(P_WT1 + TheSpindleTool().currentTool - 1, contact + Param(P_SURBL) - Param(P_UZ));
        break;
    default: break;  // probe and lift only
    }
}

} // namespace

bool StartSurfaceBlock(int32_t code)
{
    if (!TheMachineStatus().hasSurfaceProbe || TheConnectionStatus().linkOffline)
        return false;
    // The probe runs towards larger Z and the lift after it towards smaller:
    // with the Z axis reversed the probe would move away from the work and
    // the lift into it.
    if (Param(P_ZAXDIS)) {
        ShowErrorMessage(kProbeNeedsZTowardsWork, 0, 0);
        return false;
    }
    ProtocolLog(QStringLiteral("MoveToSurfaceBlock"));
    Format(TheManual().preMoveLine, "$E86,z999999\r");
    TheManual().probe.surface = code == 20   ? SurfacePurpose::ZeroPoint
                             : code == 21 ? SurfacePurpose::MaxDepth
                             : code == 22 ? SurfacePurpose::ToolDepth
                                          : SurfacePurpose::ProbeOnly;
    TheManual().jogAxis = 2;
    TheManual().state = MAN_SURFACE_PROBE;
    return true;
}

void SurfaceBlockGroup()
{
    switch (TheManual().state) {
    case MAN_SURFACE_PROBE: AskProbeInput(31); break;
    case 31: case 32: case 33: case 34: case 35: case 36: case 37: {
        ProbeMove move;
        ProbeMoveStep(31, 2, move);
        break;
    }
    case 38:
        // With the guard hood open the lift is refused and the state stays:
        // the same evaluation and lift request run again next tick.
        Evaluate(TheMachineState().machinePosZ);
        MoveTo(8);
        break;
    default:
        break;
    }
}

} // namespace manual
