// Streaming of the 2-D data formats (states 100 to 112): the pen is lifted to
// the safe height and lowered with the tool's plunge speed; contour moves name
// the tool's feed set once and then go bare.
#include <cmath>
#include <cstdlib>

#include "sequences/jobrun/JobRunStream.h"
#include "core/MachineState.h"
#include "core/SharedState.h"
#include "core/Units.h"
#include "files/MacroFiles.h"
#include "job/JobModel.h"
#include "job/RunCursor.h"

namespace {

int32_t PassesOf(int32_t tool) { return ToolParam(P_WPW1, tool); }

void PenLift()
{
    if (g_Run.forcePenUpEdge && g_Run.penUp)
        g_Run.penWasUp = false;
    g_Run.forcePenUpEdge = false;
    if (!StreamPenLiftBegins(STREAM_2D))
        return;
    const int32_t z = SafeHeight();
    if (g_JobTool < 1)
        SendLine("V3,Z%ld", long(z));
    else
        SendLine("V%d,Z%ld", g_JobTool + 300, long(z));
    g_Run.lastZ = z;
    StreamPenLiftEnds(STREAM_2D);

    // Multi-pass tools cut each contour passes + 1 times.
    if (g_JobTool > 0 && g_Run.passCount < PassesOf(g_JobTool)) {
        g_Run.passCount += 1;
        g_Run.penWasUp = g_Run.penUp;
        JobResumePoint(2);
        Go(JR_STREAM_2D);
        return;
    }
    g_Run.passCount = 0;
    RunJobMacro(MAKRO_AFTER_PU);
}

void KnifeAfterToolMacro()
{
    if (IsCutPassSelected(TheSharedState().currentTool) && TheSharedState().currentTool != g_JobTool)
        KnifeFromFourthAxis();
    Go(JR_2D_OFFSETS);
}

void PenLower()
{
    if (!StreamPenLowerBegins(STREAM_2D))
        return;
    const bool knife = IsCutPassSelected(g_JobTool);
    if (knife) {
        SendLine("W10");
        SendLine("V7,U%ld", long(JobAngleHelper(g_Run.elemX - g_Run.lastX, g_Run.elemY - g_Run.lastY)));
    }
    if (g_Run.passCount == 0 && (!g_Run.resumedMove || JobResumePoint(3) != 1))
        JobResumePoint(1);
    const int32_t ww = Param(P_WW);
    if ((ww == 1 || ww == 2 || ww == 4) && !g_Run.resumedMove &&
        (g_Run.elemX != g_Run.lastX || g_Run.elemY != g_Run.lastY) && ElementHasXY()) {
        SendRapidXY(g_Run.elemX, g_Run.elemY, g_Run.lastX, g_Run.lastY);
        g_Run.hasMoved = true;
        g_Run.lastX = g_Run.elemX;
        g_Run.lastY = g_Run.elemY;
    }
    g_Run.resumedMove = false;
    SetJobOutputBit(2, true);
    const int32_t tool = g_JobTool;
    const int32_t length = ToolParam(P_WT1, tool);
    int32_t z = Param(P_UZ) + MacroOffsetZ() + (Param(P_ZAXDIS) ? -length : length) +
                g_Run.passCount * ToolParam(P_WZK1, tool);
    z = ApplyJobToolLength(z);
    if (knife) {
        g_Run.knifeUp = true;
        SendLine("V3,Z%ld", long(ClampZToWorkArea(z - Param(P_SCHNH))));
    } else {
        SendLine("V3,Z%ld", long(ClampZToWorkArea(ApplyJobToolLength(Param(P_UZ) + MacroOffsetZ()))));
        SendLine("C08");
        SendLine("W10");
        SendLine("V%d,Z%ld", TheSharedState().currentTool + 100, long(ClampZToWorkArea(z)));
    }
    g_Run.lastZ = z;
    StreamAfterLowering(STREAM_2D, true);
}

void SendContourMove(int32_t dx, int32_t dy)
{
    const int set = TheSharedState().currentTool + 200;
    const bool prefix = g_Run.needSpeedPrefix;
    if (!Param(P_REL)) {
        if (prefix)
            SendLine("V%d,X%ld,Y%ld", set, long(g_Run.elemX), long(g_Run.elemY));
        else
            SendLine("X%ld,Y%ld", long(g_Run.elemX), long(g_Run.elemY));
    } else if (dx == 0) {
        prefix ? SendLine("V%d,y%ld", set, long(dy)) : SendLine("y%ld", long(dy));
    } else if (dy == 0) {
        prefix ? SendLine("V%d,x%ld", set, long(dx)) : SendLine("x%ld", long(dx));
    } else {
        prefix ? SendLine("V%d,x%ld,y%ld", set, long(dx), long(dy))
               : SendLine("x%ld,y%ld", long(dx), long(dy));
    }
    g_Run.needSpeedPrefix = false;
}

// The knife turns with the contour: small turns are spread over the move,
// medium ones are made standing, large ones with the knife lifted.
void KnifeMove(int32_t dx, int32_t dy)
{
    const int set = TheSharedState().currentTool + 200;
    auto lower = [&] {
        if (Param(P_TOLB))
            SendLine("V%d,z%ld", TheSharedState().currentTool + 100, long(Param(P_SCHNH)));
        else
            SendLine("V3,z%ld", long(Param(P_SCHNH)));
        g_Run.knifeUp = false;
    };
    const int32_t angle = JobAngleHelper(dx, dy);
    switch (g_Run.cornerClass) {
    case 1:
        SendLine("W10");
        SendLine("V7,U%ld", long(angle));
        if (g_Run.knifeUp)
            lower();
        SendLine("V%d,X%ld,Y%ld", set, long(g_Run.elemX), long(g_Run.elemY));
        break;
    case 0:
        if (g_Run.knifeUp) {
            SendLine("V7,U%ld", long(angle));
            lower();
        } else {
            const int axis = std::abs(dx) <= std::abs(dy) ? 1 : 0;
            const double s = double(ScaleByAxisResolution(ToolParam(P_WV1, TheSharedState().currentTool), axis));
            const double d = double(ScaleByAxisResolution(std::abs(axis ? dy : dx), axis));
            const double g = std::max<double>(1, double(ScaleByAxisResolution(Param(P_X4GS), 3)));
            const double turn = double(ScaleByAxisResolution(std::abs(angle), 3));
            const double r = g <= s ? turn * s / g : turn;
            if (r != 0 && std::fabs(r) < std::fabs(d)) {
                const int64_t k = int64_t(d / r);
                if (k != 0)
                    SendLine("V%d,X%ld,Y%ld,U%ld", set, long(g_Run.lastX + dx / k),
                             long(g_Run.lastY + dy / k), long(angle));
            }
        }
        if (g_Run.needSpeedPrefix)
            SendLine("V%d,X%ld,Y%ld,U%ld", set, long(g_Run.elemX), long(g_Run.elemY), long(angle));
        else
            SendLine("X%ld,Y%ld,U%ld", long(g_Run.elemX), long(g_Run.elemY), long(angle));
        break;
    default:
        if (Param(P_AUSHEBPUPD)) {
            g_Run.penUp = true;
            g_Run.cornerClass = 3;
            Go(JR_2D_PEN_LIFT_MACRO);
            return;
        }
        SendLine("W10");
        if (!g_Run.knifeUp) {
            SendLine("V3,z%ld", long(-Param(P_SCHNH)));
            g_Run.knifeUp = true;
        }
        SendLine("V7,U%ld", long(angle));
        lower();
        SendLine("V%d,X%ld,Y%ld", set, long(g_Run.elemX), long(g_Run.elemY));
        break;
    }
    g_Run.needSpeedPrefix = false;
    g_Run.lastX = g_Run.elemX;
    g_Run.lastY = g_Run.elemY;
    g_Run.linesSinceSync += 1;
    Go(JR_2D_FLOW);
}

void Move()
{
    StreamProbeShift();
    Go(JR_2D_FLOW);
    if (StreamRotaryMove())
        return;
    const bool position = ElementHasXY();
    const int32_t dx = g_Run.elemX - g_Run.lastX, dy = g_Run.elemY - g_Run.lastY;
    const bool moving = position && (dx != 0 || dy != 0);
    if (IsCutPassSelected(TheSharedState().currentTool) && g_Run.elemType != ELEM_ARC && position) {
        if (!g_Run.penUp && moving) {
            KnifeMove(dx, dy);
            return;
        }
        if (g_Run.penUp && g_Run.cornerClass == 3) {
            if (Param(P_AUSHEBPUPD))
                SendLine("V7,U%ld", long(JobAngleHelper(dx, dy)));
            g_Run.penUp = false;
            g_Run.cornerClass = 4;
            Go(JR_2D_OFFSETS);
            return;
        }
        if (g_Run.penUp) {
            SendLine("V%d,X%ld,Y%ld", std::abs(dx) < std::abs(dy) ? 2 : 1, long(g_Run.elemX),
                     long(g_Run.elemY));
            g_Run.lastX = g_Run.elemX;
            g_Run.lastY = g_Run.elemY;
            g_Run.linesSinceSync += 1;
        }
        return;
    }
    if (g_Run.elemType == ELEM_ARC) {
        g_Run.hasMoved = true;
        Go(JR_2D_ARC);
        return;
    }
    if (g_Run.penUp && position) {
        SendRapidXY(g_Run.elemX, g_Run.elemY, g_Run.lastX, g_Run.lastY);
        g_Run.needSpeedPrefix = true;
    } else if (moving) {
        SendContourMove(dx, dy);
    }
    if (position) {
        g_Run.lastX = g_Run.elemX;
        g_Run.lastY = g_Run.elemY;
    }
    g_Run.linesSinceSync += 1;
    g_Run.hasMoved = true;
}

void Arc() { StreamArcLine(STREAM_2D); }

constexpr StreamOwnSteps kOwnSteps = {PenLift, PenLower, Move, Arc};

} // namespace

void StepStream2D(int32_t state)
{
    if (state == JR_2D_KNIFE_AFTER_TOOL_MACRO)
        KnifeAfterToolMacro();
    else if (!StepStreamPipeline(STREAM_2D, state, kOwnSteps))
        Go(JR_PREPARE);
}
