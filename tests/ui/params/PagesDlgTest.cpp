// The parameter dialog built from its tables and filled from the parameter
// table.
#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSet>
#include <QTabWidget>
#include <utility>
#include <functional>
#include <gtest/gtest.h>

#include "DialogFixture.h"
#include "ParamUnits.h"
#include "TestHome.h"
#include "components/SetAndFire.h"
#include "components/VarEdit.h"
#include "core/MachineSettings.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/Texts.h"
#include "link/ControllerIdentity.h"
#include "link/MachineStatus.h"
#include "sequences/manual/Manual.h"

namespace {

// Adds a known language count and switched-off technologies to the dialog fixture. The tests set
// records with Set, fill the dialog or one sheet, and then compare the widgets with the records
// and with the shared machine state.
class PagesDlgTest : public ParamDialogTest {
public:
    // Called by the base SetUp after its resets and before the dialog is constructed, so the
    // dialog is built with these values. A last language index of 2 is the bound the language test
    // clamps to.
    void Prepare() override
    {
        TheTexts().lastLanguageIndex = 2;
        LinkMachineStatus().techRotaryOn = false;
        TheMachineState().techTangentialOn = false;
    }
    // The base call comes first so that the dialog is gone before the shared state changes under
    // it. The protocol is started anew because one test points it at a file in its own home
    // directory.
    void TearDown() override
    {
        ParamDialogTest::TearDown();
        TheTexts().lastLanguageIndex = -1;
        ProtocolStart(QString(), QString());
    }
    int32_t Value(const char* key) const { return ParamTable[FindParamIndex(key)].value; }
    // A record holds a stored value and a working value, and a fill may change one without the
    // other. The correction and language tests compare both.
    int32_t Working(const char* key) const { return ParamTable[FindParamIndex(key)].working; }
    bool Checked(const char* name) const { return dialog->Find<QAbstractButton>(name)->isChecked(); }
    // Gives -1 when no entry is selected, which is how a stored value without a matching entry
    // shows.
    int Index(const char* name) const { return dialog->Find<QComboBox>(name)->currentIndex(); }
};

// The class each binding row's control is made as.
const char* WidgetClassOf(ControlClass c)
{
    // The names are those the Qt meta object reports, so a change of widget class shows up as a
    // different string. Edit and MaskEdit are both plain line edits. There is no default branch,
    // which lets a compiler warn when a new control class is not handled.
    switch (c) {
    case ControlClass::VarEdit: return "TVarEdit";
    case ControlClass::CheckBox: return "QCheckBox";
    case ControlClass::ComboBox: return "QComboBox";
    case ControlClass::RadioButton: return "QRadioButton";
    case ControlClass::Edit:
    case ControlClass::MaskEdit: return "QLineEdit";
    case ControlClass::ColorBut: return "TColorBut";
    case ControlClass::Image: return "QLabel";
    case ControlClass::TrackBar: return "QSlider";
    }
    return "";
}

// The class a conversion makes, as the table's builder makes it.
ControlClass ClassMadeBy(Conversion k)
{
    // Conversions not listed fall to the default and are expected to make a TVarEdit. A new
    // conversion that makes another control has to be added here, or the row test fails for it.
    switch (k) {
    case Conversion::CheckNonZero:
    case Conversion::CheckPositive: return ControlClass::CheckBox;
    case Conversion::Index: return ControlClass::ComboBox;
    case Conversion::Option:
    case Conversion::Equals: return ControlClass::RadioButton;
    case Conversion::Colour: return ControlClass::ColorBut;
    case Conversion::Track: return ControlClass::TrackBar;
    case Conversion::Hex: return ControlClass::MaskEdit;
    case Conversion::Text: return ControlClass::Edit;
    case Conversion::Picture: return ControlClass::Image;
    default: return ControlClass::VarEdit;
    }
}

// Each row by itself: one control of the class its conversion makes, on its
// sheet, found by its name, showing a record that exists.
TEST_F(PagesDlgTest, EveryBindingRowMakesOneControlOfItsClassOnItsSheet)
{
    const std::vector<BindingRow>& table = BindingTable();
    QSet<QString> names;
    for (const BindingRow& row : table) {
        SCOPED_TRACE(row.name);
        // Controls are looked up by object name, so a name used twice would make the lookup
        // ambiguous.
        EXPECT_FALSE(names.contains(row.name));
        names.insert(row.name);
        // Only these two kinds of source must refer to a parameter record; a negative index means
        // the key was not found.
        if (row.source == SourceKind::Param || row.source == SourceKind::ToolParam) {
            EXPECT_GE(row.index, 0) << "names no record";
        }
        EXPECT_EQ(row.cls, ClassMadeBy(row.conversion));
        ASSERT_EQ(dialog->findChildren<QWidget*>(row.name).size(), 1);
        QWidget* control = dialog->findChild<QWidget*>(row.name);
        EXPECT_STREQ(control->metaObject()->className(), WidgetClassOf(row.cls));
        // BindingRowOf gives a position in the table, so the row's distance from the table's start
        // must equal it.
        EXPECT_EQ(dialog->BindingRowOf(control), &row - table.data());
        QWidget* sheet = dialog->Control(row.sheet);
        ASSERT_NE(sheet, nullptr) << row.sheet;
        EXPECT_TRUE(sheet->isAncestorOf(control)) << row.sheet;
        // A row may name no box; when it names one, that control must exist too.
        if (row.box) {
            EXPECT_TRUE(dialog->Control(row.box) != nullptr) << row.box;
        }
    }
    // Tool families run consecutively over the thirty tools.
    for (const char* family : {"WT", "WZK", "WPW", "WE", "WV", "WAU", "WBD", "WD", "WWX", "WWY", "WWZ", "WWU", "WLEN", "WA", "WF"})
        for (int tool = 1; tool <= 30; ++tool)
            EXPECT_EQ(FindParamIndex(QByteArray(family + QByteArray::number(tool)).constData()),
                      FindParamIndex(QByteArray(family + QByteArray("1")).constData()) + tool - 1)
                << family << tool;
}

// A field carries its own place: its row is in the table, its line and
// caption come from it, and a unit follows from its conversion.
TEST_F(PagesDlgTest, EveryFieldIsLaidOutFromItsOwnRow)
{
    for (const BindingRow& field : FieldRows()) {
        SCOPED_TRACE(field.name);
        // A negative result means the control belongs to no row. The assertion stops the test
        // before that number is used as an index into the table.
        const int row = dialog->BindingRowOf(dialog->Control(field.name));
        ASSERT_GE(row, 0);
        EXPECT_TRUE(BindingTable()[row].field);
        const LayoutLineRow* line = LayoutLineOf(field.line);
        ASSERT_NE(line, nullptr);
        EXPECT_STREQ(line->sheet, field.sheet);
        const LayoutPlaceRow* place = LayoutPlaceOf(field.name);
        ASSERT_NE(place, nullptr);
        EXPECT_STREQ(place->line, field.line);
        // Check boxes and radio buttons carry their caption themselves, so its tag belongs to
        // their place. Other fields share the caption label of their line, and that label must
        // exist under the line's name.
        const bool ownCaption = field.cls == ControlClass::CheckBox || field.cls == ControlClass::RadioButton;
        EXPECT_EQ(ownCaption ? place->tag : line->tag, field.tag);
        if (!ownCaption) {
            EXPECT_NE(dialog->Control(field.line), nullptr) << "its caption label";
        }
        // Checked in both directions: a unit label on a field whose conversion has none fails just
        // as a missing one does.
        EXPECT_EQ(field.unit != nullptr, HasUnitLabel(field.conversion));
        if (field.unit) {
            EXPECT_NE(dialog->Control(field.unit), nullptr) << field.unit;
        }
    }
}

TEST_F(PagesDlgTest, EverySheetAndNamedControlIsFoundByItsName)
{
    EXPECT_EQ(dialog->objectName(), "PagesDlg");
    for (const PageRow& page : PageTable())
        EXPECT_EQ(dialog->findChildren<QWidget*>(page.name).size(), 1) << page.name;
    for (const PlainControlRow& row : PlainControlTable())
        EXPECT_EQ(dialog->findChildren<QWidget*>(row.name).size(), 1) << row.name;
    // Page numbers run from 1 to 37 with gaps at 8, 10 and 31. Comparing the two conditions
    // catches both a lost sheet and one that appears at a gap.
    for (int n = 1; n <= 37; ++n)
        EXPECT_EQ(SheetOfPage(n) == nullptr, n == 8 || n == 10 || n == 31) << n;
}

// One round of the fill test: `setup` changes records on a fresh dialog before the fill, and
// `check` reads the widgets after it.
struct FillCase {
    const char* what;
    std::function<void(PagesDlgTest&)> setup;
    std::function<void(PagesDlgTest&)> check;
};

TEST_F(PagesDlgTest, TheFillShowsEachKindAsTheTableSays)
{
    using T = PagesDlgTest;
    // Besides units, the cases cover stored values that match no choice. A rotation of 360 leaves
    // the combo box without a selection, formats 12 and -1 both check rbHPGL, torch height 7
    // checks RBZHKKeine and sort 3 checks RBAutoSortNie.
    const FillCase cases[] = {
        {"inch: a length and a speed", [](T& t) { t.Set("EINH", 2); t.Set("NX", 25400); t.Set("GEX", 50000); },
         [](T& t) {
             EXPECT_NEAR(t.Shown("minx"), 1.00, 1e-9);
             // 50000 is 50 mm/s, times 60 is 3000 mm/min, divided by 25.4 is 118.1102 inch/min.
             // The tiny tolerance around 118.11 means the edit holds the value rounded to two
             // decimals.
             EXPECT_NEAR(t.Shown("geilx"), 118.11, 1e-9);
             EXPECT_EQ(t.dialog->FilledUnitOf(t.dialog->Control("minx")).unitSystem, 2);
             EXPECT_FALSE(t.dialog->FilledUnitOf(t.dialog->Control("geilx")).angular);
         }},
        {"mm/min: a speed and a length", [](T& t) { t.Set("EINH", 1); t.Set("GEX", 50000); t.Set("NX", 25400); },
         [](T& t) {
             EXPECT_NEAR(t.Shown("geilx"), 3000.00, 1e-9);
             // Unit system 1 changes speeds only; the length stays in millimetres.
             EXPECT_NEAR(t.Shown("minx"), 25.40, 1e-9);
             EXPECT_EQ(t.dialog->FilledUnitOf(t.dialog->Control("geilx")).unitSystem, 1);
         }},
        {"letter A, mm/min", [](T& t) { t.Set("X4PROG", 3); t.Set("EINH", 1); t.Set("X4GM", 50000); },
         [](T& t) {
             // With letter A the fourth axis turns, so its speed is angular: 50 per second becomes
             // 3000 per minute.
             EXPECT_NEAR(t.Shown("x4gmax"), 3000.00, 1e-9);
             EXPECT_TRUE(t.dialog->FilledUnitOf(t.dialog->Control("x4gmax")).angular);
         }},
        {"letter A, inch", [](T& t) { t.Set("X4PROG", 3); t.Set("EINH", 2); t.Set("X4GM", 50000); },
         [](T& t) {
             // An angular speed is not divided by 25.4, although the unit is inch. With letter U
             // the same record shows 118.11.
             EXPECT_NEAR(t.Shown("x4gmax"), 3000.00, 1e-9);
             // The reported unit system still follows EINH; the `angular` flag is what tells that
             // no inch conversion applies.
             EXPECT_EQ(t.dialog->FilledUnitOf(t.dialog->Control("x4gmax")).unitSystem, 2);
         }},
        {"letter U moves", [](T& t) { t.Set("X4PROG", 0); t.Set("EINH", 2); t.Set("X4GM", 50000); },
         [](T& t) { EXPECT_NEAR(t.Shown("x4gmax"), 118.11, 1e-9); }},
        {"rotation 135", [](T& t) { t.Set("NCDREHEN", 135); }, [](T& t) { EXPECT_EQ(t.Index("drehen"), 1); }},
        {"rotation 360", [](T& t) { t.Set("NCDREHEN", 360); }, [](T& t) { EXPECT_EQ(t.Index("drehen"), -1); }},
        {"format 12", [](T& t) { t.Set("SP", 3); t.Set("SP", 12); }, [](T& t) { EXPECT_TRUE(t.Checked("rbHPGL")); }},
        {"format -1", [](T& t) { t.Set("SP", -1); }, [](T& t) { EXPECT_TRUE(t.Checked("rbHPGL")); }},
        {"format 3 beside sort 2",
         [](T& t) { t.Set("SP", 3); t.Set("AUTOSORT", 2); },
         [](T& t) {
             // Format and sorting are separate groups of radio buttons, so a checked button in one
             // must not clear the other.
             EXPECT_TRUE(t.Checked("rbDinIso"));
             EXPECT_FALSE(t.Checked("rbHPGL"));
             EXPECT_TRUE(t.Checked("RBAutoSortFrage"));
         }},
        {"torch height 7", [](T& t) { t.Set("ZHKENA", 7); }, [](T& t) { EXPECT_TRUE(t.Checked("RBZHKKeine")); }},
        {"sort 3", [](T& t) { t.Set("AUTOSORT", 3); }, [](T& t) { EXPECT_TRUE(t.Checked("RBAutoSortNie")); }},
        {"port 888", [](T& t) { t.Set("LPT1PORT", 888); },
         [](T& t) {
             // 888 is 378 in hexadecimal, padded to four digits. Two edits show this one record,
             // and the fill has to reach both.
             EXPECT_EQ(t.dialog->Find<QLineEdit>("stepport")->text(), "0378");
             EXPECT_EQ(t.dialog->Find<QLineEdit>("LPT1Edit")->text(), "0378");
         }},
        {"port 65535", [](T& t) { t.Set("LPT1PORT", 65535); },
         [](T& t) { EXPECT_EQ(t.dialog->Find<QLineEdit>("stepport")->text(), "FFFF"); }},
        {"tool bank 20",
         [](T& t) {
             t.Set("EINH", 0);
             t.Set("WLEN30", 7000);
             t.Set("WT22", 3500);
             // The bank is added to the tool number a control names. With 20, the control for tool
             // 10 shows WLEN30 and the one for tool 2 shows WT22. It must be set before the fill.
             t.dialog->ToolBank = 20;
         },
         [](T& t) {
             EXPECT_NEAR(t.Shown("wlen10"), 7.00, 1e-9);
             EXPECT_NEAR(t.Shown("P2W2ET"), 3.50, 1e-9);
         }},
        {"negative values",
         [](T& t) {
             t.Set("AI", -1);
             t.Set("KLREDUKTION", -1);
         },
         [](T& t) {
             // The stored -1 tells the two check conversions apart: it is not positive, but it is
             // not zero either.
             EXPECT_FALSE(t.Checked("autoident")) << "check > 0";
             EXPECT_TRUE(t.Checked("cbKantenLeistundreduktion")) << "check != 0";
         }},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.what);
        ResetParamTable();
        // Made anew for each case so that dialog state such as ToolBank does not carry over, and
        // before `setup`, which may change the dialog itself.
        dialog = std::make_unique<TPagesDlg>();
        c.setup(*this);
        dialog->FillParamDialog();
        c.check(*this);
    }
}

