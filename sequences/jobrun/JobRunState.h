// The job run's own state and the helpers its state groups share. Only the
// job-run files include this; everyone else goes through JobRun.h.
#pragma once

#include <cstdint>
#include <vector>

#include "sequences/jobrun/JobRun.h"
#include "Makro.h"
#include "Werkwahl.h"
#include "link/ControllerIdentity.h"
#include "MoveToPosition.h"
#include "sequences/jobrun/RunProgress.h"
#include "core/OperatorSeam.h"
#include "core/ParamIndex.h"
#include "core/ParamTable.h"

// Every state of the run, by group (hundreds); the file that steps a group
// holds its state map. The numbers are logged and tested: keep them.
enum JobRunStates : int32_t {
    // preparation (JobRunPrepare.cpp)
    JR_PREPARE = 0,
    JR_HOMING_FIRST = 1,
    JR_PREPARATION = 2,
    JR_QUEUE_SEND = 3,
    JR_QUEUE_REPLY = 4,
    JR_SCAN_START_FROM = 5,
    // "@N" synchronisation and a full buffer (JobRunPrepare.cpp)
    JR_SYNC = 20,
    JR_SYNC_WAIT = 21,
    JR_BUFFER_FULL = 22,
    JR_BUFFER_FULL_REPLY = 23,
    // stop, stop position, end polling (JobRunStartStop.cpp)
    JR_STOP = 40,
    JR_STOP_REPLY = 41,
    JR_EXIT = 42,
    JR_SAVE_STOP_POSITION = 43,
    JR_END_POLL = 44,
    JR_END_POLL_REPLY = 45,
    JR_STOP_Z_UP = 46,
    JR_END_OF_COPIES = 47,
    JR_IDLE_POLL = 48,
    JR_IDLE_POLL_REPLY = 49,
    JR_IDLE_PAUSE = 50,
    JR_IDLE_BLOCK_QUERY = 51,
    JR_IDLE_BLOCK_REPLY = 52,
    JR_IDLE_BLOCK_PAUSE = 53,
    // hold, resume, fresh start (JobRunStartStop.cpp)
    JR_HOLD = 80,
    JR_RESUME_TOOL_CHANGE = 81,
    JR_RESUME_START_MACRO = 82,
    JR_RESUME_DOUBLE_HEAD = 83,
    JR_RESUME_OEM_SPINDLE = 84,
    JR_RESUME_APPROACH = 85,
    JR_RESUME_LOWER = 86,
    JR_RESUME_DOSING = 87,
    JR_RESUME_POSITION = 88,
    JR_RESUME_LASER_MEASURED = 89,
    JR_FRESH_START = 90,
    JR_FRESH_IDLE_POLL = 91,
    JR_FRESH_IDLE_REPLY = 92,
    JR_TOOL_MEASURE_CHECK = 93,
    JR_OEM_START_POSITION = 94,
    JR_STREAM_START = 95,
    // 2-D formats (JobRunStream2D.cpp, JobRunStream.cpp)
    JR_STREAM_2D = 100,
    JR_2D_ELEMENT = 101,
    JR_2D_PEN_LIFT_MACRO = 102,
    JR_2D_PEN_LIFT = 103,
    JR_2D_TOOL_CHANGE_MACRO = 104,
    JR_2D_TOOL_DECISION = 105,
    JR_2D_TOOL_MACRO = 106,
    JR_2D_KNIFE_AFTER_TOOL_MACRO = 107,
    JR_2D_OFFSETS = 108,
    JR_2D_PEN_LOWER = 109,
    JR_2D_MOVE = 110,
    JR_2D_ARC = 111,
    JR_2D_FLOW = 112,
    // HP-GL with Z (JobRunStream25D.cpp, JobRunStream.cpp)
    JR_STREAM_25D = 200,
    JR_25D_ELEMENT = 201,
    JR_25D_PEN_LIFT_MACRO = 202,
    JR_25D_PEN_LIFT = 203,
    JR_25D_TOOL_CHANGE_MACRO = 204,
    JR_25D_TOOL_DECISION = 205,
    JR_25D_TOOL_MACRO = 206,
    JR_25D_OFFSETS = 207,
    JR_25D_PEN_LOWER = 208,
    JR_25D_MOVE = 209,
    JR_25D_ARC = 210,
    JR_25D_FLOW = 211,
    // G-code and keyword NC (JobRunStream3D.cpp, JobRunStream.cpp)
    JR_STREAM_3D = 300,
    JR_3D_ELEMENT = 301,
    JR_3D_PEN_LIFT_MACRO = 302,
    JR_3D_PEN_LIFT = 303,
    JR_3D_TOOL_CHANGE_MACRO = 304,
    JR_3D_TOOL_DECISION = 305,
    JR_3D_TOOL_MACRO = 306,
    JR_3D_OFFSETS = 307,
    JR_3D_PEN_LOWER = 308,
    JR_3D_MOVE = 309,
    JR_3D_ARC = 310,
    JR_3D_FLOW = 311,
    // manual tool change (JobRunInterruptionToolChange.cpp)
    JR_MANUAL_TOOL_CHANGE = 400,
    JR_MANUAL_POLL = 401,
    JR_MANUAL_POLL_REPLY = 402,
    JR_MANUAL_MESSAGE = 403,
    JR_MANUAL_MEASURE = 404,
    JR_MANUAL_COLLET = 405,
    JR_MANUAL_BLOCK_QUERY = 406,
    JR_MANUAL_BLOCK_REPLY = 407,
    JR_MANUAL_SPINDLE_NEXT = 408,
    JR_MANUAL_SPINDLE_ON = 409,
    JR_MANUAL_BACK_POLL = 410,
    JR_MANUAL_BACK_REPLY = 411,
    JR_MANUAL_END = 412,
    // error stop (JobRunEnd.cpp)
    JR_ERROR_STOP = 450,
    JR_ERROR_OUTPUTS_OFF = 451,
    JR_ERROR_OUTPUTS_LAST = 458,  // 451..458: one job output off per state
    JR_ERROR_IDLE_POLL = 459,
    JR_ERROR_IDLE_REPLY = 460,
    JR_ERROR_POWER_OFF = 461,
    JR_ERROR_FINISH = 462,
    // offline end (JobRunEnd.cpp)
    JR_OFFLINE = 500,
    JR_OFFLINE_SHOW = 501,
    JR_OFFLINE_WAIT = 502,
    JR_OFFLINE_NOW = 503,
    // job end (JobRunEnd.cpp)
    JR_JOB_END = 600,
    JR_REPEAT = 601,
    JR_REPEAT_REPLY = 602,
    JR_END_PRINTER_PARK = 603,
    JR_END_PRINTER_PARK_REPLY = 604,
    JR_END_POSITION = 605,
    JR_END_POSITION_REPLY = 606,
    JR_END_QUEUE_SEND_STOPPED = 607,
    JR_END_QUEUE_REPLY_STOPPED = 608,
    JR_END_QUEUE_BUILD = 609,
    JR_END_QUEUE_SEND = 610,
    JR_END_QUEUE_REPLY = 611,
    JR_END_CLOSE = 612,
    JR_END_FINISH = 613,
    // automatic tool change (JobRunInterruptionToolChange.cpp)
    JR_AUTO_TOOL_CHANGE = 650,
    JR_PUT_BACK_POLL = 651,
    JR_PUT_BACK_POLL_REPLY = 652,
    JR_PUT_BACK_BLOCK_QUERY = 653,
    JR_PUT_BACK_BLOCK_REPLY = 654,
    JR_PUT_BACK_PLACE_CHECK = 655,
    JR_RELEASE_CHECK = 656,
    JR_FETCH_NEXT = 657,
    JR_FETCH_NEW_TOOL = 658,
    JR_FETCH_POLL = 659,
    JR_FETCH_POLL_REPLY = 660,
    JR_FETCH_BLOCK_QUERY = 661,
    JR_FETCH_BLOCK_REPLY = 662,
    JR_FETCH_PLACE_CHECK = 663,
    JR_GRAB_POLL = 664,
    JR_GRAB_POLL_REPLY = 665,
    JR_TAKEN_NEXT = 666,
    JR_NEW_TOOL_TAKEN = 667,
    JR_BACK_NEXT = 668,
    JR_BACK_FROM_CHANGER = 669,
    JR_CHANGER_BACK_POLL = 670,
    JR_CHANGER_BACK_REPLY = 671,
    JR_AUTO_CHANGE_END = 672,
    // overrides (JobRunInterruption.cpp)
    JR_OVERRIDE = 700,
    JR_OVERRIDE_REPLY = 701,
    // programmed halt, single step (JobRunInterruption.cpp)
    JR_HALT = 740,
    JR_HALT_POLL_REPLY = 741,
    JR_HALT_BLOCK_QUERY = 742,
    JR_HALT_BLOCK_REPLY = 743,
    JR_HALT_WAIT = 744,
    JR_HALT_CONTINUE = 745,
    // wait until idle (JobRunInterruption.cpp)
    JR_WAIT_IDLE = 760,
    JR_WAIT_IDLE_REPLY = 761,
    JR_WAIT_IDLE_BLOCK_QUERY = 762,
    JR_WAIT_IDLE_BLOCK_REPLY = 763,
    // fourth-axis jog while held (JobRunInterruption.cpp)
    JR_JOG_4TH = 800,
    JR_JOG_GEAR = 801,
    JR_JOG_M1 = 802,
    JR_JOG_START = 803,
    JR_JOG_STARTED = 804,
    JR_JOG_HELD = 805,
    JR_JOG_BRAKE = 807,
    JR_JOG_POLL = 808,
    JR_JOG_POLL_REPLY = 809,
    JR_JOG_RESTORE_U = 810,
    JR_JOG_M2 = 811,
    JR_JOG_END = 812,
    JR_JOG_POLL_PAUSE = 813,
    JR_LAST_STATE = 813,
};

