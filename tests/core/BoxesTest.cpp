/*
 * Checks the question, message and machine message boxes against a scripted seam, so that no
 * window waits for an operator. Requests land in boxes.asked, while boxes.onAsk, boxes.pump,
 * boxes.answers and boxes.fallback decide how a box ends: onAsk acts as the box is asked, pump
 * acts during its modal loop. REG_ERROR_QUIT, the mode stack and the global box pointers are
 * shared with the code being tested, so their state before and after a box matters as much as its
 * result.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <vector>

#include "CommandRequest.h"
#include "CoreFixture.h"
#include "FahrMeldung.h"
#include "Frage.h"
#include "MachineMessages.h"
#include "ModeRegistry.h"
#include "RemoteControl.h"

using QuestionBox = CoreTest;

namespace {
struct Layout {
    bool ok, no, cancel;
    int okLeft, noLeft, cancelLeft;  // -1: not visible
};

Layout LayoutOf(const OperatorRequest& r)
{
    auto left = [&](int result) {
        // A missing button and a hidden one both become -1, so a case can state a whole layout in
        // three numbers.
        const OperatorButton* b = r.button(result);
        return b && b->visible ? b->left : -1;
    };
    return {left(OPERATOR_OK) >= 0, left(OPERATOR_NO) >= 0, left(OPERATOR_CANCEL) >= 0,
            left(OPERATOR_OK), left(OPERATOR_NO), left(OPERATOR_CANCEL)};
}
} // namespace

TEST_F(QuestionBox, ButtonLayoutsOfTheQuestions)
{
    ShippedTexts texts;
    ASSERT_FALSE(GetText(6, 163).isEmpty() || GetText(6, 164).isEmpty());
    struct Case { int n; int ok, no, cancel; } cases[] = {
        {15, 184, -1, -1}, {22, 120, 240, -1}, {1, 89, 184, 278},
        {25, 89, -1, 278}, {10, 120, 240, -1}, {99, 89, 184, 278},
    };
    // The places depend on which buttons show: OK alone stands at 184, OK and No at 120 and 240,
    // all three at 89, 184 and 278. Question 25 leaves No out but keeps the two outer places.
    for (const Case& c : cases) {
        TFrage box;
        box.Frage(c.n);
        const Layout l = LayoutOf(boxes.asked.back());
        EXPECT_EQ(l.okLeft, c.ok) << c.n;
        EXPECT_EQ(l.noLeft, c.no) << c.n;
        EXPECT_EQ(l.cancelLeft, c.cancel) << c.n;
    }
    EXPECT_EQ(boxes.asked[0].heading, GetText(6, 163));
    EXPECT_EQ(boxes.asked[0].text, GetText(6, 164));
    // A number without a row keeps the design text and all three buttons.
    EXPECT_EQ(boxes.asked.back().heading, QStringLiteral("Zuerst Referenzfahrt durchführen ?"));
}

TEST_F(QuestionBox, DisabledButtonsAndCallerTexts)
{
    ShippedTexts texts;
    ASSERT_FALSE(GetText(6, 72).isEmpty());
    // With this parameter at 1, question 3 shows Cancel disabled, and Escape gives no result
    // either.
    ParamTable[P_FORCEHOM].value = 1;
    TFrage box;
    box.Frage(3);
    EXPECT_FALSE(boxes.asked.back().button(OPERATOR_CANCEL)->enabled);
    EXPECT_EQ(boxes.asked.back().escapeResult, OPERATOR_NONE);
    box.Frage(11);
    EXPECT_FALSE(boxes.asked.back().button(OPERATOR_NO)->enabled);
    box.LFrage = QStringLiteral("Ausserhalb");
    box.Frage(10);
    EXPECT_EQ(boxes.asked.back().heading, QStringLiteral("Ausserhalb"));
    EXPECT_EQ(boxes.asked.back().text, GetText(6, 72));
}

TEST_F(QuestionBox, RemoteAcknowledgementPressesVisibleButtons)
{
    struct Case { int question, errorQuit, result; } cases[] = {
        {1, 3, OPERATOR_CANCEL}, {1, 2, OPERATOR_NO}, {1, 5, OPERATOR_OK}, {15, 3, OPERATOR_NONE},
    };
    for (const Case& c : cases) {
        TFrage box;
        TheQuestionBoxes().frage = &box;
        int pumps = 0;
        // Ends the modal loop after three pumps if no button is pressed, which is how the hidden
        // Cancel of question 15 is recognised.
        boxes.maxPumps = 3;
        boxes.fallback = OPERATOR_NONE;
        boxes.pump = [&] {
            // Written on the first pump only, because opening the box clears the value and an
            // earlier write would be lost. The dispatcher then turns it into a button press: 2
            // gives No, 3 Cancel, 5 OK.
            if (pumps++ == 0) {
                EXPECT_EQ(TheModes().currentMode, MODE_QUESTION);
                EXPECT_EQ(ReadInt(REG_ERROR_QUIT), 0);  // cleared when the box opened
                RegistryWrite(REG_ERROR_QUIT, c.errorQuit);
            }
            DispatchZustand();
        };
        const int result = box.Frage(c.question);
        if (c.result != OPERATOR_NONE)
            EXPECT_EQ(result, c.result) << c.question << "/" << c.errorQuit;
        else
            EXPECT_EQ(pumps, 3) << "a hidden button is never pressed";
        EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
        // The callback holds references to `pumps` and `c`, which end with this round.
        boxes.pump = nullptr;
    }
    EXPECT_EQ(TheQuestionBoxes().frage, nullptr);  // never left naming a freed box
}

TEST_F(QuestionBox, NestedHelpBoxGivesThePlaceBack)
{
    TFrage outer;
    TheQuestionBoxes().frage = &outer;
    TFrage* seenInside = nullptr;
    int depthInside = -1;
    // Called twice, the second time from within the first: F1 during question 1 opens question 17,
    // whose call records the state. The first then returns OPERATOR_NONE, which leaves the outer
    // question to the scripted answer No.
    boxes.onAsk = [&](OperatorRequest& r) {
        if (r.number == 1) {
            outer.HandleKey(112);  // F1 without help files: question 17
            return int(OPERATOR_NONE);
        }
        seenInside = TheQuestionBoxes().frage;
        depthInside = TheModes().stackDepth;
        return int(OPERATOR_OK);
    };
    boxes.answers = {OPERATOR_NO};
    Zustand(ZUSTAND_PUSH, MODE_JOB_LOADED);
    EXPECT_EQ(outer.Frage(1), OPERATOR_NO);
    EXPECT_NE(seenInside, &outer);
    EXPECT_NE(seenInside, nullptr);
    EXPECT_EQ(depthInside, 2);  // the help box did not push the mode again
    EXPECT_EQ(boxes.asked[1].number, 17);
    EXPECT_EQ(TheModes().currentMode, MODE_JOB_LOADED);
    // Pressing after the box has closed reaches nothing.
    outer.PressButton(1);
}

TEST_F(QuestionBox, KeypadKeys)
{
    ParamTable[P_USBKEYPAD].value = 4;
    struct Case { int question, key, result; } cases[] = {
        {1, 114, OPERATOR_OK}, {1, 27, OPERATOR_CANCEL}, {22, 27, OPERATOR_NO}, {1, 80, OPERATOR_NO},
    };
    for (const Case& c : cases) {
        TFrage box;
        boxes.onAsk = [&](OperatorRequest&) {
            // The key is handled while the question is up, and its result wins over the
            // OPERATOR_NONE returned here. Escape (27) means Cancel on question 1 but No on
            // question 22, which has no Cancel button.
            box.HandleKey(c.key);
            return int(OPERATOR_NONE);
        };
        EXPECT_EQ(box.Frage(c.question), c.result) << c.question << "/" << c.key;
    }
}

using MessageBox = CoreTest;

TEST_F(MessageBox, StopActsByMode)
{
    // Stop and Escape go to the current mode's record with their cause.
    std::vector<std::pair<int, StopCause>> stops;
    for (int mode : {MODE_MACRO, MODE_MOVE_TO_POSITION})
        RegisterMode(ModeRecord(mode, "spy", ModeFlags{}, ModeHandler([] {}),
                                [&stops, mode](StopCause c) { stops.emplace_back(mode, c); }));
    TFahrMeldung box;
    box.StopButtonClick();  // idle: nothing
    Zustand(ZUSTAND_PUSH, MODE_MACRO);
    box.StopButtonClick();
    // Pushed on top of MODE_MACRO, which is still on the stack. Only the top mode's record gets
    // the call, so `stops` ends up with one entry for each mode.
    Zustand(ZUSTAND_PUSH, MODE_MOVE_TO_POSITION);
    box.FormKeyDown(27);
    Zustand(ZUSTAND_PUSH, MODE_QUESTION);
    ClearAbortRequest();
    box.FormKeyDown(27);  // Escape does not abort a question
    EXPECT_FALSE(AbortRequested());
    box.StopButtonClick();
    EXPECT_TRUE(AbortRequested());
    EXPECT_EQ(stops, (std::vector<std::pair<int, StopCause>>{{MODE_MACRO, StopCause::StopButton},
                                                              {MODE_MOVE_TO_POSITION, StopCause::Escape}}));
    ClearAbortRequest();
    // The registered stop handlers refer to the local `stops`, so they must go before it does.
    for (int mode : {MODE_MACRO, MODE_MOVE_TO_POSITION})
        UnregisterMode(mode);
}

TEST_F(MessageBox, ColletAndManualButtons)
{
    TFahrMeldung box;
    std::vector<int32_t> requested;
    SetCommandSink([&](int32_t request, CommandDone) { requested.push_back(request); });
    box.spannzangebtnClick();
    // The sink refers to the local `requested` and must not outlive it.
    SetCommandSink(nullptr);
    EXPECT_EQ(requested, std::vector<int32_t>{CMD_COLLET});
    box.ManuellBtnClick();
    EXPECT_EQ(TheModes().currentMode, MODE_MANUAL);
}

TEST_F(MessageBox, LedsSwitchTheSimulatedPins)
{
    bool pins[16] = {};
    TestViews().on.SetSimInputPin = [&](int pin, bool on) { pins[pin] = on; };
    TestViews().on.SimInputPin = [&](int pin) { return pins[pin]; };
    pins[13] = true;
    TFahrMeldung box;
    box.ShowLeds(true);
    EXPECT_TRUE(box.Led(13)->isChecked());
    EXPECT_FALSE(box.Led(12)->isChecked());
    box.Led(12)->click();
    EXPECT_TRUE(pins[12]);
    EXPECT_TRUE(box.Led(12)->isChecked());
    // Reaches the same switch without the button: pin 12 is on from the click, so this turns it
    // off again and the light follows.
    box.AL10Click(12);
    EXPECT_FALSE(pins[12]);
    EXPECT_FALSE(box.Led(12)->isChecked());
}

TEST_F(MessageBox, TimerClosesTheErrorBoxOnlyWithRegcontrol)
{
    for (int regcontrol : {0, 1}) {
        ParamTable[P_REGCONTROL].value = regcontrol;
        TFahrMeldung box;
        TheMessageWindows().errorBox = &box;
        box.BitBtn1.hide();
        box.BitBtn2.show();
        box.kind = OperatorBoxKind::Error;
        int pumps = 0;
        boxes.maxPumps = 3;
        // This value comes back when the three pumps run out, so it tells a box that nothing
        // closed from one closed with OK.
        boxes.fallback = -1;
        Zustand(ZUSTAND_PUSH, MODE_ERROR_BOX);
        RegistryWrite(REG_ERROR_QUIT, 1);
        // The timer slot finds the 1 written above. With P_REGCONTROL at 1 it closes the box with
        // OK and the value goes back to 0; with 0 it leaves both alone.
        boxes.pump = [&] { ++pumps; box.Ms100TimerTimer(); };
        const int result = box.ShowModal();
        Zustand(ZUSTAND_POP);
        if (regcontrol) {
            EXPECT_EQ(result, OPERATOR_OK);
            EXPECT_EQ(ReadInt(REG_ERROR_QUIT), 0);
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(ReadInt(REG_ERROR_QUIT), 1);
        }
        boxes.pump = nullptr;
        boxes.fallback = OPERATOR_NONE;
    }
    EXPECT_EQ(TheMessageWindows().errorBox, nullptr);
}

using MachineMessages = CoreTest;

TEST_F(MachineMessages, PendingMessagesInOrderAndAcknowledged)
{
    // The records are global and not part of the fixture's reset.
    for (auto& m : TheMachineMessageBoxes().machineMessages)
        m = MachineMessageRecord{};
    qstrcpy(TheMachineMessageBoxes().machineMessages[2].text, "Tuer offen");
    TheMachineMessageBoxes().machineMessages[2].pending = 1;
    TheMachineMessageBoxes().machineMessages[2].quitFlag = 1;
    qstrcpy(TheMachineMessageBoxes().machineMessages[5].text, "\xD6l leer");  // 8-bit text
    TheMachineMessageBoxes().machineMessages[5].pending = 1;
    qstrcpy(TheMachineMessageBoxes().machineMessages[5].picture, "/nonexistent/picture.png");

    EXPECT_FALSE(ShowMachineMessages(true));
    EXPECT_TRUE(boxes.asked.empty()) << "message inputs disabled";

    TheMachineMessageBoxes().inputMessagesEnabled = true;
    EXPECT_FALSE(ShowMachineMessages(true));
    ASSERT_EQ(boxes.asked.size(), 2u);
    EXPECT_EQ(boxes.asked[0].heading, QStringLiteral("Tuer offen"));
    EXPECT_EQ(boxes.asked[1].heading, QStringLiteral("Öl leer"));
    EXPECT_EQ(TheMachineMessageBoxes().machineMessages[2].pending, 0);
    EXPECT_EQ(TheMachineMessageBoxes().machineMessages[2].lastPending, 1);
    EXPECT_EQ(TheMachineMessageBoxes().machineMessages[5].pending, 1);  // without quit flag: shown again

    // Record 5 is still pending but has no stop flag, so the answer is false; record 7 with both
    // set makes it true.
    EXPECT_FALSE(ShowMachineMessages(false));
    TheMachineMessageBoxes().machineMessages[7].pending = 1;
    TheMachineMessageBoxes().machineMessages[7].stopFlag = 1;
    EXPECT_TRUE(ShowMachineMessages(false));
    TheMachineMessageBoxes().inputMessagesEnabled = false;
    for (auto& m : TheMachineMessageBoxes().machineMessages)
        m = MachineMessageRecord{};
}
