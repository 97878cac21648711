// Kept apart from the other helpers: it reads link and window state that the
// link and the tool-selection window own.
#include "UiHelpers.h"

void SyncColletButtons()
{
    SyncColletButtonsFrom(!g_LinkOffline, g_SpindleWasOn, g_ToolSelectionOpen);
}
