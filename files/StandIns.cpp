/*
 * Counts the calls of SetZeroZFromToolLength and ignores both arguments.
 */
#include "StandIns.h"

#include "core/ParamTable.h"
#include "core/ProtocolLog.h"

int g_SetZeroZRequests = 0;
void SetZeroZFromToolLength(int, int) { ++g_SetZeroZRequests; }
