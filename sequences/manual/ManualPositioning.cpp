// States 40..66: the positioning move that MoveTo prepares, run on the link.
// Each phase sends its line, waits for the reply, polls the moving axis (X and
// Y by turns) until the move's end, then reads it once more:
//   40 pre line (Z) ─▶ 41 reply ─▶ 42 ⇄ 43 Z polled ─▶ 44 ─▶ 45 final Z ─▶
//   46 main line (X/Y) ─▶ 47 ─▶ 48 ⇄ 49 ⇄ 50 ⇄ 51 ─▶ 52 ─▶ 53 ─▶ 54 ─▶ 55 ─▶
//   56 post line (Z, or the fourth axis) ─▶ 57 ─▶ 58 ⇄ 59 Z ─▶ 60 ─▶ 61, or
//   for "u" 62 ⇄ 63 ─▶ 64 ─▶ 65 ─▶ 66 end. An empty line skips its phase.
#include <cstring>

#include "Manual.h"
#include "ManualInternal.h"
#include "core/ConnectionStatus.h"
#include "link/LinkState.h"

namespace manual {

namespace {

// Sends a phase's line with every flag of the phase cleared.
void StartPhase(const char* line, int32_t axis)
{
    ManualWatchdog(0);
    Controller().ForgetEvent(1);
    Controller().Forget();
    Controller().ForgetPosition();
    Send(line);
    TheManual().jogAxis = axis;
}

void Query(int axis)
{
    QueryAxisUpper(axis);
    ManualWatchdog(0);
}

// Waits for a poll answer; shows it and goes to `next`, or to `atEnd` once
// the move reported its end.
void PollAnswer(int axis, int32_t next, int32_t atEnd)
{
    if (!PositionArrived())
        return;
    ShowAxisPosition(axis);
    TheManual().state = Controller().Event(1) ? atEnd : next;
}

void FinalAnswer(int axis, int32_t next)
{
    if (!PositionArrived())
        return;
    ShowAxisPosition(axis);
    TheManual().state = next;
}

} // namespace

void PositioningGroup()
{
    switch (TheManual().state) {
    case MAN_MOVE:
        ManualWatchdog(0);
        ShowMachineBusy(1);
        DisableJogButtons();
        if (TheManual().preMoveLine[0]) {
            StartPhase(TheManual().preMoveLine, 2);
            TheManual().state = 41;
        } else {
            TheManual().state = 46;
        }
        break;
    case 41:
        if (ReplyArrived()) {
            Controller().Forget();
            TheManual().state = 42;
        }
        break;
    case 42: Query(2); TheManual().state = 43; break;
    case 43: PollAnswer(2, 42, 44); break;
    case 44: Query(2); TheManual().state = 45; break;
    case 45: FinalAnswer(2, 46); break;
    case 46:
        if (TheManual().mainMoveLine[0]) {
            StartPhase(TheManual().mainMoveLine, -1);
            TheManual().state = 47;
        } else {
            TheManual().state = 56;
        }
        break;
    case 47:
        if (ReplyArrived())
            TheManual().state = 48;
        break;
    case 48: Query(0); TheManual().state = 49; break;
    case 49: PollAnswer(0, 50, 52); break;
    case 50: Query(1); TheManual().state = 51; break;
    case 51: PollAnswer(1, 48, 52); break;
    case 52: Query(0); TheManual().state = 53; break;
    case 53: FinalAnswer(0, 54); break;
    case 54: Query(1); TheManual().state = 55; break;
    case 55: FinalAnswer(1, 56); break;
    case 56:
        if (TheManual().postMoveLine[0]) {
            StartPhase(TheManual().postMoveLine, 2);
            TheManual().state = 57;
        } else {
            TheManual().state = MAN_MOVE_END;
        }
        break;
    case 57:
        if (ReplyArrived()) {
            Controller().Forget();
            TheManual().state = std::strchr(TheManual().postMoveLine, 'u') ? 62 : 58;
        }
        break;
    case 58: Query(2); TheManual().state = 59; break;
    case 59: PollAnswer(2, 58, 60); break;
    case 60: Query(2); TheManual().state = 61; break;
    case 61: FinalAnswer(2, MAN_MOVE_END); break;
    case 62: Query(3); TheManual().state = 63; break;
    case 63: PollAnswer(3, 62, 64); break;
    case 64: Query(3); TheManual().state = 65; break;
    case 65: FinalAnswer(3, MAN_MOVE_END); break;
    case MAN_MOVE_END:
        TheManual().state = MAN_READY;
        ShowMachineBusy(0);
        EnableJogButtons();
        break;
    default:
        break;
    }
}

} // namespace manual
