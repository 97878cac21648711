#include <gtest/gtest.h>

#include "components/GlGeometry.h"
#include "components/GlSink.h"

TEST(GlGeometry, WorldWindowIsSquareWithDepthTimesThousand)
{
    // A zero depth bound becomes ±1 (×1000); a window bound of exactly 0 takes
    // the depth bound of its side, so the low corner here is -1, not 0.
    const GlOrthoBox b = WorldWindowBox(100, 0, 50, 0, 0, 0);
    EXPECT_DOUBLE_EQ(b.right, 100);
    EXPECT_DOUBLE_EQ(b.top, 100);
    EXPECT_DOUBLE_EQ(b.left, -1);
    EXPECT_DOUBLE_EQ(b.bottom, -1);
    EXPECT_DOUBLE_EQ(b.nearZ, -1000);
    EXPECT_DOUBLE_EQ(b.farZ, 1000);

    const GlOrthoBox c = WorldWindowBox(31, -31, 20, -20, 2.5, -2.5);
    EXPECT_DOUBLE_EQ(c.left, -31);
    EXPECT_DOUBLE_EQ(c.right, 31);
    EXPECT_DOUBLE_EQ(c.bottom, -31);
    EXPECT_DOUBLE_EQ(c.top, 31);
    EXPECT_DOUBLE_EQ(c.nearZ, -2500);
}

TEST(GlGeometry, ProjectionOfACollapsedPanelDoesNotDivideByZero)
{
    const GlProjectionInfo wide = ProjectionFor(800, 400);
    EXPECT_DOUBLE_EQ(wide.aspect, 2.0);
    EXPECT_DOUBLE_EQ(wide.correctionX, 50.0);
    EXPECT_DOUBLE_EQ(wide.correctionY, 0.0);
    const GlProjectionInfo tall = ProjectionFor(300, 600);
    EXPECT_DOUBLE_EQ(tall.correctionY, 50.0);
    const GlProjectionInfo none = ProjectionFor(300, 0);
    EXPECT_DOUBLE_EQ(none.aspect, 1.0);
}

TEST(GlGeometry, TicksGridAndCross)
{
    const GlOrthoBox box{-75, 75, -75, 75, -1000, 1000};
    const auto ticks = AxisTickLines(box, 0, 0, 10, 10, 2.0);
    ASSERT_EQ(ticks.size(), 4u * 99);
    // First X tick (i = 1, odd): half length (150 / 150) / 2.
    EXPECT_DOUBLE_EQ(ticks[0].x1, 10);
    EXPECT_DOUBLE_EQ(ticks[0].y2 - ticks[0].y1, 1.0);
    // Second (i = 2, even): full half length.
    EXPECT_DOUBLE_EQ(ticks[2].y2 - ticks[2].y1, 2.0);
    EXPECT_EQ(ticks[0].g, 0.0f);  // magenta across the X axis
    EXPECT_EQ(ticks.back().b, 0.0f);  // yellow across the Y axis

    EXPECT_EQ(GridLines(0, 0, 5, 5).size(), 400u);
    EXPECT_EQ(AxisCrossLines(1, 2, 3, false).size(), 4u);
    EXPECT_EQ(AxisCrossLines(1, 2, 3, true).size(), 6u);
    const std::vector<double> strip = DashedRectStrip(0, 10, 0, 5);
    ASSERT_EQ(strip.size(), 12u);
    EXPECT_EQ(strip[0], strip[8]);  // the first side is drawn twice
    EXPECT_EQ(strip[3], strip[11]);
}

TEST(GlGeometry, PixelFormatChoice)
{
    const GlPixelFormatDesc generic{32, 24, true, true, true, true, true};
    const GlPixelFormatDesc hw16{32, 16, true, true, true, true, false};
    const GlPixelFormatDesc hw24{32, 24, true, true, true, true, false};
    const GlPixelFormatDesc wrongBits{24, 24, true, true, true, true, false};
    // Without a hardware 32-bit format, mode 0 keeps the system's choice.
    EXPECT_EQ(ChoosePixelFormat({generic, wrongBits}, 2, 32, 0), 2);
    // The fewest depth bits above 16 score highest (128 - depth); ties go to the highest index.
    EXPECT_EQ(ChoosePixelFormat({hw24, hw16, generic}, 3, 32, 0), 2);
    EXPECT_EQ(ChoosePixelFormat({hw16, hw16}, 1, 32, 0), 2);
    // Software only: the third fit generic format from the top.
    EXPECT_EQ(ChoosePixelFormat({generic, generic, generic, generic, hw24}, 5, 32, 1), 2);
    EXPECT_EQ(ChoosePixelFormat({hw24}, 0, 32, 0), 0);
}

TEST(GlRecorder, ListsHoldTheirPrimitivesAndStartEmpty)
{
    TGlRecorder r;
    r.DeleteLists();  // before GenLists: nothing to do
    EXPECT_FALSE(r.ListsAllocated());
    r.GenLists();
    r.SetLineWidth(3);
    r.NewList(3);
    r.BeginLineStrip();
    r.Color(1, 0, 0, 1);
    r.Vertex(1, 2, 3);
    r.Vertex(4, 5, 6);
    r.EndPrimitive();
    r.EndList(3);
    r.Vertex(9, 9, 9);  // outside a list: dropped
    ASSERT_EQ(r.List(3).size(), 5u);
    EXPECT_EQ(r.List(3)[0].op, GLC_LINE_STRIP);
    EXPECT_EQ(r.List(3)[0].a, 3.0f);
    EXPECT_EQ(r.VertexCount(3), 2u);
    EXPECT_TRUE(r.List(0).empty());
    EXPECT_TRUE(r.List(99).empty());
}

// A size given before filling is kept, large lists included; one that cannot
// be had is only a hint that fails, and the list still fills.
TEST(GlRecorder, ReservedListsKeepTheirSizeAndAnImpossibleOneIsIgnored)
{
    const struct {
        size_t commands;
        bool kept;
    } cases[] = {
        {1000, true},
        {(size_t(3) << 20) / sizeof(GlCmd), true},  // a mapped span of whole pages
        {size_t(1) << 52, false},                   // more than any memory
        {size_t(-1) / 2, false},                    // more than a list can hold
    };
    for (const auto& c : cases) {
        TGlRecorder r;
        r.GenLists();
        r.NewList(2);
        r.ReserveList(c.commands);
        for (int i = 0; i < 1000; ++i)
            r.Vertex(float(i), 0, 0);
        r.EndList(2);
        EXPECT_EQ(r.VertexCount(2), 1000u) << c.commands;
        EXPECT_EQ(r.List(2).back().a, 999.0f) << c.commands;
        if (c.kept) {
            EXPECT_EQ(r.List(2).capacity(), c.commands) << c.commands;
        }
        r.DeleteLists();
    }
}
