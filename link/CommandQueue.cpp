/*
 * Runs controller requests one after the other and keeps the latest outcomes by ticket. Enqueue
 * starts a request at once when none runs and otherwise lets it wait; Finish reports the ended one
 * and starts the next, while Abandon reports running and waiting ones as stopped. Enqueue and the
 * queries call Reconcile first, so a run whose mode has left the stack is ended before its state
 * is used. The free functions at the end work on the one queue held by ProgramRoot.
 */
#include "CommandQueue.h"
#include "ProgramRoot.h"

#include <utility>

#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/MachineStatusView.h"
#include "core/CommandRequest.h"

namespace {
// Outcomes older than this many tickets are forgotten.
constexpr std::size_t kRemembered = 256;
} // namespace

CommandTicket CommandQueue::Enqueue(int32_t request, CommandDone done)
{
    Reconcile();
    Entry entry{m_NextTicket++, request, std::move(done)};
    const CommandTicket ticket = entry.ticket;
    if (m_Running) {
        m_Outcomes[ticket] = CommandOutcome::Queued;
        m_Waiting.push_back(std::move(entry));
    } else {
        Start(std::move(entry));
        // A request that has to wait pushes nothing, as the mode is already on the stack.
        Zustand(ZUSTAND_PUSH, MODE_COMMANDS);
    }
    // The map is sorted by ticket, so begin() is the oldest: the 257th outcome pushes out the
    // lowest ticket.
    while (m_Outcomes.size() > kRemembered)
        m_Outcomes.erase(m_Outcomes.begin());
    return ticket;
}

CommandOutcome CommandQueue::Outcome(CommandTicket ticket)
{
    Reconcile();
    const auto it = m_Outcomes.find(ticket);
    return it == m_Outcomes.end() ? CommandOutcome::Unknown : it->second;
}

int32_t CommandQueue::Running()
{
    Reconcile();
    return m_Running ? m_Current.request : CMD_NONE;
}

std::size_t CommandQueue::Waiting()
{
    Reconcile();
    return m_Waiting.size();
}

bool CommandQueue::IsWaiting(int32_t request)
{
    Reconcile();
    for (const Entry& entry : m_Waiting)
        if (entry.request == request)
            return true;
    return false;
}

int32_t CommandQueue::Finish()
{
    if (m_Running) {
        m_Running = false;
        Report(m_Current, m_TimedOut ? CommandOutcome::TimedOut : CommandOutcome::Done);
    }
    if (m_Waiting.empty())
        return CMD_NONE;
    Entry next = std::move(m_Waiting.front());
    m_Waiting.pop_front();
    const int32_t request = next.request;
    Start(std::move(next));
    return request;
}

void CommandQueue::MarkTimedOut() { m_TimedOut = true; }

void CommandQueue::Abandon()
{
    if (m_Running) {
        // Cleared before the callback runs, or a query made from it could reach Abandon again
        // through Reconcile.
        m_Running = false;
        Report(m_Current, CommandOutcome::Stopped);
    }
    // A callback may enqueue again; what it adds is not part of this stop.
    std::deque<Entry> waiting;
    waiting.swap(m_Waiting);
    for (Entry& entry : waiting)
        Report(entry, CommandOutcome::Stopped);
}

void CommandQueue::Reset()
{
    // Callbacks are dropped unheard. m_NextTicket counts on, so an old ticket reads Unknown and
    // not a new request's outcome.
    m_Running = false;
    m_TimedOut = false;
    m_Current = Entry();
    m_Waiting.clear();
    m_Outcomes.clear();
}

void CommandQueue::Reconcile()
{
    // Looks at the whole stack: a mode put on top of mode 5 does not end the run.
    if (m_Running && !ModeOnStack(MODE_COMMANDS))
        Abandon();
}

void CommandQueue::Report(Entry& entry, CommandOutcome outcome)
{
    m_Outcomes[entry.ticket] = outcome;
    // Taken out of the entry before the call, so it is heard once even if it calls back into the
    // queue.
    CommandDone done = std::move(entry.done);
    entry.done = nullptr;
    if (done)
        done(entry.request, outcome);
}

void CommandQueue::Start(Entry entry)
{
    m_Current = std::move(entry);
    m_Running = true;
    // A time-out of the previous request must not colour this one's outcome.
    m_TimedOut = false;
    m_Outcomes[m_Current.ticket] = CommandOutcome::Running;
    NoteRunningRequest(m_Current.request);
}

CommandQueue& ControllerCommands()
{
    return ProgramRoot::Current().Part<CommandQueue>();
}

CommandTicket RequestCommand(int32_t request, CommandDone done)
{
    return ControllerCommands().Enqueue(request, std::move(done));
}

void RequestParameterStore()
{
    if (Param(P_PCC) && TheMachineStatus().controllerFirmwareVersion >= 10010 && Zustand(ZUSTAND_REQUEST) != MODE_COMMANDS)
        RequestCommand(CMD_WRITE_PARAMETERS);
}

bool ControllerSettingsInTransit()
{
    CommandQueue& commands = ControllerCommands();
    // The running request is not in m_Waiting, so both places are asked.
    for (int32_t request : {CMD_PARAMETER_SYNC, CMD_WRITE_PARAMETERS, CMD_WRITE_SPECIAL_PARAMETERS})
        if (commands.Running() == request || commands.IsWaiting(request))
            return true;
    return false;
}
