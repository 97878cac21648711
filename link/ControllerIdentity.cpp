/*
 * Holds the single-input read and puts back the start values of what is known about the
 * controller. A read goes through the link session: ReadControllerInput stores the input number
 * there and queues the request, InputToRead gives the number out, and TakeInputReadState stores
 * what was found for InputReadState. There is one slot for each of these values, so naming a
 * second input before the first has answered replaces the first number.
 */
#include "ControllerIdentity.h"

#include <utility>

#include "LinkState.h"
#include "core/UiHelpers.h"
#include "link/MachineStatus.h"
#include "files/KeyFiles.h"

CommandTicket ReadControllerInput(int32_t input, CommandDone done)
{
    // Both fields are set before the request is queued, so neither the request nor `done` can meet
    // the values of the read before.
    LinkSession().inputToRead = input;
    LinkSession().inputReadState = -1;
    return RequestCommand(CMD_READ_INPUT, std::move(done));
}

int32_t InputToRead() { return LinkSession().inputToRead; }

int32_t InputReadState() { return LinkSession().inputReadState; }

void TakeInputReadState(int32_t state) { LinkSession().inputReadState = state; }

// The values are spread over machine status, machine state and link session; a new field that has
// to start afresh needs its own assignment here.
void ResetControllerIdentity()
{
    LinkMachineStatus().controllerFirmwareVersion = 0;
    TheMachineState().controllerFamily = 0;
    LinkMachineStatus().controllerUsb = 0;
    LinkMachineStatus().controllerIdNumber = 0;
    LinkMachineStatus().controllerBoard = 0;
    LinkMachineStatus().controllerSerial = 0;
    LinkMachineStatus().controllerLptTimer = 0;
    LinkMachineStatus().configWarning = 0;
    NoteControllerKeys(false);
    LinkMachineStatus().atcAvailable = false;
    // Starts as true, unlike the other switches reset here.
    TheMachineState().macrosEnabled = true;
    LinkMachineStatus().hasProbeInput = LinkMachineStatus().hasSurfaceProbe = TheMachineState().hasLengthSensor = false;
    TheMachineState().has4thAxis = TheMachineState().has4thAxisReference = false;
    LinkMachineStatus().techRotaryOn = TheMachineState().techTangentialOn = TheMachineState().techDosingOn = LinkMachineStatus().techPlasmaOn = false;
    LinkMachineStatus().torchHeightControlOn = TheMachineState().printMode3D = false;
    LinkMachineStatus().extendedIoAvailable = false;
    LinkMachineStatus().extendedIoConfig = 0;
    LinkMachineStatus().paramStoreMode = 0;
    LinkMachineStatus().doubleHeadAvailable = LinkMachineStatus().atcWithFourthAxis = LinkMachineStatus().hasReferenceSwitches = false;
    LinkMachineStatus().guardHoodMonitored = false;
    LinkMachineStatus().guardHoodOpen = 0;
    for (bool& b : LinkMachineStatus().generalInputAssigned)
        b = false;
    for (bool& b : LinkMachineStatus().toolPlaceSensorAssigned)
        b = false;
    LinkMachineStatus().input219Assigned = TheMachineState().input220Assigned = LinkMachineStatus().output218Assigned = false;
    LinkMachineStatus().thcInputAssigned = 0;
    LinkMachineStatus().spindleWasOn = false;
    // Both overrides return to 100, not to 0 like the numbers around them.
    LinkMachineStatus().feedOverride = LinkMachineStatus().spindleOverride = 100;
    LinkSession().logoShown = false;
    LinkMachineStatus().pathFactorAvailable = LinkSession().startMacroRun = LinkSession().startupDone = 0;
    LinkSession().settingSelectPending = 0;
    LinkSession().configLinesQueued = LinkMachineStatus().controllerHoldsParameters = 0;
    LinkSession().savedComPort = LinkSession().savedEngineMode = 0;
    LinkSession().queryAllAxes = 0;
    LinkSession().inputBits = 0;
    // After a reset InputReadState() gives 0, the same as an input found clear; only a read
    // started since makes it meaningful.
    LinkSession().inputToRead = LinkSession().inputReadState = 0;
    for (QString& s : LinkSession().jobFileList)
        s.clear();
}

