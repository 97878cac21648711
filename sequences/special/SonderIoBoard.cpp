// The I/O board test (request 4): puts the test numbers on the connector pins
// of the configured hardware, polls all inputs and sends one clicked output
// per cycle, and at the end takes the test numbers off the pins again and has
// the controller store its settings.
//
//   100 start -> 101 assignment list? -> 180/181 send it -> 102 poll
//   102 "@I" -> 103 decode -> 102 one click -> 103 -> 101 (families 1..4)
//                                                  or 102 (family 0)
//   Fertig or a controller status: 190 end list -> 191/192 -> pop, window closes
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "SonderRun.h"
#include "core/ConnectionStatus.h"
#include "core/MachineStatusView.h"
#include "core/ErrorReporter.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/TextHelpers.h"
#include "link/LinkState.h"
#include "sequences/SequenceSupport.h"

namespace {

enum IoState : int32_t {
    SONDER_IO_START = 100,
    SONDER_IO_MAP = 101,
    SONDER_IO_POLL = 102,
    SONDER_IO_READ = 103,
    SONDER_IO_MAP_SEND = 180,
    SONDER_IO_MAP_WAIT = 181,
    SONDER_IO_END = 190,
    SONDER_IO_END_SEND = 191,
    SONDER_IO_END_WAIT = 192,
};

// A run of consecutive logical signals on one port: signal first + i goes to
// bit bits[i], inverted when inv[i] is 1.
struct PinGroup {
    char kind;  // 'I' input, 'Q' output
    int first;
    int count;
    const char* port;  // family 0: the controller's port code; else unused
    int bits[8];
    int inv[8];
};

// The parallel-port layout of families 1..4 (port: address + 1 for inputs,
// + 2 for outputs; on USB the fixed ports 1 and 2).
constexpr PinGroup kLpt1Inputs = {'I', 0, 5, nullptr, {6, 7, 5, 4, 3}, {0, 1, 0, 0, 0}};
constexpr PinGroup kLpt1Outputs = {'Q', 0, 4, nullptr, {0, 1, 2, 3}, {1, 1, 0, 1}};
constexpr PinGroup kLpt2Inputs = {'I', 5, 5, nullptr, {6, 7, 5, 4, 3}, {0, 1, 0, 0, 0}};
constexpr PinGroup kLpt2Outputs = {'Q', 4, 4, nullptr, {0, 1, 2, 3}, {1, 1, 0, 1}};

// Family 0 by configuration.
constexpr PinGroup kQnLpt[] = {
    {'I', 0, 5, "379h", {6, 7, 5, 4, 3}, {0, 1, 0, 0, 0}},
    {'Q', 0, 4, "37ah", {0, 1, 2, 3}, {1, 1, 0, 1}},
};
constexpr PinGroup kQnExtension[] = {
    {'I', 5, 8, "300h", {0, 1, 2, 3, 4, 5, 6, 7}, {}},
    {'I', 13, 8, "301h", {0, 1, 2, 3, 4, 5, 6, 7}, {}},
    {'Q', 4, 8, "305h", {0, 1, 2, 3, 4, 5, 6, 7}, {}},
};
constexpr PinGroup kQnLpt2[] = {
    {'I', 5, 5, "079h", {3, 4, 5, 6, 7}, {}},
    {'Q', 4, 3, "079h", {0, 1, 2}, {}},
    {'Q', 7, 8, "078h", {0, 1, 2, 3, 4, 5, 6, 7}, {}},
};
constexpr PinGroup kQnLpt2Bidi[] = {
    {'I', 5, 5, "079h", {3, 4, 5, 6, 7}, {}},
    {'I', 10, 8, "078h", {0, 1, 2, 3, 4, 5, 6, 7}, {}},
    {'Q', 4, 3, "079h", {0, 1, 2}, {}},
};

SonderRun& R() { return Sonder(); }

// The command list under construction; the index counts the lines.
struct ListWriter {
    int n = 0;
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (n >= kSonderListLines - 1)
            return;  // the last line stays empty to close the list
        va_list args;
        va_start(args, format);
        std::vsnprintf(R().list[n], kSonderLineSize, format, args);
        va_end(args);
        ++n;
    }
    void Clear(char kind, int first, int last)
    {
        for (int s = first; s <= last; ++s)
            Line("#%c%d,0,0,0\r", kind, s);
    }
    void Group(const PinGroup& g, long port)
    {
        for (int i = 0; i < g.count; ++i)
            Line("#%c%d,%ld,%d,%d\r", g.kind, g.first + i, port, g.bits[i], g.inv[i]);
    }
    void Group(const PinGroup& g)
    {
        for (int i = 0; i < g.count; ++i)
            Line("#%c%d,%s,%d,%d\r", g.kind, g.first + i, g.port, g.bits[i], g.inv[i]);
    }
    // Closes the list and sends it from its first line.
    void Send()
    {
        R().list[n][0] = 0;
        R().listIndex = 0;
        R().state = SONDER_IO_MAP_SEND;
    }
};

