// Manual operation until its panel and engine exist: manual mode leaves the
// key messages in the queue and pops itself, no panel is ever open, and the
// machine position is what the link last reported.
#include "ManualMode.h"

#include "core/MachineState.h"
#include "core/ProgramMode.h"

bool g_SoftLimitsActive = false;
bool g_JoystickButton1 = false, g_JoystickButton2 = false;
int32_t g_JoystickX = 0, g_JoystickY = 0;
QWidget* ManuellPanel = nullptr;

void ManualMessageInput() {}
void StopManKey() {}

int32_t GetAxisPosition(int axis)
{
    switch (axis) {
    case 0: return g_MachinePosX;
    case 1: return g_MachinePosY;
    case 2: return g_MachinePosZ;
    default: return g_MachinePosU;
    }
}

void RunJoystickCalibrationModal() {}
void RunJoystickPanelModal() {}
