/*
 * Writes single facts into the state shared through TheMachineState(), so that modes and windows
 * need not touch its fields. Reading and writing a position go through the same axis lookup, which
 * returns a pointer into that state.
 */
#include "MachineFacts.h"

#include "core/MachineState.h"

namespace {
// Any other number is the fourth axis, as the modes have always taken it.
int32_t* Axis(int axis)
{
    MachineState& m = TheMachineState();
    switch (axis) {
    case 0: return &m.machinePosX;
    case 1: return &m.machinePosY;
    case 2: return &m.machinePosZ;
    default: return &m.machinePosU;
    }
}
}  // namespace

int32_t MachinePosition(int axis)
{
    return *Axis(axis);
}

// Axis 3 and, say, axis 7 both write machinePosU.
void NoteMachinePosition(int axis, int32_t micrometres)
{
    *Axis(axis) = micrometres;
}

void NoteMainAxesHomed()
{
    MachineState& m = TheMachineState();
    // The fourth axis keeps its position, and machineReferenced and homingCompleted stay as they
    // are: a caller notes those separately.
    m.machinePosX = m.machinePosY = m.machinePosZ = 0;
}

void NoteMachineReferenced(bool referenced) { TheMachineState().machineReferenced = referenced ? 1 : 0; }
void NoteHomingCompleted(bool completed) { TheMachineState().homingCompleted = completed; }
void NoteToolCount(int32_t count) { TheMachineState().toolCount = count; }
void NoteMacrosEnabled(bool enabled) { TheMachineState().macrosEnabled = enabled; }
void NoteLengthSensor(bool fitted) { TheMachineState().hasLengthSensor = fitted; }
void NoteFourthAxis(bool fitted) { TheMachineState().has4thAxis = fitted; }
void NoteTangentialTechnology(bool on) { TheMachineState().techTangentialOn = on; }
void NoteDosingTechnology(bool on) { TheMachineState().techDosingOn = on; }
void NotePositionWindowOpen(bool open) { TheMachineState().posInfoOpen = open; }
