// The USB handwheel's input as its decoder leaves it: one static record that
// manual mode, the key timer and the sequences' key handlers read and whose
// one-shot events (1 = pending) they clear when they act on them.
#pragma once

#include <cstdint>

struct THandwheelInput {
    uint8_t present = 0;      // a handwheel of the selected model is checked out
    uint32_t reportTime = 0;  // g_MsClock of the last report
    int32_t startEvent = 0;
    int32_t stopEvent = 0;
    int32_t mode = 0;
    int32_t prevMode = 0;
    int32_t stepSelector = 0;
    int32_t prevStepSelector = 0;
    int32_t axisSelector = 0;
    int32_t prevAxisSelector = 0;
    int32_t wheelCount = 0;
    int32_t feedCount = 0;
    int32_t spindleCount = 0;
    int32_t gotoZeroEvent = 0;
    int32_t zeroAllEvent = 0;
    int32_t zeroAxisEvent = 0;
    int32_t feedResetEvent = 0;
    int32_t spindleEvent = 0;
    int32_t homingEvent = 0;
    int32_t coolantEvent = 0;
    int32_t zeroZEvent = 0;
    int32_t surfaceBlockEvent = 0;
    int32_t wheelSpeed = 0;  // counts per second, -500..500
};

extern THandwheelInput HandwheelInput;
