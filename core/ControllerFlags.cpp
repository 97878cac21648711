#include "ControllerFlags.h"

bool g_SpindleOn = false;
bool g_CoolantOn = false;
bool g_AuxOutputOn = false;
bool g_SpindleAndCoolant = false;
bool g_LinkTimeoutShown = false;
int32_t g_ControllerSerial = 0;
int32_t g_MakroRequest = 0;
