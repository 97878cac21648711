/*
 * A ring of numbers, filled at the write index and drained at the read index, with a stack beside
 * it that PopMessage empties first. The state belongs to the current ProgramRoot, so all functions
 * here share that root's one queue.
 */
#include "MessageQueue.h"
#include "ProgramRoot.h"

#include "core/ProtocolLog.h"

namespace {
struct MessageQueueState {
    int32_t queue[MESSAGE_QUEUE_SIZE] = {};
    int write = 0;
    int read = 0;
    int32_t pushedBack[MESSAGE_PUSHBACK_SIZE] = {};
    int pushedBackCount = 0;
    int32_t lastMessage = 0;
};

MessageQueueState& Messages()
{
    return ProgramRoot::Current().Part<MessageQueueState>();
}
} // namespace

int32_t LastMessage() { return Messages().lastMessage; }

bool MessageAvailable() { return Messages().pushedBackCount > 0 || Messages().read != Messages().write; }

int32_t PopMessage()
{
    int32_t number = 0;
    if (Messages().pushedBackCount > 0) {
        // The latest push-back comes out first: after pushing back 5 and then 7, pops give 7, 5
        // and then the ring's oldest number.
        number = Messages().pushedBack[--Messages().pushedBackCount];
    } else if (Messages().read != Messages().write) {
        number = Messages().queue[Messages().read];
        Messages().read = (Messages().read + 1) % MESSAGE_QUEUE_SIZE;
    }
    // An empty pop stores 0 here too, replacing the number before it.
    Messages().lastMessage = number;
    return number;
}

void PushBackMessage(int32_t number)
{
    if (Messages().pushedBackCount < MESSAGE_PUSHBACK_SIZE)
        Messages().pushedBack[Messages().pushedBackCount++] = number;
}

void ClearMessages()
{
    Messages().read = Messages().write;
    Messages().pushedBackCount = 0;
}

bool AppendMessage(int32_t number)
{
    const int next = (Messages().write + 1) % MESSAGE_QUEUE_SIZE;
    // Letting the write index reach the read index would make 100 unread
    // numbers look like an empty queue.
    if (next == Messages().read) {
        ProtocolLogF("message %d dropped, queue full", number);
        return false;
    }
    Messages().queue[Messages().write] = number;
    Messages().write = next;
    return true;
}
