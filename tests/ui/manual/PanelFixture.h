// The manual panel over manual mode's engine and a played controller: the
// panel's hooks and state fresh, the panel installed as manual mode's view
// and removed with it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include "ManualFixture.h"
#include "core/MachineSettings.h"
#include "core/ModeRegistry.h"
#include "sequences/manual/Manual.h"
#include "ui/manual/ManualMode.h"
#include "ui/manual/ManuellPanel.h"
#include "link/MachineStatus.h"

inline TManuellPanel* ManualPanel() { return dynamic_cast<TManuellPanel*>(ManualPanelView()); }

// The panel shown without its modal loop: the test is the operator.
inline TManuellPanel* ShowManualPanel(bool activate = false)
{
    TManuellPanel* p = ManualPanel();
    EXPECT_NE(p, nullptr);
    if (p) {
        p->Timer1.stop();
        TakeManualPanelPending();
        p->show();
        if (activate)
            p->activateWindow();
        QApplication::processEvents();
    }
    return p;
}

inline void HideAndRemoveManualPanel()
{
    if (TManuellPanel* p = ManualPanel())
        p->hide();
    RemoveManualPanel();
}

namespace {

class PanelFixture : public ManualFixture<QuietView> {
protected:
    void SetUp() override
    {
        TheMachineSettings().Reset();
        TheManualPanelHooks() = ManualPanelHooks();
        TheManualPanel() = ManualPanelState();
        ManualFixture::SetUp();
        LinkMachineStatus().drivesNotReady = false;
        TheModes().angleScalingStep = 0;
    }
    void InstallView() override { InstallManualPanel(); }
    void TearDown() override
    {
        HideAndRemoveManualPanel();
        ManualFixture::TearDown();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static TManuellPanel* Panel() { return ManualPanel(); }
    // Manual mode READY with its panel shown; the lines sent so far forgotten.
    TManuellPanel* Enter(bool activate = false)
    {
        Zustand(ZUSTAND_PUSH, MODE_MANUAL);
        EXPECT_TRUE(StepUntilState(MAN_READY));
        TManuellPanel* p = ShowManualPanel(activate);
        controller->lines.clear();
        return p;
    }
};

} // namespace
