// DXF importer: the reader takes the groups of the file (a batch of them per
// call of ReadDxf) and collects the entities of the BLOCKS section in memory;
// the entities of the drawing itself are drawn as soon as they are read, up to
// its first INSERT, and from there on kept too. At the end of the drawing the
// output pass walks what the block "ENTITIES" kept and expands the INSERTs.
// Everything is recorded as straight 2-D moves in drawing units x 1000.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ImportBudget.h"

// Keyword numbers (group 0 and the entity type).
enum DxfKeyword : int32_t {
    DXF_SECTION = 0,
    DXF_ENDSEC = 1,
    DXF_EOF = 2,
    DXF_LINE = 3,
    DXF_ARC = 4,
    DXF_CIRCLE = 5,
    DXF_BLOCK = 6,
    DXF_ENDBLK = 7,
    DXF_TABLE = 8,
    DXF_ENDTAB = 9,
    DXF_INSERT = 10,
    DXF_LAYER = 11,
    DXF_TEXT = 12,
    DXF_POINT = 13,
    DXF_ATTDEF = 14,
    DXF_POLYLINE = 15,
    DXF_VERTEX = 16,
    DXF_SEQEND = 17,
    DXF_SPLINE = 18,
    DXF_LWPOLYLINE = 19,
    DXF_ELLIPSE = 20,
    DXF_HATCH = 21,
    DXF_OTHER = 22,
};

// Section numbers (group 2).
enum DxfSection : int32_t {
    DXF_SEC_HEADER = 0,
    DXF_SEC_TABLES = 1,
    DXF_SEC_BLOCKS = 2,
    DXF_SEC_ENTITIES = 3,
    DXF_SEC_CLASSES = 4,
    DXF_SEC_OTHER = 5,
};

// Which values of a vertex are present.
enum DxfVertexFlag : uint32_t {
    DXF_VX_X = 1,
    DXF_VX_Y = 2,
    DXF_VX_Z = 4,
    DXF_VX_BULGE = 8,
    DXF_VX_X2 = 16,
    DXF_VX_Y2 = 32,
    DXF_VX_Z2 = 64,
};

struct DxfVertex {
    uint32_t flags;
    double x, y, z;     // codes 10, 20, 30
    double x2, y2, z2;  // codes 11, 21, 31
    double bulge;       // code 42
};

// StoreDxfEntity gives every member its value, one by one: a member added
// here is added there too.
struct DxfEntity {
    int32_t type;       // DxfKeyword
    int32_t layer;      // layer number, 0 when no numbered layer was seen
    int32_t colour;     // group 62
    int32_t sourceLine; // line of its keyword in the file
    int32_t blockName;  // INSERT: index into DxfDrawing::names, -1 none
    int32_t ocs;        // its own coordinate system: index into DxfDrawing::frames, -1 the world's
    double radius;          // 40: ARC/CIRCLE radius, ELLIPSE axis ratio
    double startParameter;  // 41: ELLIPSE start parameter
    double endParameter;    // 42: ELLIPSE end parameter
    double startAngle, endAngle;  // 50, 51: ARC angles in degrees
    double flags;           // 70: SPLINE/LWPOLYLINE/POLYLINE flags (1 = closed)
    double degree;          // 71: SPLINE degree
    double controlCount, fitCount;  // 73, 74
    double vertexCount;     // 90: LWPOLYLINE vertices (-1: not given)
    double scaleX, scaleY;  // INSERT 41, 42
    double rotation;        // INSERT 50, degrees
    int32_t columns, rows;  // INSERT 70, 71: an array of copies (1, 1 a single one)
    double columnSpacing, rowSpacing;  // INSERT 44, 45, along its own rotated axes
    uint32_t firstVertex, vertexTotal;  // range in DxfDrawing::vertices
    uint32_t firstKnot, knotTotal;      // SPLINE knots (code 40) in DxfDrawing::knots
    uint32_t firstWeight, weightTotal;  // SPLINE weights (code 41) in DxfDrawing::knots
};

// Append-only storage in fixed chunks: growing never moves what is stored,
// so a large drawing is written into memory once.
template <typename T>
class DxfChunkedList {
public:
    static constexpr size_t kShift = 12;
    static constexpr size_t kChunk = size_t(1) << kShift;
    size_t size() const { return m_size; }
    T& operator[](size_t i) { return m_chunks[i >> kShift][i & (kChunk - 1)]; }
    const T& operator[](size_t i) const { return m_chunks[i >> kShift][i & (kChunk - 1)]; }
    T& back() { return (*this)[m_size - 1]; }
    void push_back(const T& v)
    {
        if ((m_size >> kShift) == m_chunks.size())
            m_chunks.emplace_back(new T[kChunk]);
        (*this)[m_size++] = v;
    }
    // Drops the elements from n on.
    void truncate(size_t n)
    {
        if (n < m_size)
            m_size = n;
    }

private:
    std::vector<std::unique_ptr<T[]>> m_chunks;
    size_t m_size = 0;
};

