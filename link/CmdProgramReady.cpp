// CMD_PROGRAM_READY (states 150 to 159): a program number wired to inputs 200
// (highest bit) down to 193 selects the job file to hand over.
#include <cstring>

#include "ControllerIdentity.h"
#include "LinkState.h"
#include "SequencerSteps.h"
#include "core/ParamTable.h"
#include "core/Registry.h"

namespace {

// "@I200,1": the echo, a comma, one digit and the CR. Other replies add no bit.
void ShiftInReply()
{
    const char* reply = Reply();
    if (std::strlen(reply) >= 8 && reply[5] == ',' && reply[7] == '\r')
        g_InputBits = g_InputBits * 2 + (reply[6] != '0' ? 1 : 0);
}

} // namespace

void ProgramReadyStep()
{
    const int32_t state = g_SequencerState;
    if (state == 150) {
        if (!Param(P_EXTPROG)) {
            EndRequest(false);
            return;
        }
        g_InputBits = 0;
        SendAndGo("@I200\r", 151);
        return;
    }
    if (state >= 151 && state <= 158) {
        if (!AwaitReply())
            return;
        ShiftInReply();
        if (state < 158)
            SendAndGoF(state + 1, "@I%d\r", 200 - (state - 150));
        else
            g_SequencerState = 159;
        return;
    }
    if (state == 159) {
        if (g_InputBits >= 0 && g_InputBits < JOB_FILE_LIST_SIZE && !g_JobFileList[g_InputBits].isEmpty())
            RegistryWrite(REG_NEW_FILE, 0, 0, g_JobFileList[g_InputBits]);
        EndRequest(false);
    }
}
