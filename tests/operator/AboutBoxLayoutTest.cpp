// The About box as the operator reads it: the controller's hardware string
// stands on the line of its label, also while it is still "n/a" and when
// the box is scaled to the screen.
#include <QImage>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "TestHome.h"
#include "core/Texts.h"
#include "ui/about/AboutBox.h"

namespace {

class AboutBoxLayout : public HomeTest {};

// The first line of the box's picture, within `label`, that has text on it.
int FirstInkLine(const QImage& image, const QLabel* label)
{
    const QRect r = label->geometry();
    const QRgb background = image.pixel(r.right() - 1, r.bottom() - 1);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixel(x, y) != background)
                return y;
    return -1;
}

TEST_F(AboutBoxLayout, TheHardwareStringStandsOnItsLabelsLine)
{
    ShippedTexts texts;
    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        SetLanguageIndex(language);
        TAboutBox box;
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        auto* label = box.findChild<QLabel*>("Label23");
        auto* value = box.findChild<QLabel*>("lUSBHardwareString");
        ASSERT_TRUE(label && value);
        ASSERT_EQ(value->text(), QStringLiteral("n/a"));
        const QImage image = box.grab().toImage();
        const int labelLine = FirstInkLine(image, label);
        const int valueLine = FirstInkLine(image, value);
        ASSERT_GE(labelLine, 0);
        ASSERT_GE(valueLine, 0);
        EXPECT_LE(std::abs(valueLine - labelLine), 2) << "label text at " << labelLine << ", value at " << valueLine;
    }
    SetLanguageIndex(0);
}

} // namespace
