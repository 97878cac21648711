// The immediate '@' lines: executed every cycle whatever the mode, however many
// ordinary lines are queued.
#include "Engine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "EngineChannel.h"
#include "EngineCore.h"
#include "EngineInterpreters.h"
#include "EngineLog.h"
#include "EngineNumbers.h"
#include "EngineParams.h"
#include "EngineReset.h"
#include "SignalMap.h"
#include "StepRing.h"

namespace {

// Shared by the three dump commands through OpenDumpFile, which opens with "w": each dump replaces
// the one before it.
constexpr const char* DUMP_FILE = "tavrix.tst";

} // namespace

// The format must take exactly one long, as in "%ld". An answer beyond 127 characters is cut by
// snprintf, not overflowed.
void Engine::Reply(const char* format, long a)
{
    char text[128];
    std::snprintf(text, sizeof text, format, a);
    PutReplyString(text);
}

void Engine::Acknowledge() { PutReplyByte(13); }

namespace {

// The field right behind the command ends with CR: a query rather than a setting.
bool IsQuery(const char* field) { return field[0] == 13 || field[0] == 0; }

// 128 stands for 100 percent, so 200 gives 256. Both directions cut the fraction: 33 percent is
// stored as 42 and read back as 32, so a query may answer one less than was set.
int32_t PercentToOverride(int32_t p) { return p * 128 / 100; }
long OverrideToPercent(int32_t v) { return static_cast<long>(v) * 100 / 128; }

} // namespace

// Step count of an axis as the queries give it: axis Z of a rotary machine wraps
// into 0..Numerator.
int32_t Engine::QueriedSteps(int axis)
{
    int32_t count = GetEngineAxisPosition(axis);
    if (axis != 2 || EngineParamValue(EP_DA) == 0)
        return count;
    // A Numerator of zero or less offers no range to wrap into, and with zero the loops below
    // would never end.
    const int32_t full = AxisRecords[2].Numerator;
    if (full <= 0)
        return count;
    while (count < 0)
        count += full;
    // A count equal to full stays as it is, so the range includes both ends. With a Numerator of
    // 3600, -100 becomes 3500, 7300 becomes 100 and 3600 remains 3600.
    while (count > full)
        count -= full;
    return count;
}

// Answers '@P' in units and '@L' in steps from the same step count, so both show the rotary axis Z
// already wrapped.
void Engine::AnswerPosition(const char* line, bool inUnits)
{
    const int axis = AxisIndex(line[2]);
    if (axis > 3) {
        EngineError(12);
        return;
    }
    int32_t value = QueriedSteps(axis);
    if (inUnits) {
        const AxisRecord& z = AxisRecords[2];
        // The rotary axis converts its wrapped count here with its own scale. The product is
        // formed in 64 bits because steps times inenner can pass 32 bits, and the test of izaehler
        // keeps the division from a zero divisor. 1800 steps at inenner 360 and izaehler 3600 give
        // 180.
        value = axis == 2 && EngineParamValue(EP_DA) != 0 && z.izaehler != 0
                    ? static_cast<int32_t>(static_cast<int64_t>(value) * z.inenner / z.izaehler)
                    : StepsToUnits(value, axis);
    }
    char text[40];
    std::snprintf(text, sizeof text, "%s%c%ld\r", inUnits ? "@P" : "@L", AxisLetter(axis), static_cast<long>(value));
    PutReplyString(text);
}

namespace {

// "@O", "@OX", "@OZ": p in 1..200 stores p * 128 / 100, 0 stores 0, others nothing.
bool OverrideFromPercent(int32_t p, int32_t& stored)
{
    if (p >= 1 && p <= 200)
        stored = PercentToOverride(p);
    else if (p == 0)
        stored = 0;
    else
        return false;
    // On false, stored is left alone, so ExecuteOverride calls no setter and the old override
    // stays in force.
    return true;
}

} // namespace

