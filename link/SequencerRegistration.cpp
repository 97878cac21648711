// The requests of the command sequencer and its registration as program mode 5.
#include "CommandSequencer.h"
#include "MachineTypeChoice.h"
#include "Views.h"
#include "SequencerSteps.h"
#include "core/ModeRegistry.h"
#include "core/ProgramMode.h"
#include "core/ProgramRoot.h"
#include "core/ProtocolLog.h"

#include <utility>
#include <vector>

// The requests, each defined in its Cmd*.cpp.
extern const RequestMachine kReferenceResetRequest, kCheckRequest, kParameterSyncRequest, kRestartRequest,
    kSetOutputsRequest, kQueryPosXRequest, kQueryPosYRequest, kQueryPosZRequest, kQueryPosXyzRequest,
    kSetZeroRequest, kWriteParametersRequest, kReadSpecialParametersRequest, kWriteSpecialParametersRequest,
    kResetSpecialParametersRequest, kColletRequest, kReadInputRequest, kProgramReadyRequest;

namespace {

// Every request the sequencer runs.
const RequestMachine* const kRequestMachines[] = {
    &kReferenceResetRequest,
    &kCheckRequest,
    &kParameterSyncRequest,
    &kRestartRequest,
    &kSetOutputsRequest,
    &kQueryPosXRequest,
    &kQueryPosYRequest,
    &kQueryPosZRequest,
    &kQueryPosXyzRequest,
    &kSetZeroRequest,
    &kWriteParametersRequest,
    &kReadSpecialParametersRequest,
    &kWriteSpecialParametersRequest,
    &kResetSpecialParametersRequest,
    &kColletRequest,
    &kReadInputRequest,
    &kProgramReadyRequest,
};

// The requests added while the program runs: a part of the program's root,
// so that they go with the program that added them.
struct AddedRequestMachines {
    std::vector<const RequestMachine*> machines;
};
AddedRequestMachines& Added() { return ProgramRoot::Current().Part<AddedRequestMachines>(); }

} // namespace

const RequestMachine* FindRequestMachine(int32_t request)
{
    for (const RequestMachine* machine : kRequestMachines)
        if (machine->request == request)
            return machine;
    for (const RequestMachine* machine : Added().machines)
        if (machine->request == request)
            return machine;
    return nullptr;
}

std::vector<int32_t> SequencerRequests()
{
    std::vector<int32_t> requests;
    for (const RequestMachine* machine : kRequestMachines)
        requests.push_back(machine->request);
    for (const RequestMachine* machine : Added().machines)
        requests.push_back(machine->request);
    return requests;
}

bool RegisterRequestMachine(const RequestMachine& machine)
{
    const char* refusal = machine.request == CMD_NONE               ? "no request number"
                          : FindRequestMachine(machine.request)     ? "listed already"
                          : !machine.step || machine.firstState < 1 ? "no step to run"
                                                                    : nullptr;
    if (refusal) {
        ProtocolLogF("Request %d not listed: %s", static_cast<int>(machine.request), refusal);
        return false;
    }
    Added().machines.push_back(&machine);
    return true;
}

void UnregisterRequestMachine(int32_t request)
{
    std::erase_if(Added().machines, [request](const RequestMachine* m) { return m->request == request; });
}

void RegisterCommandSequencer()
{
    ModeFlags flags;
    flags.pollsRemote = true;
    // A request runs to its end; a remote stop waits as the controller's stop
    // key for the mode that pushed the request.
    ModeRecord record(MODE_COMMANDS, "commands", flags, ModeHandler(CommandSequencerStep), [](StopCause cause) {
        if (cause == StopCause::Remote)
            SendStopMessage();
    });
    record.remote = RemoteRole::Stoppable;
    RegisterMode(std::move(record));
    SetCommandSink([](int32_t request, CommandDone done) { RequestCommand(request, std::move(done)); });
    RegisterMachineTypeMode();
}
