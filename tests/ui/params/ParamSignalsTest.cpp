// The signal page: rows from the signal texts, the pin lists by layout, the
// port addresses, the pin assignment and the I/O configuration.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "PagesDlg.h"
#include "SignalTexts.h"
#include "TestHome.h"
#include "core/ConnectionStatus.h"
#include "core/MachineStatusView.h"
#include "core/ControllerFlags.h"
#include "core/MachineSettings.h"
#include "core/MachineState.h"
#include "core/OperatorSeam.h"
#include "core/PinLayouts.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/SignalTables.h"
#include "link/ControllerIdentity.h"
#include "sequences/special/Sonder.h"
#include "sequences/special/SonderViews.h"
#include "link/MachineStatus.h"
#include "core/Settings.h"

namespace {

// The signal tables, parameters, machine state and link status are reached through global
// accessors and outlive a test, so the fixture sets them before each test and clears most of them
// again afterwards. Tests set records or edit fields, let the dialog rebuild, then compare the
// lists, the stored records and the changed flags.
class ParamSignalsTest : public HomeTest {
public:
    void SetUp() override
    {
        ResetParamTable();
        TheMachineSettings().Reset();
        ClearSignalTables();
        TheTexts().lastLanguageIndex = 2;
        TheMachineState().controllerFamily = 0;
        LinkMachineStatus().controllerUsb = 0;
        LinkMachineStatus().controllerSerial = 0;
        LinkMachineStatus().controllerFirmwareVersion = 18063;
        // Current and remembered addresses are both cleared, so the first rebuild of a test is not
        // measured against ports another test left behind.
        TheSignalTables().lpt1Address = TheSignalTables().lpt2Address = TheSignalTables().oldLpt1Address = TheSignalTables().oldLpt2Address = 0;
        ChangeSettings().ControllerSetup(false);
        LinkMachineStatus().drivesNotReady = false;
        TheParamDialog().mainWindow = {};
        ResetProgramModes();
        InstallSignalTexts();
        // The dialog comes last, when the texts and state it works on are in place.
        dialog = std::make_unique<TPagesDlg>();
    }
    void TearDown() override
    {
        // The dialog goes first, so it is never alive while its texts and tables are being taken
        // away.
        dialog.reset();
        RemoveSignalTexts();
        ClearSignalTables();
        TheMachineSettings().Reset();
        ResetParamTable();
        TheTexts().lastLanguageIndex = -1;
        TheMachineState().controllerFamily = 0;
        LinkMachineStatus().controllerUsb = 0;
        LinkMachineStatus().controllerSerial = 0;
        ChangeSettings().ControllerSetup(false);
        LinkMachineStatus().drivesNotReady = false;
    }

    QTableWidget* List(const char* name) const { return dialog->Find<QTableWidget>(name); }
    QComboBox* Combo(const char* name) const { return dialog->Find<QComboBox>(name); }
    // Gives the whole row as "text=pin", while In and Out read just the pin column of one list.
    QString Row(const char* list, int row) const { return dialog->SignalRowText(list, row); }
    QString In(int row) const { return List("VLEEingang")->item(row, 1)->text(); }
    QString Out(int row) const { return List("VLEAusgang")->item(row, 1)->text(); }
    bool Checked(const char* name) const { return dialog->Find<QAbstractButton>(name)->isChecked(); }
    bool Enabled(const char* name) const { return dialog->Control(name)->isEnabled(); }
    void SetEdits(const char* lpt1, const char* lpt2)
    {
        dialog->Find<QLineEdit>("LPT1Edit")->setText(QString::fromLatin1(lpt1));
        dialog->Find<QLineEdit>("LPT2Edit")->setText(QString::fromLatin1(lpt2));
    }
    // Runs the same path as leaving the LPT1 field, with the dialog itself as sender, so no
    // particular control is handed on to the exit check.
    void Rebuild() { dialog->LPT1EditExit(dialog.get()); }
    // Writes the record behind the dialog's back. The changed flag and the list position stay as
    // they were, and the row shows the pin only after a rebuild.
    static void Pin(EZSignalTyp& s, int32_t port, int32_t bit, int32_t inverted)
    {
        s.port = port;
        s.bit = bit;
        s.inverted = inverted;
    }
    // Chooses the entry with `text` for data row `row` and presses the
    // side's button.
    void Assign(bool input, int row, const char* text)
    {
        // The row is selected before the entry, so a combo box that follows the current row cannot
        // overwrite the choice made below.
        List(input ? "VLEEingang" : "VLEAusgang")->setCurrentCell(row, 0);
        QComboBox* combo = Combo(input ? "cbeingang" : "cbausgang");
        const int entry = combo->findText(QString::fromLatin1(text));
        // A fatal assertion leaves only this helper: the button is not pressed, but the calling
        // test runs on.
        ASSERT_GE(entry, 0) << text;
        combo->setCurrentIndex(entry);
        QTest::mouseClick(dialog->Find<QPushButton>(input ? "Button47" : "Button45"), Qt::LeftButton);
    }

    std::unique_ptr<TPagesDlg> dialog;
};

} // namespace