constexpr int JOB_START_QUEUE_SIZE = 200;
constexpr int JOB_START_LINE_SIZE = 40;
constexpr int JOB_LINE_TABLE_SIZE = 500000;

struct JobRunState {
    int32_t plzustand = 0;
    uint32_t stateTick = 0;
    uint32_t syncTick = 0;
    int32_t linesSinceSync = 0;
    int32_t jobPosition = 0;
    int32_t resumeMode = 0;
    int32_t overrideRequest = 0;
    int32_t overrideReturn = 0;
    int32_t returnState = 0;
    bool stopped = false;
    bool stopRequested = false;
    bool penUp = true, penWasUp = true, forcePenUpEdge = false;

    // The element at hand.
    int32_t elemType = 0;
    int32_t elemX = 0, elemY = 0, elemZ = 0, elemU = 0;
    int32_t elemLine = 0;
    // The element was read after a probe set a new Z zero point: its Z
    // already stands on it.
    bool elemOnProbedZero = false;

    int32_t lastX = 0, lastY = 0, lastZ = 0, lastU = 0;
    bool needSpeedPrefix = true;
    int32_t lastFeed = 0;
    int32_t feedX = 0, feedY = 0, feedZ = 0, feedU = 0;
    int32_t lastFeed4 = 0;
    int32_t lastPower = 0;
    int32_t passCount = 0;
    int32_t firstTool = 0;
    int32_t spindleTool = 0;

