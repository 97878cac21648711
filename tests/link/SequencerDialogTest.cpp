// What the start-up check and the configuration download do to the parameter
// dialog's controls, reached by their names.
#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>

#include "SequencerFixture.h"
#include "ui/params/PagesDlg.h"

// Runs the command sequencer against a scripted controller with a live parameter dialog beside it,
// and checks both directions between the two. A test fills in answers or globals, starts the
// script, makes a request and ticks until the command mode has left the stack. Only then does it
// read the controls or the lines sent. The dialog is built after the base set-up, so it starts
// from the reset parameter table.
class SequencerDialogTest : public SequencerTest {
protected:
    void SetUp() override
    {
        SequencerTest::SetUp();
        dialog = std::make_unique<TPagesDlg>();
    }
    template <typename T = QWidget>
    T* Control(const char* name)
    {
        // Type and name both have to match, so a control asked for under the wrong class comes
        // back null and is reported by name.
        T* c = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    bool TabVisible(const char* page)
    {
        auto* tabs = dialog->findChild<QTabWidget*>();
        return tabs->isTabVisible(tabs->indexOf(Control(page)));
    }
    std::unique_ptr<TPagesDlg> dialog;
    FakeController fake;
};

TEST_F(SequencerDialogTest, AControllerWithoutChangerAndMacrosTakesThemOutOfTheDialog)
{
    fake.answers["@V1"] = "@V1.80/63X";
    fake.answers["&C495"] = "&C495,0";
    fake.answers["&C492"] = "&C492,0";
    fake.answers["&C489"] = "&C489,1";
    fake.answers["&I238"] = "&I238,378h,6,0";
    // UseScript stores a copy of the fake, so answers added after this call would not reach the
    // controller.
    UseScript(fake);
    RequestReconnect();
    ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
    EXPECT_EQ(Control<QComboBox>("werkwech")->count(), 5);
    EXPECT_FALSE(Control<QCheckBox>("cbAutomatischerWechsler")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>("CBMMakro")->isChecked());
    EXPECT_FALSE(TabVisible("TSMakro"));
    EXPECT_FALSE(g_MacrosEnabled);
    EXPECT_TRUE(Control<QCheckBox>("CBM4Achse")->isChecked());
    EXPECT_TRUE(g_Has4thAxisReference);
    EXPECT_TRUE(Control("x4refricht")->isEnabled());
    EXPECT_FALSE(Control("lComSchnittstelle")->isEnabled()) << "family 4 talks over its own interface";
}

TEST_F(SequencerDialogTest, TheDownloadSendsTheAccessoryBoxesAsTheyAreChecked)
{
    g_LinkOffline = false;
    g_ControllerFamily = 4;
    g_ControllerFirmwareVersion = 18063;
    Control<QCheckBox>("CBMMakro")->setChecked(true);
    Control<QCheckBox>("CBMDigitalisieren")->setChecked(true);
    Control<QCheckBox>("cbAutomatischerWechsler")->setChecked(true);
    Control<QCheckBox>("cbAutomatischerWechslerMitAchse4")->setChecked(true);
    g_AccessoriesChanged = true;
    UseScript(fake);
    ASSERT_TRUE(RunRequest(CMD_PARAMETER_SYNC));
    const QStringList sent = Sent();
    EXPECT_TRUE(sent.contains("#C492,1"));
    const int digitizing = sent.indexOf("#C486,1");
    // indexOf gives -1 for a missing line, and the next check would then compare the first line
    // sent.
    ASSERT_GE(digitizing, 0);
    EXPECT_EQ(sent.value(digitizing + 1), "#C35,7");
    EXPECT_TRUE(sent.contains("#C495,1")) << "the changer on the fourth axis is for family 0 only";
}