// Handles three single overrides, 'X', 'Z' and 'S', and the plain form, which sets the feed and
// the second override together. 'S' works on g_OverrideSetting, the same value that '@C' reads and
// sets.
void Engine::ExecuteOverride(const char* line)
{
    const char which = line[2];
    if (which == 'X' || which == 'Z' || which == 'S') {
        const char* field = line + 3;
        const char prefix[] = {'@', 'O', which, 0};
        int32_t current = which == 'X' ? GetFeedOverride() : which == 'Z' ? GetSecondOverride() : g_OverrideSetting;
        if (IsQuery(field)) {
            Reply((std::string(prefix) + "%ld\r").c_str(), OverrideToPercent(current));
            return;
        }
        // current already holds the old value and is overwritten only by a percentage in range.
        // The CR that follows is sent in either case.
        if (OverrideFromPercent(AsciiToLong(field), current)) {
            if (which == 'X')
                SetFeedOverride(current);
            else if (which == 'Z')
                SetSecondOverride(current);
            else
                g_OverrideSetting = current;
        }
        Acknowledge();
        // Only after the new feed override is in place, and only in mode 1, is the override state
        // set. 'Z' and 'S' do not touch it.
        if (which == 'X' && EngineMode == 1)
            SetOverrideState(2);
        return;
    }
    // The plain query reports the feed override alone, although the plain setting writes both.
    if (IsQuery(line + 2)) {
        Reply("@O%ld\r", OverrideToPercent(GetFeedOverride()));
        return;
    }
    int32_t value = 0;
    if (OverrideFromPercent(AsciiToLong(line + 2), value)) {
        SetSecondOverride(value);
        SetFeedOverride(value);
    }
    Acknowledge();
    if (EngineMode == 1)
        SetOverrideState(2);
}

void Engine::ExecuteOverrideSetting(const char* line)
{
    if (IsQuery(line + 2)) {
        Reply("@C%ld\r", OverrideToPercent(g_OverrideSetting));
        return;
    }
    const int32_t p = AsciiToLong(line + 2);
    // Here 0 means back to 100 percent, stored as 128, whereas '@OS0' stores a real 0. Values from
    // 1 to 9, negative ones and those above 200 leave the setting as it was.
    if (p >= 10 && p <= 200)
        g_OverrideSetting = PercentToOverride(p);
    else if (p == 0)
        g_OverrideSetting = 128;
    Acknowledge();
}

void Engine::AnswerStatusBits()
{
    // The first digit has 1 for motion of any kind and 2, 4 and 8 for outputs 242 to 244. Moving
    // with output 243 on gives 1 + 4 = 5.
    const int first = (IsMoving() || PathStopping() || PathRunning() ? 1 : 0) | (IsOutputOn(242) ? 2 : 0) | (IsOutputOn(243) ? 4 : 0) |
                      (IsOutputOn(244) ? 8 : 0);
    // The second digit has 1 for waiting, 2 for a link status other than 2, 4 for referenced and 8
    // for the direction limit check. A referenced machine with link status 2 and nothing else set
    // gives 4.
    const int second = (GetWaitingFlag() ? 1 : 0) | (g_EngineLinkStatus.load() != 2 ? 2 : 0) |
                       (g_EngineReferenced.load() ? 4 : 0) | (g_DirectionLimitCheck ? 8 : 0);
    const char text[] = {'@', 'X', HexDigitToChar(first), HexDigitToChar(second), 13, 0};
    PutReplyString(text);
}

