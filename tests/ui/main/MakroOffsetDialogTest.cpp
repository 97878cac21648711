// The macro offset dialog: the offsets in millimetres with their decimals,
// OK and Cancel, the macro command that opens it, and the link it keeps
// polled while it holds the main tick.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "FMakroOffsetXYZ.h"
#include "TestHome.h"
#include "components/ThreadedTimer.h"
#include "components/VarEdit.h"
#include "core/ProtocolLog.h"
#include "core/ConnectionStatus.h"
#include "FakeViews.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "files/MacroFiles.h"
#include "job/RunCursor.h"
#include "link/ByteRoute.h"
#include "link/LinkState.h"
#include "link/ReplyParser.h"
#include "link/Serial.h"
#include "sequences/Homing.h"
#include "sequences/Makro.h"

namespace {

// A controller that answers at once: "@X" idle, position queries with 0,
// everything else with an empty line.
struct AnsweringRoute : ByteRoute {
    QByteArray incoming, partial;
    int polls = 0;
    bool Open(int, int) override { return true; }
    bool Close() override { return true; }
    bool Write(const char* data, int length) override
    {
        partial.append(data, length);
        int cr;
        while ((cr = partial.indexOf('\r')) >= 0) {
            const QByteArray line = partial.left(cr);
            partial.remove(0, cr + 1);
            if (line == "@X") {
                ++polls;
                incoming += "@X00\r";
            } else if (line.size() == 3 && line.startsWith("@P")) {
                incoming += line + "0\r";
            } else {
                incoming += "\r";
            }
        }
        return true;
    }
    bool BytesAvailable() override { return !incoming.isEmpty(); }
    bool Read(uint8_t* byte) override
    {
        *byte = static_cast<uint8_t>(incoming.at(0));
        incoming.remove(0, 1);
        return true;
    }
};

class MakroOffsetDialog : public HomeTest {
protected:
    void SetUp() override
    {
        ResetParamTable();
        ResetReplyParser();
        ResetProgramModes();
        TestViews().on = FakeViews::Entries();
        auto r = std::make_unique<AnsweringRoute>();
        route = r.get();
        link = std::make_unique<Serial>(std::move(r));
        LinkSession().serialLink = link.get();
        TheProtocolLog().msClock = 1000;
        LinkMachineStatus().lastSendTick = LinkMachineStatus().lastReceiveTick = 1000;
        TheConnectionStatus().linkOffline = false;
        TheMachineState().controllerFamily = 0;
        for (auto& v : TheRunCursor().macroOffset)
            v = 0;
    }
    void TearDown() override
    {
        LinkSession().serialLink = nullptr;
        TheConnectionStatus().linkOffline = true;
        ResetProgramModes();
        for (auto& v : TheRunCursor().macroOffset)
            v = 0;
    }

    // Runs `inside` once the modal dialog is up (its buttons end it).
    static void WhenOpen(std::function<void(TFMakroOffsetXYZ&)> inside)
    {
        QTimer::singleShot(0, [inside] {
            ASSERT_NE(TheForms().FMakroOffsetXYZ, nullptr);
            inside(*TheForms().FMakroOffsetXYZ);
        });
    }
    static double Shown(TVarEdit* edit) { return edit->GetErgebnis().toDouble(); }

