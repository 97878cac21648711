// The DIN/ISO G-code importer (data format 3): the init and parse functions of its
// importer pair, the block reader with its word readers and variables, and the arc
// helpers of the interpreter.
#pragma once

#include <cstdint>

struct ImportContext;
struct NcState;

// Importer pair.
void InitNcImport(ImportContext& ctx);
int32_t InterpretNcProgram(ImportContext& ctx);  // 0 at the end of the input, 1 after every block

// Block reader: 0 when the input ended before a block, 2 after an include line,
// 1 for every other block.
int32_t ReadNcBlock(NcState& nc);
int32_t ReadNcBlock(NcState& nc, ImportContext& ctx);  // ctx: the current import's

// After the main program's end (M2, M30) the rest of the file is text that no
// longer belongs to the program (post-processor notes and the like) and is not
// read as blocks; only a subprogram start (G98 with L) takes reading up again.
// Passes over one line: 0 at the end of the input, 1 after a line passed over,
// 2 when the line starts a subprogram and stands ready to be read as a block.
int32_t PassOverNcLineAfterEnd(NcState& nc);

// Values of the word whose text starts at `text` (the character after the letter).
int32_t ReadNcIntWord(NcState& nc, const char* text);
double ReadNcRealWord(NcState& nc, const char* text);
void ReadNcGWord(NcState& nc, const char* text);
void ReadNcMWord(NcState& nc, const char* text);
// Executes an assignment block "#n=a", "#n=a<op>b" (blank-free, upper case).
void AssignNcVariable(NcState& nc, const char* block);

// The program-start line: back to the state a program begins with.
void ResetNcProgramStart(NcState& nc);

// Arc block (G2 and G3) of the interpreter.
void InterpretNcArc(NcState& nc);
// Centre offsets from the radius word: the plane's two end words (file units), the
// start position of the two axes (micrometres; 0, 0 in incremental mode), and the two
// centre words that receive the offsets (file units).
void ComputeRadiusArcCentre(const NcState& nc, double end1, double end2, double start1, double start2,
                            double& centre1, double& centre2);