void Poll()
{
    R().listIndex = 0;
    R().state = SONDER_IO_POLL;
}

void BuildAssignment()
{
    SonderRun& r = R();
    ListWriter w;
    if (TheMachineState().controllerFamily == 0) {
        w.Line("@M0\r");
        if (TheMachineStatus().controllerFirmwareVersion > 16055)
            w.Line("#C42,%d\r", static_cast<int>(ParamTable[P_EAKARTE].working));
        for (const PinGroup& g : kQnLpt)
            w.Group(g);
        switch (IoTestConfiguration()) {
        case IoConfig::ExtensionBoard:
            for (const PinGroup& g : kQnExtension)
                w.Group(g);
            break;
        case IoConfig::Lpt2:
            for (const PinGroup& g : kQnLpt2)
                w.Group(g);
            break;
        case IoConfig::Lpt2Bidi:
            for (const PinGroup& g : kQnLpt2Bidi)
                w.Group(g);
            break;
        case IoConfig::Cpu: break;
        }
        w.Send();
        return;
    }
    const uint32_t lpt1 = IoTestLpt1Address();
    const uint32_t lpt2 = IoTestLpt2Address();
    if (TheMachineStatus().controllerUsb) {
        if (lpt1 == r.ioLpt1Mapped)
            return Poll();
        r.ioLpt1Mapped = lpt1;
        w.Line("@M0\r");
        w.Clear('I', 0, 9);
        w.Clear('Q', 0, 7);
        w.Group(kLpt1Inputs, 1);
        w.Group(kLpt2Inputs, 2);
        w.Group(kLpt1Outputs, 1);
        w.Group(kLpt2Outputs, 2);
        w.Send();
        return;
    }
    if (lpt1 != r.ioLpt1Mapped) {
        r.ioLpt1Mapped = lpt1;
        w.Line("@M0\r");
        if (lpt1 == 0) {
            w.Clear('I', 0, 4);
            w.Clear('Q', 0, 3);
        } else {
            w.Group(kLpt1Inputs, long(lpt1) + 1);
            w.Group(kLpt1Outputs, long(lpt1) + 2);
        }
        w.Send();
        return;
    }
    // Family 2 has no second port.
    if (TheMachineState().controllerFamily == 2)
        return Poll();
    if (lpt2 != r.ioLpt2Mapped) {
        r.ioLpt2Mapped = lpt2;
        w.Line("@M0\r");
        if (lpt2 == 0) {
            w.Clear('I', 5, 9);
            w.Clear('Q', 4, 7);
        } else {
            w.Group(kLpt2Inputs, long(lpt2) + 1);
            w.Group(kLpt2Outputs, long(lpt2) + 2);
        }
        w.Send();
        return;
    }
    Poll();
}

