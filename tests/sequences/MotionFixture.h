// A controller played by the test: it answers every line the program sends by
// rules the test can change, sends the motion and homing events a few ticks
// later, and keeps what it was sent. The fixture runs the main tick by hand:
// the clock advances 10 ms per tick, the link is polled, the current mode runs,
// and every 100 ms the sequences' windows are shown as the display timer does.
#pragma once

#include <QByteArray>
#include <QList>
#include <functional>
#include <memory>
#include <vector>

#include "TestHome.h"
#include "core/CommandRequest.h"
#include "core/ConnectionStatus.h"
#include "FakeViews.h"
#include "core/FahrMeldung.h"
#include "core/KeyState.h"
#include "core/MachineState.h"
#include "core/OperatorSeam.h"
#include "core/ParamTable.h"
#include "core/PositionMove.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "files/KeyFiles.h"
#include "files/MacroFiles.h"
#include "link/ByteRoute.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "link/MessageQueue.h"
#include "link/ReplyParser.h"
#include "link/Serial.h"
#include "sequences/Homing.h"
#include "sequences/Makro.h"
#include "sequences/MoveToPosition.h"
#include "link/MachineStatus.h"
#include "core/Settings.h"

struct PlayedController : ByteRoute {
    QByteArray incoming;   // reply bytes waiting to be read
    QByteArray sentBytes;  // everything written
    QList<QByteArray> lines;  // the lines written, without their CR
    QByteArray partial;

    // Reply bytes for a line; null: the default rules below.
    std::function<QByteArray(const QByteArray&)> answer;
    int referenceBits = 0;     // "@Y" digit 3: reference inputs 235..238
    bool busy = false;         // "@X": motion running
    bool referenced = false;   // "@X": homed (set when a homing ends)
    QByteArray differences = "&C17,0,0,0,0";
    int motionTicks = 5;       // ticks from a move line to its event 1
    int homingTicks = 20;      // ticks from "$H" to its event 4

    struct Later {
        int ticks;
        QByteArray bytes;
    };
    std::vector<Later> later;

