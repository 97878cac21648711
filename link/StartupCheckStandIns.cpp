// Until the start-up check keeps them: a controller without reference
// switches, torch height control or stored parameters, and no welcome screen.
#include <cstdint>

bool g_HasReferenceSwitches = false;
bool g_ControllerParamsStored = false;
bool g_TorchHeightControlOn = false;

void CloseWelcomeScreen() {}
