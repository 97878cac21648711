// The special functions until their windows exist: no test window is ever
// open, so there is nothing to free.
#include "SonderFunctions.h"

int32_t g_SonderFunction = 0;

void SonderCloseFinishedForms() {}
