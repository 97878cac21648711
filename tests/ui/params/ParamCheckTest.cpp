// Leaving a control of the parameter dialog takes its value into the working
// copy it is bound to: the exact inverse of the fill, with the takers' limits.
#include <QAbstractButton>
#include <QPushButton>
#include <QTest>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QFile>
#include "core/ParamChangeLog.h"
#include <cstring>
#include <gtest/gtest.h>

#include "DialogFixture.h"
#include "TestHome.h"
#include "components/ColorBut.h"
#include "components/VarEdit.h"
#include "core/ControllerFlags.h"
#include "core/KeyState.h"
#include "core/MachineSettings.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "core/Texts.h"
#include "files/KeypadKeys.h"
#include "core/UnitConvert.h"
#include "core/CommandRequest.h"
#include "link/CommandQueue.h"
#include <limits>
#include "link/ControllerIdentity.h"
#include "link/MachineStatus.h"
#include "files/ParamFiles.h"
#include "core/Settings.h"

namespace {

// Fixture for what happens when a control is left. A test writes committed values into ParamTable,
// lets FillParamDialog show them, puts text or a selection into a control and calls CheckParam
// directly, so no focus change is needed. It then compares the record's working copy, or its
// committed value for the few controls that act at once.
class ParamCheckTest : public ParamDialogTest {
public:
    void Prepare() override
    {
        TheTexts().lastLanguageIndex = 2;
        std::memset(TheParamFiles().toolNames, 0, sizeof TheParamFiles().toolNames);
    }
    // The tests change globals that outlive the fixture: the tool names, the handwheel flag and
    // the protocol, which several tests start on a file in home. They are put back here so the
    // next test does not inherit them.
    void TearDown() override
    {
        ParamDialogTest::TearDown();
        std::memset(TheParamFiles().toolNames, 0, sizeof TheParamFiles().toolNames);
        TheTexts().lastLanguageIndex = -1;
        TheKeyState().handwheelPresent = false;
        ProtocolStart(QString(), QString());
    }
    // The index goes into ParamTable unchecked, so the key has to exist in the table.
    static ParamEntry& Rec(const char* key) { return ParamTable[FindParamIndex(key)]; }
    // Writes the committed value only. A test that needs a different working copy sets it through
    // Rec after the fill.
    void Set(const char* key, int32_t value) { Rec(key).value = value; }
    TVarEdit* Edit(const char* name) const { return dialog->Find<TVarEdit>(name); }
    // The operator types `text` into the edit and leaves it.
    void TypeAndLeave(const char* name, const QString& text)
    {
        Edit(name)->setText(text);
        dialog->CheckParam(Edit(name));
    }
    // Formats the number with the edit's own count of decimals, so the text has the shape the edit
    // itself shows. Digits beyond that count are rounded away before the edit is left.
    void TypeAndLeave(const char* name, double value)
    {
        TVarEdit* e = Edit(name);
        e->setText(QString::number(value, 'f', e->NachKommaStellen()));
        dialog->CheckParam(e);
    }
};

// Two values on the display grid of every unit system for each edit, inside
// the record's range and such that no dependent limit binds.
struct GridValues {
    // The round trip fills the dialog with the first value and then types the text of the second,
    // so the two should differ for the typing to prove anything.
    int32_t first, second;
};

// Records whose limits depend on each other are picked by key first, then the unit conversion
// decides, and last the record's own range. The order matters: a key pair such as that of ABMX has
// to win over the general Length pair.
GridValues ValuesFor(const BindingRow& row, int record)
{
    const char* key = ParamTable[record].key;
    auto is = [&](std::initializer_list<const char*> keys) {
        for (const char* k : keys)
            if (!std::strcmp(k, key))
                return true;
        return false;
    };
    // In thousandths of a millimetre these are 254 and 508 mm, exactly 10 and 20 inches, so
    // rounding to the display loses nothing in either unit. The minimum pair below, 0 and 2540
    // (0.1 inch), stays far under them whichever of the two values each record holds at the
    // moment.
    if (is({"ABMX", "ABMY", "ABMZ"}))
        return {254000, 508000};
    if (is({"ABNX", "ABNY", "ABNZ"}))
        return {0, 2540};
    if (is({"GMX", "GMY", "GMZ"}))
        return {150000, 200000};
    if (is({"AZX", "AZY", "AZZ", "X4AZ"}))
        return {1, 2};
    if (is({"ANX", "ANY", "ANZ", "X4AN"}))
        return {5000, 10000};
    if (is({"MINDREH"}))
        return {1, 2};
    if (is({"DREH"}))
        return {1000, 2000};
    // Together with 98 and 99 for the maximum, this leaves the power range open from 2 to 98 at
    // its narrowest, so the minimum and maximum do not push against each other while the edits are
    // changed one by one.
    if (is({"LASERMINPWM"}))
        return {1, 2};
    if (is({"LASERMAXPWM"}))
        return {98, 99};
    // Stored in hundredths: 29 is shown as 0.29, a number that has no exact binary form and so
    // exposes a conversion that cuts off instead of rounding.
    if (is({"WTAST"}))
        return {29, 1500};
    // 25400 and 50800 are 1 and 2 inches, or 25.4 and 50.8 mm, so both unit systems can show them
    // without a rest.
    switch (row.conversion) {
    case Conversion::Length: return {25400, 50800};
    case Conversion::Speed:
    case Conversion::FourthAxisSpeed: return {50000, 100000};
    case Conversion::Thousandths: return {2000, 3000};
    default: break;
    }
    const ParamEntry& e = ParamTable[record];
    // Small whole numbers do where the range holds both. Otherwise the values lie at one and two
    // thirds of the range: limits of 10 and 40 would give 20 and 30.
    if (e.minValue <= 3 && e.maxValue >= 7)
        return {3, 7};
    const int32_t third = (e.maxValue - e.minValue) / 3;
    return {e.minValue + third, e.minValue + 2 * third};
}

// For these three edits the round trip accepts a stored value one above the typed one.
bool AxisMaxSpeed(const char* name)
{
    return !std::strcmp(name, "gmaxx") || !std::strcmp(name, "gmaxy") || !std::strcmp(name, "gmaxz");
}

// Edits whose leaving takes nothing, or that the round trip cannot reach.
bool OutsideRoundTrip(const BindingRow& row)
{
    // The two edits the whole fill leaves alone, and the one without action.
    // vKantenReduktion is read by the apply itself. White and grey keep
    // their order against each other through the grey bars, which the grid
    // values here do not respect; the grey-level tests cover them.
    for (const char* name : {"vLeistungPilotLaser", "vFocusZHoehe", "vLasergeschwindigkeit", "vKantenReduktion",
                             "vWeiss", "vGrau"})
        if (!std::strcmp(row.name, name))
            return true;
    // Other control classes are left out because the round trip reads and types through Edit,
    // which looks for a TVarEdit.
    return row.cls != ControlClass::VarEdit;
}

// Tool rows count their entries from 1 and the bank is added as an offset of 0, 10 or 20. Entry 3
// in bank 10 therefore lies at index + 12. Other sources have a single record and ignore the bank.
int RecordOf(const BindingRow& row, int bank)
{
    return row.source == SourceKind::ToolParam ? row.index + bank + row.entry - 1 : row.index;
}

struct RoundTripCase {
    int einh;
    int x4prog;
    int bank;
};

// Fills the dialog with the second values just to collect their texts, fills it again with the
// first values, then types the collected texts. The expected input thus comes from the fill
// itself, and no second formatter is needed in the test. This is repeated for each combination of
// unit system, fourth axis kind and bank.
TEST_F(ParamCheckTest, EveryEditGivesBackWhatItShowsInEveryUnitSystemKindAndBank)
{
    const std::vector<BindingRow>& table = BindingTable();
    const int kinds[] = {0, 3};  // a linear and a rotary fourth axis
    int tested = 0;
    LinkMachineStatus().techRotaryOn = true;
    TheMachineState().techTangentialOn = true;
    for (int einh = 0; einh <= 2; ++einh)
        for (int x4prog : kinds)
            for (int bank : {0, 10, 20}) {
                SCOPED_TRACE(testing::Message() << "EINH " << einh << " X4PROG " << x4prog << " bank " << bank);
                // Resets the whole table first, so values written for an earlier bank or unit do
                // not linger. EINH, X4PROG, MCT and ToolBank have to be set before the fill, since
                // they decide what it shows and for which tool.
                auto setAll = [&](bool second) {
                    ResetParamTable();
                    Set("EINH", einh);
                    Set("X4PROG", x4prog);
                    Set("MCT", 1);  // the tangential edits are filled only with the option
                    for (const BindingRow& row : table)
                        if (!OutsideRoundTrip(row)) {
                            const GridValues v = ValuesFor(row, RecordOf(row, bank));
                            ParamTable[RecordOf(row, bank)].value = second ? v.second : v.first;
                        }
                    dialog->ToolBank = bank;
                    dialog->FillParamDialog();
                };
                // What each edit shows for the second value.
                setAll(true);
                std::vector<QString> secondText(table.size());
                for (size_t i = 0; i < table.size(); ++i)
                    if (!OutsideRoundTrip(table[i]))
                        secondText[i] = Edit(table[i].name)->text();
                // Back to the first values, so that typing the second text is a real change and
                // not a confirmation of what is already there.
                setAll(false);
                // The rows are taken in table order without a new fill in between. Each edit
                // therefore meets working copies that already hold the second value for earlier
                // rows and the first value for later ones, and the pairs of ValuesFor have to fit
                // in that mixture.
                for (size_t i = 0; i < table.size(); ++i) {
                    const BindingRow& row = table[i];
                    if (OutsideRoundTrip(row))
                        continue;
                    const int record = RecordOf(row, bank);
                    const GridValues v = ValuesFor(row, record);
                    // Left untouched: nothing changes.
                    const int32_t before = ParamTable[record].working;
                    dialog->CheckParam(Edit(row.name));
                    EXPECT_EQ(ParamTable[record].working, before) << row.name << " left untouched";
                    // The second pass types the same text over a record that already holds the
                    // result, which would show a value that drifts a little with each
                    // confirmation.
                    for (int pass = 0; pass < 2; ++pass) {
                        TypeAndLeave(row.name, secondText[i]);
                        const int32_t stored = ParamTable[record].working;
                        // The stored speed may be one higher than the typed one; the exit rules
                        // below show it with 10.00 stored as 10001.
                        if (AxisMaxSpeed(row.name))
                            EXPECT_TRUE(stored == v.second || stored == v.second + 1) << row.name << " stored " << stored;
                        else
                            EXPECT_EQ(stored, v.second) << row.name << " pass " << pass << " text " << secondText[i].toStdString();
                    }
                    ++tested;
                }
            }
    // 18 is 3 unit systems times 2 axis kinds times 3 banks. The bound of more than 4500 edits
    // makes the test fail if the binding table shrinks or the filter starts to drop rows, instead
    // of passing with little tested.
    EXPECT_GT(tested, 18 * 250);
    // TearDown does not reset these two options, so the test does it itself.
    LinkMachineStatus().techRotaryOn = false;
    TheMachineState().techTangentialOn = false;
}

// Two rules in one: an edit that was not changed is not read back from its rounded text, and a
// typed text counts in the unit the edit was filled with, not in the one committed since.
TEST_F(ParamCheckTest, LeavingAnUntouchedEditKeepsItsValueAfterTheUnitChanged)
{
    Set("EINH", 2);
    Set("NX", 1250);  // 0.0492 inch, shown as 0.05
    dialog->FillParamDialog();
    Rec("EINH").value = 0;  // applied meanwhile; the edit still shows inches
    dialog->CheckParam(Edit("minx"));
    // Reading the text 0.05 back as inches would give 1270, and as millimetres 50. Only keeping
    // the record untouched leaves 1250.
    EXPECT_EQ(Rec("NX").working, 1250);
    // Typed in the unit it shows: inches.
    TypeAndLeave("minx", 1.0);
    // 1.0 inch is 25400; taken in the newly committed unit it would have been 1000.
    EXPECT_EQ(Rec("NX").working, 25400);
    EXPECT_EQ(dialog->FilledUnitOf(Edit("minx")).unitSystem, 2);
}

// One row runs in this order: commit `before`, fill, overwrite the working copies in `working`,
// type `typed` into `name` and leave it, then expect `stored` in the working copy of `key`.
struct ExitCase {
    const char* name;
    const char* typed;
    int einh;
    std::vector<std::pair<const char*, int32_t>> before;  // committed values
    std::vector<std::pair<const char*, int32_t>> working;  // working copies set after the fill
    const char* key;
    int32_t stored;
};

TEST_F(ParamCheckTest, ExitRulesAsATable)
{
    // The two range limits come from the table, so the clamping cases hold even if a record's
    // range is changed there.
    const int32_t kreisMax = ParamTable[FindParamIndex("KR")].maxValue;
    const int32_t gmxMin = ParamTable[FindParamIndex("GMX")].minValue;
    // The area rows show which copy a limit is read from. For abmaxx, 5 mm against a working
    // minimum of 20000 gives 21000, a gap of 1000; for abminx, 400 mm against a working maximum of
    // 200000 gives 199000. But maxx stops at the committed 300000 although the working copy
    // already says 600000. In the last row 0.29 * 100 is slightly below 29 in a double, so cutting
    // off would store 28.
    const std::vector<ExitCase> cases = {
        {"parkx", "1.25", 0, {}, {}, "PX", 1250},
        {"parkx", "-1.25", 0, {}, {}, "PX", -1250},
        {"parkx", "-1.249", 0, {}, {}, "PX", -1249},
        {"parkx", "1.00", 2, {}, {}, "PX", 25400},
        {"gmaxx", "10.00", 0, {{"AZX", 1}, {"ANX", 1000}}, {}, "GMX", 10001},
        {"gmaxx", "0", 0, {}, {}, "GMX", gmxMin},
        {"kreis", "9999999", 0, {}, {}, "KR", kreisMax},
        {"abmaxx", "5", 0, {{"ABMX", 300000}}, {{"ABNX", 20000}}, "ABMX", 21000},
        {"abminx", "400", 0, {{"ABMX", 300000}}, {{"ABMX", 200000}}, "ABNX", 199000},
        {"maxx", "500", 0, {{"ABMX", 300000}, {"MX", 100000}}, {{"ABMX", 600000}}, "MX", 300000},
        {"vWinkel", "0.29", 0, {}, {}, "WTAST", 29},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.typed);
        ResetParamTable();
        Set("EINH", c.einh);
        for (auto [key, value] : c.before)
            Set(key, value);
        dialog->FillParamDialog();
        // Set after the fill so that working and committed copies differ; otherwise a limit read
        // from the wrong one would go unnoticed.
        for (auto [key, value] : c.working)
            Rec(key).working = value;
        TypeAndLeave(c.name, QString::fromLatin1(c.typed));
        EXPECT_EQ(Rec(c.key).working, c.stored);
        // Confirmed a second time, the value does not creep.
        TypeAndLeave(c.name, Edit(c.name)->text());
        EXPECT_EQ(Rec(c.key).working, c.stored);
    }
}

