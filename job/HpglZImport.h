// HP-GL with Z words (formats 4 and 5): plot data with a working depth and a
// lift height for the pen states, optional 3-D coordinates (ZZ1) and words
// for feed, power, dwell, inputs and outputs. Every move is recorded as a
// 3-D move in plotter units (the file units); arcs and circles become short
// line moves between an arc element and its closing element.
// The pair itself (InitHpglZImport / InterpretHpglZ) is in JobImport.h.
#pragma once

#include <cstdint>

// Tokens of ReadHpglZToken: a mnemonic's index, or one of the codes above it.
enum HpglZToken : int32_t {
    HPGLZ_PA = 1,
    HPGLZ_PR = 2,
    HPGLZ_SP = 3,
    HPGLZ_PD = 4,
    HPGLZ_PU = 5,
    HPGLZ_DT = 6,
    HPGLZ_LB = 7,
    HPGLZ_IN = 8,
    HPGLZ_CA = 9,
    HPGLZ_LT = 10,
    HPGLZ_VS = 11,
    HPGLZ_SC = 12,
    HPGLZ_IP = 13,
    HPGLZ_CI = 14,
    HPGLZ_AA = 15,
    HPGLZ_AR = 16,
    HPGLZ_ZZ = 17,
    HPGLZ_ZD = 18,
    HPGLZ_ZU = 19,
    HPGLZ_SF = 20,
    HPGLZ_ZO = 21,
    HPGLZ_TC = 22,
    HPGLZ_FC = 23,
    HPGLZ_PP = 24,
    HPGLZ_UNKNOWN = 25,
    HPGLZ_END = 100,
    HPGLZ_NUMBER = 101,
    HPGLZ_ESCAPE = 102,
    HPGLZ_NO_COMMAND = 999,
};

// Longest token text and trace line kept; longer ones are cut.
constexpr int HPGLZ_TOKEN_MAX = 200;
constexpr int HPGLZ_TRACE_MAX = 1000;

// Importer state (one import at a time).
extern uint8_t g_HpglZAbsolute;         // 1: PA parameters, 0: PR
extern char g_HpglZLabelTerminator;     // ends label text
extern int32_t g_HpglZPushedToken;      // handed back for the next read, 0 none
extern uint8_t g_HpglZScaling;          // the SC window is in force
extern int32_t g_HpglZ3DMode;           // PA and PR carry a Z
extern int32_t g_HpglZPenUp;            // the importer's pen for Z heights, 1 up
extern double g_HpglZDownZ;             // working depth
extern double g_HpglZLiftZ;             // lift height as recorded (negative is above the work)
extern int32_t g_HpglZLastCommand;      // a bare number repeats it; kept across imports
extern double g_HpglZP1[2], g_HpglZP2[2];  // scaling points, plotter units
// Xmin, Xmax, Ymin, Ymax of SC, then the plotter spans P2x - P1x, P2y - P1y
// and the user spans Xmax - Xmin, Ymax - Ymin; kept across imports.
extern double g_HpglZUserWindow[8];
extern double g_HpglZUserPos[2];        // pen position in user units
extern double g_HpglZPlotterPos[2];     // last converted position, plotter units
extern int32_t g_HpglZAfterArc;         // drop the next tiny point move
extern int32_t g_HpglZSkipPreLift;      // the next lifted 3-D move has no vertical pre-move

int32_t ReadHpglZToken();
// Text of the last number or mnemonic read.
const char* HpglZTokenText();
int32_t LookupHpglZMnemonic();
// Writes the raw characters of the current instruction to the import trace
// while it is on, and starts a new trace line.
void TraceHpglZLine();
// User units to plotter units, in place: a point in absolute mode, an offset
// in relative mode.
void ConvertHpglZPoint(double& x, double& y);
void ScaleHpglZLength(double& length);
