// What the files of manual mode share among themselves.
#pragma once

#include <cstdint>

#include "Manual.h"

class ManualView;

namespace manual {

constexpr int kStepWidthCount = 11;
constexpr int32_t kNotShown = -999999;

int64_t Now();
ManualView* View();
void Send(const char* line);
// Formats into a move line (at most 39 characters and the terminator).
void Format(char* line, const char* format, ...) __attribute__((format(printf, 2, 3)));
// "@PX\r" .. "@PU\r" (upper case) or the single-axis query "@Px\r" ..
// "@Pu\r" into TheManual().preMoveLine, sent, the position answer forgotten.
void QueryAxisUpper(int axis);
void QueryAxisLower(int axis);
// Waits: true when the flag is set, else the watchdog with TOP.
bool ReplyArrived();
bool PositionArrived();
void ShowAllAxes();
void ShowBusyOffline();
// The current machine position of axis 0..3 (lvalue).
int32_t MachinePos(int axis);

// The state groups; each acts on the states of its own range.
void EntryGroup();
void JogGroup();
void PositioningGroup();
void SimulationGroup();
void SurfaceBlockGroup();
void EdgeFinderGroup();
void TouchPlateGroup();
void TargetedMoveGroup();
void SoftstickGroup();
void HandwheelGroup();
// The handwheel's part of the entry (its spindle value) and of READY (its
// activity opens the handwheel page; the open page enters state 500).
void HandwheelEntry();
void HandwheelReady();
// MoveTo code 30: the three lines of the targeted move from the panel's
// entries and state 300; false (errors 11, 16, or no panel) when it does
// not start.
bool PrepareTargetedMove();

// The error of a probe that needs Z to grow towards the work (ZAXDIS set).
constexpr int kProbeNeedsZTowardsWork = 110;
// Starts the surface-block probe for a MoveTo code (state 30); false when
// it does not start (no probe input, offline, ZAXDIS).
bool StartSurfaceBlock(int32_t code);
// Starts the edge finder for MoveTo codes 40..44 (state 400); false when it
// does not start (offline).
bool StartEdgeFinder(int32_t code);
// Starts the touch plate (state 700); false when it does not start (offline,
// ZAXDIS).
bool StartTouchPlate();
// The touch plate's own MoveTo moves (codes above 700): prepared and handed
// to its runner (712).
void StartPlateMove(int32_t code);
// The probing move of the surface block and the touch plate. AskProbeInput
// sends "@I221" and enters `next`; ProbeMoveStep then runs the seven states
// from `first` (= that `next`): the answer (free: the move line in
// TheManual().preMoveLine goes out; touching: the position straight away), the move,
// its reply, `axis` polled until the move ends (a contact or the handwheel's
// stop key stops it with "@B"), and the axis's final position; it ends by
// entering first + 7. False when the answer was no probe input's (state
// MAN_MOVE_END entered).
// ProbeMove itself is in Manual.h (the touch plate's run in the mode's state keeps one).
void AskProbeInput(int32_t next);
bool ProbeMoveStep(int32_t first, int axis, ProbeMove& move);
// The error of a touch-plate angle that WTAST cannot hold.
constexpr int kPlateAngleOutOfRange = 111;

// The step width (ManualJog.cpp).
// The step index asks for a continuous jog (0, or outside 1..10).
bool JogStepIndexIsContinuous();
int32_t CurrentStepIndex();
// A parameter by its key; 0 when this program has no such parameter.
int32_t ParamByKey(const char* key);
// The creation of the panel and its removal (ManualEngine.cpp).
void CreatePanel();
void SaveNumLock();
void ReleasePanel();

} // namespace manual
