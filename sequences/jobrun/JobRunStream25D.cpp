// Streaming of the HP-GL formats with Z words (states 200 to 211): Z comes
// with the moves, contour moves are relative and carry a path speed that the
// slowest axis allows.
#include <cstdlib>

#include "sequences/jobrun/JobRunStream.h"
#include "core/Units.h"
#include "files/MacroFiles.h"
#include "job/DataFormats.h"
#include "job/JobModel.h"
#include "core/SpindleTool.h"

namespace {

// Sends no height of its own, because in these formats Z travels with the moves; the step only
// brackets the shared lift and its waits, and the macro runs once those are queued.
void PenLift()
{
    if (!StreamPenLiftBegins(STREAM_25D))
        return;
    StreamPenLiftEnds(STREAM_25D);
    RunJobMacro(MAKRO_AFTER_PU);
}

// An element that does not bring the pen down leaves at the first check. Otherwise output bit 2 is
// set before the waits, and Z is again left to Move.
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
    // The next state is set first so that every early return below still continues with the flow
    // check; only the arc branch overrides it.
    Go(JR_25D_FLOW);
    StreamProbeShift();
    if (StreamRotaryMove())
        return;
    const bool position = ElementHasXY();
    if (TheRun().elemType == ELEM_ARC) {
        TheRun().hasMoved = true;
        Go(JR_25D_ARC);
        return;
    }
    const int32_t format = Param(P_SP);
    const int32_t safe = ApplyJobToolLength(Param(P_UZ) + MacroOffsetZ());
    // With the pen up, Z first goes alone to the nearer of the safe height and the target. From
    // lastZ 0 with safe 500 and target 800, V3 goes to 500 and the remaining 300 travels with the
    // XY move; with target 300 the V3 line covers it all.
    if (TheRun().elemZ > TheRun().lastZ && safe > TheRun().lastZ && DataFormatHas(format, FORMAT_Z_LIFTS) &&
        TheRun().penUp) {
        if (safe <= TheRun().elemZ) {
            SendLine("V3,Z%ld", long(ClampZToWorkArea(safe)));
            TheRun().lastZ = safe;
        } else {
            SendLine("V3,Z%ld", long(TheRun().elemZ));
            TheRun().lastZ = TheRun().elemZ;
        }
        // Zero differs from any real speed, so the next move that compares against lastFeed sends
        // its G line again.
        TheRun().lastFeed = 0;
    }
    TheRun().elemZ = ClampZToWorkArea(TheRun().elemZ);
    const int32_t dx = TheRun().elemX - TheRun().lastX, dy = TheRun().elemY - TheRun().lastY;
    // Taken after the separate Z step and the clamping, so dz holds just the part still to travel.
    const int32_t dz = TheRun().elemZ - TheRun().lastZ;
    const bool axes = TheRun().elemType == ELEM_MOVE_AXES;

    // An element without a position moves Z alone: by V3 with the pen up, otherwise by V41 at the
    // element's Z feed.
    if (!position) {
        if (TheRun().penUp) {
            SendLine("V3,Z%ld", long(ApplyJobToolLength(TheRun().elemZ)));
            TheRun().lastFeed = 0;
        } else {
            if (TheRun().feedZ != TheRun().lastFeed) {
                SendLine("G41,%ld", long(TheRun().feedZ));
                TheRun().lastFeed = TheRun().feedZ;
            }
            SendLine("V41,Z%ld", long(ApplyJobToolLength(TheRun().elemZ)));
        }
        TheRun().linesSinceSync += 1;
        TheRun().lastZ = TheRun().elemZ;
        TheRun().hasMoved = true;
        return;
    }
    if (TheRun().penUp) {
        // Pen-up travel is limited by the machine parameters alone; Z counts only when the element
        // really moves all axes.
        const int32_t v = LimitAxisSpeedRatio(std::abs(dx), std::abs(dy), axes ? std::abs(dz) : 0,
                                              Param(P_GMX), Param(P_GMY), Param(P_GMZ),
                                              Param(P_GEX), Param(P_GEY), Param(P_GEZ));
        if (v != TheRun().lastFeed) {
            SendLine("G41,%ld", long(v));
            TheRun().lastFeed = v;
        }
        if (axes)
            SendLine("V41,X%ld,Y%ld,Z%ld", long(TheRun().elemX), long(TheRun().elemY),
                     long(ApplyJobToolLength(TheRun().elemZ)));
        else
            SendLine("V41,X%ld,Y%ld", long(TheRun().elemX), long(TheRun().elemY));
    } else if (dx || dy || (axes && dz)) {
        const int32_t v = LimitAxisSpeedRatio(std::abs(dx), std::abs(dy), axes ? std::abs(dz) : 0,
                                              Param(P_GEX), Param(P_GEY), Param(P_GEZ),
                                              TheRun().feedX, TheRun().feedY, TheRun().feedZ);
        const bool withZ = axes && dz != 0;
        // A changed speed or a pending prefix names the tool's set: tool 3 sends G203 and V203,
        // and later moves at the same speed send just their distances.
        if (v != TheRun().lastFeed || TheRun().needSpeedPrefix) {
            const int set = TheSpindleTool().currentTool + 200;
            SendLine("G%d,%ld", set, long(v));
            TheRun().lastFeed = v;
            if (withZ)
                SendLine("V%d,x%ld,y%ld,z%ld", set, long(dx), long(dy), long(dz));
            else
                SendLine("V%d,x%ld,y%ld", set, long(dx), long(dy));
        } else if (withZ) {
            SendLine("x%ld,y%ld,z%ld", long(dx), long(dy), long(dz));
        } else {
            SendLine("x%ld,y%ld", long(dx), long(dy));
        }
        TheRun().needSpeedPrefix = false;
    }
    // The relative lines are differences from this point, so it must follow each element, or the
    // error would carry into all later moves.
    TheRun().lastX = TheRun().elemX;
    TheRun().lastY = TheRun().elemY;
    TheRun().lastZ = TheRun().elemZ;
    TheRun().linesSinceSync += 1;
    TheRun().hasMoved = true;
}

void Arc()
{
    // The slower of the X and Y feeds holds for the whole arc, since its direction changes between
    // the two axes.
    const int32_t v = std::min(TheRun().feedX, TheRun().feedY);
    if (v != TheRun().lastFeed) {
        SendLine("G%d,%ld", TheSpindleTool().currentTool + 200, long(v));
        TheRun().lastFeed = v;
    }
    StreamArcLine(STREAM_25D);
}

constexpr StreamOwnSteps kOwnSteps = {PenLift, PenLower, Move, Arc};

} // namespace

void StepStream25D(int32_t state)
{
    // A state that the shared pipeline does not know sends the run back to its preparation.
    if (!StepStreamPipeline(STREAM_25D, state, kOwnSteps))
        Go(JR_PREPARE);
}
