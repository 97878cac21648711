// The signal test window's lamps stay round and equally high when the window
// is larger than its design: the grid gives each lamp a cell wider than tall,
// where a lamp drawn into the whole cell read as a stretched ellipse, and the
// line beside the analog bar kept the bar's height.
#include <QImage>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "TestHome.h"
#include "components/AutoLed.h"
#include "core/Texts.h"
#include "ui/tests/SonderWindows.h"

namespace {

class SignalTestLamps : public HomeTest {};

// The columns of the lamp's middle line that it paints.
int PaintedWidth(TAutoLed* led)
{
    QImage image(led->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    led->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int painted = 0;
    for (int x = 0; x < image.width(); ++x)
        painted += qAlpha(image.pixel(x, image.height() / 2)) != 0 ? 1 : 0;
    return painted;
}

TEST_F(SignalTestLamps, LampsAreRoundInAWindowLargerThanItsDesign)
{
    ShippedTexts texts;
    SignalTestModel model;
    std::unique_ptr<SonderWindow> window = NewSignaltestWindow(model);
    auto* dialog = dynamic_cast<QWidget*>(window.get());
    ASSERT_NE(dialog, nullptr);
    for (const QSize size : {QSize(1000, 666), QSize(700, 800)}) {
        SCOPED_TRACE(size.width());
        dialog->resize(size);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        int stretchedCells = 0;
        int lowest = 1 << 20, highest = 0;
        for (TAutoLed* led : dialog->findChildren<TAutoLed*>()) {
            if (!led->isVisible())
                continue;
            lowest = std::min(lowest, led->height());
            highest = std::max(highest, led->height());
            stretchedCells += led->width() > led->height() + 4 ? 1 : 0;
            EXPECT_LE(PaintedWidth(led), std::min(led->width(), led->height()) + 1)
                << led->objectName().toStdString() << " in a cell of " << led->width() << "x" << led->height();
        }
        EXPECT_GT(stretchedCells, 0) << "no cell wider than tall: nothing shown here";
        // Every line of lamps as high as the others, the last one beside the
        // analog bar too.
        EXPECT_LE(highest - lowest, 3) << "lamps from " << lowest << " to " << highest << " high";
        dialog->hide();
    }
}

// The last column of the lamp's middle line that it paints, in the window.
int PaintedRight(TAutoLed* led)
{
    QImage image(led->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    led->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int right = -1;
    for (int x = 0; x < image.width(); ++x)
        if (qAlpha(image.pixel(x, image.height() / 2)) != 0)
            right = x;
    return led->mapTo(led->window(), QPoint(right, 0)).x();
}

// Each lamp stands right beside its caption in a window larger than its
// design, not at the far side of a wide cell.
TEST_F(SignalTestLamps, EachLampStandsBesideItsCaption)
{
    ShippedTexts texts;
    SignalTestModel model;
    std::unique_ptr<SonderWindow> window = NewSignaltestWindow(model);
    auto* dialog = dynamic_cast<QWidget*>(window.get());
    ASSERT_NE(dialog, nullptr);
    for (const QSize size : {QSize(1000, 666), QSize(1600, 960)}) {
        SCOPED_TRACE(size.width());
        dialog->resize(size);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        int looked = 0;
        for (int row = 0; row < kSignalRows; ++row) {
            auto* led = dialog->findChild<TAutoLed*>(QString::fromLatin1(kSignalRowDefs[row].led));
            auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(kSignalRowDefs[row].label));
            if (!led || !label || !led->isVisible())
                continue;
            ++looked;
            const int gap = label->mapTo(dialog, QPoint()).x() - PaintedRight(led);
            EXPECT_GE(gap, 0) << kSignalRowDefs[row].label;
            EXPECT_LE(gap, 16) << kSignalRowDefs[row].label << " stands " << gap << " px from its lamp";
        }
        EXPECT_GT(looked, 20);
        dialog->hide();
    }
}

} // namespace
