// The job view's operations until the graphics code provides them: nothing is
// drawn, and a replay ends at once.
#include "JobLoader.h"

void RebuildJobView() {}
void UpdateToolButtons() {}
int DrawJobPreviewStep(int) { return 0; }
void RunContourOptimiser() {}
