// What the parameter dialog's signal page changes reaches a scripted
// controller at the next parameter synchronisation.
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>

#include "SequencerFixture.h"
#include "SignalTexts.h"
#include "ui/params/PagesDlg.h"
#include "link/MachineStatus.h"

// Changes signal assignments through the dialog's signal page, runs a parameter synchronisation
// and looks at the records the scripted controller received. SetUp marks the parameters as already
// sent, so that later records come from the test's own changes. Assign works the page as an
// operator would, Rebuild takes over the port address, and Sync returns the lines of one run. The
// tests synchronise once to settle the starting state, then make the change they check and
// synchronise again.
class SignalPageSyncTest : public SequencerTest {
protected:
    void SetUp() override
    {
        SequencerTest::SetUp();
        TheConnectionStatus().linkOffline = false;
        TheMachineState().controllerFamily = 0;
        LinkMachineStatus().controllerUsb = 0;
        LinkMachineStatus().controllerFirmwareVersion = 18063;
        TheSignalTables().lpt1Address = TheSignalTables().lpt2Address = TheSignalTables().oldLpt1Address = TheSignalTables().oldLpt2Address = 0;
        TheTexts().lastLanguageIndex = 2;
        for (int i = 0; i < PARAM_COUNT; ++i) {
            // With value and last sent value equal and the flag cleared, the parameter has no
            // difference left to send.
            ParamTable[i].lastSent = ParamTable[i].value;
            ParamTable[i].sendFlag = 0;
        }
        // Leaves out the text of signal 5. The dialog is built after this, so its lists are made
        // with that gap.
        InstallSignalTexts({5});
        dialog = std::make_unique<TPagesDlg>();
        UseScript(fake);
    }
    void TearDown() override
    {
        // The dialog goes first, while the texts and signal tables it works with are still in
        // place.
        dialog.reset();
        RemoveSignalTexts();
        ClearSignalTables();
        TheTexts().lastLanguageIndex = -1;
        TheMachineState().controllerFamily = 0;
        SequencerTest::TearDown();
    }
    // Selects the signal's row, picks the pin by its text and presses the button for that side.
    // The pin list must already hold the entry, which is why the tests call Rebuild first; an
    // unknown text would give index -1 and clear the selection.
    void Assign(bool input, int row, const char* entry)
    {
        dialog->Find<QTableWidget>(input ? "VLEEingang" : "VLEAusgang")->setCurrentCell(row, 0);
        auto* combo = dialog->Find<QComboBox>(input ? "cbeingang" : "cbausgang");
        combo->setCurrentIndex(combo->findText(QString::fromLatin1(entry)));
        if (input)
            dialog->Button47Click();
        else
            dialog->Button45Click();
    }
    QStringList Sync()
    {
        // The sent lines and the scan position are reset together, so that the result holds this
        // synchronisation alone.
        script->sent.clear();
        scanned = 0;
        EXPECT_TRUE(RunRequest(CMD_PARAMETER_SYNC));
        return Sent();
    }
    // Leaving the address edit is what makes the dialog take over the address and renew its pin
    // lists.
    void Rebuild() { dialog->LPT1EditExit(dialog.get()); }

    FakeController fake;
    std::unique_ptr<TPagesDlg> dialog;
};

TEST_F(SignalPageSyncTest, AnAddressChangeSendsTheMovedSignals)
{
    TheMachineState().controllerFamily = 3;
    ParamTable[P_LPT1PORT].value = 0x378;
    // One above the base address 0x378. When the base moves to 0x3BC, the signal must keep that
    // distance and land on 0x3BD, which is 957 in the record.
    TheSignalTables().inputs[10].port = 0x379;
    TheSignalTables().inputs[10].bit = 6;
    dialog->Find<QLineEdit>("LPT1Edit")->setText(QStringLiteral("0378"));
    Rebuild();
    Sync();
    dialog->Find<QLineEdit>("LPT1Edit")->setText(QStringLiteral("03BC"));
    Rebuild();
    EXPECT_TRUE(Sync().contains(QStringLiteral("#I%1,957,6,0").arg(TestInputSignal(10))));
}

TEST_F(SignalPageSyncTest, AnOutputPinTakenOverSendsBothRecordsAndTheSignalsAfterAMissingText)
{
    Rebuild();
    Assign(false, 7, "LPT1 Pin1");
    Sync();
    // The same pin, now inverted, goes to output 2. Output 7 loses it and must be sent as 0,0,0.
    Assign(false, 2, "LPT1 Pin1 inv");
    Assign(true, 6, "LPT1 Pin12");  // after the input whose text is missing
    const QStringList sent = Sync();
    EXPECT_TRUE(sent.contains(QStringLiteral("#Q%1,0,0,0").arg(TestOutputSignal(7)))) << sent.join(' ').toStdString();
    // The pin sits at 0x378 + 2 = 890, bit 0. The input on pin 12 sits at 0x378 + 1 = 889, bit 5.
    EXPECT_TRUE(sent.contains(QStringLiteral("#Q%1,890,0,0").arg(TestOutputSignal(2))));
    EXPECT_TRUE(sent.contains(QStringLiteral("#I%1,889,5,0").arg(TestInputSignal(6))));
    // The signal without a text must not go out as a record for signal number 0.
    EXPECT_FALSE(sent.contains(QStringLiteral("#I0,0,0,0")));
}

TEST_F(SignalPageSyncTest, AConfirmedConfigurationChangeGoesOutWithTheClearedRecords)
{
    // Value and last sent value are set together, so the starting configuration itself isn't seen
    // as a change.
    ParamTable[P_EAKARTE].value = ParamTable[P_EAKARTE].lastSent = 4;
    Rebuild();
    Assign(true, 8, "EA25 Pin14");
    // Sends the assignment first, so that clearing it later differs from what the controller was
    // last told.
    Sync();
    // Queues the answer that confirms the message box, since the mouse-down below asks before it
    // changes the configuration.
    boxes.answers = {1};
    dialog->RBCPUMouseDown(dialog->Control("RBCPU"));
    const QStringList sent = Sync();
    EXPECT_TRUE(sent.contains(QStringLiteral("#C42,0"))) << sent.join(' ').toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("#I%1,0,0,0").arg(TestInputSignal(8))));
}
