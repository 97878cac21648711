// The signal page with the shipped language texts: every row names its signal
// in the operator's language, and a pin chosen with mouse and keys is kept in
// the signal's record and sent to the controller at the next download.
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "PagesDlg.h"
#include "SequencerFixture.h"
#include "TestHome.h"
#include "core/MachineStatusView.h"
#include "core/PinLayouts.h"
#include "core/Texts.h"
#include "link/MachineStatus.h"

namespace {

// Expected row texts for one language. Each holds the signal's letter and number, a blank and its
// name, as in "I221 Probe", and is compared whole with column 0 of its row.
struct SignalPageCase {
    int language;             // index in the shipped files: 0 German, 1 English
    const char* firstInput;   // row 0 of the inputs
    const char* probeInput;   // row 23, the probe
    const char* firstOutput;  // row 0 of the outputs
};

// Runs the dialog against global tables and status records, so SetUp puts these into a known state
// before the dialog exists and TearDown resets the signal tables, the language and the controller
// family for the next language's run.
class SignalPageTextsTest : public SequencerTest, public ::testing::WithParamInterface<SignalPageCase> {
protected:
    void SetUp() override
    {
        SequencerTest::SetUp();
        texts = std::make_unique<ShippedTexts>();
        SetLanguageIndex(GetParam().language);
        TheConnectionStatus().linkOffline = false;
        TheMachineState().controllerFamily = 4;
        LinkMachineStatus().controllerUsb = 0;
        LinkMachineStatus().controllerSerial = 0;
        LinkMachineStatus().controllerFirmwareVersion = 18063;
        // Every parameter counts as already sent: its last sent value equals its current one and
        // its flag is clear.
        for (int i = 0; i < PARAM_COUNT; ++i) {
            ParamTable[i].lastSent = ParamTable[i].value;
            ParamTable[i].sendFlag = 0;
        }
        // Built only after the texts are loaded and the language is set, because the test reads
        // the rows without switching the language afterwards.
        dialog = std::make_unique<TPagesDlg>();
        dialog->CBEinAusAlleClick();
        dialog->LPT1EditExit(dialog.get());
    }
    void TearDown() override
    {
        // The dialog goes first, while the signal tables and texts it was built on are still in
        // place.
        dialog.reset();
        ClearSignalTables();
        SetLanguageIndex(0);
        texts.reset();
        TheMachineState().controllerFamily = 0;
        SequencerTest::TearDown();
    }
    QTableWidget* List(const char* name) const { return dialog->Find<QTableWidget>(name); }

    FakeController fake;
    std::unique_ptr<ShippedTexts> texts;
    std::unique_ptr<TPagesDlg> dialog;
};

TEST_P(SignalPageTextsTest, EveryRowNamesItsSignalAndAClickedPinIsKeptAndSent)
{
    const SignalPageCase c = GetParam();
    QTableWidget* inputs = List("VLEEingang");
    QTableWidget* outputs = List("VLEAusgang");
    ASSERT_EQ(inputs->rowCount(), 73);
    ASSERT_EQ(outputs->rowCount(), 45);
    for (QTableWidget* list : {inputs, outputs})
        for (int row = 0; row < list->rowCount(); ++row) {
            // Everything after the first blank must be there: "I221 Probe" leaves "Probe", while
            // "I221" alone leaves nothing and fails.
            const QString key = list->item(row, 0)->text();
            EXPECT_FALSE(key.contains("No Text")) << key.toStdString();
            EXPECT_FALSE(key.section(' ', 1).isEmpty()) << "a bare number: " << key.toStdString();
        }
    EXPECT_EQ(inputs->item(0, 0)->text(), QString::fromUtf8(c.firstInput));
    EXPECT_EQ(inputs->item(23, 0)->text(), QString::fromUtf8(c.probeInput));
    EXPECT_EQ(outputs->item(0, 0)->text(), QString::fromUtf8(c.firstOutput));
    // A row's index is also its record's index: row 23 reads I221 and record 23 holds 221.
    EXPECT_EQ(TheSignalTables().inputs[23].number, 221);
    EXPECT_EQ(TheSignalTables().inputs[21].number, 219);
    EXPECT_EQ(TheSignalTables().inputs[30].number, 247);
    EXPECT_EQ(TheSignalTables().outputs[4].number, 242);
    EXPECT_EQ(TheSignalTables().outputs[29].number, 218);
    // The rows end at 72 and 44, so these are the first records past them, and they must be
    // unused.
    EXPECT_EQ(TheSignalTables().inputs[73].number, 0);
    EXPECT_EQ(TheSignalTables().outputs[45].number, 0);

    // The operator opens the page, clicks the probe's row, picks its pin with
    // the arrow keys and presses the button.
    dialog->show();
    QWidget* page = dialog->Control("TSMaschineSignalAssistent");
    // Climbs from the page to the nearest enclosing tab widget and stops there; tab widgets
    // further out are not switched.
    for (QWidget* w = page; w; w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            tabs->setCurrentWidget(page);
            break;
        }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    // The click below uses viewport coordinates, so the row must be scrolled into view first.
    inputs->scrollToItem(inputs->item(23, 0));
    QTest::mouseClick(inputs->viewport(), Qt::LeftButton, {}, inputs->visualItemRect(inputs->item(23, 0)).center());
    ASSERT_EQ(inputs->currentRow(), 23);
    auto* combo = dialog->Find<QComboBox>("cbeingang");
    const int entry = combo->findText("LPT1 Pin15");
    // findText gives -1 for a missing text. Entry 0 is refused too, so at least one Down key is
    // needed.
    ASSERT_GT(entry, 0);
    combo->setFocus();
    // Home starts the count at entry 0, so the number of Down keys equals the wanted index
    // whatever was selected before.
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < entry; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(combo->currentIndex(), entry);
    QTest::mouseClick(dialog->Find<QPushButton>("Button47"), Qt::LeftButton);

    EXPECT_TRUE(inputs->item(23, 1)->text() == "LPT1 Pin15");
    // A reference, so the values read further down are the record's current ones.
    const EZSignalTyp& probe = TheSignalTables().inputs[23];
    EXPECT_EQ(probe.number, 221);
    EXPECT_EQ(probe.port, 1);
    EXPECT_EQ(probe.changed, 1);
    EXPECT_EQ(probe.position, entry);

    UseScript(fake);
    ASSERT_TRUE(RunRequest(CMD_PARAMETER_SYNC));
    // Built from the record itself: number and port are pinned above, giving "#I221,1," and then
    // whatever bit and inversion the record holds.
    const QString line = QStringLiteral("#I221,%1,%2,%3").arg(probe.port).arg(probe.bit).arg(probe.inverted);
    EXPECT_TRUE(Sent().contains(line)) << Sent().join(' ').toStdString();
    // The flag was 1 after the button; the download must clear it.
    EXPECT_EQ(TheSignalTables().inputs[23].changed, 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, SignalPageTextsTest,
                         ::testing::Values(SignalPageCase{0, "I239 Endschalter X-", "I221 Taster", "Q251 Maschine in Bewegung"},
                                           SignalPageCase{1, "I239 Limit switch X-", "I221 Probe", "Q251 Machine moving"}),
                         [](const auto& info) { return info.param.language == 0 ? std::string("German") : std::string("English"); });

} // namespace
