// The I/O board test's windows: their clickable and greyed rows by variant and
// configuration, the refresh that paints only changed entries, and a whole
// run through the window against a played controller (Enter ends it, F1, the
// drives-not-ready stop).
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "MotionFixture.h"
#include "components/AutoLed.h"
#include "core/MachineStatusView.h"
#include "core/ControllerFlags.h"
#include "core/ParamTable.h"
#include "core/Startup.h"
#include "link/LinkState.h"
#include "sequences/special/Sonder.h"
#include "sequences/special/SonderViews.h"
#include "ui/tests/SonderWindows.h"
#include "link/MachineStatus.h"

namespace {

class IoTestWindowTest : public MotionTest {
protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        ResetSonder();
        InstallSonder();
        InstallSonderWindows();
        // With this set of values the ZT window greys nothing and takes clicks on its output rows,
        // so a test need only change the value it is about.
        LinkMachineStatus().drivesNotReady = false;
        LinkMachineStatus().controllerUsb = 0;
        TheMachineState().controllerFamily = 0;
        LinkMachineStatus().controllerSerial = 1000;
        ParamTable[P_EAKARTE].working = 0;
        ParamTable[P_LPT1PORT].working = 888;
        ParamTable[P_LPT2PORT].working = 632;
        for (int n = 0; n < kIoTestSignals; ++n)
            TheSonder().io.clicks[n] = 0;
        // Only the polling request gets a special answer: 63 zeros and a final 2, which has just
        // the bit for input 1 set. The run test later looks for that input on AutoLed2. Other
        // lines keep the default answer.
        controller->answer = [this](const QByteArray& line) -> QByteArray {
            if (line == "@I")
                return "@I," + QByteArray(63, '0') + "2\r";  // input 1
            return controller->DefaultAnswer(line);
        };
        // Records the path instead of starting a viewer, and returns true so that the caller takes
        // the page as opened.
        TestViews().on.ShellOpen = [this](const QString& path) {
            opened << path;
            return true;
        };
    }
    void TearDown() override
    {
        SetSonderViews({});
        ResetSonder();
        LinkMachineStatus().controllerSerial = 0;
        MotionTest::TearDown();
    }
    static std::unique_ptr<SonderWindow> Make(IoTestWindowKind kind) { return NewIoTestWindow(kind); }
    // SonderWindow and QDialog are separate bases of the window, hence the cross-cast. The result
    // does not own anything: it is valid only as long as the unique_ptr from Make.
    static QDialog* Dialog(SonderWindow* w) { return dynamic_cast<QDialog*>(w); }
    static TAutoLed* Led(QWidget* w, const QString& name) { return w->findChild<TAutoLed*>(name); }
    static void Click(QWidget* w)
    {
        // sendEvent delivers at once and needs no visible window, so the effect of the click can
        // be checked as soon as this returns. The release carries NoButton as its state because
        // the button is already up by then, as Qt reports it.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
    static QList<int> PendingClicks()
    {
        // Returns the signal numbers in ascending order. Comparing the whole list also catches a
        // click that landed on a second signal.
        QList<int> out;
        for (int n = 0; n < kIoTestSignals; ++n)
            if (TheSonder().io.clicks[n])
                out << n;
        return out;
    }
    // Runs the test from its button with the main tick going, while `act`
    // sees the window whenever it is up.
    bool Run(const std::function<void(QDialog*, int)>& act)
    {
        QTimer tick, operatorHand;
        int seen = 0;
        QObject::connect(&tick, &QTimer::timeout, [this] { Tick(); });
        // Fires every 20 ms and calls `act` only while a modal window is up, so `act` runs many
        // times and has to guard its one-time actions itself. `seen` counts those calls from 1.
        QObject::connect(&operatorHand, &QTimer::timeout, [&] {
            if (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                act(w, ++seen);
        });
        tick.start(1);
        operatorHand.start(20);
        // The start must have left idle mode by the time it returns. Otherwise the loop below
        // would end at once and Run would report success without a run.
        IoTestStart();
        QElapsedTimer clock;
        clock.start();
        // The limit of 20 s makes a run that hangs fail instead of blocking the whole test
        // program.
        while (TheModes().currentMode != MODE_IDLE && clock.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        // Idle mode alone is not enough: a window still open after the sequence has ended counts
        // as a failure too.
        return TheModes().currentMode == MODE_IDLE && QApplication::activeModalWidget() == nullptr;
    }
    QStringList opened;
};

TEST_F(IoTestWindowTest, ClicksAreRecordedOnlyWhereTheRowTakesThem)
{
    struct Case {
        IoTestWindowKind kind;
        int eaKarte, lpt1, lpt2, serial;
        const char* led;
        QList<int> pending;
    };
    using K = IoTestWindowKind;
    // The same lamp changes its meaning with the configuration. On QN2, AutoLed30 records signal
    // 10 with card 5 and nothing with card 6. On ZT, AutoLed15 stays dead both for serial 50000
    // and for an LPT2 port of 0.
    const Case cases[] = {
        {K::QN2, 5, 888, 632, 1000, "AutoLed30", {10}},
        {K::QN2, 6, 888, 632, 1000, "AutoLed30", {}},
        {K::QN2, 5, 888, 632, 1000, "AutoLed27", {}},
        {K::QN2, 6, 888, 632, 1000, "AutoLed26", {4}},
        {K::QN2, 6, 888, 632, 1000, "AutoLed1", {}},
        {K::QN, 0, 888, 632, 1000, "AutoLed26", {}},
        {K::QN, 4, 888, 632, 1000, "AutoLed33", {11}},
        {K::QN, 0, 888, 632, 1000, "AutoLed9", {3}},
        {K::ZT, 0, 888, 632, 1000, "AutoLed11", {0}},
        {K::ZT, 0, 0, 632, 1000, "AutoLed14", {}},
        {K::ZT, 0, 888, 632, 1000, "AutoLed18", {7}},
        {K::ZT, 0, 888, 632, 50000, "AutoLed15", {}},
        {K::ZT, 0, 888, 0, 1000, "AutoLed15", {}},
    };
    for (const Case& c : cases) {
        // The click table outlives the window, so without this the 10 from the first case would
        // still be pending in the second.
        for (int n = 0; n < kIoTestSignals; ++n)
            TheSonder().io.clicks[n] = 0;
        ParamTable[P_EAKARTE].working = c.eaKarte;
        ParamTable[P_LPT1PORT].working = c.lpt1;
        ParamTable[P_LPT2PORT].working = c.lpt2;
        LinkMachineStatus().controllerSerial = c.serial;
        auto w = Make(c.kind);
        TAutoLed* led = Led(Dialog(w.get()), c.led);
        ASSERT_NE(led, nullptr) << c.led;
        Click(led);
        EXPECT_EQ(PendingClicks(), c.pending) << c.led << " " << c.eaKarte << " " << c.serial;
        // A click with the drives ready must not raise a stop, whether or not the row takes it.
        EXPECT_EQ(TheMachineStatus().controllerStatus, 0);
    }
}

TEST_F(IoTestWindowTest, VariantsGreyTheGroupsTheConfigurationLacks)
{
    struct Case {
        IoTestWindowKind kind;
        int eaKarte, lpt2, serial;
        QStringList grey, plain;
        QString disabledLabel;  // a label of the greyed group ("" none)
    };
    using K = IoTestWindowKind;
    // Cards 5 and 6 grey opposite groups on QN2: AutoLed18 is grey with 5 and AutoLed15 with 6.
    // The cases with an empty grey list prove that a full configuration leaves the lamps alone.
    const Case cases[] = {
        {K::QN2, 5, 632, 1000, {"AutoLed18", "AutoLed25"}, {"AutoLed15", "AutoLed34", "AutoLed10"}, "Label63"},
        {K::QN2, 6, 632, 1000, {"AutoLed15", "AutoLed17", "AutoLed30", "AutoLed34"}, {"AutoLed18", "AutoLed25"},
         "Label40"},
        {K::QN, 0, 632, 1000, {"AutoLed10", "AutoLed25", "AutoLed26", "AutoLed33"}, {"AutoLed1", "AutoLed9"},
         "Label20"},
        {K::QN, 4, 632, 1000, {}, {"AutoLed10", "AutoLed33"}, ""},
        {K::ZT, 0, 632, 50000, {"AutoLed6", "AutoLed10", "AutoLed15", "AutoLed18"}, {"AutoLed1", "AutoLed14"},
         "Label233"},
        {K::ZT, 0, 0, 1000, {"AutoLed6", "AutoLed18"}, {"AutoLed11"}, "Label14"},
        {K::ZT, 0, 632, 1000, {}, {"AutoLed6", "AutoLed18"}, ""},
    };
    for (const Case& c : cases) {
        ParamTable[P_EAKARTE].working = c.eaKarte;
        ParamTable[P_LPT2PORT].working = c.lpt2;
        LinkMachineStatus().controllerSerial = c.serial;
        auto w = Make(c.kind);
        QDialog* d = Dialog(w.get());
        for (const QString& name : c.grey) {
            ASSERT_NE(Led(d, name), nullptr) << name.toStdString();
            // A greyed row is known by its unlit colour, so this holds whatever the lamp's current
            // value is.
            EXPECT_EQ(Led(d, name)->FalseColor(), QColor(Qt::gray)) << name.toStdString();
        }
        for (const QString& name : c.plain) {
            ASSERT_NE(Led(d, name), nullptr) << name.toStdString();
            EXPECT_NE(Led(d, name)->FalseColor(), QColor(Qt::gray)) << name.toStdString();
        }
        if (!c.disabledLabel.isEmpty()) {
            auto* label = d->findChild<QLabel*>(c.disabledLabel);
            ASSERT_NE(label, nullptr) << c.disabledLabel.toStdString();
            EXPECT_FALSE(label->isEnabled()) << c.disabledLabel.toStdString();
        }
        EXPECT_FALSE(d->windowFlags() & Qt::WindowCloseButtonHint);
        ASSERT_NE(d->findChild<QPushButton*>("fertigbtn"), nullptr);
        // Without a close button in the frame, this button is the operator's way out, and being
        // the default lets Enter press it.
        EXPECT_TRUE(d->findChild<QPushButton*>("fertigbtn")->isDefault());
    }
}

TEST_F(IoTestWindowTest, Pin14IsLitAndStaysLit)
{
    ParamTable[P_EAKARTE].working = 5;
    auto w = Make(IoTestWindowKind::QN2);
    QDialog* d = Dialog(w.get());
    EXPECT_EQ(d->objectName(), "Sigtestqn2form");
    // Lit from the moment the window is made, before any Refresh.
    EXPECT_TRUE(Led(d, "AutoLed27")->Value());
    ASSERT_NE(d->findChild<QLabel*>("Label41"), nullptr);
    EXPECT_EQ(d->findChild<QLabel*>("Label41")->text(), "Pin14 = 5V");
    // After the reset the outputs hold 2, the unknown value that shows lit. Writing 0 to all of
    // them means a lamp still lit after Refresh cannot be following the output table.
    IoTestResetTables();
    for (int n = 0; n < kIoTestSignals; ++n)
        TheSonder().io.outputs[n] = 0;
    w->Refresh();
    EXPECT_TRUE(Led(d, "AutoLed27")->Value());
    EXPECT_FALSE(Led(d, "AutoLed26")->Value());
}

TEST_F(IoTestWindowTest, RefreshPaintsOnlyChangedEntriesAndSkipsTheMissingLpt2Rows)
{
    TheMachineState().controllerFamily = 1;
    LinkMachineStatus().controllerSerial = 50000;
    auto w = Make(IoTestWindowKind::ZT);
    QDialog* d = Dialog(w.get());
    IoTestResetTables();
    // On ZT, inputs 0 and 5 belong to AutoLed1 and AutoLed6, outputs 0 and 4 to AutoLed11 and
    // AutoLed15. Output 0 is left at its reset value of 2 on purpose.
    TheSonder().io.inputs[0] = 1;
    TheSonder().io.inputs[5] = 1;
    TheSonder().io.outputs[4] = 1;
    w->Refresh();
    EXPECT_TRUE(Led(d, "AutoLed1")->Value());
    EXPECT_TRUE(Led(d, "AutoLed11")->Value()) << "unknown outputs show lit";
    EXPECT_EQ(TheSonder().io.inputsShown[0], 1);
    EXPECT_EQ(TheSonder().io.outputsShown[0], 2);
    // The LPT2 rows are left alone, shown entries included.
    EXPECT_FALSE(Led(d, "AutoLed6")->Value());
    EXPECT_FALSE(Led(d, "AutoLed15")->Value());
    // 3 is the reset mark for "not shown yet". It differs from 0, 1 and 2, so a skipped row still
    // counts as changed.
    EXPECT_EQ(TheSonder().io.inputsShown[5], 3);
    EXPECT_EQ(TheSonder().io.outputsShown[4], 3);
    // Unchanged entries are not painted again.
    Led(d, "AutoLed1")->ChangeValue(false);
    // The lamp was switched off behind the window's back while the input and its shown copy are
    // both still 1. If Refresh painted regardless, it would be lit again.
    w->Refresh();
    EXPECT_FALSE(Led(d, "AutoLed1")->Value());
    TheSonder().io.inputs[0] = 0;
    TheSonder().io.outputs[0] = 0;
    w->Refresh();
    EXPECT_FALSE(Led(d, "AutoLed11")->Value());
    EXPECT_EQ(TheSonder().io.outputsShown[0], 0);
}

TEST_F(IoTestWindowTest, DrivesNotReadyTurnsAnyOutputClickIntoAStop)
{
    TheMachineState().controllerFamily = 1;
    LinkMachineStatus().controllerSerial = 50000;  // the LPT2 rows are grey
    auto w = Make(IoTestWindowKind::ZT);
    LinkMachineStatus().drivesNotReady = true;
    // AutoLed15 is grey here and would ignore a click with the drives ready, yet it must stop the
    // machine just like the live AutoLed11.
    for (const char* led : {"AutoLed11", "AutoLed15"}) {
        // Cleared for each lamp, so that the 14 left by the first click cannot pass for the
        // second.
        LinkMachineStatus().controllerStatus = 0;
        Click(Led(Dialog(w.get()), led));
        EXPECT_EQ(TheMachineStatus().controllerStatus, 14) << led;
        EXPECT_TRUE(PendingClicks().isEmpty()) << led;
    }
    LinkMachineStatus().controllerStatus = 0;
}

TEST_F(IoTestWindowTest, ARunShowsTheInputsAndEnterEndsItWithTheEndList)
{
    QTemporaryDir help;
    TheStartup().helpDir = help.path() + '/';
    QFile page(TheStartup().helpDir + "10203.pdf");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    // Card 5 selects the QN2 window, whose object name is checked after the run.
    ParamTable[P_EAKARTE].working = 5;
    QString name;
    bool input1Lit = false;
    bool done = false;
    ASSERT_TRUE(Run([&](QDialog* w, int) {
        // Waiting for the second request gives the first answer time to reach the lamps.
        if (!done && controller->Count("@I") >= 2) {
            done = true;
            // Name and lamp are copied out here because the window is gone once Run returns.
            name = w->objectName();
            input1Lit = Led(w, "AutoLed2")->Value();
            // F1 has to come before Enter, which ends the test and its window.
            QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
            QApplication::sendEvent(w, &f1);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(w, &enter);
        }
    }));
    EXPECT_EQ(name, "Sigtestqn2form");
    EXPECT_TRUE(input1Lit);
    EXPECT_EQ(opened, QStringList{page.fileName()});
    EXPECT_EQ(controller->lines.last(), "#W");
    EXPECT_EQ(controller->Count("#I20,0,0,0"), 1);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(IoTestWindowTest, AClickWithTheDrivesNotReadyEndsTheRunWithError214)
{
    TheMachineState().controllerFamily = 3;
    bool done = false;
    ASSERT_TRUE(Run([&](QDialog* w, int) {
        if (!done && controller->Count("@I") >= 2) {
            done = true;
            EXPECT_EQ(w->objectName(), "Sigtestztform");
            // Set only once the window is up, so that the click and not the start of the run meets
            // the condition.
            LinkMachineStatus().drivesNotReady = true;
            Click(Led(w, "AutoLed12"));
        }
    }));
    LinkMachineStatus().drivesNotReady = false;
    // The status 14 seen in the direct click test arrives here as error 214.
    EXPECT_EQ(Errors(), std::vector<int>{214});
    EXPECT_EQ(controller->lines.last(), "#W");
    // The click must end the run without being sent on as an output command.
    EXPECT_EQ(controller->Count("@Q1,1"), 0);
}

} // namespace
