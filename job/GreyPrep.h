// Thins a power-shaded job (grey-scale engraving) before it runs: powers
// rounded to sixteen levels, powers that are overridden at once dropped, and
// intermediate moves whose power does not change removed.
#pragma once

void PrepareJobForRun();
