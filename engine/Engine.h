// The built-in controller as one object: its command channel and rings, the
// planner, the four modes, positions, I/O, parameters, log and tick schedule.
// Every part of the engine is a member working on its own engine's state, so
// that several engines can run side by side in one process; the free functions
// of the other engine headers act on the process's engine (ProcessEngine()).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "EngineChannel.h"
#include "EngineCore.h"
#include "EngineInterpreters.h"
#include "EngineLog.h"
#include "EngineNumbers.h"
#include "EngineParams.h"
#include "EngineReset.h"
#include "EngineTimer.h"
#include "MotionInterpolation.h"
#include "PathArc.h"
#include "PathMode.h"
#include "PathModeLines.h"
#include "PathPlanner.h"
#include "PointMode.h"
#include "SetupMode.h"
#include "SignalMap.h"
#include "StepRing.h"

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // ---- Start-up, the 10 ms cycle, supervision, position reports and events, the clock, the folder
    // The host announces that it goes down (true) or runs again (false).
    void EngineSetHostClosing(bool closing);
    bool EngineHostClosing();
    void EngineOpen();
    void EngineClose();
    void EngineCycle();
    void EngineTimerTick();
    void EngineTimerWatchdog();
    // At rest in setup mode, runs a cycle's reading part (the immediate ring,
    // then the command ring) on the writer's thread as soon as a line is
    // complete, instead of leaving it for the next cycle.
    void AnswerBetweenCycles();
    // -1: between cycles on a real timer only (a driven clock counts its
    // cycles); 0: never; 1: always.
    void SetEngineAnswersBetweenCycles(int mode);
    std::atomic<int> g_AnswersBetweenCycles{-1};
    void EngineTimerStart();
    void EngineTimerStop();
    void EnsureEngineTimer();
    void ShutdownEngineTimer();
    bool EngineTimerStarted();
    // The engine clock: milliseconds since its first reading, 64-bit and monotonic.
    void UpdateEngineClock();
    int64_t EngineMillis();
    int EngineClockStall();
    // Restarts the engine clock at 0; the step clock and the cycle's time marks move
    // with it so that they stay comparable.
    void ResetEngineClock();
    // Forgets the clock's readings: the next one starts it again at 0. For a change
    // of the clock's source, while the engine is closed.
    void RestartEngineClockSource();
    // Refreshes the clock until it has advanced by ms.
    void WaitEngineMillis(int ms);
    void SetLinkState(int state);
    void UpdateMotionOutputs();
    // The two engine locks, only ever tried by the ticks. Exposed so that tests and
    // benchmarks can hold the engine still.
    std::mutex& EngineCycleLock();
    std::mutex& EngineStepLock();
    // The folder the engine reads and writes its files in (DRALBEX.SYS, DRALBEX2.SYS,
    // dralbex.deb, the dump and protocol files). The host gives it; "" means the
    // default: $KORVANT_HOME, else ~/.local/share/korvant, the program's home. It is
    // never the current folder.
    void SetEngineWorkDir(const std::string& dir);
    // Fixes the folder for the session being opened (the default is read from the
    // environment now) and creates it when missing.
    void FixEngineFolder();
    std::string EngineFolder();
    // The file in the engine's folder; "" when no folder can be found, so that
    // nothing is read or written at all.
    std::string EnginePath(const char* name);
    void SetEnginePanelHooks(const EnginePanelHooks* hooks);
    const EnginePanelHooks* EnginePanel();
    void SetEngineShellHooks(const EngineShellHooks* hooks);
    void EngineShellWait();
    void SendMessageLine(int number);
    void SendEventByte(uint8_t b);
    int32_t ReportedPosition(int axis);
    void SendPositionReports();
    void SendInputEvents();
    void StopMotionOnLimit();
    void SuperviseLimits();
    bool AnyDriveNotReady();
    bool MachineBusy();
    void SuperviseDriveReadiness();
    void SendEdgeMessages();
    // Steps 7 to 12 of the start-up, shared with the restart.
    void ResetModesAndPrimeInputs();
    void ResetReportState();
    void RunRestart();
    // Everything a session leaves behind, from the rings to the homing deviations:
    // a start begins as the process did.
    void ResetEngineState();
    int EngineMode = 0;
    // 0 setup, 1 point, 2 path, 4 follow
    std::atomic<int> g_EngineLinkStatus{0};
    // 0 until the timer runs, then 2
    int g_EngineLinkState = -1;
    bool g_EngineRestart = false;
    std::atomic<bool> g_EngineReferenced{false};
    bool g_DirectionLimitCheck = false;
    uint8_t g_MoveDirectionBits = 0;
    uint8_t g_LimitBits = 0, g_PrevLimitBits = 0;
    bool g_MotionAborted = false;
    bool g_BrakeRequest = false;
    int g_LastEngineError = 0;
    bool g_DriveReadySupervised = false;
    bool g_SpindleOutputPresent = false;
    int64_t g_ReadySince = 0;
    std::atomic<int64_t> g_LastTickMs{0};
    // The host's main window is closing: ticks, cycles and panel updates stop.
    // The engine's own flag; the host says so through EngineSetHostClosing.
    std::atomic<bool> g_MainWindowClosing{false};
    std::mutex g_CycleLock{};
    std::mutex g_StepLock{};
    std::atomic<bool> g_TimerStarted{false};
    EngineFolderStore g_EngineFolder{};
    const EnginePanelHooks* g_PanelHooks = nullptr;
    const EngineShellHooks* g_ShellHooks = nullptr;
    bool g_PanelCreated = false;
    // Engine clock. Kept in 64 bits on the steady clock: it never jumps with the
    // calendar and never overflows.
    std::atomic<int64_t> g_ClockBase{-1};
    std::atomic<int64_t> g_ClockLast{0};
    std::atomic<int64_t> g_ClockMillis{0};
    std::atomic<int> g_ClockStall{0};
    // Position-report and event state.
    int g_ReportAxis = 0;
    int64_t g_LastSingleReport = 0;
    int64_t g_LastQuadReport = 0;
    int32_t g_LastSingleValue[4] = {0, 0, 0, 0};
    int32_t g_LastQuadValue[4] = {0, 0, 0, 0};
    bool g_EventState[3] = {false, false, false};

    // ---- The byte channel: command, immediate and reply rings
    // The byte channel as the seven exports give it: open, close, write a byte
    // or a string, read a reply byte (0 when none waits), a reply waiting, loop.
    bool CommOpen();
    bool CommClose();
    bool CommPutc(char c);
    bool CommPuts(const char* s);
    // One host byte into its ring; the caller holds g_WriterLock.
    void RouteHostByte(uint8_t b);
    char CommGetc();
    int CommAvail();
    int CommLoop();
    void CommChannelOpen();
    void CommChannelClose();
    // Empties the three rings and forgets a half-routed '@' line; run by the engine's
    // start-up while the cycle stands still.
    void ClearChannelRings();
    // Engine side (timer thread).
    int CommandAvailable();
    uint8_t ReadCommandByte();
    int ImmediateAvailable();
    uint8_t ReadImmediateByte();
    // Up to `most` of the immediate lines dropped whole because the ring had no
    // room for them, due now: every line queued before them has been taken. Each
    // is answered with IMMEDIATE_LINE_DROPPED ("Speicher zu klein") where its
    // answer would have come.
    int TakeDroppedImmediateLines(int most);
    int ReplySpaceAvailable();
    // Bytes the reply ring can still take; unlimited while replies are not queued
    // at all (they are dropped then, so nothing need wait for the host).
    int32_t ReplyRoom();
    void PutReplyByte(uint8_t b);
    void PutReplyString(const char* s);
    // Queued byte counts, for diagnostics and tests.
    int32_t CommandCount();
    int32_t ImmediateCount();
    int32_t ReplyCount();
    bool ChannelThrottled();
    ReplyStatistics ChannelReplyStatistics();
    // Makes the next open fail to allocate its rings (error 22), for tests.
    void SimulateRingAllocationFailure(bool fail);
    void CountDroppedReply(size_t bytes);
    bool RepliesQueued();
    ByteRing<COMMAND_RING_SIZE> g_CommandRing{};
    ByteRing<REPLY_RING_SIZE> g_ReplyRing{};
    std::mutex g_CommandLock{};
    // command ring and g_Immediate: several host threads may write at once
    ImmediateLines g_Immediate{};
    std::mutex g_ReplyLock{};
    std::atomic<bool> g_ChannelOpen{false};
    std::atomic<bool> g_Throttled{false};
    bool g_FailAllocation = false;
    std::atomic<uint64_t> g_DroppedReplies{0};
    std::atomic<uint64_t> g_DroppedReplyBytes{0};
    // Open and close run one at a time, whatever threads the host calls them from,
    // and the writers' timer watchdog never beside either: the engine's start and
    // stop (the panel, the log window, the step ring) are not made for two threads.
    std::mutex g_SessionLock{};
    // Held by one host write (a byte, or all of one string): lines written with
    // one dx_comm_puts from several threads at once reach the rings whole, each
    // to be answered once, instead of being woven into each other.
    std::mutex g_WriterLock{};

    // ---- Line assembly shared by the mode interpreters, the mode switch
    void EnterSetupMode();
    void LeaveSetupMode();
    // Stores one byte of a line. True when the byte was the CR that completes the
    // line: the line is then NUL-terminated, logged, and the CR put back behind it.
    bool AssembleLineByte(uint8_t b, char* line, int& length);
    // Reads the command ring until it is empty, executing every completed line with
    // `execute` and clearing the shared buffer after each.
    void RunCommandLines(void (Engine::*execute)(const char* line));
    // "@M" n: the mode switch with its refusals (errors 27, 28, 41, 62).
    void SwitchEngineMode(const char* digits);
    void ResetCommandLineState();
    int g_CommandLineLength = 0;
    // Shared by the four mode interpreters; every accepted mode switch empties it.
    char g_CommandLine[LINE_BUFFER_SIZE]{};

    // ---- The log and the debug file
    // Switches the safety outputs off where the code calls for it, logs the code's text
    // and answers the host "*%03d\r". Returns 1.
    int EngineError(int code);
    // "--- %s \n" and "---    %s\n" lines; skipped while the debug file is not open.
    void EngineLog(const char* text);
    void EngineLogDetail(const char* text);
    // Writes text as it stands (headers, braking traces).
    void EngineDebugWrite(const char* text);
    // "%07d-%03d   ": engine clock and stall counter.
    void WriteDebugTimeStamp();
    // Creates (empties) the debug file; closes one still open first.
    bool EngineDebugOpen();
    void EngineDebugClose();
    bool EngineDebugIsOpen();
    void SetEngineLogSink(EngineLogSink sink);
    void WriteLine(const char* format, const char* text, bool detail);
    // Both threads write the file: every write holds this lock.
    std::mutex g_DebugLock{};
    FILE* g_DebugFile = nullptr;
    EngineLogSink g_LogSink = nullptr;

    // ---- Units and steps, tokens
    int32_t StepsToUnits(int32_t steps, int axis);
    int32_t UnitsToSteps(int32_t units, int axis);
    // The same conversions in 64 bits: equal to the 32-bit ones wherever those do
    // not overflow, and the true value beyond.
    int64_t StepsToUnitsWide(int64_t steps, int axis);
    int64_t UnitsToStepsWide(int64_t units, int axis);
    // False when the engine cannot hold the target: a position beyond 32 bits in
    // units or in steps, or a move whose step count, with the axis's backlash, does
    // not fit 31 bits (the generator counts its magnitude).
    bool TargetInUnits(int64_t units, int axis, int32_t currentSteps, AxisTarget* target);
    bool TargetInSteps(int64_t steps, int axis, int32_t currentSteps, AxisTarget* target);
    // A move of delta steps, backlash included, fits the generator's counts.
    bool MoveFits(int64_t delta, int axis);
    // Comma tokenizer over a private copy: a string starts it, null continues.
    char* NextToken(const char* s);
    char g_TokenBuffer[TOKEN_BUFFER + 1]{};
    char* g_TokenCursor = g_TokenBuffer;

    // ---- Parameters: the table, speeds, ramps, axis and homing records, their files
    // Puts every named parameter back to its default (a fresh engine in tests).
    void RestoreEngineParamDefaults();
    // The parameter files as the engine reads them when opened: DRALBEX.SYS (or
    // its backup) with the values applied, then the ramp table of RAMPE.DAT, with
    // a pause after each.
    void LoadControllerParameters();
    // The two reads of LoadControllerParameters without its pauses.
    void ReadControllerParameterFile();
    void ReadRampFile();
    int SaveControllerParameters();
    int SetEngineParam(int32_t value, int index);
    void ApplyEngineParameters();
    void ComputeAxisScale(int axis);
    void SetParameterDefaults();
    void CheckParameterFile();
    void LatchSS();
    void UpdateRampPercents();
    void RecomputeSignalFlags();
    void SetStepPatterns();
    // Index of a parameter name in the table, -1 when unknown.
    int FindEngineParam(const char* name);
    int32_t EngineParamValue(int index) const { return EngineParamTable[index].value; }
    RampSet RampSets[4]{};
    void ParseSignalLine(char kind, int index);
    void ParseLine(char* line);
    void ParseParameterFile(FILE* f);
    // Reads up to 128 lines of eight numbers into the ramp table; false when the file
    // is missing.
    bool ReadRampTable();
    void WriteParameterLines(FILE* f);
    // Ended by a record with a null name; starts as ENGINE_PARAM_DEFAULTS.
    EngineParam EngineParamTable[EP_COUNT + 1]{};
    SpeedTableEntry SpeedTable[SPEED_COUNT]{};
    AxisRecord AxisRecords[4] = {DEFAULT_AXIS, DEFAULT_AXIS, DEFAULT_AXIS, DEFAULT_AXIS};
    HomingRecord HomingRecords[4]{};
    uint16_t RampTable[RAMP_TABLE_SIZE]{};
    bool g_ParamFileValid = true;
    bool g_BackupFileValid = true;
    bool g_BacklashActive = false;
    int32_t g_LatchedSS = 0;
    // The path planners' derived ramp percentages: (RPMIN + 100) * 128 / 100,
    // (RPMAX + 100) * 128 / 100, RPANZ and RNANZ.
    int32_t g_RampPercentMin = 0, g_RampPercentMax = 0, g_RampCountUp = 0, g_RampCountDown = 0;
    double g_ZStepAngle = 0;
    // Positive and negative step pattern of each axis.
    uint8_t g_StepPatternPlus[4]{}, g_StepPatternMinus[4]{};

    // ---- The tick thread and the clock tests drive
    void RequestRealtime(TickThread& t);
    void NoteSkippedTicks(uint64_t skipped, int64_t nowNs, int64_t* lastLogNs);
    void TickLoop(TickThread* t);
    void StartPeriodicTick();
    void KillPeriodicTick(bool wait);
    void JoinAllTickThreads();
    void SetEngineTickWakeEarly(int64_t microseconds);
    int64_t EngineTickWakeEarly();
    void SetEngineTickObserver(void (*observer)(int64_t latenessNs));
    bool EngineTimerCpuClock(clockid_t* clock);
    bool EngineTimerRealtime();
    EngineTickStatistics EngineTimerStatistics();
    void ResetEngineTickStatistics();
    void LogEngineTickStatistics();
    bool SetEngineClockDriven(bool driven);
    bool EngineClockDriven();
    void AdvanceEngineClock(int64_t ms);
    void PassDrivenTime(int64_t ms);
    int64_t EngineClockSourceMs();
    EngineTimer g_Timer;
    DrivenClock g_Driven;

    // ---- Signal map: inputs, outputs, ports
    void ClearSignalMap();
    int MapInput(int n, int port, int bit, int invert);
    int MapOutput(int n, int port, int bit, int invert);
    int GetInputMap(int n, int* port, int* bit, int* invert);
    int GetOutputMap(int n, int* port, int* bit, int* invert);
    void ReadInputPorts();
    int IsInputActive(int n);
    int IsOutputOn(int n);
    int IsInputMapped(int n);
    int IsOutputMapped(int n);
    int InputRose(int n);
    int InputFell(int n);
    void SetOutput(int n);
    void ClearOutput(int n);
    void AllOutputsOff();
    void WriteOutputPorts(int queue);
    void SetSignalByte(uint8_t b);
    void ReadLimitSwitches();
    int InputPinIndex(int n);
    void ShowOutputPin(int pin, int on);
    void RecordPortSlots();
    uint8_t OutputPortImage(int slot);
    int SignalMapSignal(SignalMapEntry& e, int* codes, int port, int bit, int invert, bool isOutput);
    SignalMapEntry g_InputMap[SIGNAL_COUNT]{};
    SignalMapEntry g_OutputMap[SIGNAL_COUNT]{};
    int g_InputSlotCode[PORT_SLOTS + 1]{};
    // index 1..16, 0 = free
    int g_OutputSlotCode[PORT_SLOTS + 1]{};
    SlotSampling g_Sampling[PORT_SLOTS + 1]{};
    // The port slots the timer's start found mapped.
    int g_RecordedInputSlots[PORT_SLOTS + 1]{};
    int g_RecordedOutputSlots[PORT_SLOTS + 1]{};
    uint8_t g_RoseMemory[SIGNAL_COUNT]{};
    uint8_t g_FellMemory[SIGNAL_COUNT]{};
    uint8_t g_PortImage[5]{};
    // output slots 1..4
    uint8_t g_PrevPortImage[5]{};
    int g_ShownPins[4] = {-1, -1, -1, -1};
    bool g_MapActive = false;

    // ---- The step ring the tick runs, step clock and motion flags
    void SetStepClockMs(int64_t ms);
    void ShiftStepClockMs(int64_t deltaMs);
    bool StepRingCreate();
    // allocates and initialises the block
    void StepRingFree();
    void PushStep(uint8_t pattern, uint32_t durationOrKind, uint8_t flag);
    void PushSpecialEntry(int kind, int value);
    void ExecuteSteps();
    void SyncStepOutputs();
    int IsMoving();
    void DiscardSteps();
    uint32_t QueuedEntries();
    void BrakeToStop();
    void BrakeForCorner(int which);
    void BrakeQueuedSteps();
    void TrimQueue();
    int FindRampIndex(uint32_t period, int slot, int upward);
    void PushRampStep(uint8_t pattern, int emit);
    int RemainingRampSteps();
    uint32_t WriteIndex();
    uint32_t ReadIndex();
    uint32_t NextEntryKind();
    uint32_t DumpDuration(int start);
    uint8_t DumpPattern(int start);
    int DumpRampSlot(int start);
    uint8_t DumpFlag(int start);
    void SetOverrideState(int v);
    uint8_t SimInputByte(int slot);
    void SetSimInputPin(int pin, int on);
    // The byte of simulated pins that SetSimInputPin sets, read and restored whole.
    uint8_t SimInputPins();
    void SetSimInputPins(uint8_t pins);
    int GetSimInputPin(int pin);
    // 1 while simulated input pin 10..13 or 15 is on
    int32_t GetEngineAxisPosition(int axis);
    void SetEngineAxisPosition(int axis, int32_t v);
    int32_t GetCommandCounter();
    void SetCommandCounter(int32_t v);
    int GetMoveFlag();
    void SetMoveFlag(int v);
    int GetRampFlag();
    int GetWaitingFlag();
    void SetBrakedFlag(int v);
    int GetBrakedFlag();
    void SetMinDuration(int axis, int32_t v);
    int32_t GetFeedOverride();
    void SetFeedOverride(int32_t v);
    int32_t GetSecondOverride();
    void SetSecondOverride(int32_t v);
    int32_t GetOverrideMode();
    int RampCount(int slot);
    // A table value, 0 outside the table (a missing table never slows anything down).
    uint32_t RampValue(int slot, int index);
    // Rewrites the queued tail into a deceleration that ends at the ramp's slow end,
    // starting at index `from` of the newest step's table. Caller holds the step lock.
    void RewriteBackwards(StepRingBlock* b, int from);
    void DropQueue(StepRingBlock* b);
    // A field of the block, or the value that stands for it while there is none.
    template <typename T>
    T LoadField(std::atomic<T> StepRingBlock::*field, T absent);
    template <typename T, typename V>
    void StoreField(std::atomic<T> StepRingBlock::*field, V v);
    // The dumps walk backwards from the read index, one entry per call.
    template <typename T>
    T DumpField(T (StepRingBlock::*field)[STEP_RING_SIZE], int start);
    void ResetStepRingState();
    std::atomic<StepRingBlock*> g_StepRing{nullptr};
    // Virtual step time in microseconds and milliseconds.
    std::atomic<int64_t> g_StepClockUs{0};
    std::atomic<int64_t> g_StepClockMs{0};
    // Emitter state, set by the motion planner.
    uint32_t aktmdauer = 0;
    // target period (0 = stop)
    int g_LeadingAxis = 0;
    uint32_t g_CurrentPeriod = 0;
    // 0 = not running
    int g_LastStepAxis = 0;
    int g_RampIndex = 0;
    bool g_PathNoRamp = false;
    double g_CornerAngles[2] = {0.0, 0.0};
    // radians, prepared by the path planner
    // Written by the cycle, read with every position: atomic, so that any thread may
    // ask for a position.
    std::atomic<int32_t> g_BacklashOffset[4] = {0, 0, 0, 0};
    int32_t g_SavedAxisCounter[4] = {0, 0, 0, 0};
    uint8_t g_LastDirection[4] = {0, 0, 0, 0};
    // sticky direction bit per axis
    uint8_t g_AppliedOutputs[256]{};
    // step-time outputs last applied
    std::atomic<bool> g_Executing{false};
    uint32_t g_DumpCursor = 0;

    // ---- Interpolation: speeds, ramps, the move being emitted
    void FahreRelativ(int32_t* dx, int32_t* dy, int32_t* dz, int32_t* du, uint8_t newMove);
    void PrepareSpeedAndRamps(int speedIndex, int leadAxis);
    int PathLengthFactor(int32_t a, int32_t b);
    void ApplyPathLengthFactor(int32_t a, int32_t b);
    // Builds the period list of one ramp set (slowest last before the reversal);
    // returns the number of entries.
    int BuildRampList(uint32_t* list, int axis);
    // The fixed ramp shapes 1-3 and the loaded table 4: entry i, 0 counting as 1.
    int RampShapeEntry(int table, int i);
    // Periods are counted against E: 1,000,000, or per user unit of the axis.
    int64_t PeriodBase(int axis);
    uint32_t PeriodFor(int axis, int64_t speed);
    void RecomputeAccelerationLimits();
    int BuildShapedRamp(uint32_t* list, int table, int32_t K, int32_t T);
    void RebuildRampSet(int a);
    void DebugLine(const char* format, int a, int b = 0, int c = 0, int d = 0);
    // Slows the move so that no other axis steps faster than its own period.
    void LimitAxisSpeeds(const int32_t* counts, int lead, const int* order, int n);
    void PlanPathSegment(const int32_t* counts, int32_t* const* deltas, GeneratorKind kind, bool belowStart);
    void StartMove(GeneratorKind kind, int32_t* const* deltas);
    void EmitSteps();
    void CompensateBacklash(int32_t* const* deltas);
    void ResetMotionState();
    int g_SpeedIndex = 0;
    // speed entry (0..399) of the next move
    uint32_t aktmdauer0123[4]{};
    int g_RampSpan = 0, g_RampFreqSpan = 0, g_RadiusSpan = 0;
    int32_t g_AxisAccelerationLimit[3]{};
    bool g_LastMoveNegative[4]{};
    int g_StoredXYCount = 0;
    Generator g_Move{};

    // ---- The path planners
    // Each reads and writes `aktmdauer`.
    void PlanZRotationRadius(int32_t a, int32_t b, int32_t c, int reset);
    void PlanCornerRadius(int32_t a, int32_t b, int reset);
    void PlanAxisAcceleration(int32_t dx, int32_t dy, int32_t dz, int reset);
    void ResetPlanners();
    const RadiusPlannerMemory& ZRotationMemory();
    const RadiusPlannerMemory& CornerRadiusMemory();
    // Computes the path-length factor once per segment and stores the larger X/Y
    // count the radius planners measure the segment by.
    void EnsureLengthFactor(int32_t a, int32_t b);
    int64_t HalfLength();
    // (R - RMIN) * span / (RMAX - RMIN); with RMIN equal to RMAX the radius band is
    // empty and the term contributes nothing.
    int64_t RadiusTerm(int64_t r, int64_t span);
    // Small changes keep the previous period, middle ones take effect when their
    // counter reaches RPANZ, large ones on the second segment in a row.
    int64_t ChangeFilter(RadiusPlannerMemory& m, int64_t p, int64_t t);
    void ResetPlannerState();
    PlannerInputs g_PlannerInputs{};
    RadiusPlannerMemory g_ZMem{};
    RadiusPlannerMemory g_CornerMem{};
    int g_CornerFirst = 1;
    int32_t g_CornerR[3] = {0, 0, 0};
    double g_PrevVelocity[3] = {0, 0, 0};
    int64_t g_AxisHistory[3][3]{};

    // ---- Junctions between path moves
    void ClearJunctionMemory();
    // Direction change against the previous move; true when it exceeds limit (radians).
    bool XYCornerExceeds(int32_t dx, int32_t dy, double limit);
    bool ZCornerExceeds(int32_t dx, int32_t dy, int32_t dz, double limit);
    // The junction rules for a line move (chord false) or an arc chord (chord true):
    // d = X, Y, Z, U deltas, limit = corner angle of the move's speed entry,
    // speedChanged = the speed entry differs from the one being run, rmp = RMP.
    JunctionAction JunctionRule(const int32_t d[4], double limit, bool speedChanged, int32_t rmp, bool chord);
    JunctionMemory g_Junction{};

    // ---- Path mode
    void QueueCommandCount();
    // With INCCM 0 every executed line counts; otherwise only "E" lines do.
    void CountLine();
    // Waits of 50 ms that make a path starting from idle begin M2TZ milliseconds,
    // rounded up to whole waits, after its line was read.
    int StartDelayWaits();
    bool StartsFromIdle();
    // A move started while a stop is pending would queue no step and hold the move
    // flag up for good; the stop takes over at the end of the pass instead.
    bool StopPending();
    // The speed number right behind the command letter: stored as n - 1 before the
    // range check, as the host reads a refused number back. 0 or the error code.
    int ReadSpeedNumber(const char* field);
    void DropArc();
    void ResyncCommandedSteps();
    void ClearLineBuffer();
    void DiscardCommandBytes();
    void QueueWaits(int n);
    // V, L (kind 'V' or 'L') and the axis-only form (kind 0). Every field is read
    // before any commanded position changes, so a refused line moves nothing.
    void PathMoveLine(const char* line, char kind);
    void PathSpeedLine(const char* line);
    void StepLine(const char* line);
    void AxisOnlyLine(const char* line);
    // The first comma field behind the letter; nullptr when the line has none.
    const char* FirstField(const char* line);
    // The number of the first field, within lo..hi: error 3 when the field is
    // missing, rangeError when the number lies outside.
    bool FirstNumber(const char* line, int32_t lo, int32_t hi, int rangeError, int32_t& v);
    void PathSpindleLine(const char* line);
    void SpeedEntryLine(const char* line);
    void SignalLine(const char* line);
    void OutputLine(const char* line);
    void DwellLine(const char* line);
    void InputWaitLine(const char* line);
    // The bits of a "C" line, from bit 0 up. Bits 1 and 2 do nothing.
    void FlagsLine(const char* line);
    void CountdownLine(const char* line);
    void EndLine(const char*);
    // Reads every field of a "K" line: 0, or the error of the first bad field (12
    // for a letter that is neither an axis nor P or R, VALUE_ERROR for a number
    // beyond 32 bits).
    int ReadArcFields(const char* text, ArcFields& f);
    // Every point of the arc's circle lies where the engine can hold it, in units
    // and in steps of both axes of its plane.
    bool ArcWithinReach(const PathArc& arc);
    // Cuts the next batch of chords into the table when the arc position has run
    // past the rows it holds.
    void FillChordBatch();
    int32_t* CurrentChord();
    void ArcLine(const char* line);
    void ExecutePathLine(const char* line);
    // Reads until one line is complete and executes it; at most one line a pass.
    void ReadAndExecuteLine();
    // Corner, stop or pass at the start of a line move or chord with deltas d.
    void ApplyJunctionRules(const int32_t d[4], bool chord);
    void EmitLineMove();
    void StartLineMove();
    // The queued tail ends in a deceleration when no further line comes in time.
    void RunOut();
    void EmitChord();
    void StartChord();
    void FinishStop();
    void StepPathState();
    // No line is read while an input wait is pending; once the path has finished,
    // the wait arms and ends when the input reaches the asked state.
    void ServeInputWait();
    void PathModeInterpreter();
    void EnterPathMode();
    void LeavePathMode();
    // The state numbers of the moving modes, answered by "@+".
    int PathModeState();
    // Path mode with streamed work not yet done: queued entries (a dwell holds no
    // step, so nothing counts as moving), unread lines or a move being emitted.
    // A stop must take this work away too, or the job runs on after it.
    bool PathWorkPending();
    // A stop taken up by path mode that has not yet come to rest: the host must
    // keep seeing the machine busy, or the lines it sends next are discarded.
    bool PathStopping();
    // Path mode with a path still to run: unread lines, queued entries (the start
    // delay of a path from rest is a wait, not a step) or a move being emitted. The
    // status answer counts it as motion, or a host that polls for the end of its
    // lines takes the start delay for the end. A line still being received does
    // not count: it may never be completed.
    bool PathRunning();
    void ResetPathModeState();
    int g_PathState = PATH_IDLE;
    int g_PathSpeedIndex = -1;
    // last accepted V, L or K speed entry; -1 before any
    char g_PathMoveKind = 0;
    // 'V' user units, otherwise steps
    int32_t g_PathDelta[4] = {0, 0, 0, 0};
    // steps still to emit of the current line move
    uint8_t g_PathNewMove = 1;
    int g_PathPending = 0;
    int g_PathMoveCountdown = -1;
    // "T": moves left before braking to a stop; -1 off
    int g_PathInputWait = 0;
    // n + 2000 as set by "I", n once armed, 0 none
    int g_PathContinuous = 0;
    // Switch-on counts of outputs 242 and 243 raised by "A" lines (parameter BSZ).
    int32_t g_SignalSwitchOns[2] = {0, 0};
    // The arc being run. Its chords are cut into the table one batch at a time, so
    // an arc of any chord count runs without writing past the table.
    PathArc g_Arc{};
    int32_t g_ChordTable[ARC_CHORD_TABLE][4]{};
    int g_ChordCount = 0;
    // chords of the whole arc
    int g_ChordPosition = 0;
    // index of the chord being run
    int g_BatchFirst = 0;
    // arc index of the table's first row
    int g_BatchSize = 0;
    // Set from entering path mode until it is left: only then do waiting command
    // bytes belong to the path. A restart from setup mode keeps the host's lines.
    bool g_PathEntered = false;

    // ---- Point mode and homing
    // The limit-switch check both moving modes apply before a move: the error of the
    // last axis whose move in `values`' sign runs into its active limit switch (only
    // the one of that direction active), 0 when nothing blocks.
    int LimitErrorForMove(const int32_t values[4]);
    // The lines both moving modes share. A brake ('B') or stop ('S') line acts only
    // while `running`; both are always acknowledged.
    void BrakeLineOfMovingMode(bool running);
    void StopLineOfMovingMode(bool running);
    // The byte of a signal line ('$A', '!A'): two hex digits behind the command letter
    // set outputs 242-249. -1 (answered with error 46) when the digits are missing.
    int SignalByteOfLine(const char* line);
    void PointAck();
    void SendPositionReached();
    void ClearDeltas();
    void PointRunGenerator(uint8_t newMove);
    void ReadAxisPositions(int32_t* steps);
    void ZeroAxis(int a);
    // The reference input of the axis being homed; a second pass over X uses its own.
    int HomingReferenceInput();
    bool HomingReferenceActive();
    // '$E', '$I' and '$L': the targets are worked out on copies, so a refused line
    // leaves the commanded positions and a running move as they were.
    void PointMoveLine(const char* line, MoveUnit unit, bool probe);
    void MoveInUnits(const char* line);
    void ProbeMove(const char* line);
    void MoveInSteps(const char* line);
    // '$H': every character must name an axis, each at most once; a line that does
    // not is refused as a whole and starts nothing.
    void HomingLine(const char* line);
    bool PointMotionRunning();
    void PointBrakeLine(const char*);
    void PointStopLine(const char*);
    void ZeroLine(const char* line);
    void PointSignalByteLine(const char* line);
    void PointSpindleLine(const char* line);
    // Holds the whole cycle: nothing else of the engine runs meanwhile.
    void WaitLine(const char* line);
    void ExecutePointLine(const char* line);
    void Idle();
    void StopRequested();
    void WaitForEnd();
    void Moving();
    void FinishHoming();
    void HomeNextAxis();
    void HomeSearch();
    void HomeSearchBrake();
    void HomePrepareFree();
    void HomeFree();
    bool HomingPauseOver();
    void HomeFreePause();
    void HomeOffset();
    void HomeOffsetMove();
    void HomeOffsetEnd();
    void HomeSettle();
    void PointStateStep();
    // Stop input, brake and abort requests, in this order: an abort beats a brake of
    // the same cycle, and either ends a homing run unreferenced.
    void PointApplyStopRequests();
    void ResetPointMode();
    void PointModeInterpreter();
    void EnterPointMode();
    void LeavePointMode();
    int PointModeState();
    void ResetPointModeState();
    int g_HomingCount = 0;
    // Point mode ('$' lines): single moves, probing moves, homing, outputs and waits.
    int g_PointState = 0;
    int32_t g_PointDelta[4] = {0, 0, 0, 0};
    bool g_PointNewMove = true;
    bool g_PointRefresh = false;
    char g_HomingAxisList[LINE_BUFFER_SIZE] = {};
    int g_HomingCursor = 0;
    int g_HomingAxis = 0;
    int64_t g_HomingTimer = 0;
    bool g_SecondXPass = false;
    bool g_ProbeStopPending = false;

    // ---- Setup mode and the commanded positions
    void SetupAck();
    void Answer(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void InvalidateRamps(int axis);   // -1: all four
    // A speed number field: error 3 when missing, 2 when outside 1..400; the index or -1.
    int SpeedIndex(const SetupFields& fields, int i);
    bool SetAngle(int entry, const SetupFields& fields, int i);
    bool SetSpeed(int entry, const SetupFields& fields, int i);
    // "#R", "#S", "#M": one value for all axes, or "axis,value" for one. `common` is
    // the shared parameter, `first` the one of axis X; `field` the ramp-set member
    // that follows it, if any.
    void SetRampValue(const char* line, int common, int first, int32_t lo, int32_t hi, int wholeError, int32_t RampSet::*field);
    // The axis letter at the third character (error 12) and ',' at the fourth (error 3).
    int AxisWithComma(const char* line);
    void FollowResolution(int axis);
    void SetResolution(const char* line, bool numerator);
    void SetHoming(const char* line);
    void SetPosition(const char* line, bool inUnits);
    void SetupMapSignal(const char* line, bool input);
    void RunExtra(SetupExtra extra, int param, bool succeeded);
    void SetNumber(const char* line);
    void QueryNumber(const char* line);
    void SetLine(const char* line);
    // "&M", "&S", "&R": CR alone gives the common value, an axis and CR that axis's;
    // anything longer is not answered.
    void QueryRampValue(const char* line, int common, int first);
    // "&Z", "&N", "&O", "&U", "&Y": the axis letter and CR right behind it.
    int QueriedAxis(const char* line);
    int32_t WrappedSteps(int axis);
    void QueryHoming(const char* line);
    void QueryLine(const char* line);
    void ExecuteSetupLine(const char* line);
    void SetupModeInterpreter();
    void ResetPositionState();
    int32_t g_HostOffsets[4] = {0, 0, 0, 0};
    int32_t g_AxisSteps[4] = {0, 0, 0, 0};
    int32_t g_AxisUnits[4] = {0, 0, 0, 0};
    // Step counts by which the last homing runs found the reference switch away
    // from where it was expected.
    int32_t g_ReferenceDeviation[4] = {0, 0, 0, 0};

    // ---- Follow mode
    void FollowAck();
    void FollowRunGenerator(uint8_t newMove);
    int StateAfterStop();
    // The vector is read into a copy first, so a refused line leaves the last vector
    // and the running chunk.
    void VectorLine(const char* line);
    // '!G': the speed entry that the following vectors use and overwrite.
    void FollowSpeedLine(const char* line);
    bool FollowMotionRunning();
    void FollowBrakeLine(const char*);
    void FollowStopLine(const char*);
    void FollowSignalByteLine(const char* line);
    void ExecuteFollowLine(const char* line);
    void FollowStateStep();
    void FollowApplyStopRequests();
    void ResetFollowMode();
    void FollowModeInterpreter();
    void EnterFollowMode();
    void LeaveFollowMode();
    int FollowModeState();
    void ResetFollowModeState();
    // Follow mode ('!' lines): jogging along a velocity vector.
    int g_FollowState = 0;
    int32_t g_FollowVector[4] = {0, 0, 0, 0};
    int g_FollowSpeedIndex = 0;
    int32_t g_FollowDelta[4] = {0, 0, 0, 0};
    int32_t g_FollowSaved[4] = {0, 0, 0, 0};

    // ---- The immediate '@' commands
    void Reply(const char* format, long a);
    void Acknowledge();
    // Step count of an axis as the queries give it: axis Z of a rotary machine wraps
    // into 0..Numerator.
    int32_t QueriedSteps(int axis);
    void AnswerPosition(const char* line, bool inUnits);
    void ExecuteOverride(const char* line);
    void ExecuteOverrideSetting(const char* line);
    void AnswerStatusBits();
    void AnswerInputBits();
    // n must index the 256-entry signal tables; outside them the line is refused.
    bool SignalIndex(const char* field, int& n);
    void ExecuteInput(const char* line);
    void ExecuteOutput(const char* line);
    void ExecuteFlags(const char* line);
    void ExecuteProtocolFile(const char* line);
    FILE* OpenDumpFile();
    void DumpStepTimes(const char* line);
    void DumpStepEntries(const char* line);
    void DumpRamps();
    void AnswerScales();
    void AnswerIdentity(const char* line);
    void ExecuteImmediateLine(const char* line);
    void ImmediateInterpreter();
    void ResetImmediateState();
    // Kept by the immediate commands ("@C", "@OS"); percent * 128 / 100.
    int32_t g_OverrideSetting = 128;
    char g_ImmediateLine[LINE_BUFFER_SIZE]{};
    int g_ImmediateLength = 0;
    // g_ImmediateLine is complete and waits for room for its answer.
    bool g_ImmediateLineReady = false;
    FILE* g_ProtocolFile = nullptr;

    // ---- The axis fields of path lines
    // Advances the commanded positions by the fields, in user units (units true)
    // or steps, and gives each axis's delta in steps (an axis given twice moves by
    // its last field's delta while its commanded position took all of them).
    // False, with nothing changed, when a target or a move is beyond what the
    // engine can hold.
    bool ApplyPathAxisFields(const PathAxisField* fields, int count, bool units, int32_t axisSteps[4],
                             int32_t axisUnits[4], int32_t delta[4]);
};

// The process's one engine: the instance behind the seven dx_comm_* exports and
// the program's built-in controller.
Engine& ProcessEngine();
