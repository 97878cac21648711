// The language choices and the language-text editor button: each change is
// committed at once and carried to the main window (through the hooks it
// installs), the dialog and the operator windows that are shown.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <map>

#include "PagesDlg.h"
#include "TestHome.h"
#include "core/BoxParts.h"
#include "core/ConnectionStatus.h"
#include "core/MachineSettings.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Texts.h"
#include "files/FileLines.h"
#include "files/ParamFiles.h"
#include "ui/dialogs/FormTexts.h"

namespace {

// Stand-ins of the three operator windows with the names the dialog looks up.
struct OperatorWindows {
    // The windows are plain members, so the buttons and tabs made with new belong to them and are
    // deleted along with them.
    QWidget stopwatch, position, listing;
    QTabWidget* machine = nullptr;
    QTabWidget* workpiece = nullptr;
    OperatorWindows()
    {
        stopwatch.setObjectName("uhrform");
        for (const char* name : {"BitBtn1", "BitBtn2", "BitBtn3"})
            (new QPushButton("old", &stopwatch))->setObjectName(name);
        position.setObjectName("PosInfo");
        // The sheet names tell the two tab widgets apart: TabSheet1 sits in the workpiece one and
        // TabSheet2 in the machine one.
        workpiece = new QTabWidget(&position);
        machine = new QTabWidget(&position);
        auto* sheet1 = new QWidget;
        sheet1->setObjectName("TabSheet1");
        auto* sheet2 = new QWidget;
        sheet2->setObjectName("TabSheet2");
        workpiece->addTab(sheet1, "old");
        machine->addTab(sheet2, "old");
        listing.setObjectName("FileList");
        // Every caption starts as "old", so a test can tell a window that was relabelled from one
        // left alone, even if the language did not change.
        for (QWidget* w : {&stopwatch, &position, &listing})
            w->setWindowTitle("old");
    }
    // The name must be one of the three made above, as a missing button would be a null pointer
    // here.
    QString Button(const char* name) const { return stopwatch.findChild<QAbstractButton*>(name)->text(); }
};

class ParamLanguageTest : public HomeTest {
public:
    void SetUp() override
    {
        texts = std::make_unique<ShippedTexts>();
        ResetParamTable();
        TheMachineSettings().Reset();
        SetLanguageIndex(0);
        keptFamily = TheMachineState().controllerFamily;
        keptOffline = TheConnectionStatus().linkOffline;
        TheMachineState().controllerFamily = 0;
        TheConnectionStatus().linkOffline = true;
        TheParamDialog().mainWindow = {};
        auto& hooks = TheParamDialog().mainWindow;
        // Stores a text in the language loaded at the moment of the call, not just a count. A
        // relabelling that came before the language switch would therefore show up as the old
        // text.
        hooks.relabelMainWindow = [this] { mainRelabelled.push_back(GetText(5, 24)); };
        // Hands out a window only while `shown` is set, and null otherwise, which is how the
        // dialog learns that a window is not on screen.
        hooks.shownWindow = [this](const char* name) -> QWidget* {
            for (QWidget* w : {&windows.stopwatch, &windows.position, &windows.listing})
                if (w->objectName() == QLatin1String(name) && shown)
                    return w;
            return nullptr;
        };
        hooks.setStatusText = [this](int panel, const QString& text) { panels[panel] = text; };
        hooks.setItemCaption = [this](const char* name, const QString& text) { captions[name] = text; };
        dialog = std::make_unique<TPagesDlg>();
        dialog->FillParamComboLists();
        dialog->LoadParamDialogTexts();
        // The tests choose index 1, so two languages must be loaded.
        ASSERT_GE(GetLanguageCount(), 2);
    }
    void TearDown() override
    {
        dialog.reset();
        // The hooks capture this fixture and have to be gone before it is.
        TheParamDialog().mainWindow = {};
        TheMachineState().controllerFamily = keptFamily;
        TheConnectionStatus().linkOffline = keptOffline;
        TheMachineSettings().Reset();
        ResetParamTable();
        SetLanguageIndex(0);
        // Freed last, since a language is still selected just above.
        texts.reset();
    }
    void Choose(const char* combo, int index)
    {
        // Qt emits activated only for the user's own choice, not for setCurrentIndex, so the
        // signal is sent by hand. The index is set first because a handler may read it from the
        // combo.
        auto* c = dialog->Find<QComboBox>(combo);
        c->setCurrentIndex(index);
        emit c->activated(index);
    }
    // A text of language `language`, the current one given back afterwards.
    static QString TextIn(int language, int section, int id)
    {
        // The language given back is the one P_TX's value names, so the result does not depend on
        // which texts happen to be loaded on entry.
        const int current = ParamTable[P_TX].value;
        SetLanguageIndex(language);
        const QString text = GetText(section, id);
        SetLanguageIndex(current);
        return text;
    }
    // Fits only a state with the windows shown and the link offline, because status panel 0 has
    // another text when the link is up.
    void ExpectOperatorWindowsIn(int language)
    {
        EXPECT_EQ(windows.stopwatch.windowTitle(), TextIn(language, 5, 24));
        EXPECT_EQ(windows.Button("BitBtn1"), TextIn(language, 3, 40));
        EXPECT_EQ(windows.Button("BitBtn2"), TextIn(language, 3, 41));
        EXPECT_EQ(windows.Button("BitBtn3"), TextIn(language, 3, 42));
        EXPECT_EQ(windows.position.windowTitle(), TextIn(language, 5, 26));
        EXPECT_EQ(windows.machine->tabText(0), TextIn(language, 6, 4));
        EXPECT_EQ(windows.workpiece->tabText(0), TextIn(language, 6, 5));
        EXPECT_EQ(windows.listing.windowTitle(), TextIn(language, 5, 20));
        EXPECT_EQ(panels[2], TextIn(language, 6, 28));
        EXPECT_EQ(panels[0], TextIn(language, 6, 22)) << "the link is offline";
    }

