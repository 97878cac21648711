/*
 * Both records are parts of the current program root, so all callers there share them.
 */
#include "ControllerFlags.h"

#include "ProgramRoot.h"

OutputSwitches& TheOutputSwitches() { return ProgramRoot::Current().Part<OutputSwitches>(); }

MacroRequest& TheMacroRequest() { return ProgramRoot::Current().Part<MacroRequest>(); }

void RequestMacroProgram(int32_t program) { TheMacroRequest().program = program; }
