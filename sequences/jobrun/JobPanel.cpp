/*
 * Carries the run's panel requests to a window that the installed views supply. Every forwarding
 * method checks the view pointer, so without a window each does nothing or answers false.
 */
#include "sequences/jobrun/JobPanel.h"

#include "core/MachineState.h"
#include "core/Texts.h"
#include "job/RunCursor.h"
#include "sequences/jobrun/JobRun.h"
#include "core/Views.h"

JobPanel::JobPanel()
{
    // Printer mode wins over single step: with both set, the single-step box keeps its defaults,
    // off and disabled.
    if (TheMachineState().printMode3D) {
        Weiter.caption = GetText(3, 47);
        Weiter.enabled = true;
        Stop.caption = GetText(3, 3);
        SpindleOverrideButtonsEnabled = false;
    } else if (TheRunCursor().singleStep) {
        CBEinzelschritt = true;
        CBEinzelschrittEnabled = true;
    }
    Stop.enabled = true;
    m_view = TheViews().CreatePanelWindow(*this);  // shows the fields as they are
}

JobPanel::~JobPanel()
{
    if (m_view)
        m_view->Release();
}

void JobPanel::Refresh()
{
    if (m_view)
        m_view->Refresh();
}

void JobPanel::Show()
{
    if (m_view)
        m_view->Show();
}

bool JobPanel::IsShown() const { return m_view && m_view->IsShown(); }

void JobPanel::Raise()
{
    if (m_view)
        m_view->Raise();
}

bool JobPanel::InHandler() const { return m_view && m_view->InHandler(); }
