// Until the command sequencer keeps it: the collet output as last switched,
// which nobody has switched yet.
#include "core/UiHelpers.h"

bool g_SpindleWasOn = false;
