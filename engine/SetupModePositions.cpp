// The commanded positions live with setup mode until the moving modes take them over.
#include "PointMode.h"

int32_t g_AxisSteps[4] = {0, 0, 0, 0};
int32_t g_AxisUnits[4] = {0, 0, 0, 0};
int32_t g_ReferenceDeviation[4] = {0, 0, 0, 0};
