// What the main window calls of manual operation and the input devices. The
// engine of manual mode is headless (sequences/manual/Manual.h); its panel
// lives here.
#pragma once

#include <cstdint>

#include "sequences/manual/Manual.h"

class QWidget;

// Show the pending joystick calibration dialog or joystick panel modally.
void RunJoystickCalibrationModal();
void RunJoystickPanelModal();
// Shows the pending manual panel modally (its show timer calls it).
void RunManualPanelModal();
// Installs the manual panel as manual mode's view.
void InstallManualPanel();
void RemoveManualPanel();

// The joystick's buttons and deflection as its events left them.
extern bool g_JoystickButton1, g_JoystickButton2;
extern int32_t g_JoystickX, g_JoystickY;
// The manual panel while one is open, else null.
extern QWidget* ManuellPanel;
