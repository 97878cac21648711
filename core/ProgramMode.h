// The program-mode stack: everything that talks to the controller over time
// runs as a mode. An operation pushes its mode, the dispatcher runs one step of
// it per main tick, and it pops itself when done so that the mode below resumes.
#pragma once

#include <cstdint>
#include <functional>

enum ProgramMode : int {
    MODE_IDLE = 0,
    MODE_JOB_LOADED = 1,
    MODE_HOMING = 3,
    MODE_MANUAL = 4,
    MODE_COMMANDS = 5,
    MODE_MOVE_TO_POSITION = 6,
    MODE_JOB_RUN = 7,
    MODE_SPECIAL_FUNCTION = 8,
    MODE_JOYSTICK_CALIBRATION = 9,
    MODE_JOYSTICK_JOG = 10,
    MODE_MACRO = 12,
    MODE_TOOL_CHANGE = 13,
    MODE_QUESTION = 14,
    MODE_DIGITIZE = 15,
    MODE_TEACH_IN = 16,
    MODE_MACHINE_TYPE = 17,
    MODE_ERROR_BOX = 18,
    MODE_FILES_SAVE = 19,
    MODE_FILES_LOAD = 20,
    MODE_ANGLE_SCALING = 23,
    MODE_NEWS = 24,
    MODE_BACKUP = 25,
    MODE_FIRMWARE_PROMPT = 26,
};
constexpr int MODE_LAST = 26;
// Every mode above, ascending. Each has a record (ModeRegistry.h); the
// registry test walks this list, so a mode added above without a record fails.
inline constexpr int kProgramModes[] = {
    MODE_IDLE, MODE_JOB_LOADED, MODE_HOMING, MODE_MANUAL, MODE_COMMANDS, MODE_MOVE_TO_POSITION,
    MODE_JOB_RUN, MODE_SPECIAL_FUNCTION, MODE_JOYSTICK_CALIBRATION, MODE_JOYSTICK_JOG, MODE_MACRO,
    MODE_TOOL_CHANGE, MODE_QUESTION, MODE_DIGITIZE, MODE_TEACH_IN, MODE_MACHINE_TYPE, MODE_ERROR_BOX,
    MODE_FILES_SAVE, MODE_FILES_LOAD, MODE_ANGLE_SCALING, MODE_NEWS, MODE_BACKUP, MODE_FIRMWARE_PROMPT,
};

enum ZustandOp : int {
    ZUSTAND_PUSH = 0,
    ZUSTAND_POP = 1,
    ZUSTAND_REPLACE = 2,
    ZUSTAND_REQUEST = 3,
    ZUSTAND_REQLAST = 4,
};

constexpr int MODE_STACK_SIZE = 256;


// Changes or reads the stack; returns the current mode after the operation.
int Zustand(int op, int mode = 0);

// Whether `mode` is the current mode or waits anywhere below it.
bool ModeOnStack(int32_t mode);
// Counts every PUSH, POP and REPLACE: tells "still the same mode" from "left
// it and came back" between two looks.
uint32_t ModeChanges();

// One step of the current mode, then the work after every tick.
void DispatchZustand();
// The same for a tick that comes while another tick waits in a box it opened:
// only when the current mode is that box's own (question or error box), so
// that the box takes its remote answers and State reports it; no other mode
// runs a second step inside its first.
void DispatchOpenBox();

// Every mode has a record (ModeRegistry.h): its handler, its stop, its keys,
// its answer to remote commands and the dispatcher's flags. These two reach
// the handler alone. RegisterModeHandler replaces the handler of the mode's
// record (a record with no stop of its own when the mode had none; null puts
// back the record core gives the mode); for mode 0 it sets the main window's
// polls for handed-over job files, which modes 0 and 1 run after their work.
using ModeHandler = std::function<void()>;
void RegisterModeHandler(int mode, ModeHandler handler);

// The modes: the stack and what the dispatcher keeps between ticks. The
// records live in the registry (ModeRegistry.cpp) and reach the handlers; the
// main window's hooks are put in once when it is built.
struct ProgramModes {
    int32_t currentMode = MODE_IDLE;       // the top of the stack
    int32_t stack[MODE_STACK_SIZE] = {};   // saved modes below it, oldest first
    int32_t stackDepth = 0;
    int32_t dispatchStopped = 0;           // another instance runs: no handler runs
    int32_t lastReportedMode = -1;         // last value written to State
    uint32_t changes = 0;                  // PUSH, POP and REPLACE so far (ModeChanges())
    bool jobReloadPending = false;         // RequestJobReload(); State reports 19 while set
    int32_t angleScalingStep = 0;          // mode 23's step (core/CoreModes.h)
    // Stop request for long computations (job loader, contour optimiser); set
    // by the message window's Stop while a question is open (RequestAbort()).
    bool abortRequested = false;
    std::function<void(bool locked)> runControlsLock;  // SetRunControlsLock
    ModeHandler handoverPolls;                         // SetHandoverPolls
};
// The program's modes (the dispatcher, the windows and the modes themselves
// read and change them here).
ProgramModes& TheModes();
// The loaded job is to be read again (its file, its zero points or the tool
// count changed): the loader reads it at its next step, and State reports 19
// until it has (or has given the job up), so that a watching program waits.
void RequestJobReload();
void EndJobReload();
bool JobReloadPending();
// The stop request of a long computation (the loader's, the contour
// optimiser's): the message window's Stop or a dialog's cancel raises it, the
// computation polls it, and the next one starts with it cleared.
void RequestAbort();
void ClearAbortRequest();
bool AbortRequested();
// Runs the handler of `mode` (the angle-scaling steps run the manual one).
void RunModeHandler(int mode);

// Back to the state of a program that has just started (mode 0, empty stack,
// nothing reported, once-per-run notices not yet shown). Handlers stay.
void ResetProgramModes();