// The end list is the same for every configuration of a family: it takes the
// test numbers off their pins, never restores the dialog's assignment.
void BuildEndList()
{
    const bool qn = TheMachineState().controllerFamily == 0;
    const int lastOutput = qn ? 14 : 7;
    ListWriter w;
    w.Line("@M0\r");
    for (int n = 0; n <= lastOutput; ++n)
        w.Line("@Q%d,0\r", n);
    for (int n = 242; n <= 249; ++n)
        w.Line("@Q%d,0\r", n);
    if (qn) {
        w.Clear('I', 0, 20);
        w.Clear('Q', 0, 14);
    } else {
        w.Clear('I', 0, 4);
        w.Clear('Q', 0, 3);
        w.Clear('I', 5, 9);
        w.Clear('Q', 4, 7);
    }
    w.Line("#W\r");
    R().list[w.n][0] = 0;
    R().listIndex = 0;
    R().state = SONDER_IO_END_SEND;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "@I," and 64 hexadecimal digits; input n is bit (n mod 4) of the digit at
// position 66 - n / 4. Any other answer leaves the inputs as they were.
void DecodeInputs(const std::string& answer)
{
    if (answer.size() != 67 || answer.compare(0, 3, "@I,") != 0)
        return;
    for (std::size_t i = 3; i < answer.size(); ++i)
        if (!IsHexDigit(answer[i]))
            return;
    const int last = TheMachineState().controllerFamily == 0 ? 20 : 9;
    for (int n = 0; n <= last; ++n) {
        const int digit = HexCharToInt(answer[66 - n / 4]);
        TheSonder().io.inputs[n] = (digit >> (n % 4)) & 1;
    }
}

void Finish()
{
    SonderRun& r = R();
    r.state = SONDER_SELECT;
    Zustand(ZUSTAND_POP);
    r.ioWindow.EndModal();
}

} // namespace

void IoTestResetTables()
{
    IoTestTables& io = TheSonder().io;
    for (int n = 0; n < kIoTestSignals; ++n) {
        io.inputs[n] = 0;
        io.clicks[n] = 0;
        io.outputs[n] = 2;
        io.inputsShown[n] = 3;
        io.outputsShown[n] = 3;
    }
}

void NoteIoTestOutputShown(int n) { TheSonder().io.outputsShown[n] = TheSonder().io.outputs[n]; }

void NoteIoTestInputShown(int n) { TheSonder().io.inputsShown[n] = TheSonder().io.inputs[n]; }

IoConfig IoTestConfiguration()
{
    switch (ParamTable[P_EAKARTE].working) {
    case 4: return IoConfig::ExtensionBoard;
    case 5: return IoConfig::Lpt2;
    case 6: return IoConfig::Lpt2Bidi;
    default: return IoConfig::Cpu;
    }
}

uint32_t IoTestLpt1Address()
{
    return TheMachineStatus().controllerUsb ? 1u : static_cast<uint32_t>(ParamTable[P_LPT1PORT].working);
}

uint32_t IoTestLpt2Address()
{
    return TheMachineStatus().controllerUsb ? 2u : static_cast<uint32_t>(ParamTable[P_LPT2PORT].working);
}

IoTestWindowKind IoTestWindowFor(int32_t family, int32_t eaKarte)
{
    if (family != 0)
        return IoTestWindowKind::ZT;
    return eaKarte > 4 ? IoTestWindowKind::QN2 : IoTestWindowKind::QN;
}

int ToggleTestOutput(int n)
{
    if (n < 0 || n >= kIoTestSignals || TheSonder().io.clicks[n] == 0)
        return 1;
    TheSonder().io.clicks[n] = 0;
    char line[kSonderLineSize];
    if (TheSonder().io.outputs[n] != 0) {
        TheSonder().io.outputs[n] = 0;
        std::snprintf(line, sizeof line, "@Q%d,0\r", n);
    } else {
        TheSonder().io.outputs[n] = 1;
        std::snprintf(line, sizeof line, "@Q%d,1\r", n);
    }
    // Its acknowledgement is not awaited: the next poll drops it.
    Controller().Tell(line);
    return 0;
}

