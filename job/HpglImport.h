// The HP-GL importer's own operations (the pair itself is in JobImport.h).
#pragma once

#include <cstdint>

// The next token: 0..19 a known mnemonic (its instruction number), 20 an
// unknown mnemonic, 100 end of input, 101 a number, 102 an escape.
int32_t ReadHpglToken();
// Position of the token text in the mnemonic table (first two characters,
// upper case), 20 when not found.
int32_t LookupHpglMnemonic();
// Writes the statement read so far to the importer log (while it is open).
void FlushHpglStatementLog();
// File coordinates to plotter units: unsigned wrap, absolute/relative
// tracking of the pen, SC scaling.
void TransformHpglPoint(double& x, double& y);
void ScaleHpglLength(double& r);