TEST_F(ParamSignalsTest, TheRowsFollowTheTextsAndARebuildGivesTheSame)
{
    // The second pass shows that a rebuild replaces the rows; appended rows would give 146 inputs
    // instead of 73.
    for (int pass = 0; pass < 2; ++pass) {
        dialog->CBEinAusAlleClick();
        ASSERT_EQ(List("VLEEingang")->rowCount(), 73);
        ASSERT_EQ(List("VLEAusgang")->rowCount(), 45);
        EXPECT_EQ(Row("VLEEingang", 0), "I100 Eingang 0=n/a");
        EXPECT_EQ(Row("VLEAusgang", 44), "Q45 Ausgang 44=n/a");
        for (int k = 0; k < 73; ++k)
            EXPECT_EQ(TheSignalTables().inputs[k].number, TestInputSignal(k));
        for (int j = 0; j < 45; ++j)
            EXPECT_EQ(TheSignalTables().outputs[j].number, TestOutputSignal(j));
        // The record behind the last text keeps number 0, so the measured length stops at 73
        // inputs and 45 outputs.
        EXPECT_EQ(TheSignalTables().inputs[73].number, 0);
        EXPECT_EQ(TheSignalTables().outputs[45].number, 0);
        EXPECT_EQ(SignalTableLength(TheSignalTables().inputs), 73);
        EXPECT_EQ(SignalTableLength(TheSignalTables().outputs), 45);
        EXPECT_STREQ(TheSignalTables().inputs[23].name, "I221 Eingang 23");
    }
    EXPECT_EQ(dialog->Find<QLabel>("lTasterText")->text(), "I221 Eingang 23=n/a");
}

TEST_F(ParamSignalsTest, AMissingTextGivesAReplacementRowButDoesNotEndTheTable)
{
    // The text indices run through the inputs first and then the outputs, so 5 is input 5 and 100
    // is output 100 - 73 = 27.
    InstallSignalTexts({5, 100});
    dialog->CBEinAusAlleClick();
    EXPECT_EQ(Row("VLEEingang", 5), "I - Line 9,5 No Text=n/a");
    EXPECT_EQ(Row("VLEAusgang", 100 - 73), "Q - Line 9,100 No Text=n/a");
    // The replacement text exists only in the row. The record keeps an empty name and number 0, so
    // a zero number in the middle must not be taken for the end of the table.
    EXPECT_STREQ(TheSignalTables().inputs[5].name, "");
    EXPECT_EQ(TheSignalTables().inputs[5].number, 0);
    EXPECT_EQ(TheSignalTables().inputs[6].number, TestInputSignal(6));
    EXPECT_EQ(SignalTableLength(TheSignalTables().inputs), 73) << "the signals after the gap stay in every walk";
    EXPECT_EQ(SignalTableLength(TheSignalTables().outputs), 45);
}

TEST_F(ParamSignalsTest, ARebuildKeepsEveryRecordsPinAndClearsItsChangedFlag)
{
    // Bit and inversion vary with the index so that a record copied to the wrong place is noticed:
    // record 9 must come back with bit 1 and inversion 1.
    for (int k = 0; k < 73; ++k) {
        Pin(TheSignalTables().inputs[k], 0x379, k % 8, k % 2);
        TheSignalTables().inputs[k].changed = 1;
    }
    Pin(TheSignalTables().outputs[4], 0x37A, 2, 0);
    dialog->CBEinAusAlleClick();
    for (int k = 0; k < 73; ++k) {
        EXPECT_EQ(TheSignalTables().inputs[k].port, 0x379);
        EXPECT_EQ(TheSignalTables().inputs[k].bit, k % 8);
        EXPECT_EQ(TheSignalTables().inputs[k].inverted, k % 2);
        EXPECT_EQ(TheSignalTables().inputs[k].changed, 0);
    }
    EXPECT_EQ(TheSignalTables().outputs[4].port, 0x37A);
}

TEST_F(ParamSignalsTest, PaddingPutsOneBlankOnEachSideOfTheFirstEquals)
{
    // Only the first equals sign counts, so "a=b=c" becomes "a = b=c". Without one, both blanks
    // land in front of the text, and even an empty text grows to two blanks.
    const std::pair<const char*, const char*> cases[] = {
        {"I221 Taster=LPT1 Pin1 inv", "I221 Taster = LPT1 Pin1 inv"},
        {"abc", "  abc"},
        {"a=b=c", "a = b=c"},
        {"=x", " = x"},
        {"", "  "},
    };
    for (auto [text, want] : cases)
        EXPECT_EQ(TPagesDlg::PadSignalRowText(QString::fromLatin1(text)), want) << text;
}

TEST_F(ParamSignalsTest, ShowingThePageResetsTheTestTablesAndNamesPage26)
{
    // The values are spoiled again before the second show, which proves that every show resets
    // them and not just the first.
    for (int pass = 0; pass < 2; ++pass) {
        TheSonder().io.outputs[3] = 1;
        TheSonder().io.inputsShown[7] = 0;
        TheSonder().io.clicks[2] = 1;
        TheParamDialog().page = 1;
        dialog->TSMaschineSignalAssistentShow();
        EXPECT_EQ(TheSonder().io.outputs[3], 2);
        EXPECT_EQ(TheSonder().io.inputsShown[7], 3);
        EXPECT_EQ(TheSonder().io.clicks[2], 0);
        EXPECT_EQ(TheParamDialog().page, 26);
    }
}

