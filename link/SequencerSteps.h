// Shared by the request state machines of the command sequencer: the send and
// wait pattern, the command queue, the wait box and the request ends.
#pragma once

#include <cstdint>
#include <vector>

#include "CommandSequencer.h"

// --- the requests ---------------------------------------------------------------
// One request the sequencer runs. A request names its states in an enum of its
// own, numbered from 1 (0 is the sequencer's "start the request"), and its step
// switches on Sequencer().state; the sequencer calls the step of the running
// machine only, so two machines may use the same numbers. Every request is
// listed once in SequencerRegistration.cpp.
struct RequestMachine {
    // CommandRequest; CMD_NONE for a part that runs only when a request hands
    // over to it (not listed, no protocol line of its own).
    int32_t request;
    const char* logText;   // the protocol line as it starts
    void (*step)();
    int32_t firstState;
    // Where a time-out of the step watchdog goes; 0: the start-up check's
    // completion sequence, with which the requests end after a time-out.
    int32_t timeoutState = 0;
};

// The machine of `request`; nullptr when none is listed.
const RequestMachine* FindRequestMachine(int32_t request);
// Every listed request: the program's own, then those added while it runs.
std::vector<int32_t> SequencerRequests();
// Lists a request the program does not list itself (an add-on, a test) for
// the program that adds it: until it is removed, the queue takes it and the
// sequencer runs it as one of its own. Refused (false, and logged) for
// CMD_NONE, a request already listed, or a machine without a step or a first
// state. The machine must outlive its listing.
bool RegisterRequestMachine(const RequestMachine& machine);
// Takes an added request off the list again; the program's own stay.
void UnregisterRequestMachine(int32_t request);
// The machine the running request steps in; nullptr between requests.
const RequestMachine* RunningMachine();

// --- hand-overs --------------------------------------------------------------------
// The start-up check, the configuration download and the parameter transfers
// go on in one another's states. A hand-over keeps the running request what it
// was (no protocol line, the same ticket) and starts the step watchdog afresh;
// nothing may set Sequencer().state after it in the same step.
void ContinueIn(const RequestMachine& machine, int32_t state);
// In the states of `request`, from its first one.
void ContinueAs(int32_t request);
// The named entries, each defined beside the states it enters:
void ContinueInCheckSetup();             // the check's second half (CheckCompletion.cpp)
void ContinueInCheckCompletion();        // the completion sequence (CheckCompletion.cpp)
void ContinueInStoredParameterRead();    // the stored set read back (CmdReadSpecialParameters.cpp)
void ContinueInFlaggedParameterWrite();  // from the "&V0" query on (CmdWriteParameters.cpp)

// The completion sequence: it closes the start-up window and ends the request;
// the check, the configuration download and every time-out end in it.
extern const RequestMachine kCheckCompletionMachine;

// The evaluation of the start-up check's answers (runs as its queries end).
void EvaluateCheckAnswers();
// Fills the queue with "@M0" and the start-up check's fixed queries.
void QueueCheckQueries();

// --- time --------------------------------------------------------------------
uint32_t SequencerNow();
// earlier + limit < now, as signed 32-bit numbers.
bool SequencerTimePassed(uint32_t earlier, int32_t limit);
// Parameter TOP: the time limit of an ordinary wait.
int32_t ReplyLimit();
// Ten times TOP for controller family 1, else TOP (long transfers).
int32_t TransferLimit();

// --- send and wait -------------------------------------------------------------
// Re-arms the watchdog, clears the reply flag, sends and moves on to `next`.
void SendAndGo(const char* line, int32_t next);
void SendAndGoF(int32_t next, const char* format, ...) __attribute__((format(printf, 2, 3)));
// True when a reply has come; otherwise runs the watchdog with `limit`.
bool AwaitReply(int32_t limit);
inline bool AwaitReply() { return AwaitReply(ReplyLimit()); }
// The last reply line (with its CR).
const char* Reply();

// --- queue -----------------------------------------------------------------------
void ClearQueue();
// Appends one line; a full queue drops it (and logs that).
void QueueLine(const char* line);
void QueueLineF(const char* format, ...) __attribute__((format(printf, 1, 2)));
int QueueLength();
// Sends entry Sequencer().queueIndex (re-arming the watchdog) and goes to `next`.
void SendQueueEntry(int32_t next);
// After a reply: optionally keeps it as answer Sequencer().queueIndex, advances, and
// returns true when the list is done.
bool AdvanceQueue(bool keepAnswer);

// --- ends ------------------------------------------------------------------------
// State 0, and the next queued request or else pop mode 5; with `clearRequest`
// request 0 first.
void EndRequest(bool clearRequest = true);

// --- wait box --------------------------------------------------------------------
// Creates the please-wait box with text (6, textId), Stop hidden and OK shown
// (it takes the box off the screen while the wait goes on), and marks it for
// showing by the display tick, which shows it without a loop of its own.
void OpenWaitBox(int textId);
void SetWaitBoxText(int textId);
// Takes the box off the screen and frees it, shown or not; the request that
// opened it does so when its wait ends, and EndRequest for any that did not.
void CloseWaitBox();

// The start-up check's probe found no controller: says so on stderr at once,
// and in an error box when the check has ended.
void ReportNoController();

// --- parameters ------------------------------------------------------------------
// Value and last-sent value of record `index` := value, logged as a change.
void TakeControllerValue(int index, int32_t value);

// Whether the firmware takes "#C40,2", "#C35,7" and "#W" with the signal
// read-back (and "#C35,7" rather than "#C35,3" in the configuration download).
bool FirmwareTakesProbeConfig();
// Raises an override answer to a multiple of 5; 0 means 100 %.
int32_t OverridePercent(int32_t value);
