// The optimiser's model, its record pools, the shared geometry and the run
// services.
#include "ContourModel.h"
#include "ProgramRoot.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>

#include "core/ErrorReporter.h"
#include "core/ParamTable.h"
#include "core/Texts.h"
#include "core/Units.h"
#include "job/JobLoader.h"

// Holds the drawing as one set of ring lists per tool slot and supplies the arithmetic that works
// on its segments. All records come from pools owned by the model; Init empties the pools and then
// hangs a head record into each list. A failed allocation requests an abort, which loops learn of
// through the false result of Step. Slope, intercept, length and angle are stored in the segment,
// and the intersection tests read some of them, so they must be recomputed after end points move
// and before such a test. Integer and double end points are separate sets, each with its own
// update function.
ContourOptimiserState& TheContourOptimiser()
{
    return ProgramRoot::Current().Part<ContourOptimiserState>();
}

// The limit reaches a run only through OptimiserOptionsFromParams, which copies it; options
// already read keep the old value.
void SetOptimiserStageLimit(int32_t limit) { TheContourOptimiser().stageLimit = limit; }

OptimiserOptions OptimiserOptionsFromParams()
{
    OptimiserOptions o;
    o.clean = Param(P_KMBEREINIGEN);
    o.scale = Param(P_KMSKALIEREN);
    o.scaleX = Param(P_KMSKALIERENX);
    o.scaleY = Param(P_KMSKALIERENY);
    o.search = Param(P_KMSUCHEN);
    o.snap = Param(P_KMFANG);
    o.nesting = Param(P_KMNESTING);
    o.radii = Param(P_KMRADIEN);
    for (int n = 1; n <= OPT_SLOTS; ++n) {
        // Slots count from 1 while the parameters of a group follow one another from the first:
        // slot 3 reads P_KMWERK1 + 2. Each of these groups must therefore stay consecutive and in
        // slot order.
        o.werk[n] = Param(P_KMWERK1 + n - 1);
        o.radius[n] = Param(P_KMRADIUS1 + n - 1);
        o.inside[n] = Param(P_KMINNEN1 + n - 1);
        o.climb[n] = Param(P_KMLINKS1 + n - 1);
        o.knifeAngle[n] = Param(P_WBD1 + n - 1);
        o.rank[n] = Param(P_KMREIHE1 + n - 1);
    }
    o.approach = Param(P_KMANFAHR);
    o.knife = Param(P_KMSCHLEPP);
    o.knifeOffset = Param(P_KMSCHLEPPWEG);
    o.idlePaths = Param(P_KMLEERWEGE);
    o.partsOneByOne = Param(P_KMEFERTIG);
    o.drawnOutlines = Param(P_KMALTKONTUR);
    o.unitsPerMm = DataUnitsPerMm();
    o.oem = Param(P_OEM);
    o.stageLimit = TheContourOptimiser().stageLimit;
    o.dump = ContourDumpWanted();
    return o;
}

// ---------------------------------------------------------------- progress

void OptimiserProgress::Show(int phase, int value)
{
    // Phase 0 with value 0 starts a new display. Phase 0 with another value only changes the
    // number on the current line.
    if (phase == 0 && value == 0) {
        m_line = 0;
        if (m_sink)
            m_sink->ResetLines(GetText(6, 150));
        return;
    }
    if (phase != 0) {
        static const int kTexts[10] = {0, 134, 146, 135, 136, 138, 139, 140, 161, 148};
        // Phases 1 to 9 go through the table, so phase 5 shows text 138; any other number is
        // itself taken as the text number.
        const int id = phase >= 1 && phase <= 9 ? kTexts[phase] : phase;
        ++m_line;
        // The line counter runs on past 9, so values of later phases are dropped instead of
        // overwriting the ninth line.
        if (m_line <= 9 && m_sink)
            m_sink->ShowLine(m_line, GetText(6, id));
    }
    ShowValueText(value == -1 ? GetText(6, 145) : QString::number(value));
}

QString OptimiserProgress::DoneText()
{
    return GetText(6, 145);
}

void OptimiserProgress::ShowValueText(const QString& text)
{
    if (m_line >= 1 && m_line <= 9 && m_sink)
        m_sink->ShowValue(m_line, text);
}

// ---------------------------------------------------------------- model

