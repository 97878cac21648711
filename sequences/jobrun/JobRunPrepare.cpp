// The job run's preparation (states 0 to 5: length check, homing first, the
// start queue sent line by line, element scan and start-from) and its
// synchronisation with the controller (states 20 to 23: "@N" and the wait
// while the command buffer is full).
//
// State map (-> next; "push" runs a program mode on top and comes back):
//   JR_PREPARE            length check                      -> JR_HOMING_FIRST
//   JR_HOMING_FIRST       push homing when not referenced   -> JR_PREPARATION
//   JR_PREPARATION        settings, start queue built       -> JR_QUEUE_SEND | JR_OFFLINE
//   JR_QUEUE_SEND         one queue line                    -> JR_QUEUE_REPLY
//   JR_QUEUE_REPLY        its answer  -> JR_QUEUE_SEND (more lines) | JR_SCAN_START_FROM
//   JR_SCAN_START_FROM    element scan, start-from position -> JR_HOLD
//   JR_SYNC               "@N"                              -> JR_SYNC_WAIT | JR_OFFLINE_NOW
//   JR_SYNC_WAIT          its answer                        -> the format's stream entry
//   JR_BUFFER_FULL        after 150 ms "@N"                 -> JR_BUFFER_FULL_REPLY
//   JR_BUFFER_FULL_REPLY  its answer                        -> JR_BUFFER_FULL
//   (both buffer states leave for the stream entry when the buffer drained, for
//   JR_OVERRIDE on an override request, for JR_OFFLINE_NOW when the link is lost)
#include <QtMath>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "sequences/jobrun/JobRunState.h"
#include "sequences/jobrun/JobRunInterruption.h"
#include "sequences/jobrun/JobPanel.h"
#include "core/ConnectionStatus.h"
#include "core/Views.h"
#include "core/Frage.h"
#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "core/ParamChangeLog.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "core/UiHelpers.h"
#include "core/Units.h"
#include "job/ImportContext.h"
#include "job/GreyPrep.h"
#include "job/JobImport.h"
#include "job/JobModel.h"
#include "job/RunCursor.h"
#include "link/LinkState.h"
#include "link/MachineStatus.h"
#include "link/MessageQueue.h"
#include "link/ReplyParser.h"
#include "link/MachineFacts.h"
#include "core/MachineMessages.h"
#include "core/ControllerFlags.h"

