// The manual panel's function pages over manual mode's engine and a played
// controller: the edge finder's, touch plate's, softstick's and targeted
// move's page buttons, the probe buttons and edits, and the softstick pads.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

#include "ManualProbeFixture.h"
#include "PanelFixture.h"
#include "components/VarEdit.h"
#include "core/MachineStatusView.h"
#include "core/MachineSettings.h"
#include "core/ModeRegistry.h"
#include "core/UnitConvert.h"
#include "sequences/manual/Manual.h"
#include "ui/manual/ManualMode.h"
#include "ui/manual/ManuellPanel.h"
#include "ui/manual/SoftstickPad.h"
#include "link/MachineStatus.h"

namespace {

// Fixture for the page tests: the panel from PanelFixture over a played controller whose replies
// to the probe queries are fixed here. The settings and status it changes are globals, so TearDown
// has to put them back or they would leak into the next test.
class ProbePagesTest : public PanelFixture {
protected:
    // The base set-up goes first, so the flags, settings and reply function below are laid over
    // the state it leaves.
    void SetUp() override
    {
        PanelFixture::SetUp();
        // Tests start without a fourth axis; the pad test switches it on midway to show that the
        // slider depends on it.
        TheMachineState().has4thAxis = false;
        // A machine with the edge finder and the touch plate.
        LinkMachineStatus().hasProbeInput = LinkMachineStatus().hasSurfaceProbe = true;
        TheMachineSettings().SetOn(Setting::Probe, true);
        TheMachineSettings().SetOn(Setting::ProbePlate, true);
        // Replies are chosen by the shape of the line: three bytes beginning with "@P" get their
        // letter back in upper case (bit 0x20 cleared) followed by 0, so "@Pa" yields "@PA0".
        // Lines not caught here fall through to DefaultAnswer, which keeps the rest of the
        // dialogue working.
        controller->answer = [this](const QByteArray& line) -> QByteArray {
            if (line.size() == 3 && line.startsWith("@P"))
                return "@P" + QByteArray(1, line[2] & ~0x20) + "0\r";
            if (line == "@I221")
                return "@I221,0\r";
            return controller->DefaultAnswer(line);
        };
    }
    // Also clears drivesNotReady and controllerStatus, which the page button test changes in its
    // loop, so a test that stops at a failed assertion still leaves them clean for the next one.
    // The base tear-down comes last.
    void TearDown() override
    {
        LinkMachineStatus().drivesNotReady = false;
        LinkMachineStatus().controllerStatus = 0;
        LinkMachineStatus().hasProbeInput = LinkMachineStatus().hasSurfaceProbe = TheMachineState().has4thAxis = false;
        TheMachineSettings().Reset();
        PanelFixture::TearDown();
    }
    // Uses click() instead of calling the handler, so the button's own rules apply: a disabled
    // button ignores it and a checkable one toggles. The name must exist in the panel, because the
    // result is used without a null check.
    static void Click(TManuellPanel* p, const char* name) { p->ControlAs<QAbstractButton>(QString::fromLatin1(name))->click(); }
    static TVarEdit* Edit(TManuellPanel* p, const char* name) { return p->ControlAs<TVarEdit>(QString::fromLatin1(name)); }
    static SoftstickPad* Pad(TManuellPanel* p, const char* name)
    {
        return p->ControlAs<SoftstickPad>(QString::fromLatin1(name));
    }
    // Sends a mouse event straight to the widget. A release reports no buttons held, while a press
    // or move reports the given one, which is what a drag looks like to the receiver. sendEvent
    // returns after the widget has handled the event, so expectations can follow at once, and the
    // event may live on the stack.
    static void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPointF local(at);
        QMouseEvent e(type, local, w->mapToGlobal(local), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // Collects the recorded lines that start with the prefix, in sending order. The tests use both
    // the count (a command sent exactly once) and the position (the second velocity line).
    QList<QByteArray> Sent(const QByteArray& prefix) const
    {
        QList<QByteArray> out;
        for (const QByteArray& l : controller->lines)
            if (l.startsWith(prefix))
                out << l;
        return out;
    }
};

TEST_F(ProbePagesTest, EdgeButtonsStartTheProbeOfTheScreenOrientation)
{
    // The same direction needs another button when P_TO changes: EDGE_RIGHT comes from Right at 0,
    // from Up at 1 and from Left at 2, while Up at 3 gives EDGE_LEFT. The centre button is checked
    // at 3 and keeps its meaning.
    struct Case {
        int to;
        const char* button;
        int32_t code;
    } cases[] = {
        {0, "KantenBtnRight", EDGE_RIGHT}, {0, "KantenBtnDown", EDGE_DOWN}, {2, "KantenBtnLeft", EDGE_RIGHT},
        {1, "KantenBtnUp", EDGE_RIGHT},    {3, "KantenBtnUp", EDGE_LEFT},   {3, "KantenBtnCenter", EDGE_CENTRE},
    };
    TManuellPanel* p = Enter();
    ASSERT_NE(p, nullptr);
    Click(p, "KantenTasterBtn");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        ParamTable[P_TO].value = c.to;
        // The engine is not stepped in this loop, so the previous case leaves MAN_EDGE_FINDER
        // standing. State and flag are put back by hand so that the checks below can be met only
        // by this click.
        TheManual().state = MAN_READY;
        TheManualPanel().noStopOnRelease = false;
        Click(p, c.button);
        EXPECT_EQ(TheManual().state, MAN_EDGE_FINDER);
        EXPECT_EQ(TheManual().probe.edgePass, c.code);
        EXPECT_TRUE(TheManualPanel().noStopOnRelease);
    }
    // The last probe was started but never run to its end, so the state is reset by hand before
    // tear-down.
    TheManual().state = MAN_READY;
}

TEST_F(ProbePagesTest, PageButtonsOpenAndCloseTheirPages)
{
    // Unit 1 shows lengths in mm and speeds per minute: the stored 4000 must read 4.0, the stored
    // speed 1000 must read 60.0 and 2500 must read 2.5.
    ParamTable[P_EINH].value = 1;
    ParamTable[P_TASTDIA].value = 4000;
    ParamTable[P_TASTGES].value = 1000;
    ParamTable[P_TASTABDIA].value = 2500;
    struct Case {
        const char* button;
        int page;
        // A pointer to member lets one loop body check the flag that belongs to each page.
        bool ManualPanelState::*flag;
    } cases[] = {
        {"KantenTasterBtn", 3, &ManualPanelState::edgeFinderPageOn},
        {"bAbtastPlatte", 5, &ManualPanelState::touchPlatePageOn},
        {"GezFahrBtn", 1, &ManualPanelState::targetedMovePageOn},
    };
    TManuellPanel* p = Enter();
    ASSERT_NE(p, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        Click(p, c.button);
        EXPECT_EQ(p->VisiblePage(), c.page);
        EXPECT_TRUE(TheManualPanel().*c.flag);
        // The same button closes its page again: page 0 returns and the flag drops.
        Click(p, c.button);
        EXPECT_EQ(p->VisiblePage(), 0);
        EXPECT_FALSE(TheManualPanel().*c.flag);
        // With the drives not ready the button only reports it.
        LinkMachineStatus().drivesNotReady = true;
        Click(p, c.button);
        EXPECT_EQ(TheMachineStatus().controllerStatus, 14);
        EXPECT_EQ(p->VisiblePage(), 0);
        LinkMachineStatus().drivesNotReady = false;
        // Cleared so that the 14 expected in the next case has to come from that case's own click.
        LinkMachineStatus().controllerStatus = 0;
    }
    // Opening fills the probe edits from their parameters, in the display unit.
    Click(p, "KantenTasterBtn");
    EXPECT_DOUBLE_EQ(Edit(p, "VETastDia")->GetErgebnis().toDouble(), 4.0);
    EXPECT_DOUBLE_EQ(Edit(p, "VETastGes")->GetErgebnis().toDouble(), 60.0);  // 1 mm/s in mm/min
    // Pressed while the edge finder page is still open: the panel changes directly from page 3 to
    // page 5, without a closing click in between.
    Click(p, "bAbtastPlatte");
    EXPECT_EQ(p->VisiblePage(), 5);
    EXPECT_DOUBLE_EQ(Edit(p, "vAbtastPlatteDia")->GetErgebnis().toDouble(), 2.5);
    p->ManuellBtnClick();
    EXPECT_EQ(p->VisiblePage(), 0);
}

TEST_F(ProbePagesTest, TargetedMovePagePresetsByFrameAndStartsInTheDisplayUnit)
{
    // Unit 2 shows inches, and positions are stored in um, so 25400 is one inch.
    ParamTable[P_EINH].value = 2;
    ParamTable[P_UX].value = 25400;
    TManuellPanel* p = Enter();
    ASSERT_NE(p, nullptr);
    TheMachineState().machinePosX = 50800;
    // With the machine at 50800 and UX at 25400, RadioButton4 presets the machine position (2.0
    // inches), RadioButton5 the position relative to UX (50800 - 25400, 1.0 inch) and RadioButton6
    // zero.
    struct Case {
        const char* frame;
        double x;
    } cases[] = {{"RadioButton4", 2.0}, {"RadioButton5", 1.0}, {"RadioButton6", 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        p->ControlAs<QRadioButton>(QString::fromLatin1(c.frame))->setChecked(true);
        // The edits are preset when the page opens. From the second case on the page is still
        // open, and a single click would close it, so it is closed first and then reopened under
        // the new frame.
        if (TheManualPanel().targetedMovePageOn)
            Click(p, "GezFahrBtn");
        Click(p, "GezFahrBtn");
        EXPECT_EQ(p->VisiblePage(), 1);
        EXPECT_NEAR(Edit(p, "VarEdit1")->GetErgebnis().toDouble(), c.x, 1e-9);
    }
    // One inch in workpiece coordinates: UX + 25400 um.
    p->ControlAs<QRadioButton>(QStringLiteral("RadioButton5"))->setChecked(true);
    Edit(p, "VarEdit1")->SetInitialWert(1.0);
    Edit(p, "VarEdit2")->SetInitialWert(0.5);
    Edit(p, "VarEdit3")->SetInitialWert(0.0);
    Edit(p, "VarEdit5")->SetInitialWert(1.0);
    Edit(p, "VarEdit6")->SetInitialWert(0);
    Click(p, "StartBtn");
    EXPECT_EQ(TheManual().state, MAN_TARGETED_MOVE);
    // X is the 25400 of UX plus one typed inch, 50800. Y is half an inch, 12700.
    EXPECT_EQ(QByteArray(TheManual().postMoveLine), "$E88,X50800,Y12700,Z0,U0\r");
    EXPECT_EQ(p->targetInput.frame, ManualTargetInput::Workpiece);
}

TEST_F(ProbePagesTest, ProbeEditsTakeTheirParametersOnExit)
{
    TManuellPanel* p = Enter();
    ASSERT_NE(p, nullptr);
    // Unit 0 is mm with speeds per second, so a typed speed of 2.0 is stored as 2000, without the
    // factor of 60 that unit 1 brings.
    ParamTable[P_EINH].value = 0;
    struct Case {
        const char* edit;
        double typed;
        int param;
        int32_t stored;
    } cases[] = {
        {"VETastDia", 2.5, P_TASTDIA, 2500},
        {"VETastDia", 0.01, P_TASTDIA, 100},  // clamped to the least diameter
        {"vAbtastPlatteDia", 4.0, P_TASTABDIA, 4000},
        {"VETastGes", 2.0, P_TASTGES, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        // Cleared per case, so that the changed mark checked below stems from this edit.
        ChangeSettings().Changed(false);
        TVarEdit* e = Edit(p, c.edit);
        e->SetInitialWert(c.typed);
        // One exit handler serves the diameter, speed and angle edits; the edit passed in decides
        // which parameter is written. For 0.01 the plain conversion would give 10, but 100 is
        // stored.
        p->VETastGesExit(e);
        EXPECT_EQ(Param(c.param), c.stored);
        EXPECT_EQ(ParamTable[c.param].sendFlag, 1);
        EXPECT_EQ(ParamsChanged(), 1);
    }
    // The angle edit only marks the parameters changed.
    ChangeSettings().Changed(false);
    // A known 0 shows that the exit handler leaves P_WTAST itself untouched.
    ParamTable[P_WTAST].value = 0;
    p->VETastGesExit(Edit(p, "vWinkel"));
    EXPECT_EQ(ParamsChanged(), 1);
    EXPECT_EQ(Param(P_WTAST), 0);
}

TEST_F(ProbePagesTest, AngleOptionAndAngleClamp)
{
    TManuellPanel* p = Enter();
    ASSERT_NE(p, nullptr);
    auto* box = p->ControlAs<QCheckBox>(QStringLiteral("cbMitWinkel"));
    // setChecked gives a known starting point without emitting clicked, so the first click()
    // surely checks the box and the second unchecks it.
    box->setChecked(false);
    box->click();
    EXPECT_EQ(Param(P_USEWTAST), 1);
    EXPECT_TRUE(Edit(p, "vWinkel")->isEnabled());
    box->click();
    EXPECT_EQ(Param(P_USEWTAST), 0);
    EXPECT_FALSE(Edit(p, "vWinkel")->isEnabled());

    // The limits are -45 and 45 inclusive: 50 becomes 45, -60.5 becomes -45, while 45 and -12.5
    // stay as typed. The clamp already shows after SetInitialWert, with no exit handler called.
    struct Case {
        double typed, shown;
    } cases[] = {{50, 45}, {-60.5, -45}, {45, 45}, {-12.5, -12.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Edit(p, "vWinkel")->SetInitialWert(c.typed);
        EXPECT_DOUBLE_EQ(Edit(p, "vWinkel")->GetErgebnis().toDouble(), c.shown);
    }
}

TEST_F(ProbePagesTest, TouchPlateStartWithdrawsTheOfferAndAcceptWithoutResultWritesNothing)
{
    TManuellPanel* p = Enter();
    ASSERT_NE(p, nullptr);
    Click(p, "bAbtastPlatte");
    // Enabled by hand to imitate an offer from an earlier measurement, which a new start has to
    // withdraw.
    p->Control(QStringLiteral("bbUebernehmen"))->setEnabled(true);
    Click(p, "bStartAntastPlattenMessung");
    EXPECT_EQ(TheManual().state, MAN_TOUCH_PLATE);
    EXPECT_FALSE(p->Control(QStringLiteral("bbUebernehmen"))->isEnabled());
    EXPECT_TRUE(TheManualPanel().noStopOnRelease);

    // A marker value: it must survive the accept call, because no measurement has finished yet.
    ParamTable[P_UZ].value = 1234;
    // The handler is called directly because the button is disabled by now and click() on it would
    // do nothing.
    p->bbUebernehmenClick();
    EXPECT_EQ(Param(P_UZ), 1234);
}

// --- softstick ---------------------------------------------------------------------------

TEST_F(ProbePagesTest, SoftstickPageRunsThePadsAndEndsWhenClosed)
{
    // GM2X is the slow and GM1X the fast X speed. Medium is their mean, (1000 + 10000) / 2 = 5500,
    // and 980 per mille of that is the 5390 expected below.
    ParamTable[P_GM2X].value = 1000;
    ParamTable[P_GM1X].value = 10000;
    ParamTable[P_GM2Z].value = 500;
    TManuellPanel* p = Enter();
    ASSERT_NE(p, nullptr);
    Click(p, "SoftstickBtn");
    EXPECT_EQ(p->VisiblePage(), 4);
    // 203 is the state in which the softstick runs. On the way there "@M4" and "!G99" have each
    // gone out exactly once.
    ASSERT_TRUE(StepUntilState(203));
    EXPECT_EQ(Sent("@M4").size(), 1);
    EXPECT_EQ(Sent("!G99").size(), 1);

    // Medium speed, the knob dragged to the right edge: 980 per mille of the
    // mean of the slow and fast speeds.
    Click(p, "RadioButton2");
    SoftstickPad* xy = Pad(p, "Image1");
    Mouse(xy, QEvent::MouseButtonPress, xy->Centre());
    ASSERT_TRUE(xy->Dragged());
    // The pointer goes 40 pixels past the edge, but the knob stops at the pad's width.
    Mouse(xy, QEvent::MouseMove, QPoint(xy->width() + 40, xy->height() / 2));
    EXPECT_EQ(xy->Knob(), QPoint(xy->width(), xy->height() / 2));
    for (int i = 0; i < 5; ++i)
        Tick();
    // Five passes with an unchanged velocity produce a single line; the value is not repeated on
    // each pass.
    EXPECT_EQ(Sent("!X"), QList<QByteArray>{"!X5390"});
    // Any button's release ends the drag with velocity 0 for both axes.
    Mouse(xy, QEvent::MouseButtonRelease, QPoint(0, 0), Qt::RightButton);
    EXPECT_FALSE(xy->Dragged());
    EXPECT_EQ(xy->Knob(), xy->Centre());
    EXPECT_EQ(TheManual().softstick.velocity[1], 0);
    EXPECT_EQ(TheManual().softstick.velocity[2], 0);
    for (int i = 0; i < 5; ++i)
        Tick();
    // The second X line carries the stop. value(1) returns an empty array if there is no such
    // line, so the check fails instead of reading out of range.
    EXPECT_EQ(Sent("!X").value(1), "!X0");

    // The Z slider: pointer down is positive Z, slow speed.
    Click(p, "RadioButton1");
    SoftstickPad* z = Pad(p, "Image2");
    Mouse(z, QEvent::MouseButtonPress, z->Centre());
    Mouse(z, QEvent::MouseMove, QPoint(0, z->height()));
    EXPECT_EQ(z->Knob().x(), z->width() / 2);  // the knob stays on its line
    // 980 per mille of the slow Z speed 500.
    EXPECT_EQ(TheManual().softstick.velocity[3], 490);
    Mouse(z, QEvent::MouseButtonRelease, z->Centre());
    EXPECT_EQ(TheManual().softstick.velocity[3], 0);

    for (int i = 0; i < 5; ++i)
        Tick();
    Click(p, "SoftstickBtn");
    EXPECT_EQ(p->VisiblePage(), 0);
    EXPECT_FALSE(TheManualPanel().softstickPageOn);
    // Closing the page does not end the softstick at once: the engine has to be stepped until it
    // is READY, and "@M1" goes out once on the way.
    ASSERT_TRUE(StepUntilState(MAN_READY));
    EXPECT_EQ(Sent("@M1").size(), 1);
}

TEST_F(ProbePagesTest, PadPressesOutsideTheCentralHalfAndTheLocks)
{
    // With slow speeds of 1000 the velocities read directly as per mille of the deflection.
    ParamTable[P_GM2X].value = ParamTable[P_GM2Y].value = 1000;
    ParamTable[P_X4GM2].value = 1000;
    TManuellPanel* p = Enter();
    ASSERT_NE(p, nullptr);
    Click(p, "SoftstickBtn");
    ASSERT_TRUE(StepUntilState(203));
    SoftstickPad* xy = Pad(p, "Image1");
    const int w = xy->width(), h = xy->height();

    // Presses outside the central half, and with another button, start nothing.
    for (QPoint at : {QPoint(2, h / 2), QPoint(w / 2, h - 2), QPoint(w / 4 - 1, h / 4)}) {
        Mouse(xy, QEvent::MouseButtonPress, at);
        EXPECT_FALSE(xy->Dragged()) << at.x() << "," << at.y();
    }
    Mouse(xy, QEvent::MouseButtonPress, xy->Centre(), Qt::RightButton);
    EXPECT_FALSE(xy->Dragged());

    // Clicking "X" freezes Y: vertical movement leaves the Y velocity alone.
    Mouse(p->Control(QStringLiteral("Label30")), QEvent::MouseButtonPress, QPoint(1, 1));
    ASSERT_TRUE(TheManualPanel().softstickLockY);
    Mouse(xy, QEvent::MouseButtonPress, xy->Centre());
    // The pointer goes to the top edge as well, so an unlocked Y would have picked up a full
    // deflection here.
    Mouse(xy, QEvent::MouseMove, QPoint(w / 2 + 48, 0));
    EXPECT_EQ(TheManual().softstick.velocity[1], 500);  // 48 of 96 pixels: half deflection
    EXPECT_EQ(TheManual().softstick.velocity[2], 0);
    Mouse(xy, QEvent::MouseButtonRelease, xy->Centre());
    // "lock" frees both; a diagonal drag sets X and Y (Y up is positive).
    Mouse(p->Control(QStringLiteral("Label32")), QEvent::MouseButtonPress, QPoint(1, 1));
    Mouse(xy, QEvent::MouseButtonPress, xy->Centre());
    Mouse(xy, QEvent::MouseMove, QPoint(w, 0));
    EXPECT_EQ(TheManual().softstick.velocity[1], 980);
    EXPECT_EQ(TheManual().softstick.velocity[2], 980);
    // Enough passes for both axes, since their lines go out in separate passes.
    for (int i = 0; i < 12; ++i)
        Tick();
    const int xAt = controller->IndexOf("!X980"), yAt = controller->IndexOf("!Y980");
    ASSERT_GE(xAt, 0);
    ASSERT_GT(yAt, xAt + 1);  // one velocity line per pass: X first, Y in a later one
    Mouse(xy, QEvent::MouseButtonRelease, xy->Centre());

    // The fourth-axis slider reacts only with a fourth axis.
    SoftstickPad* fourth = Pad(p, "Image3");
    // SetUp left the machine without a fourth axis, so this press must be ignored.
    Mouse(fourth, QEvent::MouseButtonPress, fourth->Centre());
    EXPECT_FALSE(fourth->Dragged());
    // The flag is looked at when the pad is pressed, so the slider reacts without the page being
    // reopened.
    TheMachineState().has4thAxis = true;
    Mouse(fourth, QEvent::MouseButtonPress, fourth->Centre());
    EXPECT_TRUE(fourth->Dragged());
    Mouse(fourth, QEvent::MouseMove, QPoint(0, 0));
    // The lying slider moves in x alone: the pointer's y of 0 is dropped and the knob stays at
    // half height. Left is negative.
    EXPECT_EQ(fourth->Knob(), QPoint(0, fourth->height() / 2));
    EXPECT_EQ(TheManual().softstick.velocity[4], -980);
    Mouse(fourth, QEvent::MouseButtonRelease, fourth->Centre());
    EXPECT_EQ(TheManual().softstick.velocity[4], 0);
}

TEST_F(ProbePagesTest, SoftstickPageStaysShutWhileASequenceRuns)
{
    TManuellPanel* p = Enter();
    ASSERT_NE(p, nullptr);
    // Set by hand to stand for a running sequence. The click must neither replace this state nor
    // open the page or raise its flag.
    TheManual().state = MAN_JOG_NUDGE;
    Click(p, "SoftstickBtn");
    EXPECT_EQ(TheManual().state, MAN_JOG_NUDGE);
    EXPECT_EQ(p->VisiblePage(), 0);
    EXPECT_FALSE(TheManualPanel().softstickPageOn);
    TheManual().state = MAN_READY;
}

// The page shown at opening, before manual mode was READY, starts the
// softstick with the first drag; other pages end a running softstick.
TEST_F(ProbePagesTest, ThePadStartsTheSoftstickAndOtherPagesEndIt)
{
    TManuellPanel* p = Enter();
    ASSERT_NE(p, nullptr);
    // Shows the page without the softstick button, so the softstick has not been started when the
    // drag begins.
    p->ShowFunctionPage(4);
    SoftstickPad* xy = Pad(p, "Image1");
    Mouse(xy, QEvent::MouseButtonPress, xy->Centre());
    Mouse(xy, QEvent::MouseMove, QPoint(xy->width(), xy->height() / 2));
    EXPECT_EQ(TheManual().state, MAN_SOFTSTICK);
    // Checked merely for not being 0, because this test sets no speed parameters. The velocity is
    // already there before the engine has been stepped.
    EXPECT_NE(TheManual().softstick.velocity[1], 0);
    Mouse(xy, QEvent::MouseButtonRelease, xy->Centre());
    // Letting go of the pad does not end the softstick; it still steps on to its running state.
    ASSERT_TRUE(StepUntilState(203));

    Click(p, "KantenTasterBtn");
    EXPECT_EQ(p->VisiblePage(), 3);
    EXPECT_FALSE(TheManualPanel().softstickPageOn);
    ASSERT_TRUE(StepUntilState(MAN_READY));
    EXPECT_EQ(Sent("@M1").size(), 1);
}

// --- touch plate, measured on a played plate --------------------------------------------------

class PanelTouchPlateTest : public TouchPlateTest {
protected:
    // Panel hooks and state go back to their defaults before the base set-up runs, so nothing left
    // by an earlier test reaches it.
    void SetUp() override
    {
        TheManualPanelHooks() = ManualPanelHooks();
        TheManualPanel() = ManualPanelState();
        TouchPlateTest::SetUp();
        LinkMachineStatus().hasProbeInput = true;
        TheMachineSettings().SetOn(Setting::ProbePlate, true);
    }
    // Puts the real panel in as the view of the touch plate fixture, so that the measurement
    // reports to it.
    void InstallView() override { InstallManualPanel(); }
    void TearDown() override
    {
        // The panel is removed before the base fixture is torn down. Objects passed to deleteLater
        // wait for an event loop, which does not run here, so the last line of this method
        // delivers their deletion explicitly.
        HideAndRemoveManualPanel();
        LinkMachineStatus().hasProbeInput = false;
        TheMachineSettings().Reset();
        TouchPlateTest::TearDown();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static TManuellPanel* Panel() { return ManualPanel(); }
    TManuellPanel* Shown() { return ShowManualPanel(); }
    static bool Offered(TManuellPanel* p) { return p->Control(QStringLiteral("bbUebernehmen"))->isEnabled(); }
    // isHidden() tells whether the label itself is hidden; isVisible() would also depend on its
    // parents being shown.
    static bool NoteShown(TManuellPanel* p) { return !p->Control(QStringLiteral("lMessungNichtUebernommen"))->isHidden(); }
};

TEST_F(PanelTouchPlateTest, TheResultIsOfferedOnThePageAndAcceptedFromIt)
{
    // Without an angle and at 10 degrees the result is offered. At -25 degrees it is refused, and
    // question 24 appears instead of the offer.
    struct Case {
        const char* what;
        long double degrees;
        bool withAngle, offered;
    } cases[] = {
        {"no angle", 0, false, true},
        {"10 degrees", 10, true, true},
        {"-25 degrees: steep", -25, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TurnPlate(c.degrees);
        ParamTable[P_USEWTAST].value = c.withAngle;
        // 1 is a marker: after a refused measurement UZ must still hold it, and after an accepted
        // one UX must not.
        ParamTable[P_UX].value = ParamTable[P_UY].value = ParamTable[P_UZ].value = 1;
        Enter();
        TManuellPanel* p = Shown();
        ASSERT_NE(p, nullptr);
        p->ControlAs<QPushButton>(QStringLiteral("bAbtastPlatte"))->click();
        ASSERT_EQ(p->VisiblePage(), 5);
        p->ControlAs<QPushButton>(QStringLiteral("bStartAntastPlattenMessung"))->click();
        ASSERT_EQ(TheManual().state, MAN_TOUCH_PLATE);
        // The whole measurement runs against the played plate here, hence the explicit limit of
        // 6000.
        ASSERT_TRUE(StepUntilState(MAN_READY, 6000));
        EXPECT_EQ(Offered(p), c.offered);
        EXPECT_EQ(NoteShown(p), c.offered);
        EXPECT_EQ(Questions(), c.offered ? std::vector<int>{} : std::vector<int>{24});
        auto* angle = p->ControlAs<TVarEdit>(QStringLiteral("vWinkel"));
        // The angle edit is compared where an angle was measured and offered, within 0.05 degrees.
        if (c.withAngle && c.offered) {
            EXPECT_NEAR(angle->GetErgebnis().toDouble(), double(c.degrees), 0.05);
        }

        // Clicked in the refused case too: the button is disabled then, so the click has no effect
        // and UZ keeps its marker.
        p->ControlAs<QPushButton>(QStringLiteral("bbUebernehmen"))->click();
        if (c.offered) {
            EXPECT_EQ(Param(P_UZ), top + 3000);
            EXPECT_NE(Param(P_UX), 1);
            EXPECT_FALSE(NoteShown(p));
            EXPECT_TRUE(Offered(p));  // a second press writes the same again
        } else {
            EXPECT_EQ(Param(P_UZ), 1);
        }
        // Each case enters manual mode anew, so it is left at the end of the round.
        LeaveManual();
    }
}

// The number in each pair is the axis: 1 for X, 2 for Y, 3 for Z and 4 for the fourth, the same
// index that softstick.velocity uses.
TEST(SoftstickPadDeflection, PerMilleOfTheHalfSize)
{
    const QSize square(193, 193), bar(25, 193), lying(193, 25);
    using V = std::vector<PadAxisValue>;
    EXPECT_EQ(SoftstickPad::Deflection(SoftstickPad::XY, square, QPoint(96, 96)), (V{{1, 0}, {2, 0}}));
    // The half size is the whole-number 193 / 2 = 96. At x = 193 the knob is 97 pixels from the
    // centre, which gives 1010, so Deflection does not limit the result to 1000. At y = 0 it is 96
    // pixels up, which gives 1000.
    EXPECT_EQ(SoftstickPad::Deflection(SoftstickPad::XY, square, QPoint(193, 0)), (V{{1, 1010}, {2, 1000}}));
    EXPECT_EQ(SoftstickPad::Deflection(SoftstickPad::XY, square, QPoint(0, 144)), (V{{1, -1000}, {2, -500}}));
    // On the Z slider up is negative, opposite to Y on the XY pad.
    EXPECT_EQ(SoftstickPad::Deflection(SoftstickPad::Z, bar, QPoint(12, 0)), (V{{3, -1000}}));
    // One pixel left of the centre: 1000 / 96 is about 10, with a minus sign.
    EXPECT_EQ(SoftstickPad::Deflection(SoftstickPad::Fourth, lying, QPoint(95, 12)), (V{{4, -10}}));
    // The central half spans 48 to 144, both ends included. On the sliders the position along the
    // bar decides, so x = 0 on the upright one still counts as inside.
    EXPECT_TRUE(SoftstickPad::InCentralHalf(SoftstickPad::XY, square, QPoint(48, 144)));
    EXPECT_FALSE(SoftstickPad::InCentralHalf(SoftstickPad::XY, square, QPoint(47, 144)));
    EXPECT_TRUE(SoftstickPad::InCentralHalf(SoftstickPad::Z, bar, QPoint(0, 48)));
    EXPECT_FALSE(SoftstickPad::InCentralHalf(SoftstickPad::Fourth, lying, QPoint(145, 12)));
}

// A press in the central half puts the pointer on the pad's centre; the warp
// itself acts only on X11 and leaves the pointer alone elsewhere.
TEST(SoftstickPadDeflection, APressWarpsThePointerToTheCentre)
{
    SoftstickPad pad;
    pad.resize(193, 193);
    std::vector<QPoint> warped;
    // Replaces the real warp with a recorder, so the target can be checked on platforms that do
    // not move the pointer.
    pad.warpPointer = [&warped](QPoint global) { warped.push_back(global); };
    const QPointF at(100, 90);
    QMouseEvent press(QEvent::MouseButtonPress, at, pad.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&pad, &press);
    ASSERT_EQ(warped.size(), 1u);
    // The warp target is in global coordinates, while the knob below is in the pad's own. Both
    // mean the centre (96, 96), not the pressed point (100, 90).
    EXPECT_EQ(warped[0], pad.mapToGlobal(QPoint(96, 96)));
    EXPECT_EQ(pad.Knob(), QPoint(96, 96));

    const QPoint before = QCursor::pos();
    WarpPointer(before + QPoint(30, 30));
    // On xcb the pointer may move, so nothing is asserted there; elsewhere the call must leave it
    // where it was.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        EXPECT_EQ(QCursor::pos(), before);
    }
}

} // namespace
