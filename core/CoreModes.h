// The modes whose work core itself does. Each returns false when the tick ends
// without the work after the tick (the mode pops on the next tick instead).
#pragma once

#include <cstdint>

bool AngleScalingTick();
// Mode 23's steps, which the windows advance: the main window starts the
// measurement (1) and ends it (0); leaving manual mode after jogging to a
// point (1, 3) asks for that point in the view (2, 4), and the view's pick
// answers the step it was picked in (98, the first: 3; 99, the second: 5).
int32_t AngleScalingStep();
void StartAngleScaling();
void EndAngleScaling();
void AnglePointReached();
void AnglePointPicked(int32_t step);
bool NewsTick();
bool BackupTick();
bool FirmwarePromptTick();

// Once-per-run state of the start-up modes, for a fresh start.
void ResetNewsMode();
void ResetBackupMode();
