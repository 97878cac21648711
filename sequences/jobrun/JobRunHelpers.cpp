// Small helpers that every state group of the job run uses: sending, the
// streaming group of the data format, macros, safe height and rapid moves.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "sequences/jobrun/JobRunState.h"
#include "sequences/jobrun/JobPanel.h"
#include "core/Views.h"
#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Texts.h"
#include "job/RunCursor.h"
#include "core/Units.h"
#include "files/MacroFiles.h"
#include "job/JobImport.h"
#include "link/CommandQueue.h"
#include "link/LinkState.h"
#include "link/Serial.h"
#include "core/ControllerFlags.h"

// Outgoing lines are formatted into one shared command buffer, closed with a carriage return and
// handed to the controller. Go only stores the next state number. Callers that push a mode or a
// request choose their follow-up state with Go first, because the push ends the steps of the
// current tick.
uint32_t Now() { return uint32_t(TheProtocolLog().msClock); }

void SendRaw(const char* text) { Controller().Tell(text); }

void SendLine(const char* format, ...)
{
    char* buffer = RunWork().commandBuffer;
    constexpr int size = int(sizeof RunWork().commandBuffer);
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, size - 2, format, args);
    va_end(args);
    if (n < 0)
        return;
    // vsnprintf returns the untruncated length, so an overlong line is clamped to the text that
    // fits. With 100 bytes, 97 characters remain, the carriage return goes to index 97 and the
    // zero to 98.
    if (n > size - 3)
        n = size - 3;
    buffer[n] = '\r';
    buffer[n + 1] = 0;
    SendRaw(buffer);
}

void Go(int32_t state) { TheRun().plzustand = state; }

bool IsFormat3D()
{
    const int32_t sp = Param(P_SP);
    return DataFormatHas(sp, FORMAT_3D);
}

bool IsFormatHpglZ()
{
    const int32_t sp = Param(P_SP);
    return DataFormatHas(sp, FORMAT_Z_LIFTS);
}

int32_t StreamEntryState()
{
    // Tested first, so a format with both flags streams as 3D.
    if (IsFormat3D())
        return JR_STREAM_3D;
    if (IsFormatHpglZ())
        return JR_STREAM_25D;
    return JR_STREAM_2D;
}

bool IsLaserMachine() { return Param(P_UL) != 0 && Param(P_MCL) != 0; }
bool IsDosing() { return TheMachineState().techDosingOn && Param(P_UD) != 0; }
bool IsKnifeInUse() { return TheMachineState().techTangentialOn && Param(P_UT) != 0; }
bool IsRotaryInUse() { return TheMachineStatus().techRotaryOn && Param(P_UR) != 0; }
bool WaitForStartOption() { return Param(P_WST) != 0; }

// False means that nothing was pushed, and the state the caller has already set simply runs next.
bool RunJobMacro(int slot)
{
    if (slot < 1 || slot >= MAKRO_SLOT_COUNT || !TheMacros().heads[slot])
        return false;
    RequestMacroProgram(slot);
    PushMode(MODE_MACRO);
    return true;
}

void PushMode(int mode)
{
    Zustand(ZUSTAND_PUSH, mode);
    RunWork().endStepsThisTick = true;
}

void PushRequest(int32_t request)
{
    RequestCommand(request);
    RunWork().endStepsThisTick = true;
}

int32_t MacroOffsetZ() { return TheRunCursor().macroOffset[2]; }

int32_t SafeHeight()
{
    int32_t z = ApplyJobToolLength(Param(P_UZ) + MacroOffsetZ()) - Param(P_TLIFT);
    const bool zaxdis = Param(P_ZAXDIS) != 0;
    // With P_ZAXDIS 0 and P_UZ not negative, a lift larger than the height stops at 0: 500 less
    // 800 gives 0, not -300. A negative P_UZ keeps its negative result.
    if (z < 0 && !zaxdis && Param(P_UZ) >= 0)
        z = 0;
    if (z > 0 && zaxdis && Param(P_UZ) < 1)
        z = 0;
    return z;
}

void SendRapidXY(int32_t x, int32_t y, int32_t fromX, int32_t fromY)
{
    // The start point only selects the longer axis, and a tie selects 2: from 0,0 to 300,400 sends
    // "V2,X300,Y400". Widening before the subtraction avoids 32-bit overflow.
    const int64_t ax = std::llabs(int64_t(x) - fromX), ay = std::llabs(int64_t(y) - fromY);
    SendLine("V%d,X%ld,Y%ld", ax <= ay ? 2 : 1, long(x), long(y));
}

int32_t ToolParam(int first, int32_t tool)
{
    // Tool 0, an empty spindle, therefore reads the values of tool 1.
    if (tool < 1 || tool > 30)
        tool = 1;
    return Param(first + tool - 1);
}

int32_t FoldTool(int32_t tool)
{
    // Without this exit a count of 0 would loop forever below.
    if (TheMachineState().toolCount < 1)
        return tool;
    // With 8 tools, 19 becomes 3 and 16 becomes 8, never 0.
    while (tool > TheMachineState().toolCount)
        tool -= TheMachineState().toolCount;
    return tool;
}

int32_t CopiesX() { return Param(P_NUANZX) < 1 ? 1 : Param(P_NUANZX); }
int32_t CopiesY() { return Param(P_NUANZY) < 1 ? 1 : Param(P_NUANZY); }

// True means that the last copy is done and the state has already been changed.
bool NextCopyOrEnd()
{
    if (NextJobCopy(CopiesX(), CopiesY()))
        return false;
    SendLine("D0");
    TheRun().lastPower = 0;
    SetJobOutputBit(-1, true);
    SetJobCopy(0, 0);
    Go(JR_END_OF_COPIES);
    return true;
}

void ShowSyncProgress()
{
    ShowJobProgress(TheRun().progress.ElementsDone(TheMachineStatus().blockNumber), TheRun().progressTotal);
    if (TheRun().showStartHint && TheMachineStatus().blockNumber > 3) {
        if (TheJobRun().panel) {
            TheJobRun().panel->Label1 = GetText(6, 27);
            TheJobRun().panel->Label1LeftAligned = true;
        }
        // Cleared even without a panel, so the hint is handled once.
        TheRun().showStartHint = false;
    }
}

void ShowStatusTool(int32_t tool)
{
    TheViews().SetStatusPanel(1, QString::number(tool), false);
}
