// The manual panel as built: its controls, the construction rules, the
// captions and units, the pages, the position and the jog buttons' table.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "components/ScreenMetrics.h"
#include "TestHome.h"
#include "core/KeyState.h"
#include "core/MachineSettings.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/OperatorSeam.h"
#include "core/Registry.h"
#include "core/Startup.h"
#include "core/ServiceAccess.h"
#include "core/Texts.h"
#include "core/WindowCheck.h"
#include "core/WorkOffsets.h"
#include "FakeViews.h"
#include "core/ProtocolLog.h"
#include "components/SetAndFire.h"
#include "components/VarEdit.h"
#include "sequences/jobrun/JobRun.h"
#include "sequences/jobrun/JobPanel.h"
#include "job/JobModel.h"
#include "job/RunCursor.h"
#include "job/ZeroPoints.h"
#include <QFile>
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "sequences/manual/Manual.h"
#include "ui/dialogs/FormTexts.h"
#include "ui/manual/ManualMode.h"
#include "ui/manual/ManuellPanel.h"

namespace {

// Builds the manual panel under chosen parameters, machine status and settings, and checks what
// its constructor, FormShow, page changes and closing leave behind. Construction reads
// program-wide state, so a test sets that state first and creates the panel afterwards; the
// fixture resets it before and after each test. Controls and menu items are found by name, and the
// rule tables go through the Enabled and Shown lookups. A derived fixture adds six work offsets
// for the tests of the offset page and of leaving the panel during a paused run.
class PanelTest : public HomeTest {
protected:
    void SetUp() override
    {
        ResetParamTable();
        ResetManual();
        TheMachineSettings().Reset();
        TheMachineState().controllerFamily = 0;
        // Probe inputs and fourth axis start switched off, so a test names the equipment it needs
        // and the construction rules see nothing else.
        LinkMachineStatus().hasProbeInput = LinkMachineStatus().hasSurfaceProbe = TheMachineState().has4thAxis = false;
        LinkMachineStatus().guardHoodOpen = 0;
        TheKeyState().handwheelPresent = false;
        TheModes().angleScalingStep = 0;
        TheServiceAccess().serviceUnlocked = 0;
        TheFormScaling().on = false;
        TheManualPanelHooks() = ManualPanelHooks();
        TheManualPanel() = ManualPanelState();
    }
    void TearDown() override
    {
        // Hooks can hold lambdas that refer to a test's local variables, so they must not outlive
        // the test.
        TheManualPanelHooks() = ManualPanelHooks();
        TheFormScaling().on = false;
        ResetManual();
        ResetParamTable();
    }

