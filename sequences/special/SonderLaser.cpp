// The laser tests (requests 20 and 21): the speed test burns eleven test lines
// at eleven speeds at full power, the grey-scale test tracks of eleven 5 mm
// segments whose output follows the window's white, grey and black levels, the
// cutting test eleven cuts from the fastest speed down. All three share one
// shape of states, a fixed offset from the run state of the test:
//
//   run -> send/next (the list, a line per tick) -> build a line
//   -> line send/next -> "@X" -> line wait (polls until idle)
//   -> next line ... | after the last, or on Pause: free travel -> clear start
//   -> clear wait -> ready (buttons; the window's Fahren starts the next run)
//
//   speed 200 set-up, 202..218 | grey 201 set-up, 220..236
//   cut 257 set-up, 240..256  | 212/217 and 250/255 the ends
//   260 laser Z measuring through the tool change, 261 parked until a button
#include <cmath>
#include <cstdio>

#include "SonderRun.h"
#include "core/ConnectionStatus.h"
#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/UnitConvert.h"
#include "link/LinkState.h"
#include "sequences/SequenceSupport.h"
#include "sequences/Werkwahl.h"

namespace {

// Each test's working states are its run state plus a STEP_ offset, so 202 + 14 = 216 is the ready
// state of the speed test. The end states 212, 217, 250 and 255 lie inside those ranges at offsets
// 10 and 15, which the STEP_ list leaves free. A new offset must avoid these two, or it would
// collide with an end state.
enum LaserState : int32_t {
    SONDER_LASER_SPEED_PREPARE = 200,
    SONDER_LASER_GREY_PREPARE = 201,
    SONDER_LASER_SPEED_RUN = 202,
    SONDER_LASER_END = 212,
    SONDER_LASER_END_WAIT = 217,
    SONDER_LASER_GREY_RUN = 220,
    SONDER_LASER_CUT_RUN = 240,
    SONDER_LASER_CUT_END = 250,
    SONDER_LASER_CUT_END_WAIT = 255,
    SONDER_LASER_CUT_PREPARE = 257,
    SONDER_LASER_MEASURE_Z = 260,
    SONDER_LASER_MEASURE_Z_DONE = 261,
};

// Offsets of a test's states from its run state.
constexpr int32_t STEP_RUN = 0, STEP_SEND = 1, STEP_SEND_NEXT = 2, STEP_LINE = 3, STEP_LINE_WAIT = 4,
                  STEP_CLEAR = 5, STEP_CLEAR_WAIT = 6, STEP_LINE_SEND = 12, STEP_LINE_SEND_NEXT = 13,
                  STEP_READY = 14, STEP_CLEAR_START = 16;

// Smallest gap between two "@X" queries while a line or a free travel is being waited for,
// measured from laserQueryTime.
constexpr uint32_t kPollMs = 100;
// A free travel that ends between two status answers, or never starts, is
// taken as made after this long without a busy answer.
constexpr uint32_t kClearStartLimitMs = 2000;

SonderRun& R() { return Sonder(); }
LaserTestModel& M() { return R().laserModel; }

// Button enables: 1 on, 0 off, -1 unchanged, 2 on when Z height measuring is there.
struct Buttons {
    // The constants below fill these fields by position, so a new or moved field shifts every
    // table entry after it.
    int8_t manuell, fahr, halt, stop, ende, uebernehmen, zNull, graustufen, panel1, panel2;
};
constexpr Buttons kSpeedReady{1, 1, 0, 0, 1, -1, -1, -1, 1, 1};
constexpr Buttons kSpeedRun{0, 0, 1, 1, 0, -1, -1, -1, 0, 0};
constexpr Buttons kGreyRun{0, 0, 1, 1, 0, 0, 0, 0, 0, 0};
constexpr Buttons kGreyReady{1, 1, 0, 0, 1, 1, 2, 1, 1, 1};
constexpr Buttons kEnd{-1, 1, 0, 0, 1, 1, -1, 1, -1, -1};
constexpr Buttons kCutEnd{-1, 1, 0, 0, 1, -1, -1, -1, -1, -1};
// Used while an answer is outstanding: Halt and Stop are kept on so that a run can still be
// interrupted, and the other buttons stay as they were.
constexpr Buttons kWaitWithoutAnswer{-1, -1, 1, 1, -1, -1, -1, -1, -1, -1};

// Writes the enables into the window's model and then redraws the window. The value 2 is resolved
// at each call, so a changed P_KLHOEHENERM takes effect the next time a table is applied.
void SetButtons(const Buttons& b)
{
    // Without a window the model stays untouched, while the state machine carries on regardless.
    if (!R().laserView)
        return;
    LaserTestModel& m = M();
    auto set = [](bool& field, int8_t v) {
        if (v == 2)
            field = Param(P_KLHOEHENERM) != 0;
        else if (v >= 0)
            field = v != 0;
    };
    set(m.ManuellBtn, b.manuell);
    set(m.FahrBtn, b.fahr);
    set(m.HaltBtn, b.halt);
    set(m.StopBtn, b.stop);
    set(m.EndeBtn, b.ende);
    set(m.bbUebernehmen, b.uebernehmen);
    set(m.bZNull, b.zNull);
    set(m.gbGraustufen, b.graustufen);
    set(m.PanelTest1, b.panel1);
    set(m.PanelTest2, b.panel2);
    R().laserView->Refresh();
}

// The speed and grey-scale window truncates its edits; the cutting window
// rounds them (halves to even).
int32_t Micro(double v, bool round)
{
    // A converted value of 1.9996 becomes 1999.6 here, which gives 1999 when truncated and 2000
    // when rounded.
    const double um = v * 1000.0;
    return static_cast<int32_t>(round ? std::nearbyint(um) : std::trunc(um));
}
int32_t SpeedEdit(double v, bool round = false) { return Micro(SpeedFromDisplay(v), round); }
int32_t LengthEdit(double v, bool round = false) { return Micro(LengthFromDisplay(v), round); }

int32_t MaxPower()
{
    // The percentage is scaled to an output of 0 to 255 in integer arithmetic, so 50 gives 12750 /
    // 100 = 127.
    const int32_t percent = Param(P_LASERMAXPWM);
    return percent == 100 ? 255 : percent * 255 / 100;
}

// --- the list ------------------------------------------------------------------------

void ListClear() { R().laserListEnd = 0; }
// Appends one formatted command. Both numbers are always passed on; a format with fewer
// placeholders ignores the rest. They are long to match %ld, so new formats must use %ld too.
void ListAdd(const char* format, long a = 0, long b = 0)
{
    // The last slot is kept for the empty line that ends the list. Once the others are used,
    // further commands are not added.
    if (R().laserListEnd >= kSonderListLines - 1)
        return;
    std::snprintf(R().list[R().laserListEnd++], kSonderLineSize, format, a, b);
}
// Must follow the last ListAdd: the empty string is what the send-next step recognises as the end,
// and without it lines left from a longer, earlier list would be sent as well. It also rewinds the
// list to its first line.
void ListClose()
{
    R().list[R().laserListEnd][0] = '\0';
    R().listIndex = 0;
}

void ListRapidSpeed()
{
    // Takes the smaller of the two axis parameters, so 8000 and 6000 give G97,6000.
    ListAdd("G97,%ld\r", Param(P_GEX) >= Param(P_GEY) ? Param(P_GEY) : Param(P_GEX));
}

// Undoes the last free travel at the start of the next run. It uses the distances that were really
// sent, not laserClearX and laserClearY, because the run steps have already reloaded those from
// the window and the user may have changed them.
void ListMoveBack()
{
    SonderRun& r = R();
    if (!r.laserClearPending)
        return;
    // Cleared here so that the way back is put into one list only and a later run does not shift
    // the position again.
    r.laserClearPending = false;
    ListAdd("V97,x%ld,y%ld\r", -static_cast<long>(r.laserClearedX), -static_cast<long>(r.laserClearedY));
}

void SendQuery()
{
    SonderSend("@X\r");
    // LineWait and ClearWaitStep count their poll interval from this moment.
    R().laserQueryTime = SequenceNow();
}

// --- the three tests --------------------------------------------------------------------

struct LaserTest {
    int32_t base;
    const char* clearLog;
    const Buttons* ready;
    const Buttons* run;
    bool queryBeforeReady;         // the last free-travel step sends "@X" on the way
    // Called in the run state; builds the opening list that is sent before the first line.
    void (*runStep)();
    // Either builds the next line's list and moves to STEP_LINE_SEND, or ends the run by moving to
    // STEP_CLEAR. It has to set the state itself, since TestStep does not.
    void (*lineStep)();
    bool pauseAfterReturnTrack;    // Pause waits for the track back to level 100
    // Called by ReadyStep while the machine is idle, possibly on many ticks in a row. May be null.
    void (*readyExtra)();
};

// Takes over the window's values for the speed or cutting test and sends "@M2", whose answer the
// ready step then waits for. The cutting flag selects rounding instead of truncation and decides
// which extra fields are filled.
void SpeedPrepare(bool cutting)
{
    SonderRun& r = R();
    const LaserTestModel& m = M();
    // GreyRun travels to this position later. GreyPrepare does not record one of its own, so the
    // grey-scale test begins where the last speed or cutting set-up was made.
    r.laserStartX = TheMachineStatus().livePosX;
    r.laserStartY = TheMachineStatus().livePosY;
    r.laserSpeed = r.laserMaxSpeed = SpeedEdit(m.vTestGMax, cutting);
    r.laserLineSpeed = SpeedEdit(m.vTestGMin, cutting);
    // Eleven lines have ten gaps. From 1000 to 11000 the step is 1000; a remainder of the division
    // is dropped, so the last line can fall slightly short of the limit.
    r.laserSpeedStep = (r.laserSpeed - r.laserLineSpeed) / 10;
    r.laserPathLength = LengthEdit(m.vWeg, cutting);
    r.laserClearX = LengthEdit(m.vFreiFahrWegX, cutting);
    r.laserClearY = LengthEdit(m.vFreiFahrWegY, cutting);
    r.laserMaxPower = MaxPower();
    r.laserIndex = 0;
    r.laserStartMoved = false;
    r.direction = 1;
    if (cutting) {
        r.laserPassesPerCut = m.vAnzahlFahrtProSchnitt;
    } else {
        r.laserFocus = LengthEdit(m.vFokusDurchmesser);
        // A test line is four strokes set apart by three focus widths. Taking these off keeps the
        // pitch at 5000: with a focus of 200 the feed is 4400, and 3 * 200 + 4400 = 5000.
        r.laserFeed = 5000 - 3 * r.laserFocus;
    }
    r.laserClearPending = false;
    SonderSend("@M2\r");
    // Makes both the ready step and the run step wait for the answer to "@M2" before anything is
    // sent.
    r.laserReady = false;
}

// Sets up the grey-scale test so that its first track starts at index 10, level 100, and runs
// downwards.
void GreyPrepare()
{
    SonderRun& r = R();
    const LaserTestModel& m = M();
    const int32_t lo = SpeedEdit(m.vTestGMin), hi = SpeedEdit(m.vTestGMax);
    if (m.vGeschwindigkeitTest2 > 0)
        r.laserSpeed = lo + (m.vGeschwindigkeitTest2 - 1) * ((hi - lo) / 10);
    else
        r.laserSpeed = SpeedEdit(m.vGeschwindigkeitTest2a);
    r.laserMaxSpeed = hi;
    r.laserPathLength = LengthEdit(m.vWeg);
    r.laserClearX = LengthEdit(m.vFreiFahrWegX);
    r.laserClearY = LengthEdit(m.vFreiFahrWegY);
    r.laserIndex = 10;
    r.laserStartMoved = false;
    r.direction = -1;
    r.laserFocus = LengthEdit(m.vFokusDurchmesser);
    r.laserFeed = 5000;
    r.laserClearPending = false;
    SonderSend("@M2\r");
    r.laserReady = false;
}

// Reads the edits again, so changes made since the set-up or during a pause count for this run.
// laserIndex is left alone on purpose: after a pause the run goes on with the next line, not with
// the first.
void SpeedRun()
{
    SonderRun& r = R();
    const LaserTestModel& m = M();
    SetButtons(kSpeedRun);
    r.laserSpeed = r.laserMaxSpeed = SpeedEdit(m.vTestGMax);
    r.laserLineSpeed = SpeedEdit(m.vTestGMin);
    r.laserSpeedStep = (r.laserSpeed - r.laserLineSpeed) / 10;
    // Lines are counted up from the slowest speed; the cutting test counts down from the fastest.
    r.laserFirstSpeed = r.laserLineSpeed;
    r.laserPathLength = LengthEdit(m.vWeg);
    r.laserClearX = LengthEdit(m.vFreiFahrWegX);
    r.laserClearY = LengthEdit(m.vFreiFahrWegY);
    ListClear();
    ListRapidSpeed();
    ListMoveBack();
    ListClose();
}

void GreyRun()
{
    SonderRun& r = R();
    const LaserTestModel& m = M();
    SetButtons(kGreyRun);
    ProtocolLogF("Weiss == %d Grau == %d Schwarz == %d", m.vWeiss, m.vGrau, m.vSchwarz);
    r.laserPathLength = LengthEdit(m.vWeg);
    r.laserClearX = LengthEdit(m.vFreiFahrWegX);
    r.laserClearY = LengthEdit(m.vFreiFahrWegY);
    ListClear();
    ListAdd("G99,%ld\r", r.laserMaxSpeed);
    ListRapidSpeed();
    ListMoveBack();
    // The move to the start position is made once per set-up. Later runs continue from where the
    // last track ended, after ListMoveBack has undone the free travel.
    if (!r.laserStartMoved) {
        r.laserStartMoved = true;
        ListAdd("V99,X%ld,Y%ld\r", r.laserStartX, r.laserStartY);
    }
    ListClose();
}

void CutRun()
{
    SonderRun& r = R();
    const LaserTestModel& m = M();
    SetButtons(kSpeedRun);
    r.laserSpeed = SpeedEdit(m.vTestGMax, true);
    r.laserLineSpeed = SpeedEdit(m.vTestGMin, true);
    r.laserFirstSpeed = r.laserSpeed;
    r.laserSpeedStep = (r.laserSpeed - r.laserLineSpeed) / 10;
    r.laserPathLength = LengthEdit(m.vWeg, true);
    r.laserClearX = LengthEdit(m.vFreiFahrWegX, true);
    r.laserClearY = LengthEdit(m.vFreiFahrWegY, true);
    // The cutting test's feed is the distance between cuts. SpeedPrepare leaves it unset for
    // cutting, so it has to be loaded before the first CutLine.
    r.laserFeed = LengthEdit(m.vAbstandschnitte, true);
    r.laserPassesPerCut = m.vAnzahlFahrtProSchnitt;
    ListClear();
    ListRapidSpeed();
    ListMoveBack();
    ListClose();
}

// After the last line the free-travel step acts at once.
void FinishRun()
{
    R().laserClearPending = false;
    Controller().TakeAsAnswered();
}

void SpeedLine()
{
    SonderRun& r = R();
    // The index already stands one past the line last built, so 11 means all eleven are done.
    // Resetting it lets the next Fahren start a full test again.
    if (r.laserIndex >= 11) {
        r.laserIndex = 0;
        r.laserClearPending = false;
        Controller().Tell("D0\r");
        FinishRun();
        r.state = SONDER_LASER_SPEED_RUN + STEP_CLEAR;
        return;
    }
    ProtocolLogF("GesTest Linie %d", r.laserIndex + 1);
    // With a first speed of 1000 and a step of 1000, index 3 burns the fourth line at 4000.
    r.laserLineSpeed = r.laserFirstSpeed + r.laserIndex * r.laserSpeedStep;
    const long L = r.laserPathLength, f = r.laserFocus;
    ListClear();
    ListAdd("D%ld\r", r.laserMaxPower);
    ListAdd("A17\r");
    ListAdd("G99,%ld\r", r.laserLineSpeed);
    // Starting with direction 1 the x strokes run +L, -L, +L, -L, each one focus width further in
    // y, so the line ends at the x where it began.
    for (int stroke = 0; stroke < 4; ++stroke) {
        ListAdd("V99,x%ld\r", L * r.direction);
        if (stroke < 3) {
            r.direction = -r.direction;
            ListAdd("V99,y%ld\r", f);
        }
    }
    ListAdd("A00\r");
    ListAdd("D0\r");
    ListAdd("V97,y%ld\r", r.laserFeed);
    ListClose();
    // Three flips inside the loop and this fourth one restore the direction, so the next line
    // starts the same way.
    r.direction = -r.direction;
    // Counted when the line is built, not when it is finished, so a pause after this line resumes
    // with the following one.
    ++r.laserIndex;
    r.state = SONDER_LASER_SPEED_RUN + STEP_LINE_SEND;
}

// Builds one track of eleven segments and turns the direction for the next. There is no last
// track: the test goes on up and down until Pause or Stop ends it in LineWait.
void GreyTrack()
{
    SonderRun& r = R();
    // After a Stop, LineWait leaves the index at 0 while the direction is -1. Without this
    // correction the downward track would run into negative levels.
    if (r.laserIndex == 0 && r.direction == -1)
        r.laserIndex = 10;
    const long d = r.direction;
    ListClear();
    ListAdd("G99,%ld\r", r.laserSpeed);
    for (int segment = 0; segment < 11; ++segment) {
        // The index moves between segments but not after the last, so a downward track uses 10 to
        // 0 and ends on 0, where the upward track begins.
        if (segment > 0)
            r.laserIndex += r.direction;
        // The output is set before A17 on the first segment and then changed at each segment
        // boundary. Index 7 asks for level 70.
        ListAdd("D%ld\r", ComputeGreyTestValues(r.laserIndex * 10));
        if (segment == 0)
            ListAdd("A17\r");
        ListAdd("V99,y%ld\r", -r.laserFeed * d);
    }
    ListAdd("A00\r");
    ListAdd("D0\r");
    ListAdd("V97,x%ld\r", r.laserFocus);
    ListClose();
    r.direction = -r.direction;
    r.state = SONDER_LASER_GREY_RUN + STEP_LINE_SEND;
}

void CutLine()
{
    SonderRun& r = R();
    if (r.laserIndex >= 11) {
        // A further Fahren starts again with the fastest cut.
        r.laserIndex = 0;
        FinishRun();
        r.state = SONDER_LASER_CUT_RUN + STEP_CLEAR;
        return;
    }
    ProtocolLogF("GesSchnittTest Linie %d", r.laserIndex + 1);
    // With a fastest speed of 11000 and a step of 1000, index 3 cuts at 8000.
    r.laserLineSpeed = r.laserFirstSpeed - r.laserIndex * r.laserSpeedStep;
    ListClear();
    ListAdd("D%ld\r", r.laserMaxPower);
    ListAdd("A17\r");
    ListAdd("G99,%ld\r", r.laserLineSpeed);
    // The direction carries over to the next cut. Three passes end at the far end, so the next cut
    // starts from there in the other direction; an even number returns to the starting side.
    for (int pass = 0; pass < r.laserPassesPerCut; ++pass) {
        ListAdd("V99,y%ld\r", static_cast<long>(r.laserPathLength) * r.direction);
        r.direction = -r.direction;
    }
    ListAdd("A00\r");
    ListAdd("D0\r");
    ListAdd("V97,x%ld\r", r.laserFeed);
    ListClose();
    ++r.laserIndex;
    r.state = SONDER_LASER_CUT_RUN + STEP_LINE_SEND;
}

// Ends a run early on Pause. The cleared flag lets ClearStep make a new free travel, and the query
// supplies the answer ClearStep waits for.
void ToClear(int32_t base)
{
    SonderRun& r = R();
    r.laserClearPending = false;
    r.state = base + STEP_CLEAR;
    SendQuery();
}

// Starts the first run without a button press. The flag in the model then holds later visits in
// the ready state until Fahren is pressed.
void SpeedReadyExtra()
{
    SonderRun& r = R();
    r.direction = 1;
    if (TheConnectionStatus().machineBusy || M().SpeedTestPrepared)
        return;
    M().SpeedTestPrepared = true;
    // ReadyStep still sets laserReady after this returns, so the run step does not wait a second
    // time.
    r.state = SONDER_LASER_SPEED_RUN;
}

void GreyReadyExtra()
{
    if (TheConnectionStatus().machineBusy || M().GreyTestPrepared)
        return;
    M().GreyTestPrepared = true;
    R().state = SONDER_LASER_GREY_RUN;
}

// The cutting test shares the speed test's buttons and log text. Having no extra ready step, it
// waits for the window to start its first run.
const LaserTest kTests[] = {
    {SONDER_LASER_SPEED_RUN, "Freifahren Geschwindigkeitstest", &kSpeedReady, &kSpeedRun, true, SpeedRun,
     SpeedLine, false, SpeedReadyExtra},
    {SONDER_LASER_GREY_RUN, "Freifahren Graustufentest", &kGreyReady, &kGreyRun, false, GreyRun, GreyTrack,
     true, GreyReadyExtra},
    {SONDER_LASER_CUT_RUN, "Freifahren Geschwindigkeitstest", &kSpeedReady, &kSpeedRun, true, CutRun, CutLine,
     false, nullptr},
};

// --- the shared steps -------------------------------------------------------------------

void SendListLine(int32_t next)
{
    SonderRun& r = R();
    SonderSend(r.list[r.listIndex]);
    r.state = next;
}

// Holds a test between runs. The first pass needs the answer to the set-up command, under the
// P_TOP watchdog; afterwards laserReady lets it repeat each tick without one.
void ReadyStep(const LaserTest& t)
{
    SonderRun& r = R();
    if (!Controller().Answered() && !r.laserReady) {
        SonderStepTimeout(Param(P_TOP));
        return;
    }
    if (TheConnectionStatus().machineBusy) {
        SonderSend("@X\r");
    } else {
        SetButtons(*t.ready);
        if (t.readyExtra)
            t.readyExtra();
    }
    Controller().Forget();
    r.laserReady = true;
}

// Decides what follows a line once the machine reports idle. Stop and Pause are looked at here,
// between lines, so a Pause lets the current line finish.
void LineWait(const LaserTest& t)
{
    SonderRun& r = R();
    if (!SequenceElapsed(r.laserQueryTime, kPollMs))
        return;
    if (!Controller().Answered()) {
        SetButtons(kWaitWithoutAnswer);
        return;
    }
    Controller().Forget();
    if (TheConnectionStatus().machineBusy) {
        SendQuery();
    } else if (r.stopFlag == 1) {
        // Stop discards the progress, sends A00 and D0 and goes straight to ready, without a free
        // travel. The flag itself stays set until the next run step clears it.
        r.laserIndex = 0;
        Controller().Tell("A00\r");
        Controller().Tell("D0\r");
        Controller().Forget();
        r.state = t.base + STEP_READY;
    } else if (r.stopFlag == 2 && (!t.pauseAfterReturnTrack || r.direction == 1)) {
        // After the eleventh line the index is 11, and a resumed run would end at once, so it
        // wraps to the first line. In the grey-scale test GreyTrack has already turned the
        // direction, so 1 here means the finished track went from level 100 down to 0.
        if (r.laserIndex > 10)
            r.laserIndex = 0;
        ToClear(t.base);
    } else {
        r.state = t.base + STEP_LINE;
        r.laserQueryTime = SequenceNow();
    }
}

void ToReady(const LaserTest& t)
{
    SonderRun& r = R();
    r.stopFlag = 0;
    if (t.queryBeforeReady)
        SonderSend("@X\r");
    r.state = t.base + STEP_READY;
}

// Sends the free travel once the machine is answered and idle. Both FinishRun and ToClear prepare
// the answer state it checks first.
void ClearStep(const LaserTest& t)
{
    SonderRun& r = R();
    if (!Controller().Answered()) {
        SonderStepTimeout(Param(P_TOP));
        return;
    }
    if (TheConnectionStatus().machineBusy) {
        SonderSend("@X\r");
        r.laserQueryTime = SequenceNow();
        return;
    }
    // Nothing to travel: a move that never runs must not be waited for.
    if ((r.laserClearX == 0 && r.laserClearY == 0) || r.laserClearPending) {
        Controller().Forget();
        ToReady(t);
        return;
    }
    SonderSendF("V97,x%ld,y%ld\r", static_cast<long>(r.laserClearX), static_cast<long>(r.laserClearY));
    // Keeps what was really travelled, so that ListMoveBack can reverse exactly this distance.
    r.laserClearedX = r.laserClearX;
    r.laserClearedY = r.laserClearY;
    ProtocolLog(QString::fromLatin1(t.clearLog));
    r.laserClearPending = true;
    r.laserClearStartTime = SequenceNow();
    r.state = t.base + STEP_CLEAR_START;
}

// Right after the send, an idle answer may just mean that the move has not begun. Going on is
// therefore allowed after a busy answer has been seen, or after 2000 ms for a travel too short to
// be caught.
void ClearStartStep(const LaserTest& t)
{
    SonderRun& r = R();
    const bool running = Controller().Answered() && TheConnectionStatus().machineBusy;
    if (running || SequenceElapsed(r.laserClearStartTime, kClearStartLimitMs)) {
        r.state = t.base + STEP_CLEAR_WAIT;
        SendQuery();
        return;
    }
    if (Controller().Answered())
        SonderSend("@X\r");
}

void ClearWaitStep(const LaserTest& t)
{
    SonderRun& r = R();
    if (!SequenceElapsed(r.laserQueryTime, kPollMs))
        return;
    // A missing answer is treated like a busy one: the query is repeated after the next interval.
    if (Controller().Answered() && !TheConnectionStatus().machineBusy)
        ToReady(t);
    else
        SendQuery();
}

// Runs one tick of a test. Returns false for an offset that no step uses, so the caller can tell
// that nothing was done.
bool TestStep(const LaserTest& t)
{
    SonderRun& r = R();
    switch (r.state - t.base) {
    case STEP_RUN:
        // A Fahren before the set-up's answer came waits for that answer here
        // (under the watchdog) instead of for a ready step that no longer runs.
        if (!r.laserReady) {
            if (Controller().Answered()) {
                Controller().Forget();
                r.laserReady = true;
            } else {
                SonderStepTimeout(Param(P_TOP));
            }
            return true;
        }
        t.runStep();
        // A Halt or Stop left over from the previous run would otherwise end this one after its
        // first line.
        r.stopFlag = 0;
        r.state = t.base + STEP_SEND;
        return true;
    case STEP_SEND:
        SendListLine(t.base + STEP_SEND_NEXT);
        return true;
    case STEP_SEND_NEXT:
    case STEP_LINE_SEND_NEXT: {
        // Both lists share this step but end differently: the opening list leads directly to
        // building a line, while a line's list is followed by a query and the wait for idle.
        const bool lineList = r.state - t.base == STEP_LINE_SEND_NEXT;
        ++r.listIndex;
        if (r.listIndex < kSonderListLines && r.list[r.listIndex][0] != '\0') {
            r.state = t.base + (lineList ? STEP_LINE_SEND : STEP_SEND);
        } else if (lineList) {
            r.state = t.base + STEP_LINE_WAIT;
            SendQuery();
        } else {
            r.state = t.base + STEP_LINE;
        }
        return true;
    }
    case STEP_LINE:
        t.lineStep();
        return true;
    case STEP_LINE_WAIT:
        LineWait(t);
        return true;
    case STEP_CLEAR:
        ClearStep(t);
        return true;
    case STEP_CLEAR_WAIT:
        ClearWaitStep(t);
        return true;
    case STEP_LINE_SEND:
        SendListLine(t.base + STEP_LINE_SEND_NEXT);
        return true;
    case STEP_READY:
        ReadyStep(t);
        return true;
    case STEP_CLEAR_START:
        ClearStartStep(t);
        return true;
    default:
        return false;
    }
}

void EndWait(const Buttons& buttons)
{
    SonderRun& r = R();
    if (!SonderAwait())
        return;
    r.laserReady = true;
    SetButtons(buttons);
    r.state = SONDER_END;
}

} // namespace

