// The machine-type form: what it offers, when OK may be pressed, and that it
// stays up, hidden, until the choice's finish lets it close.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "TestHome.h"
#include "core/ModeRegistry.h"
#include "core/OperatorSeam.h"
#include "core/ParamTable.h"
#include "core/PathHelpers.h"
#include "core/ProgramMode.h"
#include "core/Startup.h"
#include "link/CommandQueue.h"
#include "link/MachineTypeChoice.h"
#include "ui/machine/TypwahlForm.h"

// Checks the machine-type form against the shared choice object: the entries offered, when the OK
// button is enabled, and a modal run that ends only once the choice allows closing. SetUp writes a
// two-line MAT file beside the program path, from which a form built afterwards takes its types.
// Modes, controller queue and choice are global, so they are reset both before and after a test.
class TypwahlFormTest : public HomeTest {
protected:
    ScriptedOperatorSeam boxes;
    ScopedOperatorSeam seam{&boxes};

    void SetUp() override
    {
        SetWorkingPaths(home.file("korvant"));
        ResetParamTable();
        ResetProgramModes();
        ControllerCommands().Reset();
        TheMachineTypeChoice().Reset();
        mat = ReplaceExtension(TheStartup().programPath, QStringLiteral("MAT"));
        WriteWholeFile(mat, "Mill,MILL.SYS,MILL.KVI,\r\nLathe,,,\r\n");
    }
    void TearDown() override
    {
        TheMachineTypeChoice().Reset();
        ControllerCommands().Reset();
        ResetProgramModes();
    }
    QString mat;
};

TEST_F(TypwahlFormTest, TheFormOffersTheTypesAndOkWaitsForAChoice)
{
    TTypwahlForm form(TheMachineTypeChoice(), {});
    EXPECT_GE(form.minimumWidth(), 492);
    EXPECT_GE(form.minimumHeight(), 333);
    // The prompt, Standard and the two lines of the MAT file make four, so Lathe, the second line,
    // is entry 3.
    ASSERT_EQ(form.CBMaschine->count(), 4);
    EXPECT_EQ(form.CBMaschine->itemText(0), "Wählen/Select");
    EXPECT_EQ(form.CBMaschine->itemText(1), "Standard");
    EXPECT_EQ(form.CBMaschine->itemText(3), "Lathe");
    EXPECT_EQ(form.CBMaschine->currentIndex(), 0);
    EXPECT_FALSE(form.OkBtn->isEnabled());
    struct Case {
        int entry;
        bool ok;
    };
    // The order 1, 0, 2 shows that going back to the prompt disables OK again.
    for (const Case& c : {Case{1, true}, Case{0, false}, Case{2, true}}) {
        form.CBMaschine->setCurrentIndex(c.entry);
        EXPECT_EQ(form.OkBtn->isEnabled(), c.ok) << "entry " << c.entry;
    }
    EXPECT_TRUE(form.MTTimer->isActive());
    EXPECT_EQ(form.MTTimer->interval(), 2);
}

TEST_F(TypwahlFormTest, WithoutAListOnlyCancelEndsTheForm)
{
    QFile::remove(mat);
    TTypwahlForm form(TheMachineTypeChoice(), {});
    EXPECT_TRUE(form.CBMaschine->isHidden());
    EXPECT_TRUE(form.Label3->isHidden());
    EXPECT_TRUE(form.Label4->isHidden());
    EXPECT_FALSE(form.OkBtn->isEnabled());
}

TEST_F(TypwahlFormTest, CancelRunsTheStepsFromTheFormsTimerUntilTheFinish)
{
    // Pushed first, so that the finish has an entry to take off the mode stack.
    Zustand(ZUSTAND_PUSH, MODE_MACHINE_TYPE);
    int ticks = 0;
    TTypwahlForm form(TheMachineTypeChoice(), [&ticks] { ++ticks; });
    // The form does not close before the finish, by Esc or its close box.
    EXPECT_FALSE(form.close());
    static_cast<QDialog&>(form).reject();
    // Queued before RunModal, because that call blocks; the timer fires in the loop it runs.
    QTimer::singleShot(20, &form, [&form] { form.CancelBtn->click(); });
    form.RunModal();
    EXPECT_TRUE(TheMachineTypeChoice().MayClose());
    EXPECT_GT(ticks, 0) << "the main tick ran while the form was up";
    EXPECT_FALSE(ModeOnStack(MODE_MACHINE_TYPE));
    // After the cancel the list is gone under its MAT name and a file with the extension MA
    // exists.
    EXPECT_FALSE(QFile::exists(mat));
    EXPECT_TRUE(QFile::exists(ReplaceExtension(TheStartup().programPath, QStringLiteral("MA"))));
    EXPECT_FALSE(form.isVisible());
}
