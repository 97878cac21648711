// The per-tick dispatcher: one step of the current mode, then the parameter
// save of the integration variants and the report of the mode to State.
#include <array>

#include "CoreModes.h"
#include "CoreServices.h"
#include "ErrorReporter.h"
#include "FahrMeldung.h"
#include "Frage.h"
#include "MachineMessages.h"
#include "ParamTable.h"
#include "ProgramMode.h"
#include "Registry.h"
#include "RemoteControl.h"
#include "ZeroPoint.h"

int32_t g_LastReportedMode = -1;
bool g_JobReloadPending = false;
int32_t g_AngleScalingStep = 0;

namespace {

std::array<ModeHandler, MODE_LAST + 1> g_Handlers;

// What the dispatcher runs around a mode's own handler.
struct ModeRow {
    int mode;
    bool handler;          // the registered handler of the mode
    bool machineMessages;  // ShowMachineMessages(true)
    bool idleWork;         // mode 0's polls and SendPendingZeroPoint
    bool pollCommand;      // PollRegistryCommand
    bool (*coreTick)();    // work done by core itself
};

constexpr ModeRow kModes[] = {
    {MODE_IDLE, false, false, true, true, nullptr},
    {MODE_JOB_LOADED, true, true, true, true, nullptr},
    {MODE_HOMING, true, false, false, true, nullptr},
    {MODE_MANUAL, true, false, false, false, nullptr},
    {MODE_COMMANDS, true, false, false, true, nullptr},
    {MODE_MOVE_TO_POSITION, true, false, false, true, nullptr},
    {MODE_JOB_RUN, true, false, false, true, nullptr},
    {MODE_SPECIAL_FUNCTION, true, false, false, false, nullptr},
    {MODE_JOYSTICK_CALIBRATION, true, false, false, false, nullptr},
    {MODE_JOYSTICK_JOG, true, false, false, false, nullptr},
    {MODE_MACRO, true, false, false, true, nullptr},
    {MODE_TOOL_CHANGE, true, false, false, true, nullptr},
    {MODE_DIGITIZE, true, false, false, false, nullptr},
    {MODE_TEACH_IN, true, false, false, false, nullptr},
    {MODE_MACHINE_TYPE, true, false, false, false, nullptr},
    {MODE_FILES_SAVE, true, false, false, false, nullptr},
    {MODE_FILES_LOAD, true, false, false, false, nullptr},
    {MODE_ANGLE_SCALING, false, false, false, false, AngleScalingTick},
    {MODE_NEWS, false, false, false, false, NewsTick},
    {MODE_BACKUP, false, false, false, false, BackupTick},
    {MODE_FIRMWARE_PROMPT, false, false, false, false, FirmwarePromptTick},
};

const ModeRow* FindMode(int mode)
{
    for (const ModeRow& row : kModes)
        if (row.mode == mode)
            return &row;
    return nullptr;
}

// Another program acknowledged the open box: ErrorQuit holds 1 or more.
bool RemoteAcknowledgement(int32_t* value)
{
    return RegistryRead(REG_ERROR_QUIT, value) && *value >= 1;
}

// Returns false when the tick ends without the work after it.
bool RunCurrentMode()
{
    int32_t ack = 0;
    switch (g_CurrentMode) {
    case MODE_QUESTION:
        if (RemoteAcknowledgement(&ack) && Frage)
            Frage->PressButton(ack);
        return true;
    case MODE_ERROR_BOX:
        if (RemoteAcknowledgement(&ack))
            CloseErrorBox();
        return true;
    default:
        break;
    }
    const ModeRow* row = FindMode(g_CurrentMode);
    if (!row)
        return true;
    if (row->coreTick)
        return row->coreTick();
    if (row->handler)
        RunModeHandler(row->mode);
    if (row->machineMessages)
        ShowMachineMessages(true);
    if (row->idleWork) {
        RunModeHandler(MODE_IDLE);
        SendPendingZeroPoint();
    }
    if (row->pollCommand)
        PollRegistryCommand();
    return true;
}

void SaveParametersAfterRun()
{
    const int oem = Param(P_OEM);
    if (oem != 6 && oem != 7)
        return;
    const bool jobRunEnded = g_LastReportedMode == MODE_JOB_RUN && g_CurrentMode == MODE_JOB_LOADED;
    const bool toolChangeEnded =
        g_LastReportedMode == MODE_TOOL_CHANGE && g_CurrentMode != MODE_TOOL_CHANGE;
    if (jobRunEnded || toolChangeEnded)
        CallService(g_Services.ParamSichernClick);
}

void ReportMode()
{
    constexpr int kReloadPendingState = 19;
    if (g_JobReloadPending) {
        if (g_LastReportedMode != kReloadPendingState) {
            RegistryWrite(REG_STATE, kReloadPendingState);
            g_LastReportedMode = kReloadPendingState;
        }
        return;
    }
    if (g_CurrentMode != g_LastReportedMode) {
        RegistryWrite(REG_STATE, g_CurrentMode);
        g_LastReportedMode = g_CurrentMode;
    }
}

} // namespace

void RegisterModeHandler(int mode, ModeHandler handler)
{
    if (mode >= 0 && mode <= MODE_LAST)
        g_Handlers[mode] = std::move(handler);
}

void RunModeHandler(int mode)
{
    if (mode >= 0 && mode <= MODE_LAST && g_Handlers[mode])
        g_Handlers[mode]();
}

void DispatchZustand()
{
    if (!g_DispatchStopped && g_CurrentMode >= 0 && g_CurrentMode <= MODE_LAST) {
        if (!RunCurrentMode())
            return;
    }
    SaveParametersAfterRun();
    ReportMode();
}

void ResetProgramModes()
{
    g_CurrentMode = MODE_IDLE;
    g_ModeStackDepth = 0;
    g_DispatchStopped = 0;
    g_LastReportedMode = -1;
    g_JobReloadPending = false;
    g_AngleScalingStep = 0;
    ResetNewsMode();
    ResetBackupMode();
    ResetRemoteControl();
}
