// CMD_CHECK, first half: the start-up window, the probe that decides online or
// offline, the engine mode switches and the fixed queries. The answers are
// evaluated in CheckEvaluation.cpp; the check goes on in CheckCompletion.cpp.
#include "ControllerIdentity.h"
#include "LinkState.h"
#include "SequencerSteps.h"
#include "WelcomeScreen.h"
#include "core/ConnectionStatus.h"
#include "core/CoreServices.h"
#include "core/FahrMeldung.h"
#include "core/MachineSettings.h"
#include "core/ParamTable.h"
#include "core/Texts.h"

namespace {

constexpr int32_t kProbeLimitMs = 500;

void HideMacroControls()
{
    MachineSettings& settings = TheMachineSettings();
    settings.SetShown(Setting::MacroPage, false);
    settings.SetShown(Setting::MacroCommand, false);
    settings.SetEnabled(Setting::Macros, false);
    settings.SetOn(Setting::Macros, false);
}

void ShowQueryProgress()
{
    if (g_WelcomeShown) {
        SetWelcomeStatus(GetText(6, 18));
    } else if (FahrMeldung) {
        SetWaitBoxText(18);
    }
}

} // namespace

void CheckStep()
{
    switch (g_SequencerState) {
    case 5:
        g_SequencerState = 6;
        ShowWelcomeScreen();
        if (!g_WelcomeShown)
            OpenWaitBox(17);
        g_StartupWindowPending = 1;
        break;
    case 6:
        g_ReplyLineReceived = 0;
        SendLine("@M\r");
        g_StepSendTick = SequencerNow();
        g_SequencerState = 7;
        break;
    case 7:
        if (g_ReplyLineReceived) {
            g_SequencerState = 8;
            SetConnectionOnline();
            g_ReplyLineReceived = 0;
            SendLine(Param(P_NOSTOP) == 0 ? "@S\r" : "@B\r");
        } else if (SequencerTimePassed(g_StepSendTick, kProbeLimitMs)) {
            if (Param(P_OMAK))
                HideMacroControls();
            g_TechRotaryOn = true;
            g_TechTangentialOn = true;
            SetConnectionOffline();
            g_SequencerState = 12;
        }
        break;
    case 8:
        if (AwaitReply()) {
            g_ReplyLineReceived = 0;
            g_ControllerStatus = 0;
            SendAndGo("@M1\r", 9);
        }
        break;
    case 9:
        // The reply may come before the start-up window is up; only the reply
        // is timed.
        if (!g_ReplyLineReceived) {
            CheckCommandTimeout(ReplyLimit());
        } else if (!g_StartupWindowPending) {
            g_ControllerStatus = 0;
            SendAndGo("@M0\r", 10);
        }
        break;
    case 10:
        if (AwaitReply())
            g_SequencerState = 17;
        break;
    case 17:
        QueueCheckQueries();
        g_QueueIndex = 0;
        g_SequencerState = 18;
        ShowQueryProgress();
        break;
    case 18:
        SendQueueEntry(19);
        break;
    case 19:
        if (!AwaitReply())
            break;
        if (!AdvanceQueue(true)) {
            g_SequencerState = 18;
            break;
        }
        g_SequencerState = 20;
        EvaluateCheckAnswers();
        break;
    default:
        break;
    }
}
