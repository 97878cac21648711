// Surface digitizing, program mode 15: a touch probe on the spindle is lowered
// at every point of an X/Y grid until the probe input (221) switches, and the Z
// of contact is kept in the unit's grid (MesGrid.h). The window is reached only
// through MessView; the sequence runs without one in tests.
//
// State map (MessStep): set-up and start-up exchange 0-3, idle 10, corner
// teaching 20-23 (through manual mode), run start 40-54, probing cycle 65-83,
// stop 87-89, back to the start height 90-95, row change without meander
// 100-108, leaving 200-203.
#pragma once

#include <QString>
#include <cstdint>

#include "MesGrid.h"

enum MessStep : int32_t {
    MESS_SETUP = 0,
    MESS_START_SEND = 1,
    MESS_START_REPLY = 2,
    MESS_START_DONE = 3,
    MESS_IDLE = 10,
    MESS_CORNER1 = 20,
    MESS_CORNER1_TAKE = 21,
    MESS_CORNER2 = 22,
    MESS_CORNER2_TAKE = 23,
    MESS_RUN = 40,
    MESS_RUN_M0 = 41,
    MESS_RUN_SPEED = 42,
    MESS_RUN_C54 = 43,
    MESS_RUN_M1 = 44,
    MESS_RUN_M1_REPLY = 45,
    MESS_LIFT_REF = 46,
    MESS_LIFT_REF_REPLY = 47,
    MESS_LIFT_REF_MOTION = 48,
    MESS_TO_CORNER = 49,
    MESS_TO_CORNER_REPLY = 50,
    MESS_TO_CORNER_MOTION = 51,
    MESS_TO_START_Z = 52,
    MESS_TO_START_Z_REPLY = 53,
    MESS_TO_START_Z_MOTION = 54,
    MESS_PROBE_CHECK = 65,
    MESS_PROBE_CHECK_REPLY = 66,
    MESS_PROBE_M0 = 67,
    MESS_PROBE_C54 = 68,
    MESS_PROBE_M1 = 69,
    MESS_PROBE_M1_REPLY = 70,
    MESS_PROBE_MOVE = 71,
    MESS_PROBE_CONTACT = 72,
    MESS_PROBE_STOPPED = 73,
    MESS_PROBE_TAKE = 74,
    MESS_RETRACT_M0 = 75,
    MESS_RETRACT_C54 = 76,
    MESS_RETRACT_M1 = 77,
    MESS_RETRACT_M1_REPLY = 78,
    MESS_RETRACT = 79,
    MESS_RETRACT_MOTION = 80,
    MESS_NEXT_POINT = 81,
    MESS_NEXT_POINT_REPLY = 82,
    MESS_NEXT_POINT_MOTION = 83,
    MESS_STOP_BRAKE = 87,
    MESS_STOP_POLL = 88,
    MESS_STOP_POLL_REPLY = 89,
    MESS_RETURN = 90,
    MESS_RETURN_REPLY = 91,
    MESS_RETURN_MOTION = 92,
    MESS_PROBE_CLOSED = 94,
    MESS_RUN_END = 95,
    MESS_ROW_LIFT = 100,
    MESS_ROW_LIFT_REPLY = 101,
    MESS_ROW_LIFT_MOTION = 102,
    MESS_ROW_START = 103,
    MESS_ROW_START_REPLY = 104,
    MESS_ROW_START_MOTION = 105,
    MESS_ROW_DOWN = 106,
    MESS_ROW_DOWN_REPLY = 107,
    MESS_ROW_DOWN_MOTION = 108,
    MESS_LEAVE = 200,
    MESS_LEAVE_C54 = 201,
    MESS_LEAVE_M1 = 202,
    MESS_LEAVE_END = 203,
};

// The window's fields, in micrometres (speeds in micrometres per second); the
// window shows them in the display unit.
enum MessField {
    MESS_FIELD_X_MIN, MESS_FIELD_Y_MIN, MESS_FIELD_X_MAX, MESS_FIELD_Y_MAX,
    MESS_FIELD_X_DIFF, MESS_FIELD_Y_DIFF, MESS_FIELD_Z_REL, MESS_FIELD_Z_INIT, MESS_FIELD_SPEED,
    MESS_FIELD_COUNT,
};

// Button groups the sequence enables and disables.
enum MessButton : unsigned {
    MESS_BTN_START = 1u << 0,
    MESS_BTN_STOP = 1u << 1,
    MESS_BTN_END = 1u << 2,
    MESS_BTN_LOAD = 1u << 3,
    MESS_BTN_SAVE = 1u << 4,      // SpeichBtn1
    MESS_BTN_EXPORT = 1u << 5,    // SpeichBtn2
    MESS_BTN_TRANSFORMS = 1u << 6,  // the five transform buttons
    MESS_BTN_CORNERS = 1u << 7,   // AnfahrBtn1, AnfahrBtn2
};

class MessView {
public:
    virtual ~MessView() = default;
    virtual void SetField(MessField f, int32_t value) = 0;
    virtual int32_t Field(MessField f) const = 0;
    // cbmvorrueck, cbvorrueck, cbkreuz.
    virtual bool Meander() const = 0;
    virtual void SetChecks(bool meander, bool forwardBackward, bool crosswise) = 0;
    virtual void EnableButtons(unsigned buttons, bool enabled) = 0;
    // AbsPosX/Y/Z: axis 0..2, the text as "%6.3f" of the display value.
    virtual void ShowPosition(int axis, const QString& text) = 0;
    // Label11: "done / total".
    virtual void ShowProgress(const QString& text) = 0;
    virtual void SetLed(bool on) = 0;
    // Closes the window with the OK result, when it is still open.
    virtual void Close() = 0;
};


// The handler of mode 15 and the window's buttons.
void MessenZustand();
void MessenStart();
void MessenStop();
void MessenEnde();
void MessenAnfahren(int corner);
void MessenStepTimeout(int32_t ms);
// "done / total" from the window's current fields; 999999999 shows the total as done.
void ShowMessProgress(int32_t done);

// The unit's state, kept between runs of the mode.
int32_t MessenState();
MessGrid& TheMessGrid();
// The view the sequence talks to (tests set their own); the window clears it
// when it goes.
void SetMessView(MessView* view);
MessView* CurrentMessView();
// Whether the window waits to be shown modally; the window's timer clears it.
bool MessFormShowPending();
void ClearMessFormShowPending();

void InstallMessen();
void ResetMessen();
