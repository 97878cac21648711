#include <QAction>
#include <QToolButton>

#include "JobLoader.h"
#include "MachineState.h"
#include "MainWindowFixture.h"
#include "Texts.h"

namespace {

using Presentation = MainWindowTest;

TEST_F(Presentation, JobFilterListsNineGroupsInOrder)
{
    const QString filter = BuildJobFileFilter();
    const QStringList parts = filter.split('|');
    ASSERT_EQ(parts.size(), 18);
    EXPECT_EQ(parts[1],
              "*.PLT;*.DIN;*.SMM;*.EXC;*.DRL;*.CNC;*.GC;*.OPT;*.AI;*.EPS;*.NCP;*.DXF;*.NC; "
              "*.CNC;*.TAP;*.GC;*.GCODE;*.DIN;*.LAS");
    EXPECT_TRUE(parts[2].endsWith(" (*.PLT,*.OPT)"));
    EXPECT_EQ(parts[15], "*.NC;*.CNC;*.TAP;*.GC;*.GCODE;*.DIN;*.LAS");
    EXPECT_EQ(parts[17], "*.*");
}

TEST_F(Presentation, WindowStyleChoosesTheGlyphSet)
{
    struct Case {
        int style, set;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{3, 3}, Case{7, 2}, Case{9, 4},
                          Case{10, 1}, Case{11, 1}, Case{13, 1}, Case{12, 0}, Case{17, 0},
                          Case{40, 0}})
        EXPECT_EQ(GlyphSetForStyle(c.style), c.set) << c.style;
}

TEST_F(Presentation, Style7InvertsOnlyTheEnabledJoystickColletAndStartButtons)
{
    Open();
    SetCommandBuilt(form->joystickbtn, true);  // the rule as it will hold once it is built
    form->joystickbtn->setEnabled(true);
    form->Spannzangebtn->setEnabled(true);
    form->StartBtn->setEnabled(false);
    SelectToolbarGlyphs(form, 7);
    EXPECT_EQ(form->joystickbtn->property("glyph").toString(), "BM_Joystick_Neg");
    EXPECT_EQ(form->Spannzangebtn->property("glyph").toString(), "BM_Spannzange_Neg");
    EXPECT_EQ(form->StartBtn->property("glyph").toString(), "BM_Start");
    EXPECT_EQ(form->ExitBtn->property("glyph").toString(), "BM_Beenden");
    SelectToolbarGlyphs(form, 2);
    EXPECT_EQ(form->ExitBtn->property("glyph").toString(), "BM_Beenden_Neg");
}

TEST_F(Presentation, ScreenSettingsGiveScaleAndFontReduction)
{
    struct Case {
        int screen;
        double scale, reduction;
    };
    for (const Case& c : {Case{0, 1.0, 0.0}, Case{1, 1.25, 0.0}, Case{2, 1.5, 1.0},
                          Case{3, 1.75, 1.0}, Case{4, 2.0, 2.0}, Case{5, 999.0, 2.0}}) {
        double scale = 0, reduction = 0;
        ASSERT_TRUE(ScreenScaleFor(c.screen, scale, reduction));
        EXPECT_EQ(scale, c.scale);
        EXPECT_EQ(reduction, c.reduction);
    }
    double scale = 3, reduction = 3;
    EXPECT_FALSE(ScreenScaleFor(6, scale, reduction));
    EXPECT_EQ(scale, 3);
}

TEST_F(Presentation, MinimisedStartLeavesTheFontAlone)
{
    g_StartMinimized = true;
    const QFont before = QApplication::font();
    Open();
    EXPECT_EQ(QApplication::font(), before);
    EXPECT_EQ(form->ScreenScale, 0.0);
}

TEST_F(Presentation, HintsComeFromTheCatalogue)
{
    Open();
    form->ToolBankOffset = 10;
    ApplyLanguageTexts(form);
    EXPECT_EQ(form->ExitBtn->toolTip(), GetText(7, 0));
    EXPECT_EQ(form->cbNextWerkzeugGroup->toolTip(), GetText(7, 62));
    EXPECT_EQ(form->N2DCAM1->statusTip(), GetText(7, 53));
}

TEST_F(Presentation, CamCommandsFollowTheJobFormat)
{
    Open();
    // The rule the commands follow once the contour optimiser is built.
    SetCommandBuilt(form->CAMbtn, true);
    SetCommandBuilt(form->N2DCAM1, true);
    struct Case {
        int format;
        const char* name;
        bool enabled;
    };
    for (const Case& c : {Case{0, "/j/a.plt", true}, Case{3, "/j/a.nc", false},
                          Case{4, "/j/a.plt", false}, Case{6, "/j/a.ncp", false},
                          Case{8, "/j/a.opt", false}, Case{8, "/j/a.dxf", true}}) {
        ParamTable[P_SP].value = c.format;
        g_JobFileName = c.name;
        ShowLoaderState(form);
        EXPECT_EQ(form->CAMbtn->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(form->N2DCAM1->isEnabled(), c.enabled) << c.name;
    }
    g_JobFileName.clear();
}

TEST_F(Presentation, PositionButtonsFollowTheHoming)
{
    Open();
    g_MachineReferenced = 1;
    UpdatePositionButtons();
    EXPECT_TRUE(form->movebtn->isEnabled());
    EXPECT_TRUE(form->posbtn->isEnabled());
    form->JobPanelShown = true;
    g_MachineReferenced = 0;
    UpdatePositionButtons();
    EXPECT_TRUE(form->movebtn->isEnabled()) << "unchanged while the job panel is shown";
    form->JobPanelShown = false;
    UpdatePositionButtons();
    EXPECT_FALSE(form->movebtn->isEnabled());
    ParamTable[P_OEM].value = 6;
    g_MachineReferenced = 1;
    UpdatePositionButtons();
    EXPECT_FALSE(form->posbtn->isEnabled());
    g_MachineReferenced = 0;
}

TEST_F(Presentation, LoaderStateReachesTitleAndPanels)
{
    Open();
    g_LoaderTitle = " [transfered file]";
    g_LoaderStatus5 = "1:1";
    ShowLoaderState(form);
    EXPECT_TRUE(form->windowTitle().endsWith(" [transfered file]"));
    EXPECT_EQ(form->StatusText(5), "1:1");
    g_LoaderTitle.clear();
    g_LoaderStatus5.clear();
}

} // namespace
