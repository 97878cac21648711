/*
 * Holds the keypad's modifier keys and the handwheel block as one KeyState in the current
 * ProgramRoot, fetched anew at each call. Events and counts stay in the block until a consumer
 * takes or drops them, so a press is acted on once. Selectors work differently: a change shows as
 * a difference between the present and the previous position, and accepting it makes the two
 * equal.
 */
#include "KeyState.h"
#include "ProgramRoot.h"

KeyState& TheKeyState()
{
    return ProgramRoot::Current().Part<KeyState>();
}

void ClearRunCounters(bool acceptSelectors)
{
    // Without a handwheel the selectors are not accepted either, whatever acceptSelectors says.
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

void SetAltHeld(bool held) { TheKeyState().altHeld = held; }

void SetShiftHeld(bool held) { TheKeyState().shiftHeld = held; }

// Codes that match neither key change nothing. With altCode 56, raw 56 sets altHeld and raw 184
// (56 + 128) clears it.
void NoteModifierKey(int32_t raw, int32_t altCode, int32_t shiftCode)
{
    constexpr int32_t kRelease = 128;
    if (raw == altCode)
        TheKeyState().altHeld = true;
    else if (raw == altCode + kRelease)
        TheKeyState().altHeld = false;
    if (raw == shiftCode)
        TheKeyState().shiftHeld = true;
    else if (raw == shiftCode + kRelease)
        TheKeyState().shiftHeld = false;
}

// The two parts add up, so alt and shift held together give 3000 and each combination has its own
// offset.
int32_t HeldModifierOffset() { return (TheKeyState().altHeld ? 1000 : 0) + (TheKeyState().shiftHeld ? 2000 : 0); }

const HandwheelBlock& Handwheel() { return TheKeyState().handwheelInput; }

void SetHandwheelPresent(bool present) { TheKeyState().handwheelPresent = present; }

// The member pointer picks the flag, so one function serves every bool of the block. The first
// taker clears it; a second one gets false unless the event is raised again.
bool TakeHandwheelEvent(bool HandwheelBlock::*event)
{
    bool& raised = TheKeyState().handwheelInput.*event;
    const bool was = raised;
    raised = false;
    return was;
}

void RaiseHandwheelEvent(bool HandwheelBlock::*event) { TheKeyState().handwheelInput.*event = true; }

void DropHandwheelEvents(std::initializer_list<bool HandwheelBlock::*> events)
{
    for (bool HandwheelBlock::*event : events)
        TheKeyState().handwheelInput.*event = false;
}

// Replaces the count and does not add to it, so a consumer that used part of the counts stores the
// rest.
void SetWheelCount(int32_t count) { TheKeyState().handwheelInput.wheelCount[0] = count; }

void ClearWheelCounts()
{
    for (int32_t& count : TheKeyState().handwheelInput.wheelCount)
        count = 0;
}

void SetOverrideSteps(int32_t HandwheelBlock::*steps, int32_t value) { TheKeyState().handwheelInput.*steps = value; }

void AcceptHandwheelSelector(HandwheelSelector selector)
{
    HandwheelBlock& h = TheKeyState().handwheelInput;
    switch (selector) {
    case HandwheelSelector::Mode: h.previousMode = h.mode; break;
    case HandwheelSelector::Step: h.previousStep = h.step; break;
    case HandwheelSelector::Axis: h.previousAxis = h.axis; break;
    }
}

void ForgetHandwheelSelectors()
{
    HandwheelBlock& h = TheKeyState().handwheelInput;
    // -1 is no selector position, so each comparison with the present one differs, even if the
    // selector has not moved.
    h.previousMode = h.previousStep = h.previousAxis = -1;
}

void StopHandwheelSpeed() { TheKeyState().handwheelInput.wheelSpeed = 0; }
