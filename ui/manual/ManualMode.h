// What the main window calls of manual operation and the input devices. The
// engine of manual mode is headless (sequences/manual/Manual.h); its panel
// lives here.
#pragma once

#include <cstdint>
#include <functional>

#include "sequences/joystick/JoystickJog.h"
#include "sequences/manual/Manual.h"
#include "ui/dialogs/UiForms.h"

class QWidget;

// Show the pending joystick calibration dialog or joystick panel modally.
void RunJoystickCalibrationModal();
void RunJoystickPanelModal();
// Shows the pending manual panel modally (its show timer calls it).
void RunManualPanelModal();
// Installs the manual panel as manual mode's view.
void InstallManualPanel();
void RemoveManualPanel();

// What the manual panel asks of the windows around it; every entry may be
// empty (then: no such window, nothing checked).
struct ManualPanelHooks {
    std::function<int()> lastPage;              // main window's LastManualPage
    std::function<void(int)> setLastPage;
    std::function<void()> pointerOverDialog;    // main window's HoverState := 1
    // Accessory boxes of the parameter dialog that have no setting of their own.
    std::function<bool()> pilotLaser, camera;
    // A work offset became the zero point: the main window's view follows.
    std::function<void()> zeroPointApplied;
    // The camera view beside the panel: opened (true) or closed and freed.
    std::function<void(QWidget* owner, bool open)> cameraView;
    std::function<bool()> cameraViewOpen;
    // Leaving the panel: the main window's click guard; the alignment's
    // point 1 or 2 was taken with the measuring device.
    std::function<void()> suppressClicks;
    std::function<void(int point)> pointTakenByDevice;
    std::function<bool()> teachinFormExists;
    // The keys' hand-overs to the main window: a job start (only while its
    // start button is enabled) or a homing run, taken up by its timer once
    // the panel is gone.
    std::function<bool()> jobStartPossible;
    std::function<void()> requestJobStart, requestHoming;
};
ManualPanelHooks& TheManualPanelHooks();
