// What the parameter dialog's language, text-editor and style controls do to
// the main window and its operator windows, and the parameter commands that
// open the dialog on their pages.
#include <QAbstractButton>
#include <QComboBox>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "MainWindowFixture.h"
#include "components/SetAndFire.h"
#include "core/BoxParts.h"
#include "core/MachineState.h"
#include "core/Texts.h"
#include "ui/dialogs/FormTexts.h"
#include "ui/operator/PosInfo.h"
#include "ui/operator/Stopwatch.h"
#include "ui/params/PagesDlg.h"

namespace {

// Gives each test an open main window with a parameter dialog attached, so that a choice in the
// dialog acts on a real window.
class ParamDialogLanguage : public MainWindowTest {
protected:
    void SetUp() override
    {
        // The window has to be open before the dialog is attached to it. The family is set last,
        // because the start-up check ends with the built-in engine's own family, which shows the
        // compact panel instead of the full dialog.
        MainWindowTest::SetUp();
        Open();
        TheForms().PagesDlg = new TPagesDlg;
        InstallParamDialogMainWindow(form);
        ASSERT_TRUE(RunUntil(CheckOver));
        TheMachineState().controllerFamily = 0;
    }
    void TearDown() override
    {
        // Language index, dialog pointers and window hooks are shared by the program, so all are
        // put back before the window goes. Deleting PosInfo is harmless when it is already null.
        CloseStopwatch();
        ClosePosInfo();
        delete TheForms().PosInfo;
        delete TheForms().PagesDlg;
        TheForms().PagesDlg = nullptr;
        TheParamDialog().mainWindow = {};
        SetLanguageIndex(0);
        MainWindowTest::TearDown();
    }
    void Choose(const char* combo, int index)
    {
        // setCurrentIndex alone does not emit activated, which Qt keeps for a choice by the user,
        // so it is emitted by hand. The index is set first, so that a handler reading the combo
        // sees the new entry.
        auto* c = TheForms().PagesDlg->Find<QComboBox>(combo);
        c->setCurrentIndex(index);
        emit c->activated(index);
    }
};

TEST_F(ParamDialogLanguage, ALanguageChangeRelabelsTheMenusAndTheOpenStopwatch)
{
    ShippedTexts texts;
    // With a single language there would be no entry 1 to change to.
    ASSERT_GE(GetLanguageCount(), 2);
    SetLanguageIndex(0);
    SetCaptionTags(form);  // as at a start with the language files in place
    TheForms().PagesDlg->FillParamComboLists();
    ShowStopwatch();
    ASSERT_NE(TheForms().uhrform, nullptr);
    // Tag 0 means no entry in the text table, and the comparison with TagText below would then say
    // nothing.
    const int tag = WidgetTag(form->Maschine1);
    ASSERT_NE(tag, 0);
    const QString before = form->Maschine1->text();
    const QString title = form->windowTitle();

    Choose("texte", 1);
    EXPECT_EQ(ParamTable[P_TX].value, 1);
    EXPECT_EQ(form->Maschine1->text(), TagText(tag));
    // Together with the check above this proves a real change: the caption equals the new
    // language's text and differs from the old one.
    EXPECT_NE(form->Maschine1->text(), before) << "the menu changed language";
    EXPECT_EQ(form->windowTitle(), title) << "the title is the program's";
    // The stopwatch stays open throughout, so its texts must have been replaced in the living
    // window, not on a later showing.
    EXPECT_EQ(TheForms().uhrform->windowTitle(), GetText(5, 24));
    EXPECT_EQ(TheForms().uhrform->BitBtn1->text(), GetText(3, 40));
    EXPECT_EQ(TheForms().uhrform->BitBtn3->text(), GetText(3, 42));
}

// The status bar's machine set-up keeps its name and changes its label.
TEST_F(ParamDialogLanguage, ALanguageChangeRelabelsTheMachineSetUpInTheStatusBar)
{
    ShippedTexts texts;
    ASSERT_GE(GetLanguageCount(), 2);
    TheForms().PagesDlg->FillParamComboLists();
    // Each pass starts in the other language. For language 1 the index is first set to 0, the
    // status text is built with the label of language 0, and the choice of 1 must then exchange
    // the label but keep the name, asterisk and padding.
    for (int language : {1, 0}) {
        SetLanguageIndex(1 - language);
        form->SetFileStatusText(1, GetText(1, 132) + QStringLiteral(" shop mill*       "));
        Choose("texte", language);
        EXPECT_EQ(form->FileStatusText(1), GetText(1, 132) + QStringLiteral(" shop mill*       ")) << language;
        // Both languages must have different labels, or the check above would pass without any
        // relabelling.
        EXPECT_NE(GetText(1, 132), TheTexts().table[1][132][1 - language]);
    }
}

// The button opens the language-text editor modally, owned by the dialog.
TEST_F(ParamDialogLanguage, TheTextEditorButtonOpensTheLanguageTextEditor)
{
    QString name;
    QObject* owner = nullptr;
    // The click does not return while the modal editor is open, so the timer is set beforehand and
    // fires in the editor's own event loop. Closing the editor there lets the click return. If no
    // modal window appears, the name stays empty and the test fails.
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            name = modal->objectName();
            owner = modal->parent();
            modal->close();
        }
    });
    TheForms().PagesDlg->Find<QAbstractButton>("bTexteEdit")->click();
    EXPECT_EQ(name, "FTextEdit");
    EXPECT_EQ(owner, TheForms().PagesDlg);
}

