// The targeted move (MoveTo code 30, states 300..331): speed entry 88 is set
// in the controller's mode 0; with a spindle speed and the guard hood closed
// the spindle is started and waited for (run-up time, then the turning
// sensor on input 228, polled every 100 ms); the move runs and is polled
// until its end; the spindle goes off and all positions are read.
//   300 "@M0" ─▶ 301 "#G88" ─▶ 302 "@M1" ─▶ 303 "$D" ─▶ 304 "$A03" ─▶ 305 ─▶
//   306 run-up ─▶ 307 ⇄ 308 ⇄ 309 sensor ─▶ 310 move ─▶ 311..315 polled ─▶
//   316 "$D0" ─▶ 317 "$A00" ─▶ 318..322 positions ─▶ READY.
//   330 "@B" ─▶ 331 ─▶ 311 (a stop of the running move).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <cmath>
#include <cstring>

#include "Manual.h"
#include "ManualInternal.h"
#include "ManualView.h"
#include "core/ConnectionStatus.h"
#include "core/ErrorReporter.h"
#include "core/FahrMeldung.h"
#include "core/MachineSettings.h"
#include "core/MachineState.h"
#include "core/OperatorSeam.h"
#include "core/ParamTable.h"
#include "core/Texts.h"
#include "core/UnitConvert.h"
#include "core/Units.h"
#include "link/LinkState.h"
#include "link/ReplyParser.h"

namespace manual {

namespace {

// Asked again in state 307, so the sensor is polled only while both the parameter and the setting
// ask for it.
bool SensorWait() { return Param(P_WSP) != 0 && TheMachineSettings().Enabled(Setting::WaitForSpindle); }

void ShowWaitBox()
{
    auto& box = TheManual().plumbing.waitBox;
    box = std::make_unique<TFahrMeldung>();
    box->Label1.setText(GetText(TEXT_MESSAGES, 118));
    box->BitBtn1.hide();
    Operator().Show(*box);
}

// Does nothing without a box, so every path into 303, 310 and 316 may call it, whether or not a
// wait was shown.
void FreeWaitBox()
{
    auto& box = TheManual().plumbing.waitBox;
    if (!box)
        return;
    Operator().Hide(*box);
    box.reset();
}

// A command that waits for its reply: re-armed and sent.
void SendArmed(const char* line, int32_t next)
{
    ManualWatchdog(0);
    Send(line);
    TheManual().state = next;
}

// The old position is forgotten before the query goes out; otherwise the next state would take the
// previous axis's answer for this one.
void Poll(const char* line, int32_t next)
{
    ManualWatchdog(0);
    Controller().ForgetPosition();
    Send(line);
    TheManual().state = next;
}

// Consumes the reply. SendArmed does not clear it, so without the Forget here the next state would
// take the same reply as its own and run ahead of the controller.
bool ReplyTaken()
{
    if (!ReplyArrived())
        return false;
    Controller().Forget();
    return true;
}


} // namespace

// Turns the operator's entries into three command lines that the states send later: preMoveLine
// the speed, mainMoveLine the spindle value, postMoveLine the move. The state changes only at the
// end, so a refused entry starts nothing.
bool PrepareTargetedMove()
{
    ManualView* v = View();
    if (!v)
        return false;
    const ManualTargetInput& in = v->targetInput;
    static const int kZero[4] = {P_UX, P_UY, P_UZ, P_X4U};
    int32_t target[4];
    for (int axis = 0; axis < 4; ++axis) {
        // The entries are in the display unit (inch with EINH 2); a typed
        // 12.345 is 12345 um, not the 12344 a truncation would make of it.
        int64_t t = std::llround(LengthFromDisplay(in.target[axis]) * 1000);
        // The result is a machine position whatever the frame. An entry of 12.345 mm becomes
        // 112345 with a workpiece zero of 100000, 62345 as a relative move from 50000, and stays
        // 12345 otherwise.
        if (in.frame == ManualTargetInput::Workpiece)
            t += Param(kZero[axis]);
        else if (in.frame == ManualTargetInput::Relative)
            t += MachinePos(axis);
        // The sum is 64 bits wide and is limited before the cast, so a huge entry ends at the edge
        // of the range instead of wrapping to the other side.
        target[axis] = int32_t(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX));
    }
    if (TheManual().softLimitsActive) {
        static const int kLower[3] = {P_ABNX, P_ABNY, P_ABNZ};
        static const int kUpper[3] = {P_ABMX, P_ABMY, P_ABMZ};
        // A target exactly on a limit is accepted. The fourth axis is not part of this check.
        for (int axis = 0; axis < 3; ++axis)
            if (target[axis] < Param(kLower[axis]) || target[axis] > Param(kUpper[axis])) {
                ShowErrorMessage(11, 0, 0);
                return false;
            }
    }
    if (in.speed == 0) {
        ShowErrorMessage(16, 0, 0);
        return false;
    }
    Format(TheManual().mainMoveLine, "$D%d\r", std::min(SpindleSpeedToPwm(int32_t(in.spindleRpm)), 255));
    double speed = SpeedFromDisplay(in.speed * 1000);
    // One speed entry serves the whole move, so the smallest of the three limits applies: 6000
    // with limits of 3000, 2000 and 2500 becomes 2000.
    if (TheMachineStatus().guardHoodOpen)
        speed = std::min<double>(speed, std::min({Param(P_GM2X), Param(P_GM2Y), Param(P_GM2Z)}));
    Format(TheManual().preMoveLine, "#G88,%ld\r", long(speed));
    Format(TheManual().postMoveLine, "$E88,X%ld,Y%ld,Z%ld,U%ld\r", long(target[0]), long(target[1]), long(target[2]),
           long(target[3]));
    // Kept for the whole run, so 303 and 316 decide alike even if the entry in the view changes
    // meanwhile.
    TheManual().targetWithSpindle = in.spindleRpm != 0;
    TheManual().state = MAN_TARGETED_MOVE;
    return true;
}