template <typename T> T* ContourModel::Pool<T>::Take()
{
    T* r;
    // Returned records are used up before a chunk is touched. Either way the record is reset to
    // its defaults below, so nothing of its former use survives.
    if (!freeList.empty()) {
        r = freeList.back();
        freeList.pop_back();
    } else {
        if (chunks.empty() || used == chunkSize) {
            // Chunks grow 256, 512, 1024 and so on up to 65536 records. Each is an array of its
            // own that never moves, so pointers to records stay valid while the pool grows.
            chunkSize = chunks.empty() ? 256 : std::min<size_t>(chunkSize * 2, 65536);
            chunks.emplace_back(new (std::nothrow) T[chunkSize]);
            if (!chunks.back()) {
                chunks.pop_back();
                return nullptr;
            }
            used = 0;
        }
        r = &chunks.back()[used++];
    }
    *r = T{};
    return r;
}

template <typename T> void ContourModel::Pool<T>::Clear()
{
    // Every pointer handed out by this pool is dead after this, including those in the free list,
    // which is why both go together.
    chunks.clear();
    freeList.clear();
    used = chunkSize = 0;
}

ContourModel::ContourModel()
{
    Init();
}

ContourModel::~ContourModel() = default;

bool ContourModel::Aborted()
{
    return AbortRequested();
}

bool ContourModel::Step()
{
    // Every 500th element, and sooner when the elements are slow ones, the
    // window gets its turn.
    ++steps;
    // The clock is read only at every 32nd step, which keeps the other steps cheap. With slow
    // elements the window thus gets its turn at step 32, 64 and so on, once 15 ms have passed.
    if (steps % 500 == 0 || (steps % 32 == 0 && std::chrono::steady_clock::now() - m_lastYield >
                                                     std::chrono::milliseconds(15))) {
        QCoreApplication* app = QCoreApplication::instance();
        // Events are processed only on the application's own thread; a run on another thread just
        // carries on.
        if (app && QThread::currentThread() == app->thread())
            QCoreApplication::processEvents();
        m_lastYield = std::chrono::steady_clock::now();
    }
    // Asked after the events, so that an abort requested while they were handled takes effect at
    // this very step.
    return !AbortRequested();
}

bool ContourModel::AllocationFailed()
{
    // The abort makes the surrounding loops stop at their next Step; the caller that wanted the
    // record still gets null and has to check for it.
    RequestAbort();
    ShowErrorMessage(14);
    return false;
}

ContourSegment* ContourModel::NewSegment()
{
    ContourSegment* s = m_segmentPool.Take();
    if (!s)
        AllocationFailed();
    return s;
}

ClosedContour* ContourModel::NewContour()
{
    ClosedContour* c = m_contourPool.Take();
    if (!c)
        AllocationFailed();
    return c;
}

OpenPath* ContourModel::NewPath()
{
    OpenPath* p = m_pathPool.Take();
    if (!p)
        AllocationFailed();
    return p;
}

WorkItem* ContourModel::NewWorkItem()
{
    WorkItem* w = m_itemPool.Take();
    if (!w)
        AllocationFailed();
    return w;
}

void ContourModel::FreeSegment(ContourSegment* s)
{
    if (!s)
        return;
    // Only the record's own links are cleared. The caller must have taken it out of its lists
    // before, or its neighbours would point to a record that is soon handed out again. Freeing it
    // twice would give two owners the same record.
    s->next = s->prev = s->chainNext = s->chainPrev = nullptr;
    m_segmentPool.freeList.push_back(s);
}

void ContourModel::Init()
{
    Free();
    currentX = currentY = 0;
    currentXd = currentYd = 0;
    segmentsRead = deletions = contourCounter = failedOffsets = 0;
    steps = 0;
    allSegments = nullptr;
    for (int t = 1; t <= OPT_SLOTS; ++t) {
        ContourSegment* s = NewSegment();
        ClosedContour* c = NewContour();
        OpenPath* p = NewPath();
        WorkItem* w = NewWorkItem();
        // Leaves this slot and those after it with null heads, which is why code that walks the
        // slots has to test the head first.
        if (!s || !c || !p || !w)
            return;
        s->x1 = s->y1 = -OPT_SENTINEL_COORD;
        s->x2 = s->y2 = OPT_SENTINEL_COORD;
        // A head linked to itself is an empty ring. Elements can then be put in and taken out
        // without a special case for the first or last one.
        s->next = s->prev = s;
        c->next = c->prev = c;
        p->next = p->prev = p;
        w->next = w->prev = w;
        segments[t] = s;
        contours[t] = c;
        paths[t] = p;
        workOrder[t] = w;
    }
    for (int n = 0; n <= OPT_SLOTS; ++n)
        tools[n] = OptimiserTool{n + 1, n + 1, 0, 0.0, 0, 0, 0.5236};
}

