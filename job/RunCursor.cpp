/*
 * Walks the loaded job's element list and turns one element per call into integer values for the
 * job run. NextJobElement2D and NextJobElement3D both fetch through NextWalkElement, which is
 * given AtHand2D or AtHand3D to filter the list, then convert the element and finish with Advance.
 * Their place, scales, copy indices and step-halt flag live in the shared TheRunCursor(), while
 * the 3-D walk also accumulates its position and coordinate mode in ThreadJob(). BeginJobRun has
 * to come before a 3-D walk, because incremental moves add to the position it sets. When the list
 * ends, the cursor goes back to the head of the job and the subprogram walk is reset.
 */
#include "RunCursor.h"
#include "ProgramRoot.h"
#include "ImportContext.h"

#include "JobImport.h"
#include "JobLoader.h"
#include "ZeroPoints.h"
#include "core/ConnectionStatus.h"
#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Units.h"

JobRunCursor& TheRunCursor()
{
    return ProgramRoot::Current().Part<JobRunCursor>();
}

namespace {
int32_t Rha(double v) { return static_cast<int32_t>(RoundHalfAway(v)); }

bool IsMove(uint32_t type) { return type == ELEM_MOVE_XY || type == ELEM_MOVE_AXES; }
bool IsArcRecord(uint32_t type) { return type == ELEM_ARC || type == ELEM_ARC_END; }

// A job still being read is fed on when the main list runs dry.
void Refill()
{
    // Inside a subprogram a null cursor marks the end of its body, not a lack of input, so reading
    // on is limited to depth 0.
    if (!TheRunCursor().cursor && !CurrentImport().importEndOfInput && ThreadJob().subprogramDepth == 0)
        ContinueImport();
}

// Keeps a history of two handed-out elements: `last` serves the closing zero move of the 2-D walk,
// and `previous` is what JobResumePoint(1) remembers.
void Advance(JobElement* e)
{
    TheRunCursor().previous = TheRunCursor().last;
    TheRunCursor().last = e;
    TheRunCursor().cursor = e->next;
}

// Rewinds for another pass and returns false, which NextWalkElement passes on as the caller's
// answer.
bool EndOfJob()
{
    TheRunCursor().cursor = JobList;
    TheRunCursor().stepHaltPending = false;
    ResetSubprogramWalk();
    ThreadJob().recordingSubprogram = 0;
    return false;
}

// Limits a target to the P_ABN.. to P_ABM.. range of its axis. Without a referenced and homed
// machine, a live link and P_MBC set, the values pass unchanged.
void ClampToWorkArea(int32_t& x, int32_t& y, int32_t& z)
{
    if (!TheMachineState().machineReferenced || TheConnectionStatus().linkOffline || !TheMachineState().homingCompleted || Param(P_MBC) == 0)
        return;
    auto clamp = [](int32_t& v, int32_t lo, int32_t hi) {
        if (v > hi)
            v = hi;
        else if (v < lo)
            v = lo;
    };
    clamp(x, Param(P_ABNX), Param(P_ABMX));
    clamp(y, Param(P_ABNY), Param(P_ABMY));
    clamp(z, Param(P_ABNZ), Param(P_ABMZ));
}

// The synthetic halt of single-step mode: it carries the tool and line of the
// element that follows it, which stays at hand.
bool StepHalt(const JobElement* e, int32_t& kind, int32_t& x, int32_t& y, int32_t& z,
              int32_t& tool, int32_t& line)
{
    if (!TheRunCursor().singleStep || !TheRunCursor().stepHaltPending)
        return false;
    // Cleared before returning, and the cursor is not moved, so the next call hands out `e` itself
    // instead of halting again.
    TheRunCursor().stepHaltPending = false;
    kind = ELEM_HALT;
    x = y = z = 0;
    tool = e->tool;
    line = e->sourceLine;
    return true;
}

// Values common to both cursors for the kinds that are not moves.
void DispatchOther(const JobElement* e, int32_t& kind, int32_t& x, int32_t& y, int32_t& z,
                   bool& penUp)
{
    // Only macros and arc ends write `penUp`; for the other kinds the caller's value stays as it
    // was.
    kind = int32_t(e->type());
    switch (e->type()) {
    case ELEM_MACRO:
        x = TruncToInt32(e->x);
        y = z = 0;
        penUp = e->penUp();
        break;
    case ELEM_FEED:
        // The three feed values are scaled by 1000 before rounding, so 1.5 is handed out as 1500.
        x = Rha(e->x * 1000);
        y = Rha(e->y * 1000);
        z = Rha(e->z * 1000);
        break;
    case ELEM_ARC_END:
        x = y = z = 0;
        penUp = e->penUp();
        break;
    default:
        x = TruncToInt32(e->x);
        y = z = 0;
        break;
    }
}

// Hands the sweep out in millionths of the unit of `u`; the bias added first equals half of one
// such step.
int32_t ArcSweep(const JobElement* e) { return Rha((e->u + 0.0000005) * 1000000.0); }

// 3-D position update of a move with axis set m, in `job`'s walk; `perAxis`:
// the coordinate mode is kept per axis (PRELLO).
void UpdateWalkPosition(JobModel& job, const JobElement* e, bool perAxis)
{
    const uint32_t m = e->axes();
    // Only the axes the move names are decoded.
    const JobCoord* const v[4] = {&e->x, &e->y, &e->z, &e->u};
    const int32_t bits[3] = {COORD_INCR_X, COORD_INCR_Y, COORD_INCR_Z};
    for (int a = 0; a < 4; ++a) {
        // Bit 0 to 3 of the mask stand for X, Y, Z and U. An axis that the move does not name
        // keeps its earlier position.
        if (!(m & (1u << a)))
            continue;
        // U follows the common mode even when `perAxis` is set, as the mode bits cover just X, Y
        // and Z.
        bool incremental = !job.coordinatesAbsolute;
        if (perAxis && a < 3)
            incremental = (job.incrementalAxes & bits[a]) != 0;
        const double value = *v[a];
        // From position 1000, a value of 250 gives 1250 when incremental and 250 when absolute.
        // The fraction is dropped at each move, so it does not carry into the next one.
        job.walkPosition[a] = incremental ? TruncToInt32(job.walkPosition[a] + value) : TruncToInt32(value);
    }
}

void UpdateWalkPosition(const JobElement* e) { UpdateWalkPosition(ThreadJob(), e, Param(P_PRELLO) != 0); }

// The element's x is stored in two readings: as a flag, where exactly 1 means absolute for the
// axes together, and as a bit mask of incremental axes. UpdateWalkPosition picks one of them by
// its `perAxis` argument.
void ApplyCoordMode(const JobElement* e)
{
    ThreadJob().coordinatesAbsolute = e->x == 1.0;
    ThreadJob().incrementalAxes = TruncToInt32(e->x);
}

// The 2-D element at hand: disabled tools passed over, refilled when dry.
JobElement* AtHand2D()
{
    for (;;) {
        Refill();
        JobElement* e = TheRunCursor().cursor;
        if (!e || IsJobToolEnabled(e->tool))
            return e;
        // Moved directly rather than through Advance, so `last` and `previous` hold only elements
        // that were handed out.
        TheRunCursor().cursor = e->next;
    }
}

// The 3-D element at hand: subprogram calls followed, coordinate modes taken,
// and what an element of a disabled tool still changes applied. Calls of a
// disabled tool are passed over like every other element of that tool.
JobElement* AtHand3D()
{
    for (;;) {
        Refill();
        JobElement* e = TheRunCursor().cursor;
        // At depth above 0 the end of the list is the end of a subprogram body, and the walk goes
        // on where LeaveSubprogram says.
        if (!e) {
            if (ThreadJob().subprogramDepth <= 0)
                return nullptr;
            TheRunCursor().cursor = LeaveSubprogram();
            continue;
        }
        const bool enabled = IsJobToolEnabled(e->tool);
        switch (e->type()) {
        case ELEM_CALL_SUB:
            if (enabled) {
                bool overflow = false;
                JobElement* head = EnterSubprogram(e, overflow);
                if (overflow) {
                    // Subprograms calling themselves: the job ends here.
                    ReportSubprogramNesting(e);
                    // Null reads as the end of the job to NextWalkElement, whose EndOfJob call
                    // then resets the subprogram walk.
                    return nullptr;
                }
                TheRunCursor().cursor = head;  // null: an empty subprogram, left at once
                continue;
            }
            break;
        // Taken for disabled tools too, since later moves depend on it. A step halt can bring the
        // same element here twice; setting the mode again changes nothing.
        case ELEM_COORD_MODE:
            ApplyCoordMode(e);
            break;
        case ELEM_ZERO_POINT:
            if (!enabled)
                SwitchZeroPointByElement(e->tool, false);
            break;
        // An enabled move is left to NextJobElement3D. Adding it here as well would count an
        // incremental distance twice, and once more after a step halt.
        case ELEM_MOVE_AXES:
            if (!enabled)
                UpdateWalkPosition(e);
            break;
        default:
            break;
        }
        if (enabled)
            return e;
        TheRunCursor().cursor = e->next;
    }
}

bool InToolChangerZone(int32_t x, int32_t y, int32_t z)
{
    const int32_t xa = Param(P_WWCXA), ya = Param(P_WWCYA), za = Param(P_WWCZA);
    const int32_t xp = Param(P_WWCXP), yp = Param(P_WWCYP), zp = Param(P_WWCZP);
    // Mode 1 means below the limit and 2 above it; other modes do not restrict the axis. With xa =
    // 1, xp = 5000 and ya = 0, a position of x = 4000 is inside for any y.
    auto side = [](int32_t mode, int32_t v, int32_t p) {
        return mode == 1 ? v < p : mode == 2 ? v > p : true;
    };
    // At least one of the X and Y modes must be set, otherwise both sides would hold and the whole
    // table would count as the zone.
    const bool xy = (xa != 0 || ya != 0) && side(xa, x, xp) && side(ya, y, yp);
    const bool zz = (za == 1 && z < zp) || (za == 2 && z > zp);
    return xy || zz;
}

// Compares in steps of 10 by integer division: 1234 and 1239 both give 123 and match, 1240 does
// not. A point at 0/0 is never matched.
bool AtPoint10um(int32_t x, int32_t y, int32_t px, int32_t py)
{
    return px + py != 0 && x / 10 == px / 10 && y / 10 == py / 10;
}

bool AtForbiddenStart(int32_t x, int32_t y, int32_t z)
{
    if (InToolChangerZone(x, y, z))
        return true;
    if (TheMachineState().hasLengthSensor && AtPoint10um(x, y, Param(P_WLENX), Param(P_WLENY)))
        return true;
    // Relies on the ten X and the ten Y parameters following one another in the parameter table;
    // the Z height plays no part.
    if (TheMachineStatus().atcAvailable)
        for (int i = 0; i < 10; ++i)
            if (AtPoint10um(x, y, Param(P_WWX1 + i), Param(P_WWY1 + i)))
                return true;
    return false;
}
// The head both walks share: the next element to hand out, arcs the firmware
// cannot take passed over. Null when the answer is already made (`answer`):
// the end of the job, or the single-step halt.
JobElement* NextWalkElement(JobElement* (*atHand)(), int32_t& kind, int32_t& x, int32_t& y,
                            int32_t& z, int32_t& tool, int32_t& line, bool& answer)
{
    for (;;) {
        JobElement* e = atHand();
        if (!e) {
            answer = EndOfJob();
            return nullptr;
        }
        if (StepHalt(e, kind, x, y, z, tool, line)) {
            answer = true;
            return nullptr;
        }
        if (IsArcRecord(e->type()) && !JobArcsAllowed()) {
            TheRunCursor().cursor = e->next;
            continue;
        }
        tool = e->tool;
        line = e->sourceLine;
        return e;
    }
}

} // namespace