TEST_F(PagesDlgTest, EveryConvertedControlReportsTheUnitItWasFilledIn)
{
    // Unit system 1 differs from the -1 reported for unconverted controls, so a converted control
    // that was not filled cannot pass by chance.
    Set("EINH", 1);
    dialog->FillParamDialog();
    const std::vector<BindingRow>& table = BindingTable();
    for (const BindingRow& row : table) {
        // These four conversions depend on the unit system. A new one that does must be added
        // here, or its rows will be expected to report -1.
        const bool converted = row.conversion == Conversion::Length || row.conversion == Conversion::Speed ||
                               row.conversion == Conversion::AngularSpeed || row.conversion == Conversion::FourthAxisSpeed;
        const FilledUnit unit = dialog->FilledUnitOf(dialog->Control(row.name));
        // The laser rows are left to the pages; the rotary and tangential rows
        // are filled only while their technology is on.
        const bool skipped = QSet<QString>{"vFocusZHoehe", "vLasergeschwindigkeit", "RADurchmesser", "TanH"}.contains(row.name);
        // Skipped rows are checked in neither branch, while a row without unit conversion must
        // report -1.
        if (converted && !skipped) {
            EXPECT_EQ(unit.unitSystem, 1) << row.name;
        } else if (!converted) {
            EXPECT_EQ(unit.unitSystem, -1) << row.name;
        }
    }
}

