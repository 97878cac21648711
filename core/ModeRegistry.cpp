/*
 * Keeps one optional record per mode number and answers every question about modes from it.
 * Lookups go through FindModeRecord, so a number out of range or an empty slot ends as a null
 * record and the request quietly does nothing. Two tables stand behind this: the defaults that
 * core supplies and the live table, which starts as their copy and takes later registrations. Idle
 * is special, because its handler is kept in TheModes() as the handover polls and not in its
 * record.
 */
#include "ModeRegistry.h"

#include <array>
#include <cstdio>
#include <iterator>
#include <optional>

#include "Views.h"
#include "ProtocolLog.h"

// The records core gives the modes it owns and the stand-ins of the modes
// whose code is not built (CoreModeRecords.cpp).
std::vector<ModeRecord> CoreModeRecords();

namespace {

using Slots = std::array<std::optional<ModeRecord>, MODE_LAST + 1>;

static_assert(
    [] {
        for (int mode : kProgramModes)
            if (mode < 0 || mode > MODE_LAST)
                return false;
        return true;
    }(),
    "MODE_LAST is the highest program mode");

bool InRange(int mode) { return mode >= 0 && mode <= MODE_LAST; }

// Filled once, on first use, and const from then on, because UnregisterMode copies a slot back
// from here.
const Slots& Defaults()
{
    static const Slots defaults = [] {
        Slots s;
        for (ModeRecord& r : CoreModeRecords())
            s[r.mode] = std::move(r);
        return s;
    }();
    return defaults;
}

Slots& Records()
{
    static Slots records = Defaults();
    return records;
}

constexpr int kStopMessage = 553;

} // namespace


// Wraps a plain handler in a tick that returns true, so the work after the tick follows. An empty
// handler leaves `tick` empty; wrapped, it would look like a valid tick to RefusalOf and throw
// when called.
ModeRecord::ModeRecord(int mode, const char* name, ModeFlags flags, ModeHandler handler, ModeStop stop)
    : mode(mode), name(name), flags(flags), stop(std::move(stop))
{
    if (handler)
        tick = [h = std::move(handler)] {
            h();
            return true;
        };
}

ModeRecord::ModeRecord(int mode, const char* name, ModeFlags flags, ModeTick tick, ModeStop stop)
    : mode(mode), name(name), flags(flags), tick(std::move(tick)), stop(std::move(stop))
{
}

namespace {

// Why `record` cannot be registered, or null.
const char* RefusalOf(const ModeRecord& record)
{
    if (!InRange(record.mode))
        return "no such mode";
    if (!record.tick)
        return "no handler";
    if (!record.stop)
        return "no stop";
    // A mode that runs the machine must be stoppable from a supervising
    // program: remote command 4 reaches a mode only through its remote role,
    // and only while the dispatcher polls the command after its step.
    if (record.flags.operation) {
        if (record.remote != RemoteRole::Stoppable && record.remote != RemoteRole::StoppableModal)
            return "runs the machine but remote command 4 cannot stop it (remote role)";
        if (!record.flags.pollsRemote)
            return "runs the machine but the remote command is not polled while it runs";
    }
    return nullptr;
}

} // namespace

bool RegisterMode(ModeRecord record)
{
    if (const char* refusal = RefusalOf(record)) {
        ProtocolLogF("Mode %d (%s) not registered: %s", record.mode, record.name, refusal);
        std::fprintf(stderr, "Mode %d (%s) not registered: %s\n", record.mode, record.name, refusal);
        return false;
    }
    const int mode = record.mode;
    Records()[mode] = std::move(record);
    return true;
}

void UnregisterMode(int mode)
{
    if (InRange(mode))
        Records()[mode] = Defaults()[mode];
}

// The pointer leads into the live table. Registering the mode again overwrites the record behind
// it, and unregistering may empty the slot, so look it up anew instead of keeping it.
const ModeRecord* FindModeRecord(int mode)
{
    if (!InRange(mode) || !Records()[mode])
        return nullptr;
    return &*Records()[mode];
}

