// The contour optimiser until it is built: it leaves no optimised job behind.
#include "JobLoader.h"

void RunContourOptimiser() {}
