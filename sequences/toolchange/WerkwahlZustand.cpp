// The tool-change sequence, program mode 13: the start list, the dispatch by
// request, the before- and after-change macros, release and grab with the
// changer, the end that restores the engine mode, the stop and the
// limit-switch check.
//
// State map (one step per main tick):
//   0 start list -> 1 send line -> 2 reply (1 while lines remain, else 6)
//   6 dispatch by request: 150/151 macros, 10.. release, 30.. grab, 7 end,
//     50.. / 80.. tool-length measurement (dialog / job run), the release
//     checks (180, 220) and laser Z measuring (299)
//   50+k / 80+k: 0 window, 1 travel to the sensor, 2/3 idle poll and the
//     before-measuring macro, 5/6 "@M1", 7 "@I221", 8..10 measuring move,
//     11/12 "@PZ" and the stored length, 13..16 back up (and, from the job
//     run, back to X/Y), 17..19 after-measuring macro and end; 20..26 the
//     fast approach and back-off before the measuring move
//   180+k / 220+k: the release check (job run / after a release): 0..7 as the
//     measurement up to "@I221", 8 to ATCRC short of the last length, 9/10/12
//     the probing move, 11 back up, 13..17 back to X/Y and the macro, 20 end
//   299..321 laser Z: 300 question 18, 301/302 window, 303 "@I221",
//     305..307 down to the surface, 308..310 back 10 mm, 311 question 19,
//     312..315 forward by the focus height, UZ, 316/317 end; 320/321 the
//     probe was pressed: the operator closes the window
//   7 restore engine mode -> 8 reply -> 9 pop (position query in between)
//   10 place check -> 11 occupied? -> 12 travel, release macro -> 13 lift
//     -> 14/15 idle poll -> 16 position query done -> 6
//   30 place check -> 31 empty? -> 32 travel, grab -> 33 lift -> 34/35 idle
//     poll -> 36 position query done -> 6
//   110 "@B" -> 111 "@X" -> 112 busy? -> 113 wait 100 ms -> 111; idle -> 7
#include <QSaveFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/CommandRequest.h"
#include "core/ConnectionStatus.h"
#include "core/ControllerFacts.h"
#include "core/CoreServices.h"
#include "core/ErrorReporter.h"
#include "core/FahrMeldung.h"
#include "core/Frage.h"
#include "core/MachineState.h"
#include "core/ModeRegistry.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/ParamChangeLog.h"
#include "core/ProtocolLog.h"
#include "core/SharedState.h"
#include "core/Startup.h"
#include "core/Texts.h"
#include "core/Units.h"
#include "core/WorkOffsets.h"
#include "core/Registry.h"
#include "files/MacroFiles.h"
#include "link/CommandQueue.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "link/ReplyParser.h"
#include "sequences/AxisDisplay.h"
#include "sequences/Makro.h"
#include "sequences/SequenceDisplay.h"
#include "sequences/SequenceSupport.h"
#include "sequences/Werkwahl.h"
#include "sequences/jobrun/JobRun.h"

int32_t g_WerkzeugRequest = 0;
WerkwahlWindowHooks g_WerkwahlWindowHooks;

