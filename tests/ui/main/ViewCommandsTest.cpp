// The window's view buttons drive the graphics view through one handler each,
// which keeps the window's own rules: no click while a dialog's closing click
// is under way, no point mode while the job panel is up.
#include <QToolButton>

#include "GraphicsView.h"
#include "MainWindowFixture.h"

namespace {

class ViewCommands : public MainWindowTest {};

TEST_F(ViewCommands, WindowButtonsDriveTheViewWithinTheWindowsRules)
{
    Open();
    ASSERT_NE(form->View, nullptr);
    TGraphicsViewState& s = form->View->State;
    EXPECT_EQ(form->Koordinaten, form->View->Placeholder) << "no OpenGL here: the plot stands in";

    const bool grid = s.GridVisible;
    form->SuppressClicks = true;
    form->sbGitter->click();
    EXPECT_EQ(s.GridVisible, grid) << "suppressed click";
    form->SuppressClicks = false;
    form->sbGitter->click();
    EXPECT_NE(s.GridVisible, grid);
    EXPECT_EQ(form->sbGitter->isChecked(), s.buttons.gridDown) << "the window's button shows the view's state";

    form->posbtn->setEnabled(true);
    form->JobPanelShown = true;
    form->posbtnClick();
    EXPECT_FALSE(s.PinMode) << "no pin while the job panel is up";
    form->JobPanelShown = false;
    form->posbtnClick();
    EXPECT_TRUE(s.PinMode);
    EXPECT_TRUE(form->posbtn->isChecked());

    form->zoombtnClick();
    EXPECT_TRUE(s.ZoomMode);
    EXPECT_FALSE(s.PinMode) << "zoom mode ends the pin mode";
    form->zoombtnClick();
    EXPECT_FALSE(s.ZoomMode);
}

TEST_F(ViewCommands, IdleMovesButtonWaitsForAJobViewAndSharesTheViewsSwitch)
{
    Open();
    EXPECT_EQ(&form->ShowIdleMoves, &TheJobPreview().view.idlePaths);
    EXPECT_EQ(&form->ToolBankOffset, &TheJobPreview().view.toolPage);
    const bool before = TheJobPreview().view.idlePaths;
    form->SuppressClicks = form->SuppressStopClicks = false;
    form->CBLeerWege->click();
    EXPECT_EQ(TheJobPreview().view.idlePaths, before) << "no job view yet";
    form->JobLoaded = true;
    form->CBLeerWege->click();
    EXPECT_NE(TheJobPreview().view.idlePaths, before);
    form->JobLoaded = false;
}

TEST_F(ViewCommands, NamesLeadToTheWindowsButtonsOnly)
{
    Open();
    for (const char* name : {"posbtn", "zoombtn", "sbGitter", "werk3", "cbNextWerkzeugGroup", "CBLeerWege"})
        EXPECT_EQ(form->findChildren<QWidget*>(QString::fromLatin1(name)).size(), 1) << name;
}

} // namespace
