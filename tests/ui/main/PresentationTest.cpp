/*
 * Checks what the operator sees of the main window: the job filter of the open dialog, captions
 * and hints, toolbar glyphs, screen scale and the commands that are enabled. Tests of plain rules
 * call the function directly, and two helpers take the filter string apart as the dialog does. The
 * others open the window, set the state a rule reads, call the function that applies it and read
 * the result off the controls. Language, parameters, job path, machine state and loader are shared
 * by the whole program, so the order of setting and applying matters, and several tests put values
 * back at their end.
 */
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QToolButton>

#include "core/JobFile.h"
#include "FormTexts.h"

#include "DataFormats.h"
#include "JobLoader.h"
#include "MachineState.h"
#include "MainWindowFixture.h"
#include "Texts.h"

namespace {

using Presentation = MainWindowTest;

// These are language indices as SetLanguageIndex takes them, not text numbers.
constexpr int kGerman = 0, kEnglish = 1;

// The patterns are kept as split and may carry a leading blank, which Lists trims.
struct FilterGroup {
    QString label;
    QStringList patterns;
};

// The groups of a "label|patterns|label|patterns" filter, split as the open
// dialog splits them.
QList<FilterGroup> FilterGroups(const QString& filter)
{
    // Parts come in pairs, so "A|*.a;*.b|B|*.c" gives four parts and two groups, the first with
    // two patterns. A last label without patterns is dropped, and so are empty patterns such as
    // one after a closing semicolon.
    const QStringList parts = filter.split('|');
    QList<FilterGroup> groups;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        groups.append({parts[i], parts[i + 1].split(';', Qt::SkipEmptyParts)});
    return groups;
}

// Whether the dialog lists the file under the group: its name matches one of
// the patterns, without regard to case, as the dialog's file list matches.
bool Lists(const FilterGroup& group, const QString& file)
{
    for (const QString& pattern : group.patterns) {
        // The expression made from a wildcard covers the whole name, so "*.NC" matches demo.nc but
        // not demo.ncp. The asterisk does not cross a path separator, so the file is given as a
        // bare name.
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern.trimmed()),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(file).hasMatch())
            return true;
    }
    return false;
}

// The groups a stored filter index names keep their place; a format added to
// the table comes after them (and its patterns after the others in the first).
TEST_F(Presentation, JobFilterListsTheFormatGroupsInOrder)
{
    const QString filter = BuildJobFileFilter();
    const QStringList parts = filter.split('|');
    ASSERT_EQ(parts.size() % 2, 0);
    // One group per set of format patterns, besides all job files, the vector
    // drawings and all files.
    QStringList formatPatterns;
    // Formats with the same patterns share one group, so only distinct pattern strings are
    // counted.
    for (const DataFormatRecord& f : DataFormats())
        if (!formatPatterns.contains(QString::fromLatin1(f.fileGroup.patterns)))
            formatPatterns << QString::fromLatin1(f.fileGroup.patterns);
    ASSERT_EQ(parts.size() / 2, formatPatterns.size() + 3);
    for (const QString& patterns : formatPatterns)
        EXPECT_EQ(parts.count(patterns), 1) << patterns.toStdString();
    // Group g has its label at part 2g and its patterns at 2g + 1. The highest part read below is
    // 19, the patterns of group 9, which needs ten groups.
    ASSERT_GE(parts.size(), 20);
    EXPECT_TRUE(parts[1].startsWith(
        "*.PLT;*.DIN;*.SMM;*.EXC;*.DRL;*.CNC;*.GC;*.OPT;*.AI;*.EPS;*.NCP;*.DXF;*.NC; "
        "*.CNC;*.TAP;*.GC;*.GCODE;*.DIN;*.LAS;*.KNC;*.KDT"))
        << parts[1].toStdString();
    // Only the end is compared, because the text before it depends on the language.
    EXPECT_TRUE(parts[2].endsWith(" (*.PLT,*.OPT)"));
    EXPECT_EQ(parts[15], "*.NC;*.CNC;*.TAP;*.GC;*.GCODE;*.DIN;*.LAS");
    EXPECT_EQ(parts[17], "*.*");
    EXPECT_EQ(parts[19], "*.KDT;*.OPT");
}