    static bool Enabled(const TManuellPanel& p, const char* name)
    {
        // A name can belong to a widget or to a menu action; widgets are looked up first. An
        // unknown name fails the test and counts as disabled.
        if (QWidget* w = p.Control(QString::fromUtf8(name)))
            return w->isEnabled();
        QAction* a = p.MenuItem(QString::fromUtf8(name));
        EXPECT_NE(a, nullptr) << name;
        return a && a->isEnabled();
    }
    static bool Shown(const TManuellPanel& p, const char* name)
    {
        // Asks isHidden, not isVisible: a child of a window that was not shown yet is never
        // visible in Qt, while isHidden tells whether the rules hid the control itself.
        if (QWidget* w = p.Control(QString::fromUtf8(name)))
            return !w->isHidden();
        QAction* a = p.MenuItem(QString::fromUtf8(name));
        EXPECT_NE(a, nullptr) << name;
        return a && a->isVisible();
    }
    static QString Text(const TManuellPanel& p, const char* name)
    {
        return p.ControlAs<QLabel>(QString::fromUtf8(name))->text();
    }
};

// Eight directions at two speeds each, sixteen buttons, diagonals included; the tables below hold
// the two directions of Z and of the fourth axis.
const char* const kXyJogs[] = {"BtnXMYPSlow", "BtnYPlusSlow",  "BtnXPYPSlow",  "BtnXMYPFast",
                               "BtnYPlusFast", "BtnXPYPFast",  "BtnXMinusSlow", "BtnXMinusFast",
                               "BtnXPlusFast", "BtnXPlusSlow", "BtnXMYMFast",  "BtnYMinusFast",
                               "BtnXPYMFast",  "BtnXMYMSlow",  "BtnYMinusSlow", "BtnXPYMSlow"};
const char* const kZJogs[] = {"BtnZMinusSlow", "BtnZMinusFast", "BtnZPlusFast", "BtnZPlusSlow"};
const char* const k4Jogs[] = {"Btn4MinusSlow", "Btn4MinusFast", "Btn4PlusFast", "Btn4PlusSlow"};

TEST_F(PanelTest, EveryNamedControlExistsWithItsName)
{
    TManuellPanel p;
    for (const char* name :
         {"AbsPosX", "RelPos4", "lManuellAchsbezeichnungAchse4", "lManuellAchsbezeichnung2Achse4", "b0SetzenP",
          "bFahrenBlk", "sbNulFahrenPic", "bFahrenXYZ", "FahrPanel", "GezFahrPanel", "SoftstickPanel", "KantenPanel",
          "HandradPanel", "pAbtastPplatte", "gbNullpunktEinstellung", "gbMultipleNull4Áchse4", "SpindelSignal",
          "RasterBox", "bMultipleZero", "BitBtn1", "BitBtn2", "bNullpunktData", "VarEdit6", "RadioButton6",
          "HRKuehlerSignal", "Image3", "vAbtastPlatteDia", "KantenBtnCenter", "Label5", "Label6"}) {
        // One of the names contains an accented letter, which takes two bytes in UTF-8. Read as
        // Latin-1 it would become two characters and match no control.
        QWidget* w = p.Control(QString::fromUtf8(name));
        ASSERT_NE(w, nullptr) << name;
        EXPECT_EQ(w->objectName(), QString::fromUtf8(name));
    }
    for (const char* name : kXyJogs)
        EXPECT_NE(p.ControlAs<QPushButton>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(p.SpeichernMenu.actions().size(), 9);
    EXPECT_EQ(p.AnfahrenMenu.actions().size(), 10);
    // The menu action carries its number as data, so the number has to stay with the item when the
    // menu is rearranged.
    EXPECT_EQ(p.MenuItem(QStringLiteral("SBMaxZ"))->data().toInt(), 60055);
    EXPECT_EQ(p.Timer1.interval(), 10);
    EXPECT_EQ(p.ControlAs<QComboBox>(QStringLiteral("RasterBox"))->count(), 10);
}

// The panel with the guard hood open and GALL set.
void ApplyWithGall(TManuellPanel& p)
{
    // Reads the real configuration and overrides one flag, so the rules run a second time on a
    // finished panel while machine status and parameters stay as they are.
    ManualPanelConfig c = ManualPanelConfig::Read();
    c.gallHood = true;
    p.ApplyConstructionRules(c);
}

TEST_F(PanelTest, GuardHoodOpenWithGallLeavesOnlyZUsable)
{
    // Fourth axis and both probes are switched on so that missing equipment cannot explain a
    // disabled control; what is locked below is locked by the hood rule.
    TheMachineState().has4thAxis = true;
    LinkMachineStatus().hasProbeInput = LinkMachineStatus().hasSurfaceProbe = true;
    TheMachineSettings().SetOn(Setting::FourthAxis, true);
    TheMachineSettings().SetOn(Setting::Probe, true);
    TManuellPanel p;
    // Opens a page first, so that page 0 at the end proves that the rules closed it.
    p.ShowFunctionPage(4);
    ApplyWithGall(p);
    for (const char* name : kXyJogs)
        EXPECT_FALSE(Enabled(p, name)) << name;
    for (const char* name : k4Jogs)
        EXPECT_FALSE(Enabled(p, name)) << name;
    for (const char* name : kZJogs)
        EXPECT_TRUE(Enabled(p, name)) << name;
    for (QMenu* menu : {&p.SpeichernMenu, &p.AnfahrenMenu})
        for (QAction* a : menu->actions()) {
            // Compared for equality, so the test fails both when another item stays usable and
            // when one of these three Z items is locked.
            const bool zItem = a->objectName() == QLatin1String("NullpunktZ1") ||
                               a->objectName() == QLatin1String("NullpunktZ2") ||
                               a->objectName() == QLatin1String("SBNullpunktZ");
            EXPECT_EQ(a->isEnabled(), zItem) << a->objectName().toStdString();
        }
    EXPECT_FALSE(Enabled(p, "SoftstickBtn"));
    EXPECT_FALSE(Enabled(p, "GezFahrBtn"));
    EXPECT_EQ(p.VisiblePage(), 0);
}

TEST_F(PanelTest, SurfaceProbeItemKeepsWhatTheProbeRulesGaveIt)
{
    TManuellPanel p;  // no probe input: the probe rules disable it
    ApplyWithGall(p);
    // The hood rule locks what is not Z but does not unlock Z items: this one stays disabled for
    // want of a probe, while NullpunktZ2, which needs none, stays usable.
    EXPECT_FALSE(Enabled(p, "SBNullpunktZ"));
    EXPECT_TRUE(Enabled(p, "NullpunktZ2"));
}

// One row per construction rule: the setup and what it must leave.
struct RuleCase {
    // Labels the row in failure messages through SCOPED_TRACE.
    const char* what;
    int family, oem, prello;
    // `probe` sets both the probe input and the surface probe; `surfaceBlock` and `fourthActive`
    // are the operator's settings, kept apart from what the machine reports.
    bool probe, surfaceBlock, has4th, fourthActive;
    // A row names only the controls its rule decides; a control missing from all four lists is not
    // checked.
    std::vector<const char*> hidden, disabled, shown, enabled;
};

TEST_F(PanelTest, ConstructionRulesApplyInOrder)
{
    // The rows show how rules combine. A probe with its block enables SBTiefeZ and shows
    // bFahrenBlk; the same probe without the block takes both back, and so does oem 6 even with
    // the block. Oem 5 with an active fourth axis hides the Z buttons and keeps those of the
    // fourth axis, whereas oem 8 hides ZTiefe but leaves Z's jog buttons shown.
    const RuleCase cases[] = {
        {"no probe input", 0, 0, 0, false, true, false, false,
         {"bFahrenBlk"}, {"SBTiefeZ", "SBMaxZ", "SBNullpunktZ", "KantenTasterBtn", "bAbtastPlatte"}, {}, {}},
        {"probe with surface block", 0, 0, 0, true, true, false, false,
         {}, {}, {"bFahrenBlk"}, {"SBTiefeZ", "SBMaxZ", "SBNullpunktZ", "KantenTasterBtn"}},
        {"probe without surface block", 0, 0, 0, true, false, false, false,
         {"bFahrenBlk"}, {"SBTiefeZ", "KantenTasterBtn"}, {}, {}},
        {"oem 6", 0, 6, 0, true, true, false, false,
         {"bFahrenBlk"}, {"SBTiefeZ", "SBMaxZ", "SBNullpunktZ", "SpeichernButton"}, {}, {}},
        {"no fourth axis", 0, 0, 0, false, false, false, false,
         {"b0Setzen4", "bFahren4", "Panel2", "VarEdit4", "AbsPos4", "Btn4PlusFast"}, {"Nullpunkt4", "Nullpunkt42"},
         {}, {}},
        {"oem 5 with the fourth axis active", 0, 5, 0, false, false, true, true,
         {"Nullpunkt4", "Nullpunkt42", "ZTiefe", "Parkposition1", "BtnZPlusFast", "Label5"},
         {"SoftstickBtn", "GezFahrBtn"},
         {"Btn4PlusFast", "Btn4MinusSlow", "AbsPos4", "RelPos4", "lManuellAchsbezeichnungPlusAchse4"}, {}},
        {"oem 8 keeps Z", 0, 8, 0, false, false, false, false, {"ZTiefe"}, {}, {"BtnZPlusFast", "Label6"}, {}},
        {"prello", 0, 0, 1, false, false, false, false,
         {"Nullpunkt1", "NullpunktZ1", "NullpunktZ2", "AbsPosZ", "RelPosZ", "ManuellBtn", "BtnZMinusSlow",
          "SpindelSignal", "KuehlerSignal", "cbEndlosReset", "BtnXPYPFast", "BtnXMYMSlow"},
         {"SoftstickBtn", "KantenTasterBtn", "GezFahrBtn"}, {"BtnXPlusFast", "BtnYMinusSlow"}, {}},
        {"family 4", 4, 0, 0, true, true, true, false,
         {"ZTiefe", "bFahrenBlk", "b0Setzen4", "cbEndlosReset", "AbsPos4"},
         {"SoftstickBtn", "ManuellBtn", "KantenTasterBtn"}, {"SpindelSignal", "KuehlerSignal"}, {}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each input is written for every row, so nothing carries over from the row before.
        TheMachineState().controllerFamily = c.family;
        ParamTable[P_OEM].value = c.oem;
        ParamTable[P_PRELLO].value = c.prello;
        LinkMachineStatus().hasProbeInput = LinkMachineStatus().hasSurfaceProbe = c.probe;
        TheMachineState().has4thAxis = c.has4th;
        TheMachineSettings().SetOn(Setting::Probe, c.surfaceBlock);
        TheMachineSettings().SetOn(Setting::FourthAxis, c.fourthActive);
        // Built only now, because the constructor applies the rules; FormShow is not needed for
        // them.
        TManuellPanel p;
        for (const char* n : c.hidden)
            EXPECT_FALSE(Shown(p, n)) << n;
        for (const char* n : c.disabled)
            EXPECT_FALSE(Enabled(p, n)) << n;
        for (const char* n : c.shown)
            EXPECT_TRUE(Shown(p, n)) << n;
        for (const char* n : c.enabled)
            EXPECT_TRUE(Enabled(p, n)) << n;
    }
}

TEST_F(PanelTest, FourthAxisLetterAndUnitsFollowTheParameters)
{
    TheMachineState().has4thAxis = true;
    struct Case {
        int x4prog;
        const char* machineLetter;
        const char* moveLetter;
        bool degrees;
    };
    // The letters depend on P_X4PROG: 3 and 5 make a rotary axis, named A or C, with the move
    // letter 4 and degrees as its unit. 0 and 6 are not shown in degrees and move as U and E. The
    // value 9 gives the same result as 0.
    for (const Case& c : {Case{0, "4", "U", false}, Case{3, "A", "4", true}, Case{5, "C", "4", true},
                          Case{6, "4", "E", false}, Case{9, "4", "U", false}}) {
        ParamTable[P_X4PROG].value = c.x4prog;
        TManuellPanel p;
        p.FormShow();
        EXPECT_EQ(Text(p, "lManuellAchsbezeichnungAchse4"), QString::fromUtf8(c.machineLetter)) << c.x4prog;
        EXPECT_EQ(Text(p, "Label26"), QString::fromUtf8(c.moveLetter)) << c.x4prog;
        // Compares two truth values, so a degree sign on an axis that is not rotary fails as well
        // as a missing one on a rotary axis.
        EXPECT_EQ(Text(p, "Label27") == QStringLiteral("° "), c.degrees) << c.x4prog;
    }
}

TEST_F(PanelTest, UnitCaptionsByEinh)
{
    ShippedTexts texts;
    struct Case {
        int einh, length, speed;
    };
    // Units 0 and 1 share the length caption 81 and differ in the speed caption, 82 against 83;
    // unit 2 changes both, to 84 and 85.
    for (const Case& c : {Case{0, 81, 82}, Case{1, 81, 83}, Case{2, 84, 85}}) {
        ParamTable[P_EINH].value = c.einh;
        TManuellPanel p;
        p.FormShow();
        EXPECT_EQ(Text(p, "Label14"), GetText(4, c.length)) << c.einh;
        EXPECT_EQ(Text(p, "Label35"), GetText(4, c.length)) << c.einh;
        EXPECT_EQ(Text(p, "Label20"), GetText(4, c.speed)) << c.einh;
        EXPECT_EQ(Text(p, "Label37"), GetText(4, c.speed)) << c.einh;
        // Without this check, missing texts would let the comparisons above pass with empty
        // strings on both sides.
        EXPECT_FALSE(GetText(4, c.length).isEmpty());
    }
}

TEST_F(PanelTest, StepWidthAtOpening)
{
    struct Case {
        bool endless;
        int before, after;
    };
    // With P_JOGENDLESS set, a stored step of 3 is dropped to 0; without it 3 survives. Index 10
    // is the place of a typed width and is not kept for a new panel, so it becomes 0 too.
    for (const Case& c : {Case{true, 3, 0}, Case{false, 3, 3}, Case{false, 10, 0}, Case{false, 0, 0}}) {
        ParamTable[P_JOGENDLESS].value = c.endless;
        SetStepIndex(c.before);
        TManuellPanel p;
        EXPECT_EQ(GetStepIndex(), c.after) << c.endless << c.before;
        EXPECT_EQ(p.ControlAs<QComboBox>(QStringLiteral("RasterBox"))->currentIndex(), c.after);
    }
}

TEST_F(PanelTest, ScreenFiveDrawsThePadCentreWithRadiusTwelve)
{
    TheFormScaling().on = true;
    ParamTable[P_SCREEN].value = 5;
    TManuellPanel p;
    // The radius is already set by construction, before the panel is shown.
    EXPECT_EQ(TheManualPanel().padCentreRadius, 12);
    TheFormScaling().on = false;
}

TEST_F(PanelTest, StartPageAndTheStoredPage)
{
    // -1 means that no page was stored yet. The two hooks below read and write this variable in
    // place of the settings, so both panels in this test share it.
    int stored = -1;
    TheManualPanelHooks().lastPage = [&stored] { return stored; };
    TheManualPanelHooks().setLastPage = [&stored](int page) { stored = page; };
    {
        TheKeyState().handwheelPresent = true;
        TManuellPanel p;
        p.FormShow();
        EXPECT_EQ(p.VisiblePage(), 2);  // first opening with a handwheel
        p.ShowFunctionPage(4);
        EXPECT_TRUE(TheManualPanel().softstickPageOn);
        // Closing through done is what stores the page; merely showing page 4 stored nothing that
        // this test looks at.
        p.done(1);
        EXPECT_EQ(stored, 4);
    }
    {
        // The softstick's page opens through its own button, which takes it
        // only while manual mode is at rest.
        TheManual().state = MAN_READY;
        // The handwheel is still present, yet the stored page 4 wins over the handwheel's page 2,
        // which applies only while nothing is stored.
        TManuellPanel p;
        p.FormShow();
        EXPECT_EQ(p.VisiblePage(), 4);
        p.ShowFunctionPage(5);  // the touch plate is no start page
        EXPECT_TRUE(TheManualPanel().touchPlatePageOn);
        EXPECT_FALSE(TheManualPanel().softstickPageOn);
        p.done(1);
        // Page 5 was open on closing, but the last page that can serve as a start page stays
        // stored.
        EXPECT_EQ(stored, 4);
    }
}

TEST_F(PanelTest, AngleMeasurementPanelCannotSetZeroPoints)
{
    ShippedTexts texts;
    // Must be set before the panel is created and shown, which is when the buttons are locked and
    // the closing button gets its other caption.
    TheModes().angleScalingStep = 1;
    TManuellPanel p;
    p.FormShow();
    for (const char* name : {"p0Setzen", "b0SetzenX", "b0SetzenXYZ", "b0Setzen4", "SpeichernButton", "bAbtastPlatte"})
        EXPECT_FALSE(Enabled(p, name)) << name;
    EXPECT_EQ(p.ControlAs<QPushButton>(QStringLiteral("BitBtn1"))->text(), GetText(3, 0));
    TheModes().angleScalingStep = 0;
}

TEST_F(PanelTest, PositionComesFromAndGoesToTheSettings)
{
    // The screen as the settings store last saw it: stored places count.
    StoreScreenMetrics();
    TheScreenCheck().screenChanged = false;
    const int metrics[4] = {SCREEN_VIRTUAL_WIDTH, SCREEN_VIRTUAL_HEIGHT, SCREEN_VIRTUAL_LEFT, SCREEN_VIRTUAL_TOP};
    // The stored values lie in the order width, height, left, top, which is why the metrics array
    // above is listed that way. A mismatch would count as a changed screen, and the stored place
    // would not be used.
    for (int i = 0; i < 4; ++i)
        TheScreenCheck().storedVirtualScreen[i] = TheScreenMetrics().values[metrics[i]];
    RegistryWrite(REG_MANUAL_LEFT, 123);
    RegistryWrite(REG_MANUAL_TOP, 77);
    {
        TManuellPanel p;
        EXPECT_EQ(p.pos(), QPoint(123, 77));
        // Nothing closes the panel explicitly: its destruction at the end of this block writes the
        // new place to the settings.
        p.move(40, 50);
    }
    int32_t left = 0, top = 0;
    ASSERT_TRUE(RegistryRead(REG_MANUAL_LEFT, &left));
    ASSERT_TRUE(RegistryRead(REG_MANUAL_TOP, &top));
    EXPECT_EQ(left, 40);
    EXPECT_EQ(top, 50);
}

TEST_F(PanelTest, GlyphsByWindowStyle)
{
    for (int style : {0, 2, 13}) {
        ParamTable[P_WINST].value = style;
        TManuellPanel p;
        // Style 0 takes the plain pictures; the other tested styles, 2 and 13, take those whose
        // names end in _Neg.
        const bool dark = style != 0;
        EXPECT_EQ(p.Control(QStringLiteral("bFahrenBlk"))->property("glyph").toString(),
                  dark ? QStringLiteral("BM_POSFAHR0_Z_BLK_Neg") : QStringLiteral("BM_POSFAHR0_Z_BLK"));
        EXPECT_EQ(p.Control(QStringLiteral("ManuellBtn"))->property("glyph").toString(),
                  dark ? QStringLiteral("BM_Manuell_Neg") : QStringLiteral("BM_Manuell"));
        // Every named glyph is one of the program's pictures.
        int glyphs = 0;
        for (QPushButton* b : p.findChildren<QPushButton*>()) {
            if (!b->property("glyph").isValid())
                continue;
            ++glyphs;
            EXPECT_FALSE(b->icon().isNull()) << b->property("glyph").toString().toStdString();
        }
        // The loop passes over a button without a glyph property, so a lost glyph would go
        // unnoticed without this fixed count. Adding or removing a picture button means changing
        // the number.
        EXPECT_EQ(glyphs, 21);
    }
}

// ---- Jog table and step width -------------------------------------------------

TEST_F(PanelTest, JogButtonsByOrientation)
{
    // `axisOrDirection` is compared with the axis for an Axis row and with the direction for a
    // Diagonal row; `positive` counts for Axis rows only.
    struct Case {
        const char* button;
        int to;
        bool prello, zaxdis;
        PanelJog::Kind kind;
        int axisOrDirection, positive, fast;
    };
    // TO turns the pad in quarter steps: the X+ button moves X+ at 0, Y- at 1 and X- at 2. At TO 3
    // the Y+ button moves X-, and prello reverses that to X+. The zaxdis flag reverses Z but not
    // the fourth axis. Diagonals turn too: X-Y- at TO 2 gives direction 0. A name that is no jog
    // button gives None.
    const Case cases[] = {
        {"BtnXPlusFast", 0, false, false, PanelJog::Axis, 0, 1, 1},
        {"BtnXPlusSlow", 1, false, false, PanelJog::Axis, 1, 0, 0},
        {"BtnXPlusFast", 2, false, false, PanelJog::Axis, 0, 0, 1},
        {"BtnYPlusFast", 3, false, false, PanelJog::Axis, 0, 0, 1},
        {"BtnYPlusFast", 3, true, false, PanelJog::Axis, 0, 1, 1},
        {"BtnYMinusSlow", 7, false, false, PanelJog::Axis, 1, 0, 0},  // unknown TO acts as 0
        {"BtnZPlusFast", 0, false, true, PanelJog::Axis, 2, 0, 1},
        {"BtnZMinusSlow", 0, false, false, PanelJog::Axis, 2, 0, 0},
        {"Btn4PlusSlow", 0, false, true, PanelJog::Axis, 3, 1, 0},
        {"BtnXPYPFast", 1, false, false, PanelJog::Diagonal, 3, 0, 1},
        {"BtnXMYMSlow", 2, false, false, PanelJog::Diagonal, 0, 0, 0},
        {"Label1", 0, false, false, PanelJog::None, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const PanelJog j = JogOfButton(QString::fromLatin1(c.button), c.to, c.prello, c.zaxdis);
        SCOPED_TRACE(std::string(c.button) + " TO " + std::to_string(c.to));
        ASSERT_EQ(j.kind, c.kind);
        if (c.kind == PanelJog::Axis) {
            EXPECT_EQ(j.axis, c.axisOrDirection);
            EXPECT_EQ(j.positive, c.positive);
        } else if (c.kind == PanelJog::Diagonal) {
            EXPECT_EQ(j.direction, c.axisOrDirection);
        }
        // Compared for all kinds, so a name without a jog must report the slow speed as well.
        EXPECT_EQ(j.fast, c.fast);
    }
}

TEST_F(PanelTest, TypedStepWidths)
{
    struct Case {
        const char* text;
        int32_t micrometres;
    };
    // Results are whole micrometres: 0.5 inch is 12.7 mm, so 12700. Comma and point both work, a
    // bare 3 means millimetres, and white space is dropped even between digits, so "1 tab 2 mm"
    // reads as 12 mm. The result 0 means not accepted: no number, a negative one, less than a
    // micrometre as with 0.0001 mm, or too large as with 20000 mm.
    for (const Case& c : {Case{"2,5 mm", 2500}, Case{"1 cm", 10000}, Case{"0.5 inch", 12700}, Case{"1 m", 1000000},
                          Case{"20000 mm", 0}, Case{"3", 3000}, Case{"0.001", 1}, Case{"0.0001 mm", 0},
                          Case{"mm", 0}, Case{"abc", 0}, Case{"-1 mm", 0}, Case{" 1\t2 mm", 12000}})
        EXPECT_EQ(ParseStepWidth(QString::fromUtf8(c.text)), c.micrometres) << c.text;
}

TEST_F(PanelTest, TypedStepWidthIsTakenOnLeavingTheBox)
{
    ShippedTexts texts;
    TManuellPanel p;
    auto* raster = p.ControlAs<QComboBox>(QStringLiteral("RasterBox"));
    raster->setEditText(QStringLiteral("2,5 mm"));
    // Set by hand because the text comes from code here and not from the operator's keys.
    TheManualPanel().stepWidthTyped = true;
    p.RasterBoxExit();
    // The box is built with ten entries, 0 to 9, so index 10 lies behind them and holds the typed
    // width, here 2.5 mm or 2500 micrometres.
    EXPECT_EQ(GetStepIndex(), 10);
    EXPECT_EQ(StepWidth(10), 2500);
    EXPECT_EQ(raster->currentText(), QStringLiteral("2,5 mm"));

    raster->setEditText(QStringLiteral("none"));
    TheManualPanel().stepWidthTyped = true;
    p.RasterBoxExit();
    // The text gives no valid width, so the earlier typed step is not kept: the index goes to 0
    // and the box shows that step's own text.
    EXPECT_EQ(GetStepIndex(), 0);
    EXPECT_EQ(raster->currentText(), GetText(6, 12));
}

} // namespace

namespace {

// Gives the panel six work offsets with distinct values and catches the caption that it sends to
// the main window's zero point button.
class OffsetPageTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        ParamTable[P_USEMULTIPLE0].value = 1;
        // The value is built from offset and axis, so a mix-up shows in the number: the first
        // offset's X is 10000, the second's Y is 21000 and the sixth's fourth axis is 63000.
        for (int n = 0; n < 6; ++n)
            for (int axis = 0; axis < 4; ++axis)
                ParamTable[WorkOffsetParam(n, axis)].value = 1000 * (10 * (n + 1) + axis);
        TheWorkOffsets().selectedZeroPoint = 0;
        TestViews().on.ShowZeroPointButton = [this](const QString& text) { mainCaption = text; };
    }
    void TearDown() override
    {
        // The handler writes to a member of this fixture, so it is taken off before the fixture
        // goes.
        TestViews().on.ShowZeroPointButton = nullptr;
        ProtocolStart(QString(), QString());
        PanelTest::TearDown();
    }
    QString mainCaption;
};

TEST_F(OffsetPageTest, AnOffsetButtonSelectsAppliesAndClosesThePage)
{
    const QString log = home.file(QStringLiteral("protocol.txt"));
    ProtocolStart(log, QStringLiteral("test"));
    TManuellPanel p;
    p.FormShow();
    EXPECT_EQ(mainCaption, QStringLiteral("G54"));
    p.bNullpunktDataClick();
    EXPECT_FALSE(p.Control(QStringLiteral("gbNullpunktEinstellung"))->isHidden());
    // While the offset page is open, the other page buttons are locked; the button's click below
    // releases this one again.
    EXPECT_FALSE(Enabled(p, "ManuellBtn"));
    // The buttons count from 1 and the stored selection from 0: Button2 stands for G55, selects
    // index 1 and copies X = 20000 into P_UX.
    p.ControlAs<QPushButton>(QStringLiteral("Button2"))->click();
    EXPECT_TRUE(p.Control(QStringLiteral("gbNullpunktEinstellung"))->isHidden());
    EXPECT_EQ(Param(P_UX), Param(P_N2X));
    EXPECT_EQ(Param(P_UY), Param(P_N2Y));
    EXPECT_EQ(Param(P_UZ), Param(P_N2Z));
    EXPECT_EQ(Param(P_X4U), Param(P_N24));
    EXPECT_EQ(Param(P_NULLC), 1);
    EXPECT_EQ(TheWorkOffsets().selectedZeroPoint, 1);
    EXPECT_EQ(p.ControlAs<QPushButton>(QStringLiteral("bMultipleZero"))->text(), QStringLiteral("G55"));
    EXPECT_EQ(mainCaption, QStringLiteral("G55"));
    EXPECT_TRUE(Enabled(p, "ManuellBtn"));
    // Protocol lines can still be waiting in memory, so they are written out before the file is
    // read.
    ProtocolFlush();
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("(Nullpunkt-Button G55)"));
}

TEST_F(OffsetPageTest, ThePageShowsTheOffsetsWhileThePanelExists)
{
    // The program's views carry the offsets to the panel while it exists
    // (tests/ui/main covers that part); here the fake does.
    TManuellPanel p;
    // Installed before FormShow, so that the offsets sent while the panel opens reach its fields.
    TestViews().on.ShowManualPanelWorkOffset = [&p](int n, int axis, double value) { p.ShowWorkOffset(n, axis, value); };
    p.FormShow();
    // The fields show millimetres: the third offset's X is stored as 30000 micrometres and appears
    // as 30.0, the sixth's fourth axis, 63000, as 63.0.
    EXPECT_DOUBLE_EQ(p.ControlAs<TVarEdit>(QStringLiteral("vNull3X"))->InitialWert().toDouble(), 30.0);
    EXPECT_DOUBLE_EQ(p.ControlAs<TVarEdit>(QStringLiteral("vNull64"))->InitialWert().toDouble(), 63.0);
    // The handler refers to the local panel, so it has to go before the panel does.
    TestViews().on.ShowManualPanelWorkOffset = nullptr;
}

TEST_F(OffsetPageTest, ClosingByButtonFollowsTheProbeRulesClosingByToggleDoesNot)
{
    struct Case {
        int family;
        bool probe, surface, block, plate, handwheel;
        // Expected after an offset button closed the page. The second row has no block but a plate
        // and a handwheel, so those two pages are usable; the fourth has the block alone, so the
        // edge probe and bFahrenBlk are.
        bool kanten, abtast, handrad, blk;  // after a G button
    };
    const Case cases[] = {
        {1, true, true, true, true, false, false, false, false, false},  // family 1: left as the page left them
        {0, true, true, false, true, true, false, true, true, false},
        {0, true, false, true, true, false, false, false, false, false},  // no surface probe
        {0, true, true, true, false, false, true, false, false, true},
    };
    for (const Case& c : cases) {
        TheMachineState().controllerFamily = c.family;
        LinkMachineStatus().hasProbeInput = c.probe;
        LinkMachineStatus().hasSurfaceProbe = c.surface;
        TheKeyState().handwheelPresent = c.handwheel;
        TheMachineSettings().SetOn(Setting::Probe, c.block);
        TheMachineSettings().SetOn(Setting::ProbePlate, c.plate);
        TManuellPanel p;
        p.FormShow();
        p.bNullpunktDataClick();
        p.OffsetButtonClick(2);
        EXPECT_EQ(Enabled(p, "KantenTasterBtn"), c.kanten) << c.family << c.surface << c.block;
        EXPECT_EQ(Enabled(p, "bAbtastPlatte"), c.abtast) << c.family << c.surface << c.block;
        EXPECT_EQ(Enabled(p, "HandradBtn"), c.handrad) << c.family << c.surface << c.block;
        EXPECT_EQ(Shown(p, "bFahrenBlk"), c.blk) << c.family << c.surface << c.block;
        // This menu item obeys the same condition as bFahrenBlk, hence the shared expected value.
        EXPECT_EQ(Enabled(p, "SBNullpunktZ"), c.blk);
        // The toggle gives all six page buttons back.
        p.bNullpunktDataClick();
        // The first click opened the page again and this one closes it. The buttons then come back
        // even in rows where the offset button had left them locked.
        p.bNullpunktDataClick();
        for (const char* name : {"HandradBtn", "KantenTasterBtn", "bAbtastPlatte"})
            EXPECT_TRUE(Enabled(p, name)) << name;
    }
}

// Leaving the panel while a run is paused hands the job back on its own
// offsets: the offset the run started on (G55) is the current zero point
// again, whatever the operator chose meanwhile; the offset the job had
// switched to (G56) stays in force for the rest of the run; and the job's
// position is taken from the machine's under that offset.
TEST_F(OffsetPageTest, LeavingDuringAPausedRunHandsTheJobItsOffsetsBack)
{
    // Declared before the guard below: locals are destroyed in reverse order, so the run's pointer
    // is cleared before this object dies, also when an assertion leaves the test early.
    JobPanel panel;
    struct PanelGone {
        ~PanelGone() { TheJobRun().panel = nullptr; }
    } gone;
    TheJobRun().panel = &panel;
    // Zero points count from 0, so the run started on G55 (1) and the job has since switched to
    // G56 (2).
    TheJobZeroPoints().jobZeroPoint = 1;
    TheJobZeroPoints().activeZeroPoint = 2;
    // Scale 1 keeps the expected job position a plain sum of machine position, offset and
    // reference.
    TheRunCursor().scaleX = TheRunCursor().scaleY = TheRunCursor().scaleZ = 1.0;
    TheJobZeroPoints().jobRefX = 500;
    TheJobZeroPoints().jobRefY = -200;
    LinkMachineStatus().livePosX = 45000;
    LinkMachineStatus().livePosY = 46000;
    LinkMachineStatus().livePosZ = 47000;

    TManuellPanel p;
    p.FormShow();
    EXPECT_EQ(TheWorkOffsets().selectedZeroPoint, 2) << "the panel opens on the job's offset";
    EXPECT_EQ(Param(P_UX), Param(P_N3X));
    p.bNullpunktDataClick();
    p.ControlAs<QPushButton>(QStringLiteral("Button1"))->click();
    // The operator's choice really has to change the parameters first, from 30000 to 10000 in X;
    // otherwise the handing back below would prove nothing.
    ASSERT_EQ(Param(P_UX), Param(P_N1X)) << "the operator works on G54";

    p.ControlAs<QPushButton>(QStringLiteral("BitBtn1"))->click();
    // On closing, the parameters go back to G55, so P_UX is 20000, while the main window's caption
    // names G56, the offset in force for the job.
    EXPECT_EQ(TheWorkOffsets().selectedZeroPoint, 1);
    EXPECT_EQ(Param(P_NULLC), 1);
    EXPECT_EQ(Param(P_UX), Param(P_N2X));
    EXPECT_EQ(Param(P_UY), Param(P_N2Y));
    EXPECT_EQ(Param(P_UZ), Param(P_N2Z));
    EXPECT_EQ(mainCaption, QStringLiteral("G56"));
    // The run goes on carrying the job from the current zero point to G56.
    const JobZeroPoints& z = TheJobZeroPoints();
    // The difference carries the job from G55 to G56: 30000 - 20000 = 10000 in X, and the same in
    // Y and Z with this fixture's values.
    EXPECT_DOUBLE_EQ(z.active.x - z.base.x, Param(P_N3X) - Param(P_N2X));
    EXPECT_DOUBLE_EQ(z.active.y - z.base.y, Param(P_N3Y) - Param(P_N2Y));
    EXPECT_DOUBLE_EQ(z.active.z - z.base.z, Param(P_N3Z) - Param(P_N2Z));
    // The parameters hold G55, yet the zero that counts for the job is that of G56, since the
    // difference above is added to it.
    EXPECT_EQ(CurrentZero().x, Param(P_N3X));
    EXPECT_EQ(CurrentZero().y, Param(P_N3Y));
    EXPECT_EQ(CurrentZero().z, Param(P_N3Z));
    // Machine position less the offset in force plus the job's reference: 45000 - 30000 + 500 =
    // 15500 in X, 46000 - 31000 - 200 = 14800 in Y. Z has no reference here and gives 47000 -
    // 32000 = 15000.
    EXPECT_EQ(ThreadJob().walkPosition[0], 45000 - Param(P_N3X) + 500);
    EXPECT_EQ(ThreadJob().walkPosition[1], 46000 - Param(P_N3Y) - 200);
    EXPECT_EQ(ThreadJob().walkPosition[2], 47000 - Param(P_N3Z));
}

TEST_F(OffsetPageTest, WithoutMultipleZeroPointsTheButtonsAreHidden)
{
    ParamTable[P_USEMULTIPLE0].value = 0;
    TManuellPanel p;
    p.FormShow();
    EXPECT_FALSE(Shown(p, "bMultipleZero"));
    EXPECT_FALSE(Shown(p, "bNullpunktData"));
    // The caption handler is installed, so an empty caption shows that the panel sent no offset
    // name to the main window.
    EXPECT_TRUE(mainCaption.isEmpty());
}

} // namespace

