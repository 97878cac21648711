// CMD_RESTART (states 170 to 173): restart the controller engine, reload the
// host's files and end with a fresh start-up check.
#include "ControllerIdentity.h"
#include "LinkState.h"
#include "ReplyParser.h"
#include "SequencerHooks.h"
#include "SequencerSteps.h"
#include "core/ConnectionStatus.h"
#include "core/CoreServices.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "files/ParamFiles.h"

namespace {

// The engine needs this long after "#X" before it answers again.
constexpr int32_t kRestartSettleMs = 250;

void ReloadHostFiles()
{
    g_ParamReloadQuiet = 1;
    LoadParameterFiles();
    g_ParamReloadQuiet = 0;
    ProtocolLog(QStringLiteral("GetParameters ok"));
    CallService(g_SequencerHooks.LoadTexte);
    ProtocolLog(QStringLiteral("InitCOMPort ok"));
    CallService(g_SequencerHooks.ReadJobSelectionFile);
    if (Param(P_PRELLO))
        CallService(g_SequencerHooks.RemoveMenuShortcuts);
}

} // namespace

void RestartStep()
{
    switch (g_SequencerState) {
    case 170:
        SendAndGo("@M0\r", 171);
        break;
    case 171:
        if (AwaitReply()) {
            SendAndGo("#X\r", 172);
            ProtocolLog(QStringLiteral("DLL Reset"));
            g_StepSendTick = SequencerNow();
        }
        break;
    case 172: {
        // The limit must leave room for the settling time, or no restart
        // could ever finish with a short TOP.
        const bool settled = SequencerTimePassed(g_StepSendTick, kRestartSettleMs);
        if (!g_ReplyLineReceived || !settled) {
            CheckCommandTimeout(kRestartSettleMs + ReplyLimit());
            break;
        }
        ReloadHostFiles();
        const bool dosing = g_TechDosingOn;
        SetConnectionOffline();
        g_ReplyLineReceived = 1;
        PollMachineInput();
        RequestReconnect();
        g_TechDosingOn = dosing;
        g_SequencerState = 173;
        break;
    }
    case 173:
        g_SequencerState = 0;
        Zustand(ZUSTAND_POP);
        break;
    default:
        break;
    }
}
