// The one way the program talks to the controller, used alike by the requests
// of the command sequencer and by every mode: a line goes out with Ask, the
// waiting state polls Answered (or Await, which runs the caller's own time-out
// while it waits), and reads the reply with Answer. What the controller says by
// itself (a control event, a position answer, a raw block, a refusal) is heard
// here too. Only the reply parser marks what was heard; everyone else reads
// it, forgets it before asking again, or stands in for it.
#pragma once

#include <cstdint>

// Control events "\x01" to "\x07" (entries 1 to 7 are used).
constexpr int CONTROL_EVENT_COUNT = 8;

class Conversation {
public:
    // Forgets the last answer and sends `line` (NUL-terminated, with its own
    // CR): Answered() turns true with the reply line to it.
    void Ask(const char* line);
    // Sends `line` and keeps what was answered: a line whose reply no state
    // waits for, or one sent after the answer was forgotten already.
    // False when there is no link or the route did not take it.
    bool Tell(const char* line);

    // A reply line has come since the last Ask or Forget.
    bool Answered() const { return m_answered; }
    // True once answered; until then `watchdog(limitMs)` runs, which raises the
    // waiting mode's own time-out error when the limit has passed.
    bool Await(int32_t limitMs, void (*watchdog)(int32_t));
    void Forget() { m_answered = false; }
    // A step that had nothing to send lets the state after it go on as though
    // the controller had answered.
    void TakeAsAnswered() { m_answered = true; }
    // The last reply line (with its CR), or the last raw block.
    const char* Answer() const;

    // "@P<axis><value>": a position answer has come.
    bool PositionAnswered() const { return m_positionAnswered; }
    void ForgetPosition() { m_positionAnswered = false; }
    void TakePositionAsAnswered() { m_positionAnswered = true; }

    // Control event `n` (1 to 7) has come since it was last forgotten.
    bool Event(int n) const { return m_events[n] != 0; }
    void ForgetEvent(int n) { m_events[n] = 0; }
    void ForgetEvents();
    // A step that stands in for the controller's event (a move it did not send).
    void TakeEvent(int n) { m_events[n] = 1; }

    // A raw block of a file transfer (",...,"): Answer() holds it.
    bool RawBlockReceived() const { return m_rawBlock; }
    void ForgetRawBlock() { m_rawBlock = false; }
    // The controller refused the last transfer block (NAK).
    bool Refused() const { return m_refused; }
    void ForgetRefusal() { m_refused = false; }

private:
    // What the reply parser hears; nobody else marks it.
    friend struct ReplyParserMarks;
    bool m_answered = false;
    bool m_positionAnswered = false;
    bool m_rawBlock = false;
    bool m_refused = false;
    uint8_t m_events[CONTROL_EVENT_COUNT] = {};
};

// The conversation with the controller of this program.
Conversation& Controller();
