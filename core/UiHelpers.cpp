#include "UiHelpers.h"

#include "ParamTable.h"
#include "Views.h"

#include <cmath>
#include <numbers>

ColletButtonState g_MainColletButton;
ColletButtonState g_ToolSelectColletButton;
int32_t g_RotaryAxisValue = 0;

void SyncColletButtonsFrom(bool linkOnline, bool spindleWasOn, bool toolSelectionOpen)
{
    if (!g_MainColletButton.enabled || !linkOnline)
        return;
    g_MainColletButton.down = !spindleWasOn;
    if (toolSelectionOpen)
        g_ToolSelectColletButton.down = !spindleWasOn;
    TheViews().ColletButtonsSynced();
}

void UpdateRotaryCircumference()
{
    if (Param(P_UR) != 0) {
        const double v = Param(P_RARAD) * std::numbers::pi * Param(P_X4AN) / 360000.0 + 0.5;
        g_RotaryAxisValue = static_cast<int32_t>(std::trunc(v));
    }
    if (g_RotaryAxisValue == 0)
        g_RotaryAxisValue = 1000;
}
