/*
 * Translates numeric value codes into named entries of the settings file and back. A table gives
 * each code its name, its type, the argument that carries it and its default; RegistryWrite and
 * RegistryRead look the code up there, choose the group and go on to the settings store. Writes
 * pass through Store, which queues them at once or, while a RegistryBatch is open, collects them
 * until the outermost batch commits. The Settings functions share that path but take a name in the
 * main group instead of a code. With noRegistry set, reads and writes return false without
 * touching the store.
 */
#include "Registry.h"
#include "ProgramRoot.h"

#include "Home.h"
#include "MachineState.h"
#include "MachineStatusView.h"
#include "ParamTable.h"
#include "ProtocolLog.h"
#include "SettingsFile.h"
#include "WindowCheck.h"

#include <utility>

RegistryState& TheRegistry()
{
    return ProgramRoot::Current().Part<RegistryState>();
}

namespace {
enum class Kind : uint8_t { Int, Text };
// Which argument of RegistryWrite supplies the value and which output of
// RegistryRead receives it; Pos: the machine position of the axis is stored and
// read back through int2Out.
enum class Arg : uint8_t { I, I2, T, Pos };
// Default: a missing integer reads as `def`; Kept: a missing string leaves the
// output alone; No: the code cannot be read (nothing is read, the result is true).
enum class Read : uint8_t { Default, Kept, No };
enum class Win : uint8_t { None, Left, Top };

// One row per code. Text rows do not use def, and win matters just for window positions, which
// RegistryRead checks after reading.
struct RegValueDef {
    int code;
    const char* name;
    Kind kind;
    Arg arg;
    Read read;
    int32_t def;
    Win win;
    bool perController; // lives in the group of the controller number
};

constexpr Kind I = Kind::Int, S = Kind::Text;
constexpr Read D = Read::Default, K = Read::Kept, N = Read::No;
constexpr Win L = Win::Left, T = Win::Top, W0 = Win::None;

// The row for 50 means: written from intValue, read back through intOut, and 1 when nothing is
// stored. The name is the key in the file, so renaming one cuts it off from values already stored.
// Rows may stand in any order, but a code must not appear twice, as the first match wins.
const RegValueDef kRegValues[] = {
    // Window geometry
    {4, "MainState", I, Arg::I, D, 0, W0, false},
    {5, "MainWidth", I, Arg::I, D, 0, W0, false},
    {6, "MainLeft", I, Arg::I, D, 0, L, false},
    {7, "MainHeight", I, Arg::I, D, 0, W0, false},
    {8, "MainTop", I, Arg::I, D, 0, T, false},
    {9, "ManualLeft", I, Arg::I, D, 0, L, false},
    {10, "ManualTop", I, Arg::I, D, 0, T, false},
    {11, "JobLeft", I, Arg::I, D, 0, L, false},
    {12, "JobTop", I, Arg::I, D, 0, T, false},
    {14, "ManualJoyLeft", I, Arg::I, D, 0, L, false},
    {15, "ManualJoyTop", I, Arg::I, D, 0, T, false},
    {16, "CAMLeft", I, Arg::I, D, 0, L, false},
    {17, "CAMTop", I, Arg::I, D, 0, T, false},
    {50, "FileListWidth", I, Arg::I, D, 1, W0, false},
    {51, "FileListLeft", I, Arg::I, D, 1, L, false},
    {52, "FileListHeight", I, Arg::I, D, 1, W0, false},
    {53, "FileListTop", I, Arg::I, D, 1, T, false},
    {60, "StopWatchLeft", I, Arg::I, D, 1, L, false},
    {61, "StopWatchTop", I, Arg::I, D, 1, T, false},
    {62, "PosInfoLeft", I, Arg::I, D, 1, L, false},
    {63, "PosInfoTop", I, Arg::I, D, 1, T, false},
    {64, "ProfilLeft", I, Arg::I, D, 1, L, false},
    {65, "ProfilTop", I, Arg::I, D, 1, T, false},
    {66, "VirtScreenX", I, Arg::I, D, 0, W0, false},
    {67, "VirtScreenY", I, Arg::I, D, 0, W0, false},
    {68, "NegScreenX", I, Arg::I, D, 0, W0, false},
    {69, "NegScreenY", I, Arg::I, D, 0, W0, false},
    {100, "Viewport", I, Arg::I, D, 2, W0, false},
    {110, "ScreenSize", I, Arg::I, D, 0, W0, false},
    {111, "CameraLeft", I, Arg::I, D, 0, L, false},
    {112, "CameraTop", I, Arg::I, D, 0, T, false},
    {113, "CameraHeight", I, Arg::I, D, 0, W0, false},
    {114, "CameraWidth", I, Arg::I, D, 0, W0, false},
    {121, "LaserGravurTestLeft", I, Arg::I, D, 0, L, false},
    {122, "LaserGravurTestTop", I, Arg::I, D, 0, T, false},
    {123, "LaserSchneidTestLeft", I, Arg::I, D, 0, L, false},
    {124, "LaserSchneidTestTop", I, Arg::I, D, 0, T, false},
    // Working values
    {1, "LastTool", I, Arg::I, D, 0, W0, true},
    {2, "LastDir", S, Arg::T, K, 0, W0, false},
    {3, "FileExt", I, Arg::I, D, 1, W0, false},
    {13, "EXEPath", S, Arg::T, N, 0, W0, false},
    {21, "LastXPos", I, Arg::Pos, D, 0, W0, true},
    {22, "LastYPos", I, Arg::Pos, D, 0, W0, true},
    {23, "LastZPos", I, Arg::Pos, D, 0, W0, true},
    {24, "LastUPos", I, Arg::Pos, D, 0, W0, true},
    {25, "LastToolMeasured", I, Arg::I, N, 0, W0, false},
    {26, "LastToolLength", I, Arg::I2, D, 0, W0, false},
    {31, "MessXMin", I, Arg::I2, D, 0, W0, false},
    {32, "MessXMax", I, Arg::I2, D, 0, W0, false},
    {33, "MessXDiff", I, Arg::I2, D, 0, W0, false},
    {34, "MessYMin", I, Arg::I2, D, 0, W0, false},
    {35, "MessYMax", I, Arg::I2, D, 0, W0, false},
    {36, "MessYDiff", I, Arg::I2, D, 0, W0, false},
    {37, "MessZInit", I, Arg::I2, D, 0, W0, false},
    {38, "MessZRel", I, Arg::I2, D, 0, W0, false},
    {39, "LastMessDir", S, Arg::T, K, 0, W0, false},
    {40, "MessRicht", I, Arg::I, D, 1, W0, false},
    {41, "MessSRicht", I, Arg::I, D, 1, W0, false},
    {42, "MessKRicht", I, Arg::I, D, 1, W0, false},
    {43, "MessGes", I, Arg::I2, D, 1, W0, false},
    {55, "NewFile", S, Arg::T, K, 0, W0, false},
    {101, "OEMPic", I, Arg::I, D, 0, W0, false},
    {115, "LastCamera", S, Arg::T, K, 0, W0, false},
    {116, "TastaturPanel", I, Arg::I, D, 0, W0, false},
    {128, "CurrentProfile", S, Arg::T, N, 0, W0, false},
    {138, "LastOpenedProfile", S, Arg::T, K, 0, W0, false},
    {139, "LastUsedTemplate", S, Arg::T, K, 0, W0, false},
    // Remote-control and status values; 98 is written to Stat and Command and read
    // from the one parameter SELPING chooses.
    {98, "Stat", I, Arg::I, D, -1, W0, false},
    {102, "CurrentMove", I, Arg::I, N, 0, W0, false},
    {103, "RefNeeded", I, Arg::I, N, 0, W0, false},
    {104, "IsLive", I, Arg::I, D, 0, W0, false},
    {105, "MachineReady", I, Arg::I, N, 0, W0, false},
    {117, "Pos_X", I, Arg::I, N, 0, W0, false},
    {118, "Pos_Y", I, Arg::I, N, 0, W0, false},
    {119, "Pos_Z", I, Arg::I, N, 0, W0, false},
    {120, "Pos_4", I, Arg::I, N, 0, W0, false},
    {125, "CurrentJobProgress", I, Arg::I, N, 0, W0, false},
    {126, "CurrentJobCommand", S, Arg::T, N, 0, W0, false},
    {127, "CurrentNCFile", S, Arg::T, N, 0, W0, false},
    {129, "CurrentJobTimeMin", I, Arg::I, N, 0, W0, false},
    {130, "CurrentJobTimeSec", I, Arg::I, N, 0, W0, false},
    {131, "CurrentJobCommandNo", I, Arg::I, N, 0, W0, false},
    {132, "State", I, Arg::I, D, 0, W0, false},
    {133, "ErrorNo", I, Arg::I, D, 0, W0, false},
    {134, "ErrorQuit", I, Arg::I, D, 0, W0, false},
    {135, "StartSpdOvr", I, Arg::I, D, 0, W0, false},
    {136, "CurrentSpdOvr", I, Arg::I, N, 0, W0, false},
    {137, "IncDecSpdOvr", I, Arg::I, D, 0, W0, false},
    // Counters
    {211, "DRALBEXBSZ1", I, Arg::I2, D, 0, W0, true},
    {212, "DRALBEXBSZ2", I, Arg::I2, D, 0, W0, true},
    {213, "DRALBEXBSZ3", I, Arg::I2, D, 0, W0, true},
    {214, "DRALBEXBSZ4", I, Arg::I2, D, 0, W0, true},
    {215, "DRALBEXBSZ5", I, Arg::I2, D, 0, W0, true},
    {900, "TOpTime", I, Arg::I2, D, 0, W0, false},
    {901, "TMaTime", I, Arg::I2, D, 0, W0, false},
    {902, "TSpTime", I, Arg::I2, D, 0, W0, false},
    {903, "TKuTime", I, Arg::I2, D, 0, W0, false},
    {904, "TDoTime", I, Arg::I2, D, 0, W0, false},
    {905, "TSpSt", I, Arg::I2, D, 0, W0, false},
    {906, "TKuSt", I, Arg::I2, D, 0, W0, false},
    {907, "TDoSt", I, Arg::I2, D, 0, W0, false},
    {908, "TNcSt", I, Arg::I2, N, 0, W0, false},
    {909, "TNcTime", I, Arg::I2, N, 0, W0, false},
};

// Gives nullptr for a code without a row; GroupOf accepts that and answers with the main group.
const RegValueDef* FindRegValue(int code)
{
    for (const RegValueDef& d : kRegValues)
        if (d.code == code)
            return &d;
    return nullptr;
}

QString GroupOf(const RegValueDef* def)
{
    // For controller number 7 the group is the main group followed by "/7". The number is read at
    // each call, so after a change of controller the next read or write goes to the other group.
    if (def && def->perController)
        return kSettingsMainGroup + QLatin1Char('/') + QString::number(TheMachineStatus().controllerIdNumber);
    return kSettingsMainGroup;
}

int32_t MachinePosition(int code)
{
    switch (code) {
    case REG_LAST_X_POS: return TheMachineState().machinePosX;
    case REG_LAST_Y_POS: return TheMachineState().machinePosY;
    case REG_LAST_Z_POS: return TheMachineState().machinePosZ;
    // Called for the four position rows alone, so what remains here is the U axis.
    default: return TheMachineState().machinePosU;
    }
}

bool ParseInt32(const QString& text, int32_t* out)
{
    bool ok = false;
    // Parsed as 64 bits first, so that 2147483648 is recognised as a number and then refused by
    // the range check instead of wrapping. Blanks around the number are allowed. On failure *out
    // keeps its value, which callers rely on for their defaults.
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    if (!ok || v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}

bool IsOperatingCounter(int code) { return code >= REG_T_OP_TIME && code <= REG_T_DO_ST; }

using PendingValue = SettingsChange;

// The values of the remote-control interface, which another program waits for:
// they reach the file at once, the others join later writes.
bool OthersWaitFor(int code)
{
    // The ranges go by code number: a new code placed between two of these ends becomes urgent as
    // well.
    return code == REG_NEW_FILE || code == REG_COMMAND || (code >= REG_CURRENT_MOVE && code <= REG_MACHINE_READY)
        || (code >= REG_POS_X && code <= REG_POS_4) || (code >= REG_CURRENT_JOB_PROGRESS && code <= REG_INC_DEC_SPD_OVR);
}

// Writes collected by open batches (GUI thread only).
struct Batches {
    // Number of open RegistryBatch objects, nested ones included; above 0, Store collects instead
    // of queueing.
    int depth = 0;
    QVector<PendingValue> pending;
    // One urgent value makes the whole batch urgent when it is committed.
    bool urgent = false;
};

Batches& OpenBatches()
{
    return ProgramRoot::Current().Part<Batches>();
}

// Inside a batch, true means just that the values were collected; whether the queue takes them
// shows in the result of Commit. Collected values are not visible to RegistryRead until then,
// because it asks the settings store and not the batch.
bool Store(const QVector<PendingValue>& values, bool urgent)
{
    if (OpenBatches().depth > 0) {
        OpenBatches().pending += values;
        OpenBatches().urgent = OpenBatches().urgent || urgent;
        return true;
    }
    return QueueSettings(values, urgent);
}
} // namespace

QString SettingsFilePath() { return HomePath(QStringLiteral("korvant.ini")); }

// Passes an empty text for each of the three status values along as end values. It goes past
// Store, so values still collected in an open batch are not part of this call and must be
// committed before it.
bool FinishRegistryWrites(int patienceMs, int endValuesPatienceMs)
{
    QVector<SettingsChange> endValues;
    for (int code : {REG_STATE, REG_IS_LIVE, REG_MACHINE_READY}) {
        // Used without a null check below, so these three codes must keep their rows in
        // kRegValues.
        const RegValueDef* def = FindRegValue(code);
        endValues.append({GroupOf(def), QString::fromLatin1(def->name), QString()});
    }
    return FinishSettingsWrites(patienceMs, true, endValues, endValuesPatienceMs);
}

// The row decides which argument counts and the others are ignored: RegistryWrite(900, 0, 57)
// stores 57 under TOpTime, because that row takes int2. Codes that RegistryRead does not read back
// can still be written.
bool RegistryWrite(int code, int32_t intValue, int32_t int2, const QString* text)
{
    if (TheRegistry().noRegistry)
        return false;
    const RegValueDef* def = FindRegValue(code);
    const QString group = GroupOf(def);
    if (!def)
        return Store({{group, QString(), QString()}}, false); // names no value: only the group
    QString value;
    switch (def->arg) {
    case Arg::I: value = QString::number(intValue); break;
    case Arg::I2: value = QString::number(int2); break;
    // No text given stores an empty one; it does not skip the write.
    case Arg::T: value = text ? *text : QString(); break;
    // The caller's numbers are ignored here; the axis position is taken from the machine state at
    // this moment.
    case Arg::Pos: value = QString::number(MachinePosition(code)); break;
    }
    // Both names go in one call with the same value, so a reader of either one gets the same
    // command.
    if (code == REG_COMMAND)
        return Store({{group, QStringLiteral("Stat"), value}, {group, QStringLiteral("Command"), value}}, true);
    return Store({{group, QString::fromLatin1(def->name), value}}, OthersWaitFor(code));
}

// False has two forms. When the main group is not present, the outputs are left untouched, so a
// caller should preset them. When just the integer is missing or unusable, the output receives the
// default and the result is still false: code 100 without a stored value gives 2 and false.
bool RegistryRead(int code, int32_t* intOut, int32_t* int2Out, QString* textOut)
{
    if (TheRegistry().noRegistry)
        return false;
    const RegValueDef* def = FindRegValue(code);
    QString name = def ? QString::fromLatin1(def->name) : QString();
    if (code == REG_COMMAND && Param(P_SELPING) != 0)
        name = QStringLiteral("Command");
    QString storedText;
    bool present = false;
    // An unknown code asks with an empty name, merely to learn whether the group is present.
    const bool found = SettingsValue(GroupOf(def), name, &storedText, &present);
    // The main group counts as present with the file; a controller's group is
    // taken as present always, so its values fall back to their defaults.
    if (!present && !(def && def->perController))
        return false;
    // True here says that the group is present, not that a value was read; the outputs stay as
    // they were.
    if (!def || def->read == Read::No)
        return true;
    const QString* stored = found ? &storedText : nullptr;

    if (def->kind == Kind::Text) {
        if (!stored)
            return false; // a missing string leaves the caller's text alone
        if (textOut)
            *textOut = *stored;
        return true;
    }

    int32_t* out = def->arg == Arg::I ? intOut : int2Out;
    int32_t value = def->def;
    bool result = false;
    if (stored) {
        if (ParseInt32(*stored, &value)) {
            result = true;
        } else if (IsOperatingCounter(code)) {
            // A damaged counter leaves a line in the log and counts from 0 again.
            ProtocolLog(QStringLiteral("BDZ_Exception bei Lesen von %1").arg(name));
            value = 0;
        } else {
            // A value another program stored as something other than a number
            // reads like a missing one.
            value = def->def;
        }
    }
    // A default is not checked, as result is still false for it. The check decides the result
    // alone: the output below is set even when the position is refused.
    if (result && def->win != Win::None)
        result = CheckWindowPosition(def->win == Win::Left, value);
    if (out)
        *out = value;
    return result;
}

// Gives the text as stored, with no default and no window check, and also for codes RegistryRead
// does not read, such as 13. For REG_COMMAND it uses the name in the row, whatever SELPING says.
bool RegistryStoredText(int code, QString* out)
{
    if (TheRegistry().noRegistry)
        return false;
    const RegValueDef* def = FindRegValue(code);
    if (!def)
        return false;
    return SettingsValue(GroupOf(def), QString::fromLatin1(def->name), out);
}

int32_t RegistryStoredPlace(int code, int32_t whenAbsent)
{
    // Asks first whether anything is stored, because RegistryRead would put the table's default in
    // place of a missing value: for 60 that would be 1 instead of whenAbsent.
    if (!RegistryStoredText(code, nullptr))
        return whenAbsent;
    int32_t v = 0;
    // The result is dropped on purpose of the return value: a position that fails the window check
    // is still handed back. The value comes through intOut, so the code must be one whose row has
    // Arg::I.
    RegistryRead(code, &v);
    return v;
}

// Takes no part in the table, so the name has no default and the write is not urgent by itself.
bool SettingsWriteInt(const QString& name, int32_t value)
{
    if (TheRegistry().noRegistry)
        return false;
    return Store({{kSettingsMainGroup, name, QString::number(value)}}, false);
}

bool SettingsWriteText(const QString& name, const QString& value)
{
    if (TheRegistry().noRegistry)
        return false;
    return Store({{kSettingsMainGroup, name, value}}, false);
}

bool SettingsReadText(const QString& name, QString* out)
{
    if (TheRegistry().noRegistry)
        return false;
    return SettingsValue(kSettingsMainGroup, name, out);
}

RegistryBatch::RegistryBatch() { ++OpenBatches().depth; }

// Commit has to come before the count goes down, since it acts just at depth 1. With two nested
// batches the inner one ends at depth 2 and sends nothing; the outer one then sends the values of
// both. The result is lost here, so a caller who needs it calls Commit first.
RegistryBatch::~RegistryBatch()
{
    Commit();
    --OpenBatches().depth;
}

bool RegistryBatch::Commit()
{
    // An inner batch or one with nothing collected also answers true.
    if (OpenBatches().depth != 1 || OpenBatches().pending.isEmpty())
        return true;
    // Emptied before queueing, so the destructor does not send the same values again after an
    // explicit Commit. They are not put back if the queue refuses them.
    const QVector<PendingValue> values = std::exchange(OpenBatches().pending, {});
    return QueueSettings(values, std::exchange(OpenBatches().urgent, false));
}

// False for a missing value as well as for one that is not a 32-bit number, and *out is then
// unchanged. Without out it just tests whether a usable number is stored.
bool SettingsReadInt(const QString& name, int32_t* out)
{
    if (TheRegistry().noRegistry)
        return false;
    QString stored;
    int32_t value = 0;
    if (!SettingsValue(kSettingsMainGroup, name, &stored) || !ParseInt32(stored, &value))
        return false;
    if (out)
        *out = value;
    return true;
}