void Engine::AnswerInputBits()
{
    // The first digit uses only its upper two bits. The second takes inputs 235 to 238 from the
    // lowest bit up, so 235 and 238 together give 9.
    const int d1 = (IsInputActive(254) ? 8 : 0) | (IsInputActive(247) ? 4 : 0);
    const int d2 = (IsInputActive(235) ? 1 : 0) | (IsInputActive(236) ? 2 : 0) | (IsInputActive(237) ? 4 : 0) |
                   (IsInputActive(238) ? 8 : 0);
    // g_LimitBits goes out as two digits, high half first: 0x2C is sent as 2 and then C.
    const char text[] = {'@', 'Y', HexDigitToChar(d1), HexDigitToChar(d2), HexDigitToChar(g_LimitBits >> 4 & 15),
                         HexDigitToChar(g_LimitBits & 15), 13, 0};
    PutReplyString(text);
}

// n must index the 256-entry signal tables; outside them the line is refused.
bool Engine::SignalIndex(const char* field, int& n)
{
    // n is written before the check, so a caller must return on false and not use it. The error is
    // already reported then.
    n = AsciiToLong(field);
    if (n >= 0 && n < SIGNAL_COUNT)
        return true;
    EngineError(55);
    return false;
}

void Engine::ExecuteInput(const char* line)
{
    if (IsQuery(line + 2)) {
        std::string text = "@I,";
        // The 256 inputs go out as 64 hex digits, highest group first: digit 0 covers inputs 252
        // to 255 and digit 63 covers 0 to 3. Within a digit the lowest input is bit 0, so input
        // 253 alone makes the first digit 2.
        for (int i = 0; i < 64; ++i) {
            int digit = 0;
            for (int bit = 0; bit < 4; ++bit)
                digit |= IsInputActive(252 - 4 * i + bit) ? 1 << bit : 0;
            text += HexDigitToChar(digit);
        }
        text += '\r';
        PutReplyString(text.c_str());
        return;
    }
    int n;
    if (!SignalIndex(line + 2, n))
        return;
    char text[32];
    std::snprintf(text, sizeof text, "@I%d,%d\r", n, IsInputActive(n) ? 1 : 0);
    PutReplyString(text);
}

void Engine::ExecuteOutput(const char* line)
{
    // Unlike '@I', there is no form that lists every output, so a bare '@Q' is refused.
    if (IsQuery(line + 2)) {
        EngineError(3);
        return;
    }
    int n;
    if (!SignalIndex(line + 2, n))
        return;
    // The comma decides between the two forms: '@Q5' asks for output 5, '@Q5,1' switches it on.
    const char* comma = std::strchr(line + 2, ',');
    if (!comma) {
        char text[32];
        std::snprintf(text, sizeof text, "@Q%d,%d\r", n, IsOutputOn(n) ? 1 : 0);
        PutReplyString(text);
        return;
    }
    // Only the character right behind the comma counts. Anything but 0 or 1 changes no output, yet
    // the steps below still run.
    if (comma[1] == '0')
        ClearOutput(n);
    else if (comma[1] == '1')
        SetOutput(n);
    // The ports are written after the output table has changed, so that they carry the new state,
    // and only when this output is mapped.
    if (IsOutputMapped(n))
        WriteOutputPorts(1);
    int signal = 0;
    // Outputs 242 to 249 become bits 0 to 7, read after the change: with only 244 on, the value is
    // 4. The entry is queued whichever output the line named.
    for (int k = 0; k < 8; ++k)
        signal |= IsOutputOn(242 + k) ? 1 << k : 0;
    PushSpecialEntry(SK_SIGNAL, signal);
    Acknowledge();
}

void Engine::ExecuteFlags(const char* line)
{
    // Both digits must be present; a single one such as '@D1' is refused, so the flag has to be
    // sent as '@D01'.
    if (!IsHexDigit(line[2]) || !IsHexDigit(line[3])) {
        EngineError(3);
        return;
    }
    // The text is cut at the CR so that ParseHex sees digits only.
    const int32_t flags = ParseHex(std::string(line + 2, std::strcspn(line + 2, "\r")).c_str());
    if (flags & 1) {
        g_EngineReferenced.store(true);
        g_HomingCount = 0;
    }
    if (flags & 4)
        g_BrakeRequest = true;
    // Tested after bit 1, so this one wins when both are set: 09 ends up not referenced, with the
    // homing count still zeroed.
    if (flags & 8)
        g_EngineReferenced.store(false);
    Acknowledge();
}

