// The built-in engine's I/O panel beside the program's main window: the
// engine opens it with the link, the operator's clicks on its input LEDs (or
// on the motion box's LEDs) switch the engine's simulated inputs, and what the
// engine then reports reaches the program.
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

#include "AutoLed.h"
#include "MainWindowFixture.h"
#include "MachineStatusPanel.h"
#include "core/FahrMeldung.h"
#include "core/MachineStatusView.h"
#include "engine/EngineCore.h"
#include "engine/EngineParams.h"
#include "engine/SignalMap.h"
#include "engine/StepRing.h"
#include "ui/dialogs/GuiOperatorSeam.h"
#include "ui/enginepanel/Tinfo.h"

namespace {

// Pin 13 of the simulated port is bit 4 of its status register (889).
constexpr int kDriveFault = 247;

class EnginePanelInWindow : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The engine's own parameter file, as the engine writes it: the
        // drives' fault input on pin 13, its edges sent as bytes 10 and 11.
        ASSERT_TRUE(SaveEngineParameterFile([] {
            MapInput(kDriveFault, 889, 4, 0);
            SetEngineParam(4, FindEngineParam("SQ"));
        }));
        ReleasePins();
    }

    void TearDown() override
    {
        MainWindowTest::TearDown();
        ReleasePins();
        SetEngineWorkDir("");
    }

    static void ReleasePins()
    {
        for (int pin : {10, 11, 12, 13, 15})
            SetSimInputPin(pin, 0);
    }

    static void ClickLed(QWidget* led) { QTest::mouseClick(led, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10)); }
};

TEST_F(EnginePanelInWindow, TheLinkOpensThePanelAndItsInputLedsReachTheProgram)
{
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    Tinfo* panel = EngineInfoPanel();
    ASSERT_NE(panel, nullptr) << "the built-in engine shows its I/O panel";
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->pos(), QPoint(1, 1));
    EXPECT_FALSE(TheMachineStatus().drivesNotReady);

    ClickLed(panel->Pin13);
    EXPECT_TRUE(panel->Pin13->Value());
    ASSERT_TRUE(RunUntil([] { return TheMachineStatus().drivesNotReady != 0; }))
        << "the engine reports the fault input the panel raised";
    EXPECT_TRUE(RunUntil([this] { return MachinePanelOwnerDrawn(form); })) << "and the status bar shows it";

    ClickLed(panel->Pin13);
    EXPECT_FALSE(panel->Pin13->Value());
    EXPECT_TRUE(RunUntil([] { return TheMachineStatus().drivesNotReady == 0; }));

    // The window's going takes the panel with it, before the engine closes.
    Close();
    EXPECT_EQ(EngineInfoPanel(), nullptr);
}

TEST_F(EnginePanelInWindow, AMinimisedMainWindowOpensTheEngineWithoutThePanel)
{
    TheStartup().startMinimized = true;
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    EXPECT_EQ(EngineInfoPanel(), nullptr);
    EXPECT_EQ(TheConnectionStatus().linkOffline, false) << "the engine itself runs";
}

TEST_F(EnginePanelInWindow, TheMotionBoxLedsSwitchTheSameInputsAsThePanel)
{
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    Tinfo* panel = EngineInfoPanel();
    ASSERT_NE(panel, nullptr);

    GuiOperatorSeam windows;
    ScopedOperatorSeam shown(&windows);
    TFahrMeldung box;
    box.ShowLeds(true);
    box.ShowWaiting();
    QPushButton* led = nullptr;
    ASSERT_TRUE(RunUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = w->isVisible() ? w->findChild<QPushButton*>("AL13") : nullptr)
                led = b;
        return led && led->isVisible();
    }));
    ClickLed(led);
    EXPECT_EQ(GetSimInputPin(13), 1);
    EXPECT_TRUE(panel->Pin13->Value()) << "the panel shows the pin the box switched";
    EXPECT_TRUE(RunUntil([] { return TheMachineStatus().drivesNotReady != 0; }));
    ClickLed(led);
    EXPECT_EQ(GetSimInputPin(13), 0);
    EXPECT_FALSE(panel->Pin13->Value());
    box.HideWaiting();
}

} // namespace
