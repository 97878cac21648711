/*
 * Checks which vertices of a line strip are still needed once it is drawn in window pixels, and
 * the map from world to window that this rests on. Shown() packs points into buffer vertices and
 * returns the indices StripVerticesShown keeps at a tolerance of 1/16 pixel. The last test checks
 * the map itself, with a model view and a viewport that both move and scale.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "components/OpenGl.h"

namespace {

// A view whose window pixel (x, y) is world (x, y), depth from -1 to 1.
GlWindowMap PixelView()
{
    // glOrtho(0, 100, 0, 100, -1, 1) and an identity model view.
    const double proj[16] = {0.02, 0, 0, 0, 0, 0.02, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    const double model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const int viewport[4] = {0, 0, 100, 100};
    // The matrices are column-major, with the translation in the last four entries. World x = 50
    // gives 0.02 * 50 - 1 = 0, the middle of the viewport, which is pixel 50.
    return WindowMapOf(model, proj, viewport);
}

struct P {
    float x, y, z = 0;
    uint8_t colour = 1;
};

std::vector<uint32_t> Shown(const std::vector<P>& points, uint32_t base = 0)
{
    std::vector<GlBufferVertex> v;
    for (const P& p : points)
        v.push_back({p.x, p.y, p.z, {p.colour, 0, 0, 255}});
    std::vector<uint32_t> out;
    StripVerticesShown(v.data(), v.size(), PixelView(), 1.0 / 16, base, out);
    return out;
}

TEST(GlStripShown, KeepsWhatThePixelsTellApart)
{
    struct Case {
        const char* what;
        std::vector<P> points;
        std::vector<uint32_t> kept;
    };
    // The tolerance is 0.0625 pixel, so a bend of 0.02 goes and one of 0.2 stays. Reversals stay
    // even on one straight line. Depth 5 is outside the view, so vertex 2 and its neighbours 1 and
    // 3 stay, while 4 goes because it lies on the line from 3 to 5.
    const Case cases[] = {
        {"one vertex", {{5, 5}}, {0}},
        {"one segment", {{5, 5}, {6, 5}}, {0, 1}},
        {"straight on", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {10, 0}}, {0, 4}},
        {"straight on, slanted", {{0, 0}, {1, 1}, {2.5f, 2.5f}, {40, 40}}, {0, 3}},
        {"a turn", {{0, 0}, {5, 0}, {5, 5}}, {0, 1, 2}},
        {"back over itself", {{0, 0}, {5, 0}, {2, 0}, {8, 0}}, {0, 1, 2, 3}},
        {"a wiggle of a fiftieth of a pixel", {{0, 0}, {1, 0.02f}, {2, -0.02f}, {3, 0}}, {0, 3}},
        {"a wiggle of a fifth of a pixel", {{0, 0}, {1, 0.2f}, {2, 0}}, {0, 1, 2}},
        {"steps shorter than the tolerance first",
         {{0, 0}, {0.01f, 0}, {0.02f, 0.01f}, {5, 0}}, {0, 3}},
        {"depth the view does not show", {{0, 0, 0}, {1, 0, 0.5f}, {2, 0, -0.5f}, {3, 0, 0}}, {0, 3}},
        {"a colour change keeps the segment across it",
         {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 2}, {3, 0, 0, 2}, {4, 0, 0, 2}}, {0, 1, 2, 4}},
        {"a vertex beyond the depth range keeps its neighbours",
         {{0, 0, 0}, {1, 0, 0}, {2, 0, 5}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}}, {0, 1, 2, 3, 5}},
        {"a raster of rows", {{0, 0}, {5, 0}, {10, 0}, {10, 1}, {5, 1}, {0, 1}, {0, 2}, {10, 2}},
         {0, 2, 3, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Shown(c.points), c.kept);
    }
}

TEST(GlStripShown, IndicesCountFromTheBufferStartAndAreAppended)
{
    // Vertex 1 lies on the line and goes; 0 and 2 become 40 + 0 and 40 + 2, placed behind the 7
    // already there.
    std::vector<GlBufferVertex> v = {{0, 0, 0, {1, 0, 0, 255}}, {1, 0, 0, {1, 0, 0, 255}}, {2, 0, 0, {1, 0, 0, 255}}};
    std::vector<uint32_t> out = {7};
    StripVerticesShown(v.data(), v.size(), PixelView(), 1.0 / 16, 40, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{7, 40, 42}));
    StripVerticesShown(v.data(), 0, PixelView(), 1.0 / 16, 0, out);
    EXPECT_EQ(out.size(), 3u) << "an empty strip adds nothing";
}

TEST(GlStripShown, TheWindowMapTakesTheModelViewAndTheViewport)
{
    // Moved by (10, 20) and halved, into a viewport at (4, 6) of 200 x 100 pixels.
    const double proj[16] = {0.02, 0, 0, 0, 0, 0.02, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    const double model[16] = {0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1, 0, 10, 20, 0, 1};
    const int viewport[4] = {4, 6, 200, 100};
    const GlWindowMap map = WindowMapOf(model, proj, viewport);
    double wx = 0, wy = 0;
    ASSERT_TRUE(map.Place(20, 40, 0, wx, wy));
    EXPECT_NEAR(wx, 4 + 0.2 * 200, 1e-9); // (10 + 20 / 2) of 100 across
    EXPECT_NEAR(wy, 6 + 0.4 * 100, 1e-9); // (20 + 40 / 2) of 100 up
    // Depth 2 becomes -2 after the projection, outside the range -1 to 1, so Place returns false.
    EXPECT_FALSE(map.Place(20, 40, 2, wx, wy)) << "beyond the far plane";
}

} // namespace
