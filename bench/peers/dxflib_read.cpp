// Reads a DXF drawing with dxflib into an adapter that keeps every entity's
// data (as a reader that goes on to use them must), for timing against the
// program's DXF import of the same file.
#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {
struct Keep : DL_CreationAdapter {
    std::vector<double> coords;
    long entities = 0;
    void add(double a, double b) { coords.push_back(a); coords.push_back(b); ++entities; }
    void addPoint(const DL_PointData& d) override { add(d.x, d.y); }
    void addLine(const DL_LineData& d) override { add(d.x1, d.y1); add(d.x2, d.y2); }
    void addArc(const DL_ArcData& d) override { add(d.cx, d.cy); add(d.angle1, d.angle2); }
    void addCircle(const DL_CircleData& d) override { add(d.cx, d.cy); }
    void addPolyline(const DL_PolylineData& d) override { ++entities; }
    void addVertex(const DL_VertexData& d) override { add(d.x, d.y); }
    void addSpline(const DL_SplineData& d) override { ++entities; }
    void addControlPoint(const DL_ControlPointData& d) override { add(d.x, d.y); }
    void addFitPoint(const DL_FitPointData& d) override { add(d.x, d.y); }
    void addEllipse(const DL_EllipseData& d) override { add(d.cx, d.cy); }
    void addInsert(const DL_InsertData& d) override { add(d.ipx, d.ipy); }
};
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s file.dxf\n", argv[0]);
        return 2;
    }
    Keep keep;
    DL_Dxf dxf;
    const auto t0 = std::chrono::steady_clock::now();
    if (!dxf.in(argv[1], &keep)) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("seconds=%.6f entities=%ld\n", s, keep.entities);
    return keep.entities > 0 ? 0 : 1;
}
