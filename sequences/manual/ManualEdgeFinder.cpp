// States 400..425: the edge finder. A pass probes sideways at speed entry 88
// until input 221 switches, returns to where it started, and then either
// lifts Z and puts the spindle over the edge (codes 40..43), or runs the next
// pass of a centre measurement (44..47: +X, -X, +Y, -Y) and finally moves to
// the middle of the four contacts:
//   400 "@I221" ─▶ 401 ─▶ 402 "@M0" ─▶ 403 "#G88" ─▶ 404 "@M1" ─▶ 405 probe ─▶
//   406 ⇄ 407 ⇄ 408 polled ─▶ 409 contact, back ─▶ 410 ─▶ 411 ⇄ 412 ─▶
//     single edge: 413 lift ⇄ 414 ⇄ 415 ─▶ 416 target ⇄ 417 ⇄ 418 ─▶ 423
//     centre:      400 (next pass) … 419 middle ─▶ 420 ⇄ 421 ⇄ 422 ─▶ 423
//   423 ─▶ 424 ─▶ 425 X and Y read, READY.
// Control event 7 (input 221 switched off) is the pass's contact mark: it is
// cleared when the probe starts and set on the contact.
#include <cstdlib>
#include <cstring>

#include "Manual.h"
#include "ManualInternal.h"
#include "core/ConnectionStatus.h"
#include "core/ErrorReporter.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "link/LinkState.h"
#include "link/ReplyParser.h"
#include "core/MachineStatusView.h"