// One controller setup and the lists it must give. Family 3 and 2 cases work with the address
// fields, family 4 and USB cases with the serial number, and family 0 cases with the configuration
// parameter and the firmware. A null model means no button is checked for that case.
struct ListCase {
    const char* what;
    int32_t family;
    bool usb;
    int32_t serial;
    int32_t eaKarte;
    int32_t firmware;
    const char* lpt1;
    const char* lpt2;
    int inputs, outputs;
    const char* model;  // checked model or configuration button
};

TEST_F(ParamSignalsTest, TheListsFollowTheLayoutAndTheConfiguration)
{
    // The counts include the "n/a" entry. A plain port adds 5 input pins and 4 output pins, each
    // with and without "inv": two ports give 1 + 2 * 10 = 21 inputs and 1 + 2 * 8 = 17 outputs,
    // one port 11 and 9. Family 2 lists a single port although both addresses are set. Serial
    // 50000 is the first with one connector, and 50001 the first that checks RBUSBSC.
    const ListCase cases[] = {
        {"addresses", 3, false, 0, 0, 0, "0378", "0278", 21, 17, nullptr},
        {"addresses, family 2", 2, false, 0, 0, 0, "0378", "0278", 11, 9, nullptr},
        {"connectors 49999", 4, false, 49999, 0, 0, "", "", 21, 17, "RBUSB"},
        {"connectors 50000", 3, true, 50000, 0, 0, "", "", 11, 9, "RBUSB"},
        {"connectors 50001", 4, false, 50001, 0, 0, "", "", 11, 9, "RBUSBSC"},
        {"connectors 90001", 4, false, 90001, 0, 0, "", "", 11, 9, "RBUSB100"},
        {"board", 0, false, 0, 4, 18063, "", "", 43, 25, "RBQB731905"},
        {"second port", 0, false, 0, 5, 18063, "", "", 21, 31, "RBLPT2"},
        {"bidirectional", 0, false, 0, 6, 18063, "", "", 37, 15, "RBLPT2BIDI"},
        {"second port, old firmware", 0, false, 0, 5, 16055, "", "", 11, 9, "RBCPU"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        TheMachineState().controllerFamily = c.family;
        LinkMachineStatus().controllerUsb = c.usb;
        LinkMachineStatus().controllerSerial = c.serial;
        LinkMachineStatus().controllerFirmwareVersion = c.firmware;
        ParamTable[P_EAKARTE].value = c.eaKarte;
        SetEdits(c.lpt1, c.lpt2);
        Rebuild();
        EXPECT_EQ(Combo("cbeingang")->count(), c.inputs);
        EXPECT_EQ(Combo("cbausgang")->count(), c.outputs);
        if (c.model) {
            EXPECT_TRUE(Checked(c.model));
        }
        // These controllers name a pin by connector number, not by port address, so the address
        // field reads "000" and is locked, and the family 0 button is disabled.
        if (c.family == 4 || c.usb) {
            EXPECT_EQ(dialog->Find<QLineEdit>("LPT1Edit")->text(), "000");
            EXPECT_FALSE(Enabled("LPT1Edit"));
            EXPECT_TRUE(Enabled(c.model));
            EXPECT_FALSE(Enabled("RBCPU"));
        }
        if (c.family == 0) {
            // 16056 is the lowest firmware that offers the second port. The last case, with 16055,
            // falls back to configuration 0 and its 11 and 9 entries.
            EXPECT_EQ(Enabled("RBLPT2"), c.firmware >= 16056);
            EXPECT_TRUE(Enabled("RBQB731905"));
        }
    }
    // Checks what the last case left behind: the rebuild itself put the parameter back from 5 to
    // 0.
    EXPECT_EQ(Param(P_EAKARTE), 0) << "the second port needs newer firmware";
}

TEST_F(ParamSignalsTest, EachRowShowsItsPinOrTheMarkerAndNothingOutsideTheList)
{
    TheMachineState().controllerFamily = 3;
    // The input register lies at the port address plus 1, the output control register at plus 2.
    // Pins 1 and 11 are inverted by the port hardware, so the text reverses the flag: bit 7 with
    // flag 0 shows as "Pin11 inv", and bit 0 with flag 1 as plain "Pin1".
    Pin(TheSignalTables().inputs[0], 0x379, 6, 0);
    Pin(TheSignalTables().inputs[1], 0x279, 7, 0);
    Pin(TheSignalTables().inputs[2], 0x3BD, 6, 0);  // no entry of this layout
    Pin(TheSignalTables().outputs[0], 0x27A, 0, 1);
    SetEdits("0378", "0278");
    Rebuild();
    EXPECT_EQ(In(0), "LPT1 Pin10");
    EXPECT_EQ(In(1), "LPT2 Pin11 inv");
    EXPECT_EQ(In(2), TPagesDlg::kUnknownPin);
    EXPECT_EQ(Out(0), "LPT2 Pin1");
    EXPECT_EQ(In(3), "n/a");
    // Makes the row with the unlisted pin current, because the rebuild sets the combo box from the
    // current row.
    List("VLEEingang")->setCurrentCell(2, 0);
    Rebuild();
    EXPECT_EQ(Combo("cbeingang")->currentIndex(), -1) << "the marker selects nothing";

    // Connector 2 on a board with one connector: its position lies beyond the list.
    TheMachineState().controllerFamily = 4;
    LinkMachineStatus().controllerSerial = 50000;
    // For family 4 the port field holds the connector number, here 2, instead of an address.
    Pin(TheSignalTables().inputs[2], 2, 6, 0);
    Rebuild();
    EXPECT_EQ(Combo("cbeingang")->count(), 11);
    // Entry 0 is "n/a" and connector 1 takes 1 to 10, so the first pin of connector 2 would stand
    // at 11, one past the last index of a list of 11.
    EXPECT_EQ(TheSignalTables().inputs[2].position, 11);
    EXPECT_EQ(In(2), TPagesDlg::kUnknownPin);
    EXPECT_EQ(Combo("cbeingang")->currentIndex(), -1);
}

TEST_F(ParamSignalsTest, AnAddressChangeMovesThePinsAndZeroTakesThemAway)
{
    TheMachineState().controllerFamily = 3;
    ParamTable[P_LPT1PORT].value = 0x378;
    ParamTable[P_LPT2PORT].value = 0x278;
    Pin(TheSignalTables().inputs[0], 0x379, 6, 0);
    Pin(TheSignalTables().inputs[1], 0x379, 3, 1);
    Pin(TheSignalTables().outputs[0], 0x37A, 2, 0);
    Pin(TheSignalTables().outputs[1], 0x27A, 1, 1);
    // This first rebuild makes 0378 and 0278 the known addresses, so the next one has something to
    // move the pins from.
    SetEdits("0378", "0278");
    Rebuild();
    // The flags are lowered after the first rebuild, so a 1 found later can only come from the
    // address change.
    for (EZSignalTyp* table : {TheSignalTables().inputs, TheSignalTables().outputs})
        for (int i = 0; i < 2; ++i)
            table[i].changed = 0;
    ChangeSettings().ControllerSetup(false);

    SetEdits("03BC", "0278");
    Rebuild();
    // The new address goes to the parameter's working copy, and the step port field follows it.
    EXPECT_EQ(ParamTable[P_LPT1PORT].working, 0x3BC);
    EXPECT_EQ(dialog->Find<QLineEdit>("stepport")->text(), "03BC");
    // A signal keeps its distance to the port address: 0x379 - 0x378 = 1, so it moves to 0x3BC + 1
    // = 0x3BD, which is 957. The control register at distance 2 likewise becomes 0x3BE.
    EXPECT_EQ(TheSignalTables().inputs[0].port, 957);
    EXPECT_EQ(TheSignalTables().inputs[0].bit, 6);
    EXPECT_EQ(TheSignalTables().inputs[1].port, 0x3BD);
    EXPECT_EQ(TheSignalTables().inputs[1].inverted, 1);
    EXPECT_EQ(TheSignalTables().outputs[0].port, 0x3BE);
    EXPECT_EQ(TheSignalTables().outputs[1].port, 0x27A) << "LPT2 stays";
    EXPECT_EQ(In(0), "LPT1 Pin10");
    EXPECT_EQ(Out(0), "LPT1 Pin16");
    EXPECT_EQ(TheSignalTables().inputs[0].changed, 1);
    EXPECT_EQ(TheSignalTables().outputs[0].changed, 1);
    EXPECT_EQ(TheSignalTables().outputs[1].changed, 0);
    EXPECT_TRUE(ControllerSetupChanged());

    // Address 0 means there is no such port, so its signals lose their pins instead of moving to
    // registers 1 and 2.
    SetEdits("0000", "0278");
    Rebuild();
    EXPECT_EQ(TheSignalTables().inputs[0].port, 0);
    EXPECT_EQ(In(0), "n/a");
    EXPECT_EQ(Out(0), "n/a");
    // The row is found by its register and not by its former list position, which would now name
    // another pin or none.
    EXPECT_EQ(Out(1), "LPT2 Pin14") << "the LPT2 entries move up in the list";
}

TEST_F(ParamSignalsTest, EqualAddressesSwapThePorts)
{
    // Either port given the other's address: the one still showing its own
    // takes the other's old one.
    struct Case {
        const char* what;
        const char* lpt1;
        const char* lpt2;
        const char* changedEdit;
        const char* changedText;
    };
    for (const Case& c : {Case{"LPT2 given LPT1's address", "0378", "0378", "LPT1Edit", "0278"},
                          Case{"LPT1 given LPT2's address", "0278", "0278", "LPT2Edit", "0378"}}) {
        SCOPED_TRACE(c.what);
        // The second case must start without the swapped addresses of the first, or its first
        // rebuild would already count as a change.
        TheSignalTables().lpt1Address = TheSignalTables().lpt2Address = TheSignalTables().oldLpt1Address = TheSignalTables().oldLpt2Address = 0;
        TheMachineState().controllerFamily = 3;
        ParamTable[P_LPT1PORT].value = 0x378;
        ParamTable[P_LPT2PORT].value = 0x278;
        Pin(TheSignalTables().inputs[0], 0x379, 6, 0);
        Pin(TheSignalTables().inputs[1], 0x279, 6, 0);
        Pin(TheSignalTables().outputs[0], 0x37A, 2, 0);
        Pin(TheSignalTables().outputs[1], 0x27A, 1, 0);
        // Both cases begin with different, known addresses. The swap needs these as the old
        // values.
        SetEdits("0378", "0278");
        Rebuild();
        SetEdits(c.lpt1, c.lpt2);
        Rebuild();
        EXPECT_EQ(dialog->Find<QLineEdit>(c.changedEdit)->text(), c.changedText);
        EXPECT_EQ(ParamTable[P_LPT1PORT].working, 0x278);
        EXPECT_EQ(ParamTable[P_LPT2PORT].working, 0x378);
        // LPT1's signals go with the port to its new address, LPT2's to the old
        // LPT1 address.
        EXPECT_EQ(TheSignalTables().inputs[0].port, 0x279);
        EXPECT_EQ(TheSignalTables().inputs[1].port, 0x379);
        EXPECT_EQ(TheSignalTables().outputs[0].port, 0x27A);
        EXPECT_EQ(TheSignalTables().outputs[1].port, 0x37A);
        // The register moved from 0x379 to 0x279, but LPT1 now stands at 0x278, so the operator
        // still reads the same port and pin.
        EXPECT_EQ(In(0), "LPT1 Pin10");
        EXPECT_EQ(In(1), "LPT2 Pin10");
        EXPECT_EQ(TheSignalTables().inputs[0].changed, 1);
        EXPECT_EQ(TheSignalTables().inputs[1].changed, 1);
    }
}

// The rebuild ends by handing its sender to the exit check, once; a rebuild
// asked for from inside it (a control's change reached by the rebuild or the
// hand-over) is the running one and does nothing itself.
TEST_F(ParamSignalsTest, TheRebuildHandsItsSenderToTheExitCheckOnceAndIsNotReentered)
{
    TheMachineState().controllerFamily = 3;
    ParamTable[P_LPT1PORT].value = 0x378;
    ParamTable[P_LPT2PORT].value = 0x278;
    ParamTable[P_HANDRAD].value = 0;
    dialog->FillParamDialog();
    SetEdits("0378", "0278");
    Rebuild();
    int opened = 0;
    // The hook counts how often the exit check opens the handwheel form.
    TheParamDialog().mainWindow.openHandwheelForm = [&] { ++opened; };
    auto* handwheel = Combo("CBHandrad");
    // Setting the index does not leave the control, so the parameter should take the 2 only when
    // the rebuild hands this sender to the exit check.
    handwheel->setCurrentIndex(2);  // chosen, not yet left
    int reentered = 0;
    QString lpt2AfterReentry;
    auto* lpt2 = dialog->Find<QLineEdit>("LPT2Edit");
    // The rebuild writes the step port field while it is still running, so this slot calls in from
    // the middle of it. LPT2 is read right after the nested call to see whether that call finished
    // the swap on its own.
    QObject::connect(dialog->Find<QLineEdit>("stepport"), &QLineEdit::textChanged, dialog.get(), [&] {
        ++reentered;
        dialog->LPT1EditExit(handwheel);
        lpt2AfterReentry = lpt2->text();
    });
    SetEdits("0278", "0278");  // LPT1 given LPT2's address: the ports swap
    dialog->LPT1EditExit(handwheel);
    EXPECT_EQ(reentered, 1);
    // The running rebuild has not yet written LPT2 at this point. A nested call that did the work
    // would already show "0378".
    EXPECT_EQ(lpt2AfterReentry, "0278") << "the re-entered call rebuilt nothing";
    EXPECT_EQ(ParamTable[P_LPT1PORT].working, 0x278);
    EXPECT_EQ(ParamTable[P_LPT2PORT].working, 0x378);
    EXPECT_EQ(lpt2->text(), "0378");
    EXPECT_EQ(ParamTable[P_HANDRAD].working, 2);
    // A second hand-over from the nested call could open the form again, so the count has to stay
    // at one.
    EXPECT_EQ(opened, 1);
    // The hook refers to a local counter and must be gone before the counter is.
    TheParamDialog().mainWindow = {};
}

TEST_F(ParamSignalsTest, AssigningAPinStoresItsRegisterBitAndInversion)
{
    // Each case gives the list entry and the expected port, bit and inversion. Pin 11 is inverted
    // by the hardware, so plain "LPT1 Pin11" stores 889 (0x379), bit 7 and inversion 1. Pin 15 is
    // not, so there "inv" stores 1. Family 4 stores connector 1 or 2 as the port, and "n/a" stores
    // three zeros.
    struct Case {
        const char* what;
        int32_t family;
        bool usb;
        int32_t eaKarte;
        bool input;
        const char* entry;
        PinRef want;
    } cases[] = {
        {"controller input", 0, false, 0, true, "LPT1 Pin11", {889, 7, 1}},
        {"controller output", 0, false, 0, false, "LPT1 Pin16", {890, 2, 0}},
        {"family 4 output", 4, false, 0, false, "LPT1 Pin1", {1, 0, 1}},
        {"family 4 input", 4, false, 0, true, "LPT2 Pin15 inv", {2, 3, 1}},
        {"second port input", 0, false, 5, true, "LPT2 Pin11", {121, 4, 0}},
        {"second port data", 0, false, 5, false, "LPT2 Pin9/14", {0x78, 7, 0}},
        {"n/a", 0, false, 0, true, "n/a", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TheMachineState().controllerFamily = c.family;
        LinkMachineStatus().controllerUsb = c.usb;
        ParamTable[P_EAKARTE].value = c.eaKarte;
        // The lists must match this case's layout before Assign looks up the entry text.
        Rebuild();
        ChangeSettings().ControllerSetup(false);
        Assign(c.input, 3, c.entry);
        const EZSignalTyp& rec = (c.input ? TheSignalTables().inputs : TheSignalTables().outputs)[3];
        // The extra parentheses keep the commas of the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((PinRef{rec.port, rec.bit, rec.inverted}), c.want);
        EXPECT_EQ(rec.changed, 1);
        EXPECT_EQ(c.input ? In(3) : Out(3), c.entry);
        EXPECT_TRUE(ControllerSetupChanged());
    }
}

// Without LPT1 the LPT2 entries come first in the lists; each still stands
// for its LPT2 register.
TEST_F(ParamSignalsTest, AnLpt2EntryWithoutLpt1StoresTheLpt2Register)
{
    TheMachineState().controllerFamily = 3;
    // With LPT1 missing, the LPT2 entries take over the positions from 1 on that LPT1 would
    // otherwise hold.
    SetEdits("0000", "0278");
    Rebuild();
    ASSERT_EQ(Combo("cbeingang")->itemText(1), "LPT2 Pin10");
    Assign(true, 4, "LPT2 Pin10");
    EXPECT_EQ((PinRef{TheSignalTables().inputs[4].port, TheSignalTables().inputs[4].bit, TheSignalTables().inputs[4].inverted}),
              (PinRef{0x279, 6, 0}));
    // Pin 17 is inverted by the hardware, so choosing "inv" stores flag 0.
    Assign(false, 4, "LPT2 Pin17 inv");
    EXPECT_EQ((PinRef{TheSignalTables().outputs[4].port, TheSignalTables().outputs[4].bit, TheSignalTables().outputs[4].inverted}),
              (PinRef{0x27A, 3, 0}));
    // Reads the stored registers back into text. Only a matching pair of conversions returns the
    // entries that were chosen.
    Rebuild();
    EXPECT_EQ(In(4), "LPT2 Pin10");
    EXPECT_EQ(Out(4), "LPT2 Pin17 inv");
}

TEST_F(ParamSignalsTest, AnOutputPinBelongsToOneSignalAnInputPinToMany)
{
    Rebuild();
    Assign(false, 7, "LPT1 Pin1");
    // Lowered here so that the 1 checked below comes from losing the pin, not from the assignment
    // just made.
    TheSignalTables().outputs[7].changed = 0;
    // Another list entry but the same physical pin: ownership goes by port and bit and ignores the
    // inversion, so output 7 has to give it up.
    Assign(false, 2, "LPT1 Pin1 inv");
    EXPECT_EQ(Out(7), "n/a");
    EXPECT_EQ(TheSignalTables().outputs[7].port, 0);
    EXPECT_EQ(TheSignalTables().outputs[7].changed, 1);
    EXPECT_EQ(TheSignalTables().outputs[2].port, 890);
    EXPECT_EQ(TheSignalTables().outputs[2].inverted, 0);
    // Several signals may read the same input, so the second assignment takes nothing from the
    // first.
    Assign(true, 1, "LPT1 Pin10");
    Assign(true, 2, "LPT1 Pin10");
    EXPECT_EQ(In(1), "LPT1 Pin10");
    EXPECT_EQ(TheSignalTables().inputs[1].port, 889);
    EXPECT_EQ(TheSignalTables().inputs[2].port, 889);
}

TEST_F(ParamSignalsTest, UsbOutputsTwentyEightAndTwentyNineTakeSomePinsOnly)
{
    ScriptedOperatorSeam boxes;
    // Declared after the boxes it points to, so it is taken down before they are destroyed.
    ScopedOperatorSeam seam(&boxes);
    TheMachineState().controllerFamily = 4;
    LinkMachineStatus().controllerUsb = 1;
    Rebuild();
    // Output 29 refuses pin 16 with error box 52, and the refusal must leave both the record and
    // the row untouched.
    Assign(false, 29, "LPT1 Pin16");
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].kind, OperatorBoxKind::Error);
    EXPECT_EQ(boxes.asked[0].number, 52);
    EXPECT_EQ(TheSignalTables().outputs[29].port, 0);
    EXPECT_EQ(Out(29), "n/a");
    Assign(false, 29, "LPT1 Pin14 inv");
    // Still one box: pin 14 is accepted for this output without a question, and connector 1 is
    // stored as its port.
    EXPECT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(TheSignalTables().outputs[29].port, 1);
    EXPECT_EQ(dialog->Find<QLabel>("lDrehzahlPWM")->text(), "Q218 Ausgang 29 = LPT1 Pin14 inv");
    // Output 28 has an error box of its own, number 51, and refuses pin 14 even though output 29
    // accepts it.
    Assign(false, 28, "LPT1 Pin14");
    EXPECT_EQ(boxes.asked.back().number, 51);
    EXPECT_EQ(TheSignalTables().outputs[28].port, 0);
}