namespace {

enum WerkwahlState : int32_t {
    WW_START = 0,
    WW_SEND_LINE = 1,
    WW_LINE_REPLY = 2,
    WW_DISPATCH = 6,
    WW_END = 7,
    WW_END_REPLY = 8,
    WW_END_POP = 9,
    WW_RELEASE_CHECK = 10,
    WW_RELEASE_CHECKED = 11,
    WW_RELEASE_TRAVEL = 12,
    WW_RELEASE_LIFT = 13,
    WW_RELEASE_POLL = 14,
    WW_RELEASE_POLL_REPLY = 15,
    WW_RELEASE_DONE = 16,
    WW_GRAB_CHECK = 30,
    WW_GRAB_CHECKED = 31,
    WW_GRAB_TRAVEL = 32,
    WW_GRAB_LIFT = 33,
    WW_GRAB_POLL = 34,
    WW_GRAB_POLL_REPLY = 35,
    WW_GRAB_DONE = 36,
    WW_MEASURE_DIALOG = 50,
    WW_MEASURE_JOB = 80,
    WW_STOP = 110,
    WW_STOP_POLL = 111,
    WW_STOP_REPLY = 112,
    WW_STOP_WAIT = 113,
    WW_BEFORE_CHANGE = 150,
    WW_AFTER_CHANGE = 151,
    WW_RELEASE_CHECK_JOB = 180,
    WW_RELEASE_CHECK_DIALOG = 220,
    WW_LASER_Z = 299,
};

constexpr int kLineCount = 20;
constexpr int kLineSize = 40;
constexpr uint32_t kPollMs = 150;

struct Werkwahl {
    int32_t state = WW_START;
    int32_t tool = 0;
    char lines[kLineCount][kLineSize] = {};
    int32_t lineIndex = 0;
    bool speedsSent = false;
    int32_t savedEngineMode = 2;
    bool changeBegun = false;
    uint32_t tick = 0;
    bool infoPending = false;
    bool infoModal = false;
    bool changeRunning = false;
    // The controller request the state waits on (position query, input read).
    CommandTicket ticket = 0;
    // Where a measurement began; it returns there.
    int32_t startX = 0, startY = 0;
    // The sensor touched during the measuring move.
    bool contact = false;
    // The tool-release check found a tool, or could not tell.
    bool checkFailed = false;
    StepWatchdog watchdog;
};

Werkwahl g_Ww;
TFahrMeldung* WerkwahlMeldung = nullptr;

void Enter(int32_t state) { g_Ww.state = state; }

void Arm() { g_Ww.watchdog.Arm(g_Ww.state); }

void SendArmed(const char* line)
{
    Arm();
    g_ReplyLineReceived = 0;
    SequenceSend(line);
}

void SendF(const char* format, long value) __attribute__((format(printf, 1, 0)));
void SendF(const char* format, long value)
{
    char line[kLineSize];
    std::snprintf(line, sizeof line, format, value);
    SequenceSend(line);
}

// A silent controller ends the request: starting it over from the dispatch
// only runs into the next time-out while the link stays quiet.
void AbandonRequest()
{
    CloseSequenceWindow(WerkwahlMeldung, g_Ww.infoPending);
    g_Ww.infoModal = false;
    g_Ww.changeRunning = false;
    g_Ww.state = WW_START;
    g_WerkzeugRequest = 0;
    Zustand(ZUSTAND_POP);
}

// True once a reply came; reports error 100 and ends the request when none
// came within TOP.
bool ReplyArrived()
{
    if (g_ReplyLineReceived)
        return true;
    if (g_Ww.watchdog.Expired(g_Ww.state, Param(P_TOP))) {
        ShowErrorMessage(100);
        AbandonRequest();
    }
    return false;
}

// A reply without a time limit: only the link going away ends the wait.
bool ReplyArrivedUnlimited()
{
    if (g_ReplyLineReceived)
        return true;
    if (g_LinkOffline)
        AbandonRequest();
    return false;
}

// The controller request started in the previous state has ended.
bool RequestEnded()
{
    const CommandOutcome outcome = ControllerCommands().Outcome(g_Ww.ticket);
    return outcome != CommandOutcome::Queued && outcome != CommandOutcome::Running;
}

void QueryPositions(int32_t next)
{
    g_Ww.ticket = RequestCommand(CMD_QUERY_POS_XYZ);
    Enter(next);
}

void RunMacro(int32_t slot)
{
    if (slot < 1 || slot >= MAKRO_SLOT_COUNT || !g_MacroHeads[slot])
        return;
    g_MakroRequest = slot;
    Zustand(ZUSTAND_PUSH, MODE_MACRO);
}

bool HasChanger() { return g_AtcAvailable; }

int32_t ToolParam(int first, int32_t tool) { return Param(first + tool - 1); }

// --- start -------------------------------------------------------------------------

void BuildLineList()
{
    int n = 0;
    auto add = [&](const char* format, long value) {
        if (n < kLineCount - 1)
            std::snprintf(g_Ww.lines[n++], kLineSize, format, value);
    };
    add("@M\r", 0);
    if (!g_Ww.speedsSent) {
        add("@M0\r", 0);
        struct {
            int slot, rapid, max;
        } const axes[] = {{1, P_GEX, P_GMX}, {2, P_GEY, P_GMY}, {3, P_GEZ, P_GMZ}};
        for (const auto& a : axes) {
            const long s = std::min(Param(a.rapid), Param(a.max));
            char format[24];
            std::snprintf(format, sizeof format, "#G%d,%%ld\r", a.slot);
            add(format, s);
            std::snprintf(format, sizeof format, "#G%d,%%ld\r", a.slot + 3);
            add(format, s / 5);
        }
        add("#G86,%ld\r", Param(P_GM2Z));
        add("#G92,%ld\r", Param(P_GR1Z));
        if (g_Has4thAxis) {
            add("#G7,%ld\r", Param(P_X4GE));
            add("#G8,%ld\r", Param(P_X4GE) / 5);
        }
        g_Ww.speedsSent = true;
    }
    for (const char* line : {"@PX\r", "@PY\r", "@PZ\r", "@PU\r", "@M2\r"})
        add(line, 0);
    g_Ww.lines[n][0] = 0;
    g_Ww.lineIndex = 0;
}

void Start()
{
    g_Ww.infoModal = false;
    g_Ww.changeBegun = false;
    Arm();
    BuildLineList();
    Enter(WW_SEND_LINE);
}

void LineReply()
{
    if (!ReplyArrived())
        return;
    if (g_Ww.lineIndex == 0) {
        const char* answer = GetReplyLine();
        if (std::strlen(answer) >= 4)
            g_Ww.savedEngineMode = answer[3] - '0';
    }
    ++g_Ww.lineIndex;
    Enter(g_Ww.lines[g_Ww.lineIndex][0] ? WW_SEND_LINE : WW_DISPATCH);
}

// --- dispatch ----------------------------------------------------------------------

// Done, or only the after-change stage left.
int32_t Finish() { return g_Ww.changeBegun ? WW_AFTER_CHANGE : WW_END; }

// Select (101..130) and grab (301..330) of tool n.
int32_t ChangeTo(int32_t n, bool measure)
{
    if (g_Ww.tool == 0 && HasChanger()) {
        g_Ww.tool = n;
        return g_Ww.changeBegun ? WW_GRAB_CHECK : WW_BEFORE_CHANGE;
    }
    if (n != g_Ww.tool && HasChanger())
        return g_Ww.changeBegun ? WW_RELEASE_CHECK : WW_BEFORE_CHANGE;
    if (measure && g_HasLengthSensor)
        return WW_MEASURE_DIALOG;
    return Finish();
}

int32_t ToolInSpindle()
{
    const int32_t current = GetCurrentTool();
    return current != 0 ? current : GetJobTool();
}

void Dispatch()
{
    g_Ww.tool = GetJobTool();
    const int32_t r = g_WerkzeugRequest;
    int32_t next = Finish();
    if (r == 2) {
        next = WW_LASER_Z;
    } else if (r >= 101 && r <= 130) {
        next = ChangeTo(r - 100, true);
    } else if (r == 1) {
        if (g_Ww.tool != 0 && HasChanger())
            next = g_Ww.changeBegun ? WW_RELEASE_CHECK : WW_BEFORE_CHANGE;
    } else if (r >= 301 && r <= 330) {
        next = ChangeTo(r - 300, false);
    } else if (r >= 401 && r <= 430) {
        g_Ww.tool = ToolInSpindle();
        next = WW_MEASURE_JOB;
    } else if (r >= 501 && r <= 530) {
        g_Ww.tool = ToolInSpindle();
        next = WW_RELEASE_CHECK_JOB;
    } else if (r >= 601 && r <= 630) {
        g_Ww.changeRunning = true;
        Enter(WW_END);
        const int32_t k = r - 600;
        if (k >= 1 && k <= 10)
            RunMacro(MAKRO_TOOL_1 + k - 1);
        return;
    }
    Enter(next);
}

// --- end ---------------------------------------------------------------------------

void End()
{
    const int32_t r = g_WerkzeugRequest;
    if ((r <= 330 && r != 2) || (r >= 600 && r <= 630))
        g_Ww.changeRunning = false;
    SendF("@M%ld\r", g_Ww.savedEngineMode);
    g_ReplyLineReceived = 0;
    Enter(WW_END_REPLY);
}

void EndReply()
{
    if (!ReplyArrivedUnlimited())
        return;
    QueryPositions(WW_END_POP);
}

void EndPop()
{
    if (!RequestEnded())
        return;
    g_Ww.state = WW_START;
    Zustand(ZUSTAND_POP);
    g_WerkzeugRequest = 0;
}

// --- changer -----------------------------------------------------------------------

// The travel to the changer place of the tool worked on; every line goes out
// at once, the controller queues them.
void ChangerTravel()
{
    const int32_t t = g_Ww.tool;
    g_Ww.changeRunning = true;
    const int32_t placeZ = ToolParam(P_WWZ1, t);
    if (Param(P_ATCZN0)) {
        if (placeZ < g_MachinePosZ)
            SendF("V3,Z%ld\r", placeZ);
    } else {
        SequenceSend("V3,Z0\r");
    }
    SequenceSend("W10\r");
    const int32_t x = ToolParam(P_WWX1, t), y = ToolParam(P_WWY1, t);
    const long dx = std::labs(long(x) - g_MachinePosX), dy = std::labs(long(y) - g_MachinePosY);
    char line[kLineSize];
    std::snprintf(line, sizeof line, "V%d,X%ld,Y%ld\r", dx <= dy ? 2 : 1, long(x), long(y));
    SequenceSend(line);
    if (g_AtcWithFourthAxis)
        SendF("V7,U%ld\r", ToolParam(P_WWU1, t));
    SendF("V3,Z%ld\r", placeZ);
    SequenceSend("W10\r");
}

void Lift()
{
    if (Param(P_ATCZN0))
        SendF("V3,Z%ld\r", ToolParam(P_WWZ1, g_Ww.tool));
    else
        SequenceSend("V3,Z0\r");
    SequenceSend("W10\r");
    g_Ww.tick = SequenceNow();
}

// The occupancy of the tool's place is read where a sensor and a controller
// of family 0 can tell it.
void PlaceCheck(int32_t readState, int32_t withoutSensor)
{
    const int32_t t = g_Ww.tool;
    if (t >= 1 && t <= 30 && g_ToolPlaceSensorAssigned[t] && g_ControllerFamily == 0) {
        g_Ww.ticket = ReadControllerInput(200 + t);
        Enter(readState);
    } else {
        Enter(withoutSensor);
    }
}

void PlaceChecked(int32_t refuseWhen, int error, int32_t next)
{
    if (!RequestEnded())
        return;
    if (InputReadState() == refuseWhen) {
        ShowErrorMessage(error);
        Enter(WW_END);
    } else {
        Enter(next);
    }
}

// "@X" every 150 ms until the controller is idle.
void Poll(int32_t replyState)
{
    if (!SequenceElapsed(g_Ww.tick, kPollMs))
        return;
    SendArmed("@X\r");
    Enter(replyState);
}

void PollReply(int32_t pollState, int32_t doneState)
{
    if (!ReplyArrived())
        return;
    if (g_MachineBusy) {
        g_Ww.tick = SequenceNow();
        Enter(pollState);
    } else {
        QueryPositions(doneState);
    }
}

void ReleaseDone()
{
    if (!RequestEnded())
        return;
    if (Param(P_ATCRCMAN) == 1 && Param(P_OEM) == 6 && Param(P_ATCRC) >= 1)
        Enter(WW_RELEASE_CHECK_DIALOG);
    else
        Enter(WW_DISPATCH);
}

// --- stop --------------------------------------------------------------------------

void StopReply()
{
    if (!ReplyArrived())
        return;
    if (g_MachineBusy) {
        g_Ww.tick = SequenceNow();
        Enter(WW_STOP_WAIT);
    } else {
        Enter(WW_END);
    }
}

// --- tool-length measurement ---------------------------------------------------------
// Variant S (states 50..76) serves a select request from the dialog, variant M
// (80..106) the job run; both run the same steps at their own base.

constexpr int CONTROL_MOTION_DONE = 1;
constexpr int CONTROL_SENSOR_ON = 6;
constexpr int CONTROL_SENSOR_OFF = 7;

void CreateInfo(int section, int id)
{
    CloseSequenceWindow(WerkwahlMeldung, g_Ww.infoPending);
    WerkwahlMeldung = new TFahrMeldung;
    WerkwahlMeldung->Label1.setText(GetText(section, id));
    g_Ww.infoPending = true;
}

void CloseInfo()
{
    CloseSequenceWindow(WerkwahlMeldung, g_Ww.infoPending);
    g_Ww.infoModal = false;
}

// "V2" when the Y way is the longer one or both are equal, else "V1"; the
// move runs at the rapid speed of the axis with the longer way.
void SendTravel(const char* pathPrefix, int32_t x, int32_t y)
{
    const long dx = std::labs(long(x) - g_MachinePosX), dy = std::labs(long(y) - g_MachinePosY);
    char line[kLineSize];
    std::snprintf(line, sizeof line, "%s%d,X%ld,Y%ld\r", pathPrefix, dx <= dy ? 2 : 1, long(x), long(y));
    SequenceSend(line);
}

// "@I221" answered with the sensor free.
bool SensorFree()
{
    const char* answer = GetReplyLine();
    return std::strstr(answer, "@I221,") && std::strlen(answer) > 6 && answer[6] == '0';
}

void ClearMoveFlags()
{
    g_ControlEvent[CONTROL_MOTION_DONE] = 0;
    g_ControlEvent[CONTROL_SENSOR_ON] = 0;
    g_ControlEvent[CONTROL_SENSOR_OFF] = 0;
    g_ReplyLineReceived = 0;
    g_PositionAnswerReceived = 0;
}

// While a probing move runs: "@X" every 150 ms (not armed), replies dropped.
void KeepPolling()
{
    if (SequenceElapsed(g_Ww.tick, kPollMs)) {
        g_ReplyLineReceived = 0;
        SequenceSend("@X\r");
        g_Ww.tick = SequenceNow();
    }
    g_ReplyLineReceived = 0;
}

// Rewritten through a temporary file; lines end with CR LF, as the
// supervising program reads them.
bool WriteLenFile(int32_t tool, int32_t z)
{
    if (g_LenPath.isEmpty())
        return false;
    QSaveFile file(g_LenPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = QByteArray::number(tool) + "\r\n" + QByteArray::number(z) + "\r\n" +
                            QByteArray::number(Param(P_UZ)) + "\r\n" + QByteArray::number(Param(P_SURBL)) + "\r\n";
    file.write(text);
    return file.commit();
}

void StoreLength(bool variantS)
{
    const int32_t t = g_Ww.tool;
    const int32_t z = g_MachinePosZ;
    // Without a tool there is no record to store the length in.
    if (t < 1 || t > 30)
        return;
    RegistryWrite(REG_LAST_Z_POS, z);
    const int index = P_WLEN1 + t - 1;
    const int32_t old = Param(index);
    AdjustResumeZForToolLength(old, z, t);
    ParamTable[index].value = z;
    ParamTable[index].sendFlag = 1;
    RegistryWrite(REG_LAST_TOOL_MEASURED, t);
    RegistryWrite(REG_LAST_TOOL_LENGTH, 0, z);  // kept from the second value
    if (variantS)
        UpdateReferenceToolLength();
    LogParameterChange(index, old, z);
    g_ParamsChanged = 1;
    if (Param(P_OEM) == 6 && !WriteLenFile(t, z))
        ShowErrorMessage(41);
    ParamTable[P_WLDONE].value = 1;
    SetZeroZFromToolLength(3, t);
    ProtocolLog(QStringLiteral("Tool meas. done"));
}

void MeasureStep(int32_t base)
{
    const bool s = base == WW_MEASURE_DIALOG;
    const int32_t k = g_Ww.state - base;
    auto go = [base](int32_t step) { Enter(base + step); };
    switch (k) {
    case 0:
        ProtocolLog(QStringLiteral("Measuring tool"));
        CreateInfo(TEXT_MESSAGES, 67);
        if (!s) {
            g_Ww.startX = g_MachinePosX;
            g_Ww.startY = g_MachinePosY;
        }
        go(1);
        break;
    case 1:
        if (s)
            g_Ww.changeRunning = true;
        if (Param(P_ATCZN0))
            SendF("V3,Z%ld\r", Param(P_WLENZ));
        else
            SequenceSend("V3,Z0\r");
        if (!s)
            SequenceSend("W10\r");
        SendTravel("V", Param(P_WLENX), Param(P_WLENY));
        SendF("V3,Z%ld\r", Param(P_WLENZ));
        SequenceSend("W10\r");
        g_Ww.tick = SequenceNow();
        go(2);
        break;
    case 2:
        if (SequenceElapsed(g_Ww.tick, kPollMs)) {
            SendArmed("@X\r");
            go(3);
        }
        break;
    case 3:
        if (!ReplyArrived())
            break;
        if (g_MachineBusy) {
            g_Ww.tick = SequenceNow();
            go(2);
        } else {
            go(4);
            RunMacro(MAKRO_BEFORE_TOOL_LENGTH_CHECK);
        }
        break;
    case 4: go(5); break;
    case 5:
        g_ReplyLineReceived = 0;
        SequenceSend("@M1\r");
        go(6);
        break;
    case 6:
        if (!ReplyArrivedUnlimited())
            break;
        SendArmed("@I221\r");
        go(7);
        break;
    case 7:
        if (!ReplyArrived())
            break;
        // A sensor already pressed: the present height is the length.
        go(!SensorFree() ? 11 : Param(P_LSCHNELL) ? 20 : 8);
        break;
    case 8: {
        Arm();
        ClearMoveFlags();
        g_Ww.contact = false;
        if (Param(P_OEM) == 6)
            SendF("$E86,Z%ld\r", Param(P_WLENMAXZ));
        else
            SequenceSend(g_ControllerUsb ? "$I86,z999999\r" : "$E86,z999999\r");
        go(9);
        break;
    }
    case 9:
        if (!ReplyArrived())
            break;
        g_ReplyLineReceived = 0;
        g_Ww.tick = SequenceNow();
        go(10);
        break;
    case 10:
        // The contact first: a sensor that stops the move itself reports it
        // in the same tick as the end of the move.
        if (g_ControlEvent[CONTROL_SENSOR_ON]) {
            g_ControlEvent[CONTROL_SENSOR_ON] = 0;
            g_ReplyLineReceived = 0;
            g_Ww.contact = true;
            SequenceSend("@B\r");
        }
        if (g_ControlEvent[CONTROL_MOTION_DONE]) {
            if (g_Ww.contact) {
                go(11);
            } else {
                ShowErrorMessage(105);
                SelectTool(0);
                if (!s)
                    g_Ww.tool = 0;
                go(13);
            }
            break;
        }
        KeepPolling();
        break;
    case 11:
        Arm();
        g_PositionAnswerReceived = 0;
        g_ReplyLineReceived = 0;
        SequenceSend("@PZ\r");
        g_Ww.tick = SequenceNow();
        go(12);
        break;
    case 12:
        if (g_PositionAnswerReceived && SequenceElapsed(g_Ww.tick, 50)) {
            StoreLength(s);
            go(13);
        } else if (g_Ww.watchdog.Expired(g_Ww.state, Param(P_TOP))) {
            ShowErrorMessage(100);
            AbandonRequest();
        }
        break;
    case 13:
        g_ControlEvent[CONTROL_MOTION_DONE] = 0;
        g_ReplyLineReceived = 0;
        if (Param(P_ATCZN0))
            SendF("$E3,Z%ld\r", Param(P_WLENZ));
        else
            SequenceSend("$E3,Z0\r");
        g_Ww.tick = SequenceNow();
        go(14);
        break;
    case 14:
        if (ReplyArrivedUnlimited())
            go(15);
        break;
    case 15:
        if (!g_ControlEvent[CONTROL_MOTION_DONE])
            break;
        if (s) {
            g_ReplyLineReceived = 0;
            SequenceSend("@M2\r");
        } else if (!Param(P_NOMB)) {
            g_ControlEvent[CONTROL_MOTION_DONE] = 0;
            SendTravel("$E", g_Ww.startX, g_Ww.startY);
        }
        go(16);
        break;
    case 16:
        if (s) {
            if (!ReplyArrivedUnlimited())
                break;
            go(17);
            RunMacro(MAKRO_AFTER_TOOL_LENGTH_CHECK);
        } else if (g_ControlEvent[CONTROL_MOTION_DONE]) {
            g_ReplyLineReceived = 0;
            SequenceSend("@M2\r");
            go(17);
        }
        break;
    case 17:
        if (s) {
            ProtocolLog(QStringLiteral("Measuring tool end"));
            CloseInfo();
            Enter(WW_END);
        } else if (ReplyArrivedUnlimited()) {
            go(18);
            RunMacro(MAKRO_AFTER_TOOL_LENGTH_CHECK);
        }
        break;
    case 18: go(19); break;
    case 19:
        ProtocolLog(QStringLiteral("Measuring tool end"));
        CloseInfo();
        if (g_Ww.tool == 0) {
            ProtocolLog(QStringLiteral("Vermessen Tool=0 Error"));
            CancelJob();
        }
        Enter(WW_END);
        break;
    case 20:
        Arm();
        ClearMoveFlags();
        SequenceSend("$E92,z999999\r");
        go(21);
        break;
    case 21:
    case 24:
        if (!ReplyArrived())
            break;
        g_ReplyLineReceived = 0;
        g_Ww.tick = SequenceNow();
        go(k + 1);
        break;
    case 22:
        if (g_ControlEvent[CONTROL_MOTION_DONE]) {
            go(23);
            break;
        }
        if (g_ControlEvent[CONTROL_SENSOR_ON]) {
            g_ControlEvent[CONTROL_SENSOR_ON] = 0;
            g_ReplyLineReceived = 0;
            SequenceSend("@B\r");
        }
        KeepPolling();
        break;
    case 23:
        Arm();
        ClearMoveFlags();
        SequenceSend("$E92,z-999999\r");
        go(24);
        break;
    case 25:
        if (g_ControlEvent[CONTROL_MOTION_DONE]) {
            go(26);
            break;
        }
        if (g_ControlEvent[CONTROL_SENSOR_OFF]) {
            g_ControlEvent[CONTROL_SENSOR_OFF] = 0;
            g_ReplyLineReceived = 0;
            SequenceSend("@B\r");
        }
        break;
    case 26: go(8); break;
    default: break;
    }
}

// --- tool-release check -----------------------------------------------------------------
// Proves the spindle empty after a release: from ATCRC short of the height at
// which the last measured tool touched, the spindle moves ATCRC + 100 µm
// towards the sensor; a contact means a tool is still there. Variant J (180+k)
// serves the job run and ends the request, variant R (220+k) follows a
// release and goes on at the dispatch.

void CheckStep(int32_t base)
{
    const bool j = base == WW_RELEASE_CHECK_JOB;
    const int32_t k = g_Ww.state - base;
    auto go = [base](int32_t step) { Enter(base + step); };
    switch (k) {
    case 0:
        g_Ww.checkFailed = true;
        ProtocolLog(QStringLiteral("Measuring tool check"));
        CreateInfo(TEXT_MESSAGES, 67);
        g_Ww.startX = g_MachinePosX;
        g_Ww.startY = g_MachinePosY;
        go(1);
        break;
    case 1:
        if (Param(P_ATCZN0))
            SendF("V3,Z%ld\r", Param(P_WLENZ));
        else
            SequenceSend("V3,Z0\r");
        if (j)
            SequenceSend("W10\r");
        SendTravel("V", Param(P_WLENX), Param(P_WLENY));
        SendF("V3,Z%ld\r", Param(P_WLENZ));
        if (j)
            SequenceSend("W10\r");
        g_Ww.tick = SequenceNow();
        go(2);
        break;
    case 2:
        if (SequenceElapsed(g_Ww.tick, kPollMs)) {
            SendArmed("@X\r");
            go(3);
        }
        break;
    case 3:
        if (!ReplyArrived())
            break;
        if (g_MachineBusy) {
            g_Ww.tick = SequenceNow();
            go(2);
        } else {
            go(4);
            RunMacro(MAKRO_BEFORE_TOOL_LENGTH_CHECK);
        }
        break;
    case 4: go(5); break;
    case 5:
        g_ReplyLineReceived = 0;
        SequenceSend("@M1\r");
        go(6);
        break;
    case 6:
        if (!ReplyArrivedUnlimited())
            break;
        // Both variants ask the sensor: without the question the answer read
        // next would be the one to "@M1", and every check after a release
        // would fail.
        SendArmed("@I221\r");
        go(7);
        break;
    case 7:
        if (!ReplyArrived())
            break;
        g_ReplyLineReceived = 0;
        if (SensorFree()) {
            go(8);
        } else if (j) {
            SequenceSend("@M2\r");
            go(20);
        } else {
            go(11);
        }
        break;
    case 8: {
        g_Ww.checkFailed = false;
        Arm();
        ClearMoveFlags();
        int32_t last = 0;
        if (!RegistryRead(REG_LAST_TOOL_LENGTH, nullptr, &last))
            last = 0;
        if (last != 0) {
            SendF("$E3,Z%ld\r", long(last) - Param(P_ATCRC));
            go(9);
        } else {
            // No length to start from: the check cannot prove anything.
            g_Ww.checkFailed = true;
            go(11);
        }
        break;
    }
    case 9:
        if (!g_ControlEvent[CONTROL_MOTION_DONE])
            break;
        g_ControlEvent[CONTROL_MOTION_DONE] = 0;
        Arm();
        g_ReplyLineReceived = 0;
        SendF("$E86,z%ld\r", long(Param(P_ATCRC)) + 100);
        go(10);
        break;
    case 10:
        if (!ReplyArrived())
            break;
        g_ReplyLineReceived = 0;
        g_Ww.tick = SequenceNow();
        go(12);
        break;
    case 12:
        // The contact first, as in the measuring move.
        if (g_ControlEvent[CONTROL_SENSOR_ON]) {
            g_ControlEvent[CONTROL_SENSOR_ON] = 0;
            g_ReplyLineReceived = 0;
            SequenceSend("@B\r");
            g_Ww.checkFailed = true;
        }
        if (g_ControlEvent[CONTROL_MOTION_DONE]) {
            go(11);
            break;
        }
        KeepPolling();
        break;
    case 11:
        g_ParamsChanged = 1;
        ProtocolLog(QStringLiteral("Tool meas. check done"));
        g_ControlEvent[CONTROL_MOTION_DONE] = 0;
        g_ReplyLineReceived = 0;
        if (Param(P_ATCZN0))
            SendF("$E3,Z%ld\r", Param(P_WLENZ));
        else
            SequenceSend("$E3,Z0\r");
        g_Ww.tick = SequenceNow();
        go(13);
        break;
    case 13:
        if (ReplyArrivedUnlimited())
            go(14);
        break;
    case 14:
        if (!g_ControlEvent[CONTROL_MOTION_DONE])
            break;
        if (!Param(P_NOMB)) {
            g_ControlEvent[CONTROL_MOTION_DONE] = 0;
            SendTravel("$E", g_Ww.startX, g_Ww.startY);
        }
        go(15);
        break;
    case 15:
        if (!g_ControlEvent[CONTROL_MOTION_DONE])
            break;
        g_ReplyLineReceived = 0;
        SequenceSend("@M2\r");
        go(16);
        break;
    case 16:
        if (!ReplyArrivedUnlimited())
            break;
        go(17);
        RunMacro(MAKRO_AFTER_TOOL_LENGTH_CHECK);
        break;
    case 17: go(20); break;
    case 20:
        CloseInfo();
        if (g_Ww.checkFailed) {
            if (j)
                ProtocolLog(QStringLiteral("ATC Check Error"));
            ShowErrorMessage(104);
            if (j)
                CancelJob();
        }
        Enter(j ? WW_END : WW_DISPATCH);
        break;
    default: break;
    }
}

// --- laser Z measuring ------------------------------------------------------------------
// The probe on the laser head touches the work surface; the head goes back
// 10 mm and forward by the focus height plus 10 mm, and that machine Z becomes
// the work zero point Z.

bool AsksBeforeLaserMeasuring() { return Param(P_MCL) && Param(P_UL) && Param(P_KLABFRAGE); }

// Asks a question as mode 14, so that the main tick running inside the box
// does not step this sequence again.
int AskLaserQuestion(int n)
{
    Zustand(ZUSTAND_PUSH, MODE_QUESTION);
    TFrage box;
    TFrage* outer = Frage;
    Frage = &box;
    const int answer = box.Frage(n);
    Frage = outer;
    Zustand(ZUSTAND_POP);
    return answer;
}

void LaserStep()
{
    switch (g_Ww.state) {
    case 299:
        ProtocolLog(QStringLiteral("Laser measuring"));
        g_LaserMeasureCancelled = false;
        Enter(AsksBeforeLaserMeasuring() ? 300 : 301);
        break;
    case 300: {
        const int answer = AskLaserQuestion(18);
        if (answer != 1 && answer != 7)
            g_LaserMeasureCancelled = true;
        Enter(answer == 1 ? 301 : WW_END);
        break;
    }
    case 301:
        CreateInfo(TEXT_PARAMETERS, 407);
        Enter(302);
        break;
    case 302:
        if (g_Ww.infoPending)
            break;
        g_ReplyLineReceived = 0;
        SequenceSend("@M1\r");
        Enter(303);
        break;
    case 303:
        if (!ReplyArrivedUnlimited())
            break;
        SendArmed("@I221\r");
        Enter(304);
        break;
    case 304:
        if (!ReplyArrived())
            break;
        Enter(SensorFree() ? 305 : 320);
        break;
    case 305:
        Arm();
        ClearMoveFlags();
        g_Ww.contact = false;
        SequenceSend(g_ControllerUsb ? "$I86,z999999\r" : "$E86,z999999\r");
        Enter(306);
        break;
    case 306:
        if (!ReplyArrived())
            break;
        g_ReplyLineReceived = 0;
        g_Ww.tick = SequenceNow();
        Enter(307);
        break;
    case 307:
        if (g_ControlEvent[CONTROL_SENSOR_ON]) {
            g_ControlEvent[CONTROL_SENSOR_ON] = 0;
            g_ReplyLineReceived = 0;
            g_Ww.contact = true;
            SequenceSend("@B\r");
        }
        if (g_ControlEvent[CONTROL_MOTION_DONE]) {
            Enter(308);
            break;
        }
        KeepPolling();
        break;
    case 308:
        Arm();
        g_ControlEvent[CONTROL_MOTION_DONE] = 0;
        g_ReplyLineReceived = 0;
        SequenceSend("$E82,z-10000\r");
        g_Ww.tick = SequenceNow();
        Enter(309);
        break;
    case 309:
        if (ReplyArrivedUnlimited())
            Enter(310);
        break;
    case 310:
        if (!g_ControlEvent[CONTROL_MOTION_DONE])
            break;
        CloseInfo();
        Enter(AsksBeforeLaserMeasuring() ? 311 : 312);
        break;
    case 311:
        Enter(AskLaserQuestion(19) == 1 ? 312 : WW_END);
        break;
    case 312:
        Arm();
        g_ControlEvent[CONTROL_MOTION_DONE] = 0;
        g_ReplyLineReceived = 0;
        SendF("$E82,z%ld\r", long(Param(P_KLFOCUSZH)) + 10000);
        g_Ww.tick = SequenceNow();
        Enter(313);
        break;
    case 313:
        if (ReplyArrivedUnlimited())
            Enter(314);
        break;
    case 314:
        if (!g_ControlEvent[CONTROL_MOTION_DONE])
            break;
        g_PositionAnswerReceived = 0;
        SequenceSend("@PZ\r");
        Enter(315);
        break;
    case 315:
        if (!g_PositionAnswerReceived) {
            if (g_LinkOffline)
                AbandonRequest();
            break;
        }
        // Without a contact the head stopped wherever its move ended: the
        // zero point stays as it was.
        if (g_Ww.contact) {
            const int32_t old = Param(P_UZ);
            ParamTable[P_UZ].value = g_MachinePosZ;
            LogParameterChange(P_UZ, old, g_MachinePosZ);
            if (Param(P_USEMULTIPLE0)) {
                StoreNullpunkt(g_SelectedZeroPoint);
                SetCurrentZero(Param(P_UX), Param(P_UY), Param(P_UZ));
            }
            for (int axis = 0; axis < 4; ++axis)
                ShowAxisPosition(axis);
        } else {
            ShowErrorMessage(105);
        }
        g_ReplyLineReceived = 0;
        SequenceSend("@M2\r");
        Enter(316);
        break;
    case 316:
        if (!ReplyArrivedUnlimited())
            break;
        ProtocolLog(QStringLiteral("Laser measuring end"));
        CloseInfo();
        Enter(317);
        break;
    case 317: Enter(WW_END); break;
    case 320:
        if (WerkwahlMeldung)
            WerkwahlMeldung->Label1.setText(GetText(TEXT_PARAMETERS, 406));
        Enter(321);
        break;
    case 321:
        // The operator closes the window; the display freed it.
        if (!WerkwahlMeldung && !g_Ww.infoPending)
            Enter(WW_END);
        break;
    default: break;
    }
}

void Step()
{
    const int32_t st = g_Ww.state;
    if (st >= WW_LASER_Z && st <= 321) {
        LaserStep();
        return;
    }
    if (st >= WW_RELEASE_CHECK_JOB && st <= WW_RELEASE_CHECK_JOB + 20) {
        CheckStep(WW_RELEASE_CHECK_JOB);
        return;
    }
    if (st >= WW_RELEASE_CHECK_DIALOG && st <= WW_RELEASE_CHECK_DIALOG + 20) {
        CheckStep(WW_RELEASE_CHECK_DIALOG);
        return;
    }
    if (st >= WW_MEASURE_DIALOG && st <= WW_MEASURE_DIALOG + 26) {
        MeasureStep(WW_MEASURE_DIALOG);
        return;
    }
    if (st >= WW_MEASURE_JOB && st <= WW_MEASURE_JOB + 26) {
        MeasureStep(WW_MEASURE_JOB);
        return;
    }
    switch (g_Ww.state) {
    case WW_START: Start(); break;
    case WW_SEND_LINE:
        SendArmed(g_Ww.lines[g_Ww.lineIndex]);
        Enter(WW_LINE_REPLY);
        break;
    case WW_LINE_REPLY: LineReply(); break;
    case WW_DISPATCH: Dispatch(); break;
    case WW_END: End(); break;
    case WW_END_REPLY: EndReply(); break;
    case WW_END_POP: EndPop(); break;
    case WW_RELEASE_CHECK: PlaceCheck(WW_RELEASE_CHECKED, WW_RELEASE_TRAVEL); break;
    case WW_RELEASE_CHECKED: PlaceChecked(1, 101, WW_RELEASE_TRAVEL); break;
    case WW_RELEASE_TRAVEL:
        ChangerTravel();
        Enter(WW_RELEASE_LIFT);
        RunMacro(MAKRO_ATC_RELEASE);
        break;
    case WW_RELEASE_LIFT:
        SelectTool(0);
        RegistryWrite(REG_LAST_TOOL, 0);
        Lift();
        Enter(WW_RELEASE_POLL);
        break;
    case WW_RELEASE_POLL: Poll(WW_RELEASE_POLL_REPLY); break;
    case WW_RELEASE_POLL_REPLY: PollReply(WW_RELEASE_POLL, WW_RELEASE_DONE); break;
    case WW_RELEASE_DONE: ReleaseDone(); break;
    case WW_GRAB_CHECK: PlaceCheck(WW_GRAB_CHECKED, WW_GRAB_TRAVEL); break;
    case WW_GRAB_CHECKED: PlaceChecked(0, 102, WW_GRAB_TRAVEL); break;
    case WW_GRAB_TRAVEL:
        ChangerTravel();
        Enter(WW_GRAB_LIFT);
        if (g_MacroHeads[MAKRO_ATC_GRAB])
            RunMacro(MAKRO_ATC_GRAB);
        else
            SelectToolQuiet(g_Ww.tool);
        break;
    case WW_GRAB_LIFT:
        Lift();
        Enter(WW_GRAB_POLL);
        break;
    case WW_GRAB_POLL: Poll(WW_GRAB_POLL_REPLY); break;
    case WW_GRAB_POLL_REPLY: PollReply(WW_GRAB_POLL, WW_GRAB_DONE); break;
    case WW_GRAB_DONE:
        if (RequestEnded())
            Enter(WW_DISPATCH);
        break;
    case WW_STOP:
        SendArmed("@B\r");
        Enter(WW_STOP_POLL);
        break;
    case WW_STOP_POLL:
        if (!ReplyArrived())
            break;
        g_ReplyLineReceived = 0;
        SequenceSend("@X\r");
        Enter(WW_STOP_REPLY);
        break;
    case WW_STOP_REPLY: StopReply(); break;
    case WW_STOP_WAIT:
        if (SequenceElapsed(g_Ww.tick, 100))
            Enter(WW_STOP_POLL);
        break;
    case WW_BEFORE_CHANGE:
        g_Ww.changeBegun = true;
        Enter(WW_DISPATCH);
        RunMacro(MAKRO_BEFORE_TOOL_CHANGE);
        break;
    case WW_AFTER_CHANGE:
        g_Ww.changeBegun = false;
        Enter(WW_DISPATCH);
        RunMacro(MAKRO_AFTER_TOOL_CHANGE);
        break;
    default: break;
    }
}

// Statuses 32 to 40, 62 and 14: a limit switch or an emergency stop.
bool LimitOrEmergency(int32_t status) { return (status >= 32 && status <= 40) || status == 62 || status == 14; }

void CloseToolDialog()
{
    if (g_WerkwahlWindowHooks.CloseToolDialog)
        g_WerkwahlWindowHooks.CloseToolDialog();
}

void LimitCheck()
{
    const int32_t status = g_ControllerStatus;
    if (!LimitOrEmergency(status))
        return;
    g_MachineReferenced = 0;
    ProtocolLog(QStringLiteral("Limit or EStop"));
    SequenceSend("@S\r");
    if (g_Ww.infoModal)
        CloseSequenceWindow(WerkwahlMeldung, g_Ww.infoPending);
    g_Ww.changeRunning = false;
    if (g_WerkzeugRequest < 331) {
        ShowErrorMessage(200 + status);
        CloseToolDialog();
    }
    g_Ww.state = WW_START;
    if (Zustand(ZUSTAND_REQUEST) == MODE_TOOL_CHANGE)
        Zustand(ZUSTAND_POP);
    g_ControllerStatus = 0;
}

} // namespace

void WerkwahlZustand()
{
    Step();
    LimitCheck();
}

void WerkwahlStop()
{
    ProtocolLog(QStringLiteral("Werkzeug-Auswahl Stop-Button"));
    if (g_Ww.infoModal)
        CloseSequenceWindow(WerkwahlMeldung, g_Ww.infoPending);
    const int32_t s = g_Ww.state;
    if ((s >= 80 && s <= 98) || (s >= 180 && s <= 199) || (s >= 299 && s <= 321))
        CancelJob();
    g_Ww.state = WW_STOP;
    MakroAbbrechen();
}

void WerkwahlEnde()
{
    if (g_Ww.infoModal)
        CloseSequenceWindow(WerkwahlMeldung, g_Ww.infoPending);
    CloseToolDialog();
    g_Ww.changeRunning = false;
    g_Ww.state = WW_START;
    if (Zustand(ZUSTAND_REQUEST) == MODE_TOOL_CHANGE)
        Zustand(ZUSTAND_POP);
}

void CloseWerkwahlInfo()
{
    if (!g_Ww.infoPending)
        return;
    g_Ww.infoModal = true;
    ShowPendingSequenceWindow(WerkwahlMeldung, g_Ww.infoPending);
    g_Ww.infoModal = false;
}

int32_t GetWerkwahlTool() { return g_Ww.tool; }

void ResetWerkwahlSpeeds() { g_Ww.speedsSent = false; }

bool ToolChangeRunning() { return g_Ww.changeRunning; }

int32_t WerkwahlStateNumber() { return g_Ww.state; }

void ResetWerkwahl()
{
    CloseSequenceWindow(WerkwahlMeldung, g_Ww.infoPending);
    g_Ww = Werkwahl();
    g_WerkzeugRequest = 0;
}

void InstallWerkwahl()
{
    ModeFlags flags;
    flags.pollsRemote = true;
    flags.operation = true;
    flags.waitsOnHoming = true;
    ModeRecord record(MODE_TOOL_CHANGE, "tool change", flags, ModeHandler(WerkwahlZustand), [](StopCause cause) {
        if (cause == StopCause::Remote)
            SendStopMessage();
        else
            WerkwahlStop();
    });
    record.remote = RemoteRole::Stoppable;
    RegisterMode(std::move(record));
}
