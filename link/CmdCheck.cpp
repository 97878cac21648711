// CMD_CHECK, first half: the start-up window, the probe that decides online or
// offline, the engine mode switches and the fixed queries. The answers are
// evaluated in CheckEvaluation.cpp; the check goes on in CheckCompletion.cpp.
//   OpenWindow -> Probe -> AwaitProbe -> AwaitStopMode -> AwaitMode1 -> AwaitMode0
//     -> QueueQueries -> SendQuery <-> AwaitQuery -> (evaluation) -> the check's second half
//   AwaitProbe, no answer -> offline -> the completion sequence
#include "ControllerIdentity.h"
#include "LinkState.h"
#include "SequencerSteps.h"
#include "WelcomeScreen.h"
#include "core/ConnectionStatus.h"
#include "core/Views.h"
#include "core/FahrMeldung.h"
#include "core/MachineSettings.h"
#include "core/ParamTable.h"
#include "core/Texts.h"

namespace {

enum CheckState : int32_t {
    kOpenWindow = 1,
    kProbe,
    kAwaitProbe,
    kAwaitStopMode,
    kAwaitMode1,
    kAwaitMode0,
    kQueueQueries,
    kSendQuery,
    kAwaitQuery,
};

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
    if (Welcome().shown) {
        SetWelcomeStatus(GetText(6, 18));
    } else if (TheMessageWindows().fahrMeldung) {
        SetWaitBoxText(18);
    }
}

void CheckStep()
{
    switch (Sequencer().state) {
    case kOpenWindow:
        Sequencer().state = kProbe;
        ShowWelcomeScreen();
        if (!Welcome().shown)
            OpenWaitBox(17);
        Sequencer().startupWindowPending = 1;
        break;
    case kProbe:
        Controller().Ask("@M\r");
        Sequencer().stepSendTick = SequencerNow();
        Sequencer().state = kAwaitProbe;
        break;
    case kAwaitProbe:
        if (Controller().Answered()) {
            Sequencer().state = kAwaitStopMode;
            SetConnectionOnline();
            Controller().Ask(Param(P_NOSTOP) == 0 ? "@S\r" : "@B\r");
        } else if (SequencerTimePassed(Sequencer().stepSendTick, kProbeLimitMs)) {
            if (Param(P_OMAK))
                HideMacroControls();
            LinkMachineStatus().techRotaryOn = true;
            TheMachineState().techTangentialOn = true;
            SetConnectionOffline();
            ReportNoController();
            ContinueInCheckCompletion();
        }
        break;
    case kAwaitStopMode:
        if (AwaitReply()) {
            Controller().Forget();
            LinkMachineStatus().controllerStatus = 0;
            SendAndGo("@M1\r", kAwaitMode1);
        }
        break;
    case kAwaitMode1:
        // The reply may come before the start-up window is up; only the reply
        // is timed.
        if (!Controller().Answered()) {
            CheckCommandTimeout(ReplyLimit());
        } else if (!Sequencer().startupWindowPending) {
            LinkMachineStatus().controllerStatus = 0;
            SendAndGo("@M0\r", kAwaitMode0);
        }
        break;
    case kAwaitMode0:
        if (AwaitReply())
            Sequencer().state = kQueueQueries;
        break;
    case kQueueQueries:
        QueueCheckQueries();
        Sequencer().queueIndex = 0;
        Sequencer().state = kSendQuery;
        ShowQueryProgress();
        break;
    case kSendQuery:
        SendQueueEntry(kAwaitQuery);
        break;
    case kAwaitQuery:
        if (!AwaitReply())
            break;
        if (!AdvanceQueue(true)) {
            Sequencer().state = kSendQuery;
            break;
        }
        ContinueInCheckSetup();
        EvaluateCheckAnswers();
        break;
    default:
        break;
    }
}

} // namespace

extern const RequestMachine kCheckRequest = {CMD_CHECK, "Commands : Check", CheckStep, kOpenWindow};
