// The main window shows the machine settings: what was set before it was built,
// and every later change; a command whose code is not built stays disabled.
#include <QAction>
#include <QToolButton>

#include "MainWindowFixture.h"
#include "NamedControls.h"

namespace {

class SettingsBindingTest : public MainWindowTest {
protected:
    MachineSettings& settings = TheMachineSettings();
};

TEST_F(SettingsBindingTest, AWindowBuiltAfterTheSettingsShowsThem)
{
    settings.SetEnabled(Setting::HomingCommand, false);
    settings.SetShown(Setting::MacroCommand, false);
    settings.SetShown(Setting::LogoPanel, false);
    settings.SetEnabled(Setting::ParameterFileCommands, true);
    settings.SetEnabled(Setting::DigitizingCommand, true);
    Open();
    EXPECT_FALSE(form->Referenz1->isEnabled());
    EXPECT_FALSE(form->RefBtn->isEnabled());
    EXPECT_FALSE(form->Makro1->isVisible());
    EXPECT_FALSE(form->Panel4->isVisible());
    EXPECT_TRUE(form->ParamSichern->isEnabled());
    EXPECT_TRUE(form->Laden1->isEnabled());
    EXPECT_TRUE(form->flaeche->isEnabled()) << "the settings enable it";
}

TEST_F(SettingsBindingTest, TheWindowFollowsLaterChangesAndKeepsItsOwnStateForUnsetOnes)
{
    Open();
    const bool collet = form->Spannzangebtn->isEnabled();
    settings.SetEnabled(Setting::HomingCommand, false);
    EXPECT_FALSE(form->RefBtn->isEnabled());
    settings.SetEnabled(Setting::HomingCommand, true);
    EXPECT_TRUE(form->RefBtn->isEnabled());
    EXPECT_TRUE(form->Referenz1->isEnabled());
    // The window disables the button on its own; the next write of the same
    // value still reaches it.
    form->RefBtn->setEnabled(false);
    settings.SetEnabled(Setting::HomingCommand, true);
    EXPECT_TRUE(form->RefBtn->isEnabled());
    EXPECT_EQ(form->Spannzangebtn->isEnabled(), collet);
}

// The window's own rules switch controls by name: one that alone shows a
// setting goes through the model, one of a group only itself.
TEST_F(SettingsBindingTest, SwitchingByNameKeepsTheModelAndLeavesTheRestOfAGroup)
{
    Open();
    MainShow("Makro1", false);
    EXPECT_FALSE(settings.Shown(Setting::MacroCommand));
    EXPECT_FALSE(form->Makro1->isVisible());
    MainShow("teachin", false);
    EXPECT_TRUE(settings.Shown(Setting::ControllerCommands));
    EXPECT_FALSE(form->teachin->isVisible());
    EXPECT_TRUE(form->Steuerung1->isVisible());
}

} // namespace
