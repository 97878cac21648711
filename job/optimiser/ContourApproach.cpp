// Finishing of closed contours after the offsets: lead moves onto and off the
// tool path, or the path of a trailing knife's axis. Both reshape the doubles
// along chainNext, the path the writer outputs; the integer points keep the
// drawn outline.
#include <algorithm>
#include <cmath>

#include "ContourModel.h"

namespace {

constexpr double kThirtyDegrees = M_PI / 6;
constexpr double kTenDegrees = 0.17453292519943295;
constexpr double kTwentyDegrees = 0.3490658503988659;
constexpr double kDegree = 0.017453292519943295;
constexpr double kArcSegmentsPerRadian = 5.88235294117647;  // one arc segment per 0.17 radian

void Link(ContourSegment* after, ContourSegment* s)
{
    s->next = after->next;
    s->prev = after;
    after->next->prev = s;
    after->next = s;
    s->chainNext = after->chainNext;
    s->chainPrev = after;
    after->chainNext->chainPrev = s;
    after->chainNext = s;
}

ContourSegment* LeadSegment(ContourModel& m, const ContourSegment* s, int32_t seq)
{
    ContourSegment* n = m.NewSegment();
    if (!n)
        return nullptr;
    n->tool = s->tool;
    n->state = s->state;
    n->level = s->level;
    n->parentId = s->parentId;
    n->seqNo = n->chainSeqNo = seq;
    n->x1 = n->x2 = s->x1;
    n->y1 = n->y2 = s->y1;
    return n;
}

double Turn(const ContourSegment* a, const ContourSegment* b)
{
    return std::fabs(AngleDifference(a->angle, b->angle));
}

// Moves the end point (x, y) of `s` along (ux, uy) by l, or the other way
// when the first way sharpens the turn measured by `turn`.
template <typename TurnOf>
void TiltTowardsShallowerTurn(ContourSegment* s, double& x, double& y, double ux, double uy, double l, TurnOf turn)
{
    const double before = turn();
    x += ux * l;
    y += uy * l;
    UpdateSegmentGeometryDouble(s);
    if (turn() > before) {
        x -= 2 * ux * l;
        y -= 2 * uy * l;
        UpdateSegmentGeometryDouble(s);
    }
}

// The successor `n` of `s` on the chain is absorbed into it.
void AbsorbChainSuccessor(ContourModel& m, ContourSegment* s, ContourSegment* n)
{
    s->x2d = n->x2d;
    s->y2d = n->y2d;
    s->x2 = n->x2;
    s->y2 = n->y2;
    s->chainNext = n->chainNext;
    n->chainNext->chainPrev = s;
    if (n->prev && n->next) {
        n->prev->next = n->next;
        n->next->prev = n->prev;
    }
    m.FreeSegment(n);
    UpdateSegmentGeometryDouble(s);
}

bool ShouldMerge(const ContourSegment* s, const ContourSegment* n, double h)
{
    const double t = Turn(s, n);
    const double a = s->lengthD, b = n->lengthD;
    const double shorter = std::min(a, b), longer = std::max(a, b);
    if (t == 0)
        return true;
    if (t < kTenDegrees && a < h && b < h)
        return true;
    return t < kTwentyDegrees && longer > 5 * shorter && shorter < h;
}

void SetStart(ContourSegment* s, double x, double y)
{
    s->x1d = x;
    s->y1d = y;
    UpdateSegmentGeometryDouble(s);
}

void SetEnd(ContourSegment* s, double x, double y)
{
    s->x2d = x;
    s->y2d = y;
    UpdateSegmentGeometryDouble(s);
}

void Extend(ContourSegment* s, double atStart, double atEnd)
{
    if (atStart != 0)
        ExtendStart(s, atStart);
    if (atEnd != 0)
        ExtendEnd(s, atEnd);
    UpdateSegmentGeometryDouble(s);
}

// A straight connection from the end of `s` to the start of its old successor.
bool Connect(ContourModel& m, ContourSegment* s)
{
    ContourSegment* n = s->chainNext;
    ContourSegment* c = InsertSegmentAfter(m, s);
    if (!c)
        return false;
    SetEnd(c, n->x1d, n->y1d);
    return true;
}

// Steering through a corner no sharper than the knife angle: the tip follows
// the axis round the corner, so the corner is cut off by about k.
void SteerCorner(ContourModel& m, ContourSegment* s, ContourSegment* n, double o, double k)
{
    const double ls = s->lengthD, ln = n->lengthD;
    const auto cutCorner = [&] {
        Extend(s, 0, k);
        Extend(s, 0, -o);
        Extend(n, -2 * k, 0);
        Connect(m, s);
    };
    Extend(n, 0, o);
    if (ls < o && ln > o && s->state != 1) {
        if (n->lengthD <= o || k <= 0) {
            Extend(n, -o, 0);
            SetEnd(s, n->x1d, n->y1d);
        } else {
            cutCorner();
        }
    } else if (ls < o && ln > o) {
        if (n->lengthD <= 2 * o) {
            SetStart(n, s->x2d, s->y2d);
        } else {
            Extend(n, -2 * o, 0);
            Connect(m, s);
        }
    } else if (ls > o && ln > o) {
        if (n->lengthD < o || k == 0)
            SetStart(n, s->x2d, s->y2d);
        else
            cutCorner();
    } else if (ls < o && ln < o) {
        SetStart(n, s->x2d, s->y2d);
    } else {
        if (ls > o / 2) {
            Extend(s, 0, o / 2);
            Extend(s, 0, -o);
        }
        SetStart(n, s->x2d, s->y2d);
    }
}

// Swivelling at a corner sharper than the knife angle: the axis turns on an
// arc of radius o round the corner point (ex, ey) with the tip standing in it.
void SwivelCorner(ContourModel& m, ContourSegment* s, ContourSegment* n, double o, double t, double ex, double ey)
{
    Extend(n, -o, o);
    const int count = std::max(1, std::abs(static_cast<int>(std::trunc(t * kArcSegmentsPerRadian))));
    ContourSegment* prev = s;
    for (int i = 1; i <= count; ++i) {
        ContourSegment* a = InsertSegmentAfter(m, prev);
        if (!a)
            return;
        const double dir = s->angle + i * t / count;
        SetEnd(a, ex + o * std::cos(dir), ey + o * std::sin(dir));
        prev = a;
    }
    SetEnd(prev, n->x1d, n->y1d);
    n->state = 1;
}

} // namespace