// Raising the minimum moves the maximum by the same amount, so the span stays: 10000 + 300000
// gives 310000, although the committed table limit is 305000.
TEST_F(ParamCheckTest, TheAreaMinimumCarriesItsMaximumAlongEvenBeyondTheTable)
{
    Set("NX", 0);
    Set("MX", 300000);
    Set("ABMX", 305000);
    dialog->FillParamDialog();
    TypeAndLeave("minx", 10.0);
    EXPECT_EQ(Rec("NX").working, 10000);
    EXPECT_EQ(Rec("MX").working, 310000);
    // The dialog rewrites the other edit as well; without that, maxx would go on showing 300 while
    // its record says 310.
    EXPECT_DOUBLE_EQ(Edit("maxx")->GetErgebnis().toDouble(), 310.0);
    // maxx now shows what the dialog wrote: leaving it keeps 310 mm.
    dialog->CheckParam(Edit("maxx"));
    // A maximum typed by the operator is cut to the committed ABMX, as the exit rules show. Here
    // the text is the dialog's own, so the 305000 limit is not applied.
    EXPECT_EQ(Rec("MX").working, 310000);
}

// With bank 10 the first tool row means the eleventh tool, so WT11 changes and WT1 does not. WLENX
// exists once and is reached the same way in any bank.
TEST_F(ParamCheckTest, ToolRowsAddressTheBankWhileTheSingleRecordsStay)
{
    dialog->ToolBank = 10;
    dialog->FillParamDialog();
    TypeAndLeave("wtief1", 2.5);
    EXPECT_EQ(Rec("WT11").working, 2500);
    EXPECT_EQ(Rec("WT1").working, Rec("WT1").value);
    TypeAndLeave("wlenx", 3.0);
    EXPECT_EQ(Rec("WLENX").working, 3000);

    auto* name = dialog->Find<QLineEdit>("wbez1");
    // Clears the change flag so that a set flag further down can only come from the name taken
    // here.
    ChangeSettings().Changed(false);
    name->setText(QStringLiteral("A name of 25 characters.."));
    dialog->CheckParam(name);
    // 19 characters are kept. The comparison for a change is made on that shortened name too, as
    // the next step shows with a text that differs only behind them.
    EXPECT_STREQ(TheParamFiles().toolNames[10], "A name of 25 charac");
    EXPECT_STREQ(TheParamFiles().toolNames[0], "");
    EXPECT_EQ(ParamsChanged(), 1);
    // The same first 19 characters change nothing.
    ChangeSettings().Changed(false);
    name->setText(QStringLiteral("A name of 25 charac-different tail"));
    dialog->CheckParam(name);
    EXPECT_EQ(ParamsChanged(), 0);
}

