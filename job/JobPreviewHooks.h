// What the job loader asks of the job's views (the preview lists, the flat
// plot, the tool buttons). The view side installs its operations at start-up;
// the loader runs without them, and then nothing is drawn.
#pragma once

struct JobPreviewHooks {
    void (*rebuild)() = nullptr;              // preview lists and the plot frame
    void (*updateToolButtons)() = nullptr;    // the looks of the tool buttons
    int (*drawStep)(int restart) = nullptr;   // one plot step; 0 when the job is drawn
    void (*showPlotAxes)() = nullptr;         // the plot window's axes onto the plot
    void (*beforeJobChange)() = nullptr;      // the job is about to change or go
};

void InstallJobPreviewHooks(const JobPreviewHooks& hooks);

// The loader's calls; each does nothing (a step returns 0) while no view is installed.
void RebuildJobPreview();
void UpdateJobToolButtons();
int DrawJobPlotStep(int restart);
void ShowJobPlotAxes();
// Called by whatever replaces, takes or clears a thread's job, before it does:
// a preview build that reads the job stops first. Any thread may call it.
void BeforeJobChange();
// The same for a change of `job`: only a thread's own job can be in view.
struct JobModel;
void BeforeJobChange(const JobModel& job);
