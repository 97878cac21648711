// What the recorder (JobRecorder.h) carries through one import: pen, tool and
// last position, the import transform, the element dump and the extents walk
// kept while elements are appended. One per ImportContext.
#pragma once

#include <climits>
#include <cstdint>

#include "ElementDump.h"
#include "JobModel.h"

constexpr int32_t ELEMENT_DUMP_MAX_LINES = 500000;  // about 45 MB

// The walk's box in whole file units, as the walk's positions are: the
// extents take it over as doubles.
struct RunningExtentBox {
    int32_t maxX, maxY, minX, minY, maxZ, minZ;
    int32_t minRapidZ;
};

// The walk of ComputeJobExtents over the main list, kept while the elements
// are appended, so that a job without subprogram calls needs no second walk.
// It holds while the job is changed only by appends at the main list's end
// (the job's edit count unchanged) and the main list calls no subprogram.
struct RunningExtents {
    bool valid = false;
    bool perAxis = false;  // P_PRELLO when the walk began
    uint32_t edits = 0;    // the job's edit count when the walk began
    const JobElement* head = nullptr;
    int32_t pos[3] = {};
    uint8_t absolute = 1;
    int32_t incrementalAxes = 0;
    int32_t incrementalBits = 0;  // of the three above: the axes a move goes by (COORD_INCR_*)
    RunningExtentBox box{};
};

struct RecorderState {
    // Reset by PrepareImport.
    uint8_t penUp = 1;                 // 1 = up
    int32_t tool = 0;                  // 0 none yet, -1 inside a subprogram
    double position[4] = {};           // last recorded position, after the transform
    double startPosition[3] = {};      // the zero point in file units
    uint32_t lastKind = 0;             // kind of the last appended element, flags removed
    int32_t importTransformActive = 0; // SPX, SPY or NCDREHEN configured
    ElementDumpWriter elementDump;     // <program>.DATA while the protocol log is on
    // A move has been recorded since the import began. A pen change before the
    // first move has no position of its own to repeat; one after it must be
    // recorded even where the job comes back to its start point (a hole at the
    // zero point, a contour closing at the origin).
    bool moved = false;
    // A move went into the job: where it ended.
    void MovedTo(double x, double y, double z, double u)
    {
        position[0] = x;
        position[1] = y;
        position[2] = z;
        position[3] = u;
        moved = true;
    }

    // Importer state shared by the importers (recording units).
    double importPosX = 0, importPosY = 0, importPosZ = 0, importPosU = 0;
    double arcChordLength = 0;  // longest chord when an arc is flattened

    // Walk cursor of ComputeJobExtents (null: the next call starts at the head).
    JobElement* extentsCursor = nullptr;
    // The main list's tail while a subprogram is being recorded, so that
    // returning to the main list appends there again.
    JobElement* mainListTail = nullptr;
    RunningExtents running;

    // Whether the current format's extents come from the walk after the parse;
    // asked at every pen-down, so the format table is consulted once per
    // import (ResetRecorder forgets the answer) or when the format changes.
    static constexpr int32_t kNoFormatAsked = INT32_MIN;
    int32_t extentsFormat = kNoFormatAsked;
    bool extentsAfterParse = false;
};
