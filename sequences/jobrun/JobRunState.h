// The job run's own state and the helpers its state groups share. Only the
// job-run files include this; everyone else goes through JobRun.h.
#pragma once

#include <cstdint>

#include "sequences/jobrun/JobRun.h"
#include "Makro.h"
#include "link/ControllerIdentity.h"
#include "MoveToPosition.h"
#include "sequences/jobrun/RunProgress.h"
#include "core/ParamIndex.h"
#include "core/ParamTable.h"
#include "core/SharedState.h"

// State groups (hundreds) and their entry states.
enum JobRunStates : int32_t {
    JR_PREPARE = 0,
    JR_SYNC = 20,
    JR_SYNC_WAIT = 21,
    JR_BUFFER_FULL = 22,
    JR_STOP = 40,
    JR_EXIT = 42,
    JR_END_OF_COPIES = 47,
    JR_HOLD = 80,
    JR_FRESH_START = 90,
    JR_STREAM_START = 95,
    JR_STREAM_2D = 100,
    JR_STREAM_25D = 200,
    JR_STREAM_3D = 300,
    JR_MANUAL_TOOL_CHANGE = 400,
    JR_ERROR_STOP = 450,
    JR_OFFLINE = 500,
    JR_OFFLINE_NOW = 503,
    JR_JOB_END = 600,
    JR_AUTO_TOOL_CHANGE = 650,
    JR_OVERRIDE = 700,
    JR_HALT = 740,
    JR_WAIT_IDLE = 760,
    JR_JOG_4TH = 800,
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

extern JobRunState g_Run;
extern int32_t JobLineTable[JOB_LINE_TABLE_SIZE];
extern bool g_JobLineTableValid;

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
// Shows progress of g_BlockNumber and the start-hint exchange (states 21, 23, 52).
void ShowSyncProgress();
void StopwatchCommand(int command);
void ShowStatusTool(int32_t tool);
// Pushes a program mode over the run and ends the tick's steps.
void PushMode(int mode);
// Enqueues a controller request; the steps of this tick end.
void PushRequest(int32_t request);
extern bool g_EndStepsThisTick;

// --- names of the neighbouring sequences the run starts or reads ------------------------
extern int32_t g_WerkzeugRequest;     // tool change (mode 13)
extern int32_t g_MacroLinesSent;      // macro executor (mode 12)
extern int32_t g_ProbePreviousZeroZ;  // a probe macro moved the Z zero point
extern int32_t g_ProbeLiftZ;
extern bool g_THCSwitchedOn;
extern bool g_StopwatchRunning;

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
