// What the files of the macro executor share: its state, the watched line
// helpers and the node steps of the two dialects.
#pragma once

#include <QByteArray>
#include <cstdint>

#include "files/MacroFiles.h"
#include "sequences/SequenceSupport.h"

class TFahrMeldung;

// The executor's states (TheMakroRun().state). The map:
//   MK_START ─▶ buffered: (tool slots) MK_ASK_M ─▶ MK_M_REPLY ─▶ MK_POLL ─▶
//     MK_POLL_REPLY ─▶ (idle) MK_NODE ⇄ MK_IDLE_POLL ⇄ MK_IDLE_REPLY ─▶ MK_END;
//     (busy) MK_ASK_BLOCK ─▶ MK_BLOCK_REPLY ─▶ MK_OVERRIDE_CHECK ─▶
//     MK_OVERRIDE ─▶ MK_OVERRIDE_REPLY ─▶ MK_POLL.
//   immediate: 30..39 set-up, 40 the node loop (41..93), 70 next node, 71 end.
//   MK_END ─▶ the position queries 101..104 ─▶ MK_FINISHED (pop).
//   A cancelled homing or probe node: MK_BREAK ─▶ MK_BREAK_POLL ─▶ MK_BREAK_END.
enum MakroState : int32_t {
    MK_START = 0,
    MK_ASK_M = 8,
    MK_M_REPLY = 9,
    MK_POLL = 10,
    MK_POLL_REPLY = 11,
    MK_NODE = 12,
    MK_IDLE_POLL = 13,
    MK_ASK_BLOCK = 14,
    MK_BLOCK_REPLY = 15,
    MK_OVERRIDE_CHECK = 16,
    MK_OVERRIDE = 17,
    MK_OVERRIDE_REPLY = 18,
    MK_IDLE_REPLY = 20,
    MK_IMMEDIATE = 30,
    MK_NODE_LOOP = 40,
    MK_NEXT_NODE = 70,
    MK_IMMEDIATE_END = 71,
    MK_END = 100,
    MK_FINISHED = 105,
    MK_BREAK = 120,
    MK_BREAK_POLL = 121,
    MK_BREAK_END = 122,
};

struct MakroRun {
    int32_t state = MK_START;
    MacroCommandNode* node = nullptr;  // executed next
    uint32_t tick = 0;
    int32_t homingStep = 0;  // 0..9, buffered homing node
    int32_t probeStep = 0;   // 0..16, buffered probe node
    bool cancelPending = false;
    StepWatchdog watchdog;
    TFahrMeldung* homingWindow = nullptr;  // the immediate homing node's window
};
inline MakroRun& TheMakroRun() { return TheMakro().run(); }

constexpr int MK_EVENT_MOTION_DONE = 1;
constexpr int MK_EVENT_HOMING_DONE = 4;
constexpr int MK_EVENT_PROBE_TOUCH = 6;
constexpr int MK_EVENT_PROBE_FREE = 7;
constexpr int MK_PROBE_INPUT = 221;

// The slot the executor runs (TheMacroRequest().program).
int32_t MakroSlotNumber();
// Code of a node with the family of codes 101..149 folded onto 1..49.
uint32_t BaseCode(uint32_t code);

// Clears the reply flag and sends; MakroSendArmed also arms the watchdog.
void MakroSend(const char* line);
void MakroSendArmed(const char* line);
void MakroSendF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// True once the reply is there; until then the watchdog runs with TOP.
bool MakroReply();
// The last "@X" answer said the machine moves.
bool MakroMachineBusy();

// The path-mode (buffered) or point-mode (immediate) line of a node's command,
// empty when the command sends none in that dialect.
QByteArray MakroNodeLine(const MacroCommandNode& node, bool buffered);
// The move codes that send a line: 1..10, 18, 19 and their 101.. forms.
bool IsMakroMoveCode(uint32_t code);

// Buffered dialect: the node in TheMakroRun().node (state MK_NODE).
void ExecuteBufferedNode();
// Immediate dialect: states 30 to 93.
void StepImmediate();
// The homing window of the immediate dialect goes, once.
void CloseMakroHomingWindow();
// The reference-position line after homing axis `code` (37..40), or the
// reply flag set when there is none.
void SendReferencePosition(uint32_t code);
// Goes to the next node and logs its code.
void AdvanceMakroNode();
// Code 49: the offset window, modally.
void RunOffsetWindow();
// The macro ends here: state 0, mode 12 popped, status bar cleared.
void EndMakro();
