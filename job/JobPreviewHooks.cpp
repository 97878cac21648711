/*
 * Forwards the job code's requests to the views through one shared table of callbacks. A null
 * callback is skipped, and a plot step then returns 0, meaning that nothing is left to draw.
 */
#include "JobPreviewHooks.h"

namespace {
// Installed once at start-up, before any thread reads them.
JobPreviewHooks& Hooks()
{
    static JobPreviewHooks hooks;
    return hooks;
}
} // namespace

// Replaces the whole table, so a callback left null is switched off.
void InstallJobPreviewHooks(const JobPreviewHooks& hooks) { Hooks() = hooks; }

void RebuildJobPreview()
{
    if (Hooks().rebuild)
        Hooks().rebuild();
}

void UpdateJobToolButtons()
{
    if (Hooks().updateToolButtons)
        Hooks().updateToolButtons();
}

int DrawJobPlotStep(int restart) { return Hooks().drawStep ? Hooks().drawStep(restart) : 0; }

void ShowJobPlotAxes()
{
    if (Hooks().showPlotAxes)
        Hooks().showPlotAxes();
}

void BeforeJobChange()
{
    if (Hooks().beforeJobChange)
        Hooks().beforeJobChange();
}
