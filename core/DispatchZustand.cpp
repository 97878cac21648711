// The per-tick dispatcher: one step of the current mode by its record (see
// ModeRegistry.h), then the parameter save of the integration variants and the
// report of the mode to State.
#include "CoreModes.h"
#include "Views.h"
#include "ErrorReporter.h"
#include "MachineMessages.h"
#include "ModeRegistry.h"
#include "ParamTable.h"
#include "ProgramMode.h"
#include "Registry.h"
#include "RemoteControl.h"
#include "ZeroPoint.h"

namespace {

// One step of the current mode's record, then what its flags add. Returns
// false when the tick ends without the work after it.
bool RunCurrentMode()
{
    const ModeRecord* record = FindModeRecord(TheModes().currentMode);
    if (!record)
        return true;
    const ModeFlags flags = record->flags;
    if (record->tick) {
        // The step may register records itself: it runs from a copy.
        const ModeTick tick = record->tick;
        if (!tick())
            return false;
    }
    if (flags.machineMessages)
        ShowMachineMessages(true);
    if (flags.pollsHandover) {
        if (TheModes().handoverPolls)
            TheModes().handoverPolls();
        SendPendingZeroPoint();
    }
    if (flags.pollsRemote)
        PollRegistryCommand();
    return true;
}

void SaveParametersAfterRun()
{
    const int oem = Param(P_OEM);
    if (oem != 6 && oem != 7)
        return;
    const bool jobRunEnded = TheModes().lastReportedMode == MODE_JOB_RUN && TheModes().currentMode == MODE_JOB_LOADED;
    const bool toolChangeEnded =
        TheModes().lastReportedMode == MODE_TOOL_CHANGE && TheModes().currentMode != MODE_TOOL_CHANGE;
    if (jobRunEnded || toolChangeEnded)
        TheViews().ParamSichernClick();
}

void ReportMode()
{
    constexpr int kReloadPendingState = 19;
    if (TheModes().jobReloadPending) {
        if (TheModes().lastReportedMode != kReloadPendingState) {
            RegistryWrite(REG_STATE, kReloadPendingState);
            TheModes().lastReportedMode = kReloadPendingState;
        }
        return;
    }
    if (TheModes().currentMode != TheModes().lastReportedMode) {
        RegistryWrite(REG_STATE, TheModes().currentMode);
        TheModes().lastReportedMode = TheModes().currentMode;
    }
}

} // namespace

void DispatchZustand()
{
    if (!TheModes().dispatchStopped && TheModes().currentMode >= 0 && TheModes().currentMode <= MODE_LAST) {
        if (!RunCurrentMode())
            return;
    }
    SaveParametersAfterRun();
    ReportMode();
}

void RequestJobReload() { TheModes().jobReloadPending = true; }

void EndJobReload() { TheModes().jobReloadPending = false; }

bool JobReloadPending() { return TheModes().jobReloadPending; }

void RequestAbort() { TheModes().abortRequested = true; }

void ClearAbortRequest() { TheModes().abortRequested = false; }

bool AbortRequested() { return TheModes().abortRequested; }

void DispatchOpenBox()
{
    if (TheModes().currentMode == MODE_QUESTION || TheModes().currentMode == MODE_ERROR_BOX)
        DispatchZustand();
}

void ResetProgramModes()
{
    TheModes().currentMode = MODE_IDLE;
    TheModes().stackDepth = 0;
    TheModes().dispatchStopped = 0;
    TheModes().lastReportedMode = -1;
    TheModes().jobReloadPending = false;
    TheModes().angleScalingStep = 0;
    ResetNewsMode();
    ResetBackupMode();
    ResetRemoteControl();
}
