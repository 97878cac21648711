// The controller's request queue. Requests run one after the other in program
// mode 5: the first one pushes the mode, the ones enqueued while it runs wait,
// and the sequencer takes the next as each ends, popping the mode after the
// last. A caller keeps the ticket to ask how its request fared, or passes a
// callback that hears it once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>

#include "core/CommandRequest.h"

using CommandTicket = uint32_t;

class CommandQueue {
public:
    CommandTicket Enqueue(int32_t request, CommandDone done = {});
    CommandOutcome Outcome(CommandTicket ticket);
    // The running request, CMD_NONE when none.
    int32_t Running();
    std::size_t Waiting();
    // Whether `request` waits behind the running one.
    bool IsWaiting(int32_t request);

    // For the sequencer. The running request has ended: reports it and returns
    // the next one, now running, or CMD_NONE when the queue is empty.
    int32_t Finish();
    // The controller stopped answering during the running request.
    void MarkTimedOut();
    // Everything running or waiting ends as stopped.
    void Abandon();
    void Reset();

private:
    struct Entry {
        CommandTicket ticket = 0;
        int32_t request = CMD_NONE;
        CommandDone done;
    };
    // A request the sequencer was running has gone when mode 5 is no longer on
    // the stack (a stop, a link error, a stand-in handler in tests).
    void Reconcile();
    void Report(Entry& entry, CommandOutcome outcome);
    void Start(Entry entry);

    bool m_Running = false;
    bool m_TimedOut = false;
    Entry m_Current;
    std::deque<Entry> m_Waiting;
    CommandTicket m_NextTicket = 1;
    std::map<CommandTicket, CommandOutcome> m_Outcomes;  // the latest few
};

// The queue of this program.
CommandQueue& ControllerCommands();

// Enqueues `request` on ControllerCommands().
CommandTicket RequestCommand(int32_t request, CommandDone done = {});

// A controller that keeps its parameters is asked to store them after they
// were saved to file, unless the sequencer is the one saving.
void RequestParameterStore();

// Whether a request that hands the controller settings it keeps (the
// configuration download with the signal assignment, the parameter stores)
// is running or waiting. The controller holds the only copy of some of them,
// so the program's end lets these finish before the link goes.
bool ControllerSettingsInTransit();
