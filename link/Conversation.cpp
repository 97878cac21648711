/*
 * Sends lines over the session's serial link and lets waiting states poll for the reply.
 */
#include "Conversation.h"
#include "ProgramRoot.h"

#include "ReplyParser.h"
#include "Serial.h"
#include "LinkState.h"

void Conversation::Ask(const char* line)
{
    // Cleared before the line goes out, so a reply that comes during the send still counts.
    m_answered = false;
    Tell(line);
}

bool Conversation::Tell(const char* line) { return LinkSession().serialLink && LinkSession().serialLink->SendString(line); }

bool Conversation::Await(int32_t limitMs, void (*watchdog)(int32_t))
{
    if (m_answered)
        return true;
    // Reached only while unanswered, so an answer already there wins over an expired limit.
    watchdog(limitMs);
    return false;
}

const char* Conversation::Answer() const { return GetReplyLine(); }

void Conversation::ForgetEvents()
{
    for (auto& e : m_events)
        e = 0;
}

Conversation& Controller()
{
    return ProgramRoot::Current().Part<Conversation>();
}
