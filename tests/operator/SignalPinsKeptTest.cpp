// A pin the operator gives a signal on the parameter dialog's signal page:
// chosen with mouse and keys, taken with the page's button, the dialog closed
// with OK, the program ended and started again on the same home. The pin is
// in the signal's record, in its row on the page and in the line the
// controller received.
#include <QComboBox>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QTableWidget>

#include "ParamDialogFixture.h"
#include "core/SignalTables.h"
#include "link/ByteRoute.h"

namespace {

class SignalPinsKept : public ParamDialogWindowTest {
protected:
    void SetUp() override
    {
        // A home as the program makes it holds the shipped language files,
        // which every start reads.
        for (const char* file : {"korvant.lng", "korvant.lng2"})
            ASSERT_TRUE(QFile::copy(TestHome::sourceDir() + "/data/" + file, home.file(file))) << file;
        ParamDialogWindowTest::SetUp();
        ParamTable[P_CLOSECONFIRM].value = 0;
        ParamTable[P_CLOSEANDSAVE].value = 0;
    }

    static QTableWidget* List(const char* name) { return TheForms().PagesDlg->Find<QTableWidget>(name); }

    // The page is a tab of the machine sheet: the operator clicks it.
    void ShowSignalPage() { ShowSheetsOf(Named("VLEEingang")); }

    // Clicks a signal's row, opens the pin list with the mouse, walks it
    // with the arrow keys to `pin` and takes it with Return, then presses
    // the page's button under the list.
    void ChoosePin(bool input, int row, const QString& pin)
    {
        QTableWidget* list = List(input ? "VLEEingang" : "VLEAusgang");
        list->scrollToItem(list->item(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row, 0)).center());
        ASSERT_EQ(list->currentRow(), row);
        auto* combo = TheForms().PagesDlg->Find<QComboBox>(input ? "cbeingang" : "cbausgang");
        const int entry = combo->findText(pin);
        ASSERT_GT(entry, 0) << pin.toStdString();
        QTest::mouseClick(combo, Qt::LeftButton);
        QAbstractItemView* popup = combo->view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup->window()));
        const int from = popup->currentIndex().row();
        for (int i = from; i < entry; ++i)
            QTest::keyClick(popup, Qt::Key_Down);
        for (int i = from; i > entry; --i)
            QTest::keyClick(popup, Qt::Key_Up);
        QTest::keyClick(popup, Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_EQ(combo->currentIndex(), entry);
        ClickOn(input ? "Button47" : "Button45");
    }

    // The pin shown in a signal's row.
    static QString RowPin(const char* list, int row) { return List(list)->item(row, 1)->text(); }

    // The error box that says pins taken were not sent.
    static constexpr int kPinsUnsent = 123;
    int UnsentBoxes() const
    {
        int n = 0;
        for (const OperatorRequest& box : boxes.asked)
            n += box.kind == OperatorBoxKind::Error && box.number == kPinsUnsent ? 1 : 0;
        return n;
    }

    // The configuration lines the controller received, as the protocol
    // traces them.
    QStringList ReceivedLines(const QString& start)
    {
        QStringList lines;
        for (const QString& text : ProtocolTexts())
            if (text.startsWith(start))
                lines << text.trimmed();
        return lines;
    }
};

struct PinCase {
    int language;      // 0 German, 1 English: what a fresh home offers
    bool input;
    int row;           // the signal's row on the page
    int32_t number;    // its logical number
    const char* pin;   // the pin list's entry
    int32_t port, bit, inverted;  // what the controller is sent
};

// A controller of family 0 (the full dialog; the built-in engine's own family
// shows the compact panel without this page): the first port's registers.
// The engine keeps such a pin on its connector 1 and reports it so at the
// next start, which the page reads as the same pin.
constexpr int32_t kPortBack = 1;
const PinCase kCases[] = {
    {0, true, 23, 221, "LPT1 Pin10", 0x379, 6, 0},
    {1, true, 23, 221, "LPT1 Pin11 inv", 0x379, 7, 0},
    {0, false, 4, 242, "LPT1 Pin14", 0x37A, 1, 1},
};

