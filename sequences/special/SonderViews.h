// What the special functions' windows show and what their buttons call. The
// sequencer fills a plain model per window; a view (ui/tests) draws the model,
// is told when it changed, and passes the operator's actions to the setters
// below. Without views installed the sequencer runs the same with models only.
#pragma once

#include <QString>
#include <functional>
#include <memory>

// One window as the sequencer drives it.
class SonderWindow {
public:
    virtual ~SonderWindow() = default;
    // Shows the window modally; returns once it has closed.
    virtual void ShowModal() = 0;
    // Ends the modal loop with result 1 (nothing when it is not running).
    virtual void EndModal() = 0;
    // The model changed.
    virtual void Refresh() = 0;
};

// --- controller status window --------------------------------------------------

constexpr int kOperatingCounters = 8;  // 900..907

struct StatusWindowModel {
    QString Label6;   // firmware version
    QString Label7;   // firmware date
    QString Label8;   // controller number
    QString Label17;  // program version
    QString Label18;  // program date
    QString Label22;  // size of the operating log
    QString Label1;   // machine run time (hidden row)
    QString Label12;  // spindle run time (hidden row)
    QString Label13;  // buffer under-runs (hidden row)
    QString Label20;  // soft-PLC state (hidden row)
    // By counter: index n is total 900 + n and session 1900 + n.
    QString total[kOperatingCounters];
    QString session[kOperatingCounters];
    // The counter editors: shown while `editing`, for total 900 + editCounter.
    bool editing = false;
    int editCounter = 0;
    QString editHour, editMin, editSec;
};

// A duration in seconds as hours:minutes:seconds, each at least two digits.
QString FormatCounterDuration(uint32_t seconds);
// Opens the editors on total 900 + n (n 0..7).
void StatusBeginCounterEdit(int n);
// Stores the edited total: durations from all three numbers, counts from
// `seconds` alone; refills the counters and closes the editors.
void StatusCounterEditYes(int64_t hours, int64_t minutes, int64_t seconds);
void StatusCounterEditNo();
// The controller number was double-clicked: the controller is restarted
// through the command queue and the window closes.
void StatusRestartController();

// --- installing the views --------------------------------------------------------

struct SonderViews {
    std::function<std::unique_ptr<SonderWindow>(StatusWindowModel&)> status;
};
void SetSonderViews(SonderViews views);