// The second entry after the first stores 180, so this combo box gives an angle and not its index.
// A combo box without a selection has index -1, which must not reach the record.
TEST_F(ParamCheckTest, CombosStoreTheirSelectionAndNothingWithoutOne)
{
    dialog->FillParamDialog();
    auto* rotation = dialog->Find<QComboBox>("drehen");
    ASSERT_GE(rotation->count(), 3);
    rotation->setCurrentIndex(2);
    dialog->CheckParam(rotation);
    EXPECT_EQ(Rec("NCDREHEN").working, 180);

    auto* direction = dialog->Find<QComboBox>("richtx");
    // A working value of 1 is set by hand so that both a stored -1 and a reset to 0 would be
    // noticed.
    Rec("FX").working = 1;
    direction->setCurrentIndex(-1);
    dialog->CheckParam(direction);
    EXPECT_EQ(Rec("FX").working, 1);

    // A click on the compact panel's inversion box takes it at once; leaving
    // the combo box later takes the combo box's index.
    auto* invert = dialog->Find<QAbstractButton>("P2CBInvertX");
    invert->click();
    EXPECT_EQ(Rec("FX").working, invert->isChecked() ? 1 : 0);
    // Index 0 can be selected only if the list has an entry; in an empty combo box the index would
    // stay -1 and nothing would be taken.
    if (direction->count() > 0) {
        direction->setCurrentIndex(0);
        dialog->CheckParam(direction);
        EXPECT_EQ(Rec("FX").working, 0);
    }
}

