/*
 * Looks the window table up in the current ProgramRoot.
 */
#include "UiForms.h"

#include "core/ProgramRoot.h"

UiForms& TheForms() { return ProgramRoot::Current().Part<UiForms>(); }