void ContourModel::Free()
{
    // Every record lives in the pools, so dropping them frees each one once,
    // whatever list it hangs in or was unlinked from.
    m_segmentPool.Clear();
    m_contourPool.Clear();
    m_pathPool.Clear();
    m_itemPool.Clear();
    allSegments = nullptr;
    // Includes slot 0, which Init never fills, so its heads stay null.
    for (int t = 0; t <= OPT_SLOTS; ++t) {
        segments[t] = nullptr;
        contours[t] = nullptr;
        paths[t] = nullptr;
        workOrder[t] = nullptr;
    }
}

// ---------------------------------------------------------------- geometry

int32_t RoundToInt(double x)
{
    // Only NaN differs from itself. It has to go first, since it would slip through both range
    // checks and converting it to an integer is undefined.
    if (!(x == x))
        return 0;
    // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3. Results outside the 32-bit
    // range are held at its limits before the conversion.
    const double r = x > 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5);
    if (r >= 2147483647.0)
        return INT32_MAX;
    if (r <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(r);
}

double PointDistance(double xa, double xb, double ya, double yb)
{
    // The arguments are both x values, then both y values, not point by point. Axis-parallel
    // distances skip the root and so carry no rounding from it.
    if (xa == xb)
        return std::fabs(ya - yb);
    if (ya == yb)
        return std::fabs(xa - xb);
    const double dx = xa - xb, dy = ya - yb;
    return std::sqrt(dx * dx + dy * dy);
}

double AngleDifference(double a, double b)
{
    // The turn from a to b, above -pi and up to pi. One correction is enough only if both angles
    // are in that range already: from 3 to -3 the difference is -6, which becomes 0.2832. An exact
    // half turn comes out positive.
    double d = b - a;
    if (d > M_PI)
        d -= 2 * M_PI;
    if (d <= -M_PI)
        d += 2 * M_PI;
    return d;
}

namespace {
inline double Direction(double dx, double dy)
{
    if (dx == 0 && dy == 0)
        return 0;
    const double a = std::atan2(dy, dx);
    // atan2 gives -pi for a leftward direction when dy is negative zero; folding it to pi leaves
    // one angle for that direction.
    return a == -M_PI ? M_PI : a;
}
} // namespace

void UpdateSegmentGeometryInt(ContourSegment* s)
{
    const double x1 = s->x1, y1 = s->y1, x2 = s->x2, y2 = s->y2;
    // Tested before the division, which would otherwise have a zero divisor. A segment of zero
    // length also lands here and counts as vertical, with angle 0.
    if (s->x1 == s->x2) {
        s->slope = OPT_VERTICAL_SLOPE;
        s->intercept = 0;
    } else if (s->y1 == s->y2) {
        s->slope = 0;
        s->intercept = y1;
    } else {
        s->slope = (y2 - y1) / (x2 - x1);
        s->intercept = y1 - x1 * s->slope;
    }
    s->length = PointDistance(x1, x2, y1, y2);
    s->angle = Direction(x2 - x1, y2 - y1);
}

void UpdateSegmentGeometryDouble(ContourSegment* s)
{
    if (s->x1d == s->x2d) {
        s->slopeD = OPT_VERTICAL_SLOPE;
        s->interceptD = 0;
    } else if (s->y1d == s->y2d) {
        s->slopeD = 0;
        s->interceptD = s->y1d;
    } else {
        s->slopeD = (s->y2d - s->y1d) / (s->x2d - s->x1d);
        s->interceptD = s->y1d - s->x1d * s->slopeD;
    }
    s->lengthD = PointDistance(s->x1d, s->x2d, s->y1d, s->y2d);
    // The angle field is shared with the integer version, so the update that ran last decides it.
    s->angle = Direction(s->x2d - s->x1d, s->y2d - s->y1d);
}

void UpdateChainGeometry(int mode, ContourSegment* first)
{
    if (!first)
        return;
    ContourSegment* s = first;
    do {
        // Works on a ring as well as on a chain ending in null, since the loop tests for the first
        // element only after handling it.
        if (mode == 0)
            UpdateSegmentGeometryInt(s);
        else
            UpdateSegmentGeometryDouble(s);
        s = s->next;
    } while (s && s != first);
}

int TurnDirection(double p0x, double p0y, double p1x, double p1y, double p2x, double p2y)
{
    const double d1x = p1x - p0x, d1y = p1y - p0y;
    const double d2x = p2x - p0x, d2y = p2y - p0y;
    // The sign of the cross product tells the side of p2. On the line itself the place decides:
    // for p0 (0,0) and p1 (4,0), the point (-1,0) behind the start gives -1, (3,0) on the segment
    // gives 0 and (6,0) beyond the end gives 1.
    const double a = d1x * d2y, b = d1y * d2x;
    if (a > b)
        return 1;
    if (a < b)
        return -1;
    if (d1x * d2x < 0 || d1y * d2y < 0)
        return -1;
    if (d2x * d2x + d2y * d2y <= d1x * d1x + d1y * d1y)
        return 0;
    return 1;
}

