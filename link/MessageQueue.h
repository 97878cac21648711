// Controller messages (numbers 2 to 819) in the order they arrived, with a small
// push-back stack for a consumer that took one it cannot handle now.
#pragma once

#include <cstdint>

constexpr int MESSAGE_QUEUE_SIZE = 100;
constexpr int MESSAGE_PUSHBACK_SIZE = 9;

int32_t LastMessage();  // what PopMessage returned last

bool MessageAvailable();
int32_t PopMessage();                  // 0 when nothing waits
void PushBackMessage(int32_t number);  // a tenth push-back is dropped
void ClearMessages();
// The reply parser's side. A full queue (99 unread) keeps what it holds and
// drops the new number; false then.
bool AppendMessage(int32_t number);
