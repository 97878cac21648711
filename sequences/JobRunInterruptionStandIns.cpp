// The interruptions of a running job (tool change by hand or by the changer,
// overrides, programmed halt and single step, waiting until the machine is
// idle, fourth-axis jog) in their shortest form until they are built: a tool
// change takes the new tool over at once, a halt and the idle wait go straight
// on, and an override is applied and sent before streaming continues.
#include "JobRunStream.h"
#include "PlottenPanel.h"
#include "core/ProtocolLog.h"
#include "core/SharedState.h"
#include "core/Registry.h"
#include "link/LinkState.h"

namespace {

int32_t ToolMacroState()
{
    const int32_t entry = StreamEntryState();
    return entry == JR_STREAM_2D ? 106 : entry + 6;
}

void TakeOverTool()
{
    ProtocolLogF("New tool %d", g_CurrentTool);
    g_JobTool = g_CurrentTool;
    g_Run.spindleTool = g_CurrentTool;
    ShowStatusTool(g_CurrentTool);
    Go(g_Run.jobPosition != 0 ? 82 : ToolMacroState());
}

// Where an override returns to.
int32_t OverrideReturnState(int32_t point)
{
    static const int32_t kReturn[] = {0, 51, 48, 80, 22, 401, 410, 651, 664, 670, 740, 760, 661};
    if (point >= 1 && point <= 12)
        return kReturn[point];
    return StreamEntryState();
}

void ApplyOverride()
{
    g_ReplyLineReceived = 0;
    const int32_t r = g_Run.overrideRequest;
    int32_t* value = (r == 1 || r == -1) ? &g_FeedOverride : (r == 2 || r == -2) ? &g_SpindleOverride : nullptr;
    if (value) {
        if (r < 0 && *value > 10)
            *value -= 5;
        if (r > 0 && *value < 200)
            *value += 5;
        const bool feed = value == &g_FeedOverride;
        SendLine(feed ? "@O%d" : "@C%d", *value == 100 ? 0 : *value);
        ShowOverrideLabels();
        if (feed && Param(P_SELPING))
            RegistryWrite(REG_CURRENT_SPD_OVR, g_FeedOverride);
    } else {
        g_ReplyLineReceived = 1;  // nothing sent, nothing to wait for
    }
    PlottenStepTimeout(0);
    g_Run.syncTick = Now();
    Go(701);
}

void AfterOverride()
{
    if (!g_ReplyLineReceived)
        return;
    Go(OverrideReturnState(g_Run.overrideReturn));
    g_Run.overrideReturn = 0;
    g_Run.overrideRequest = 0;
}

} // namespace

void StepInterruption(int32_t state)
{
    if ((state >= 400 && state <= 412) || (state >= 650 && state <= 672)) {
        TakeOverTool();
    } else if (state == 700) {
        ApplyOverride();
    } else if (state == 701) {
        AfterOverride();
    } else if (state >= 740 && state <= 745) {
        Go(StreamEntryState());
    } else if (state >= 760 && state <= 763) {
        Go(g_Run.returnState ? g_Run.returnState : StreamEntryState());
        g_Run.returnState = 0;
    } else {
        Go(JR_HOLD);
    }
}
