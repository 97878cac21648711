// TEMPORARY (not to be landed): definitions until the owners land theirs.
#include "KorvantNeeds.h"

// The globals here are set before main runs, and no function in this file changes them.
bool g_HasReferenceSwitches = false;
bool g_ControllerParamsStored = false;
bool g_TorchHeightControlOn = false;
void CloseWelcomeScreen() {}
int32_t g_ProgramRepeatCount = 0;
int32_t g_StartFromKind = 0;
int32_t g_StartFromValue = 0;
bool g_HwKey555 = false, g_HwKey556 = false;
void PollJobKeys() {}
void CloseJobMessage() {}
void UpdatePlotPanel() {}
// Answers 0 on each call, also after ResetJobPosition, which has no effect.
int32_t GetJobPosition() { return 0; }
void ResetJobPosition() {}
bool JobRunPanelExists() { return false; }
void JobRunPanelStop() {}
bool g_4thAxisReferenced = false;
int32_t g_RehomingCheck = 0;
int32_t g_PosfahrTarget = 0;
void ReferenzKeys() {}
void CloseReferenzMessage() {}
void PosfahrKeys() {}
void ClosePosfahrMessage() {}
void CloseWerkwahlInfo() {}
// Accepts without checking anything, so a caller's branch for a refused file is not taken.
bool AcceptLoadedFile() { return true; }
void ShowPendingLinkError() {}
bool g_FileListLoaded = false;
// Answers 0 whatever g_FileListLoaded says.
int32_t GetFileListMarkedLine() { return 0; }
void ShowContourOptimiserDialog() {}
void ToggleToolEnabled(int) {}
bool g_SpindleWasOn = false;
