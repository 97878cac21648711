#include "ControllerIdentity.h"

#include <utility>

#include "LinkState.h"
#include "core/UiHelpers.h"

CommandTicket ReadControllerInput(int32_t input, CommandDone done)
{
    LinkSession().inputToRead = input;
    LinkSession().inputReadState = -1;
    return RequestCommand(CMD_READ_INPUT, std::move(done));
}

int32_t InputToRead() { return LinkSession().inputToRead; }

int32_t InputReadState() { return LinkSession().inputReadState; }

void TakeInputReadState(int32_t state) { LinkSession().inputReadState = state; }

void ResetControllerIdentity()
{
    TheSharedState().controllerFirmwareVersion = 0;
    g_ControllerFamily = 0;
    TheSharedState().controllerUsb = 0;
    TheRegistry().controllerNumber = 0;
    g_ControllerIdNumber = 0;
    LinkMachineStatus().controllerBoard = 0;
    g_ControllerSerial = 0;
    TheSharedState().controllerLptTimer = 0;
    LinkMachineStatus().configWarning = 0;
    TheSharedState().controllerKeysEnabled = 0;
    g_AtcAvailable = false;
    g_MacrosEnabled = true;
    LinkMachineStatus().hasProbeInput = LinkMachineStatus().hasSurfaceProbe = g_HasLengthSensor = false;
    g_Has4thAxis = g_Has4thAxisReference = false;
    LinkMachineStatus().techRotaryOn = g_TechTangentialOn = g_TechDosingOn = LinkMachineStatus().techPlasmaOn = false;
    LinkMachineStatus().torchHeightControlOn = g_3DPrintMode = false;
    LinkMachineStatus().extendedIoAvailable = false;
    LinkMachineStatus().extendedIoConfig = 0;
    LinkMachineStatus().paramStoreMode = 0;
    LinkMachineStatus().doubleHeadAvailable = g_AtcWithFourthAxis = LinkMachineStatus().hasReferenceSwitches = false;
    LinkMachineStatus().guardHoodMonitored = false;
    LinkMachineStatus().guardHoodOpen = 0;
    for (bool& b : LinkMachineStatus().generalInputAssigned)
        b = false;
    for (bool& b : g_ToolPlaceSensorAssigned)
        b = false;
    LinkMachineStatus().input219Assigned = g_Input220Assigned = LinkMachineStatus().output218Assigned = false;
    LinkMachineStatus().thcInputAssigned = 0;
    LinkMachineStatus().spindleWasOn = false;
    LinkMachineStatus().feedOverride = LinkMachineStatus().spindleOverride = 100;
    LinkSession().logoShown = false;
    LinkMachineStatus().pathFactorAvailable = LinkSession().startMacroRun = LinkSession().startupDone = 0;
    LinkSession().settingSelectPending = 0;
    LinkSession().configLinesQueued = LinkMachineStatus().controllerHoldsParameters = 0;
    LinkSession().savedComPort = LinkSession().savedEngineMode = 0;
    LinkSession().queryAllAxes = 0;
    LinkSession().inputBits = 0;
    LinkSession().inputToRead = LinkSession().inputReadState = 0;
    for (QString& s : LinkSession().jobFileList)
        s.clear();
}

