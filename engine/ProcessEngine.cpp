// The free forms of the engine's functions: each acts on the process's engine.
#include "Engine.h"

// Forwards plain function calls to the member of the same name on one engine shared by the whole
// process. Code that holds no Engine object uses these forms: the call goes through
// ProcessEngine(), which builds the engine if this is the first call, and the member's result
// comes back unchanged. No state, check or lock is added on the way, so preconditions, return
// codes and threading rules are those of the members. Inside Engine's own methods the same
// unqualified names find the members first, so those calls stay on the object at hand and do not
// pass through here.
int CommandAvailable() { return ProcessEngine().CommandAvailable(); }
uint8_t ReadCommandByte() { return ProcessEngine().ReadCommandByte(); }
int ImmediateAvailable() { return ProcessEngine().ImmediateAvailable(); }
uint8_t ReadImmediateByte() { return ProcessEngine().ReadImmediateByte(); }
// Returning a void call from a void function is valid C++, so these forwarders can keep the same
// shape as the ones with a result.
void PutReplyByte(uint8_t b) { return ProcessEngine().PutReplyByte(b); }
void PutReplyString(const char* s) { return ProcessEngine().PutReplyString(s); }
int32_t CommandCount() { return ProcessEngine().CommandCount(); }
int32_t ImmediateCount() { return ProcessEngine().ImmediateCount(); }
int32_t ReplyCount() { return ProcessEngine().ReplyCount(); }
bool ChannelThrottled() { return ProcessEngine().ChannelThrottled(); }
ReplyStatistics ChannelReplyStatistics() { return ProcessEngine().ChannelReplyStatistics(); }
void SimulateRingAllocationFailure(bool fail) { return ProcessEngine().SimulateRingAllocationFailure(fail); }
void EngineSetHostClosing(bool closing) { return ProcessEngine().EngineSetHostClosing(closing); }
bool EngineHostClosing() { return ProcessEngine().EngineHostClosing(); }
void EngineCycle() { return ProcessEngine().EngineCycle(); }
void UpdateEngineClock() { return ProcessEngine().UpdateEngineClock(); }
// Hands out the mutex itself by reference, since a std::mutex cannot be copied. Callers should
// hold it through a scoped guard, and a thread that already holds it must not lock it again,
// because std::mutex is not recursive.
std::mutex& EngineCycleLock() { return ProcessEngine().EngineCycleLock(); }
std::mutex& EngineStepLock() { return ProcessEngine().EngineStepLock(); }
void SetEngineWorkDir(const std::string& dir) { return ProcessEngine().SetEngineWorkDir(dir); }
std::string EngineFolder() { return ProcessEngine().EngineFolder(); }
// The string is returned by value. Keep it in a variable before using c_str() beyond the same
// expression, or the pointer outlives the temporary it points into.
std::string EnginePath(const char* name) { return ProcessEngine().EnginePath(name); }
// The pointer is passed on as given; this layer neither copies the table nor takes ownership of
// it.
void SetEnginePanelHooks(const EnginePanelHooks* hooks) { return ProcessEngine().SetEnginePanelHooks(hooks); }
const EnginePanelHooks* EnginePanel() { return ProcessEngine().EnginePanel(); }
void SetEngineShellHooks(const EngineShellHooks* hooks) { return ProcessEngine().SetEngineShellHooks(hooks); }
void EnterPointMode() { return ProcessEngine().EnterPointMode(); }
void LeavePointMode() { return ProcessEngine().LeavePointMode(); }
void LeavePathMode() { return ProcessEngine().LeavePathMode(); }
void LeaveFollowMode() { return ProcessEngine().LeaveFollowMode(); }
int PointModeState() { return ProcessEngine().PointModeState(); }
bool PathWorkPending() { return ProcessEngine().PathWorkPending(); }
bool PathStopping() { return ProcessEngine().PathStopping(); }
// The int result may be ignored. The setup interpreter calls the member for its effect only and
// drops the value with a comma operator or a void cast.
int EngineError(int code) { return ProcessEngine().EngineError(code); }
void EngineLog(const char* text) { return ProcessEngine().EngineLog(text); }
void EngineLogDetail(const char* text) { return ProcessEngine().EngineLogDetail(text); }
void EngineDebugClose() { return ProcessEngine().EngineDebugClose(); }
bool EngineDebugIsOpen() { return ProcessEngine().EngineDebugIsOpen(); }
void SetEngineLogSink(EngineLogSink sink) { return ProcessEngine().SetEngineLogSink(sink); }
int32_t StepsToUnits(int32_t steps, int axis) { return ProcessEngine().StepsToUnits(steps, axis); }
int32_t UnitsToSteps(int32_t units, int axis) { return ProcessEngine().UnitsToSteps(units, axis); }
// The bool is the verdict and the position comes back through target. SetPosition shows the
// intended use: it reads target.steps only after a true result and otherwise refuses the line.
bool TargetInUnits(int64_t units, int axis, int32_t currentSteps, AxisTarget* target) { return ProcessEngine().TargetInUnits(units, axis, currentSteps, target); }
bool TargetInSteps(int64_t steps, int axis, int32_t currentSteps, AxisTarget* target) { return ProcessEngine().TargetInSteps(steps, axis, currentSteps, target); }
char* NextToken(const char* s) { return ProcessEngine().NextToken(s); }
// The index is one of the EP_ constants, not the number a host writes in a '#C' line. NUMBER_MAP
// translates between them: host number 12, for example, stands for EP_RR.
int32_t EngineParamValue(int index) { return ProcessEngine().EngineParamValue(index); }
void RestoreEngineParamDefaults() { return ProcessEngine().RestoreEngineParamDefaults(); }
void LoadControllerParameters() { return ProcessEngine().LoadControllerParameters(); }
void ReadControllerParameterFile() { return ProcessEngine().ReadControllerParameterFile(); }
void ReadRampFile() { return ProcessEngine().ReadRampFile(); }
int SaveControllerParameters() { return ProcessEngine().SaveControllerParameters(); }
// The value comes first and the index second, the reverse of SetEngineAxisPosition, which takes
// the axis first. Both arguments are integers, so a swapped call compiles without complaint. A
// non-zero result means success; SetNumber acknowledges its line only then.
int SetEngineParam(int32_t value, int index) { return ProcessEngine().SetEngineParam(value, index); }
void ApplyEngineParameters() { return ProcessEngine().ApplyEngineParameters(); }
// Has to run after an axis's Numerator or Denominator changes and before UnitsToSteps is used for
// that axis, which is the order FollowResolution keeps.
void ComputeAxisScale(int axis) { return ProcessEngine().ComputeAxisScale(axis); }
void SetParameterDefaults() { return ProcessEngine().SetParameterDefaults(); }
void RecomputeSignalFlags() { return ProcessEngine().RecomputeSignalFlags(); }
int FindEngineParam(const char* name) { return ProcessEngine().FindEngineParam(name); }
void FahreRelativ(int32_t* dx, int32_t* dy, int32_t* dz, int32_t* du, uint8_t newMove) { return ProcessEngine().FahreRelativ(dx, dy, dz, du, newMove); }
void PrepareSpeedAndRamps(int speedIndex, int leadAxis) { return ProcessEngine().PrepareSpeedAndRamps(speedIndex, leadAxis); }
int PathLengthFactor(int32_t a, int32_t b) { return ProcessEngine().PathLengthFactor(a, b); }
int RampShapeEntry(int table, int i) { return ProcessEngine().RampShapeEntry(table, i); }
void ClearJunctionMemory() { return ProcessEngine().ClearJunctionMemory(); }
// The bound in d[4] is not enforced: an array parameter is a plain pointer in C++, so the caller
// must really supply four elements. The same holds for the three arrays of ApplyPathAxisFields.
JunctionAction JunctionRule(const int32_t d[4], double limit, bool speedChanged, int32_t rmp, bool chord) { return ProcessEngine().JunctionRule(d, limit, speedChanged, rmp, chord); }
bool ApplyPathAxisFields(const PathAxisField* fields, int count, bool units, int32_t axisSteps[4], int32_t axisUnits[4], int32_t delta[4]) { return ProcessEngine().ApplyPathAxisFields(fields, count, units, axisSteps, axisUnits, delta); }
void PlanZRotationRadius(int32_t a, int32_t b, int32_t c, int reset) { return ProcessEngine().PlanZRotationRadius(a, b, c, reset); }
void PlanCornerRadius(int32_t a, int32_t b, int reset) { return ProcessEngine().PlanCornerRadius(a, b, reset); }
void PlanAxisAcceleration(int32_t dx, int32_t dy, int32_t dz, int reset) { return ProcessEngine().PlanAxisAcceleration(dx, dy, dz, reset); }
void ResetPlanners() { return ProcessEngine().ResetPlanners(); }
// A reference is handed on, not a copy, so a caller that needs the values of this moment must copy
// them before the planners run again.
const RadiusPlannerMemory& ZRotationMemory() { return ProcessEngine().ZRotationMemory(); }
const RadiusPlannerMemory& CornerRadiusMemory() { return ProcessEngine().CornerRadiusMemory(); }
void ClearSignalMap() { return ProcessEngine().ClearSignalMap(); }
// Nothing is range-checked at this level. SetupMapSignal admits n from 0 to 255, port from 0 to
// 65535, bit from 0 to 7 and invert 0 or 1 before it calls the member.
int MapInput(int n, int port, int bit, int invert) { return ProcessEngine().MapInput(n, port, bit, invert); }
int MapOutput(int n, int port, int bit, int invert) { return ProcessEngine().MapOutput(n, port, bit, invert); }
// The mapping is delivered through the three pointers. QueryLine sets its variables to 0 before
// the call, so what it prints is defined in every case.
int GetInputMap(int n, int* port, int* bit, int* invert) { return ProcessEngine().GetInputMap(n, port, bit, invert); }
int GetOutputMap(int n, int* port, int* bit, int* invert) { return ProcessEngine().GetOutputMap(n, port, bit, invert); }
void ReadInputPorts() { return ProcessEngine().ReadInputPorts(); }
int IsInputActive(int n) { return ProcessEngine().IsInputActive(n); }
int IsOutputOn(int n) { return ProcessEngine().IsOutputOn(n); }
int IsInputMapped(int n) { return ProcessEngine().IsInputMapped(n); }
int IsOutputMapped(int n) { return ProcessEngine().IsOutputMapped(n); }
int InputRose(int n) { return ProcessEngine().InputRose(n); }
int InputFell(int n) { return ProcessEngine().InputFell(n); }
void SetOutput(int n) { return ProcessEngine().SetOutput(n); }
void WriteOutputPorts(int queue) { return ProcessEngine().WriteOutputPorts(queue); }
void SetSignalByte(uint8_t b) { return ProcessEngine().SetSignalByte(b); }
void ReadLimitSwitches() { return ProcessEngine().ReadLimitSwitches(); }
int InputPinIndex(int n) { return ProcessEngine().InputPinIndex(n); }
void ShowOutputPin(int pin, int on) { return ProcessEngine().ShowOutputPin(pin, on); }
uint8_t OutputPortImage(int slot) { return ProcessEngine().OutputPortImage(slot); }
void SetStepClockMs(int64_t ms) { return ProcessEngine().SetStepClockMs(ms); }
bool StepRingCreate() { return ProcessEngine().StepRingCreate(); }
void StepRingFree() { return ProcessEngine().StepRingFree(); }
void PushStep(uint8_t pattern, uint32_t durationOrKind, uint8_t flag) { return ProcessEngine().PushStep(pattern, durationOrKind, flag); }
void PushSpecialEntry(int kind, int value) { return ProcessEngine().PushSpecialEntry(kind, value); }
void ExecuteSteps() { return ProcessEngine().ExecuteSteps(); }
int IsMoving() { return ProcessEngine().IsMoving(); }
void DiscardSteps() { return ProcessEngine().DiscardSteps(); }
uint32_t QueuedEntries() { return ProcessEngine().QueuedEntries(); }
void BrakeForCorner(int which) { return ProcessEngine().BrakeForCorner(which); }
void BrakeQueuedSteps() { return ProcessEngine().BrakeQueuedSteps(); }
void TrimQueue() { return ProcessEngine().TrimQueue(); }
int FindRampIndex(uint32_t period, int slot, int upward) { return ProcessEngine().FindRampIndex(period, slot, upward); }
void PushRampStep(uint8_t pattern, int emit) { return ProcessEngine().PushRampStep(pattern, emit); }
void SetOverrideState(int v) { return ProcessEngine().SetOverrideState(v); }
uint8_t SimInputByte(int slot) { return ProcessEngine().SimInputByte(slot); }
void SetSimInputPin(int pin, int on) { return ProcessEngine().SetSimInputPin(pin, on); }
int GetSimInputPin(int pin) { return ProcessEngine().GetSimInputPin(pin); }
int32_t GetEngineAxisPosition(int axis) { return ProcessEngine().GetEngineAxisPosition(axis); }
void SetEngineAxisPosition(int axis, int32_t v) { return ProcessEngine().SetEngineAxisPosition(axis, v); }
int32_t GetCommandCounter() { return ProcessEngine().GetCommandCounter(); }
int GetMoveFlag() { return ProcessEngine().GetMoveFlag(); }
int GetWaitingFlag() { return ProcessEngine().GetWaitingFlag(); }
int GetBrakedFlag() { return ProcessEngine().GetBrakedFlag(); }
int32_t GetFeedOverride() { return ProcessEngine().GetFeedOverride(); }
void SetFeedOverride(int32_t v) { return ProcessEngine().SetFeedOverride(v); }
void StartPeriodicTick() { return ProcessEngine().StartPeriodicTick(); }
void KillPeriodicTick(bool wait) { return ProcessEngine().KillPeriodicTick(wait); }
void JoinAllTickThreads() { return ProcessEngine().JoinAllTickThreads(); }
void SetEngineTickWakeEarly(int64_t microseconds) { return ProcessEngine().SetEngineTickWakeEarly(microseconds); }
int64_t EngineTickWakeEarly() { return ProcessEngine().EngineTickWakeEarly(); }
// Takes a bare function pointer, so a lambda that captures anything does not convert; an observer
// has to reach its state through statics or globals. It receives nanoseconds, whereas the
// wake-early setting is in microseconds.
void SetEngineTickObserver(void (*observer)(int64_t latenessNs)) { return ProcessEngine().SetEngineTickObserver(observer); }
bool EngineTimerCpuClock(clockid_t* clock) { return ProcessEngine().EngineTimerCpuClock(clock); }
bool EngineTimerRealtime() { return ProcessEngine().EngineTimerRealtime(); }
EngineTickStatistics EngineTimerStatistics() { return ProcessEngine().EngineTimerStatistics(); }
void ResetEngineTickStatistics() { return ProcessEngine().ResetEngineTickStatistics(); }
void LogEngineTickStatistics() { return ProcessEngine().LogEngineTickStatistics(); }
bool SetEngineClockDriven(bool driven) { return ProcessEngine().SetEngineClockDriven(driven); }
bool EngineClockDriven() { return ProcessEngine().EngineClockDriven(); }
void AdvanceEngineClock(int64_t ms) { return ProcessEngine().AdvanceEngineClock(ms); }
void PassDrivenTime(int64_t ms) { return ProcessEngine().PassDrivenTime(ms); }
int64_t EngineClockSourceMs() { return ProcessEngine().EngineClockSourceMs(); }

// Made on first use, so a host's own static initialisers may already open it.
Engine& ProcessEngine()
{
    // Initialisation of a function-local static is thread-safe: threads arriving together wait
    // until one has finished the construction. Engine's constructor must therefore not call any
    // free form above, as that would re-enter this initialisation while it is running, which is
    // undefined behaviour. The object is destroyed at normal program exit, so later static
    // destructors must not use it.
    static Engine engine;
    return engine;
}
