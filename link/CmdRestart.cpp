// CMD_RESTART: restart the controller engine, reload the host's files and end
// with a fresh start-up check, queued behind this request.
//   Setup -> Reset -> Settle -> Finish
#include "ControllerIdentity.h"
#include "JobSelectionFile.h"
#include "LinkState.h"
#include "ReplyParser.h"
#include "Views.h"
#include "SequencerSteps.h"
#include "core/ConnectionStatus.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "files/ParamFiles.h"

namespace {

enum RestartState : int32_t { kSetup = 1, kReset, kSettle, kFinish };

// The engine needs this long after "#X" before it answers again.
constexpr int32_t kRestartSettleMs = 250;

void ReloadHostFiles()
{
    ReloadParameterFilesQuietly();
    ProtocolLog(QStringLiteral("GetParameters ok"));
    TheViews().LoadTexte();
    ProtocolLog(QStringLiteral("InitCOMPort ok"));
    ReadJobSelectionFile();
    if (Param(P_PRELLO))
        TheViews().RemoveMenuShortcuts();
}

void RestartStep()
{
    switch (Sequencer().state) {
    case kSetup:
        SendAndGo("@M0\r", kReset);
        break;
    case kReset:
        if (AwaitReply()) {
            SendAndGo("#X\r", kSettle);
            ProtocolLog(QStringLiteral("DLL Reset"));
            Sequencer().stepSendTick = SequencerNow();
        }
        break;
    case kSettle: {
        // The limit must leave room for the settling time, or no restart
        // could ever finish with a short TOP.
        const bool settled = SequencerTimePassed(Sequencer().stepSendTick, kRestartSettleMs);
        if (!Controller().Answered() || !settled) {
            CheckCommandTimeout(kRestartSettleMs + ReplyLimit());
            break;
        }
        ReloadHostFiles();
        const bool dosing = TheMachineState().techDosingOn;
        SetConnectionOffline();
        Controller().TakeAsAnswered();
        PollMachineInput();
        RequestReconnect();
        TheMachineState().techDosingOn = dosing;
        Sequencer().state = kFinish;
        break;
    }
    case kFinish:
        EndRequest(true);
        break;
    default:
        break;
    }
}

} // namespace

extern const RequestMachine kRestartRequest = {CMD_RESTART, "Commands : Restart", RestartStep, kSetup};
