// Streaming of the 3-D formats, G-code and keyword NC (states 300 to 311):
// every axis travels with the element; the fourth axis gets its own speed
// sets and the 3-D printer waits where axes reverse.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sequences/jobrun/JobRunStream.h"
#include "core/MachineState.h"
#include "core/Units.h"
#include "files/MacroFiles.h"
#include "job/JobModel.h"
#include "core/SpindleTool.h"

namespace {

int Sign(int32_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

void PenLift()
{
    if (!StreamPenLiftBegins(STREAM_3D))
        return;
    StreamPenLiftEnds(STREAM_3D);
    // An element that moves nothing still passes through the lift, but does not start the pen-up
    // macro.
    if (TheRun().elemType != ELEM_NO_MOVE)
        RunJobMacro(MAKRO_AFTER_PU);
}

// Neither an output bit nor a Z line is sent here, and the shared ending is called without power,
// unlike in the other two groups. The depth comes with the element's own move.
void PenLower()
{
    if (!StreamPenLowerBegins(STREAM_3D))
        return;
    SendLine("C08");
    SendLine("W10");
    StreamAfterLowering(STREAM_3D, false);
}

// Appends ",<axis><value>" for every moving axis.
void AppendAxes(char* line, size_t size, const int32_t d[4], const int32_t v[4])
{
    // The distances decide which axes appear, the values are what gets written. "V203" with
    // distances 100, 0, -50, 0 and targets 1100, 200, 950, 0 becomes "V203,X1100,Z950".
    static const char names[4] = {'X', 'Y', 'Z', 'U'};
    for (int a = 0; a < 4; ++a) {
        if (d[a] == 0)
            continue;
        // Each axis is written behind the text so far, with the remaining size as the limit, so
        // the line cannot run past its buffer.
        const size_t used = std::strlen(line);
        std::snprintf(line + used, size - used, ",%c%ld", names[a], long(v[a]));
    }
}

// The 3-D printer waits for the axes to stand where they reverse or hand over.
bool PrinterNeedsWait(const int32_t p[4], const int32_t n[4], int32_t aZ)
{
    // p holds the signs of the previous move and n those of the new one, in the order X, Y, Z, U;
    // zero means that the axis stands. This first case is the fourth axis turning back.
    if (p[3] && n[3] && p[3] != n[3])
        return true;
    // A reversal of Z counts only from a travel of 51 on, so smaller steps do not stop the print.
    if (p[2] && n[2] && p[2] != n[2] && aZ >= 51)
        return true;
    // The remaining cases are hand-overs from one axis to another. A pure Z move, p = 0, 0, 1, 0,
    // followed by a pure X move, n = 1, 0, 0, 0, passes this test and the next and waits by the
    // third.
    if (!p[0] && !p[1] && !p[2] && p[3] && !n[0] && !n[1] && !n[3] && n[2])
        return true;
    if (p[2] && !p[3] && n[3] && !n[2])
        return true;
    if (!p[0] && !p[1] && p[2] && (n[0] || n[1]) && !n[2])
        return true;
    if ((p[0] || p[1]) && !p[2] && !n[0] && !n[1] && n[2])
        return true;
    return false;
}

int32_t RotaryFeed()
{
    // The radius is the distance of the last Z from the surface height, both taken without their
    // signs.
    const double r = std::fabs(std::fabs(double(TheRun().lastZ)) -
                               std::fabs(double(Param(P_UZ) + MacroOffsetZ())));
    const int64_t c = int64_t(2 * r * M_PI);
    // Time for one turn at the current path feed. A radius of 1000 gives a circumference of 6283;
    // at feed 100 that takes 62.83, and 360000 divided by it gives 5729. A radius of zero uses 0.1
    // instead, which gives a very high speed that the limit below cuts down. The caller makes sure
    // that lastFeed is not zero.
    const double t = c == 0 ? 0.1 : double(c) / TheRun().lastFeed;
    int64_t speed = int64_t(360000 / t);
    return int32_t(std::min<int64_t>(speed, Param(P_X4GE)));
}

void SendZOnly(int32_t dz)
{
    // With P_GI at 1 the sign of dz picks the tool's set, for tool 2 V302 at -50 and V102 at 50,
    // and the target is absolute. Otherwise the normal feed set carries a relative step.
    if (Param(P_GI) != 1)
        SendLine("V%d,z%ld", TheSpindleTool().currentTool + 200, long(dz));
    else
        SendLine("V%d,Z%ld", TheSpindleTool().currentTool + (dz < 1 ? 300 : 100), long(TheRun().elemZ));
}

void FeedWithFourthAxis(const int32_t d[4], const int32_t a[4])
{
    // The old signs have to be saved before the new ones replace them, because the waits below
    // compare the two moves.
    std::copy(TheRun().axisSign, TheRun().axisSign + 4, TheRun().previousAxisSign);
    for (int i = 0; i < 4; ++i)
        TheRun().axisSign[i] = Sign(d[i]);
    const int32_t* p = TheRun().previousAxisSign;
    const int32_t* n = TheRun().axisSign;
    // With this parameter the run waits when a move of the fourth axis alone begins after one
    // without it, and when such a move is followed by one without it.
    if (Param(P_X4ANSCH)) {
        if (!p[3] && n[3] && !n[0] && !n[1] && !n[2])
            SendLine("W10");
        if (p[3] && !n[3] && !p[0] && !p[1] && !p[2])
            SendLine("W10");
    }
    if (TheMachineState().printMode3D && PrinterNeedsWait(p, n, a[2]))
        SendLine("W10");

    const int32_t v[4] = {TheRun().elemX, TheRun().elemY, TheRun().elemZ, TheRun().elemU};
    char line[160] = {};
    // The surface speed can only be worked out from a known path feed, so without one the fourth
    // axis falls back to its own set.
    const bool rotaryFeed = (Param(P_X4PROG) == 3 || Param(P_X4PROG) == 4) && TheRun().lastFeed != 0 &&
                            Param(P_ZAXDIS);
    if (!a[0] && !a[1] && !a[3]) {
        SendZOnly(d[2]);
    } else if (!a[0] && !a[1]) {
        if (rotaryFeed) {
            const int32_t speed = RotaryFeed();
            // The G8 line goes out only when the worked-out speed has changed.
            if (speed != TheRun().lastFeed4) {
                SendLine("G8,%ld", long(speed));
                TheRun().lastFeed4 = speed;
            }
            d[2] ? SendLine("V8,Z%ld,U%ld", long(v[2]), long(v[3])) : SendLine("V8,U%ld", long(v[3]));
        } else {
            // Clearing feedU after sending keeps G9 from being repeated until an element brings a
            // new speed.
            if (TheRun().feedU != 0) {
                SendLine("G9,%ld", long(TheRun().feedU));
                TheRun().feedU = 0;
            }
            d[2] ? SendLine("V9,Z%ld,U%ld", long(v[2]), long(v[3])) : SendLine("V9,U%ld", long(v[3]));
        }
    } else {
        // Once X or Y moves too, all axes share one line: under set 8 if the fourth axis turns at
        // the worked-out speed, otherwise under the tool's feed set.
        if (a[3] && rotaryFeed) {
            const int32_t speed = RotaryFeed();
            if (speed != TheRun().lastFeed4) {
                SendLine("G8,%ld", long(speed));
                TheRun().lastFeed4 = speed;
            }
            std::snprintf(line, sizeof line, "V8");
        } else {
            std::snprintf(line, sizeof line, "V%d", TheSpindleTool().currentTool + 200);
        }
        AppendAxes(line, sizeof line, d, v);
        if (std::strlen(line) >= 6)
            SendLine("%s", line);
    }
    // The lines above may have left another set in force, so the next plain feed move names its
    // own again.
    TheRun().needSpeedPrefix = true;
}

void FeedMove(int32_t dx, int32_t dy, int32_t dz)
{
    if (!dx && !dy && !dz)
        return;
    const bool axes = TheRun().elemType == ELEM_MOVE_AXES;
    const bool xyMove = dx || dy;
    const int set = TheSpindleTool().currentTool + 200;
    const bool gi = Param(P_GI) == 1;
    const long x = TheRun().elemX, y = TheRun().elemY, z = TheRun().elemZ;
    if (TheRun().needSpeedPrefix) {
        TheRun().needSpeedPrefix = false;
        // A move of Z alone uses the tool's lift or plunge set, so the prefix stays due for the
        // next XY move.
        if (axes && dz && gi && !xyMove) {
            SendLine("V%d,Z%ld", TheSpindleTool().currentTool + (dz < 1 ? 300 : 100), z);
            TheRun().needSpeedPrefix = true;
        } else if (Param(P_REL)) {
            if (!axes || dz == 0)
                SendLine("V%d,x%ld,y%ld", set, long(dx), long(dy));
            else
                SendLine("V%d,x%ld,y%ld,z%ld", set, long(dx), long(dy), long(dz));
        } else if (axes && dz) {
            SendLine("V%d,X%ld,Y%ld,Z%ld", set, x, y, z);
        } else {
            SendLine("V%d,X%ld,Y%ld", set, x, y);
        }
        return;
    }
    // The same choice while the feed set is in force: XY moves go bare, but a Z-only move breaks
    // the chain and makes the prefix due again.
    if (axes && dz && gi && !xyMove) {
        SendLine("V%d,Z%ld", TheSpindleTool().currentTool + (dz < 1 ? 300 : 100), z);
        TheRun().needSpeedPrefix = true;
    } else if (Param(P_REL)) {
        if (!axes || dz == 0)
            SendLine("x%ld,y%ld", long(dx), long(dy));
        else
            SendLine("x%ld,y%ld,z%ld", long(dx), long(dy), long(dz));
    } else if (axes && dz) {
        SendLine("X%ld,Y%ld,Z%ld", x, y, z);
    } else {
        SendLine("X%ld,Y%ld", x, y);
    }
}

void RapidWithFourthAxis(const int32_t d[4], const int32_t a[4])
{
    const int32_t v[4] = {TheRun().elemX, TheRun().elemY, TheRun().elemZ, TheRun().elemU};
    // The combined move is taken apart: a negative dz goes before the XY travel and a positive one
    // after it, and the fourth axis turns in between with a wait on both sides.
    if (Param(P_NO3DATG0)) {
        if (d[2] < 0)
            SendLine("V3,Z%ld", long(v[2]));
        if (d[3]) {
            SendLine("W10");
            SendLine("V7,U%ld", long(v[3]));
            SendLine("W10");
        }
        SendLine("V%d,X%ld,Y%ld", a[0] <= a[1] ? 2 : 1, long(v[0]), long(v[1]));
        if (d[2] >= 1)
            SendLine("V3,Z%ld", long(v[2]));
        return;
    }
    char line[160] = {};
    // The axis with the longest travel names the set, the earlier axis winning a tie: 300, 500,
    // 100, 0 starts the line with V2. The fourth axis gets V7 and a wait before it.
    if (a[0] >= a[1] && a[0] >= a[2] && a[0] >= a[3] && a[0])
        std::snprintf(line, sizeof line, "V1");
    else if (a[1] >= a[2] && a[1] >= a[3] && a[1])
        std::snprintf(line, sizeof line, "V2");
    else if (a[2] >= a[3] && a[2])
        std::snprintf(line, sizeof line, "V3");
    else {
        SendLine("W10");
        std::snprintf(line, sizeof line, "V7");
    }
    AppendAxes(line, sizeof line, d, v);
    // If nothing moves, the line is still the bare "V7" and is not sent.
    if (std::strlen(line) > 5)
        SendLine("%s", line);
    if (d[3])
        SendLine("W10");
}

void Move()
{
    Go(JR_3D_FLOW);
    // The probe left Z at its lift height, so the distance has to be measured from there and not
    // from the height before the probing.
    if (StreamProbeShift())
        TheRun().lastZ = TheMakro().probeLiftZ;
    if (TheRun().elemType == ELEM_ARC) {
        TheRun().hasMoved = true;
        Go(JR_3D_ARC);
        return;
    }
    if (!ElementHasXYZ())
        return;
    // Clamped before the distances are taken, so that lastZ later matches the height really sent.
    TheRun().elemZ = ClampZToWorkArea(TheRun().elemZ);
    const int32_t d[4] = {TheRun().elemX - TheRun().lastX, TheRun().elemY - TheRun().lastY,
                          TheRun().elemZ - TheRun().lastZ, TheRun().elemU - TheRun().lastU};
    const int32_t a[4] = {std::abs(d[0]), std::abs(d[1]), std::abs(d[2]), std::abs(d[3])};
    const bool axes = TheRun().elemType == ELEM_MOVE_AXES;
    // Elements of other types carry no fourth-axis travel, so they take the plain branches even on
    // a machine that has the axis.
    const bool fourth = axes && TheMachineState().has4thAxis;
    if (!TheRun().penUp) {
        if (fourth)
            FeedWithFourthAxis(d, a);
        else
            FeedMove(d[0], d[1], axes ? d[2] : 0);
    } else {
        if (fourth) {
            RapidWithFourthAxis(d, a);
        } else if (!axes) {
            SendRapidXY(TheRun().elemX, TheRun().elemY, TheRun().lastX, TheRun().lastY);
        } else if (Param(P_NO3DATG0)) {
            // Same order as with the fourth axis: negative dz before the XY travel, positive dz
            // after it.
            if (d[2] < 0)
                SendLine("V3,Z%ld", long(TheRun().elemZ));
            SendRapidXY(TheRun().elemX, TheRun().elemY, TheRun().lastX, TheRun().lastY);
            if (d[2] > 0)
                SendLine("V3,Z%ld", long(TheRun().elemZ));
        } else {
            // Z names the set only when it travels further than both X and Y; equal X and Y travel
            // gives V2.
            const int set = (a[2] > a[0] && a[2] > a[1]) ? 3 : a[0] <= a[1] ? 2 : 1;
            SendLine("V%d,X%ld,Y%ld,Z%ld", set, long(TheRun().elemX), long(TheRun().elemY),
                     long(TheRun().elemZ));
        }
        TheRun().needSpeedPrefix = true;
    }
    TheRun().lastX = TheRun().elemX;
    TheRun().lastY = TheRun().elemY;
    // An element without all axes leaves lastZ and lastU alone, so the next full move still covers
    // the whole difference.
    if (axes) {
        TheRun().lastZ = TheRun().elemZ;
        TheRun().lastU = TheRun().elemU;
    }
    TheRun().linesSinceSync += 1;
    TheRun().hasMoved = true;
}

void Arc()
{
    const int set = TheSpindleTool().currentTool + 200;
    const long x = TheRun().elemX, y = TheRun().elemY, z = TheRun().elemZ, p = TheRun().elemU;
    if (p != 0) {
        // A value of -1 marks the axis that is not part of the arc's plane: Z for XY, X for YZ,
        // and otherwise the arc lies in XZ. For tool 2, x 100, y 0, z -1 and p 90000 give
        // "K202,x100,y0,p90000".
        if (z == -1) {
            if (x || y)
                SendLine("K%d,x%ld,y%ld,p%ld", set, x, y, p);
        } else if (x == -1) {
            if (z || y)
                SendLine("K%d,y%ld,z%ld,p%ld", set, y, z, p);
        } else if (z || x) {
            SendLine("K%d,x%ld,z%ld,p%ld", set, x, z, p);
        }
        TheRun().linesSinceSync += 1;
    }
    // Runs even when no K line was sent. The arc's line elements would otherwise follow as
    // straight moves, and passing over them brings the last position to the end of the arc.
    StreamSkipArcLines(STREAM_3D);
}

constexpr StreamOwnSteps kOwnSteps = {PenLift, PenLower, Move, Arc};

} // namespace

void StepStream3D(int32_t state)
{
    // None of the 3-D group's states lies outside the shared pipeline, so any other number
    // restarts the preparation.
    if (!StepStreamPipeline(STREAM_3D, state, kOwnSteps))
        Go(JR_PREPARE);
}
