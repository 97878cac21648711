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

// The token reader's own part of the importer state, set up anew by every
// init.
struct HpglZReader {
    char token[HPGLZ_TOKEN_MAX] = {};
    int tokenLen = 0;
    char trace[HPGLZ_TRACE_MAX] = {};
    int traceLen = 0;
    bool lastTraced = false;  // the last character offered to the trace was kept
    // The number that brought PA or PR here as its first parameter, not yet used.
    bool currentNumber = false;
    // The token is a sign and 1 to 15 digits whose value the scan already took.
    bool plainInteger = false;
    double plainValue = 0;
};

// The importer state of one import, owned by its context and handed to every
// step by reference.
struct HpglZState : HpglZReader {
    uint8_t absolute = 1;             // 1: PA parameters, 0: PR
    char labelTerminator = 3;         // ends label text
    int32_t pushedToken = 0;          // handed back for the next read, 0 none
    uint8_t scaling = 0;              // the SC window is in force
    int32_t mode3D = 0;               // PA and PR carry a Z
    int32_t penUp = 0;                // the importer's pen for Z heights, 1 up
    double downZ = 0;                 // working depth
    double liftZ = 0;                 // lift height as recorded (negative is above the work)
    int32_t lastCommand = HPGLZ_NO_COMMAND;  // a bare number repeats it; kept across imports
    double p1[2] = {603, 521}, p2[2] = {10603, 7721};  // scaling points, plotter units
    // Xmin, Xmax, Ymin, Ymax of SC, then the plotter spans P2x - P1x, P2y - P1y
    // and the user spans Xmax - Xmin, Ymax - Ymin; kept across imports.
    double userWindow[8] = {};
    double userPos[2] = {};           // pen position in user units
    double plotterPos[2] = {};        // last converted position, plotter units
    int32_t afterArc = 0;             // drop the next tiny point move
    int32_t skipPreLift = 0;          // the next lifted 3-D move has no vertical pre-move

    // What one import hands on to the next (the program's next import of
    // this format, whichever thread runs it).
    void TakeCarryOver(const HpglZState& previous)
    {
        lastCommand = previous.lastCommand;
        for (int i = 0; i < 8; ++i) userWindow[i] = previous.userWindow[i];
    }
};

int32_t ReadHpglZToken(HpglZState& s);
// Text of the last number or mnemonic read.
const char* HpglZTokenText(const HpglZState& s);
int32_t LookupHpglZMnemonic(HpglZState& s);
// Writes the raw characters of the current instruction to the import trace
// while it is on, and starts a new trace line.
void TraceHpglZLine(HpglZState& s);
// User units to plotter units, in place: a point in absolute mode, an offset
// in relative mode.
void ConvertHpglZPoint(HpglZState& s, double& x, double& y);
void ScaleHpglZLength(const HpglZState& s, double& length);