namespace manual {

namespace {

// One row for each probing pass. The sign is used twice: it turns the probing distance in state
// 405 and it puts the tip radius on the right side of the contact in SendTarget. A null log also
// keeps StartEdgeFinder from accepting the row.
struct EdgeCode {
    EdgeCodeNumber code;
    int axis;      // 0 X, 1 Y
    int sign;      // direction of the probe
    const char* log;  // MoveTo's log line, null for the later centre passes
};
constexpr EdgeCode kEdgeCodes[] = {
    {EDGE_RIGHT, 0, 1, "MoveEdgeProbeRight"},   {EDGE_LEFT, 0, -1, "MoveEdgeProbeLeft"},
    {EDGE_UP, 1, 1, "MoveEdgeProbeUp"},         {EDGE_DOWN, 1, -1, "MoveEdgeProbeDown"},
    {EDGE_CENTRE, 0, 1, "MoveEdgeProbeCenter"}, {EDGE_CENTRE_LEFT, 0, -1, nullptr},
    {EDGE_CENTRE_UP, 1, 1, nullptr},            {EDGE_CENTRE_DOWN, 1, -1, nullptr},
};

// Looks the running pass up by its code. A code that is not in the table gives the first row, a
// probe towards +X, so callers always get a valid reference.
const EdgeCode& Current()
{
    for (const EdgeCode& c : kEdgeCodes)
        if (c.code == TheManual().probe.edgePass)
            return c;
    return kEdgeCodes[0];
}

using Point = EdgePoint;

// While the guard hood is open and HAUBESCHNELL forbids fast motion, the
// positioning lines go out on the slow slots (X 84, Y and Z 85).
bool SlowOnly() { return TheMachineStatus().guardHoodOpen && Param(P_HAUBESCHNELL) == 0; }
int SlotX() { return SlowOnly() ? 84 : 80; }
int SlotY() { return SlowOnly() ? 85 : 81; }
int SlotZ() { return SlowOnly() ? 85 : 82; }

void QueryPassAxis()
{
    // The old answer is dropped before the new query goes out; otherwise the next state would take
    // the previous position for the reply to this one.
    Controller().ForgetPosition();
    Format(TheManual().preMoveLine, Current().axis == 0 ? "@PX\r" : "@PY\r");
    Send(TheManual().preMoveLine);
    ManualWatchdog(0);
}

void Query(const char* line)
{
    Controller().ForgetPosition();
    Format(TheManual().preMoveLine, "%s", line);
    Send(TheManual().preMoveLine);
    ManualWatchdog(0);
}

// An absolute X/Y move on the slot of the axis with the longer way.
void SendXy(const Point& to, bool xLonger)
{
    char line[MAN_LINE_SIZE];
    Format(line, "$E%d,X%ld,Y%ld\r", xLonger ? SlotX() : SlotY(), long(to.x), long(to.y));
    Send(line);
}

// Both axes can be passed although a poll may have asked for only one: ShowAxisPosition returns
// before drawing when neither position nor zero point has changed.
void ShowXy()
{
    ShowAxisPosition(0);
    ShowAxisPosition(1);
}

// Stores where the axis came to rest after the contact, so it must run before the move back is
// sent. In a centre measurement the pass number is the index: +X and -X fill entries 0 and 1 with
// X, +Y and -Y fill 2 and 3 with Y.
void RecordContact()
{
    const int32_t code = TheManual().probe.edgePass;
    if (code >= EDGE_CENTRE && code <= EDGE_CENTRE_DOWN) {
        const int pass = code - EDGE_CENTRE;
        TheManual().edge.centreContacts[pass] = pass < 2 ? TheMachineState().machinePosX : TheMachineState().machinePosY;
    }
    TheManual().edge.contact = {TheMachineState().machinePosX, TheMachineState().machinePosY};
}

// The move back to the start point has ended.
void AfterReturn()
{
    const int32_t code = TheManual().probe.edgePass;
    // The last centre pass must be tested before the general centre case, which would otherwise
    // step on to a code beyond the four passes.
    if (code == EDGE_CENTRE_DOWN) {
        TheManual().edge.centre = EdgeCentre(TheManual().edge.centreContacts);
        ManualWatchdog(0);
        Controller().Forget();
        Controller().ForgetEvent(1);
        SendXy(TheManual().edge.centre, std::labs(long(TheManual().edge.centre.x) - TheMachineState().machinePosX) > std::labs(long(TheManual().edge.centre.y) - TheMachineState().machinePosY));
        TheManual().state = 419;
    } else if (code >= EDGE_CENTRE) {
        // The next pass goes through state 400 again, so the input is checked and the speed entry
        // written anew before each probe.
        TheManual().probe.edgePass = EdgeCodeNumber(code + 1);
        TheManual().state = MAN_EDGE_FINDER;
    } else {
        ManualWatchdog(0);
        // The reply and event 1 of the move back are still marked. Left standing, they would make
        // the lift look finished at its first poll.
        Controller().Forget();
        Controller().ForgetEvent(1);
        char line[MAN_LINE_SIZE];
        // TLIFT carries the lift's direction in its sign.
        Format(line, "$E%d,z%ld\r", SlotZ(), -long(Param(P_TLIFT)));
        Send(line);
        TheManual().state = 413;
    }
}

// At the contact the spindle centre is still half the tip diameter short of the edge, so the
// target lies that much further in the probing direction. With P_TASTDIA 4000 and a contact at X
// 25000, a probe towards +X gives X 27000 and one towards -X gives X 23000.
void SendTarget()
{
    const EdgeCode& c = Current();
    const int32_t radius = Param(P_TASTDIA) / 2;
    char line[MAN_LINE_SIZE];
    if (c.axis == 0)
        Format(line, "$E%d,X%ld\r", SlotX(), long(TheManual().edge.contact.x) + c.sign * radius);
    else
        Format(line, "$E%d,Y%ld\r", SlotY(), long(TheManual().edge.contact.y) + c.sign * radius);
    Send(line);
}

} // namespace

// Only selects the pass and the first state; the lines go out from EdgeFinderGroup on later ticks.
// Returns false when offline, for an unknown code and for the later centre passes, which are
// reached only through AfterReturn.
bool StartEdgeFinder(int32_t code)
{
    if (TheConnectionStatus().linkOffline)
        return false;
    for (const EdgeCode& c : kEdgeCodes)
        if (c.code == code && c.log) {
            TheManual().probe.edgePass = c.code;
            ProtocolLog(QString::fromLatin1(c.log));
            TheManual().state = MAN_EDGE_FINDER;
            return true;
        }
    return false;
}

// Does one step per tick. A state that breaks without a new state is waiting and runs again on the
// next tick. ReplyArrived and PositionArrived may run the watchdog, which sets the state to READY
// on a time-out, so a state must not be written after they return false.
void EdgeFinderGroup()
{
    switch (TheManual().state) {
    case MAN_EDGE_FINDER:
        ManualWatchdog(0);
        Controller().Ask("@I221\r");
        TheManual().state = 401;
        break;
    case 401: {
        if (!ReplyArrived())
            break;
        const char* line = GetReplyLine();
        if (!std::strstr(line, "@I221,")) {
            TheManual().state = 423;
        } else if (line[6] == '0') {
            TheManual().state = 402;
        } else {
            ShowErrorMessage(13, 0, 0);
            TheManual().state = 423;
        }
        break;
    }
    case 402:
        ManualWatchdog(0);
        Controller().Ask("@M0\r");
        TheManual().state = 403;
        break;
    case 403:
        if (!ReplyArrived())
            break;
        // Speed entry 88 is what the probe line in state 405 refers to, so it has to be written
        // before that line is sent.
        Format(TheManual().preMoveLine, "#G88,%ld\r", long(Param(P_TASTGES)));
        ManualWatchdog(0);
        Controller().Ask(TheManual().preMoveLine);
        TheManual().state = 404;
        break;
    case 404:
        if (!ReplyArrived())
            break;
        Controller().Ask("@M1\r");
        TheManual().state = 405;
        break;
    case 405: {
        if (!ReplyArrived())
            break;
        ManualWatchdog(0);
        ShowMachineBusy(1);
        DisableJogButtons();
        // Events left from an earlier move must go before the probe starts: an old event 1 would
        // end the pass at its first poll, and an old event 7 would count as a contact.
        Controller().ForgetEvent(7);
        Controller().ForgetEvent(1);
        Controller().ForgetEvent(6);
        Controller().Forget();
        Controller().ForgetPosition();
        // The point to return to, taken before the probe moves. In a centre measurement each pass
        // comes back here, so the next one starts from about the same place.
        TheManual().edge.start = {TheMachineState().machinePosX, TheMachineState().machinePosY};
        const EdgeCode& c = Current();
        // The lower-case letter makes this a distance from the present position, with P_MAXKTAST
        // as the longest way. For -Y and 20000 the line is "$E88,y-20000".
        Format(TheManual().preMoveLine, "$E88,%c%ld\r", c.axis == 0 ? 'x' : 'y', long(c.sign) * Param(P_MAXKTAST));
        // A USB controller gets the same line with another letter at index 1, for example
        // "$I88,y-20000".
        if (TheMachineStatus().controllerUsb)
            TheManual().preMoveLine[1] = 'I';
        Send(TheManual().preMoveLine);
        TheManual().state = 406;
        break;
    }
    case 406:
        if (ReplyArrived()) {
            Controller().Forget();
            TheManual().state = 407;
        }
        break;
    case 407:
        QueryPassAxis();
        TheManual().state = 408;
        break;
    case 408: {
        if (!PositionArrived())
            break;
        ShowXy();
        // Unless an event below decides otherwise, the axis is polled again.
        int32_t next = 407;
        if (Controller().Event(1)) {
            if (Controller().Event(7)) {
                // The position just read may date from before the axis stopped, so it is asked for
                // once more and state 409 records that answer.
                QueryPassAxis();
                next = 409;
            } else {
                next = 418;  // no contact over the whole length: ends here
            }
        }
        // Tested last because it overrides the choice above: "@B" goes out and its reply is
        // awaited in 406 before polling goes on. The event is cleared so that one event sends one
        // "@B".
        if (Controller().Event(6)) {
            Controller().ForgetEvent(6);
            Controller().Forget();
            Controller().TakeEvent(7);
            Send("@B\r");
            next = 406;
        }
        TheManual().state = next;
        break;
    }
    case 409:
        if (!Controller().PositionAnswered())
            break;
        ManualWatchdog(0);
        RecordContact();
        // Event 1 still stands from the end of the probe and would pass for the end of the move
        // back.
        Controller().ForgetEvent(1);
        Controller().Forget();
        // A pass moves a single axis, so if X differs from the start it is X that has the way to
        // go; otherwise it is Y.
        SendXy(TheManual().edge.start, TheMachineState().machinePosX != TheManual().edge.start.x);
        TheManual().state = 410;
        break;
    case 410:
        if (ReplyArrived())
            TheManual().state = 411;
        break;
    case 411:
        QueryPassAxis();
        TheManual().state = 412;
        break;
    case 412:
        if (!Controller().PositionAnswered())
            break;
        ShowXy();
        // Set before AfterReturn, which replaces it with the state that follows once the move has
        // ended.
        TheManual().state = 411;
        if (Controller().Event(1))
            AfterReturn();
        break;
    case 413:
        if (ReplyArrived())
            TheManual().state = 414;
        break;
    case 414:
        Query("@PZ\r");
        TheManual().state = 415;
        break;
    case 415:
        if (!Controller().PositionAnswered())
            break;
        Controller().ForgetPosition();
        ShowAxisPosition(2);
        TheManual().state = 414;
        // The sideways move waits for the end of the lift, because its target lies beyond the
        // point where the tip touched.
        if (Controller().Event(1)) {
            ManualWatchdog(0);
            Controller().ForgetEvent(1);
            Controller().Forget();
            SendTarget();
            TheManual().state = 416;
        }
        break;
    case 416:
        if (ReplyArrived())
            TheManual().state = 417;
        break;
    case 417:
        QueryPassAxis();
        TheManual().state = 418;
        break;
    // Serves two ways in: the move over the edge, and a probe that ran its whole length without
    // contact.
    case 418:
        if (!Controller().PositionAnswered())
            break;
        Controller().ForgetPosition();
        ShowXy();
        TheManual().state = Controller().Event(1) ? 423 : 417;
        break;
    case 419:
        if (ReplyArrived())
            TheManual().state = 420;
        break;
    case 420:
        Query("@PX\r");
        TheManual().state = 421;
        break;
    case 421:
        // The end of the move is tested before the answer, so an outstanding position reply does
        // not hold it up; 423 reads both axes again anyway.
        if (Controller().Event(1)) {
            TheManual().state = 423;
        } else if (Controller().PositionAnswered()) {
            ShowAxisPosition(0);
            Query("@PY\r");
            TheManual().state = 422;
        } else {
            ManualWatchdog(Param(P_TOP));
        }
        break;
    case 422:
        if (Controller().Event(1)) {
            TheManual().state = 423;
        } else if (Controller().PositionAnswered()) {
            ShowAxisPosition(1);
            Controller().ForgetPosition();
            TheManual().state = 420;
        } else {
            ManualWatchdog(Param(P_TOP));
        }
        break;
    // Common end of all runs, including one refused in 401. X and Y are read one after the other,
    // so that the display shows where the machine came to rest.
    case 423:
        Query("@PX\r");
        TheManual().state = 424;
        break;
    case 424:
        if (!PositionArrived())
            break;
        ShowAxisPosition(0);
        Query("@PY\r");
        TheManual().state = 425;
        break;
    case 425:
        if (!PositionArrived())
            break;
        ShowAxisPosition(1);
        ShowMachineBusy(0);
        EnableJogButtons();
        // ManualTick sees READY in the same tick and resets the probe run, so the pass code is
        // gone after this.
        TheManual().state = MAN_READY;
        break;
    default:
        break;
    }
}

} // namespace manual

