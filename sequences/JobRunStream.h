// The pipeline that every streaming group of the job run walks per element,
// with the steps the three groups share. Each group file keeps its own state
// table and the steps that differ (pen lift, pen lowering, move, arc).
#pragma once

#include "JobRunState.h"
#include "core/MachineState.h"
#include "core/SharedState.h"
#include "job/JobModel.h"
#include "job/RunCursor.h"

enum StreamKind { STREAM_2D, STREAM_25D, STREAM_3D };

// State numbers of one group's pipeline steps.
struct StreamStates {
    int32_t fetch, element, penLiftMacro, penLift, toolChangeMacro, toolDecision, toolMacro,
        offsets, penLower, move, arc, flow;
};

const StreamStates& StatesOf(StreamKind kind);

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
// Steps 7 and 9 of the pen lowering: waits after lowering and the pen-down macro.
void StreamAfterLowering(StreamKind kind, bool withPower);
void StreamFlowCheck(StreamKind kind);
// Drops the arc's line elements up to its end record; each becomes the last position.
void StreamSkipArcLines(StreamKind kind);

bool ElementHasXY();
bool ElementHasXYZ();
// The knife's direction taken from the machine's fourth axis.
void KnifeFromFourthAxis();
