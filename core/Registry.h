// The settings store: small persistent values addressed by numeric code, kept in
// one INI file in the home folder that other programs may also write.
#pragma once

#include <QString>
#include <cstdint>

enum RegCode : int {
    REG_LAST_TOOL = 1,
    REG_LAST_DIR = 2,
    REG_FILE_EXT = 3,
    REG_MAIN_STATE = 4,
    REG_MAIN_WIDTH = 5,
    REG_MAIN_LEFT = 6,
    REG_MAIN_HEIGHT = 7,
    REG_MAIN_TOP = 8,
    REG_MANUAL_LEFT = 9,
    REG_MANUAL_TOP = 10,
    REG_JOB_LEFT = 11,
    REG_JOB_TOP = 12,
    REG_EXE_PATH = 13,
    REG_MANUAL_JOY_LEFT = 14,
    REG_MANUAL_JOY_TOP = 15,
    REG_CAM_LEFT = 16,
    REG_CAM_TOP = 17,
    REG_LAST_X_POS = 21,
    REG_LAST_Y_POS = 22,
    REG_LAST_Z_POS = 23,
    REG_LAST_U_POS = 24,
    REG_LAST_TOOL_MEASURED = 25,
    REG_LAST_TOOL_LENGTH = 26,
    REG_MESS_X_MIN = 31,
    REG_MESS_X_MAX = 32,
    REG_MESS_X_DIFF = 33,
    REG_MESS_Y_MIN = 34,
    REG_MESS_Y_MAX = 35,
    REG_MESS_Y_DIFF = 36,
    REG_MESS_Z_INIT = 37,
    REG_MESS_Z_REL = 38,
    REG_LAST_MESS_DIR = 39,
    REG_MESS_RICHT = 40,
    REG_MESS_S_RICHT = 41,
    REG_MESS_K_RICHT = 42,
    REG_MESS_GES = 43,
    REG_FILE_LIST_WIDTH = 50,
    REG_FILE_LIST_LEFT = 51,
    REG_FILE_LIST_HEIGHT = 52,
    REG_FILE_LIST_TOP = 53,
    REG_NEW_FILE = 55,
    REG_STOP_WATCH_LEFT = 60,
    REG_STOP_WATCH_TOP = 61,
    REG_POS_INFO_LEFT = 62,
    REG_POS_INFO_TOP = 63,
    REG_PROFIL_LEFT = 64,
    REG_PROFIL_TOP = 65,
    REG_VIRT_SCREEN_X = 66,
    REG_VIRT_SCREEN_Y = 67,
    REG_NEG_SCREEN_X = 68,
    REG_NEG_SCREEN_Y = 69,
    REG_COMMAND = 98,
    REG_VIEWPORT = 100,
    REG_OEM_PIC = 101,
    REG_CURRENT_MOVE = 102,
    REG_REF_NEEDED = 103,
    REG_IS_LIVE = 104,
    REG_MACHINE_READY = 105,
    REG_SCREEN_SIZE = 110,
    REG_CAMERA_LEFT = 111,
    REG_CAMERA_TOP = 112,
    REG_CAMERA_HEIGHT = 113,
    REG_CAMERA_WIDTH = 114,
    REG_LAST_CAMERA = 115,
    REG_TASTATUR_PANEL = 116,
    REG_POS_X = 117,
    REG_POS_Y = 118,
    REG_POS_Z = 119,
    REG_POS_4 = 120,
    REG_LASER_GRAVUR_TEST_LEFT = 121,
    REG_LASER_GRAVUR_TEST_TOP = 122,
    REG_LASER_SCHNEID_TEST_LEFT = 123,
    REG_LASER_SCHNEID_TEST_TOP = 124,
    REG_CURRENT_JOB_PROGRESS = 125,
    REG_CURRENT_JOB_COMMAND = 126,
    REG_CURRENT_NC_FILE = 127,
    REG_CURRENT_PROFILE = 128,
    REG_CURRENT_JOB_TIME_MIN = 129,
    REG_CURRENT_JOB_TIME_SEC = 130,
    REG_CURRENT_JOB_COMMAND_NO = 131,
    REG_STATE = 132,
    REG_ERROR_NO = 133,
    REG_ERROR_QUIT = 134,
    REG_START_SPD_OVR = 135,
    REG_CURRENT_SPD_OVR = 136,
    REG_INC_DEC_SPD_OVR = 137,
    REG_LAST_OPENED_PROFILE = 138,
    REG_LAST_USED_TEMPLATE = 139,
    REG_DRALBEXBSZ1 = 211,
    REG_DRALBEXBSZ2 = 212,
    REG_DRALBEXBSZ3 = 213,
    REG_DRALBEXBSZ4 = 214,
    REG_DRALBEXBSZ5 = 215,
    REG_T_OP_TIME = 900,
    REG_T_MA_TIME = 901,
    REG_T_SP_TIME = 902,
    REG_T_KU_TIME = 903,
    REG_T_DO_TIME = 904,
    REG_T_SP_ST = 905,
    REG_T_KU_ST = 906,
    REG_T_DO_ST = 907,
    REG_T_NC_ST = 908,
    REG_T_NC_TIME = 909,
};

