// The modes whose work core itself does. Each returns false when the tick ends
// without the work after the tick (the mode pops on the next tick instead).
#pragma once

bool AngleScalingTick();
bool NewsTick();
bool BackupTick();
bool FirmwarePromptTick();

// Once-per-run state of the start-up modes, for a fresh start.
void ResetNewsMode();
void ResetBackupMode();
