#include "KeyState.h"

#include <initializer_list>

bool g_AltHeld = false;
bool g_ShiftHeld = false;
HandwheelBlock HandwheelInput;
bool g_HandwheelPresent = false;

void ClearRunCounters(bool acceptSelectors)
{
    if (!g_HandwheelPresent)
        return;
    HandwheelBlock& h = HandwheelInput;
    for (bool* event : {&h.startEvent, &h.stopEvent, &h.homingEvent, &h.gotoZeroEvent, &h.zeroAllEvent,
                        &h.zeroAxisEvent, &h.spindleEvent, &h.spindleOverrideReset, &h.coolantEvent,
                        &h.probeEvent})
        *event = false;
    for (int32_t& count : h.wheelCount)
        count = 0;
    h.feedOverrideSteps = 0;
    h.spindleOverrideSteps = 0;
    if (acceptSelectors) {
        h.previousMode = h.mode;
        h.previousStep = h.step;
        h.previousAxis = h.axis;
    }
}