void Engine::ExecuteProtocolFile(const char* line)
{
    if (IsQuery(line + 2)) {
        Reply("@A%ld\r", g_ProtocolFile ? 1 : 0);
        return;
    }
    if (line[2] == '0') {
        // Closing when nothing is open is allowed and still acknowledged; the test keeps a null
        // pointer from fclose.
        if (g_ProtocolFile)
            std::fclose(g_ProtocolFile);
        g_ProtocolFile = nullptr;
        Acknowledge();
        return;
    }
    // Opening also needs a nonzero EP_RES7, while the query and closing work without it.
    if (line[2] != '1' || EngineParamValue(EP_RES7) == 0) {
        EngineError(1);
        return;
    }
    // A second '@A1' keeps the open file: opening again would empty it and lose the first handle.
    // If the open fails the pointer stays null, which a following '@A' shows as 0.
    if (!g_ProtocolFile)
        g_ProtocolFile = std::fopen(EnginePath("TAVRIX.STR").c_str(), "w");
    Acknowledge();
}

namespace {

// The count behind the dump command; a bare command dumps the whole ring.
uint32_t DumpCount(const char* line)
{
    if (IsQuery(line + 2))
        return STEP_RING_SIZE;
    const int32_t n = AsciiToLong(line + 2);
    // The sign is tested before the cast, since a negative number cast to unsigned would count as
    // huge and dump the whole ring. Zero writes just the heading.
    return n < 0 ? 0 : static_cast<uint32_t>(n) > STEP_RING_SIZE ? STEP_RING_SIZE : static_cast<uint32_t>(n);
}

} // namespace

// The caller owns the file and closes it. Null means it could not be opened; the dumps then end
// without writing or replying.
FILE* Engine::OpenDumpFile() { return std::fopen(EnginePath(DUMP_FILE).c_str(), "w"); }

void Engine::DumpStepTimes(const char* line)
{
    FILE* f = OpenDumpFile();
    if (!f)
        return;
    std::fputs("Schrittepuffer, Zeiten\n", f);
    const uint32_t n = DumpCount(line);
    // No index is passed on: the flag is true for the first entry only and tells DumpDuration to
    // begin anew.
    for (uint32_t j = 1; j <= n; ++j)
        std::fprintf(f, "%u:%u\n", j, DumpDuration(j == 1));
    std::fclose(f);
}

void Engine::DumpStepEntries(const char* line)
{
    FILE* f = OpenDumpFile();
    if (!f)
        return;
    std::fputs("Schrittepuffer, Schritte und Zeiten\n", f);
    const uint32_t n = DumpCount(line);
    StepRingBlock* b = g_StepRing.load();
    // The read index is taken once, so all rows count back from one point even if the ring is read
    // on meanwhile. Without a ring only the heading is written.
    const uint32_t read = b ? b->readIndex.load() : 0;
    for (uint32_t j = 1; b && j <= n; ++j) {
        // Row 1 is the slot at the read index and later rows step backwards. The unsigned
        // difference and the mask wrap it: from index 0, row 2 is the last slot of the ring.
        const uint32_t i = (read - (j - 1)) & STEP_RING_MASK;
        const uint32_t word = b->kind[i];
        std::fprintf(f, "%-5u %5u  %d ", j, word, b->lead[i]);
        // Kinds up to SK_LAST_SPECIAL are special entries and are written with their flag and
        // name; larger words belong to steps and have a pattern.
        if (word > SK_LAST_SPECIAL) {
            std::fprintf(f, "%02X ", b->pattern[i]);
            for (int axis = 0; axis < 4; ++axis) {
                // Two bits per axis, axis 0 lowest: 2 prints the letter in upper case, 3 in lower
                // case, anything else a dash. Pattern 0x0E shows axis 0 in upper case, axis 1 in
                // lower case and two dashes.
                const int field = b->pattern[i] >> (2 * axis) & 3;
                const char letter = AxisLetter(axis);
                std::fputc(field == 2 ? letter : field == 3 ? letter - 'A' + 'a' : '-', f);
            }
        } else {
            std::fprintf(f, "%02X %s", b->flag[i], StepKindName(word));
        }
        std::fputc('\n', f);
    }
    std::fclose(f);
}