TEST_F(Presentation, OpenDialogListsEveryDemoJobUnderItsFormatAndUnderAllJobFiles)
{
    ShippedTexts texts;
    // Position g holds the number, in text group 1, of the label that group g must start with.
    const int labels[] = {118, 119, 120, 121, 122, 123, 124, 125, 126, 390};
    struct Case {
        const char* file;
        int group;  // index into labels
    };
    const Case cases[] = {
        {"demo.plt", 1},  {"demo_z3.plt", 1}, {"demo_zdu.plt", 1}, {"demo.nc", 7},  {"demo.dxf", 5},
        {"demo.drl", 6},  {"demo_lz.drl", 6}, {"demo.knc", 4},     {"demo.eps", 3}, {"demo.kdt", 9},
    };
    const QStringList demos = QDir(TestHome::sourceDir() + "/data/demo").entryList(QDir::Files);
    // Equal counts make a demo job that is added or removed show up here until the table follows.
    ASSERT_EQ(demos.size(), int(std::size(cases))) << demos.join(' ').toStdString();
    for (int language : {kGerman, kEnglish}) {
        SetLanguageIndex(language);
        const QList<FilterGroup> groups = FilterGroups(BuildJobFileFilter());
        ASSERT_GE(groups.size(), int(std::size(labels)));
        for (int g = 0; g < int(std::size(labels)); ++g) {
            const QString text = GetText(1, labels[g]);
            EXPECT_FALSE(text.isEmpty()) << "label (1," << labels[g] << ") language " << language;
            EXPECT_TRUE(groups[g].label.startsWith(text)) << groups[g].label.toStdString();
        }
        for (const QString& demo : demos) {
            const auto c = std::find_if(std::begin(cases), std::end(cases),
                                        [&](const Case& c) { return demo == c.file; });
            ASSERT_NE(c, std::end(cases)) << "a demo job the test does not know: " << demo.toStdString();
            // Each demo job must be found twice: demo.nc, for example, in group 0 and in group 7,
            // whose patterns are part 15 of the filter.
            EXPECT_TRUE(Lists(groups[0], demo)) << demo.toStdString() << " under all job files";
            EXPECT_TRUE(Lists(groups[c->group], demo)) << demo.toStdString() << " under its format";
        }
    }
}

// A format added to the table gets its group after the last one (a stored
// group index keeps its meaning) and its files count as job files.
TEST_F(Presentation, AddedFormatGetsItsGroupInTheOpenDialog)
{
    const QString before = BuildJobFileFilter();
    const int number = DataFormats().back().number + 2;
    // Copying a complete record leaves only the number, caption and file group to be set for the
    // new format.
    DataFormatRecord added = *FindDataFormat(DATA_FORMAT_DXF);
    added.number = number;
    added.caption = "Added";
    added.fileGroup = {0, " (*.ADD,*.DXF)", "*.ADD;*.DXF"};
    ASSERT_TRUE(RegisterDataFormat(added));
    const QList<FilterGroup> groups = FilterGroups(BuildJobFileFilter());
    // The record is taken out before anything is checked, so that a failed assertion cannot leave
    // it in the table for later tests.
    UnregisterDataFormat(number);
    EXPECT_EQ(BuildJobFileFilter(), before);

    const QList<FilterGroup> old = FilterGroups(before);
    ASSERT_EQ(groups.size(), old.size() + 1);
    EXPECT_EQ(groups.back().label, "Added (*.ADD,*.DXF)");
    EXPECT_TRUE(Lists(groups.back(), "part.add"));
    EXPECT_TRUE(Lists(groups[0], "part.add"));
    EXPECT_EQ(groups[0].patterns.count("*.DXF"), 1) << "a pattern already listed is not repeated";
    // Group 0 is left out because it has gained "*.ADD"; the other old groups must be unchanged.
    for (int g = 1; g < old.size(); ++g)
        EXPECT_EQ(groups[g].patterns, old[g].patterns) << g;
}

