// The row of tool buttons: which tools the job uses, in which colour, and
// which are switched off; and the view without a job.
#include "JobView.h"
#include "job/ImportContext.h"

#include "job/JobImport.h"
#include "job/JobLoader.h"
#include "core/MachineState.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ProgramMode.h"

namespace {
const QColor kButtonFace(240, 240, 240);
const QColor kGrey(128, 128, 128);

void Notify(JobViewChange what)
{
    if (TheJobPreview().notify)
        TheJobPreview().notify(what);
}
} // namespace

void UpdateToolButtons()
{
    JobViewState& v = TheJobPreview().view;
    for (int i = 1; i <= 10; ++i) {
        // Button i shows tool toolPage + i, so with toolPage 10 the third button stands for tool
        // 13.
        const int n = v.toolPage + i;
        ToolButtonLook& l = v.buttons[i];
        const bool used = n >= 1 && n < JOB_TOOL_FLAGS && ToolUsedInJob[n];
        // The switches lie in consecutive parameters from P_WA1, tool n at P_WA1 + n - 1, for
        // tools 1 to 30. A used tool above 30 therefore gets the switched-off look.
        const bool enabled = n >= 1 && n <= 30 && Param(P_WA1 + n - 1) != 0;
        if (!used)
            l = {kButtonFace, Qt::black, 0, true};
        else if (enabled)
            l = {ToolColor(n), kButtonFace, 0, true};
        else
            l = {kButtonFace, ToolColor(n), 2, true};
    }
    v.buttons[TOOL_BUTTON_LEERWEGE] =
        v.idlePaths ? ToolButtonLook{kGrey, Qt::black, 0, true} : ToolButtonLook{kButtonFace, kGrey, 2, true};
    v.buttons[TOOL_BUTTON_WERK0] = v.tool0
                                       ? ToolButtonLook{kGrey, Qt::black, 0, v.werk0Enabled}
                                       : ToolButtonLook{kButtonFace, kGrey, 2, v.werk0Enabled};
    Notify(JVC_TOOL_BUTTONS);
}

// Only the colours go back to neutral; each button keeps its enabled flag, unlike in
// ResetJobViewState, which enables them all.
void ClearToolButtons()
{
    for (ToolButtonLook& l : TheJobPreview().view.buttons)
        l = {kButtonFace, Qt::black, 0, l.enabled};
    Notify(JVC_TOOL_BUTTONS);
}

// Any nonzero switch becomes 0 and 0 becomes 1. A tool number out of range changes no parameter,
// but the buttons and plot are still refreshed.
void ToggleToolEnabled(int n)
{
    if (n >= 1 && n <= TheMachineState().toolCount && n <= 30) {
        const int index = P_WA1 + n - 1;
        // Read before the write, because the change log needs the old value.
        const int32_t old = Param(index);
        const int32_t now = old != 0 ? 0 : 1;
        LogParameterChange(index, old, now);
        ChangeSettings().Value(index, now);
        TheJobPreview().view.drawFlag[n] = uint8_t(now);
        ChangeSettings().Send(index);
    }
    UpdateToolButtons();
    ApplyPlotWindow(0);
    if (TheJobPreview().view.rebuildWanted) {
        // Cleared before the call, so a request raised during the rebuild is not lost.
        TheJobPreview().view.rebuildWanted = false;
        RebuildJobView();
    }
}

void CloseJob()
{
    // A running view build is cancelled first, while the job is still loaded.
    CancelJobViewBuild();
    CloseLoadedJob();
    Notify(JVC_CLOSE_JOB);
}

// Puts the view and mouse state back to their start values but leaves the plot and the notify
// callback in place, and sends no notification itself.
void ResetJobViewState()
{
    TheJobPreview().view = JobViewState{};
    TheJobPreview().view.all.Reset();
    TheJobPreview().view.penDown.Reset();
    TheJobPreview().view.firstCopy.Reset();
    TheJobPreview().view.graphicsInterval = 40;
    for (ToolButtonLook& l : TheJobPreview().view.buttons)
        l = {kButtonFace, Qt::black, 0, true};
    TheJobPreview().idlePathsDrawn = false;
    TheJobPreview().listsReady = false;
    TheJobPreview().mouse = PreviewMouseState{};
}