TEST_F(ParamDialogLanguage, AStyleChangeRestylesTheMainWindowAndRemakesTheKeptPositionWindow)
{
    // The window is removed first, so that a null pointer after the style change shows that none
    // was made.
    ClosePosInfo();
    delete TheForms().PosInfo;
    SetAndFire::SetChecked(TheForms().PagesDlg->Find<QAbstractButton>("PosAnzeige"), false);
    Choose("CBStyles", 10);
    EXPECT_EQ(TheForms().PosInfo, nullptr) << "not kept: not made";
    EXPECT_FALSE(form->menuBar()->isNativeMenuBar()) << "the program draws the menus";
    EXPECT_TRUE(form->ExitBtn->property("glyph").toString().endsWith("_Neg")) << "the dark style's glyphs";

    ShowPosInfo();
    // A QPointer turns null when its object is destroyed. Comparing addresses would not do, as the
    // new window could be given the old one's memory.
    QPointer<TPosInfo> old = TheForms().PosInfo;
    SetAndFire::SetChecked(TheForms().PagesDlg->Find<QAbstractButton>("PosAnzeige"), true);
    Choose("CBStyles", 0);
    EXPECT_TRUE(old.isNull()) << "the window is made anew";
    ASSERT_NE(TheForms().PosInfo, nullptr);
    EXPECT_TRUE(TheForms().PosInfo->isVisible());
    EXPECT_FALSE(form->ExitBtn->property("glyph").toString().endsWith("_Neg"));
    TPagesDlg::ApplyVisualStyle(0);
}

// Every parameter command can be chosen and opens the dialog on its sheet.
TEST_F(ParamDialogLanguage, TheParameterCommandsOpenTheDialogOnTheirSheets)
{
    struct Case {
        const char* command;
        const char* sheet;  // null: the sheet the dialog restores
    };
    const Case cases[] = {
        {"ParameterBtn", nullptr},       {"Maschine1", "TSMaschine"},   {"Werkzeuge1", "TSWerk"},
        {"Technologie1", "TSTechnologie"}, {"Koordinaten1", "TSKoord"}, {"ParameterFormat", "TSFormat"},
        {"Makro1", "TSMakro"},           {"Sonstige1", "TSSonst"},
    };
    // The macro command shows with the macro accessory, which the built-in
    // engine's start-up leaves off (a hidden action cannot be chosen).
    TheMachineSettings().SetShown(Setting::MacroCommand, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        QObject* control = form->findChild<QObject*>(QString::fromLatin1(c.command));
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(CommandBuilt(control));
        int opened = 0;
        QString shown;
        boxes.onAsk = [&](OperatorRequest&) {
            ++opened;
            shown = TheForms().PagesDlg->ParamFenster->currentWidget()->objectName();
            return TPagesDlg::kCancelResult;
        };
        // Some commands are menu actions and others tool buttons. Both ignore trigger or click
        // while disabled, so the state is checked before they are used.
        if (auto* action = qobject_cast<QAction*>(control)) {
            action->setEnabled(true);  // as far as the rest of the program allows
            EXPECT_TRUE(action->isEnabled());
            action->trigger();
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            button->setEnabled(true);
            EXPECT_TRUE(button->isEnabled());
            button->click();
        }
        // The handler refers to variables of this pass and must not outlive it.
        boxes.onAsk = nullptr;
        EXPECT_EQ(opened, 1);
        if (c.sheet) {
            EXPECT_EQ(shown, c.sheet);
        }
    }
}

} // namespace
