// CMD_QUERY_POS_X, _Y, _Z and _XYZ: machine positions read from the controller
// and kept in the settings store.
//   AskX -> AwaitX (one axis: the same for Y, Z)
//   All -> AskX -> AwaitX -> AskY -> AwaitY -> AskZ -> AwaitZ -> AskU -> AwaitU
#include "ControllerIdentity.h"
#include "LinkState.h"
#include "SequencerSteps.h"
#include "core/Registry.h"

namespace {

// The send and wait states are paired by kAxes, not by arithmetic on these numbers. kAll is only
// an entry point that leads to kAskX.
enum PositionQueryState : int32_t { kAskX = 1, kAskY, kAskZ, kAskU, kAll, kAwaitX, kAwaitY, kAwaitZ, kAwaitU };

struct AxisQuery {
    int32_t sendState;
    int32_t waitState;
    const char* line;
    int regCode;  // stores this axis's machine position
};

// Row order is the order of the full query: the step moves on to row i + 1 and treats the last row
// as the end.
constexpr AxisQuery kAxes[] = {
    {kAskX, kAwaitX, "@PX\r", REG_LAST_X_POS},
    {kAskY, kAwaitY, "@PY\r", REG_LAST_Y_POS},
    {kAskZ, kAwaitZ, "@PZ\r", REG_LAST_Z_POS},
    {kAskU, kAwaitU, "@PU\r", REG_LAST_U_POS},
};
constexpr int kAxisCount = sizeof kAxes / sizeof kAxes[0];

// Finds the row whose send or wait state is current, so all axes share one piece of code. Each
// call handles one state at most.
void PositionQueryStep()
{
    if (Sequencer().state == kAll) {
        // Tells the wait states to go on to the next axis instead of ending after X.
        LinkSession().queryAllAxes = 1;
        Sequencer().state = kAskX;
        return;
    }
    for (int i = 0; i < kAxisCount; ++i) {
        const AxisQuery& axis = kAxes[i];
        if (Sequencer().state == axis.sendState) {
            // An earlier position answer must be dropped before asking, or the wait state would
            // take it for the reply to this query.
            Controller().ForgetPosition();
            SendAndGo(axis.line, axis.waitState);
            return;
        }
        if (Sequencer().state == axis.waitState) {
            // Until a position arrives, only the time limit is checked and the state stays the
            // same.
            if (!Controller().PositionAnswered()) {
                CheckCommandTimeout(ReplyLimit());
                return;
            }
            RegistryWrite(axis.regCode, 0);
            const bool last = i == kAxisCount - 1;
            if (LinkSession().queryAllAxes && !last) {
                Sequencer().state = kAxes[i + 1].sendState;
            } else {
                // No request here starts at U, so the last row is reached through the full query,
                // and the flag is dropped with it. Later single-axis requests then stop after
                // their own axis.
                if (last)
                    LinkSession().queryAllAxes = 0;
                EndRequest(false);
            }
            return;
        }
    }
}

} // namespace

// The four requests share one step function and differ only in their entry state.
extern const RequestMachine kQueryPosXRequest = {CMD_QUERY_POS_X, "Commands : PosX abfragen", PositionQueryStep, kAskX};
extern const RequestMachine kQueryPosYRequest = {CMD_QUERY_POS_Y, "Commands : PosY abfragen", PositionQueryStep, kAskY};
extern const RequestMachine kQueryPosZRequest = {CMD_QUERY_POS_Z, "Commands : PosZ abfragen", PositionQueryStep, kAskZ};
extern const RequestMachine kQueryPosXyzRequest = {CMD_QUERY_POS_XYZ, "Commands : PosXYZ abfragen", PositionQueryStep,
                                                   kAll};
