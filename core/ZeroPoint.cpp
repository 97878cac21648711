#include "ZeroPoint.h"

void SendPendingZeroPoint() {}