TEST_F(ParamCheckTest, BoundControlsWithoutActionAndForeignSendersTakeNothing)
{
    Set("LASERPILPWM", 10);
    dialog->FillParamDialog();
    // Its text goes into the working copy as it changes (the apply commits
    // that); leaving it takes nothing more.
    Edit("vLeistungPilotLaser")->blockSignals(true);
    // Signals are blocked because setText would otherwise pass 999 on through the text change, and
    // the test could not tell that from CheckParam taking it.
    TypeAndLeave("vLeistungPilotLaser", 999);
    Edit("vLeistungPilotLaser")->blockSignals(false);
    EXPECT_EQ(Rec("LASERPILPWM").working, 10);
    QObject stranger;
    // Neither a plain QObject nor the dialog itself is a bound control. CheckParam has to cope
    // with both as senders; there is no result to compare, the calls just have to return.
    dialog->CheckParam(&stranger);
    dialog->CheckParam(dialog.get());
    auto* link = dialog->Find<QComboBox>("cbx4progLink");
    link->setCurrentIndex(link->count() > 1 ? 1 : -1);
    // Read after the selection was changed, so the comparison covers only what CheckParam does.
    const int32_t before = Rec("X4PROG").working;
    dialog->CheckParam(link);
    EXPECT_EQ(Rec("X4PROG").working, before);
}