TEST_F(ParamSignalsTest, TheProbeInputDecidesTheProbePageAndOnlyInput247ClearsDrivesNotReady)
{
    Rebuild();
    // Row 23 carries the probe signal. A pin there sets the link status flag and updates two
    // labels, which show the row text with blanks around the equals sign.
    Assign(true, 23, "LPT1 Pin13");
    EXPECT_TRUE(LinkMachineStatus().hasProbeInput);
    EXPECT_EQ(dialog->Find<QLabel>("lI221Taster")->text(), "I221 Eingang 23 = LPT1 Pin13");
    EXPECT_EQ(dialog->Find<QLabel>("lTasterSignalText")->text(), "I221 Eingang 23 = LPT1 Pin13");
    // Both probe settings are switched on first, so that their boxes can be seen to lose the check
    // when the pin goes.
    TheMachineSettings().SetOn(Setting::Probe, true);
    TheMachineSettings().SetOn(Setting::ProbePlate, true);

    LinkMachineStatus().drivesNotReady = true;
    Assign(true, 23, "n/a");
    auto* pages = dialog->Find<QTabWidget>("PCMaschine");
    EXPECT_FALSE(pages->isTabVisible(pages->indexOf(dialog->Control("TSAbtastPlatte"))));
    EXPECT_FALSE(Checked("CBMTaster"));
    EXPECT_FALSE(Checked("cbAbtastPlatte"));
    EXPECT_FALSE(Enabled("CBMTaster"));
    EXPECT_FALSE(LinkMachineStatus().hasProbeInput);
    EXPECT_TRUE(TheMachineStatus().drivesNotReady) << "the probe input is not the drives' input";
    // Any pin on row 30 ends the state that the probe input left alone. The probe controls stay
    // disabled, since they depend on row 23 only.
    Assign(true, 30, "LPT1 Pin12");
    EXPECT_FALSE(TheMachineStatus().drivesNotReady);
    EXPECT_FALSE(Enabled("CBMTaster")) << "input 23 still has no pin";
}

