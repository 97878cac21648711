// The HP-GL importer's own operations (the pair itself is in JobImport.h).
#pragma once

#include <cstdint>

constexpr int HPGL_TOKEN_MAX = 200;
constexpr int HPGL_STATEMENT_MAX = 1000;
constexpr int32_t HPGL_INSTRUCTION_NONE = 999;

// The importer state of one import, owned by its context and handed to every
// step by reference. Init sets it up anew.
struct HpglState {
    bool absolute = true;
    char terminator = 3;
    int32_t pendingToken = 0;
    int32_t instruction = HPGL_INSTRUCTION_NONE;
    bool scaling = false;
    double p1x = 603, p1y = 521, p2x = 10603, p2y = 7721;  // scaling points
    // Scaling frozen by SC: origin and spans.
    double scOriginX = 0, scOriginY = 0, xmin = 0, ymin = 0;
    double spanPX = 0, spanPY = 0, spanUX = 1, spanUY = 1;
    double posX = 0, posY = 0;        // pen position in the file's own coordinates
    double scaledX = 0, scaledY = 0;  // last position after scaling
    bool afterArc = false;
    char token[HPGL_TOKEN_MAX] = {};
    int tokenLen = 0;
    char statement[HPGL_STATEMENT_MAX] = {};
    int statementLen = 0;
    bool logging = false;
    // The number token that brought the current call, not yet consumed.
    bool currentNumber = false;
    // The token is a plain integer (optional sign, 1 to 18 digits) whose
    // value the scan already took: Decimal need not read it again.
    bool plainInteger = false;
    double plainValue = 0;
    // Where the text of a plain integer lies in the reader's line buffer. It
    // is copied into `token` only when asked for, which is before the next
    // token is read, while the buffer still holds it.
    const char* plainText = nullptr;
    // The straight scan may be tried: no statement log, and a terminator that
    // is no digit and no letter (only the character scan passes over such a
    // terminator inside tokens).
    bool simpleScan = true;
    bool laserSwitch = false;  // with the laser on M10: the pen switches it
};

// The next token: 0..19 a known mnemonic (its instruction number), 20 an
// unknown mnemonic, 100 end of input, 101 a number, 102 an escape.
int32_t ReadHpglToken(HpglState& s);
// Position of the token text in the mnemonic table (first two characters,
// upper case), 20 when not found.
int32_t LookupHpglMnemonic(HpglState& s);
// Writes the statement read so far to the importer log (while it is open).
void FlushHpglStatementLog(HpglState& s);
// File coordinates to plotter units: unsigned wrap, absolute/relative
// tracking of the pen, SC scaling.
void TransformHpglPoint(HpglState& s, double& x, double& y);
void ScaleHpglLength(const HpglState& s, double& r);
