// Mode 23: angle scaling. The main window's buttons and graphics clicks advance
// its step (CoreModes.h); the steps 98 and 99 wait for those clicks.
#include "CoreModes.h"
#include "Views.h"
#include "ProgramMode.h"
#include "Texts.h"

namespace {

void AskForPoint(int textId, int waitStep)
{
    TheViews().posbtnClick();
    TheViews().SetAngleInstruction(GetText(TEXT_MESSAGES, textId));
    TheModes().angleScalingStep = waitStep;
}

} // namespace

int32_t AngleScalingStep() { return TheModes().angleScalingStep; }

void StartAngleScaling() { TheModes().angleScalingStep = 1; }

void EndAngleScaling() { TheModes().angleScalingStep = 0; }

void AnglePointReached()
{
    if (TheModes().angleScalingStep == 1)
        TheModes().angleScalingStep = 2;
    else if (TheModes().angleScalingStep == 3)
        TheModes().angleScalingStep = 4;
}

void AnglePointPicked(int32_t step) { TheModes().angleScalingStep = step == 98 ? 3 : 5; }

bool AngleScalingTick()
{
    switch (TheModes().angleScalingStep) {
    case 1:  // jog to the first point
        TheViews().ClearAngleOptions();
        RunModeHandler(MODE_MANUAL);
        break;
    case 2:  // pick the first point in the graphics view
        AskForPoint(171, 98);
        break;
    case 3:  // jog to the second point
        RunModeHandler(MODE_MANUAL);
        break;
    case 4:  // pick the second point
        AskForPoint(172, 99);
        break;
    case 5:  // done: give the window its controls back
        Zustand(ZUSTAND_POP);
        TheViews().EndAngleScalingUi();
        TheModes().angleScalingStep = 0;
        break;
    default:  // 0, 98, 99: waiting
        break;
    }
    return true;
}