TEST_F(ParamSignalsTest, ChangingTheConfigurationAsksBeforeItStrandsPins)
{
    ScriptedOperatorSeam boxes;
    ScopedOperatorSeam seam(&boxes);
    ParamTable[P_EAKARTE].value = 4;
    Rebuild();
    dialog->RBCPUMouseDown(dialog->Control("RBQB731905"));
    EXPECT_TRUE(boxes.asked.empty()) << "the configuration in force";

    // This pin exists only in the board's list, so any change to a configuration without the board
    // would leave the signal without a place.
    Assign(true, 5, "EA25 Pin14");
    // In these scripts answer 7 keeps the old configuration and answer 1 goes ahead with the
    // change.
    boxes.answers = {7};
    dialog->RBCPUMouseDown(dialog->Control("RBCPU"));
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].number, 8);
    EXPECT_EQ(Param(P_EAKARTE), 4);
    EXPECT_TRUE(Checked("RBQB731905"));
    EXPECT_EQ(TheSignalTables().inputs[5].port, 0x300);

    // Lowered so that the final check proves the accepted change raises it, not the earlier
    // assignment.
    ChangeSettings().ControllerSetup(false);
    boxes.answers = {1};
    dialog->RBCPUMouseDown(dialog->Control("RBCPU"));
    // An accepted change writes both the value and its working copy, removes the pin from the
    // stranded signal, marks that record changed and cuts the list to 11 entries.
    EXPECT_EQ(Param(P_EAKARTE), 0);
    EXPECT_EQ(ParamTable[P_EAKARTE].working, 0);
    EXPECT_TRUE(Checked("RBCPU"));
    EXPECT_EQ(TheSignalTables().inputs[5].port, 0);
    EXPECT_EQ(TheSignalTables().inputs[5].changed, 1);
    EXPECT_EQ(In(5), "n/a");
    EXPECT_EQ(Combo("cbeingang")->count(), 11);
    EXPECT_TRUE(ControllerSetupChanged());
}