    int32_t savedX = 0, savedY = 0, savedZ = 0, savedU = 0;
    int32_t savedTool = 0;
    uint8_t savedOutputBits = 0;
    int32_t savedPower = 0;

    int32_t elementsPerCopy = 0;
    int32_t elementCount = 0;
    RunProgress progress;       // elements done, from the executed block marks
    int32_t progressTotal = 0;  // the whole job as RunProgress counts it
    bool blockMode = false;
    bool resumedMove = false;
    bool hasMoved = false;
    bool panelWanted = false;
    bool jobMessageOpen = false;
    bool showStartHint = false;
    int32_t offlineCount = 0;
    int32_t pendingKeyMessage = 0;
    int32_t errorStatus = 0;  // controller status that led to the error stop

    // Tangential knife and fourth axis.
    double knifeAngle = 0;
    int32_t knifeSteps = 0;
    bool knifeUp = false;
    int32_t cornerClass = 0;
    double knifeSmallAngle = 0, knifeLargeAngle = 0;
    int32_t axisSign[4] = {};
    int32_t previousAxisSign[4] = {};
    int32_t jog4Direction = 0;

    // The manual tool change inside the run.
    int32_t toolBeforeChange = 0, jobToolBeforeChange = 0;
    uint8_t bitsBeforeChange = 0;

    // Scan results of ScanJobElements (the last move position found).
    int32_t scanX = 0, scanY = 0, scanZ = 0, scanU = 0;

    char startQueue[JOB_START_QUEUE_SIZE][JOB_START_LINE_SIZE] = {};
    int32_t queueCount = 0;
    int32_t queueIndex = 0;
};

// What the run keeps between ticks besides the state machine's own values.
struct JobRunWork {
    JobRunState run;
    // What a start, a new job file, the panel and the keypad hand the run
    // (the functions of JobRun.h).
    int32_t startFromKind = 0;      // 1 percent, 2 line, 3/4 before the stop position
    int32_t startFromValue = 0;     // hundredths of a percent, or a line, or lines
    int32_t programRepeatCount = 0;
    bool overrideResetPending = false;  // OVRRESET 2: the first start after a file was opened
    bool printerPaused = false;     // 3-D printer job paused by Weiter
    bool hwKey555 = false, hwKey556 = false;  // torch up / down held
    // Element n of the last scan started on line lineTable[n].
    std::vector<int32_t> lineTable = std::vector<int32_t>(JOB_LINE_TABLE_SIZE);
    bool lineTableValid = false;
    uint8_t outputByte = 0;
    bool runControlsLocked = false;
    // All lines of the run are formatted here: nothing is allocated while streaming.
    char commandBuffer[256] = {};

