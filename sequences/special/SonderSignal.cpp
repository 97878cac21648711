// The signal test (request 2): the assignment queries grey the unassigned
// LEDs, then "@Y" and "@I" are polled in a cycle while the window is open;
// clicks switch outputs (spindle and coolant through the command queue) and
// the analog bar sets the spindle setpoint.
//
//   29 window -> 30 query list -> 33/34 list line by line -> 35 "@Y" -> 36
//   -> 37 "@I" -> 43 -> 44 ["$D" -> 45] -> 35 ...
//   clicks: 38 spindle/coolant (queue) -> 35 | 40/41 one output line -> 35
//   end: 39 spindle and coolant off (queue) -> 31 "$D0" -> 32 -> 17
//   a controller status: 42 the test's outputs off one by one -> 39 ...
#include <cstdio>
#include <cstring>

#include "SonderRun.h"
#include "core/CommandRequest.h"
#include "core/MachineStatusView.h"
#include "core/ControllerFlags.h"
#include "core/Views.h"
#include "core/ErrorReporter.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "link/CommandQueue.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "sequences/SequenceSupport.h"

// Drives a window of signal LEDs from controller answers: SonderSignalStep sends a line in one
// state and takes its answer in another. Window calls such as SignalTestLedClick and
// ShowAnalogOutput change the shared SonderRun and its state, and the next step carries on from
// there. The `assigned` flags, filled by the start-up queries, decide which rows are live and
// which outputs a click may switch, while `outputs` holds an image of the switched ones. Every way
// of ending sets signalEnding, so a second end request is ignored. Function 5, the file-driven
// test, has its own states but borrows the finishing ones here.
const SignalRowDef kSignalRowDefs[kSignalRows] = {
    {"AutoLed1", "Label5", 80001, false, 0},    {"AutoLed2", "Label6", 80002, false, 0},
    {"AutoLed3", "Label7", 80003, false, 0},    {"AutoLed4", "Label8", 80004, false, 0},
    {"AutoLed5", "Label9", 80005, false, 0},    {"AutoLed6", "Label10", 80006, false, 0},
    {"AutoLed7", "Label2", 80009, false, 0},    {"AutoLed8", "Label3", 80010, false, 0},
    {"AutoLed9", "Label4", 80011, false, 0},    {"AutoLed26", "Label27", 80050, false, 0},
    {"AutoLed29", "Label32", 80057, false, 0},  {"AutoLed10", "Label11", 80007, true, 1},
    {"AutoLed11", "Label12", 80008, true, 2},   {"AutoLed20", "Label14", 80036, true, 10},
    {"AutoLed21", "Label15", 80037, true, 11},  {"AutoLed22", "Label16", 80038, true, 12},
    {"AutoLed27", "Label30", 80055, true, 13},  {"AutoLed28", "Label31", 80056, false, 0},
    {"AutoLed25", "Label24", 80039, false, 0},  {"AutoLed30", "Label33", 80058, false, 0},
    {"AutoLed24", "Label25", 80040, false, 0},  {"AutoLed23", "Label26", 80041, false, 0},
    {"AutoLed12", "Label13", 80042, true, 30},  {"AutoLed13", "Label17", 80043, true, 31},
    {"AutoLed14", "Label18", 80044, true, 32},  {"AutoLed15", "Label19", 80045, true, 33},
    {"AutoLed16", "Label20", 80046, true, 34},  {"AutoLed17", "Label21", 80047, true, 35},
    {"AutoLed18", "Label22", 80048, true, 36},  {"AutoLed19", "Label23", 80049, true, 37},
};

