// The requests of the command sequencer and its registration as program mode 5.
#include "CommandSequencer.h"
#include "SequencerHooks.h"
#include "SequencerSteps.h"
#include "core/ModeRegistry.h"
#include "core/ProgramMode.h"

#include <utility>

SequencerHooks g_SequencerHooks;

// The requests with states of their own, each defined in its Cmd*.cpp.
extern const RequestMachine kReferenceResetRequest, kRestartRequest, kSetOutputsRequest, kQueryPosXRequest,
    kQueryPosYRequest, kQueryPosZRequest, kQueryPosXyzRequest, kSetZeroRequest, kWriteSpecialParametersRequest,
    kResetSpecialParametersRequest, kColletRequest, kReadInputRequest, kProgramReadyRequest;

namespace {

// The start-up check, the configuration download and the parameter transfers
// in their shared numbered range: which step owns which states.
struct StateRange {
    int32_t first, last;
    void (*step)();
};

constexpr StateRange kNumberedStates[] = {
    {5, 10, CheckStep},
    {12, 13, CheckCompletionStep},
    {14, 14, ReadSpecialParametersStep},
    {16, 16, CheckCompletionStep},
    {17, 19, CheckStep},
    {20, 31, CheckCompletionStep},
    {32, 35, ParameterSyncStep},
    {58, 68, ReadSpecialParametersStep},
    {80, 87, WriteParametersStep},
};

// The first state of the check's completion sequence.
constexpr int32_t kCheckCompletionState = 12;

void NumberedStep()
{
    for (const StateRange& range : kNumberedStates) {
        if (g_SequencerState >= range.first && g_SequencerState <= range.last) {
            range.step();
            return;
        }
    }
}

const RequestMachine kCheckRequest = {CMD_CHECK, "Commands : Check", NumberedStep, 5, kCheckCompletionState};
const RequestMachine kParameterSyncRequest = {CMD_PARAMETER_SYNC, "Commands : Parameter Abgleich", NumberedStep,
                                              32, kCheckCompletionState};
const RequestMachine kWriteParametersRequest = {CMD_WRITE_PARAMETERS, "Commands : Parameter schreiben",
                                                NumberedStep, 80, kCheckCompletionState};
const RequestMachine kReadSpecialParametersRequest = {CMD_READ_SPECIAL_PARAMETERS, "Commands : Sonderparameter lesen",
                                                      NumberedStep, 58, kCheckCompletionState};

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

void ContinueInCheckCompletion()
{
    ContinueAs(CMD_CHECK);
    g_SequencerState = kCheckCompletionState;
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
}
