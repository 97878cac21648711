// The headless layers reach the windows only through the installed views: a
// program that forgot to install them stops at the first call with a message,
// instead of dropping what it meant to show.
#include <QStringList>
#include <gtest/gtest.h>

#include "FakeViews.h"
#include "core/Views.h"

namespace {

TEST(Views, ACallWithoutInstalledViewsStopsTheProgramWithAMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            InstallViews(nullptr);
            TheViews().SetStatusPanel(6, QStringLiteral("lost"), false);
        },
        "before the program installed its views");
    // The child went down; this process still has the test main's fake.
    EXPECT_EQ(&TheViews(), &TestViews());
}

TEST(Views, InstallingGivesBackTheViewsBeforeSoATestCanPutThemBack)
{
    NoWindowViews headless;
    Views* before = InstallViews(&headless);
    EXPECT_EQ(before, &TestViews());
    EXPECT_EQ(&TheViews(), &headless);
    EXPECT_FALSE(ShellOpenFile(QStringLiteral("/nonexistent/manual.pdf")));
    EXPECT_EQ(TheViews().GetWindowsVersion(), 100);
    EXPECT_EQ(InstallViews(before), &headless);
}

// The shared fake: a test's entry first, else the views behind it, else the
// neutral result.
TEST(Views, TheFakeTakesATestsEntryThenTheViewsBehindItThenNothing)
{
    struct Behind final : NoWindowViews {
        QStringList calls;
        void SetStatusPanel(int panel, const QString& text, bool) override
        {
            calls << QStringLiteral("%1 %2").arg(panel).arg(text);
        }
        bool JobPanelShown() override { return true; }
    } behind;
    FakeViews fake;
    EXPECT_FALSE(fake.JobPanelShown());
    fake.SetStatusPanel(1, QStringLiteral("nowhere"), false);
    fake.behind = &behind;
    EXPECT_TRUE(fake.JobPanelShown());
    fake.SetStatusPanel(1, QStringLiteral("T3"), false);
    QStringList caught;
    fake.on.SetStatusPanel = [&](int panel, const QString& text, bool) {
        caught << QStringLiteral("%1 %2").arg(panel).arg(text);
    };
    fake.SetStatusPanel(6, QStringLiteral("hint"), false);
    EXPECT_EQ(behind.calls, QStringList{QStringLiteral("1 T3")});
    EXPECT_EQ(caught, QStringList{QStringLiteral("6 hint")});
    fake.Clear();
    EXPECT_FALSE(fake.JobPanelShown());
}

} // namespace