namespace {

// The numbers matter beyond this enum: kSignalFirst and kSignalLast span 29 to 45, and
// SonderSignalColletLed compares with plain 35 and 60. A new state must stay inside that span, or
// clicks and the window's closing are ignored while it is current.
enum SignalState : int32_t {
    SONDER_SIG_OPEN = 29,
    SONDER_SIG_BUILD_LIST = 30,
    SONDER_SIG_FINISH = 31,
    SONDER_SIG_FINISH_WAIT = 32,
    SONDER_SIG_QUERY_SEND = 33,
    SONDER_SIG_QUERY_READ = 34,
    SONDER_SIG_POLL_LIMITS = 35,
    SONDER_SIG_READ_LIMITS = 36,
    SONDER_SIG_POLL_INPUTS = 37,
    SONDER_SIG_SET_OUTPUTS = 38,
    SONDER_SIG_OUTPUTS_OFF = 39,
    SONDER_SIG_OUTPUT_SEND = 40,
    SONDER_SIG_OUTPUT_WAIT = 41,
    SONDER_SIG_TEST_OUTPUTS_OFF = 42,
    SONDER_SIG_READ_INPUTS = 43,
    SONDER_SIG_ANALOG = 44,
    SONDER_SIG_ANALOG_WAIT = 45,
};

// The query list's lines (without the collet line, which depends on the
// spindle) and what each line's answer is taken for.
const char* const kQueryLines[] = {
    "@M0",                                                                          // 0
    "&I245", "&I244", "&I243", "&I241", "&I240", "&I239", "&I237", "&I236",         // 1..8
    "&I235", "&I231", "&I230", "&I229", "&I255", "&I228", "&I217",                  // 9..15
    "&Q242", "&Q243", "&Q244", "&Q245", "&Q246",                                    // 16..20
    "&Q100", "&Q101", "&Q102", "&Q103", "&Q104", "&Q105", "&Q106", "&Q107",         // 21..28
    "&I214", "&I220", "&Q248", "&I221",                                             // 29..32
    "@Q100", "@Q101", "@Q102", "@Q103", "@Q104", "@Q105", "@Q106", "@Q107",         // 33..40
    "&I247", "&I179", "&I178",                                                      // 41..43
    "@M1",                                                                          // 44
};
// The collet line follows the 45 fixed lines (0 to 44), so it has index 45, and the terminating
// empty line is index 46. Adding a query moves both, and `assigned` has to stay large enough for
// the indexes.
constexpr int kColletLine = 45;
constexpr int kQueryLineCount = 46;  // the empty line ends the list

// Lines of the flags the rows depend on.
enum Line : int {
    L_I245 = 1, L_I244, L_I243, L_I241, L_I240, L_I239, L_I237, L_I236, L_I235, L_I231, L_I230, L_I229,
    L_I255, L_I228, L_I217, L_Q242, L_Q243, L_Q244, L_Q245, L_Q246, L_Q100, L_I214 = 29, L_I220, L_Q248,
    L_I221, L_I247 = 41, L_I179, L_I178,
};

// Row (1-based) -> the line whose flag says the row's signal is assigned.
constexpr int kRowLine[kSignalRows] = {
    L_I239, L_I243, L_I240, L_I244, L_I241, L_I245, L_I235, L_I236, L_I237, L_I220, L_I247,
    L_Q242, L_Q243, L_Q244, L_Q245, L_Q246, L_Q248, L_I221, L_I179, L_I178, L_I228, L_I217,
    L_Q100, L_Q100 + 1, L_Q100 + 2, L_Q100 + 3, L_Q100 + 4, L_Q100 + 5, L_Q100 + 6, L_Q100 + 7,
};
// These are 1-based positions in kSignalRowDefs; kRowLine follows the same order, so moving a row
// means changing all three.
constexpr int kRowRef4 = 10, kRowNotReady = 11, kRowSpindle = 12, kRowCoolant = 13, kRowCollet = 17,
              kRowProbe = 18, kRowStart = 19, kRowStop = 20, kRowTurning = 21, kRowHood = 22, kRowQ100 = 23;

// The "@Y" bits: row, digit position, mask.
struct YBit {
    int row, digit, mask;
};
// Digits count from 0 over the whole answer, with the "@Y" itself taking positions 0 and 1. Row 1,
// for example, is bit value 2 of the character at position 5.
constexpr YBit kYBits[] = {
    {1, 5, 2}, {2, 5, 1}, {3, 5, 8}, {4, 5, 4}, {5, 4, 2}, {6, 4, 1}, {7, 3, 1}, {8, 3, 2}, {9, 3, 4},
};

SonderRun& R() { return Sonder(); }
SignalTestModel& M() { return R().signalModel; }
SignalRowState& Row(int row) { return M().rows[row - 1]; }
bool Assigned(int line) { return R().assigned[line]; }

// Any character that is not a hex digit counts as 0, so an unexpected one in an answer turns the
// LED off.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

// The LED shows the bit when its signal is assigned; a digit beyond the
// answer's end leaves it alone.
void SetLedFromBit(bool assigned, int digit, int mask, int row)
{
    const std::string& reply = R().reply;
    if (!assigned || digit < 0 || std::size_t(digit) >= reply.size())
        return;
    Row(row).on = (HexValue(reply[std::size_t(digit)]) & mask) != 0;
}

// Input n in the "@I" answer: digit 66 - (n - 3) / 4 ... as position and mask.
void SetLedFromInput(bool assigned, int input, int row)
{
    // Each hex digit carries four inputs, highest first, and position 3 right after "@I," holds
    // 255 to 252. Input 247 gives p = 20 / 4 = 5, the digit for 244 to 247, and bit 247 - 244 = 3,
    // so mask 8.
    const int p = (267 - input) / 4;
    const int bit = input - (264 - 4 * p);
    SetLedFromBit(assigned, p, 1 << bit, row);
}

// The function check is needed because the file test passes through states 31, 32 and 42 while it
// ends, which lie in this range too.
bool InSignalTest() { return InGroup(R().state, kSignalFirst, kSignalLast) && TheSonder().function != 5; }

void BuildQueryList()
{
    SonderRun& r = R();
    for (int i = 0; i < kQueryLineCount - 1; ++i)
        std::snprintf(r.list[i], kSonderLineSize, "%s\r", kQueryLines[i]);
    // The parameter inverts the sense: with the spindle flag set, a zero P_SZDZ sends "$A40" and a
    // nonzero one "$A00"; with the flag clear it is the other way round.
    std::snprintf(r.list[kColletLine], kSonderLineSize, "%s\r",
                  TheMachineStatus().spindleWasOn != (Param(P_SZDZ) != 0) ? "$A40" : "$A00");
    r.list[kQueryLineCount][0] = 0;
}

// The answer a list line waits for starts with these characters.
std::string ExpectedPrefix(int index)
{
    // An assignment or output query expects its own text back, so "&I245\r" waits for "&I245,".
    // For the other lines the prefix is empty and the first answer of any kind is accepted.
    const char* line = R().list[index];
    if (line[0] == '&' || (line[0] == '@' && line[1] == 'Q'))
        return std::string(line, std::strcspn(line, "\r")) + ',';
    return std::string();
}

void EvaluateQuery(int i)
{
    SonderRun& r = R();
    const std::size_t comma = r.reply.find(',');
    // A signal counts as assigned when something other than "000" follows the comma. An answer
    // without a comma, or with nothing after it, leaves the flag false as BuildQueryList's state
    // reset it.
    if ((i >= 1 && i <= 32) || (i >= 41 && i <= 43)) {
        if (comma != std::string::npos && r.reply.compare(comma + 1, 3, "000") != 0 && comma + 1 < r.reply.size())
            r.assigned[i] = true;
    } else if (i >= 33 && i <= 40) {
        const int k = i - 33;
        // This relies on the "&Q" lines having been answered before the "@Q" lines. An output
        // found on at the start enters the image too, so SwitchOffStep switches it off like one
        // that was clicked on.
        if (r.assigned[L_Q100 + k] && comma != std::string::npos && comma + 1 < r.reply.size()) {
            const bool on = r.reply[comma + 1] != '0';
            r.outputs = on ? r.outputs | (1u << (8 + k)) : r.outputs & ~(1u << (8 + k));
            Row(kRowQ100 + k).on = on;
        }
    }
}

void FinishList()
{
    SonderRun& r = R();
    bool* f = r.assigned;
    // One assigned signal here stands for a pair of rows: I229 makes rows 1 and 2 live, I230 rows
    // 3 and 4, I231 rows 5 and 6. It must run before the loop below, which reads these flags.
    if (f[L_I229])
        f[L_I239] = f[L_I243] = true;
    if (f[L_I230])
        f[L_I240] = f[L_I244] = true;
    if (f[L_I231])
        f[L_I241] = f[L_I245] = true;
    for (int row = 1; row <= kSignalRows; ++row) {
        bool silver = !f[kRowLine[row - 1]];
        // The hood row is live if either input is assigned or the machine monitors the hood; the
        // last case matches RefreshInputs, which then reads input 222 without asking for an
        // assignment.
        if (row == kRowHood)
            silver = !f[L_I217] && !f[L_I214] && !TheMachineStatus().guardHoodMonitored;
        if (row == kRowRef4)
            silver = !f[L_I220] && !TheMachineState().has4thAxisReference;
        Row(row).silver = silver;
    }
    r.state = SONDER_SIG_POLL_LIMITS;
    // The window is put up for display only here, once the unassigned rows are known, so a click
    // cannot come from it while the query list still occupies `list`.
    r.signalWindow.showPending = true;
    r.signalWindow.Refresh();
}

void RefreshLimits()
{
    for (const YBit& b : kYBits)
        SetLedFromBit(Assigned(kRowLine[b.row - 1]), b.digit, b.mask, b.row);
    if (TheMachineState().has4thAxisReference)
        SetLedFromBit(true, 3, 8, kRowRef4);
}

void RefreshInputs()
{
    SetLedFromInput(Assigned(L_I247), 247, kRowNotReady);
    SetLedFromInput(Assigned(L_I179), 179, kRowStart);
    SetLedFromInput(Assigned(L_I178), 178, kRowStop);
    SetLedFromInput(Assigned(L_I228), 228, kRowTurning);
    if (TheMachineStatus().guardHoodMonitored) {
        SetLedFromInput(true, 222, kRowHood);
    } else {
        SetLedFromInput(Assigned(L_I217), 217, kRowHood);
        SetLedFromInput(Assigned(L_I214), 214, kRowHood);
    }
    SetLedFromInput(Assigned(L_I220), 220, kRowRef4);
    SetLedFromInput(Assigned(L_I221), 221, kRowProbe);
}

void Open()
{
    SonderRun& r = R();
    ProtocolLog(QStringLiteral("Signal test"));
    // The model is reset in place before the view is created, because the view factory is handed
    // this very object.
    r.signalModel = SignalTestModel();
    for (int row = 1; row <= kSignalRows; ++row)
        Row(row).output = kSignalRowDefs[row - 1].output;
    if (TheMachineState().controllerFamily == 2 || TheMachineState().controllerFamily == 4)
        for (int k = 0; k < 8; ++k)
            Row(kRowQ100 + k).visible = false;
    if (TheMachineState().controllerFamily == 2)
        M().analogVisible = false;
    if (!TheMachineStatus().extendedIoAvailable)
        M().analogEnabled = false;
    r.analog = 0;
    // Deliberately different from `analog`, so the first pass through the analog state sends "$D0"
    // and the controller starts from a known setpoint.
    r.analogSent = 1;
    r.previousPosition = 0;
    r.scrollSwitched = false;
    r.signalEnding = false;
    r.offWaiting = false;
    r.outputs = 0;
    r.signalWindow.view = r.views.signalTest ? r.views.signalTest(r.signalModel) : nullptr;
    r.signalWindow.exists = true;
    r.state = SONDER_SIG_BUILD_LIST;
}

// The output number of image bit `bit`, 0 for a bit that is no output.
int OutputOfBit(int bit) { return bit <= 2 ? 244 + bit : bit >= 8 && bit <= 15 ? 100 + bit - 8 : 0; }

// Valid only for bits that OutputOfBit maps to an output: bit 0 is row 14, bit 8 is row 23. Bits 3
// to 7 would land on rows that are not outputs, so callers must rule them out first.
int RowOfBit(int bit) { return bit <= 2 ? 14 + bit : kRowQ100 + bit - 8; }

void ClearOutputBit(int bit)
{
    R().outputs &= ~(1u << bit);
    Row(RowOfBit(bit)).on = false;
}

// A line of the form "@Qnnn,v" for output bit `bit` of the image, switching it.
void ToggleImageBit(int bit)
{
    SonderRun& r = R();
    const bool on = r.outputs & (1u << bit);
    std::snprintf(r.list[0], kSonderLineSize, "@Q%d,%d\r", OutputOfBit(bit), on ? 0 : 1);
    // Image and LED change when the line is built, not when it is answered. The line waits in
    // list[0] until SONDER_SIG_OUTPUT_SEND sends it.
    r.outputs ^= 1u << bit;
    Row(RowOfBit(bit)).on = !on;
}

// Switches off one output per answer and is called again on each step. While offWaiting is set it
// does nothing until the answer is there, then searches from bit 0 again; the image outputs go
// first, then those of the file test.
void SwitchOffStep()
{
    SonderRun& r = R();
    if (r.offWaiting) {
        if (!SonderAwait())
            return;
        r.offWaiting = false;
    }
    for (int bit = 0; bit < 16; ++bit) {
        if (OutputOfBit(bit) && (r.outputs & (1u << bit))) {
            // The bit is cleared before the line goes out, so the next search finds the following
            // output and the loop comes to an end.
            ClearOutputBit(bit);
            SonderSendF("@Q%d,0\r", OutputOfBit(bit));
            r.offWaiting = true;
            r.signalWindow.Refresh();
            return;
        }
    }
    if (const int n = SonderNextFileOutputOn()) {
        r.fileOutputOn[n] = false;
        SonderSendF("@Q%03d,0\r", n);
        r.offWaiting = true;
        return;
    }
    // The file test goes straight to the finish because SignalTestToggleOutput(0) would merely
    // store a row number for it and leave the state unchanged, repeating this step for ever.
    if (TheSonder().function == 5)
        r.state = SONDER_SIG_FINISH;
    else
        SignalTestToggleOutput(0);
}

} // namespace

