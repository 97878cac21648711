// Names of the sequences, the link and other windows that the operation
// commands, the key timer and the display timers call.
#pragma once

#include <cstdint>

#include "link/ControllerIdentity.h"
#include "link/WelcomeScreen.h"
#include "sequences/Homing.h"
#include "sequences/MoveToPosition.h"
#include "sequences/Werkwahl.h"

// Controller link and start-up check.
extern bool g_ControllerParamsStored;

// Job run.
extern int32_t g_ProgramRepeatCount;
extern int32_t g_StartFromKind;
extern int32_t g_StartFromValue;
extern bool g_HwKey555, g_HwKey556;
void PollJobKeys();
void CloseJobMessage();
void UpdatePlotPanel();
int32_t GetJobPosition();
void ResetJobPosition();

// Program listing.
extern bool g_FileListLoaded;
int32_t GetFileListMarkedLine();

// Contour optimiser.
void ShowContourOptimiserDialog();
// Tool buttons of the job view.
void ToggleToolEnabled(int tool);
