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
// The dosing pass is left to the first loaded-stage tick (g_DosingPassPending).
void RunLoadPostPasses();

extern unsigned char g_RotationApplied;   // the rotation pass ran for this job
extern unsigned char g_DosingPassPending; // the dosing pass still has to run
extern int g_JobStreamed;                 // 1: the job was read on during a run