// Interpolates in percent from white to grey over levels 0 to 50 and from grey to black over 50 to
// 100, then scales to 0..255. With 10, 40 and 80, level 30 gives 10 + 30 * 30 / 50 = 28 and D71;
// level 70 gives 40 + 40 * 20 / 50 = 56 and D143.
int GreyTestValue(int level, int white, int grey, int black)
{
    const int r = level <= 50 ? white + ((grey - white) * level) / 50 : grey + ((black - grey) * (level - 50)) / 50;
    // Adding 50 before the division rounds to the nearest value instead of cutting off.
    const int v = (r * 255 + 50) / 100;
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

int ComputeGreyTestValues(int level)
{
    // Levels are read from the window's model for every segment, so a change applies from the next
    // track that is built.
    const LaserTestModel& m = M();
    const int v = GreyTestValue(level, m.vWeiss, m.vGrau, m.vSchwarz);
    ProtocolLogF("Soll == %d - Ergebnis == D%d", level, v);
    return v;
}

// Runs one tick of the laser states. The single cases must come before the table search, because
// the end states lie inside the number ranges of the speed and cutting tests.
void SonderLaserStep()
{
    SonderRun& r = R();
    switch (r.state) {
    case SONDER_LASER_SPEED_PREPARE:
        SpeedPrepare(false);
        r.state = SONDER_LASER_SPEED_RUN + STEP_READY;
        return;
    case SONDER_LASER_GREY_PREPARE:
        GreyPrepare();
        r.state = SONDER_LASER_GREY_RUN + STEP_READY;
        return;
    case SONDER_LASER_CUT_PREPARE:
        SpeedPrepare(true);
        r.state = SONDER_LASER_CUT_RUN + STEP_READY;
        return;
    case SONDER_LASER_END:
        SonderSend("@M1\r");
        r.state = SONDER_LASER_END_WAIT;
        return;
    case SONDER_LASER_END_WAIT:
        EndWait(kEnd);
        return;
    case SONDER_LASER_CUT_END:
        SonderSend("@X\r");
        r.state = SONDER_LASER_CUT_END_WAIT;
        return;
    case SONDER_LASER_CUT_END_WAIT:
        EndWait(kCutEnd);
        return;
    case SONDER_LASER_MEASURE_Z:
        // Set before the tool change is pushed, so that on return this step is parked and does not
        // request the measuring again.
        r.state = SONDER_LASER_MEASURE_Z_DONE;
        if (Param(P_UL) != 0 && Param(P_KLHOEHENERM) != 0) {
            TheWerkwahl().request = 2;
            Zustand(ZUSTAND_PUSH, MODE_TOOL_CHANGE);
        }
        return;
    case SONDER_LASER_MEASURE_Z_DONE:
        return;
    default:
        break;
    }
    for (const LaserTest& t : kTests)
        if (r.state >= t.base && r.state <= t.base + STEP_CLEAR_START && TestStep(t))
            return;
}

LaserTestModel& LaserModel() { return M(); }
void SetLaserTestView(SonderWindow* view) { R().laserView = view; }

namespace {
// A laser window outlives its test: opened with the link down, or left open
// after the test ended on a time-out, its buttons find mode 8 gone. Their
// states would then belong to whatever function mode 8 runs next, so they
// are taken only while a laser test owns the state, or while the window's
// own test waits for its first step.
bool LaserTestRunning()
{
    const int32_t state = R().state;
    if (InGroup(state, kLaserFirst, kLaserLast))
        return true;
    return state == SONDER_SELECT && ModeOnStack(MODE_SPECIAL_FUNCTION) &&
           (TheSonder().function == 20 || TheSonder().function == 21);
}
void SetLaserState(int32_t state)
{
    if (LaserTestRunning())
        R().state = state;
}
} // namespace

void LaserSpeedTestStart() { SetLaserState(SONDER_LASER_SPEED_PREPARE); }
// Enters the run state without a new set-up, so the line index survives and a paused test
// continues.
void LaserSpeedTestContinue() { SetLaserState(SONDER_LASER_SPEED_RUN); }
void LaserGreyTestPrepare() { SetLaserState(SONDER_LASER_GREY_PREPARE); }
void LaserGreyTestStart() { SetLaserState(SONDER_LASER_GREY_RUN); }
void LaserTestEnd() { SetLaserState(SONDER_LASER_END); }
void LaserMeasureZ() { SetLaserState(SONDER_LASER_MEASURE_Z); }
void LaserCutTestPrepare() { SetLaserState(SONDER_LASER_CUT_PREPARE); }
void LaserCutTestStart() { SetLaserState(SONDER_LASER_CUT_RUN); }
void LaserCutTestEnd() { SetLaserState(SONDER_LASER_CUT_END); }

// Code 1 is Stop and sends "@B" at once; code 2 is Pause and merely sets the flag. Either way the
// change of state is left to LineWait.
void LaserSpeedTestHalt(int32_t code)
{
    if (!LaserTestRunning())
        return;
    if (code == 1)
        Controller().Tell("@B\r");
    R().stopFlag = code;
}

void LaserCutTestHalt(int32_t code) { LaserSpeedTestHalt(code); }

void LaserGreyTestHalt(int32_t code)
{
    SonderRun& r = R();
    if (!LaserTestRunning())
        return;
    if (code == 1) {
        Controller().Tell("@B\r");
        // Prepares the next run to start with a downward track from level 100. LineWait still
        // zeroes the index on Stop, and GreyTrack sets it back to 10 because the direction is -1.
        r.direction = -1;
        r.laserIndex = 10;
    }
    r.stopFlag = code;
}
