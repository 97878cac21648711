// Hands a changed zero point (g_ZeroPointChanged, SharedState.h) to the controller.
#pragma once

// Sends a pending zero point. Until the controller link can send it, the change
// stays pending.
void SendPendingZeroPoint();
