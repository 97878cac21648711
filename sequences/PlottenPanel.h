// What the job panel shows and offers while a job runs: the texts of its
// labels, its buttons' captions and enabled states. The run writes them; the
// window that shows them reads them.
#pragma once

#include <QString>

class TPlottenPanel {
public:
    struct Button {
        QString caption;
        bool enabled = false;
        bool focused = false;
        bool isDefault = false;
    };

    QString Label1;            // first label: state and hints
    bool Label1LeftAligned = false;
    QString Label2;            // progress
    QString StatusLabel;
    QString FeedLabel;         // "%d%%" of the feed override
    QString SpindleLabel;      // "%d%%" of the spindle override
    bool SpindleControlsEnabled = true;  // caption, percentage, override buttons
    bool SpindleOverrideButtonsEnabled = true;
    Button Stop, Weiter, Neustart;
    bool CBEinzelschritt = false;  // single step
    bool ShowRequest = false;      // the run wants it visible
    bool Visible = false;
};

// The panel of the running job; null while none exists.
extern TPlottenPanel* PlottenPanel;