void SonderSignalStep()
{
    SonderRun& r = R();
    switch (r.state) {
    case SONDER_SIG_OPEN:
        Open();
        break;
    case SONDER_SIG_BUILD_LIST:
        for (bool& f : r.assigned)
            f = false;
        BuildQueryList();
        r.listIndex = 0;
        r.state = SONDER_SIG_QUERY_SEND;
        break;
    case SONDER_SIG_QUERY_SEND:
        SonderSend(r.list[r.listIndex]);
        r.state = SONDER_SIG_QUERY_READ;
        break;
    case SONDER_SIG_QUERY_READ:
        // An answer with another beginning is dropped, so a late one cannot be booked on the wrong
        // query line.
        if (!SonderAwaitPrefix(ExpectedPrefix(r.listIndex).c_str()))
            break;
        EvaluateQuery(r.listIndex);
        ++r.listIndex;
        if (r.list[r.listIndex][0])
            r.state = SONDER_SIG_QUERY_SEND;
        else
            FinishList();
        break;
    case SONDER_SIG_POLL_LIMITS:
        SonderSend("@Y\r");
        r.state = SONDER_SIG_READ_LIMITS;
        break;
    case SONDER_SIG_READ_LIMITS:
        // A click can leave this state while an answer is still due, so an answer to an earlier
        // line may turn up here; the prefix keeps it from being read as limit bits.
        if (!SonderAwaitPrefix("@Y"))
            break;
        RefreshLimits();
        r.signalWindow.Refresh();
        r.state = SONDER_SIG_POLL_INPUTS;
        break;
    case SONDER_SIG_POLL_INPUTS:
        SonderSend("@I\r");
        r.state = SONDER_SIG_READ_INPUTS;
        break;
    case SONDER_SIG_READ_INPUTS:
        if (!SonderAwaitPrefix("@I,"))
            break;
        RefreshInputs();
        r.signalWindow.Refresh();
        r.state = SONDER_SIG_ANALOG;
        break;
    case SONDER_SIG_ANALOG:
        // The wait state returns here rather than to polling, so a bar moved in the meantime has
        // its new value sent before the next "@Y".
        if (r.analog != r.analogSent) {
            Controller().Forget();
            char line[kSonderLineSize];
            // Tenths of a volt from 0 to 100 become 0 to 255, rounded down: 5.0 V is 50 * 255 /
            // 100 = 127.
            std::snprintf(line, sizeof line, "$D%ld\r", static_cast<long>(r.analog * 255 / 100));
            Controller().Tell(line);
            r.analogSent = r.analog;
            r.state = SONDER_SIG_ANALOG_WAIT;
        } else {
            r.state = SONDER_SIG_POLL_LIMITS;
        }
        break;
    case SONDER_SIG_ANALOG_WAIT:
        if (SonderAwait())
            r.state = SONDER_SIG_ANALOG;
        break;
    case SONDER_SIG_SET_OUTPUTS:
        r.state = SONDER_SIG_POLL_LIMITS;
        RequestCommand(CMD_SET_OUTPUTS);
        break;
    case SONDER_SIG_OUTPUTS_OFF:
        r.state = SONDER_SIG_FINISH;
        RequestCommand(CMD_SET_OUTPUTS);
        break;
    case SONDER_SIG_OUTPUT_SEND:
        Controller().Tell(r.list[0]);
        SonderStepTimeout(0);
        r.state = SONDER_SIG_OUTPUT_WAIT;
        break;
    case SONDER_SIG_OUTPUT_WAIT:
        if (SonderAwait())
            r.state = SONDER_SIG_POLL_LIMITS;
        break;
    case SONDER_SIG_TEST_OUTPUTS_OFF:
        SwitchOffStep();
        break;
    case SONDER_SIG_FINISH:
        Controller().Ask("$D0\r");
        r.analog = r.analogSent = 0;
        r.state = SONDER_SIG_FINISH_WAIT;
        break;
    case SONDER_SIG_FINISH_WAIT:
        if (!SonderAwaitUnlimited())
            break;
        // The call clears the spindle and coolant switches, but outside the file test it also sets
        // the state to SONDER_SIG_OUTPUTS_OFF. The end state must therefore be written after it,
        // or the finish would start over.
        SignalTestToggleOutput(0);
        r.state = SONDER_END;
        break;
    default:
        break;
    }
}

