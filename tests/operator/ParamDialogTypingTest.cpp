// Typing into the parameter dialog as the operator does: the mouse puts the
// caret into a field, the keys type the number, Tab or a click leaves it, and
// OK commits. What counts is the value the parameter table holds afterwards,
// in both languages a fresh home offers.
#include <QAbstractButton>
#include <QComboBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <optional>
#include <typeinfo>

#include "MainWindowFixture.h"
#include "components/VarEdit.h"
#include "core/MachineState.h"
#include "link/CommandQueue.h"
#include "core/Texts.h"
#include "ui/params/PagesDlg.h"

namespace {

class ParamDialogTyping : public MainWindowTest {
protected:
    std::optional<ShippedTexts> texts;  // after the start, which reads the home's own
    QStringList messages;  // the message boxes shown while the dialog was up

    void SetUp() override
    {
        MainWindowTest::SetUp();
        Open();
        ASSERT_TRUE(RunUntil(CheckOver));
        // The full dialog is that of controller family 0; the built-in
        // engine's family shows the compact panel.
        g_ControllerFamily = 0;
        texts.emplace();
    }
    void TearDown() override
    {
        delete PagesDlg;
        PagesDlg = nullptr;
        g_PagesDlgMainWindow = {};
        SetLanguageIndex(0);
        texts.reset();
        MainWindowTest::TearDown();
    }

    // The dialog is created after the committed values a case sets up, as the
    // program creates it after loading the parameter files.
    void CreateDialog(int language)
    {
        // What the last OK queued for the controller runs to its end first.
        ASSERT_TRUE(RunUntil([] {
            return CheckOver() && ControllerCommands().Running() == CMD_NONE && ControllerCommands().Waiting() == 0;
        }));
        SetLanguageIndex(language);
        g_ControllerFamily = 0;
        PagesDlg = new TPagesDlg;
        InstallParamDialogMainWindow(form);
    }

    // Opens the dialog from the machine menu; `act` runs while it is up and
    // ends it as the operator does (a button).
    void WhileOpen(const std::function<void()>& act)
    {
        bool ran = false;
        messages.clear();
        boxes.onAsk = [&](OperatorRequest& r) {
            // A box of its own asked while the dialog is up: a message to the operator.
            if (!r.box) {
                messages << r.text;
                return int(OPERATOR_OK);
            }
            PagesDlg->show();
            PagesDlg->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(PagesDlg));
            act();
            ran = true;
            const bool open = PagesDlg->isVisible();
            PagesDlg->hide();
            return open ? TPagesDlg::kCancelResult : TPagesDlg::kOkResult;
        };
        form->Maschine1Click();
        boxes.onAsk = nullptr;
        EXPECT_TRUE(ran);
    }

    // Brings the sheets that hold `control` to the front, as clicking their tabs does.
    static void ShowSheetsOf(QWidget* control)
    {
        for (QWidget* w = control; w && w != PagesDlg; w = w->parentWidget()) {
            auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
            auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
            if (tabs)
                tabs->setCurrentWidget(w);
        }
        QApplication::processEvents();
    }

    static QWidget* Named(const char* name)
    {
        QWidget* w = PagesDlg->Control(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // A mouse click on the control, its sheets brought to the front first.
    static void ClickOn(const char* name)
    {
        QWidget* w = Named(name);
        ShowSheetsOf(w);
        ASSERT_TRUE(w->isVisible()) << name;
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(4, w->height() / 2));
        QApplication::processEvents();
    }

    // Clicks into the edit, types `keys` and leaves it with Tab.
    static void TypeInto(const char* name, const QString& keys)
    {
        ClickOn(name);
        ASSERT_TRUE(Named(name)->hasFocus()) << name;
        QTest::keyClicks(Named(name), keys);
        QTest::keyClick(Named(name), Qt::Key_Tab);
        QApplication::processEvents();
    }

    static void PressOk() { ClickOn("BitBtn1"); }

    // Chooses entry `index` of a combo box with the arrow keys.
    static void ChooseWithKeys(const char* name, int index)
    {
        auto* combo = static_cast<QComboBox*>(Named(name));
        ShowSheetsOf(combo);
        ASSERT_TRUE(combo->isVisible()) << name;
        // The focus as Tab brings it; a click would open the list.
        combo->setFocus(Qt::TabFocusReason);
        while (combo->currentIndex() < index)
            QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() > index)
            QTest::keyClick(combo, Qt::Key_Up);
        QApplication::processEvents();
    }
};

// The decimal comma is what a German operator types; both are taken.
struct LanguageCase {
    int language;
    const char* point;
    const char* number;  // the word for a number in its texts
};
const LanguageCase kLanguages[] = {{0, ",", "Zahl"}, {1, ".", "number"}};

