/*
 * Runs the engine's session, clock and periodic cycle. EngineOpen stops a running timer, fixes the
 * data folder, resets the state and loads the parameters under the cycle lock, then starts the
 * timer. Each tick tries that lock, and in EngineCycle reads the inputs, supervises limits and
 * drives, lets the interpreters act and sends messages; queued steps are then executed under the
 * separate step lock. The supervision steps share g_LastEngineError, which keeps one fault from
 * being reported again during the same motion. Time comes from g_ClockMillis, which stands still
 * until UpdateEngineClock is called.
 */
#include "EngineCore.h"
#include "Engine.h"

#include <cctype>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EngineChannel.h"
#include "EngineInterpreters.h"
#include "EngineLog.h"
#include "EngineNumbers.h"
#include "EngineParams.h"
#include "EngineReset.h"
#include "EngineTimer.h"
#include "SignalMap.h"
#include "StepRing.h"

void Engine::EngineSetHostClosing(bool closing) { g_MainWindowClosing.store(closing); }
bool Engine::EngineHostClosing() { return g_MainWindowClosing.load(); }

namespace {

// One limit switch: `bit` is its position in g_LimitBits and g_MoveDirectionBits, two bits per
// axis. While `referenceInput` is active, the direction check lets the motion run onto that
// switch.
struct LimitBit {
    uint8_t bit;
    int error;
    int referenceInput;
};
// Bits in the order the supervision checks them: minus before plus, X to U.
const LimitBit LIMIT_CHECK_ORDER[8] = {
    {1, 32, 235}, {0, 33, 235}, {3, 34, 236}, {2, 35, 236},
    {5, 36, 237}, {4, 37, 237}, {7, 38, 238}, {6, 39, 238},
};

// An input whose change is sent as one raw byte. `sqBit` is a mask for EP_SQ, not a bit number;
// with `onlyMapped` the entry is passed over until the input is mapped.
struct SingleByteEvent {
    int sqBit;
    int input;
    uint8_t rising;
    uint8_t falling;
    bool onlyMapped;
};
const SingleByteEvent SINGLE_BYTE_EVENTS[3] = {
    {1, 221, 6, 7, false},
    {2, 222, 8, 9, false},
    {4, 247, 10, 11, true},
};

// The message numbers for the two edges of one input, sent by SendMessageLine as text: 552 goes
// out as "=552" and a CR.
struct EdgeMessage {
    int input;
    int rising;
    int falling;
};
// Sent whatever KBSIG says, in this order.
const EdgeMessage EDGE_MESSAGES[5] = {
    {179, 552, 808}, {178, 553, 809}, {177, 554, 810}, {250, 550, 806}, {248, 548, 804},
};

// Inputs whose edge queries are called once during start-up with the results thrown away; 181 to
// 200 and 216 are handled beside this list.
const int PRIMED_INPUTS[] = {179, 178, 177, 251, 250};

} // namespace

void Engine::SendMessageLine(int number)
{
    char line[16];
    std::snprintf(line, sizeof line, "=%03d\r", number);
    PutReplyString(line);
}

// The two-digit text goes to the log only; the host gets the bare byte without a CR, so 6 is
// logged as "06" and sent as the value 6.
void Engine::SendEventByte(uint8_t b)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", b);
    EngineLogDetail(text);
    PutReplyByte(b);
}

int32_t Engine::ReportedPosition(int axis) { return StepsToUnits(GetEngineAxisPosition(axis), axis); }

