// The command sequencer driven tick by tick, against the built-in engine or a
// scripted controller, with the protocol log in the test's home.
#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QStringList>
#include <QThread>
#include <functional>

#include "ControllerAnswers.h"
#include "core/MachineSettings.h"
#include "LinkFixture.h"
#include "core/ControllerFlags.h"
#include "FakeViews.h"
#include "core/OperatorSeam.h"
#include "core/SignalTables.h"
#include "core/Startup.h"
#include "engine/EngineTimer.h"
#include "link/CommandSequencer.h"
#include "link/ControllerIdentity.h"
#include "link/WelcomeScreen.h"
#include "link/LinkState.h"

// A controller that acknowledges every line with a CR and answers the queries
// the start-up check makes in their plain forms; `answers` overrides single
// lines (without CR).
struct FakeController {
    QMap<QByteArray, QByteArray> answers;
    QByteArray operator()(const QByteArray& line) const
    {
        if (answers.contains(line))
            return answers.value(line) + '\r';
        if (line == "@M")
            return "@M00\r";
        if (line.startsWith('&'))
            return PlainQueryAnswer(line);
        if (line.startsWith("@V"))
            return "@V0\r";
        if (line.startsWith("@P"))
            return line + "0\r";
        return "\r";
    }
};

class SequencerTest : public HomeTest {
protected:
    ScriptedOperatorSeam boxes;
    ScopedOperatorSeam seam{&boxes};

    void SetUp() override
    {
        SetWorkingPaths(home.file("korvant"));
        ResetParamTable();
        TheMachineSettings().Reset();
        ResetProgramModes();
        ResetCommandSequencer();
        ResetReplyParser();
        ClearMessages();
        ClearSignalTables();
        TestViews().on = FakeViews::Entries();
        TestViews().on = FakeViews::Entries();
        TestViews().on = FakeViews::Entries();
        RegisterCommandSequencer();
        TheProtocolLog().msClock = 0;
        LinkMachineStatus().lastSendTick = LinkMachineStatus().lastReceiveTick = 0;
        TheConnectionStatus().linkOffline = true;
        LinkSession().transferMode = LinkMachineStatus().configWarning = LinkMachineStatus().thcInputAssigned = 0;
        TheMachineMessageBoxes().inputMessagesEnabled = false;
        Controller().Forget();
        TheMachineState().machineReferenced = 0;
        ProtocolStart(home.file("KORVANT.PRO"), QStringLiteral("test"));
    }
    void TearDown() override
    {
        if (engineOpen)
            engine->Close();
        SetEngineClockDriven(false);
        LinkSession().serialLink = nullptr;
        ProtocolStart(QString(), QString());
        ResetCommandSequencer();
        ResetProgramModes();
        TheConnectionStatus().linkOffline = true;
    }

    // The built-in engine as the controller, on a clock the test drives: each
    // tick is a millisecond for the program and the engine alike, and the
    // engine's cycles run on the test's thread.
    void UseEngine()
    {
        TheStartup().inProcessLink = 1;
        engine = std::make_unique<Serial>();
        ASSERT_TRUE(SetEngineClockDriven(true));
        ASSERT_TRUE(engine->Open(0, 115200));
        engineOpen = true;
        LinkSession().serialLink = engine.get();
        engineClock = true;
    }
    // A scripted controller that answers what `answer` returns for each sent
    // line (nothing when it returns an empty array); the clock moves 2 ms a tick.
    void UseScript(std::function<QByteArray(const QByteArray& line)> answerFn = {})
    {
        auto route = std::make_unique<ScriptedRoute>();
        script = route.get();
        engine = std::make_unique<Serial>(std::move(route));
        LinkSession().serialLink = engine.get();
        answer = std::move(answerFn);
    }

    // One main tick: clock, link, dispatcher, and every 100 ms the display tick.
    void Tick()
    {
        if (engineClock) {
            TheProtocolLog().msClock += 1;
            AdvanceEngineClock(1);
        } else {
            TheProtocolLog().msClock += 2;
        }
        if (script && answer) {
            while (true) {
                const int cr = script->sent.indexOf('\r', scanned);
                if (cr < 0)
                    break;
                const QByteArray line = script->sent.mid(scanned, cr - scanned);
                scanned = cr + 1;
                sentLines.append(QString::fromLatin1(line));
                script->incoming += answer(line);
            }
        }
        PollMachineInput();
        DispatchZustand();
        if (TheProtocolLog().msClock - lastDisplayTick >= 100) {
            lastDisplayTick = TheProtocolLog().msClock;
            CloseWelcomeScreen();
        }
    }
    // Ticks until `done` holds; false when `limitMs` of clock time passed first.
    bool RunUntil(const std::function<bool()>& done, int64_t limitMs = 20000)
    {
        const int64_t end = TheProtocolLog().msClock + limitMs;
        while (!done()) {
            if (TheProtocolLog().msClock > end)
                return false;
            Tick();
        }
        return true;
    }
    // Starts `request` and ticks until mode 5 has left the stack.
    bool RunRequest(int32_t request, int64_t limitMs = 20000)
    {
        RequestCommand(request);
        return RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }, limitMs);
    }
    // The lines sent so far, without their CR.
    QStringList Sent()
    {
        QStringList lines;
        if (script)
            for (const QByteArray& l : script->sent.split('\r'))
                if (!l.isEmpty())
                    lines.append(QString::fromLatin1(l));
        return lines;
    }
    // The texts of the protocol lines written so far, without number and time.
    QStringList ProtocolTexts()
    {
        ProtocolFlush();
        return ProtocolLogTexts(home.file("KORVANT.PRO"));
    }

    std::unique_ptr<Serial> engine;
    bool engineOpen = false;
    ScriptedRoute* script = nullptr;
    std::function<QByteArray(const QByteArray&)> answer;
    QStringList sentLines;
    int scanned = 0;
    bool engineClock = false;
    int64_t lastDisplayTick = 0;
};
