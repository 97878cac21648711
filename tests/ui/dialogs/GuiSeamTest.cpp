// The GUI seam shows its boxes as windows while the main tick keeps running.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QLineEdit>
#include <QTest>
#include <cstring>

#include "CoreFixture.h"
#include "FahrMeldung.h"
#include "FormTexts.h"
#include "GuiOperatorSeam.h"
#include "MachineMessages.h"
#include "ModalBox.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "files/SettingsLock.h"
#include "link/WelcomeForm.h"

#include <QImage>
#include <QStatusBar>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace {

// The GUI seam really shows its box; a timer stands in for the main tick, which
// keeps running in the box's event loop and closes it from outside.
class GuiSeamTest : public CoreTest {
protected:
    GuiOperatorSeam gui;
    QTimer guard;
    void SetUp() override
    {
        CoreTest::SetUp();
        SetOperatorSeam(&gui);
        // Whatever goes wrong, no box outlives five seconds.
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                    d->done(-1);
        });
        guard.start(5000);
    }
};

TEST_F(GuiSeamTest, TicksRunWhileTheBoxIsOpenAndCanCloseIt)
{
    OperatorRequest box;
    box.heading = "Frage";
    box.buttons = {{OPERATOR_OK, "OK"}, {OPERATOR_NO, "Nein"}};
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        EXPECT_TRUE(box.open);
        if (++ticks == 3)
            Operator().Close(box, OPERATOR_NO);
    });
    tick.start(2);
    EXPECT_EQ(AskOperator(box), OPERATOR_NO);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(box.open);
}

TEST_F(GuiSeamTest, ErrorBoxFormIsShownAndClosedByErrorQuit)
{
    DispatchZustand();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (TheMessageWindows().errorBox && TheMessageWindows().errorBox->IsShown() && window && window->isVisible()) {
            auto* stop = window->findChild<QPushButton*>("BitBtn1");
            auto* ok = window->findChild<QPushButton*>("BitBtn2");
            ASSERT_TRUE(stop && ok);
            EXPECT_FALSE(stop->isVisible());
            EXPECT_TRUE(ok->isVisible());
            RegistryWrite(REG_ERROR_QUIT, 1);
        }
        DispatchZustand();
    });
    tick.start(2);
    ShowErrorMessage(58, 17, QString());
    EXPECT_EQ(TheMessageWindows().errorBox, nullptr);
    EXPECT_EQ(ReadInt(REG_ERROR_NO), 0);
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
}

// The window of a box follows the box while it is shown: the sequence writes
// the model, the operator's clicks go back to it.
TEST_F(GuiSeamTest, TheMessageWindowFollowsItsBoxAndClicksReachIt)
{
    bool pins[16] = {};
    TestViews().on.SetSimInputPin = [&](int pin, bool on) { pins[pin] = on; };
    TestViews().on.SimInputPin = [&](int pin) { return pins[pin]; };
    TFahrMeldung box;
    box.Label1.setText("Referenzfahrt");
    box.ShowLeds(true);
    int step = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!window || !window->isVisible())
            return;
        auto* heading = window->findChild<QLabel*>("Label1");
        auto* led = window->findChild<QPushButton*>("AL12");
        ASSERT_TRUE(heading && led);
        if (step == 0) {
            EXPECT_EQ(heading->text(), "Referenzfahrt");
            box.Label1.setText("Nachreferenzieren");
            EXPECT_EQ(heading->text(), "Nachreferenzieren");
            EXPECT_TRUE(led->isVisible());
            led->click();
            EXPECT_TRUE(pins[12]);
            EXPECT_TRUE(led->isChecked());
            EXPECT_TRUE(box.Led(12)->isChecked());
            ++step;
            box.SetModalResult(OPERATOR_OK);
        }
    });
    tick.start(2);
    EXPECT_EQ(box.ShowModal(), OPERATOR_OK);
    EXPECT_EQ(step, 1);
    EXPECT_FALSE(box.changed) << "the window let go of the box";
}

