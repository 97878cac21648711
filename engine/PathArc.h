// Geometry of path mode: circular arcs cut into chords, and the junction checks
// that decide at the start of every line move and chord whether the queued path
// slows down for the corner, stops, or passes.
#pragma once

#include <functional>
#include <cstdint>

constexpr int ARC_CHORD_TABLE = 5000;

// Arc of a "K" line, in user units of its plane's two axes.
struct PathArc {
    int plane = 0;                  // 0 XY, 1 XZ, 2 YZ
    int axes[2] = {0, 1};           // axis indices of the plane
    double centre[2] = {0, 0};
    double radius = 0;
    double startAngle = 0;
    double step = 0;                // sweep of one chord, radians
    int chords = 0;                 // total chords of the arc
};

// Sets up the arc from the centre offset (i, j) of the current point, the
// sweep in micro-radians and the chord-count factor KF. Returns false when the
// centre is the current point (nothing to do).
bool PlanPathArc(PathArc& arc, int plane, double i, double j, const int32_t axisUnits[4],
                 int32_t sweepMicroRadians, int32_t kf);

// Chord count of an arc of radius r sweeping |sweep| radians.
int ArcChordCount(double r, double sweep, int32_t kf);

// Writes chords first .. first + max - 1 (at most those the arc has) as step
// deltas into table, advancing the commanded positions as each chord ends.
// Returns the number written; the caller runs them and asks for the next batch,
// so an arc of any length fits the table.
int FillArcChords(const PathArc& arc, int first, int32_t (*table)[4], int max, int32_t axisUnits[4],
                  int32_t axisSteps[4], const std::function<int32_t(int32_t, int)>& unitsToSteps);

// Direction memory of the junction checks; cleared on entering and leaving path mode.
struct JunctionMemory {
    double xyDirection = 0, zSlope = 0;
    double xyAngle = 0, zAngle = 0;      // last measured changes, 0..pi
    int zSign = 0, uSign = 0;
    int32_t dx = 0, dy = 0;
};
void ClearJunctionMemory();

enum JunctionAction { JUNCTION_PASS, JUNCTION_CORNER_XY, JUNCTION_CORNER_Z, JUNCTION_STOP };

// The junction rules for a line move (chord false) or an arc chord (chord true):
// d = X, Y, Z, U deltas, limit = corner angle of the move's speed entry,
// speedChanged = the speed entry differs from the one being run, rmp = RMP.
JunctionAction JunctionRule(const int32_t d[4], double limit, bool speedChanged, int32_t rmp, bool chord);
