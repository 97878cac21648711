// The table of the program's 999 numbered settings.
#pragma once

#include <cstdint>

#include "ParamIndex.h"

enum ParamCategory : uint8_t {
    PARAM_CAT_WORK = 0,
    PARAM_CAT_MACHINE = 1,
    PARAM_CAT_TOOL = 2,
    PARAM_CAT_PC = 3,
    PARAM_CAT_OPTIONS = 4,
};

struct ParamEntry {
    const char* key;    // null ends the table
    int32_t lastSent;   // -1: unknown, send again
    int32_t value;
    int32_t minValue;   // inclusive
    int32_t maxValue;   // inclusive
    int32_t working;    // working copy of the parameter dialog
    uint8_t category;   // ParamCategory
    uint8_t sendFlag;
    uint8_t setupFlag;
};

// The settings of one root (core/ProgramRoot.h): 999 records and the
// terminating record with a null key, starting at the compiled-in defaults.
struct ParamRecords {
    ParamRecords();
    ParamEntry entries[PARAM_COUNT + 1];
};

// The current root's records.
ParamEntry* CurrentParamRecords();

// The table is written and read as the array it once was, all over the
// program: ParamTable[i] is record i of the current root's records.
struct ParamTableView {
    ParamEntry& operator[](int index) const { return CurrentParamRecords()[index]; }
};
inline constexpr ParamTableView ParamTable{};

// The compiled-in defaults, for resetting in tests and for "reset to defaults"
// (the record without its key: that is ParamTable's).
const ParamEntry& ParamDefault(int index);
void ResetParamTable();

// The highest data format of the program's format table, which is built once
// for the process: SP's upper limit in every root, also one made after the
// table, so that a later format is never refused where the table knows it.
void SetDataFormatLimit(int32_t highest);

// Index of the record whose key equals `key` exactly, or -1.
int FindParamIndex(const char* key);

// A thread that works from a copy of the values (an import off the GUI
// thread) points this at its copy; Param then reads the copy on that thread.
extern thread_local constinit const int32_t* t_ParamSnapshot;

// Shorthand for the current value of record `index`.
inline int32_t Param(int index)
{
    const int32_t* snapshot = t_ParamSnapshot;
    return snapshot ? snapshot[index] : ParamTable[index].value;
}

// The send rule: true when `value` differs from `lastSent` (-1 in lastSent forces
// a send unless the value itself is -1).
bool ParamNeedsSend(int index);
void ParamMarkSent(int index);

// Screen metrics stored once at load: virtual width, height, primary width,
// height, virtual left, top.
enum ScreenMetric : int {
    SCREEN_VIRTUAL_WIDTH = 0,
    SCREEN_VIRTUAL_HEIGHT = 1,
    SCREEN_PRIMARY_WIDTH = 2,
    SCREEN_PRIMARY_HEIGHT = 3,
    SCREEN_VIRTUAL_LEFT = 4,
    SCREEN_VIRTUAL_TOP = 5,
};
struct ScreenMetricValues {
    int32_t values[6] = {0, 0, 0, 0, 0, 0};  // filled by StoreScreenMetrics (components/ScreenMetrics.h)
};
// The program's screen metrics.
ScreenMetricValues& TheScreenMetrics();