// The operator's press goes through the handler, which alone moves the
// check: a refused change leaves the old button checked after the release.
TEST_F(ParamSignalsTest, APressOnAConfigurationButtonAsksTheHandler)
{
    ScriptedOperatorSeam boxes;
    ScopedOperatorSeam seam(&boxes);
    ParamTable[P_EAKARTE].value = 4;
    Rebuild();
    Assign(true, 5, "EA25 Pin14");
    dialog->show();
    // Used up in order: the mouse press is refused with 7, the key press accepted with 1.
    boxes.answers = {7, 1};
    auto* cpu = dialog->Find<QAbstractButton>("RBCPU");
    QTest::mouseClick(cpu, Qt::LeftButton);
    EXPECT_EQ(boxes.asked.size(), 1u);
    EXPECT_TRUE(Checked("RBQB731905"));
    EXPECT_EQ(Param(P_EAKARTE), 4);
    // The space bar has to take the same way through the handler as the mouse, with its own
    // question.
    QTest::keyClick(cpu, Qt::Key_Space);
    EXPECT_EQ(boxes.asked.size(), 2u);
    EXPECT_TRUE(Checked("RBCPU"));
    EXPECT_EQ(Param(P_EAKARTE), 0);
    dialog->hide();
}

TEST_F(ParamSignalsTest, TheLimitsDependOnWhereTheConfigurationComesFrom)
{
    ScriptedOperatorSeam boxes;
    ScopedOperatorSeam seam(&boxes);
    ParamTable[P_EAKARTE].value = 5;
    Rebuild();
    Assign(false, 1, "LPT2 Pin17");
    // From configuration 5 to 6 the eight data pins, each in two forms, move from the outputs to
    // the inputs: 31 - 16 = 15 and 21 + 16 = 37. Pin 17 is not among them, so its signal stays and
    // nothing is asked.
    dialog->RBCPUMouseDown(dialog->Control("RBLPT2BIDI"));
    EXPECT_TRUE(boxes.asked.empty()) << "a status pin keeps its place";
    EXPECT_EQ(Param(P_EAKARTE), 6);
    EXPECT_EQ(Out(1), "LPT2 Pin17");

    dialog->RBCPUMouseDown(dialog->Control("RBLPT2"));
    // Pin 2 is a data pin and no longer an output in configuration 6, so this change has to ask.
    // The refusal leaves configuration 5 in force.
    Assign(false, 2, "LPT2 Pin2");
    boxes.answers = {7};
    dialog->RBCPUMouseDown(dialog->Control("RBLPT2BIDI"));
    EXPECT_EQ(boxes.asked.size(), 1u) << "a data pin changes its list";

    // Sets the board directly, without the handler's question. Clearing the tables also wipes
    // names and numbers, so the rows are refilled before the rebuild.
    ParamTable[P_EAKARTE].value = 4;
    ClearSignalTables();
    dialog->CBEinAusAlleClick();
    Rebuild();
    // Being within the length of the new list is not enough: the position exists there too, but
    // names a different pin, so the change must ask.
    Assign(false, 2, "EA15 Pin9");
    boxes.answers = {7};
    dialog->RBCPUMouseDown(dialog->Control("RBLPT2"));
    EXPECT_EQ(boxes.asked.size(), 2u) << "position 9 means another pin";
}

