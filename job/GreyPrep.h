// Thins a power-shaded job (grey-scale engraving) before it runs: powers
// rounded to sixteen levels, powers that are overridden at once dropped, and
// intermediate moves whose power does not change removed (moves to points
// only: the steps of an incremental program are all kept).
#pragma once

void PrepareJobForRun();
