#include "SequenceKeys.h"

#include "core/KeyState.h"
#include "core/ParamTable.h"
#include "files/KeyFiles.h"
#include "link/MessageQueue.h"

namespace {

constexpr int KEY_ALT = 0, KEY_SHIFT = 1, KEY_STOP = 3, KEY_ESC = 37;
constexpr int KEY_RELEASED = 128;

} // namespace

int32_t TakeSequenceKey()
{
    if (!MessageAvailable())
        return 0;
    const int32_t raw = PopMessage();
    const int32_t key = raw + (TheKeyState().altHeld ? 1000 : 0) + (TheKeyState().shiftHeld ? 2000 : 0);
    if (raw == TheKeyAssignments().actionTable[KEY_ALT])
        TheKeyState().altHeld = true;
    else if (raw == TheKeyAssignments().actionTable[KEY_ALT] + KEY_RELEASED)
        TheKeyState().altHeld = false;
    if (raw == TheKeyAssignments().actionTable[KEY_SHIFT])
        TheKeyState().shiftHeld = true;
    else if (raw == TheKeyAssignments().actionTable[KEY_SHIFT] + KEY_RELEASED)
        TheKeyState().shiftHeld = false;
    return key;
}

bool IsSequenceStopKey(int32_t key)
{
    return key != 0 && (key == TheKeyAssignments().actionTable[KEY_STOP] || key == TheKeyAssignments().actionTable[KEY_ESC]);
}

bool TakeHandwheelStop()
{
    if (!Param(P_HANDRAD) || !TheKeyState().handwheelPresent || !TheKeyState().handwheelInput.stopEvent)
        return false;
    TheKeyState().handwheelInput.stopEvent = false;
    return true;
}
