#include "ReplyParser.h"
#include "ProgramRoot.h"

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
#include "core/TextHelpers.h"
#include "engine/EngineCore.h"
#include "core/MachineStatusView.h"
#include "link/MachineStatus.h"
#include "core/MachineMessages.h"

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
// What the parser has drained and collected so far; a fresh one is the state at
// program start.
struct ReplyParserState {
    uint8_t ring[REPLY_RING_BYTES] = {};
    uint32_t ringWrite = 0;      // bytes drained
    uint32_t ringParse = 0;      // bytes looked at
    uint32_t ringLineStart = 0;  // first byte not yet taken into a line, message or event
    char replyLine[REPLY_LINE_SIZE] = "\r";
    Collector message;
    Collector report;
    int commaCount = 0;
    int32_t lastBlockSeen = 0;
    uint32_t offlinePollTime = 0;
};

ReplyParserState& Parser()
{
    return ProgramRoot::Current().Part<ReplyParserState>();
}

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
    if (TheConnectionStatus().linkOffline) {
        // While the start-up check's configuration warning stands, an offline
        // link is left alone.
        if (TheMachineStatus().configWarning)
            return;
        if (Passed(Parser().offlinePollTime, 2000)) {
            Controller().Ask("@M\r");
            Parser().offlinePollTime = Now();
        }
        if (Passed(Parser().offlinePollTime, 1000) && Controller().Answered()) {
            Controller().Forget();
            RequestReconnect();
            Parser().offlinePollTime += 700;
        }
    } else if (LinkSession().transferMode) {
        LinkMachineStatus().lastReceiveTick = LinkMachineStatus().lastSendTick = Now();
    } else {
        const FamilyLimits limits = LimitsOf(TheMachineState().controllerFamily);
        if (Passed(TheMachineStatus().lastSendTick, limits.poll))
            Controller().Ask("@X\r");
        if (Passed(TheMachineStatus().lastReceiveTick, limits.silence) && Passed(TheMachineStatus().lastSendTick, 100))
            SetConnectionOffline();
    }
}

// --- drain -----------------------------------------------------------------

uint32_t RingFree() { return REPLY_RING_BYTES - (Parser().ringWrite - Parser().ringLineStart); }

void Drain()
{
    // What does not fit stays with the route until the next call.
    while (LinkSession().serialLink && RingFree() > 0 && LinkSession().serialLink->BytesAvailable()) {
        const uint8_t byte = LinkSession().serialLink->ReceiveByte();
        if (LinkSession().serialLink->ReadFailed())
            break;
        if (TheConnectionStatus().linkOffline && LogOn())
            ProtocolLogPlain(QString::asprintf("(bufptr) %d", int(Parser().ringWrite & RING_MASK)));
        Parser().ring[Parser().ringWrite & RING_MASK] = byte;
        ++Parser().ringWrite;
    }
}

// --- parse -----------------------------------------------------------------

// Everything up to and including the byte being parsed is taken.
void TakeThrough() { Parser().ringLineStart = Parser().ringParse + 1; }

// A single-byte event between lines is taken on its own; one inside a line
// stays in the ring and the line's character filter drops it.
void TakeEventByte()
{
    if (Parser().ringLineStart == Parser().ringParse)
        ++Parser().ringLineStart;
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
    Parser().message.End();
    const char* t = Parser().message.text;
    const bool valid = Parser().message.fill == 4 && IsDigit(t[1]) && IsDigit(t[2]) && IsDigit(t[3]);
    if (valid) {
        Parser().message.text[4] = 0;
        const int32_t n = AsciiToLong(t + 1);
        if (n >= 2 && n <= 819)
            AppendMessage(n);
        if (TheMachineMessageBoxes().inputMessagesEnabled && !(n == 500 && LinkMachineStatus().thcInputAssigned)) {
            if (n >= 481 && n <= 500) {
                RaiseMachineMessage(n - 481);
            } else if (n >= 737 && n <= 756) {
                WithdrawMachineMessage(n - 737);
            }
        }
    } else {
        Parser().message.text[Parser().message.fill] = 0;
    }
    Parser().message.fill = 0;
    TakeThrough();
    if (LogOn())
        ProtocolLogPlain(QString::fromLatin1(t));
}

void EndReport()
{
    Parser().report.End();
    Parser().report.text[Parser().report.fill] = 0;
    const char* p = Parser().report.text + 1;
    while (*p) {
        const char letter = *p++;
        const int32_t value = AsciiToLong(p);  // stops where the run of digits ends
        while (IsDigit(*p) || *p == '-')
            ++p;
        switch (letter) {
        case 'Y': LinkMachineStatus().livePosY = value; TheViews().PosInfoUpdate(1, value); break;
        case 'Z': LinkMachineStatus().livePosZ = value; TheViews().PosInfoUpdate(2, value); break;
        case 'U': LinkMachineStatus().livePosU = value; TheViews().PosInfoUpdate(3, value); break;
        case 'A': LinkMachineStatus().liveA = value; break;
        case 'S': LinkMachineStatus().liveSpindle = value; break;
        case 'F': LinkMachineStatus().liveFeed = value; break;
        default: LinkMachineStatus().livePosX = value; TheViews().PosInfoUpdate(0, value); break;
        }
    }
    LinkMachineStatus().liveReportSeen = 1;
    Parser().report.fill = 0;
    TakeThrough();
}