namespace {

TEST_F(PanelTest, F1OpensThePagesHelpThenTheManualThenAsks)
{
    ScriptedOperatorSeam boxes;
    ScopedOperatorSeam seam(&boxes);
    // These directories belong to the whole program, so they are kept here and put back at the end
    // for the tests that follow.
    const QString oldHelp = TheStartup().helpDir, oldProgram = TheStartup().programDir;
    TheStartup().helpDir = home.path() + QStringLiteral("/pdf/");
    TheStartup().programDir = home.path() + QStringLiteral("/");
    QDir().mkpath(TheStartup().helpDir);
    QStringList opened;
    // Reports success, so whether the next help source is tried depends on which files exist and
    // not on a failed opening.
    TestViews().on.ShellOpen = [&opened](const QString& path) {
        opened << path;
        return true;
    };
    const QString page = TheStartup().helpDir + QStringLiteral("10201b.pdf");
    const QString manual = TheStartup().programDir + QStringLiteral("Korvant.pdf");
    TManuellPanel p;
    // Help follows the open page; with the softstick page showing, F1 asks for the page file named
    // above.
    p.ShowFunctionPage(4);
    ASSERT_TRUE(TheManualPanel().softstickPageOn);
    struct Case {
        bool page, manual;
        QStringList opened;
        size_t questions;
    };
    // The page's file wins even when the manual exists too; without it the manual opens; without
    // both, nothing opens and the operator gets one message.
    const Case cases[] = {{true, true, {page}, 0}, {false, true, {manual}, 0}, {false, false, {}, 1}};
    for (const Case& c : cases) {
        // An empty file is enough, since the panel only hands over the path. Files of the round
        // before are removed where a case wants them absent.
        for (const auto& [file, present] : {std::pair{page, c.page}, std::pair{manual, c.manual}}) {
            QFile f(file);
            if (present)
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            else
                f.remove();
        }
        opened.clear();
        boxes.asked.clear();
        // Both press and release are sent, as a real key would do, so one keystroke must lead to
        // one opening or one message.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(&p, &down);
        QApplication::sendEvent(&p, &up);
        EXPECT_EQ(opened, c.opened) << c.page << c.manual;
        EXPECT_EQ(boxes.asked.size(), c.questions);
        if (!boxes.asked.empty()) {
            EXPECT_EQ(boxes.asked[0].number, 17);
        }
    }
    TestViews().on.ShellOpen = nullptr;
    TheStartup().helpDir = oldHelp;
    TheStartup().programDir = oldProgram;
}

} // namespace

