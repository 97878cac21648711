// Until the contour optimiser's dialog and the tool buttons of the job view
// exist: the dialog does not open, and toggling a tool changes nothing.
#include <cstdint>

void ShowContourOptimiserDialog() {}
void ToggleToolEnabled(int) {}