// The parity of EP_POSSEND picks the format: an even period looks at one axis per period in turn,
// so a given axis comes up every fourth period, and an odd period looks at all four together.
// Either way a line is sent only when a value differs from the last one sent in that format.
void Engine::SendPositionReports()
{
    const int32_t period = EngineParamValue(EP_POSSEND);
    const int64_t now = EngineMillis();
    if (period % 2 == 0) {
        // Without reply space neither the time nor the axis moves on, so the report is tried again
        // in the next cycle instead of being lost.
        if (g_LastSingleReport + period < now && ReplySpaceAvailable()) {
            g_LastSingleReport = now;
            const int axis = g_ReportAxis;
            const int32_t value = ReportedPosition(axis);
            if (value != g_LastSingleValue[axis]) {
                g_LastSingleValue[axis] = value;
                char line[32];
                std::snprintf(line, sizeof line, "!%c%ld\r", AxisLetter(axis), static_cast<long>(value));
                PutReplyString(line);
            }
            // The turn passes on even when the value was unchanged; otherwise an axis at rest
            // would hold up the others.
            g_ReportAxis = (g_ReportAxis + 1) % 4;
        }
    } else if (g_LastQuadReport + period < now && ReplySpaceAvailable()) {
        g_LastQuadReport = now;
        int32_t values[4];
        bool changed = false;
        for (int a = 0; a < 4; ++a) {
            values[a] = ReportedPosition(a);
            changed |= values[a] != g_LastQuadValue[a];
        }
        if (changed) {
            char line[80];
            std::snprintf(line, sizeof line, "!X%ldY%ldZ%ldU%ld\r", static_cast<long>(values[0]),
                          static_cast<long>(values[1]), static_cast<long>(values[2]),
                          static_cast<long>(values[3]));
            for (int a = 0; a < 4; ++a)
                g_LastQuadValue[a] = values[a];
            PutReplyString(line);
        }
    }
}

void Engine::SendInputEvents()
{
    const int32_t sq = EngineParamValue(EP_SQ);
    for (int k = 0; k < 3; ++k) {
        const SingleByteEvent& e = SINGLE_BYTE_EVENTS[k];
        if (!(sq & e.sqBit))
            continue;
        if (e.onlyMapped && !IsInputMapped(e.input))
            continue;
        const bool active = IsInputActive(e.input) != 0;
        // The state is compared only while the entry is enabled. A change made while its EP_SQ bit
        // was clear is therefore sent once the bit is set, and an input already active after a
        // reset is sent as a rise.
        if (active != g_EventState[k]) {
            g_EventState[k] = active;
            SendEventByte(active ? e.rising : e.falling);
        }
    }
}

// With EP_ESRAMP at 0 the queued steps are discarded, which costs the reference and aborts the
// motion. Any other value only requests braking and leaves the reference standing.
void Engine::StopMotionOnLimit()
{
    if (EngineParamValue(EP_ESRAMP) == 0) {
        DiscardSteps();
        g_EngineReferenced.store(false);
        g_MotionAborted = true;
    } else {
        g_BrakeRequest = true;
    }
}

// Works in one of two ways. With g_DirectionLimitCheck set, only the switch in the direction of
// travel counts, and by its level. Otherwise every switch counts, but only when its bit newly
// appears during motion.
void Engine::SuperviseLimits()
{
    const bool moving = IsMoving() != 0;
    if (g_DirectionLimitCheck) {
        for (const LimitBit& l : LIMIT_CHECK_ORDER) {
            const uint8_t mask = 1u << l.bit;
            if (!(g_MoveDirectionBits & mask))
                continue;
            // The level stays set for many cycles, so g_LastEngineError holds back the repeats.
            // EngineCycle clears it at rest, and a new motion against the same switch is reported
            // again.
            if ((g_LimitBits & mask) && !IsInputActive(l.referenceInput) && moving &&
                g_LastEngineError != l.error) {
                DiscardSteps();
                g_EngineReferenced.store(false);
                EngineError(l.error);
                g_MotionAborted = true;
                g_LastEngineError = l.error;
            }
            break;   // only the first direction bit counts
        }
    } else {
        // Both switches of one axis at once give the single error 62 in place of the two separate
        // ones. For Y the test takes bits 2 and 3: limit bits 0x0C shifted right by 2 give 3.
        bool bothOfOneAxis = false;
        for (int a = 0; a < 4; ++a)
            if (((g_LimitBits >> (2 * a)) & 3) == 3)
                bothOfOneAxis = true;
        if (bothOfOneAxis) {
            if (moving && g_LimitBits > g_PrevLimitBits) {
                StopMotionOnLimit();
                EngineError(62);
                g_LastEngineError = 62;
            }
        } else {
            for (const LimitBit& l : LIMIT_CHECK_ORDER) {
                const uint8_t mask = 1u << l.bit;
                // There is no break here, unlike in the direction check: switches of two axes
                // closing in the same cycle each get their own error.
                if ((g_LimitBits & mask) && !(g_PrevLimitBits & mask) && moving) {
                    StopMotionOnLimit();
                    EngineError(l.error);
                    g_LastEngineError = l.error;
                }
            }
        }
    }
    // Must stay last, since the checks above find a new bit by comparing with the previous cycle.
    // It runs at rest too, so a switch already closed when a motion starts is no new edge.
    g_PrevLimitBits = g_LimitBits;
}