// Choosing a model opens a form, choosing another replaces it, and index 0 drops it. The main
// window is replaced by two callbacks that count, and the protocol file shows what was logged.
TEST_F(ParamCheckTest, TheHandwheelModelReplacesOrDropsTheForm)
{
    ProtocolStart(home.file("KORVANT.PRO"), QStringLiteral("test"));
    // Flushes first, since lines still held in memory would be missing from the file that is read.
    auto texts = [&] {
        ProtocolFlush();
        return ProtocolLogTexts(home.file("KORVANT.PRO")).filter(QStringLiteral("HidForm"));
    };
    // `forms` is the number open now, `opened` the number of openings so far. From model 2 to
    // model 1 the first stays at 1 while the second goes to 2, which proves that the old form was
    // dropped before the new one came.
    int forms = 0, opened = 0;
    TheParamDialog().mainWindow.openHandwheelForm = [&] { ++forms; ++opened; };
    // The result tells the dialog whether there was a form to drop. The last check of the test
    // relies on it: with none open, no close line is logged.
    TheParamDialog().mainWindow.dropHandwheelForm = [&] {
        if (!forms)
            return false;
        --forms;
        return true;
    };
    Set("HANDRAD", 1);
    dialog->FillParamDialog();
    auto* combo = dialog->Find<QComboBox>("CBHandrad");
    ASSERT_GE(combo->count(), 3);
    struct Step {
        int index;
        int forms, opened;
        bool present;
        const char* log;
    };
    const Step steps[] = {
        {2, 1, 1, true, "(Parameter open HidForm)"},
        {1, 1, 2, true, "(Parameter open HidForm)"},
        {0, 0, 2, false, "(Parameter close HidForm)"},
    };
    for (const Step& s : steps) {
        const qsizetype before = texts().size();
        combo->setCurrentIndex(s.index);
        // QComboBox emits activated only for a choice by the user, not for setCurrentIndex, so the
        // signal is sent by hand. This also tests the dialog's connection instead of calling
        // CheckParam directly.
        emit combo->activated(s.index);
        EXPECT_EQ(Rec("HANDRAD").working, s.index);
        EXPECT_EQ(forms, s.forms);
        EXPECT_EQ(opened, s.opened);
        EXPECT_EQ(TheKeyState().handwheelPresent, s.present);
        const QStringList lines = texts().mid(before);
        // Exactly one new line per step: replacing a form logs the opening but not the drop before
        // it. The assertion stops here because lines[0] is read next.
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0], QString::fromLatin1(s.log));
    }
    // Nothing to drop: nothing happens.
    combo->setCurrentIndex(0);
    const qsizetype before = texts().size();
    dialog->CheckParam(combo);
    EXPECT_EQ(texts().size(), before);
}