struct DxfPt {
    double x, y;
};

// world = (a x + b y + tx, c x + d y + ty)
struct DxfAffine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    DxfPt operator()(DxfPt p) const { return {a * p.x + b * p.y + tx, c * p.x + d * p.y + ty}; }
    // This placement applied after `o`.
    DxfAffine After(const DxfAffine& o) const
    {
        return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c,
                c * o.b + d * o.d, a * o.tx + b * o.ty + tx, c * o.tx + d * o.ty + ty};
    }
    // Largest stretch of a length (largest singular value).
    double MaxScale() const
    {
        const double s = a * a + b * b + c * c + d * d;
        const double det = a * d - b * c;
        return std::sqrt((s + std::sqrt(std::max(0.0, s * s - 4 * det * det))) / 2);
    }
    bool Valid() const
    {
        return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) &&
               std::isfinite(tx) && std::isfinite(ty);
    }
};

// The coordinate system an entity is drawn in when its extrusion direction
// (groups 210, 220, 230) is not +Z: its own X and Y axes follow from the
// direction by the arbitrary-axis rule, its points lie at its elevation along
// the direction, and the drawing is seen from above, so a point of it lands
// on the world's XY plane at `toWorld` of its own X and Y.
struct DxfOcs {
    double normal[3];   // the extrusion direction, of length 1
    double elevation;   // along the direction
    DxfAffine toWorld;
};
// The frame of extrusion `n` and elevation `elevation`; false when n is +Z (or
// gives no direction at all): the entity's points are the world's.
bool DxfFrameOf(const double n[3], double elevation, DxfOcs& frame);

struct DxfBlock {
    std::string name;
    double baseX = 0, baseY = 0;  // base point: block point that lands on the insertion point
    std::vector<uint32_t> entities;  // indices into DxfDrawing::entities, in file order
};

// The collected drawing. Block 0 is "ENTITIES", the drawing itself.
struct DxfDrawing {
    std::vector<DxfBlock> blocks;
    std::unordered_map<std::string, int32_t> blockIndex;  // defined blocks by name
    DxfChunkedList<DxfEntity> entities;
    DxfChunkedList<DxfVertex> vertices;
    std::vector<double> knots;      // SPLINE knots and weights
    std::vector<std::string> names; // INSERT block names
    std::vector<DxfOcs> frames;     // the coordinate systems of entities not drawn in the world's
    int32_t currentBlock = 0;
};
constexpr int DXF_GROUP_COUNT = 100;

// What the output pass carries from entity to entity: the placement of the
// entity being output and its largest stretch, the next main tick, the
// POLYLINE being output and the points of the LWPOLYLINE being output. It
// lives as long as the import, because the entities of the drawing itself are
// output as soon as they are read (DxfEmit.cpp).
struct DxfPassState {
    DxfAffine t;
    double tScale = 1;
    int32_t nextTick = 0;
    int polyState = 0;  // 0 none, 1 open, 2 closed; +10 after its first vertex
    DxfPt polyFirst{0, 0}, polyPrev{0, 0};
    double polyPrevBulge = 0;
    DxfAffine polyPlacement;
    std::vector<const DxfVertex*> lwPoints;
};

// The reader's own state: what it skips, the entity and vertices it is
// collecting and the layers it has named.
struct DxfReaderState {
    bool braceSkip = false;
    bool sectionSkip = false;
    bool entitySkip = false;
    bool finished = false;
    // The entities of the drawing itself are output as they are read, until
    // its first INSERT: from there on the order of the output depends on
    // blocks that may still be defined or extended further on, so the rest
    // waits for the end of the drawing.
    bool outputAsRead = true;
    std::string pendingName;
    bool hasPendingName = false;
    std::unordered_map<std::string, int32_t> layers;
    std::string lastLayerName;  // the last name looked up and its number
    int32_t lastLayerNumber = 0;
    uint32_t pendingVertexStart = 0;  // pending vertices: the drawing's vertices from here on
    std::vector<double> pendingKnots, pendingWeights;
    // Codes read since the current entity's keyword: values a drawing leaves
    // out take the format's default, not a value left over from another entity.
    uint64_t seen[2] = {0, 0};
    double extrusion[3] = {0, 0, 1};  // 210, 220, 230 of the current entity
    // The HEADER section: the variable (group 9) whose value comes next is
    // $INSUNITS; and millimetres per drawing unit, 1 unless the drawing states
    // a length unit there.
    bool inHeader = false;
    bool unitsVariable = false;
    double unitMm = 1;
    int32_t lineNumber = 0;
    int32_t entityLine = 0;
};