// Takes the contacts in pass order +X, -X, +Y, -Y. The tip radius shifts opposite contacts by the
// same amount in opposite directions, so it cancels out and is not needed here. Contacts 30000,
// 10000, 5000 and -2000 give X 20000 and Y 1500.
EdgePoint EdgeCentre(const int32_t contacts[4])
{
    // Summed in 64 bits; halved towards zero.
    return {int32_t((int64_t(contacts[0]) + contacts[1]) / 2), int32_t((int64_t(contacts[2]) + contacts[3]) / 2)};
}

// Translates the button as the operator sees it into a machine direction. At orientation 1, Right
// gives 43, a probe towards -Y, and Up gives 40, towards +X.
int32_t EdgeProbeCode(EdgeButton button, int32_t orientation)
{
    static constexpr int32_t kByOrientation[4][4] = {
        // right, left, up, down
        {40, 41, 42, 43},
        {43, 42, 40, 41},
        {41, 40, 43, 42},
        {42, 43, 41, 40},
    };
    // Centre has no column in the table, so it must be handled before the button is used as an
    // index. It starts with the same pass at every orientation.
    if (button == EdgeButton::Centre)
        return EDGE_CENTRE;
    // An orientation outside 1..3 uses row 0, the unturned layout.
    const int row = orientation >= 1 && orientation <= 3 ? orientation : 0;
    return kByOrientation[row][int(button)];
}
