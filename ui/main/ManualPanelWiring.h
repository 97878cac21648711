// What the manual panel asks of the windows around it, answered by the main
// window: the measuring device (pilot laser, camera view), teach-in, the
// two-point measurement's device flags and the view after a zero point.
#pragma once

class TKorvant;

void WireManualPanelHooks(TKorvant& form);