void IoTestOutputClick(int output, bool allowed)
{
    if (TheMachineStatus().drivesNotReady) {
        ReportDrivesNotReady();
        return;
    }
    if (allowed && output >= 0 && output < kIoTestSignals)
        TheSonder().io.clicks[output] = 1;
}

void IoTestStart()
{
    if (TheConnectionStatus().linkOffline)
        return;
    TheSonder().function = 4;
    Zustand(ZUSTAND_PUSH, MODE_SPECIAL_FUNCTION);
    SonderRun& r = R();
    const auto kind = IoTestWindowFor(TheMachineState().controllerFamily, ParamTable[P_EAKARTE].working);
    r.ioWindow.view = r.views.ioTest ? r.views.ioTest(kind) : nullptr;
    r.ioWindow.exists = true;
    r.ioWindow.ShowModalAndFree();
}

void IoTestFinish()
{
    SonderRun& r = R();
    if (r.state == SONDER_END)
        return;
    const bool running = TheModes().currentMode == MODE_SPECIAL_FUNCTION && TheSonder().function == 4 &&
                         (r.state == SONDER_SELECT || InGroup(r.state, kIoFirst, kIoLast));
    if (!running) {
        // The test is gone (the link dropped before it started, or the
        // watchdog ended it): nothing would close the window otherwise.
        r.ioWindow.EndModal();
        return;
    }
    for (int n = 0; n < kIoTestSignals; ++n)
        TheSonder().io.outputs[n] = TheSonder().io.inputs[n] = 0;
    r.ioWindow.Refresh();
    r.state = SONDER_IO_END;
}

void SonderIoStatus(int32_t status)
{
    ShowErrorMessage(200 + status);
    R().state = SONDER_IO_END;
}

void SonderIoStep()
{
    SonderRun& r = R();
    switch (r.state) {
    case SONDER_IO_START:
        ProtocolLog(QStringLiteral("I/O board test"));
        IoTestResetTables();
        r.ioLpt1Mapped = r.ioLpt2Mapped = 0;
        r.state = SONDER_IO_MAP;
        break;
    case SONDER_IO_MAP:
        BuildAssignment();
        break;
    case SONDER_IO_MAP_SEND:
    case SONDER_IO_END_SEND:
        SonderSend(r.list[r.listIndex]);
        r.state = r.state == SONDER_IO_MAP_SEND ? SONDER_IO_MAP_WAIT : SONDER_IO_END_WAIT;
        break;
    case SONDER_IO_MAP_WAIT:
        if (!SonderAwaitUnlimited())
            return;
        if (r.list[++r.listIndex][0])
            r.state = SONDER_IO_MAP_SEND;
        else
            Poll();
        break;
    case SONDER_IO_POLL:
        if (r.listIndex == 0) {
            SonderSend("@I\r");
        } else {
            const int last = TheMachineState().controllerFamily == 0 ? 15 : 7;
            for (int n = 0; n <= last; ++n)
                if (ToggleTestOutput(n) == 0)
                    break;
            SonderStepTimeout(0);
        }
        r.state = SONDER_IO_READ;
        break;
    case SONDER_IO_READ:
        if (r.listIndex == 0) {
            if (!SonderAwaitUnlimited())
                return;
            if (r.reply.compare(0, 2, "@I") != 0) {
                // A late acknowledgement of an output line: not the answer.
                Controller().Forget();
                return;
            }
            DecodeInputs(r.reply);
            r.listIndex = 1;
            r.ioWindow.Refresh();
            r.state = SONDER_IO_POLL;
        } else {
            r.listIndex = 0;
            r.ioWindow.Refresh();
            // Families 1..4 look at the port addresses again each cycle.
            r.state = TheMachineState().controllerFamily == 0 ? SONDER_IO_POLL : SONDER_IO_MAP;
        }
        break;
    case SONDER_IO_END:
        BuildEndList();
        break;
    case SONDER_IO_END_WAIT:
        if (!SonderAwait())
            return;
        if (r.list[++r.listIndex][0])
            r.state = SONDER_IO_END_SEND;
        else
            Finish();
        break;
    default: break;
    }
}
