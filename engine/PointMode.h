// Commanded positions of the axes, kept in steps and in micrometres so that a
// change of resolution keeps the position the operator set.
#pragma once

#include <cstdint>
#include <string>

extern int32_t g_AxisSteps[4];
extern int32_t g_AxisUnits[4];
// Step counts by which the last homing runs found the reference switch away
// from where it was expected.
extern int32_t g_ReferenceDeviation[4];

// Point mode ('$' lines): single moves, probing moves, homing, outputs and waits.
extern int g_PointState;
extern int32_t g_PointDelta[4];

// Follow mode ('!' lines): jogging along a velocity vector.
extern int g_FollowState;
extern int32_t g_FollowVector[4];
extern int g_FollowSpeedIndex;

// The limit-switch check both moving modes apply before a move: the error of the
// last axis whose move in `values`' sign runs into its active limit switch (only
// the one of that direction active), 0 when nothing blocks.
int LimitErrorForMove(const int32_t values[4]);

// The lines both moving modes share. A brake ('B') or stop ('S') line acts only
// while `running`; both are always acknowledged.
void BrakeLineOfMovingMode(bool running);
void StopLineOfMovingMode(bool running);
// The byte of a signal line ('$A', '!A'): two hex digits behind the command letter
// set outputs 242-249. -1 (answered with error 46) when the digits are missing.
int SignalByteOfLine(const char* line);

// Reads a line's fields one by one, each up to one of the given separators, the
// separators before a field skipped; the line's CR ends the last field.
class LineFields {
public:
    explicit LineFields(const char* from) : m_cursor(from) {}
    // False when the line holds no further field.
    bool Next(const char* separators, std::string& field);

private:
    const char* m_cursor;
};