bool Engine::AnyDriveNotReady()
{
    for (int n : {223, 224, 225, 226, 247})
        if (IsInputActive(n))
            return true;
    return false;
}

bool Engine::MachineBusy()
{
    if (IsMoving() || IsOutputOn(242) || IsOutputOn(243))
        return true;
    for (int n = 0; n <= 14; ++n)
        if (IsOutputOn(n))
            return true;
    return false;
}

// g_ReadySince is moved up in each cycle in which no drive reports not ready, so it marks the last
// good moment. With EP_RDYTO at 200 and the last good cycle at 5000, error 14 can come from 5201
// on. The time also runs while the machine is idle, so work begun after a long outage is refused
// without a further delay.
void Engine::SuperviseDriveReadiness()
{
    const int64_t now = EngineMillis();
    if (!AnyDriveNotReady()) {
        g_ReadySince = now;
        return;
    }
    if (MachineBusy() && g_LastEngineError != 14 && g_ReadySince + EngineParamValue(EP_RDYTO) < now) {
        if (IsMoving()) {
            DiscardSteps();
            g_MotionAborted = true;
        }
        g_EngineReferenced.store(false);
        g_LastEngineError = 14;
        EngineError(14);
    }
}

// Inputs 181 to 200 map to number + 300 for a rise and number + 556 for a fall: 181 gives 481 and
// 737, 200 gives 500 and 756. All rises of that group are sent before its falls.
void Engine::SendEdgeMessages()
{
    if (EngineParamValue(EP_KBSIG) == 1) {
        if (InputRose(251))
            SendMessageLine(551);
        if (InputFell(251))
            SendMessageLine(807);
        for (int n = 181; n <= 200; ++n)
            if (InputRose(n))
                SendMessageLine(n + 300);
        for (int n = 181; n <= 200; ++n)
            if (InputFell(n))
                SendMessageLine(n + 556);
    }
    for (const EdgeMessage& m : EDGE_MESSAGES) {
        if (InputRose(m.input))
            SendMessageLine(m.rising);
        if (InputFell(m.input))
            SendMessageLine(m.falling);
    }
}

// Steps 7 to 12 of the start-up, shared with the restart.
void Engine::ResetModesAndPrimeInputs()
{
    LeavePointMode();
    LeavePathMode();
    LeaveFollowMode();
    // On a first open this call starts the timer. The caller holds the cycle lock, so the ticks
    // that now begin skip their cycle until the set-up is finished.
    EnsureEngineTimer();
    ReadInputPorts();
    WaitEngineMillis(10);
    ReadInputPorts();
    // The calls are made for their effect on the edge queries, not for their answers. They follow
    // the second port reading, so that they work on the later input state.
    for (int n : PRIMED_INPUTS) {
        InputRose(n);
        InputFell(n);
    }
    for (int n = 181; n <= 200; ++n) {
        InputRose(n);
        InputFell(n);
    }
    InputRose(216);
    SetOutput(255);
    // The entry is left out in one case only: EP_RES12 is nonzero and input 220 is not mapped.
    if (!(EngineParamValue(EP_RES12) != 0 && !IsInputMapped(220)))
        PushSpecialEntry(SK_WARTE_50MS, 1);
}

// The last values become 0, so after a reset an axis standing at 0 is not reported until it leaves
// that position.
void Engine::ResetReportState()
{
    g_ReportAxis = 0;
    g_LastSingleReport = g_LastQuadReport = 0;
    for (int a = 0; a < 4; ++a)
        g_LastSingleValue[a] = g_LastQuadValue[a] = 0;
    for (bool& s : g_EventState)
        s = false;
}

// Called at the end of EngineCycle, with the cycle lock held. The request flag is cleared first,
// so one request gives one restart. Unlike an open, this does not call ResetEngineState, and the
// timer keeps running.
void Engine::RunRestart()
{
    g_EngineReferenced.store(false);
    g_EngineRestart = false;
    ClearSignalMap();
    LoadControllerParameters();
    if (g_ShellHooks && g_ShellHooks->showLog && EngineParamValue(EP_PR) != 0)
        g_ShellHooks->showLog();
    EngineLog("=======");
    EngineLog("Restart");
    EngineLog("=======");
    ResetModesAndPrimeInputs();
}

