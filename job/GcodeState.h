// State of the DIN/ISO G-code importer: the current block, its parsed words, the
// modal state that carries over from block to block and the settings read at the
// start. The import's context owns it and hands it to every step by reference;
// nothing here survives an import except the parameters it writes.
#pragma once

#include <cmath>
#include <cstdint>

#include "ImportBudget.h"

class NcLinesAhead;

enum NcPlane : int32_t {
    PLANE_XY = 0,  // G17
    PLANE_XZ = 1,  // G18
    PLANE_YZ = 2,  // G19
};

constexpr int NC_BLOCK_SIZE = 256;        // 255 characters and the terminator
// Bytes the block holds beyond its terminator, so that a line's numbers may be
// copied into it eight characters at a time without looking where it ends.
constexpr int NC_BLOCK_READ_SLACK = 24;
constexpr int NC_NUMBER_TEXT_MAX = 19;    // longest number text a word may carry
constexpr int NC_VARIABLE_COUNT = 101;    // #0..#100
constexpr int NC_M_FLAG_COUNT = 200;
constexpr int NC_G_FLAG_COUNT = 100;
constexpr uint8_t NC_M_FLAG_SET = 1;
constexpr uint8_t NC_M_FLAG_OFF_FORM = 255;  // the ".1" form of M70..M77, M80..M87

// Fourth-axis letters selected by X4PROG 0..6.
constexpr char NC_FOURTH_AXIS_LETTERS[] = "UVWABCE";

// The size of a job file from which its lines are read ahead on a second thread.
constexpr int64_t NC_LINES_AHEAD_FROM_BYTES = int64_t(1) << 18;

// Segments one arc or thread may make (1,000,000 in the program's build).
constexpr int32_t NC_DEFAULT_SEGMENT_LIMIT = int32_t(ScaledToElementBudget(1000000));

// The settings the importer works from, read once when the import starts. The data
// unit and the centre-word mode stay with the parameters: the import itself sets them.
struct NcSettings {
    bool prello = false;          // PRELLO dialect: U, V, W incremental, include files
    bool sinumerik = false;       // U is the arc radius
    bool zInverted = false;       // Z words negated
    bool radiusInverted = false;  // R's sign picks the other arc
    bool laser = false;           // the M10 output is the laser
    bool laserByMotion = false;   // with the laser: G1 switches it on, G0 off
    bool trace = false;           // the import trace window is wanted
    int32_t oem = 0;
    int32_t spindleScale = 0;     // Q's full scale for M10
    int32_t fourthAxisLetter = 0; // index into NC_FOURTH_AXIS_LETTERS
    bool fourthAxis = false;      // the controller drives a fourth axis
    bool printing3D = false;      // the fourth axis is a 3-D printer's extruder
    int32_t zeroX = 0, zeroY = 0, zeroZ = 0, zeroU = 0;  // the zero point, for G28
};

// What the importer carries from block to block. One import owns it (its
// ImportContext); InitNcImport sets it up for a program.
struct NcState {
    NcSettings settings;
    char block[NC_BLOCK_SIZE + NC_BLOCK_READ_SLACK] = {};
    uint8_t mFlags[NC_M_FLAG_COUNT] = {};
    uint8_t gFlags[NC_G_FLAG_COUNT] = {};
    int32_t motionCode = -1;          // -1: the block names none
    int32_t modalMotionCode = 0;
    bool motionPending = false;
    uint32_t axisMask = 0;            // X 1, Y 2, Z 4, fourth axis 8
    double x = 0, y = 0, z = 0, u = 0;  // file units
    double i = 0, j = 0, k = 0, r = 0;
    double feed = 0;
    int32_t feedInt = 0;
    int32_t s = -1;                   // -1: none
    int32_t q = -1;                   // -1: none
    int32_t p = -1;                   // |P| as an integer, -1: none
    double pReal = -1.0;              // -1.0: none
    int32_t l = 0;                    // 0: none
    int32_t t = 0, lastT = 0;
    bool absolute = true;
    int32_t lineNumber = 0;           // lines read, for the line an error names
    bool inch = false;
    NcPlane plane = PLANE_XY;
    double vars[NC_VARIABLE_COUNT] = {};
    double endXY[2] = {}, prevEndXY[2] = {};
    uint32_t incrementalBits = 0;     // PRELLO: U 16, V 32, W 64
    int32_t prevGWord = -1, lastGWord = -1;
    double extruderOffset = 0;
    bool machineMoveLogged = false;   // the log named the first G53 move
    // The block names G53: its axis words are the controller's own positions,
    // which the job does not know. They move nothing and leave the words the
    // next block builds on as they were before it.
    bool machineCoordinates = false;
    double wordsBefore[4] = {};       // X, Y, Z, fourth axis before the block's words

    // Number of M and non-motion G words the current block carried; lets the
    // interpreter pass over the code tables for the plain coordinate blocks that
    // make up nearly all of a real program.
    int32_t blockMWords = 0;
    int32_t blockGFlagWords = 0;
    // Centre words the current block wrote itself: I 1, J 2, K 4.
    uint32_t blockCentreWords = 0;
    // The current block was read in the one pass over its line: it holds no
    // word but axes, centre words, radius, a motion code, a feed and a line
    // number.
    bool lineBlock = false;

    // Most elements one block may record (arc segments, steps of a stepped move).
    // A block that would need more is reported as a bad value and stops the
    // import, so that a corrupt radius or step cannot exhaust memory.
    int32_t segmentLimit = NC_DEFAULT_SEGMENT_LIMIT;

    // The lines read ahead on a second thread (GcodeLinesAhead.h), held by the
    // reader (ReaderState::linesAhead) while it is the same; null: none. Only
    // a job file of this many bytes is read ahead: for a short one, starting
    // the thread costs more than it saves.
    NcLinesAhead* linesAhead = nullptr;
    int64_t linesAheadFromBytes = NC_LINES_AHEAD_FROM_BYTES;
    // The importer waits for the thread's lines instead of reading on
    // itself where the thread lags (NcLinesAhead::Start).
    bool linesAheadWait = false;
};


// Rounds half away from zero and saturates at the 32-bit range, so that absurd
// coordinates (or infinities from variable arithmetic) stay defined; NaN gives 0.
inline int32_t NcRoundToInt32(double v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v > 0 ? v + 0.5 : v - 0.5);
}

// Truncation toward zero with the same saturation.
inline double NcTrunc(double v)
{
    if (!(v == v)) return 0.0;
    if (v >= 2147483647.0) return 2147483647.0;
    if (v <= -2147483648.0) return -2147483648.0;
    return std::trunc(v);
}

inline double NcToMicronsExact(const NcState& nc, double v) { return v * (nc.inch ? 25400.0 : 1000.0); }
inline int32_t NcToMicrons(const NcState& nc, double v) { return NcRoundToInt32(NcToMicronsExact(nc, v)); }
inline double MicronsToNc(const NcState& nc, int32_t n) { return nc.inch ? n / 25400.0 : n * 0.001; }
inline double MicronsToNc(const NcState& nc, double n) { return nc.inch ? n / 25400.0 : n * 0.001; }
