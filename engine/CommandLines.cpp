// What all interpreters share: bytes become lines, and "@M" switches the mode.
#include "Engine.h"

#include <cstring>

#include "EngineChannel.h"
#include "EngineCore.h"
#include "EngineInterpreters.h"
#include "EngineLog.h"
#include "EngineReset.h"
#include "StepRing.h"

bool Engine::AssembleLineByte(uint8_t b, char* line, int& length)
{
    // At LINE_KEEP the length stops growing and further bytes overwrite the same place, the CR
    // included. An overlong line is thus cut, not split, and the buffer needs LINE_KEEP + 2 bytes.
    line[length] = static_cast<char>(b);
    if (b != 13) {
        if (length < LINE_KEEP)
            ++length;
        return false;
    }
    // The NUL takes the CR's place for the moment, so the logged text ends without it.
    line[length] = 0;
    EngineLog(line);
    line[length] = 13;
    line[length + 1] = 0;
    return true;
}

void Engine::RunCommandLines(void (Engine::*execute)(const char* line))
{
    // An unfinished line stays in the shared buffer with its length when the ring runs empty, and
    // the next call goes on from there.
    while (CommandAvailable()) {
        if (!AssembleLineByte(ReadCommandByte(), g_CommandLine, g_CommandLineLength))
            continue;
        (this->*execute)(g_CommandLine);
        g_CommandLineLength = 0;
        std::memset(g_CommandLine, 0, sizeof g_CommandLine);
    }
}

namespace {

struct ModeFunctions {
    int mode;
    void (Engine::*enter)();
    void (Engine::*leave)();
};

constexpr ModeFunctions MODES[] = {
    {0, &Engine::EnterSetupMode, &Engine::LeaveSetupMode},
    {1, &Engine::EnterPointMode, &Engine::LeavePointMode},
    {2, &Engine::EnterPathMode, &Engine::LeavePathMode},
    {4, &Engine::EnterFollowMode, &Engine::LeaveFollowMode},
};

const ModeFunctions* FindMode(int mode)
{
    for (const ModeFunctions& m : MODES)
        if (m.mode == mode)
            return &m;
    return nullptr;
}

} // namespace

void Engine::SwitchEngineMode(const char* digits)
{
    const char c = digits[0];
    if (c != '0' && c != '1' && c != '2' && c != '4') {
        EngineError(27);
        return;
    }
    const int mode = AsciiToLong(digits);
    const ModeFunctions* next = FindMode(mode);
    // The test above looks at the first character only; a longer number such as 12 gets past it
    // and is refused here.
    if (!next) {
        EngineError(27);
        return;
    }
    if (IsMoving()) {
        EngineError(28);
        return;
    }
    // Asking for the mode already set is acknowledged without leave and enter, so that mode's
    // state is kept.
    if (mode == EngineMode) {
        PutReplyByte(13);
        return;
    }
    if (mode == 2 && !g_EngineReferenced.load()) {
        EngineError(41);
        return;
    }
    if (mode == 2 && g_LimitBits != 0) {
        EngineError(62);
        return;
    }
    // The old mode is left while EngineMode still names it, and the acknowledging CR is queued
    // before the new mode's enter function can send anything.
    if (const ModeFunctions* current = FindMode(EngineMode))
        (this->*current->leave)();
    PutReplyByte(13);
    EngineMode = mode;
    (this->*next->enter)();
}

// Empty, but the mode table needs both functions, as SwitchEngineMode calls its entries without a
// null check.
void Engine::EnterSetupMode() {}
void Engine::LeaveSetupMode() {}

void Engine::ResetCommandLineState()
{
    g_CommandLineLength = 0;
    std::memset(g_CommandLine, 0, sizeof g_CommandLine);
}
