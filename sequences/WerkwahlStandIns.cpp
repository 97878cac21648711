// Until the tool-change sequence exists: ending it only takes its mode off the stack.
#include "Werkwahl.h"

#include "core/ProgramMode.h"

void WerkwahlEnde()
{
    if (Zustand(ZUSTAND_REQUEST) == MODE_TOOL_CHANGE)
        Zustand(ZUSTAND_POP);
}
