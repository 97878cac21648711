// Importer of PostScript-style vector drawings (data format 7) in their
// line-oriented export form: one path operator per line with its numbers in
// front, colour operators, a transformation matrix, and prolog/setup blocks
// fenced by "%Begin"/"%End" comment lines, which are passed over. Geometry
// becomes 2-D line moves, curves are flattened by halving, and each distinct
// colour selects a tool of its own. The pair itself is in JobImport.h.
#pragma once

#include <cstdint>
#include <string>

constexpr int VECTOR_COLOUR_COUNT = 100;
// Lines are read whole up to this length; a longer one is passed over with a
// protocol entry instead of being split into lines that were never written.
constexpr int VECTOR_LINE_MAX = 65536;
// Deepest halving of one curve, whatever KR asks for: at most 2^20 moves.
constexpr int32_t VECTOR_CURVE_LEVEL_CAP = 19;

extern int32_t g_VectorStarted;      // the first "%" has been found
extern int32_t g_VectorSkipDepth;    // nesting depth of passed-over blocks
extern double g_VectorMatrix[6];     // a b c d e f, identity after init
extern double g_VectorCurrentPoint[2];  // recorded units (transformed, x 1000)
// C, M, Y, K per entry; entry i is tool i + 1; all four 0 = free. Lives for
// the program's run, so colours keep their tools from one import to the next.
extern double g_VectorColourTable[VECTOR_COLOUR_COUNT][4];

struct VectorPoint {
    double x, y;
};

// The next line into the line buffer (an empty line included): 1, or 0 at
// the end of the input. The first call of an import starts at the first "%".
int32_t ReadVectorLine();
const std::string& VectorLineBuffer();

// x' = a x + c y + e, y' = b x + d y + f, in place.
void TransformVectorPoint(double& x, double& y);

// Records a cubic curve (recorded units) as line moves by recursive halving.
void SplitBezier(VectorPoint p0, VectorPoint p1, VectorPoint p2, VectorPoint p3, int32_t level,
                 int32_t maxLevel);
// maxLevel of the curves: KR / 20 when KR is at least 100, else 5.
int32_t VectorCurveDepthLimit();

// Selects the tool of a colour (C, M, Y, K), taking a free table entry for a
// new colour; with all entries taken by other colours the tool stays.
void SelectVectorColour(const double cmyk[4]);
