/*
 * Both accessors return the part held by the current ProgramRoot.
 */
#include "MachineState.h"

#include "ProgramRoot.h"

MachineState& TheMachineState() { return ProgramRoot::Current().Part<MachineState>(); }

PositionMove& ThePositionMove() { return ProgramRoot::Current().Part<PositionMove>(); }
