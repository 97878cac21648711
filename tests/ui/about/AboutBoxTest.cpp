// The About box's service door: what each way in asks, what it gives back to
// the windows (through the settings model), and what a refusal leaves alone.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include "FilesFixture.h"
#include "core/MachineSettings.h"
#include "core/MachineState.h"
#include "core/OperatorSeam.h"
#include "core/ProtocolLog.h"
#include "core/ServiceAccess.h"
#include "core/Startup.h"
#include "files/SettingsLock.h"
#include "ui/about/AboutBox.h"

namespace {

// The two words must differ. A test offers the parameter word to the service lock as a wrong
// answer, which proves something only while the locks do not share a word.
const QString kServiceWord = QStringLiteral("door-service-7");
const QString kParameterWord = QStringLiteral("door-param-3");

// Puts the process-wide state behind the box (settings model, service access, settings lock,
// clock) into a known position and answers the operator boxes by script. A test sets P_OEM,
// scripts a word with Type, sends mouse events to the picture, then reads the effect from the
// settings model and TheServiceAccess.
class AboutBoxTest : public FilesTest {
protected:
    ScriptedOperatorSeam boxes;
    // Declared after `boxes` because it holds a pointer to it: members are built in this order and
    // destroyed in reverse, so the script outlives the seam.
    ScopedOperatorSeam seam{&boxes};
    // Counts password boxes only, raised by the script in Type. Each test starts at 0 with its own
    // fixture; a test that loops over cases sets it back itself.
    int lockAsks = 0;

    void SetUp() override
    {
        FilesTest::SetUp();
        TheMachineSettings().Reset();
        ResetAboutBoxState();
        TheServiceAccess().serviceMode = 0;
        TheServiceAccess().serviceUnlocked = 0;
        // An acceptance left over from an earlier test could still be within the lock's valid
        // time, and the door would then open without asking.
        TheSettingsLock().acceptTick = 0;
        // A fixed clock: the tests move it by hand, so the gap between two presses is exact and
        // does not depend on the speed of the machine.
        TheProtocolLog().msClock = 100000;
        TheMachineState().macrosEnabled = true;
        ParamTable[P_PWDA].value = 10;
        // A fatal failure here keeps the test body from running, so no test goes on with a lock
        // whose word was not stored.
        ASSERT_TRUE(SetLockWord(0, kServiceWord));
        ASSERT_TRUE(SetLockWord(1, kParameterWord));
        // The default answer is an empty word, which the service lock refuses. A test that wants
        // the door open has to say so with Type.
        Type(QString());
    }

    void TearDown() override
    {
        // These objects outlive the fixture, so what a test opened is closed again here; otherwise
        // the next fixture in the same process would start with it.
        TheMachineSettings().Reset();
        TheServiceAccess().serviceMode = 0;
        TheServiceAccess().serviceUnlocked = 0;
        TheMachineState().macrosEnabled = false;
        FilesTest::TearDown();
    }

    // The operator answers every password box with `word` and OK.
    void Type(const QString& word)
    {
        // The word is captured by value, because callers pass temporaries and the script runs long
        // after Type has returned. A second call replaces the script, so a test can change the
        // answer while a box is open.
        boxes.onAsk = [this, word](OperatorRequest& r) {
            // Password panels are told from other boxes by their type. A box of another kind gets
            // no answer and leaves lockAsks as it was.
            if (auto* panel = dynamic_cast<TPasswortpanel*>(r.box)) {
                ++lockAsks;
                panel->SetEntry(word);
                return int(OPERATOR_OK);
            }
            return int(OPERATOR_NONE);
        };
    }

    static void DoubleClick(TAboutBox& box, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Only the double-click event is sent, without the presses that come with it from a real
        // mouse, so the press timing of OEM mode 6 is not touched. sendEvent returns after the
        // handler has run, so the result can be checked on the next line.
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::LeftButton, modifiers);
        QApplication::sendEvent(box.Image1, &e);
    }