// Everything a session leaves behind, from the rings to the homing deviations:
// a start begins as the process did.
void Engine::ResetEngineState()
{
    // EngineOpen calls this with the timer shut down and the cycle lock held, so no tick sees a
    // half-reset state.
    ClearChannelRings();
    EngineMode = 0;
    g_EngineLinkState = -1;
    g_EngineRestart = false;
    g_EngineReferenced.store(false);
    g_DirectionLimitCheck = false;
    g_MoveDirectionBits = 0;
    g_LimitBits = g_PrevLimitBits = 0;
    g_MotionAborted = false;
    g_BrakeRequest = false;
    g_LastEngineError = 0;
    g_ReadySince = 0;
    ResetReportState();
    ResetCommandLineState();
    ResetImmediateState();
    ResetMotionState();
    ResetPathModeState();
    ResetPlannerState();
    ResetPointModeState();
    ResetFollowModeState();
    ResetPositionState();
    ResetStepRingState();
    // The defaults must be in place before EngineOpen calls LoadControllerParameters; in the other
    // order they would overwrite the loaded values.
    RestoreEngineParamDefaults();
}

// g_CycleLock covers a cycle and g_StepLock the execution of steps. Code that needs both takes the
// cycle lock first, as AnswerBetweenCycles does.
std::mutex& Engine::EngineCycleLock() { return g_CycleLock; }
std::mutex& Engine::EngineStepLock() { return g_StepLock; }

namespace {

// A relative folder is taken against the current folder of the moment it is
// fixed: a later change of the current folder (loading a job does it) must not
// move the engine's files.
std::string Absolute(const std::string& dir)
{
    if (dir.empty() || dir.front() == '/')
        return dir;
    // With a null buffer getcwd allocates the string itself, hence the free below. If it fails the
    // result is empty, which callers treat as having no folder.
    char* cwd = getcwd(nullptr, 0);
    if (!cwd)
        return "";
    std::string path = cwd;
    std::free(cwd);
    return path + '/' + dir;
}

} // namespace

// The caller holds m_Lock. This must not take it again, because the mutex is not recursive.
std::string EngineFolderStore::Resolve() const
{
    if (!m_WorkDir.empty())
        return Absolute(m_WorkDir);
    return Absolute(DefaultEngineFolder());
}

void EngineFolderStore::SetWorkDir(const std::string& dir)
{
    std::lock_guard lock(m_Lock);
    m_WorkDir = dir;
    m_Folder = Resolve();
}

// Resolves again even when a folder is already known, so each open picks up the environment and
// current folder of that moment.
std::string EngineFolderStore::Refresh()
{
    std::lock_guard lock(m_Lock);
    m_Folder = Resolve();
    return m_Folder;
}

// Resolves only while nothing is stored, so the folder stays put between opens. An empty result is
// not kept as an answer: the next call tries again.
std::string EngineFolderStore::Get()
{
    std::lock_guard lock(m_Lock);
    if (m_Folder.empty())
        m_Folder = Resolve();
    return m_Folder;
}

namespace {

// Creates the missing folders of the path, for the owner only.
void MakeFolders(const std::string& dir)
{
    // For "/a/b" this makes "/a" at cut 2 and "/a/b" at cut 4; starting at 1 skips the root. The
    // result of mkdir is ignored because folders that already exist make it fail as a matter of
    // course.
    for (size_t cut = 1; cut <= dir.size(); ++cut)
        if (cut == dir.size() || dir[cut] == '/')
            mkdir(dir.substr(0, cut).c_str(), 0700);
}

} // namespace

// KORVANT_HOME is taken as it is; otherwise the folder lies below HOME or, failing that, below the
// home directory in the user database. A variable set to an empty string counts as unset, and an
// empty result means that no folder was found.
std::string DefaultEngineFolder()
{
    if (const char* home = std::getenv("KORVANT_HOME"); home && *home)
        return home;
    std::string user;
    if (const char* env = std::getenv("HOME"); env && *env) {
        user = env;
    } else {
        struct passwd entry;
        struct passwd* found = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
            user = found->pw_dir;
    }
    if (user.empty())
        return "";
    return user + "/.local/share/korvant";
}