    std::unique_ptr<ShippedTexts> texts;
    std::unique_ptr<TPagesDlg> dialog;
    OperatorWindows windows;
    bool shown = true;
    QStringList mainRelabelled;  // the stopwatch caption's text at each relabelling
    std::map<int, QString> panels;
    std::map<std::string, QString> captions;
    int32_t keptFamily = 0;
    bool keptOffline = true;
};

// The choice goes straight to the value in force, with no OK pressed, and from there to the main
// window, the dialog and the operator windows. The second half goes back to language 0 to show
// that it works in both directions.
TEST_F(ParamLanguageTest, ChoosingALanguageCommitsItAndRelabelsEveryWindowWithoutOk)
{
    ASSERT_NE(TextIn(0, 5, 24), TextIn(1, 5, 24)) << "the two languages differ";
    Choose("texte", 1);
    EXPECT_EQ(ParamTable[P_TX].value, 1) << "committed at once";
    EXPECT_EQ(GetText(5, 24), TextIn(1, 5, 24)) << "the language in force";
    ASSERT_EQ(mainRelabelled.size(), 1);
    EXPECT_EQ(mainRelabelled[0], TextIn(1, 5, 24)) << "the main window in the new language";
    // The caption is text 26, the zero point's number n and the code G(53 + n): 3 gives G56, 6
    // gives G59 and, further down, 1 gives G54.
    EXPECT_EQ(dialog->Find<QLabel>("lNullpunkt3")->text(), TextIn(1, 4, 26) + " 3 (G56)");
    EXPECT_EQ(dialog->Find<QLabel>("lAchse4Nullpunkt6")->text(), TextIn(1, 4, 26) + " 6 (G59)");
    EXPECT_EQ(dialog->Find<QComboBox>("OvrReset")->itemText(2), TextIn(1, 4, 204)) << "the lists";
    EXPECT_EQ(dialog->windowTitle(), TagText(WidgetTag(dialog.get()))) << "the dialog's captions";
    ExpectOperatorWindowsIn(1);

    // Back to the first language, with the link up.
    TheConnectionStatus().linkOffline = false;
    Choose("texte", 0);
    EXPECT_EQ(ParamTable[P_TX].value, 0);
    EXPECT_EQ(dialog->Find<QLabel>("lNullpunkt1")->text(), TextIn(0, 4, 26) + " 1 (G54)");
    // With the link up panel 0 shows text 21 instead of 22, so the common check for the operator
    // windows does not fit here.
    EXPECT_EQ(panels[0], TextIn(0, 6, 21));
}

// Cancel drops working copies, but the language was already committed when it was chosen, so it
// survives and reaches the file.
TEST_F(ParamLanguageTest, CancelKeepsTheChosenLanguageAndTheNextSaveWritesIt)
{
    dialog->FillParamDialog();
    Choose("texte", 1);
    dialog->Find<QPushButton>("BitBtn2")->click();  // Cancel
    EXPECT_EQ(ParamTable[P_TX].value, 1);
    EXPECT_EQ(GetText(5, 24), TextIn(1, 5, 24));
    SaveParameterFiles();
    const QList<QByteArray> lines = ReadWholeFile(ProgramFilePath(QStringLiteral("KVI"))).split('\n');
    // The list is searched for a whole line, so a value such as 10 would not pass as 1.
    EXPECT_TRUE(lines.contains("TX=1"));
}

// In family 4 the full list does not decide the language: value and texts stay at 0. The operator
// windows are still relabelled, which shows because their captions leave "old" for the texts of
// language 0.
TEST_F(ParamLanguageTest, WithTheCompactPanelsFamilyTheFullListRelabelsOnlyTheOtherWindows)
{
    TheMachineState().controllerFamily = 4;
    Choose("texte", 1);
    EXPECT_EQ(ParamTable[P_TX].value, 0);
    EXPECT_EQ(GetText(5, 24), TextIn(0, 5, 24)) << "the language stays";
    EXPECT_TRUE(mainRelabelled.empty());
    ExpectOperatorWindowsIn(0);
}

// The signal lists' column headings come in the language the dialog opens in.
TEST_F(ParamLanguageTest, TheSignalColumnsAreHeadedInTheLanguageInForce)
{
    // The headings are compared after each FormShow, so the dialog is shown and hidden once per
    // language. Column 0 differs between the two lists, while column 1 has the same text in both.
    for (int language : {1, 0}) {
        SetLanguageIndex(language);
        dialog->FormShow();
        auto heading = [this](const char* list, int column) {
            return dialog->Find<QTableWidget>(list)->horizontalHeaderItem(column)->text();
        };
        EXPECT_EQ(heading("VLEEingang", 0), TextIn(language, 4, 279)) << language;
        EXPECT_EQ(heading("VLEAusgang", 0), TextIn(language, 4, 280)) << language;
        EXPECT_EQ(heading("VLEEingang", 1), TextIn(language, 4, 281)) << language;
        EXPECT_EQ(heading("VLEAusgang", 1), TextIn(language, 4, 281)) << language;
        dialog->FormHide();
    }
    // Ties the check to a literal word, so the headings are not only compared with the text table
    // they come from.
    EXPECT_EQ(TextIn(1, 4, 281), "Line");
}

// The compact panel's combo works in both families: the first pass goes from language 0 to 1 in
// family 4, the second from 1 back to 0 in family 0.
TEST_F(ParamLanguageTest, TheCompactPanelsChoiceChangesTheLanguageEverywhere)
{
    for (const int family : {4, 0}) {
        SCOPED_TRACE(family);
        TheMachineState().controllerFamily = family;
        mainRelabelled.clear();
        ParamTable[P_NP].working = 3;
        ParamTable[P_SEP].working = 2;
        const int to = family == 4 ? 1 : 0;
        // Value, working copy and loaded texts all start at the other language, so each pass is a
        // real change.
        ParamTable[P_TX].value = ParamTable[P_TX].working = 1 - to;
        SetLanguageIndex(1 - to);
        Choose("P2Texte", to);
        EXPECT_EQ(ParamTable[P_TX].value, to);
        EXPECT_EQ(GetText(5, 24), TextIn(to, 5, 24));
        // At least one relabelling is asked for here, not exactly one; the first must already be
        // in the new language.
        ASSERT_FALSE(mainRelabelled.empty());
        EXPECT_EQ(mainRelabelled[0], TextIn(to, 5, 24));
        EXPECT_EQ(captions["Sonstige1"], TextIn(to, 4, 0));
        ExpectOperatorWindowsIn(to);
        auto* languages = dialog->Find<QComboBox>("P2Texte");
        EXPECT_EQ(languages->count(), GetLanguageCount());
        EXPECT_EQ(languages->currentIndex(), to);
        // These lists are refilled with the language too and must select the working copies 3 and
        // 2 set above.
        EXPECT_EQ(dialog->Find<QComboBox>("P2Nullpunkt")->currentIndex(), 3);
        EXPECT_EQ(dialog->Find<QComboBox>("P2Startend")->currentIndex(), 2);
        // The compact panel's tool headings follow too.
        EXPECT_EQ(dialog->Find<QLabel>("P2ToolHead_0")->text(), TextIn(to, 4, 207));
        EXPECT_EQ(dialog->Find<QLabel>("P2ToolHead_1")->text(), TextIn(to, 4, 208));
    }
}

// A change that names no loaded language (text typed into the combo, or an
// entry beyond the languages loaded) changes nothing.
TEST_F(ParamLanguageTest, AChoiceNamingNoLoadedLanguageChangesNothing)
{
    for (const char* combo : {"texte", "P2Texte"}) {
        SCOPED_TRACE(combo);
        auto* c = dialog->Find<QComboBox>(combo);
        c->addItem("typed");
        // Index -1 stands for no entry selected, and the last index is the entry just added, which
        // has no language behind it.
        for (const int index : {-1, c->count() - 1}) {
            Choose(combo, index);
            EXPECT_EQ(ParamTable[P_TX].value, 0);
            EXPECT_EQ(ParamTable[P_TX].working, 0);
            EXPECT_TRUE(mainRelabelled.empty());
            EXPECT_EQ(windows.stopwatch.windowTitle(), "old");
        }
    }
}

// A hidden stopwatch keeps its old captions through the change. Once it is shown, one call to
// UpdateStopwatchTexts brings it to the language now in force.
TEST_F(ParamLanguageTest, TheStopwatchIsRelabelledOnlyWhileShown)
{
    shown = false;
    Choose("texte", 1);
    EXPECT_EQ(windows.stopwatch.windowTitle(), "old");
    EXPECT_EQ(windows.Button("BitBtn1"), "old");
    shown = true;
    dialog->UpdateStopwatchTexts();
    EXPECT_EQ(windows.Button("BitBtn1"), TextIn(1, 3, 40));
}

// The editor works on the language in force and may change the loaded texts:
// after it the texts are those of TX's value, carried to the main window and
// the dialog.
TEST_F(ParamLanguageTest, TheTextEditorButtonOpensTheEditorAndReappliesTheTexts)
{
    // TX is 1 while the texts loaded by SetUp are those of language 0, so the checks below can
    // pass only if the texts are loaded again from TX.
    ParamTable[P_TX].value = ParamTable[P_TX].working = 1;
    int opened = 0;
    TheParamDialog().mainWindow.openTextEditor = [&] {
        ++opened;
        // This runs inside the click, so an entry already recorded would mean that the main window
        // was relabelled before the editor had finished.
        EXPECT_TRUE(mainRelabelled.empty()) << "the texts are applied after the editor";
        SetLanguageIndex(0);  // what the editor may leave loaded
    };
    dialog->Find<QAbstractButton>("bTexteEdit")->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(GetText(5, 24), TextIn(1, 5, 24));
    ASSERT_EQ(mainRelabelled.size(), 1);
    EXPECT_EQ(mainRelabelled[0], TextIn(1, 5, 24));
    EXPECT_EQ(dialog->Find<QComboBox>("OvrReset")->itemText(2), TextIn(1, 4, 204));
    EXPECT_EQ(ParamTable[P_TX].value, 1);
    EXPECT_EQ(windows.stopwatch.windowTitle(), "old") << "the editor relabels no operator window";
}

} // namespace