ContourSegment* AddLeadInOut(ContourModel& m, ContourSegment* first, double l)
{
    ContourSegment* s = first;
    ContourSegment* last = s->chainPrev;
    UpdateSegmentGeometryInt(s);
    UpdateSegmentGeometryDouble(s);
    ContourSegment* a = LeadSegment(m, s, last->seqNo + 2);
    ContourSegment* d = a ? LeadSegment(m, s, last->seqNo + 1) : nullptr;
    if (!d)
        return first;
    a->chainSeqNo = last->chainSeqNo + 2;
    d->chainSeqNo = last->chainSeqNo + 1;
    Link(last, d);
    Link(d, a);

    // Outwards: to the side on which the tool path lies beside the drawn line.
    double dx, dy;
    if (s->slopeD == OPT_VERTICAL_SLOPE) {
        dx = s->x1 <= s->x1d ? l : -l;
        dy = 0;
    } else if (s->slopeD == 0) {
        dx = 0;
        dy = s->y1 <= s->y1d ? l : -l;
    } else {
        const double a0 = std::fabs(std::atan(s->slopeD));
        const double sx = std::sin(a0) * l, sy = std::cos(a0) * l;
        const bool below = s->intercept <= s->interceptD;
        if (s->slopeD < 0) {
            dx = below ? sx : -sx;
            dy = below ? sy : -sy;
        } else {
            dx = below ? -sx : sx;
            dy = below ? sy : -sy;
        }
    }
    a->x1d = s->x1d + dx;
    a->y1d = s->y1d + dy;
    a->x2d = s->x1d;
    a->y2d = s->y1d;
    d->x1d = s->x1d;
    d->y1d = s->y1d;
    d->x2d = s->x1d + dx;
    d->y2d = s->y1d + dy;
    // The integer geometry sets the angle too; the doubles' angle is the one used.
    UpdateSegmentGeometryInt(a);
    UpdateSegmentGeometryInt(d);
    UpdateSegmentGeometryDouble(a);
    UpdateSegmentGeometryDouble(d);

    // Diagonal lead moves meet the path at the shallower angle.
    const double ux = std::cos(s->angle), uy = std::sin(s->angle);
    TiltTowardsShallowerTurn(a, a->x1d, a->y1d, ux, uy, l, [&] { return Turn(a, s); });
    TiltTowardsShallowerTurn(d, d->x2d, d->y2d, ux, uy, l, [&] { return Turn(last, d); });
    return a;
}