// The test window follows the family and the configuration in force; with
// the link down nothing starts.
TEST_F(ParamSignalsTest, TheTestButtonOpensTheWindowOfTheConfigurationInForce)
{
    std::vector<IoTestWindowKind> opened;
    SonderViews views;
    // Records the requested kind and returns no window, so nothing is really shown.
    views.ioTest = [&](IoTestWindowKind kind) {
        opened.push_back(kind);
        return std::unique_ptr<SonderWindow>();
    };
    SetSonderViews(views);
    ParamTable[P_EAKARTE].value = 4;
    Rebuild();
    // With the link down the button must return before it opens a window or leaves the idle mode.
    TheConnectionStatus().linkOffline = true;
    dialog->EATestBtnClick();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);

    TheConnectionStatus().linkOffline = false;
    // The order matters, because the configuration carries over: the first case still has the
    // board, the second presses RBLPT2 and changes it, and the third gets its window from family
    // 3. A null button keeps what is in force.
    struct Case { int32_t family; const char* button; IoTestWindowKind kind; } cases[] = {
        {0, nullptr, IoTestWindowKind::QN}, {0, "RBLPT2", IoTestWindowKind::QN2}, {3, nullptr, IoTestWindowKind::ZT}};
    for (const Case& c : cases) {
        // Opening the window leaves the special function mode set, so each pass goes back to the
        // start and the mode check below belongs to this pass.
        ResetProgramModes();
        TheMachineState().controllerFamily = c.family;
        if (c.button)
            dialog->RBCPUMouseDown(dialog->Control(c.button));
        dialog->EATestBtnClick();
        // Stops here if nothing opened, since back() on an empty vector is undefined.
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(opened.back(), c.kind);
        EXPECT_EQ(TheModes().currentMode, MODE_SPECIAL_FUNCTION);
    }
    ResetProgramModes();
    // The installed view refers to the local vector, so it is replaced before the test returns.
    SetSonderViews({});
    // The fixture's own SetUp and TearDown do not touch this flag, so the test itself leaves the
    // link offline for those that follow.
    TheConnectionStatus().linkOffline = true;
}
