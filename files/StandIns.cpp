#include "StandIns.h"

#include "core/ParamTable.h"
#include "core/ProtocolLog.h"

int g_LanguageIndex = 0;
void SetLanguageIndex(int index) { g_LanguageIndex = index; }

int g_SetZeroZRequests = 0;
void SetZeroZFromToolLength(int, int) { ++g_SetZeroZRequests; }

void RequestControllerParameterStore() {}