namespace {

// Another window setting a panel box runs the box's handler, as a click would.
TEST_F(PanelTest, BoxesSetFromCodeRunTheirHandlers)
{
    TManuellPanel p;
    auto* spindle = p.ControlAs<QCheckBox>(QStringLiteral("SpindelSignal"));
    auto* twin = p.ControlAs<QCheckBox>(QStringLiteral("HRSpindelSignal"));
    EXPECT_TRUE(SetAndFire::SetChecked(spindle, true));
    // The handler carries the state to the handwheel page's box and to the panel's own flag; the
    // second half goes the other way, from the twin back.
    EXPECT_TRUE(twin->isChecked());
    EXPECT_TRUE(p.spindleBoxChecked);
    EXPECT_TRUE(SetAndFire::SetChecked(twin, false));
    EXPECT_FALSE(spindle->isChecked());
    EXPECT_FALSE(p.spindleBoxChecked);
    ParamTable[P_ENDLESSRST].value = 0;
    // A changed box alone would leave the parameter at 0, so the value 1 below proves that the
    // handler ran.
    SetAndFire::SetChecked(p.ControlAs<QCheckBox>(QStringLiteral("cbEndlosReset")), true);
    EXPECT_EQ(Param(P_ENDLESSRST), 1);
}

} // namespace

namespace {

// GALL is read from its index; the parameter files key that record KOLT.
TEST_F(PanelTest, GuardHoodRuleReadsGallByItsIndex)
{
    // The rule needs both the parameter set and the hood open: the three steps try both together,
    // then the parameter with a closed hood, then an open hood without the parameter.
    ParamTable[P_KOLT].value = 1;
    LinkMachineStatus().guardHoodOpen = 1;
    EXPECT_TRUE(ManualPanelConfig::Read().gallHood);
    LinkMachineStatus().guardHoodOpen = 0;
    EXPECT_FALSE(ManualPanelConfig::Read().gallHood);
    ParamTable[P_KOLT].value = 0;
    LinkMachineStatus().guardHoodOpen = 1;
    EXPECT_FALSE(ManualPanelConfig::Read().gallHood);
    LinkMachineStatus().guardHoodOpen = 0;
}

} // namespace