    // The run's own stopwatch, kept beside the operator's window (which may
    // not be open): what the operating counters take as the run's duration.
    uint32_t stopwatchStart = 0;
    uint32_t stopwatchElapsed = 0;
    bool stopwatchRunning = false;

    // The step watchdog.
    int32_t watchState = -9999;
    uint32_t watchTick = 0;
    bool timeoutReported = false;  // one error 100 per stop or end path
    bool replyTimedOut = false;
    bool endStepsThisTick = false;

    // Keys while the job runs.
    uint32_t lastOverridePoll = 0;
    // THC fault message received while the THC is switched on, and since when.
    bool thcFaultActive = false;
    uint32_t thcFaultTick = 0;
    // When the arc-good input went off.
    uint32_t arcLostTick = 0;

    // The tool change inside the run.
    bool jobMessageShowing = false;  // the tool-change message is on the screen
    int jobMessageResult = OPERATOR_NONE;
    // The place last asked about: read from its occupancy input, or assumed.
    bool placeRead = false;
    int32_t assumedPlace = 0;
};

inline JobRunWork& RunWork() { return TheJobRun().work(); }
inline JobRunState& TheRun() { return RunWork().run; }

// --- shared helpers (JobRunHelpers.cpp) ---------------------------------------------
uint32_t Now();
// Formats one command line (CR appended) into the run's buffer and sends it.
void SendLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sends text as it is (it carries its own CRs).
void SendRaw(const char* text);
void Go(int32_t state);
// The first state of the data format's streaming group.
int32_t StreamEntryState();
bool IsFormat3D();
bool IsFormatHpglZ();
bool IsLaserMachine();      // UL and MCL
bool IsDosing();            // dosing technology in use
bool IsKnifeInUse();        // tangential technology in use
bool IsRotaryInUse();
bool WaitForStartOption();  // WST
// Runs macro slot `slot` (mode 12 pushed) when its list is not empty; true then.
bool RunJobMacro(int slot);
// The macro's Z offset.
int32_t MacroOffsetZ();
// ApplyJobToolLength(UZ + macro offset Z) - TLIFT, with the safe-height rule.
int32_t SafeHeight();
// Rapid move to (x, y): the set of the dominant axis seen from (fromX, fromY).
void SendRapidXY(int32_t x, int32_t y, int32_t fromX, int32_t fromY);
// The tool-table parameter of family `first` (P_WT1, P_WV1, ...) for tool t;
// t outside 1..30 reads tool 1.
int32_t ToolParam(int first, int32_t tool);
int32_t FoldTool(int32_t tool);
// Copies of the job in X and Y (at least 1).
int32_t CopiesX();
int32_t CopiesY();
// End of the last copy reached: spindle off, on to the end states.
bool NextCopyOrEnd();
// Shows progress by the block number the controller reports and the
// start-hint exchange (states 21, 23, 52).
void ShowSyncProgress();
// The stopwatch window's start (1), stop (2), reset (0) or restart (3) while it is shown.
void StopwatchCommand(int command);
void ShowStatusTool(int32_t tool);
// Pushes a program mode over the run and ends the tick's steps.
void PushMode(int mode);
// Enqueues a controller request; the steps of this tick end.
void PushRequest(int32_t request);

// --- names of the neighbouring sequences the run starts or reads ------------------------

// --- the groups' step functions ------------------------------------------------------
void StepPrepare(int32_t state);      // 0..5, 20..23
void StepStream2D(int32_t state);     // 100..112
void StepStream25D(int32_t state);    // 200..211
void StepStream3D(int32_t state);     // 300..311
void StepStartStop(int32_t state);    // 40..53, 80..95
void StepEnd(int32_t state);          // 450..462, 500..503, 600..613
void StepInterruption(int32_t state); // 400..412, 650..672, 700..701, 740..763, 800..813
// After every call while torch height control is on: the Z correction requests.
void TorchHeightCycle();
// A reply time-out in a state that must not re-synchronise into streaming:
// the state to continue in, or -1 for the usual re-synchronisation.
int32_t InterruptionTimeoutState(int32_t state);
// Ends the manual tool-change message as confirmed (result 1).
void EndJobMessage();
void CreateJobPanel();
// Forgets a THC fault message (the start queue resets the torch height control).
void ClearThcFault();
void ShowOverrideLabels();
void BuildEndQueue();
