// The zero point's pending change: whoever moves the zero point marks it, and
// the main tick hands it to the controller once.
#pragma once

// The zero point (or the machine position it is measured from) has changed.
void MarkZeroPointChanged();
// Whether a change waits to be handed on.
bool ZeroPointChangePending();
// Drops a pending change unsent (a test's fresh start).
void ForgetZeroPointChange();

// When the zero point changed: asks the command sequencer to send it (link up,
// controller family 2 to 4) and refreshes the open position window.
void SendPendingZeroPoint();
