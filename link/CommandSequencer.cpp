// The frame of program mode 5: request start, the state dispatch, the queue,
// the send and wait pattern and the step watchdog.
#include "CommandSequencer.h"
#include "ProgramRoot.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CommandQueue.h"
#include "ControllerIdentity.h"
#include "LinkState.h"
#include "ReplyParser.h"
#include "SequencerSteps.h"
#include "Serial.h"
#include "WelcomeScreen.h"
#include "core/Views.h"
#include "core/ErrorReporter.h"
#include "core/FahrMeldung.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Startup.h"
#include "core/CommandRequest.h"
#include "core/Texts.h"

CommandSequencerState& Sequencer()
{
    return ProgramRoot::Current().Part<CommandSequencerState>();
}

namespace {

void StartRequest()
{
    LinkSession().queryAllAxes = 0;
    // A request starts with a watchdog that remembers nothing of the last one.
    Sequencer().watchState = -1;
    if (const RequestMachine* machine = FindRequestMachine(TheCommandRequests().current)) {
        ProtocolLog(QString::fromUtf8(machine->logText));
        Sequencer().machine = machine;
        Sequencer().state = machine->firstState;
        return;
    }
    EndRequest(false);
}

} // namespace

void CommandSequencerStep()
{
    if (Sequencer().state == 0 || !Sequencer().machine) {
        StartRequest();
        return;
    }
    Sequencer().machine->step();
    // The built-in engine at rest answers while a line is written: the
    // start-up check's two hundred-odd queries need not wait a main tick for
    // each answer that is already in. Steps go on while each one moves the
    // check on, within a short budget that keeps the window answering; a step
    // that waits (for an answer not yet in, a window, a box, a time) and any
    // mode put on top end the catch-up until the next tick.
    if (!TheStartup().inProcessLink || TheCommandRequests().current != CMD_CHECK)
        return;
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(4);
    while (Sequencer().state != 0 && Sequencer().machine && Zustand(ZUSTAND_REQUEST) == MODE_COMMANDS &&
           TheCommandRequests().current == CMD_CHECK && Clock::now() < until) {
        const RequestMachine* machine = Sequencer().machine;
        const int32_t state = Sequencer().state;
        PollMachineInput();
        if (Zustand(ZUSTAND_REQUEST) != MODE_COMMANDS || Sequencer().machine != machine ||
            Sequencer().state != state)
            break;
        Sequencer().machine->step();
        if (Sequencer().machine == machine && Sequencer().state == state)
            break;
    }
}

void ContinueIn(const RequestMachine& machine, int32_t state)
{
    Sequencer().machine = &machine;
    // The new machine's numbers may repeat the old one's: the watchdog must
    // not take them for the same state.
    Sequencer().watchState = -1;
    Sequencer().state = state;
}

void ContinueAs(int32_t request)
{
    if (const RequestMachine* machine = FindRequestMachine(request))
        ContinueIn(*machine, machine->firstState);
}

const RequestMachine* RunningMachine() { return Sequencer().state == 0 ? nullptr : Sequencer().machine; }

void CheckCommandTimeout(int32_t ms)
{
    const uint32_t now = SequencerNow();
    if (Sequencer().state == Sequencer().watchState && ms >= 1) {
        if (static_cast<int32_t>(Sequencer().watchSince + static_cast<uint32_t>(ms)) >= static_cast<int32_t>(now))
            return;
        ShowErrorMessage(100, 0, 0);
        ControllerCommands().MarkTimedOut();
        if (Sequencer().machine && Sequencer().machine->timeoutState)
            Sequencer().state = Sequencer().machine->timeoutState;
        else
            ContinueInCheckCompletion();
        return;
    }
    Sequencer().watchState = Sequencer().state;
    Sequencer().watchSince = now;
}

void ResetCommandSequencer()
{
    Sequencer() = CommandSequencerState{};
    NoteRunningRequest(CMD_NONE);
    ControllerCommands().Reset();
    ResetWelcomeScreen();
    ResetControllerIdentity();
}

// --- helpers of the request state machines -------------------------------------

uint32_t SequencerNow() { return static_cast<uint32_t>(TheProtocolLog().msClock); }

bool SequencerTimePassed(uint32_t earlier, int32_t limit)
{
    return static_cast<int32_t>(earlier + static_cast<uint32_t>(limit)) < static_cast<int32_t>(SequencerNow());
}

int32_t ReplyLimit() { return Param(P_TOP); }

int32_t TransferLimit() { return TheMachineState().controllerFamily == 1 ? 10 * Param(P_TOP) : Param(P_TOP); }

