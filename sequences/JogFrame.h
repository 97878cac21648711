// The frame the two jogging modes share (manual mode, and mode 10 with the
// joystick or the 3D mouse): the watchdog of their waiting states and the
// controller status at the end of their tick.
#pragma once

#include <cstdint>

#include "SequenceSupport.h"

// A waiting state's watchdog. The limit counts from the first call in a
// state; a limit of 0 or below (a sending state) only re-arms it.
struct JogWatchdog {
    StepWatchdog step{-1, 0};
    // True when `state` has lasted longer than `limitMs`.
    bool Expired(int32_t state, int32_t limitMs);
};

// A waiting state's answer (`received`: Controller().Answered() or
// Controller().PositionAnswered()) has come; while it has not, the mode's `watchdog`
// runs with the answer time-out (TOP).
bool JogAnswered(bool received, void (*watchdog)(int32_t limitMs));

// A controller status at the end of a jog mode's tick (not 0): error
// 200 + status. A status that ends the mode (`endsMode`: a limit switch, an
// emergency stop) first sends `stopLine`, then pops the mode and drops the
// machine's reference. True then: the caller resets its state and closes
// its panel.
bool JogStatusEndsMode(int32_t status, bool endsMode, const char* stopLine);
