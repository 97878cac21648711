// What core calls of the subsystems that are built on top of it. Core cannot
// link against them, so each subsystem puts its entries here when it starts
// (the main window when it is created, the file layer when it loads, ...).
// An entry left empty does nothing and gives its neutral result, which is also
// what the core tests run against.
#pragma once

#include <QString>
#include <functional>

struct CoreServices {
    // Main window.
    std::function<void(const QString&)> SetMainCaption;
    std::function<void()> ParamSichernClick;   // saves the machine parameters
    std::function<void()> posbtnClick;         // graphics view: pick a position
    std::function<void()> CloseMainWindow;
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

// Opens `path` through g_Services.ShellOpen, or the desktop when none is set.
bool ShellOpenFile(const QString& path);

// Enables or disables the menu item, action or control with this object name in
// every top-level window (main window and parameter dialog).
void SetNamedControlEnabled(const char* objectName, bool enabled);