TEST_F(GuiSeamTest, TheWelcomeWindowTakesItsSizeAndStatusFromItsBox)
{
    auto box = std::make_unique<TWelcomeForm>();
    box->resize(308, 246);
    box->SetPanelText("Verbindung wird geprüft");
    box->Show();  // returns at once: the window has no loop of its own
    QDialog* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "WelcomeForm" && w->isVisible())
            window = qobject_cast<QDialog*>(w);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(308, 246));
    auto* status = window->findChild<QStatusBar*>("StatusBar1");
    ASSERT_NE(status, nullptr);
    box->SetPanelText("Fertig");
    const QList<QLabel*> panels = status->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(panels.begin(), panels.end(), [](QLabel* l) { return l->text() == "Fertig"; }));
    const QPointer<QDialog> watched = window;
    box.reset();
    EXPECT_TRUE(watched.isNull()) << "the window went with its box";
}

// The settings lock asks through its window: the operator types the word into
// the masked edit and presses OK or Abbruch.
TEST_F(GuiSeamTest, TheLockWindowTakesTheTypedWordAndItsButtons)
{
    ASSERT_TRUE(SetLockWord(1, QStringLiteral("Rot-7")));
    ParamTable[P_PWAK].value = 1;
    ParamTable[P_PWDA].value = 0;  // every call asks
    TheProtocolLog().msClock = 5000;
    struct Case {
        const char* typed;
        const char* button;
        bool opens;
    };
    const Case cases[] = {
        {"Rot-7", "BitBtn2", true},
        {"rot-7", "BitBtn2", false},  // case counts
        {"Rot-7", "BitBtn3", false},  // Abbruch refuses whatever was typed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed + std::string(" ") + c.button);
        QString shown;
        WhileModalShown([&] { EXPECT_EQ(ParameterLock(), c.opens); }, [&](QDialog* window) {
            auto* edit = window->findChild<QLineEdit*>("VarEdit1");
            auto* button = window->findChild<QPushButton*>(c.button);
            ASSERT_TRUE(edit && button);
            EXPECT_TRUE(edit->text().isEmpty());
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
            QTest::keyClicks(edit, QString::fromLatin1(c.typed));
            shown = edit->displayText();
            QTest::mouseClick(button, Qt::LeftButton);
        }, "Passwortpanel");
        EXPECT_EQ(shown, QString(int(std::strlen(c.typed)), QLatin1Char('*')));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// What the open box's window shows, read while it is up; `close` ends the box.
struct ShownBox {
    int width = 0;
    int headingPoints = 0;
    QString heading;
    QSize picture;
    bool pictureShown = false;
};

ShownBox ReadShownBox(const char* name, const std::function<void(QDialog*)>& close,
                      const std::function<void()>& open)
{
    ShownBox seen;
    WhileModalShown(open, [&](QDialog* window) {
        auto* heading = window->findChild<QLabel*>("Label1");
        seen.width = window->width();
        seen.heading = heading ? heading->text() : QString();
        seen.headingPoints = heading ? heading->font().pointSize() : 0;
        if (auto* picture = window->findChild<QLabel*>("EMeldBild")) {
            seen.picture = picture->size();
            seen.pictureShown = !picture->pixmap().isNull();
        }
        close(window);
    }, name);
    return seen;
}

// The motion box and the machine message box scale by SCREEN as every form
// does, from their design sizes (442 x 141 and 592 x 373, the picture 280 x
// 280); the machine message shows its 8-bit text and its picture, and OK
// acknowledges a message that is acknowledged by being shown.
TEST_F(GuiSeamTest, TheMessageBoxesScaleBySCREENAndShowTheirTexts)
{
    QTemporaryDir dir;
    const QString picturePath = dir.filePath("tuer.png");
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picturePath));
    const FormScreen large{QRect(0, 0, 1600, 1000), QRect(0, 0, 1600, 1000)};
    PlayFormScreen(&large);
    TheFormScaling().designWidth = 1024;
    TheFormScaling().designHeight = 768;
    ParamTable[P_SCREEN].value = 2;  // 1.5 times the design size

    auto motionBox = [] {
        TFahrMeldung box;
        box.Label1.setText("Referenzfahrt");
        return ReadShownBox("FahrMeldung", [&box](QDialog*) { box.SetModalResult(OPERATOR_OK); },
                            [&box] { EXPECT_EQ(box.ShowModal(), OPERATOR_OK); });
    };
    auto machineMessage = [&picturePath] {
        EnableInputMessages(true);
        SetMachineMessageText(0, QByteArray("T\xfcr offen"));
        SetMachineMessagePicture(0, picturePath.toLocal8Bit());
        SetMachineMessageQuit(0, 1);
        RaiseMachineMessage(0);
        const ShownBox seen = ReadShownBox(
            "EMeldForm", [](QDialog* w) { w->findChild<QPushButton*>("OKBtn")->click(); },
            [] { EXPECT_FALSE(ShowMachineMessages(true)); });
        EXPECT_EQ(TheMachineMessageBoxes().machineMessages[0].pending, 0) << "acknowledged by being shown";
        EXPECT_EQ(TheMachineMessageBoxes().machineMessages[0].lastPending, 1);
        WithdrawMachineMessage(0);
        EnableInputMessages(false);
        return seen;
    };

    TheFormScaling().on = false;
    const ShownBox motionAsDesigned = motionBox();
    const ShownBox messageAsDesigned = machineMessage();
    TheFormScaling().on = true;
    const ShownBox motionScaled = motionBox();
    const ShownBox messageScaled = machineMessage();
    TheFormScaling().on = false;
    TheFormScaling().designWidth = TheFormScaling().designHeight = 0;
    PlayFormScreen(nullptr);

    EXPECT_EQ(motionScaled.heading, "Referenzfahrt");
    EXPECT_NEAR(motionScaled.width, 663, 2);
    EXPECT_GE(motionScaled.headingPoints, motionAsDesigned.headingPoints * 1.4);
    for (const ShownBox& seen : {messageAsDesigned, messageScaled}) {
        EXPECT_EQ(seen.heading, QString::fromUtf8("T\u00fcr offen"));
        EXPECT_TRUE(seen.pictureShown);
    }
    EXPECT_EQ(messageAsDesigned.picture, QSize(280, 280));
    EXPECT_EQ(messageScaled.picture, QSize(420, 420));
    EXPECT_NEAR(messageScaled.width, 888, 2);
    EXPECT_GE(messageScaled.headingPoints, messageAsDesigned.headingPoints * 1.4);
}

