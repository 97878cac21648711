// The one list of the modes this folder registers. A new mode adds its
// installer here: it registers the mode's record (ModeRegistry.h).
#include "SequenceModes.h"

#include "core/ModeRegistry.h"
#include "joystick/JoystickCalibration.h"
#include "joystick/JoystickJog.h"
#include "manual/Manual.h"

void InstallHoming();
void InstallPosfahr();
void InstallJobRun();
void InstallMakroExecutor();
void InstallWerkwahl();
void InstallMessen();
void InstallTeachin();
void InstallSonder();

namespace {

struct Installer {
    int mode;
    void (*install)();
};

constexpr Installer kInstallers[] = {
    {MODE_HOMING, InstallHoming},
    {MODE_MANUAL, InstallManual},
    {MODE_MOVE_TO_POSITION, InstallPosfahr},
    {MODE_JOB_RUN, InstallJobRun},
    {MODE_MACRO, InstallMakroExecutor},
    {MODE_TOOL_CHANGE, InstallWerkwahl},
    {MODE_DIGITIZE, InstallMessen},
    {MODE_TEACH_IN, InstallTeachin},
    {MODE_SPECIAL_FUNCTION, InstallSonder},
    {MODE_JOYSTICK_CALIBRATION, InstallJoystickCalibration},
    {MODE_JOYSTICK_JOG, InstallJoystickJog},
};

} // namespace

void InstallSequenceModes()
{
    for (const Installer& i : kInstallers)
        i.install();
}

void RemoveSequenceModes()
{
    for (const Installer& i : kInstallers)
        UnregisterMode(i.mode);
}
