// The machine's state as the program knows it (core/MachineState.h): the link
// notes what the controller reports and the start-up check finds; a mode or a
// window that learns a fact from its own work (a homing's end, a move that lost
// the reference, a simulated jog, the parameter dialog's options) hands it to
// the link through these, and everyone reads TheMachineState().
#pragma once

#include <cstdint>

// Axis 0..3 is X, Y, Z, U; micrometres.
int32_t MachinePosition(int axis);
void NoteMachinePosition(int axis, int32_t micrometres);
// A homing set the position of the three main axes to zero.
void NoteMainAxesHomed();
void NoteMachineReferenced(bool referenced);
void NoteHomingCompleted(bool completed);
void NoteToolCount(int32_t count);
void NoteMacrosEnabled(bool enabled);
void NoteLengthSensor(bool fitted);
void NoteFourthAxis(bool fitted);
void NoteTangentialTechnology(bool on);
void NoteDosingTechnology(bool on);
// The operator's position window is open.
void NotePositionWindowOpen(bool open);
