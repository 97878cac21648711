// Importer of the keyword NC format (data format 6): one statement per line,
// an upper-case keyword and its parameter words ("MOVEABS X10.5 Y3",
// "CWREL X4 Y0 I2 J0", "DRILLDEF D3000 P0 S2000 V500"). The reader part reads
// and prepares the line, recognises the keyword and reads the words; the
// command part records what each statement means. The pair itself is in
// JobImport.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "GcodeState.h"

// The planes are those of the G-code importer.
using KeywordPlane = NcPlane;

// The modal state of one import, set by the init function and owned by the
// import's context. The current position is the recorder state's importPosX
// to importPosU, which the importers share.
struct KeywordNcState {
    double feedSpeed = 1.0;    // before cutting moves, arcs and helices (VEL)
    double rapidSpeed = 10.0;  // before rapid moves (FASTVEL)
    double lastSpeed = 0.0;    // value of the last ELEM_FEED recorded by this importer
    uint32_t axisMask = 0;     // axes the current statement names
    KeywordPlane plane = PLANE_XY;
    int32_t lastTool = -1;     // number of the last GETTOOL
    // Drilling definition (DRILLDEF), whole numbers in the data unit.
    int32_t drillDepth = 0;      // D, stored negated
    int32_t drillDwell = 0;      // T, 0 = none
    int32_t drillRetract = 0;    // L
    int32_t drillSafety = 0;     // S, above the reference height
    int32_t drillSpeed = 1000;   // V
    int32_t drillReference = 0;  // P, Z of the workpiece surface
    // The reader's line.
    std::string line;       // the statement as read, block number removed, upper case
    std::string trace;      // the raw characters of the line, for the import trace
    bool inputEnded = false;  // GetJobChar gave 0: every later read ends at once
    int32_t linesRead = 0;    // for the protocol entry of a refused line
};

// Lines are read whole up to this length; a longer one is passed over with a
// protocol entry instead of being split into statements that were never
// written.
constexpr int KEYWORD_NC_LINE_MAX = 65536;
// Most moves one arc or helix is split into, so that absurd radii end.
constexpr double KEYWORD_NC_ARC_MOVES_MAX = IMPORT_ARC_SEGMENT_CAP;

// The next statement line (block number removed, upper case) into the line
// buffer: 1, or 0 at the end of the input.
int32_t ReadKeywordNcLine(KeywordNcState& ks);
const std::string& KeywordNcLineBuffer(const KeywordNcState& ks);

// Deletes the blank after the first X, Y, Z, A, B, C, I and J of the line, so
// that "X 12.5" becomes "X12.5".
void JoinAxisWords(std::string& line);

// The parameter words of one statement, in the order written: address
// letter and value text.
struct KeywordWord {
    char letter;
    std::string_view value;
};
struct KeywordStatement {
    KeywordNcState& state;  // the import's
    std::string_view line;  // the whole statement (comment cut off)
    std::string_view rest;  // the text after the keyword
    std::vector<KeywordWord> words;  // addressed words (statements that have them)
};

// Value of a word: the whole word a decimal number (an integer's fraction is
// dropped; it has no exponent). Any other text, nan, a hexadecimal form or a
// number that runs on, is reported as error 58 with its line and reads as 0.
double KeywordWordReal(std::string_view value);
int32_t KeywordWordInteger(std::string_view value);
// The first word of `text` split at the characters of `separators`; false
// when there is none.
bool KeywordFirstWord(std::string_view text, const char* separators, std::string_view& word);

// Statement handlers of the command part (called by the reader part).
void KeywordFastVel(const KeywordStatement& s);
void KeywordVel(const KeywordStatement& s);
void KeywordMoveAbs(const KeywordStatement& s);
void KeywordFastAbs(const KeywordStatement& s);
void KeywordMoveRel(const KeywordStatement& s);
void KeywordFastRel(const KeywordStatement& s);
void KeywordPlaneSelect(const KeywordStatement& s);
void KeywordArcCcwAbs(const KeywordStatement& s);
void KeywordArcCwAbs(const KeywordStatement& s);
void KeywordArcCcwRel(const KeywordStatement& s);
void KeywordArcCwRel(const KeywordStatement& s);
void KeywordHelixCcwAbs(const KeywordStatement& s);
void KeywordHelixCwAbs(const KeywordStatement& s);
void KeywordHelixCcwRel(const KeywordStatement& s);
void KeywordHelixCwRel(const KeywordStatement& s);
void KeywordSetBit(const KeywordStatement& s);
void KeywordResBit(const KeywordStatement& s);
void KeywordWaitBit(const KeywordStatement& s);
void KeywordWait(const KeywordStatement& s);
void KeywordGetTool(const KeywordStatement& s);
void KeywordDrillDef(const KeywordStatement& s);
void KeywordDrill(const KeywordStatement& s);
void KeywordHalt(const KeywordStatement& s);
void KeywordSpindle(const KeywordStatement& s);
void KeywordCoolant(const KeywordStatement& s);

// One circular arc in the current plane; the end point comes from the X and
// Y words in every plane.
void RecordKeywordArc(const KeywordNcState& ks, double x, double y, double z, double i, double j, bool absolute,
                      bool clockwise);
// One helix: sweep in radians, z the travel of the axis normal to the plane.
void RecordKeywordHelix(const KeywordNcState& ks, double sweep, double x, double y, double z, double i, double j,
                        bool absolute, bool clockwise);
