// CMD_QUERY_POS_X, _Y, _Z and _XYZ (states 43 to 51): machine positions read
// from the controller and kept in the settings store.
#include "ControllerIdentity.h"
#include "LinkState.h"
#include "SequencerSteps.h"
#include "core/Registry.h"

namespace {

struct AxisQuery {
    int32_t sendState;
    int32_t waitState;
    const char* line;
    int regCode;  // stores this axis's machine position
};

constexpr AxisQuery kAxes[] = {
    {43, 48, "@PX\r", REG_LAST_X_POS},
    {44, 49, "@PY\r", REG_LAST_Y_POS},
    {45, 50, "@PZ\r", REG_LAST_Z_POS},
    {46, 51, "@PU\r", REG_LAST_U_POS},
};
constexpr int kAxisCount = sizeof kAxes / sizeof kAxes[0];

} // namespace

void PositionQueryStep()
{
    if (g_SequencerState == 47) {
        g_QueryAllAxes = 1;
        g_SequencerState = 43;
        return;
    }
    for (int i = 0; i < kAxisCount; ++i) {
        const AxisQuery& axis = kAxes[i];
        if (g_SequencerState == axis.sendState) {
            g_PositionAnswerReceived = 0;
            SendAndGo(axis.line, axis.waitState);
            return;
        }
        if (g_SequencerState == axis.waitState) {
            if (!g_PositionAnswerReceived) {
                CheckCommandTimeout(ReplyLimit());
                return;
            }
            RegistryWrite(axis.regCode, 0);
            const bool last = i == kAxisCount - 1;
            if (g_QueryAllAxes && !last) {
                g_SequencerState = kAxes[i + 1].sendState;
            } else {
                if (last)
                    g_QueryAllAxes = 0;
                EndRequest(false);
            }
            return;
        }
    }
}
