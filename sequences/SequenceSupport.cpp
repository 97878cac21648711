/*
 * Clock, stop-status and step-timeout helpers, all timed by the protocol log's millisecond clock.
 */
#include "SequenceSupport.h"

#include "core/ProtocolLog.h"
#include "link/Serial.h"

uint32_t SequenceNow() { return static_cast<uint32_t>(TheProtocolLog().msClock); }

// Unsigned subtraction survives the clock's wrap: since 0xFFFFFFF0, now 0x10 gives 32 ms.
bool SequenceElapsed(uint32_t since, uint32_t ms) { return SequenceNow() - since > ms; }

bool IsLimitOrEmergencyStop(int32_t status)
{
    return (status >= 32 && status <= 39) || status == 62 || status == 63 || status == 14;
}

void StepWatchdog::Arm(int32_t current)
{
    state = current;
    tick = SequenceNow();
}

bool StepWatchdog::Expired(int32_t current, int32_t limit)
{
    // The first call in a new state only starts its time.
    if (current != state) {
        Arm(current);
        return false;
    }
    return SequenceElapsed(tick, static_cast<uint32_t>(limit));
}