TEST_F(SignalPinsKept, APinTakenOnTheSignalPageIsThereAfterARestart)
{
    for (const PinCase& c : kCases) {
        const char* listName = c.input ? "VLEEingang" : "VLEAusgang";
        EZSignalTyp* table = c.input ? TheSignalTables().inputs : TheSignalTables().outputs;
        const QString line = QStringLiteral("%1%2,%3,%4,%5")
                                 .arg(c.input ? "#I" : "#Q")
                                 .arg(c.number)
                                 .arg(c.port)
                                 .arg(c.bit)
                                 .arg(c.inverted);
        SCOPED_TRACE(line.toStdString());
        CreateDialog(c.language);
        WhileOpen(&TKorvant::Maschine1Click, [&] {
            ShowSignalPage();
            ChoosePin(c.input, c.row, QString::fromLatin1(c.pin));
            EXPECT_EQ(RowPin(listName, c.row), QString::fromLatin1(c.pin));
            ClickOn("BitBtn1");
        });
        EXPECT_EQ(table[c.row].number, c.number);
        EXPECT_EQ(table[c.row].port, c.port);
        EXPECT_EQ(UnsentBoxes(), 0) << "a controller took the pin";
        // The operator ends the program at once.
        EndProgram();
        EXPECT_TRUE(ReceivedLines(line).contains(line)) << ReceivedLines(c.input ? "#I" : "#Q").join(' ').toStdString();
        StartAgain([&] {
            ClearSignalTables();
            TheSignalTables().lpt1Address = TheSignalTables().lpt2Address = TheSignalTables().oldLpt1Address = TheSignalTables().oldLpt2Address = 0;
        });
        EXPECT_EQ(table[c.row].number, c.number);
        EXPECT_EQ(table[c.row].port, kPortBack);
        EXPECT_EQ(table[c.row].bit, c.bit);
        EXPECT_EQ(table[c.row].inverted, c.inverted);
        CreateDialog(c.language);
        WhileOpen(&TKorvant::Maschine1Click, [&] {
            ShowSignalPage();
            EXPECT_EQ(RowPin(listName, c.row), QString::fromLatin1(c.pin));
        });
        DropDialog();
    }
}

// With the link down there is no controller to take the pin, and the
// controller's own map replaces it when it connects: OK says so, in the
// operator's language, and the pin stays in force until then.
TEST_F(SignalPinsKept, APinTakenWithNoControllerIsToldAtOK)
{
    struct Case {
        int language;
        const char* start;  // how the box's text begins
    };
    // The link set to a serial device that is not there.
    constexpr int kAbsentPort = 8;
    if (QFile::exists(SerialDeviceName(kAbsentPort)))
        GTEST_SKIP() << SerialDeviceName(kAbsentPort).toStdString() << " exists here";
    ParamTable[P_CC].value = kAbsentPort;
    InitCOMPort(form);
    SetConnectionOffline();  // its error 100 is answered by the script
    const Case cases[] = {{0, "Keine Steuerung"}, {1, "No controller"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        ASSERT_TRUE(TheConnectionStatus().linkOffline);
        // No pin taken: OK has nothing to tell.
        CreateDialog(c.language);
        boxes.asked.clear();
        WhileOpen(&TKorvant::Maschine1Click, [&] { ClickOn("BitBtn1"); });
        RunFor(300);
        EXPECT_EQ(UnsentBoxes(), 0);
        WhileOpen(&TKorvant::Maschine1Click, [&] {
            ShowSignalPage();
            ChoosePin(false, 4, QStringLiteral("LPT1 Pin14"));
            ClickOn("BitBtn1");
        });
        ASSERT_TRUE(RunUntil([&] { return UnsentBoxes() > 0; })) << "the pin went without a word";
        EXPECT_EQ(UnsentBoxes(), 1);
        for (const OperatorRequest& box : boxes.asked) {
            if (box.number == kPinsUnsent) {
                EXPECT_TRUE(box.text.startsWith(QString::fromUtf8(c.start))) << box.text.toStdString();
            }
        }
        const EZSignalTyp& record = TheSignalTables().outputs[4];
        EXPECT_EQ(record.port, 0x37A);
        EXPECT_EQ(record.bit, 1);
        EXPECT_EQ(record.changed, 1) << "kept for a controller to take";
    }
}

} // namespace
