// Streaming of the 2-D data formats (states 100 to 112): the pen is lifted to
// the safe height and lowered with the tool's plunge speed; contour moves name
// the tool's feed set once and then go bare.
#include <cmath>
#include <cstdlib>

#include "sequences/jobrun/JobRunStream.h"
#include "core/MachineState.h"
#include "core/Units.h"
#include "files/MacroFiles.h"
#include "job/JobModel.h"
#include "job/RunCursor.h"
#include "core/SpindleTool.h"

namespace {

int32_t PassesOf(int32_t tool) { return ToolParam(P_WPW1, tool); }

void PenLift()
{
    // Clearing penWasUp makes a pen that is already up count as being lifted by this element. The
    // request is dropped right after, so it works for one element at most.
    if (TheRun().forcePenUpEdge && TheRun().penUp)
        TheRun().penWasUp = false;
    TheRun().forcePenUpEdge = false;
    if (!StreamPenLiftBegins(STREAM_2D))
        return;
    const int32_t z = SafeHeight();
    // Without a job tool there is no tool set to name, so the lift uses V3; tool 2 lifts with
    // V302.
    if (TheJobRun().jobTool < 1)
        SendLine("V3,Z%ld", long(z));
    else
        SendLine("V%d,Z%ld", TheJobRun().jobTool + 300, long(z));
    TheRun().lastZ = z;
    StreamPenLiftEnds(STREAM_2D);

    // Multi-pass tools cut each contour passes + 1 times.
    if (TheJobRun().jobTool > 0 && TheRun().passCount < PassesOf(TheJobRun().jobTool)) {
        // With a pass parameter of 2, passCount runs through 0, 1 and 2, and the check fails at 2,
        // giving three cuts. The early return also keeps the pen-up macro from running between
        // passes.
        TheRun().passCount += 1;
        TheRun().penWasUp = TheRun().penUp;
        JobResumePoint(2);
        Go(JR_STREAM_2D);
        return;
    }
    // The next contour has to start at the first depth again.
    TheRun().passCount = 0;
    RunJobMacro(MAKRO_AFTER_PU);
}

void KnifeAfterToolMacro()
{
    // The job takes over the new tool only in the pen lowering, so differing numbers here mean
    // that a knife has just been changed in and its direction is not yet known.
    if (IsCutPassSelected(TheSpindleTool().currentTool) && TheSpindleTool().currentTool != TheJobRun().jobTool)
        KnifeFromFourthAxis();
    Go(JR_2D_OFFSETS);
}

void PenLower()
{
    if (!StreamPenLowerBegins(STREAM_2D))
        return;
    const bool knife = IsCutPassSelected(TheJobRun().jobTool);
    // The knife is turned towards the coming cut before it goes down. This has to precede the
    // positioning below, which overwrites the last position the angle is taken from.
    if (knife) {
        SendLine("W10");
        SendLine("V7,U%ld", long(JobAngleHelper(TheRun().elemX - TheRun().lastX, TheRun().elemY - TheRun().lastY)));
    }
    // Later passes skip this call, while PenLift makes its own call with 2 before each repeat.
    if (TheRun().passCount == 0 && (!TheRun().resumedMove || JobResumePoint(3) != 1))
        JobResumePoint(1);
    const int32_t ww = Param(P_WW);
    // For these P_WW values the XY travel happens before the lowering. The last position then
    // equals the element's, so Move finds no distance left and sends no contour line for it.
    if ((ww == 1 || ww == 2 || ww == 4) && !TheRun().resumedMove &&
        (TheRun().elemX != TheRun().lastX || TheRun().elemY != TheRun().lastY) && ElementHasXY()) {
        SendRapidXY(TheRun().elemX, TheRun().elemY, TheRun().lastX, TheRun().lastY);
        TheRun().hasMoved = true;
        TheRun().lastX = TheRun().elemX;
        TheRun().lastY = TheRun().elemY;
    }
    TheRun().resumedMove = false;
    SetJobOutputBit(2, true);
    const int32_t tool = TheJobRun().jobTool;
    const int32_t length = ToolParam(P_WT1, tool);
    // Each pass adds one P_WZK1 step: with P_UZ and the macro offset at 0, P_ZAXDIS off, P_WT1 500
    // and P_WZK1 200, passes 0, 1 and 2 give 500, 700 and 900 before the tool length is applied.
    // P_ZAXDIS flips the sign of P_WT1 alone.
    int32_t z = Param(P_UZ) + MacroOffsetZ() + (Param(P_ZAXDIS) ? -length : length) +
                TheRun().passCount * ToolParam(P_WZK1, tool);
    z = ApplyJobToolLength(z);
    // The knife stops P_SCHNH short of its depth, and knifeUp tells KnifeMove to go the rest once
    // the direction is right. Other tools go to the surface by V3 and plunge from there with their
    // own set, V102 for tool 2.
    if (knife) {
        TheRun().knifeUp = true;
        SendLine("V3,Z%ld", long(ClampZToWorkArea(z - Param(P_SCHNH))));
    } else {
        SendLine("V3,Z%ld", long(ClampZToWorkArea(ApplyJobToolLength(Param(P_UZ) + MacroOffsetZ()))));
        SendLine("C08");
        SendLine("W10");
        SendLine("V%d,Z%ld", TheSpindleTool().currentTool + 100, long(ClampZToWorkArea(z)));
    }
    TheRun().lastZ = z;
    StreamAfterLowering(STREAM_2D, true);
}

void SendContourMove(int32_t dx, int32_t dy)
{
    const int set = TheSpindleTool().currentTool + 200;
    const bool prefix = TheRun().needSpeedPrefix;
    // Absolute lines name both axes, relative ones leave out an axis that stands still. Tool 4
    // moving 100 and then 50 in X sends "V204,x100" and then "x50". The caller has already ruled
    // out a move of zero length.
    if (!Param(P_REL)) {
        if (prefix)
            SendLine("V%d,X%ld,Y%ld", set, long(TheRun().elemX), long(TheRun().elemY));
        else
            SendLine("X%ld,Y%ld", long(TheRun().elemX), long(TheRun().elemY));
    } else if (dx == 0) {
        prefix ? SendLine("V%d,y%ld", set, long(dy)) : SendLine("y%ld", long(dy));
    } else if (dy == 0) {
        prefix ? SendLine("V%d,x%ld", set, long(dx)) : SendLine("x%ld", long(dx));
    } else {
        prefix ? SendLine("V%d,x%ld,y%ld", set, long(dx), long(dy))
               : SendLine("x%ld,y%ld", long(dx), long(dy));
    }
    TheRun().needSpeedPrefix = false;
}

// The knife turns with the contour: small turns are spread over the move,
// medium ones are made standing, large ones with the knife lifted.
void KnifeMove(int32_t dx, int32_t dy)
{
    const int set = TheSpindleTool().currentTool + 200;
    // Takes back exactly the P_SCHNH by which the knife was raised. The step is relative, so it
    // fits any cutting depth, and P_TOLB chooses between the tool's plunge set and V3.
    auto lower = [&] {
        if (Param(P_TOLB))
            SendLine("V%d,z%ld", TheSpindleTool().currentTool + 100, long(Param(P_SCHNH)));
        else
            SendLine("V3,z%ld", long(Param(P_SCHNH)));
        TheRun().knifeUp = false;
    };
    const int32_t angle = JobAngleHelper(dx, dy);
    switch (TheRun().cornerClass) {
    case 1:
        // The wait lets the previous move finish, so the knife turns at the corner itself.
        SendLine("W10");
        SendLine("V7,U%ld", long(angle));
        if (TheRun().knifeUp)
            lower();
        SendLine("V%d,X%ld,Y%ld", set, long(TheRun().elemX), long(TheRun().elemY));
        break;
    case 0:
        // A raised knife is turned before it enters the material; the move below then repeats the
        // same angle.
        if (TheRun().knifeUp) {
            SendLine("V7,U%ld", long(angle));
            lower();
        } else {
            // The turn is measured against the axis with the longer travel, Y on a tie.
            const int axis = std::abs(dx) <= std::abs(dy) ? 1 : 0;
            const double s = double(ScaleByAxisResolution(ToolParam(P_WV1, TheSpindleTool().currentTool), axis));
            const double d = double(ScaleByAxisResolution(std::abs(axis ? dy : dx), axis));
            // At least 1, because the turn is divided by it in the next steps.
            const double g = std::max<double>(1, double(ScaleByAxisResolution(Param(P_X4GS), 3)));
            const double turn = double(ScaleByAxisResolution(std::abs(angle), 3));
            const double r = g <= s ? turn * s / g : turn;
            if (r != 0 && std::fabs(r) < std::fabs(d)) {
                // r is the travel that passes while the knife turns. With a scaled turn of 10,
                // feed 40 and turning speed 20, r is 20; on a move of 100, k becomes 5, so the
                // turn is finished after a fifth of the way and the rest is cut at the final
                // angle.
                const int64_t k = int64_t(d / r);
                if (k != 0)
                    SendLine("V%d,X%ld,Y%ld,U%ld", set, long(TheRun().lastX + dx / k),
                             long(TheRun().lastY + dy / k), long(angle));
            }
        }
        if (TheRun().needSpeedPrefix)
            SendLine("V%d,X%ld,Y%ld,U%ld", set, long(TheRun().elemX), long(TheRun().elemY), long(angle));
        else
            SendLine("X%ld,Y%ld,U%ld", long(TheRun().elemX), long(TheRun().elemY), long(angle));
        break;
    default:
        // Here the lift goes through the pipeline's pen-lift steps instead of a short raise. The
        // last position stays untouched, so the element still has its distance when Move meets it
        // again with corner class 3.
        if (Param(P_AUSHEBPUPD)) {
            TheRun().penUp = true;
            TheRun().cornerClass = 3;
            Go(JR_2D_PEN_LIFT_MACRO);
            return;
        }
        SendLine("W10");
        // The raise and the later lowering cancel out, so lastZ needs no change; a knife that is
        // already up must not be raised twice.
        if (!TheRun().knifeUp) {
            SendLine("V3,z%ld", long(-Param(P_SCHNH)));
            TheRun().knifeUp = true;
        }
        SendLine("V7,U%ld", long(angle));
        lower();
        SendLine("V%d,X%ld,Y%ld", set, long(TheRun().elemX), long(TheRun().elemY));
        break;
    }
    TheRun().needSpeedPrefix = false;
    TheRun().lastX = TheRun().elemX;
    TheRun().lastY = TheRun().elemY;
    TheRun().linesSinceSync += 1;
    Go(JR_2D_FLOW);
}

void Move()
{
    StreamProbeShift();
    Go(JR_2D_FLOW);
    if (StreamRotaryMove())
        return;
    const bool position = ElementHasXY();
    const int32_t dx = TheRun().elemX - TheRun().lastX, dy = TheRun().elemY - TheRun().lastY;
    const bool moving = position && (dx != 0 || dy != 0);
    if (IsCutPassSelected(TheSpindleTool().currentTool)) {
        // The knife cannot turn with an arc the controller draws: the arc's
        // chords follow as moves of their own and are cut one by one. An
        // element without a position (the arc's end among them) moves nothing.
        if (TheRun().elemType == ELEM_ARC || !position)
            return;
        if (!TheRun().penUp && moving) {
            KnifeMove(dx, dy);
            return;
        }
        // Second half of the lift asked for by KnifeMove: the angle is sent while the pen is up,
        // and penUp is cleared so that the following steps treat the element as a cut again.
        if (TheRun().penUp && TheRun().cornerClass == 3) {
            if (Param(P_AUSHEBPUPD))
                SendLine("V7,U%ld", long(JobAngleHelper(dx, dy)));
            TheRun().penUp = false;
            TheRun().cornerClass = 4;
            Go(JR_2D_OFFSETS);
            return;
        }
        if (TheRun().penUp) {
            // The set follows the longer travel: 300 in X and 500 in Y uses V2, a tie uses V1.
            SendLine("V%d,X%ld,Y%ld", std::abs(dx) < std::abs(dy) ? 2 : 1, long(TheRun().elemX),
                     long(TheRun().elemY));
            TheRun().lastX = TheRun().elemX;
            TheRun().lastY = TheRun().elemY;
            TheRun().linesSinceSync += 1;
        }
        return;
    }
    if (TheRun().elemType == ELEM_ARC) {
        TheRun().hasMoved = true;
        Go(JR_2D_ARC);
        return;
    }
    // After travel with the pen up the tool's feed set is no longer in force, so the next contour
    // move has to name it again.
    if (TheRun().penUp && position) {
        SendRapidXY(TheRun().elemX, TheRun().elemY, TheRun().lastX, TheRun().lastY);
        TheRun().needSpeedPrefix = true;
    } else if (moving) {
        SendContourMove(dx, dy);
    }
    // An element without a position must not replace the reference point for the next distance.
    if (position) {
        TheRun().lastX = TheRun().elemX;
        TheRun().lastY = TheRun().elemY;
    }
    TheRun().linesSinceSync += 1;
    TheRun().hasMoved = true;
}

void Arc() { StreamArcLine(STREAM_2D); }

constexpr StreamOwnSteps kOwnSteps = {PenLift, PenLower, Move, Arc};

} // namespace

void StepStream2D(int32_t state)
{
    // This extra state belongs to the 2-D group alone, so it is tested before the shared pipeline;
    // a number that neither knows goes back to the preparation.
    if (state == JR_2D_KNIFE_AFTER_TOOL_MACRO)
        KnifeAfterToolMacro();
    else if (!StepStreamPipeline(STREAM_2D, state, kOwnSteps))
        Go(JR_PREPARE);
}
