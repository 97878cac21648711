// The pipeline that every streaming group of the job run walks per element,
// with the steps the three groups share. Each group file keeps its own state
// table and the steps that differ (pen lift, pen lowering, move, arc).
#pragma once

#include "sequences/jobrun/JobRunState.h"
#include "core/MachineState.h"
#include "job/JobModel.h"
#include "job/RunCursor.h"

enum StreamKind { STREAM_2D, STREAM_25D, STREAM_3D };

// State numbers of one group's pipeline steps.
struct StreamStates {
    int32_t fetch, element, penLiftMacro, penLift, toolChangeMacro, toolDecision, toolMacro,
        offsets, penLower, move, arc, flow;
};

const StreamStates& StatesOf(StreamKind kind);

// Reads the run cursor's next element into the element fields (2-D or 3-D
// walk); its tool and pen state come back. False at the end of the job.
bool ReadRunElement(bool threeD, int32_t& tool, bool& penUp);
// Sends the next block mark ("E") and notes how far the run had read by then.
void SendBlockMark();

// Fetches the next element (the end of the last copy goes on to the end states).
void StreamFetch(StreamKind kind);
void StreamElement(StreamKind kind);
void StreamPenLiftMacro(StreamKind kind);
void StreamToolChangeMacro(StreamKind kind);
void StreamToolDecision(StreamKind kind);
void StreamToolMacro(StreamKind kind);
void StreamOffsets(StreamKind kind);
// First part of the pen lowering: the job takes over the element's tool.
void StreamTakeOverTool(StreamKind kind);
// Steps 7 and 9 of the pen lowering: waits after lowering and the pen-down
// macro; the pen state is then the previous one for the next element.
void StreamAfterLowering(StreamKind kind, bool withPower);
// The start of every group's pen lowering: the tool take-over, then on to the
// move; true when the pen goes down with this element.
bool StreamPenLowerBegins(StreamKind kind);
// The start of every group's pen lift: true when the pen goes up with this
// element, after the lift's job bits (not in 3-D) and "C10", "W10".
bool StreamPenLiftBegins(StreamKind kind);
// The end of every group's pen lift: the waits after lifting.
void StreamPenLiftEnds(StreamKind kind);
// A probe macro moved the Z zero point: an element read before follows it;
// true then (the probe left Z lifted off the surface).
bool StreamProbeShift();
// The rotary technology turns Y into the fourth axis (2-D and HP-GL with Z);
// true when it sent the element.
bool StreamRotaryMove();
// The arc as one "K" line of the 2-D and HP-GL-with-Z groups.
void StreamArcLine(StreamKind kind);

// The steps each group does its own way; the others are the pipeline's.
struct StreamOwnSteps {
    void (*penLift)();
    void (*penLower)();
    void (*move)();
    void (*arc)();
};
// Steps one state of the group's pipeline; false when it is none of them.
bool StepStreamPipeline(StreamKind kind, int32_t state, const StreamOwnSteps& own);
void StreamFlowCheck(StreamKind kind);
// Drops the arc's line elements up to its end record; each becomes the last position.
void StreamSkipArcLines(StreamKind kind);

bool ElementHasXY();
bool ElementHasXYZ();
// The knife's direction taken from the machine's fourth axis.
void KnifeFromFourthAxis();