void InterpretReplyLine(const char* line)
{
    if (line[0] == '@' && line[1] == 'P') {
        ReplyParserMarks::PositionAnswered();
        const int32_t value = AsciiToLong(line + 3);
        switch (line[2]) {
        case 'X': TheMachineState().machinePosX = value; break;
        case 'Y': TheMachineState().machinePosY = value; break;
        case 'Z': TheMachineState().machinePosZ = value; break;
        case 'U': TheMachineState().machinePosU = value; break;
        default: break;
        }
    } else if (line[0] == '@' && line[1] == 'X') {
        const int h1 = HexCharToInt(line[2]);
        const int h2 = line[2] ? HexCharToInt(line[3]) : 0;
        const bool busy = h1 & 1;
        if (busy != TheConnectionStatus().machineBusy)
            ShowMachineBusy(busy ? 1 : 0);
        LinkMachineStatus().statusBit1 = (h1 >> 1) & 1;
        LinkMachineStatus().statusBit2 = (h1 >> 2) & 1;
        LinkMachineStatus().statusBit3 = (h1 >> 3) & 1;
        NoteMachineBusy(busy);
        LinkMachineStatus().statusInputBit = h2 & 1;
        LinkMachineStatus().statusDrivesFlag = (h2 >> 1) & 1;
        TheMachineState().machineReferenced = (h2 >> 2) & 1;
    } else if (line[0] == '@' && line[1] == 'N') {
        const int32_t number = AsciiToLong(line + 2);
        LinkMachineStatus().blockNumber = number;
        if (number != Parser().lastBlockSeen)
            TheViews().ShowFileListLine(number);
        Parser().lastBlockSeen = number;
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
    for (uint32_t i = Parser().ringLineStart; i != Parser().ringParse && kept < REPLY_LINE_CHARS; ++i) {
        const char c = static_cast<char>(Parser().ring[i & RING_MASK]);
        if (IsLineChar(c))
            Parser().replyLine[kept++] = c;
    }
    Parser().replyLine[kept] = 0;
    // One stray byte ahead of an '@' answer.
    if (kept >= 2 && Parser().replyLine[1] == '@' && Parser().replyLine[0] != '@' && Parser().replyLine[2] != '@') {
        std::memmove(Parser().replyLine, Parser().replyLine + 1, kept);
        --kept;
    }
    if (LogOn())
        ProtocolLogPlain(QStringLiteral("  ") + QString::fromLatin1(Parser().replyLine));
    Parser().replyLine[kept] = '\r';
    Parser().replyLine[kept + 1] = 0;
    TakeThrough();
    InterpretReplyLine(Parser().replyLine);
}

void EndRawBlock()
{
    ReplyParserMarks::RawBlock();
    int n = 0;
    for (uint32_t i = Parser().ringLineStart; i != Parser().ringParse && n < RAW_BLOCK_CHARS; ++i)
        Parser().replyLine[n++] = static_cast<char>(Parser().ring[i & RING_MASK]);
    Parser().replyLine[n] = '\r';
    Parser().replyLine[n + 1] = 0;
    TakeThrough();
    Parser().commaCount = 0;
}

void ParseByte(uint8_t byte)
{
    switch (byte) {
    case 5:
        if (Param(P_REP5) && LinkSession().serialLink)
            LinkSession().serialLink->SendByte(5);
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
        LinkMachineStatus().drivesNotReady = byte == 10;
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
        if (!LinkSession().transferMode)
            Parser().commaCount = 0;
        else if (Parser().commaCount == 0)
            Parser().commaCount = 1;
        else
            EndRawBlock();
        break;
    case '=':
        Parser().message.Put('=');
        break;
    case '!':
        Parser().report.Put('!');
        break;
    case '\r':
        if (Parser().message.Collecting())
            EndMessage();
        else if (Parser().report.Collecting())
            EndReport();
        else
            EndReplyLine();
        break;
    default:
        if (Parser().message.Collecting())
            Parser().message.Put(static_cast<char>(byte));
        if (Parser().report.Collecting())
            Parser().report.Put(static_cast<char>(byte));
        break;
    }
}

void Parse()
{
    while (Parser().ringParse != Parser().ringWrite) {
        ParseByte(Parser().ring[Parser().ringParse & RING_MASK]);
        ++Parser().ringParse;
    }
    // A whole ring without a line end: the unfinished line is given up so
    // that the drain has room again.
    if (RingFree() == 0)
        Parser().ringLineStart = Parser().ringParse;
}

} // namespace

void PollMachineInput()
{
    Supervise();
    Drain();
    Parse();
}

const char* GetReplyLine() { return Parser().replyLine; }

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

void ResetReplyParser() { Parser() = ReplyParserState{}; }
