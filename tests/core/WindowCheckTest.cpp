/*
 * Checks which stored window positions are accepted for the present screen layout and how a stored
 * rectangle is fitted into the available area. CheckWindowPosition takes the position by reference
 * and sets it to 0 when it refuses it. It depends on the shared screen metrics, the layout stored
 * from the last run and the parameter table, which the fixture prepares. FitStoredGeometry works
 * from its two arguments, so its test needs no fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "ParamTable.h"
#include "Registry.h"
#include "TestHome.h"
#include "WindowCheck.h"

namespace {
class WindowCheckTest : public HomeTest {
protected:
    void SetUp() override
    {
        ResetParamTable();
        TheScreenCheck().screenChanged = false;
        // The metrics must be saved before setScreen overwrites them. The array has to fit into
        // the six entries of saved.
        std::copy(std::begin(TheScreenMetrics().values), std::end(TheScreenMetrics().values), saved);
        // Two monitors: 1920 pixels to the left of the primary one.
        setScreen(3840, 1080, -1920, 0);
        // A stored layout equal to the current one counts as unchanged, so a test starts without a
        // reset pending.
        for (int i = 0; i < 4; ++i)
            TheScreenCheck().storedVirtualScreen[i] = current[i];
    }
    void TearDown() override
    {
        TheScreenCheck().screenChanged = false;
        ResetParamTable();
        std::copy(std::begin(saved), std::end(saved), TheScreenMetrics().values);
    }
    // Keeps current in the order width, height, left, top, which is also the order of
    // storedVirtualScreen and of the registry codes checked below.
    void setScreen(int32_t w, int32_t h, int32_t left, int32_t top)
    {
        TheScreenMetrics().values[SCREEN_VIRTUAL_WIDTH] = current[0] = w;
        TheScreenMetrics().values[SCREEN_VIRTUAL_HEIGHT] = current[1] = h;
        TheScreenMetrics().values[SCREEN_VIRTUAL_LEFT] = current[2] = left;
        TheScreenMetrics().values[SCREEN_VIRTUAL_TOP] = current[3] = top;
    }
    int32_t current[4] = {};
    int32_t saved[6] = {};
};
} // namespace

TEST_F(WindowCheckTest, KeepsPositionsOnTheVirtualScreen)
{
    // A left position may lie from 20 pixels before the virtual screen to 50 before its right
    // edge: -1920 - 20 = -1940 and -1920 + 3840 - 50 = 1870. A top position may lie from -20 to
    // 1080 - 120 = 960.
    struct Case { bool isLeft; int32_t value; bool kept; } cases[] = {
        {true, -1900, true}, {true, -1940, true}, {true, -1941, false}, {true, -1950, false},
        {true, 0, true},     {true, 1870, true},  {true, 1871, false},
        {false, 0, true},    {false, 960, true},  {false, 961, false}, {false, -20, true},
        {false, -21, false},
    };
    for (const Case& c : cases) {
        int32_t v = c.value;
        EXPECT_EQ(CheckWindowPosition(c.isLeft, v), c.kept) << c.isLeft << " " << c.value;
        EXPECT_EQ(v, c.kept ? c.value : 0) << c.isLeft << " " << c.value;
    }
    EXPECT_FALSE(TheScreenCheck().screenChanged);
}

TEST_F(WindowCheckTest, AChangedLayoutResetsEveryWindowForTheRun)
{
    // One differing entry is not singled out here: width and left edge both disagree with the
    // current layout.
    TheScreenCheck().storedVirtualScreen[0] = 1920; // last run had one monitor
    TheScreenCheck().storedVirtualScreen[2] = 0;
    int32_t v = 100;
    EXPECT_FALSE(CheckWindowPosition(true, v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(TheScreenCheck().screenChanged);
    const int codes[4] = {REG_VIRT_SCREEN_X, REG_VIRT_SCREEN_Y, REG_NEG_SCREEN_X, REG_NEG_SCREEN_Y};
    for (int i = 0; i < 4; ++i) {
        // No current entry is -1, so a read that leaves this variable alone cannot pass the
        // comparison.
        int32_t stored = -1;
        ASSERT_TRUE(RegistryRead(codes[i], &stored));
        EXPECT_EQ(stored, current[i]);
        EXPECT_EQ(TheScreenCheck().storedVirtualScreen[i], current[i]);
    }
    // Even a position that fits stays at 0 for the rest of the run.
    v = 10;
    // The stored layout now matches the current one, so it is the screenChanged flag that still
    // forces 0.
    EXPECT_FALSE(CheckWindowPosition(false, v));
    EXPECT_EQ(v, 0);
}

TEST_F(WindowCheckTest, WindowResetParameterPutsEveryWindowAtZero)
{
    ParamTable[P_WINDOWRES].value = 1;
    // 10 is within the limits and the layout is unchanged, which leaves P_WINDOWRES as the only
    // cause of the reset.
    int32_t v = 10;
    EXPECT_FALSE(CheckWindowPosition(true, v));
    EXPECT_EQ(v, 0);
}

TEST_F(WindowCheckTest, StoredScreenIsReadFromTheSettings)
{
    // Four different values, so that entries read in the wrong order would show.
    RegistryWrite(REG_VIRT_SCREEN_X, 2560);
    RegistryWrite(REG_VIRT_SCREEN_Y, 1440);
    RegistryWrite(REG_NEG_SCREEN_X, -100);
    RegistryWrite(REG_NEG_SCREEN_Y, 5);
    LoadStoredVirtualScreen();
    EXPECT_EQ(TheScreenCheck().storedVirtualScreen[0], 2560);
    EXPECT_EQ(TheScreenCheck().storedVirtualScreen[1], 1440);
    EXPECT_EQ(TheScreenCheck().storedVirtualScreen[2], -100);
    EXPECT_EQ(TheScreenCheck().storedVirtualScreen[3], 5);
}

TEST(StoredGeometry, FitsTheAvailableScreenOrIsDropped)
{
    const QRect screen(0, 0, 1280, 1000);  // the available area, task bars taken off
    const QRect left(-1920, 0, 1920, 1080);
    // A rectangle that fits in size is shifted just far enough and never shrunk: 600 + 1024 passes
    // 1280, so x becomes 1280 - 1024 = 256, and y becomes 1000 - 720 = 280. On the left screen,
    // which ends at 0, x becomes 0 - 800 = -800. One that is too large or empty gives no result.
    const struct {
        QRect stored, available;
        std::optional<QRect> expected;
    } cases[] = {
        {{100, 50, 1024, 720}, screen, QRect(100, 50, 1024, 720)},    // inside: kept
        {{0, 0, 1280, 1000}, screen, QRect(0, 0, 1280, 1000)},        // exactly the area
        {{600, 500, 1024, 720}, screen, QRect(256, 280, 1024, 720)},  // over the edges: moved in
        {{-40, -8675, 1024, 720}, screen, QRect(0, 0, 1024, 720)},    // above and left of it
        {{0, -8473, 1624, 17946}, screen, std::nullopt},              // grown past the screen
        {{0, 0, 1288, 1000}, screen, std::nullopt},                   // a little too wide
        {{0, 0, 1280, 1001}, screen, std::nullopt},                   // a little too high
        {{0, 0, 0, 720}, screen, std::nullopt},                       // empty
        {{-1900, 20, 800, 600}, left, QRect(-1900, 20, 800, 600)},    // on a screen left of the primary
        {{-100, 20, 800, 600}, left, QRect(-800, 20, 800, 600)},
    };
    for (const auto& c : cases) {
        const std::optional<QRect> got = FitStoredGeometry(c.stored, c.available);
        // Must stop the test on a mismatch, because the comparison below dereferences both
        // optionals.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.stored.x() << "," << c.stored.y();
        if (got) {
            EXPECT_EQ(*got, *c.expected) << c.stored.x() << "," << c.stored.y();
        }
    }
}
