/*
 * Keeps the collet button states and the rotary axis value in one shared part of the program root.
 * The Note functions record what the windows report; the sync derives the down states from the
 * spindle and notifies the views last, once the states are set.
 */
#include "UiHelpers.h"
#include "ProgramRoot.h"

#include "ParamTable.h"
#include "Views.h"

#include <cmath>
#include <numbers>

ColletButtons& TheColletButtons()
{
    return ProgramRoot::Current().Part<ColletButtons>();
}

void NoteMainColletEnabled(bool enabled) { TheColletButtons().main.enabled = enabled; }
void NoteToolSelectColletDown(bool down) { TheColletButtons().toolSelect.down = down; }

void SyncColletButtonsFrom(bool linkOnline, bool spindleWasOn, bool toolSelectionOpen)
{
    if (!TheColletButtons().main.enabled || !linkOnline)
        return;
    TheColletButtons().main.down = !spindleWasOn;
    if (toolSelectionOpen)
        TheColletButtons().toolSelect.down = !spindleWasOn;
    TheViews().ColletButtonsSynced();
}

void UpdateRotaryCircumference()
{
    if (Param(P_UR) != 0) {
        // RARAD 10000 with X4AN 360 gives 31.4 + 0.5, truncated to 31.
        const double v = Param(P_RARAD) * std::numbers::pi * Param(P_X4AN) / 360000.0 + 0.5;
        TheColletButtons().rotaryAxisValue = static_cast<int32_t>(std::trunc(v));
    }
    if (TheColletButtons().rotaryAxisValue == 0)
        TheColletButtons().rotaryAxisValue = 1000;
}
