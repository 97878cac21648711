// Importer of PostScript-style vector drawings (data format 7) in their
// line-oriented export form: one path operator per line with its numbers in
// front, colour operators, a transformation matrix, and prolog/setup blocks
// fenced by "%Begin"/"%End" comment lines, which are passed over. Geometry
// becomes 2-D line moves, curves are flattened by halving, and each distinct
// colour selects a tool of its own. The pair itself is in JobImport.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int VECTOR_COLOUR_COUNT = 100;
// Lines are read whole up to this length; a longer one is passed over with a
// protocol entry instead of being split into lines that were never written.
constexpr int VECTOR_LINE_MAX = 65536;
// Deepest halving of one curve, whatever KR asks for: at most 2^20 moves.
constexpr int32_t VECTOR_CURVE_LEVEL_CAP = 19;

// One import's reader, matrices and pen position (ImportContext::vector; set
// up by init).
struct VectorState {
    int32_t started = 0;                    // the first "%" has been found
    int32_t skipDepth = 0;                  // nesting depth of passed-over blocks
    double matrix[6] = {1, 0, 0, 1, 0, 0};  // a b c d e f, identity after init
    double currentPoint[2] = {0, 0};        // recorded units (transformed, x 1000)
    std::string line;                       // the line just read
    bool inputEnded = false;  // GetJobChar gave 0: every later read ends at once
    int32_t linesRead = 0;    // for the protocol entry of a refused line
    // The current transformation of the page description (translate, scale,
    // rotate, concat), with the states gsave and save keep for grestore and
    // restore; every point passes through it after the file's own matrix.
    using Ctm = std::array<double, 6>;
    Ctm ctm = {1, 0, 0, 1, 0, 0};
    std::vector<Ctm> ctmStack;
};

struct VectorPoint {
    double x, y;
};

// The next line into the line buffer (an empty line included): 1, or 0 at
// the end of the input. The first call of an import starts at the first "%".
int32_t ReadVectorLine(VectorState& vs);
const std::string& VectorLineBuffer(const VectorState& vs);

// x' = a x + c y + e, y' = b x + d y + f, in place.
void TransformVectorPoint(const VectorState& vs, double& x, double& y);

// Records a cubic curve (recorded units) as line moves by recursive halving.
void SplitBezier(VectorPoint p0, VectorPoint p1, VectorPoint p2, VectorPoint p3, int32_t level,
                 int32_t maxLevel);
// maxLevel of the curves: KR / 20 when KR is at least 100, else 5.
int32_t VectorCurveDepthLimit();

// Selects the tool of a colour (C, M, Y, K), taking a free table entry for a
// new colour; with all entries taken by other colours the tool stays.
void SelectVectorColour(const double cmyk[4]);