void Engine::SetEngineWorkDir(const std::string& dir)
{
    g_EngineFolder.SetWorkDir(dir);
}

void Engine::FixEngineFolder()
{
    const std::string folder = g_EngineFolder.Refresh();
    if (!folder.empty())
        MakeFolders(folder);
}

std::string Engine::EngineFolder()
{
    return g_EngineFolder.Get();
}

std::string Engine::EnginePath(const char* name)
{
    const std::string folder = EngineFolder();
    // Without a folder there is no file: never the current folder.
    if (folder.empty())
        return "";
    return folder.back() == '/' ? folder + name : folder + '/' + name;
}

// Only the pointer is kept, so the hooks must outlive their use by the engine; the same holds for
// the shell hooks below.
void Engine::SetEnginePanelHooks(const EnginePanelHooks* hooks) { g_PanelHooks = hooks; }
const EnginePanelHooks* Engine::EnginePanel() { return g_PanelHooks; }

void Engine::SetEngineShellHooks(const EngineShellHooks* hooks) { g_ShellHooks = hooks; }

void Engine::EngineShellWait()
{
    if (g_ShellHooks && g_ShellHooks->waiting)
        g_ShellHooks->waiting();
}

// Engine time is the highest raw value taken so far minus the base. With a base of 5000, a raw
// value of 5040 gives 40, and a later 5030 leaves it at 40. The stall counter, raised by each
// tick, returns to 0 when the source advances and is cut to 16 while it does not.
void Engine::UpdateEngineClock()
{
    const int64_t raw = EngineClockSourceMs();
    int64_t expected = -1;
    // Succeeds only while the base is -1, as RestartEngineClockSource leaves it, so the first
    // reading becomes time 0.
    g_ClockBase.compare_exchange_strong(expected, raw);
    if (raw > g_ClockLast.load()) {
        g_ClockLast.store(raw);
        g_ClockStall.store(0);
    } else if (g_ClockStall.load() > 16) {
        g_ClockStall.store(16);
    }
    g_ClockMillis.store(g_ClockLast.load() - g_ClockBase.load());
}

int64_t Engine::EngineMillis() { return g_ClockMillis.load(); }
int Engine::EngineClockStall() { return g_ClockStall.load(); }

// Sets the time to 0 without disturbing running intervals: every stored time moves back by the
// same shift. At 7000 with g_ReadySince at 6900, the new values are 0 and -100, still 100 ms
// apart. A new stored engine time has to be shifted here as well.
void Engine::ResetEngineClock()
{
    UpdateEngineClock();
    const int64_t shift = g_ClockMillis.load();
    g_ClockBase.fetch_add(shift);
    g_ClockMillis.store(g_ClockLast.load() - g_ClockBase.load());
    ShiftStepClockMs(-shift);
    g_LastTickMs.fetch_sub(shift);
    g_LastSingleReport -= shift;
    g_LastQuadReport -= shift;
    g_ReadySince -= shift;
}

void Engine::RestartEngineClockSource()
{
    g_ClockBase.store(-1);
    g_ClockLast.store(0);
    g_ClockMillis.store(0);
    g_ClockStall.store(0);
}

// A driven clock is moved on by the wait itself instead of by sleeping. Otherwise the loop
// refreshes the clock on its own, so it ends even when no tick does so.
void Engine::WaitEngineMillis(int ms)
{
    if (EngineClockDriven()) {
        PassDrivenTime(ms);
        UpdateEngineClock();
        return;
    }
    UpdateEngineClock();
    const int64_t until = EngineMillis() + ms;
    while (EngineMillis() < until) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        UpdateEngineClock();
    }
}

// A link status of 0 keeps steps, the watchdog and the answers between cycles from running. States
// 0 and 10 raise it to 2; other states leave it alone.
void Engine::SetLinkState(int state)
{
    g_EngineLinkState = state;
    if (state == 0 || state == 10)
        g_EngineLinkStatus.store(2);
}

// Gives 10 for any other character, which lies outside the four axes: check the result before
// using it as an index.
int AxisIndex(char c)
{
    switch (c) {
    case 'X': case 'x': return 0;
    case 'Y': case 'y': return 1;
    case 'Z': case 'z': return 2;
    case 'U': case 'u': return 3;
    default: return 10;
    }
}

