// Until the macro executor exists: mode 12 reports the macro it was asked for
// as not run and pops at once, so that a sequence that pushed it goes on.
#include "Makro.h"

#include "sequences/jobrun/JobRun.h"
#include "core/ModeRegistry.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"

void MakroAbbrechen() {}

void InstallMakroExecutor()
{
    ModeFlags flags;
    flags.pollsRemote = true;
    flags.operation = true;
    ModeRecord record(
        MODE_MACRO, "macro", flags,
        ModeHandler([] {
            ProtocolLogF("Macro %d not run: no macro executor", int(g_MakroRequest));
            Zustand(ZUSTAND_POP);
        }),
        [](StopCause cause) {
            // A macro serves the mode below it: a stop ends that mode's work.
            if (cause == StopCause::Remote) {
                SendStopMessage();
                return;
            }
            MakroAbbrechen();
            StopModeBelow(cause);
        });
    // The keys of a job run go on reaching it while one of its macros runs.
    record.keys = [](KeyPath) {
        if (Zustand(ZUSTAND_REQLAST) == MODE_JOB_RUN)
            PollJobKeys();
    };
    record.remote = RemoteRole::Stoppable;
    RegisterMode(std::move(record));
}