void SonderSignalStatus(int32_t status)
{
    SonderRun& r = R();
    if (r.signalEnding)
        return;
    // Set before the message and EndModal, so that SonderSignalWindowClosed, when the window goes,
    // finds the end already under way and does not redirect it.
    r.signalEnding = true;
    // The outputs the test switched on go off before the end, then spindle
    // and coolant through the queue, then the analog value.
    r.offWaiting = false;
    r.state = SONDER_SIG_TEST_OUTPUTS_OFF;
    r.signalWindow.showPending = false;
    ShowErrorMessage(200 + status);
    r.signalWindow.EndModal();
}

void SonderSignalBeforeTimeout()
{
    // The link is about to be declared offline: whatever still reaches the
    // controller switches the test's outputs off, and nothing is left set
    // that a later request would switch on again.
    SonderRun& r = R();
    for (int bit = 0; bit < 16; ++bit)
        if (OutputOfBit(bit) && (r.outputs & (1u << bit))) {
            char line[kSonderLineSize];
            std::snprintf(line, sizeof line, "@Q%d,0\r", OutputOfBit(bit));
            Controller().Tell(line);
            ClearOutputBit(bit);
        }
    // Spindle and coolant are not in the output image, so the loop above cannot reach them; they
    // are sent off whatever their switches say. Nothing here waits for an answer.
    Controller().Tell("@Q242,0\r");
    Controller().Tell("@Q243,0\r");
    Controller().Tell("$D0\r");
    TheOutputSwitches().spindleOn = false;
    TheOutputSwitches().coolantOn = false;
    r.analog = r.analogSent = 0;
}

