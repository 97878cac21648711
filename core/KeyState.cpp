#include "KeyState.h"
#include "ProgramRoot.h"

#include <initializer_list>

KeyState& TheKeyState()
{
    return ProgramRoot::Current().Part<KeyState>();
}

void ClearRunCounters(bool acceptSelectors)
{
    if (!TheKeyState().handwheelPresent)
        return;
    HandwheelBlock& h = TheKeyState().handwheelInput;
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