// Enter does nothing in the dialog: it neither closes it nor loses the
// number being typed, which OK then commits.
TEST_F(ParamDialogTyping, EnterKeepsTheDialogOpenAndTheTypedNumber)
{
    for (const LanguageCase& c : kLanguages) {
        SCOPED_TRACE(c.language);
        ParamTable[P_PX].value = 0;
        CreateDialog(c.language);
        bool openAfterEnter = false;
        QString shown;
        WhileOpen([&] {
            ClickOn("parkx");
            QTest::keyClicks(Named("parkx"), QStringLiteral("12") + QLatin1String(c.point) + QStringLiteral("5"));
            QTest::keyClick(Named("parkx"), Qt::Key_Return);
            QApplication::processEvents();
            openAfterEnter = PagesDlg->isVisible();
            shown = static_cast<QLineEdit*>(Named("parkx"))->text().remove('_').remove('+');
            if (openAfterEnter)
                PressOk();
        });
        EXPECT_TRUE(openAfterEnter);
        EXPECT_EQ(shown, "12.50");
        EXPECT_EQ(ParamTable[P_PX].value, 12500);
        delete PagesDlg;
        PagesDlg = nullptr;
    }
}

// A depth typed for tool 11 on the second bank is tool 11's, committed by
// OK, also when it reads as tool 1's depth did on the first bank.
TEST_F(ParamDialogTyping, AToolValueTypedAfterABankSwitchIsCommitted)
{
    for (const LanguageCase& c : kLanguages) {
        SCOPED_TRACE(c.language);
        ParamTable[P_WERK30].value = 1;
        ParamTable[P_WT1].value = 2750;
        ParamTable[P_WT1 + 10].value = 1000;
        CreateDialog(c.language);
        WhileOpen([&] {
            ClickOn("rbMass1bis10");
            ClickOn("rbMass11bis20");
            TypeInto("wtief1", QStringLiteral("2") + QLatin1String(c.point) + QStringLiteral("75"));
            PressOk();
        });
        EXPECT_EQ(ParamTable[P_WT1 + 10].value, 2750);
        EXPECT_EQ(ParamTable[P_WT1].value, 2750);
        delete PagesDlg;
        PagesDlg = nullptr;
    }
}

// After the unit system was changed to mm/min in the dialog, 40 typed into
// the maximum speed means 40 mm/min, even though it reads as the number the
// field showed before the change.
TEST_F(ParamDialogTyping, ASpeedTypedAfterAUnitChangeIsCommitted)
{
    for (const LanguageCase& c : kLanguages) {
        SCOPED_TRACE(c.language);
        ParamTable[P_EINH].value = 0;
        ParamTable[P_USEMULTIPLE0].value = 1;  // shows the sheet of the unit system
        ParamTable[P_GMX].value = 40000;       // 40 mm/s, 2400 mm/min
        CreateDialog(c.language);
        WhileOpen([&] {
            ChooseWithKeys("einheit", 1);
            TypeInto("gmaxx", QStringLiteral("40"));
            PressOk();
        });
        EXPECT_EQ(ParamTable[P_EINH].value, 1);
        // 40 mm/min are 0.667 mm/s.
        EXPECT_NEAR(ParamTable[P_GMX].value, 667, 1);
        delete PagesDlg;
        PagesDlg = nullptr;
    }
}

// Tabbing through speed fields shown in inch/min leaves every value as it
// was, whether the unit system was committed or chosen in the dialog.
TEST_F(ParamDialogTyping, TabbingThroughInchSpeedsChangesNothing)
{
    const char* const fields[] = {"geilx", "geily", "man1x", "man1y"};
    const int records[] = {P_GEX, P_GEX + 1, P_GM1X, P_GM1X + 1};
    for (const LanguageCase& c : kLanguages)
        for (bool chosenInDialog : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.language << (chosenInDialog ? " chosen" : " committed"));
            ParamTable[P_EINH].value = chosenInDialog ? 0 : 2;
            ParamTable[P_USEMULTIPLE0].value = 1;
            for (int r : records)
                ParamTable[r].value = 10000;
            CreateDialog(c.language);
            WhileOpen([&] {
                if (chosenInDialog)
                    ChooseWithKeys("einheit", 2);
                for (const char* f : fields) {
                    ClickOn(f);
                    QTest::keyClick(Named(f), Qt::Key_Tab);
                }
                PressOk();
            });
            EXPECT_EQ(ParamTable[P_EINH].value, 2);
            for (int r : records)
                EXPECT_EQ(ParamTable[r].value, 10000) << ParamTable[r].key;
            delete PagesDlg;
            PagesDlg = nullptr;
        }
}

// Letters typed into a number field are refused: the value stays, and the
// operator is told why, in the language of the interface.
TEST_F(ParamDialogTyping, LettersInANumberFieldKeepTheValueAndSayWhy)
{
    for (const LanguageCase& c : kLanguages) {
        SCOPED_TRACE(c.language);
        ParamTable[P_TLIFT].value = 10000;
        CreateDialog(c.language);
        QString shown;
        WhileOpen([&] {
            TypeInto("tlift", QStringLiteral("abc"));
            shown = static_cast<QLineEdit*>(Named("tlift"))->text().remove('_').remove('+');
            PressOk();
        });
        EXPECT_EQ(shown, "10.00");
        EXPECT_EQ(ParamTable[P_TLIFT].value, 10000);
        ASSERT_EQ(messages.size(), 1) << "one box for the entry";
        EXPECT_EQ(messages[0], GetText(2, 92));
        EXPECT_TRUE(messages[0].contains(QLatin1String(c.number))) << messages[0].toStdString();
        delete PagesDlg;
        PagesDlg = nullptr;
    }
}

} // namespace
