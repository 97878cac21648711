// Until the tool-change sequence exists: ending it only takes its mode off the
// stack, and it has no message window to show.
#include "Werkwahl.h"

#include "core/ProgramMode.h"

void WerkwahlEnde()
{
    if (Zustand(ZUSTAND_REQUEST) == MODE_TOOL_CHANGE)
        Zustand(ZUSTAND_POP);
}

void CloseWerkwahlInfo() {}
