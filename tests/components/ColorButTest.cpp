/*
 * Checks a colour button through its setters, its painted pixels and its clicks. The free colour
 * functions come first, then the button's shadow and highlight, which give the same shades, and
 * then how style, enabled state and input decide its value. Each button test builds its own button
 * and sends it synthetic events or grabs it into an image. The accelerator test alone shows a
 * window, as Qt matches shortcuts against the active window.
 */
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "ColorBut.h"

namespace {

// Grabbing paints the widget even when it was never shown; x and y are image pixels, which match
// widget coordinates at a device pixel ratio of 1.
QColor PixelAt(QWidget& w, int x, int y) { return w.grab().toImage().pixelColor(x, y); }

TEST(ColorBut, LighterAndDarkerColoursMoveEachChannelBy64)
{
    // Channels stop at 0 and 255 instead of wrapping: 30 - 64 gives 0 and 200 + 64 gives 255,
    // while 100 becomes 36 or 164.
    const struct { QColor in, darker, lighter; } cases[] = {
        {Qt::black, QColor(0, 0, 0), QColor(64, 64, 64)},
        {Qt::white, QColor(191, 191, 191), QColor(255, 255, 255)},
        {QColor(200, 100, 30), QColor(136, 36, 0), QColor(255, 164, 94)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DarkerColor(c.in), c.darker) << c.in.name().toStdString();
        EXPECT_EQ(LighterColor(c.in), c.lighter) << c.in.name().toStdString();
    }
}

TEST(ColorBut, SetColorRecoloursFaceBevelAndEmboss)
{
    TColorBut b;
    EXPECT_EQ(b.size(), QSize(75, 25));
    b.SetColor(Qt::black);
    EXPECT_EQ(b.Color(), QColor(Qt::black));
    EXPECT_EQ(b.ShadowColor(), QColor(0, 0, 0));
    EXPECT_EQ(b.HighlightColor(), QColor(64, 64, 64));
    b.SetColor(QColor(100, 150, 200));
    EXPECT_EQ(b.ShadowColor(), QColor(36, 86, 136));
    EXPECT_EQ(b.HighlightColor(), QColor(164, 214, 255));
    // At the default 75 x 25, (37, 12) is the middle, and (0, 0) and (74, 24) are the outermost
    // corner pixels, where even a narrow bevel shows.
    EXPECT_EQ(PixelAt(b, 37, 12), QColor(100, 150, 200)) << "face";
    EXPECT_EQ(PixelAt(b, 0, 0), QColor(164, 214, 255)) << "raised: bright top left";
    EXPECT_EQ(PixelAt(b, 74, 24), QColor(36, 86, 136)) << "raised: dark bottom right";
}

TEST(ColorBut, LoweredBevelLooksSunkenWhenUp)
{
    TColorBut b;
    b.SetColor(QColor(100, 100, 100));
    b.SetBevelStyle(bbLowered);
    EXPECT_EQ(PixelAt(b, 0, 0), QColor(36, 36, 36));
    // Without bsMultiState, SetValue(true) would not latch and the corner would stay at 100 - 64 =
    // 36.
    b.SetStyle(b.Style() | bsMultiState);
    b.SetValue(true);
    EXPECT_EQ(PixelAt(b, 0, 0), QColor(164, 164, 164)) << "pressed: raised";
}

TEST(ColorBut, SizesAreClamped)
{
    TColorBut b;
    b.SetBevelSize(0);
    EXPECT_EQ(b.BevelSize(), 1);
    b.SetSpacing(-3);
    EXPECT_EQ(b.Spacing(), 0);
}

TEST(ColorBut, ValueOnlyLatchesWithMultiState)
{
    TColorBut b;
    b.SetValue(true);
    EXPECT_FALSE(b.Value());
    QTest::mousePress(&b, Qt::LeftButton);
    EXPECT_TRUE(b.Value()) << "held down";
    QTest::mouseRelease(&b, Qt::LeftButton);
    EXPECT_FALSE(b.Value());

    b.SetStyle(b.Style() | bsMultiState);
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_TRUE(b.Value());
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_FALSE(b.Value());
    // The button is up here, so two toggles would leave it up again; ending down shows that Return
    // sets the value instead of flipping it.
    QTest::keyClick(&b, Qt::Key_Return);
    QTest::keyClick(&b, Qt::Key_Return);
    EXPECT_TRUE(b.Value()) << "Return always leaves it down";
}

TEST(ColorBut, MouseSpaceAndReturnClick)
{
    TColorBut b;
    int clicks = 0;
    QObject* sender = nullptr;
    b.OnClick = [&](QObject* s) {
        ++clicks;
        sender = s;
    };
    QTest::mouseClick(&b, Qt::LeftButton);
    QTest::mouseClick(&b, Qt::RightButton);
    QTest::keyClick(&b, Qt::Key_Space);
    QTest::keyClick(&b, Qt::Key_Return);
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(sender, &b);
    b.setEnabled(false);
    EXPECT_EQ(b.State(), bsDisabled);
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_EQ(clicks, 3);
    b.setEnabled(true);
    EXPECT_EQ(b.State(), bsUp);
}

// The caption's accelerator clicks the button from anywhere in its window,
// as long as the button is enabled and shows speed keys.
TEST(ColorBut, TheCaptionsAcceleratorClicks)
{
    QWidget window;
    auto* b = new TColorBut(&window);
    auto* other = new TColorBut(&window);
    other->move(0, 40);
    b->SetCaption(QStringLiteral("&Start"));
    int clicks = 0;
    b->OnClick = [&](QObject*) { ++clicks; };
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The focus sits on the other button, so the key press can reach b only as a shortcut.
    other->setFocus();
    QTest::keyClick(other, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(clicks, 1);
    b->setEnabled(false);
    QTest::keyClick(other, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(clicks, 1) << "disabled";
    b->setEnabled(true);
    b->SetStyle(b->Style() & ~bsSpeedKey);
    QTest::keyClick(other, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(clicks, 1) << "without speed keys the ampersand is only a character";
}

} // namespace
