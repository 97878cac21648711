// Streaming of the HP-GL formats with Z words (states 200 to 211): Z comes
// with the moves, contour moves are relative and carry a path speed that the
// slowest axis allows.
#include <cstdlib>

#include "JobRunStream.h"
#include "core/Units.h"
#include "files/MacroFiles.h"
#include "job/JobModel.h"

namespace {

// Acts only when the pen goes from down to up. penWasUp stays as it is here, because PenLower()
// compares it for the same element in state 208 and updates it there.
void PenLift()
{
    // The next state is set before the edge test, so an element without a pen change moves on too.
    Go(204);
    if (!(g_Run.penUp && !g_Run.penWasUp))
        return;
    SetJobOutputBit(-3, true);
    SetJobOutputBit(-2, false);
    SetJobOutputBit(4, true);
    if (!Param(P_ZAXDIS) && !Param(P_OVRALL))
        SendLine("C10");
    SendLine("W10");
    if (Param(P_WZO))
        SendLine("I234");
    if (Param(P_WNH))
        SendLine("W%d", Param(P_WNH));
    // Makes the next contour line in Move() carry its G and V words again. The travel in between
    // used set 41, so a bare x,y line must not follow it even at an equal speed.
    g_Run.needSpeedPrefix = true;
    SetJobOutputBit(-4, true);
    RunJobMacro(MAKRO_AFTER_PU);
}

// The tool is taken over for each element, the lowering itself runs only when the pen goes from up
// to down. Both paths bring penWasUp up to date, which readies the edge test for the next element.
void PenLower()
{
    StreamTakeOverTool(STREAM_25D);
    Go(209);
    if (!(!g_Run.penUp && g_Run.penWasUp)) {
        g_Run.penWasUp = g_Run.penUp;
        return;
    }
    SetJobOutputBit(2, true);
    SendLine("C08");
    SendLine("W10");
    StreamAfterLowering(STREAM_25D, true);
    g_Run.penWasUp = g_Run.penUp;
}

// Sends one element: travel in absolute coordinates, contour moves as differences from the last
// position. The last position must therefore follow each line sent, or the next difference would
// be off.
void Move()
{
    Go(211);
    // Shifts the Z by the change of the zero point and clears the mark, so it happens once. With
    // an old zero of 5000, a new one of 5200 and an elemZ of 4000, the element goes to 4200.
    if (g_ProbePreviousZeroZ != 0) {
        g_Run.elemZ = g_Run.elemZ - g_ProbePreviousZeroZ + Param(P_UZ);
        g_ProbePreviousZeroZ = 0;
    }
    const bool position = ElementHasXY();
    // With the rotary in use the Y value becomes a fourth-axis position: elemY 12000, P_UY 10000
    // and P_X4U 500 give U2500. No Z is sent on this path.
    if (IsRotaryInUse() && g_Run.elemType != ELEM_ARC) {
        const int32_t dx = g_Run.elemX - g_Run.lastX, dy = g_Run.elemY - g_Run.lastY;
        const int32_t u = g_Run.elemY - Param(P_UY) + Param(P_X4U);
        if (!g_Run.penUp && position && (dx || dy))
            SendLine("V%d,X%ld,U%ld", g_CurrentTool + 200, long(g_Run.elemX), long(u));
        else if (g_Run.penUp && position)
            SendLine("V%d,X%ld,U%ld", std::abs(dx) < std::abs(dy) ? 7 : 1, long(g_Run.elemX), long(u));
        if (position) {
            g_Run.lastX = g_Run.elemX;
            g_Run.lastY = g_Run.elemY;
        }
        g_Run.linesSinceSync += 1;
        return;
    }
    // Arcs leave before the Z handling below, because Arc() sends their elemZ as the p word and it
    // must not be clamped like a height.
    if (g_Run.elemType == ELEM_ARC) {
        g_Run.hasMoved = true;
        Go(210);
        return;
    }
    const int32_t format = Param(P_SP);
    const int32_t safe = ApplyJobToolLength(Param(P_UZ) + MacroOffsetZ());
    // Splits a travel towards larger Z: first Z alone, up to the smaller of safe and elemZ, then
    // the rest with the move. From lastZ 1000 to elemZ 8000 with safe at 5000, Z5000 goes out
    // first and dz is then 3000.
    if (g_Run.elemZ > g_Run.lastZ && safe > g_Run.lastZ && (format == 4 || format == 5) &&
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
    // Clamped before dz is formed, so that lastZ and the relative Z words describe the height
    // really sent.
    g_Run.elemZ = ClampZToWorkArea(g_Run.elemZ);
    const int32_t dx = g_Run.elemX - g_Run.lastX, dy = g_Run.elemY - g_Run.lastY;
    const int32_t dz = g_Run.elemZ - g_Run.lastZ;
    const bool axes = g_Run.elemType == ELEM_MOVE_AXES;

    // An element with Z alone: set 3 while the pen is up, set 41 at feedZ while it is down. lastX
    // and lastY stay as they are.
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
        // A plain move passes 0 for Z, so its height has no part in the speed.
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
        // A speed change or a fresh lowering needs the long form. With tool 3 and speed 2000 that
        // is G203,2000 and V203,x100,y0; a following move at the same speed is just x100,y50.
        if (v != g_Run.lastFeed || g_Run.needSpeedPrefix) {
            const int set = g_CurrentTool + 200;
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

// The x and y words are the element's own values, not differences as in Move(). Skipping the arc's
// line elements afterwards leaves the last position at its end, where the next relative move
// starts.
void Arc()
{
    const int32_t v = std::min(g_Run.feedX, g_Run.feedY);
    if (v != g_Run.lastFeed) {
        SendLine("G%d,%ld", g_CurrentTool + 200, long(v));
        g_Run.lastFeed = v;
    }
    SendLine("K%d,x%ld,y%ld,p%ld", g_CurrentTool + 200, long(g_Run.elemX), long(g_Run.elemY),
             long(g_Run.elemZ));
    g_Run.linesSinceSync += 1;
    StreamSkipArcLines(STREAM_25D);
}

} // namespace

// Runs one pipeline step per call; the step picks its successor through Go(). State 210 is entered
// only from Move() for an arc, other elements go from 209 straight to 211.
void StepStream25D(int32_t state)
{
    switch (state) {
    case 200: StreamFetch(STREAM_25D); break;
    case 201: StreamElement(STREAM_25D); break;
    case 202: StreamPenLiftMacro(STREAM_25D); break;
    case 203: PenLift(); break;
    case 204: StreamToolChangeMacro(STREAM_25D); break;
    case 205: StreamToolDecision(STREAM_25D); break;
    case 206: StreamToolMacro(STREAM_25D); break;
    case 207: StreamOffsets(STREAM_25D); break;
    case 208: PenLower(); break;
    case 209: Move(); break;
    case 210: Arc(); break;
    case 211: StreamFlowCheck(STREAM_25D); break;
    default: Go(0); break;
    }
}