    AnsweringRoute* route = nullptr;
    std::unique_ptr<Serial> link;
};

TEST_F(MakroOffsetDialog, OkStoresTheTypedMillimetresAsMicrometresAndCancelKeepsAll)
{
    struct Case {
        const char* typed;
        bool ok;
        int32_t stored;
    } const cases[] = {{"1.25", true, 1250}, {"1.25", false, 700}, {"2.5", true, 2500}};
    for (const Case& c : cases) {
        TheRunCursor().macroOffset[0] = 700;
        TheRunCursor().macroOffset[1] = -20;
        TheRunCursor().macroOffset[2] = 3000;
        TFMakroOffsetXYZ dialog;
        EXPECT_TRUE(TheMakro().offsetDialogOpen);
        dialog.SetOffsets(TheRunCursor().macroOffset[0], TheRunCursor().macroOffset[1], TheRunCursor().macroOffset[2]);
        // Typed as the keyboard gives it, over the value shown.
        dialog.OffsetX->setFocus();
        for (const char* k = c.typed; *k; ++k)
            dialog.OffsetX->SendChar(QChar::fromLatin1(*k));
        ASSERT_DOUBLE_EQ(Shown(dialog.OffsetX), QString::fromLatin1(c.typed).toDouble());
        (c.ok ? dialog.BitBtn1 : dialog.BitBtn2)->click();
        EXPECT_EQ(dialog.result(), c.ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(TheRunCursor().macroOffset[0], c.stored) << c.typed;
        EXPECT_EQ(TheRunCursor().macroOffset[1], -20);
        EXPECT_EQ(TheRunCursor().macroOffset[2], 3000);
    }
    EXPECT_FALSE(TheMakro().offsetDialogOpen);
}

TEST_F(MakroOffsetDialog, TheEditsAreNamedAndTyped)
{
    TFMakroOffsetXYZ dialog;
    for (const char* name : {"OffsetX", "OffsetY", "OffsetZ"}) {
        auto* edit = dialog.findChild<TVarEdit*>(QLatin1String(name));
        ASSERT_NE(edit, nullptr) << name;
        EXPECT_EQ(edit->Typ(), typReal);
        EXPECT_TRUE(edit->Vorzeichen());
        EXPECT_EQ(edit->VorKommaStellen(), 5);
        EXPECT_EQ(edit->NachKommaStellen(), 2);
    }
    EXPECT_EQ(dialog.KorvantTimerCall->Interval(), 2);
    EXPECT_TRUE(dialog.KorvantTimerCall->Enabled());
}

// The macro command opens it on the current offsets; OK without a change
// keeps 1250 µm as it was.
TEST_F(MakroOffsetDialog, MacroCommandOpensItOnTheOffsetsWithTheirDecimals)
{
    InstallMakroExecutor();
    TestViews().on.RunMakroOffsetDialog = RunMakroOffsetDialog;
    TheMachineState().macrosEnabled = true;
    ClearAllMacros();
    AppendMacroCommand(MAKRO_JOB_START, 49);
    TheRunCursor().macroOffset[0] = 1250;
    double shown = 0;
    WhenOpen([&](TFMakroOffsetXYZ& d) {
        shown = Shown(d.OffsetX);
        d.BitBtn1->click();
    });
    TheMacroRequest().program = MAKRO_JOB_START;
    Zustand(ZUSTAND_PUSH, MODE_MACRO);
    for (int i = 0; i < 200 && TheModes().currentMode == MODE_MACRO; ++i) {
        TheProtocolLog().msClock += 10;
        PollMachineInput();
        DispatchZustand();
    }
    TheMachineState().macrosEnabled = false;
    TestViews().on.RunMakroOffsetDialog = nullptr;
    ClearAllMacros();
    ResetMakro();
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
    EXPECT_DOUBLE_EQ(shown, 1.25);
    EXPECT_EQ(TheRunCursor().macroOffset[0], 1250);
    EXPECT_EQ(TheForms().FMakroOffsetXYZ, nullptr);
}

// While the dialog is open the main tick stands still; the clock goes on (the
// main timer refreshes it before its re-entry guard). The dialog's own timer
// keeps the link supervised: replies keep coming and the link stays up.
// Without it nothing is heard for longer than the link's silence limit.
TEST_F(MakroOffsetDialog, LinkStaysSupervisedWhileItIsOpen)
{
    constexpr uint32_t kSilenceLimit = 3000;  // controller family 0
    for (bool dialogOpen : {true, false}) {
        SetUp();
        QTimer clock;
        clock.setInterval(1);
        const uint32_t until = TheProtocolLog().msClock + 5000;
        QObject::connect(&clock, &QTimer::timeout, [&] { TheProtocolLog().msClock += 10; });
        clock.start();
        uint32_t silence = 0;
        auto standStill = [&] {
            while (TheProtocolLog().msClock < until)
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            silence = uint32_t(TheProtocolLog().msClock) - TheMachineStatus().lastReceiveTick;
        };
        if (dialogOpen) {
            WhenOpen([&](TFMakroOffsetXYZ& d) {
                standStill();
                d.BitBtn2->click();
            });
            RunMakroOffsetDialog();
        } else {
            standStill();
        }
        clock.stop();
        const char* what = dialogOpen ? "with the dialog" : "without the dialog";
        EXPECT_EQ(silence < kSilenceLimit, dialogOpen) << what << ": " << silence << " ms without a reply";
        EXPECT_EQ(route->polls > 0, dialogOpen) << what;
        EXPECT_FALSE(dialogOpen && TheConnectionStatus().linkOffline) << what;
        TearDown();
    }
}

} // namespace
