// The requests of the command sequencer and its registration as program mode 5.
#include "CommandSequencer.h"
#include "MachineTypeChoice.h"
#include "Views.h"
#include "SequencerSteps.h"
#include "core/ModeRegistry.h"
#include "core/ProgramMode.h"

#include <utility>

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

} // namespace

const RequestMachine* FindRequestMachine(int32_t request)
{
    for (const RequestMachine* machine : kRequestMachines)
        if (machine->request == request)
            return machine;
    return nullptr;
}

std::vector<int32_t> SequencerRequests()
{
    std::vector<int32_t> requests;
    for (const RequestMachine* machine : kRequestMachines)
        requests.push_back(machine->request);
    return requests;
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
