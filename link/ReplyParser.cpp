#include "ReplyParser.h"

#include <cstring>

#include "Conversation.h"
#include "Views.h"
#include "LinkState.h"
#include "MessageQueue.h"
#include "Serial.h"
#include "CommandQueue.h"
#include "core/CommandRequest.h"
#include "core/ConnectionStatus.h"
#include "core/MachineState.h"
#include "core/ModeRegistry.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/RemoteControl.h"
#include "core/SharedState.h"
#include "core/TextHelpers.h"
#include "engine/EngineCore.h"

// The parser is the one that marks what the controller said.
struct ReplyParserMarks {
    static void Answered() { Controller().m_answered = true; }
    static void PositionAnswered() { Controller().m_positionAnswered = true; }
    static void RawBlock() { Controller().m_rawBlock = true; }
    static void Refused() { Controller().m_refused = true; }
    static void Event(int n) { Controller().m_events[n] = 1; }
};

namespace {

// Bytes are counted, not wrapped: a count minus another is the number of bytes
// between them, and a count masked with RING_MASK is its place in the ring.
constexpr uint32_t RING_MASK = REPLY_RING_BYTES - 1;
static_assert((REPLY_RING_BYTES & RING_MASK) == 0, "the ring size is a power of two");

uint8_t g_ReplyRing[REPLY_RING_BYTES];
uint32_t g_RingWrite = 0;      // bytes drained
uint32_t g_RingParse = 0;      // bytes looked at
uint32_t g_RingLineStart = 0;  // first byte not yet taken into a line, message or event
char g_ReplyLine[REPLY_LINE_SIZE] = "\r";

// Collects a message ("=nnn") or a live report ("!...") up to its CR. An
// over-long one keeps its first bytes; the CR and a NUL always fit behind them.
struct Collector {
    char text[COLLECTOR_SIZE];
    int fill = 0;
    bool Collecting() const { return fill > 0; }
    void Put(char c)
    {
        if (fill < COLLECTOR_SIZE - 2)
            text[fill++] = c;
    }
    void End()
    {
        text[fill] = '\r';
        text[fill + 1] = 0;
    }
};
Collector g_Message;
Collector g_Report;

int g_CommaCount = 0;
int32_t g_LastBlockSeen = 0;
uint32_t g_OfflinePollTime = 0;

uint32_t Now() { return static_cast<uint32_t>(TheProtocolLog().msClock); }

// A limit has passed when the earlier time plus the limit is less than now,
// both read as signed 32-bit numbers.
bool Passed(uint32_t earlier, int32_t limit)
{
    return static_cast<int32_t>(earlier + static_cast<uint32_t>(limit)) < static_cast<int32_t>(Now());
}

bool LogOn() { return !TheProtocolLog().fileName.isEmpty(); }

// --- supervision -----------------------------------------------------------

struct FamilyLimits {
    int32_t poll;     // T1: poll a controller we have not sent to for this long
    int32_t silence;  // T2: declare the link offline after this long without a reply
};

FamilyLimits LimitsOf(int32_t family)
{
    if (family <= 0)
        return {750, 3000};
    return {7000, 40000};
}

void Supervise()
{
    if (g_LinkOffline) {
        // While the start-up check's configuration warning stands, an offline
        // link is left alone.
        if (TheMachineStatus().configWarning)
            return;
        if (Passed(g_OfflinePollTime, 2000)) {
            Controller().Ask("@M\r");
            g_OfflinePollTime = Now();
        }
        if (Passed(g_OfflinePollTime, 1000) && Controller().Answered()) {
            Controller().Forget();
            RequestReconnect();
            g_OfflinePollTime += 700;
        }
    } else if (g_TransferMode) {
        LinkMachineStatus().lastReceiveTick = LinkMachineStatus().lastSendTick = Now();
    } else {
        const FamilyLimits limits = LimitsOf(g_ControllerFamily);
        if (Passed(TheMachineStatus().lastSendTick, limits.poll))
            Controller().Ask("@X\r");
        if (Passed(TheMachineStatus().lastReceiveTick, limits.silence) && Passed(TheMachineStatus().lastSendTick, 100))
            SetConnectionOffline();
    }
}

// --- drain -----------------------------------------------------------------

uint32_t RingFree() { return REPLY_RING_BYTES - (g_RingWrite - g_RingLineStart); }

void Drain()
{
    // What does not fit stays with the route until the next call.
    while (SerialLink && RingFree() > 0 && SerialLink->BytesAvailable()) {
        const uint8_t byte = SerialLink->ReceiveByte();
        if (SerialLink->ReadFailed())
            break;
        if (g_LinkOffline && LogOn())
            ProtocolLogPlain(QString::asprintf("(bufptr) %d", int(g_RingWrite & RING_MASK)));
        g_ReplyRing[g_RingWrite & RING_MASK] = byte;
        ++g_RingWrite;
    }
}

// --- parse -----------------------------------------------------------------

// Everything up to and including the byte being parsed is taken.
void TakeThrough() { g_RingLineStart = g_RingParse + 1; }

// A single-byte event between lines is taken on its own; one inside a line
// stays in the ring and the line's character filter drops it.
void TakeEventByte()
{
    if (g_RingLineStart == g_RingParse)
        ++g_RingLineStart;
}

void Event(int n)
{
    ReplyParserMarks::Event(n);
    TakeEventByte();
    ProtocolLogCode(n);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void EndMessage()
{
    g_Message.End();
    const char* t = g_Message.text;
    const bool valid = g_Message.fill == 4 && IsDigit(t[1]) && IsDigit(t[2]) && IsDigit(t[3]);
    if (valid) {
        g_Message.text[4] = 0;
        const int32_t n = AsciiToLong(t + 1);
        if (n >= 2 && n <= 819)
            AppendMessage(n);
        if (TheMachineMessageBoxes().inputMessagesEnabled && !(n == 500 && g_ThcInputAssigned)) {
            if (n >= 481 && n <= 500) {
                TheSharedState().machineMessages[n - 481].pending = 1;
            } else if (n >= 737 && n <= 756) {
                TheSharedState().machineMessages[n - 737].pending = 0;
                TheSharedState().machineMessages[n - 737].lastPending = 0;
            }
        }
    } else {
        g_Message.text[g_Message.fill] = 0;
    }
    g_Message.fill = 0;
    TakeThrough();
    if (LogOn())
        ProtocolLogPlain(QString::fromLatin1(t));
}

void EndReport()
{
    g_Report.End();
    g_Report.text[g_Report.fill] = 0;
    const char* p = g_Report.text + 1;
    while (*p) {
        const char letter = *p++;
        const int32_t value = AsciiToLong(p);  // stops where the run of digits ends
        while (IsDigit(*p) || *p == '-')
            ++p;
        switch (letter) {
        case 'Y': g_LivePosY = value; TheViews().PosInfoUpdate(1, value); break;
        case 'Z': g_LivePosZ = value; TheViews().PosInfoUpdate(2, value); break;
        case 'U': g_LivePosU = value; TheViews().PosInfoUpdate(3, value); break;
        case 'A': LinkMachineStatus().liveA = value; break;
        case 'S': LinkMachineStatus().liveSpindle = value; break;
        case 'F': LinkMachineStatus().liveFeed = value; break;
        default: g_LivePosX = value; TheViews().PosInfoUpdate(0, value); break;
        }
    }
    LinkMachineStatus().liveReportSeen = 1;
    g_Report.fill = 0;
    TakeThrough();
}

void InterpretReplyLine(const char* line)
{
    if (line[0] == '@' && line[1] == 'P') {
        ReplyParserMarks::PositionAnswered();
        const int32_t value = AsciiToLong(line + 3);
        switch (line[2]) {
        case 'X': g_MachinePosX = value; break;
        case 'Y': g_MachinePosY = value; break;
        case 'Z': g_MachinePosZ = value; break;
        case 'U': g_MachinePosU = value; break;
        default: break;
        }
    } else if (line[0] == '@' && line[1] == 'X') {
        const int h1 = HexCharToInt(line[2]);
        const int h2 = line[2] ? HexCharToInt(line[3]) : 0;
        const bool busy = h1 & 1;
        if (busy != g_MachineBusy)
            ShowMachineBusy(busy ? 1 : 0);
        LinkMachineStatus().statusBit1 = (h1 >> 1) & 1;
        LinkMachineStatus().statusBit2 = (h1 >> 2) & 1;
        LinkMachineStatus().statusBit3 = (h1 >> 3) & 1;
        g_MachineBusy = busy;
        LinkMachineStatus().statusInputBit = h2 & 1;
        g_SecondStatusBit1 = (h2 >> 1) & 1;
        g_MachineReferenced = (h2 >> 2) & 1;
    } else if (line[0] == '@' && line[1] == 'N') {
        const int32_t number = AsciiToLong(line + 2);
        LinkMachineStatus().blockNumber = number;
        if (number != g_LastBlockSeen)
            TheViews().ShowFileListLine(number);
        g_LastBlockSeen = number;
    } else if (line[0] == '*') {
        char digits[20] = {};
        std::strncpy(digits, line + 1, sizeof digits - 1);
        const int32_t status = AsciiToLong(digits);
        LinkMachineStatus().controllerStatus = status == 21 ? 0 : status;
    }
}

void EndReplyLine()
{
    ReplyParserMarks::Answered();
    LinkMachineStatus().lastReceiveTick = Now();
    int kept = 0;
    for (uint32_t i = g_RingLineStart; i != g_RingParse && kept < REPLY_LINE_CHARS; ++i) {
        const char c = static_cast<char>(g_ReplyRing[i & RING_MASK]);
        if (IsLineChar(c))
            g_ReplyLine[kept++] = c;
    }
    g_ReplyLine[kept] = 0;
    // One stray byte ahead of an '@' answer.
    if (kept >= 2 && g_ReplyLine[1] == '@' && g_ReplyLine[0] != '@' && g_ReplyLine[2] != '@') {
        std::memmove(g_ReplyLine, g_ReplyLine + 1, kept);
        --kept;
    }
    if (LogOn())
        ProtocolLogPlain(QStringLiteral("  ") + QString::fromLatin1(g_ReplyLine));
    g_ReplyLine[kept] = '\r';
    g_ReplyLine[kept + 1] = 0;
    TakeThrough();
    InterpretReplyLine(g_ReplyLine);
}

void EndRawBlock()
{
    ReplyParserMarks::RawBlock();
    int n = 0;
    for (uint32_t i = g_RingLineStart; i != g_RingParse && n < RAW_BLOCK_CHARS; ++i)
        g_ReplyLine[n++] = static_cast<char>(g_ReplyRing[i & RING_MASK]);
    g_ReplyLine[n] = '\r';
    g_ReplyLine[n + 1] = 0;
    TakeThrough();
    g_CommaCount = 0;
}

void ParseByte(uint8_t byte)
{
    switch (byte) {
    case 5:
        if (Param(P_REP5) && SerialLink)
            SerialLink->SendByte(5);
        Event(byte);
        break;
    case 1: case 2: case 3: case 4: case 6: case 7:
        Event(byte);
        break;
    case 8:
        TakeEventByte();
        ProtocolLogCode(8);
        LinkMachineStatus().guardHoodOpen = 1;
        ProtocolLog(QStringLiteral("Schutzhaube offen"));
        StopCurrentMode(StopCause::LinkStop);
        break;
    case 9:
        TakeEventByte();
        ProtocolLogCode(9);
        LinkMachineStatus().guardHoodOpen = 0;
        ProtocolLog(QStringLiteral("Schutzhaube geschlossen"));
        break;
    case 10:
    case 11:
        g_DrivesNotReady = byte == 10;
        ProtocolLogCode(byte);
        ShowMachineBusy(0);
        TakeEventByte();
        break;
    case 21:
        ReplyParserMarks::Refused();
        TakeEventByte();
        ProtocolLogCode(21);
        break;
    case ',':
        if (!g_TransferMode)
            g_CommaCount = 0;
        else if (g_CommaCount == 0)
            g_CommaCount = 1;
        else
            EndRawBlock();
        break;
    case '=':
        g_Message.Put('=');
        break;
    case '!':
        g_Report.Put('!');
        break;
    case '\r':
        if (g_Message.Collecting())
            EndMessage();
        else if (g_Report.Collecting())
            EndReport();
        else
            EndReplyLine();
        break;
    default:
        if (g_Message.Collecting())
            g_Message.Put(static_cast<char>(byte));
        if (g_Report.Collecting())
            g_Report.Put(static_cast<char>(byte));
        break;
    }
}

void Parse()
{
    while (g_RingParse != g_RingWrite) {
        ParseByte(g_ReplyRing[g_RingParse & RING_MASK]);
        ++g_RingParse;
    }
    // A whole ring without a line end: the unfinished line is given up so
    // that the drain has room again.
    if (RingFree() == 0)
        g_RingLineStart = g_RingParse;
}

} // namespace

void PollMachineInput()
{
    Supervise();
    Drain();
    Parse();
}

const char* GetReplyLine() { return g_ReplyLine; }

void RequestReconnect()
{
    if (Zustand(ZUSTAND_REQUEST) == MODE_ERROR_BOX) {
        CloseErrorBox();
        return;
    }
    // While a request runs (or waits under a box of its own) the check queues
    // behind it: one sequencer, one request at a time. The offline poll asks
    // again every few seconds; a check already running or waiting answers it
    // (should the link still be offline after that check, the poll asks anew).
    CommandQueue& queue = ControllerCommands();
    if (queue.Running() != CMD_CHECK && !queue.IsWaiting(CMD_CHECK))
        RequestCommand(CMD_CHECK);
}

void ResetReplyParser()
{
    g_RingWrite = g_RingParse = g_RingLineStart = 0;
    std::strcpy(g_ReplyLine, "\r");
    g_Message.fill = g_Report.fill = 0;
    g_CommaCount = 0;
    g_LastBlockSeen = 0;
    g_OfflinePollTime = 0;
}