TEST_F(PagesDlgTest, FillingCorrectsTheRecordsTheRulesName)
{
    // An absent tangential knife unchecks its technology and switches it off.
    Set("MCT", 0);
    Set("UT", 1);
    dialog->FillParamDialog();
    EXPECT_FALSE(Checked("cbTechnologieTangential"));
    EXPECT_EQ(Value("UT"), 0);
    // The correction goes to the stored value only; the working value keeps the 1 set for use.
    EXPECT_EQ(Working("UT"), 1);

    // Multiple zero points force the first choice.
    Set("USEMULTIPLE0", 1);
    // NP 3 is overruled while multiple zero points are in use: the box goes to index 1, is locked,
    // and the record is rewritten to match.
    Set("NP", 3);
    dialog->FillParamDialog();
    EXPECT_EQ(Index("nullpunkt"), 1);
    EXPECT_FALSE(dialog->Control("nullpunkt")->isEnabled());
    EXPECT_EQ(Value("NP"), 1);
}

TEST_F(PagesDlgTest, TheLanguageIndexIsClampedToTheLastLanguage)
{
    // A combo box can only take index 2 once it has three entries, so the lists are filled before
    // the sheet.
    dialog->FillParamComboLists();
    Set("TX", 7);
    // Filling one sheet clamps 7 to 2 in the box and in the working value but leaves the stored
    // value alone. Only the whole fill below writes the 2 back to the record.
    dialog->SetParam(dialog->Control("TSSonst"));
    EXPECT_EQ(Index("texte"), 2);
    EXPECT_EQ(Working("TX"), 2);
    EXPECT_EQ(Value("TX"), 7);
    dialog->FillParamDialog();
    EXPECT_EQ(Value("TX"), 2);
}

