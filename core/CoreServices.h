// What core calls of the subsystems that are built on top of it. Core cannot
// link against them, so each subsystem puts its entries here when it starts
// (the main window when it is created, the file layer when it loads, ...).
// An entry left empty does nothing and gives its neutral result, which is also
// what the core tests run against.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

struct CoreServices {
    // Main window.
    std::function<void(const QString&)> SetMainCaption;
    std::function<void()> ParamSichernClick;   // saves the machine parameters
    std::function<void()> posbtnClick;         // graphics view: pick a position
    std::function<void()> CloseMainWindow;
    // The job panel is shown: the main window refuses to close.
    std::function<bool()> JobPanelShown;
    // A dialog button was clicked: the main window ignores clicks for a moment.
    std::function<void()> MarkDialogClick;
    std::function<void()> BringMainWindowToFront;
    // Status bar panel `panel` shows `text`; `ownerDrawn` is the drives-not-ready look.
    std::function<void(int panel, const QString& text, bool ownerDrawn)> SetStatusPanel;
    std::function<void()> RepaintStatusBar;
    // Angle scaling: clear the two option flags of the calculation, show the
    // instruction, and give the window back its normal controls at the end.
    std::function<void()> ClearAngleOptions;
    std::function<void(const QString&)> SetAngleInstruction;
    std::function<void()> EndAngleScalingUi;

    // Parameter and machine-setup files.
    std::function<void(const QString&)> SaveParameterFiles;  // "" = the current files
    std::function<void(const QString&)> SaveMachineSetup;
    std::function<int()> GetWindowsVersion;                  // major * 10 + minor

    // Job execution.
    std::function<void()> ResetJobPosition;

    // Work offsets in the windows that show them. Parameter dialog: copy the
    // edits of work offset n into the edits of the current zero point; show
    // values (millimetres) in the edits of work offset n. Manual panel: set the
    // edit of work offset n, axis 0..3; unset while the panel does not exist.
    std::function<void(int n)> CopyWorkOffsetEditsToZeroEdits;
    std::function<void(int n, double x, double y, double z, double u)> ShowWorkOffsetInDialog;
    std::function<void(int n, int axis, double value)> ShowManualPanelWorkOffset;
    // Position window: one axis, or all of it from the current values.
    std::function<void(int axis, int32_t position)> PosInfoUpdate;
    std::function<void()> PosInfoUpdateAll;

    // Remote-control commands: a controller message handled as if the
    // controller had sent it; the main window's buttons; the parameter files.
    std::function<void(int message)> PushBackMessage;
    std::function<void()> NullFahrenClick;      // move to the zero point
    std::function<void()> ParkPositionClick;    // move to the park position
    std::function<void()> MultipleZeroClick;    // next work offset, applied
    std::function<void()> LoadParameterFiles;   // reload the current files

    // Simulated input pins of the built-in controller: set one (which also
    // shows it on the engine's own panel), and read one.
    std::function<void(int pin, bool on)> SetSimInputPin;
    std::function<bool(int pin)> SimInputPin;

    // Opens a document with the desktop's viewer; false when it could not.
    std::function<bool(const QString&)> ShellOpen;
};

extern CoreServices g_Services;

// Calls an entry when it is set.
template <typename F, typename... Args>
void CallService(const F& f, Args&&... args)
{
    if (f)
        f(std::forward<Args>(args)...);
}

// Opens `path` through g_Services.ShellOpen (the program installs the desktop's
// opener); false when none is set.
bool ShellOpenFile(const QString& path);