bool IsJobToolEnabled(int32_t tool)
{
    if (tool <= 0)
        return true;
    // Beyond the machine's own count, the limit of 30 bounds the parameter index below: tool 3
    // reads P_WA1 + 2, tool 30 reads P_WA1 + 29.
    if (tool > TheMachineState().toolCount || tool > 30)
        return false;
    return Param(P_WA1 + tool - 1) != 0;
}

bool MacroOffsetIsZero()
{
    return TheRunCursor().macroOffset[0] == 0 && TheRunCursor().macroOffset[1] == 0 && TheRunCursor().macroOffset[2] == 0 &&
           TheRunCursor().macroOffset[3] == 0;
}

// Unequal X and Y scales would turn a circle into an ellipse, so they rule arcs out. The exact
// comparison works because SetJobScaleXY stores one value in both. NextWalkElement asks per arc
// record, so a change takes effect in the middle of a job.
bool JobArcsAllowed()
{
    return TheMachineStatus().controllerFirmwareVersion >= 13000 && TheRunCursor().scaleX == TheRunCursor().scaleY &&
           MacroOffsetIsZero() && Param(P_WTAST) == 0;
}

void RewindJobCursor() { TheRunCursor().cursor = JobList; }

void PlaceJobCursor(JobElement* e) { TheRunCursor().cursor = e; }

