// The I/O panel beside the engine: created and freed with it, its input LEDs set
// the simulated pins, its output LEDs follow the port image from the engine thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include "EngineCore.h"
#include "Registry.h"
#include "EngineHarness.h"
#include "StepRing.h"
#include "AutoLed.h"
#include "TestHome.h"
#include "Tinfo.h"

namespace {

// Checks the panel through real Qt mouse events and engine cycles. The hooks must be installed
// before a harness opens the engine, because the panel is created during that opening and
// disappears with the harness; a panel pointer is good only for that long. Clicks travel from a
// LED to the simulated port and on to the engine, while outputs come back the other way and need
// cycles and event processing to show. The hooks are process-wide and are removed after each test.
class PanelTest : public HomeTest {
protected:
    void SetUp() override { InstallEnginePanel(); }
    void TearDown() override { SetEnginePanelHooks(nullptr); }

    static void Click(QWidget* w)
    {
        const QPointF at(10, 10);
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers the event before it returns and does not take ownership, so an event
        // on the stack will do.
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }
    // A second of the engine's time, the panel's events taken after every cycle.
    static bool WaitFor(const std::function<bool()>& condition)
    {
        for (int cycle = 0; cycle <= 100; ++cycle) {
            // Pending events are handled before the condition is tested, so that it sees what the
            // last cycle changed on the panel.
            QApplication::processEvents();
            if (condition())
                return true;
            StepEngine();
        }
        return false;
    }
};

} // namespace

TEST_F(PanelTest, OpensAndClosesWithTheEngine)
{
    {
        // The inner scope closes the engine at its end, so that the checks below see the state
        // after the close.
        EngineHarness engine;
        Tinfo* panel = EngineInfoPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->objectName(), "info");
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->pos(), QPoint(1, 1));
        EXPECT_GE(panel->width(), 230);
        EXPECT_GE(panel->height(), 75);
        for (int pin : {10, 11, 12, 13, 15, 1, 14, 16, 17})
            EXPECT_NE(panel->Led(pin), nullptr) << pin;
    }
    EXPECT_EQ(EngineInfoPanel(), nullptr);
    EXPECT_FALSE(EngineHostClosing()) << "a re-open must find the host running";
    // Starting from -1 keeps a read that stores nothing from passing for the expected 1.
    int32_t left = -1, top = -1;
    EXPECT_TRUE(SettingsReadInt("DralbexLeft", &left));
    EXPECT_TRUE(SettingsReadInt("DralbexTop", &top));
    EXPECT_EQ(left, 1);
    EXPECT_EQ(top, 1);
}

TEST_F(PanelTest, InputLedsSetTheSimulatedPins)
{
    EngineHarness engine({"SQ=1", "I221=889,6,0"});
    Tinfo* panel = EngineInfoPanel();
    ASSERT_NE(panel, nullptr);
    Click(panel->Pin10);
    EXPECT_TRUE(panel->Pin10->Value());
    // Pin 10 is bit 6 of the status port, 0x40, the same bit that the I221 entry names with 889,6.
    EXPECT_EQ(SimInputByte(1), 0x40);
    EXPECT_EQ(Printable(engine.Receive(1)), "<6>");
    Click(panel->Pin11);
    // Pin 11 adds 0x80. No input is assigned to it, so it sends nothing, and the next byte
    // received, 7, comes from pin 10 going off.
    EXPECT_EQ(SimInputByte(1), 0xC0);
    Click(panel->Pin10);
    EXPECT_EQ(SimInputByte(1), 0x80);
    EXPECT_EQ(Printable(engine.Receive(1)), "<7>");
}

TEST_F(PanelTest, OutputLedsFollowThePortImage)
{
    // Output 255 is switched on at start; on control bit 2 it lights pin 16.
    EngineHarness engine({"Q255=890,2,0"});
    Tinfo* panel = EngineInfoPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(WaitFor([panel] { return panel->Pin16->Value(); }));
    // Another pin of the same control port stays dark, so the output lit its own LED and not the
    // whole port.
    EXPECT_FALSE(panel->Pin1->Value());
}

TEST(EngineHeadless, RunsWithoutAPanel)
{
    // Without hooks no panel is created, yet the engine must open and answer as usual.
    SetEnginePanelHooks(nullptr);
    EngineHarness engine;
    EXPECT_EQ(EngineInfoPanel(), nullptr);
    RunConversation(engine, {{"@-\r", "\r"}});
}
