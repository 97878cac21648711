#include "JobPreviewHooks.h"

namespace {
JobPreviewHooks g_Hooks;
} // namespace

void InstallJobPreviewHooks(const JobPreviewHooks& hooks) { g_Hooks = hooks; }

void RebuildJobPreview()
{
    if (g_Hooks.rebuild)
        g_Hooks.rebuild();
}

void UpdateJobToolButtons()
{
    if (g_Hooks.updateToolButtons)
        g_Hooks.updateToolButtons();
}

int DrawJobPlotStep(int restart) { return g_Hooks.drawStep ? g_Hooks.drawStep(restart) : 0; }

void ShowJobPlotAxes()
{
    if (g_Hooks.showPlotAxes)
        g_Hooks.showPlotAxes();
}

void BeforeJobChange()
{
    if (g_Hooks.beforeJobChange)
        g_Hooks.beforeJobChange();
}