TEST_F(ParamCheckTest, AUsbKeypadTypeLoadsItsDefaultKeys)
{
    Set("USBKEYPAD", 3);
    dialog->FillParamDialog();
    auto* combo = dialog->Find<QComboBox>("USBKeypad");
    ASSERT_GE(combo->count(), 5);
    // Zeroed codes make it visible whether a selection loaded anything. Type 2 leaves the
    // backspace code at 0, type 4 fills in its defaults.
    std::fill(std::begin(TheKeypadKeys().codes), std::end(TheKeypadKeys().codes), 0u);
    combo->setCurrentIndex(2);
    dialog->CheckParam(combo);
    EXPECT_EQ(TheKeypadKeys().codes[KEYPAD_BACKSPACE], 0u);
    combo->setCurrentIndex(4);
    dialog->CheckParam(combo);
    EXPECT_EQ(TheKeypadKeys().codes[KEYPAD_BACKSPACE], 114u);
    EXPECT_EQ(TheKeypadKeys().codes[KEYPAD_ENTER], 27u);
}

// Leaving a grey edit writes the committed value as well as the working copy, and moves the slider
// that belongs to it. The sliders run the other way round: a level of 10 stands at 100 - 10 = 90.
TEST_F(ParamCheckTest, GreyLevelsStayInsideThePowerRange)
{
    Set("LASERMINPWM", 0);
    Set("LASERMAXPWM", 100);
    Set("LASERB0", 0);
    Set("LASERB50", 50);
    Set("LASERB100", 95);
    dialog->FillParamDialog();
    int blackHandler = 0;
    auto* black = dialog->Find<QSlider>("tbSchwarz");
    // Counts slider changes that arrive while TrackBarSync is off. The dialog raises the flag when
    // it moves a slider itself, so a count of 0 shows that its own update was not mistaken for the
    // operator's.
    QObject::connect(black, &QSlider::valueChanged, [&] {
        if (!dialog->TrackBarSync)
            ++blackHandler;
    });
    // Only the working minimum is raised; the committed one stays 0. The typed 5 ends at 10, so
    // the limit is taken from the working copy.
    Rec("LASERMINPWM").working = 10;
    TypeAndLeave("vGrau", 5);
    EXPECT_EQ(Rec("LASERB50").value, 10);
    EXPECT_EQ(Rec("LASERB50").working, 10);
    EXPECT_EQ(Edit("vGrau")->GetErgebnis().toInt(), 10);
    EXPECT_EQ(dialog->Find<QSlider>("tbGrau")->value(), 90);

    // Lowering the maximum to 80 pulls the black level down from 95 with it, in record, edit and
    // slider.
    TypeAndLeave("vGraustufenMax", 80);
    EXPECT_EQ(Rec("LASERB100").value, 80);
    EXPECT_EQ(Rec("LASERB100").working, 80);
    EXPECT_EQ(Edit("vSchwarz")->GetErgebnis().toInt(), 80);
    EXPECT_EQ(black->value(), 20);
    EXPECT_EQ(blackHandler, 0);
    EXPECT_FALSE(dialog->TrackBarSync);
}

// The diameter does not wait for the apply: both copies change when the edit is left, and the
// controller setup is flagged as changed. The flag is cleared after the fill so that only the
// leaving can have set it.
TEST_F(ParamCheckTest, TheRotaryDiameterActsAtOnce)
{
    Set("RARAD", 50000);
    dialog->FillParamDialog();
    ChangeSettings().ControllerSetup(false);
    TypeAndLeave("RADurchmesser", 60.0);
    EXPECT_EQ(Rec("RARAD").value, 60000);
    EXPECT_EQ(Rec("RARAD").working, 60000);
    EXPECT_TRUE(ControllerSetupChanged());
    ChangeSettings().ControllerSetup(false);
}

} // namespace