char AxisLetter(int i)
{
    static const char LETTERS[4] = {'X', 'Y', 'Z', 'U'};
    return i >= 0 && i < 4 ? LETTERS[i] : '?';
}

namespace {

// The number AsciiToLong reads, in 64 bits and stopped once it is beyond 32.
int64_t ReadDecimal(const char* s, bool* fits)
{
    *fits = true;
    if (!s)
        return 0;
    while (std::isspace(static_cast<unsigned char>(*s)))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    // One more than INT32_MAX, so that -2147483648 still fits. "2147483648" passes the loop but is
    // caught after the sign is applied and reads as 2147483647. Capping at each digit also keeps
    // the multiplication by ten far inside 64 bits.
    constexpr int64_t LIMIT = int64_t{INT32_MAX} + 1;
    int64_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (*s - '0');
        if (v > LIMIT) {
            *fits = false;
            v = LIMIT;
        }
    }
    v = negative ? -v : v;
    if (v > INT32_MAX) {
        *fits = false;
        v = INT32_MAX;
    }
    return v;
}

} // namespace

// A number beyond 32 bits reads as the nearest end of the range, so that every
// range check refuses it; DecimalFits tells the commands that have none.
int32_t AsciiToLong(const char* s)
{
    bool fits;
    return static_cast<int32_t>(ReadDecimal(s, &fits));
}

bool DecimalFits(const char* s)
{
    bool fits;
    ReadDecimal(s, &fits);
    return fits;
}

// Counts characters from the first one that is not '0': "0012345678" has 8 and fits, "123456789"
// has 9 and does not. Null and empty strings fit, and whether the characters are hex digits is not
// checked.
bool HexFits(const char* s)
{
    int digits = 0;
    for (; s && *s; ++s) {
        // Leading zeros add nothing; every other character shifts as a digit.
        if (digits == 0 && *s == '0')
            continue;
        ++digits;
    }
    return digits <= 8;
}

void Engine::EngineOpen()
{
    if (g_ShellHooks && g_ShellHooks->opening)
        g_ShellHooks->opening();
    std::string version = "Version ";
    version += ENGINE_VERSION;
    EngineLog("Velmont-Control");
    EngineLog(version.c_str());
#ifdef DRALBEX_LIBRARY
    EngineLog("Controller engine library, for use with its own controller program only");
#endif
    EngineLog(" ");
    // A second open without a close starts afresh too: the running timer and its
    // step ring go first. The simulated input pins belong to the machine, not to
    // the session, and stay as the panel set them.
    const bool reopened = EngineTimerStarted();
    // Read before the shutdown and put back once the timer runs again, but ahead of
    // ResetModesAndPrimeInputs, so that the edge priming already sees the restored pins.
    const uint8_t pins = reopened ? SimInputPins() : 0;
    ShutdownEngineTimer();
    EngineDebugClose();
    FixEngineFolder();
    {
        // The timer runs from EnsureEngineTimer on: its cycles wait while the
        // host thread sets the engine up.
        std::lock_guard lock(g_CycleLock);
        ResetEngineState();
        ClearSignalMap();
        LoadControllerParameters();
        // Remembers whether the panel came up; both the show call below and the destroy call in
        // EngineClose depend on it.
        g_PanelCreated = g_PanelHooks && g_PanelHooks->create && g_PanelHooks->create();
#ifdef DRALBEX_LIBRARY
        if (g_ShellHooks && g_ShellHooks->showLog && EngineParamValue(EP_PR) != 0)
            g_ShellHooks->showLog();
        EngineLog(" ");
#endif
        SetLinkState(0);
        if (reopened) {
            EnsureEngineTimer();
            SetSimInputPins(pins);
        }
        ResetModesAndPrimeInputs();
    }
    if (g_ShellHooks && g_ShellHooks->opened)
        g_ShellHooks->opened();
    if (g_PanelCreated && g_PanelHooks->show)
        g_PanelHooks->show();
}

