// The job panel as plain state until its window exists: the run fills it and
// nothing draws it.
#include "PlottenPanel.h"

TPlottenPanel* PlottenPanel = nullptr;
