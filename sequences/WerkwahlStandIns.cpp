// Until the tool-change sequence exists: a request to it (measure the tool in
// the spindle, check the spindle is empty, laser Z measuring) is logged as not
// run and mode 13 pops at once, so that the sequence that pushed it goes on;
// ending it only takes its mode off the stack, and it has no message window.
#include "Werkwahl.h"

#include "core/ModeRegistry.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "sequences/jobrun/JobRun.h"

extern int32_t g_WerkzeugRequest;

void WerkwahlEnde()
{
    if (Zustand(ZUSTAND_REQUEST) == MODE_TOOL_CHANGE)
        Zustand(ZUSTAND_POP);
}

void WerkwahlStop() { WerkwahlEnde(); }

// Without a tool-change sequence the tool in the spindle stays the current one.
int32_t GetWerkwahlTool() { return GetCurrentTool(); }

void CloseWerkwahlInfo() {}

void InstallWerkwahl()
{
    ModeFlags flags;
    flags.pollsRemote = true;
    flags.operation = true;
    flags.waitsOnHoming = true;
    ModeRecord record(
        MODE_TOOL_CHANGE, "tool change", flags,
        ModeHandler([] {
            ProtocolLogF("Tool change request %d not run: no tool-change sequence", int(g_WerkzeugRequest));
            g_WerkzeugRequest = 0;
            WerkwahlEnde();
        }),
        [](StopCause cause) {
            if (cause == StopCause::Remote)
                SendStopMessage();
            else
                WerkwahlEnde();
        });
    record.remote = RemoteRole::Stoppable;
    RegisterMode(std::move(record));
}
