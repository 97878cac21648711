// CMD_REFERENCE_RESET: the machine counts as referenced at its stored
// positions, and the controller is told so.
//   Queue -> (offline) Finish
//   Queue -> Send -> Await -> Send ... -> Finish; a time-out in Await -> Finish
#include "ControllerIdentity.h"
#include "LinkState.h"
#include "SequencerSteps.h"
#include "core/ConnectionStatus.h"
#include "core/ParamTable.h"
#include "core/Registry.h"
#include "core/ZeroPoint.h"

namespace {

enum ReferenceResetState : int32_t { kQueue = 1, kSend, kAwait, kFinish };

struct AxisStore {
    int regCode;
    int fallbackParam;
    int32_t* position;
};

void TakeStoredPositions()
{
    const AxisStore axes[] = {
        {REG_LAST_X_POS, P_UX, &TheMachineState().machinePosX},
        {REG_LAST_Y_POS, P_UY, &TheMachineState().machinePosY},
        {REG_LAST_Z_POS, P_UZ, &TheMachineState().machinePosZ},
        {REG_LAST_U_POS, P_X4U, &TheMachineState().machinePosU},
    };
    for (const AxisStore& axis : axes) {
        int32_t value = 0;
        if (Param(P_POSSPEICH) && RegistryRead(axis.regCode, &value, &value))
            *axis.position = value;
        else
            *axis.position = Param(axis.fallbackParam);
    }
}

void ReferenceResetStep()
{
    switch (Sequencer().state) {
    case kQueue:
        TheMachineState().machineReferenced = 1;
        TakeStoredPositions();
        ClearQueue();
        for (const char* line : {"@D01\r", "@M1\r", "$C\r", "@M0\r"})
            QueueLine(line);
        QueueLineF("#PX,%ld\r", static_cast<long>(TheMachineState().machinePosX));
        QueueLineF("#PY,%ld\r", static_cast<long>(TheMachineState().machinePosY));
        QueueLineF("#PZ,%ld\r", static_cast<long>(TheMachineState().machinePosZ));
        QueueLineF("#PU,%ld\r", static_cast<long>(TheMachineState().machinePosU));
        QueueLine("@M1\r");
        MarkZeroPointChanged();
        Sequencer().state = TheConnectionStatus().linkOffline ? kFinish : kSend;
        break;
    case kSend:
        SendQueueEntry(kAwait);
        break;
    case kAwait:
        if (AwaitReply())
            Sequencer().state = AdvanceQueue(false) ? kFinish : kSend;
        break;
    case kFinish:
        Controller().Forget();
        EndRequest(true);
        break;
    default:
        break;
    }
}

} // namespace

// A time-out ends this request in its own last state, not in the check's
// completion sequence.
extern const RequestMachine kReferenceResetRequest = {CMD_REFERENCE_RESET, "Commands : Referenz Reset",
                                                      ReferenceResetStep, kQueue, kFinish};