namespace {

// The third button in bank 10 belongs to WF13, and WF3 has to stay as it was. A colour is packed
// with red in the lowest byte, then green, then blue: (1, 2, 3) becomes 1 + 512 + 196608 = 197121.
TEST_F(ParamCheckTest, ColourButtonsWriteTheToolOfTheBankAndACancelKeepsAnEarlierChange)
{
    dialog->ToolBank = 10;
    dialog->FillParamDialog();
    auto* button = dialog->Find<TColorBut>("wfarb3");
    QColor offered;
    bool accept = true;
    // Stands in for the colour dialog: it notes the colour offered, and its result says whether
    // the operator accepted.
    dialog->ChooseColour = [&](QColor& colour) {
        offered = colour;
        if (accept)
            colour = QColor(1, 2, 3);
        return accept;
    };
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(offered, QColor(Rec("WF13").value & 0xFF, (Rec("WF13").value >> 8) & 0xFF, (Rec("WF13").value >> 16) & 0xFF));
    EXPECT_EQ(Rec("WF13").working, 1 | (2 << 8) | (3 << 16));
    EXPECT_EQ(Rec("WF3").working, Rec("WF3").value);
    EXPECT_EQ(button->Color(), QColor(1, 2, 3));
    accept = false;
    QTest::mouseClick(button, Qt::LeftButton);
    // The second click offers the colour just chosen, although it is not committed yet. Cancelling
    // then keeps that colour and does not fall back to the committed one.
    EXPECT_EQ(offered, QColor(1, 2, 3));
    EXPECT_EQ(Rec("WF13").working, 1 | (2 << 8) | (3 << 16));
    EXPECT_EQ(button->Color(), QColor(1, 2, 3));
}

struct MilliCase {
    int32_t value;
    int einh;
    const char* text;
};

TEST_F(ParamCheckTest, MilliValuesAreFormattedInTheCommittedUnit)
{
    // Positive numbers get a blank where the minus sign would stand. 1500 in inches is 1500 /
    // 25400 = 0.059. The smallest 32-bit number is included because its positive counterpart does
    // not fit in 32 bits, so a plain negation would overflow.
    const MilliCase cases[] = {
        {1500, 0, " 1.500"},
        {1500, 2, " 0.059"},
        {std::numeric_limits<int32_t>::min(), 0, "-2147483.648"},
        {-25400, 2, "-1.000"},
    };
    for (const MilliCase& c : cases) {
        Set("EINH", c.einh);
        Rec("EINH").working = 0;  // a unit chosen in the dialog but not applied does not count
        EXPECT_EQ(FormatMilliValue(c.value).toStdString(), c.text);
    }
}

TEST_F(ParamCheckTest, StoringAllParametersMarksEveryRecordAndQueuesTheWrite)
{
    ProtocolStart(home.file("KORVANT.PRO"), QStringLiteral("test"));
    // Starts from an empty queue, so a write command found later can only come from the click. The
    // send flags are cleared for the same reason.
    ControllerCommands().Reset();
    // The table ends at the first entry with a null key; the loops here depend on that end mark.
    for (int i = 0; ParamTable[i].key; ++i)
        ParamTable[i].sendFlag = 0;
    QTest::mouseClick(dialog->Find<QPushButton>("storenow"), Qt::LeftButton);
    int marked = 0, records = 0;
    for (int i = 0; ParamTable[i].key; ++i, ++records)
        marked += ParamTable[i].sendFlag;
    // The sum equals the number of records only if each flag is exactly 1, provided flags are 0 or
    // 1.
    EXPECT_EQ(marked, records);
    EXPECT_EQ(records, 999);
    // The command may already have been started or may still wait its turn; either is accepted.
    EXPECT_TRUE(ControllerCommands().Running() == CMD_WRITE_PARAMETERS ||
                ControllerCommands().IsWaiting(CMD_WRITE_PARAMETERS));
    // The write command has to go before the load button is tested, or the check that no write is
    // waiting would see the old one.
    ControllerCommands().Reset();
    for (int i = 0; ParamTable[i].key; ++i)
        ParamTable[i].sendFlag = 0;
    // Loading asks the controller for its stored values and marks nothing.
    QTest::mouseClick(dialog->Find<QPushButton>("loadnow"), Qt::LeftButton);
    EXPECT_TRUE(ControllerCommands().Running() == CMD_READ_SPECIAL_PARAMETERS ||
                ControllerCommands().IsWaiting(CMD_READ_SPECIAL_PARAMETERS));
    EXPECT_FALSE(ControllerCommands().IsWaiting(CMD_WRITE_PARAMETERS));
    for (int i = 0; ParamTable[i].key; ++i)
        EXPECT_EQ(ParamTable[i].sendFlag, 0) << ParamTable[i].key;
    ControllerCommands().Reset();
    ProtocolFlush();
    const QStringList lines = ProtocolLogTexts(home.file("KORVANT.PRO"));
    EXPECT_EQ(lines.filter(QStringLiteral("Store parameters at controller")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("Load parameters from controller")).size(), 1);
}

// The box writes the committed value with the click itself, without leaving the control or
// applying the dialog. The fill beforehand brings the box to off, so the first click gives 1 and
// the second 0.
TEST_F(ParamCheckTest, TheControllerStorageSwitchActsOnTheCurrentValue)
{
    Set("PCC", 0);
    dialog->FillParamDialog();
    auto* box = dialog->Find<QAbstractButton>("paramcc");
    box->click();
    EXPECT_EQ(Rec("PCC").value, 1);
    box->click();
    EXPECT_EQ(Rec("PCC").value, 0);
}

} // namespace

