// What the reply parser calls of the sequences built on top of the link: the
// stop requests when the guard hood opens, the position window and the program
// listing. Each subsystem puts its entries here when it starts; an empty entry
// does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

struct LinkHooks {
    std::function<void()> CancelJob;           // job run
    std::function<void()> StopReferenzfahrt;   // homing
    std::function<void()> StopPosfahr;         // move to position
    std::function<void()> WerkwahlStop;        // tool change
    std::function<void(int)> ToggleOutput;     // manual: 0 switches the outputs off
    std::function<void()> StopMan;             // manual
    std::function<void(int)> SonderStop;       // special functions
    std::function<void()> MessenStop;          // digitizing
    std::function<void(int axis, int32_t value)> PosInfoUpdate;
    std::function<void(int32_t line)> ShowFileListLine;
};

extern LinkHooks g_LinkHooks;

template <typename F, typename... Args>
void CallHook(const F& f, Args&&... args)
{
    if (f)
        f(std::forward<Args>(args)...);
}