// When the host is already closing, the outputs are left as they are and no hook is called; the
// timer and the debug file are still shut down.
void Engine::EngineClose()
{
    if (!g_MainWindowClosing.load()) {
        {
            std::lock_guard lock(g_CycleLock);
            AllOutputsOff();
        }
        if (g_ShellHooks && g_ShellHooks->closing)
            g_ShellHooks->closing();
        if (g_PanelCreated && g_PanelHooks && g_PanelHooks->destroy)
            g_PanelHooks->destroy();
    }
    g_PanelCreated = false;
    // Always: a tick thread left running would outlive the rings it reads.
    ShutdownEngineTimer();
    EngineDebugClose();
}

void Engine::EngineTimerStart()
{
    if (EngineDebugIsOpen()) {
        char header[80];
        std::snprintf(header, sizeof header, "DRALBEX.DEB - USB Protokoll - %s\n", ENGINE_VERSION);
        EngineDebugWrite(header);
    }
    if (StepRingCreate()) {
        UpdateEngineClock();
        SetLinkState(10);
        // The step clock starts one tick ahead, so no steps are due until the engine time has
        // passed that point.
        SetStepClockMs(EngineMillis() + ENGINE_TICK_MS);
    } else {
        // Without a step ring the engine stays silent: no timer, no replies.
        g_EngineLinkStatus.store(0);
    }
    RecordPortSlots();
    // Gives the watchdog a fresh starting point, so that its 200 ms do not count from before the
    // start.
    g_LastTickMs.store(EngineMillis());
    ResetEngineTickStatistics();
    if (g_EngineLinkStatus.load() != 0)
        StartPeriodicTick();
}

void Engine::EngineTimerStop()
{
    KillPeriodicTick(true);
    JoinAllTickThreads();
    LogEngineTickStatistics();
    // The ring may be freed only after the joins above, because a tick still running would read
    // from it.
    StepRingFree();
    g_EngineLinkStatus.store(0);
}

// The exchange lets just one caller start the timer. The flag stays set even if the step ring
// could not be created, so a new attempt needs ShutdownEngineTimer first.
void Engine::EnsureEngineTimer()
{
    if (!g_TimerStarted.exchange(true))
        EngineTimerStart();
}

void Engine::ShutdownEngineTimer()
{
    if (!g_TimerStarted.load())
        return;
    // The tick thread is stopped before the queue is dropped, so no tick sees the
    // ring half torn down.
    KillPeriodicTick(true);
    JoinAllTickThreads();
    DiscardSteps();
    EngineTimerStop();
    g_TimerStarted.store(false);
}

bool Engine::EngineTimerStarted() { return g_TimerStarted.load(); }

// Neither lock is waited for: if the host holds the cycle lock, this tick drops its cycle but can
// still execute due steps, so the motion goes on.
void Engine::EngineTimerTick()
{
    if (g_MainWindowClosing.load(std::memory_order_relaxed))
        return;
    g_ClockStall.fetch_add(ENGINE_TICK_MS);
    if (g_CycleLock.try_lock()) {
        EngineCycle();
        // Read under the cycle lock: closing frees the step ring under it.
        g_Timer.atRest.store(IsMoving() == 0, std::memory_order_relaxed);
        g_CycleLock.unlock();
    }
    UpdateEngineClock();
    if (g_StepClockMs.load() < EngineMillis() && g_EngineLinkStatus.load() != 0 && g_StepLock.try_lock()) {
        // The limit is read once, so the catch-up works towards a fixed time. The loop relies on
        // ExecuteSteps moving g_StepClockMs forward.
        const int64_t now = EngineMillis();
        while (g_StepClockMs.load() < now && g_StepRing.load())
            ExecuteSteps();
        g_StepLock.unlock();
    }
    g_LastTickMs.store(EngineMillis());
}

void Engine::EngineTimerWatchdog()
{
    // A driven clock has no thread to stall.
    if (!g_TimerStarted.load() || g_EngineLinkStatus.load() == 0 || EngineClockDriven())
        return;
    UpdateEngineClock();
    // With the last tick at 1000 this acts from 1201 on. It runs one tick on the calling thread,
    // which also renews g_LastTickMs, and then starts the periodic tick again.
    if (g_LastTickMs.load() + 200 < EngineMillis()) {
        KillPeriodicTick(false);
        EngineTimerTick();
        StartPeriodicTick();
        if (EngineDebugIsOpen()) {
            WriteDebugTimeStamp();
            EngineDebugWrite("++++ Reset MMTimer\n");
        }
    }
}

