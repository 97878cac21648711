#include "MessageQueue.h"

#include "core/ProtocolLog.h"

int32_t g_LastMessage = 0;

namespace {
int32_t g_MessageQueue[MESSAGE_QUEUE_SIZE];
int g_QueueWrite = 0;
int g_QueueRead = 0;
int32_t g_PushedBackMessages[MESSAGE_PUSHBACK_SIZE];
int g_PushedBackCount = 0;
} // namespace

bool MessageAvailable() { return g_PushedBackCount > 0 || g_QueueRead != g_QueueWrite; }

int32_t PopMessage()
{
    int32_t number = 0;
    if (g_PushedBackCount > 0) {
        number = g_PushedBackMessages[--g_PushedBackCount];
    } else if (g_QueueRead != g_QueueWrite) {
        number = g_MessageQueue[g_QueueRead];
        g_QueueRead = (g_QueueRead + 1) % MESSAGE_QUEUE_SIZE;
    }
    g_LastMessage = number;
    return number;
}

void PushBackMessage(int32_t number)
{
    if (g_PushedBackCount < MESSAGE_PUSHBACK_SIZE)
        g_PushedBackMessages[g_PushedBackCount++] = number;
}

void ClearMessages()
{
    g_QueueRead = g_QueueWrite;
    g_PushedBackCount = 0;
}

bool AppendMessage(int32_t number)
{
    const int next = (g_QueueWrite + 1) % MESSAGE_QUEUE_SIZE;
    // Letting the write index reach the read index would make 100 unread
    // numbers look like an empty queue.
    if (next == g_QueueRead) {
        ProtocolLogF("message %d dropped, queue full", number);
        return false;
    }
    g_MessageQueue[g_QueueWrite] = number;
    g_QueueWrite = next;
    return true;
}
