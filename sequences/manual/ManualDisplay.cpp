// What manual mode shows: the axis positions, the jog captions by screen
// orientation and the function buttons around a move.
#include <QString>

#include "Manual.h"
#include "ManualInternal.h"
#include "ManualView.h"
#include "core/Views.h"
#include "core/KeyState.h"
#include "core/MachineSettings.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/ServiceAccess.h"
#include "core/UnitConvert.h"
#include "link/ControllerIdentity.h"
#include "sequences/AxisDisplay.h"

using namespace manual;

namespace {

QString Fixed(double v) { return QString::asprintf("%6.3f", v); }

// Orientations 1..3 (orientation 0 keeps the design captions "X-", "X+",
// "Y+", "Y-"); PRELLO reverses the X captions of orientation 3.
struct Captions {
    const char* l1;
    const char* l2;
    const char* l3;
    const char* l4;
};
constexpr Captions kCaptions[4] = {
    {"X-", "X+", "Y+", "Y-"},
    {"Y+", "Y-", "X+", "X-"},
    {"X+", "X-", "Y-", "Y+"},
    {"Y-", "Y+", "X-", "X+"},
};

} // namespace

void ShowAxisPosition(int axis)
{
    TellAxisDisplay(axis);
    if (axis < 0 || axis > 3 || (axis == 3 && !TheMachineState().has4thAxis))
        return;
    static const int kZero[4] = {P_UX, P_UY, P_UZ, P_X4U};
    const int32_t position = MachinePos(axis);
    // A new zero point (a work offset chosen, a zero stored) changes the
    // workpiece value of an axis that stands still.
    const int32_t zero = Param(kZero[axis]);
    if (position == TheManual().shownMachinePos[axis] && zero == TheManual().shownZero[axis])
        return;
    if (TheManual().posInfoWasOpen)
        TheViews().PosInfoUpdate(axis, position);
    ManualView* v = View();
    if (!v)
        return;
    TheManual().shownMachinePos[axis] = position;
    TheManual().shownZero[axis] = zero;
    QString machine, workpiece;
    if (axis == 3 && Param(P_UT)) {
        // A tangential fourth axis shows its angle within one turn, unconverted.
        int64_t wrapped = position;
        while (wrapped > 360000)
            wrapped -= 360000;
        while (wrapped < 0)
            wrapped += 360000;
        machine = workpiece = Fixed(double(wrapped) * 0.001);
    } else {
        machine = Fixed(LengthToDisplay(position * 0.001));
        workpiece = Fixed(LengthToDisplay((double(position) - zero) * 0.001));
    }
    v->ShowAxisTexts(axis, machine, workpiece);
}

void SetJogCaptionsByOrientation()
{
    ManualView* v = View();
    const int to = Param(P_TO);
    if (!v || to < 1 || to > 3)
        return;
    Captions c = kCaptions[to];
    if (to == 3 && Param(P_PRELLO)) {
        c.l3 = "X+";
        c.l4 = "X-";
    }
    v->SetXyCaptions(c.l1, c.l2, c.l3, c.l4);
}

void DisableJogButtons()
{
    if (ManualView* v = View())
        v->DisableFunctionButtons();
    TheManual().jogButtonsEnabled = 0;
}

void EnableJogButtons()
{
    if (ManualView* v = View()) {
        ManualOptionalButtons o;
        const int oem = Param(P_OEM);
        o.store = (oem != 6 && oem != 7) || TheServiceAccess().serviceUnlocked;
        const int family = TheMachineState().controllerFamily;
        if (family != 1 && family != 2 && family != 4 && TheMachineStatus().hasProbeInput) {
            o.edgeFinder = TheMachineSettings().On(Setting::Probe);
            o.touchPlate = TheModes().angleScalingStep < 1 && TheMachineSettings().On(Setting::ProbePlate);
        }
        o.handwheel = TheKeyState().handwheelPresent;
        v->EnableFunctionButtons(o);
    }
    TheManual().jogButtonsEnabled = 1;
}
