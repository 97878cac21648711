// The program modes whose state machines live in this folder.
#pragma once

// Registers the record of every mode of this folder (homing, move to
// position, job run, macro, tool change).
void InstallSequenceModes();
// Takes them out again (the main window's end).
void RemoveSequenceModes();