void SetJobSingleStep(bool on) { TheRunCursor().singleStep = on; }

void SetJobScaleXY(double scale) { TheRunCursor().scaleX = TheRunCursor().scaleY = scale; }

void SetMacroOffset(int axis, int32_t micrometres) { TheRunCursor().macroOffset[axis] = micrometres; }

void ClearMacroOffsets()
{
    for (int32_t& o : TheRunCursor().macroOffset)
        o = 0;
}

void SetJobCopy(int32_t column, int32_t row)
{
    TheRunCursor().copyIndexX = column;
    TheRunCursor().copyIndexY = row;
}

// With 3 columns and 2 rows, column 2 of row 0 is followed by column 0 of row 1; after column 2 of
// row 1 the row becomes 2 and the result is false.
bool NextJobCopy(int32_t columns, int32_t rows)
{
    JobRunCursor& c = TheRunCursor();
    c.copyIndexX += 1;
    if (c.copyIndexX >= columns) {
        c.copyIndexX = 0;
        c.copyIndexY += 1;
    }
    return c.copyIndexY < rows;
}

int32_t GetJobRecordCount() { return ThreadJob().elementCount; }

void SaveJobCursor() { TheRunCursor().saved = TheRunCursor().cursor; }

// There is one slot and it is emptied here, so a second restore without a new save leaves the
// cursor null.
void RestoreJobCursor()
{
    TheRunCursor().cursor = TheRunCursor().saved;
    TheRunCursor().saved = nullptr;
}