int SegmentsCross(const ContourSegment* a, const ContourSegment* b)
{
    // The product is negative only when the ends of b get opposite signs, and the same must hold
    // the other way round. An end lying on the other segment gives 0, so mere touching is not a
    // crossing.
    const int ab = TurnDirection(a->x1d, a->y1d, a->x2d, a->y2d, b->x1d, b->y1d) *
                   TurnDirection(a->x1d, a->y1d, a->x2d, a->y2d, b->x2d, b->y2d);
    if (ab >= 0)
        return 0;
    const int ba = TurnDirection(b->x1d, b->y1d, b->x2d, b->y2d, a->x1d, a->y1d) *
                   TurnDirection(b->x1d, b->y1d, b->x2d, b->y2d, a->x2d, a->y2d);
    return ba < 0 ? 1 : 0;
}

namespace {
// Exact on 32-bit points: the products need more than 64 bits.
int TurnDirectionInt(int64_t p0x, int64_t p0y, int64_t p1x, int64_t p1y, int64_t p2x, int64_t p2y)
{
    // Differences of 32-bit coordinates reach 4294967295; the square of that exceeds the signed
    // 64-bit range, and the last test adds two such squares.
    const __int128 d1x = p1x - p0x, d1y = p1y - p0y, d2x = p2x - p0x, d2y = p2y - p0y;
    const __int128 a = d1x * d2y, b = d1y * d2x;
    if (a > b)
        return 1;
    if (a < b)
        return -1;
    if (d1x * d2x < 0 || d1y * d2y < 0)
        return -1;
    if (d2x * d2x + d2y * d2y <= d1x * d1x + d1y * d1y)
        return 0;
    return 1;
}
} // namespace

int SegmentsCrossInt(const ContourSegment* a, const ContourSegment* b)
{
    const int ab = TurnDirectionInt(a->x1, a->y1, a->x2, a->y2, b->x1, b->y1) *
                   TurnDirectionInt(a->x1, a->y1, a->x2, a->y2, b->x2, b->y2);
    if (ab >= 0)
        return 0;
    const int ba = TurnDirectionInt(b->x1, b->y1, b->x2, b->y2, a->x1, a->y1) *
                   TurnDirectionInt(b->x1, b->y1, b->x2, b->y2, a->x2, a->y2);
    return ba < 0 ? 1 : 0;
}

double Max4(double a, double b, double c, double d)
{
    return std::max(std::max(a, b), std::max(c, d));
}

double Min4(double a, double b, double c, double d)
{
    return std::min(std::min(a, b), std::min(c, d));
}

bool SegmentsMayMeet(const ContourSegment* a, const ContourSegment* b)
{
    const double w = Max4(a->x1d, a->x2d, b->x1d, b->x2d) - Min4(a->x1d, a->x2d, b->x1d, b->x2d);
    const double h = Max4(a->y1d, a->y2d, b->y1d, b->y2d) - Min4(a->y1d, a->y2d, b->y1d, b->y2d);
    // A coarse test ahead of an exact one: segments that cross span a box whose diagonal is no
    // longer than both lengths together. True does not mean that they meet. Two that only touch
    // end to end on one line, such as lengths 4 and 2 with a span of 6, give false.
    return std::sqrt(w * w + h * h) < a->lengthD + b->lengthD;
}

bool IsBetween(double v, double a, double b)
{
    return std::min(a, b) <= v && v <= std::max(a, b);
}

