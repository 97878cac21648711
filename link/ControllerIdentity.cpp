#include "ControllerIdentity.h"

#include <utility>

#include "LinkState.h"
#include "core/UiHelpers.h"

int32_t g_ControllerBoard = 0;
bool g_HasProbeInput = false;
bool g_HasSurfaceProbe = false;
bool g_TechRotaryOn = false;
bool g_TechPlasmaOn = false;
bool g_TorchHeightControlOn = false;
bool g_ExtendedIoAvailable = false;
int32_t g_ExtendedIoConfig = 0;
int32_t g_ParamStoreMode = 0;
bool g_DoubleHeadAvailable = false;
bool g_HasReferenceSwitches = false;
bool g_GuardHoodMonitored = false;
bool g_GeneralInputAssigned[10] = {};
bool g_Input219Assigned = false;
bool g_Output218Assigned = false;
int32_t g_FeedOverride = 100;
int32_t g_SpindleOverride = 100;
bool g_LogoShown = false;

uint8_t g_PathFactorAvailable = 0;
uint8_t g_StartMacroRun = 0;
uint8_t g_StartupDone = 0;
int32_t g_SettingSelectPending = 0;

uint8_t g_ConfigLinesQueued = 0;
uint8_t g_ControllerHoldsParameters = 0;
int32_t g_SavedComPort = 0;
int32_t g_SavedEngineMode = 0;

uint8_t g_QueryAllAxes = 0;
int32_t g_InputBits = 0;

namespace {

int32_t s_InputToRead = 0;
int32_t s_InputReadState = 0;

} // namespace

CommandTicket ReadControllerInput(int32_t input, CommandDone done)
{
    s_InputToRead = input;
    s_InputReadState = -1;
    return RequestCommand(CMD_READ_INPUT, std::move(done));
}

int32_t InputToRead() { return s_InputToRead; }

int32_t InputReadState() { return s_InputReadState; }

void TakeInputReadState(int32_t state) { s_InputReadState = state; }

QString g_JobFileList[JOB_FILE_LIST_SIZE];

// The collet (output 248) is closed; the collet buttons follow it.
bool g_SpindleWasOn = false;

void ResetControllerIdentity()
{
    TheSharedState().controllerFirmwareVersion = 0;
    g_ControllerFamily = 0;
    TheSharedState().controllerUsb = 0;
    TheRegistry().controllerNumber = 0;
    g_ControllerIdNumber = 0;
    g_ControllerBoard = 0;
    g_ControllerSerial = 0;
    TheSharedState().controllerLptTimer = 0;
    LinkMachineStatus().configWarning = 0;
    TheSharedState().controllerKeysEnabled = 0;
    g_AtcAvailable = false;
    g_MacrosEnabled = true;
    g_HasProbeInput = g_HasSurfaceProbe = g_HasLengthSensor = false;
    g_Has4thAxis = g_Has4thAxisReference = false;
    g_TechRotaryOn = g_TechTangentialOn = g_TechDosingOn = g_TechPlasmaOn = false;
    g_TorchHeightControlOn = g_3DPrintMode = false;
    g_ExtendedIoAvailable = false;
    g_ExtendedIoConfig = 0;
    g_ParamStoreMode = 0;
    g_DoubleHeadAvailable = g_AtcWithFourthAxis = g_HasReferenceSwitches = false;
    g_GuardHoodMonitored = false;
    LinkMachineStatus().guardHoodOpen = 0;
    for (bool& b : g_GeneralInputAssigned)
        b = false;
    for (bool& b : g_ToolPlaceSensorAssigned)
        b = false;
    g_Input219Assigned = g_Input220Assigned = g_Output218Assigned = false;
    g_ThcInputAssigned = 0;
    g_SpindleWasOn = false;
    g_FeedOverride = g_SpindleOverride = 100;
    g_LogoShown = false;
    g_PathFactorAvailable = g_StartMacroRun = g_StartupDone = 0;
    g_SettingSelectPending = 0;
    g_ConfigLinesQueued = g_ControllerHoldsParameters = 0;
    g_SavedComPort = g_SavedEngineMode = 0;
    g_QueryAllAxes = 0;
    g_InputBits = 0;
    s_InputToRead = s_InputReadState = 0;
    for (QString& s : g_JobFileList)
        s.clear();
}

QString g_MatFilePath;
QString g_MaFilePath;