int32_t JobResumePoint(int32_t op)
{
    switch (op) {
    case 0:
        TheRunCursor().resumeElement = nullptr;
        break;
    case 1:
        TheRunCursor().resumeElement = TheRunCursor().previous;
        break;
    case 2:
        // With nothing remembered the cursor stays where it is. The remembered element is kept, so
        // stepping back can be repeated.
        if (TheRunCursor().resumeElement)
            TheRunCursor().cursor = TheRunCursor().resumeElement;
        break;
    case 3:
        // Returns early so that the query does not overwrite the operation it reports.
        return TheRunCursor().resumeLastOp;
    default:
        break;
    }
    TheRunCursor().resumeLastOp = op;
    return op;
}

bool NextJobElement2D(int32_t& kind, int32_t& x, int32_t& y, int32_t& z, bool& penUp,
                      int32_t& tool, int32_t& line)
{
    const double f = DataUnitsPerMm();
    bool answer = false;
    JobElement* e = NextWalkElement(AtHand2D, kind, x, y, z, tool, line, answer);
    if (!e)
        return answer;
    const uint32_t type = e->type();
    if (type == ELEM_ARC) {
        kind = ELEM_ARC;
        // Dividing by the units per millimetre and multiplying by 1000 gives micrometres: at 40
        // units per millimetre and scale 1, 80 becomes 2000. No copy or zero offset is added to
        // arc values.
        x = Rha(e->x * TheRunCursor().scaleX / f * 1000);
        y = Rha(e->y * TheRunCursor().scaleY / f * 1000);
        z = ArcSweep(e);
        penUp = e->penUp();
        TheRunCursor().stepHaltPending = true;
    } else if (IsMove(type)) {
        kind = int32_t(type);
        penUp = e->penUp();
        // Each copy shifts the job by a whole step: column 2 with P_NUDIFFX at 50000 adds 100000.
        const double baseX = Param(P_UX) + double(TheRunCursor().copyIndexX) * Param(P_NUDIFFX);
        const double baseY = Param(P_UY) + double(TheRunCursor().copyIndexY) * Param(P_NUDIFFY);
        const double zBase = ApplyJobToolLength(Param(P_UZ));
        const bool pa00 = Param(P_PA00) != 0;
        const JobElement* at = e;
        bool noXY = false;
        if (e->x == 0 && e->y == 0 && e->z == 0 && !e->next && TheRunCursor().last) {
            at = TheRunCursor().last;  // end-of-list zero move: stay where the job ended
            noXY = pa00;
        } else if (e->x == 0 && e->y == 0 && pa00 && !DataFormatHas(Param(P_SP), FORMAT_ORIGIN_XY) &&
                   e->penUp()) {
            noXY = true;
        }
        z = Rha(zBase + at->z * TheRunCursor().scaleZ / f * 1000);
        if (noXY) {
            // -1 in both stands for "no XY target". Clamping is left out here, as it could turn
            // the marker into a real coordinate.
            x = y = -1;
        } else {
            x = Rha(baseX + (at->x - TheJobZeroPoints().jobRefX) * TheRunCursor().scaleX / f * 1000);
            y = Rha(baseY + (at->y - TheJobZeroPoints().jobRefY) * TheRunCursor().scaleY / f * 1000);
            ClampToWorkArea(x, y, z);
        }
        // Z is computed for plain XY moves too, because the clamp above takes the three axes
        // together, and is dropped only afterwards.
        if (type != ELEM_MOVE_AXES)
            z = 0;
        TheRunCursor().stepHaltPending = true;
    } else {
        DispatchOther(e, kind, x, y, z, penUp);
    }
    // Has to follow the conversion: the closing zero move above reads `last` as the element before
    // this one.
    Advance(e);
    return true;
}

