// The job panel ("Arbeitsprozeß") as the run sees it: what the small window
// beside the main window shows and offers while a job runs (labels, captions,
// enabled states). The run writes these fields and calls Refresh(); the window,
// which ui/ supplies through the views (CreatePanelWindow), shows them and
// steers the run through the operations of JobRun.h. Without a window (tests,
// tools without a display) the run behaves the same; nothing is shown.
#pragma once

#include <QString>

#include "sequences/jobrun/JobRun.h"  // the job run owns its panel

// The window that shows a JobPanel.
class JobPanelView {
public:
    virtual ~JobPanelView() = default;
    // Puts the panel's fields into the controls.
    virtual void Refresh() = 0;
    virtual void Show() = 0;
    virtual bool IsShown() const = 0;
    // Brings the window above the main window.
    virtual void Raise() = 0;
    // True while one of the window's own handlers runs.
    virtual bool InHandler() const = 0;
    // The run is done with the panel: the window lets go of it and frees
    // itself, once its running handler has returned when one runs.
    virtual void Release() = 0;
};

class JobPanel {
public:
    struct Button {
        QString caption;  // empty: the designed or language caption stays
        bool enabled = false;
        bool focused = false;
        bool isDefault = false;
    };

    QString Label1;            // first label: state and hints
    bool Label1LeftAligned = false;
    QString Label2;            // progress
    QString StatusLabel;       // state of the run (Label7)
    QString FeedLabel;         // "%d%%" of the feed override
    QString SpindleLabel;      // "%d%%" of the spindle override
    bool SpindleControlsEnabled = true;  // caption, percentage, override buttons
    bool SpindleOverrideButtonsEnabled = true;
    Button Stop, Weiter, Neustart;
    bool CBEinzelschritt = false;  // single step
    bool ShowRequest = false;      // the run wants it visible ("Wanted"; cleared on close)
    bool Visible = false;
    bool AllowClose = false;       // set by Stop: only then may the window close
    bool CBEinzelschrittEnabled = false;

    // The panel as the run wants it at its start; opens its window when one
    // is installed.
    JobPanel();
    // Lets the window go.
    ~JobPanel();
    JobPanel(const JobPanel&) = delete;
    JobPanel& operator=(const JobPanel&) = delete;

    // Shows the fields in the window.
    void Refresh();
    void Show();
    bool IsShown() const;
    void Raise();
    // True while a handler of the window runs (the run may free the panel
    // then: the window goes once the handler returns).
    bool InHandler() const;
    // The window; null without one.
    JobPanelView* View() const { return m_view; }

private:
    JobPanelView* m_view = nullptr;
};

// The panel of the running job (null while none exists) is the job run's:
// TheJobRun().panel (JobRun.h).
