// The only reader of the controller link. Called every main tick (and by loops
// that keep the link alive): supervises the link, drains the received bytes into
// a ring and parses them into the link-state flags, the message queue and the
// machine-message records.
#pragma once

#include <cstdint>

constexpr int REPLY_RING_BYTES = 1024;
constexpr int REPLY_LINE_SIZE = 1000;
constexpr int REPLY_LINE_CHARS = 100;   // characters kept of one reply line
constexpr int RAW_BLOCK_CHARS = 999;
constexpr int COLLECTOR_SIZE = 100;

void PollMachineInput();
// The last reply line with its CR, or the last raw block.
const char* GetReplyLine();
// Closes the lost-link error box when it is shown; otherwise starts the
// start-up check (program mode 5 with CMD_CHECK).
void RequestReconnect();

// Back to the state at program start: empty ring and collectors, nothing parsed.
// For tests.
void ResetReplyParser();