void Engine::DumpRamps()
{
    FILE* f = OpenDumpFile();
    if (!f)
        return;
    std::fputs("Rampenwerte\n\n", f);
    for (int k = 0; k < 4; ++k) {
        const RampSet& r = RampSets[k];
        const int s = k + 1;
        std::fprintf(f, "%d: speed=%ld\n%d: rampstart=%ld\n%d: ramp=%d\n%d: sdauer=%d\n%d: mdauer=%d\n", s,
                     static_cast<long>(r.speed), s, static_cast<long>(r.rampstart), s, r.ramp, s,
                     static_cast<int>(r.sdauer), s, static_cast<int>(r.mdauer));
        std::fprintf(f, "%d: izaehler=%ld\n%d: inenner=%ld\n", s, static_cast<long>(AxisRecords[0].izaehler), s,
                     static_cast<long>(AxisRecords[0].inenner));
        // periods is null until a ramp set has been built. The first zero ends the list and is
        // still written; a completely filled list has none and stops at RAMP_LIST_SIZE.
        for (int i = 0; r.periods && i < RAMP_LIST_SIZE; ++i) {
            std::fprintf(f, "%d:%d\n", i, static_cast<int>(r.periods[i]));
            if (r.periods[i] == 0)
                break;
        }
        if (k < 3)
            std::fputs("--------------\n", f);
    }
    std::fclose(f);
}

// Sends one line per axis. AnswerRoom reserves four times ANSWER_LINE_MAX for this command, so
// neither the number of lines nor the buffer size here may grow without it.
void Engine::AnswerScales()
{
    for (int k = 0; k < 4; ++k) {
        const AxisRecord& r = AxisRecords[k];
        char text[200];
        std::snprintf(text, sizeof text, "%d : %ld.%ld,%ld.%ld,%d,%ld.%ld.%ld,%ld.%ld,%ld.%ld.%ld\r", k + 1,
                      static_cast<long>(r.Numerator), static_cast<long>(r.Denominator), static_cast<long>(r.izaehler),
                      static_cast<long>(r.inenner), r.Exact, static_cast<long>(r.Frac1), static_cast<long>(r.Frac2),
                      static_cast<long>(r.Frac3), static_cast<long>(r.NumScaled), static_cast<long>(r.NumFull),
                      static_cast<long>(r.DenScaled), static_cast<long>(r.DenRemainder), static_cast<long>(r.HalfNum));
        PutReplyString(text);
    }
}

namespace {

// The build date as one word, so that the host's scan takes it whole.
std::string BuildDate()
{
    static const char* const months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const char* date = __DATE__;   // "Mmm dd yyyy"
    // The offset of the name divided by three gives the month: "Mar" stands at 6, so 6 / 3 + 1 =
    // 3. Capitals occur only where a name begins, so a match cannot straddle two names.
    const int month = static_cast<int>((std::strstr(months, std::string(date, 3).c_str()) - months) / 3 + 1);
    char text[16];
    std::snprintf(text, sizeof text, "%02d.%02d.%s", AsciiToLong(date + 4), month, date + 7);
    return text;
}

} // namespace

