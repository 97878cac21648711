// What the main window calls of manual operation and the input devices.
#pragma once

#include <cstdint>

class QWidget;

// Key handling of manual mode; takes one controller message per call.
void ManualMessageInput();
// Stops a running manual move.
void StopManKey();
// Machine position of axis 0..3 in micrometres.
int32_t GetAxisPosition(int axis);
// Show the pending joystick calibration dialog or joystick panel modally.
void RunJoystickCalibrationModal();
void RunJoystickPanelModal();

// Work-area limits are enforced while jogging.
extern bool g_SoftLimitsActive;
// The joystick's buttons and deflection as its events left them.
extern bool g_JoystickButton1, g_JoystickButton2;
extern int32_t g_JoystickX, g_JoystickY;
// The manual panel while one is open, else null.
extern QWidget* ManuellPanel;