    static void Press(TAboutBox& box, Qt::KeyboardModifiers modifiers)
    {
        // The event's own time plays no part in these tests: the caller sets the gap by moving
        // msClock between two calls.
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::LeftButton, modifiers);
        QApplication::sendEvent(box.Image1, &e);
    }

    // What SetOEMMode of mode 6 or 7 took away.
    static void LockedByOemMode()
    {
        MachineSettings& m = TheMachineSettings();
        // The parameter items are disabled while the others below are hidden, so the tests check
        // these two with Enabled and the rest with Shown.
        m.SetEnabled(Setting::ParameterMenu, false);
        m.SetEnabled(Setting::ParameterButton, false);
        for (Setting s : {Setting::MachineMenu, Setting::MachinePage, Setting::MachineMonitoringPage,
                          Setting::MacroCommand, Setting::MacroPage, Setting::RehomingCommand})
            m.SetShown(s, false);
    }

    static bool Shown(Setting s) { return TheMachineSettings().Shown(s); }
    static bool Enabled(Setting s) { return TheMachineSettings().Enabled(s); }
};

TEST_F(AboutBoxTest, ServicePageStartsHidden)
{
    EXPECT_FALSE(Shown(Setting::SystemPage));
    // It is not enough that the page reads as hidden: the model must hold that state as an
    // assigned value.
    EXPECT_TRUE(TheMachineSettings().Assigned(Setting::SystemPage, SettingAspect::Shown))
        << "a dialog built later takes the hidden state over";
}

// Separates the first accepted double-click from later ones. The first opens the service page and
// sets serviceMode; a later one brings back the macro and rehoming items only.
TEST_F(AboutBoxTest, FirstAcceptedDoubleClickWithoutOemModeOpensTheServicePageOnly)
{
    ParamTable[P_OEM].value = 0;
    // Both are taken away beforehand so that the checks mean something: the menu must stay
    // disabled, the rehoming command must come back.
    TheMachineSettings().SetEnabled(Setting::ParameterMenu, false);
    TheMachineSettings().SetShown(Setting::RehomingCommand, false);
    {
        // The box is gone before the checks, so they read what it left in the settings model and
        // not the state of an open window.
        TAboutBox box;
        Type(kServiceWord);
        DoubleClick(box);
    }
    EXPECT_EQ(lockAsks, 1);
    EXPECT_TRUE(Shown(Setting::SystemPage));
    EXPECT_EQ(TheServiceAccess().serviceMode, 1);
    EXPECT_FALSE(Enabled(Setting::ParameterMenu));
    EXPECT_EQ(TheServiceAccess().serviceUnlocked, 0);
    EXPECT_TRUE(Shown(Setting::MacroCommand));
    EXPECT_TRUE(Shown(Setting::RehomingCommand));

    // A later opening of the box: only the macro and position-check items again.
    TheMachineSettings().SetShown(Setting::SystemPage, false);
    // Everything the first click gave is withdrawn again, serviceMode included, so the checks
    // below show the effect of the second click alone.
    TheMachineSettings().SetShown(Setting::MacroCommand, false);
    TheMachineSettings().SetShown(Setting::MacroPage, false);
    TheMachineSettings().SetShown(Setting::RehomingCommand, false);
    TheServiceAccess().serviceMode = 0;
    {
        TAboutBox box;
        DoubleClick(box);
    }
    EXPECT_EQ(lockAsks, 1) << "within the lock's valid time it does not ask again";
    // This is a new box, yet the count goes from 1 to 2: it is kept in TheAboutPicture and not in
    // the box.
    EXPECT_EQ(TheAboutPicture().clicks, 2);
    EXPECT_FALSE(Shown(Setting::SystemPage));
    EXPECT_EQ(TheServiceAccess().serviceMode, 0);
    EXPECT_TRUE(Shown(Setting::MacroCommand));
    EXPECT_TRUE(Shown(Setting::MacroPage));
    EXPECT_TRUE(Shown(Setting::RehomingCommand));
}