TEST_F(Presentation, MenusAndToolBarSpeakTheChosenLanguage)
{
    // The files must be in the home directory before the window opens, as its start-up looks for
    // them there.
    for (const char* file : {"korvant.lng", "korvant.lng2"})
        ASSERT_TRUE(QFile::copy(TestHome::sourceDir() + "/data/" + file, home.file(file)));
    Open();
    struct Case {
        const char* control;
        const char* german;
        const char* english;
    };
    for (int language : {kGerman, kEnglish}) {
        SetLanguageIndex(language);
        // Setting the index does not by itself rewrite the captions of the open window; LoadTexte
        // puts them on the controls.
        LoadTexte(form);
        for (const Case& c : {Case{"Oeffnen1", "Öffnen ...", "Open ..."}, Case{"Beenden1", "Beenden", "Exit"},
                              Case{"UeberKorvant1", "Über Korvant ...", "About Korvant ..."}}) {
            auto* action = form->findChild<QAction*>(c.control);
            ASSERT_TRUE(action) << c.control;
            EXPECT_EQ(action->text(), QString::fromUtf8(language == kGerman ? c.german : c.english));
        }
        EXPECT_EQ(form->Hilfe1->title(), language == kGerman ? "&Hilfe" : "&Help");
        EXPECT_EQ(form->ExitBtn->text(), language == kGerman ? "Beenden" : "Exit");
    }
    // Every command of the menus has its caption in the text table; only the
    // recent-file entries show file names.
    QList<QAction*> pending = form->menuBar()->actions();
    // The walk goes level by level: an action with a submenu is checked itself, and the submenu's
    // actions join the end of the list.
    int checked = 0;
    while (!pending.isEmpty()) {
        QAction* a = pending.takeFirst();
        if (a->menu())
            pending += a->menu()->actions();
        if (a->isSeparator() || a->objectName().startsWith("LetzteDatei"))
            continue;
        ++checked;
        EXPECT_NE(WidgetTag(a), 0) << a->text().toStdString();
        EXPECT_FALSE(a->text().isEmpty()) << a->objectName().toStdString();
    }
    // This guards against a walk that finds few or no commands and so passes without checking
    // anything.
    EXPECT_GT(checked, 40);
    // Index and text table outlive the window, so both are put back for the tests that follow.
    SetLanguageIndex(kGerman);
    LoadLanguageFilesFrom(QString());
}

// Language files of an earlier version, without the captions: the window keeps
// its design captions rather than showing empty menus.
TEST_F(Presentation, CaptionsTheLanguageFilesDoNotKnowKeepTheirDesignText)
{
    // The file can be read but holds a single text, so none of the captions checked below is in
    // it.
    WriteWholeFile(home.file("korvant.lng"), "/[Deutsch]/\r\n3      0      \"OK\"\r\n");
    Open();
    LoadTexte(form);
    EXPECT_EQ(form->Oeffnen1->text(), QString::fromUtf8("Öffnen ..."));
    EXPECT_EQ(form->Datei1->title(), "&Datei");
    EXPECT_EQ(form->ExitBtn->text(), "Beenden");
    LoadLanguageFilesFrom(QString());
}

TEST_F(Presentation, WindowStyleChoosesTheGlyphSet)
{
    struct Case {
        int style, set;
    };
    // Styles 2, 10, 11 and 13 share set 1, while 3, 7 and 9 have sets of their own. Numbers
    // without a special set, such as 12 or 40, fall back to set 0.
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{3, 3}, Case{7, 2}, Case{9, 4},
                          Case{10, 1}, Case{11, 1}, Case{13, 1}, Case{12, 0}, Case{17, 0},
                          Case{40, 0}})
        EXPECT_EQ(GlyphSetForStyle(c.style), c.set) << c.style;
}

TEST_F(Presentation, Style7InvertsOnlyTheEnabledJoystickColletAndStartButtons)
{
    Open();
    SetCommandBuilt(form->joystickbtn, true);  // the rule as it will hold once it is built
    // The enabled states are set before SelectToolbarGlyphs, which chooses by the state it finds.
    // The disabled start button therefore keeps its plain glyph, and the exit button keeps its own
    // because style 7 does not cover it.
    form->joystickbtn->setEnabled(true);
    form->Spannzangebtn->setEnabled(true);
    form->StartBtn->setEnabled(false);
    SelectToolbarGlyphs(form, 7);
    EXPECT_EQ(form->joystickbtn->property("glyph").toString(), "BM_Joystick_Neg");
    EXPECT_EQ(form->Spannzangebtn->property("glyph").toString(), "BM_Spannzange_Neg");
    EXPECT_EQ(form->StartBtn->property("glyph").toString(), "BM_Start");
    EXPECT_EQ(form->ExitBtn->property("glyph").toString(), "BM_Beenden");
    // Style 2 inverts the exit button too, which shows that the plain glyph above came from style
    // 7.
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
        // The values are cleared for each case, so that a scale left from the previous row cannot
        // pass for a result.
        double scale = 0, reduction = 0;
        ASSERT_TRUE(ScreenScaleFor(c.screen, scale, reduction));
        EXPECT_EQ(scale, c.scale);
        EXPECT_EQ(reduction, c.reduction);
    }
    // No row of the table contains 3, so finding it again shows that a refused screen number
    // leaves the scale untouched.
    double scale = 3, reduction = 3;
    EXPECT_FALSE(ScreenScaleFor(6, scale, reduction));
    EXPECT_EQ(scale, 3);
}

