// Until the macro executor exists: mode 12 reports the macro it was asked for
// as not run and pops at once, so that a sequence that pushed it goes on.
#include "Makro.h"

#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"

void MakroAbbrechen() {}

void InstallMakroExecutor()
{
    RegisterModeHandler(MODE_MACRO, [] {
        ProtocolLogF("Macro %d not run: no macro executor", int(g_MakroRequest));
        Zustand(ZUSTAND_POP);
    });
}
