#include "MachineMessages.h"

bool ShowMachineMessages(bool) { return false; }
