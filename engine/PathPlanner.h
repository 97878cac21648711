// The segment speed planners of path mode. Before the first step of a segment
// the generator lets them lengthen the target period `aktmdauer`, which sets the
// speed at the junction with the previous segment. Each planner keeps its own
// memory from one segment to the next; `ResetPlanners` clears all of it.
#pragma once

#include <functional>
#include <cstdint>

// What the segment generator knows about the segment being planned. It fills
// this before calling a planner; the planners read it and write back only the
// restore period and the path-length factor cache.
struct PlannerInputs {
    uint32_t startPeriod = 1;        // sdauer of the leading axis's ramp set
    int leadingAxis = 0;             // 0 X, 1 Y, 2 Z, 3 U (U is judged as X)
    int32_t rampSpan = 0;            // sdauer - mdauer
    int32_t rampFreqSpan = 0;        // start frequency - segment frequency
    int32_t radiusSpan = 0;          // RMAX - RMIN
    int32_t rmin = 0, rmax = 0, rst = 1, m2tz = 0;
    int32_t rampTime[3] = {0, 0, 0};           // RZ1..RZ3
    int32_t percentMin = 0, percentMax = 0;    // (RPMIN + 100) * 128 / 100, same for RPMAX
    int32_t percentCount = 0;                  // RPANZ
    double zStepAngle = 0;           // radians per Z step
    double xyCornerAngle = 0;        // last measured X/Y direction change
    int32_t arcRadius = 0;           // radius of the arc being run, 0 otherwise
    bool continuous = false;         // "C" bit 0
    int32_t accelLimit[3] = {0, 0, 0};
    bool braked = false;             // the path was stopped and nothing queued since
    // Path-length factor (1,000..1,414) and the larger X/Y count it was computed
    // for; factor 0 = not computed for this segment yet.
    int32_t factor = 0;
    int32_t xyCount = 0;
    // Computes the factor of |dX|, |dY|; the exact diagonal when not set.
    std::function<int32_t(int32_t a, int32_t b)> lengthFactor;
    // Period the generator returns to after the segment's first step (0 = none).
    uint32_t restorePeriod = 0;
};

// Each reads and writes `aktmdauer`.
void PlanZRotationRadius(int32_t a, int32_t b, int32_t c, int reset);
void PlanCornerRadius(int32_t a, int32_t b, int reset);
void PlanAxisAcceleration(int32_t dx, int32_t dy, int32_t dz, int reset);
void ResetPlanners();

// Shared counters of the two radius planners, visible for tests.
struct RadiusPlannerMemory {
    int32_t previous = 1;
    int32_t belowMin = 0, aboveMax = 0;
    int32_t bigFaster = 0, countFaster = 0, bigSlower = 0, countSlower = 0;
};
const RadiusPlannerMemory& ZRotationMemory();
const RadiusPlannerMemory& CornerRadiusMemory();
