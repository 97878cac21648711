// The language: chosen on the display page or on the compact panel, or its
// texts edited. Like the window style it is committed the moment it changes
// and carried at once to the main window, the dialog and the open operator
// windows; neither OK nor Cancel undoes it.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>

#include "PagesDlg.h"
#include "components/SetAndFire.h"
#include "core/ConnectionStatus.h"
#include "core/MachineState.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/Texts.h"
#include "ui/dialogs/FormTexts.h"

namespace {

QWidget* ShownWindow(const char* name)
{
    return TheParamDialog().mainWindow.shownWindow ? TheParamDialog().mainWindow.shownWindow(name) : nullptr;
}

// The page of a tab widget in `window` that holds the sheet `sheet`.
void SetSheetCaption(QWidget* window, const char* sheet, const QString& text)
{
    auto* page = window->findChild<QWidget*>(QString::fromLatin1(sheet));
    if (!page)
        return;
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        const int at = tabs->indexOf(page);
        if (at >= 0)
            tabs->setTabText(at, text);
    }
}

// A selection names a loaded language, or nothing is chosen.
bool NamesLanguage(const QComboBox* combo)
{
    const int index = combo->currentIndex();
    return index >= 0 && index < GetLanguageCount();
}

} // namespace

void TPagesDlg::RelabelZeroPointLabels()
{
    static const char* const kSets[] = {" 1 (G54)", " 2 (G55)", " 3 (G56)", " 4 (G57)", " 5 (G58)", " 6 (G59)"};
    for (int n = 0; n < 6; ++n) {
        const QString caption = GetText(4, 26) + QString::fromLatin1(kSets[n]);
        for (const char* stem : {"lNullpunkt", "lAchse4Nullpunkt"})
            if (auto* label = Find<QLabel>((QByteArray(stem) + QByteArray::number(n + 1)).constData()))
                label->setText(caption);
    }
}

void TPagesDlg::UpdateStopwatchTexts()
{
    QWidget* stopwatch = ShownWindow("uhrform");
    if (!stopwatch)
        return;
    stopwatch->setWindowTitle(GetText(5, 24));
    const std::pair<const char*, int> buttons[] = {{"BitBtn1", 40}, {"BitBtn2", 41}, {"BitBtn3", 42}};
    for (auto [name, id] : buttons)
        if (auto* button = stopwatch->findChild<QAbstractButton*>(QString::fromLatin1(name)))
            button->setText(GetText(3, id));
}

// What every controller family relabels: the operator windows that are
// shown, the status bar and the active-function caption.
void TPagesDlg::RelabelOperatorWindows()
{
    UpdateStopwatchTexts();
    if (QWidget* position = ShownWindow("PosInfo")) {
        position->setWindowTitle(GetText(5, 26));
        SetSheetCaption(position, "TabSheet2", GetText(6, 4));  // machine coordinates
        SetSheetCaption(position, "TabSheet1", GetText(6, 5));  // workpiece coordinates
    }
    if (QWidget* listing = ShownWindow("FileList"))
        listing->setWindowTitle(GetText(5, 20));
    if (TheParamDialog().mainWindow.setStatusText) {
        TheParamDialog().mainWindow.setStatusText(2, GetText(6, 28));
        TheParamDialog().mainWindow.setStatusText(0, GetText(6, TheConnectionStatus().linkOffline ? 22 : 21));
    }
    UpdateTechnologyButtonFromDialog();
}

// The steps both the language choice and the text editor end with: the texts
// of `language` in force, the main window and the dialog relabelled, the
// choice committed.
void TPagesDlg::SwitchLanguage(int language)
{
    SetLanguageIndex(language);
    if (TheParamDialog().mainWindow.relabelMainWindow)
        TheParamDialog().mainWindow.relabelMainWindow();
    FillParamComboLists();
    CommitParam(P_TX);
    LoadTexte(this);
    // The captions by tag are the design's; the units in force follow.
    UpdateUnitCaptions();
    CBEinAusAlleClick();
}

void TPagesDlg::texteChange(QObject* sender)
{
    auto* combo = Find<QComboBox>("texte");
    // Text typed into the combo names no language.
    if (sender == combo && !NamesLanguage(combo))
        return;
    // The compact panel's family changes the language through its own choice.
    if (TheMachineState().controllerFamily != 4) {
        CheckParam(sender);
        SwitchLanguage(ParamTable[P_TX].working);
        LPT1EditExit(this);
        RelabelZeroPointLabels();
    }
    RelabelOperatorWindows();
}

void TPagesDlg::P2TexteChange(QObject* sender)
{
    auto* combo = Find<QComboBox>("P2Texte");
    if (sender == combo && !NamesLanguage(combo))
        return;
    CheckParam(sender);
    SetLanguageIndex(ParamTable[P_TX].working);
    LoadParamDialogTexts();
    if (TheParamDialog().mainWindow.relabelMainWindow)
        TheParamDialog().mainWindow.relabelMainWindow();
    if (TheParamDialog().mainWindow.setItemCaption)
        TheParamDialog().mainWindow.setItemCaption("Sonstige1", GetText(4, 0));
    texteChange(this);
    CommitParam(P_TX);
    SetAndFire::SetIndex(Find<QComboBox>("P2Nullpunkt"), ParamTable[P_NP].working);
    SetAndFire::SetIndex(Find<QComboBox>("P2Startend"), ParamTable[P_SEP].working);
    combo->clear();
    for (int i = 0; i < GetLanguageCount(); ++i)
        combo->addItem(QString::fromLatin1(TheTexts().languageNames[i]));
    SetAndFire::SetIndex(combo, ParamTable[P_TX].working);
}

void TPagesDlg::bTexteEditClick(QObject*)
{
    if (TheParamDialog().mainWindow.openTextEditor)
        TheParamDialog().mainWindow.openTextEditor();
    // The editor may have changed the loaded texts; it works on the language
    // in force, not on a choice not yet committed.
    SwitchLanguage(ParamTable[P_TX].value);
    UpdateTechnologyButtonFromDialog();
}