void SendAndGo(const char* line, int32_t next)
{
    CheckCommandTimeout(0);
    Controller().Ask(line);
    Sequencer().state = next;
}

void SendAndGoF(int32_t next, const char* format, ...)
{
    char line[COMMAND_LINE_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    SendAndGo(line, next);
}

bool AwaitReply(int32_t limit) { return Controller().Await(limit, CheckCommandTimeout); }

const char* Reply() { return Controller().Answer(); }

void ClearQueue()
{
    Sequencer().queueIndex = 0;
    Sequencer().queue[0][0] = 0;
}

int QueueLength()
{
    int n = 0;
    while (n < COMMAND_QUEUE_SIZE && Sequencer().queue[n][0])
        ++n;
    return n;
}

void QueueLine(const char* line)
{
    const int n = QueueLength();
    // The last entry stays empty: it ends the list.
    if (n >= COMMAND_QUEUE_SIZE - 1 || std::strlen(line) >= COMMAND_LINE_SIZE) {
        ProtocolLog(QStringLiteral("Command queue: line dropped: %1").arg(QString::fromLatin1(line).trimmed()));
        return;
    }
    std::strcpy(Sequencer().queue[n], line);
    Sequencer().queue[n + 1][0] = 0;
}

void QueueLineF(const char* format, ...)
{
    char line[COMMAND_LINE_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    QueueLine(line);
}

void SendQueueEntry(int32_t next)
{
    SendAndGo(Sequencer().queue[Sequencer().queueIndex], next);
    Sequencer().stepSendTick = SequencerNow();
}

bool AdvanceQueue(bool keepAnswer)
{
    if (keepAnswer) {
        std::strncpy(Sequencer().answers[Sequencer().queueIndex], Reply(), COMMAND_LINE_SIZE - 1);
        Sequencer().answers[Sequencer().queueIndex][COMMAND_LINE_SIZE - 1] = 0;
    }
    ++Sequencer().queueIndex;
    return Sequencer().queueIndex >= COMMAND_QUEUE_SIZE || Sequencer().queue[Sequencer().queueIndex][0] == 0;
}

void EndRequest(bool clearRequest)
{
    if (clearRequest)
        NoteRunningRequest(CMD_NONE);
    Sequencer().state = 0;
    Sequencer().machine = nullptr;
    // Whatever the request waited for is over, also when it ended by a
    // time-out or a stop rather than its own last step.
    if (TheMessageWindows().fahrMeldung && TheMessageWindows().fahrMeldung->waitBox)
        CloseWaitBox();
    // The next queued request starts on the next tick, mode 5 staying on top.
    if (ControllerCommands().Finish() != CMD_NONE)
        return;
    Zustand(ZUSTAND_POP);
}

void OpenWaitBox(int textId)
{
    if (!TheMessageWindows().fahrMeldung)
        PutSequenceWindow().waitBox = true;
    TheMessageWindows().fahrMeldung->BitBtn1.hide();
    if (TheMessageWindows().fahrMeldung->waitBox) {
        // The way out: takes the box off the screen, the wait goes on.
        const QString ok = GetText(TEXT_FORM_LABELS, 0);
        TheMessageWindows().fahrMeldung->BitBtn2.setText(ok.isEmpty() ? QStringLiteral("OK") : ok);
        TheMessageWindows().fahrMeldung->BitBtn2.show();
    }
    TheMessageWindows().fahrMeldung->Label1.setText(GetText(6, textId));
    Sequencer().startupWindowPending = 1;
}

void SetWaitBoxText(int textId)
{
    if (TheMessageWindows().fahrMeldung)
        TheMessageWindows().fahrMeldung->Label1.setText(GetText(6, textId));
}

void CloseWaitBox()
{
    if (!TheMessageWindows().fahrMeldung)
        return;
    if (!TheMessageWindows().fahrMeldung->waitBox) {
        // A message box of a sequence that reused the slot: its owner frees it.
        TheMessageWindows().fahrMeldung->SetModalResult(1);
        return;
    }
    const bool shown = TheMessageWindows().fahrMeldung->IsWaiting();
    TheMessageWindows().fahrMeldung->HideWaiting();
    FreeSequenceWindow();
    if (shown)
        TheViews().BringMainWindowToFront();
}

void TakeControllerValue(int index, int32_t value)
{
    const int32_t old = ParamTable[index].value;
    ChangeSettings().Value(index, value).LastSent(index, value);
    LogParameterChange(index, old, value);
}
