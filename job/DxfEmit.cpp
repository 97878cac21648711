// Output pass of the DXF importer: walks the drawing, expands INSERTs through
// their full placement (base point, scale, rotation, mirroring) and records
// every entity as straight 2-D moves in drawing units x 1000.
//
// Curves are computed in the coordinates of the block that holds them and
// every point is then carried through the placement, so a scaled, rotated or
// mirrored insert draws exactly the shape its block defines.
#include <algorithm>
#include "ImportContext.h"
#include <cmath>
#include <cstring>

#include "DxfImport.h"
#include "JobImport.h"
#include "JobRecorder.h"

namespace {

constexpr double kTwoPi = 2 * M_PI;
constexpr double kDegToRad = M_PI / 180.0;

using Pt = DxfPt;
using Affine = DxfAffine;
inline Pt operator+(Pt a, Pt b) { return {a.x + b.x, a.y + b.y}; }
inline Pt operator-(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }
inline Pt operator*(Pt a, double k) { return {a.x * k, a.y * k}; }
inline bool Finite(Pt p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The placement of the drawing itself: its units to millimetres.
Affine DrawingPlacement(const DxfState& dx)
{
    return Affine{dx.unitMm, 0, 0, dx.unitMm, 0, 0};
}

// The frame an entity is drawn in, or null for the world's own.
const DxfOcs* FrameOf(const DxfState& dx, const DxfEntity& e)
{
    return e.ocs >= 0 && size_t(e.ocs) < dx.drawing.frames.size() ? &dx.drawing.frames[size_t(e.ocs)] : nullptr;
}

// The whole drawing is recorded inside one call of the parse function, so the
// pass runs the main tick itself every few thousand elements.
constexpr int32_t kTickElements = 3756;

// The pass over one entity: the drawing's import state and what the pass
// carries from entity to entity (DxfPassState).
struct DxfPass {
    DxfState& dx;
    DxfPassState& s;
    const JobModel& job;  // the job the import fills
};

// Most entities keep the placement of the one before: its stretch is not
// worked out again.
void SetPlacement(DxfPass& pass, const Affine& t)
{
    if (std::memcmp(&pass.s.t, &t, sizeof t) == 0)
        return;
    pass.s.t = t;
    pass.s.tScale = t.MaxScale();
}

void KeepRunning(DxfPass& pass)
{
    if (pass.job.elementCount >= pass.s.nextTick) {
        pass.s.nextTick = pass.job.elementCount + kTickElements;
        RunJobMainTick();
    }
}

const DxfVertex* FirstVertex(DxfPass& pass, const DxfEntity& e)
{
    return e.vertexTotal ? &pass.dx.drawing.vertices[e.firstVertex] : nullptr;
}

void SelectDxfTool(DxfPass& pass, const DxfEntity& e)
{
    int64_t t = e.layer;
    if (e.layer == 0 && e.colour != 0)
        t = (e.colour < 0 ? -int64_t(e.colour) : int64_t(e.colour)) % 10;
    const auto tool = static_cast<int32_t>(t == 0 ? 1 : t);
    if (tool != pass.dx.lastTool) {
        RecordPenUp();
        RecordToolSelect(tool);
        pass.dx.lastTool = tool;
    }
}

// A path starts at world point w (drawing units): unless the pen already
// stands there, it is lifted and moved. False for a point that is no number.
bool StartPath(DxfPass& pass, Pt w)
{
    RecorderState& rec = CurrentImport().record;
    const double ax = w.x * 1000, ay = w.y * 1000;
    if (!std::isfinite(ax) || !std::isfinite(ay))
        return false;
    if (pass.dx.forcePenUp || std::fabs(ax - rec.importPosX) > DXF_MEET_TOLERANCE ||
        std::fabs(ay - rec.importPosY) > DXF_MEET_TOLERANCE) {
        RecordPenUp();
        RecordMove2D(ax, ay);
        rec.importPosX = ax;
        rec.importPosY = ay;
        pass.dx.forcePenUp = false;
    }
    RecordPenDown();
    return true;
}

void MoveTo(DxfPass& pass, Pt w)
{
    RecorderState& rec = CurrentImport().record;
    const double ax = w.x * 1000, ay = w.y * 1000;
    if (!std::isfinite(ax) || !std::isfinite(ay))
        return;
    RecordMove2D(ax, ay);
    rec.importPosX = ax;
    rec.importPosY = ay;
    KeepRunning(pass);
}

// Straight line between two points of the current block.
void EmitDxfLine(DxfPass& pass, Pt p1, Pt p2)
{
    if (StartPath(pass, pass.s.t(p1)))
        MoveTo(pass, pass.s.t(p2));
}

// Segments a full circle of this radius (drawing units, in the current block)
// gets: the angle step whose chord is the configured chord length, at least 16.
double SegmentsPerCircle(DxfPass& pass, double radius)
{
    RecorderState& rec = CurrentImport().record;
    const double r = radius * 1000 * pass.s.tScale;
    if (!(r > 0) || !std::isfinite(r))
        return 16;
    const double q = (rec.arcChordLength > 0 && rec.arcChordLength < r) ? rec.arcChordLength : r;
    const double n = std::ceil(kTwoPi / std::asin(q / r));
    if (!(n >= 16))
        return 16;
    return std::min(n, DXF_MAX_CIRCLE_SEGMENTS);
}

int SegmentCount(double sweep, double perCircle)
{
    const double count = std::trunc(std::fabs(sweep * perCircle / kTwoPi));
    return count >= 1 ? static_cast<int>(std::min(count, DXF_MAX_CIRCLE_SEGMENTS)) : 1;
}

// Circular arc about c from angle a0 over `sweep` radians (positive
// counter-clockwise), in the current block; `end`, when given, is the exact
// end point, so that the next path meets it.
void EmitArcPoints(DxfPass& pass, Pt c, double r, double a0, double sweep, int count, const Pt* end)
{
    if (!StartPath(pass, pass.s.t(c + Pt{std::cos(a0), std::sin(a0)} * r)))
        return;
    for (int i = 1; i <= count && !CurrentImport().abort; ++i) {
        if (i == count && end) {
            MoveTo(pass, pass.s.t(*end));
            break;
        }
        const double a = a0 + sweep * i / count;
        MoveTo(pass, pass.s.t(c + Pt{std::cos(a), std::sin(a)} * r));
    }
}

double NormalDegrees(double a)
{
    a = std::fmod(a, 360.0);
    return a < 0 ? a + 360.0 : a;
}

// ARC and CIRCLE: counter-clockwise from the start to the end angle; equal
// angles give a full circle.
void EmitDxfArc(DxfPass& pass, const DxfEntity& e)
{
    RecorderState& rec = CurrentImport().record;
    const DxfVertex* v = FirstVertex(pass, e);
    const double r = e.radius;
    if (!v || !(r > 0 && r < 1000000.0))
        return;
    double s = 0, en = 360;
    if (e.type == DXF_ARC) {
        if (!std::isfinite(e.startAngle) || !std::isfinite(e.endAngle))
            return;
        s = NormalDegrees(e.startAngle);
        en = NormalDegrees(e.endAngle);
    }
    const double sweepDeg = en > s ? en - s : 360.0 - s + en;
    SelectDxfTool(pass, e);
    const double sweep = sweepDeg * kDegToRad;
    EmitArcPoints(pass, {v->x, v->y}, r, s * kDegToRad, sweep,
                  SegmentCount(sweep, SegmentsPerCircle(pass, r)), nullptr);
    rec.importPosZ = v->z * 1000 * pass.dx.unitMm;
}

// ELLIPSE: the true elliptic arc. The parameter runs counter-clockwise from
// the major axis towards the minor axis (clockwise seen from above when the
// extrusion points down); equal parameters give the whole ellipse.
void EmitDxfEllipse(DxfPass& pass, const DxfEntity& e)
{
    const DxfVertex* v = FirstVertex(pass, e);
    if (!v)
        return;
    const Pt c{v->x, v->y}, major{v->x2, v->y2};
    const double a = std::hypot(major.x, major.y);
    const double ratio = e.radius;
    if (!(a > 0) || !std::isfinite(a) || !std::isfinite(ratio) ||
        !std::isfinite(e.startParameter) || !std::isfinite(e.endParameter))
        return;
    // The minor axis is the major one turned a quarter about the extrusion
    // direction; its points are the world's and are seen from above.
    const DxfOcs* frame = FrameOf(pass.dx, e);
    const double n[3] = {frame ? frame->normal[0] : 0, frame ? frame->normal[1] : 0,
                         frame ? frame->normal[2] : 1};
    const double mz = (v->flags & DXF_VX_Z2) ? v->z2 : 0;
    const Pt minor = Pt{n[1] * mz - n[2] * major.y, n[2] * major.x - n[0] * mz} * ratio;
    double sweep = std::fmod(e.endParameter - e.startParameter, kTwoPi);
    if (sweep < 1e-9)
        sweep += kTwoPi;
    SelectDxfTool(pass, e);
    const double s = e.startParameter;
    const int count = SegmentCount(sweep, SegmentsPerCircle(pass, a));
    auto at = [&](double t) { return c + major * std::cos(t) + minor * std::sin(t); };
    if (!StartPath(pass, pass.s.t(at(s))))
        return;
    for (int i = 1; i <= count && !CurrentImport().abort; ++i)
        MoveTo(pass, pass.s.t(at(s + sweep * i / count)));
}

// Arc from p to q of a polyline segment with bulge b (tan of a quarter of the
// sweep, positive counter-clockwise), drawn from p to q. The centre lies at
// signed distance L (1 - b^2) / (4 b) left of the chord's midpoint, which
// holds for bulges of any size. A zero chord draws nothing.
void EmitBulgeArc(DxfPass& pass, Pt p, Pt q, double b)
{
    const Pt d = q - p;
    const double l = std::hypot(d.x, d.y);
    if (!(l > 0) || !std::isfinite(l))
        return;
    const double h = l * (1 - b * b) / (4 * b);
    const Pt c = (p + q) * 0.5 + Pt{-d.y / l, d.x / l} * h;
    const double r = std::hypot(p.x - c.x, p.y - c.y);
    if (!Finite(c) || !(r > 0) || !std::isfinite(r)) {
        EmitDxfLine(pass, p, q);
        return;
    }
    const double sweep = 4 * std::atan(b);
    EmitArcPoints(pass, c, r, std::atan2(p.y - c.y, p.x - c.x), sweep,
                  SegmentCount(sweep, SegmentsPerCircle(pass, r)), &q);
}

void EmitSegment(DxfPass& pass, Pt p, Pt q, double bulge)
{
    if (bulge == 0 || !std::isfinite(bulge))
        EmitDxfLine(pass, p, q);
    else
        EmitBulgeArc(pass, p, q, bulge);
}

void EmitDxfLwPolyline(DxfPass& pass, const DxfEntity& e)
{
    std::vector<const DxfVertex*>& pts = pass.s.lwPoints;
    pts.clear();
    for (uint32_t i = 0; i < e.vertexTotal; ++i) {
        const DxfVertex& v = pass.dx.drawing.vertices[e.firstVertex + i];
        if (v.flags & (DXF_VX_X | DXF_VX_Y))
            pts.push_back(&v);
    }
    size_t count = pts.size();
    if (e.vertexCount >= 0 && e.vertexCount < double(count))
        count = static_cast<size_t>(e.vertexCount);
    if (count == 0)
        return;
    SelectDxfTool(pass, e);
    for (size_t i = 0; i + 1 < count && !CurrentImport().abort; ++i)
        EmitSegment(pass, {pts[i]->x, pts[i]->y}, {pts[i + 1]->x, pts[i + 1]->y}, pts[i]->bulge);
    if (TruncToInt32(e.flags) & 1)
        EmitSegment(pass, {pts[count - 1]->x, pts[count - 1]->y}, {pts[0]->x, pts[0]->y},
                    pts[count - 1]->bulge);
}

void EmitDxfPolylineSegment(DxfPass& pass, const DxfEntity& e, Pt to)
{
    SelectDxfTool(pass, e);
    EmitSegment(pass, pass.s.polyPrev, to, pass.s.polyPrevBulge);
}

void EmitDxfVertex(DxfPass& pass, const DxfEntity& e)
{
    const DxfVertex* v = FirstVertex(pass, e);
    const int32_t flags = TruncToInt32(e.flags);
    // Frame points of a spline-fit polyline and the face records of a mesh
    // are not points of the path.
    if (!v || (flags & 16) || ((flags & 128) && !(flags & 64)))
        return;
    SetPlacement(pass, pass.s.polyPlacement);
    const Pt p{v->x, v->y};
    if (pass.s.polyState < 10) {
        pass.s.polyState += 10;
        pass.s.polyFirst = p;
    } else {
        EmitDxfPolylineSegment(pass, e, p);
    }
    pass.s.polyPrev = p;
    pass.s.polyPrevBulge = v->bulge;
}

void EmitDxfSeqend(DxfPass& pass, const DxfEntity& e)
{
    if (pass.s.polyState == 12) {
        SetPlacement(pass, pass.s.polyPlacement);
        EmitDxfPolylineSegment(pass, e, pass.s.polyFirst);
    }
    pass.s.polyState = 0;
}

// --- SPLINE -----------------------------------------------------------------

void EmitWorldLine(DxfPass& pass, Pt a, Pt b)
{
    if (StartPath(pass, a))
        MoveTo(pass, b);
}

void FlattenCubicBezier(DxfPass& pass, Pt p0, Pt p1, Pt p2, Pt p3, int depth, int maxDepth)
{
    if (depth > maxDepth || (std::fabs(p0.x - p3.x) < 0.2 && std::fabs(p0.y - p3.y) < 0.2)) {
        EmitWorldLine(pass, p0, p3);
        return;
    }
    const Pt a = (p0 + p1) * 0.5, b = (p1 + p2) * 0.5, c = (p2 + p3) * 0.5;
    const Pt ab = (a + b) * 0.5, bc = (b + c) * 0.5, m = (ab + bc) * 0.5;
    FlattenCubicBezier(pass, p0, a, ab, m, depth + 1, maxDepth);
    FlattenCubicBezier(pass, m, bc, c, p3, depth + 1, maxDepth);
}

void FlattenQuadBezier(DxfPass& pass, Pt p0, Pt p1, Pt p2, int depth, int maxDepth)
{
    if (depth > maxDepth || (std::fabs(p0.x - p2.x) < 0.2 && std::fabs(p0.y - p2.y) < 0.2)) {
        EmitWorldLine(pass, p0, p2);
        return;
    }
    const Pt a = (p0 + p1) * 0.5, b = (p1 + p2) * 0.5, m = (a + b) * 0.5;
    FlattenQuadBezier(pass, p0, a, m, depth + 1, maxDepth);
    FlattenQuadBezier(pass, m, b, p2, depth + 1, maxDepth);
}

void CatmullRomPoint(double& x, double& y, float t, Pt p0, Pt p1, Pt p2, Pt p3)
{
    const float t2 = t * t, t3 = t2 * t;
    x = 0.5 * ((-p0.x + p2.x) * t + 2 * p1.x + (2 * p0.x - 5 * p1.x + 4 * p2.x - p3.x) * t2 +
               (-p0.x + 3 * p1.x - 3 * p2.x + p3.x) * t3);
    y = 0.5 * ((-p0.y + p2.y) * t + 2 * p1.y + (2 * p0.y - 5 * p1.y + 4 * p2.y - p3.y) * t2 +
               (-p0.y + 3 * p1.y - 3 * p2.y + p3.y) * t3);
}

// Repeated segment ends of control points stored segment by segment are
// folded into the shared-end form; returns the number of points removed.
int DropDuplicateEnds(std::vector<Pt>& pts, size_t step)
{
    int removed = 0;
    for (size_t i = step; i + 1 < pts.size(); i += step) {
        if (pts[i].x != pts[i + 1].x || pts[i].y != pts[i + 1].y)
            break;
        pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        ++removed;
    }
    return removed;
}
int DropDuplicateQuadEnds(std::vector<Pt>& pts) { return DropDuplicateEnds(pts, 2); }
int DropDuplicateCubicEnds(std::vector<Pt>& pts) { return DropDuplicateEnds(pts, 3); }

// The spline as the B-spline its knots define (rational when weights are
// given). False when the knot vector does not fit the control points.
bool EmitNurbs(DxfPass& pass, const DxfEntity& e, const std::vector<Pt>& ctrl)
{
    RecorderState& rec = CurrentImport().record;
    const int p = TruncToInt32(e.degree);
    const size_t n = ctrl.size();
    if (p < 1 || p > 15 || n < size_t(p) + 1 || e.knotTotal != n + p + 1)
        return false;
    const double* u = &pass.dx.drawing.knots[e.firstKnot];
    for (uint32_t i = 0; i < e.knotTotal; ++i)
        if (!std::isfinite(u[i]) || (i > 0 && u[i] < u[i - 1]))
            return false;
    if (!(u[n] > u[p]))
        return false;
    std::vector<double> w(n, 1.0);
    if (e.weightTotal == n) {
        const double* wt = &pass.dx.drawing.knots[e.firstWeight];
        if (std::all_of(wt, wt + n, [](double x) { return x > 0 && std::isfinite(x); }))
            w.assign(wt, wt + n);
    }
    auto eval = [&](size_t k, double t) {
        double dx[16], dy[16], dw[16];
        for (int j = 0; j <= p; ++j) {
            const size_t i = k - p + j;
            dx[j] = ctrl[i].x * w[i];
            dy[j] = ctrl[i].y * w[i];
            dw[j] = w[i];
        }
        for (int r = 1; r <= p; ++r) {
            for (int j = p; j >= r; --j) {
                const size_t i = k - p + j;
                const double span = u[i + p + 1 - r] - u[i];
                const double al = span > 0 ? (t - u[i]) / span : 0;
                dx[j] = (1 - al) * dx[j - 1] + al * dx[j];
                dy[j] = (1 - al) * dy[j - 1] + al * dy[j];
                dw[j] = (1 - al) * dw[j - 1] + al * dw[j];
            }
        }
        return Pt{dx[p] / dw[p], dy[p] / dw[p]};
    };
    bool started = false;
    for (size_t k = p; k < n && !CurrentImport().abort; ++k) {
        if (!(u[k + 1] > u[k]))
            continue;
        if (!started) {
            if (!StartPath(pass, eval(k, u[k])))
                return true;
            started = true;
        }
        // Steps from the length of the span's control polygon: about one
        // chord length each.
        double len = 0;
        for (size_t i = k - p; i < k; ++i)
            len += std::hypot(ctrl[i + 1].x - ctrl[i].x, ctrl[i + 1].y - ctrl[i].y);
        const double chord = rec.arcChordLength > 0 ? rec.arcChordLength : 200;
        const double steps = std::clamp(std::ceil(len * 1000 / chord), 4.0, 1024.0);
        for (int j = 1; j <= int(steps); ++j)
            MoveTo(pass, eval(k, u[k] + (u[k + 1] - u[k]) * j / steps));
    }
    return true;
}

void EmitCatmullRom(DxfPass& pass, const std::vector<Pt>& f)
{
    const size_t m = f.size();
    if (m < 2)
        return;
    if (m == 2) {
        EmitWorldLine(pass, f[0], f[1]);
        return;
    }
    auto segment = [&pass](Pt p0, Pt p1, Pt p2, Pt p3, double distance) {
        const double steps = std::clamp(std::trunc(distance * 2), 1.0, 100000.0);
        Pt prev = p1;
        for (int j = 1; j <= int(steps) && !CurrentImport().abort; ++j) {
            Pt next;
            CatmullRomPoint(next.x, next.y, float(j / steps), p0, p1, p2, p3);
            EmitWorldLine(pass, prev, next);
            prev = next;
        }
    };
    auto dist = [](Pt a, Pt b) { return std::hypot(a.x - b.x, a.y - b.y); };
    segment(f[0] + (f[1] - f[0]) * (1.0 / 3), f[0], f[1], f[2], dist(f[0], f[1]));
    for (size_t i = 0; i + 3 < m; ++i)
        segment(f[i], f[i + 1], f[i + 2], f[i + 3], dist(f[i], f[i + 3]));
    const Pt z = f[m - 1] - (f[m - 1] - f[m - 2]) * (1.0 / 3);
    segment(f[m - 3], f[m - 2], f[m - 1], z, dist(f[m - 3], z));
}

// Control points as a chain of Bezier segments sharing their ends: for
// drawings that give no usable knot vector.
void EmitBezierChain(DxfPass& pass, const DxfEntity& e, std::vector<Pt>& c)
{
    const bool quad = TruncToInt32(e.degree) == 2;
    const size_t per = quad ? 2 : 3;
    size_t n = c.size();
    if (e.controlCount >= 1 && e.controlCount < double(n))
        n = static_cast<size_t>(e.controlCount);
    c.resize(n);
    if (n % (per + 1) == 0 && n > per + 1)
        n -= quad ? DropDuplicateQuadEnds(c) : DropDuplicateCubicEnds(c);
    if (n == 0)
        return;
    const bool wrap = (TruncToInt32(e.flags) & 1) && n % per != 1;
    if (wrap) {
        c.push_back(c[0]);
        ++n;
    }
    Pt s = c[0];
    size_t next = 1;
    for (size_t seg = 0; seg < (n - 1) / per && !CurrentImport().abort; ++seg) {
        if (quad) {
            FlattenQuadBezier(pass, s, c[next], c[next + 1], 0, 5);
            s = c[next + 1];
        } else {
            FlattenCubicBezier(pass, s, c[next], c[next + 1], c[next + 2], 0, 5);
            s = c[next + 2];
        }
        next += per;
    }
}

void EmitDxfSpline(DxfPass& pass, const DxfEntity& e)
{
    std::vector<Pt> ctrl, fit;
    for (uint32_t i = 0; i < e.vertexTotal; ++i) {
        const DxfVertex& v = pass.dx.drawing.vertices[e.firstVertex + i];
        if (v.flags & DXF_VX_X)
            ctrl.push_back(pass.s.t({v.x, v.y}));
        if (v.flags & DXF_VX_X2)
            fit.push_back(pass.s.t({v.x2, v.y2}));
    }
    SelectDxfTool(pass, e);
    // Placements keep curves of this kind: the points are placed first.
    if (EmitNurbs(pass, e, ctrl))
        return;
    if (e.fitCount != 0 && fit.size() >= 2)
        EmitCatmullRom(pass, fit);
    else
        EmitBezierChain(pass, e, ctrl);
}

// --- walk -------------------------------------------------------------------

// Placement of a block inserted by `e`: the block's base point lands on the
// insertion point, then scale, rotation and the insert's own extrusion.
Affine InsertPlacement(DxfPass& pass, const DxfEntity& e, const DxfBlock& block)
{
    const DxfVertex* v = FirstVertex(pass, e);
    const Pt p = v ? Pt{v->x, v->y} : Pt{0, 0};
    const double rot = e.rotation * kDegToRad;
    const double cs = std::cos(rot), sn = std::sin(rot);
    Affine t{cs * e.scaleX, -sn * e.scaleY, sn * e.scaleX, cs * e.scaleY, 0, 0};
    const Pt base = t({block.baseX, block.baseY});
    t.tx = p.x - base.x;
    t.ty = p.y - base.y;
    const DxfOcs* frame = FrameOf(pass.dx, e);
    return frame ? frame->toWorld.After(t) : t;
}

// The placement of copy (column, row) of an array insert: the copies step
// along the insert's own axes, turned with it, and are not scaled.
Affine CellPlacement(const DxfEntity& e, const Affine& single, int64_t cell, const DxfOcs* frame)
{
    if (cell == 0)
        return single;
    const double column = double(cell % e.columns), row = double(cell / e.columns);
    const double rot = e.rotation * kDegToRad;
    const double ox = column * e.columnSpacing, oy = row * e.rowSpacing;
    Affine step{1, 0, 0, 1, std::cos(rot) * ox - std::sin(rot) * oy, std::sin(rot) * ox + std::cos(rot) * oy};
    if (frame) {
        // The step lies in the insert's own plane.
        Affine along = frame->toWorld;
        along.tx = along.ty = 0;
        const Pt d = along({step.tx, step.ty});
        step.tx = d.x;
        step.ty = d.y;
    }
    return step.After(single);
}

void EmitEntity(DxfPass& pass, const DxfEntity& e, const Affine& placement)
{
    RecorderState& rec = CurrentImport().record;
    const DxfOcs* frame = e.type == DXF_ELLIPSE ? nullptr : FrameOf(pass.dx, e);
    SetPlacement(pass, frame ? placement.After(frame->toWorld) : placement);
    const DxfVertex* v = FirstVertex(pass, e);
    switch (e.type) {
    case DXF_LINE:
    case DXF_POINT:  // a pen-down move of length zero
        if (v) {
            const bool line = e.type == DXF_LINE;
            SelectDxfTool(pass, e);
            EmitDxfLine(pass, {v->x, v->y}, line ? Pt{v->x2, v->y2} : Pt{v->x, v->y});
            rec.importPosZ = (line ? v->z2 : v->z) * 1000 * pass.dx.unitMm;
        }
        break;
    case DXF_ARC:
    case DXF_CIRCLE:
        EmitDxfArc(pass, e);
        break;
    case DXF_ELLIPSE:
        EmitDxfEllipse(pass, e);
        break;
    case DXF_LWPOLYLINE:
        EmitDxfLwPolyline(pass, e);
        break;
    case DXF_POLYLINE: {
        pass.s.polyState = (TruncToInt32(e.flags) & 1) ? 2 : 1;
        // 3-D polylines and meshes hold world points; 2-D ones their own.
        const bool world = TruncToInt32(e.flags) & (8 | 16 | 64);
        pass.s.polyPlacement = (frame && !world) ? placement.After(frame->toWorld) : placement;
        break;
    }
    case DXF_VERTEX:
        EmitDxfVertex(pass, e);
        break;
    case DXF_SEQEND:
        EmitDxfSeqend(pass, e);
        break;
    case DXF_SPLINE:
        EmitDxfSpline(pass, e);
        break;
    default:
        break;
    }
}

} // namespace

bool DxfFrameOf(const double n[3], double elevation, DxfOcs& frame)
{
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0) || !std::isfinite(length) || !std::isfinite(elevation))
        return false;
    const double nx = n[0] / length, ny = n[1] / length, nz = n[2] / length;
    if (nx == 0 && ny == 0 && nz > 0)
        return false;
    // The arbitrary-axis rule: the own X axis is the world's Y (near the
    // poles) or Z crossed with the direction, the own Y axis the direction
    // crossed with the own X.
    double ax, ay, az;
    if (std::fabs(nx) < 1.0 / 64 && std::fabs(ny) < 1.0 / 64) {
        ax = nz;
        ay = 0;
        az = -nx;
    } else {
        ax = -ny;
        ay = nx;
        az = 0;
    }
    const double al = std::sqrt(ax * ax + ay * ay + az * az);
    ax /= al;
    ay /= al;
    az /= al;
    const double bx = ny * az - nz * ay, by = nz * ax - nx * az;
    frame.normal[0] = nx;
    frame.normal[1] = ny;
    frame.normal[2] = nz;
    frame.elevation = elevation;
    // Seen from above: the world's X and Y of the own X and Y axes, and of
    // the elevation along the direction.
    frame.toWorld = Affine{ax, bx, ay, by, elevation * nx, elevation * ny};
    return true;
}

