// What the reply parser calls of the windows built on top of the link: the
// position window and the program listing. (A stop when the guard hood opens
// goes to the current mode's record, ModeRegistry.h.) Each subsystem puts its
// entries here when it starts; an empty entry does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

struct LinkHooks {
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
