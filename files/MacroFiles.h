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

// The command codes of a macro node (`type`); lengths in micrometres, speeds
// in micrometres per second.
enum MacroCommandCode : uint32_t {
    MC_MOVE_X = 1,
    MC_MOVE_Y = 2,
    MC_MOVE_Z = 3,
    MC_MOVE_XY = 4,
    MC_MOVE_XZ = 5,
    MC_MOVE_YZ = 6,
    MC_MOVE_XYZ = 7,
    MC_MOVE_ABS_X = 8,
    MC_MOVE_ABS_Y = 9,
    MC_MOVE_ABS_Z = 10,
    MC_MOVE_4 = 18,
    MC_MOVE_ABS_4 = 19,
    MC_SPEED = 20,
    MC_WAIT = 30,                // milliseconds
    MC_WAIT_INPUT_HIGH = 31,     // input 219: spindle stopped, 255: start key
    MC_WAIT_INPUT_LOW = 32,
    MC_OUTPUT_ON = 35,           // outputs 242..249: the function outputs
    MC_OUTPUT_OFF = 36,
    MC_HOME_X = 37,
    MC_HOME_Y = 38,
    MC_HOME_Z = 39,
    MC_HOME_4 = 40,
    MC_OFFSET_X = 41,
    MC_OFFSET_Y = 42,
    MC_OFFSET_Z = 43,
    MC_OFFSET_4 = 44,
    MC_ZERO_FIND = 45,
    MC_SPINDLE_SPEED = 48,       // a whole number
    MC_OFFSET_DIALOG = 49,
};

// The program's macros.
struct MacroStore {
    // One list per slot; slot 0 is never used; an empty list: no macro.
    MacroCommandNode* heads[MAKRO_SLOT_COUNT] = {};
    // The macro file last opened for reading; "" when the MAC file was missing.
    QString filePath;
    // The lists differ from their file.
    uint8_t modified = 0;
};
MacroStore& TheMacros();
// The macro editor changed a list: the next save writes the macro file.
void MarkMacrosModified();

// Appends a command at the end of the slot's list and returns it.
MacroCommandNode* AppendMacroCommand(int slot, uint32_t type, int32_t v1 = 0, int32_t v2 = 0,
                                     int32_t v3 = 0);
void ClearMacro(int slot);
// Makes `node` the first command of the slot's list (its `next` is the old first).
void PushMacroHead(int slot, MacroCommandNode* node);
// Unlinks the slot's first command and returns it (nullptr: the list is empty).
MacroCommandNode* PopMacroHead(int slot);
void ClearAllMacros();

// How many values the file holds for a command of `type`; -1: not written.
int MacroValuesWritten(uint32_t type);

// Protocol trace of the macros (while the protocol log is on); the trace of
// the second file knows slots 37 and 38 by no name.
QString MacroTraceLine(const MacroCommandNode& command);
void TraceMacros(bool secondFile);

// `forJob`: read the job's macro files when MAK2P is set and a job is loaded.
void LoadMacroFiles(bool forJob = false);
bool SaveMacroFile();
// The file SaveMacroFile writes.
QString MacroFilePath();
