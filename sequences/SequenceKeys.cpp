/*
 * Turns queued controller messages into key values and detects stop requests from keys or
 * handwheel.
 */
#include "SequenceKeys.h"

#include "core/KeyState.h"
#include "core/ParamTable.h"
#include "files/KeyFiles.h"
#include "link/MessageQueue.h"

namespace {

constexpr int KEY_ALT = 0, KEY_SHIFT = 1, KEY_STOP = 3, KEY_ESC = 37;

} // namespace

int32_t TakeSequenceKey()
{
    if (!MessageAvailable())
        return 0;
    const int32_t raw = PopMessage();
    // Taken before NoteModifierKey changes the modifiers, so pressing shift does not add shift's
    // own offset.
    const int32_t key = raw + HeldModifierOffset();
    NoteModifierKey(raw, TheKeyAssignments().actionTable[KEY_ALT], TheKeyAssignments().actionTable[KEY_SHIFT]);
    return key;
}

bool IsSequenceStopKey(int32_t key)
{
    // Key 0 means nothing waited, so it must not match a table entry of 0.
    return key != 0 && (key == TheKeyAssignments().actionTable[KEY_STOP] || key == TheKeyAssignments().actionTable[KEY_ESC]);
}

bool TakeHandwheelStop()
{
    if (!Param(P_HANDRAD) || !TheKeyState().handwheelPresent)
        return false;
    return TakeHandwheelEvent(&HandwheelBlock::stopEvent);
}
