// What the next position move (program mode 6) goes to. Whoever pushes the
// mode names its target first: the main window's commands, a click in a job
// view (which lies below the sequences, hence core), and the homing and the
// job's end, which leave it to parameter SEP. The move takes the target when
// it starts and leaves SEP's for the next.
#pragma once

#include <cstdint>

#include "core/MachineState.h"  // ThePositionMove(), read by the move

// 0 (SEP decides) .. 8; the move's own names are PosfahrTargetKind
// (sequences/MoveToPosition.h).
void AimPositionMove(int32_t target);
// Target 7: the work point picked in a job view, machine micrometres.
void AimPositionMoveAt(int32_t x, int32_t y);