ContourSegment* ApproachAtCorner(ContourModel& m, ContourSegment* first, int direction, double l)
{
    UpdateChainGeometry(1, first);
    double best = 0;
    ContourSegment* corner = nullptr;
    ContourSegment* s = first;
    do {
        ContourSegment* n = s->chainNext;
        if (s->lengthD != 0 && n->lengthD != 0) {
            const double t = AngleDifference(s->angle, n->angle);
            if ((direction > 0 && t > 0 && t > best) || (direction < 0 && t < 0 && t < best)) {
                best = t;
                corner = n;
            }
        }
        s = n;
    } while (s != first);
    if (!corner || std::fabs(best) <= kThirtyDegrees)
        return AddLeadInOut(m, first, l);
    Extend(corner, l, 0);
    Extend(corner->chainPrev, 0, l);
    return corner;
}

void AddApproachMoves(ContourModel& m)
{
    const double l = m.options.approach * m.options.unitsPerMm * 0.001;
    for (int t = 1; t <= OPT_SLOTS && !ContourModel::Aborted(); ++t) {
        if (!m.contours[t])
            continue;
        for (ClosedContour* k = m.contours[t]->next; k != m.contours[t]; k = k->next) {
            if (k->state == -1 || !k->first || !m.Step())
                continue;
            if (k->offsetSide == -1)
                k->first = AddLeadInOut(m, k->first, l);
            else if (k->offsetSide == 1)
                k->first = ApproachAtCorner(m, k->first, m.tools[t].climb == 0 ? 1 : -1, l);
        }
    }
}

ContourSegment* DragKnifeContour(ContourModel& m, ContourSegment* first, double o, double knifeAngle)
{
    if (!first || first->chainNext == first)
        return first;
    UpdateChainGeometry(1, first);

    // The walks start behind the sharpest corner.
    ContourSegment* c = first;
    double sharpest = -1;
    ContourSegment* s = first;
    do {
        s->state = 0;
        ContourSegment* n = s->chainNext;
        if (s->lengthD != 0 && n->lengthD != 0 && Turn(s, n) > sharpest) {
            sharpest = Turn(s, n);
            c = n;
        }
        s = n;
    } while (s != first);

    // Short pieces the knife cannot follow are merged first.
    const double h = o / 2;
    s = c;
    while (s->chainNext != c) {
        if (ShouldMerge(s, s->chainNext, h))
            AbsorbChainSuccessor(m, s, s->chainNext);
        else
            s = s->chainNext;
    }

    Extend(c, o, 0);
    double ex = c->x2d, ey = c->y2d;
    Extend(c, 0, o);

    s = c;
    while (s->chainNext != c && !ContourModel::Aborted()) {
        ContourSegment* n = s->chainNext;
        const double t = AngleDifference(s->angle, n->angle);
        const double nextX = n->x2d, nextY = n->y2d;
        if (std::fabs(t) > knifeAngle) {
            SwivelCorner(m, s, n, o, t, ex, ey);
        } else {
            // A knife angle of 0 steers nothing.
            const double k = knifeAngle > 0 ? ScaleByRatio(std::fabs(t), knifeAngle, o / 2) : 0;
            SteerCorner(m, s, n, o, k);
        }
        ex = nextX;
        ey = nextY;
        s = n;
    }
    UpdateChainGeometry(1, c);
    return c;
}

void ApplyDragKnife(ContourModel& m)
{
    const double o = m.options.knifeOffset * m.options.unitsPerMm * 0.001;
    for (int t = 1; t <= OPT_SLOTS && !ContourModel::Aborted(); ++t) {
        if (!m.contours[t])
            continue;
        const double knifeAngle = m.options.knifeAngle[t] * kDegree;
        for (ClosedContour* k = m.contours[t]->next; k != m.contours[t]; k = k->next) {
            if (!m.Step())
                break;
            k->first = DragKnifeContour(m, k->first, o, knifeAngle);
        }
    }
}
