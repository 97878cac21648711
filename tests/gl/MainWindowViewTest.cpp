// The real main window on a real OpenGL context: a job opened through the
// window's own open path shows in the window's graphics view.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QToolButton>

#include "../ui/main/MainWindowFixture.h"
#include "components/OpenGl.h"
#include "ui/preview/JobView.h"
#include "ui/main/GraphicsView.h"

namespace {

class MainWindowView : public MainWindowTest {
protected:
    void SetUp() override
    {
        if (!OpenGlContextAvailable())
            GTEST_SKIP() << "no OpenGL context on this display";
        MainWindowTest::SetUp();
    }
};

int CountPixels(const QImage& img, const std::function<bool(QColor)>& match)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += match(img.pixelColor(x, y)) ? 1 : 0;
    return n;
}

TEST_F(MainWindowView, ALoadedJobShowsInTheWindowsView)
{
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    ASSERT_TRUE(RunUntil(CheckOver));
    ASSERT_NE(form->View, nullptr);
    EXPECT_EQ(form->OpenGl, nullptr) << "no view before a job";
    ParamTable[P_AI].value = 1;
    for (int t = 0; t < 30; ++t) {
        ParamTable[P_WF1 + t].value = 0x00FF00;  // every tool green
        ParamTable[P_WA1 + t].value = 1;
    }
    ParamTable[P_GRID].value = 1;
    ParamTable[P_SHOWAXIS].value = -1;
    OpenJobFile(form, Sample("hpgl/hp2xx_acad.hp"));
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED && !TheModes().jobReloadPending; }));
    ASSERT_NE(form->OpenGl, nullptr);
    EXPECT_EQ(form->OpenGl, form->View->OpenGl);
    ASSERT_TRUE(RunUntil([&] { return form->View->State.JobLoaded && !form->View->State.GraphicsBusy; }));
    RunFor(200);
    const QImage img = form->View->GrabFrame();
    ASSERT_FALSE(img.isNull());
    EXPECT_GT(img.width(), 100);
    const int green = CountPixels(img, [](QColor c) { return c.green() > 200 && c.red() < 60 && c.blue() < 60; });
    EXPECT_GT(green, 200) << "the job's lines in the tool's colour";
    // The window's buttons drive the view: the background button turns it light.
    const int darkBlue = CountPixels(img, [](QColor c) { return c.blue() > 60 && c.red() < 20 && c.green() < 40; });
    EXPECT_GT(darkBlue, img.width() * img.height() / 2);
    form->sbBackColor->click();
    const QImage light = form->View->GrabFrame();
    EXPECT_GT(CountPixels(light, [](QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }),
              light.width() * light.height() / 2);
}

} // namespace
