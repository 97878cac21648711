// State of the DIN/ISO G-code importer: the current block, its parsed words and the
// modal state that carries over from block to block. Plain globals, reset by
// InitNcImport; nothing here survives an import except the parameters it writes.
#pragma once

#include <cmath>
#include <cstdint>

enum NcPlane : int32_t {
    PLANE_XY = 0,  // G17
    PLANE_XZ = 1,  // G18
    PLANE_YZ = 2,  // G19
};

constexpr int NC_BLOCK_SIZE = 256;        // 255 characters and the terminator
constexpr int NC_NUMBER_TEXT_MAX = 19;    // longest number text a word may carry
constexpr int NC_VARIABLE_COUNT = 101;    // #0..#100
constexpr int NC_M_FLAG_COUNT = 200;
constexpr int NC_G_FLAG_COUNT = 100;
constexpr uint8_t NC_M_FLAG_SET = 1;
constexpr uint8_t NC_M_FLAG_OFF_FORM = 255;  // the ".1" form of M70..M77, M80..M87

// Fourth-axis letters selected by X4PROG 0..6.
constexpr char NC_FOURTH_AXIS_LETTERS[] = "UVWABCE";

extern char g_NcBlock[NC_BLOCK_SIZE];
extern uint8_t g_NcMFlags[NC_M_FLAG_COUNT];
extern uint8_t g_NcGFlags[NC_G_FLAG_COUNT];
extern int32_t g_NcMotionCode;        // -1: the block names none
extern int32_t g_NcModalMotionCode;
extern bool g_NcMotionPending;
extern uint32_t g_NcAxisMask;         // X 1, Y 2, Z 4, fourth axis 8
extern double g_NcX, g_NcY, g_NcZ, g_NcU;  // file units
extern double g_NcI, g_NcJ, g_NcK, g_NcR;
extern double g_NcFeed;
extern int32_t g_NcFeedInt;
extern int32_t g_NcS;                 // -1: none
extern int32_t g_NcQ;                 // -1: none
extern int32_t g_NcP;                 // |P| as an integer, -1: none
extern double g_NcPReal;              // -1.0: none
extern int32_t g_NcL;                 // 0: none
extern int32_t g_NcT, g_NcLastT;
extern bool g_NcAbsolute;
extern int32_t g_NcLineNumber;        // lines read, for the line an error names
extern bool g_NcInch;
extern NcPlane g_NcPlane;
extern double g_NcVars[NC_VARIABLE_COUNT];
extern double g_NcEndXY[2], g_NcPrevEndXY[2];
extern uint32_t g_NcIncrementalBits;  // PRELLO: U 16, V 32, W 64
extern int32_t g_NcPrevGWord, g_NcLastGWord;
extern double g_NcExtruderOffset;

// Number of M and non-motion G words the current block carried; lets the
// interpreter pass over the code tables for the plain coordinate blocks that make up
// nearly all of a real program.
extern int32_t g_NcBlockMWords;
extern int32_t g_NcBlockGFlagWords;
// Centre words the current block wrote itself: I 1, J 2, K 4.
extern uint32_t g_NcBlockCentreWords;

// Most elements one block may record (arc segments, steps of a stepped move).
// A block that would need more is reported as a bad value and stops the import,
// so that a corrupt radius or step cannot exhaust memory.
extern int32_t g_NcSegmentLimit;
constexpr int32_t NC_DEFAULT_SEGMENT_LIMIT = 1000000;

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

inline double NcToMicronsExact(double v) { return v * (g_NcInch ? 25400.0 : 1000.0); }
inline int32_t NcToMicrons(double v) { return NcRoundToInt32(NcToMicronsExact(v)); }
inline double MicronsToNc(int32_t n) { return g_NcInch ? n / 25400.0 : n * 0.001; }
inline double MicronsToNc(double n) { return g_NcInch ? n / 25400.0 : n * 0.001; }
