#include "LinkState.h"

bool& g_SecondStatusBit1 = g_StatusDrivesFlag;

int32_t g_TransferMode = 0;
int32_t g_ThcInputAssigned = 0;
int32_t g_JobCommandsSent = 0;
