// Installs the joystick's windows as the views of modes 9 and 10; the
// calibration works on `stick` (the main window's; null: none).
#pragma once

class TJoystick;

void InstallJoystickWindows(TJoystick* stick);
void RemoveJoystickWindows();
