// Manual operation until its key handling and the joystick exist: manual
// mode leaves the key messages in the queue.
#include "ManualMode.h"

bool g_JoystickButton1 = false, g_JoystickButton2 = false;
int32_t g_JoystickX = 0, g_JoystickY = 0;

void ManualMessageInput() {}

void RunJoystickCalibrationModal() {}
void RunJoystickPanelModal() {}
