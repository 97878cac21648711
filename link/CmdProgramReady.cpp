// CMD_PROGRAM_READY: a program number wired to inputs 200 (highest bit) down to
// 193 selects the job file to hand over.
//   Start -> (EXTPROG off) end
//   Start -> AwaitBit (input 200) -> ... -> AwaitBit + 7 (input 193) -> Select
#include <cstring>

#include "ControllerIdentity.h"
#include "LinkState.h"
#include "SequencerSteps.h"
#include "core/ParamTable.h"
#include "core/Registry.h"

namespace {

// AwaitBit + k waits for the reply of input 200 - k.
enum ProgramReadyState : int32_t { kStart = 1, kAwaitBit, kAwaitLastBit = kAwaitBit + 7, kSelect };

// "@I200,1": the echo, a comma, one digit and the CR. Other replies add no bit.
void ShiftInReply()
{
    const char* reply = Reply();
    if (std::strlen(reply) >= 8 && reply[5] == ',' && reply[7] == '\r')
        LinkSession().inputBits = LinkSession().inputBits * 2 + (reply[6] != '0' ? 1 : 0);
}

void ProgramReadyStep()
{
    const int32_t state = Sequencer().state;
    if (state == kStart) {
        if (!Param(P_EXTPROG)) {
            EndRequest(false);
            return;
        }
        LinkSession().inputBits = 0;
        SendAndGo("@I200\r", kAwaitBit);
        return;
    }
    if (state >= kAwaitBit && state <= kAwaitLastBit) {
        if (!AwaitReply())
            return;
        ShiftInReply();
        if (state < kAwaitLastBit)
            SendAndGoF(state + 1, "@I%d\r", 200 - (state + 1 - kAwaitBit));
        else
            Sequencer().state = kSelect;
        return;
    }
    if (state == kSelect) {
        if (LinkSession().inputBits >= 0 && LinkSession().inputBits < JOB_FILE_LIST_SIZE && !LinkSession().jobFileList[LinkSession().inputBits].isEmpty())
            RegistryWrite(REG_NEW_FILE, 0, 0, LinkSession().jobFileList[LinkSession().inputBits]);
        EndRequest(false);
    }
}

} // namespace

extern const RequestMachine kProgramReadyRequest = {CMD_PROGRAM_READY, "Commands : Programm ready", ProgramReadyStep,
                                                    kStart};
