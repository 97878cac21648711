// Commands of the main window that need no other window, and what the
// start-up asks of the parameter dialog (reached by name, since the dialog is
// built on top of this window).
#include "Korvant.h"

#include <QApplication>
#include <QAbstractButton>
#include <QAction>
#include <QCursor>
#include <QToolButton>
#include <QWidget>

#include "CommandQueue.h"
#include "CoreServices.h"
#include "NamedControls.h"
#include "ParamFiles.h"
#include "ProtocolLog.h"
#include "core/MachineState.h"
#include "job/JobLoader.h"
#include "core/Texts.h"
#include "ui/dialogs/FormTexts.h"
#include "components/ThreadedTimer.h"
#include "link/Serial.h"
#include "ui/params/PagesDlg.h"

// What the parameter dialog asks of this window: its graphics timer, the
// orbit mode, the "@-" line on the in-process link, its items by name.
void InstallParamDialogMainWindow(TKorvant* form)
{
    PagesDlgMainWindow& hooks = g_PagesDlgMainWindow;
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
    hooks.sendImmediateLine = [] {
        if (SerialLink)
            SerialLink->SendString("@-\r");
    };
    hooks.reloadCurrentJob = [form] { ReloadCurrentJob(form); };
    hooks.setItemEnabled = [](const char* name, bool on) { SetNamedControlEnabled(name, on); };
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
    if (PagesDlg)
        PagesDlg->CBEinAusAlleClick();
}

void RefreshParamDialog()
{
    if (!PagesDlg)
        return;
    PagesDlg->FillParamDialog();
    PagesDlg->UpdateParamPageVisibility();
    PagesDlg->UpdateTechnologyButton();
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
    if (g_ControllerFamily == 4 && Sonstige1)
        Sonstige1->setText(GetText(4, 0));
    setWindowTitle(QString::fromLatin1(g_ProductName) + QString::fromStdString(g_LoaderTitle));
    ShowTextIdHints(this);
}
