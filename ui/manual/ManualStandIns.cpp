// The joystick's entries until the joystick jog exists.
#include "ManualMode.h"

bool g_JoystickButton1 = false, g_JoystickButton2 = false;
int32_t g_JoystickX = 0, g_JoystickY = 0;


void RunJoystickCalibrationModal() {}
void RunJoystickPanelModal() {}
