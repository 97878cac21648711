#include "ServiceAccess.h"

int32_t g_ServiceMode = 0;
uint8_t g_ServiceUnlocked = 0;