void TargetedMoveGroup()
{
    switch (TheManual().state) {
    case MAN_TARGETED_MOVE:
        ManualWatchdog(0);
        ShowMachineBusy(1);
        DisableJogButtons();
        Controller().Ask("@M0\r");
        TheManual().state = 301;
        break;
    case 301:
        if (ReplyTaken())
            SendArmed(TheManual().preMoveLine, 302);
        break;
    case 302:
        if (ReplyTaken())
            SendArmed("@M1\r", 303);
        break;
    case 303:
        if (!ReplyTaken())
            break;
        FreeWaitBox();
        if (TheManual().targetWithSpindle)
            SendArmed(TheManual().mainMoveLine, 304);
        else
            TheManual().state = 310;
        break;
    case 304:
        if (!ReplyTaken())
            break;
        if (TheMachineStatus().guardHoodOpen) {
            // Only the start command is skipped. targetWithSpindle stays set, so 316 still sends
            // the spindle-off lines after the move.
            TheManual().state = 310;  // no spindle with the hood open
            break;
        }
        SendArmed("$A03\r", 305);
        // The box appears only if a run-up time or the sensor will actually hold the sequence up.
        if (Param(P_SZEIT) != 0 || SensorWait())
            ShowWaitBox();
        break;
    case 305:
        if (!ReplyTaken())
            break;
        if (Param(P_SZEIT) != 0) {
            TheManual().targetedMoveWaitSince = Now();
            TheManual().state = 306;
        } else {
            TheManual().state = 307;
        }
        break;
    case 306:
        if (Now() - TheManual().targetedMoveWaitSince > Param(P_SZEIT))
            TheManual().state = 307;
        break;
    case 307:
        if (SensorWait()) {
            Controller().Forget();
            SendArmed("@I228\r", 308);
        } else {
            TheManual().state = 310;
        }
        break;
    case 308: {
        // The sensor may take as long as the spindle needs: not watched.
        if (!Controller().Answered())
            break;
        Controller().Forget();
        const char* line = GetReplyLine();
        // The seventh character carries the input's level. A shorter reply counts as not turning
        // and leads to another query after the pause in 309.
        if (std::strlen(line) > 6 && line[6] == '1') {
            TheManual().state = 310;
        } else {
            TheManual().targetedMoveWaitSince = Now();
            TheManual().state = 309;
        }
        break;
    }
    case 309:
        if (Now() - TheManual().targetedMoveWaitSince > 100)
            TheManual().state = 307;
        break;
    case 310:
        FreeWaitBox();
        ManualWatchdog(0);
        // Must come before the move is sent: an old end event would make 312 believe that this
        // move had already finished.
        Controller().ForgetEvent(1);
        Controller().Ask(TheManual().postMoveLine);
        TheManual().state = 311;
        break;
    case 311: Poll("@PX\r", 312); break;
    case 312:
    case 313:
    case 314:
    case 315: {
        if (!Controller().PositionAnswered())
            break;
        // States 312 to 315 stand for axes 0 to 3. After the fourth axis the round starts again at
        // 311.
        const int axis = TheManual().state - 312;
        ShowAxisPosition(axis);
        static const char* kNext[] = {"@PY\r", "@PZ\r", "@PU\r"};
        if (axis < 3)
            Poll(kNext[axis], TheManual().state + 1);
        else
            TheManual().state = 311;
        // Checked after the next poll has been set up, so that it overrides that state. An end
        // seen in 313 goes to 316 although Z was just queried; all four positions are read afresh
        // from 318 on.
        if (Controller().Event(1))
            TheManual().state = 316;
        break;
    }
    case 316:
        FreeWaitBox();
        if (TheManual().targetWithSpindle) {
            Controller().Forget();
            SendArmed("$D0\r", 317);
        } else {
            // Without a spindle nothing is sent here, so no reply would come; marking one as
            // received lets 318 pass.
            Controller().TakeAsAnswered();
            TheManual().state = 318;
        }
        break;
    case 317:
        if (ReplyTaken())
            SendArmed("$A00\r", 318);
        break;
    case 318:
        if (ReplyTaken())
            Poll("@PX\r", 319);
        break;
    case 319:
    case 320:
    case 321:
    case 322: {
        if (!Controller().PositionAnswered())
            break;
        const int axis = TheManual().state - 319;
        ShowAxisPosition(axis);
        static const char* kNext[] = {"@PY\r", "@PZ\r", "@PU\r"};
        if (axis < 3) {
            Poll(kNext[axis], TheManual().state + 1);
        } else {
            // Undoes the busy display and the button lock set in state 300, once the last position
            // is shown.
            ShowMachineBusy(0);
            EnableJogButtons();
            TheManual().state = MAN_READY;
        }
        break;
    }
    case 330:
        // The stop does not end the sequence itself: polling resumes at 311, and the end event
        // then leads through 316, where the spindle is switched off.
        Controller().Ask("@B\r");
        TheManual().state = 331;
        break;
    case 331:
        if (Controller().Answered())
            TheManual().state = 311;
        break;
    default:
        break;
    }
}

} // namespace manual
