// Keys and controller messages while a job runs, called by the main window's
// key timer between ticks: the remote feed override, the handwheel, one
// controller message or key per call (stop, overrides, single step, the torch
// signals), and the torch fault and arc-good timers. What it changes the next
// tick acts on.
#include "sequences/jobrun/JobRunState.h"
#include "sequences/jobrun/JobPanel.h"
#include "core/FahrMeldung.h"
#include "core/KeyState.h"
#include "core/MachineState.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "files/KeyFiles.h"
#include "job/RunCursor.h"
#include "link/MessageQueue.h"

namespace {

uint32_t g_LastOverridePoll = 0;
// THC fault message received while the THC is switched on, and since when.
bool g_ThcFaultActive = false;
uint32_t g_ThcFaultTick = 0;
// When the arc-good input went off.
uint32_t g_ArcLostTick = 0;

constexpr int kRelease = 128;

// Key action slots (files/KeyFiles.cpp names them).
enum KeyActionSlot {
    KEY_ALT = 0, KEY_SHIFT = 1, KEY_START = 2, KEY_STOP = 3,
    KEY_SPINDLE_OVR_PLUS = 31, KEY_SPINDLE_OVR_MINUS = 32,
    KEY_FEED_OVR_XY_PLUS = 33, KEY_FEED_OVR_XY_MINUS = 34,
    KEY_FEED_OVR_Z_PLUS = 35, KEY_FEED_OVR_Z_MINUS = 36,
    KEY_ESC = 37, KEY_MOLETTE = 62, KEY_QUIT = 63,
};

int32_t Action(KeyActionSlot slot) { return TheKeyAssignments().actionTable[slot]; }

// The manual tool-change message (state 403) closes as if OK was pressed.
void CloseToolChangeMessage() { EndJobMessage(); }

// A stop by key or handwheel: straight to the stop states.
void StopByKey(const char* text)
{
    ProtocolLog(QString::fromUtf8(text));
    if (g_Run.plzustand == JR_MANUAL_MESSAGE)
        CloseToolChangeMessage();
    Go(JR_STOP);
    g_Run.stopped = true;
    if (g_CurrentMode == MODE_MACRO)
        MakroAbbrechen();
}

bool HeldWithPosition() { return g_Run.plzustand == JR_HOLD && g_Run.jobPosition != 0; }

void PollRemoteOverride()
{
    if (!Param(P_SELPING) || Now() - g_LastOverridePoll < 100)
        return;
    g_LastOverridePoll = Now();
    int32_t v = 0;
    if (RegistryRead(REG_INC_DEC_SPD_OVR, &v) && v != 0) {
        ProtocolLog(QStringLiteral("Registry IncDecSpdOvr"));
        RegistryWrite(REG_INC_DEC_SPD_OVR, 0);
        if (v == 1 || v == -1)
            RequestOverride(v);
    }
}

// Works one 5 % step of a handwheel override count off; true when it did.
bool WorkOffOverrideSteps(int32_t& steps, int32_t request)
{
    if (steps == 0)
        return false;
    RequestOverride(steps > 0 ? request : -request);
    steps += steps > 0 ? -1 : 1;
    return true;
}

void PollHandwheel()
{
    if (!Param(P_HANDRAD) || !g_HandwheelPresent)
        return;
    HandwheelBlock& h = HandwheelInput;
    if (HeldWithPosition()) {
        if (h.startEvent) {
            h.startEvent = false;
            g_Run.resumeMode = 2;
        }
        if (h.stopEvent) {
            h.stopEvent = false;
            g_Run.resumeMode = 3;
        }
        return;
    }
    if (h.stopEvent) {
        h.stopEvent = false;
        StopByKey("Jobstop HR");
        return;
    }
    if (g_ControllerFamily != 0 && g_ControllerFamily != 3)
        return;
    // A reset brings the override back to 100 %.
    if (h.spindleOverrideReset) {
        h.spindleOverrideReset = false;
        h.spindleOverrideSteps = (100 - g_SpindleOverride) / 5;
    }
    if (h.feedOverrideReset) {
        h.feedOverrideReset = false;
        h.feedOverrideSteps = (100 - g_FeedOverride) / 5;
    }
    if (g_Run.overrideRequest != 0)
        return;
    if (!WorkOffOverrideSteps(h.spindleOverrideSteps, 2))
        WorkOffOverrideSteps(h.feedOverrideSteps, 1);
}

// The torch's hardware keys and signals; true when the message was one of them.
bool TorchMessage(int32_t code)
{
    if (!g_TorchHeightControlOn)
        return false;
    const int32_t zhk = Param(P_ZHKENA);
    if (zhk == 2 || zhk == 4 || zhk == 5) {
        switch (code) {
        case 500:
            if (g_ArcGoodAssigned)
                g_ArcGoodOn = g_ArcGoodSeen = true;
            return true;
        case 756:
            if (g_ArcGoodAssigned) {
                g_ArcGoodOn = false;
                g_ArcLostTick = Now();
            }
            return true;
        case 556:
            g_HwKey556 = true;
            g_ZCorrectionRequest = -1;
            g_ZCorrectionReleased = false;
            return true;
        case 555:
            g_HwKey555 = true;
            if (!g_HwKey556) {
                g_ZCorrectionRequest = 1;
                g_ZCorrectionReleased = false;
            }
            return true;
        case 812:
            g_HwKey556 = false;
            if (g_HwKey555)
                g_ZCorrectionRequest = 1;
            else
                g_ZCorrectionReleased = true;
            return true;
        case 811:
            g_HwKey555 = false;
            if (g_HwKey556)
                g_ZCorrectionRequest = -1;
            else
                g_ZCorrectionReleased = true;
            return true;
        default:
            break;
        }
    }
    if (zhk == 4 || zhk == 5) {
        if (code == 499) {
            if (g_THCSwitchedOn && !g_ThcFaultActive) {
                g_ThcFaultActive = true;
                g_ThcFaultTick = Now();
            }
            return true;
        }
        if (code == 755) {
            g_ThcFaultActive = false;
            return true;
        }
    }
    return false;
}

void TorchTimers()
{
    if (!g_TorchHeightControlOn)
        return;
    if (g_ThcFaultActive && Now() - g_ThcFaultTick > 900) {
        g_ThcFaultActive = false;
        ProtocolLog(QStringLiteral("THC, Fault"));
        g_JobStopReason = 2;
        CancelJob();
    }
    if (!g_THCSwitchedOn) {
        g_ArcGoodSeen = false;
        return;
    }
    if (g_ArcGoodSeen && !g_ArcGoodOn && Now() - g_ArcLostTick > 300) {
        ProtocolLog(QStringLiteral("THC, Arcgood clear"));
        g_JobStopReason = 1;
        CancelJob();
        g_ArcGoodSeen = false;
    }
}

// Controller messages (codes above 300); true when the code was one.
bool ControllerMessage(int32_t code)
{
    const int32_t s = g_Run.plzustand;
    switch (code) {
    case 553:
    case 809:
        ProtocolLog(QStringLiteral("Stop vom Controller, Keypad oder Eingang"));
        CancelJob();
        return true;
    case 552:
    case 558:
        if (s == JR_HALT_WAIT) {
            TheRunCursor().singleStep = code == 558;
            if (PlottenPanel) {
                PlottenPanel->CBEinzelschritt = TheRunCursor().singleStep;
                PlottenPanel->Refresh();
            }
            ResumeJob();
        }
        return true;
    case 549:
    case 550:
        if (code == 549 || Param(P_SENSREF) || Param(P_SELPING)) {
            // Handed back to the queue at the job end.
            g_Run.pendingKeyMessage = code;
            ProtocolLog(QStringLiteral("Keypad Ref oder Park"));
            CancelJob();
        }
        return true;
    default:
        return TorchMessage(code);
    }
}

// Z correction keys while held (torch height control with ZHKENA below 3).
bool ZCorrectionKey(int32_t code)
{
    if (!g_TorchHeightControlOn || Param(P_ZHKENA) >= 3)
        return false;
    const int32_t up = Action(KEY_FEED_OVR_Z_PLUS), down = Action(KEY_FEED_OVR_Z_MINUS);
    if (code == up || code == down) {
        g_ZCorrectionRequest = code == up ? -1 : 1;
        return true;
    }
    if (code == up + kRelease || code == down + kRelease) {
        g_ZCorrectionRequest = 0;
        return true;
    }
    return false;
}

void KeyAction(int32_t code)
{
    const int32_t s = g_Run.plzustand;
    if (HeldWithPosition()) {
        if (code == Action(KEY_START)) {
            g_Run.resumeMode = 2;
        } else if (code == Action(KEY_STOP)) {
            g_Run.resumeMode = 3;
        } else if (code < 128) {
            ProtocolLog(QStringLiteral("Stop vom Controller, Keypad oder Eingang"));
            CancelJob();
        }
        return;
    }
    if (code == Action(KEY_STOP) || code == Action(KEY_ESC)) {
        StopByKey("Jobstop ESC/Keypad");
        return;
    }
    if (ZCorrectionKey(code))
        return;
    if (code == Action(KEY_SPINDLE_OVR_PLUS))
        RequestOverride(2);
    else if (code == Action(KEY_SPINDLE_OVR_MINUS))
        RequestOverride(-2);
    else if (code == Action(KEY_FEED_OVR_XY_PLUS))
        RequestOverride(1);
    else if (code == Action(KEY_FEED_OVR_XY_MINUS))
        RequestOverride(-1);
    else if (code == Action(KEY_MOLETTE) && s == JR_MANUAL_MESSAGE)
        Go(JR_MANUAL_COLLET);
    else if (code == Action(KEY_QUIT) && s == JR_MANUAL_MESSAGE)
        CloseToolChangeMessage();
}

void TakeOneMessage()
{
    if (!MessageAvailable())
        return;
    const int32_t raw = PopMessage();
    if (raw == 0)
        return;
    const int32_t alt = Action(KEY_ALT), shift = Action(KEY_SHIFT);
    if (raw == alt)
        g_AltHeld = true;
    else if (raw == alt + kRelease)
        g_AltHeld = false;
    if (raw == shift)
        g_ShiftHeld = true;
    else if (raw == shift + kRelease)
        g_ShiftHeld = false;
    const int32_t code = raw + (g_AltHeld ? 1000 : 0) + (g_ShiftHeld ? 2000 : 0);
    if (code > 300 && ControllerMessage(code))
        return;
    KeyAction(code);
}

} // namespace

void ClearThcFault() { g_ThcFaultActive = false; }

void PollJobKeys()
{
    PollRemoteOverride();
    PollHandwheel();
    TakeOneMessage();
    TorchTimers();
}
