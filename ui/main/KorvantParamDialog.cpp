// Commands of the main window that need no other window, and what the
// start-up asks of the parameter dialog (reached by name, since the dialog is
// built on top of this window).
#include "Korvant.h"

#include <QApplication>
#include <QAbstractButton>
#include <QAction>
#include <QCursor>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <utility>

#include "CommandQueue.h"
#include "Views.h"
#include "NamedControls.h"
#include "ParamFiles.h"
#include "ProtocolLog.h"
#include "core/JobFile.h"
#include "core/MachineState.h"
#include "job/JobLoader.h"
#include "core/Texts.h"
#include "ui/dialogs/FormTexts.h"
#include "components/ThreadedTimer.h"
#include "link/Conversation.h"
#include "ui/params/PagesDlg.h"
#include "ui/operator/PosInfo.h"
#include "ui/operator/Stopwatch.h"
#include "ui/texteditor/TextEditForm.h"
#include "FileList.h"
#include <QMenuBar>
#include "core/Registry.h"
#include "core/Startup.h"
#include <QStatusBar>
#include <QToolButton>
#include "job/JobModel.h"

// What the parameter dialog asks of this window: its graphics timer, the
// orbit mode, the "@-" line on the in-process link, its items by name.
void InstallParamDialogMainWindow(TKorvant* form)
{
    PagesDlgMainWindow& hooks = TheParamDialog().mainWindow;
    hooks.setGraphicsTimerEnabled = [form](bool on) {
        if (form->GraphicsTimer)
            form->GraphicsTimer->SetEnabled(on);
    };
    hooks.leaveOrbitMode = [form] {
        if (!form->sbOrbit || !form->sbOrbit->isChecked())
            return false;
        form->sbOrbitClick();
        form->sbOrbit->setChecked(false);
        return true;
    };
    hooks.sendImmediateLine = [] { Controller().Tell("@-\r"); };
    hooks.reloadCurrentJob = [form] { ReloadCurrentJob(form); };
    hooks.setItemEnabled = [](const char* name, bool on) { SetNamedControlEnabled(name, on); };
    // A tool-bar button shows and hides through its action: the bar lays out
    // its actions and would undo a change made on the button alone.
    hooks.setItemVisible = [form](const char* name, bool on) {
        auto* widget = form->findChild<QWidget*>(QString::fromLatin1(name));
        if (!widget)
            return;
        for (QToolBar* bar : form->findChildren<QToolBar*>())
            for (QAction* action : bar->actions())
                if (bar->widgetForAction(action) == widget) {
                    action->setVisible(on);
                    return;
                }
        widget->setVisible(on);
    };
    hooks.takeOpenOnTechnologyPage = [form] { return std::exchange(form->OpenOnActiveFunction, false); };
    // The form made from the dialog takes its model from the dialog's HANDRAD.
    hooks.openHandwheelForm = [form] {
        form->HidFormFromDialog = true;
        CreateHidForm(form);
    };
    hooks.showStopwatch = [](bool on) { on ? ShowStopwatch() : CloseStopwatch(); };
    hooks.showPositionWindow = [](bool on) { on ? ShowPosInfo() : ClosePosInfo(); };
    hooks.closeFileList = [] { CloseFileList(); };
    hooks.jobLoaded = [form] { return form->JobLoaded && !JobFilePath().isEmpty(); };
    hooks.rebuildGraphicsView = [form] {
        FreeGraphicsView(form);
        InitGraphicsView(form, TheMainWindowFlags().noGraphicsAcceleration);
        ReopenCurrentFile(form);
    };
    hooks.setToolGroupButton = [form](bool thirty) {
        if (!form->cbNextWerkzeugGroup)
            return;
        form->cbNextWerkzeugGroup->setEnabled(thirty);
        if (!thirty)
            form->cbNextWerkzeugGroupClick();
    };
    hooks.reopenLink = [form] { InitCOMPort(form); };
    hooks.setupJoystick = [form] { SetupJoystick(form); };
    hooks.markSetupModified = [form] {
        RegistryWrite(138, 0, 0, form->ProfileName + QStringLiteral("*       "));
        form->MarkMachineSettingChanged();
    };
    hooks.setStatusPanels = [form](const QString& layout, const QString& rotary) {
        form->SetStatusText(5, layout);
        form->SetStatusText(3, rotary);
    };
    hooks.reloadCurrentJob = [form] { ReloadCurrentJob(form); };
    hooks.suppressClicks = [form] {
        form->SuppressClicks = true;
        TheMainTick().lastDialogClickTick = TheProtocolLog().msClock;
    };
    hooks.saveParameters = [form] { form->ParamSichernClick(); };
    hooks.dropHandwheelForm = [form] {
        if (!form->HidForm)
            return false;
        delete form->HidForm;
        form->HidForm = nullptr;
        return true;
    };
    hooks.toolUsedInJob = [](int tool) { return IsToolUsedInJob(tool); };
    hooks.relabelMainWindow = [form] {
        LoadTexte(form);
        // The title is the program's and the job's, never a caption by tag.
        form->setWindowTitle(QString::fromLatin1(g_ProductName) + QString::fromStdString(TheJobLoader().title));
        ApplyLanguageTexts(form);
    };
    hooks.shownWindow = [](const char* name) -> QWidget* {
        const QString wanted = QString::fromLatin1(name);
        for (QWidget* window : {static_cast<QWidget*>(TheForms().uhrform), static_cast<QWidget*>(TheForms().PosInfo),
                                static_cast<QWidget*>(TheForms().FileList)})
            if (window && window->objectName() == wanted && window->isVisible())
                return window;
        return nullptr;
    };
    hooks.setStatusText = [form](int panel, const QString& text) { form->SetStatusText(panel, text); };
    hooks.openTextEditor = [] { ShowLanguageTextEditor(TheForms().PagesDlg); };
    hooks.restyleMainWindow = [form](int style) {
        SelectToolbarGlyphs(form, style);
        if (TheForms().PosInfo && TheForms().PosInfo->isVisible())
            ApplyPosInfoStyle(TheForms().PosInfo, style);
        // The menus are drawn by the program in the chosen style, not by the
        // desktop's own menu bar.
        form->menuBar()->setNativeMenuBar(false);
    };
    hooks.setItemCaption = [form](const char* name, const QString& text) {
        if (auto* button = form->findChild<QAbstractButton*>(QString::fromLatin1(name)))
            button->setText(text);
        else if (auto* action = form->findChild<QAction*>(QString::fromLatin1(name)))
            action->setText(text);
    };
}

