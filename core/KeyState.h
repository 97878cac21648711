// What the key handlers of the sequences, the manual mode and the main
// window's key timer share: the held modifier keys of the controller's keypad
// and the block the USB handwheel form writes. The decoder fills the block;
// everyone else changes it, and the held keys, only through the functions
// below, and reads it through Handwheel().
#pragma once

#include <cstdint>
#include <initializer_list>

// The handwheel's last report. One-shot events are set by the handwheel and
// cleared by whoever consumes them. The decoder (core/HandwheelDecoder.h)
// writes it; what each field holds:
//   present            TheKeyState().handwheelPresent (below)
//   lastReportMs       time of the last handled report (low 32 bits of TheProtocolLog().msClock)
//   mode               0 step mode, 1 continuous mode; previousMode its taken-over copy
//   step               step selector: 0 = 0.01 mm, 1 = 0.1 mm, 2 = 1.0 mm, 3 = the wheel
//                      speed sets the feed; previousStep its taken-over copy
//   axis               0 X, 1 Y, 2 Z, 3 fourth axis; previousAxis its taken-over copy
//   wheelCount[0]      the wheel's counts not yet consumed (entries 1 and 2 stay 0)
//   feedOverrideSteps  feed-override steps not yet consumed
//   spindleOverrideSteps  spindle steps not yet consumed
//   feedOverrideReset  the feed-reset key (feed override back to 100 %)
//   spindleEvent       the spindle key (on/off); the same key raises spindleOverrideReset,
//                      which the job run reads as "spindle override back to 100 %"
//   probeEvent         measure Z with the surface block
//   wheelSpeed         wheel speed in counts per second, -500 .. 500
struct HandwheelBlock {
    uint32_t lastReportMs = 0;
    bool startEvent = false;
    bool stopEvent = false;
    bool homingEvent = false;
    bool gotoZeroEvent = false;
    bool zeroAllEvent = false;
    bool zeroAxisEvent = false;
    bool zeroZEvent = false;
    bool spindleEvent = false;
    bool coolantEvent = false;
    bool probeEvent = false;
    bool jobEvent = false;  // read only by the job run
    int32_t mode = 0, previousMode = 0;
    int32_t step = 0, previousStep = 0;
    int32_t axis = 0, previousAxis = 0;
    int32_t wheelCount[3] = {0, 0, 0};
    int32_t wheelSpeed = 0;  // counts per second
    int32_t feedOverrideSteps = 0;
    int32_t spindleOverrideSteps = 0;
    bool feedOverrideReset = false;
    bool spindleOverrideReset = false;
};

struct KeyState {
    // The "alt" and "shift" key actions are held (set by their key code,
    // cleared by the code + 128 of their release).
    bool altHeld = false;
    bool shiftHeld = false;
    HandwheelBlock handwheelInput;
    bool handwheelPresent = false;
};
// The program's held keys and handwheel block.
KeyState& TheKeyState();

// --- the held modifiers -----------------------------------------------------------------
void SetAltHeld(bool held);
void SetShiftHeld(bool held);
// `raw` presses alt or shift (their action codes) or releases one (the code + 128).
void NoteModifierKey(int32_t raw, int32_t altCode, int32_t shiftCode);
// What the held modifiers add to a key code: 1000 for alt, 2000 for shift.
int32_t HeldModifierOffset();

// --- the handwheel, for those who act on it ---------------------------------------------
const HandwheelBlock& Handwheel();
// A handwheel is there: its form found a device, or the parameter dialog chose a model.
void SetHandwheelPresent(bool present);
// Takes one event: true, and the event cleared, when it was raised.
bool TakeHandwheelEvent(bool HandwheelBlock::*event);
// Raises an event for the next taker (a consumer that hands one on).
void RaiseHandwheelEvent(bool HandwheelBlock::*event);
void DropHandwheelEvents(std::initializer_list<bool HandwheelBlock::*> events);
// The wheel's counts not yet consumed (entry 0; ClearWheelCounts clears all three).
void SetWheelCount(int32_t count);
void ClearWheelCounts();
// The feed or spindle override steps still to be worked off.
void SetOverrideSteps(int32_t HandwheelBlock::*steps, int32_t value);
// A selector's present position becomes its previous one: no change is seen.
enum class HandwheelSelector { Mode, Step, Axis };
void AcceptHandwheelSelector(HandwheelSelector selector);
// Every previous position -1: the next look sees each selector changed.
void ForgetHandwheelSelectors();
// The wheel is taken as standing (a stop, or no report for a while).
void StopHandwheelSpeed();

// Drops the handwheel events that wait (start, stop, homing, the zero and
// switch events, the wheel, feed and spindle counts), so that a press during a
// finished sequence does not start the next one. The zero-Z event, the feed
// reset and the job run's own event stay. With `acceptSelectors` the selectors' present positions become their
// previous ones, so they do not count as a change. Nothing without a handwheel.
void ClearRunCounters(bool acceptSelectors);
