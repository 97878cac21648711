// The program's views carry the headless layers' calls to the windows that
// exist: the main window from the moment it has wired itself up until it goes,
// the position window it opens, and the manual panel while it is up. Once the
// main window is gone a call reaches nothing and gives its neutral result.
#include <QLabel>

#include "MainViews.h"
#include "MainWindowFixture.h"
#include "components/VarEdit.h"
#include "ui/manual/ManualMode.h"
#include "ui/manual/ManuellPanel.h"
#include "ui/operator/PosInfo.h"

namespace {

class ProgramViews : public MainWindowTest {};

TEST_F(ProgramViews, CallsReachTheWindowsWhileTheyExist)
{
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    MainViews views;
    views.SetStatusPanel(6, QStringLiteral("Werkzeug T3"), false);
    EXPECT_EQ(form->StatusText(6), QStringLiteral("Werkzeug T3"));
    views.SetMainCaption(QStringLiteral("Korvant test"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Korvant test"));
    form->JobPanelShown = true;
    EXPECT_TRUE(views.JobPanelShown());
    form->JobPanelShown = false;

    ShowPosInfo();
    ASSERT_NE(TheForms().PosInfo, nullptr);
    views.PosInfoUpdate(1, 42000);
    EXPECT_EQ(TheForms().PosInfo->PosY->text(), "42.000");
    views.PosInfoUpdate(4, 'C');
    EXPECT_EQ(TheForms().PosInfo->Label13->text(), "C");

    {
        TManuellPanel panel;
        auto* edit = panel.ControlAs<TVarEdit>(QStringLiteral("vNull3X"));
        ASSERT_NE(edit, nullptr);
        views.ShowManualPanelWorkOffset(2, 0, 30.0);
        EXPECT_NE(edit->InitialWert().toDouble(), 30.0) << "a panel that is not the program's shows nothing";
        TheForms().ManuellPanel = &panel;
        views.ShowManualPanelWorkOffset(2, 0, 30.0);
        EXPECT_DOUBLE_EQ(edit->InitialWert().toDouble(), 30.0);
    }
    EXPECT_EQ(TheForms().ManuellPanel, nullptr);
    views.ShowManualPanelWorkOffset(2, 0, 31.0);

    Close();
    views.SetStatusPanel(6, QStringLiteral("after"), false);
    views.PosInfoUpdateAll();
    views.CloseMainWindow();
    EXPECT_FALSE(views.JobPanelShown());
    EXPECT_EQ(views.GetWindowsVersion(), 100);
}

} // namespace
