// Macros: short command lists run at fixed events or on request, kept in the
// macro file <program>.MAC (or the job's when MAK2P is set) and, for one
// customer variant (MURDAN), a second file .MAC2 whose macros replace those of
// the first.
#pragma once

#include <QString>
#include <cstdint>

struct MacroCommandNode {
    uint32_t type = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
    MacroCommandNode* next = nullptr;
};

enum MakroSlot : int {
    MAKRO_SESSION_START = 1,
    MAKRO_SESSION_END = 2,
    MAKRO_JOB_START = 3,
    MAKRO_JOB_END = 4,
    MAKRO_BEFORE_HOMING = 5,
    MAKRO_AFTER_HOMING = 6,
    MAKRO_BEFORE_PD = 7,
    MAKRO_AFTER_PD = 8,
    MAKRO_BEFORE_PU = 9,
    MAKRO_AFTER_PU = 10,
    MAKRO_BEFORE_TOOL_CHANGE = 11,
    MAKRO_AFTER_TOOL_CHANGE = 12,
    MAKRO_ATC_RELEASE = 13,
    MAKRO_ATC_GRAB = 14,
    MAKRO_BEFORE_TOOL_LENGTH_CHECK = 15,
    MAKRO_AFTER_TOOL_LENGTH_CHECK = 16,
    MAKRO_TOOL_1 = 17,   // .. MAKRO_TOOL_10 = 26
    MAKRO_PROG_1 = 27,   // .. MAKRO_PROG_12 = 38
    MAKRO_SLOT_COUNT = 100,
};

// One list per slot; slot 0 is never used; an empty list: no macro.
extern MacroCommandNode* g_MacroHeads[MAKRO_SLOT_COUNT];
// The macro file last opened for reading; "" when the MAC file was missing.
extern QString g_MacroFilePath;

// Appends a command at the end of the slot's list and returns it.
MacroCommandNode* AppendMacroCommand(int slot, uint32_t type, int32_t v1 = 0, int32_t v2 = 0,
                                     int32_t v3 = 0);
void ClearMacro(int slot);
void ClearAllMacros();

// How many values the file holds for a command of `type`; -1: not written.
int MacroValuesWritten(uint32_t type);

// Protocol trace of the macros (while the protocol log is on); the trace of
// the second file knows slots 37 and 38 by no name.
QString MacroTraceLine(const MacroCommandNode& command);
void TraceMacros(bool secondFile);

// `forJob`: read the job's macro files when MAK2P is set and a job is loaded.
void LoadMacroFiles(bool forJob = false);
void SaveMacroFile();