void SonderSignalColletLed()
{
    SonderRun& r = R();
    // From state 36 on the query list has been read, so the assignment flag can be relied on. The
    // window is redrawn only on a change, since this runs after every step.
    if (r.state > 35 && r.state < 60 && r.assigned[L_Q248] && r.signalWindow.exists) {
        if (Row(kRowCollet).on != TheMachineStatus().spindleWasOn) {
            Row(kRowCollet).on = TheMachineStatus().spindleWasOn;
            r.signalWindow.Refresh();
        }
    }
}

void SonderSignalWindowClosed()
{
    const int32_t state = R().state;
    if ((InGroup(state, kSignalFirst, kSignalLast) || InGroup(state, kFileFirst, kFileLast)) && !R().signalEnding)
        SignalTestFinish();
}

void SignalTestFinish()
{
    SonderRun& r = R();
    if (!InGroup(r.state, kSignalFirst, kSignalLast) && !InGroup(r.state, kFileFirst, kFileLast))
        return;
    if (r.signalEnding)
        return;
    r.signalEnding = true;
    // This holds for the file test with no outputs left on. Otherwise it is replaced below: by the
    // switch-off state, or by SignalTestToggleOutput(0), which first has spindle and coolant
    // switched off.
    r.state = SONDER_SIG_FINISH;
    if (TheSonder().function == 5) {
        // Nothing the file test switched on stays on without its window.
        r.fileClickedRow = 0;
        r.offWaiting = false;
        if (SonderFileOutputsOn())
            r.state = SONDER_SIG_TEST_OUTPUTS_OFF;
        return;
    }
    SignalTestToggleOutput(0);
}