namespace {

// Brings a job from its first state to the hold before the stream, and later keeps the stream in
// step with the controller. StepPrepare runs one handler per call; a handler that waits for an
// answer returns and is asked again, so nothing blocks. FillStartQueue collects all start lines in
// TheRun.startQueue, leaving out speeds that have not changed, and SendQueueEntry and
// AwaitQueueReply then work through them one answer at a time. An empty entry marks the end of
// that queue. Old answers are forgotten before each awaited line, so that an answer belongs to the
// line just sent.
void ClearQueue()
{
    TheRun().queueCount = 0;
    TheRun().queueIndex = 0;
    TheRun().startQueue[0][0] = 0;
}

// Declared separately to carry the format attribute, with which the compiler checks the arguments
// against the format string.
void Queue(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Queue(const char* format, ...)
{
    // The last slot is kept for the empty end entry, so lines beyond that are dropped.
    if (TheRun().queueCount >= JOB_START_QUEUE_SIZE - 1)
        return;
    char* entry = TheRun().startQueue[TheRun().queueCount];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(entry, JOB_START_LINE_SIZE - 1, format, args);
    va_end(args);
    // After a formatting error the count stays as it was and the next line reuses this slot.
    if (n < 0)
        return;
    // vsnprintf returns the length the full text would have had, so it is cut to what was stored.
    // With a line size of 40 at most 38 characters remain, the carriage return goes to index 38
    // and the zero to 39.
    if (n > JOB_START_LINE_SIZE - 2)
        n = JOB_START_LINE_SIZE - 2;
    entry[n] = '\r';
    entry[n + 1] = 0;
    TheRun().queueCount += 1;
    // Moves the end mark behind the new line; AwaitQueueReply stops at it.
    TheRun().startQueue[TheRun().queueCount][0] = 0;
}

int32_t ClampToRapid(int32_t v)
{
    if (v > Param(P_GMX))
        return Param(P_GMX);
    if (v > Param(P_GMY))
        return Param(P_GMY);
    return v;
}

// Tool i gets a speed line when it is tool 1, when it is used, enabled and
// its value changed, or when it is the job tool without tool changes.
bool ToolLineWanted(int32_t i, bool changed)
{
    if (i == 1)
        return true;
    if (IsToolUsedInJob(i) && Param(P_WA1 + i - 1) != 0 && changed)
        return true;
    return Param(P_WW) == 0 && i == TheJobRun().jobTool;
}

void QueueToolSpeeds()
{
    // The cap keeps the command numbers apart: 101 to 130 for the first group, 201 to 230 for the
    // second, 301 to 330 for the third.
    const int tools = TheMachineState().toolCount > 30 ? 30 : TheMachineState().toolCount;
    if (ResendPending(Resend::ToolPlungeSpeeds)) {
        for (int i = 1; i <= tools; ++i) {
            // Tool parameters lie one after another, counted from tool 1: tool 3 reads P_WE1 + 2
            // and is sent as #G103.
            const ParamEntry& e = ParamTable[P_WE1 + i - 1];
            if (!ToolLineWanted(i, e.value != e.lastSent))
                continue;
            const int32_t v = ClampToRapid(e.value);
            Queue("#G%d,%ld", 100 + i, long(v));
            // Remembers the value that was sent, after clamping, not the setting itself.
            ChangeSettings().LastSent(P_WE1 + i - 1, v);
        }
        ChangeSettings().Resend(Resend::ToolPlungeSpeeds, false);
    }
    // One #E line carries both values, so either flag starts the pass and both are cleared after
    // it.
    if (ResendPending(Resend::ToolFeedSpeeds) || ResendPending(Resend::ToolWbd)) {
        for (int i = 1; i <= tools; ++i) {
            const ParamEntry& feed = ParamTable[P_WV1 + i - 1];
            const ParamEntry& wbd = ParamTable[P_WBD1 + i - 1];
            if (!ToolLineWanted(i, feed.value != feed.lastSent || wbd.value != wbd.lastSent))
                continue;
            // Later choices override earlier ones: the tool's own feed, then P_GESLASER on a laser
            // machine without P_LASERTOOLPAR, then P_ZHKSCHNITTGES under torch height control. The
            // last two count only from 1 up.
            int32_t v = Param(P_SELPING) ? feed.value : ClampToRapid(feed.value);
            if (IsLaserMachine() && Param(P_GESLASER) >= 1 && !Param(P_LASERTOOLPAR))
                v = Param(P_GESLASER);
            if (TheMachineStatus().torchHeightControlOn && Param(P_ZHKSCHNITTGES) >= 1)
                v = Param(P_ZHKSCHNITTGES);
            Queue("#E%d,%ld,%ld", 200 + i, long(v), long(wbd.value));
            ChangeSettings().LastSent(P_WV1 + i - 1, v);
            ChangeSettings().Sent(P_WBD1 + i - 1);
        }
        ChangeSettings().Resend(Resend::ToolFeedSpeeds, false);
        ChangeSettings().Resend(Resend::ToolWbd, false);
    }
    // Set for every run, whether or not a speed line was queued above.
    TheRun().lastFeed = 0;
    TheRun().feedX = Param(P_GEX);
    TheRun().feedY = Param(P_GEY);
    TheRun().feedZ = Param(P_GEZ);
    if (ResendPending(Resend::ToolLiftSpeeds)) {
        for (int i = 1; i <= tools; ++i) {
            const ParamEntry& e = ParamTable[P_WAU1 + i - 1];
            if (!ToolLineWanted(i, e.value != e.lastSent))
                continue;
            const int32_t v = ClampToRapid(e.value);
            Queue("#G%d,%ld", 300 + i, long(v));
            ChangeSettings().LastSent(P_WAU1 + i - 1, v);
        }
        ChangeSettings().Resend(Resend::ToolLiftSpeeds, false);
    }
}

void QueueRapidSpeeds()
{
    if (ResendPending(Resend::RapidSpeeds)) {
        struct Axis {
            int fast, slow, limit, rapid, set;
        };
        const Axis axes[] = {{P_GEX, P_GMX, 0, 0, 1}, {P_GEY, P_GMY, 0, 0, 2}, {P_GEZ, P_GMZ, 0, 0, 3}};
        for (const Axis& a : axes) {
            const ParamEntry& e = ParamTable[a.fast];
            // The member called slow holds the index of the upper limit, so the smaller of setting
            // and limit is sent.
            const int32_t v = std::min(e.value, Param(a.slow));
            if (v == e.lastSent)
                continue;
            Queue("#G%d,%ld", a.set, long(v));
            // The second command gets a fifth of the speed, but at least 10: 200 gives 40, while
            // 40 would give 8 and is raised to 10. For the first axis the pair is #G1 and #G4.
            Queue("#G%d,%ld", a.set + 3, long(std::max(v / 5, 10)));
            ChangeSettings().LastSent(a.fast, v);
        }
        if (TheMachineState().has4thAxis) {
            const ParamEntry& e = ParamTable[P_X4GE];
            const int32_t v = std::min(e.value, Param(P_X4GM));
            // Here the setting itself is compared and noted as sent, not the limited value as for
            // the other three axes.
            if (e.value != e.lastSent) {
                Queue("#G7,%ld", long(v));
                Queue("#G8,%ld", long(std::max(v / 5, 10)));
                TheRun().lastFeed4 = std::max(v / 5, 10);
                ChangeSettings().Sent(P_X4GE);
            }
        }
        ChangeSettings().Resend(Resend::RapidSpeeds, false);
    }
    // This flag is left as it is, unlike those above; the comparison with the last sent value
    // keeps a line from being repeated.
    if (ResendPending(Resend::Speeds)) {
        const ParamEntry& z1 = ParamTable[P_GM1Z];
        const ParamEntry& z2 = ParamTable[P_GM2Z];
        if (z1.value != z1.lastSent) {
            Queue("#G82,%ld", long(z1.value));
            ChangeSettings().Sent(P_GM1Z);
        }
        if (z2.value != z2.lastSent) {
            Queue("#G86,%ld", long(z2.value));
            ChangeSettings().Sent(P_GM2Z);
        }
    }
    if (TheRun().lastFeed4 != 0 && TheRun().lastFeed4 != Param(P_X4GE) / 5) {
        Queue("#G8,%ld", long(Param(P_X4GE) / 5));
        TheRun().lastFeed4 = Param(P_X4GE) / 5;
    }
}

void QueuePathSettings()
{
    const int32_t sp = Param(P_SP);
    const bool format3D = IsFormat3D();
    // Without a 3D format the Z path flag decides between 1 and 4. A 3D format gets 9 only with a
    // 4th axis and a P_OEM other than 6 and 7.
    if (!format3D)
        Queue("#C2,%d", DataFormatHas(sp, FORMAT_Z_PATH) ? 1 : 4);
    else
        Queue("#C2,%d", (!TheMachineState().has4thAxis || Param(P_OEM) == 6 || Param(P_OEM) == 7) ? 1 : 9);

    const int32_t fw = TheMachineStatus().controllerFirmwareVersion;
    // Adds 16 to whichever #C14 value is chosen below: 1 becomes 17, 3 becomes 19 and 33 becomes
    // 49.
    const bool smooth3D = DataFormatHas(sp, FORMAT_3D | FORMAT_Z_PATH) && Param(P_DM2) && fw >= 15000;
    const int32_t factor = Param(P_BAHNFAKTOR);
    // Three cases: no factor, the factor 30 on firmware that takes it as a mode of its own, and
    // any other factor, which needs the detailed #C20 to #C28 lines.
    if (!TheMachineStatus().pathFactorAvailable || factor == 0) {
        Queue("#C14,%d", smooth3D ? 17 : 1);
    } else if (factor == 30 && ((TheMachineState().controllerFamily == 0 && fw >= 16053) ||
                                (TheMachineStatus().controllerUsb && fw >= 18028))) {
        Queue("#C14,%d", smooth3D ? 49 : 33);
    } else {
        Queue("#C14,%d", smooth3D ? 19 : 3);
        // The factor is given in tenths: 15 means 1.5, so a mean speed of 100 is sent as 150. The
        // #C20 value is raised to at least 10.
        const double f = factor * 0.1;
        Queue("#C21,%ld", long((Param(P_GMX) + Param(P_GMY)) * 0.5 * f));
        Queue("#C20,%ld", long(std::max<int64_t>(int64_t((Param(P_GSX) + Param(P_GSY)) * 0.5 * f), 10)));
        Queue("#C24,30");
        Queue("#C25,50");
        Queue("#C26,5");
        Queue("#C27,5");
        Queue("#C28,1");
    }
    if (fw >= 15000) {
        // blockMode is switched on together with the line that announces it, so the two have to
        // stay paired.
        Queue("#C43,1");
        TheRun().blockMode = true;
    }
    if (IsRotaryInUse()) {
        Queue("#NU,%ld", long(TheColletButtons().rotaryAxisValue));
        // Calculated in 64 bits because the product can exceed 32; the divisor is at least 1. A
        // limit of 200 with 36000 over 7200 gives 1000, while 200 with 3600 over 7200 gives 100
        // and is raised to 500.
        const int64_t mu = int64_t(Param(P_X4GM)) * TheColletButtons().rotaryAxisValue / std::max(1, Param(P_X4AN));
        Queue("#MU,%ld", long(std::max<int64_t>(500, mu)));
    }
}

void QueueTorchHeight()
{
    if (!TheMachineStatus().torchHeightControlOn)
        return;
    // Signals and held keys of an earlier run must not act on this one; a remembered arc could
    // otherwise count as lost in TorchTimers.
    TheJobRun().arcGoodOn = TheJobRun().arcGoodSeen = RunWork().hwKey555 = RunWork().hwKey556 = false;
    switch (Param(P_ZHKENA)) {
    case 3:
        // Each line is passed as an argument to "%s" because Queue reads its first parameter as a
        // format.
        for (const char* l : {"#C56,120", "#C60,2", "#Q90,079h,1,0", "#Q91,079h,0,0",
                              "#I200,079h,5,1", "#I221,079h,4,1", "@Q90,0", "@Q91,0"})
            Queue("%s", l);
        break;
    case 4:
    case 5:
        for (const char* l : {"#C56,0", "#C60,2", "@Q116,0", "@Q90,0", "#Q90,0,0,0", "@Q91,0",
                              "#Q91,0,0,0"})
            Queue("%s", l);
        ClearThcFault();
        break;
    default: {
        // Settings other than 3, 4 and 5 share these lines and differ only in #C60: 2 for setting
        // 2, otherwise 1.
        const bool two = Param(P_ZHKENA) == 2;
        for (const char* l : {"@Q90,0", "@Q91,0", "#C56,0"})
            Queue("%s", l);
        Queue("#C60,%d", two ? 2 : 1);
        Queue("#Q90,0,0,0");
        Queue("#Q91,0,0,0");
        break;
    }
    }
}

void ApplyOverrideReset()
{
    const int32_t mode = Param(P_OVRRESET);
    // Mode 3 resets at every start, mode 2 only once per pending flag; in other modes the
    // overrides stay as they are and nothing is queued.
    if (!(mode == 3 || (mode == 2 && RunWork().overrideResetPending)))
        return;
    RunWork().overrideResetPending = false;
    NoteOverride(true, Param(P_STARTVOR));
    NoteOverride(false, Param(P_STARTSPIN));
    if (Param(P_SELPING)) {
        int32_t v = 0;
        // A registry value from 1 to 199 replaces the feed override set just above. It is written
        // back to 0 afterwards, so it applies to one start.
        if (RegistryRead(REG_START_SPD_OVR, &v) && v >= 1 && v <= 199) {
            NoteOverride(true, v);
            ProtocolLog(QStringLiteral("Registry StartSpdOvr"));
        }
        RegistryWrite(REG_START_SPD_OVR, 0);
        RegistryWrite(REG_CURRENT_SPD_OVR, TheMachineStatus().feedOverride);
    }
    // 100 % is sent as 0, other values as they are: 120 becomes @O120, 100 becomes @O0.
    Queue("@O%d", TheMachineStatus().feedOverride == 100 ? 0 : TheMachineStatus().feedOverride);
    Queue("@C%d", TheMachineStatus().spindleOverride == 100 ? 0 : TheMachineStatus().spindleOverride);
    ShowOverrideLabels();
}

void FillStartQueue()
{
    // The order of the calls below is the order in which the controller gets the lines, so moving
    // one changes the start sequence.
    ClearQueue();
    ApplyOverrideReset();
    Queue("@M0");
    if (TheMachineStatus().torchHeightControlOn && Param(P_ZHKENA) == 4)
        Queue("#Q216,0,0,0");
    if (TheMachineState().printMode3D) {
        // A paused print goes on from the saved U value, any other starts at 0. lastU takes the
        // same value, replacing the machine position that Preparation stored.
        const int32_t u = RunWork().printerPaused ? TheRun().savedU : 0;
        Queue("#PU,%d", u);
        TheRun().lastU = u;
        Queue("@PU");
    }
    QueueToolSpeeds();
    QueueRapidSpeeds();
    QueuePathSettings();
    QueueTorchHeight();
    if (TheMachineState().controllerFamily == 0 && TheMachineStatus().controllerFirmwareVersion >= 16060)
        Queue("#C61,%d", Param(P_ZWEIRAMP) ? 4 : 0);
    Queue("@N0");
    // Our own block count starts again together with the @N0 line.
    TheJobRun().sentBlockCount = 0;
    TheRun().progress.Start(0, 0);
    // These two lines ask for input states; AwaitQueueReply recognises them by their text and may
    // turn the answers into a Z correction request.
    Queue("@I176");
    Queue("@I175");
    // For setting 4 the #Q216 line with zeros went near the head of the queue; its working values
    // follow only here, after the other settings.
    if (TheMachineStatus().torchHeightControlOn && Param(P_ZHKENA) == 4)
        Queue("#Q216,079h,2,0");
    const bool newer = TheMachineState().controllerFamily != 0 || TheMachineStatus().controllerFirmwareVersion > 16070;
    if ((Param(P_MCD) && Param(P_UD) && Param(P_DOREDUKTION)) ||
        (Param(P_MCL) && Param(P_UL) && Param(P_KLREDUKTION))) {
        Queue("#C485,1");
        // Scales a percentage to 0 to 255 in whole numbers: 20 gives 51, 50 gives 127.
        if (newer)
            Queue("#C498,%d", Param(P_LASERMINPWM) * 255 / 100);
    } else {
        Queue("#C485,0");
    }
    if (newer)
        Queue("#C499,%d", IsKnifeInUse() ? 1 : 0);
    Queue("@M2");
    Queue("@X");
}

// State 0: length reference, power pre-pass, plasma macros.
void LengthCheck()
{
    TheRun().forcePenUpEdge = false;
    TheRun().stopRequested = false;
    // Only this run's own regular end may count as completed.
    TheJobRun().jobCompleted = false;
    TheRun().savedTool = TheRun().spindleTool;
    if (TheMachineState().hasLengthSensor && Param(P_WLENA)) {
        if (Param(P_WLENR)) {
            UpdateReferenceToolLength();
        } else {
            TFrage box;
            // The box lives on the stack, so the previous one is put back right after the answer,
            // before this one goes out of scope.
            TFrage* const outer = UseQuestionBox(&box);
            const int answer = box.Frage(11);
            UseQuestionBox(outer);
            if (answer == 1) {
                TheJobRun().jobTool = 1;
                ChangeSettings().Value(P_WLENR, 1);
                UpdateReferenceToolLength();
            } else if (answer == 2) {
                // Answer 2 gives up the run: the state is set back for the next start, the program
                // mode is popped and no further step runs in this tick.
                TheRun().plzustand = JR_PREPARE;
                Zustand(ZUSTAND_POP);
                RunWork().endStepsThisTick = true;
                return;
            } else {
                return;  // asked again on the next tick
            }
        }
    }
    const int32_t farb = Param(P_FARB3D);
    if ((farb == 2 || farb == 3) && !IsLaserMachine())
        PrepareJobForRun();
    TheMakro().probePreviousZeroZ = 0;
    // Macros of an earlier run are freed first, also when none are built this time.
    FreePlasmaMacros();
    if (TheMachineStatus().torchHeightControlOn && Param(P_UP) && Param(P_MCP)) {
        // Only the building of the macros depends on this setting; the surface probe, the macro
        // switch and the cleared stop reason apply to every plasma job that gets here.
        if (Param(P_ZHKZOSENA))
            BuildPlasmaMacros();
        TheJobRun().zCorrection = 0;
        NoteSurfaceProbe(true);
        NoteMacrosEnabled(true);
        ChangeSettings().Value(P_MAKIA, 0);
        TheJobRun().jobStopReason = 0;
    }
    Go(JR_HOMING_FIRST);
}

void HomingFirst()
{
    // The next state is set before homing is pushed on top, so the run goes on with the
    // preparation when homing returns.
    Go(JR_PREPARATION);
    if (!Param(P_REFJOB) || TheConnectionStatus().linkOffline || !TheMachineStatus().hasReferenceSwitches)
        return;
    const bool startFrom = RunWork().startFromKind != 0;
    // Homing runs for a new job, or for one with a kept position when resuming is off. At position
    // 500 with P_RESUME set there is none, nor is there for any start-from.
    const bool fresh = TheRun().jobPosition == 0 && !startFrom;
    const bool resumeRefused = TheRun().jobPosition != 0 && !Param(P_RESUME) && !startFrom;
    if (fresh || resumeRefused)
        PushMode(MODE_HOMING);
}

void Preparation()
{
    TheRun().stopped = false;
    if (TheMachineMessageBoxes().inputMessagesEnabled)
        RaiseShownMachineMessages();
    if (IsRotaryInUse())
        UpdateRotaryCircumference();
    if (IsKnifeInUse()) {
        TheRun().knifeSmallAngle = Param(P_SCHNW1) * M_PI / 180.0;
        TheRun().knifeLargeAngle = Param(P_SCHNW2) * M_PI / 180.0;
        TheRun().knifeSteps = TheMachineState().machinePosU;
        // Turns the U position into an angle and brings it into -pi to pi: with 7200 steps per
        // turn, position 5400 is 1.5 pi and becomes -0.5 pi. The divisor is at least 1.
        double a = 2 * M_PI * TheMachineState().machinePosU / std::max(1, Param(P_X4AN));
        while (a > M_PI)
            a -= 2 * M_PI;
        while (a < -M_PI)
            a += 2 * M_PI;
        TheRun().knifeAngle = a;
    }
    PlottenStepTimeout(0);
    TheRun().needSpeedPrefix = true;
    TheRun().hasMoved = false;
    TheRun().resumedMove = false;
    TheRun().lastPower = 0;
    TheRun().cornerClass = 0;
    RequestMacroProgram(0);
    TheJobRun().zCorrectionRequest = 0;
    BuildToolChangeMacros();

    // The panel has to exist before the next lines, which use its pointer without a test.
    CreateJobPanel();
    TheRun().panelWanted = true;
    TheJobRun().panel->ShowRequest = true;
    UpdatePlotPanel();
    TheRun().penWasUp = true;
    // The run starts from where the machine really stands, so the last position is taken from the
    // machine and not from an earlier job.
    TheRun().lastX = TheMachineState().machinePosX;
    TheRun().lastY = TheMachineState().machinePosY;
    TheRun().lastZ = TheMachineState().machinePosZ;
    TheRun().lastU = TheMachineState().machinePosU;

    // Without a link no answer would come, so the queue is not even built.
    if (TheConnectionStatus().linkOffline) {
        Go(JR_OFFLINE);
        return;
    }
    Controller().Forget();
    // Event 2 later tells BufferFull that the buffer has drained; one left from before would end
    // that wait too early.
    Controller().ForgetEvent(2);
    Controller().ForgetEvent(3);
    // Has to come before FillStartQueue, which turns block mode on again for firmware from 15000.
    TheRun().blockMode = false;
    FillStartQueue();
    TheRun().queueIndex = 0;
    Go(JR_QUEUE_SEND);
}

void SendQueueEntry()
{
    Controller().Forget();
    SendRaw(TheRun().startQueue[TheRun().queueIndex]);
    PlottenStepTimeout(0);
    Go(JR_QUEUE_REPLY);
}

void AwaitQueueReply()
{
    // The state stays unchanged until the answer is there; each further call only checks the time
    // limit.
    if (!Controller().Answered()) {
        PlottenStepTimeout(Param(P_TOP));
        return;
    }
    const char* sent = TheRun().startQueue[TheRun().queueIndex];
    const char* reply = GetReplyLine();
    // The input state is the seventh character of the answer, so shorter answers count as not
    // active.
    const bool inputActive = std::strlen(reply) > 6 && reply[6] == '1';
    if (std::strstr(sent, "@I176") && inputActive)
        TheJobRun().zCorrectionRequest = 1;
    // Asked after @I176, so if both inputs are active this one decides and the request is -1.
    if (std::strstr(sent, "@I175") && inputActive)
        TheJobRun().zCorrectionRequest = -1;
    JobResumePoint(0);
    TheRun().passCount = 0;
    TheRun().queueIndex += 1;
    // The index already points to the following entry; if that one is empty, the queue is done.
    Go(TheRun().startQueue[TheRun().queueIndex][0] ? JR_QUEUE_SEND : JR_SCAN_START_FROM);
}

bool ChangerZoneViolated()
{
    const int32_t xa = Param(P_WWCXA), ya = Param(P_WWCYA), za = Param(P_WWCZA);
    const int32_t x = TheMachineState().machinePosX, y = TheMachineState().machinePosY, z = TheMachineState().machinePosZ;
    // Direction 1 means below the limit and 2 above it; any other value puts no condition on that
    // axis and returns true.
    auto side = [](int32_t dir, int32_t v, int32_t limit) {
        return dir == 1 ? v < limit : dir == 2 ? v > limit : true;
    };
    // At least one direction must be set, or two axes without a condition would always report a
    // violation. With direction 1 and limit 100 on X and none on Y, X = 80 lies in the zone.
    const bool xy = (xa != 0 || ya != 0) && side(xa, x, Param(P_WWCXP)) && side(ya, y, Param(P_WWCYP));
    const bool zz = (za == 1 && z < Param(P_WWCZP)) || (za == 2 && z > Param(P_WWCZP));
    return xy || zz;
}

// The first element whose source line qualifies; 0 when none does.
int32_t ElementOfLine(int32_t line, bool exact)
{
    // Element numbers start at 1, and the search stays inside the table even when the job has more
    // elements than it holds.
    const int32_t filled = std::min(TheRun().elementCount, JOB_LINE_TABLE_SIZE - 1);
    for (int32_t i = 1; i <= filled; ++i) {
        const int32_t l = RunWork().lineTable[i];
        if (exact ? l == line : l > line)
            return i;
    }
    return 0;
}

void ComputeStartFrom()
{
    const int32_t kind = RunWork().startFromKind;
    int32_t value = RunWork().startFromValue;
    const int64_t total = int64_t(TheRun().elementsPerCopy) * CopiesX() * CopiesY();
    const bool format3D = IsFormat3D();
    // In a 3D format a source line may have no element of its own, so the search moves on line by
    // line to one that has.
    if (format3D && kind == 2 && value > 0 && RunWork().lineTableValid) {
        while (value < TheRun().elementsPerCopy && ElementOfLine(value, true) == 0)
            ++value;
    }
    int64_t position = TheRun().jobPosition;
    // Kinds 1 and 2 set a position, by share of the job or by source line; kinds 3 and 4 go back
    // from the current one, by share or by elements. Shares are in hundredths of a percent: 2500
    // of 8000 elements is 2000.
    switch (kind) {
    case 1:
        position = int64_t(double(total) * value * 0.0001);
        break;
    case 2:
        position = ElementOfLine(value, format3D);
        break;
    case 3:
        position -= int64_t(double(total) * value * 0.0001);
        break;
    case 4:
        position -= value;
        break;
    default:
        break;
    }
    // A start-from position lies within the job.
    if (position < 0)
        position = 0;
    if (position > total)
        position = total;
    TheRun().jobPosition = int32_t(position);
    // Logs the value as entered, not the line it may have been moved on to.
    ProtocolLogF("Start from... (%d) : %d", kind, RunWork().startFromValue);
    WriteLogLine(QStringLiteral("Start from... (%1) : %2").arg(kind).arg(RunWork().startFromValue));
    TheRun().resumeMode = 2;
}

void ScanAndStartFrom()
{
    // The Z move is sent before any other line of this step, so the tool is raised out of the zone
    // first.
    if (TheMachineStatus().atcAvailable && (Param(P_OEM) == 6 || Param(P_OEM) == 7) && ChangerZoneViolated()) {
        ProtocolLog(QStringLiteral("Collision warning, Z up"));
        if (Param(P_ATCZN0))
            SendLine("V3,Z%ld", long(Param(P_WWZ1)));
        else
            SendLine("V3,Z0");
    }
    SendLine((Param(P_ZAXDIS) || Param(P_OVRALL) == 1) ? "C08" : "C10");
    if (IsRotaryInUse())
        SendLine("V2,Y%ld", long(Param(P_UY)));
    // The default for the hold; a start-from and then the last message can replace it below, so it
    // has to be set first.
    TheRun().resumeMode = 1;

    // While the import is still going on, the number of records stands in for the element count,
    // and neither the scan nor a start-from takes place.
    if (!CurrentImport().importEndOfInput) {
        TheRun().elementCount = GetJobRecordCount();
        TheRun().progressTotal = TheRun().elementCount;  // no counting walk yet: the records
    } else {
        TheViews().SetStatusPanel(6, GetText(6, 65), false);
        if (IsFormat3D()) {
            ScanJobElements(-2, 3, false);
            BeginJobRun();
        } else {
            ScanJobElements(-2, 0, false);
        }
        TheViews().SetStatusPanel(6, QString(), false);
        if (RunWork().startFromKind != 0)
            ComputeStartFrom();
    }

    Go(JR_HOLD);
    // The last message can answer the hold in advance: 554 and 810 act like the start key, 552 and
    // 808 like the stop key, and both replace what a start-from has chosen.
    if (LastMessage() == 554 || LastMessage() == 810)
        TheRun().resumeMode = 2;
    if (LastMessage() == 552 || LastMessage() == 808)
        TheRun().resumeMode = 3;

    if (TheRun().jobPosition != 0 && Param(P_RESUME)) {
        ShowJobProgress(TheRun().jobPosition, TheRun().elementCount);
        // After a start-from the choice has already been made, so the panel offers to continue or
        // restart only for a position kept from before.
        if (RunWork().startFromKind == 0 && TheJobRun().panel) {
            TheJobRun().panel->Label1 = GetText(6, 64);
            TheJobRun().panel->Stop.caption = GetText(3, 3);
            if (!TheMachineState().printMode3D) {
                TheJobRun().panel->Weiter.enabled = true;
                TheJobRun().panel->Weiter.focused = true;
                TheJobRun().panel->Neustart.enabled = true;
            }
        }
        // Works out which copy the position falls in. With 400 elements per copy and 3 copies in
        // X, position 3000 gives row 3000 / 1200 = 2 and column (3000 - 2400) / 400 = 1. The test
        // for more than 0 elements prevents a division by zero.
        if ((CopiesX() > 1 || CopiesY() >= 2) && TheRun().elementsPerCopy > 0) {
            const int32_t row = TheRun().jobPosition / (TheRun().elementsPerCopy * CopiesX());
            SetJobCopy((TheRun().jobPosition - row * CopiesX() * TheRun().elementsPerCopy) / TheRun().elementsPerCopy, row);
        } else {
            SetJobCopy(0, 0);
        }
    }
}

void SendSync()
{
    if (TheConnectionStatus().linkOffline) {
        Go(JR_OFFLINE_NOW);
        return;
    }
    Controller().Forget();
    SendLine("@N");
    PlottenStepTimeout(0);
    TheRun().syncTick = Now();
    Go(JR_SYNC_WAIT);
}

void AwaitSync()
{
    if (!Controller().Answered()) {
        // Waits up to ten times the limit used for the start queue lines.
        PlottenStepTimeout(10 * Param(P_TOP));
        return;
    }
    ShowSyncProgress();
    Go(StreamEntryState());
    TheRun().stateTick = Now();
    // Counting starts again here because the controller has just confirmed a synchronisation.
    TheRun().linesSinceSync = 0;
}

// States 22 and 23: the controller's buffer is full; poll until it drains.
void BufferFull(int32_t state)
{
    if (TheConnectionStatus().linkOffline) {
        Go(JR_OFFLINE_NOW);
        return;
    }
    // The event is consumed, so the next full buffer waits for a new one. It is checked before
    // polling, and the stream goes on without another @N.
    if (Controller().Event(2)) {
        Controller().ForgetEvent(2);
        Go(StreamEntryState());
        return;
    }
    if (TheRun().overrideRequest != 0) {
        // Notes where the override step has to come back to, so the wait for the buffer goes on
        // afterwards.
        TheRun().overrideReturn = RETURN_BUFFER_FULL;
        Go(JR_OVERRIDE);
        return;
    }
    if (state == JR_BUFFER_FULL) {
        // stateTick is set again when the answer arrives, so the 150 ms lie between an answer and
        // the next @N, not between two sends.
        if (Now() - TheRun().stateTick < 150)
            return;
        Controller().Forget();
        SendLine("@N");
        PlottenStepTimeout(0);
        TheRun().syncTick = Now();
        TheRun().linesSinceSync = 0;
        Go(JR_BUFFER_FULL_REPLY);
        return;
    }
    if (!Controller().Answered()) {
        PlottenStepTimeout(10 * Param(P_TOP));
        return;
    }
    ShowSyncProgress();
    TheRun().stateTick = Now();
    Go(JR_BUFFER_FULL);
}

} // namespace

void StepPrepare(int32_t state)
{
    switch (state) {
    case JR_PREPARE: LengthCheck(); break;
    case JR_HOMING_FIRST: HomingFirst(); break;
    case JR_PREPARATION: Preparation(); break;
    case JR_QUEUE_SEND: SendQueueEntry(); break;
    case JR_QUEUE_REPLY: AwaitQueueReply(); break;
    case JR_SCAN_START_FROM: ScanAndStartFrom(); break;
    case JR_SYNC: SendSync(); break;
    case JR_SYNC_WAIT: AwaitSync(); break;
    case JR_BUFFER_FULL:
    case JR_BUFFER_FULL_REPLY: BufferFull(state); break;
    // A state that does not belong here starts the preparation from the beginning.
    default: Go(JR_PREPARE); break;
    }
}