QStringList installWarnings;

// The program's own seam: a modeless window still open when the event loop
// ends goes then, while the application is still there to take it.
TEST_F(GuiSeamTest, TheInstalledSeamDropsItsModelessWindowsWhenTheLoopEnds)
{
    installWarnings.clear();
    const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        installWarnings << m;
    });
    InstallGuiOperatorSeam();
    InstallGuiOperatorSeam();  // installed again: still one connection, and no complaint
    qInstallMessageHandler(before);
    EXPECT_TRUE(installWarnings.isEmpty()) << installWarnings.join('\n').toStdString();
    auto box = std::make_unique<TWelcomeForm>();
    box->Show();
    QPointer<QDialog> window;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "WelcomeForm" && w->isVisible())
            window = qobject_cast<QDialog*>(w);
    ASSERT_FALSE(window.isNull());
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QApplication::exec();
    EXPECT_TRUE(window.isNull()) << "the window went as the loop ended";
    box.reset();
    SetOperatorSeam(&gui);
}

} // namespace

// Until a program installs its seam, a box never waits: it gets its escape
// result, else its first usable button.
TEST(DefaultSeam, AnswersAtOnceWithoutAnyInstalledSeam)
{
    OperatorSeam* previous = SetOperatorSeam(nullptr);
    OperatorRequest box;
    box.buttons = {{OPERATOR_OK, "OK", true, false}, {OPERATOR_NO, "Nein"}, {OPERATOR_CANCEL, "Abbruch"}};
    EXPECT_EQ(AskOperator(box), OPERATOR_NO);
    box.escapeResult = OPERATOR_CANCEL;
    EXPECT_EQ(AskOperator(box), OPERATOR_CANCEL);
    EXPECT_FALSE(box.open);
    SetOperatorSeam(previous);
}