TEST_F(Presentation, MinimisedStartLeavesTheFontAlone)
{
    // The flag is set before Open, since it is the opening that would change the font. A scale
    // still at 0.0 shows that no screen setting was applied, as the smallest in the table is 1.0.
    TheStartup().startMinimized = true;
    const QFont before = QApplication::font();
    Open();
    EXPECT_EQ(QApplication::font(), before);
    EXPECT_EQ(form->ScreenScale, 0.0);
}

TEST_F(Presentation, HintsComeFromTheCatalogue)
{
    Open();
    ShippedTexts texts;
    // The group button's hint is expected for this offset, so the offset is set before the texts
    // are applied.
    form->ToolBankOffset = 10;
    ApplyLanguageTexts(form);
    // An absent text would be empty and equal an empty hint, so each text is first shown to exist.
    EXPECT_FALSE(GetText(7, 0).isEmpty());
    EXPECT_EQ(form->ExitBtn->toolTip(), GetText(7, 0));
    EXPECT_FALSE(GetText(7, 62).isEmpty());
    EXPECT_EQ(form->cbNextWerkzeugGroup->toolTip(), GetText(7, 62));
    EXPECT_FALSE(GetText(7, 53).isEmpty());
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
    // Format and file name both count. A .plt job has the commands with format 0 but not with 4,
    // and format 8 allows them for a .dxf job but not for an .opt one.
    for (const Case& c : {Case{0, "/j/a.plt", true}, Case{3, "/j/a.nc", false},
                          Case{4, "/j/a.plt", false}, Case{6, "/j/a.ncp", false},
                          Case{8, "/j/a.opt", false}, Case{8, "/j/a.dxf", true}}) {
        // ShowLoaderState works from the parameter and the job path, so both are set before it is
        // called.
        ParamTable[P_SP].value = c.format;
        SetJobFilePath(c.name);
        ShowLoaderState(form);
        EXPECT_EQ(form->CAMbtn->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(form->N2DCAM1->isEnabled(), c.enabled) << c.name;
    }
    SetJobFilePath(QString());
}

TEST_F(Presentation, PositionButtonsFollowTheHoming)
{
    Open();
    TheMachineState().machineReferenced = 1;
    UpdatePositionButtons();
    EXPECT_TRUE(form->movebtn->isEnabled());
    EXPECT_TRUE(form->posbtn->isEnabled());
    // While the job panel is shown an update leaves the buttons as they are. The lost homing takes
    // effect only with the update after the panel is gone.
    form->JobPanelShown = true;
    TheMachineState().machineReferenced = 0;
    UpdatePositionButtons();
    EXPECT_TRUE(form->movebtn->isEnabled()) << "unchanged while the job panel is shown";
    form->JobPanelShown = false;
    UpdatePositionButtons();
    EXPECT_FALSE(form->movebtn->isEnabled());
    // The machine is referenced again here, so that only mode 6 can be what disables the position
    // button.
    ParamTable[P_OEM].value = 6;
    TheMachineState().machineReferenced = 1;
    UpdatePositionButtons();
    EXPECT_FALSE(form->posbtn->isEnabled());
    TheMachineState().machineReferenced = 0;
}

TEST_F(Presentation, LoaderStateReachesTitleAndPanels)
{
    Open();
    // The loader's title is added after the program's own, so only the end of the window title is
    // compared.
    TheJobLoader().title = " [transfered file]";
    TheJobLoader().status5 = "1:1";
    ShowLoaderState(form);
    EXPECT_TRUE(form->windowTitle().endsWith(" [transfered file]"));
    EXPECT_EQ(form->StatusText(5), "1:1");
    // The loader is shared by the program, and its texts would otherwise reach the next window
    // shown.
    TheJobLoader().title.clear();
    TheJobLoader().status5.clear();
}

} // namespace
