// Hands a changed zero point (g_ZeroPointChanged, SharedState.h) to the controller.
#pragma once

// When the zero point changed: asks the command sequencer to send it (link up,
// controller family 2 to 4) and refreshes the open position window.
void SendPendingZeroPoint();