namespace {

// The texts are loaded twice on purpose: a list that was appended to instead of rebuilt would hold
// twice the number of languages.
TEST_F(ParamCheckTest, TheCompactPanelTextsListEachLanguageOnce)
{
    ShippedTexts texts;
    const int languages = GetLanguageCount();
    dialog->LoadParamDialogTexts();
    dialog->LoadParamDialogTexts();
    auto* list = dialog->Find<QComboBox>("P2Texte");
    ASSERT_EQ(list->count(), languages);
    for (int i = 0; i < languages; ++i)
        EXPECT_EQ(list->itemText(i), QString::fromLatin1(TheTexts().languageNames[i]));
    EXPECT_EQ(dialog->windowTitle(), GetText(4, 0));
    EXPECT_EQ(dialog->Find<QAbstractButton>("BitBtn4")->text(), GetText(3, 7));
    auto* ends = dialog->Find<QComboBox>("P2Startend");
    ASSERT_EQ(ends->count(), 4);
    EXPECT_EQ(ends->itemText(3), GetText(4, 265));
    EXPECT_EQ(dialog->Find<QComboBox>("P2Nullpunkt")->itemText(5), GetText(4, 304));
}

// Two clicks but a single protocol line: the second finds no file and does nothing, not even log.
TEST_F(ParamCheckTest, DeletingTheOperatingLogRemovesAnExistingFileOnly)
{
    ProtocolStart(home.file("KORVANT.PRO"), QStringLiteral("test"));
    QFile log(OperatingLogPath());
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("line\n");
    // Closed before the click, since Windows refuses to delete a file that is open in the usual
    // way.
    log.close();
    auto* clear = dialog->Find<QPushButton>("logfiledelete");
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(OperatingLogPath()));
    QTest::mouseClick(clear, Qt::LeftButton);  // nothing to delete
    EXPECT_FALSE(QFile::exists(OperatingLogPath()));
    ProtocolFlush();
    EXPECT_EQ(ProtocolLogTexts(home.file("KORVANT.PRO")).filter(QStringLiteral("Delete log file")).size(), 1);
}

} // namespace

namespace {

// Ties a check box to the model field it shows and to the record from which the fill sets that
// field.
struct LiveCase {
    const char* box;
    Setting setting;
    const char* key;  // the record the fill shows, or null
};

// What other windows read of the dialog is a model field: the box shows it
// and the operator's click changes it, dialog open or closed.
TEST_F(ParamCheckTest, LiveSettingsAreModelFieldsBoundToTheirBoxes)
{
    const LiveCase cases[] = {
        {"cbDefiniereGrenzen", Setting::DefineLimits, "AD"},
        {"cbGrafikBeschleunigungInactive", Setting::NoGraphicsAcceleration, "GRAFACC"},
        {"cbUseMultipleZeroPoints", Setting::MultipleZeroPoints, "USEMULTIPLE0"},
        {"cbKamera", Setting::Camera, "USECAMG"},
        {"cbLaser", Setting::MeasuringLaser, "USEMESSG"},
        {"cbBeendenMitSicherheitsAbfrage", Setting::CloseConfirm, "CLOSECONFIRM"},
        {"cbParameterImmerSpeichern", Setting::CloseAndSave, "CLOSEANDSAVE"},
    };
    // Each setting is followed in three directions: from the record through the fill into the
    // field, from the field to the box without a fill, and from the operator's click back into the
    // field. The click turns the setting off because SetOn has just turned it on.
    for (const LiveCase& c : cases) {
        SCOPED_TRACE(c.box);
        auto* box = dialog->Find<QAbstractButton>(c.box);
        ASSERT_NE(box, nullptr);
        if (c.key) {
            Set(c.key, 1);
            dialog->FillParamDialog();
            EXPECT_TRUE(TheMachineSettings().On(c.setting));
            Set(c.key, 0);
            dialog->FillParamDialog();
            EXPECT_FALSE(TheMachineSettings().On(c.setting));
        }
        TheMachineSettings().SetOn(c.setting, true);
        EXPECT_TRUE(box->isChecked());
        box->click();
        EXPECT_FALSE(TheMachineSettings().On(c.setting));
    }
}

} // namespace