void TKorvant::RestoreArrowCursor()
{
    // The program's widgets, never the desktop's cursor.
    setCursor(Qt::ArrowCursor);
}

void RebuildSignalLists()
{
    if (TheForms().PagesDlg)
        TheForms().PagesDlg->CBEinAusAlleClick();
}

void RefreshParamDialog()
{
    if (!TheForms().PagesDlg)
        return;
    NamedControlsBatch batch;
    TheForms().PagesDlg->FillParamDialog();
    TheForms().PagesDlg->UpdateParamPageVisibility();
    TheForms().PagesDlg->UpdateTechnologyButton();
}

void SetZeroPointEditsEnabled(bool enabled)
{
    for (const char* name : {"nullx", "nully", "nullz", "x4null"})
        SetNamedControlEnabled(name, enabled);
}

// The captions first, then the menu item the compact panel names, the title
// and the id hints.
void TKorvant::RefreshAfterParameterDialog(bool reloadTexts, bool refreshWindow)
{
    if (reloadTexts)
        LoadTexte(this);
    if (!refreshWindow)
        return;
    if (TheMachineState().controllerFamily == 4 && Sonstige1)
        Sonstige1->setText(GetText(4, 0));
    setWindowTitle(QString::fromLatin1(g_ProductName) + QString::fromStdString(TheJobLoader().title));
    ShowTextIdHints(this);
}
