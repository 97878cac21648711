/*
 * Gives read-only access to the spindle tool of the current ProgramRoot.
 */
#include "SpindleTool.h"
#include "ProgramRoot.h"

const SpindleTool& TheSpindleTool() { return ProgramRoot::Current().Part<SpindleTool>(); }