bool NextJobElement3D(int32_t& kind, int32_t& x, int32_t& y, int32_t& z, int32_t& u,
                      bool& penUp, int32_t& tool, int32_t& line)
{
    bool answer = false;
    JobElement* e = NextWalkElement(AtHand3D, kind, x, y, z, tool, line, answer);
    if (!e) {
        if (answer)
            u = 0;  // the single-step halt
        return answer;
    }
    const uint32_t type = e->type();
    if (type == ELEM_ARC) {
        kind = ELEM_ARC;
        // A stored -1 is a marker and passes unscaled: at scale 2, 500 becomes 1000 but -1 stays
        // -1.
        x = e->x == -1.0 ? -1 : Rha(e->x * TheRunCursor().scaleX);
        y = e->y == -1.0 ? -1 : Rha(e->y * TheRunCursor().scaleY);
        z = e->z == -1.0 ? -1 : Rha(e->z * TheRunCursor().scaleZ);
        u = ArcSweep(e);
        penUp = e->penUp();
        TheRunCursor().stepHaltPending = true;
    } else if (IsMove(type)) {
        UpdateWalkPosition(e);
        // A move that names no axis is handed out as ELEM_NO_MOVE and does not arm the single-step
        // halt.
        const bool moves = e->axes() != 0;
        kind = moves ? int32_t(type) : int32_t(ELEM_NO_MOVE);
        penUp = e->penUp();
        // Distance of the active zero point from the base one; it is zero while both are the same.
        const double dX = TheJobZeroPoints().active.x - TheJobZeroPoints().base.x;
        const double dY = TheJobZeroPoints().active.y - TheJobZeroPoints().base.y;
        const double dZ = TheJobZeroPoints().active.z - TheJobZeroPoints().base.z;
        // With P_UX at 10000, no copy or zero shift, walk position 2500, reference 500 and scale
        // 2, x becomes 10000 + 2000 * 2 = 14000.
        x = Rha(Param(P_UX) + double(TheRunCursor().copyIndexX) * Param(P_NUDIFFX) + dX +
                (ThreadJob().walkPosition[0] - TheJobZeroPoints().jobRefX) * TheRunCursor().scaleX);
        y = Rha(Param(P_UY) + double(TheRunCursor().copyIndexY) * Param(P_NUDIFFY) + dY +
                (ThreadJob().walkPosition[1] - TheJobZeroPoints().jobRefY) * TheRunCursor().scaleY);
        z = Rha(ApplyJobToolLength(TruncToInt32(Param(P_UZ) + dZ)) +
                ThreadJob().walkPosition[2] * TheRunCursor().scaleZ);
        if (type != ELEM_MOVE_AXES)
            z = 0;
        u = TruncToInt32(double(Param(P_X4U)) + ThreadJob().walkPosition[3]);
        ClampToWorkArea(x, y, z);
        if (moves)
            TheRunCursor().stepHaltPending = true;
    } else {
        // Switched before the cursor moves on, so the moves that follow are computed from the new
        // zero point.
        if (type == ELEM_ZERO_POINT)
            SwitchZeroPointByElement(e->tool, true);
        DispatchOther(e, kind, x, y, z, penUp);
        u = 0;
    }
    Advance(e);
    return true;
}

