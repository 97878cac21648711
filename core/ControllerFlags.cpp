#include "ControllerFlags.h"

#include "ProgramRoot.h"

OutputSwitches& TheOutputSwitches() { return ProgramRoot::Current().Part<OutputSwitches>(); }

MacroRequest& TheMacroRequest() { return ProgramRoot::Current().Part<MacroRequest>(); }