std::vector<int> RegisteredModes()
{
    std::vector<int> modes;
    for (int mode = 0; mode <= MODE_LAST; ++mode)
        if (Records()[mode])
            modes.push_back(mode);
    return modes;
}

const std::vector<int>& AllProgramModes()
{
    static const std::vector<int> modes(std::begin(kProgramModes), std::end(kProgramModes));
    return modes;
}

void StopCurrentMode(StopCause cause)
{
    const ModeRecord* r = FindModeRecord(Zustand(ZUSTAND_REQUEST));
    if (r && r->stop)
        r->stop(cause);
}

void StopModeBelow(StopCause cause)
{
    // With an empty stack no mode waits below, so there is nobody to pass the stop to.
    if (TheModes().stackDepth == 0)
        return;
    const ModeRecord* r = FindModeRecord(Zustand(ZUSTAND_REQLAST));
    if (r && r->stop)
        r->stop(cause);
}

void RunModeKeys(KeyPath path)
{
    const ModeRecord* r = FindModeRecord(Zustand(ZUSTAND_REQUEST));
    if (r && r->keys)
        r->keys(path);
}

bool ModeWaitsOnHoming(int mode)
{
    const ModeRecord* r = FindModeRecord(mode);
    return r && r->flags.waitsOnHoming;
}

void LockRunControlsFor(int mode, bool locked)
{
    const ModeRecord* r = FindModeRecord(mode);
    if (r && r->flags.locksRunControls && TheModes().runControlsLock)
        TheModes().runControlsLock(locked);
}

// The current mode is held apart from the stack, so both are searched. A locking mode therefore
// keeps refusing changes while another mode runs on top of it: with the locking mode at stack[0]
// and a mode without the flag current, the loop still finds it.
bool CommandLocked(CommandKind kind)
{
    if (kind != CommandKind::Changes)
        return false;
    auto locks = [](int mode) {
        const ModeRecord* r = FindModeRecord(mode);
        return r && r->flags.locksRunControls;
    };
    const ProgramModes& m = TheModes();
    if (locks(m.currentMode))
        return true;
    // The second bound keeps the read inside the array, whatever depth is recorded.
    for (int i = 0; i < m.stackDepth && i < MODE_STACK_SIZE; ++i)
        if (locks(m.stack[i]))
            return true;
    return false;
}

void SetRunControlsLock(std::function<void(bool)> lock) { TheModes().runControlsLock = std::move(lock); }

void SetHandoverPolls(ModeHandler polls) { TheModes().handoverPolls = std::move(polls); }

void PopModeIfOnTop(int mode)
{
    if (Zustand(ZUSTAND_REQUEST) == mode)
        Zustand(ZUSTAND_POP);
}

void SendStopMessage() { TheViews().PushBackMessage(kStopMessage); }

// Swaps only the tick of an existing record; its flags, stop, keys and remote role stay. An empty
// handler brings the default record back. A mode without a record gets a bare one with no flags
// and a stop that does nothing. The refusal checks of RegisterMode are not applied here.
void RegisterModeHandler(int mode, ModeHandler handler)
{
    if (!InRange(mode))
        return;
    if (mode == MODE_IDLE) {
        SetHandoverPolls(std::move(handler));
        return;
    }
    if (!handler) {
        UnregisterMode(mode);
        return;
    }
    std::optional<ModeRecord>& slot = Records()[mode];
    if (slot)
        slot->tick = [h = std::move(handler)] {
            h();
            return true;
        };
    else
        slot = ModeRecord(mode, "", ModeFlags{}, std::move(handler), [](StopCause) {});
}

// Runs another mode's work without changing the mode stack, as angle scaling does with the manual
// mode. The tick's result is dropped, so the caller decides what its own tick returns.
void RunModeHandler(int mode)
{
    if (mode == MODE_IDLE) {
        if (TheModes().handoverPolls)
            TheModes().handoverPolls();
        return;
    }
    const ModeRecord* r = FindModeRecord(mode);
    if (r && r->tick) {
        // Runs a copy, because the tick may register or unregister its own mode, which would
        // destroy the function while it executes.
        const ModeTick tick = r->tick;
        tick();
    }
}
