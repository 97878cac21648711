#include "EnginePanelHost.h"

#include <QWidget>

#include "Korvant.h"
#include "engine/EngineCore.h"
#include "ui/dialogs/UiForms.h"
#include "ui/enginepanel/Tinfo.h"

namespace {

bool MainWindowNormal()
{
    const QWidget* main = TheForms().KorvantForm;
    return !main || !(main->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized));
}

bool CreateBesideMainWindow() { return MainWindowNormal() && TinfoPanelHooks().create(); }

void ShowBesideMainWindow() { TinfoPanelHooks().show(); }

void DestroyBesideMainWindow()
{
    // A panel kept while the window was minimised or maximised is taken up
    // again by the next open.
    if (MainWindowNormal())
        TinfoPanelHooks().destroy();
}

void PostOutputPin(int pin, bool on) { TinfoPanelHooks().showOutputPin(pin, on); }

const EnginePanelHooks HOST_HOOKS = {CreateBesideMainWindow, ShowBesideMainWindow, DestroyBesideMainWindow,
                                     PostOutputPin};

} // namespace

void InstallEnginePanelHost() { SetEnginePanelHooks(&HOST_HOOKS); }

void RemoveEnginePanelHost()
{
    // The panel's going tells the engine that the host is closing: from here
    // on neither its ticks nor its close touch any window.
    FreeEngineInfoPanel();
    if (EnginePanel() == &HOST_HOOKS)
        SetEnginePanelHooks(nullptr);
}