TEST_F(AboutBoxTest, RefusedWordChangesNothingAndIsNotCounted)
{
    ParamTable[P_OEM].value = 7;
    LockedByOemMode();
    TAboutBox box;
    // Three kinds of wrong answer: an unknown word, the word of the other lock and an empty one.
    for (const QString& word : {QStringLiteral("guess"), kParameterWord, QString()}) {
        Type(word);
        DoubleClick(box);
        EXPECT_EQ(TheAboutPicture().clicks, 0) << word.toStdString();
        EXPECT_FALSE(Shown(Setting::SystemPage));
        EXPECT_FALSE(Enabled(Setting::ParameterMenu));
        EXPECT_FALSE(Shown(Setting::MacroCommand));
        EXPECT_FALSE(Shown(Setting::RehomingCommand));
        EXPECT_EQ(TheServiceAccess().serviceMode, 0);
    }
    // One box for each attempt: a refusal does not start the lock's valid time.
    EXPECT_EQ(lockAsks, 3);
    // The next accepted double-click is the first one.
    Type(kServiceWord);
    // Had the refusals been counted, this would be click 4 and the service page would stay hidden.
    DoubleClick(box);
    EXPECT_EQ(TheAboutPicture().clicks, 1);
    EXPECT_TRUE(Shown(Setting::SystemPage));
    EXPECT_EQ(TheServiceAccess().serviceUnlocked, 1);
}

TEST_F(AboutBoxTest, AcceptedDoubleClickInOemSevenGivesBackWhatTheModeTook)
{
    ParamTable[P_OEM].value = 7;
    LockedByOemMode();
    TAboutBox box;
    Type(kServiceWord);
    DoubleClick(box);
    EXPECT_TRUE(Enabled(Setting::ParameterMenu));
    EXPECT_TRUE(Enabled(Setting::ParameterButton));
    // SystemPage is in this list although LockedByOemMode does not hide it: it is hidden from the
    // start and opens with the rest.
    for (Setting s : {Setting::MachineMenu, Setting::MachinePage, Setting::MachineMonitoringPage,
                      Setting::SystemPage, Setting::MacroCommand, Setting::MacroPage, Setting::RehomingCommand})
        EXPECT_TRUE(Shown(s)) << int(s);
    EXPECT_EQ(TheServiceAccess().serviceMode, 1);
    EXPECT_EQ(TheServiceAccess().serviceUnlocked, 1);
}

TEST_F(AboutBoxTest, OemSixTakesTwoQuickAltPressesAndTheParameterLock)
{
    ParamTable[P_OEM].value = 6;
    struct Case {
        Qt::KeyboardModifiers modifiers;
        int gapMs;
        bool asks;
    };
    // The second press must come less than 200 ms after the first, with Alt held: a gap of 199
    // asks, 200 does not. Ctrl or no modifier does not ask even at 150.
    const Case cases[] = {
        {Qt::AltModifier, 150, true},
        {Qt::AltModifier, 199, true},
        {Qt::AltModifier, 200, false},
        {Qt::AltModifier, 250, false},
        {Qt::NoModifier, 150, false},
        {Qt::ControlModifier, 150, false},
    };
    for (const Case& c : cases) {
        // Each case starts without a remembered press or acceptance, so the last press of one case
        // cannot pair with the first of the next.
        ResetAboutBoxState();
        TheSettingsLock().acceptTick = 0;
        lockAsks = 0;
        // A wrong word is enough, since only the asking is checked, and it keeps the lock from
        // being accepted.
        Type(QStringLiteral("wrong"));
        TAboutBox box;
        TheProtocolLog().msClock = 100000;
        Press(box, c.modifiers);
        TheProtocolLog().msClock += c.gapMs;
        Press(box, c.modifiers);
        EXPECT_EQ(lockAsks != 0, c.asks) << "gap " << c.gapMs << " modifiers " << int(c.modifiers);
    }
    // A double-click does nothing in this mode, even with the service word.
    ResetAboutBoxState();
    lockAsks = 0;
    Type(kServiceWord);
    TAboutBox box;
    TheProtocolLog().msClock = 200000;
    DoubleClick(box);
    EXPECT_EQ(lockAsks, 0);
    EXPECT_EQ(TheAboutPicture().clicks, 0);
    EXPECT_FALSE(Shown(Setting::SystemPage));
}