    bool Open(int, int) override { return true; }
    bool Close() override { return true; }
    bool Write(const char* data, int length) override
    {
        sentBytes.append(data, length);
        partial.append(data, length);
        int cr;
        while ((cr = partial.indexOf('\r')) >= 0) {
            const QByteArray line = partial.left(cr);
            partial.remove(0, cr + 1);
            lines << line;
            incoming += answer ? answer(line) : DefaultAnswer(line);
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

    QByteArray DefaultAnswer(const QByteArray& line)
    {
        if (line == "@Y")
            return QByteArray("@Y0") + QByteArray::number(referenceBits, 16).toUpper() + "00\r";
        if (line == "@X")
            return QByteArray("@X") + (busy ? '1' : '0') + (referenced ? '4' : '0') + "\r";
        if (line == "&C17")
            return differences + "\r";
        if (line.startsWith("$H")) {
            busy = true;
            EventLater(homingTicks, 4);
            return "\r";
        }
        if (line.startsWith("$E")) {
            busy = true;
            EventLater(motionTicks, 1);
            return "\r";
        }
        if (line == "@B" && busy) {
            later.clear();
            EventLater(2, 1);
        }
        return "\r";
    }
    void EventLater(int ticks, char event)
    {
        later.push_back({ticks, QByteArray(1, event)});
    }
    // One tick of the controller: due events are sent.
    void Advance()
    {
        for (auto it = later.begin(); it != later.end();) {
            if (--it->ticks <= 0) {
                if (it->bytes == QByteArray(1, 1) || it->bytes == QByteArray(1, 4))
                    busy = false;
                if (it->bytes == QByteArray(1, 4))
                    referenced = true;
                incoming += it->bytes;
                it = later.erase(it);
            } else {
                ++it;
            }
        }
    }
    int Count(const QByteArray& prefix) const
    {
        int n = 0;
        for (const QByteArray& l : lines)
            n += l.startsWith(prefix);
        return n;
    }
    int IndexOf(const QByteArray& line) const { return lines.indexOf(line); }
};

class MotionTest : public HomeTest {
protected:
    // The controller the sequences talk to: the played one unless a test
    // fixture brings its own.
    virtual std::unique_ptr<ByteRoute> MakeRoute()
    {
        auto route = std::make_unique<PlayedController>();
        controller = route.get();
        return route;
    }
    // Time goes on by 10 ms a tick unless a fixture follows real time.
    virtual void AdvanceClock() { TheProtocolLog().msClock += 10; }

    void SetUp() override
    {
        link = std::make_unique<Serial>(MakeRoute());
        LinkSession().serialLink = link.get();
        ResetParamTable();
        ResetReplyParser();
        ClearMessages();
        ResetProgramModes();
        ResetHoming();
        ResetPosfahr();
        TestViews().on = FakeViews::Entries();
        TestViews().on = FakeViews::Entries();
        TheProtocolLog().msClock = 1000;
        LinkMachineStatus().lastSendTick = LinkMachineStatus().lastReceiveTick = 1000;
        TheConnectionStatus().linkOffline = false;
        TheMachineState().controllerFamily = 0;
        LinkMachineStatus().controllerFirmwareVersion = 20000;
        Controller().Forget();
        LinkMachineStatus().controllerStatus = 0;
        Controller().ForgetEvents();
        TheMachineState().machineReferenced = 0;
        TheConnectionStatus().machineBusy = false;
        LinkMachineStatus().guardHoodOpen = 0;
        TheMachineState().has4thAxis = TheMachineState().has4thAxisReference = TheMachineState().input220Assigned = false;
        ChangeSettings().Resend(Resend::HomingParams, false).Resend(Resend::RapidSpeeds, false);
        TheMachineState().machinePosX = TheMachineState().machinePosY = TheMachineState().machinePosZ = TheMachineState().machinePosU = 0;
        TheKeyState().handwheelPresent = false;
        TheKeyState().handwheelInput = HandwheelBlock();
        TheKeyState().altHeld = TheKeyState().shiftHeld = false;
        for (int i = 0; i < KEY_ACTION_SLOTS; ++i)
            TheKeyAssignments().actionTable[i] = i + 1;
        ClearAllMacros();
        InstallHoming();
        InstallPosfahr();
        // The command sequencer's position query: answer with the controller's
        // positions and pop.
        RegisterModeHandler(MODE_COMMANDS, [this] {
            requests.push_back(TheCommandRequests().current);
            Zustand(ZUSTAND_POP);
        });
        // Error boxes and confirmations (OK without Stop) are answered at once;
        // the sequences' wait windows stay open until their sequence closes them.
        seam.onAsk = [](OperatorRequest& r) {
            const OperatorButton* ok = r.button(OPERATOR_OK);
            const OperatorButton* stop = r.button(OPERATOR_CANCEL);
            const bool confirmation = ok && ok->visible && !(stop && stop->visible);
            return r.kind == OperatorBoxKind::Error || confirmation ? int(OPERATOR_OK) : 0;
        };
        seam.pump = [this] { Tick(); };
        seam.maxPumps = 5000;
        previousSeam = SetOperatorSeam(&seam);
    }
    void TearDown() override
    {
        SetOperatorSeam(previousSeam);
        ResetHoming();
        ResetPosfahr();
        LinkSession().serialLink = nullptr;
        ProtocolStart(QString(), QString());
        TheConnectionStatus().linkOffline = true;
        ResetProgramModes();
        ClearAllMacros();
    }

    // One main tick, with the display timer every tenth. A tick that runs
    // while a handler shows a window itself only keeps the clock going, as the
    // main tick's re-entry guard does.
    void Tick()
    {
        AdvanceClock();
        if (controller)
            controller->Advance();
        if (!inMainTick) {
            inMainTick = true;
            PollMachineInput();
            DispatchZustand();
            inMainTick = false;
        }
        if (++ticks % 10 == 0) {
            CloseReferenzMessage();
            ClosePosfahrMessage();
        }
    }
    // Ticks until the mode stack is back at `mode` with nothing pushed
    // (or the limit); true when it got there.
    bool RunUntilMode(int mode, int limit = 3000)
    {
        for (int i = 0; i < limit; ++i) {
            Tick();
            if (TheModes().currentMode == mode && TheHoming().state == 0 && ThePosfahr().state == 0)
                return true;
        }
        return false;
    }
    // Milliseconds of played time until the stack is back in the idle mode.
    int MsUntilIdle(int limit = 500)
    {
        const int start = ticks;
        while (TheModes().currentMode != MODE_IDLE && ticks - start < limit)
            Tick();
        return (ticks - start) * 10;
    }
    bool RunHoming(int limit = 3000)
    {
        Zustand(ZUSTAND_PUSH, MODE_HOMING);
        return RunUntilMode(MODE_IDLE, limit);
    }
    bool RunMove(int32_t target)
    {
        AimPositionMove(target);
        Zustand(ZUSTAND_PUSH, MODE_MOVE_TO_POSITION);
        return RunUntilMode(MODE_IDLE);
    }
    std::vector<int> Errors() const
    {
        std::vector<int> codes;
        for (const OperatorRequest& r : seam.asked)
            if (r.kind == OperatorBoxKind::Error)
                codes.push_back(r.number);
        return codes;
    }
    void StartLog() { ProtocolStart(home.file("KORVANT.PRO"), "1.0"); }
    QByteArray Log()
    {
        ProtocolFlush();
        return ReadWholeFile(home.file("KORVANT.PRO"));
    }

    PlayedController* controller = nullptr;
    std::unique_ptr<Serial> link;
    ScriptedOperatorSeam seam;
    OperatorSeam* previousSeam = nullptr;
    std::vector<int32_t> requests;
    int ticks = 0;
    bool inMainTick = false;
};
