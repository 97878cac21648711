// The macro executor (program mode 12) as the other sequences and the windows
// reach it. A caller stores the slot in g_MakroRequest and pushes MODE_MACRO;
// the executor runs the slot's command list node by node and pops the mode
// when the list is done, cancelled or stopped by a limit switch.
#pragma once

#include <cstdint>
#include <functional>

#include "core/ControllerFlags.h"  // g_MakroRequest: the slot mode 12 runs when pushed

// The mode-12 handler: one state step, then the limit check and the torch
// height cycle.
void MakroZustand();
// The step watchdog: 0 right after a line was sent remembers the state and
// the time; a limit in ms while waiting reports error 100 once the state has
// stood unchanged for longer than that.
void MakroStepTimeout(int32_t limit);
// Status-bar panel 6: the running macro (slot and node), or empty.
void ShowMakroStatus(bool clear);
// Cancels a running macro.
void MakroAbbrechen();

// Puts the handler of mode 12 in place.
void InstallMakroExecutor();
// Back to the state at program start (for tests).
void ResetMakro();
// The executor's state number (0 while idle).
int32_t MakroStateNumber();

// Set by the view side while the macro offset dialog exists: the job panel
// then stays behind it.
extern bool g_MakroOffsetDialogOpen;

// Values a macro leaves for the job run.
extern bool g_THCSwitchedOn;          // torch height control switched on by a macro
extern int32_t g_ProbePreviousZeroZ;  // the Z zero point before a probe node moved it
extern int32_t g_ProbeLiftZ;          // the lift height after a probe node
extern int32_t g_MacroLinesSent;      // path lines a macro put into the job's stream
