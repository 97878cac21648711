// The settings' one way to change: the parameter table is read everywhere
// (Param, ParamTable) but outside core it changes only through a commit,
// which also keeps the marks of what changed and of what the controller must
// be sent again. The marks belong to this owner; everyone else reads them.
#pragma once

#include <cstdint>

// Groups of parameters the controller must be sent again before they count
// (after a file was read, a link came up or the operator changed them).
enum class Resend : uint8_t {
    HomingParams,
    Speeds,
    RapidSpeeds,
    ToolPlungeSpeeds,
    ToolFeedSpeeds,
    ToolLiftSpeeds,
    ToolWbd,
};

// One change of the settings, applied step by step as it is written, so that
// a caller reading a value between two steps sees the first:
//     ChangeSettings().Value(P_UX, x).Value(P_UY, y).Changed();
class SettingsCommit {
public:
    // The current value.
    SettingsCommit& Value(int index, int32_t value);
    // The current value, with a change line when it differs.
    SettingsCommit& LoggedValue(int index, int32_t value);
    // The parameter dialog's working copy.
    SettingsCommit& Working(int index, int32_t value);
    // Value and working copy alike.
    SettingsCommit& Both(int index, int32_t value) { return Value(index, value).Working(index, value); }
    // The working copy becomes current the logged way (CommitParam):
    // `changedFlag` is raised when it differed.
    SettingsCommit& Take(int index, uint8_t* changedFlag = nullptr, bool refresh = false);
    // The working copy becomes current without a change line.
    SettingsCommit& TakeQuietly(int index);
    // The record goes with the next parameter transfer (or not).
    SettingsCommit& Send(int index, bool on = true);
    // What the controller holds: `value`, the current value, or -1 (unknown).
    SettingsCommit& LastSent(int index, int32_t value);
    SettingsCommit& Sent(int index);
    SettingsCommit& Unsent(int index) { return LastSent(index, -1); }
    // The record's range and file attributes.
    SettingsCommit& Maximum(int index, int32_t value);
    SettingsCommit& Category(int index, uint8_t category);
    SettingsCommit& SetupRecord(int index, uint8_t mark);

    // The marks. Changed: the parameter files differ from the table (cleared
    // by a save or a load). SetupChanged: a machine-setup record changed.
    // ControllerSetup and Accessories: the next parameter sync sends the
    // controller's configuration. Resend: a group must reach the controller.
    SettingsCommit& Changed(bool on = true);
    SettingsCommit& SetupChanged(bool on = true);
    SettingsCommit& ControllerSetup(bool on = true);
    SettingsCommit& Accessories(bool on = true);
    SettingsCommit& Resend(::Resend group, bool on = true);
};

inline SettingsCommit ChangeSettings() { return {}; }

// The marks, read.
uint8_t ParamsChanged();
uint8_t SetupChanged();
bool ControllerSetupChanged();
bool AccessoriesChanged();
uint8_t ResendPending(Resend group);