// Codes come from the last column of kSignalRowDefs: 1 spindle, 2 coolant, 10 to 12 outputs 244 to
// 246, 13 the collet, 30 to 37 outputs 100 to 107. Code 0 switches spindle and coolant off and
// leads to the end of the test. In the file test the code is a row number that is just stored for
// its own steps.
void SignalTestToggleOutput(int code)
{
    SonderRun& r = R();
    if (!InGroup(r.state, kSignalFirst, kSignalLast) && !InGroup(r.state, kFileFirst, kFileLast))
        return;
    if (TheSonder().function == 5) {
        r.fileClickedRow = code;
        return;
    }
    if (code == 0) {
        TheOutputSwitches().spindleOn = false;
        TheOutputSwitches().coolantOn = false;
        r.state = SONDER_SIG_OUTPUTS_OFF;
        return;
    }
    if (code == 1 || code == 2) {
        bool& flag = code == 1 ? TheOutputSwitches().spindleOn : TheOutputSwitches().coolantOn;
        const int row = code == 1 ? kRowSpindle : kRowCoolant;
        // An unassigned spindle or coolant cannot be switched on; a click on it forces the switch
        // off.
        if (r.signalWindow.exists && Row(row).silver)
            flag = false;
        else
            flag = !flag;
        Row(kRowSpindle).on = TheOutputSwitches().spindleOn;
        Row(kRowCoolant).on = TheOutputSwitches().coolantOn;
        r.signalWindow.Refresh();
        r.state = SONDER_SIG_SET_OUTPUTS;
        return;
    }
    // An empty list[0] marks that no line was built. If the output is unassigned it stays empty,
    // and the polling cycle below goes on undisturbed.
    r.list[0][0] = 0;
    if (code >= 10 && code <= 12) {
        if (Assigned(L_Q244 + code - 10))
            ToggleImageBit(code - 10);
    } else if (code == 13) {
        if (Assigned(L_Q248) && !TheOutputSwitches().spindleOn) {
            // A poll still waiting for its answer is given up and the cycle resumes by sending
            // "@I", so it does not sit waiting for an answer from before the collet command.
            if (r.state == SONDER_SIG_READ_LIMITS || r.state == SONDER_SIG_READ_INPUTS)
                r.state = SONDER_SIG_POLL_INPUTS;
            RequestCommand(CMD_COLLET);
        }
    } else if (code >= 30 && code <= 37) {
        if (Assigned(L_Q100 + code - 30))
            ToggleImageBit(8 + code - 30);
    }
    r.signalWindow.Refresh();
    if (r.list[0][0])
        r.state = SONDER_SIG_OUTPUT_SEND;
}

