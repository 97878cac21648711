// Streaming of the HP-GL formats with Z words (states 200 to 211): Z comes
// with the moves, contour moves are relative and carry a path speed that the
// slowest axis allows.
#include <cstdlib>

#include "sequences/jobrun/JobRunStream.h"
#include "core/Units.h"
#include "files/MacroFiles.h"
#include "job/DataFormats.h"
#include "job/JobModel.h"

namespace {

void PenLift()
{
    if (!StreamPenLiftBegins(STREAM_25D))
        return;
    StreamPenLiftEnds(STREAM_25D);
    RunJobMacro(MAKRO_AFTER_PU);
}

void PenLower()
{
    if (!StreamPenLowerBegins(STREAM_25D))
        return;
    SetJobOutputBit(2, true);
    SendLine("C08");
    SendLine("W10");
    StreamAfterLowering(STREAM_25D, true);
}

void Move()
{
    Go(JR_25D_FLOW);
    StreamProbeShift();
    if (StreamRotaryMove())
        return;
    const bool position = ElementHasXY();
    if (g_Run.elemType == ELEM_ARC) {
        g_Run.hasMoved = true;
        Go(JR_25D_ARC);
        return;
    }
    const int32_t format = Param(P_SP);
    const int32_t safe = ApplyJobToolLength(Param(P_UZ) + MacroOffsetZ());
    if (g_Run.elemZ > g_Run.lastZ && safe > g_Run.lastZ && DataFormatHas(format, FORMAT_Z_LIFTS) &&
        g_Run.penUp) {
        if (safe <= g_Run.elemZ) {
            SendLine("V3,Z%ld", long(ClampZToWorkArea(safe)));
            g_Run.lastZ = safe;
        } else {
            SendLine("V3,Z%ld", long(g_Run.elemZ));
            g_Run.lastZ = g_Run.elemZ;
        }
        g_Run.lastFeed = 0;
    }
    g_Run.elemZ = ClampZToWorkArea(g_Run.elemZ);
    const int32_t dx = g_Run.elemX - g_Run.lastX, dy = g_Run.elemY - g_Run.lastY;
    const int32_t dz = g_Run.elemZ - g_Run.lastZ;
    const bool axes = g_Run.elemType == ELEM_MOVE_AXES;

    if (!position) {
        if (g_Run.penUp) {
            SendLine("V3,Z%ld", long(ApplyJobToolLength(g_Run.elemZ)));
            g_Run.lastFeed = 0;
        } else {
            if (g_Run.feedZ != g_Run.lastFeed) {
                SendLine("G41,%ld", long(g_Run.feedZ));
                g_Run.lastFeed = g_Run.feedZ;
            }
            SendLine("V41,Z%ld", long(ApplyJobToolLength(g_Run.elemZ)));
        }
        g_Run.linesSinceSync += 1;
        g_Run.lastZ = g_Run.elemZ;
        g_Run.hasMoved = true;
        return;
    }
    if (g_Run.penUp) {
        const int32_t v = LimitAxisSpeedRatio(std::abs(dx), std::abs(dy), axes ? std::abs(dz) : 0,
                                              Param(P_GMX), Param(P_GMY), Param(P_GMZ),
                                              Param(P_GEX), Param(P_GEY), Param(P_GEZ));
        if (v != g_Run.lastFeed) {
            SendLine("G41,%ld", long(v));
            g_Run.lastFeed = v;
        }
        if (axes)
            SendLine("V41,X%ld,Y%ld,Z%ld", long(g_Run.elemX), long(g_Run.elemY),
                     long(ApplyJobToolLength(g_Run.elemZ)));
        else
            SendLine("V41,X%ld,Y%ld", long(g_Run.elemX), long(g_Run.elemY));
    } else if (dx || dy || (axes && dz)) {
        const int32_t v = LimitAxisSpeedRatio(std::abs(dx), std::abs(dy), axes ? std::abs(dz) : 0,
                                              Param(P_GEX), Param(P_GEY), Param(P_GEZ),
                                              g_Run.feedX, g_Run.feedY, g_Run.feedZ);
        const bool withZ = axes && dz != 0;
        if (v != g_Run.lastFeed || g_Run.needSpeedPrefix) {
            const int set = TheSharedState().currentTool + 200;
            SendLine("G%d,%ld", set, long(v));
            g_Run.lastFeed = v;
            if (withZ)
                SendLine("V%d,x%ld,y%ld,z%ld", set, long(dx), long(dy), long(dz));
            else
                SendLine("V%d,x%ld,y%ld", set, long(dx), long(dy));
        } else if (withZ) {
            SendLine("x%ld,y%ld,z%ld", long(dx), long(dy), long(dz));
        } else {
            SendLine("x%ld,y%ld", long(dx), long(dy));
        }
        g_Run.needSpeedPrefix = false;
    }
    g_Run.lastX = g_Run.elemX;
    g_Run.lastY = g_Run.elemY;
    g_Run.lastZ = g_Run.elemZ;
    g_Run.linesSinceSync += 1;
    g_Run.hasMoved = true;
}

void Arc()
{
    const int32_t v = std::min(g_Run.feedX, g_Run.feedY);
    if (v != g_Run.lastFeed) {
        SendLine("G%d,%ld", TheSharedState().currentTool + 200, long(v));
        g_Run.lastFeed = v;
    }
    StreamArcLine(STREAM_25D);
}

constexpr StreamOwnSteps kOwnSteps = {PenLift, PenLower, Move, Arc};

} // namespace

void StepStream25D(int32_t state)
{
    if (!StepStreamPipeline(STREAM_25D, state, kOwnSteps))
        Go(JR_PREPARE);
}