// The times are 100000, 100120 and 100180. The second press asks and is refused, the third is
// measured from the first, and 180 ms is still under the limit of 200.
TEST_F(AboutBoxTest, OemSixRefusalKeepsTheFirstPressSoAQuickThirdPressAsksAgain)
{
    ParamTable[P_OEM].value = 6;
    TheMachineState().macrosEnabled = false;  // the OEM-6 way shows the macro items regardless
    LockedByOemMode();
    TAboutBox box;
    Type(QStringLiteral("wrong"));
    Press(box, Qt::AltModifier);
    TheProtocolLog().msClock += 120;
    Press(box, Qt::AltModifier);
    EXPECT_EQ(lockAsks, 1);
    EXPECT_FALSE(Shown(Setting::SystemPage));
    EXPECT_FALSE(Enabled(Setting::ParameterMenu));
    // The refused press at 100120 has not replaced the time of the first one.
    EXPECT_EQ(TheAboutPicture().lastAltPress, 100000u);

    Type(kParameterWord);
    TheProtocolLog().msClock += 60;  // 180 ms after the first press
    Press(box, Qt::AltModifier);
    EXPECT_EQ(lockAsks, 2);
    EXPECT_TRUE(Shown(Setting::SystemPage));
    EXPECT_TRUE(Enabled(Setting::ParameterMenu));
    EXPECT_TRUE(Enabled(Setting::ParameterButton));
    for (Setting s : {Setting::MachineMenu, Setting::MachinePage, Setting::MachineMonitoringPage,
                      Setting::MacroCommand, Setting::MacroPage, Setting::RehomingCommand})
        EXPECT_TRUE(Shown(s)) << int(s);
    EXPECT_EQ(TheServiceAccess().serviceMode, 1);
    EXPECT_EQ(TheServiceAccess().serviceUnlocked, 1);
}

TEST_F(AboutBoxTest, DoubleClickWithoutMacrosNeverShowsTheMacroItems)
{
    ParamTable[P_OEM].value = 0;
    TheMachineState().macrosEnabled = false;
    TheMachineSettings().SetShown(Setting::MacroCommand, false);
    TheMachineSettings().SetShown(Setting::MacroPage, false);
    TAboutBox box;
    Type(kServiceWord);
    // Two clicks cover both ways: the first opens the service page, the second is the one that
    // would bring back the macro items.
    DoubleClick(box);
    DoubleClick(box);
    EXPECT_EQ(TheAboutPicture().clicks, 2);
    EXPECT_TRUE(Shown(Setting::SystemPage));
    EXPECT_FALSE(Shown(Setting::MacroCommand));
    EXPECT_FALSE(Shown(Setting::MacroPage));
}

TEST_F(AboutBoxTest, F1WithoutHelpFilesAsksQuestion17)
{
    TheStartup().helpDir = home.file("pdf/");
    TheStartup().programDir = home.path() + '/';
    // Drops whatever was asked before, so that the one box counted below comes from F1.
    boxes.asked.clear();
    TAboutBox box;
    EXPECT_EQ(box.lUSBHardwareString->text(), QStringLiteral("n/a"));
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(&box, &f1);
    // Fatal on purpose, since the next line reads element 0.
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].number, 17);
}

TEST_F(AboutBoxTest, BoxIsNeverSmallerThanItsLabelsNeed)
{
    TAboutBox box;
    EXPECT_GE(box.width(), 310);
    EXPECT_GE(box.height(), 203);
    EXPECT_FALSE(box.Image1->pixmap().isNull());
    EXPECT_FALSE(box.LoadPicture(home.file("missing.BMP")));
    // Equal cache keys mean both pixmaps refer to the same contents, so the failed load has left
    // the design picture in place.
    EXPECT_EQ(box.Image1->pixmap().cacheKey(), TAboutBox::DesignPicture().cacheKey());
}

} // namespace