struct RegistryState {
    bool noRegistry = false;       // "-reg": the store is switched off
};
// The program's settings store switches.
RegistryState& TheRegistry();

// Stores the value(s) that `code` names, taken from the argument its table says
// (codes 21 to 24 store the machine position of their axis instead).
// The value is seen by RegistryRead at once and reaches the file on the store's
// writer thread (SettingsFile.h). False when the store is off, or when the file
// is not used now (the value is then kept and written once it is).
bool RegistryWrite(int code, int32_t intValue, int32_t int2 = 0, const QString* text = nullptr);
inline bool RegistryWrite(int code, int32_t intValue, int32_t int2, const QString& text)
{
    return RegistryWrite(code, intValue, int2, &text);
}

// Fills the output that `code` uses; outputs may be null. True when the value
// existed; a missing integer gets the code's default, a missing string leaves
// `textOut` alone. A code that names no value or cannot be read returns true
// (false when there is no settings file yet) and touches nothing.
bool RegistryRead(int code, int32_t* intOut, int32_t* int2Out = nullptr, QString* textOut = nullptr);
// The text the settings file holds for a value, also for the values the
// program only writes (which RegistryRead does not read back); false when the
// file or the value is missing. An exporter compares against it before writing.
bool RegistryStoredText(int code, QString* out);
// A window's stored place: `whenAbsent` (its design place) when none was ever
// stored; a stored one off the screen reads as 0 (the store's own rule).
int32_t RegistryStoredPlace(int code, int32_t whenAbsent);

// Path of the INI file behind the store: korvant.ini in the home folder.
QString SettingsFilePath();

// At the program's end: what waits is written (at most `patienceMs`; what could
// not be written is named). The values that tell another program that this one
// has ended (State, IsLive, MachineReady) are the last to give up on: they get
// `endValuesPatienceMs` more while another program holds the file.
bool FinishRegistryWrites(int patienceMs, int endValuesPatienceMs);

// A value of the main group that has no code (the engine's panel position).
// Both return false when the store is off; the read also when the value is
// missing or not a number, leaving `out` alone then.
bool SettingsWriteInt(const QString& name, int32_t value);
bool SettingsReadInt(const QString& name, int32_t* out);
// The same for a text value; the read leaves `out` alone when it is missing.
bool SettingsWriteText(const QString& name, const QString& value);
bool SettingsReadText(const QString& name, QString* out);

// Collects the writes made while it lives and hands them to the store together,
// for writers of many values at once such as the live-status export, so that
// another program sees them in one replacement of the file. Batches nest; the
// outermost one hands them over when it ends or on Commit(), which returns what
// RegistryWrite would. Reads meanwhile see the values as they were. GUI thread only.
class RegistryBatch {
public:
    RegistryBatch();
    ~RegistryBatch();
    RegistryBatch(const RegistryBatch&) = delete;
    RegistryBatch& operator=(const RegistryBatch&) = delete;
    bool Commit();
};
