// Command bytes from the host into the built-in engine: '@' lines go to the
// immediate interpreter, the rest to the interpreter of the current mode. The
// engine is opened once; each run feeds its bytes as the host does and runs
// cycles itself besides the engine's own timer, under the same cycle lock.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "FuzzSupport.h"
#include "engine/EngineChannel.h"
#include "engine/EngineCore.h"
#include "engine/EngineInterpreters.h"
#include "engine/EngineParams.h"
#include "engine/StepRing.h"
#include "Engine.h"

namespace {
constexpr int kMaxCycles = 2000;

void OpenEngineOnce()
{
    static bool open = false;
    if (open)
        return;
    open = true;
    FuzzEnvironment();
    const std::string dir = FuzzHome().toStdString();
    // The engine refuses parameter files shorter than 1,799 bytes.
    if (FILE* f = std::fopen((dir + "/DRALBEX.SYS").c_str(), "w")) {
        for (int i = 0; i < 40; ++i)
            std::fputs("* engine parameters of the fuzz runs, defaults throughout ----------\n", f);
        std::fclose(f);
    }
    SetEngineWorkDir(dir);
    RestoreEngineParamDefaults();
    dx_comm_open();
}

void Cycle()
{
    std::lock_guard hold(EngineCycleLock());
    EngineCycle();
}

void DrainReplies()
{
    while (dx_comm_avail())
        dx_comm_getc();
}

// Back to setup mode with nothing queued. The axis positions stay where the runs
// before left them, as they do on a machine: a finding may need those runs, and
// its input alone may then pass; rebuild the state in front of it by hand.
void ResetEngine()
{
    LeavePointMode();
    LeavePathMode();
    LeaveFollowMode();
    ProcessEngine().EngineMode = 0;
    DiscardSteps();
    while (CommandAvailable())
        ReadCommandByte();
    while (ImmediateAvailable())
        ReadImmediateByte();
    ProcessEngine().g_ImmediateLineReady = false;
    ProcessEngine().g_ImmediateLength = 0;
    ProcessEngine().g_CommandLineLength = 0;
    std::memset(ProcessEngine().g_CommandLine, 0, sizeof ProcessEngine().g_CommandLine);
    DrainReplies();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OpenEngineOnce();
    {
        std::lock_guard hold(EngineCycleLock());
        ResetEngine();
        // The first byte: whether the machine counts as referenced (path mode needs it).
        ProcessEngine().g_EngineReferenced.store(size && (data[0] & 1));
    }
    for (size_t i = 1; i < size; ++i) {
        dx_comm_putc(static_cast<char>(data[i]));
        // The host waits while the engine throttles; the engine works the ring down.
        for (int n = 0; ChannelThrottled() && n < kMaxCycles; ++n) {
            Cycle();
            DrainReplies();
        }
    }
    dx_comm_putc('\r');
    for (int n = 0; n < kMaxCycles && (CommandAvailable() || ImmediateAvailable()); ++n) {
        Cycle();
        DrainReplies();
    }
    std::lock_guard hold(EngineCycleLock());
    ResetEngine();
    return 0;
}