void AdvanceWalkPosition(const JobElement* e) { UpdateWalkPosition(e); }
void AdvanceWalkPosition(JobModel& job, const JobElement* e, bool perAxis) { UpdateWalkPosition(job, e, perAxis); }
void TakeCoordMode(const JobElement* e) { ApplyCoordMode(e); }

void BeginJobRun()
{
    BeginRunZeroPoint();

    // Looks ahead from the cursor to the first move; the last mode element before it decides, and
    // without one the job counts as absolute. The cursor itself is not moved.
    bool absolute = true;
    for (const JobElement* e = TheRunCursor().cursor; e && !IsMove(e->type()); e = e->next)
        if (e->type() == ELEM_COORD_MODE)
            absolute = e->x == 1.0;

    if (!absolute) {
        for (int a = 0; a < 4; ++a)
            ThreadJob().walkPosition[a] = 0;
    } else {
        // Undoes the conversion of NextJobElement3D, so axes the first move does not name stay
        // where the machine stands: (14000 - 10000) / 2 + 500 gives 2500. The scales must not be
        // zero.
        ThreadJob().walkPosition[0] = TruncToInt32((TheMachineState().machinePosX - Param(P_UX)) / TheRunCursor().scaleX + TheJobZeroPoints().jobRefX);
        ThreadJob().walkPosition[1] = TruncToInt32((TheMachineState().machinePosY - Param(P_UY)) / TheRunCursor().scaleY + TheJobZeroPoints().jobRefY);
        ThreadJob().walkPosition[2] =
            TruncToInt32((TheMachineState().machinePosZ - ApplyJobToolLength(Param(P_UZ))) / TheRunCursor().scaleZ);
        ThreadJob().walkPosition[3] = TheMachineState().machinePosU - Param(P_X4U);
        // When the machine stands at the tool changer, the length sensor or a tool place, the job
        // starts from 0 on the four axes instead of from there.
        if (AtForbiddenStart(TheMachineState().machinePosX, TheMachineState().machinePosY, TheMachineState().machinePosZ))
            for (int a = 0; a < 4; ++a)
                ThreadJob().walkPosition[a] = 0;
    }

    ApplyRunZeroPoint();
    // A halt left pending by an earlier run would otherwise come before the first element of this
    // one.
    TheRunCursor().stepHaltPending = false;
}
