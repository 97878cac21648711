// Until the contour optimiser's dialog exists: the dialog does not open.
#include <cstdint>

void ShowContourOptimiserDialog() {}
