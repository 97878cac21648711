// Names of the sequences, the link and other windows that the operation
// commands, the key timer and the display timers call.
#pragma once

#include <cstdint>

#include "link/ControllerIdentity.h"
#include "link/WelcomeScreen.h"
#include "sequences/Homing.h"
#include "sequences/jobrun/JobRun.h"
#include "sequences/MoveToPosition.h"
#include "sequences/Werkwahl.h"

// Program listing (the loaded flag: TheFileListState(), FileList.h).
int32_t GetFileListMarkedLine();

// Contour optimiser.
void ShowContourOptimiserDialog();
// Tool buttons of the job view.
void ToggleToolEnabled(int tool);
