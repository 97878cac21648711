// Passes over the main list after an import: short moves, power
// normalisation, rotation, pen-up moves to the origin, dosing stop points.
// None of them looks into the subprogram lists.
#pragma once

#include "JobModel.h"

void RemoveShortMoves(JobModel& job);
void NormalisePower(JobModel& job);
void RotateJob(JobModel& job);
void RemoveOriginMoves(JobModel& job);
void ApplyDosingPass(JobModel& job);
// The same passes over this thread's job (the loaded one on the GUI thread).
inline void RemoveShortMoves() { RemoveShortMoves(ThreadJob()); }
inline void NormalisePower() { NormalisePower(ThreadJob()); }
inline void RotateJob() { RotateJob(ThreadJob()); }
inline void RemoveOriginMoves() { RemoveOriginMoves(ThreadJob()); }
inline void ApplyDosingPass() { ApplyDosingPass(ThreadJob()); }

// The passes a fresh, complete load runs over the import's job, in the loader's order (rotation
// only once per load; origin moves only for the formats that use them).
// The dosing pass is left to the first loaded-stage tick: the import's
// context notes it (ImportContext::dosingPassPending), and the rotation is
// noted there as made for the import's job (rotationApplied).
void RunLoadPostPasses();
// A changed stop distance: the loaded job gets its dosing stop points again
// at the next loaded-stage tick (nothing happens without a loaded job).
void RequestDosingPass();