// The host's start-up asks more than two hundred questions one after another;
// each waited for the next 10 ms cycle. At rest in setup mode nothing is timed
// by the cycle, so a completed line is answered at once: the pass reads the
// rings as a cycle does (immediate lines first, then command lines), so the
// answers keep the order a cycle gives them. Both cycle locks are held: the
// pass never runs beside a cycle or a step.
void Engine::AnswerBetweenCycles()
{
    // 0 turns these answers off, 1 allows them, and -1 allows them unless the clock is driven.
    const int mode = g_AnswersBetweenCycles.load(std::memory_order_relaxed);
    if (mode == 0 || (mode < 0 && EngineClockDriven()))
        return;
    if (g_MainWindowClosing.load(std::memory_order_relaxed) || !g_TimerStarted.load() ||
        g_EngineLinkStatus.load() == 0)
        return;
    // Only tried, not waited for: if a cycle or step is running, the line stays in its ring for a
    // later cycle.
    std::unique_lock cycle(g_CycleLock, std::try_to_lock);
    if (!cycle.owns_lock())
        return;
    std::unique_lock steps(g_StepLock, std::try_to_lock);
    if (!steps.owns_lock() || EngineMode != 0 || IsMoving())
        return;
    ImmediateInterpreter();
    // Tested again because an immediate line may just have changed the mode or started a motion,
    // and the setup interpreter must not run then.
    if (EngineMode == 0 && !IsMoving())
        SetupModeInterpreter();
}

void Engine::SetEngineAnswersBetweenCycles(int mode) { g_AnswersBetweenCycles.store(mode < 0 ? -1 : mode > 0 ? 1 : 0); }

// The caller holds g_CycleLock. Inputs and limits are read first, so that supervision and
// interpreters work on the same fresh state, and supervision comes before new commands are taken.
void Engine::EngineCycle()
{
    if (g_MainWindowClosing.load(std::memory_order_relaxed))
        return;
    ReadInputPorts();
    SyncStepOutputs();
    WriteOutputPorts(1);
    ReadLimitSwitches();
    if (EngineParamValue(EP_POSSEND) != 0)
        SendPositionReports();
    if (EngineParamValue(EP_SQ) != 0)
        SendInputEvents();
    SuperviseLimits();
    if (IsInputActive(254) && IsMoving() && g_LastEngineError != 40) {
        EngineError(40);
        g_BrakeRequest = true;
        g_LastEngineError = 40;
    }
    if (g_DriveReadySupervised)
        SuperviseDriveReadiness();
    // Must follow the supervision above: clearing the error at rest is what lets the same fault be
    // reported in the next motion.
    if (!IsMoving())
        g_LastEngineError = 0;
    ImmediateInterpreter();
    // A mode without a case, such as 3, takes no command lines here, but still gets supervision,
    // immediate lines and output updates.
    switch (EngineMode) {
    case 0: SetupModeInterpreter(); break;
    case 1: PointModeInterpreter(); break;
    case 2: PathModeInterpreter(); break;
    case 4: FollowModeInterpreter(); break;
    default: break;
    }
    UpdateMotionOutputs();
    UpdateEngineClock();
    SendEdgeMessages();
    // Left to the end, so that the reset does not pull the mode and parameters from under an
    // interpreter still at work.
    if (g_EngineRestart)
        RunRestart();
}

// Output 251 doubles as the memory of the last movement state, with 231 switched as its opposite.
// The outputs change and the byte 1 is sent only at a transition, so a stop is reported once. The
// byte needs EP_PS at 1 and is not sent in modes 0 and 2.
void Engine::UpdateMotionOutputs()
{
    if (GetRampFlag())
        SetOutput(250);
    else
        ClearOutput(250);
    const bool moving = GetMoveFlag() != 0;
    if (moving && !IsOutputOn(251)) {
        SetOutput(251);
        ClearOutput(231);
    } else if (!moving && IsOutputOn(251)) {
        ClearOutput(251);
        SetOutput(231);
        if (EngineParamValue(EP_PS) == 1 && (EngineMode == 1 || EngineMode == 3 || EngineMode == 4)) {
            EngineLogDetail("01");
            PutReplyByte(1);
        }
    }
}
