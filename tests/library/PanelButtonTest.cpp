// The panel button's flag: its size by mode and whether it is drawn at all.
#include <gtest/gtest.h>

#include <QImage>

#include "PanelButton.h"

namespace {

// Counts only pixels of exactly Qt::red, the flag's colour until a test sets another; blended edge
// pixels don't count.
int RedPixels(TPanelButton& b)
{
    const QImage image = b.grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == QColor(Qt::red))
                ++n;
    return n;
}

} // namespace

TEST(PanelButton, FlagSizeFollowsTheMode)
{
    TPanelButton b;
    b.resize(60, 25);
    // Auto size makes the flag a square of half the button's height, rounded down: 25 gives 12, 40
    // gives 20.
    b.SetPanelMode(pmAutoSize);
    EXPECT_EQ(QSize(b.PanelWidth(), b.PanelHeight()), QSize(12, 12));
    b.SetHeight(40);
    EXPECT_EQ(b.GetHeight(), 40);
    EXPECT_EQ(QSize(b.PanelWidth(), b.PanelHeight()), QSize(20, 20));

    struct Step {
        const char* what;
        std::function<void()> act;
        QSize flag;  // width, height
    };
    // The steps build on each other, so their order matters: auto width turns 10 by 30 into 30 by
    // 30 because the step before set the height. The last step returns to 20, half of the button's
    // 40, whatever was set by hand.
    const Step steps[] = {
        {"width ignored in auto size", [&] { b.SetPanelWidth(7); }, {20, 20}},
        {"height ignored in auto size", [&] { b.SetPanelHeight(7); }, {20, 20}},
        {"manual keeps the size", [&] { b.SetPanelMode(pmManual); }, {20, 20}},
        {"manual width", [&] { b.SetPanelWidth(10); }, {10, 20}},
        {"manual height", [&] { b.SetPanelHeight(30); }, {10, 30}},
        {"auto width takes the height", [&] { b.SetPanelMode(pmAutoWidth); }, {30, 30}},
        {"auto width height sets both", [&] { b.SetPanelHeight(16); }, {16, 16}},
        {"width ignored in auto width", [&] { b.SetPanelWidth(5); }, {16, 16}},
        {"auto size again", [&] { b.SetPanelMode(pmAutoSize); }, {20, 20}},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(QSize(b.PanelWidth(), b.PanelHeight()), s.flag) << s.what;
    }
}

TEST(PanelButton, FlatButtonShowsNoFlagAndAnEqualColourDoesNotRedraw)
{
    TPanelButton b;
    b.resize(60, 40);
    b.SetPanelMode(pmAutoSize);
    b.show();
    // The threshold only tells a drawn flag from none; a flag of 20 by 20 has room for far more.
    EXPECT_GT(RedPixels(b), 20) << "raised flag";
    b.setDown(true);
    EXPECT_GT(RedPixels(b), 20) << "sunken flag";
    b.setDown(false);
    b.setAutoRaise(true);
    EXPECT_EQ(RedPixels(b), 0) << "flat";

    // Earlier painting may have raised the counter already, so only the change from here on is
    // checked. Red is the present colour and must leave it alone; green must raise it.
    const int before = b.RedrawCount();
    b.SetPanelColor(Qt::red);
    EXPECT_EQ(b.RedrawCount(), before);
    b.SetPanelColor(Qt::green);
    EXPECT_GT(b.RedrawCount(), before);
    EXPECT_EQ(b.PanelColor(), QColor(Qt::green));
}