void SignalTestLedClick(int row)
{
    if (row < 1 || row > kSignalRows || !R().signalWindow.exists)
        return;
    if (!InGroup(R().state, kSignalFirst, kSignalLast) && !InGroup(R().state, kFileFirst, kFileLast))
        return;
    if (TheMachineStatus().guardHoodOpen) {
        ShowErrorMessage(12);
        return;
    }
    if (TheMachineStatus().drivesNotReady) {
        ReportDrivesNotReady();
        return;
    }
    if (TheSonder().function != 5) {
        // The check is essential: passing on code 0 from a pure input row would be taken as the
        // request to switch off and end the test.
        if (kSignalRowDefs[row - 1].clickCode)
            SignalTestToggleOutput(kSignalRowDefs[row - 1].clickCode);
    } else {
        SignalTestToggleOutput(row);
    }
}

void SignalTestScroll(int position)
{
    if (!InSignalTest())
        return;
    if (TheMachineStatus().drivesNotReady) {
        ReportDrivesNotReady();
        return;
    }
    ShowAnalogOutput(position);
}

void ShowAnalogOutput(int position)
{
    SonderRun& r = R();
    // Leaving zero switches the spindle on if it was off, and scrollSwitched remembers that the
    // bar did it. Going back to zero then switches off a spindle started by the bar, but not one
    // that was already running. Moving 0, 35, 0 shows "3.5V" in between and toggles the spindle
    // twice.
    if (r.previousPosition == 0 && position >= 1 && !TheOutputSwitches().spindleOn) {
        r.scrollSwitched = true;
        SignalTestToggleOutput(1);
    }
    M().position = position;
    M().Label29 = QStringLiteral("%1.%2V").arg(position / 10).arg(position % 10);
    r.analog = position;
    if (r.previousPosition >= 1 && position == 0 && r.scrollSwitched && TheOutputSwitches().spindleOn) {
        r.scrollSwitched = false;
        SignalTestToggleOutput(1);
    }
    // Updated last, because both comparisons above need the position before this move.
    r.previousPosition = position;
    r.signalWindow.Refresh();
}
