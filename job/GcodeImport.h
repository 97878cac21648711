// The DIN/ISO G-code importer (data format 3): the init and parse functions of its
// importer pair, the block reader with its word readers and variables, and the arc
// helpers of the interpreter.
#pragma once

#include <cstdint>

// Importer pair.
void InitNcImport();
int32_t InterpretNcProgram();  // 0 at the end of the input, 1 after every block

// Block reader: 0 when the input ended before a block, 2 after an include line,
// 1 for every other block.
int32_t ReadNcBlock();

// Values of the word whose text starts at `text` (the character after the letter).
int32_t ReadNcIntWord(const char* text);
double ReadNcRealWord(const char* text);
void ReadNcGWord(const char* text);
void ReadNcMWord(const char* text);
// Executes an assignment block "#n=a", "#n=a<op>b" (blank-free, upper case).
void AssignNcVariable(const char* block);

// The program-start line: back to the state a program begins with.
void ResetNcProgramStart();

// Arc block (G2 and G3) of the interpreter.
void InterpretNcArc();
// Centre offsets from the radius word: the plane's two end words (file units), the
// start position of the two axes (micrometres; 0, 0 in incremental mode), and the two
// centre words that receive the offsets (file units).
void ComputeRadiusArcCentre(double end1, double end2, double start1, double start2,
                            double& centre1, double& centre2);