// The importer state of one import, owned by its context and handed to every
// step by reference.
struct DxfState : DxfReaderState {
    DxfState();
    DxfState(const DxfState&) = delete;
    DxfState& operator=(const DxfState&) = delete;
    // A context given up in the middle of an import still leaves its trace whole.
    ~DxfState();

    DxfDrawing drawing;
    double groupValues[DXF_GROUP_COUNT] = {};
    int32_t expectedCode = -1;  // -1: a code line comes next
    FILE* trace = nullptr;      // <program>.DXFLOG while an import runs
    std::string traceText;      // what is still to be written to it
    // Output-pass state (reset by InitDxfImport).
    int32_t lastTool = -1;      // -1 after init
    DxfPassState pass;
    bool forcePenUp = true;     // the first path starts with a pen-up move
    // Entities drawn through INSERTs in one import: DXF_DEFAULT_INSERT_BUDGET
    // unless a caller narrows it (init leaves it as it is).
    int64_t insertBudget;
};

// Bounds that keep a malformed drawing from expanding without end: INSERT
// nesting depth, and entities drawn through INSERTs in one import.
constexpr int DXF_MAX_INSERT_DEPTH = 64;
// Inserts nested beyond the depth or the budgets, or a block that inserts
// itself: the error names the INSERT's line and the block it inserts.
constexpr int ERR_DXF_INSERT_NESTING = 71;
constexpr int64_t DXF_DEFAULT_INSERT_BUDGET = IMPORT_ELEMENT_BUDGET;
inline DxfState::DxfState() : insertBudget(DXF_DEFAULT_INSERT_BUDGET) {}
// Elements that entities drawn through INSERTs may record in one import: with
// 32 bytes an element, 128 MB. A drawing that needs more is
// refused as one whose blocks multiply each other beyond any real part.
constexpr int64_t DXF_MAX_INSERTED_ELEMENTS = IMPORT_ELEMENT_BUDGET;

// Segments of a full circle are capped, so that an absurd radius or a chord
// length of 0 cannot run away.
constexpr double DXF_MAX_CIRCLE_SEGMENTS = IMPORT_ARC_SEGMENT_CAP;

// Points closer than this (recorded units) meet: the next path goes on
// without lifting the pen. Far below any machine resolution, it only absorbs
// the rounding of arc end points and of the numbers in the file.
constexpr double DXF_MEET_TOLERANCE = 0.01;

// One group as the reader takes it: the code, and the value line without its
// line end and the blanks around it. Where the value is a plain decimal of at
// most 15 digits the scan has read its digits on the way (hasDigits).
struct DxfGroupText {
    int32_t code = 0;
    std::string_view value;
    bool hasDigits = false;
    bool negative = false;
    int32_t fraction = 0;   // digits after the point
    uint64_t digits = 0;    // all digits, as one integer
};
// A value as a number, as strtod reads it (text that is no number reads as 0).
double DxfNumber(std::string_view text);
// The value of a group as a number: DxfNumber(g.value), from the digits read.
double DxfGroupNumber(const DxfGroupText& g);
// One group in its plain form, read where it lies: a code line of blanks and
// at most 9 digits, and a value line, each at most 299 characters without the
// line end (LF or CR LF) and ending before `end`. *end must be a line feed or
// a zero byte and [p, end) hold none. Returns what follows the value's line
// feed, or nullptr (nothing read) for any other form: the line readers take
// it then, so that every text reads as they read it.
const char* ScanDxfGroup(const char* p, const char* end, DxfGroupText& g);

// Frees every block with its entities and the layer list.
void FreeDxfLists(DxfState& r);
// Number of the layer name (1-based, in order of first use).
int32_t DxfLayerNumber(DxfState& r, std::string_view name);
// The output pass: StartDxfOutput at the start of an import, EmitDxfEntity
// for an entity of the drawing itself (no INSERT) as soon as it is read, and
// EmitDxfDrawing at its end for the entities of the block "ENTITIES" that were
// kept, with the INSERTs expanded.
void StartDxfOutput(DxfState& dx);
void EmitDxfEntity(DxfState& dx, const DxfEntity& e);
void EmitDxfDrawing(DxfState& dx);