TEST_F(PagesDlgTest, TheKeypadPanelFollowsTheStoredSetting)
{
    struct Case {
        bool stored;
        int32_t value;
        int32_t expected;
    };
    // A stored 5 becomes 1, so the setting counts as on or off; with nothing stored it is off.
    for (const Case c : {Case{true, 5, 1}, Case{true, 0, 0}, Case{false, 0, 0}}) {
        SCOPED_TRACE(c.value);
        // A new home for each round keeps a value written in one round from being found in the
        // last, which stores none.
        TestHome fresh;
        if (c.stored)
            RegistryWrite(116, c.value);
        // The record starts as the opposite of what is expected, so the fill has to change it for
        // the check to pass.
        Set("TASTPANEL", 1 - c.expected);
        dialog->FillParamDialog();
        EXPECT_EQ(Value("TASTPANEL"), c.expected);
        EXPECT_EQ(Checked("cbTastaturPanel"), c.expected == 1);
    }
}

TEST_F(PagesDlgTest, TheWholeFillMakesTheStoredZeroPointCurrentAndCaptionsItsButton)
{
    ProtocolStart(home.file("KORVANT.PRO"), "1.0");
    QString caption;
    // Only the zero point button's caption is kept. The lambda refers to the local `caption`, so
    // it must not be called after this test body; the fixture replaces mainWindow in TearDown.
    TheParamDialog().mainWindow.setItemCaption = [&](const char* name, const QString& text) {
        if (QLatin1String(name) == QLatin1String("bMultipleZero"))
            caption = text;
    };
    Set("USEMULTIPLE0", 1);
    // Zero points count from 0 at G54, so 4 is G58.
    Set("NULLC", 4);
    dialog->FillParamDialog();
    // The log has to be written out before the file is read below.
    ProtocolFlush();
    QFile log(home.file("KORVANT.PRO"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(log.readAll());
    EXPECT_TRUE(text.contains("(Nullpunkt-Button G58)"));
    EXPECT_TRUE(text.contains("(Setze neuen Nullpunkt G58)"));
    // The button's entry must precede the last setting of the zero point. Searching from the end
    // allows for an earlier setting entry in the log.
    EXPECT_LT(text.indexOf("(Nullpunkt-Button G58)"), text.lastIndexOf("(Setze neuen Nullpunkt G58)"));
    EXPECT_EQ(caption, "G58");
    EXPECT_FALSE(dialog->Control("nullx")->isEnabled());
}

TEST_F(PagesDlgTest, TheMachineSheetFillDerivesTheRotaryAxisMode)
{
    struct Case {
        int32_t u3, mc3;
        bool mode;
    };
    // The mode needs both records, U3 and MC3. Starting with the true case makes the next one show
    // that the mode is also cleared, and ending on false matters because neither fixture class
    // resets it.
    for (const Case c : {Case{1, 1, true}, Case{0, 1, false}, Case{1, 0, false}}) {
        Set("U3", c.u3);
        Set("MC3", c.mc3);
        dialog->SetParam(dialog->Control("TSMaschine"));
        EXPECT_EQ(TheManual().rotaryAxisMode, c.mode) << c.u3 << c.mc3;
    }
}

TEST_F(PagesDlgTest, TangentialToolChoiceByControllerFamily)
{
    // Switched on here because Prepare turned it off, and before the sheet is filled.
    TheMachineState().techTangentialOn = true;
    Set("MCT", 1);
    Set("UT", 1);
    Set("SCHNENA2", 2);
    TheMachineState().controllerFamily = 2;
    // With controller family 2 the stored choice 2 is not shown: CBT2alle is checked and all three
    // buttons are locked. With family 0 the same record checks CBT2gerade and the buttons are
    // free.
    dialog->SetParam(dialog->Control("TSKoord"));
    EXPECT_TRUE(Checked("CBT2alle"));
    for (const char* name : {"CBT2alle", "CBT2gerade", "CBT2ungerade"})
        EXPECT_FALSE(dialog->Control(name)->isEnabled()) << name;
    TheMachineState().controllerFamily = 0;
    dialog->SetParam(dialog->Control("TSKoord"));
    EXPECT_TRUE(Checked("CBT2gerade"));
    for (const char* name : {"CBT2alle", "CBT2gerade", "CBT2ungerade"})
        EXPECT_TRUE(dialog->Control(name)->isEnabled()) << name;
    TheMachineState().controllerFamily = 0;
}

TEST_F(PagesDlgTest, ADisabledMonitoringBoxStaysUnchecked)
{
    Set("WZ", 1);
    Set("WZO", 1);
    // Both records ask for monitoring, but only the first setting is disabled, so the second box
    // shows that the rule does not spread.
    TheMachineSettings().SetEnabled(Setting::WaitForZ, false);
    dialog->FillParamDialog();
    EXPECT_FALSE(Checked("wartenaufz"));
    EXPECT_TRUE(Checked("wartenaufzoben"));
    // The model follows the box, so the link reads what the dialog shows.
    EXPECT_FALSE(TheMachineSettings().On(Setting::WaitForZ));
    EXPECT_TRUE(TheMachineSettings().On(Setting::WaitForZUp));
}

} // namespace

namespace {

// The active-function button's request opens the technology sheet on the
// first technology in use; digitizing has no page, so it keeps the page.
TEST_F(PagesDlgTest, AnOpeningOnTheTechnologySheetStartsFromTheFirstTechnologyInUse)
{
    struct Case {
        const char* what;
        std::function<void(PagesDlgTest&)> setup;
        int startPageBefore;
        int startPageAfter;
        const char* sheet;
    };
    // The first technology in use decides the page: dosing gives 15 even with laser on as well.
    // With none in use the remembered page stays, and 33 and 35 lead to their own sheets.
    // Digitizing is set through its check box and leaves page 16 as it was.
    const Case cases[] = {
        {"tangential", [](PagesDlgTest& t) { t.Set("MCT", 1); t.Set("UT", 1); }, 33, 14, "TSTechnologieTangential"},
        {"dosing before laser",
         [](PagesDlgTest& t) { t.Set("MCD", 1); t.Set("UD", 1); t.Set("MCL", 1); t.Set("UL", 1); }, 33, 15,
         "TSTechnologieDosieren"},
        {"none, remembered 35", [](PagesDlgTest&) {}, 35, 35, "TSTechnologieLaser"},
        {"none, remembered 33", [](PagesDlgTest&) {}, 33, 33, "TSTechnologieNutzen"},
        {"digitizing only",
         [](PagesDlgTest& t) { SetAndFire::SetChecked(t.dialog->Find<QAbstractButton>("cbTechnologieDigitalisieren"), true); },
         16, 16, "TSTechnologiePlasma"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetParamTable();
        dialog = std::make_unique<TPagesDlg>();
        c.setup(*this);
        dialog->FillParamDialog();
        TheParamDialog().startPage = c.startPageBefore;
        bool requested = true;
        // Answers true once and false afterwards, so `requested` turning false proves that the
        // opening asked. It refers to a local of this round, and the next round installs its own.
        TheParamDialog().mainWindow.takeOpenOnTechnologyPage = [&] { return std::exchange(requested, false); };
        dialog->FormShow();
        EXPECT_FALSE(requested) << "the request is taken";
        EXPECT_EQ(TheParamDialog().startPage, c.startPageAfter);
        EXPECT_EQ(dialog->ParamFenster->currentWidget()->objectName(), "TSTechnologie");
        // Two levels are checked: the outer tab must be the technology sheet, and the inner tab
        // the page chosen within it.
        EXPECT_EQ(dialog->Find<QTabWidget>("PCTechnologie")->currentWidget()->objectName(), c.sheet);
        dialog->FormHide();
    }
    // The start page is shared state that the fixture's TearDown does not touch, so the test sets
    // it to 33 itself.
    TheParamDialog().startPage = 33;
}

// The page restore by the remembered number, with each group's fallback.
TEST_F(PagesDlgTest, AnOpeningRestoresTheRememberedSheetOfItsPage)
{
    struct Case {
        const char* top;
        int page;
        const char* pageControl;
        const char* sheet;
    };
    const Case cases[] = {
        {"TSWerk", 5, "PCWerkzeuge", "TSWerkzeugMasse"},
        {"TSWerk", 18, "PCWerkzeuge", "TSWerkzeugAktivierung"},
        {"TSSonst", 11, "PCSonstige", "TSSonstigeJobausfuehrung"},
        {"TSSonst", 3, "PCSonstige", "TSSonstigeAnzeige"},
        {"TSMaschine", 37, "PCMaschine", "TSAbtastPlatte"},
        {"TSMaschine", 21, "PCMaschine", "TSMaschineAchse4"},
        {"TSMaschine", 9, "PCMaschine", "TSMaschinenAnzeige"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.top) + " " + std::to_string(c.page));
        // The outer sheet is selected beforehand because the opening keeps it and uses the page
        // number only for the inner tab. No technology request is installed here, so nothing
        // redirects it.
        dialog->ParamFenster->setCurrentWidget(dialog->Control(c.top));
        TheParamDialog().startPage = c.page;
        dialog->FormShow();
        EXPECT_EQ(dialog->ParamFenster->currentWidget()->objectName(), c.top);
        EXPECT_EQ(dialog->Find<QTabWidget>(c.pageControl)->currentWidget()->objectName(), c.sheet);
        // The same dialog serves all rounds, so it is hidden before the next opening.
        dialog->FormHide();
    }
    TheParamDialog().startPage = 33;
}

} // namespace
