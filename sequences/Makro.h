// The macro executor (program mode 12) as the other sequences and the windows
// reach it. A caller names the slot with RequestMacroProgram and pushes MODE_MACRO;
// the executor runs the slot's command list node by node and pops the mode
// when the list is done, cancelled or stopped by a limit switch.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/ControllerFlags.h"  // RequestMacroProgram: the slot mode 12 runs when pushed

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

struct MakroRun;  // the executor's stepping state (macro/MakroRun.h)

// Program mode 12's state.
class MakroMode {
public:
    MakroMode();
    ~MakroMode();
    MakroMode(const MakroMode&) = delete;
    MakroMode& operator=(const MakroMode&) = delete;

    // The macro offset dialog exists (NoteMakroOffsetDialog): the job panel
    // then stays behind it.
    bool offsetDialogOpen = false;

    // Values a macro leaves for the job run.
    bool thcSwitchedOn = false;       // torch height control switched on by a macro
    int32_t probePreviousZeroZ = 0;   // the Z zero point before a probe node moved it
    int32_t probeLiftZ = 0;           // the lift height after a probe node
    int32_t linesSent = 0;            // path lines a macro put into the job's stream

    MakroRun& run() { return *run_; }

private:
    std::unique_ptr<MakroRun> run_;
};

// The program's macro executor.
MakroMode& TheMakro();

// The view side tells when the macro offset dialog comes and goes.
void NoteMakroOffsetDialog(bool open);
