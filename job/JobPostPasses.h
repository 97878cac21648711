// Passes over the main list after an import: short moves, power
// normalisation, rotation, pen-up moves to the origin, dosing stop points.
// None of them looks into the subprogram lists.
#pragma once

void RemoveShortMoves();
void NormalisePower();
void RotateJob();
void RemoveOriginMoves();
void ApplyDosingPass();

// The passes a fresh, complete load runs, in the loader's order (rotation
// only once per load; origin moves only for the formats that use them).
// The dosing pass is left to the first loaded-stage tick: the import's
// context notes it (ImportContext::dosingPassPending), and the rotation is
// noted there as made for the import's job (rotationApplied).
void RunLoadPostPasses();

extern int g_JobStreamed;                 // 1: the job was read on during a run