void StartDxfOutput(DxfState& dx)
{
    DxfPassState& s = dx.pass;
    s.t = Affine{};
    s.tScale = s.t.MaxScale();
    s.polyState = 0;
    s.polyFirst = s.polyPrev = Pt{0, 0};
    s.polyPrevBulge = 0;
    s.polyPlacement = Affine{};
    s.nextTick = CurrentImport().job->elementCount + kTickElements;
}

void EmitDxfEntity(DxfState& dx, const DxfEntity& e)
{
    DxfPass pass{dx, dx.pass, *CurrentImport().job};
    CurrentImport().importStatementLine = e.sourceLine;
    EmitEntity(pass, e, DrawingPlacement(dx));
}

void EmitDxfDrawing(DxfState& dx)
{
    DxfPass pass{dx, dx.pass, *CurrentImport().job};
    // One level of the walk: a block's entities under one placement. An array
    // insert walks its block once per copy, the copies one after the other.
    struct Frame {
        int32_t block;
        size_t next;
        Affine placement;
        int32_t insertLine;
        const DxfEntity* insert;  // null at the top
        Affine outer, single;     // the placement around the insert, and of its first copy
        int64_t cell, cells;
    };
    std::vector<Frame> stack;
    stack.push_back({0, 0, DrawingPlacement(dx), 0, nullptr, Affine{}, Affine{}, 0, 1});
    int64_t budget = pass.dx.insertBudget;
    int64_t insertedElements = 0;
    ImportContext& ctx = CurrentImport();
    while (!stack.empty() && !ctx.abort) {
        Frame& f = stack.back();
        const std::vector<uint32_t>& list = pass.dx.drawing.blocks[f.block].entities;
        if (f.next >= list.size()) {
            if (f.insert && ++f.cell < f.cells) {
                // The next copy of an array, counted against the bound as an
                // entity is: an array of empty copies must end too.
                if (--budget < 0) {
                    ImportError(ERR_DXF_INSERT_NESTING, stack[1].insertLine,
                                ("Block " + pass.dx.drawing.blocks[stack[1].block].name).c_str());
                    break;
                }
                f.placement = f.outer.After(CellPlacement(*f.insert, f.single, f.cell, FrameOf(pass.dx, *f.insert)));
                f.next = 0;
                continue;
            }
            stack.pop_back();
            continue;
        }
        const DxfEntity& e = pass.dx.drawing.entities[list[f.next++]];
        // Where the drawing's own INSERT that led here lies, and what it inserts.
        auto reportNesting = [&](int32_t line, int32_t block) {
            const std::string shown = "Block " + pass.dx.drawing.blocks[block].name;
            ImportError(ERR_DXF_INSERT_NESTING, line, shown.c_str());
        };
        if (stack.size() > 1 && --budget < 0) {
            // Inserts multiplying each other beyond any real drawing.
            reportNesting(stack[1].insertLine, stack[1].block);
            break;
        }
        if (e.type != DXF_INSERT) {
            const int32_t before = pass.job.elementCount;
            ctx.importStatementLine = e.sourceLine;
            EmitEntity(pass, e, f.placement);
            if (stack.size() > 1) {
                insertedElements += pass.job.elementCount - before;
                if (insertedElements > ctx.dxfInsertedElementBudget) {
                    reportNesting(stack[1].insertLine, stack[1].block);
                    break;
                }
            }
            continue;
        }
        const auto found = pass.dx.drawing.blockIndex.find(pass.dx.drawing.names[e.blockName]);
        if (found == pass.dx.drawing.blockIndex.end())
            continue;  // an undefined block draws nothing
        const int32_t target = found->second;
        const bool cycle = std::any_of(stack.begin(), stack.end(),
                                       [&](const Frame& x) { return x.block == target; });
        if (cycle || stack.size() > DXF_MAX_INSERT_DEPTH) {
            // A block that inserts itself, directly or through others.
            reportNesting(e.sourceLine, target);
            break;
        }
        const Affine single = InsertPlacement(pass, e, pass.dx.drawing.blocks[target]);
        const Affine placement = f.placement.After(single);
        if (!placement.Valid())
            continue;
        const int64_t cells = int64_t(e.columns) * int64_t(e.rows);
        stack.push_back({target, 0, placement, e.sourceLine, &e, f.placement, single, 0, cells});
    }
}