void Engine::AnswerIdentity(const char* line)
{
    char text[64];
    if (IsQuery(line + 2)) {
        std::snprintf(text, sizeof text, "@V%s %s\r", ENGINE_VERSION, BuildDate().c_str());
    } else if (line[2] == '1' && IsQuery(line + 3)) {
        std::snprintf(text, sizeof text, "@V%s\r", ENGINE_VERSION);
    } else {
        // Only a single digit selects a number; a longer field gives -1. Unknown selectors also
        // end at -1, so the three constants must not be negative or they would be refused.
        const int32_t which = IsQuery(line + 3) ? line[2] - '0' : -1;
        const int32_t value = which == 4   ? ENGINE_CONTROLLER_NUMBER
                              : which == 5 ? ENGINE_SERIAL_NUMBER
                              : which == 8 ? ENGINE_BOARD_NUMBER
                                           : -1;
        if (value < 0) {
            EngineError(29);
            return;
        }
        std::snprintf(text, sizeof text, "@V%ld\r", static_cast<long>(value));
    }
    PutReplyString(text);
}

// Picks the command by the character behind '@'. Replies go straight into the reply ring, so
// ImmediateInterpreter must have checked the room beforehand.
void Engine::ExecuteImmediateLine(const char* line)
{
    if (line[0] != '@')
        return;
    switch (line[1]) {
    case '+': {
        char text[64];
        std::snprintf(text, sizeof text, "@+p%do%ds%d%c%c\r", PathModeState(), PointModeState(), FollowModeState(),
                      GetBrakedFlag() ? 'g' : '-', g_EngineReferenced.load() ? 'r' : '-');
        PutReplyString(text);
        break;
    }
    // These two do nothing but answer, so a host can use them to see that lines are being
    // executed.
    case '-':
    case 'R': Acknowledge(); break;
    case '$': {
        char text[80];
        std::snprintf(text, sizeof text, "@$T=%ld,I=%d,O=%d,B=%d\r", static_cast<long>(EngineMillis()),
                      static_cast<int>(WriteIndex()), static_cast<int>(ReadIndex()),
                      static_cast<int>(NextEntryKind() & 0xFF));
        PutReplyString(text);
        break;
    }
    case '=': DumpStepTimes(line); break;
    case '!': DumpStepEntries(line); break;
    case '*': AnswerScales(); break;
    case '.': DumpRamps(); break;
    // Sets the same flag as '@D01' but leaves the homing count alone.
    case '@':
        g_EngineReferenced.store(true);
        Acknowledge();
        break;
    case 'M':
        if (IsQuery(line + 2)) {
            char text[16];
            std::snprintf(text, sizeof text, "@M%02d\r", EngineMode);
            PutReplyString(text);
        } else {
            SwitchEngineMode(line + 2);
        }
        break;
    case 'A': ExecuteProtocolFile(line); break;
    case 'H':
        if (IsQuery(line + 2))
            PutReplyString("@H50\r");
        break;
    case 'X': AnswerStatusBits(); break;
    case 'Y': AnswerInputBits(); break;
    // The number is only read here, so asking again gives the same answer until something else
    // changes it.
    case 'E': Reply("@E%ld\r", g_LastEngineError); break;
    case 'P': AnswerPosition(line, true); break;
    case 'L': AnswerPosition(line, false); break;
    case 'B':
        // The flag stops EmitSteps at once, and the running mode takes it up and clears it later.
        // It is not raised at rest, where it would linger and hold up the next move. Pending path
        // work counts too, even if no axis moves yet.
        if (IsMoving() || PathWorkPending())
            g_BrakeRequest = true;
        Acknowledge();
        break;
    case 'S':
        if (IsMoving()) {
            // Emptying the ring is not enough: g_MotionAborted keeps EmitSteps from filling it
            // again until the mode has dealt with the stop.
            DiscardSteps();
            g_MotionAborted = true;
        }
        Acknowledge();
        break;
    case 'N':
        if (IsQuery(line + 2)) {
            Reply("@N%ld\r", GetCommandCounter());
        } else if (!DecimalFits(line + 2)) {
            EngineError(67);   // a counter beyond 32 bits would be kept cut
        } else {
            SetCommandCounter(AsciiToLong(line + 2));
            Acknowledge();
        }
        break;
    // Only the axis letter is checked; a valid one is acknowledged without further action.
    case 'K':
        if (AxisIndex(line[2]) > 3)
            EngineError(12);
        else
            Acknowledge();
        break;
    case 'O': ExecuteOverride(line); break;
    case 'C': ExecuteOverrideSetting(line); break;
    case 'D': ExecuteFlags(line); break;
    case 'I': ExecuteInput(line); break;
    case 'Q': ExecuteOutput(line); break;
    case 'V': AnswerIdentity(line); break;
    default: EngineError(29); break;
    }
}

