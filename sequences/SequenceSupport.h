// Small pieces every motion sequence uses: the millisecond clock, the
// limit-switch statuses and the step watchdog.
#pragma once

#include <cstdint>

#include "link/Conversation.h"  // every line goes out through Controller()

// TheProtocolLog().msClock as the unsigned clock the sequences compare against.
uint32_t SequenceNow();
// More than `ms` milliseconds have passed since `since`.
bool SequenceElapsed(uint32_t since, uint32_t ms);
// Controller statuses 32 to 39, 62, 63 and 14: a limit switch or an emergency stop.
bool IsLimitOrEmergencyStop(int32_t status);

// A sequence's step watchdog: the time limit counts from the first tick
// spent waiting in a state.
struct StepWatchdog {
    int32_t state = 0;
    uint32_t tick = 0;
    // Remembers `current` and now.
    void Arm(int32_t current);
    // True when `current` is the remembered state and more than `limit` ms
    // passed since it was remembered; a new state is remembered instead.
    bool Expired(int32_t current, int32_t limit);
};