int LineIntersection(const ContourSegment* a, const ContourSegment* b, double& x, double& y)
{
    // The result is 0 for no usable point, 1 when the lines meet outside at least one segment, and
    // 2 when the point lies on both. With 0, x and y keep their old values.
    const bool aVert = a->x1d == a->x2d, bVert = b->x1d == b->x2d;
    const bool aHor = a->y1d == a->y2d, bHor = b->y1d == b->y2d;
    double px, py;
    if (aVert && bVert) {
        if (a->x1d != b->x1d)
            return 0;
        px = a->x1d;
        // Lines that coincide have no single common point, so the middle between the end of a and
        // the start of b is taken: 10 and 14 give 12. The order of the arguments therefore
        // matters.
        py = (a->y2d + b->y1d) / 2;
    } else if (aHor && bHor) {
        if (a->y1d != b->y1d)
            return 0;
        py = a->y1d;
        px = (a->x2d + b->x1d) / 2;
    } else if (aVert) {
        // The fixed coordinate is copied, not computed. The range check at the end demands exact
        // equality there, which a rounded value could miss.
        px = a->x1d;
        py = b->slopeD * px + b->interceptD;
    } else if (bVert) {
        px = b->x1d;
        py = a->slopeD * px + a->interceptD;
    } else if (aHor) {
        py = a->y1d;
        px = (py - b->interceptD) / b->slopeD;
    } else if (bHor) {
        py = b->y1d;
        px = (py - a->interceptD) / a->slopeD;
    } else if (a->slopeD == b->slopeD) {
        if (a->interceptD != b->interceptD)
            return 0;
        px = (a->x2d + b->x1d) / 2;
        py = (a->y2d + b->y1d) / 2;
    } else {
        // Slopes that differ only slightly also come here, and the small divisor can throw the
        // point very far out.
        px = (b->interceptD - a->interceptD) / (a->slopeD - b->slopeD);
        py = a->slopeD * px + a->interceptD;
    }
    // Nearly parallel lines can put the point beyond any coordinate; no
    // caller may move an end point there.
    if (!std::isfinite(px) || !std::isfinite(py))
        return 0;
    x = px;
    y = py;
    // End points count as inside, but there is no tolerance, so rounding can turn a point right at
    // an end into result 1.
    if (IsBetween(px, a->x1d, a->x2d) && IsBetween(py, a->y1d, a->y2d) && IsBetween(px, b->x1d, b->x2d) &&
        IsBetween(py, b->y1d, b->y2d))
        return 2;
    return 1;
}

namespace {
bool UnitDirection(const ContourSegment* s, double& ux, double& uy)
{
    const double dx = s->x2d - s->x1d, dy = s->y2d - s->y1d;
    const double len = std::sqrt(dx * dx + dy * dy);
    // Without a length there is no direction; the callers then leave the end point where it is.
    if (len == 0 || !std::isfinite(len))
        return false;
    ux = dx / len;
    uy = dy / len;
    return true;
}
} // namespace

void ExtendEnd(ContourSegment* s, double l)
{
    double ux, uy;
    // From (0,0) to (3,4) the direction is (0.6, 0.8), so extending by 5 moves the end to (6,8).
    // Only the double coordinates move; the stored length and the integer ends remain as they were
    // until updated.
    if (UnitDirection(s, ux, uy)) {
        s->x2d += ux * l;
        s->y2d += uy * l;
    }
}

void ExtendStart(ContourSegment* s, double l)
{
    double ux, uy;
    if (UnitDirection(s, ux, uy)) {
        s->x1d -= ux * l;
        s->y1d -= uy * l;
    }
}

void ShortenEnd(ContourSegment* s, double l)
{
    // A distance beyond the length carries the end past the start and turns the segment round:
    // length 5 shortened by 7 ends 2 behind its start.
    ExtendEnd(s, -l);
}

void ShortenStart(ContourSegment* s, double l)
{
    ExtendStart(s, -l);
}

ContourSegment* InsertSegmentAfter(ContourModel& m, ContourSegment* s)
{
    ContourSegment* n = m.NewSegment();
    if (!n)
        return nullptr;
    // The new segment takes over slot, state and nesting place, so it is treated as belonging to
    // the same part as its neighbour.
    n->tool = s->tool;
    n->state = s->state;
    n->level = s->level;
    n->parentId = s->parentId;
    n->seqNo = s->prev->seqNo + 1;
    n->chainSeqNo = s->prev->chainSeqNo + 1;
    // Both ends sit on the end of s, giving a segment of zero length that leaves the outline
    // unchanged until the caller moves its ends.
    n->x1 = n->x2 = s->x2;
    n->y1 = n->y2 = s->y2;
    n->x1d = n->x2d = s->x2d;
    n->y1d = n->y2d = s->y2d;
    UpdateSegmentGeometryInt(n);
    UpdateSegmentGeometryDouble(n);
    n->next = s->next;
    n->prev = s;
    // The old successor must be relinked before s->next is overwritten, as it is reached through
    // it. The order also holds for a ring of one element, where s is its own successor, but
    // s->next must not be null.
    s->next->prev = n;
    s->next = n;
    // The chain links form a second list that can run differently from next and prev, so its own
    // neighbours are relinked in the same order; chainNext must not be null either.
    n->chainNext = s->chainNext;
    n->chainPrev = s;
    s->chainNext->chainPrev = n;
    s->chainNext = n;
    return n;
}