namespace {

// The most an immediate line can answer: '@*' gives four lines, every other
// command one line or one error. The host thread may add the throttle byte
// meanwhile, so one byte is kept for it.
constexpr int32_t ANSWER_LINE_MAX = 200;
// The characters '*', three digits and CR. The count of refusals that fit is worked out from this
// length.
constexpr int32_t ERROR_ANSWER = 5;   // "*022\r"
constexpr int32_t FLOW_BYTE_ROOM = 1;

int32_t AnswerRoom(const char* line)
{
    // A brake or stop answers one byte: it waits only while the host reads
    // nothing at all, never behind the room a long answer needs.
    if (line[1] == 'B' || line[1] == 'S')
        return ERROR_ANSWER + FLOW_BYTE_ROOM;
    // An ordinary line needs 201 free bytes and '@*' needs 801, while a brake or stop needs only
    // 6.
    return (line[1] == '*' ? 4 * ANSWER_LINE_MAX : ANSWER_LINE_MAX) + FLOW_BYTE_ROOM;
}

} // namespace

// A line runs only when the reply ring has room for all it may answer: an answer
// that found the ring full would be lost, and the host that counts its answers
// would wait for it forever. The line and those behind it wait for the host to
// read instead; lines that find the immediate ring full meanwhile are refused
// with an error in their place.
void Engine::ImmediateInterpreter()
{
    for (;;) {
        // A finished line stays in g_ImmediateLine across cycles while the answer has no room. No
        // further byte is read until then, since it would overwrite the line.
        if (g_ImmediateLineReady) {
            if (ReplyRoom() < AnswerRoom(g_ImmediateLine))
                return;
            g_ImmediateLineReady = false;
            ExecuteImmediateLine(g_ImmediateLine);
            g_ImmediateLength = 0;
        }
        // With 23 bytes free, (23 - 1) / 5 = 4 refusals fit. With too little room for one, fit is
        // 0 and the loop leaves below before reading anything.
        const int fit = (ReplyRoom() - FLOW_BYTE_ROOM) / ERROR_ANSWER;
        const int dropped = TakeDroppedImmediateLines(std::max(fit, 0));
        for (int n = 0; n < dropped; ++n)
            EngineError(IMMEDIATE_LINE_DROPPED);
        // When every place was used, more refusals may be waiting; they have to go out before
        // later lines are answered, so the rest is left to the next cycle.
        if (dropped == fit || !ImmediateAvailable())
            return;
        // A completed line is executed on the next pass, so one call can work through several
        // lines.
        if (AssembleLineByte(ReadImmediateByte(), g_ImmediateLine, g_ImmediateLength))
            g_ImmediateLineReady = true;
    }
}

// Returns to 100 percent, drops a half-received or waiting line and closes the protocol file,
// which is not opened again by itself.
void Engine::ResetImmediateState()
{
    g_OverrideSetting = 128;
    g_ImmediateLength = 0;
    g_ImmediateLineReady = false;
    std::memset(g_ImmediateLine, 0, sizeof g_ImmediateLine);
    if (g_ProtocolFile)
        std::fclose(g_ProtocolFile);
    g_ProtocolFile = nullptr;
}
